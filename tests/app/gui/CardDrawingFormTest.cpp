// One card drawn by the main window: picture, border, cut marks, the test
// outline, and what a missing picture, a blank slot and a cancel draw.
#include "app/XCM_MainFormUnit.h"

#include "printengine/PzPictures.h"
#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

using namespace platform;

namespace {

// Writes down every call with the pen it was made with.
class TRecordingSink : public app::TCardSink {
public:
    // Returns the sink's own pen, so any width, colour or style the form sets before a call shows
    // up in that call's record.
    TPen& Pen() override { return pen_; }
    TBrush& Brush() override { return brush_; }
    void Rectangle(long double x1, long double y1, long double x2, long double y2) override {
        Add("Rectangle", x1, y1, x2, y2);
    }
    void Line(long double x1, long double y1, long double x2, long double y2) override {
        Add("Line", x1, y1, x2, y2);
    }
    void StretchDraw(long double x1, long double y1, long double x2, long double y2,
                     const TGraphic& picture) override {
        Add("StretchDraw", x1, y1, x2, y2);
        // Only the last drawn picture's size is kept; the tests check it after a single
        // StretchDraw.
        pictureWidth = picture.GetWidth();
        pictureHeight = picture.GetHeight();
    }
    void RotateOut(long double x, long double y, const std::string& text) override {
        // RotateOut has one point, so zeros fill the second pair; the record reads
        // "RotateOut(x,y,0,0,text) pen ...".
        Add("RotateOut", x, y, 0, 0, text);
    }
    std::vector<std::string> calls;
    int pictureWidth = 0, pictureHeight = 0;

    int Count(const std::string& name) const {
        int n = 0;
        for (const auto& c : calls)
            n += c.rfind(name + "(", 0) == 0;
        return n;
    }

private:
    void Add(const char* name, long double a, long double b, long double c, long double d,
             const std::string& text = "") {
        std::ostringstream out;
        // Coordinates go out as double in the stream's default format, so whole numbers print
        // without decimals, e.g. "Rectangle(1300,2200,6700,5800) pen 3 0 0".
        out << name << "(" << static_cast<double>(a) << "," << static_cast<double>(b) << ","
            << static_cast<double>(c) << "," << static_cast<double>(d) << (text.empty() ? "" : "," + text)
            << ") pen " << pen_.GetWidth() << " " << pen_.GetColor() << " "
            << static_cast<int>(pen_.GetStyle());
        calls.push_back(out.str());
    }
    TPen pen_;
    TBrush brush_;
};

struct CardDrawing : testing::Test {
    // Starts every test from a card with no margin, no border and no cut marks, so the picture's
    // rectangle is the card's own unless a test changes it.
    CardDrawing() {
        form = new TXCM_MainForm(&owner);
        form->ReadyFlag = true;
        form->ZQSpinEditOverallIndent->SetValue(0);
        form->ZQSpinEditBorder->SetValue(0);
        form->CheckBoxPrintCrops->SetChecked(false);
    }
    void UseList(const std::string& text) {
        form->RichEditImageFilesStart->SetText(text);
        // Called directly so the new list takes effect before DrawCard, without waiting for a
        // timer.
        form->RecalcPrintInfo(form);
    }
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = (dir / name).string();
        testsupport::WriteFile(path, bytes);
        return path;
    }
    TComponent owner;
    TXCM_MainForm* form;
    testsupport::TempDir dir;
};

// Going by its comment, one unit is a hundredth of a millimetre: 6000 across and 4000 down.
const app::TCardRect Card{1000, 2000, 7000, 6000}; // 60 x 40 mm

} // namespace

TEST_F(CardDrawing, JpegWithBorderAndGreyDashedCutMarks) {
    UseList(Write("a.jpg", imagesamples::EncodeJpeg(imagesamples::Quadrants(120, 80))));
    // The margin splits over both sides: 5 % of 6000 is 300 and 5 % of 4000 is 200, giving
    // 1300..6700 by 2200..5800.
    form->ZQSpinEditOverallIndent->SetValue(10); // 10 %: 300 across, 200 down
    form->ZQSpinEditBorder->SetValue(3);
    form->CheckBoxPrintCrops->SetChecked(true);
    form->ComboBoxImageResizing->SetItemIndex(2);
    TRecordingSink sink;
    form->DrawCard(1, Card, sink);
    ASSERT_EQ(sink.Count("StretchDraw"), 1);
    // The first 34 characters hold the coordinates only. They show the picture is drawn before the
    // border and the cut marks.
    EXPECT_EQ(sink.calls[0].substr(0, 34), "StretchDraw(1300,2200,6700,5800) p");
    // Smaller than the card at the printer's resolution: the file's own pixels.
    EXPECT_EQ(sink.pictureWidth, 120);
    EXPECT_EQ(sink.pictureHeight, 80);
    // The border follows the picture's rectangle, with a pen as wide as ZQSpinEditBorder.
    EXPECT_EQ(sink.calls[1], "Rectangle(1300,2200,6700,5800) pen 3 0 0");
    ASSERT_EQ(sink.Count("Line"), 8);
    // The first cut mark runs from the card's corner 200 units along its top edge, with a dashed
    // pen of width 1.
    EXPECT_EQ(sink.calls[2], "Line(1000,2000,1200,2000) pen 1 8421504 " +
                                 std::to_string(static_cast<int>(TPenStyle::psDash)));
    // Only the start of the status text is fixed; what follows "of " is not checked.
    EXPECT_EQ(form->StatusBar->GetSimpleText().find("Rendering label 1 of "), 0u);
}

TEST_F(CardDrawing, JpegTurnedForOneCardStaysTurnedForTheNext) {
    UseList(Write("a.jpg", imagesamples::EncodeJpeg(imagesamples::Quadrants(120, 80))));
    form->CheckBoxAutoRotateStillImageStart->SetChecked(true);
    // The second pass would fail if the turn were done again on an already turned picture, because
    // that gives back 120 x 80.
    for (int card = 0; card < 2; ++card) {
        TRecordingSink sink;
        // A tall 2000 x 4000 card against a wide 120 x 80 picture makes auto-rotate turn it.
        form->DrawCard(1, {0, 0, 2000, 4000}, sink);
        ASSERT_EQ(sink.Count("StretchDraw"), 1);
        EXPECT_EQ(sink.pictureWidth, 80) << card;
        EXPECT_EQ(sink.pictureHeight, 120) << card;
    }
}

TEST_F(CardDrawing, EveryFormatIsFittedTurnedOrCut) {
    const QImage wide = imagesamples::Quadrants(100, 50);
    const std::vector<std::pair<std::string, std::string>> files = {
        {"p.png", imagesamples::EncodePng(wide, false)},
        {"t.tif", imagesamples::EncodeTiff(dir / "scratch.tif", wide)},
        {"g.gif", imagesamples::EncodeGifQuadrants(100, 50, false)},
        {"b.bmp", imagesamples::EncodeBmp(wide, 24, false)},
        {"j.jp2", imagesamples::EncodeJpeg2000(dir / "scratch.jp2", wide)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        UseList(Write(name, bytes));
        // Shrink onto a square card: centred down.
        form->ComboBoxImageResizing->SetItemIndex(0);
        TRecordingSink shrink;
        form->DrawCard(1, {0, 0, 4000, 4000}, shrink);
        ASSERT_EQ(shrink.Count("StretchDraw"), 1);
        EXPECT_EQ(shrink.calls[0].substr(0, 30), "StretchDraw(0,1000,4000,3000) ");
        // Crop: the middle 50 x 50.
        form->ComboBoxImageResizing->SetItemIndex(1);
        TRecordingSink cut;
        form->DrawCard(1, {0, 0, 4000, 4000}, cut);
        EXPECT_EQ(cut.calls.at(0).substr(0, 29), "StretchDraw(0,0,4000,4000) pe");
        EXPECT_EQ(cut.pictureWidth, 50);
        EXPECT_EQ(cut.pictureHeight, 50);
        // Auto-rotate onto a tall card: turned, so it fills it.
        form->CheckBoxAutoRotateStillImageStart->SetChecked(true);
        form->ComboBoxImageResizing->SetItemIndex(0);
        TRecordingSink turned;
        // Turned to 50 x 100, the picture has the 1:2 shape of the 2000 x 4000 card and fills it
        // exactly.
        form->DrawCard(1, {0, 0, 2000, 4000}, turned);
        EXPECT_EQ(turned.calls.at(0).substr(0, 27), "StretchDraw(0,0,2000,4000) ");
        EXPECT_EQ(turned.pictureWidth, 50);
        EXPECT_EQ(turned.pictureHeight, 100);
        // Reset so the next format starts without auto-rotate.
        form->CheckBoxAutoRotateStillImageStart->SetChecked(false);
    }
}

TEST_F(CardDrawing, MissingPictureGetsCutMarksOnlyAndIsReadOnceItAppears) {
    const std::string path = (dir / "later.png").string();
    UseList(path);
    form->CheckBoxPrintCrops->SetChecked(true);
    form->ZQSpinEditBorder->SetValue(2);
    TRecordingSink missing;
    // A missing file draws neither picture nor border, but the eight cut-mark lines remain.
    form->DrawCard(1, Card, missing);
    EXPECT_EQ(missing.Count("StretchDraw"), 0);
    EXPECT_EQ(missing.Count("Rectangle"), 0);
    EXPECT_EQ(missing.Count("Line"), 8);

    Write("later.png", imagesamples::EncodePng(imagesamples::Quadrants(60, 40), false));
    TRecordingSink found;
    // The same DrawCard now draws the picture, so a missing file is not remembered as missing.
    form->DrawCard(1, Card, found);
    EXPECT_EQ(found.Count("StretchDraw"), 1);

    // Unreadable bytes: no picture either, and nothing of the last one.
    UseList(Write("broken.png", "not a picture"));
    TRecordingSink broken;
    // After the list changes, a file that cannot be decoded gets cut marks only; the picture read
    // before is not reused.
    form->DrawCard(1, Card, broken);
    EXPECT_EQ(broken.Count("StretchDraw"), 0);
    EXPECT_EQ(broken.Count("Line"), 8);
}

TEST_F(CardDrawing, TestPageBlankSlotCancelAndMarginLargerThanTheCard) {
    UseList(Write("a.bmp", imagesamples::EncodeBmp(imagesamples::Quadrants(20, 10), 24, false)));
    form->ZQSpinEditCountH->SetValue(2);
    form->ZQSpinEditCountV->SetValue(2);
    form->RecalcPrintInfo(form);
    // Slot 2 is blank: nothing at all.
    TRecordingSink blank;
    // With a 2 x 2 stock and one file, slot 2 has no picture and gets no calls at all, not even
    // cut marks.
    form->DrawCard(2, Card, blank);
    EXPECT_TRUE(blank.calls.empty());
    // Test page: every position outlined with its text, no picture.
    form->TestModeFlag = true;
    TRecordingSink test;
    form->DrawCard(2, Card, test);
    form->TestModeFlag = false;
    ASSERT_EQ(test.calls.size(), 2u);
    // In test mode only the card's outline and its text are drawn, with a pen of width 1. The
    // text's y of 4000 is the card's vertical middle.
    EXPECT_EQ(test.calls[0], "Rectangle(1000,2000,7000,6000) pen 1 0 0");
    EXPECT_EQ(test.calls[1].substr(0, 40), "RotateOut(1300,4000,0,0,TEST, NO IMAGE) ");
    // A margin larger than the card: no picture, no border.
    form->CheckBoxMarginAsPercent->SetChecked(false);
    // Going by the other test's reading of 50 as 5 mm a side, the margins take 1000 of a 900-wide
    // card and leave no room.
    form->ZQSpinEditOverallIndent->SetValue(50);
    form->ZQSpinEditBorder->SetValue(1);
    TRecordingSink tiny;
    form->DrawCard(1, {0, 0, 900, 900}, tiny);
    EXPECT_TRUE(tiny.calls.empty());
    // Cancelled: nothing.
    form->CancelFlag = true;
    TRecordingSink cancelled;
    // CancelFlag stays set to the end; each test builds a new form, so no other test sees it.
    form->DrawCard(1, Card, cancelled);
    EXPECT_TRUE(cancelled.calls.empty());
}
