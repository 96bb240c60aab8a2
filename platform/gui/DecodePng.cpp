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
// libpng keeps at most this many side chunks; it is passed to png_set_chunk_cache_max.
constexpr png_uint_32 PngMaxSideChunks = 1000;

struct TFreeBuffer {
    void operator()(unsigned char* buffer) const { std::free(buffer); }
};

// Everything ReadPng allocates lives here, outside ReadPng's frame, so a longjmp out of libpng
// skips no destructor. The job in DecodePng frees it on either outcome.
struct TPngJob {
    TBytes Bytes;
    QSize MinimumSize;
    // The read position in Bytes; ReadFromBytes never moves it past the end.
    std::size_t Offset = 0;
    char Error[160] = "";
    char Warning[160] = "";
    std::string SizeError;
    std::unique_ptr<TRowSink> Rows;
    std::unique_ptr<unsigned char, TFreeBuffer> Rgba; // rows with alpha, before they go over white
    std::unique_ptr<unsigned char, TFreeBuffer> Full; // an interlaced picture, whole
};

TPngJob& JobOf(png_structp png) {
    return *static_cast<TPngJob*>(png_get_error_ptr(png));
}

// Copies at most 159 characters and always terminates the copy; a null message gives an empty
// string.
void CopyMessage(char (&target)[160], png_const_charp message) {
    std::strncpy(target, message != nullptr ? message : "", sizeof target - 1);
    target[sizeof target - 1] = '\0';
}

// Every png_error, including those ReadPng raises itself, lands here; it keeps the message and
// jumps to the setjmp in ReadPng.
[[noreturn]] void LeaveOnError(png_structp png, png_const_charp message) {
    CopyMessage(JobOf(png).Error, message);
    png_longjmp(png, 1);
}

// Only the first warning is kept.
void NoteWarning(png_structp png, png_const_charp message) {
    TPngJob& job = JobOf(png);
    if (job.Warning[0] == '\0')
        CopyMessage(job.Warning, message);
}

// A read past the end fails the whole decode through png_error instead of returning short data.
void ReadFromBytes(png_structp png, png_bytep target, size_t count) {
    TPngJob& job = *static_cast<TPngJob*>(png_get_io_ptr(png));
    if (count > job.Bytes.size() - job.Offset)
        png_error(png, "file is truncated");
    std::memcpy(target, job.Bytes.data() + job.Offset, count);
    job.Offset += count;
}

bool ReadPng(TPngJob& job) {
    // The job serves as libpng's error pointer here and as its io pointer in png_set_read_fn.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, LeaveOnError, NoteWarning);
    png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        CopyMessage(job.Error, "not enough memory");
        return false;
    }
    // From here on, any error inside libpng returns through this branch.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, &job, ReadFromBytes);
    // The limits are set before png_read_info, so they already apply to the header and the chunks
    // it reads.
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
    // Palette, low-depth grey and tRNS are expanded to 8-bit channels, 16 bits are scaled to 8,
    // and grey becomes RGB. Every row is then 3 or 4 bytes per pixel, which the rowbytes check
    // confirms; for example, 100 pixels with alpha give 400 bytes.
    png_set_expand(png);
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    // More than one pass means interlaced, and each pass reads every row again.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t channels = alpha ? 4 : 3;
    if (png_get_rowbytes(png, info) != width * channels)
        png_error(png, "unsupported pixel layout");

    // Interlaced rows are filled in over several passes, so those keep the
    // whole picture until the end; others go row by row into the sink.
    const bool interlaced = passes > 1;
    job.Rows = std::make_unique<TRowSink>(static_cast<int>(width), static_cast<int>(height),
                                          ReductionFactor(width, height, job.MinimumSize));
    if (!job.Rows->Ok())
        png_error(png, "not enough memory");
    const std::size_t rowBytes = std::size_t{width} * channels;
    if (interlaced) {
        // The whole picture, rowBytes * height, since later passes fill in rows already read.
        job.Full.reset(static_cast<unsigned char*>(std::malloc(rowBytes * height)));
        if (!job.Full)
            png_error(png, "not enough memory");
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(png, job.Full.get() + y * rowBytes, nullptr);
    } else if (alpha) {
        job.Rgba.reset(static_cast<unsigned char*>(std::malloc(rowBytes)));
        if (!job.Rgba)
            png_error(png, "not enough memory");
    }
    for (png_uint_32 y = 0; y < height; ++y) {
        unsigned char* line = job.Rows->Row(static_cast<int>(y));
        // The row is read into the whole-picture buffer if interlaced, into the one-row RGBA
        // buffer if it has alpha, or straight into the sink's line otherwise.
        unsigned char* read = interlaced ? job.Full.get() + y * rowBytes : alpha ? job.Rgba.get() : line;
        if (!interlaced)
            png_read_row(png, read, nullptr);
        if (alpha)
            RgbaRowOverWhite(read, line, static_cast<int>(width));
        else if (interlaced)
            std::memcpy(line, read, rowBytes);
        job.Rows->Done(static_cast<int>(y));
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// The IHDR chunk: always first, right after the signature.
struct TPngHeader {
    std::uint32_t Width = 0, Height = 0;
    unsigned BitDepth = 0, ColourType = 0, Interlace = 0;
};

bool ReadHeader(TBytes bytes, TPngHeader& header) {
    static constexpr unsigned char Start[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                                              0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    // 29 bytes: the 16 compared plus the 13 data bytes of the header chunk. Width is at 16, height
    // at 20, depth at 24, colour type at 25 and interlace at 28.
    if (bytes.size() < 29 || std::memcmp(bytes.data(), Start, sizeof Start) != 0)
        return false;
    const auto u32 = [&](std::size_t at) {
        return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
               std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
    };
    header.Width = u32(16);
    header.Height = u32(20);
    header.BitDepth = bytes[24];
    header.ColourType = bytes[25];
    header.Interlace = bytes[28];
    return header.Width > 0 && header.Height > 0 && header.Width <= MaxImageSide &&
           header.Height <= MaxImageSide;
}

} // namespace

TImageProbe ProbePng(TBytes bytes, QSize minimumSize) {
    TImageProbe probe;
    TPngHeader header;
    if (!ReadHeader(bytes, header))
        return probe;
    probe.Size = QSize(static_cast<int>(header.Width), static_cast<int>(header.Height));
    const int factor = ReductionFactor(header.Width, header.Height, minimumSize);
    probe.DecodedSize = ReducedSize(header.Width, header.Height, factor);
    // Bit 4 of the colour type marks alpha. A palette (type 3) is counted as having alpha because
    // it may carry tRNS, so the estimate may run high.
    const bool alpha = (header.ColourType & 4) != 0 || header.ColourType == 3;
    const std::int64_t rowBytes = std::int64_t{header.Width} * (alpha ? 4 : 3);
    // The estimate is the decoded RGB picture plus four rows, plus the whole picture when
    // interlaced.
    probe.WorkingBytes =
        RgbBytes(probe.DecodedSize) + 4 * rowBytes + (header.Interlace != 0 ? rowBytes * header.Height : 0);
    return probe;
}

TDecodedImage DecodePng(TBytes bytes, QSize minimumSize) {
    TPngJob job;
    job.Bytes = bytes;
    job.MinimumSize = minimumSize;
    if (!ReadPng(job))
        return Failed(job.Error);
    TDecodedImage result;
    // Rows is always set when ReadPng returns true.
    result.Image = job.Rows->Take();
    result.Warning = job.Warning;
    return result;
}

} // namespace platform::decode
