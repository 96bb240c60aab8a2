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

// Fax coding spends about a bit on a blank row; a picture denser than this is lying.
constexpr std::int64_t TiffDensestPixelsPerByte = 65536;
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
        if (tileWidth == 0 || tileLength == 0 || tileWidth > rounded(width) || tileLength > rounded(height))
            return "tiles larger than the picture";
    }
    return {};
}

std::string ErrorOf(const TTiffSource& source, const char* fallback) {
    return source.Error[0] != '\0' ? source.Error : fallback;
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

} // namespace

TDecodedImage DecodeTiff(TBytes bytes) {
    TTiffSource source{bytes};
    std::unique_ptr<TIFFOpenOptions, TFreeOptions> options(TIFFOpenOptionsAlloc());
    if (!options)
        return Failed("not enough memory");
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), TiffMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), NoteError, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), NoteWarning, &source);
    // "m": no memory mapping, libtiff reads through the procedures above.
    std::unique_ptr<TIFF, TCloseTiff> tiff(
        TIFFClientOpenExt("picture", "rm", &source, ReadFromBytes, WriteNothing, SeekInBytes, CloseNothing,
                          SizeOfBytes, MapNothing, UnmapNothing, options.get()));
    if (!tiff)
        return Failed(ErrorOf(source, "not a TIFF file"));
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    if (std::string sizeError = CheckPictureSize(width, height, bytes.size(), TiffDensestPixelsPerByte);
        !sizeError.empty())
        return Failed(std::move(sizeError));
    if (std::string layoutError = CheckLayout(tiff.get(), width, height); !layoutError.empty())
        return Failed(std::move(layoutError));

    char message[1024] = "";
    if (!TIFFRGBAImageOK(tiff.get(), message))
        return Failed(message);
    TIFFRGBAImage reader{};
    if (!TIFFRGBAImageBegin(&reader, tiff.get(), 1, message))
        return Failed(message);
    std::unique_ptr<TIFFRGBAImage, TEndRgba> readerEnd(&reader);
    reader.req_orientation = ORIENTATION_TOPLEFT;
    const bool bottomUp =
        reader.orientation == ORIENTATION_BOTLEFT || reader.orientation == ORIENTATION_BOTRIGHT;

    TDecodedImage result;
    result.Image = NewRgbImage(static_cast<int>(width), static_cast<int>(height), TFill::None);
    if (result.Image.isNull())
        return Failed("not enough memory");
    const std::uint32_t band = BandRows(tiff.get(), height);
    std::vector<std::uint32_t> raster(std::size_t{width} * band);
    for (std::uint32_t top = 0; top < height; top += band) {
        const std::uint32_t rows = std::min(band, height - top);
        reader.row_offset = static_cast<int>(top);
        reader.col_offset = 0;
        if (!TIFFRGBAImageGet(&reader, raster.data(), width, rows))
            return Failed(ErrorOf(source, "cannot decode the picture"));
        for (std::uint32_t r = 0; r < rows; ++r) {
            const std::uint32_t y = bottomUp ? height - top - rows + r : top + r;
            const std::uint32_t* pixel = raster.data() + std::size_t{r} * width;
            unsigned char* out = result.Image.scanLine(static_cast<int>(y));
            // The reader gives alpha premultiplied.
            for (std::uint32_t x = 0; x < width; ++x, ++pixel, out += 3) {
                const unsigned background = 255 - TIFFGetA(*pixel);
                out[0] = static_cast<unsigned char>(std::min(255u, TIFFGetR(*pixel) + background));
                out[1] = static_cast<unsigned char>(std::min(255u, TIFFGetG(*pixel) + background));
                out[2] = static_cast<unsigned char>(std::min(255u, TIFFGetB(*pixel) + background));
            }
        }
    }
    if (source.Warning[0] != '\0')
        result.Warning = source.Warning;
    return result;
}

} // namespace platform::decode
