/*
 * Checks TImageView's file loading and bitmap assignment against pictures built on the fly.
 * libjpeg writes one-colour JPEGs, QImage saves PNGs into a temporary folder, and two helpers
 * patch the header sizes to make oversized or broken files. Each test loads through LoadFromFile,
 * passing -1 to let the file name pick the reader or a TImageFileFormat value to force one. It
 * then reads the result back through IsEmpty, the size getters, GetLoadError and Bitmap.
 * ExpectColour also requires the RGB888 format, so every loaded picture is expected in that one
 * format.
 */
#include "platform/gui/ImageView.h"

#include "tests/support/TestSupport.h"

#include <QImage>
#include <cstdio>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <vector>
#include <zlib.h>

using platform::TImageView;

namespace {

// A JPEG of one colour, written with libjpeg.
std::string MakeJpeg(int width, int height, int components, const unsigned char* colour) {
    // With the standard error manager, a libjpeg failure exits the process instead of returning an
    // error to this helper.
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates and grows the buffer itself. After jpeg_finish_compress, buffer and
    // size hold the whole file, which is why the buffer is released with free further down.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    // One component is written as greyscale and any other count as RGB. colour must hold at least
    // `components` bytes.
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // Quality 100 keeps decoded colours close to the input so the tests can use small tolerances,
    // but JPEG is still lossy.
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // One row holds the colour repeated for each pixel, e.g. width 2 in RGB orange gives
    // 240,128,16,240,128,16. The same row is written for every scanline.
    std::vector<unsigned char> row(static_cast<size_t>(width * components));
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < components; ++c)
            row[static_cast<size_t>(x * components + c)] = colour[c];
    // next_scanline advances by one per jpeg_write_scanlines call, so the loop writes exactly
    // image_height rows.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The bytes are copied out before the buffer libjpeg allocated is freed.
    std::string bytes(reinterpret_cast<char*>(buffer), size);
    free(buffer);
    return bytes;
}

// Writes value into count bytes starting at `at`, most significant byte first. For example, value
// 65000 with count 2 writes 0xFD then 0xE8.
void PutBigEndian(std::string& bytes, size_t at, unsigned value, int count) {
    for (int i = 0; i < count; ++i)
        bytes[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * (count - 1 - i))) & 0xff);
}

// Claims a size in the frame header of a JPEG.
std::string WithJpegSize(std::string bytes, unsigned width, unsigned height) {
    // After the two marker bytes of the frame header come a two-byte length and a one-byte
    // precision, so the height sits at +5 and the width at +7.
    const size_t sof = bytes.find("\xff\xc0");
    PutBigEndian(bytes, sof + 5, height, 2);
    PutBigEndian(bytes, sof + 7, width, 2);
    return bytes;
}

// Claims a size in a PNG's header chunk, with a correct checksum.
std::string WithPngSize(std::string bytes, unsigned width, unsigned height) {
    // A PNG starts with an 8-byte signature, then the header chunk's 4-byte length and 4-byte type
    // at offset 12, then the width at 16 and the height at 20.
    PutBigEndian(bytes, 16, width, 4);
    PutBigEndian(bytes, 20, height, 4);
    // The checksum covers the chunk type and its 13 data bytes (4 + 13 = 17 bytes from offset 12)
    // and is stored right after them at 29. Rewriting it means only the size is implausible, not
    // the checksum.
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 12), 17);
    PutBigEndian(bytes, 29, static_cast<unsigned>(crc), 4);
    return bytes;
}

// A failed save is recorded as a test failure but the test continues. The returned bytes let a
// test reuse the file's contents.
std::string MakePng(const QImage& image, const std::filesystem::path& path) {
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
    return testsupport::ReadFile(path);
}

void ExpectColour(const TImageView& view, int r, int g, int b, int tolerance) {
    ASSERT_FALSE(view.IsEmpty());
    EXPECT_EQ(view.Bitmap().format(), QImage::Format_RGB888);
    // The centre pixel is inside any non-empty picture, e.g. 37 x 21 samples (18, 10).
    const QRgb pixel = view.Bitmap().pixel(view.GetImageWidth() / 2, view.GetImageHeight() / 2);
    EXPECT_NEAR(qRed(pixel), r, tolerance);
    EXPECT_NEAR(qGreen(pixel), g, tolerance);
    EXPECT_NEAR(qBlue(pixel), b, tolerance);
}

} // namespace

TEST(ImageView, ReadsJpegInColourAndGreyAsRgb) {
    testsupport::TempDir dir;
    const unsigned char orange[] = {240, 128, 16};
    const unsigned char grey[] = {90};
    testsupport::WriteFile(dir / "colour.JPG", MakeJpeg(37, 21, 3, orange));
    testsupport::WriteFile(dir / "grey.jpeg", MakeJpeg(8, 9, 1, grey));
    TImageView view;
    int changes = 0;
    // Each successful load must notify exactly once, so the two loads below give a count of 2.
    view.OnChange = [&](platform::TObject*) { ++changes; };
    ASSERT_TRUE(view.LoadFromFile((dir / "colour.JPG").string(), -1)) << view.GetLoadError();
    EXPECT_EQ(view.GetImageWidth(), 37);
    EXPECT_EQ(view.GetImageHeight(), 21);
    // A tolerance of 4 for colour and 2 for grey absorbs JPEG's loss even at quality 100.
    ExpectColour(view, 240, 128, 16, 4);
    ASSERT_TRUE(view.LoadFromFile((dir / "grey.jpeg").string(), -1));
    EXPECT_EQ(view.GetImageWidth(), 8);
    ExpectColour(view, 90, 90, 90, 2);
    EXPECT_EQ(changes, 2);
}

TEST(ImageView, ReadsPngWithTransparencyOnWhite) {
    testsupport::TempDir dir;
    QImage image(10, 6, QImage::Format_ARGB32);
    // Fully transparent blue must come out as pure white with tolerance 0, so the expected result
    // is the picture composited over white, not its colour channels alone.
    image.fill(qRgba(0, 0, 255, 0)); // fully transparent
    MakePng(image, dir / "clear.png");
    image.fill(qRgba(200, 10, 30, 255));
    MakePng(image, dir / "red.png");
    // A 16-bit grey of 128 narrowed to 8 bits may land one step off, hence tolerance 1.
    QImage grey(5, 5, QImage::Format_Grayscale16);
    grey.fill(QColor(128, 128, 128));
    MakePng(grey, dir / "grey16.png");

    TImageView view;
    ASSERT_TRUE(view.LoadFromFile((dir / "clear.png").string(), -1)) << view.GetLoadError();
    ExpectColour(view, 255, 255, 255, 0);
    ASSERT_TRUE(view.LoadFromFile((dir / "red.png").string(), -1));
    EXPECT_EQ(view.GetImageWidth(), 10);
    EXPECT_EQ(view.GetImageHeight(), 6);
    ExpectColour(view, 200, 10, 30, 0);
    ASSERT_TRUE(view.LoadFromFile((dir / "grey16.png").string(), -1));
    ExpectColour(view, 128, 128, 128, 1);
}

TEST(ImageView, UnreadableFilesLeaveTheViewEmpty) {
    testsupport::TempDir dir;
    const unsigned char white[] = {255, 255, 255};
    const std::string jpeg = MakeJpeg(16, 16, 3, white);
    QImage small(4, 4, QImage::Format_RGB32);
    small.fill(Qt::green);
    const std::string png = MakePng(small, dir / "small.png");

    struct Case {
        const char* name;
        std::string bytes;
    };
    // The huge cases claim 65000 x 65000 = 4,225,000,000 and 20000 x 20000 = 400,000,000 pixels,
    // both above 256 megapixels (268,435,456). The badcrc case overwrites the header chunk's
    // checksum at bytes 29 to 32.
    const Case cases[] = {
        {"empty.jpg", ""},
        {"garbage.jpg", "this is not a picture at all"},
        {"cut.jpg", jpeg.substr(0, 40)},                // ends inside the headers
        {"huge.jpg", WithJpegSize(jpeg, 65000, 65000)}, // over 256 megapixels
        {"garbage.png", "\x89PNG\r\n\x1a\nnonsense"},
        {"cut.png", png.substr(0, 30)},
        {"huge.png", WithPngSize(png, 20000, 20000)}, // over 256 megapixels
        {"badcrc.png", png.substr(0, 29) + "XXXX" + png.substr(33)},
        {"png-named.jpg", png}, // the reader goes by the name
        {"picture.txt", jpeg},  // no reader for the name
    };
    TImageView view;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::WriteFile(dir / c.name, c.bytes);
        // Loading a good picture first makes each case prove that a failed load empties the view
        // and sets an error text, rather than keeping the previous picture.
        ASSERT_TRUE(view.LoadFromFile((dir / "small.png").string(), -1));
        EXPECT_FALSE(view.LoadFromFile((dir / c.name).string(), -1));
        EXPECT_TRUE(view.IsEmpty());
        EXPECT_EQ(view.GetImageWidth(), 0);
        EXPECT_FALSE(view.GetLoadError().empty());
    }
    // A path that does not exist also fails and leaves the view empty.
    EXPECT_FALSE(view.LoadFromFile((dir / "missing.jpg").string(), -1));
    EXPECT_TRUE(view.IsEmpty());
}

// The file stops 20 bytes after the start-of-scan marker, so the headers are complete but the
// pixel data is short. The load must still succeed with the full 64-pixel width.
TEST(ImageView, JpegCutInsideThePixelsStillShowsWhatArrived) {
    testsupport::TempDir dir;
    const unsigned char grey[] = {128, 128, 128};
    const std::string jpeg = MakeJpeg(64, 64, 3, grey);
    const size_t scan = jpeg.find("\xff\xda");
    ASSERT_NE(scan, std::string::npos);
    testsupport::WriteFile(dir / "cut.jpg", jpeg.substr(0, scan + 20));
    TImageView view;
    EXPECT_TRUE(view.LoadFromFile((dir / "cut.jpg").string(), -1));
    EXPECT_EQ(view.GetImageWidth(), 64);
}

// The format argument replaces the extension's choice: .dat is read as JPEG when asked, and
// forcing the PNG reader on the same JPEG bytes fails.
TEST(ImageView, AnExplicitFormatOverridesTheExtension) {
    testsupport::TempDir dir;
    const unsigned char blue[] = {0, 0, 255};
    testsupport::WriteFile(dir / "photo.dat", MakeJpeg(4, 4, 3, blue));
    TImageView view;
    EXPECT_TRUE(
        view.LoadFromFile((dir / "photo.dat").string(), static_cast<int>(platform::TImageFileFormat::Jpeg)));
    EXPECT_FALSE(
        view.LoadFromFile((dir / "photo.dat").string(), static_cast<int>(platform::TImageFileFormat::Png)));
}

// Assigning converts ARGB32 to RGB888. Assigning a's bitmap to b shares one pixel buffer through
// QImage's implicit sharing, and clearing b must leave a's picture in place.
TEST(ImageView, AssignedPicturesBecomeRgbAndShareThePixels) {
    QImage argb(3, 2, QImage::Format_ARGB32);
    argb.fill(qRgb(1, 2, 3));
    TImageView a, b;
    a.AssignBitmap(argb);
    EXPECT_EQ(a.Bitmap().format(), QImage::Format_RGB888);
    b.AssignBitmap(a.Bitmap());
    // Equal constBits means no pixel copy was made when b took a's bitmap.
    EXPECT_EQ(a.Bitmap().constBits(), b.Bitmap().constBits());
    b.Clear();
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_FALSE(a.IsEmpty());
}
