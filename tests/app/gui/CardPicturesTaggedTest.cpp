// A card's picture from a file tagged with any of the eight orientations is
// the picture a file of the same photo stored upright gives: turned by
// auto-rotate, cut and read at the printer's scale as that one is.
#include "app/CardPictures.h"

#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

// Banded quadrants with a white block near the top left corner: a picture
// cut, turned or mirrored the wrong way shows it.
QImage Marked(int width, int height) {
    QImage image = imagesamples::BandedQuadrants(width, height);
    QPainter(&image).fillRect(width / 5, height / 8, width / 8, height / 8, Qt::white);
    return image;
}

app::TCardRect Millimetres(double width, double height) {
    return {1000, 1000, 1000 + width * 100, 1000 + height * 100};
}

struct TCard {
    const char* name;
    app::TCardRect inner;
    int mode;
    bool autoRotate;
    int ppi = 600;
};

} // namespace

TEST(CardPictureTagged, EveryOrientationGivesThePictureOfThePhotoStoredUpright) {
    testsupport::TempDir dir;
    const QImage seen = Marked(1600, 1200);
    const std::string upright = (dir / "upright.jpg").string();
    testsupport::WriteFile(upright, imagesamples::EncodeJpeg(seen, {.Quality = 95}));
    const TCard cards[] = {
        {"cut square", Millimetres(20, 20), app::rmCrop, false},
        {"turned onto a tall card and cut", Millimetres(20, 40), app::rmCrop, true},
        {"tall card without turning", Millimetres(20, 40), app::rmCrop, false},
        {"wide card, auto-rotate leaves it", Millimetres(40, 20), app::rmCrop, true},
        {"shrunk onto a tall card, turned", Millimetres(20, 40), app::rmShrink, true},
        {"stretched, at 150 ppi", Millimetres(30, 30), app::rmStretch, false, 150},
        // Read at an eighth and still more than twice the printer's pixels: scaled, then turned.
        {"tiny card at 75 ppi", Millimetres(5, 5), app::rmCrop, false, 75},
        {"tiny tall card at 75 ppi, turned", Millimetres(5, 10), app::rmCrop, true, 75},
    };
    for (int tag = 1; tag <= 8; ++tag) {
        const std::string tagged = (dir / ("tagged" + std::to_string(tag) + ".jpg")).string();
        testsupport::WriteFile(
            tagged, imagesamples::EncodeJpeg(imagesamples::StoredForOrientation(seen, tag),
                                             {.Quality = 95, .App1 = imagesamples::ExifSegment(tag)}));
        for (const TCard& card : cards) {
            SCOPED_TRACE(testing::Message() << "orientation " << tag << ", " << card.name);
            app::TCardPictureOrder order;
            order.inner = card.inner;
            order.resizingMode = card.mode;
            order.autoRotate = card.autoRotate;
            order.ppiX = order.ppiY = card.ppi;
            order.path = upright;
            const app::TCardPicture want = app::MakeCardPicture(order);
            const QSize wantDecoded = app::CardPictureDecodedSize(order);
            order.path = tagged;
            const app::TCardPicture got = app::MakeCardPicture(order);
            ASSERT_TRUE(want.loaded && got.loaded) << want.error << got.error;
            EXPECT_EQ(got.turned, want.turned);
            EXPECT_EQ(QSize(got.width, got.height), QSize(want.width, want.height));
            ASSERT_EQ(got.image.size(), want.image.size());
            // Read at the same scale, in the file's own frame.
            const QSize decoded = app::CardPictureDecodedSize(order);
            EXPECT_EQ(tag >= 5 ? decoded.transposed() : decoded, wantDecoded);
            // The same pixels, but for the JPEG blocks lying otherwise in the two files.
            const testsupport::TPixelDifference d = testsupport::ComparePixels(got.image, {}, want.image, 24);
            EXPECT_TRUE(d.meanLevels < 3 && d.closeShare > 0.97) << d.Text();
        }
    }
}
