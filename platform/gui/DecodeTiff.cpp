// TIFF through libtiff's RGBA reader, band by band, from the file's bytes. Its
// messages go to this call's own handlers, never to standard error.

#include "platform/gui/DecodeFormats.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <tiffio.h>

namespace platform::decode {

namespace {

// The most bytes of samples one byte of each coding can give back (deflate
// 1032, LZW's longest 4096-byte string for a 12-bit code, a PackBits run of 128
// in two bytes); fax and JBIG code about a bit per blank row, JPEG a few bits
// per 8 x 8 block. Codings not named here count as the densest.
struct TCodingDensity {
    std::uint16_t Compression;
    std::int64_t BytesPerByte;  // for codings that give back bytes of samples
    std::int64_t PixelsPerByte; // for codings measured in pixels
};
constexpr TCodingDensity TiffDensities[] = {
    {COMPRESSION_NONE, 1, 0},       {COMPRESSION_PACKBITS, 64, 0},
    {COMPRESSION_LZW, 2731, 0},     {COMPRESSION_ADOBE_DEFLATE, 1032, 0},
    {COMPRESSION_DEFLATE, 1032, 0}, {COMPRESSION_JPEG, 0, 1024},
    {COMPRESSION_OJPEG, 0, 1024},
};
constexpr std::int64_t TiffDensestPixelsPerByte = 65536;
// libtiff decodes a tile whole; beyond this a tile is no layout a picture needs.
constexpr std::uint64_t TiffMaxTilePixels = std::uint64_t{4096} * 4096;
constexpr tmsize_t TiffMaxSingleAllocation = tmsize_t{1} << 30;
// Rows decoded at a time, at least (more when a strip or tile is taller).
constexpr std::uint32_t TiffBandRows = 64;
// libtiff's buffers grow with these; real files stay far below.
constexpr std::uint16_t TiffMaxSamplesPerPixel = 8;
constexpr std::uint32_t TiffTileRounding = 16;

struct TTiffSource {
    TBytes Bytes;
    std::uint64_t Offset = 0;
    char Error[256] = "";
    char Warning[256] = "";
};

TTiffSource& SourceOf(thandle_t handle) {
    return *static_cast<TTiffSource*>(handle);
}

tmsize_t ReadFromBytes(thandle_t handle, void* target, tmsize_t count) {
    TTiffSource& source = SourceOf(handle);
    if (count <= 0 || source.Offset >= source.Bytes.size())
        return 0;
    const std::size_t n =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), source.Bytes.size() - source.Offset);
    std::memcpy(target, source.Bytes.data() + source.Offset, n);
    source.Offset += n;
    return static_cast<tmsize_t>(n);
}

tmsize_t WriteNothing(thandle_t, void*, tmsize_t) {
    return -1;
}

toff_t SeekInBytes(thandle_t handle, toff_t offset, int whence) {
    TTiffSource& source = SourceOf(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR)
        base = source.Offset;
    else if (whence == SEEK_END)
        base = source.Bytes.size();
    if (offset > UINT64_MAX - base)
        return static_cast<toff_t>(-1);
    source.Offset = base + offset;
    return source.Offset;
}

int CloseNothing(thandle_t) {
    return 0;
}
toff_t SizeOfBytes(thandle_t handle) {
    return SourceOf(handle).Bytes.size();
}
int MapNothing(thandle_t, void**, toff_t*) {
    return 0;
}
void UnmapNothing(thandle_t, void*, toff_t) {}

void KeepFirst(char (&target)[256], const char* format, va_list arguments) {
    if (target[0] == '\0')
        std::vsnprintf(target, sizeof target, format, arguments);
}

int NoteError(TIFF*, void* handle, const char*, const char* format, va_list arguments) {
    KeepFirst(static_cast<TTiffSource*>(handle)->Error, format, arguments);
    return 1;
}

int NoteWarning(TIFF*, void* handle, const char*, const char* format, va_list arguments) {
    KeepFirst(static_cast<TTiffSource*>(handle)->Warning, format, arguments);
    return 1;
}

struct TFreeOptions {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
struct TCloseTiff {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TEndRgba {
    void operator()(TIFFRGBAImage* reader) const { TIFFRGBAImageEnd(reader); }
};

// A strip never holds more rows than the picture, but tiles and sample counts
// are free: a tiny file could make libtiff allocate a buffer far beyond the
// picture's own size.
std::string CheckLayout(TIFF* tiff, std::uint32_t width, std::uint32_t height) {
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (samples > TiffMaxSamplesPerPixel)
        return "unsupported number of samples per pixel";
    if (TIFFIsTiled(tiff)) {
        std::uint32_t tileWidth = 0;
        std::uint32_t tileLength = 0;
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &tileWidth);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &tileLength);
        const auto rounded = [](std::uint64_t side) {
            return (side + TiffTileRounding - 1) / TiffTileRounding * TiffTileRounding;
        };
        if (tileWidth == 0 || tileLength == 0 || tileWidth > rounded(width) || tileLength > rounded(height) ||
            std::uint64_t{tileWidth} * tileLength > TiffMaxTilePixels)
            return "tiles larger than the picture";
    }
    return {};
}

std::string ErrorOf(const TTiffSource& source, const char* fallback) {
    return source.Error[0] != '\0' ? source.Error : fallback;
}

// The most pixels one byte of this file's coding can describe.
std::int64_t DensestPixelsPerByte(TIFF* tiff) {
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    const std::int64_t bitsPerPixel = std::max(1, bits * samples);
    for (const TCodingDensity& coding : TiffDensities)
        if (coding.Compression == compression)
            return coding.PixelsPerByte > 0
                       ? coding.PixelsPerByte
                       : std::max<std::int64_t>(1, coding.BytesPerByte * 8 / bitsPerPixel);
    return TiffDensestPixelsPerByte;
}

// The orientation tag, 1 to 8; 1 without one (libtiff refuses other values).
int OrientationOf(TIFF* tiff) {
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    return orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT ? orientation : 1;
}

// RGBA pixels, alpha premultiplied as the reader gives them, over white.
void PutRow(const std::uint32_t* pixel, std::uint32_t width, unsigned char* out) {
    for (std::uint32_t x = 0; x < width; ++x, out += 3) {
        const std::uint32_t p = pixel[x];
        const unsigned background = 255 - TIFFGetA(p);
        out[0] = static_cast<unsigned char>(std::min(255u, TIFFGetR(p) + background));
        out[1] = static_cast<unsigned char>(std::min(255u, TIFFGetG(p) + background));
        out[2] = static_cast<unsigned char>(std::min(255u, TIFFGetB(p) + background));
    }
}

// Bands are whole strips or tiles, so that none is decoded twice.
std::uint32_t BandRows(TIFF* tiff, std::uint32_t height) {
    std::uint32_t unit = height;
    if (TIFFIsTiled(tiff))
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &unit);
    else
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &unit);
    unit = std::clamp<std::uint32_t>(unit, 1, height);
    const std::uint64_t rows = std::max<std::uint64_t>(unit, (TiffBandRows + unit - 1) / unit * unit);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(rows, height));
}

// Strips of interleaved samples, whose rows the reader can convert one at a
// time: libtiff decodes them row by row, so a strip is never held whole.
bool ReadsRowByRow(TIFF* tiff, const TIFFRGBAImage& reader) {
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    // Subsampled colour comes in blocks of rows, unless libjpeg turns it to RGB.
    const bool blocks = reader.photometric == PHOTOMETRIC_YCBCR && compression != COMPRESSION_JPEG;
    return !TIFFIsTiled(tiff) && planar == PLANARCONFIG_CONTIG && !blocks &&
           compression != COMPRESSION_OJPEG && reader.put.contig != nullptr;
}

std::string ReadRows(TIFF* tiff, TIFFRGBAImage& reader, const TTiffSource& source, TRowSink& sink) {
    const std::uint32_t width = reader.width;
    const std::uint32_t height = reader.height;
    std::vector<unsigned char> line(static_cast<std::size_t>(std::max<tmsize_t>(TIFFScanlineSize(tiff), 1)));
    std::vector<std::uint32_t> rgba(width);
    for (std::uint32_t row = 0; row < height; ++row) {
        if (TIFFReadScanline(tiff, line.data(), row, 0) < 0)
            return ErrorOf(source, "cannot decode the picture");
        (*reader.put.contig)(&reader, rgba.data(), 0, row, width, 1, 0, 0, line.data());
        const int y = static_cast<int>(row);
        PutRow(rgba.data(), width, sink.Row(y));
        sink.Done(y);
    }
    return {};
}

// Tiles, separate sample planes and subsampled colour: libtiff's RGBA reader
// a band of whole strips or tiles at a time.
std::string ReadBands(TIFF* tiff, TIFFRGBAImage& reader, const TTiffSource& source, TRowSink& sink) {
    const std::uint32_t width = reader.width;
    const std::uint32_t height = reader.height;
    const std::uint32_t band = BandRows(tiff, height);
    if (std::uint64_t{width} * band * 4 > std::uint64_t{TiffMaxSingleAllocation})
        return "strips too large";
    std::vector<std::uint32_t> raster(std::size_t{width} * band);
    for (std::uint32_t top = 0; top < height; top += band) {
        const std::uint32_t rows = std::min(band, height - top);
        reader.row_offset = static_cast<int>(top);
        reader.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader, raster.data(), width, rows))
            return ErrorOf(source, "cannot decode the picture");
        for (std::uint32_t r = 0; r < rows; ++r) {
            const int y = static_cast<int>(top + r);
            PutRow(raster.data() + std::size_t{r} * width, width, sink.Row(y));
            sink.Done(y);
        }
    }
    return {};
}

struct TOpenTiff {
    std::unique_ptr<TIFFOpenOptions, TFreeOptions> Options;
    std::unique_ptr<TIFF, TCloseTiff> Tiff;
};

TOpenTiff Open(TTiffSource& source) {
    TOpenTiff open;
    open.Options.reset(TIFFOpenOptionsAlloc());
    if (!open.Options)
        return open;
    TIFFOpenOptionsSetMaxSingleMemAlloc(open.Options.get(), TiffMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(open.Options.get(), NoteError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(open.Options.get(), NoteWarning, &source);
    // "m": no memory mapping, libtiff reads through the procedures above.
    open.Tiff.reset(TIFFClientOpenExt("picture", "rm", &source, ReadFromBytes, WriteNothing, SeekInBytes,
                                      CloseNothing, SizeOfBytes, MapNothing, UnmapNothing,
                                      open.Options.get()));
    return open;
}

} // namespace

TImageProbe ProbeTiff(TBytes bytes, QSize minimumSize) {
    TImageProbe probe;
    TTiffSource source{bytes};
    const TOpenTiff open = Open(source);
    if (!open.Tiff)
        return probe;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(open.Tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(open.Tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (width == 0 || height == 0 || width > MaxImageSide || height > MaxImageSide)
        return probe;
    probe.Size = QSize(static_cast<int>(width), static_cast<int>(height));
    probe.Orientation = OrientationOf(open.Tiff.get());
    probe.DecodedSize = ReducedSize(width, height, ReductionFactor(width, height, minimumSize));
    // A band of RGBA rows and the strip or tile libtiff decodes it from.
    const std::int64_t band = BandRows(open.Tiff.get(), height);
    const std::int64_t unit = static_cast<std::int64_t>(
        TIFFIsTiled(open.Tiff.get()) ? TIFFTileSize64(open.Tiff.get()) : TIFFScanlineSize64(open.Tiff.get()));
    probe.WorkingBytes = RgbBytes(probe.DecodedSize) + std::int64_t{width} * band * 7 + unit;
    return probe;
}

TDecodedImage DecodeTiff(TBytes bytes, QSize minimumSize) {
    TTiffSource source{bytes};
    const TOpenTiff open = Open(source);
    if (!open.Options)
        return Failed("not enough memory");
    TIFF* tiff = open.Tiff.get();
    if (tiff == nullptr)
        return Failed(ErrorOf(source, "not a TIFF file"));
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    if (std::string sizeError = CheckPictureSize(width, height, bytes.size(), DensestPixelsPerByte(tiff));
        !sizeError.empty())
        return Failed(std::move(sizeError));
    if (std::string layoutError = CheckLayout(tiff, width, height); !layoutError.empty())
        return Failed(std::move(layoutError));

    char message[1024] = "";
    if (!TIFFRGBAImageOK(tiff, message))
        return Failed(message);
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageBegin(&reader, tiff, 1, message))
        return Failed(message);
    std::unique_ptr<TIFFRGBAImage, TEndRgba> readerEnd(&reader);
    // The rows as stored, top down; the orientation tag says how they are turned.
    reader.req_orientation = reader.orientation;

    TRowSink sink(static_cast<int>(width), static_cast<int>(height),
                  ReductionFactor(width, height, minimumSize));
    if (!sink.Ok())
        return Failed("not enough memory");
    const bool rows = ReadsRowByRow(tiff, reader);
    if (std::string error =
            rows ? ReadRows(tiff, reader, source, sink) : ReadBands(tiff, reader, source, sink);
        !error.empty())
        return Failed(std::move(error));
    TDecodedImage result;
    result.Image = sink.Take();
    result.Orientation = OrientationOf(tiff);
    if (source.Warning[0] != '\0')
        result.Warning = source.Warning;
    return result;
}

} // namespace platform::decode
