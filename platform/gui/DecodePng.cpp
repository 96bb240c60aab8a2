// PNG through libpng. Its error callback must not return; ours jumps back to
// ReadPng, which keeps no C++ object alive across the jump.

#include "platform/gui/DecodeFormats.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include <png.h>

namespace platform::decode {

namespace {

// Deflate packs at most 1032 bytes into one, and a byte holds eight 1-bit pixels.
constexpr std::int64_t PngDensestPixelsPerByte = 16384;
// Text, profile and other side chunks beyond this are refused, not allocated.
constexpr png_alloc_size_t PngMaxChunkBytes = png_alloc_size_t{8} << 20;
constexpr png_uint_32 PngMaxSideChunks = 1000;

struct TFreeBuffer {
    void operator()(unsigned char* buffer) const { std::free(buffer); }
};

struct TPngJob {
    TBytes Bytes;
    std::size_t Offset = 0;
    char Error[160] = "";
    char Warning[160] = "";
    std::string SizeError;
    QImage Image;
    std::unique_ptr<unsigned char, TFreeBuffer> Rgba; // rows with alpha, before they go over white
};

TPngJob& JobOf(png_structp png) {
    return *static_cast<TPngJob*>(png_get_error_ptr(png));
}

void CopyMessage(char (&target)[160], png_const_charp message) {
    std::strncpy(target, message != nullptr ? message : "", sizeof target - 1);
    target[sizeof target - 1] = '\0';
}

[[noreturn]] void LeaveOnError(png_structp png, png_const_charp message) {
    CopyMessage(JobOf(png).Error, message);
    png_longjmp(png, 1);
}

void NoteWarning(png_structp png, png_const_charp message) {
    TPngJob& job = JobOf(png);
    if (job.Warning[0] == '\0')
        CopyMessage(job.Warning, message);
}

void ReadFromBytes(png_structp png, png_bytep target, size_t count) {
    TPngJob& job = *static_cast<TPngJob*>(png_get_io_ptr(png));
    if (count > job.Bytes.size() - job.Offset)
        png_error(png, "file is truncated");
    std::memcpy(target, job.Bytes.data() + job.Offset, count);
    job.Offset += count;
}

bool ReadPng(TPngJob& job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, LeaveOnError, NoteWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        CopyMessage(job.Error, "not enough memory");
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &job, ReadFromBytes);
    png_set_user_limits(png, MaxImageSide, MaxImageSide);
    png_set_chunk_cache_max(png, PngMaxSideChunks);
    png_set_chunk_malloc_max(png, PngMaxChunkBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    job.SizeError = CheckPictureSize(width, height, job.Bytes.size(), PngDensestPixelsPerByte);
    if (!job.SizeError.empty())
        png_error(png, job.SizeError.c_str());
    const bool alpha = (png_get_color_type(png, info) & PNG_COLOR_MASK_ALPHA) != 0 ||
                       png_get_valid(png, info, PNG_INFO_tRNS) != 0;
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t channels = alpha ? 4 : 3;
    if (png_get_rowbytes(png, info) != width * channels)
        png_error(png, "unsupported pixel layout");

    job.Image = NewRgbImage(static_cast<int>(width), static_cast<int>(height), TFill::None);
    if (job.Image.isNull())
        png_error(png, "not enough memory");
    // Interlaced rows are filled in over several passes, so those keep every
    // row until the end.
    const std::size_t bufferRows = alpha ? (passes > 1 ? height : 1) : 0;
    if (bufferRows > 0) {
        job.Rgba.reset(static_cast<unsigned char*>(std::malloc(bufferRows * width * 4)));
        if (!job.Rgba)
            png_error(png, "not enough memory");
    }
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            unsigned char* line = job.Image.scanLine(static_cast<int>(y));
            unsigned char* rgba = alpha ? job.Rgba.get() + (bufferRows > 1 ? y : 0) * width * 4 : nullptr;
            png_read_row(png, alpha ? rgba : line, nullptr);
            if (alpha && pass == passes - 1)
                RgbaRowOverWhite(rgba, line, static_cast<int>(width));
        }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

} // namespace

TDecodedImage DecodePng(TBytes bytes) {
    TPngJob job;
    job.Bytes = bytes;
    if (!ReadPng(job))
        return Failed(job.Error);
    TDecodedImage result;
    result.Image = std::move(job.Image);
    result.Warning = job.Warning;
    return result;
}

} // namespace platform::decode
