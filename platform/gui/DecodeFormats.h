#pragma once
// The per-format readers behind DecodeImageBytes, and what they share: the
// size checks every reader makes before it allocates, and the result image.

#include "platform/gui/ImageDecoders.h"

#include <QImage>
#include <QSize>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::decode {

using TBytes = std::span<const unsigned char>;

// Little-endian numbers of a file's bytes, at offsets the caller checked with Has.
struct TLittleEndian {
    TBytes Bytes;

    bool Has(std::size_t offset, std::size_t count) const {
        return offset <= Bytes.size() && count <= Bytes.size() - offset;
    }
    std::uint32_t U16(std::size_t offset) const { return Bytes[offset] | Bytes[offset + 1] << 8; }
    std::uint32_t U32(std::size_t offset) const {
        return U16(offset) | static_cast<std::uint32_t>(U16(offset + 2)) << 16;
    }
};

// JPEG, PNG, TIFF and JPEG 2000 reduce while they read (see ImageDecoders.h);
// the others come at full size and DecodeImageBytes reduces them after.
TDecodedImage DecodeJpeg(TBytes bytes, QSize minimumSize, QRect part = {});
TDecodedImage DecodePng(TBytes bytes, QSize minimumSize);
TDecodedImage DecodeBmp(TBytes bytes);
TDecodedImage DecodeGif(TBytes bytes);
TDecodedImage DecodeTiff(TBytes bytes, QSize minimumSize);
TDecodedImage DecodeJpeg2000(TBytes bytes, QSize minimumSize);
TDecodedImage DecodeCameraRaw(TBytes bytes);

// Whether a JPEG APP1 segment's data (after its length) is an EXIF segment, and
// the orientation tag of its first directory (1 to 8); 1 when there is none,
// or it or the segment cannot be read. Any bytes are safe.
bool IsExifSegment(TBytes app1);
int ExifOrientation(TBytes app1);

// What each reader learns from the file's header alone (see ProbeImageBytes).
TImageProbe ProbeJpeg(TBytes bytes, QSize minimumSize);
TImageProbe ProbePng(TBytes bytes, QSize minimumSize);
TImageProbe ProbeTiff(TBytes bytes, QSize minimumSize);
TImageProbe ProbeJpeg2000(TBytes bytes, QSize minimumSize);
// The picture's size from the header; invalid when it cannot be read.
QSize BmpSize(TBytes bytes);
QSize GifSize(TBytes bytes);

TDecodedImage Failed(std::string error);

// Empty when a picture of width x height may be decoded from a file of
// fileBytes, else the reason it may not: a side is zero or beyond MaxImageSide,
// the picture is beyond MaxImagePixels, or the file is too small for it.
// densestPixelsPerByte is the most pixels one byte of the format can describe;
// pictures up to FreePixels are let through whatever the file's size, so a
// small file only ever costs a small allocation.
inline constexpr std::int64_t FreePixels = std::int64_t{4096} * 4096;
std::string CheckPictureSize(std::int64_t width, std::int64_t height, std::size_t fileBytes,
                             std::int64_t densestPixelsPerByte);

// A Format_RGB888 image, filled with white unless the reader writes every
// pixel itself; null when memory runs out.
enum class TFill : bool { None, White };
QImage NewRgbImage(int width, int height, TFill fill);

// The whole factor a picture of width x height is reduced by so that it still
// covers minimumSize (a side of 0 or less asks for nothing): the largest k with
// ceil(width / k) >= minimum width and ceil(height / k) >= minimum height.
inline constexpr int MaxReduction = 1024; // keeps a block's sums inside 32 bits
int ReductionFactor(std::int64_t width, std::int64_t height, QSize minimumSize);
// The size of a picture reduced by factor: every side rounded up.
QSize ReducedSize(std::int64_t width, std::int64_t height, int factor);

// Where a reader puts its rows of 24-bit RGB: straight into the picture, or,
// with a factor above 1, averaged over blocks of factor x factor pixels as
// they come, so the full picture never exists. Rows must come in order, top
// down or bottom up; a row that never comes is left out of its block's average
// (a block that gets no row stays white).
class TRowSink {
public:
    TRowSink(int width, int height, int factor);
    bool Ok() const { return !image_.isNull(); }
    // Where row y's width * 3 bytes go; Done(y) once they are there.
    unsigned char* Row(int y);
    void Done(int y);
    // The picture; a block still open is finished first.
    QImage Take();

private:
    void Flush();

    int width_ = 0, height_ = 0, factor_ = 1;
    QImage image_;
    std::vector<std::uint32_t> sums_; // per reduced pixel and channel of the open block
    std::vector<unsigned char> row_;
    int block_ = -1;
    int rowsInBlock_ = 0;
};

// A picture at full size reduced by factor (the same averaging).
QImage ReducedImage(const QImage& rgb888, int factor);

// The bytes of a Format_RGB888 picture of that size.
inline std::int64_t RgbBytes(QSize size) {
    return std::int64_t{size.width()} * size.height() * 3;
}

// One colour channel of a pixel with alpha laid over white (0 transparent).
inline unsigned char OverWhite(unsigned value, unsigned alpha) {
    return static_cast<unsigned char>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// A row of straight (not premultiplied) RGBA pixels laid over white.
void RgbaRowOverWhite(const unsigned char* rgba, unsigned char* rgb, int width);

} // namespace platform::decode
