#pragma once
// The printer object: the list of printers, the selected printer's device mode
// and capabilities, and print jobs drawn with QPainter into a PDF page by page
// and sent to the print server when the document ends.
//
// Device coordinates are the job's: one unit is one device pixel at the
// device's resolution, with (0, 0) at the corner of the printable area; the
// sheet's corner lies at minus the facts' offsets.

#include "platform/gui/Canvas.h"
#include "platform/gui/PrintBackend.h"
#include "platform/gui/PrintDevice.h"

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QPdfWriter;

namespace platform {

enum class TPrinterOrientation { poPortrait, poLandscape };

// The printer every user of the list finds last: jobs become PDF files.
extern const char* const PrintToPdfName; // "Print to PDF"

class TPrinter {
public:
    explicit TPrinter(std::shared_ptr<TPrintBackend> backend);
    ~TPrinter();
    TPrinter(const TPrinter&) = delete;
    TPrinter& operator=(const TPrinter&) = delete;

    // The server's queues, then "Print to PDF". Read once; Refresh reads again
    // and selects the default printer.
    const std::vector<std::string>& Printers() const { return printers_; }
    void Refresh();
    int GetPrinterIndex() const { return index_; }
    // -1 selects the default printer. Another printer starts with its own
    // default settings. Throws EPrinter for an index out of range.
    void SetPrinterIndex(int index);
    int DefaultIndex() const;
    bool IsPdfPrinter() const;

    // The selected printer's names and its device mode, which the caller may
    // edit in place; the handle is empty when the printer does not answer.
    void GetPrinter(std::string& device, std::string& driver, std::string& port, TDeviceModeHandle& mode);
    // Selects the named printer with this device mode; an empty handle takes
    // the printer's defaults. Throws EPrinter for an unknown printer or a device
    // mode the printer refuses (the old one stays).
    void SetPrinter(const std::string& device, const std::string& driver, const std::string& port,
                    TDeviceModeHandle mode);

    TPrinterOrientation GetOrientation() const;
    void SetOrientation(TPrinterOrientation orientation);
    std::string Title;

    // What the selected printer can do (asked once per printer and kept);
    // nothing when it does not answer, as a printer with no information context.
    const TPrinterCapabilities* Capabilities();
    // The device facts of the page being printed, or else of the selected
    // device mode.
    TDeviceFacts DeviceCaps();

    // Starts a job on the selected printer with its device mode; the first page
    // is begun. Throws EPrinter, leaving no job.
    void BeginDoc();
    // Ends the last page and sends the job (or writes the PDF file, which holds
    // the device mode's copies, collated or not, as a printer prints them).
    // Printing is over afterwards also when sending fails, which throws EPrinter.
    void EndDoc();
    // Throws the job away; nothing is sent.
    void Abort();
    // The page break as three steps: end the page, optionally take new settings
    // (orientation, paper) for the following pages, start the next page.
    void EndPage();
    void ResetDC(const TDeviceMode& mode);
    void StartPage();
    void NewPage();

    bool Printing() const { return printing_; }
    bool Aborted() const { return aborted_; }
    int PageNumber() const { return pageNumber_; }
    // The painter of the page being printed, in device coordinates; nullptr
    // when no job runs.
    QPainter* Painter() const;
    // The printer's canvas: on the page being printed while a job runs (a new
    // page keeps its pen, brush and font and starts with a fresh mapping),
    // drawing nothing otherwise.
    TCanvas& Canvas() { return *canvas_; }
    // The PDF file that the last "Print to PDF" job wrote, and the last job number a queue gave.
    const std::string& LastPdfFile() const { return lastPdfFile_; }
    int LastJob() const { return lastJob_; }

private:
    struct TCacheEntry {
        std::optional<TPrinterCapabilities> Caps;
        std::chrono::steady_clock::time_point Asked;
    };
    const std::string& SelectedName() const { return printers_.at(static_cast<size_t>(index_)); }
    TDeviceModeHandle LoadDefaults();
    void StartPdfPage();
    void BindPage();
    void FinishWriting();
    void Deliver();
    // Removes the job's file and lets go of it.
    void DropJobFile();

    std::shared_ptr<TPrintBackend> backend_;
    std::vector<std::string> printers_;
    std::string defaultName_;
    int index_ = 0;
    TDeviceModeHandle mode_;
    std::map<std::string, TCacheEntry> cache_;

    bool printing_ = false, aborted_ = false, pageEnded_ = false;
    int pageNumber_ = 0;
    TPrinterCapabilities jobCaps_;
    TDeviceMode jobStart_, jobMode_;
    std::string jobPrinter_, jobFile_;
    int jobHold_ = -1; // marks the file at jobFile_ while the job needs it
    TDeviceFacts pageFacts_;
    std::unique_ptr<QPdfWriter> writer_;
    std::unique_ptr<QPainter> painter_;
    std::unique_ptr<TCanvas> canvas_;
    std::string lastPdfFile_;
    int lastJob_ = 0;
};

// The program's printer object, made on first use over the print server.
TPrinter& Printer();
// Puts another printer object in place (tests); returns the old one.
std::unique_ptr<TPrinter> SetPrinterObject(std::unique_ptr<TPrinter> printer);

// Removes what jobs of runs that were killed left: job files in the temporary
// folder and copies on their way to a name in the PDF folder that no running
// job marks (a job marks each of its files while it needs it, see HeldFiles.h,
// so those of an instance running anywhere stay) and no process holds open.
// The paths removed. The program's printer object does this once, when it is
// made.
std::vector<std::string> RemoveStaleJobFiles();

// Where "Print to PDF" writes: $TESSALY_PDF_DIR, else the documents folder.
std::string PdfOutputFolder();
// Puts a finished PDF into the folder as "<title>.pdf", or "<title> (2).pdf" and
// so on: never over an existing file, never half-written. The file is moved
// when it lies on the same disk (pdfPath is gone then), copied otherwise.
// Returns the path.
std::string SavePdfFile(const std::string& pdfPath, const std::string& folder, const std::string& title);

} // namespace platform
