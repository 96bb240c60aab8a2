#pragma once
// Picture file readers: JPEG, PNG, BMP, GIF, TIFF, JPEG 2000 and camera raw
// files decoded into a 24-bit RGB QImage (Format_RGB888), the reader chosen by
// the file's extension. Transparent pixels are laid over white.
//
// Every file is untrusted: a corrupt, truncated or hostile file gives an error
// text, never a crash, a hang or an allocation the file cannot justify. The
// functions keep no state between calls and may run on any thread.

#include <QImage>
#include <QRect>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace platform {

enum class TImageFileFormat : std::uint8_t { Unknown, Jpeg, Png, Bmp, Gif, Tiff, Jpeg2000, CameraRaw };

// Largest pictures accepted (pixels, and pixels along either side).
inline constexpr std::int64_t MaxImagePixels = 256'000'000;
inline constexpr int MaxImageSide = 65535;
// Largest file read at all (bytes).
inline constexpr std::int64_t MaxImageFileBytes = std::int64_t{1} << 30;

// How the pixels of a picture as stored are turned to be seen as meant: the
// orientation tag of JPEG's EXIF and of TIFF (1 as stored, 2 mirrored left to
// right, 3 turned half round, 4 mirrored top to bottom, 5 to 8 with rows and
// columns swapped: 6 turned a quarter clockwise, 8 a quarter anticlockwise, 5
// and 7 mirrored so), and the program's own quarter turns after it.
class TImageTurn {
public:
    TImageTurn() = default;
    // A tag outside 1 to 8 is no turn.
    static TImageTurn FromOrientation(int tag);
    // A quarter turn anticlockwise: the top row becomes the left column, read from the bottom up.
    static TImageTurn QuarterLeft();
    // This turn, then next.
    TImageTurn Then(TImageTurn next) const;
    bool IsNone() const { return !swap_ && !flipX_ && !flipY_; }
    bool SwapsSides() const { return swap_; }
    // The size of a picture of that size as stored, once turned.
    QSize Turned(QSize stored) const { return swap_ ? stored.transposed() : stored; }
    // The pixel of the picture as stored (of that size) that a pixel of the turned picture shows.
    QPoint StoredPixel(QPoint turned, QSize stored) const;
    // The pixels of the picture as stored that a part of the turned picture shows.
    QRect StoredPart(const QRect& turnedPart, QSize stored) const;

private:
    TImageTurn(bool swap, bool flipX, bool flipY) : swap_(swap), flipX_(flipX), flipY_(flipY) {}
    // Pixel (u, v) of the turned picture is pixel (x, y) as stored: with
    // (p, q) = swap ? (v, u) : (u, v), x = flipX ? width - 1 - p : p and
    // y = flipY ? height - 1 - q : q.
    bool swap_ = false, flipX_ = false, flipY_ = false;
};

// The part turnedPart (a rectangle of the turned picture) of a picture turned
// by turn, made in one pass from picture (24-bit RGB or 32-bit RGB, others are
// converted first), which holds the picture as stored (of size stored) from
// offset on and covers the part. The result is Format_RGB888 or Format_RGB32;
// null when memory runs out or picture does not cover the part.
QImage TurnedPart(const QImage& picture, QPoint offset, QSize stored, TImageTurn turn,
                  const QRect& turnedPart, QImage::Format format);

struct TDecodedImage {
    QImage Image;        // Format_RGB888; null when Error is set
    std::string Error;   // why the picture was not loaded; empty on success
    std::string Warning; // damage the decoder got past (a JPEG cut short ...)
    // The file ends before its picture does (a JPEG without its end-of-image
    // marker): the damage in Warning is then what a person is told of.
    bool CutShort = false;
    // The file's orientation tag (see TImageTurn): Image is as stored and is
    // turned so to be seen as meant. 1 without a tag, for a bad one, and once
    // Image stands upright.
    int Orientation = 1;
    // Where Image lies in the whole picture as decoded, which is FullSize:
    // Image is all of it unless only a part was asked for.
    QPoint Offset;
    QSize FullSize;

    bool Ok() const { return Error.empty(); }
};

// Turns a whole decoded picture as its Orientation says (Orientation becomes
// 1); "not enough memory" when the turned copy cannot be made.
void TurnUpright(TDecodedImage& decoded);

// The reader for a file name's extension (case folded); Unknown when none fits.
TImageFileFormat ImageFileFormatOf(std::string_view path);

// Reads and decodes the picture at path, turned upright as its orientation tag
// says. The file is opened before its name is looked at, so a missing file is
// "file not found" and a folder "not a regular file" whatever the name's
// extension; then the reader is chosen by the extension. A minimumSize with a positive side
// asks for the picture reduced as far as it still keeps at least that width
// and height (a side of 0 or less asks for nothing): a JPEG by DCT scaling in
// eighths, every other format by a whole factor, averaging blocks of pixels.
// PNG, TIFF and JPEG 2000 are reduced while they are read, so a large picture
// never exists at full size; the others are reduced after.
TDecodedImage DecodeImageFile(const std::string& path, QSize minimumSize = {});

// The same for a file's bytes kept in memory, as stored: Orientation says how
// to turn it. The format comes from the name the bytes were read from.
// A part, when not empty, asks for no more than that part of the picture as
// decoded (at the reduced size): a JPEG is then decoded only as far as it
// must be to give the rows and columns of the part, and Image holds a little
// more than the part, from Offset on (columns go by whole blocks). The other
// formats give the whole picture.
TDecodedImage DecodeImageBytes(std::span<const unsigned char> bytes, TImageFileFormat format,
                               QSize minimumSize = {}, QRect part = {});

// What a file's header tells before anything is decoded.
struct TImageProbe {
    QSize Size;        // the picture's own size; invalid when the header says nothing
    QSize DecodedSize; // what DecodeImageBytes gives at the minimumSize asked
    // About the most memory decoding takes beyond the file's bytes: the
    // result, and the reader's own buffers.
    std::int64_t WorkingBytes = 0;
    int Orientation = 1; // the file's orientation tag, as TDecodedImage has it

    bool Ok() const { return Size.isValid() && !Size.isEmpty(); }
};

// Reads the header only. A format without a quick header read (camera raw),
// or a header that cannot be read, gives an invalid Size and a WorkingBytes
// guessed from the file's length; decoding then tells the rest.
TImageProbe ProbeImageBytes(std::span<const unsigned char> bytes, TImageFileFormat format,
                            QSize minimumSize = {});

// Reads a whole picture file into memory (bounded by MaxImageFileBytes; regular
// files only, so a named pipe or device never blocks). False with an error text
// when it cannot be read.
bool ReadImageFileBytes(const std::string& path, std::string& bytes, std::string& error);
// The same for no more than the first maxBytes (where the headers are); fileBytes
// is the whole file's length.
bool ReadImageFileStart(const std::string& path, std::size_t maxBytes, std::string& bytes,
                        std::int64_t& fileBytes, std::string& error);

} // namespace platform
