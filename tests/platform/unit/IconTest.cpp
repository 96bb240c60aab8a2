// Icons: read and written as .ico bytes with their transparency, shared on
// assignment, and refused whole when the bytes are no icon. Of a file's
// pictures only the largest is decoded; one too large for an icon is refused
// from its header alone.

#include "platform/gui/Icon.h"
#include "platform/core/Streams.h"
#include "platform/gui/ImageDecoders.h"
#include "tests/platform/unit/IconSamples.h"
#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

#include <span>
#include <vector>

using namespace platform;
using namespace iconsamples;

namespace {

// Keeps an alpha channel, so a transparent fill stays transparent.
QImage Filled(int side, QRgb colour) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A 16 x 16 icon: a red square on a transparent ground.
QImage RedSquare() {
    QImage image = Filled(16, qRgba(0, 0, 0, 0));
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x)
            image.setPixel(x, y, qRgba(255, 0, 0, 255));
    return image;
}

// The picture of a one-size icon as Qt writes it: a DIB with its mask.
std::string DibPicture(const QImage& image) {
    // 22 = 6 header bytes + one 16-byte directory entry. What remains is the picture alone, ready
    // to be placed in a hand-built file.
    TIcon icon;
    icon.SetImage(image);
    TMemoryStream stream;
    icon.SaveToStream(stream);
    return stream.Bytes().substr(22);
}

std::string PngPicture(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A DIB's header claiming width x height pixels (its height doubled for the mask).
std::string DibHeader(int width, int height, int bits) {
    // 4 + 4 + 4 + 2 + 2 + 24 = 40 bytes, the size its first field states. No pixels or mask
    // follow.
    return Little(40, 4) + Little(width, 4) + Little(2 * height, 4) + Little(1, 2) + Little(bits, 2) +
           std::string(24, '\0');
}

// Icon bytes refused from a stream and from a file, quietly, the icon keeping its picture.
void ExpectRefused(const std::string& bytes) {
    testsupport::TempDir dir;
    const std::string path = (dir.Path() / "bad.ico").string();
    testsupport::WriteFile(path, bytes);
    TIcon icon;
    icon.SetImage(RedSquare());
    // stderr is captured, so any warning printed while loading fails the check.
    testing::internal::CaptureStderr();
    TMemoryStream stream(bytes);
    EXPECT_THROW(icon.LoadFromStream(stream), EInvalidGraphic);
    EXPECT_THROW(icon.LoadFromFile(path), EInvalidGraphic);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // The icon held the 16 x 16 red square before both loads, so 16 here shows it kept that
    // picture.
    EXPECT_EQ(icon.GetWidth(), 16);
}

// Calls the decoder directly, so the counts of entries looked at and decoded can be checked.
TIconRead Read(const std::string& bytes) {
    return ReadIconBytes(QByteArray::fromStdString(bytes));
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
    // Corner alpha 0 and opaque red at the centre show that the transparency came back with the
    // colours.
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

TEST(Icon, ALyingDirectoryIsRefusedWithoutDecodingAndQuietly) {
    const std::string picture = DibPicture(RedSquare());
    // 46 bytes that claim 65535 pictures: one directory entry and a piece of a picture.
    const std::string lying = IcoFile({{1, std::string(24, '\0')}}, 65535);
    // 6 header bytes + one 16-byte entry + 24 zero bytes = 46. The count of 65535 exists only in
    // the header.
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
        {"picture far larger than its entry", IcoFile({{16, DibHeader(30000, 30000, 32)}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each file is refused before any picture is decoded: an offset past the end, an offset of
        // 6 inside the directory, a PNG signature with only zeros after it, and a DIB header
        // claiming 30000 x 30000 under an entry of side 16.
        EXPECT_EQ(Read(c.bytes).EntriesDecoded, 0);
        ExpectRefused(c.bytes);
    }

    // Bad entries beside a good one, stored as PNG: the good picture is read.
    TMemoryStream mixed(IcoFile({{32, picture, 1 << 20}, {64, png}, {16, PngPicture(RedSquare())}}));
    // The first entry points 1 MiB past the end and the second is a broken PNG. The third, a 16 x
    // 16 PNG, is the one read, again with nothing printed.
    TIcon icon;
    testing::internal::CaptureStderr();
    icon.LoadFromStream(mixed);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(icon.GetWidth(), 16);
    EXPECT_EQ(icon.Image().pixel(8, 8), qRgba(255, 0, 0, 255));
}

TEST(Icon, PicturesTooLargeForAnIconAreRefusedFromTheirHeadersWithoutDecoding) {
    const std::string huge = BlackPng(16000, 16000);
    const std::string hugeInterlaced = BlackPng(16000, 16000, true);
    for (const std::string* png : {&huge, &hugeInterlaced}) {
        // Real pictures: a reader that trusted them would decode 256 megapixels.
        const std::span bytes(reinterpret_cast<const unsigned char*>(png->data()), png->size());
        // Probing reads the 16000 x 16000 size from the bytes without decoding the pixels.
        EXPECT_EQ(ProbeImageBytes(bytes, TImageFileFormat::Png).Size, QSize(16000, 16000));
    }
    // Every entry looked at counts toward the cap, the refused ones too.
    std::vector<TIcoEntry> refusedThenGood{{0, huge, 6 + 16 * (MaxIconEntries + 1)}};
    // The first entry's offset is where IcoFile places its bytes after a directory of
    // MaxIconEntries + 1 entries. The copies added here hold no bytes of their own and point at
    // that same huge picture with its length.
    refusedThenGood.resize(MaxIconEntries, {0, "", refusedThenGood[0].Offset, long(huge.size())});
    // This good entry comes after MaxIconEntries others, past the number of entries looked at, so
    // the file is still refused.
    refusedThenGood.push_back({16, DibPicture(RedSquare())});

    const struct {
        const char* what;
        std::string bytes;
        int looked;
    } cases[] = {
        {"256 entries of one 16000 x 16000 one-bit PNG", IcoOfOnePicture(huge, 256), 256},
        {"65535 such entries", IcoOfOnePicture(huge, 65535), MaxIconEntries},
        {"an interlaced 16000 x 16000 entry", IcoOfOnePicture(hugeInterlaced, 1), 1},
        {"256 refused entries before a good one", IcoFile(refusedThenGood), MaxIconEntries},
        {"a PNG one pixel wider than an icon", IcoOfOnePicture(BlackPng(MaxIconSide + 1, 1), 1), 1},
        {"an interlaced PNG one pixel higher", IcoOfOnePicture(BlackPng(1, MaxIconSide + 1, true), 1), 1},
        {"a DIB one pixel wider",
         IcoOfOnePicture(DibHeader(MaxIconSide + 1, 1, 32) + std::string(4 * (MaxIconSide + 1), '\0'), 1), 1},
        {"a DIB claiming more rows than its bytes hold",
         IcoOfOnePicture(DibHeader(256, 256, 32) + std::string(4 * 256 * 255, '\0'), 1), 1},
    };
    // In the DIB cases a 32-bit row is 4 bytes a pixel. The wider case holds exactly one row, and
    // the 256 x 256 case holds 255 rows, one short.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TIconRead read = Read(c.bytes);
        EXPECT_FALSE(read.Ok());
        EXPECT_EQ(read.EntriesLooked, c.looked);
        EXPECT_EQ(read.EntriesDecoded, 0) << read.Error;
        ExpectRefused(c.bytes);
    }
    EXPECT_EQ(Read(cases[0].bytes).Error,
              "no picture can be read; picture 1 is 16000 x 16000 pixels, more than an icon's 1024 x 1024");
}

TEST(Icon, TheLargestPictureIsTheOneDecodedAndABrokenOneGivesWayToTheNext) {
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255);
    const auto dib = [](int side, QRgb colour) { return DibPicture(Filled(side, colour)); };
    const auto png = [](int side, QRgb colour) { return PngPicture(Filled(side, colour)); };
    // A header and nothing after it.
    const std::string brokenPng = BlackPng(128, 128).substr(0, 33);
    // brokenPng keeps 8 signature bytes plus 25 for the IHDR chunk (4 length, 4 type, 13 data, 4
    // checksum), which is 33, so its header stays and every pixel byte is gone.
    const struct {
        const char* what;
        std::vector<TIcoEntry> entries;
        int side;
        QRgb colour;
        int decoded;
    } cases[] = {
        {"DIBs and a larger PNG",
         {{16, dib(16, red)}, {48, dib(48, green)}, {64, png(64, blue)}, {32, dib(32, red)}},
         64,
         blue,
         1},
        {"a DIB larger than the PNGs",
         {{32, png(32, red)}, {0, dib(256, green)}, {64, png(64, blue)}},
         256,
         green,
         1},
        {"a PNG of the largest side an icon has",
         {{16, dib(16, red)}, {0, BlackPng(MaxIconSide, MaxIconSide)}},
         MaxIconSide,
         qRgb(0, 0, 0),
         1},
        {"two of one size", {{32, dib(32, red)}, {32, png(32, green)}}, 32, red, 1},
        {"a broken largest", {{16, dib(16, red)}, {0, brokenPng}, {32, dib(32, green)}}, 32, green, 2},
    };
    // A side of 0 in the directory stands for 256, so the 256 DIB outranks the 64 PNG.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = IcoFile(c.entries);
        const TIconRead read = Read(bytes);
        ASSERT_TRUE(read.Ok()) << read.Error;
        EXPECT_EQ(read.Image.size(), QSize(c.side, c.side));
        EXPECT_EQ(read.Image.pixel(c.side / 2, c.side / 2), c.colour | 0xFF000000u);
        // decoded is 2 only where the largest picture fails and the next largest, 32 rather than
        // 16, is decoded after it. With two entries of side 32, the earlier one, the red DIB,
        // wins.
        EXPECT_EQ(read.EntriesDecoded, c.decoded);

        TIcon icon;
        TMemoryStream stream(bytes);
        testing::internal::CaptureStderr();
        icon.LoadFromStream(stream);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        // The TIcon loaded from the stream holds the same image the decoder returned.
        EXPECT_EQ(icon.Image(), read.Image);
    }
}

TEST(Icon, BrokenPicturesAreDecodedNoFurtherThanTheBudget) {
    // Headers of the largest size an icon has, with no pixels after them.
    const TIcoEntry broken{0, BlackPng(MaxIconSide, MaxIconSide).substr(0, 33)};
    // How many pictures of the largest size fit in the decode budget of pixels. Each broken header
    // counts its full size against that budget.
    const int budget = static_cast<int>(MaxIconDecodedPixels / (MaxIconSide * MaxIconSide));
    std::vector<TIcoEntry> allBroken(MaxIconEntries, broken);
    // budget - 1 broken pictures, then the good one as the last decode the budget allows.
    std::vector<TIcoEntry> goodAfterBroken(budget - 1, broken);
    goodAfterBroken.push_back({16, DibPicture(RedSquare())});

    const TIconRead refused = Read(IcoFile(allBroken));
    EXPECT_FALSE(refused.Ok());
    // Exactly budget decodes are tried before the read gives up.
    EXPECT_EQ(refused.EntriesDecoded, budget);
    // rfind from position 0 returns 0 only when the message starts with the given text.
    EXPECT_EQ(refused.Error.rfind("no picture can be read; picture 1 cannot be decoded: ", 0), 0u)
        << refused.Error;
    ExpectRefused(IcoFile(allBroken));

    const TIconRead read = Read(IcoFile(goodAfterBroken));
    ASSERT_TRUE(read.Ok()) << read.Error;
    EXPECT_EQ(read.Image.pixel(8, 8), qRgba(255, 0, 0, 255));
    // The good picture is read as decode number budget, the last one allowed.
    EXPECT_EQ(read.EntriesDecoded, budget);
}
