// Card pictures in bounded memory: large pictures of every kind are read
// reduced to what the card needs and turned in the one copy made of them, and
// the pictures being made together share one memory budget.
#include "app/CardPictures.h"

#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;

app::TCardRect Millimetres(double width, double height) {
    return {1000, 1000, 1000 + width * 100, 1000 + height * 100};
}

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 40 && std::abs(qGreen(a) - qGreen(b)) < 40 &&
           std::abs(qBlue(a) - qBlue(b)) < 40;
}

// Puts the shared budget's limit back however a test ends.
struct TBudgetLimit {
    explicit TBudgetLimit(std::int64_t limit) : saved(app::CardPictureBudget().Limit()) {
        app::CardPictureBudget().SetLimit(limit);
        app::CardPictureBudget().ResetPeak();
    }
    ~TBudgetLimit() { app::CardPictureBudget().SetLimit(saved); }
    std::int64_t saved;
};

} // namespace

TEST(CardPictureMemory, LargePicturesOfEveryKindAreReadReducedAndTurned) {
    testsupport::TempDir dir;
    const QImage wide = imagesamples::Quadrants(1600, 1200);
    const std::vector<std::pair<const char*, std::string>> files{
        {"wide.png", imagesamples::EncodePng(wide, false)},
        {"interlaced.png", imagesamples::EncodePng(wide, true)},
        {"wide.tif",
         imagesamples::EncodeTiff(dir / "scratch.tif", wide, {.RowsPerStrip = 1200, .Deflate = true})},
        {"wide.jp2", imagesamples::EncodeJpeg2000(dir / "scratch.jp2", wide)},
        {"wide.bmp", imagesamples::EncodeBmp(wide, 24, false)},
    };
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        app::TCardPictureOrder order;
        order.path = (dir / name).string();
        testsupport::WriteFile(order.path, bytes);
        // A tall 20 x 40 mm card at 150 ppi: 118 x 236 printer pixels. Turned, the
        // picture is 1200 x 1600, cut to its middle 800 x 1600; a sixth of it
        // (read as 267 x 200) still covers the card, and its middle 134 x 267
        // is within twice the printer's pixels, so it is kept as read.
        order.inner = Millimetres(20, 40);
        order.resizingMode = app::rmCrop;
        order.autoRotate = true;
        order.ppiX = order.ppiY = 150;
        const app::TCardPicture picture = app::MakeCardPicture(order);
        ASSERT_TRUE(picture.loaded) << picture.error;
        EXPECT_TRUE(picture.turned);
        EXPECT_EQ(QSize(picture.width, picture.height), QSize(1200, 1600));
        ASSERT_EQ(picture.image.size(), QSize(134, 267));
        EXPECT_EQ(picture.image.format(), QImage::Format_RGB32);
        // Turned anticlockwise: green, yellow on top; red, blue below.
        const int w = picture.image.width(), h = picture.image.height();
        const QPoint at[4] = {{w / 4, h / 4}, {w * 3 / 4, h / 4}, {w / 4, h * 3 / 4}, {w * 3 / 4, h * 3 / 4}};
        const QRgb want[4] = {qRgb(0, 255, 0), qRgb(255, 255, 0), qRgb(255, 0, 0), qRgb(0, 0, 255)};
        for (int i = 0; i < 4; ++i)
            EXPECT_TRUE(Near(picture.image.pixel(at[i]), want[i]))
                << "quarter " << i << " is " << std::hex << picture.image.pixel(at[i]);
    }
}

TEST(CardPictureMemory, ABudgetHolderWaitsForRoomAndOneTooLargeGoesAlone) {
    app::TPictureMemoryBudget budget(100);
    budget.Acquire(70);
    auto second = std::async(std::launch::async, [&] {
        budget.Acquire(50); // 120 would be over: waits for the first
        budget.Release(50);
    });
    EXPECT_EQ(second.wait_for(100ms), std::future_status::timeout);
    budget.Release(70);
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(testsupport::ToolGuardMs)),
              std::future_status::ready);
    // More than the whole budget: goes when nothing else is held.
    budget.Acquire(500);
    EXPECT_EQ(budget.InUse(), 500);
    budget.Release(500);
    EXPECT_EQ(budget.Peak(), 500);
    EXPECT_EQ(budget.InUse(), 0);
}

TEST(CardPictureMemory, WorkersTogetherStayWithinTheBudget) {
    testsupport::TempDir dir;
    std::vector<app::TCardPictureOrder> orders;
    for (int i = 0; i < 12; ++i) {
        app::TCardPictureOrder order;
        order.path = (dir / ("p" + std::to_string(i) + ".png")).string();
        testsupport::WriteFile(order.path,
                               imagesamples::EncodePng(imagesamples::Quadrants(900 + i, 600), false));
        order.inner = Millimetres(30, 20);
        order.ppiX = order.ppiY = 300;
        orders.push_back(order);
    }
    // Room for about two of these pictures at a time, among four workers.
    const TBudgetLimit limit(6 << 20);
    qsizetype largest = 0;
    {
        app::TCardPictureQueue queue(4);
        for (const auto& order : orders)
            queue.Order(order);
        for (const auto& order : orders) {
            const app::TCardPicture picture = queue.Take(order);
            EXPECT_TRUE(picture.loaded) << picture.error;
            largest = std::max(largest, picture.image.sizeInBytes());
        }
    }
    EXPECT_GT(app::CardPictureBudget().Peak(), 0);
    // Finished pictures count too, but never wait: only those being made keep
    // to the limit.
    EXPECT_LE(app::CardPictureBudget().MakingPeak(), 6 << 20);
    EXPECT_LE(app::CardPictureBudget().Peak(), (6 << 20) + 12 * largest);
    EXPECT_EQ(app::CardPictureBudget().InUse(), 0);
}
