// A card's picture as it goes onto the page: read at no more than the
// printer's resolution, turned and cut as the card asks, and the queue that
// makes pictures ahead on worker threads.
#include "app/CardPictures.h"
#include "platform/gui/ImageDecoders.h"
#include "platform/gui/PdfPictures.h"

#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <set>

namespace {

using imagesamples::BandedQuadrants;

app::TCardRect Millimetres(double width, double height) {
    return {1000, 1000, 1000 + width * 100, 1000 + height * 100};
}

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

const QRgb Red = qRgb(255, 0, 0), Green = qRgb(0, 255, 0), Blue = qRgb(0, 0, 255), Yellow = qRgb(255, 255, 0);

struct TCase {
    const char* name;
    const char* file;
    app::TCardRect inner;
    int mode;
    bool autoRotate;
    int ppi;
    QSize image;    // what reaches the page
    QSize fittedTo; // the file's size, turned
    bool turned;
};

const QRgb Black = qRgb(0, 0, 0);

} // namespace

TEST(CardPicture, IsCutTurnedAndScaledToThePrinterButNeverEnlarged) {
    testsupport::TempDir dir;
    const std::string wideJpeg = (dir / "wide.jpg").string();
    const std::string widePng = (dir / "wide.png").string();
    testsupport::WriteFile(wideJpeg, imagesamples::EncodeJpeg(BandedQuadrants(1600, 1200), {.Quality = 95}));
    testsupport::WriteFile(widePng, imagesamples::EncodePng(BandedQuadrants(400, 300), false));

    const QRgb Straight[4] = {Red, Green, Blue, Yellow};
    const QRgb Bands[4] = {Black, Black, Black, Black};
    // clang-format off
    const TCase cases[] = {
        // The middle 1200 x 1200 of the file on 472 x 472 printer pixels: read at
        // half its size, the smallest eighth that covers them, and kept so.
        {"cut square", "wide.jpg", Millimetres(20, 20), app::rmCrop, false, 600,
         {600, 600}, {1600, 1200}, false},
        // 118 x 118 pixels at 150 ppi: read at an eighth.
        {"cut square at 150 ppi", "wide.jpg", Millimetres(20, 20), app::rmCrop, false, 150,
         {150, 150}, {1600, 1200}, false},
        // 100 mm is 2362 pixels: the file's own 1600 x 1200 is all there is.
        {"stretched, smaller than the printer", "wide.jpg", Millimetres(100, 100), app::rmStretch, false, 600,
         {1600, 1200}, {1600, 1200}, false},
        // Turned anticlockwise: the top right quadrant comes to the top left,
        // and the bands, now across, stay whole under a cut across. 472 x 945
        // pixels take five eighths of the file.
        {"turned onto a tall card", "wide.jpg", Millimetres(20, 40), app::rmCrop, true, 600,
         {500, 1000}, {1200, 1600}, true},
        {"tall card without turning", "wide.jpg", Millimetres(20, 40), app::rmCrop, false, 600,
         {525, 1050}, {1600, 1200}, false},
        // Shrunk: 20 x 15 mm is 472 x 354 pixels, more than the file has.
        {"png shrunk", "wide.png", Millimetres(20, 20), app::rmShrink, false, 600,
         {400, 300}, {400, 300}, false},
        {"png cut", "wide.png", Millimetres(20, 20), app::rmCrop, false, 600,
         {300, 300}, {400, 300}, false},
        // A 5 mm card is 118 x 118 printer pixels: read at half its size, the
        // largest whole reduction that still covers them, and kept so.
        {"png cut small", "wide.png", Millimetres(5, 5), app::rmCrop, false, 600,
         {150, 150}, {400, 300}, false},
        // 15 x 15 printer pixels at 75 ppi: reduced by 21 (to 20 x 15), not by a power of two.
        {"png cut tiny", "wide.png", Millimetres(5, 5), app::rmCrop, false, 75,
         {15, 15}, {400, 300}, false},
    };
    // clang-format on
    // Where the bands stay, and the turned picture's quarters.
    const std::set<std::string> banded = {"stretched, smaller than the printer", "turned onto a tall card",
                                          "png shrunk"};
    const QRgb Turned[4] = {Green, Yellow, Red, Blue};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        app::TCardPictureOrder order;
        order.path = (dir / c.file).string();
        order.inner = c.inner;
        order.resizingMode = c.mode;
        order.autoRotate = c.autoRotate;
        order.ppiX = order.ppiY = c.ppi;
        const app::TCardPicture picture = app::MakeCardPicture(order);
        ASSERT_TRUE(picture.loaded) << picture.error;
        EXPECT_EQ(picture.turned, c.turned);
        EXPECT_EQ(QSize(picture.width, picture.height), c.fittedTo);
        ASSERT_EQ(picture.image.size(), c.image);
        EXPECT_EQ(picture.image.format(), QImage::Format_RGB32);
        const int w = picture.image.width(), h = picture.image.height();
        const QPoint corner[4] = {{3, 3}, {w - 4, 3}, {3, h - 4}, {w - 4, h - 4}};
        const QPoint quarter[4] = {
            {w / 4, h / 4}, {w * 3 / 4, h / 4}, {w / 4, h * 3 / 4}, {w * 3 / 4, h * 3 / 4}};
        // A few pixels inside the corners a badly cut picture shows its black
        // bands; a quarter of the way in, which way it was turned.
        const QRgb* corners = banded.count(c.name) ? Bands : Straight;
        const QRgb* quarters = c.turned ? Turned : Straight;
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(Near(picture.image.pixel(corner[i]), corners[i]))
                << "corner " << i << " is " << std::hex << picture.image.pixel(corner[i]);
            EXPECT_TRUE(Near(picture.image.pixel(quarter[i]), quarters[i]))
                << "quarter " << i << " is " << std::hex << picture.image.pixel(quarter[i]);
        }
    }
}

TEST(CardPicture, UnreadableFilesAndCardsWithoutRoom) {
    testsupport::TempDir dir;
    const std::string broken = (dir / "broken.jpg").string();
    testsupport::WriteFile(broken, "not a picture at all");
    const std::string good = (dir / "good.jpg").string();
    testsupport::WriteFile(good, imagesamples::EncodeJpeg(imagesamples::Quadrants(80, 60)));

    for (const std::string& path : {(dir / "missing.jpg").string(), broken, std::string()}) {
        app::TCardPictureOrder order;
        order.path = path;
        order.inner = Millimetres(20, 20);
        const app::TCardPicture picture = app::MakeCardPicture(order);
        EXPECT_FALSE(picture.loaded) << path;
        EXPECT_FALSE(picture.error.empty()) << path;
        EXPECT_TRUE(picture.image.isNull()) << path;
    }
    // A margin that leaves nothing of the card: the file counts as read, nothing is drawn.
    app::TCardPictureOrder order;
    order.path = good;
    order.inner = {5000, 5000, 4000, 6000};
    const app::TCardPicture picture = app::MakeCardPicture(order);
    EXPECT_TRUE(picture.loaded);
    EXPECT_TRUE(picture.image.isNull());
}

// A job's picture is compressed where it is made: the card keeps a likeness
// that stands for the same pixels, cut and turned as an uncompressed picture
// is, and the queue never hands such a picture to a screen.
TEST(CardPicture, AJobsPictureIsCompressedAndOnlyItsLikenessIsKept) {
    testsupport::TempDir dir;
    const std::string path = (dir / "wide.jpg").string();
    testsupport::WriteFile(path, imagesamples::EncodeJpeg(BandedQuadrants(1600, 1200), {.Quality = 95}));
    const QRgb Turned[4] = {Green, Yellow, Red, Blue}, Straight[4] = {Red, Green, Blue, Yellow};
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "straight");
        app::TCardPictureOrder order;
        order.path = path;
        order.inner = turned ? Millimetres(20, 40) : Millimetres(20, 20);
        order.resizingMode = app::rmCrop;
        order.autoRotate = turned;
        const app::TCardPicture onScreen = app::MakeCardPicture(order);
        order.compressed = true;
        const app::TCardPicture forJob = app::MakeCardPicture(order);
        ASSERT_TRUE(forJob.loaded) << forJob.error;
        EXPECT_EQ(forJob.turned, onScreen.turned);
        EXPECT_EQ(QSize(forJob.width, forJob.height), QSize(onScreen.width, onScreen.height));
        const auto compressed = platform::CompressedPictureOf(forJob.image);
        ASSERT_TRUE(compressed);
        EXPECT_FALSE(platform::CompressedPictureOf(onScreen.image));
        ASSERT_EQ(QSize(compressed->width, compressed->height), onScreen.image.size());
        const platform::TDecodedImage pixels = platform::DecodeImageBytes(
            {reinterpret_cast<const unsigned char*>(compressed->jpeg.data()), compressed->jpeg.size()},
            platform::TImageFileFormat::Jpeg);
        ASSERT_TRUE(pixels.Ok()) << pixels.Error;
        const int w = pixels.Image.width(), h = pixels.Image.height();
        const QPoint quarter[4] = {
            {w / 4, h / 4}, {w * 3 / 4, h / 4}, {w / 4, h * 3 / 4}, {w * 3 / 4, h * 3 / 4}};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(Near(pixels.Image.pixel(quarter[i]), (turned ? Turned : Straight)[i]))
                << "quarter " << i << " is " << std::hex << pixels.Image.pixel(quarter[i]);
    }

    app::TCardPictureOrder job;
    job.path = path;
    job.inner = Millimetres(20, 20);
    job.compressed = true;
    app::TCardPictureQueue queue(2);
    queue.Order(job);
    app::TCardPictureOrder screen = job;
    screen.compressed = false;
    queue.Order(screen);
    EXPECT_TRUE(platform::CompressedPictureOf(queue.Take(job).image));
    const app::TCardPicture shown = queue.Take(screen, true);
    EXPECT_FALSE(platform::CompressedPictureOf(shown.image));
    EXPECT_EQ(shown.image.format(), QImage::Format_RGB32);
    // The other way round, the picture kept for the screen serves the job.
    const std::int64_t decoded = app::CardPicturesDecoded();
    queue.Order(job);
    EXPECT_EQ(queue.Take(job).image.cacheKey(), shown.image.cacheKey());
    EXPECT_EQ(app::CardPicturesDecoded(), decoded);
}

TEST(CardPictureQueue, CopiesAreMadeOnceAndEveryOrderIsTakenOnce) {
    testsupport::TempDir dir;
    std::vector<app::TCardPictureOrder> orders;
    for (int i = 0; i < 3; ++i) {
        app::TCardPictureOrder order;
        order.path = (dir / ("p" + std::to_string(i) + ".jpg")).string();
        testsupport::WriteFile(order.path, imagesamples::EncodeJpeg(imagesamples::Quadrants(200 + i, 100)));
        order.inner = Millimetres(10, 10);
        orders.push_back(order);
    }
    app::TCardPictureQueue queue(2);
    queue.Order(orders[0]);
    queue.Order(orders[1]);
    app::TCardPictureOrder elsewhere = orders[0]; // a second copy of the first card, on another card
    elsewhere.inner.L += 2540;
    elsewhere.inner.R += 2540;
    elsewhere.inner.T += 5080;
    elsewhere.inner.B += 5080;
    queue.Order(elsewhere);
    EXPECT_EQ(queue.Outstanding(), 3);
    const app::TCardPicture first = queue.Take(orders[0]);
    const app::TCardPicture copy = queue.Take(elsewhere);
    ASSERT_TRUE(first.loaded);
    EXPECT_EQ(first.image.cacheKey(), copy.image.cacheKey()); // one picture, shared
    EXPECT_EQ(queue.Outstanding(), 1);
    // Never ordered: made on the spot.
    EXPECT_EQ(queue.Take(orders[2]).width, 202);
    EXPECT_EQ(queue.Outstanding(), 1);
    queue.Clear();
    EXPECT_EQ(queue.Outstanding(), 0);
    EXPECT_TRUE(queue.Take(orders[1]).loaded);
}

TEST(CardPictureQueue, GoesAwayWithWorkNobodyTakes) {
    testsupport::TempDir dir;
    app::TCardPictureOrder order;
    order.path = (dir / "big.jpg").string();
    testsupport::WriteFile(order.path, imagesamples::EncodeJpeg(imagesamples::Quadrants(1200, 900)));
    order.inner = Millimetres(100, 80);
    app::TCardPictureQueue queue(2);
    for (int i = 0; i < 50; ++i) {
        order.inner.R += 1; // fifty different cards
        queue.Order(order);
    }
    const app::TCardPicture taken = queue.Take(order);
    EXPECT_TRUE(taken.loaded);
    EXPECT_EQ(queue.Outstanding(), 49);
    // The queue now goes with work waiting and running: its workers stop, nothing hangs or leaks.
}
