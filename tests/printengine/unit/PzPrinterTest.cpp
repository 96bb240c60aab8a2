#include "printengine/PzPrinter.h"

#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace printengine;
using namespace platform;
using testsupport::FakeColorCaps;
using testsupport::FakeLaserCaps;
using testsupport::TFakePrintBackend;

namespace {

// The program's printer object replaced by one over a fake server with a
// monochrome "Laser" (the default) and a colour "Ink".
class PzPrinterTest : public testing::Test {
protected:
    void SetUp() override {
        backend = std::make_shared<TFakePrintBackend>();
        backend->List = {{"Laser", "Ink", "Silent"}, "Laser"};
        backend->Queues["Laser"] = FakeLaserCaps();
        backend->Queues["Ink"] = FakeColorCaps();
        Install();
    }
    void TearDown() override { SetPrinterObject(std::move(previous)); }
    void Install() {
        auto old = SetPrinterObject(std::make_unique<TPrinter>(backend));
        if (!previous)
            previous = std::move(old);
    }
    TDeviceMode Mode() {
        std::string device, driver, port;
        TDeviceModeHandle mode;
        Printer().GetPrinter(device, driver, port, mode);
        return mode ? *mode : TDeviceMode{};
    }

    std::shared_ptr<TFakePrintBackend> backend;
    std::unique_ptr<TPrinter> previous;
};

} // namespace

TEST_F(PzPrinterTest, SettersFlagAndWriteTheDeviceMode) {
    struct Case {
        const char* what;
        std::function<void(TPzPrinter&)> set;
        std::uint32_t flag;
        std::function<int(const TDeviceMode&)> member;
        int expected;
    };
    const Case cases[] = {
        {"collate", [](TPzPrinter& p) { p.SetCollate(true); }, DM_COLLATE,
         [](auto& m) { return m.dmCollate; }, 1},
        {"copies", [](TPzPrinter& p) { p.SetPrintCopies(3); }, DM_COPIES, [](auto& m) { return m.dmCopies; },
         3},
        {"mono", [](TPzPrinter& p) { p.SetPrintColor(TPzPrintColor::pzMonochrome); }, DM_COLOR,
         [](auto& m) { return m.dmColor; }, 1},
        {"color", [](TPzPrinter& p) { p.SetPrintColor(TPzPrintColor::pzColor); }, DM_COLOR,
         [](auto& m) { return m.dmColor; }, 2},
        {"dither", [](TPzPrinter& p) { p.SetDitherType(TPzDitherType::pzGrayScale); }, DM_DITHERTYPE,
         [](auto& m) { return static_cast<int>(m.dmDitherType); }, 10},
        {"quality", [](TPzPrinter& p) { p.SetPrintQuality(TPzPrintQuality::pzHigh); }, DM_PRINTQUALITY,
         [](auto& m) { return m.dmPrintQuality; }, -4},
        {"duplex", [](TPzPrinter& p) { p.SetDuplexType(TPzDuplexType::pzHorzDuplex); }, 0,
         [](auto& m) { return m.dmDuplex; }, 3},
        {"A4", [](TPzPrinter& p) { p.SetPzPaperSize(TPzPaperSize::A4); }, DM_PAPERSIZE,
         [](auto& m) { return m.dmPaperSize; }, 9},
        {"Letter", [](TPzPrinter& p) { p.SetPzPaperSize(TPzPaperSize::Letter); }, DM_PAPERSIZE,
         [](auto& m) { return m.dmPaperSize; }, 1},
        {"A6", [](TPzPrinter& p) { p.SetPzPaperSize(TPzPaperSize::A6); }, DM_PAPERSIZE,
         [](auto& m) { return m.dmPaperSize; }, 70},
        {"C5", [](TPzPrinter& p) { p.SetPzPaperSize(TPzPaperSize::C5); }, DM_PAPERSIZE,
         [](auto& m) { return m.dmPaperSize; }, 28},
        {"raw code", [](TPzPrinter& p) { p.SetDMPaperSize(0x10005); }, DM_PAPERSIZE,
         [](auto& m) { return m.dmPaperSize; }, 5},
    };
    backend->Queues["Laser"].Defaults.dmFields = 0;
    for (const Case& c : cases) {
        Install(); // fresh defaults with no flags
        TPzPrinter printer;
        c.set(printer);
        const TDeviceMode mode = Mode();
        EXPECT_EQ(c.member(mode), c.expected) << c.what;
        EXPECT_EQ(mode.dmFields, c.flag) << c.what;
    }
}

TEST_F(PzPrinterTest, GettersReadBackAndGiveDefaultsWithoutDeviceMode) {
    TPzPrinter printer;
    std::string device, driver, port;
    TDeviceModeHandle mode;
    Printer().GetPrinter(device, driver, port, mode);
    mode->dmPrintQuality = 600; // a resolution reads as medium
    EXPECT_EQ(printer.GetPrintQuality(), TPzPrintQuality::pzMedium);
    mode->dmPrintQuality = DMRES_LOW;
    EXPECT_EQ(printer.GetPrintQuality(), TPzPrintQuality::pzLow);
    mode->dmDuplex = DMDUP_VERTICAL;
    EXPECT_EQ(printer.GetDuplexType(), TPzDuplexType::pzVertDuplex);
    mode->dmDitherType = 7;
    EXPECT_EQ(printer.GetDitherType(), TPzDitherType::pzNone);
    // Reading flags the member too.
    EXPECT_EQ(printer.GetPrinterPaperSize_Width(), 0);
    EXPECT_TRUE(Mode().dmFields & DM_PAPERWIDTH);

    printer.SetPrinterIndex(2); // "Silent" does not answer: no device mode
    EXPECT_EQ(printer.GetPrinterPaperSize_Width(), -1);
    EXPECT_EQ(printer.GetPrinterPaperSize_Height(), -1);
    EXPECT_FALSE(printer.GetCollate());
    EXPECT_EQ(printer.GetPrintCopies(), 1);
    EXPECT_EQ(printer.GetPrintColor(), TPzPrintColor::pzColor);
    EXPECT_EQ(printer.GetPrintQuality(), TPzPrintQuality::pzMedium);
    EXPECT_EQ(printer.GetPaperSize(), TPzPaperSize::Custom);
    EXPECT_EQ(printer.GetPrinterBinIndex(), -1);
    printer.SetPrintCopies(5); // does nothing, and does not fail
}

TEST_F(PzPrinterTest, WithoutAnAnsweringPrinterTheCapabilitiesAreTheDefaults) {
    Printer().SetPrinterIndex(2);
    TPzPrinter printer;
    TPzPrinterInfo& info = printer.Info();
    EXPECT_EQ(info.GetPpiX(), 300);
    EXPECT_EQ(info.GetPpiY(), 300);
    EXPECT_NEAR(info.GetPhysicalSizeX() * 300, 2481, 1e-9);
    EXPECT_NEAR(info.GetPhysicalSizeY() * 300, 3507, 1e-9);
    EXPECT_EQ(info.GetAvailableWidth(), 2358);
    EXPECT_EQ(info.GetAvailableHeight(), 3407);
    EXPECT_EQ(info.GetGutters(TPzOrientation::pzPortrait), (printengine::TRect{65, 50, 58, 50}));
    EXPECT_EQ(info.GetOrientationRotation(), TPzPrinterRotation::pzRotate0);
}

TEST_F(PzPrinterTest, CustomSizeIsWrittenInTenthsOfAMillimetreAndTheLastPaperCallWins) {
    TPzPrinter printer;
    printer.SetPzPaperSize(TPzPaperSize::A5);
    printer.SetPzPaperSize_SupportCustom(TPzPaperSize::Custom, {100.4L / 25.4L, 150.6L / 25.4L}); // inches
    TDeviceMode mode = Mode();
    EXPECT_EQ(mode.dmPaperWidth, 1004);
    EXPECT_EQ(mode.dmPaperLength, 1506);
    EXPECT_EQ(mode.dmFields & (DM_PAPERWIDTH | DM_PAPERLENGTH), DM_PAPERWIDTH | DM_PAPERLENGTH);
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_A5);
    EXPECT_EQ(printer.GetPrinterPaperSize_Width(), 1004);
    EXPECT_EQ(SelectedPaper(FakeLaserCaps(), mode).Width, 10040);

    // A card stock measured in inches reaches the printer as it was measured.
    printer.SetPzPaperSize_SupportCustom(TPzPaperSize::Custom, {4, 6});
    mode = Mode();
    EXPECT_EQ(mode.dmPaperWidth, 1016);
    EXPECT_EQ(mode.dmPaperLength, 1524);
    const TJobOptions options = JobOptions(FakeLaserCaps(), mode, "Cards");
    EXPECT_NE(std::find(options.begin(), options.end(),
                        std::pair<std::string, std::string>("media", "Custom.101.6x152.4mm")),
              options.end());

    // A later standard size is not overridden by the stale custom lengths.
    printer.SetPzPaperSize_SupportCustom(TPzPaperSize::Letter, {});
    mode = Mode();
    EXPECT_EQ(mode.dmPaperSize, DMPAPER_LETTER);
    EXPECT_EQ(SelectedPaper(FakeLaserCaps(), mode).Media, "na_letter_8.5x11in");
    EXPECT_EQ(printer.GetPaperSize(), TPzPaperSize::Letter);

    // Half a tenth goes to the even neighbour; a size that cannot be printed
    // (nothing, or too long for the device mode) changes nothing.
    printer.SetPzPaperSize_SupportCustom(TPzPaperSize::Custom, {100.25L / 25.4L, 0});
    EXPECT_EQ(Mode().dmPaperSize, DMPAPER_LETTER);
    EXPECT_FALSE(Mode().HasCustomPaper());
    printer.SetPzPaperSize_SupportCustom(TPzPaperSize::Custom, {100.25L / 25.4L, 4000 / 25.4L});
    EXPECT_FALSE(Mode().HasCustomPaper());
    printer.SetPzPaperSize_SupportCustom(TPzPaperSize::Custom, {100.25L / 25.4L, 150.75L / 25.4L});
    EXPECT_EQ(Mode().dmPaperWidth, 1002);
    EXPECT_EQ(Mode().dmPaperLength, 1508);
}

TEST(PzPaperCodes, TranslateBothWays) {
    const std::pair<TPzPaperSize, int> table[] = {
        {TPzPaperSize::A3, 8},           {TPzPaperSize::A4, 9},           {TPzPaperSize::A5, 11},
        {TPzPaperSize::A6, 70},          {TPzPaperSize::B5, 13},          {TPzPaperSize::C5, 28},
        {TPzPaperSize::Legal, 5},        {TPzPaperSize::Letter, 1},       {TPzPaperSize::B4, 12},
        {TPzPaperSize::Envelope_09, 19}, {TPzPaperSize::Envelope_10, 20}, {TPzPaperSize::Envelope_11, 21},
        {TPzPaperSize::Envelope_12, 22}, {TPzPaperSize::Envelope_14, 23}, {TPzPaperSize::Tabloid, 3},
        {TPzPaperSize::Ledger, 4},       {TPzPaperSize::Executive, 7}};
    for (const auto& [size, code] : table) {
        EXPECT_EQ(AsDmPaperSize(size), code);
        EXPECT_EQ(AsPzPaperSize(code), size);
    }
    EXPECT_EQ(AsDmPaperSize(TPzPaperSize::Custom), -1);
    EXPECT_EQ(AsPzPaperSize(-1), TPzPaperSize::Custom);
    EXPECT_EQ(AsPzPaperSize(2), TPzPaperSize::Custom);
    EXPECT_EQ(AsPzPaperSize(300), TPzPaperSize::Custom);
}

TEST_F(PzPrinterTest, GuttersAreMeasuredOnAllFourEdgesAndTurnedForLandscape) {
    // 254 dpi: ten hundredths of a millimetre are one pixel.
    TPrinterCapabilities caps = FakeLaserCaps();
    caps.Resolutions.clear();
    caps.DefaultResolution = 254;
    caps.Papers[0].Left = 100;
    caps.Papers[0].Top = 200;
    caps.Papers[0].Right = 300;
    caps.Papers[0].Bottom = 400;
    backend->Queues["Laser"] = caps;
    Install();
    TPzPrinter printer;
    EXPECT_EQ(printer.Info().GetGutters(TPzOrientation::pzPortrait), (printengine::TRect{10, 20, 30, 40}));
    EXPECT_EQ(printer.Info().GetGutters(TPzOrientation::pzLandscape), (printengine::TRect{20, 30, 40, 10}));
    const TPzRect inches = printer.Info().GetGuttersInch(TPzOrientation::pzPortrait);
    EXPECT_NEAR(inches.Right, 30.0L / 254, 1e-15);
}

TEST_F(PzPrinterTest, PagesPerSheetPlaceEachPageWithItsScale) {
    // A sheet of 4960 x 7016 pixels at 600 dpi, edges 1 mm (24 pixels) all round.
    TPrinterCapabilities caps = FakeLaserCaps();
    caps.Papers[0] = {DMPAPER_A4, "iso_a4_210x297mm", "A4", 20997, 29700, 100, 100, 100, 100};
    backend->Queues["Laser"] = caps;
    Install();
    TPzPrinter printer;
    struct Case {
        TPzPagesPerSheet perSheet;
        TPzOrientation orientation;
        int page;
        printengine::TRect area;
        int scale;
    };
    const Case cases[] = {
        {TPzPagesPerSheet::pzOnePage, TPzOrientation::pzPortrait, 1, {0, 0, 4960, 7016}, 100},
        {TPzPagesPerSheet::pzTwoPage, TPzOrientation::pzPortrait, 1, {0, 0, 4960, 3508}, 70},
        {TPzPagesPerSheet::pzTwoPage, TPzOrientation::pzPortrait, 2, {0, 3508, 4960, 7016}, 70},
        {TPzPagesPerSheet::pzTwoPage, TPzOrientation::pzLandscape, 3, {0, 0, 2480, 7016}, 70},
        {TPzPagesPerSheet::pzTwoPage, TPzOrientation::pzLandscape, 4, {2480, 0, 4960, 7016}, 70},
        {TPzPagesPerSheet::pzFourPage, TPzOrientation::pzPortrait, 1, {0, 0, 2480, 3508}, 49},
        {TPzPagesPerSheet::pzFourPage, TPzOrientation::pzPortrait, 6, {2480, 0, 4960, 3508}, 49},
        {TPzPagesPerSheet::pzFourPage, TPzOrientation::pzPortrait, 7, {0, 3508, 2480, 7016}, 49},
        {TPzPagesPerSheet::pzFourPage, TPzOrientation::pzPortrait, 8, {2480, 3508, 4960, 7016}, 49},
    };
    for (const Case& c : cases) {
        printer.SetPagesPerSheet(c.perSheet);
        printer.SetOrientation(c.orientation);
        printer.SetDrawingArea(c.page);
        const auto& drawn = printer.GetDrawingArea();
        EXPECT_EQ(drawn.Area, c.area) << c.page;
        EXPECT_EQ(drawn.Scale, c.scale) << c.page;
        // Logical (0, 0) is the corner of the sheet's part, measured from the printable area.
        EXPECT_EQ(drawn.ViewportOrigin, (printengine::TPoint{c.area.Left - 24, c.area.Top - 24})) << c.page;
    }
}

TEST_F(PzPrinterTest, SheetsEndAfterEveryOneTwoOrFourPages) {
    struct Case {
        TPzPagesPerSheet perSheet;
        int sheets; // for eight pages
    };
    const Case cases[] = {{TPzPagesPerSheet::pzOnePage, 8},
                          {TPzPagesPerSheet::pzTwoPage, 4},
                          {TPzPagesPerSheet::pzFourPage, 2}};
    for (const Case& c : cases) {
        TPzPrinter printer;
        printer.SetPagesPerSheet(c.perSheet);
        printer.BeginDoc();
        ASSERT_TRUE(printer.GetPrinting());
        std::vector<int> sheetAfter;
        for (int page = 1; page < 8; ++page) {
            const int sheets = Printer().PageNumber();
            printer.NewPage();
            if (Printer().PageNumber() != sheets)
                sheetAfter.push_back(page);
        }
        printer.EndDoc();
        EXPECT_EQ(static_cast<int>(sheetAfter.size()) + 1, c.sheets);
        if (c.perSheet == TPzPagesPerSheet::pzTwoPage) {
            EXPECT_EQ(sheetAfter, (std::vector<int>{2, 4, 6}));
        }
        if (c.perSheet == TPzPagesPerSheet::pzFourPage) {
            EXPECT_EQ(sheetAfter, (std::vector<int>{4}));
        }
    }
    EXPECT_EQ(backend->Sent.size(), 3u);
}

TEST_F(PzPrinterTest, FailedStartOrSubmissionLeavesNoJobRunning) {
    TPzPrinter printer;
    int after = 0;
    printer.AfterPrint = [&](TObject*) { ++after; };
    backend->RefuseJobs = true;
    printer.BeginDoc();
    EXPECT_THROW(printer.EndDoc(), EPrinter);
    EXPECT_FALSE(printer.GetPrinting());
    EXPECT_EQ(after, 0);

    const char* tmp = std::getenv("TMPDIR");
    const std::string saved = tmp ? tmp : "";
    setenv("TMPDIR", "/nonexistent/tessaly", 1);
    EXPECT_THROW(printer.BeginDoc(), EPrinter);
    tmp ? setenv("TMPDIR", saved.c_str(), 1) : unsetenv("TMPDIR");
    EXPECT_FALSE(printer.GetPrinting());

    backend->RefuseJobs = false;
    printer.BeginDoc(); // the wrapper is not stuck
    EXPECT_TRUE(printer.GetPrinting());
    printer.EndDoc();
    EXPECT_EQ(after, 1);
    EXPECT_EQ(backend->Sent.size(), 1u);
}

TEST_F(PzPrinterTest, AbortOutsideAndInsideAJob) {
    TPzPrinter printer;
    int aborts = 0;
    printer.OnAbortPrint = [&](TObject*) { ++aborts; };
    printer.Abort();
    EXPECT_EQ(aborts, 0);
    EXPECT_FALSE(printer.GetAborted());

    printer.BeforePrint = [&](TObject*) { printer.Abort(); };
    printer.BeginDoc();
    EXPECT_FALSE(printer.GetPrinting());
    EXPECT_TRUE(printer.GetAborted());
    EXPECT_FALSE(Printer().Printing());
    EXPECT_EQ(aborts, 1);

    printer.BeforePrint = nullptr;
    printer.BeginDoc();
    EXPECT_FALSE(printer.GetAborted());
    printer.Abort();
    EXPECT_FALSE(Printer().Printing());
    printer.EndDoc();

    auto gone = std::make_unique<TPzPrinter>();
    gone->BeginDoc();
    gone.reset(); // its job goes with it
    EXPECT_FALSE(Printer().Printing());
    EXPECT_TRUE(backend->Sent.empty());
}

TEST_F(PzPrinterTest, NoAnsweringPrinterMeansNoJobAndAMessage) {
    auto script = std::make_shared<TScriptedInteraction>();
    TScopedInteraction scoped(script);
    TPzPrinter printer;
    printer.SetPrinterIndex(2);
    printer.BeginDoc();
    EXPECT_FALSE(printer.GetPrinting());
    ASSERT_EQ(script->Calls.size(), 1u);
    EXPECT_EQ(script->Calls[0].Text, "Unable to print... No Printer available.");
}

TEST_F(PzPrinterTest, ColourAndBinsComeFromThePrinter) {
    TPzPrinter printer;
    printer.SetPrintColor(TPzPrintColor::pzColor);
    EXPECT_FALSE(printer.GetIsColorPrinter()); // the laser has no colour, whatever was asked
    EXPECT_EQ(printer.GetPrinterBins()->GetText(), "Main\r\nManual Feed\r\n");
    EXPECT_EQ(printer.GetPrinterBinIndex(), 0);
    printer.SetPrinterBinIndex(1);
    EXPECT_EQ(printer.GetPrinterBinIndex(), 1);
    EXPECT_EQ(Mode().dmDefaultSource, DMBIN_MANUAL);
    printer.SetPrinterBinIndex(2); // out of range: refused
    printer.SetPrinterBinIndex(-1);
    EXPECT_EQ(Mode().dmDefaultSource, DMBIN_MANUAL);

    TStringList papers;
    printer.GetPaperNames(papers);
    ASSERT_EQ(papers.Count(), 2);
    EXPECT_EQ(papers[1], "Letter");
    EXPECT_EQ(TPzPrinter::PaperCodeOf(papers.GetObject(1)), DMPAPER_LETTER);

    int changes = 0;
    printer.OnChangePrinter = [&](TObject*) { ++changes; };
    printer.SetPrinterIndex(printer.GetIndexOf("Ink"));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(printer.GetIsColorPrinter());
    EXPECT_EQ(printer.GetIndexOf("Print to PDF"), 3);
    EXPECT_EQ(printer.GetIndexOf("Nowhere"), -1);
}

TEST_F(PzPrinterTest, PublishedSettingsGoThroughTheDeviceMode) {
    TPzPrinter printer;
    SetPropFromText(printer, "PrintQuality", "pzHigh");
    SetPropFromText(printer, "PrintColor", "pzMonochrome");
    SetPropFromText(printer, "Title", "<document>");
    EXPECT_EQ(Mode().dmPrintQuality, DMRES_HIGH);
    EXPECT_EQ(Mode().dmColor, DMCOLOR_MONOCHROME);
    EXPECT_EQ(GetPropAsText(printer, "Duplex"), "pzSimplex");
    EXPECT_EQ(GetPropAsText(printer, "PrintCopies"), "1");
}

TEST_F(PzPrinterTest, SheetMeasuresFollowThePrintersOrientation) {
    TPzPrinter printer; // Laser: A4 at 600 dpi, edges 4 mm, bottom 5 mm
    TPzSize sheet = printer.GetPaperDimensions(TPzMeasurement::pzMillimeters);
    EXPECT_NEAR(sheet.Width, 210, 0.05);
    EXPECT_NEAR(sheet.Height, 297, 0.05);
    EXPECT_NEAR(printer.GetAvailableWidth(TPzMeasurement::pzMillimeters), 202, 0.1);
    EXPECT_NEAR(printer.GetAvailableHeight(TPzMeasurement::pzMillimeters), 288, 0.1);
    Printer().SetOrientation(TPrinterOrientation::poLandscape);
    sheet = printer.GetPaperDimensions(TPzMeasurement::pzMillimeters);
    EXPECT_NEAR(sheet.Width, 297, 0.05);
    EXPECT_NEAR(printer.GetPrinterWidth(TPzMeasurement::pzMillimeters), 297, 0.05);
    EXPECT_NEAR(printer.GetPrinterHeight(TPzMeasurement::pzMillimeters), 210, 0.05);
}

TEST_F(PzPrinterTest, APrinterChosenInBeforePrintTakesTheJob) {
    TPzPrinter printer;
    int changes = 0;
    printer.OnChangePrinter = [&](TObject*) { ++changes; };
    printer.BeforePrint = [&](TObject*) { Printer().SetPrinterIndex(1); };
    printer.BeginDoc();
    printer.EndDoc();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(backend->Sent.size(), 1u);
    EXPECT_EQ(backend->Sent[0].Printer, "Ink");
}

TEST_F(PzPrinterTest, ACustomPageReachesTheSheetAsShownInEitherOrientationAndOrder) {
    // 150 x 100 mm shown: landscape turns a 100 x 150 mm sheet.
    const TPzSize shown{150 / 25.4L, 100 / 25.4L};
    struct Case {
        const char* what;
        bool orientationFirst;
        TPzOrientation orientation;
        TPzSize page;
        int width, length; // the sheet written, tenths of a millimetre
    };
    const Case cases[] = {
        {"landscape, then size", true, TPzOrientation::pzLandscape, shown, 1000, 1500},
        {"size, then landscape", false, TPzOrientation::pzLandscape, shown, 1000, 1500},
        {"wide page left portrait", true, TPzOrientation::pzPortrait, shown, 1500, 1000},
        {"tall page turned landscape",
         false,
         TPzOrientation::pzLandscape,
         {100 / 25.4L, 150 / 25.4L},
         1500,
         1000},
    };
    for (const Case& c : cases) {
        Install();
        TPzPrinter printer;
        if (c.orientationFirst)
            printer.SetOrientation(c.orientation);
        printer.SetPzPaperSize_SupportCustom(TPzPaperSize::Custom, c.page);
        if (!c.orientationFirst)
            printer.SetOrientation(c.orientation);
        EXPECT_EQ(Mode().dmPaperWidth, c.width) << c.what;
        EXPECT_EQ(Mode().dmPaperLength, c.length) << c.what;
        // The page the job draws on is the page shown.
        printer.BeginDoc();
        ASSERT_TRUE(printer.GetPrinting()) << c.what;
        const TDeviceFacts facts = Printer().DeviceCaps();
        EXPECT_NEAR(facts.PhysicalWidth * 25.4 / facts.PpiX, c.page.Width * 25.4L, 0.1) << c.what;
        EXPECT_NEAR(facts.PhysicalHeight * 25.4 / facts.PpiY, c.page.Height * 25.4L, 0.1) << c.what;
        printer.EndDoc();
    }

    // A sheet the device mode got from elsewhere is not turned with the orientation.
    Install();
    TPzPrinter printer;
    printer.SetPzPaperSize_SupportCustom(TPzPaperSize::Custom, shown);
    printer.SetPzPaperSize(TPzPaperSize::A4);
    printer.SetOrientation(TPzOrientation::pzLandscape);
    EXPECT_EQ(Mode().dmPaperSize, DMPAPER_A4);
    EXPECT_FALSE(Mode().HasCustomPaper());
}

TEST_F(PzPrinterTest, CopiesOutsideThePrintersRangeAreClampedAndTheOtherSettingsStay) {
    backend->Queues["Laser"].MaxCopies = 99;
    Install();
    struct Case {
        int asked, used;
    };
    const Case cases[] = {{0, 1}, {-3, 1}, {40000, 99}, {100, 99}, {99, 99}, {1, 1}};
    for (const Case& c : cases) {
        auto script = std::make_shared<TScriptedInteraction>();
        TScopedInteraction scoped(script);
        TPzPrinter printer;
        printer.SetCollate(true);
        printer.SetPrintQuality(TPzPrintQuality::pzHigh);
        printer.SetPrintColor(TPzPrintColor::pzColor);
        printer.SetPrinterBinIndex(1);
        printer.SetDuplexType(TPzDuplexType::pzVertDuplex);
        printer.SetPrintCopies(c.asked);
        EXPECT_EQ(printer.GetPrintCopies(), c.used) << c.asked;
        EXPECT_TRUE(printer.GetCollate()) << c.asked;
        EXPECT_EQ(printer.GetPrintQuality(), TPzPrintQuality::pzHigh) << c.asked;
        EXPECT_EQ(Mode().dmColor, DMCOLOR_COLOR) << c.asked;
        EXPECT_EQ(printer.GetPrinterBinIndex(), 1) << c.asked;
        EXPECT_EQ(printer.GetDuplexType(), TPzDuplexType::pzVertDuplex) << c.asked;
        // The person is told what changed, once, and only when something did.
        if (c.asked == c.used) {
            EXPECT_TRUE(script->Calls.empty()) << c.asked;
            continue;
        }
        ASSERT_EQ(script->Calls.size(), 1u) << c.asked;
        EXPECT_NE(script->Calls[0].Text.find("copies " + std::to_string(c.asked) + " is outside 1 to 99; " +
                                             std::to_string(c.used) + " is used"),
                  std::string::npos)
            << script->Calls[0].Text;
        EXPECT_NE(script->Calls[0].Text.find("\"Laser\""), std::string::npos);
    }

    // The job asks for no more than the printer takes.
    TPzPrinter printer;
    printer.SetPrintCopies(50);
    printer.BeginDoc();
    printer.EndDoc();
    ASSERT_EQ(backend->Sent.size(), 1u);
    EXPECT_EQ(backend->Sent[0].Option("copies"), "50");
}

TEST_F(PzPrinterTest, ADeviceModeThePrinterRefusesLosesOnlyWhatIsWrong) {
    auto script = std::make_shared<TScriptedInteraction>();
    TScopedInteraction scoped(script);
    TPzPrinter printer;
    printer.SetCollate(true);
    printer.SetPrintQuality(TPzPrintQuality::pzDraft);
    printer.SetPrinterBinIndex(1);
    printer.SetDuplexType(TPzDuplexType::pzHorzDuplex);
    // Written into the device mode behind the wrapper's back, as a driver's own
    // dialog could; the next close hands it to the printer.
    std::string device, driver, port;
    TDeviceModeHandle mode;
    Printer().GetPrinter(device, driver, port, mode);
    mode->dmCopies = 0;
    mode->dmColor = 7;
    EXPECT_TRUE(printer.GetCollate());
    const TDeviceMode kept = Mode();
    EXPECT_EQ(kept.dmCopies, 1);
    EXPECT_EQ(kept.dmColor, DMCOLOR_MONOCHROME); // the laser's own
    EXPECT_EQ(kept.dmCollate, DMCOLLATE_TRUE);
    EXPECT_EQ(kept.dmPrintQuality, DMRES_DRAFT);
    EXPECT_EQ(kept.dmDefaultSource, DMBIN_MANUAL);
    EXPECT_EQ(kept.dmDuplex, DMDUP_HORIZONTAL);
    ASSERT_EQ(script->Calls.size(), 1u);
    EXPECT_NE(script->Calls[0].Text.find("copies 0"), std::string::npos) << script->Calls[0].Text;
    EXPECT_NE(script->Calls[0].Text.find("colour 7"), std::string::npos) << script->Calls[0].Text;
}
