/*
 * Checks the helpers that turn a TDeviceMode and a printer's TPrinterCapabilities into a paper
 * choice, device measurements, resolution, IPP job options and validation. It also checks
 * SavePdfFile, which stores a finished PDF in an output folder. Every mode starts from
 * FakeLaserCaps' defaults (A4, 600 dpi, 4 mm edges, 5 mm at the bottom) and changes only the
 * settings a case needs. Job options come back as name and value pairs that OptionOf searches.
 */
#include "platform/gui/PrintDevice.h"
#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

using namespace platform;
using testsupport::FakeLaserCaps;

namespace {

TDeviceMode LaserMode() {
    return FakeLaserCaps().Defaults;
}

std::string OptionOf(const TJobOptions& options, const std::string& name) {
    for (const auto& [key, value] : options)
        if (key == name)
            return value;
    return "<none>";
}

} // namespace

// Paper lengths are in tenths of a millimetre and widths come back in hundredths, so 1000 gives
// 10000. A custom size counts only with both flags and both lengths positive; otherwise A4's 21000
// stays.
TEST(PrintDevice, CustomSizeCountsOnlyWithBothFlagsAndPositiveLengths) {
    struct Case {
        std::uint32_t flags;
        std::int16_t width, length;
        int expectedWidth; // hundredths of a millimetre
    };
    const Case cases[] = {
        {DM_PAPERWIDTH | DM_PAPERLENGTH, 1000, 1510, 10000},
        {DM_PAPERWIDTH, 1000, 1510, 21000},            // one flag: the paper code rules
        {DM_PAPERWIDTH | DM_PAPERLENGTH, 0, 0, 21000}, // never a 0 x 0 sheet
        {DM_PAPERWIDTH | DM_PAPERLENGTH, 1000, 0, 21000},
    };
    for (const Case& c : cases) {
        TDeviceMode mode = LaserMode();
        mode.dmFields |= c.flags;
        mode.dmPaperWidth = c.width;
        mode.dmPaperLength = c.length;
        EXPECT_EQ(SelectedPaper(FakeLaserCaps(), mode).Width, c.expectedWidth) << c.flags << " " << c.width;
    }
}

TEST(PrintDevice, PaperCodesThePrinterDoesNotListFallBackSensibly) {
    TDeviceMode mode = LaserMode();
    // A6 is a standard code missing from the printer's list, so it is asked for by its standard
    // media name.
    mode.dmPaperSize = DMPAPER_A6; // standard, not listed: asked for by name
    EXPECT_EQ(SelectedPaper(FakeLaserCaps(), mode).Media, "iso_a6_105x148mm");
    // An unknown code falls back to the printer's default paper, A4.
    mode.dmPaperSize = 999; // unknown: the printer's default paper
    EXPECT_EQ(SelectedPaper(FakeLaserCaps(), mode).Media, "iso_a4_210x297mm");
}

// Device units are millimetres / 25.4 x 600, rounded: 210 mm gives 4961, 297 mm 7016, 4 mm 94 and
// 5 mm 118. Printable size is the physical size minus the edges on both sides.
TEST(PrintDevice, DeviceFactsInBothOrientations) {
    TPrinterCapabilities caps = FakeLaserCaps();
    TDeviceMode mode = LaserMode(); // A4, 600 dpi, edges 4 mm, bottom 5 mm
    TDeviceFacts portrait = DeviceFacts(caps, mode);
    EXPECT_EQ(portrait.PhysicalWidth, 4961);
    EXPECT_EQ(portrait.PhysicalHeight, 7016);
    EXPECT_EQ(portrait.OffsetX, 94);
    EXPECT_EQ(portrait.OffsetY, 94);
    EXPECT_EQ(portrait.PrintableWidth, 4961 - 94 - 94);
    EXPECT_EQ(portrait.PrintableHeight, 7016 - 94 - 118);
    EXPECT_EQ(portrait.PpiX, 600);

    // Landscape swaps width and height, and the edges turn with the sheet.
    mode.dmOrientation = DMORIENT_LANDSCAPE;
    TDeviceFacts landscape = DeviceFacts(caps, mode);
    EXPECT_EQ(landscape.PhysicalWidth, 7016);
    EXPECT_EQ(landscape.PhysicalHeight, 4961);
    EXPECT_EQ(landscape.PrintableWidth, 7016 - 94 - 118);
    EXPECT_EQ(landscape.PrintableHeight, 4961 - 94 - 94);
    // 1 mm gives 23.6, which rounds to 24. With the default rotation, portrait top becomes the
    // left edge and portrait right becomes the top.
    caps.Papers[0].Left = 100; // tell the edges apart: 100 left, 400 top, 400 right, 500 bottom
    EXPECT_EQ(DeviceFacts(caps, mode).OffsetX, 94); // portrait top comes to the left
    EXPECT_EQ(DeviceFacts(caps, mode).OffsetY, 94); // portrait right comes to the top
    // A 270-degree turn goes the other way: portrait bottom (118) becomes the left edge and
    // portrait left (24) the top.
    caps.LandscapeRotation = 270;
    EXPECT_EQ(DeviceFacts(caps, mode).OffsetX, 118); // portrait bottom comes to the left
    EXPECT_EQ(DeviceFacts(caps, mode).OffsetY, 24);  // portrait left comes to the top
}

// The negative DMRES codes map to 300, 300, 600 and 1200 dpi, and a positive quality is taken as
// the dpi itself. The IPP values 3, 4 and 5 are draft, normal and high.
TEST(PrintDevice, QualityGivesResolutionAndIppQuality) {
    struct Case {
        std::int16_t quality;
        int dpi, ipp;
    };
    const Case cases[] = {{DMRES_DRAFT, 300, 3}, {DMRES_LOW, 300, 3}, {DMRES_MEDIUM, 600, 4},
                          {DMRES_HIGH, 1200, 5}, {600, 600, 4},       {1200, 1200, 5}};
    for (const Case& c : cases) {
        TDeviceMode mode = LaserMode();
        mode.dmPrintQuality = c.quality;
        EXPECT_EQ(ResolutionOf(FakeLaserCaps(), mode), c.dpi) << c.quality;
        EXPECT_EQ(IppQualityOf(c.quality), c.ipp) << c.quality;
    }
    // A printer that lists no resolutions gets 600 even when high quality is asked.
    TPrinterCapabilities silent = GenericCapabilities(false); // says nothing of resolutions
    TDeviceMode mode = LaserMode();
    mode.dmPrintQuality = DMRES_HIGH;
    EXPECT_EQ(ResolutionOf(silent, mode), 600);
}

// Every setting appears as an option, down to print-scaling none. Horizontal duplex is sent as
// short-edge two-sided.
TEST(PrintDevice, JobOptionsSayEverySettingExplicitly) {
    TDeviceMode mode = LaserMode();
    mode.dmCopies = 3;
    mode.dmCollate = DMCOLLATE_TRUE;
    mode.dmDuplex = DMDUP_HORIZONTAL;
    mode.dmPrintQuality = DMRES_HIGH;
    mode.dmDefaultSource = DMBIN_MANUAL;
    mode.dmPaperSize = DMPAPER_LETTER;
    const TJobOptions options = JobOptions(FakeLaserCaps(), mode, "Cards 1");
    EXPECT_EQ(OptionOf(options, "job-name"), "Cards 1");
    EXPECT_EQ(OptionOf(options, "media"), "na_letter_8.5x11in");
    EXPECT_EQ(OptionOf(options, "copies"), "3");
    EXPECT_EQ(OptionOf(options, "multiple-document-handling"), "separate-documents-collated-copies");
    EXPECT_EQ(OptionOf(options, "sides"), "two-sided-short-edge");
    EXPECT_EQ(OptionOf(options, "print-color-mode"), "monochrome");
    EXPECT_EQ(OptionOf(options, "print-quality"), "5");
    EXPECT_EQ(OptionOf(options, "media-source"), "manual");
    EXPECT_EQ(OptionOf(options, "print-scaling"), "none");

    // A tray missing from caps.Bins is left out entirely, and a duplex request on a printer
    // without duplex becomes one-sided.
    mode.dmDefaultSource = DMBIN_LARGECAPACITY; // a tray the printer lacks is not asked for
    mode.dmColor = DMCOLOR_COLOR;
    mode.dmDuplex = DMDUP_SIMPLEX;
    EXPECT_EQ(OptionOf(JobOptions(FakeLaserCaps(), mode, "x"), "media-source"), "<none>");
    EXPECT_EQ(OptionOf(JobOptions(FakeLaserCaps(), mode, "x"), "print-color-mode"), "color");
    EXPECT_EQ(OptionOf(JobOptions(FakeLaserCaps(), mode, "x"), "sides"), "one-sided");
    mode.dmDuplex = DMDUP_VERTICAL;
    TPrinterCapabilities oneSided = FakeLaserCaps();
    oneSided.Duplex = false;
    EXPECT_EQ(OptionOf(JobOptions(oneSided, mode, "x"), "sides"), "one-sided");
}

// Tenths of a millimetre become millimetres with a decimal only when needed: 1005 gives 100.5 and
// 1510 gives 151. A zero width falls back to the default A4.
TEST(PrintDevice, CustomMediaNamesItsSizeInMillimetres) {
    struct Case {
        std::int16_t width, length;
        const char* media;
    };
    const Case cases[] = {
        {1000, 1500, "Custom.100x150mm"}, {1005, 1510, "Custom.100.5x151mm"}, {0, 1500, "iso_a4_210x297mm"}};
    for (const Case& c : cases) {
        TDeviceMode mode = LaserMode();
        mode.dmFields |= DM_PAPERWIDTH | DM_PAPERLENGTH;
        mode.dmPaperWidth = c.width;
        mode.dmPaperLength = c.length;
        EXPECT_EQ(OptionOf(JobOptions(FakeLaserCaps(), mode, "x"), "media"), c.media);
    }
}

// Zero copies, a quality of -7 (neither a DMRES code nor a positive dpi) and a negative paper
// width each throw EPrinter.
TEST(PrintDevice, ValidationRefusesWhatNoPrinterTakes) {
    EXPECT_NO_THROW(ValidateDeviceMode(LaserMode()));
    TDeviceMode mode = LaserMode();
    mode.dmCopies = 0;
    EXPECT_THROW(ValidateDeviceMode(mode), EPrinter);
    mode = LaserMode();
    mode.dmPrintQuality = -7;
    EXPECT_THROW(ValidateDeviceMode(mode), EPrinter);
    mode = LaserMode();
    mode.dmPaperWidth = -5;
    EXPECT_THROW(ValidateDeviceMode(mode), EPrinter);
}

// On one file system the job's file is moved to the title's name. A repeat title takes the next
// number in parentheses, and the saved file must be readable by others.
TEST(PrintDevice, PdfFilesAreNumberedAndNeverOverwrite) {
    testsupport::TempDir dir;
    const auto source = dir / "job.pdf";
    const std::string out = (dir / "out").string();
    const auto save = [&](const std::string& bytes, const std::string& title) {
        testsupport::WriteFile(source, bytes);
        const std::string saved = SavePdfFile(source.string(), out, title);
        EXPECT_FALSE(std::filesystem::exists(source)) << "moved, not copied, on one disk";
        return saved;
    };
    EXPECT_EQ(save("%PDF-1.4 one", "Cards"), out + "/Cards.pdf");
    EXPECT_EQ(save("%PDF-1.4 two", "Cards"), out + "/Cards (2).pdf");
    EXPECT_EQ(testsupport::ReadFile(out + "/Cards.pdf"), "%PDF-1.4 one");
    EXPECT_EQ(testsupport::ReadFile(out + "/Cards (2).pdf"), "%PDF-1.4 two");
    EXPECT_EQ(std::filesystem::status(out + "/Cards.pdf").permissions() & std::filesystem::perms::others_read,
              std::filesystem::perms::others_read);
    // A title is a file name, never a path.
    EXPECT_EQ(save("%PDF-1.4", "../a/b"), out + "/.._a_b.pdf");
    EXPECT_EQ(save("%PDF-1.4", " "), out + "/document.pdf");
    // Nothing half-written is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        files += entry.path().filename().string().rfind(".tessaly", 0) == 0 ? 100 : 1;
    EXPECT_EQ(files, 4);
}

TEST(PrintDevice, PdfFromAnotherDiskIsCopiedAndAnEmptyOneRefused) {
    testsupport::TempDir dir;
    const std::string out = (dir / "out").string();
    const std::filesystem::path empty = dir / "empty.pdf";
    testsupport::WriteFile(empty, "");
    // An empty source is refused and leaves no file in the output folder.
    EXPECT_THROW(SavePdfFile(empty.string(), out, "x"), EPrinter);
    EXPECT_TRUE(std::filesystem::is_empty(out));
    // Memory-backed /dev/shm is another file system than the temporary folder's disk.
    if (!std::filesystem::is_directory("/dev/shm"))
        GTEST_SKIP() << "no /dev/shm";
    // The process id keeps parallel runs from sharing one file.
    const std::filesystem::path source = "/dev/shm/tessaly-test-" + std::to_string(getpid()) + ".pdf";
    testsupport::WriteFile(source, "%PDF-1.4 elsewhere");
    // Across file systems the file is copied, so the source must still exist afterwards.
    const std::string saved = SavePdfFile(source.string(), out, "Cards");
    EXPECT_EQ(testsupport::ReadFile(saved), "%PDF-1.4 elsewhere");
    EXPECT_TRUE(std::filesystem::exists(source)) << "a copy leaves the job's file to its owner";
    std::filesystem::remove(source);
}

TEST(PrintDevice, PdfCopyOfAnUnreadableFileFailsCleanly) {
    testsupport::TempDir dir;
    // A missing source throws EPrinter and leaves the folder empty.
    EXPECT_THROW(SavePdfFile((dir / "missing.pdf").string(), dir.Path().string(), "x"), EPrinter);
    EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}
