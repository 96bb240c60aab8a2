// Files that claim far more than their bytes account for: the readers refuse
// them from the header, before a library allocates for the claim, and read
// what they take a band of rows at a time.

#include "platform/gui/ImageDecoders.h"

#include "ImageDecodersSamples.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <tiffio.h>
#include <zlib.h>

using namespace platform;
using namespace imagesamples;
using testsupport::Repeated;

namespace {

TDecodedImage Decode(const std::string& bytes, TImageFileFormat format, QSize minimumSize = {}) {
    return DecodeImageBytes({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, format,
                            minimumSize);
}

void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int count) {
    for (int i = count - 1; i >= 0; --i, value >>= 8)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(value & 0xFF);
}

// The fields of a code stream's size marker (SIZ), by offset from its marker.
struct TSizPatch {
    std::size_t Offset;
    std::uint32_t Value;
    int Bytes;
};
constexpr std::size_t Xsiz = 6, Ysiz = 10, XTsiz = 22, YTsiz = 26, Csiz = 38;

std::string Patched(std::string bytes, std::initializer_list<TSizPatch> patches) {
    const std::size_t siz = bytes.find(std::string("\xFF\x4F\xFF\x51", 4)) + 2;
    for (const TSizPatch& patch : patches)
        PutBigEndian(bytes, siz + patch.Offset, patch.Value, patch.Bytes);
    return bytes;
}

// Pads a file to a length (zero bytes after the end of a code stream are ignored).
std::string PaddedTo(std::string bytes, std::size_t length) {
    bytes.resize(std::max(bytes.size(), length), '\0');
    return bytes;
}

// A JPEG segment: its marker, its length and its data.
std::string Segment(unsigned char marker, const std::string& data) {
    const std::size_t length = data.size() + 2;
    return std::string{'\xFF', static_cast<char>(marker), static_cast<char>(length >> 8),
                       static_cast<char>(length & 0xFF)} +
           data;
}

std::string InsertedAt(const std::string& file, std::size_t at, const std::string& bytes) {
    return file.substr(0, at) + bytes + file.substr(at);
}

// How much of a picture file the card maker reads to learn its size and orientation.
constexpr std::size_t HeaderBytes = std::size_t{1} << 20;

} // namespace

TEST(HostilePictures, Jpeg2000ClaimsBeyondTheFileAreRefusedBeforeDecoding) {
    testsupport::TempDir scratch;
    const QImage q = Quadrants(64, 48);
    for (const bool codeStream : {true, false}) {
        const std::string file = EncodeJpeg2000(scratch / "q.j2k", q, {.CodeStream = codeStream});
        struct TCase {
            const char* name;
            std::string bytes;
            const char* error;
        };
        const TCase cases[] = {
            // 16,384 components took OpenJPEG past 4 GB while it read the header.
            {"16384 components", PaddedTo(Patched(file, {{Csiz, 16384, 2}}), 62'000), "colour components"},
            {"5 components", Patched(file, {{Csiz, 5, 2}}), "colour components"},
            // 1 x 1 tiles: 3,072 of them on 64 x 48 pixels.
            {"tiles of one pixel", Patched(file, {{XTsiz, 1, 4}, {YTsiz, 1, 4}}), "picture's size"},
            // 4096 x 4096 in 32 x 32 tiles is a fair layout, but 16,384 tiles
            // need more than 13 KB (790 MB of OpenJPEG's bookkeeping).
            {"16384 tiles in 13 KB",
             PaddedTo(Patched(file, {{Xsiz, 4096, 4}, {Ysiz, 4096, 4}, {XTsiz, 32, 4}, {YTsiz, 32, 4}}),
                      13'000),
             "file holds"},
            {"tile size 0", Patched(file, {{XTsiz, 0, 4}}), "tile layout"},
            {"cut inside the size marker", file.substr(0, file.find(std::string("\xFF\x51", 2)) + 20), ""},
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << (codeStream ? "j2k " : "jp2 ") << c.name);
            const TDecodedImage decoded = Decode(c.bytes, TImageFileFormat::Jpeg2000);
            ASSERT_FALSE(decoded.Ok());
            EXPECT_NE(decoded.Error.find(c.error), std::string::npos) << decoded.Error;
        }
    }
}

// A one-strip deflate TIFF of width x height grey pixels whose strip holds the
// first rows only, coded for real; the file claims the rest.
std::string DeflateTiffWithRows(std::uint32_t width, std::uint32_t height, std::uint32_t rowsCoded,
                                std::uint16_t bits) {
    const std::string raw(static_cast<std::size_t>(width) * bits / 8 * rowsCoded, '\x5A');
    uLongf length = compressBound(static_cast<uLong>(raw.size()));
    std::string coded(length, '\0');
    compress2(reinterpret_cast<Bytef*>(coded.data()), &length, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    coded.resize(length);
    return BuildGreyTiff(width, height, coded, COMPRESSION_ADOBE_DEFLATE, bits);
}

TEST(HostilePictures, TiffSizeIsWeighedAgainstTheFilesCoding) {
    struct TCase {
        const char* name;
        std::string bytes;
        bool refused;
    };
    const TCase cases[] = {
        // 4.8 KB claiming 16000 x 16000: deflate gives back at most 1032 bytes a byte.
        {"deflate grey 16000 x 16000 in 4.8 KB", PaddedTo(DeflateTiffWithRows(16000, 16000, 8, 8), 4'800),
         true},
        {"deflate 1-bit 16000 x 16000 in 4.8 KB", PaddedTo(DeflateTiffWithRows(16000, 16000, 8, 1), 4'800),
         true},
        // The same rows uncompressed could not hold even the picture's first part.
        {"uncompressed 5000 x 5000 in 64 KB", BuildGreyTiff(5000, 5000, std::string(65'536, '\x80')), true},
        // Within what deflate can do: read, and refused only where the rows end.
        {"deflate grey 5000 x 5000 in 30 KB", PaddedTo(DeflateTiffWithRows(5000, 5000, 16, 8), 30'000), true},
        {"deflate grey 600 x 400, all rows", DeflateTiffWithRows(600, 400, 400, 8), false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TDecodedImage decoded = Decode(c.bytes, TImageFileFormat::Tiff);
        EXPECT_EQ(decoded.Ok(), !c.refused) << decoded.Error;
        if (!c.refused) {
            ASSERT_EQ(decoded.Image.size(), QSize(600, 400));
            EXPECT_EQ(decoded.Image.pixel(599, 399), qRgb(0x5A, 0x5A, 0x5A));
        }
    }
}

TEST(HostilePictures, TiffRowsComeUprightWhicheverWayTheFileStoresThem) {
    testsupport::TempDir scratch;
    const QImage q = Quadrants(64, 48);
    struct TCase {
        std::uint16_t orientation;
        bool flipped, mirrored;
    };
    const TCase cases[] = {
        {ORIENTATION_TOPLEFT, false, false},
        {ORIENTATION_TOPRIGHT, false, true},
        {ORIENTATION_BOTRIGHT, true, true},
        {ORIENTATION_BOTLEFT, true, false},
    };
    for (const TCase& c : cases)
        for (const bool tiled : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "orientation " << c.orientation << (tiled ? " tiled" : " strips"));
            testsupport::WriteFile(
                scratch / "turned.tif",
                EncodeTiff(scratch / "o.tif", q, {.Tiled = tiled, .Orientation = c.orientation}));
            const TDecodedImage decoded = DecodeImageFile((scratch / "turned.tif").string());
            ASSERT_TRUE(decoded.Ok()) << decoded.Error;
            for (const auto& [x, y] :
                 {std::pair{8, 8}, std::pair{56, 8}, std::pair{8, 40}, std::pair{56, 40}}) {
                const int sx = c.mirrored ? 63 - x : x;
                const int sy = c.flipped ? 47 - y : y;
                EXPECT_EQ(decoded.Image.pixel(x, y), QuadrantColour(64, 48, sx, sy)) << x << "," << y;
            }
        }
}

// libjpeg's list of kept segments grew by a walk to its end, so 200,000 empty
// APP1 segments (800 KB) took a minute and a half to read and froze the window
// meanwhile. Read in time with the file's length they take milliseconds.
TEST(HostilePictures, ThousandsOfApp1SegmentsAreReadInTimeWithTheFile) {
    constexpr double MostCpuSeconds = 0.5;
    const QImage q = Quadrants(64, 48);
    // A picture of noise whose scan runs past the first MiB after 800 KB of segments.
    QImage noise(640, 480, QImage::Format_RGB888);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width() * 3; ++x)
            noise.scanLine(y)[x] = static_cast<unsigned char>(random());

    const std::string exif6 = Segment(0xE1, ExifSegment(6));
    const std::string tagged = EncodeJpeg(q, {.App1 = ExifSegment(6)});
    const std::size_t afterStart = 2, afterExif = 2 + exif6.size();
    const std::string empties = Repeated(Segment(0xE1, ""), 200'000);
    // Cut short of the EXIF name: passed by like any other APP1 segment.
    const std::string nearlyExif = Repeated(Segment(0xE1, std::string("Exif\0", 5)), 100'000);
    const std::string progressive = EncodeJpeg(q, {.Progressive = true});
    const std::size_t secondScan = progressive.find("\xFF\xDA", progressive.find("\xFF\xDA") + 2);
    const std::string beyondHeader =
        InsertedAt(EncodeJpeg(noise, {.Quality = 95, .App1 = ExifSegment(6)}), afterStart, empties);
    ASSERT_GT(beyondHeader.size(), HeaderBytes);
    struct TCase {
        const char* name;
        std::string bytes;
        QSize size;
        int orientation;
    };
    const TCase cases[] = {
        {"200,000 empty APP1 segments, then the EXIF one", InsertedAt(tagged, afterStart, empties), q.size(),
         6},
        {"100,000 APP1 segments nearly named Exif, then the EXIF one",
         InsertedAt(tagged, afterStart, nearlyExif), q.size(), 6},
        {"the first EXIF segment, then 200,000 empty ones and another EXIF segment",
         InsertedAt(tagged, afterExif, empties + Segment(0xE1, ExifSegment(8))), q.size(), 6},
        {"200,000 empty APP1 segments and no EXIF one", InsertedAt(EncodeJpeg(q), afterStart, empties),
         q.size(), 1},
        {"the EXIF segment after 200,000 empty ones, the scan beyond the first MiB", beyondHeader,
         noise.size(), 6},
        // Only segments before the picture's first scan say how it stands.
        {"200,000 empty APP1 segments and an EXIF one between two scans",
         InsertedAt(progressive, secondScan, empties + exif6), q.size(), 1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::span<const unsigned char> bytes{reinterpret_cast<const unsigned char*>(c.bytes.data()),
                                                   c.bytes.size()};
        double start = testsupport::ProcessCpuSeconds();
        const TImageProbe probe =
            ProbeImageBytes(bytes.first(std::min(bytes.size(), HeaderBytes)), TImageFileFormat::Jpeg);
        EXPECT_LT(testsupport::ProcessCpuSeconds() - start, MostCpuSeconds) << "header";
        EXPECT_EQ(probe.Size, c.size);
        EXPECT_EQ(probe.Orientation, c.orientation);

        start = testsupport::ProcessCpuSeconds();
        const TDecodedImage decoded = DecodeImageBytes(bytes, TImageFileFormat::Jpeg);
        EXPECT_LT(testsupport::ProcessCpuSeconds() - start, MostCpuSeconds) << "picture";
        ASSERT_TRUE(decoded.Ok()) << decoded.Error;
        EXPECT_TRUE(decoded.Warning.empty()) << decoded.Warning;
        EXPECT_EQ(decoded.Image.size(), c.size);
        EXPECT_EQ(decoded.Orientation, c.orientation);
    }
}

// A file cut anywhere in or after its APP1 segments, whose lengths then run
// past the end: read or refused, and never a byte beyond the file.
TEST(HostilePictures, AJpegCutInItsApp1SegmentsIsReadOrRefused) {
    const QImage q = Quadrants(64, 48);
    const std::string xmp = Segment(0xE1, std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 34));
    const std::string file = InsertedAt(EncodeJpeg(q, {.App1 = ExifSegment(6)}), 2, xmp);
    const std::size_t scan = file.find("\xFF\xDA");
    int read = 0;
    for (std::size_t length = 0; length <= scan + 40; ++length) {
        SCOPED_TRACE(testing::Message() << length << " bytes");
        // A copy of its own, so that the sanitizer sees a read past the end.
        const std::vector<unsigned char> cut(file.begin(),
                                             file.begin() + static_cast<std::ptrdiff_t>(length));
        const TImageProbe probe = ProbeImageBytes(cut, TImageFileFormat::Jpeg);
        const TDecodedImage decoded = DecodeImageBytes(cut, TImageFileFormat::Jpeg);
        if (length <= scan) { // no scan to draw
            EXPECT_FALSE(decoded.Ok());
            EXPECT_FALSE(probe.Ok());
        }
        if (decoded.Ok()) {
            ++read;
            EXPECT_EQ(decoded.Orientation, 6);
        }
        if (probe.Ok()) {
            EXPECT_EQ(probe.Orientation, 6);
        }
    }
    EXPECT_GT(read, 0); // some cuts inside the scan are drawn as far as they go
}
