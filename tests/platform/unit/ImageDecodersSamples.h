#pragma once
// Small picture files for the decoder tests, written with the formats' own
// libraries (or by hand for BMP), so that no binary sample is kept.

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace imagesamples {

// Four flat quadrants: red top left, green top right, blue bottom left,
// yellow bottom right.
QImage Quadrants(int width, int height);
// The quadrant colour expected at a point (RGB).
QRgb QuadrantColour(int width, int height, int x, int y);
// The quadrants with black bands of a tenth of the width down both sides: a
// picture cut in the wrong place shows black.
QImage BandedQuadrants(int width, int height);

struct TJpegOptions {
    int Quality = 90;
    bool Progressive = false;
    bool Grey = false;
    bool Cmyk = false;      // Adobe-style inverted CMYK
    bool ManyScans = false; // progressive, every coefficient in three scans of its own (570 scans)
    // Written as an APP1 segment (in place of the JFIF one) when not empty: see ExifSegment.
    std::string App1{};
};
std::string EncodeJpeg(const QImage& rgb, TJpegOptions options = {});

// The data of an EXIF APP1 segment ("Exif", two zero bytes, a TIFF header in
// either byte order) whose first directory holds one entry: the orientation
// tag with that value, as a camera writes it.
std::string ExifSegment(int orientation, bool bigEndian = false);
// The same picture as a file tagged with that orientation would store it: the
// pixels that, turned as the tag says, show `seen`.
QImage StoredForOrientation(const QImage& seen, int orientation);
// A picture as a viewer shows a file tagged so: its pixels turned as the tag says.
QImage SeenWithOrientation(const QImage& stored, int orientation);

// PNG through libpng: RGBA when the image has alpha (Format_RGBA8888), else RGB.
std::string EncodePng(const QImage& image, bool interlaced);
// PNG through Qt's own writer (palette, grey and 16-bit variants).
std::string EncodePngWithQt(const QImage& image);

struct TBmpOptions {
    int Bits = 24;                 // 1, 4, 8, 16, 24, 32
    std::uint32_t Compression = 0; // 0 RGB, 1 RLE8, 2 RLE4, 3 BITFIELDS, 6 with alpha
    bool TopDown = false;
    std::vector<QRgb> Palette{};        // for 1, 4 and 8 bits
    std::vector<std::uint32_t> Masks{}; // red, green, blue[, alpha] for BITFIELDS
};
// A BMP file with the given pixel bytes (rows as stored, padding included,
// or the RLE stream).
std::string BuildBmp(int width, int height, const TBmpOptions& options, const std::string& pixelBytes);
// The quadrants as a BMP of the given depth (1 bit: red and green only).
std::string EncodeBmp(const QImage& rgb, int bits, bool topDown);

struct TGifOptions {
    bool Interlaced = false;
    int Transparent = -1; // palette index
    int ScreenWidth = 0;  // 0: the picture's size
    int ScreenHeight = 0;
    int Left = 0;
    int Top = 0;
};
// A GIF of palette indices (one byte per pixel) with the given palette.
std::string EncodeGif(int width, int height, const std::vector<std::uint8_t>& indices,
                      const std::vector<QRgb>& palette, TGifOptions options = {});
// The quadrants as a GIF, with a transparent 4x4 block at (8, 8).
std::string EncodeGifQuadrants(int width, int height, bool interlaced);

struct TTiffOptions {
    bool Alpha = false; // unassociated alpha from the image's alpha channel
    int RowsPerStrip = 8;
    bool Lzw = true;
    bool Tiled = false;
    bool Deflate = false;          // instead of LZW
    std::uint16_t Orientation = 1; // the tag's value; the rows are written as given
};
// TIFF through libtiff (image in Format_RGB888 or Format_RGBA8888).
std::string EncodeTiff(const std::filesystem::path& scratch, const QImage& image, TTiffOptions options = {});
// A grey one-strip TIFF built by hand, claiming any size; pixels are the
// strip's bytes as stored (coded with the given compression tag value).
std::string BuildGreyTiff(std::uint32_t width, std::uint32_t height, const std::string& pixels,
                          std::uint16_t compression = 1, std::uint16_t bitsPerSample = 8);

struct TJpeg2000Options {
    bool CodeStream = false; // bare J2K code stream instead of a JP2 file
    bool Grey = false;
    bool SubsampledYcc = false; // sYCC with chroma at half size both ways
    int Tile = 0;               // tile width and height; 0: one tile
};
std::string EncodeJpeg2000(const std::filesystem::path& scratch, const QImage& rgb,
                           TJpeg2000Options options = {});

// A camera raw file: a linear (already demosaiced) 16-bit DNG, written with libtiff.
std::string EncodeLinearDng(const std::filesystem::path& scratch, const QImage& rgb);

} // namespace imagesamples
