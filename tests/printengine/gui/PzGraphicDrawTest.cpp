// How big, and in what layout, a picture object's pixels reach a canvas: a
// photograph is decoded no larger than the eighth that covers its rectangle,
// and a printer never gets more pixels than the rectangle covers.
#include "printengine/PzObjects.h"

#include "platform/gui/RecordingCanvas.h"
#include "printengine/PzPictures.h"

#include <QImage>
#include <gtest/gtest.h>

#include <string>

using namespace printengine;
using platform::TCanvasKind;
using platform::TPixelFormat;
using platform::TRecordingCanvas;

namespace {

// At 100 pixels per inch, an object's inches times 100 are its pixels, which TDrawnPicture relies
// on.
constexpr int kPpi = 100;

// Keeps the last pixels sent to the device.
class TPixelsCanvas : public TRecordingCanvas {
public:
    using TRecordingCanvas::TRecordingCanvas;
    int StretchDIBits(int x, int y, int w, int h, int xs, int ys, int sw, int sh, const QImage& bits,
                      std::uint32_t rop) override {
        // Assigning a QImage shares its pixels, so tests can compare size, format and even the
        // data pointer of what was sent.
        sent = bits;
        return TRecordingCanvas::StretchDIBits(x, y, w, h, xs, ys, sw, sh, bits, rop);
    }
    QImage sent;
};

QImage Filled(int width, int height, QImage::Format format, QRgb colour) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

// A picture object holding graphic, drawn into (0, 0)-(width, height) pixels at kPpi.
class TDrawnPicture {
public:
    // table_ is declared before object_, so it exists when its address is given to the object.
    // Sizes in pixels become inches by dividing by 100, matching kPpi.
    TDrawnPicture(const platform::TGraphic& graphic, int width, int height) : object_(&table_) {
        object_.SetCoords(TPzMeasurement::pzInches, PzRect(0, 0, width / 100.0L, height / 100.0L));
        object_.SetGraphic(&graphic);
    }
    TPzGraphicObject& Object() { return object_; }
    void Draw(platform::TCanvas& canvas) {
        TPzObjectDrawData data;
        // Both axes at kPpi, so drawn pixels equal the inch coordinates times 100.
        data.PpiX = data.PpiY = kPpi;
        object_.Draw(canvas, data);
    }

private:
    TPzResourceTable table_;
    TPzGraphicObject object_;
};

// "width x height", which a failed check prints readably.
std::string SizeOf(QSize size) {
    return std::to_string(size.width()) + " x " + std::to_string(size.height());
}

} // namespace

TEST(PzGraphicDraw, JpegDecodesAtTheSmallestEighthThatCoversItsRectangle) {
    TJPEGImage jpeg;
    jpeg.Assign(platform::TBitmap(Filled(1600, 1200, QImage::Format_RGB32, qRgb(200, 40, 40))));
    // A printer gets what was decoded, up to twice its pixels; more is scaled down to them.
    struct Case {
        QSize rect, decoded, printed;
    } cases[] = {
        {{200, 150}, {200, 150}, {200, 150}},       {{190, 140}, {200, 150}, {200, 150}},
        {{210, 160}, {400, 300}, {400, 300}},       {{199, 151}, {400, 300}, {199, 151}},
        {{1600, 1200}, {1600, 1200}, {1600, 1200}}, {{2000, 1500}, {1600, 1200}, {1600, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.width() << " x " << c.rect.height());
        TDrawnPicture picture(jpeg, c.rect.width(), c.rect.height());
        TRecordingCanvas screen(kPpi, kPpi);
        picture.Draw(screen);
        ASSERT_EQ(screen.Calls().size(), 1u);
        // A screen gets one StretchDraw into the rectangle, with the decoded size reported as the
        // graphic's size.
        EXPECT_EQ(screen.Calls()[0].ToString(), "StretchDraw(0,0," + std::to_string(c.rect.width()) + "," +
                                                    std::to_string(c.rect.height()) + "," +
                                                    std::to_string(c.decoded.width()) + "," +
                                                    std::to_string(c.decoded.height()) + ")");
        TPixelsCanvas printer(kPpi, kPpi, TCanvasKind::Printer);
        picture.Draw(printer);
        EXPECT_EQ(SizeOf(printer.sent.size()), SizeOf(c.printed));
        EXPECT_EQ(printer.sent.format(), QImage::Format_RGB32);
        // The middle pixel keeps the fill colour after decoding and any scaling.
        EXPECT_EQ(printer.sent.pixel(c.printed.width() / 2, c.printed.height() / 2), qRgb(200, 40, 40));
    }

    // Under a mapping that halves the page, the device pixels count.
    TDrawnPicture picture(jpeg, 400, 300);
    TPixelsCanvas printer(kPpi, kPpi, TCanvasKind::Printer);
    // A 2-by-2 window over a 1-by-1 viewport halves device pixels. The 400x300 rectangle covers
    // 200x150 on the device, so the 400x300 decode is sent at 200x150.
    printer.SetMapMode(platform::MM_ANISOTROPIC);
    printer.SetWindowExtEx(2, 2);
    printer.SetViewportExtEx(1, 1);
    picture.Draw(printer);
    EXPECT_EQ(SizeOf(printer.sent.size()), "200 x 150");
    EXPECT_EQ(printer.CallsNamed("StretchDIBits").at(0).Args.at(2), 400)
        << "drawn into the logical rectangle";
}

TEST(PzGraphicDraw, PrinterGetsBitmapsAtMostTwiceTheirDeviceSizeInTheirFormat) {
    const QRgb half = qRgba(0, 0, 255, 128);
    struct Case {
        const char* name;
        QImage image;
        TPixelFormat format;
        QSize printed;
        QImage::Format sentFormat;
        bool untouched; // the caller's very pixels, no copy
    } cases[] = {
        {"large",
         Filled(2000, 1500, QImage::Format_RGB32, qRgb(9, 9, 9)),
         TPixelFormat::pf32bit,
         {200, 150},
         QImage::Format_RGB32,
         false},
        {"a pixel over",
         Filled(201, 151, QImage::Format_RGB32, qRgb(9, 9, 9)),
         TPixelFormat::pf32bit,
         {201, 151},
         QImage::Format_RGB32,
         true},
        {"twice",
         Filled(400, 300, QImage::Format_RGB32, qRgb(9, 9, 9)),
         TPixelFormat::pf32bit,
         {400, 300},
         QImage::Format_RGB32,
         true},
        {"over twice one way",
         Filled(401, 300, QImage::Format_RGB32, qRgb(9, 9, 9)),
         TPixelFormat::pf32bit,
         {200, 150},
         QImage::Format_RGB32,
         false},
        {"small",
         Filled(100, 80, QImage::Format_RGB32, qRgb(9, 9, 9)),
         TPixelFormat::pf32bit,
         {100, 80},
         QImage::Format_RGB32,
         true},
        {"wide, never stretched",
         Filled(2000, 100, QImage::Format_RGB32, qRgb(9, 9, 9)),
         TPixelFormat::pf32bit,
         {200, 100},
         QImage::Format_RGB32,
         false},
        {"24-bit small",
         Filled(100, 80, QImage::Format_RGB888, qRgb(9, 9, 9)),
         TPixelFormat::pf24bit,
         {100, 80},
         QImage::Format_RGB32,
         false},
        {"24-bit large",
         Filled(2000, 1500, QImage::Format_RGB888, qRgb(9, 9, 9)),
         TPixelFormat::pf24bit,
         {200, 150},
         QImage::Format_RGB32,
         false},
        {"transparent",
         Filled(2000, 1500, QImage::Format_ARGB32, half),
         TPixelFormat::pf32bit,
         {200, 150},
         QImage::Format_ARGB32,
         false},
        {"256 colours",
         Filled(2000, 1500, QImage::Format_RGB32, qRgb(9, 9, 9)),
         TPixelFormat::pf8bit,
         {200, 150},
         QImage::Format_Indexed8,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::TBitmap bitmap(c.image);
        TDrawnPicture picture(bitmap, 200, 150);
        picture.Object().SetPixelFormat(c.format);
        TPixelsCanvas printer(kPpi, kPpi, TCanvasKind::Printer);
        picture.Draw(printer);
        EXPECT_EQ(SizeOf(printer.sent.size()), SizeOf(c.printed));
        EXPECT_EQ(printer.sent.format(), c.sentFormat);
        // Equal data pointers mean the caller's own image was sent with no copy or conversion.
        EXPECT_EQ(printer.sent.constBits() == c.image.constBits(), c.untouched);
        const QRgb middle = printer.sent.pixel(c.printed.width() / 2, c.printed.height() / 2);
        // The fill is uniform, so after scaling or conversion the middle pixel must still equal
        // the source's corner pixel.
        EXPECT_EQ(middle, c.image.pixel(0, 0)) << std::hex << middle;

        TRecordingCanvas screen(kPpi, kPpi);
        picture.Draw(screen);
        // The fifth argument is the graphic width, which on a screen is always the full source
        // width.
        EXPECT_EQ(screen.CallsNamed("StretchDraw").at(0).Args.at(4), c.image.width())
            << "a screen gets it all";
    }
}
