// The image view's quarter turn, crop and pixel format.
#include "platform/gui/ImageView.h"

#include <QColor>
#include <gtest/gtest.h>

namespace {

// A 3 x 2 picture whose pixels all differ: red = x, green = y.
QImage Numbered(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(x * 10, y * 10, 200));
    return image;
}

QPoint Source(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return QPoint(c.red() / 10, c.green() / 10);
}

} // namespace

TEST(ImageViewTurn, QuarterTurnAnticlockwise) {
    platform::TImageView view;
    view.AssignBitmap(Numbered(3, 2));
    int changes = 0;
    view.OnChange = [&](platform::TObject*) { ++changes; };
    view.Rotate90();
    EXPECT_EQ(changes, 1);
    ASSERT_EQ(view.GetImageWidth(), 2);
    ASSERT_EQ(view.GetImageHeight(), 3);
    // The old top-right corner is now the top-left one; the top row runs up the left column.
    EXPECT_EQ(Source(view.Bitmap(), 0, 0), QPoint(2, 0));
    EXPECT_EQ(Source(view.Bitmap(), 0, 2), QPoint(0, 0));
    EXPECT_EQ(Source(view.Bitmap(), 1, 2), QPoint(0, 1));
    EXPECT_EQ(Source(view.Bitmap(), 1, 0), QPoint(2, 1));
    // Four turns give the picture back.
    view.Rotate90();
    view.Rotate90();
    view.Rotate90();
    EXPECT_EQ(view.Bitmap(), Numbered(3, 2));
    EXPECT_EQ(view.GetPixelFormat(), platform::TImagePixelFormat::ie24RGB);

    platform::TImageView empty;
    empty.Rotate90();
    EXPECT_TRUE(empty.IsEmpty());
}

TEST(ImageViewCrop, KeepsTheCornersGivenAndNeverLessThanOnePixel) {
    struct Case {
        int x1, y1, x2, y2;
        QRect kept;
    } cases[] = {
        {1, 0, 2, 1, QRect(1, 0, 2, 2)},     // both corners included
        {-5, -5, 99, 99, QRect(0, 0, 4, 3)}, // held to the picture
        {2, 1, 1, 0, QRect(2, 1, 1, 1)},     // reversed: one pixel
        {3, 2, 3, 2, QRect(3, 2, 1, 1)},
        {9, 9, 20, 20, QRect(3, 2, 1, 1)}, // outside: the nearest corner pixel
    };
    for (const Case& c : cases) {
        platform::TImageView view;
        view.AssignBitmap(Numbered(4, 3));
        view.Crop(c.x1, c.y1, c.x2, c.y2);
        SCOPED_TRACE(testing::Message() << c.x1 << "," << c.y1 << "," << c.x2 << "," << c.y2);
        ASSERT_EQ(view.GetImageWidth(), c.kept.width());
        ASSERT_EQ(view.GetImageHeight(), c.kept.height());
        EXPECT_EQ(Source(view.Bitmap(), 0, 0), c.kept.topLeft());
        EXPECT_EQ(view.Bitmap().format(), QImage::Format_RGB888);
    }
}
