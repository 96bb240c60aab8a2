#pragma once
// What the printer driver used to provide: the device mode (a printer's print
// settings as members with a field mask), the printer's capabilities, and the
// device facts that drawing needs (sheet and printable area in device pixels).
// Plain values with no libcups and no painting, so they can be tested alone.

#include "platform/core/SysUtils.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// A printer refused a request or a job could not be made or sent.
class EPrinter : public Exception {
    using Exception::Exception;
};

// Which device-mode members a caller has set.
enum : std::uint32_t {
    DM_ORIENTATION = 0x1,
    DM_PAPERSIZE = 0x2,
    DM_PAPERLENGTH = 0x4,
    DM_PAPERWIDTH = 0x8,
    DM_COPIES = 0x100,
    DM_DEFAULTSOURCE = 0x200,
    DM_PRINTQUALITY = 0x400,
    DM_COLOR = 0x800,
    DM_DUPLEX = 0x1000,
    DM_COLLATE = 0x8000,
    DM_DITHERTYPE = 0x04000000,
};

enum : std::int16_t {
    DMORIENT_PORTRAIT = 1,
    DMORIENT_LANDSCAPE = 2,
    DMCOLOR_MONOCHROME = 1,
    DMCOLOR_COLOR = 2,
    DMDUP_SIMPLEX = 1,
    DMDUP_VERTICAL = 2,
    DMDUP_HORIZONTAL = 3,
    DMCOLLATE_FALSE = 0,
    DMCOLLATE_TRUE = 1,
    DMRES_DRAFT = -1,
    DMRES_LOW = -2,
    DMRES_MEDIUM = -3,
    DMRES_HIGH = -4,
};

// Paper codes of the sizes the program names; other media get codes from DMPAPER_USER up.
enum : std::int16_t {
    DMPAPER_LETTER = 1,
    DMPAPER_TABLOID = 3,
    DMPAPER_LEDGER = 4,
    DMPAPER_LEGAL = 5,
    DMPAPER_EXECUTIVE = 7,
    DMPAPER_A3 = 8,
    DMPAPER_A4 = 9,
    DMPAPER_A5 = 11,
    DMPAPER_B4 = 12,
    DMPAPER_B5 = 13,
    DMPAPER_ENV_9 = 19,
    DMPAPER_ENV_10 = 20,
    DMPAPER_ENV_11 = 21,
    DMPAPER_ENV_12 = 22,
    DMPAPER_ENV_14 = 23,
    DMPAPER_ENV_C5 = 28,
    DMPAPER_A6 = 70,
    DMPAPER_USER = 256,
};

// Paper trays; trays the platform does not name get codes from DMBIN_USER up.
enum : std::int16_t {
    DMBIN_UPPER = 1,
    DMBIN_LOWER = 2,
    DMBIN_MIDDLE = 3,
    DMBIN_MANUAL = 4,
    DMBIN_ENVELOPE = 5,
    DMBIN_AUTO = 7,
    DMBIN_LARGECAPACITY = 11,
    DMBIN_USER = 256,
};

// One printer's print settings. Paper width and length are in tenths of a
// millimetre; they describe the sheet when both DM_PAPERWIDTH and DM_PAPERLENGTH
// are set and both are positive, otherwise dmPaperSize does.
struct TDeviceMode {
    std::uint32_t dmFields = 0;
    std::int16_t dmOrientation = DMORIENT_PORTRAIT;
    std::int16_t dmPaperSize = DMPAPER_A4;
    std::int16_t dmPaperLength = 0;
    std::int16_t dmPaperWidth = 0;
    std::int16_t dmCopies = 1;
    std::int16_t dmDefaultSource = DMBIN_AUTO;
    std::int16_t dmPrintQuality = DMRES_MEDIUM;
    std::int16_t dmColor = DMCOLOR_COLOR;
    std::int16_t dmDuplex = DMDUP_SIMPLEX;
    std::int16_t dmCollate = DMCOLLATE_FALSE;
    std::uint32_t dmDitherType = 1;

    bool HasCustomPaper() const;
    bool operator==(const TDeviceMode&) const = default;
};

// The printer's own copy of its device mode, shared with whoever edits it
// (what a locked global handle was). Empty means "none".
using TDeviceModeHandle = std::shared_ptr<TDeviceMode>;

// Lengths in hundredths of a millimetre, as IPP gives them.
struct TPaperInfo {
    std::int16_t Code = 0;
    std::string Media; // the IPP media keyword, "iso_a4_210x297mm"
    std::string Name;  // what a person reads, "A4"
    int Width = 0, Length = 0;
    int Left = 0, Top = 0, Right = 0, Bottom = 0; // unprintable edges
};

struct TBinInfo {
    std::int16_t Code = 0;
    std::string Keyword; // the IPP media-source, "tray-1"
    std::string Name;    // "Tray 1"
};

struct TPrinterCapabilities {
    std::vector<TPaperInfo> Papers;
    bool CustomSizes = true;
    // Edges that cannot be printed on a custom size (hundredths of a millimetre).
    int CustomLeft = 0, CustomTop = 0, CustomRight = 0, CustomBottom = 0;
    std::vector<TBinInfo> Bins;
    int MaxCopies = 9999;         // copies the printer accepts, from 1
    std::vector<int> Qualities;   // IPP print-quality: 3 draft, 4 normal, 5 high
    std::vector<int> Resolutions; // dots per inch, ascending
    int DefaultResolution = 600;
    bool Duplex = false;
    bool Color = false;
    // Degrees the sheet turns for landscape: 90 or 270.
    int LandscapeRotation = 90;
    TDeviceMode Defaults;
};

// The sheet as the device draws it, in device pixels, in the given orientation.
struct TDeviceFacts {
    int PhysicalWidth = 0, PhysicalHeight = 0;   // the whole sheet
    int PrintableWidth = 0, PrintableHeight = 0; // the printable area
    int OffsetX = 0, OffsetY = 0;                // printable area's corner from the sheet's corner
    int PpiX = 600, PpiY = 600;
};

// The standard paper table, the one source of every standard sheet: what the
// layout measures and what the printer is asked for. Code, IPP keyword, name,
// the sheet as its standard defines it (exact, in millimetres or inches) and
// in hundredths of a millimetre (rounded to the nearest).
struct TStandardPaper {
    std::int16_t Code;
    const char* Media;
    const char* Name;
    int Width, Length;
    double DefinedWidth, DefinedLength;
    bool Inches; // the defined lengths are inches, else millimetres
};
const std::vector<TStandardPaper>& StandardPapers();
// The entry of a code, or nothing.
const TStandardPaper* FindStandardPaper(std::int16_t code);
// The entry whose sheet is within 1 mm of the size (either way round is not accepted:
// a medium is always described portrait), or nothing.
const TStandardPaper* MatchStandardPaper(int width, int length);

// Capabilities of a printer that reports nothing of itself (a raw queue, a PDF
// file): every standard paper with no unprintable edges, custom sizes, colour as given.
TPrinterCapabilities GenericCapabilities(bool color);

// Known tray keywords to their codes; unknown ones get DMBIN_USER + index.
std::int16_t BinCodeOf(const std::string& keyword, int index);

// The sheet the device mode asks for, in hundredths of a millimetre, portrait,
// with its unprintable edges on this printer. A custom size that is not positive,
// or a code the printer does not know, falls back to the printer's default paper.
TPaperInfo SelectedPaper(const TPrinterCapabilities& caps, const TDeviceMode& mode);
// The drawing resolution the device mode's quality gives on this printer.
int ResolutionOf(const TPrinterCapabilities& caps, const TDeviceMode& mode);
// The device facts for the device mode, in its orientation.
TDeviceFacts DeviceFacts(const TPrinterCapabilities& caps, const TDeviceMode& mode);

// IPP print-quality for a device-mode quality: draft and low 3, medium 4, high 5;
// a resolution (positive) asks for 4 at up to 600 dpi and 5 above.
int IppQualityOf(std::int16_t dmPrintQuality);

// The job's options as IPP names and values, all of them explicit.
using TJobOptions = std::vector<std::pair<std::string, std::string>>;
TJobOptions JobOptions(const TPrinterCapabilities& caps, const TDeviceMode& mode, const std::string& title);

// Checks a device mode handed to a printer; throws EPrinter with the reason.
void ValidateDeviceMode(const TDeviceMode& mode);
// Brings a device mode into what the printer accepts and keeps everything else:
// copies are clamped to 1..MaxCopies, any other member out of range takes the
// printer's default. One line per member changed, saying what was asked and
// what is used; none when the mode was fine.
std::vector<std::string> RepairDeviceMode(TDeviceMode& mode, const TPrinterCapabilities& caps);

} // namespace platform
