/*
 * Tests page decorations: the margin frame with its clipping, printer margins, streaming and
 * assignment, the drop shadow beside a page, and the page grid. Drawing is checked through a
 * recording canvas whose Lines list each call with its pixel arguments; at 96 per inch the default
 * half-inch margins become 48 pixels. Tests that need printer margins use a fixture that installs
 * a fake print server as the global printer object and puts the previous one back afterwards.
 */
#include "printengine/PzMargins.h"

#include "platform/core/Streams.h"
#include "platform/gui/Printers.h"
#include "platform/gui/RecordingCanvas.h"
#include "printengine/PzPrinter.h"
#include "printengine/PzStream.h"
#include "tests/platform/unit/PrintFakeBackend.h"

#include <gtest/gtest.h>

using namespace printengine;
using platform::TRecordingCanvas;

namespace {

// A4 in inches, used as the page size for every drawing.
const TPzSize kA4{8.268L, 11.693L};

// Counts change notifications and checks that each comes from the expected sender.
struct Counter {
    int count = 0;
    platform::TNotifyEvent Hook(const platform::TObject* expected) {
        return [this, expected](platform::TObject* sender) {
            EXPECT_EQ(sender, expected);
            ++count;
        };
    }
};

// The program's printer object over a fake server whose default printer has
// unprintable edges; restored afterwards.
class PzMarginsPrinterTest : public testing::Test {
protected:
    void SetUp() override {
        auto backend = std::make_shared<testsupport::TFakePrintBackend>();
        backend->List = {{"Laser"}, "Laser"};
        backend->Queues["Laser"] = testsupport::FakeLaserCaps();
        previous = platform::SetPrinterObject(std::make_unique<platform::TPrinter>(backend));
        printer = std::make_unique<TPzPrinter>();
    }
    // The program's printer goes first, the reverse of SetUp, before the earlier global printer
    // object is restored.
    void TearDown() override {
        printer.reset();
        platform::SetPrinterObject(std::move(previous));
    }
    std::unique_ptr<platform::TPrinter> previous;
    std::unique_ptr<TPzPrinter> printer;
};

} // namespace

TEST(PzMarginsTest, StartsAtHalfAnInchAndReadsInAnyUnit) {
    TPzMargins margins(nullptr);
    EXPECT_TRUE(EqualPzRects(margins.GetAsInches(), PzRect(0.5L, 0.5L, 0.5L, 0.5L)));
    EXPECT_FALSE(margins.GetVisible());
    EXPECT_FALSE(margins.GetClipMargins());
    EXPECT_EQ(margins.GetPen()->GetColor(), platform::clSilver);
    EXPECT_EQ(margins.GetPen()->GetStyle(), platform::TPenStyle::psDot);

    margins.Values().SetValueMeasurement(TPzMeasurement::pzMillimeters);
    // 0.5 inch read in millimetres is 12.7.
    EXPECT_FLOAT_EQ(margins.Values().GetLeft(), 12.7f);

    Counter changes;
    margins.OnChange = changes.Hook(&margins);
    // A property set by name converts 20 mm to inches and fires exactly one change.
    platform::SetFloatProp(margins.Values(), "Top", 20);
    EXPECT_EQ(margins.Top().GetAsInches(),
              ConvertValue(20.0f, TPzMeasurement::pzMillimeters, TPzMeasurement::pzInches));
    EXPECT_EQ(changes.count, 1);
    EXPECT_EQ(platform::GetPropAsText(margins.Values(), "ValueMeasurement"), "pzMillimeters");

    margins.SetVisible(false);
    margins.SetClipMargins(false);
    EXPECT_EQ(changes.count, 1) << "no change, no notification";
    margins.SetVisible(true);
    EXPECT_EQ(changes.count, 2);
}

TEST(PzMarginsTest, DrawsTheFrameOnlyWhenVisible) {
    TPzMargins margins(nullptr);
    TRecordingCanvas canvas(96, 96);
    // Hidden margins draw nothing at all.
    margins.Draw(kA4, TPzOrientation::pzPortrait, canvas, 96);
    EXPECT_TRUE(canvas.Calls().empty());

    margins.SetVisible(true);
    margins.SetShowPrinterMargins(true); // no printer: nothing more
    margins.Draw(kA4, TPzOrientation::pzPortrait, canvas, 96);
    // One frame at half an inch: 8.268 × 96 − 48 = 745.7 rounds to 746, and 11.693 × 96 − 48 =
    // 1074.5 to 1075.
    ASSERT_EQ(canvas.Lines(), std::vector<std::string>{"Rectangle(48,48,746,1075)"});
    const platform::TRecordedTools& tools = canvas.Calls()[0].Tools;
    EXPECT_EQ(tools.BrushStyle, platform::TBrushStyle::bsClear);
    EXPECT_EQ(tools.PenStyle, platform::TPenStyle::psDot);
    EXPECT_EQ(tools.PenColor, platform::clSilver);
}

TEST(PzMarginsTest, ClipsToTheFrameOnlyWhenAsked) {
    TPzMargins margins(nullptr);
    TRecordingCanvas canvas(96, 96);
    margins.Clip(kA4, TPzOrientation::pzPortrait, canvas, 96);
    EXPECT_TRUE(canvas.Calls().empty());
    // Without clipping, no region is selected.
    EXPECT_FALSE(canvas.GetClipRgn());

    margins.SetClipMargins(true);
    margins.SetUsePrinterMargins(true); // no printer to ask: the margins stay
    margins.Clip(kA4, TPzOrientation::pzPortrait, canvas, 96);
    EXPECT_EQ(canvas.Lines().back(), "SelectClipRgn(48,48,746,1075)");
    ASSERT_TRUE(canvas.GetClipRgn());
    // x=100 lies inside the frame, x=20 in the left margin.
    EXPECT_TRUE(canvas.GetClipRgn()->Contains(100, 100));
    EXPECT_FALSE(canvas.GetClipRgn()->Contains(20, 100));
    // Without a printer the stored margins are left as they were.
    EXPECT_TRUE(EqualPzRects(margins.GetAsInches(), PzRect(0.5L, 0.5L, 0.5L, 0.5L)));
}

TEST_F(PzMarginsPrinterTest, PrinterMarginsReplaceTheMarginsAndShowTheSheetEdges) {
    TPzMargins margins(printer.get());
    TPzRect gutters = printer->Info().GetGuttersInch(TPzOrientation::pzPortrait);
    // The fake laser has unprintable edges, so replacing the margins with them is visible.
    ASSERT_GT(gutters.Left, 0);
    EXPECT_TRUE(EqualPzRects(margins.GetPrinterMargins(TPzMeasurement::pzInches, TPzOrientation::pzPortrait),
                             gutters));
    TPzRect mm = margins.GetPrinterMargins(TPzMeasurement::pzMillimeters, TPzOrientation::pzPortrait);
    EXPECT_EQ(mm.Left, ConvertValue(gutters.Left, TPzMeasurement::pzInches, TPzMeasurement::pzMillimeters));

    margins.SetClipMargins(true);
    margins.SetUsePrinterMargins(true);
    TRecordingCanvas clipCanvas(96, 96);
    margins.Clip(kA4, TPzOrientation::pzPortrait, clipCanvas, 96);
    // Clipping with printer margins wrote the printer's gutters into the margins themselves.
    EXPECT_TRUE(EqualPzRects(margins.GetAsInches(), gutters));

    margins.SetVisible(true);
    margins.SetShowPrinterMargins(true);
    platform::TPen red;
    red.SetColor(platform::clRed);
    margins.SetPrinterMarginPen(&red);
    TRecordingCanvas canvas(100, 100);
    margins.Draw(kA4, TPzOrientation::pzPortrait, canvas, 100);
    // Two calls: the margin frame, then the sheet's printable edge in the red pen.
    ASSERT_EQ(canvas.Calls().size(), 2u);
    long double w = printer->Info().GetPhysicalSizeX(), h = printer->Info().GetPhysicalSizeY();
    auto px = [](long double v) { return int(platform::Round(v * 100)); };
    // At 100 per inch the edge runs from the gutters to the physical size less the gutters, each
    // rounded.
    EXPECT_EQ(canvas.Calls()[1].Args, (std::vector<int>{px(gutters.Left), px(gutters.Top),
                                                        px(w - gutters.Right), px(h - gutters.Bottom)}));
    EXPECT_EQ(canvas.Calls()[1].Tools.PenColor, platform::clRed);
}

TEST(PzMarginsTest, StreamKeepsMarginsClipAndPenOnly) {
    TPzMargins margins(nullptr);
    margins.SetAsInches(PzRect(0.25L, 0.5L, 0.75L, 1));
    margins.SetClipMargins(true);
    margins.SetVisible(true);
    margins.GetPen()->SetColor(platform::clRed);
    margins.GetPen()->SetWidth(3);
    platform::TMemoryStream stream;
    margins.SaveToStream(stream);
    // Margins go to the stream in thousandths of an inch: 0.25 becomes 250.
    EXPECT_NE(std::string(stream.Memory(), std::size_t(stream.GetSize())).find("MV=250,500,750,1000"),
              std::string::npos);

    stream.SetPosition(0);
    TPzMargins copy(nullptr);
    copy.LoadFromStream(stream);
    EXPECT_TRUE(EqualPzRects(copy.GetAsInches(), margins.GetAsInches()));
    EXPECT_TRUE(copy.GetClipMargins());
    // Visibility is not streamed, while clipping and the pen are.
    EXPECT_FALSE(copy.GetVisible());
    EXPECT_EQ(copy.GetPen()->GetColor(), platform::clRed);
    EXPECT_EQ(copy.GetPen()->GetWidth(), 3);
    // Loading reads exactly what saving wrote.
    EXPECT_EQ(stream.Remaining(), 0);

    platform::TMemoryStream empty;
    // Two empty value lists load as zero margins, not the half-inch default, and clipping off.
    TPzValueList().SaveToStream(empty);
    TPzValueList().SaveToStream(empty);
    empty.SetPosition(0);
    copy.LoadFromStream(empty);
    EXPECT_TRUE(EqualPzRects(copy.GetAsInches(), PzRect(0, 0, 0, 0)));
    EXPECT_FALSE(copy.GetClipMargins());
}

TEST(PzMarginsTest, AssignCopiesWhatIsShownNotHowItClips) {
    TPzMargins source(nullptr), target(nullptr);
    source.SetAsInches(PzRect(1, 2, 3, 4));
    source.SetVisible(true);
    source.SetShowPrinterMargins(true);
    source.SetClipMargins(true);
    source.SetUsePrinterMargins(true);
    source.GetPen()->SetColor(platform::clBlue);
    Counter changes;
    target.OnChange = changes.Hook(&target);
    // Assign copies margins, visibility, showing printer margins and the pen, but neither clip
    // setting.
    target.Assign(source);
    EXPECT_TRUE(EqualPzRects(target.GetAsInches(), PzRect(1, 2, 3, 4)));
    EXPECT_TRUE(target.GetVisible());
    EXPECT_TRUE(target.GetShowPrinterMargins());
    EXPECT_FALSE(target.GetClipMargins());
    EXPECT_FALSE(target.GetUsePrinterMargins());
    EXPECT_EQ(target.GetPen()->GetColor(), platform::clBlue);
    // Copied settings may notify separately, so only a lower bound is checked.
    EXPECT_GE(changes.count, 5);

    TPzShadow shadow;
    // Assigning between margins and a shadow fails in either direction with EConvertError.
    EXPECT_THROW(target.Assign(shadow), platform::EConvertError);
    EXPECT_THROW(shadow.Assign(target), platform::EConvertError);
}

TEST(PzShadowTest, BandsBesideThePage) {
    TPzShadow shadow;
    TRecordingCanvas canvas(96, 96);
    shadow.SetColor(platform::clGray);
    shadow.Draw(canvas, TRect{10, 10, 110, 210});
    // The clip is cleared and the map mode set first; then a right band from x 111 to 114 starting
    // 4 pixels below the top, and a bottom band starting 4 pixels in from the left, both 3 pixels
    // thick.
    EXPECT_EQ(canvas.Lines(),
              (std::vector<std::string>{"SelectClipRgn()", "SetMapMode(1)", "Rectangle(111,14,114,211)",
                                        "Rectangle(14,211,114,214)"}));
    EXPECT_EQ(canvas.Calls()[2].Tools.BrushColor, platform::clGray);
    EXPECT_EQ(canvas.Calls()[2].Tools.PenColor, platform::clGray);
    EXPECT_EQ(canvas.Calls()[2].Tools.BrushStyle, platform::TBrushStyle::bsSolid);

    Counter changes;
    TPzShadow copy;
    copy.OnChange = changes.Hook(&copy);
    copy.Assign(shadow);
    EXPECT_EQ(copy.GetColor(), platform::clGray);
    // One notification for the whole Assign.
    EXPECT_EQ(changes.count, 1);

    shadow.SetVisible(false);
    canvas.Clear();
    shadow.Draw(canvas, TRect{10, 10, 110, 210});
    // A hidden shadow draws nothing.
    EXPECT_TRUE(canvas.Calls().empty());
}

TEST(PzPageGridTest, LinesAndDotsEverySpacingFromTheCorner) {
    TPzPageGrid grid;
    TRecordingCanvas canvas(96, 96);
    grid.DrawToCanvas(canvas, kA4, 96);
    EXPECT_TRUE(canvas.Calls().empty()) << "no grid by default";

    Counter changes;
    grid.OnChange = changes.Hook(&grid);
    grid.SetGridStyle(TPzGridStyle::pzLines);
    grid.DrawToCanvas(canvas, kA4, 96);
    // At 96 per inch the lines are 38 pixels apart: 21 vertical lines across the width and 30
    // horizontal ones down the height, each a MoveTo then a LineTo.
    EXPECT_EQ(canvas.CallsNamed("LineTo").size(), 21u + 30u);
    EXPECT_EQ(canvas.Lines()[0], "MoveTo(38,0)");
    EXPECT_EQ(canvas.Lines()[1], "LineTo(38,1123)");
    // Entry 42 is the first horizontal line, after the 21 vertical MoveTo and LineTo pairs.
    EXPECT_EQ(canvas.Lines()[42], "MoveTo(0,38)");
    EXPECT_EQ(canvas.Calls()[1].Tools.PenColor, platform::clSilver);

    canvas.Clear();
    grid.SetGridStyle(TPzGridStyle::pzDots);
    grid.DrawToCanvas(canvas, kA4, 96);
    // Dots go at every crossing of those lines, 21 × 30 of them.
    EXPECT_EQ(canvas.CallsNamed("SetPixel").size(), 21u * 30u);
    EXPECT_EQ(canvas.Lines()[0], "SetPixel(38,38," + std::to_string(platform::clSilver) + ")");

    // A zero or negative spacing draws nothing in either style.
    for (long double spacing : {0.0L, -1.0L}) {
        grid.GridSpacing().SetAsInches(spacing);
        canvas.Clear();
        grid.DrawToCanvas(canvas, kA4, 96);
        grid.SetGridStyle(TPzGridStyle::pzLines);
        grid.DrawToCanvas(canvas, kA4, 96);
        EXPECT_TRUE(canvas.Calls().empty()) << double(spacing);
    }
    // Five changes: lines, dots, spacing 0, back to lines, spacing -1; the last SetGridStyle keeps
    // lines and so notifies nothing.
    EXPECT_EQ(changes.count, 5);
}
