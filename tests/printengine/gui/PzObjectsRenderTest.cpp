// Recorded objects drawn for real: into a QImage through a screen canvas and
// onto a PDF page through a printer canvas, with the pixels checked.
#include "printengine/PzObjects.h"
#include "printengine/PzPictures.h"
#include "tests/support/PdfPages.h"

#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <utility>
#include <vector>

using namespace printengine;
constexpr auto inch = TPzMeasurement::pzInches;
// At 100 ppi one inch is 100 pixels, so every inch coordinate in the scene reads directly as
// pixels: 0.5 in is pixel 50.
constexpr int kPpi = 100;

namespace {

// The first page of a PDF rendered at ppi; null, and a failure, when pdftoppm fails.
QImage RenderPdf(const std::filesystem::path& pdf, int ppi) {
    QImage page = testsupport::RenderPdfPage(pdf, 1, ppi);
    return page.isNull() ? page : page.convertToFormat(QImage::Format_RGB32);
}

// A 4 in square PDF page at kPpi drawn through a printer canvas.
void DrawOnPdfPage(const std::filesystem::path& pdf, const std::function<void(platform::TCanvas&)>& draw) {
    // The writer and painter are locals, so painting ends and the file is finished when the
    // function returns, before the caller renders it.
    QPdfWriter writer(QString::fromStdString(pdf.string()));
    writer.setResolution(kPpi);
    writer.setPageLayout(
        QPageLayout(QPageSize(QSizeF(4, 4), QPageSize::Inch), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
    QPainter painter(&writer);
    platform::TCanvas canvas(&painter, kPpi, kPpi, platform::TCanvasKind::Printer);
    draw(canvas);
}

// A red picture clipped to (50, 50)-(150, 150), a blue round rectangle at
// (200, 50)-(350, 150) with 50-pixel corners, and "HH" turned a quarter
// counter-clockwise from (100, 380).
class TScene {
public:
    // The clip, the picture and the remove-clip object go in that order because the list draws in
    // order: the clip applies to the picture only and is lifted before the round rectangle and the
    // text.
    TScene() {
        auto clip = std::make_unique<TPzClipRectObject>(&table_);
        clip->SetClipCoords(PzRect(0.5L, 0.5L, 1.5L, 1.5L));
        objects_.AddObject(std::move(clip));

        // A 20-pixel red bitmap stretched over 2 in, 200 pixels, of which only the 100-pixel clip
        // square shows.
        QImage red(20, 20, QImage::Format_RGB32);
        red.fill(qRgb(255, 0, 0));
        platform::TBitmap bitmap(red);
        auto picture = std::make_unique<TPzGraphicObject>(&table_);
        picture->SetCoords(inch, PzRect(0, 0, 2, 2));
        picture->SetGraphic(&bitmap);
        picture->SetPixelFormat(platform::TPixelFormat::pf24bit);
        objects_.AddObject(std::move(picture));
        objects_.AddObject(std::make_unique<TPzRemoveClipObject>(&table_));

        auto round = std::make_unique<TPzRoundRectShape>(&table_);
        // 2 to 3.5 in across and 0.5 to 1.5 in down give pixels 200..350 and 50..150; X3 and Y3 of
        // 0.5 in are the 50-pixel corners.
        round->SetCoords(inch, PzRect(2, 0.5L, 3.5L, 1.5L));
        round->SetX3(inch, 0.5L);
        round->SetY3(inch, 0.5L);
        TPzPen pen;
        pen.SetColor(platform::clBlack);
        round->SetPen(table_.AddPen(pen));
        TPzBrush brush;
        brush.SetColor(platform::clBlue);
        round->SetBrush(table_.AddBrush(brush));
        objects_.AddObject(std::move(round));

        auto text = std::make_unique<TPzTextObject>(&table_);
        // The reference point (1, 3.8) in is pixel (100, 380), where CheckScene expects the text
        // to start.
        text->SetCoords(inch, PzRect(1, 3.8L, 0, 0));
        text->SetCaption("HH");
        TPzFont font;
        font.SetName("Arial");
        font.SetSize(36);
        font.SetAngle(90);
        text->SetFont(table_.AddFont(font));
        TPzBrush clear;
        clear.SetColor(platform::clNone);
        text->SetBrush(table_.AddBrush(clear));
        objects_.AddObject(std::move(text));
    }

    void Draw(platform::TCanvas& canvas) {
        TPzObjectDrawData data;
        data.PpiX = data.PpiY = kPpi;
        for (int i = 0; i < objects_.Count(); ++i)
            objects_.GetObject(i)->Draw(canvas, data);
    }

private:
    // table_ is declared before objects_, so it is built first and destroyed last; every object
    // was given its address.
    TPzResourceTable table_;
    TPzBaseObjectList objects_;
};

// The thresholds are loose so the same checks accept both the screen image and the rasterized PDF.
bool IsRed(QRgb c) {
    return qRed(c) > 200 && qGreen(c) < 60 && qBlue(c) < 60;
}
bool IsBlue(QRgb c) {
    return qBlue(c) > 200 && qRed(c) < 60 && qGreen(c) < 60;
}
bool IsWhite(QRgb c) {
    return qGray(c) > 240;
}
// Red has gray 87 and blue gray 39, both below 100, so they count as ink too; InkBox is only used
// below the shapes, where only the text lies.
bool IsInk(QRgb c) {
    return qGray(c) < 100;
}

// The box around the ink in a region.
QRect InkBox(const QImage& image, const QRect& region) {
    // A default QRect is null, and uniting with it yields the other rectangle, so the box grows
    // from the first ink pixel; with no ink it stays empty.
    QRect box;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            if (IsInk(image.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

void CheckScene(const QImage& image, int slack) {
    // The clipped picture: inside the clip only, right and bottom edges excluded.
    EXPECT_TRUE(IsRed(image.pixel(100, 100)));
    // Pixels 50 and 149 are the first and last inside the clip; 49 and 150 are the first outside.
    EXPECT_TRUE(IsRed(image.pixel(50 + slack, 50 + slack)));
    EXPECT_TRUE(IsRed(image.pixel(149 - slack, 149 - slack)));
    EXPECT_TRUE(IsWhite(image.pixel(49 - slack, 100)));
    EXPECT_TRUE(IsWhite(image.pixel(150 + slack, 100)));
    EXPECT_TRUE(IsWhite(image.pixel(100, 150 + slack)));
    EXPECT_TRUE(IsWhite(image.pixel(10, 10))) << "the picture outside the clip is not drawn";

    // The round rectangle: filled, outlined, its corners cut.
    EXPECT_TRUE(IsBlue(image.pixel(275, 100)));
    EXPECT_TRUE(IsInk(image.pixel(275, 50)) || IsInk(image.pixel(275, 51)));
    // The corner ellipse is 50 pixels wide, radius 25, centred at (225, 75); (203, 53) lies 31
    // pixels from that centre, outside the curve but inside the rectangle.
    EXPECT_TRUE(IsWhite(image.pixel(203, 53))) << "a rounded corner leaves the corner white";
    EXPECT_TRUE(IsBlue(image.pixel(210, 100)));

    // The turned text runs upward from its reference point, to its right.
    QRect ink = InkBox(image, QRect(60, 200, 140, 199));
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), ink.width()) << "the text runs vertically";
    EXPECT_LE(ink.bottom(), 380 + slack);
    EXPECT_GE(ink.left(), 100 - slack) << "turned, the cell lies right of the reference point";
}

} // namespace

TEST(PzObjectsRender, SceneIntoAnImage) {
    QImage image(400, 400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        platform::TCanvas canvas(&painter, kPpi, kPpi, platform::TCanvasKind::Screen);
        TScene scene;
        scene.Draw(canvas);
    }
    CheckScene(image, 0);
}

TEST(PzObjectsRender, SceneOntoAPdfPage) {
    if (const std::string missing = testsupport::ToolMissing("pdftoppm"); !missing.empty())
        GTEST_SKIP() << missing;
    testsupport::TempDir dir;
    std::filesystem::path pdf = dir / "scene.pdf";
    DrawOnPdfPage(pdf, [](platform::TCanvas& canvas) {
        TScene scene;
        scene.Draw(canvas);
    });
    QImage page = RenderPdf(pdf, kPpi);
    ASSERT_FALSE(page.isNull());
    // 4 in at 100 ppi: the page must be 400 pixels wide for the scene's positions to hold.
    ASSERT_EQ(page.width(), 400);
    CheckScene(page, 1);
}

namespace {

// Red, green, blue and yellow quarters, left to right and top to bottom.
QImage Quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    const QRgb colours[] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    // The index adds 2 for the lower half and 1 for the right half: 0 red top left, 1 green top
    // right, 2 blue bottom left, 3 yellow bottom right.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, colours[(y >= height / 2) * 2 + (x >= width / 2)]);
    return image;
}

// Width and height of each picture a PDF holds, by pdfimages.
std::vector<std::pair<int, int>> EmbeddedPictureSizes(const std::filesystem::path& pdf) {
    // The first getline in the loop header drops the first line. A line whose first five fields
    // don't read as page, number, type, width and height, or whose type is not "image", is
    // skipped.
    std::vector<std::pair<int, int>> sizes;
    std::istringstream lines(
        testsupport::RunTool("pdfimages", {"-list", QString::fromStdString(pdf.string())}));
    std::string line, type;
    int page = 0, number = 0, width = 0, height = 0;
    for (std::getline(lines, line); std::getline(lines, line);)
        if (std::istringstream(line) >> page >> number >> type >> width >> height && type == "image")
            sizes.emplace_back(width, height);
    return sizes;
}

} // namespace

TEST(PzObjectsRender, LargePicturesGoIntoAPdfAtTheirPrintedSizeInTheirPlace) {
    for (const char* tool : {"pdfimages", "pdftoppm"})
        if (const std::string missing = testsupport::ToolMissing(tool); !missing.empty())
            GTEST_SKIP() << missing;
    testsupport::TempDir dir;
    std::filesystem::path pdf = dir / "pictures.pdf";
    // 1600 by 1200 pixels are drawn into 2 by 1.5 in, which is 200 by 150 pixels at 100 ppi; the
    // size check expects both pictures embedded at that size, not at their own.
    const QImage photo = Quadrants(1600, 1200);
    TJPEGImage jpeg;
    jpeg.Assign(platform::TBitmap(photo));
    const platform::TBitmap bitmap(photo);
    DrawOnPdfPage(pdf, [&](platform::TCanvas& canvas) {
        TPzResourceTable table;
        TPzObjectDrawData data;
        data.PpiX = data.PpiY = kPpi;
        // The photograph at (0.5, 0.5)-(2.5, 2) in, the bitmap at (0.5, 2.25)-(2.5, 3.75) in.
        for (const platform::TGraphic* graphic : {static_cast<const platform::TGraphic*>(&jpeg),
                                                  static_cast<const platform::TGraphic*>(&bitmap)}) {
            // Tops of 0.5 and 2.25 in are pixel rows 50 and 225, the values the pixel checks loop
            // over.
            const long double top = graphic == &jpeg ? 0.5L : 2.25L;
            TPzGraphicObject picture(&table);
            picture.SetCoords(inch, PzRect(0.5L, top, 2.5L, top + 1.5L));
            picture.SetGraphic(graphic);
            picture.Draw(canvas, data);
        }
    });
    const auto sizes = EmbeddedPictureSizes(pdf);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{200, 150}, {200, 150}}));

    QImage page = RenderPdf(pdf, kPpi);
    ASSERT_FALSE(page.isNull());
    // Each channel may be off by up to 59, room for the JPEG storage and the rasterizing.
    auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) < 60 && std::abs(qGreen(a) - qGreen(b)) < 60 &&
               std::abs(qBlue(a) - qBlue(b)) < 60;
    };
    for (int top : {50, 225}) {
        SCOPED_TRACE(top == 50 ? "photograph" : "bitmap");
        // The picture covers x 50..250 and 150 rows from its top, so x 100 and 200 fall left and
        // right of its middle at 150, and rows top+37 and top+112 lie a quarter in from its top
        // and bottom.
        EXPECT_TRUE(near(page.pixel(100, top + 37), qRgb(255, 0, 0)));
        EXPECT_TRUE(near(page.pixel(200, top + 37), qRgb(0, 255, 0)));
        EXPECT_TRUE(near(page.pixel(100, top + 112), qRgb(0, 0, 255)));
        EXPECT_TRUE(near(page.pixel(200, top + 112), qRgb(255, 255, 0)));
        EXPECT_TRUE(IsWhite(page.pixel(45, top + 75))) << "nothing left of the picture";
        EXPECT_TRUE(IsWhite(page.pixel(255, top + 75))) << "nothing right of it";
        EXPECT_TRUE(IsWhite(page.pixel(100, top - 5))) << "nothing above it";
    }
}
