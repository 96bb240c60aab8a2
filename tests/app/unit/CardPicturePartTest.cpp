// The part of a decoded picture a card keeps is a view of the picture's own
// memory: it must lie inside that memory, whatever part it is, and show the
// part's pixels.
#include "app/CardPictures.h"
#include "platform/gui/ImageDecoders.h"
#include "platform/gui/PdfPictures.h"

#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

app::TCardRect Millimetres(double width, double height) {
    return {1000, 1000, 1000 + width * 100, 1000 + height * 100};
}

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

// Every pixel its own: red the column, green the row, blue both.
QImage Numbered(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * 7 + y * 13) % 256));
    return image;
}

} // namespace

TEST(CardPicturePart, LiesInsideThePicturesMemoryAndShowsThePart) {
    struct TCase {
        const char* name;
        QSize picture; // what was decoded
        QPoint offset; // where it lies in the whole picture
        QRect part;    // in the whole picture
    };
    // clang-format off
    const TCase cases[] = {
        // Widths of 7 and 5 pixels leave 3 and 1 bytes at the end of a line, 4 none.
        {"the lower rows, a column in", {7, 5}, {10, 20}, {11, 21, 5, 4}},
        {"the lower right pixel", {7, 5}, {10, 20}, {16, 24, 1, 1}},
        {"the last row but its first pixel", {5, 3}, {0, 0}, {1, 2, 4, 1}},
        {"the lower right, no line end", {4, 6}, {2, 0}, {4, 3, 2, 3}},
        {"every row, from an odd column", {136, 150}, {32, 0}, {33, 0, 135, 150}},
        {"all of it", {7, 5}, {10, 20}, {10, 20, 7, 5}},
        {"the middle", {7, 5}, {10, 20}, {12, 21, 3, 2}},
        {"the upper right", {7, 5}, {0, 0}, {4, 0, 3, 2}},
        {"the last row, whole", {7, 5}, {0, 0}, {0, 4, 7, 1}},
    };
    // clang-format on
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = Numbered(c.picture.width(), c.picture.height());
        const QImage expected = picture.copy(c.part.translated(-c.offset));
        const uchar* const begin = picture.constBits();
        const uchar* const end = begin + picture.sizeInBytes();

        const QImage part = app::PartInPlace(picture, c.offset, c.part);
        ASSERT_FALSE(part.isNull());
        EXPECT_EQ(picture.constBits(), begin) << "the picture was copied";
        EXPECT_GE(part.constBits(), begin);
        EXPECT_LE(part.constBits() + part.sizeInBytes(), end)
            << "runs " << part.constBits() + part.sizeInBytes() - end << " bytes past the picture";
        ASSERT_EQ(part.size(), c.part.size());
        EXPECT_EQ(part.format(), QImage::Format_RGB888);
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                ASSERT_EQ(part.pixel(x, y), expected.pixel(x, y)) << "at " << x << ", " << y;
    }

    // A part the picture does not hold all of has no view.
    QImage picture = Numbered(7, 5);
    EXPECT_TRUE(app::PartInPlace(picture, {10, 20}, {9, 20, 3, 3}).isNull());
    EXPECT_TRUE(app::PartInPlace(picture, {10, 20}, {15, 23, 3, 3}).isNull());
}

// Cut onto these cards at 150 ppi, a 1600 x 1200 photo with its colour at half
// resolution, as cameras write it, is read at an eighth from the even column
// before the cut's odd first one; the part kept, every row read and one column
// in, is more than twice the card's pixels and is shrunk to them. An 8000 x
// 6000 photo on the same cards is read the same way at any resolution.
TEST(CardPicturePart, APhotoCutOntoSmallCardsIsReadWithinItsPixels) {
    testsupport::TempDir dir;
    const std::string path = (dir / "photo.jpg").string();
    testsupport::WriteFile(path, imagesamples::EncodeJpeg(imagesamples::Quadrants(1600, 1200)));
    const QRgb Quarters[4] = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    struct TCard {
        double width, height; // millimetres
        QSize pixels;         // at 150 ppi
    };
    for (const TCard& card : {TCard{9, 10, {53, 59}}, TCard{13, 10, {77, 59}}, TCard{14, 12, {83, 71}}})
        for (const bool forJob : {false, true}) {
            SCOPED_TRACE(std::to_string(card.width) + " x " + std::to_string(card.height) +
                         (forJob ? " mm, printed" : " mm, on screen"));
            app::TCardPictureOrder order;
            order.path = path;
            order.inner = Millimetres(card.width, card.height);
            order.resizingMode = app::rmCrop;
            order.ppiX = order.ppiY = 150;
            order.compressed = forJob;
            const app::TCardPicture picture = app::MakeCardPicture(order);
            ASSERT_TRUE(picture.loaded) << picture.error;
            QImage pixels = picture.image;
            if (forJob) {
                const auto compressed = platform::CompressedPictureOf(picture.image);
                ASSERT_TRUE(compressed);
                pixels = platform::DecodeImageBytes(
                             {reinterpret_cast<const unsigned char*>(compressed->jpeg.data()),
                              compressed->jpeg.size()},
                             platform::TImageFileFormat::Jpeg)
                             .Image;
            }
            ASSERT_EQ(pixels.size(), card.pixels);
            const int w = pixels.width(), h = pixels.height();
            const QPoint at[4] = {
                {w / 4, h / 4}, {w * 3 / 4, h / 4}, {w / 4, h * 3 / 4}, {w * 3 / 4, h * 3 / 4}};
            for (int i = 0; i < 4; ++i)
                EXPECT_TRUE(Near(pixels.pixel(at[i]), Quarters[i]))
                    << "quarter " << i << " is " << std::hex << pixels.pixel(at[i]);
        }
}
