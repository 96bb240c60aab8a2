// The picture readers: valid files of every format decode to the right size
// and colours; damaged, lying, empty and misnamed files are refused cleanly.

#include "platform/gui/ImageDecoders.h"
#include "platform/gui/DecodeFormats.h"

#include "ImageDecodersSamples.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QColor>

#include <functional>
#include <future>
#include <random>
#include <sys/stat.h>
#include <tiffio.h>
#include <zlib.h>

using namespace platform;
using namespace imagesamples;

namespace {

// The size of every quadrant sample. Both sides divide by 4, so quadrant middles such as (16, 12)
// and (48, 36) fall on whole pixels.
constexpr int W = 64;
constexpr int H = 48;

// Wraps the string's bytes for DecodeImageBytes. An empty minimumSize asks for the full picture,
// as the scaling tests expect for QSize().
TDecodedImage Decode(const std::string& bytes, TImageFileFormat format, QSize minimumSize = {}) {
    return DecodeImageBytes({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, format,
                            minimumSize);
}

// Compares each channel separately with the same tolerance, naming the channel and point on
// failure.
void ExpectColour(const QImage& image, int x, int y, QRgb want, int tolerance) {
    const QRgb got = image.pixel(x, y);
    EXPECT_NEAR(qRed(got), qRed(want), tolerance) << "red at " << x << "," << y;
    EXPECT_NEAR(qGreen(got), qGreen(want), tolerance) << "green at " << x << "," << y;
    EXPECT_NEAR(qBlue(got), qBlue(want), tolerance) << "blue at " << x << "," << y;
}

// Quadrant middles and the four corners.
void ExpectQuadrants(const TDecodedImage& decoded, int tolerance) {
    // An ASSERT here returns from this helper only, so the calling loop goes on to its next
    // sample.
    ASSERT_TRUE(decoded.Ok()) << decoded.Error;
    ASSERT_EQ(decoded.Image.format(), QImage::Format_RGB888);
    ASSERT_EQ(decoded.Image.size(), QSize(W, H));
    // Checks the middles of the four quadrants, (16, 12), (48, 12), (16, 36) and (48, 36), and
    // then the four corners.
    for (const auto& [x, y] : {std::pair{W / 4, H / 4}, std::pair{3 * W / 4, H / 4},
                               std::pair{W / 4, 3 * H / 4}, std::pair{3 * W / 4, 3 * H / 4}, std::pair{0, 0},
                               std::pair{W - 1, 0}, std::pair{0, H - 1}, std::pair{W - 1, H - 1}})
        ExpectColour(decoded.Image, x, y, QuadrantColour(W, H, x, y), tolerance);
}

// Whatever a reader makes of a damaged file, the result is one of the two.
void ExpectCleanResult(const TDecodedImage& decoded) {
    // A success must be RGB888, non-empty and within MaxImagePixels; a failure must carry a null
    // image.
    if (decoded.Ok()) {
        EXPECT_EQ(decoded.Image.format(), QImage::Format_RGB888);
        EXPECT_GT(decoded.Image.width(), 0);
        EXPECT_LE(std::int64_t{decoded.Image.width()} * decoded.Image.height(), MaxImagePixels);
    } else {
        EXPECT_TRUE(decoded.Image.isNull());
    }
}

// One way of producing a sample. Tolerance is the per-channel difference allowed, and Make gets a
// scratch path that only the file-based encoders use.
struct TSample {
    const char* Name;
    TImageFileFormat Format;
    int Tolerance;
    std::function<std::string(const std::filesystem::path& scratch)> Make;
};

// Every valid variant the readers must take, as quadrant pictures.
std::vector<TSample> QuadrantSamples() {
    // Each lambda captures its own copy of the picture, so the list stays usable after this
    // function returns.
    const QImage q = Quadrants(W, H);
    using F = TImageFileFormat;
    using P = const std::filesystem::path&;
    return {
        {"jpeg baseline", F::Jpeg, 12, [q](P) { return EncodeJpeg(q); }},
        {"jpeg progressive", F::Jpeg, 12, [q](P) { return EncodeJpeg(q, {.Progressive = true}); }},
        {"jpeg cmyk", F::Jpeg, 12, [q](P) { return EncodeJpeg(q, {.Cmyk = true}); }},
        {"png rgb", F::Png, 0, [q](P) { return EncodePng(q, false); }},
        {"png interlaced", F::Png, 0, [q](P) { return EncodePng(q, true); }},
        {"png palette", F::Png, 0,
         [q](P) { return EncodePngWithQt(q.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)); }},
        {"png 16 bit", F::Png, 0,
         [q](P) { return EncodePngWithQt(q.convertToFormat(QImage::Format_RGBX64)); }},
        {"bmp 4 bit", F::Bmp, 0, [q](P) { return EncodeBmp(q, 4, false); }},
        {"bmp 8 bit", F::Bmp, 0, [q](P) { return EncodeBmp(q, 8, false); }},
        {"bmp 16 bit", F::Bmp, 0, [q](P) { return EncodeBmp(q, 16, false); }},
        {"bmp 24 bit", F::Bmp, 0, [q](P) { return EncodeBmp(q, 24, false); }},
        {"bmp 24 bit top-down", F::Bmp, 0, [q](P) { return EncodeBmp(q, 24, true); }},
        {"bmp 32 bit", F::Bmp, 0, [q](P) { return EncodeBmp(q, 32, false); }},
        {"packed dib (no file header)", F::Bmp, 0, [q](P) { return EncodeBmp(q, 8, false).substr(14); }},
        {"gif", F::Gif, 0, [](P) { return EncodeGifQuadrants(W, H, false); }},
        {"gif interlaced", F::Gif, 0, [](P) { return EncodeGifQuadrants(W, H, true); }},
        {"tiff lzw strips", F::Tiff, 0, [q](P s) { return EncodeTiff(s, q); }},
        {"tiff row strips", F::Tiff, 0,
         [q](P s) { return EncodeTiff(s, q, {.RowsPerStrip = 1, .Lzw = false}); }},
        {"tiff one strip", F::Tiff, 0, [q](P s) { return EncodeTiff(s, q, {.RowsPerStrip = H}); }},
        {"tiff tiled", F::Tiff, 0, [q](P s) { return EncodeTiff(s, q, {.Tiled = true}); }},
        {"tiff deflate one strip", F::Tiff, 0,
         [q](P s) { return EncodeTiff(s, q, {.RowsPerStrip = H, .Deflate = true}); }},
        {"tiff with alpha", F::Tiff, 0,
         [q](P s) { return EncodeTiff(s, q.convertToFormat(QImage::Format_RGBA8888), {.Alpha = true}); }},
        {"jp2", F::Jpeg2000, 0, [q](P s) { return EncodeJpeg2000(s, q); }},
        {"jp2 in 16 x 16 tiles", F::Jpeg2000, 0, [q](P s) { return EncodeJpeg2000(s, q, {.Tile = 16}); }},
        {"j2k code stream", F::Jpeg2000, 0, [q](P s) { return EncodeJpeg2000(s, q, {.CodeStream = true}); }},
        {"jp2 subsampled ycc", F::Jpeg2000, 3,
         [q](P s) { return EncodeJpeg2000(s, q, {.SubsampledYcc = true}); }},
        {"j2k subsampled ycc", F::Jpeg2000, 3,
         [q](P s) { return EncodeJpeg2000(s, q, {.CodeStream = true, .SubsampledYcc = true}); }},
        // Developed through a colour matrix and brightened: only roughly the colours put in.
        {"camera raw dng", F::CameraRaw, 60, [q](P s) { return EncodeLinearDng(s, q); }},
    };
}

class ImageDecoders : public ::testing::Test {
protected:
    // Every call gets the same path inside the test's own temporary directory; each file-based
    // encoder reads its file back before returning.
    std::string Make(const TSample& sample) { return sample.Make(scratch_ / "sample"); }

    testsupport::TempDir scratch_;
};

TEST_F(ImageDecoders, EveryFormatDecodesItsQuadrants) {
    for (const TSample& sample : QuadrantSamples()) {
        SCOPED_TRACE(sample.Name);
        const TDecodedImage decoded = Decode(Make(sample), sample.Format);
        ExpectQuadrants(decoded, sample.Tolerance);
        // Only the GIF samples have the transparent 4 x 4 block at columns and rows 8 to 11, which
        // must come out white.
        if (sample.Format == TImageFileFormat::Gif)
            ExpectColour(decoded.Image, 9, 9, qRgb(255, 255, 255), 0); // the transparent block
    }
}

TEST_F(ImageDecoders, GreyPicturesComeOutGrey) {
    const QImage q = Quadrants(W, H);
    const std::vector<std::pair<const char*, TDecodedImage>> cases{
        {"jpeg", Decode(EncodeJpeg(q, {.Grey = true}), TImageFileFormat::Jpeg)},
        {"png",
         Decode(EncodePngWithQt(q.convertToFormat(QImage::Format_Grayscale16)), TImageFileFormat::Png)},
        {"jp2", Decode(EncodeJpeg2000(scratch_ / "g.jp2", q, {.Grey = true}), TImageFileFormat::Jpeg2000)},
    };
    for (const auto& [name, decoded] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(decoded.Ok()) << decoded.Error;
        ASSERT_EQ(decoded.Image.size(), QSize(W, H));
        // qGray of the red quadrant is 255 x 11 / 32 = 87, so all three channels should read about
        // 87.
        const int grey = qGray(QuadrantColour(W, H, W / 4, H / 4));
        ExpectColour(decoded.Image, W / 4, H / 4, qRgb(grey, grey, grey), 3);
    }
}

TEST_F(ImageDecoders, TransparentPixelsLieOverWhite) {
    // Opaque quadrants with a transparent block top left and a half-covered
    // green block top right.
    QImage picture = Quadrants(W, H).convertToFormat(QImage::Format_RGBA8888);
    // The top left 8 x 8 is fully transparent red, and the top right 8 x 8 is green at alpha 128.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            picture.setPixelColor(x, y, QColor(255, 0, 0, 0));
            picture.setPixelColor(W - 1 - x, y, QColor(0, 255, 0, 128));
        }
    std::string bmpPixels;
    // BMP rows go bottom-up, four bytes per pixel in blue, green, red, alpha order; at 32 bits the
    // rows need no padding.
    for (int y = H - 1; y >= 0; --y)
        for (int x = 0; x < W; ++x) {
            const QColor c = picture.pixelColor(x, y);
            bmpPixels += {static_cast<char>(c.blue()), static_cast<char>(c.green()),
                          static_cast<char>(c.red()), static_cast<char>(c.alpha())};
        }
    // The BMP masks match that byte order: a little-endian word made from B, G, R, A has blue in
    // its low byte and alpha in its high byte.
    const std::vector<std::pair<const char*, TDecodedImage>> cases{
        {"png", Decode(EncodePng(picture, false), TImageFileFormat::Png)},
        {"png interlaced", Decode(EncodePng(picture, true), TImageFileFormat::Png)},
        {"tiff", Decode(EncodeTiff(scratch_ / "a.tif", picture, {.Alpha = true}), TImageFileFormat::Tiff)},
        {"bmp",
         Decode(BuildBmp(W, H, {.Bits = 32, .Compression = 6, .Masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
                         bmpPixels),
                TImageFileFormat::Bmp)},
    };
    for (const auto& [name, decoded] : cases) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(decoded.Ok()) << decoded.Error;
        // (2, 2) is fully transparent, so white. (61, 2) is green at alpha 128 over white, 255 x
        // 127 / 255 = 127 in red and blue. (16, 36) is opaque blue.
        ExpectColour(decoded.Image, 2, 2, qRgb(255, 255, 255), 0);
        ExpectColour(decoded.Image, W - 3, 2, qRgb(127, 255, 127), 2);
        ExpectColour(decoded.Image, W / 4, 3 * H / 4, qRgb(0, 0, 255), 0);
    }
}

TEST_F(ImageDecoders, GifPictureSmallerThanItsScreenSitsOnWhite) {
    // A 16 x 8 picture, all index 2 (blue), placed at (10, 20) on a 40 x 30 screen, covering
    // columns 10 to 25 and rows 20 to 27.
    const std::vector<std::uint8_t> blue(16 * 8, 2);
    const std::string bytes =
        EncodeGif(16, 8, blue, {qRgb(0, 0, 0), qRgb(0, 0, 0), qRgb(0, 0, 255), qRgb(0, 0, 0)},
                  {.ScreenWidth = 40, .ScreenHeight = 30, .Left = 10, .Top = 20});
    const TDecodedImage decoded = Decode(bytes, TImageFileFormat::Gif);
    ASSERT_TRUE(decoded.Ok()) << decoded.Error;
    EXPECT_EQ(decoded.Image.size(), QSize(40, 30));
    // Screen outside the picture is white; (25, 27) is the picture's last pixel, and (26, 27) is
    // the first one past it.
    ExpectColour(decoded.Image, 0, 0, qRgb(255, 255, 255), 0);
    ExpectColour(decoded.Image, 10, 20, qRgb(0, 0, 255), 0);
    ExpectColour(decoded.Image, 25, 27, qRgb(0, 0, 255), 0);
    ExpectColour(decoded.Image, 26, 27, qRgb(255, 255, 255), 0);
}

TEST_F(ImageDecoders, BmpOneBitAndRunLengthPictures) {
    // 1 bit: a 10 x 2 picture, first row all 1, second row 0 then 1s.
    const std::string oneBit = BuildBmp(10, 2, {.Bits = 1, .Palette = {qRgb(0, 0, 0), qRgb(255, 255, 255)}},
                                        std::string("\x7F\xC0\0\0\xFF\xC0\0\0", 8));
    // A 10-pixel 1-bit row needs 2 bytes, padded to 4, so the two rows take 8 bytes and are stored
    // bottom-up.
    TDecodedImage decoded = Decode(oneBit, TImageFileFormat::Bmp);
    ASSERT_TRUE(decoded.Ok()) << decoded.Error;
    ExpectColour(decoded.Image, 0, 0, qRgb(255, 255, 255), 0);
    ExpectColour(decoded.Image, 0, 1, qRgb(0, 0, 0), 0);
    ExpectColour(decoded.Image, 9, 1, qRgb(255, 255, 255), 0);

    // RLE8, bottom row first: a run of 3 red, an absolute run red-blue-red,
    // end of line; a skip of 2 columns on the top row, 1 blue; end.
    const std::string rle8("\x03\x01\x00\x03\x01\x02\x01\x00\x00\x00"
                           "\x00\x02\x02\x00\x01\x02\x00\x01",
                           18);
    // Palette index 0 is the zero QRgb, yet the check at (0, 0) expects white, so skipped pixels
    // are not drawn from the palette.
    decoded = Decode(
        BuildBmp(6, 2, {.Bits = 8, .Compression = 1, .Palette = {0, qRgb(255, 0, 0), qRgb(0, 0, 255)}}, rle8),
        TImageFileFormat::Bmp);
    ASSERT_TRUE(decoded.Ok()) << decoded.Error;
    // The stream starts with the bottom row, which is image row 1 because the height is positive.
    ExpectColour(decoded.Image, 0, 1, qRgb(255, 0, 0), 0);
    ExpectColour(decoded.Image, 4, 1, qRgb(0, 0, 255), 0);
    ExpectColour(decoded.Image, 5, 1, qRgb(255, 0, 0), 0);
    ExpectColour(decoded.Image, 0, 0, qRgb(255, 255, 255), 0); // skipped
    ExpectColour(decoded.Image, 2, 0, qRgb(0, 0, 255), 0);

    // RLE4: a run of 5 alternating colours 1 and 2, then the end.
    decoded =
        Decode(BuildBmp(5, 1, {.Bits = 4, .Compression = 2, .Palette = {0, qRgb(255, 0, 0), qRgb(0, 0, 255)}},
                        std::string("\x05\x12\x00\x01", 4)),
               TImageFileFormat::Bmp);
    ASSERT_TRUE(decoded.Ok()) << decoded.Error;
    // The alternation puts colour 1 at the even columns and colour 2 at the odd ones: columns 0, 2
    // and 4 are red, and 1 and 3 are blue.
    ExpectColour(decoded.Image, 0, 0, qRgb(255, 0, 0), 0);
    ExpectColour(decoded.Image, 1, 0, qRgb(0, 0, 255), 0);
    ExpectColour(decoded.Image, 4, 0, qRgb(255, 0, 0), 0);
}

TEST_F(ImageDecoders, TruncatedFilesAreRefusedOrPartlyDecoded) {
    for (const TSample& sample : QuadrantSamples()) {
        SCOPED_TRACE(sample.Name);
        const std::string bytes = Make(sample);
        // Cuts fall inside the first bytes of each header, at quarters of the file, and one byte
        // short of the end.
        for (const std::size_t length :
             {std::size_t{1}, std::size_t{4}, std::size_t{13}, std::size_t{40}, bytes.size() / 4,
              bytes.size() / 2, bytes.size() * 3 / 4, bytes.size() - 1}) {
            SCOPED_TRACE(length);
            const TDecodedImage decoded = Decode(bytes.substr(0, length), sample.Format);
            ExpectCleanResult(decoded);
            // A partial decode still has the full picture size, and only JPEG must also report a
            // warning.
            if (decoded.Ok()) {
                EXPECT_EQ(decoded.Image.size(), QSize(W, H));
                // A cut JPEG is drawn as far as it goes, and says so.
                if (sample.Format == TImageFileFormat::Jpeg) {
                    EXPECT_FALSE(decoded.Warning.empty());
                }
            }
        }
    }
}

TEST_F(ImageDecoders, DamagedBytesNeverCrashAReader) {
    // A fixed seed makes every run damage the same bytes.
    std::mt19937 random(12);
    for (const TSample& sample : QuadrantSamples()) {
        SCOPED_TRACE(sample.Name);
        const std::string bytes = Make(sample);
        for (int round = 0; round < 150; ++round) {
            std::string damaged = bytes;
            // Each round overwrites 1 to 4 random positions of a fresh copy with random bytes; the
            // reader may refuse or decode, but within ExpectCleanResult.
            const int changes = 1 + static_cast<int>(random() % 4);
            for (int i = 0; i < changes; ++i)
                damaged[random() % damaged.size()] = static_cast<char>(random());
            ExpectCleanResult(Decode(damaged, sample.Format));
        }
    }
}

// Overwrites count bytes starting at `at`, most significant first; the caller keeps at + count
// inside the string.
void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * (count - 1 - i)));
}
// Least significant first, as BMP, GIF and little-endian TIFF store numbers.
void PutLittleEndian(std::string& bytes, std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The sample with its header claiming another size.
std::string Lying(TImageFileFormat format, std::string bytes, std::uint32_t width, std::uint32_t height) {
    switch (format) {
    case TImageFileFormat::Jpeg: {
        // SOF0 holds a 2-byte length and a 1-byte precision after the marker, so height is at +5
        // and width at +7.
        const std::size_t sof = bytes.find("\xFF\xC0");
        PutBigEndian(bytes, sof + 5, height, 2);
        PutBigEndian(bytes, sof + 7, width, 2);
        break;
    }
    case TImageFileFormat::Png: {
        // IHDR's width and height follow the 8-byte signature, the chunk length and the type, at
        // offsets 16 and 20.
        PutBigEndian(bytes, 16, width, 4);
        PutBigEndian(bytes, 20, height, 4);
        // The CRC covers the 4-byte type and the 13 data bytes from offset 12 and is stored right
        // after them at 29, so the false size passes the checksum.
        const auto crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
        PutBigEndian(bytes, 29, static_cast<std::uint32_t>(crc), 4);
        break;
    }
    case TImageFileFormat::Bmp:
        PutLittleEndian(bytes, 18, width, 4);
        PutLittleEndian(bytes, 22, height, 4);
        break;
    case TImageFileFormat::Gif:
        // Offset 6 holds the logical screen size after the six-byte signature. The image
        // descriptor starts with ',' and has its width at +5, after left and top.
        for (std::size_t at : {std::size_t{6}, bytes.find(',') + 5}) {
            PutLittleEndian(bytes, at, width, 2);
            PutLittleEndian(bytes, at + 2, height, 2);
        }
        break;
    case TImageFileFormat::Tiff:
        // Returns a fresh grey TIFF of 256 bytes claiming the size; the sample bytes are ignored,
        // which is why the TIFF sample below is empty.
        return BuildGreyTiff(width, height, std::string(256, '\x80'));
    default: { // a JPEG 2000 code stream's SIZ segment
        // SIZ begins with marker, length and capabilities, so Xsiz is at +6 and Ysiz at +10; with
        // the origin at 0, these are the width and height.
        const std::size_t siz = bytes.find("\xFF\x51");
        PutBigEndian(bytes, siz + 6, width, 4);
        PutBigEndian(bytes, siz + 10, height, 4);
        break;
    }
    }
    return bytes;
}

TEST_F(ImageDecoders, LyingSizesAreRefusedBeforeAnythingIsAllocated) {
    const QImage q = Quadrants(W, H);
    const std::vector<std::pair<TImageFileFormat, std::string>> samples{
        {TImageFileFormat::Jpeg, EncodeJpeg(q)},
        {TImageFileFormat::Png, EncodePng(q, false)},
        {TImageFileFormat::Bmp, EncodeBmp(q, 24, false)},
        {TImageFileFormat::Gif, EncodeGifQuadrants(W, H, false)},
        {TImageFileFormat::Tiff, ""},
        {TImageFileFormat::Jpeg2000, EncodeJpeg2000(scratch_ / "s.j2k", q, {.CodeStream = true})},
    };
    // Beyond the limits (the libraries may refuse first), and within them but
    // far more than the file can hold.
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes{
        {65535, 65535}, {20000, 20000}, {65535, 300}, {16000, 16000}, {5000, 5000}};
    for (const auto& [format, bytes] : samples)
        for (const auto& [width, height] : sizes) {
            SCOPED_TRACE(testing::Message() << static_cast<int>(format) << ": " << width << " x " << height);
            // Every false size must be refused with a message.
            const TDecodedImage decoded = Decode(Lying(format, bytes, width, height), format);
            ASSERT_FALSE(decoded.Ok());
            EXPECT_FALSE(decoded.Error.empty());
            // At 5000 x 5000, and at 16000 x 16000 outside JPEG 2000, the decoder's own check must
            // refuse first and say the file is too small for the size. Larger sizes may be stopped
            // by a library with another message, and TIFF's message isn't checked.
            const bool ownCheckFirst =
                format != TImageFileFormat::Tiff &&
                (width == 5000 || (width == 16000 && format != TImageFileFormat::Jpeg2000));
            if (ownCheckFirst) {
                EXPECT_NE(decoded.Error.find("too small"), std::string::npos) << decoded.Error;
            }
        }
}

TEST_F(ImageDecoders, JpegWithThousandsOfScansIsRefused) {
    // The three-component picture gets 570 scans: one DC scan and 189 AC scans per component.
    const TDecodedImage decoded =
        Decode(EncodeJpeg(Quadrants(W, H), {.ManyScans = true}), TImageFileFormat::Jpeg);
    EXPECT_FALSE(decoded.Ok());
    EXPECT_NE(decoded.Error.find("too many scans"), std::string::npos) << decoded.Error;
}

// Sets a field of a little-endian TIFF's first directory.
void PatchTiffField(std::string& bytes, std::uint16_t tag, std::uint32_t value) {
    // Reads count bytes little-endian, with the last byte highest.
    const auto read = [&bytes](std::size_t at, int count) {
        std::uint32_t v = 0;
        for (int i = count - 1; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    // The first directory's offset is at byte 4, and each 12-byte entry follows the directory's
    // 2-byte count.
    const std::size_t directory = read(4, 4);
    for (std::uint32_t i = 0; i < read(directory, 2); ++i) {
        const std::size_t entry = directory + 2 + 12 * i;
        if (read(entry, 2) == tag) {
            // Type 3 (SHORT) fields get 2 bytes and others 4, written into the entry's value
            // field; this suits single values kept in the entry.
            PutLittleEndian(bytes, entry + 8, value, read(entry + 2, 2) == 3 ? 2 : 4);
            return;
        }
    }
    // FAIL records the missing tag and returns from this function.
    FAIL() << "no field " << tag;
}

TEST_F(ImageDecoders, TiffLayoutsBeyondThePictureAreRefused) {
    const QImage q = Quadrants(W, H);
    // Each case gives the tag, the new value, whether the sample is tiled (the tile tags exist
    // only then), and the text the error must contain.
    const std::vector<std::tuple<const char*, std::uint16_t, std::uint32_t, bool, const char*>> cases{
        {"tile wider than the picture", TIFFTAG_TILEWIDTH, 4096, true, "tiles larger"},
        {"tile taller than the picture", TIFFTAG_TILELENGTH, 4096, true, "tiles larger"},
        {"hundreds of samples per pixel", TIFFTAG_SAMPLESPERPIXEL, 300, false, ""},
    };
    for (const auto& [name, tag, value, tiled, expected] : cases) {
        SCOPED_TRACE(name);
        // Left uncompressed, so the patched field is the only thing changed.
        std::string bytes = EncodeTiff(scratch_ / "t.tif", q, {.Lzw = false, .Tiled = tiled});
        PatchTiffField(bytes, tag, value);
        const TDecodedImage decoded = Decode(bytes, TImageFileFormat::Tiff);
        EXPECT_FALSE(decoded.Ok());
        // find of an empty string returns 0, so for the samples-per-pixel case only the refusal
        // itself is checked.
        EXPECT_NE(decoded.Error.find(expected), std::string::npos) << decoded.Error;
    }
}

TEST_F(ImageDecoders, BmpFieldsPointingOutsideTheFileAreRefused) {
    // The damage below uses the 8-bit BMP's header offsets: 10 pixel offset, 14 info header size,
    // 18 width, 22 height, 26 planes, 28 depth, 30 compression.
    const std::string good = EncodeBmp(Quadrants(W, H), 8, false);
    const std::vector<std::pair<const char*, std::function<void(std::string&)>>> cases{
        {"pixel offset past the end", [](std::string& b) { PutLittleEndian(b, 10, 0xFFFFFF00u, 4); }},
        {"header size past the end",
         [](std::string& b) {
             PutLittleEndian(b, 14, 124, 4);
             // Claims a 124-byte info header but cuts the whole file to 100 bytes.
             b.resize(100);
         }},
        {"rows cut short", [](std::string& b) { b.resize(b.size() - 1); }},
        {"negative width", [](std::string& b) { PutLittleEndian(b, 18, 0xFFFFFFF0u, 4); }},
        {"most negative height", [](std::string& b) { PutLittleEndian(b, 22, 0x80000000u, 4); }},
        {"zero planes", [](std::string& b) { PutLittleEndian(b, 26, 0, 2); }},
        {"odd depth", [](std::string& b) { PutLittleEndian(b, 28, 7, 2); }},
        {"unknown compression", [](std::string& b) { PutLittleEndian(b, 30, 9, 4); }},
        {"rle of the wrong depth", [](std::string& b) { PutLittleEndian(b, 30, 2, 4); }},
    };
    for (const auto& [name, damage] : cases) {
        SCOPED_TRACE(name);
        std::string bytes = good;
        damage(bytes);
        const TDecodedImage decoded = Decode(bytes, TImageFileFormat::Bmp);
        EXPECT_FALSE(decoded.Ok());
        EXPECT_FALSE(decoded.Error.empty());
    }
    // A palette index beyond the colours used draws black, not memory.
    std::string bytes = good;
    // Offset 46 is colours used. Setting it to 2 of the 4 palette entries puts yellow, index 3, in
    // the bottom right out of range.
    PutLittleEndian(bytes, 46, 2, 4);
    const TDecodedImage decoded = Decode(bytes, TImageFileFormat::Bmp);
    ASSERT_TRUE(decoded.Ok()) << decoded.Error;
    ExpectColour(decoded.Image, 3 * W / 4, 3 * H / 4, qRgb(0, 0, 0), 0);
}

TEST_F(ImageDecoders, FilesOfAnotherFormatAreRefused) {
    // Every sample read as each of the six formats other than its own must be refused with a
    // message; camera raw is never tried as the reader.
    std::vector<std::pair<TImageFileFormat, std::string>> files;
    for (const TSample& sample : QuadrantSamples())
        files.emplace_back(sample.Format, Make(sample));
    for (const TImageFileFormat as :
         {TImageFileFormat::Jpeg, TImageFileFormat::Png, TImageFileFormat::Bmp, TImageFileFormat::Gif,
          TImageFileFormat::Tiff, TImageFileFormat::Jpeg2000})
        for (const auto& [format, bytes] : files) {
            if (format == as)
                continue;
            SCOPED_TRACE(testing::Message()
                         << static_cast<int>(format) << " read as " << static_cast<int>(as));
            const TDecodedImage decoded = Decode(bytes, as);
            EXPECT_FALSE(decoded.Ok());
            EXPECT_FALSE(decoded.Error.empty());
        }
}

TEST_F(ImageDecoders, GarbageCameraRawFilesAreRefused) {
    std::mt19937 random(7);
    // Seed 7 gives the same 4096 noise bytes on every run.
    std::string noise(4096, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    // A valid little-endian TIFF header pointing at offset 8, so the noise is read as its
    // directory.
    const std::string tiffLike = std::string("II*\0\x08\0\0\0", 8) + noise;
    // Tries pure noise, the TIFF-like noise and the first 200 bytes of a JPEG.
    for (const std::string& bytes : {noise, tiffLike, EncodeJpeg(Quadrants(W, H)).substr(0, 200)}) {
        const TDecodedImage decoded = Decode(bytes, TImageFileFormat::CameraRaw);
        EXPECT_FALSE(decoded.Ok());
        EXPECT_FALSE(decoded.Error.empty());
    }
    testsupport::WriteFile(scratch_ / "photo.NEF", noise);
    // Decoding by path, with the format taken from the NEF extension, refuses the noise too.
    EXPECT_FALSE(DecodeImageFile((scratch_ / "photo.NEF").string()).Ok());
}

TEST_F(ImageDecoders, FilesThatCannotBeReadGiveTheReason) {
    for (const char* name : {"a.jpg", "a.png", "a.bmp", "a.gif", "a.tif", "a.jp2", "a.cr2"}) {
        // An empty file gets the same message whatever its extension, camera raw included.
        testsupport::WriteFile(scratch_ / name, "");
        EXPECT_EQ(DecodeImageFile((scratch_ / name).string()).Error, "file is empty") << name;
    }
    EXPECT_EQ(DecodeImageFile((scratch_ / "missing.png").string()).Error, "file not found");
    testsupport::WriteFile(scratch_ / "picture.txt", EncodePng(Quadrants(W, H), false));
    // A valid PNG named .txt is refused for its extension rather than read.
    EXPECT_EQ(DecodeImageFile((scratch_ / "picture.txt").string()).Error, "unknown picture file type");
    std::filesystem::create_directory(scratch_ / "folder.png");
    EXPECT_EQ(DecodeImageFile((scratch_ / "folder.png").string()).Error, "not a regular file");
    // The file is looked at before its name: whatever the name ends in, a
    // folder is no regular file and a missing file is not found.
    std::filesystem::create_directory(scratch_ / "folder");
    EXPECT_EQ(DecodeImageFile((scratch_ / "folder").string()).Error, "not a regular file");
    EXPECT_EQ(DecodeImageFile((scratch_ / "missing.jpg'").string()).Error, "file not found");
    EXPECT_EQ(DecodeImageFile((scratch_ / "missing.txt").string()).Error, "file not found");
    // A named pipe nobody writes to must not block the reader.
    ASSERT_EQ(mkfifo((scratch_ / "pipe.jpg").c_str(), 0600), 0);
    EXPECT_EQ(DecodeImageFile((scratch_ / "pipe.jpg").string()).Error, "not a regular file");
}

TEST_F(ImageDecoders, ReaderIsChosenByTheExtensionCaseFolded) {
    using F = TImageFileFormat;
    // Extensions are matched after lower-casing, on the last path component only, and only the
    // last dot counts. A dot in a folder name or a trailing dot gives nothing, and .jpg.txt counts
    // as .txt.
    const std::vector<std::pair<const char*, F>> cases{
        {"a.jpg", F::Jpeg},        {"A.JPEG", F::Jpeg},
        {"x.Jpe", F::Jpeg},        {"x.jfif", F::Jpeg},
        {"x.png", F::Png},         {"x.bmp", F::Bmp},
        {"x.DIB", F::Bmp},         {"x.gif", F::Gif},
        {"x.tif", F::Tiff},        {"x.TIFF", F::Tiff},
        {"x.jp2", F::Jpeg2000},    {"x.j2k", F::Jpeg2000},
        {"x.j2c", F::Jpeg2000},    {"x.jpc", F::Jpeg2000},
        {"x.NEF", F::CameraRaw},   {"x.cr2", F::CameraRaw},
        {"x.dng", F::CameraRaw},   {"x.orf", F::CameraRaw},
        {"x.raf", F::CameraRaw},   {"x.arw", F::CameraRaw},
        {"x.rw2", F::CameraRaw},   {"x.pef", F::CameraRaw},
        {"x.srw", F::CameraRaw},   {"x.x3f", F::CameraRaw},
        {"x.crw", F::CameraRaw},   {"photos.jpg/readme", F::Unknown},
        {"jpg", F::Unknown},       {"x.", F::Unknown},
        {"x.jpg.txt", F::Unknown}, {"/a/b.c/x.png", F::Png},
    };
    for (const auto& [path, format] : cases)
        EXPECT_EQ(ImageFileFormatOf(path), format) << path;
}

// A smooth picture, so that scaling compares like with like.
QImage Gradient(int width, int height) {
    // Red rises with x, green with y and blue with both; at 801 x 601, x = 400 gives red 400 x 255
    // / 801 = 127.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x + y) * 255 / (width + height)));
    return image;
}

TEST_F(ImageDecoders, JpegDecodesAtTheSmallestEighthThatKeepsTheAskedSize) {
    // Neither 801 nor 601 divides by 8, so every scaled size has to round up.
    const std::string bytes = EncodeJpeg(Gradient(801, 601), {.Quality = 95});
    const TDecodedImage full = Decode(bytes, TImageFileFormat::Jpeg);
    ASSERT_TRUE(full.Ok()) << full.Error;
    // Sizes are the picture scaled by n/8, rounded up: 1/8 is 101 x 76, 2/8 201 x 151, 4/8 401 x
    // 301, 5/8 501 x 376. The smallest n reaching both asked sides wins, so 102 wide skips 1/8 and
    // gets 2/8; a zero side asks for nothing, and an oversized request gets the whole.
    const std::vector<std::pair<QSize, QSize>> cases{
        {QSize(), QSize(801, 601)},         {QSize(100, 75), QSize(101, 76)},
        {QSize(101, 76), QSize(101, 76)},   {QSize(102, 10), QSize(201, 151)},
        {QSize(10, 77), QSize(201, 151)},   {QSize(0, 150), QSize(201, 151)},
        {QSize(400, 300), QSize(401, 301)}, {QSize(402, 1), QSize(501, 376)},
        {QSize(801, 601), QSize(801, 601)}, {QSize(2000, 2000), QSize(801, 601)},
    };
    for (const auto& [asked, expected] : cases) {
        SCOPED_TRACE(testing::Message() << asked.width() << " x " << asked.height());
        const TDecodedImage scaled = Decode(bytes, TImageFileFormat::Jpeg, asked);
        ASSERT_TRUE(scaled.Ok()) << scaled.Error;
        ASSERT_EQ(scaled.Image.size(), expected);
        // The reference is Qt's smooth scaling of the full decode. The checks allow a mean
        // difference of 2 per channel and at most 24 at any one pixel.
        const QImage reference = full.Image.scaled(expected, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                     .convertToFormat(QImage::Format_RGB888);
        std::int64_t total = 0;
        int worst = 0;
        for (int y = 0; y < expected.height(); ++y)
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb a = scaled.Image.pixel(x, y);
                const QRgb b = reference.pixel(x, y);
                for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
                    total += std::abs(d);
                    worst = std::max(worst, std::abs(d));
                }
            }
        EXPECT_LE(static_cast<double>(total) / (3.0 * expected.width() * expected.height()), 2.0);
        EXPECT_LE(worst, 24);
    }
}

// A JPEG asked for a part only gives at least that part, where it lies in the
// whole, with the pixels a whole decode has there; other formats give it all.
TEST_F(ImageDecoders, AJpegPartHasThePixelsOfTheWhole) {
    const QImage gradient = Gradient(801, 601);
    // All four kinds, CMYK and grey included, must give the same pixels in a part as in the whole.
    const std::pair<const char*, TJpegOptions> kinds[] = {
        {"baseline", {.Quality = 95}},
        {"progressive", {.Quality = 95, .Progressive = true}},
        {"cmyk", {.Quality = 95, .Cmyk = true}},
        {"grey", {.Quality = 95, .Grey = true}},
    };
    for (const auto& [kind, options] : kinds) {
        const std::string bytes = EncodeJpeg(gradient, options);
        // Each asked size first gives a whole picture at that scale: 801 x 601, 501 x 376 or 301 x
        // 226. That size then bounds the parts.
        for (const QSize asked : {QSize(), QSize(501, 376), QSize(301, 226)}) {
            const TDecodedImage whole = Decode(bytes, TImageFileFormat::Jpeg, asked);
            ASSERT_TRUE(whole.Ok()) << whole.Error;
            const QSize size = whole.Image.size();
            EXPECT_EQ(whole.FullSize, size);
            // Without a part, the decode covers the whole picture at offset (0, 0), and FullSize
            // equals the image size.
            EXPECT_EQ(whole.Offset, QPoint());
            const QRect parts[] = {
                QRect(QPoint(), size),                            // all of it
                QRect(0, 37, size.width(), size.height() - 74),   // rows cut above and below
                QRect(101, 0, size.width() - 230, size.height()), // columns cut on both sides
                QRect(250, 99, 17, 13),                           // a small piece inside
                QRect(size.width() - 1, size.height() - 1, 1, 1), // the last pixel
                QRect(-20, -20, 60, 60),                          // reaching past a corner
            };
            for (const QRect& part : parts) {
                SCOPED_TRACE(testing::Message()
                             << kind << " " << size.width() << " wide, part " << part.x() << "," << part.y()
                             << " " << part.width() << " x " << part.height());
                // The part is given in coordinates of the picture at the asked scale.
                const TDecodedImage piece =
                    DecodeImageBytes({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()},
                                     TImageFileFormat::Jpeg, asked, part);
                ASSERT_TRUE(piece.Ok()) << piece.Error;
                EXPECT_EQ(piece.FullSize, size);
                // The part is clipped to the picture first, so (-20, -20, 60, 60) becomes (0, 0,
                // 40, 40).
                const QRect wanted = part & QRect(QPoint(), size);
                const QRect got(piece.Offset, piece.Image.size());
                ASSERT_TRUE(got.contains(wanted));
                // Only what the part needs: its rows, and its columns widened to whole blocks.
                EXPECT_EQ(got.top(), wanted.top());
                EXPECT_EQ(got.bottom(), wanted.bottom());
                EXPECT_LE(got.width(), wanted.width() + 2 * 32);
                int worst = 0;
                // Only the wanted pixels are compared, each mapped into the piece by subtracting
                // the piece's offset.
                for (int y = wanted.top(); y <= wanted.bottom(); ++y)
                    for (int x = wanted.left(); x <= wanted.right(); ++x) {
                        const QRgb a = piece.Image.pixel(x - got.left(), y - got.top());
                        const QRgb b = whole.Image.pixel(x, y);
                        for (int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)})
                            worst = std::max(worst, std::abs(d));
                    }
                // A cut between blocks may smooth the colours at its edge a little differently.
                EXPECT_LE(worst, 3);
            }
        }
    }
    // A format that cannot leave anything out gives the whole picture.
    const std::string png = EncodePng(Gradient(80, 60), false);
    // PNG ignores the part and returns the whole picture at offset (0, 0).
    const TDecodedImage all =
        DecodeImageBytes({reinterpret_cast<const unsigned char*>(png.data()), png.size()},
                         TImageFileFormat::Png, {}, QRect(10, 10, 5, 5));
    ASSERT_TRUE(all.Ok()) << all.Error;
    EXPECT_EQ(all.Image.size(), QSize(80, 60));
    EXPECT_EQ(all.FullSize, QSize(80, 60));
    EXPECT_EQ(all.Offset, QPoint());
}

// Every reader reduces by a whole factor when asked for less, averaging blocks
// of pixels, and its header alone tells the size and what the decoding gives.
TEST_F(ImageDecoders, EveryFormatReducesToTheAskedSizeAndItsHeaderSaysSo) {
    // asked, factor: 64 x 48 by 4 is 16 x 12; by 3 is 22 x 16 (sides rounded up).
    const std::vector<std::pair<QSize, QSize>> cases{
        {QSize(), QSize(W, H)},        {QSize(16, 12), QSize(16, 12)}, {QSize(17, 1), QSize(22, 16)},
        {QSize(0, 12), QSize(16, 12)}, {QSize(200, 200), QSize(W, H)},
    };
    for (const TSample& sample : QuadrantSamples()) {
        SCOPED_TRACE(sample.Name);
        const std::string bytes = Make(sample);
        const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(bytes.data()),
                                                  bytes.size());
        for (const auto& [asked, expected] : cases) {
            SCOPED_TRACE(testing::Message() << asked.width() << " x " << asked.height());
            const TDecodedImage decoded = Decode(bytes, sample.Format, asked);
            ASSERT_TRUE(decoded.Ok()) << decoded.Error;
            // The probe reads only the header. For every format but camera raw it must report the
            // stored size and exactly the size the decode produced, and every format must give a
            // positive WorkingBytes.
            const TImageProbe probe = ProbeImageBytes(data, sample.Format, asked);
            if (sample.Format != TImageFileFormat::CameraRaw) {
                EXPECT_EQ(probe.Size, QSize(W, H));
                EXPECT_EQ(probe.DecodedSize, decoded.Image.size());
            }
            EXPECT_GT(probe.WorkingBytes, 0);
            if (sample.Format == TImageFileFormat::Jpeg)
                continue; // scaled in eighths, tested on its own
            ASSERT_EQ(decoded.Image.size(), expected);
            ASSERT_EQ(decoded.Image.format(), QImage::Format_RGB888);
            // Check points sit at quarters of the reduced size. At 22 x 16 they are (5, 4), (16,
            // 4), (5, 12) and (16, 12), away from the averaged edges at column 11 and row 8.
            const int w = expected.width(), h = expected.height();
            // Blocks wholly inside a quadrant keep its colour.
            for (const auto& [x, y] : {std::pair{w / 4, h / 4}, std::pair{3 * w / 4, h / 4},
                                       std::pair{w / 4, 3 * h / 4}, std::pair{3 * w / 4, 3 * h / 4}})
                ExpectColour(decoded.Image, x, y, QuadrantColour(w, h, x, y), sample.Tolerance + 2);
        }
    }
}

TEST_F(ImageDecoders, ReducedPixelsAreTheAverageOfTheirBlock) {
    // One-pixel black and white checks, and a last column and row of their own:
    // every 2 x 2 block is half white; the blocks on the edges average what
    // they hold (a white column, a black row).
    QImage checks(7, 5, QImage::Format_RGB888);
    // Reducing by 2 gives 4 x 3, with 7 and 5 halved and rounded up. Each inner 2 x 2 block is
    // half white, 127.5, checked as 128 within 1. The last column holds only white column 6, and
    // the last row only black row 4, except its white last pixel.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            checks.setPixel(x, y,
                            x == 6        ? qRgb(255, 255, 255)
                            : y == 4      ? qRgb(0, 0, 0)
                            : (x + y) % 2 ? qRgb(255, 255, 255)
                                          : qRgb(0, 0, 0));
    const std::string png = EncodePng(checks, false);
    const TDecodedImage reduced = Decode(png, TImageFileFormat::Png, QSize(4, 3));
    ASSERT_TRUE(reduced.Ok()) << reduced.Error;
    ASSERT_EQ(reduced.Image.size(), QSize(4, 3));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const int expected = x == 3 ? 255 : y == 2 ? 0 : 128;
            EXPECT_NEAR(qRed(reduced.Image.pixel(x, y)), expected, 1);
        }
}

TEST_F(ImageDecoders, ReductionFactorKeepsTheAskedSize) {
    struct TCase {
        std::int64_t width, height;
        QSize asked;
        int factor;
    };
    // 16000 / 7 is 2285.7, rounded up to 2286, which still covers 2126, while 8 would give 2000.
    // Sides of zero or less give 1. For 100 wide asked 34, 3 gives 34 but 4 gives 25. A huge
    // picture asked 1 x 1 stops at decode::MaxReduction.
    const TCase cases[] = {
        {16000, 16000, QSize(2126, 1417), 7}, // 2286 x 2286; by 8 would be 2000 wide
        {16000, 16000, QSize(), 1},           {16000, 16000, QSize(0, -3), 1},
        {100, 50, QSize(200, 10), 1},         {100, 50, QSize(1, 1), 50},
        {100, 50, QSize(34, 0), 3},           {1'000'000, 5000, QSize(1, 1), decode::MaxReduction},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(decode::ReductionFactor(c.width, c.height, c.asked), c.factor);
    }
}

TEST_F(ImageDecoders, ReadersRunOnManyThreadsAtOnce) {
    std::vector<std::pair<TSample, std::string>> samples;
    for (const TSample& sample : QuadrantSamples())
        samples.emplace_back(sample, Make(sample));
    std::vector<std::future<bool>> runs;
    // Eight threads run at once, so different formats are decoded at the same moment.
    for (int thread = 0; thread < 8; ++thread)
        runs.push_back(std::async(std::launch::async, [&samples, thread] {
            bool same = true;
            for (int round = 0; round < 3; ++round)
                for (std::size_t i = thread; i < samples.size() + thread; ++i) {
                    const auto& [sample, bytes] = samples[i % samples.size()];
                    const TDecodedImage decoded = Decode(bytes, sample.Format);
                    // Each decode must succeed at full size and match a second decode of the same
                    // bytes at (16, 12); a thread reports only whether all of its decodes did.
                    same = same && decoded.Ok() && decoded.Image.size() == QSize(W, H) &&
                           decoded.Image.pixel(W / 4, H / 4) ==
                               Decode(bytes, sample.Format).Image.pixel(W / 4, H / 4);
                }
            return same;
        }));
    // get waits for each thread to finish and returns its result.
    for (auto& run : runs)
        EXPECT_TRUE(run.get());
}

} // namespace
