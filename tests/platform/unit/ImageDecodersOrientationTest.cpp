// Pictures stand as their files say: the orientation tag of a JPEG's EXIF
// segment and of a TIFF, all eight values, turned exactly as the standard
// words them; a part of a turned picture found in the picture as stored; and
// EXIF segments that lie about their offsets and counts read as "upright".

#include "platform/gui/DecodeFormats.h"
#include "platform/gui/ImageDecoders.h"
#include "platform/gui/ImageView.h"

#include "ImageDecodersSamples.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <tiffio.h>

using namespace platform;
using namespace imagesamples;

namespace {

// The span borrows the string's buffer without copying, so the string must outlive each use; a
// temporary such as good.substr(0, length) lives until the end of the full expression that reads
// the span.
std::span<const unsigned char> Bytes(const std::string& bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
}

// Every pixel different, so that any turn or mirror the wrong way shows.
QImage Distinct(int width, int height) {
    // Red is x * 20 and green is y * 20, so they stay below 256 only while width and height are at
    // most 13 (12 * 20 = 240); the tests use 7 x 5 and 11 x 8, where red and green alone tell
    // every pixel apart.
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(x * 20, y * 20, (x * 7 + y * 13) % 256));
    return image;
}

// Asks TurnedPart for the whole turned picture: the held image is the entire stored picture at
// offset (0, 0), and the part is the full rectangle of turn.Turned(stored.size()).
QImage Whole(const QImage& stored, TImageTurn turn, QImage::Format format = QImage::Format_RGB888) {
    return TurnedPart(stored, {}, stored.size(), turn, QRect(QPoint(), turn.Turned(stored.size())), format);
}

// The middle of each quadrant of a picture as seen, and the quadrant colour there.
void ExpectSeenQuadrants(const QImage& image, QSize seen) {
    // ASSERT_EQ in a void helper returns only from this helper on failure, so the pixel checks
    // below never index outside a wrongly sized image.
    ASSERT_EQ(image.size(), seen);
    const int w = seen.width(), h = seen.height();
    for (const auto& [x, y] : {std::pair{w / 4, h / 4}, std::pair{3 * w / 4, h / 4},
                               std::pair{w / 4, 3 * h / 4}, std::pair{3 * w / 4, 3 * h / 4}}) {
        // A tolerance of 40 per channel allows for lossy JPEG coding; sampling quadrant middles
        // keeps the checks away from the edges where colours blur.
        const QRgb got = image.pixel(x, y), want = QuadrantColour(w, h, x, y);
        EXPECT_TRUE(std::abs(qRed(got) - qRed(want)) < 40 && std::abs(qGreen(got) - qGreen(want)) < 40 &&
                    std::abs(qBlue(got) - qBlue(want)) < 40)
            << "at " << x << "," << y << ": " << std::hex << got << " for " << want;
    }
}

} // namespace

// SeenWithOrientation is the reference for each tag; the turned result must match it whether
// TurnedPart writes 24-bit or 32-bit output and whether it reads from a 24-bit or a 32-bit source.
TEST(ImageTurn, EveryTagAndEveryTwoInARowTurnAsTheStandardWordsThem) {
    const QImage stored = Distinct(7, 5);
    for (int tag = 1; tag <= 8; ++tag) {
        SCOPED_TRACE(testing::Message() << "orientation " << tag);
        const TImageTurn turn = TImageTurn::FromOrientation(tag);
        const QImage seen = SeenWithOrientation(stored, tag);
        EXPECT_EQ(Whole(stored, turn), seen);
        EXPECT_EQ(Whole(stored, turn, QImage::Format_RGB32), seen.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(Whole(stored.convertToFormat(QImage::Format_RGB32), turn), seen); // from 32 bits
        EXPECT_EQ(turn.Turned(stored.size()), seen.size());
        // StoredForOrientation must undo SeenWithOrientation exactly, because the JPEG and TIFF
        // tests below build their stored files with it.
        EXPECT_EQ(StoredForOrientation(seen, tag), stored);
        // The card's quarter turn after the file's own, in one.
        EXPECT_EQ(Whole(stored, turn.Then(TImageTurn::QuarterLeft())), TurnQuarterLeft(seen));
        // Then composes two turns into one; all 64 pairs of tags must equal applying the second
        // tag to the already-turned picture.
        for (int next = 1; next <= 8; ++next)
            EXPECT_EQ(Whole(stored, turn.Then(TImageTurn::FromOrientation(next))),
                      SeenWithOrientation(seen, next))
                << "then " << next;
    }
    // Only tags 1 to 8 name a turn; 0, 9, -1 and 65535 (the largest value a SHORT can hold) each
    // give a none turn.
    for (const int bad : {0, 9, -1, 65535})
        EXPECT_TRUE(TImageTurn::FromOrientation(bad).IsNone()) << bad;
    // The program's quarter turn: the top row becomes the left column, read from the bottom up.
    EXPECT_EQ(TurnQuarterLeft(stored).pixel(0, 6), stored.pixel(0, 0));
    EXPECT_EQ(TurnQuarterLeft(stored).pixel(4, 0), stored.pixel(6, 4));
}

TEST(ImageTurn, APartOfTheTurnedPictureIsMadeFromThePictureAsStoredThere) {
    const QImage stored = Distinct(11, 8);
    const QRect parts[] = {{0, 0, 1, 1}, {2, 1, 4, 3}, {1, 0, 3, 8}, {5, 5, 3, 3}};
    for (int tag = 1; tag <= 8; ++tag) {
        const TImageTurn turn = TImageTurn::FromOrientation(tag);
        const QImage seen = Whole(stored, turn);
        for (const QRect& part : parts) {
            SCOPED_TRACE(testing::Message() << "orientation " << tag << ", part " << part.x() << ","
                                            << part.y() << " " << part.width() << "x" << part.height());
            // The size of the turned picture depends on the tag, so a part is skipped for a tag
            // whose seen picture cannot contain it.
            if (!seen.rect().contains(part))
                continue;
            // Only the stored pixels the part shows, as a reader decoding a part gives them.
            const QRect storedPart = turn.StoredPart(part, stored.size());
            const QImage held = stored.copy(storedPart);
            EXPECT_EQ(
                TurnedPart(held, storedPart.topLeft(), stored.size(), turn, part, QImage::Format_RGB888),
                seen.copy(part));
            // One pixel less is not enough.
            EXPECT_TRUE(TurnedPart(held.copy(0, 0, held.width(), held.height() - 1), storedPart.topLeft(),
                                   stored.size(), turn, part, QImage::Format_RGB888)
                            .isNull());
        }
    }
}

TEST(ImageOrientation, JpegTagsInEitherByteOrderStandThePictureUpright) {
    testsupport::TempDir dir;
    const QImage seen = Quadrants(64, 48);
    for (const bool bigEndian : {false, true})
        for (int tag = 1; tag <= 8; ++tag) {
            SCOPED_TRACE(testing::Message()
                         << "orientation " << tag << (bigEndian ? " big" : " little") << "-endian");
            const QImage stored = StoredForOrientation(seen, tag);
            const std::string jpeg = EncodeJpeg(stored, {.Quality = 95, .App1 = ExifSegment(tag, bigEndian)});
            const TDecodedImage asStored = DecodeImageBytes(Bytes(jpeg), TImageFileFormat::Jpeg);
            ASSERT_TRUE(asStored.Ok()) << asStored.Error;
            EXPECT_EQ(asStored.Orientation, tag);
            EXPECT_EQ(asStored.Image.size(), stored.size());
            // The probe is given a minimum size of 16 x 16 and must still report the tag and the
            // stored size, not the upright size.
            const TImageProbe probe = ProbeImageBytes(Bytes(jpeg), TImageFileFormat::Jpeg, {16, 16});
            EXPECT_EQ(probe.Orientation, tag);
            EXPECT_EQ(probe.Size, stored.size());

            const std::string path = (dir / "photo.jpg").string();
            testsupport::WriteFile(path, jpeg);
            // Decoding from a file turns the picture upright: the orientation comes back as 1 and
            // FullSize is the seen size, not the stored size.
            const TDecodedImage upright = DecodeImageFile(path);
            ASSERT_TRUE(upright.Ok()) << upright.Error;
            EXPECT_EQ(upright.Orientation, 1);
            EXPECT_EQ(upright.FullSize, seen.size());
            ExpectSeenQuadrants(upright.Image, seen.size());
            // The view must come out upright both when loaded with -1 and when loaded with the
            // JPEG format's number.
            TImageView view;
            ASSERT_TRUE(view.LoadFromFile(path, -1)) << view.GetLoadError();
            ExpectSeenQuadrants(view.Bitmap(), seen.size());
            ASSERT_TRUE(view.LoadFromFile(path, static_cast<int>(TImageFileFormat::Jpeg)));
            ExpectSeenQuadrants(view.Bitmap(), seen.size());
        }
}

TEST(ImageOrientation, TiffTagsStandThePictureUprightInStripsAndTiles) {
    testsupport::TempDir dir;
    const QImage seen = Quadrants(64, 48);
    for (const bool tiled : {false, true})
        for (int tag = 1; tag <= 8; ++tag) {
            SCOPED_TRACE(testing::Message() << "orientation " << tag << (tiled ? " tiled" : " strips"));
            const QImage stored = StoredForOrientation(seen, tag);
            const std::string tiff = EncodeTiff(
                dir / "o.tif", stored, {.Tiled = tiled, .Orientation = static_cast<std::uint16_t>(tag)});
            const TDecodedImage asStored = DecodeImageBytes(Bytes(tiff), TImageFileFormat::Tiff);
            ASSERT_TRUE(asStored.Ok()) << asStored.Error;
            EXPECT_EQ(asStored.Orientation, tag);
            EXPECT_EQ(asStored.Image, stored); // lossless: the rows as the file holds them
            EXPECT_EQ(ProbeImageBytes(Bytes(tiff), TImageFileFormat::Tiff).Orientation, tag);
            const std::string path = (dir / "picture.tif").string();
            testsupport::WriteFile(path, tiff);
            const TDecodedImage upright = DecodeImageFile(path);
            ASSERT_TRUE(upright.Ok()) << upright.Error;
            // TIFF coding is lossless, so after turning, the picture must equal the seen picture
            // converted to RGB888 pixel for pixel.
            EXPECT_EQ(upright.Image, seen.convertToFormat(QImage::Format_RGB888));
        }
}

TEST(ImageOrientation, ExifThatCannotBeTrustedMeansUpright) {
    const std::string good = ExifSegment(6);
    // Copies the good segment and overwrites consecutive bytes from `at`, one for each value
    // given.
    const auto changed = [&good](std::size_t at, std::initializer_list<int> bytes) {
        std::string s = good;
        for (int b : bytes)
            s[at++] = static_cast<char>(b);
        return s;
    };
    // Offsets in the segment: "Exif\0\0" 0, byte order 6, 42 at 8, directory offset 10,
    // entry count 14, the entry's tag 16, type 18, count 20, value 24.
    struct TCase {
        const char* name;
        std::string segment;
        int orientation;
    };
    // "More entries than bytes" still gives 6 because the first entry is whole; "value 262" writes
    // 6 then 1, read little-endian as 0x0106, which is out of range; "at the very end" points the
    // directory at good.size() - 6, since offsets count from after the 6-byte name.
    const TCase cases[] = {
        {"as a camera writes it", good, 6},
        {"big-endian", ExifSegment(8, true), 8},
        {"no EXIF name", changed(0, {'E', 'x', 'i', 'x'}), 1},
        {"unknown byte order", changed(6, {'I', 'M'}), 1},
        {"not 42", changed(8, {43, 0}), 1},
        {"directory inside the header", changed(10, {4, 0, 0, 0}), 1},
        {"directory past the end", changed(10, {0xF0, 0, 0, 0}), 1},
        {"directory at the very end", changed(10, {static_cast<int>(good.size() - 6), 0, 0, 0}), 1},
        {"directory offset overflowing", changed(10, {0xFF, 0xFF, 0xFF, 0xFF}), 1},
        {"no entries", changed(14, {0, 0}), 1},
        {"more entries than bytes", changed(14, {0xFF, 0xFF}), 6},
        {"not a SHORT", changed(18, {4, 0}), 1},
        {"two values", changed(20, {2, 0}), 1},
        {"4294967295 values", changed(20, {0xFF, 0xFF, 0xFF, 0xFF}), 1},
        {"value 0", changed(24, {0, 0}), 1},
        {"value 9", changed(24, {9, 0}), 1},
        {"value 65535", changed(24, {0xFF, 0xFF}), 1},
        {"value 262", changed(24, {6, 1}), 1},
        {"another tag", changed(16, {0x13, 0x01}), 1},
        {"empty", std::string(), 1},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(decode::ExifOrientation(Bytes(c.segment)), c.orientation) << c.name;

    // Cut anywhere: upright until the whole entry is there.
    const std::size_t entryEnd = 6 + 8 + 2 + 12;
    // entryEnd is 28: the 6-byte name, the 8-byte TIFF header, the 2-byte entry count and one
    // 12-byte entry; every shorter prefix must give 1.
    for (std::size_t length = 0; length < good.size(); ++length)
        EXPECT_EQ(decode::ExifOrientation(Bytes(good.substr(0, length))), length >= entryEnd ? 6 : 1)
            << length << " bytes";

    // Any bytes at all give a tag of 1 to 8.
    std::mt19937 random(42);
    // Twenty thousand rounds, each adding 0 to 23 zero bytes and overwriting 1 to 4 random bytes;
    // whatever the damage, the result must stay a tag from 1 to 8.
    for (int round = 0; round < 20000; ++round) {
        std::string s = good + std::string(random() % 24, '\0');
        for (int n = 1 + static_cast<int>(random() % 4); n > 0; --n)
            s[6 + random() % (s.size() - 6)] = static_cast<char>(random());
        const int orientation = decode::ExifOrientation(Bytes(s));
        ASSERT_TRUE(orientation >= 1 && orientation <= 8) << orientation;
    }
}

TEST(ImageOrientation, ABadSegmentLeavesThePictureAsStoredAndAnotherApp1IsPassedBy) {
    const QImage picture = Quadrants(64, 48);
    // An XMP packet before the EXIF segment: the EXIF segment counts.
    const std::string xmp("http://ns.adobe.com/xap/1.0/\0<x/>", 34);
    const std::string tagged = EncodeJpeg(picture, {.App1 = ExifSegment(3)});
    // Builds an APP1 segment by hand after the 2-byte start marker: the length's high byte is 0
    // and its low byte is 34 + 2 = 36, which fits only because the packet is under 254 bytes.
    const std::string xmpFirst = tagged.substr(0, 2) + "\xFF\xE1" + static_cast<char>(0) +
                                 static_cast<char>(xmp.size() + 2) + xmp + tagged.substr(2);
    TDecodedImage decoded = DecodeImageBytes(Bytes(xmpFirst), TImageFileFormat::Jpeg);
    ASSERT_TRUE(decoded.Ok()) << decoded.Error;
    EXPECT_EQ(decoded.Orientation, 3);

    std::string lying = ExifSegment(6);
    // Only the low byte of the little-endian directory offset changes, giving 240, past the end of
    // the segment.
    lying[10] = static_cast<char>(0xF0); // the directory past the segment's end
    decoded = DecodeImageBytes(Bytes(EncodeJpeg(picture, {.App1 = lying})), TImageFileFormat::Jpeg);
    ASSERT_TRUE(decoded.Ok()) << decoded.Error;
    EXPECT_EQ(decoded.Orientation, 1);
    // With orientation 1, turning upright leaves the pixels as stored, so the quadrants still
    // match the original picture.
    TurnUpright(decoded);
    ExpectSeenQuadrants(decoded.Image, picture.size());
}
