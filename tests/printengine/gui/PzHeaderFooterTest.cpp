#include "printengine/PzHeaderFooter.h"

#include "platform/gui/Printers.h"
#include "platform/gui/RecordingCanvas.h"
#include "platform/gui/Rtf.h"
#include "platform/widgets/Forms.h"
#include "printengine/PzFuncs.h"
#include "printengine/PzPageList.h"
#include "printengine/visual/PzRichText.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace printengine;
using namespace platform;
constexpr auto inch = TPzMeasurement::pzInches;

namespace {

void SetSize(TPzHeaderFooterCaption& caption, int points) {
    TFont font;
    font.SetSize(points);
    caption.SetFont(font);
}

// The rows and columns that hold ink, (-1, -1, -1, -1) when none.
TRect InkBox(const QImage& image) {
    TRect box{-1, -1, -1, -1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                if (box.Left < 0 || x < box.Left)
                    box.Left = x;
                if (box.Top < 0)
                    box.Top = y;
                box.Right = std::max(box.Right, x + 1);
                box.Bottom = y + 1;
            }
    return box;
}

QImage White(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

} // namespace

TEST(PzHeaderFooter, HeightComesFromTheLargestCaptionFontUnlessGiven) {
    TPzHeader header;
    int changes = 0;
    header.OnChange = [&](TObject*) { ++changes; };
    SetSize(header.CaptionLeft(), 10);
    SetSize(header.CaptionCenter(), 14);
    SetSize(header.CaptionRight(), 14);
    EXPECT_EQ(&header.GetLargestFont(), &header.CaptionCenter().Font());
    EXPECT_GT(changes, 0);
    EXPECT_FALSE(header.GetVisible());
    EXPECT_EQ(header.GetHeight(inch), GetFontHeightInch(header.CaptionCenter().Font()));
    header.SetHeight(TPzMeasurement::pzMillimeters, 25.4L);
    EXPECT_EQ(header.GetHeight(inch), 1);
    header.SetHeight(inch, -0.5L);
    EXPECT_EQ(header.GetHeight(inch), GetFontHeightInch(header.CaptionCenter().Font()));

    TPzFooter footer;
    footer.Height().SetAsInches(2);
    footer.Assign(header); // captions only
    EXPECT_EQ(footer.CaptionCenter().Font().GetSize(), 14);
    EXPECT_EQ(footer.GetHeight(inch), 2);
    EXPECT_EQ(footer.GetCaptionIndex(3), nullptr);
}

TEST(PzHeaderFooter, BandsTokensAndLinesOnTheCanvas) {
    const TPzRect margins{0.5L, 0.5L, 0.5L, 0.5L};
    const TPzSize page{8, 10};
    const int ppi = 600;
    for (bool isHeader : {true, false}) {
        std::unique_ptr<TPzHeaderFooter> band;
        if (isHeader)
            band = std::make_unique<TPzHeader>();
        else
            band = std::make_unique<TPzFooter>();
        band->SetHeight(inch, 0.5L);
        band->CaptionLeft().SetCaption("Page {PAGE} of {NUMPAGES}");
        band->CaptionRight().SetCaption("{DATE} {TIME}");
        TRecordingCanvas canvas(ppi, ppi);
        band->DrawToCanvas(canvas, margins, page, ppi, ppi, 3, 7);
        EXPECT_TRUE(canvas.Calls().empty()) << "invisible";
        band->SetVisible(true);
        band->DrawToCanvas(canvas, margins, page, ppi, ppi, 3, 7);
        const TRect r = band->BandRect(margins, page, ppi, ppi);
        EXPECT_EQ(r.Left, 300);
        EXPECT_EQ(r.Right, 4500);
        EXPECT_EQ(r.Bottom - r.Top, 300);
        EXPECT_EQ(isHeader ? r.Top : r.Bottom, isHeader ? 300 : 5700);
        std::vector<std::string> texts;
        int lineY = -1;
        for (const auto& call : canvas.Calls()) {
            if (!call.Text.empty())
                texts.push_back(call.Text);
            if (call.Name == "MoveTo")
                lineY = call.Args[1];
        }
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Page 3 of 7"), texts.end());
        const bool dated = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
            return QRegularExpression(R"(^\d\d/\d\d/\d{4} \d\d/\d\d$)")
                .match(QString::fromStdString(t))
                .hasMatch();
        });
        EXPECT_TRUE(dated) << "date and time filled in (\"dd/mm/yyyy\", \"hh/mm\")";
        EXPECT_EQ(lineY, isHeader ? r.Bottom : r.Top) << "the line between band and body";
    }
}

TEST(PzHeaderFooter, CaptionsAlignInTheBandAndStandOnItsEdge) {
    const int ppi = 96;
    for (bool isHeader : {true, false}) {
        std::unique_ptr<TPzHeaderFooter> band;
        if (isHeader)
            band = std::make_unique<TPzHeader>();
        else
            band = std::make_unique<TPzFooter>();
        band->SetVisible(true);
        band->SetShowLine(false);
        band->SetHeight(inch, 1);
        const TPzRect margins{1, 1, 1, 1};
        const TPzSize page{6, 4};
        const TRect r = band->BandRect(margins, page, ppi, ppi); // 96..480 wide
        for (int which = 0; which < 3; ++which) {
            for (int i = 0; i < 3; ++i)
                band->GetCaptionIndex(i)->SetCaption(i == which ? "MMMM" : "");
            QImage image = White(6 * ppi, 4 * ppi);
            {
                QPainter painter(&image);
                TCanvas canvas(&painter, ppi, ppi, TCanvasKind::Bitmap);
                band->DrawToCanvas(canvas, margins, page, ppi, ppi, 1, 1);
            }
            const TRect ink = InkBox(image);
            ASSERT_GE(ink.Left, 0) << which;
            if (which == 0) {
                EXPECT_NEAR(ink.Left, r.Left, 3);
            } else if (which == 1) {
                EXPECT_NEAR(ink.Left - r.Left, r.Right - ink.Right, 3);
            } else {
                EXPECT_NEAR(ink.Right, r.Right, 3);
            }
            if (isHeader) {
                EXPECT_LE(ink.Bottom, r.Bottom);
                EXPECT_GT(ink.Bottom, r.Bottom - 8) << "stands on the bottom edge";
            } else {
                EXPECT_GE(ink.Top, r.Top);
                EXPECT_LT(ink.Top, r.Top + 8) << "hangs from the top edge";
            }
        }
    }
}

namespace {

// A page list whose pages read their rich text from rich edits.
class PzPageRichText : public testing::Test {
protected:
    void SetUp() override {
        previous =
            SetPrinterObject(std::make_unique<TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
        SetRtfHostParent(&host);
        InstallPzRichTextServices();
        list = std::make_unique<TPzPageList>();
        list->AddPage();
        edit.reset(CreateTRichEdit());
    }
    void TearDown() override {
        list.reset();
        edit.reset();
        SetPzMemoServices(nullptr);
        SetRtfHostParent(nullptr);
        SetPrinterObject(std::move(previous));
    }
    // The page's text from edit, formatted into (1, 1)-(3, 2) inches.
    TPzPageRtfInfo& Info(const std::string& text, TPoint range) {
        return InfoFromRtf(RtfFromPlainText(text), range);
    }
    TPzPageRtfInfo& InfoFromRtf(const std::string& rtf, TPoint range) {
        edit->SetText("");
        InsertRtfText(*edit, rtf);
        TPzPageRtfInfo& info = list->CurrentPagePtr()->RtfInfo();
        info.SetRichEdit(list->ResourceTable().CustomMemos().AddMemo(*edit));
        info.Margins().SetAsInchRect({1, 1, 3, 2});
        info.SetOffset(range);
        return info;
    }
    // The page at ppi, a sheet of inches wide and high.
    QImage Drawn(int ppi = 96, int wide = 4, int high = 3) {
        QImage image = White(wide * ppi, high * ppi);
        {
            QPainter painter(&image);
            TCanvas canvas(&painter, ppi, ppi, TCanvasKind::Bitmap);
            list->CurrentPagePtr()->DrawToCanvas(canvas, ppi, ppi, false);
        }
        return image;
    }
    // A long text that must draw just what a short one with the same start
    // draws in its rectangle, wrapped and on one line, and no more than
    // cpuSeconds of processor time each (0: no bound); the short one overflows
    // the rectangle as well.
    struct TOverflowCase {
        const char* what;
        std::string longRtf, shortRtf;
        TPzRect rect; // inches
    };
    void ExpectDrawnAsTheShortText(const TOverflowCase& c, double cpuSeconds = 0) {
        auto draw = [&](const std::string& rtf) {
            TPzPageRtfInfo& info = InfoFromRtf(rtf, {0, -1});
            info.Margins().SetAsInchRect(c.rect);
            std::vector<QImage> images;
            for (const bool wrap : {true, false}) {
                info.SetWordWrap(wrap);
                const double start = testsupport::ProcessCpuSeconds();
                images.push_back(Drawn(24, 4, 12));
                if (cpuSeconds > 0)
                    EXPECT_LT(testsupport::ProcessCpuSeconds() - start, cpuSeconds) << c.what;
            }
            return images;
        };
        const std::vector<QImage> expected = draw(c.shortRtf), drawn = draw(c.longRtf);
        for (size_t i = 0; i < drawn.size(); ++i) {
            SCOPED_TRACE(std::string(c.what) + (i == 0 ? ", wrapped" : ", one line"));
            EXPECT_NE(InkBox(drawn[i]).Left, -1);
            EXPECT_TRUE(drawn[i] == expected[i]);
        }
    }
    TRect DrawnInk() { return InkBox(Drawn()); }

    std::unique_ptr<TPrinter> previous;
    TForm host{nullptr};
    std::unique_ptr<TRichEdit> edit;
    std::unique_ptr<TPzPageList> list;
};

} // namespace

TEST_F(PzPageRichText, TheRangeIsFormattedIntoItsRectangleAndCutAtItsEdges) {
    const std::string lines = "First line\nSecond line\nThird line";
    Info(lines, {0, -1});
    const TRect all = DrawnInk();
    ASSERT_GE(all.Left, 96);
    EXPECT_GE(all.Top, 96);
    EXPECT_LE(all.Right, 3 * 96);
    EXPECT_LE(all.Bottom, 2 * 96);

    list->CurrentPagePtr()->RtfInfo().SetOffset({11, -1}); // from "Second"
    const TRect later = DrawnInk();
    EXPECT_LT(later.Bottom - later.Top, all.Bottom - all.Top);
    list->CurrentPagePtr()->RtfInfo().SetOffset({11, 17}); // "Second" alone
    const TRect word = DrawnInk();
    EXPECT_LT(word.Right - word.Left, later.Right - later.Left);

    // Ranges past the text are cut to it: nothing, or all, but never a fault.
    list->CurrentPagePtr()->RtfInfo().SetOffset({500, 900});
    EXPECT_EQ(DrawnInk().Left, -1);
    list->CurrentPagePtr()->RtfInfo().SetOffset({-7, 900});
    EXPECT_EQ(DrawnInk().Top, all.Top);
}

TEST_F(PzPageRichText, WordWrapKeepsLinesInsideTheRectangle) {
    TPzPageRtfInfo& info = Info("words words words words words words words words", {0, -1});
    const TRect wrapped = DrawnInk();
    EXPECT_LE(wrapped.Right, 3 * 96);
    EXPECT_GT(wrapped.Bottom - wrapped.Top, 20) << "more than one line";
    info.SetWordWrap(false);
    const TRect oneLine = DrawnInk();
    EXPECT_GT(oneLine.Right, 3 * 96);
    EXPECT_LT(oneLine.Bottom - oneLine.Top, wrapped.Bottom - wrapped.Top);
}

TEST_F(PzPageRichText, ClearReleasesTheMemoOnce) {
    TPzPageRtfInfo& info = Info("text", {0, -1});
    TPzCustomMemoList& memos = list->ResourceTable().CustomMemos();
    TComponent* stored = info.GetRichEdit();
    memos.AddMemo(*stored); // a second holder
    ASSERT_EQ(memos.Count(), 1);
    EXPECT_EQ(memos.References().GetValue(0), 2);
    info.Clear();
    EXPECT_EQ(info.GetRichEdit(), nullptr);
    EXPECT_EQ(memos.References().GetValue(0), 1);
    info.Clear();
    EXPECT_EQ(memos.References().GetValue(0), 1);
    EXPECT_EQ(DrawnInk().Left, -1);
}

TEST_F(PzPageRichText, OnlyWhatTheRectangleCanShowIsLaidOut) {
    // 2,000 paragraphs, some 300 times what the rectangle shows, and 3,000
    // characters at the largest size (1638 points, the first glyph's top some
    // 4 inches down): each draws exactly what a short text with the same start
    // draws, which overflows the rectangle as well, and it is done in moments,
    // not never: laid out whole, the text at the largest size is still being
    // laid out minutes later. Many more paragraphs would only make the text
    // longer to read in, not its drawing.
    std::string paragraphs, someParagraphs;
    for (int i = 0; i < 2000; ++i)
        (i < 12 ? someParagraphs : paragraphs) += i < 12 ? "line " + std::to_string(i) + "\\par " : "x\\par ";
    const std::string words = testsupport::Repeated("Wi ", 1000);
    const TOverflowCase cases[] = {
        {"paragraphs",
         "{\\rtf1 " + someParagraphs + paragraphs + "}",
         "{\\rtf1 " + someParagraphs + "}",
         {1, 1, 3, 2}},
        {"largest font",
         "{\\rtf1\\fs3276 " + std::string(3000, 'W') + "}",
         "{\\rtf1\\fs3276 WW}",
         {0.5L, 0.5L, 3.5L, 11.5L}},
        {"largest font, words",
         "{\\rtf1\\fs3276 " + words + "}",
         "{\\rtf1\\fs3276 Wi Wi Wi}",
         {0.5L, 0.5L, 3.5L, 11.5L}},
    };
    for (const TOverflowCase& c : cases)
        ExpectDrawnAsTheShortText(c);
}

TEST_F(PzPageRichText, TextThatWouldRunPastWhatTheLayoutReachesIsDrawnInMoments) {
    // Qt's document layout never ends once its text reaches some 8.4 million
    // of its pixels (14,000 inches as the text is laid out) down. A page list
    // file can ask for text that would: a thousand empty paragraphs at the
    // largest size, each 26 inches high but once measured as a line of the
    // default font, in a rectangle 10 feet high; or 600 lines at the largest
    // size in a rectangle of some 15,000 inches that starts 5,000 inches above
    // the page. Each draws just what a shorter text that still fills what
    // shows of its rectangle draws, and in moments: before, neither ended.
    const TOverflowCase cases[] = {
        {"empty paragraphs",
         "{\\rtf1\\fs3276 W" + testsupport::Repeated("\\par ", 1000) + "}",
         "{\\rtf1\\fs3276 W" + testsupport::Repeated("\\par ", 8) + "}",
         {0.5L, 0.5L, 3.5L, 120}},
        {"taller than the layout reaches",
         "{\\rtf1\\fs3276 " + testsupport::Repeated("Wi Wi\\par ", 600) + "}",
         "{\\rtf1\\fs3276 " + testsupport::Repeated("Wi Wi\\par ", 250) + "}",
         {0.5L, -4984, 100.5L, 10000}},
    };
    // A bounded drawing takes milliseconds, under the sanitizers too; one
    // that runs away is ended by CTest's limit.
    for (const TOverflowCase& c : cases)
        ExpectDrawnAsTheShortText(c, 5.0);
}
