/*
 * Builds small picture files in memory for the decoder tests. Quadrants and BandedQuadrants draw
 * the test pictures, and the Encode and Build functions turn a QImage or raw bytes into JPEG, PNG,
 * BMP, GIF, TIFF, JPEG 2000 or DNG bytes. JPEG, PNG and GIF are collected through their libraries'
 * in-memory outputs. The TIFF, JPEG 2000 and DNG writers need a scratch path, which is written,
 * closed and then read back whole. BMP and the grey TIFF are assembled byte by byte with AppendLe,
 * so callers can make their headers claim anything, and the failures the code checks go through
 * Require, which throws instead of returning partial bytes.
 */
#include "ImageDecodersSamples.h"

#include "tests/support/TestSupport.h"

#include <QBuffer>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <gif_lib.h>
#include <jpeglib.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>

namespace imagesamples {

namespace {

// Appends the low `bytes` bytes of value, least significant first: value 0x0102 with bytes 2 adds
// 0x02 and then 0x01.
void AppendLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Turns a failed step into a std::runtime_error that names the step, so a test sees a thrown error
// instead of a half-written sample.
void Require(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("sample writer failed: ") + what);
}

} // namespace

// Every pixel comes from QuadrantColour, so the picture and the colour a test expects at any point
// follow the same rule.
QImage Quadrants(int width, int height) {
    QImage image(width, height, QImage::Format_RGB888);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, QuadrantColour(width, height, x, y));
    return image;
}

QRgb QuadrantColour(int width, int height, int x, int y) {
    // Integer halves put the split at width / 2. At 64 x 48, columns 0 to 31 are left and rows 0
    // to 23 are top. At an odd width such as 7, the right side gets the extra column: 3 columns
    // left, 4 right.
    const bool right = x >= width / 2;
    const bool bottom = y >= height / 2;
    if (!bottom)
        return right ? qRgb(0, 255, 0) : qRgb(255, 0, 0);
    return right ? qRgb(255, 255, 0) : qRgb(0, 0, 255);
}

QImage BandedQuadrants(int width, int height) {
    QImage image = Quadrants(width, height);
    QPainter painter(&image);
    // Each band is width / 10 wide, so a 64-wide picture gets 6 black columns on each side, and
    // widths under 10 get no bands.
    painter.fillRect(0, 0, width / 10, height, Qt::black);
    painter.fillRect(width - width / 10, 0, width / 10, height, Qt::black);
    return image;
}

std::string EncodeJpeg(const QImage& rgb, TJpegOptions options) {
    // Grey input becomes one byte per pixel and colour three, matching input_components below,
    // because rows go to libjpeg straight from the QImage scanlines.
    QImage source = rgb.convertToFormat(options.Grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
    if (options.Cmyk) {
        // Adobe's inverted inks: for pure colours and no black, the stored
        // values are the RGB values with 255 for K.
        QImage cmyk(rgb.width(), rgb.height(), QImage::Format_RGBA8888);
        for (int y = 0; y < rgb.height(); ++y)
            for (int x = 0; x < rgb.width(); ++x) {
                const QRgb p = rgb.pixel(x, y);
                cmyk.setPixelColor(x, y, QColor(qRed(p), qGreen(p), qBlue(p), 255));
            }
        // RGBA8888 keeps four bytes per pixel in R, G, B, A order, so each row reaches libjpeg as
        // C = R, M = G, Y = B and K = 255.
        source = cmyk;
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and grows it as needed, reporting its address and length
    // through buffer and size; it is released with std::free once copied.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(source.width());
    info.image_height = static_cast<JDIMENSION>(source.height());
    info.input_components = options.Grey ? 1 : options.Cmyk ? 4 : 3;
    info.in_color_space = options.Grey ? JCS_GRAYSCALE : options.Cmyk ? JCS_CMYK : JCS_RGB;
    // jpeg_set_defaults reads in_color_space and the component count, so both must be set before
    // this call.
    jpeg_set_defaults(&info);
    // TRUE forces baseline quantisation tables, whose values fit in 8 bits.
    jpeg_set_quality(&info, options.Quality, TRUE);
    if (options.Progressive)
        jpeg_simple_progression(&info);
    std::vector<jpeg_scan_info> scans;
    // This is a custom scan script. It has one DC scan per component, then three
    // successive-approximation scans for every AC coefficient 1 to 63, with (Ah, Al) of (0, 2),
    // (2, 1) and (1, 0). Three components give 3 + 3 x 63 x 3 = 570 scans; grey gives 1 + 63 x 3 =
    // 190.
    if (options.ManyScans) {
        for (int c = 0; c < info.num_components; ++c)
            scans.push_back({1, {c}, 0, 0, 0, 0});
        for (int c = 0; c < info.num_components; ++c)
            for (int k = 1; k < 64; ++k)
                for (const auto& [high, low] : {std::pair{0, 2}, std::pair{2, 1}, std::pair{1, 0}})
                    scans.push_back({1, {c}, k, k, high, low});
        // libjpeg reads the script through this pointer during compression, so scans must stay
        // alive until jpeg_finish_compress; it lives to the end of the function.
        info.scan_info = scans.data();
        info.num_scans = static_cast<int>(scans.size());
    }
    // An APP1 segment replaces the JFIF APP0 header rather than joining it.
    if (!options.App1.empty())
        info.write_JFIF_header = FALSE;
    jpeg_start_compress(&info, TRUE);
    // Extra markers have to be written after jpeg_start_compress and before the first scanline;
    // JPEG_APP0 + 1 is the APP1 marker.
    if (!options.App1.empty())
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(options.App1.data()),
                          static_cast<unsigned>(options.App1.size()));
    // libjpeg advances next_scanline after each accepted row, so the rows are fed top to bottom,
    // one per call.
    while (info.next_scanline < info.image_height) {
        // The const_cast is there only because JSAMPROW is a non-const pointer type.
        JSAMPROW row = const_cast<JSAMPROW>(source.constScanLine(static_cast<int>(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The output is copied into the string before the library-allocated buffer is freed.
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return bytes;
}

std::string ExifSegment(int orientation, bool bigEndian) {
    std::string tiff;
    // put writes each value in the chosen byte order. For 42 in two bytes, big-endian gives 0x00
    // 0x2A and little-endian gives 0x2A 0x00.
    const auto put = [&tiff, bigEndian](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (bigEndian ? bytes - 1 - i : i);
            tiff += static_cast<char>((value >> shift) & 0xFF);
        }
    };
    // MM marks big-endian and II little-endian; the magic number 42 follows.
    tiff += bigEndian ? "MM" : "II";
    put(42, 2);
    put(8, 4); // the first directory follows the header
    put(1, 2); // one entry
    // 0x0112 is the Orientation tag. An entry is the tag, the type, a count of 1, and then the
    // value in a four-byte field.
    put(0x0112, 2);
    put(3, 2); // SHORT
    put(1, 4);
    // A SHORT value fills the first two bytes of the four-byte field and zeros pad the rest, which
    // keeps it left-aligned in either byte order.
    put(static_cast<std::uint32_t>(orientation), 2);
    put(0, 2);
    put(0, 4); // no next directory
    // The result is 6 + 26 = 32 bytes: the Exif prefix, the 8-byte header, the 2-byte count, one
    // 12-byte entry and the 4-byte next offset. The explicit length keeps the two zero bytes that
    // a plain literal would drop.
    return std::string("Exif\0\0", 6) + tiff;
}

namespace {

// Each tag as the standard words it: mirrored left to right first or not, then turned clockwise.
struct TTagTurn {
    // Whether the stored picture is flipped left to right before it is turned.
    bool mirrored;
    // The clockwise turn in degrees: 0, 90, 180 or 270.
    int clockwise;
};
// The table is indexed by tag value minus one, so callers pass tags 1 to 8; tag 6, for example,
// means no mirror and a 90-degree turn.
constexpr TTagTurn TagTurns[8] = {{false, 0},  {true, 0},   {false, 180}, {true, 180},
                                  {true, 270}, {false, 90}, {true, 90},   {false, 270}};

} // namespace

QImage SeenWithOrientation(const QImage& stored, int orientation) {
    // The picture is mirrored first and turned second, in the order the table's words give.
    const TTagTurn turn = TagTurns[orientation - 1];
    QImage image = stored.convertToFormat(QImage::Format_RGB888);
    if (turn.mirrored)
        image = image.mirrored(true, false);
    // A positive QTransform::rotate angle turns clockwise on screen because Qt's y axis points
    // down. transformed fits the result to the turned bounds, so 90 and 270 swap width and height.
    return image.transformed(QTransform().rotate(turn.clockwise));
}

// Undoes SeenWithOrientation by reversing the turn first and mirroring last, since mirroring is
// its own inverse. For tag 5, {true, 270}, the seen picture is turned 270 degrees anticlockwise
// and then mirrored.
QImage StoredForOrientation(const QImage& seen, int orientation) {
    const TTagTurn turn = TagTurns[orientation - 1];
    QImage image =
        seen.convertToFormat(QImage::Format_RGB888).transformed(QTransform().rotate(-turn.clockwise));
    return turn.mirrored ? image.mirrored(true, false) : image;
}

std::string EncodePng(const QImage& image, bool interlaced) {
    // The colour type follows whether the image has alpha, and the conversion gives exactly 4 or 3
    // bytes per pixel to match it.
    const bool alpha = image.hasAlphaChannel();
    const QImage source = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Require(png != nullptr && info != nullptr && setjmp(png_jmpbuf(png)) == 0, "png");
    // libpng calls this writer with each piece of output, and it appends to the string given as
    // the I/O pointer; no flush callback is set.
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    // The image is written at 8 bits per channel, with Adam7 interlacing when asked.
    png_set_IHDR(png, info, static_cast<png_uint_32>(source.width()),
                 static_cast<png_uint_32>(source.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // png_set_interlace_handling returns 7 for an Adam7 image and 1 otherwise. With interlacing,
    // libpng expects every full row once per pass and takes only the pixels that pass needs, so
    // the rows are sent 7 times.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass)
        for (int y = 0; y < source.height(); ++y)
            png_write_row(png, source.constScanLine(y));
    png_write_end(png, nullptr);
    // Frees both the write structure and the info structure.
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// Qt's PNG writer follows the image's own format, so callers get palette, grey or 16-bit files by
// converting the QImage first; the QBuffer collects into data.
std::string EncodePngWithQt(const QImage& image) {
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    Require(image.save(&buffer, "PNG"), "Qt PNG");
    return data.toStdString();
}

std::string BuildBmp(int width, int height, const TBmpOptions& options, const std::string& pixelBytes) {
    // Compressions 3 and 6 put channel masks right after the 40-byte info header; with any other
    // compression no masks are written, even when Masks is filled.
    const bool masks = options.Compression == 3 || options.Compression == 6;
    const std::uint32_t masksBytes = masks ? static_cast<std::uint32_t>(options.Masks.size() * 4) : 0;
    // Pixels start after the 14-byte file header, the 40-byte info header, the masks and the
    // 4-byte palette entries. An 8-bit file with a four-colour palette starts at 14 + 40 + 16 =
    // 70.
    const std::uint32_t offset =
        14 + 40 + masksBytes + static_cast<std::uint32_t>(options.Palette.size() * 4);
    std::string out = "BM";
    // The file size field is the offset plus the pixel bytes.
    AppendLe(out, offset + static_cast<std::uint32_t>(pixelBytes.size()), 4);
    AppendLe(out, 0, 4);
    AppendLe(out, offset, 4);
    AppendLe(out, 40, 4);
    AppendLe(out, static_cast<std::uint32_t>(width), 4);
    // A negative height marks top-down rows; cast to unsigned, a height of 48 is written as
    // 0xFFFFFFD0.
    AppendLe(out, static_cast<std::uint32_t>(options.TopDown ? -height : height), 4);
    AppendLe(out, 1, 2);
    AppendLe(out, static_cast<std::uint32_t>(options.Bits), 2);
    AppendLe(out, options.Compression, 4);
    AppendLe(out, static_cast<std::uint32_t>(pixelBytes.size()), 4);
    // These are the resolution fields, in pixels per metre.
    AppendLe(out, 2835, 4);
    AppendLe(out, 2835, 4);
    // Colours used is set to the palette length, and colours important stays 0.
    AppendLe(out, static_cast<std::uint32_t>(options.Palette.size()), 4);
    AppendLe(out, 0, 4);
    if (masks)
        for (std::uint32_t mask : options.Masks)
            AppendLe(out, mask, 4);
    // Palette entries are blue, green, red and a zero byte. Putting red in bits 16 to 23 and
    // writing little-endian gives that order.
    for (QRgb colour : options.Palette)
        AppendLe(out, static_cast<std::uint32_t>(qBlue(colour) | qGreen(colour) << 8 | qRed(colour) << 16),
                 4);
    // pixelBytes is appended as given, so row order, padding and RLE streams are up to the caller.
    return out + pixelBytes;
}

std::string EncodeBmp(const QImage& rgb, int bits, bool topDown) {
    TBmpOptions options;
    options.Bits = bits;
    options.TopDown = topDown;
    const std::vector<QRgb> colours{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0)};
    // Depths up to 8 index a four-entry palette of the quadrant colours.
    if (bits <= 8)
        options.Palette = colours;
    // Each row is padded to a multiple of 4 bytes. At 64 pixels, 4 bits take 32 bytes and 24 bits
    // take 192; 10 pixels at 24 bits need 30 bytes, rounded up to 32.
    const int stride = (rgb.width() * bits + 31) / 32 * 4;
    std::string pixels;
    for (int row = 0; row < rgb.height(); ++row) {
        // Unless topDown is set, the file stores the picture's last row first.
        const int y = topDown ? row : rgb.height() - 1 - row;
        std::string line(static_cast<std::size_t>(stride), '\0');
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb c = rgb.pixel(x, y);
            // Finds the pixel's palette index. qRgb colours carry alpha 0xFF, so the pixel gets
            // the same alpha before the search, and a colour outside the four gives index 4.
            const std::size_t index = static_cast<std::size_t>(
                std::find(colours.begin(), colours.end(), c | 0xFF000000u) - colours.begin());
            switch (bits) {
            case 4:
                // Two pixels share a byte, with the even column in the high nibble: index 3 at
                // column 0 sets 0x30, and index 1 at column 1 then makes it 0x31.
                line[static_cast<std::size_t>(x / 2)] |= static_cast<char>(index << (x % 2 == 0 ? 4 : 0));
                break;
            case 8:
                line[static_cast<std::size_t>(x)] = static_cast<char>(index);
                break;
            case 16: {
                // Five bits per channel with red highest: pure red gives 31 << 10 = 0x7C00, stored
                // low byte first as 0x00 0x7C.
                const std::uint32_t v = (qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | qBlue(c) >> 3;
                line[static_cast<std::size_t>(2 * x)] = static_cast<char>(v & 0xFF);
                line[static_cast<std::size_t>(2 * x + 1)] = static_cast<char>(v >> 8);
                break;
            }
            // 24 and 32 bits store blue, green, red; at 32 bits the fourth byte keeps the zero the
            // row was filled with.
            default: {
                const int size = bits / 8;
                line[static_cast<std::size_t>(size * x)] = static_cast<char>(qBlue(c));
                line[static_cast<std::size_t>(size * x + 1)] = static_cast<char>(qGreen(c));
                line[static_cast<std::size_t>(size * x + 2)] = static_cast<char>(qRed(c));
            }
            }
        }
        pixels += line;
    }
    return BuildBmp(rgb.width(), rgb.height(), options, pixels);
}

std::string EncodeGif(int width, int height, const std::vector<std::uint8_t>& indices,
                      const std::vector<QRgb>& palette, TGifOptions options) {
    std::string bytes;
    int error = 0;
    // giflib calls this with each block of output. UserData is the string passed to EGifOpen, and
    // returning n reports every byte as written.
    GifFileType* gif = EGifOpen(
        &bytes,
        [](GifFileType* g, const GifByteType* data, int n) {
            static_cast<std::string*>(g->UserData)
                ->append(reinterpret_cast<const char*>(data), static_cast<std::size_t>(n));
            return n;
        },
        &error);
    Require(gif != nullptr, "gif open");
    std::vector<GifColorType> colours;
    for (QRgb c : palette)
        colours.push_back(GifColorType{static_cast<GifByteType>(qRed(c)), static_cast<GifByteType>(qGreen(c)),
                                       static_cast<GifByteType>(qBlue(c))});
    // giflib needs a colour count that is a power of two, so a palette of five colours has to be
    // padded to 8 first.
    ColorMapObject* map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
    Require(map != nullptr, "gif colour map size must be a power of two");
    // Selects GIF89, the version whose graphics control extension carries transparency.
    EGifSetGifVersion(gif, true);
    // The logical screen is the picture's own size unless ScreenWidth or ScreenHeight is set. The
    // colour resolution is 8, the background index is 0, and the palette becomes the global colour
    // table.
    Require(EGifPutScreenDesc(gif, options.ScreenWidth > 0 ? options.ScreenWidth : width,
                              options.ScreenHeight > 0 ? options.ScreenHeight : height, 8, 0, map) == GIF_OK,
            "gif screen");
    // The graphics control block naming the transparent index must come before the image
    // descriptor it applies to; its other fields stay zero.
    if (options.Transparent >= 0) {
        GraphicsControlBlock control{};
        control.TransparentColor = options.Transparent;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        Require(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_OK,
                "gif control block");
    }
    // The image descriptor places the picture at Left, Top inside the screen and uses the global
    // palette.
    Require(EGifPutImageDesc(gif, options.Left, options.Top, width, height, options.Interlaced, nullptr) ==
                GIF_OK,
            "gif image");
    std::vector<int> rows;
    // Interlaced lines must be sent in pass order: every 8th row from 0, every 8th from 4, every
    // 4th from 2, then every other row from 1. For 48 rows that is 6 + 6 + 12 + 24 = 48, each row
    // once.
    if (options.Interlaced) {
        for (const auto& [start, step] : {std::pair{0, 8}, std::pair{4, 8}, std::pair{2, 4}, std::pair{1, 2}})
            for (int y = start; y < height; y += step)
                rows.push_back(y);
    } else {
        for (int y = 0; y < height; ++y)
            rows.push_back(y);
    }
    for (int y : rows) {
        // indices holds one byte per pixel, row after row, so it needs width x height entries.
        std::vector<GifPixelType> line(indices.begin() + y * width, indices.begin() + (y + 1) * width);
        Require(EGifPutLine(gif, line.data(), width) == GIF_OK, "gif line");
    }
    // Closing writes the trailer and frees the giflib handle; the colour map made above is freed
    // separately afterwards.
    Require(EGifCloseFile(gif, &error) == GIF_OK, "gif close");
    GifFreeMapObject(map);
    return bytes;
}

std::string EncodeGifQuadrants(int width, int height, bool interlaced) {
    // Quadrants get index 0 to 3, with right adding 1 and bottom adding 2, in the palette's order
    // red, green, blue, yellow; at 64 x 48, pixel (40, 30) gets 3, yellow. The 4 x 4 block at
    // columns and rows 8 to 11 gets index 4.
    std::vector<std::uint8_t> indices;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            indices.push_back(
                x >= 8 && x < 12 && y >= 8 && y < 12
                    ? 4
                    : static_cast<std::uint8_t>((x >= width / 2 ? 1 : 0) + (y >= height / 2 ? 2 : 0)));
    // Index 4 is black in the table but transparent: it must come out white.
    const std::vector<QRgb> palette{qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(255, 255, 0),
                                    qRgb(0, 0, 0),   qRgb(0, 0, 0),   qRgb(0, 0, 0),   qRgb(0, 0, 0)};
    // The palette has eight entries because giflib needs a power-of-two count; only indices 0 to 4
    // are used.
    TGifOptions options;
    options.Interlaced = interlaced;
    options.Transparent = 4;
    return EncodeGif(width, height, indices, palette, options);
}

std::string EncodeTiff(const std::filesystem::path& scratch, const QImage& image, TTiffOptions options) {
    const bool alpha = options.Alpha;
    const QImage source = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int samples = alpha ? 4 : 3;
    // libtiff writes to a real file, so the sample goes to the scratch path and is read back after
    // TIFFClose.
    TIFF* tiff = TIFFOpen(scratch.c_str(), "w");
    Require(tiff != nullptr, "tiff open");
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(source.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(source.height()));
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // Deflate wins when both flags are set; with neither set, the data is uncompressed.
    TIFFSetField(tiff, TIFFTAG_COMPRESSION,
                 options.Deflate ? COMPRESSION_ADOBE_DEFLATE
                 : options.Lzw   ? COMPRESSION_LZW
                                 : COMPRESSION_NONE);
    // Only the tag is written; the rows go out in stored order whatever it says.
    TIFFSetField(tiff, TIFFTAG_ORIENTATION, options.Orientation);
    if (alpha) {
        // One extra sample is marked as unassociated alpha, so the colour values are not
        // premultiplied.
        const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    // With 16 x 16 tiles, a 64 x 48 picture makes 4 x 3 = 12 full tiles; a 70-wide picture would
    // leave a last column of tiles 6 pixels wide.
    if (options.Tiled) {
        const int tile = 16;
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
        std::vector<unsigned char> buffer(static_cast<std::size_t>(tile * tile * samples));
        for (int ty = 0; ty < source.height(); ty += tile)
            for (int tx = 0; tx < source.width(); tx += tile) {
                // The buffer is cleared for every tile, so the part of an edge tile outside the
                // picture holds zeros.
                std::fill(buffer.begin(), buffer.end(), 0);
                // Only positions inside the picture are copied, one pixel of `samples` bytes at a
                // time, into the tile's row-major buffer at (y x 16 + x) x samples.
                for (int y = 0; y < tile && ty + y < source.height(); ++y)
                    for (int x = 0; x < tile && tx + x < source.width(); ++x)
                        std::memcpy(&buffer[static_cast<std::size_t>((y * tile + x) * samples)],
                                    source.constScanLine(ty + y) + (tx + x) * samples,
                                    static_cast<std::size_t>(samples));
                // TIFFWriteTile returns -1 on failure. The last two arguments, depth and sample
                // plane, are 0 for a flat, interleaved image.
                Require(TIFFWriteTile(tiff, buffer.data(), static_cast<std::uint32_t>(tx),
                                      static_cast<std::uint32_t>(ty), 0, 0) >= 0,
                        "tiff tile");
            }
    } else {
        // RowsPerStrip sets how many rows share a strip: over 48 rows, 8 gives 6 strips, 1 gives
        // 48 strips and 48 gives one.
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, options.RowsPerStrip);
        // TIFFWriteScanline returns 1 for each row written; the const_cast is for its non-const
        // buffer parameter.
        for (int y = 0; y < source.height(); ++y)
            Require(TIFFWriteScanline(tiff, const_cast<uchar*>(source.constScanLine(y)),
                                      static_cast<std::uint32_t>(y), 0) == 1,
                    "tiff row");
    }
    // Closing flushes the last strip or tile and the directory, which must happen before the file
    // is read back.
    TIFFClose(tiff);
    return testsupport::ReadFile(scratch);
}

std::string BuildGreyTiff(std::uint32_t width, std::uint32_t height, const std::string& pixels,
                          std::uint16_t compression, std::uint16_t bitsPerSample) {
    // One directory entry as written: tag, field type (3 SHORT, 4 LONG) and a single value.
    struct TEntry {
        std::uint16_t Tag, Type;
        std::uint32_t Value;
    };
    const std::uint32_t entries = 9;
    // Pixels follow the directory. That means the 8-byte header, the 2-byte count, 9 entries of 12
    // bytes and the 4-byte next offset: 8 + 2 + 108 + 4 = 122.
    const std::uint32_t dataOffset = 8 + 2 + entries * 12 + 4;
    // The entries give width, length, bits per sample, compression, photometric 1 (black is zero),
    // strip offset, one sample per pixel, all rows in one strip, and a byte count taken from
    // pixels whatever the size claims.
    const TEntry table[entries] = {
        {256, 4, width},       {257, 4, height}, {258, 3, bitsPerSample},
        {259, 3, compression}, {262, 3, 1},      {273, 4, dataOffset},
        {277, 3, 1},           {278, 4, height}, {279, 4, static_cast<std::uint32_t>(pixels.size())},
    };
    // II, then 42 as the little-endian bytes '*' and zero, then the directory offset 8.
    std::string out = "II*";
    out.push_back('\0');
    AppendLe(out, 8, 4);
    AppendLe(out, entries, 2);
    for (const TEntry& entry : table) {
        AppendLe(out, entry.Tag, 2);
        AppendLe(out, entry.Type, 2);
        // Every count is 1, and the value sits in the entry's own four bytes; little-endian order
        // leaves a SHORT's two bytes first, as TIFF requires.
        AppendLe(out, 1, 4);
        AppendLe(out, entry.Value, 4);
    }
    AppendLe(out, 0, 4);
    return out + pixels;
}

std::string EncodeJpeg2000(const std::filesystem::path& scratch, const QImage& rgb,
                           TJpeg2000Options options) {
    const int width = rgb.width();
    const int height = rgb.height();
    const int count = options.Grey ? 1 : 3;
    opj_image_cmptparm_t parameters[3]{};
    for (int c = 0; c < count; ++c) {
        // With SubsampledYcc, the two chroma components take every second pixel both ways and
        // their sizes round up: 64 x 48 gives 32 x 24, and a 65-wide picture gives 33.
        const int step = options.SubsampledYcc && c > 0 ? 2 : 1;
        parameters[c].dx = parameters[c].dy = static_cast<OPJ_UINT32>(step);
        parameters[c].w = static_cast<OPJ_UINT32>((width + step - 1) / step);
        parameters[c].h = static_cast<OPJ_UINT32>((height + step - 1) / step);
        parameters[c].prec = 8;
    }
    // sYCC is declared for the subsampled case, and sRGB or grey otherwise.
    const OPJ_COLOR_SPACE space =
        options.Grey ? OPJ_CLRSPC_GRAY : (options.SubsampledYcc ? OPJ_CLRSPC_SYCC : OPJ_CLRSPC_SRGB);
    opj_image_t* image = opj_image_create(static_cast<OPJ_UINT32>(count), parameters, space);
    Require(image != nullptr, "jp2 image");
    // The image area is set to the full picture size, which the component sizes and steps above
    // have to agree with.
    image->x0 = image->y0 = 0;
    image->x1 = static_cast<OPJ_UINT32>(width);
    image->y1 = static_cast<OPJ_UINT32>(height);
    for (int c = 0; c < count; ++c) {
        opj_image_comp_t& component = image->comps[c];
        for (OPJ_UINT32 y = 0; y < component.h; ++y)
            for (OPJ_UINT32 x = 0; x < component.w; ++x) {
                // Each sample takes the pixel at (x x dx, y x dy), which is the top left of its 2
                // x 2 block when subsampled, with no averaging.
                const QRgb p =
                    rgb.pixel(static_cast<int>(x * component.dx), static_cast<int>(y * component.dy));
                int value = 0;
                // The subsampled case uses full-range BT.601 luma and chroma, with chroma centred
                // on 128; adding 0.5 before truncation rounds to nearest.
                if (options.Grey)
                    value = qGray(p);
                else if (!options.SubsampledYcc)
                    value = c == 0 ? qRed(p) : c == 1 ? qGreen(p) : qBlue(p);
                else if (c == 0)
                    value = static_cast<int>(0.299 * qRed(p) + 0.587 * qGreen(p) + 0.114 * qBlue(p) + 0.5);
                else if (c == 1)
                    value = static_cast<int>(128 - 0.168736 * qRed(p) - 0.331264 * qGreen(p) +
                                             0.5 * qBlue(p) + 0.5);
                else
                    value = static_cast<int>(128 + 0.5 * qRed(p) - 0.418688 * qGreen(p) -
                                             0.081312 * qBlue(p) + 0.5);
                // Values are clamped to 0..255. Pure red gives Y 76 and Cb 85, and Cr = 128 +
                // 127.5 + 0.5 = 256, stored as 255.
                component.data[y * component.w + x] = std::clamp(value, 0, 255);
            }
    }
    opj_cparameters_t settings;
    opj_set_default_encoder_parameters(&settings);
    // One quality layer; with distortion allocation on, a rate of 0 sets no compression target, so
    // the layer is coded lossless.
    settings.tcp_numlayers = 1;
    settings.tcp_rates[0] = 0;
    settings.cp_disto_alloc = 1;
    // Three resolution levels, lowered to two when tiles are used.
    settings.numresolution = 3;
    // No multi-component transform, so components are coded as given: RGB, grey or the YCC
    // computed above.
    settings.tcp_mct = 0;
    if (options.Tile > 0) {
        settings.tile_size_on = OPJ_TRUE;
        settings.cp_tdx = settings.cp_tdy = options.Tile;
        settings.numresolution = 2;
    }
    // CodeStream selects a bare J2K code stream; otherwise the output is a JP2 file with its
    // boxes.
    opj_codec_t* codec = opj_create_compress(options.CodeStream ? OPJ_CODEC_J2K : OPJ_CODEC_JP2);
    Require(codec != nullptr && opj_setup_encoder(codec, &settings, image), "jp2 setup");
    opj_stream_t* stream = opj_stream_create_default_file_stream(scratch.c_str(), OPJ_FALSE);
    Require(stream != nullptr, "jp2 stream");
    // The steps stop at the first failure. Stream, codec and image are all freed before Require
    // can throw, so a failure leaves no handles open.
    const bool written = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
                         opj_end_compress(codec, stream);
    opj_stream_destroy(stream);
    opj_destroy_codec(codec);
    opj_image_destroy(image);
    Require(written, "jp2 encode");
    return testsupport::ReadFile(scratch);
}

std::string EncodeLinearDng(const std::filesystem::path& scratch, const QImage& rgb) {
    // Photometric value 34892 is LinearRaw: every pixel already has full RGB rather than a mosaic.
    constexpr std::uint16_t LinearRaw = 34892;
    TIFF* tiff = TIFFOpen(scratch.c_str(), "w");
    Require(tiff != nullptr, "dng open");
    // Subfile type 0 marks the main, full-resolution image.
    TIFFSetField(tiff, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(rgb.width()));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(rgb.height()));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, LinearRaw);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    // All rows go into one uncompressed strip.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(rgb.height()));
    static const unsigned char version[4] = {1, 4, 0, 0};
    // The same four-byte version is written as both the DNG version and the backward version.
    TIFFSetField(tiff, TIFFTAG_DNGVERSION, version);
    TIFFSetField(tiff, TIFFTAG_DNGBACKWARDVERSION, version);
    TIFFSetField(tiff, TIFFTAG_UNIQUECAMERAMODEL, "Test Camera");
    TIFFSetField(tiff, TIFFTAG_MAKE, "Test");
    TIFFSetField(tiff, TIFFTAG_MODEL, "Camera");
    // An identity colour matrix and an as-shot neutral of 1, 1, 1 add no channel mixing or
    // white-balance scaling of their own.
    const float identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TIFFSetField(tiff, TIFFTAG_COLORMATRIX1, 9, identity);
    TIFFSetField(tiff, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    const float neutral[3] = {1, 1, 1};
    TIFFSetField(tiff, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    // One row of 16-bit samples, three per pixel, reused for every row.
    std::vector<std::uint16_t> row(static_cast<std::size_t>(rgb.width()) * 3);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y);
            // Multiplying by 257 spreads 0..255 over the full 16-bit range: 255 x 257 = 65535, and
            // 128 x 257 = 32896.
            row[3 * x] = static_cast<std::uint16_t>(qRed(p) * 257);
            row[3 * x + 1] = static_cast<std::uint16_t>(qGreen(p) * 257);
            row[3 * x + 2] = static_cast<std::uint16_t>(qBlue(p) * 257);
        }
        Require(TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) == 1, "dng row");
    }
    TIFFClose(tiff);
    return testsupport::ReadFile(scratch);
}

} // namespace imagesamples
