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

namespace platform::decode {

using TBytes = std::span<const unsigned char>;

TDecodedImage DecodeJpeg(TBytes bytes, QSize minimumSize);
TDecodedImage DecodePng(TBytes bytes);
TDecodedImage DecodeBmp(TBytes bytes);
TDecodedImage DecodeGif(TBytes bytes);
TDecodedImage DecodeTiff(TBytes bytes);
TDecodedImage DecodeJpeg2000(TBytes bytes);
TDecodedImage DecodeCameraRaw(TBytes bytes);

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

// One colour channel of a pixel with alpha laid over white (0 transparent).
inline unsigned char OverWhite(unsigned value, unsigned alpha) {
    return static_cast<unsigned char>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// A row of straight (not premultiplied) RGBA pixels laid over white.
void RgbaRowOverWhite(const unsigned char* rgba, unsigned char* rgb, int width);

} // namespace platform::decode
