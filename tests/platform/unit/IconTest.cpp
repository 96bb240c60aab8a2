// Icons: read and written as .ico bytes with their transparency, shared on
// assignment, and refused whole when the bytes are no icon.

#include "platform/gui/Icon.h"
#include "platform/core/Streams.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

using namespace platform;

namespace {

// A 16 x 16 icon: a red square on a transparent ground.
QImage RedSquare() {
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
    return image;
}

} // namespace

TEST(Icon, IcoBytesReadBackWithTheirTransparency) {
    TIcon icon;
    icon.SetImage(RedSquare());
    TMemoryStream stream;
    icon.SaveToStream(stream);
    ASSERT_GT(stream.GetSize(), 6);
    EXPECT_EQ(stream.Bytes().substr(0, 4), std::string("\0\0\1\0", 4)); // an icon file's header

    stream.SetPosition(0);
    TIcon read;
    read.LoadFromStream(stream);
    ASSERT_EQ(read.GetWidth(), 16);
    ASSERT_EQ(read.GetHeight(), 16);
    EXPECT_EQ(qAlpha(read.Image().pixel(0, 0)), 0);
    EXPECT_EQ(read.Image().pixel(8, 8), qRgba(255, 0, 0, 255));

    TIcon copy;
    copy.Assign(read);
    EXPECT_EQ(copy.Image().constBits(), read.Image().constBits()) << "assignment shares the pixels";
    TBitmap bitmap(4, 4);
    EXPECT_THROW(copy.Assign(bitmap), EConvertError);
}

TEST(Icon, BytesThatAreNoIconAreRefusedAndTheIconKeepsItsPicture) {
    TIcon icon;
    icon.SetImage(RedSquare());
    TMemoryStream good;
    icon.SaveToStream(good);
    const std::string bytes = good.Bytes();
    for (const std::string& bad :
         {std::string(), std::string("not an icon"), bytes.substr(0, 6), bytes.substr(0, bytes.size() / 2)}) {
        TMemoryStream stream(bad);
        EXPECT_THROW(icon.LoadFromStream(stream), EInvalidGraphic) << bad.size() << " bytes";
        EXPECT_EQ(icon.GetWidth(), 16);
    }
}

namespace {

// An icon file written by hand: its header, its directory and the pictures'
// bytes, with the count and every offset free to lie.
struct IcoEntry {
    int Side = 16;
    std::string Bytes;
    long Offset = -1; // -1: where the bytes are put
};

std::string Little(std::uint32_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    return bytes;
}

std::string IcoFile(const std::vector<IcoEntry>& entries, int count = -1) {
    std::string directory, pictures;
    std::size_t at = 6 + 16 * entries.size();
    for (const IcoEntry& entry : entries) {
        directory += Little(entry.Side & 0xFF, 1) + Little(entry.Side & 0xFF, 1) + Little(0, 2) +
                     Little(1, 2) + Little(32, 2) + Little(std::uint32_t(entry.Bytes.size()), 4) +
                     Little(entry.Offset < 0 ? std::uint32_t(at) : std::uint32_t(entry.Offset), 4);
        pictures += entry.Bytes;
        at += entry.Bytes.size();
    }
    return Little(0, 2) + Little(1, 2) + Little(count < 0 ? entries.size() : count, 2) + directory + pictures;
}

// The picture of a one-size icon as Qt writes it.
std::string RedSquarePicture() {
    TIcon icon;
    icon.SetImage(RedSquare());
    TMemoryStream stream;
    icon.SaveToStream(stream);
    return stream.Bytes().substr(22);
}

} // namespace

TEST(Icon, ALyingDirectoryIsRefusedQuicklyAndQuietly) {
    const std::string picture = RedSquarePicture();
    // 46 bytes that claim 65535 pictures: one directory entry and a piece of a picture.
    const std::string lying = IcoFile({{1, std::string(24, '\0')}}, 65535);
    ASSERT_EQ(lying.size(), 46u);
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(24, '\0');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"count beyond the file", lying},
        {"picture past the end", IcoFile({{16, picture, 4000}})},
        {"picture inside the directory", IcoFile({{16, picture, 6}})},
        {"broken PNG picture", IcoFile({{16, png}})},
        {"picture far larger than its entry",
         IcoFile({{16, Little(40, 4) + Little(30000, 4) + Little(60000, 4) + Little(1, 2) + Little(32, 2) +
                           std::string(24, '\0')}})},
    };
    testsupport::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = (dir.Path() / "bad.ico").string();
        testsupport::WriteFile(path, c.bytes);
        TIcon icon;
        icon.SetImage(RedSquare());
        testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        TMemoryStream stream(c.bytes);
        EXPECT_THROW(icon.LoadFromStream(stream), EInvalidGraphic);
        EXPECT_THROW(icon.LoadFromFile(path), EInvalidGraphic);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_LT(took, std::chrono::seconds(1));
        EXPECT_EQ(icon.GetWidth(), 16);
    }

    // Bad entries beside a good one, stored as PNG: the good picture is read.
    QByteArray pngPicture;
    QBuffer buffer(&pngPicture);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(RedSquare().save(&buffer, "PNG"));
    TMemoryStream mixed(IcoFile({{32, picture, 1 << 20}, {64, png}, {16, pngPicture.toStdString()}}));
    TIcon icon;
    testing::internal::CaptureStderr();
    icon.LoadFromStream(mixed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(icon.GetWidth(), 16);
    EXPECT_EQ(icon.Image().pixel(8, 8), qRgba(255, 0, 0, 255));
}
