// JPEG through libjpeg (IJG API 62). libjpeg reports errors through a callback
// that must not return; ours jumps back to ReadJpeg, which keeps no C++ object
// alive across the jump.

#include "platform/gui/DecodeFormats.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jerror.h>
#include <jpeglib.h>

namespace platform::decode {

namespace {

// A flat picture costs a few bits per 8x8 block; beyond this a file is lying.
constexpr std::int64_t JpegDensestPixelsPerByte = 1024;
// Progressive files with thousands of tiny scans take minutes to decode.
constexpr int JpegMaxScans = 500;
// Whole-picture buffers of progressive files beyond this are refused.
constexpr long JpegMaxWorkingMemory = 1L << 30;

struct TJpegErrors {
    jpeg_error_mgr Manager; // first, so that libjpeg's pointer to it is ours
    std::jmp_buf Escape;
    char Message[JMSG_LENGTH_MAX];
    char FirstWarning[JMSG_LENGTH_MAX];
    long Warnings;
};

TJpegErrors& ErrorsOf(j_common_ptr info) {
    return *reinterpret_cast<TJpegErrors*>(info->err);
}

[[noreturn]] void LeaveOnError(j_common_ptr info) {
    TJpegErrors& errors = ErrorsOf(info);
    (*info->err->format_message)(info, errors.Message);
    std::longjmp(errors.Escape, 1);
}

void NoteWarning(j_common_ptr info, int level) {
    if (level >= 0) // trace messages
        return;
    TJpegErrors& errors = ErrorsOf(info);
    if (errors.Warnings++ == 0)
        (*info->err->format_message)(info, errors.FirstWarning);
}

void PrintNothing(j_common_ptr) {}

void LimitScans(j_common_ptr info) {
    if (info->is_decompressor && reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > JpegMaxScans) {
        TJpegErrors& errors = ErrorsOf(info);
        std::snprintf(errors.Message, sizeof errors.Message, "too many scans (more than %d)", JpegMaxScans);
        std::longjmp(errors.Escape, 1);
    }
}

// The smallest eighth (1..8) at which the picture keeps at least minimumSize,
// a side of 0 or less asking for nothing; libjpeg rounds scaled sides up.
unsigned ScaleEighths(JDIMENSION width, JDIMENSION height, QSize minimumSize) {
    if (minimumSize.width() <= 0 && minimumSize.height() <= 0)
        return 8;
    const auto keeps = [](JDIMENSION side, unsigned eighths, int minimum) {
        return minimum <= 0 || (std::uint64_t{side} * eighths + 7) / 8 >= static_cast<std::uint64_t>(minimum);
    };
    for (unsigned eighths = 1; eighths < 8; ++eighths)
        if (keeps(width, eighths, minimumSize.width()) && keeps(height, eighths, minimumSize.height()))
            return eighths;
    return 8;
}

// The first EXIF segment among the APP1 segments libjpeg reads, found where
// it lies in the file's bytes. Nothing is kept of the others: libjpeg's own
// list of kept segments costs time with the square of their count.
struct TExifFinder {
    TBytes Segment;
    bool Found = false;
};

// A byte of the source. The memory source never runs dry (past the end it
// gives an end-of-image marker, and the header read then fails); one that did
// would have to be read again from the marker on, which this cannot.
unsigned NextByte(j_decompress_ptr info) {
    jpeg_source_mgr& source = *info->src;
    if (source.bytes_in_buffer == 0 && !(*source.fill_input_buffer)(info))
        ERREXIT(info, JERR_CANT_SUSPEND);
    --source.bytes_in_buffer;
    return *source.next_input_byte++;
}

// libjpeg's handler of APP1 segments, called after the marker with the length
// still to read; it may not keep anything that needs destroying (errors jump).
boolean NoteApp1(j_decompress_ptr info) {
    TExifFinder& finder = *static_cast<TExifFinder*>(info->client_data);
    const unsigned high = NextByte(info);
    const unsigned length = high << 8 | NextByte(info);
    // A length below its own two bytes is taken as no data, as libjpeg does.
    const long data = length > 2 ? static_cast<long>(length) - 2 : 0;
    if (!finder.Found) {
        // The memory source's buffer is the file, so the segment's bytes are there
        // as they are; a segment cut off by the end of the bytes is read as far as it goes.
        const jpeg_source_mgr& source = *info->src;
        const TBytes segment(source.next_input_byte,
                             std::min(static_cast<std::size_t>(data), source.bytes_in_buffer));
        if (IsExifSegment(segment)) {
            finder.Segment = segment;
            finder.Found = true;
        }
    }
    if (data > 0)
        (*info->src->skip_input_data)(info, data);
    return TRUE;
}

// Has libjpeg find the EXIF segment while it reads the header (from memory).
void FindExif(jpeg_decompress_struct& info, TExifFinder& finder) {
    info.client_data = &finder;
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, NoteApp1);
}

int OrientationOf(const TExifFinder& finder) {
    return finder.Found ? ExifOrientation(finder.Segment) : 1;
}

struct TJpegJob {
    TBytes Bytes;
    QSize MinimumSize;
    QRect Part; // of the picture as decoded; empty for all of it
    TJpegErrors Errors{};
    TExifFinder Exif;
    QImage Image;
    QPoint Offset;
    QSize FullSize;
    int Orientation = 1;
    std::string SizeError;
};

// Adobe's CMYK files store the inks inverted, which is what nearly every
// CMYK JPEG is.
void CmykRowToRgb(const JSAMPLE* cmyk, unsigned char* rgb, JDIMENSION width) {
    for (JDIMENSION x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
        const unsigned k = cmyk[3];
        for (int c = 0; c < 3; ++c)
            rgb[c] = static_cast<unsigned char>((cmyk[c] * k + 127) / 255);
    }
}

bool ReadJpeg(TJpegJob& job) {
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&job.Errors.Manager);
    job.Errors.Manager.error_exit = LeaveOnError;
    job.Errors.Manager.emit_message = NoteWarning;
    job.Errors.Manager.output_message = PrintNothing;
    jpeg_progress_mgr progress;
    std::memset(&progress, 0, sizeof progress);
    progress.progress_monitor = LimitScans;

    if (setjmp(job.Errors.Escape)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.progress = &progress;
    info.mem->max_memory_to_use = JpegMaxWorkingMemory;
    jpeg_mem_src(&info, job.Bytes.data(), static_cast<unsigned long>(job.Bytes.size()));
    FindExif(info, job.Exif);
    jpeg_read_header(&info, TRUE);
    // Only a segment before the first scan counts.
    job.Orientation = OrientationOf(job.Exif);
    job.SizeError =
        CheckPictureSize(info.image_width, info.image_height, job.Bytes.size(), JpegDensestPixelsPerByte);
    if (!job.SizeError.empty()) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    info.scale_num = ScaleEighths(info.image_width, info.image_height, job.MinimumSize);
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    if (info.output_components != (cmyk ? 4 : 3)) {
        std::snprintf(job.Errors.Message, sizeof job.Errors.Message, "unsupported colour layout");
        jpeg_destroy_decompress(&info);
        return false;
    }
    job.FullSize = QSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    // The rows first..last and the columns of the part asked for: libjpeg
    // widens the columns to whole blocks, skips the rows above without
    // finishing them and stops after the last.
    const QRect part =
        job.Part.isEmpty() ? QRect(QPoint(), job.FullSize) : job.Part & QRect(QPoint(), job.FullSize);
    if (part.isEmpty()) {
        std::snprintf(job.Errors.Message, sizeof job.Errors.Message, "no part of the picture asked for");
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (part.width() < job.FullSize.width()) {
        JDIMENSION left = static_cast<JDIMENSION>(part.left()), width = static_cast<JDIMENSION>(part.width());
        jpeg_crop_scanline(&info, &left, &width);
        job.Offset.setX(static_cast<int>(left));
    }
    const JDIMENSION first = static_cast<JDIMENSION>(part.top()),
                     end = static_cast<JDIMENSION>(part.bottom() + 1);
    if (first > 0 && jpeg_skip_scanlines(&info, first) != first) {
        std::snprintf(job.Errors.Message, sizeof job.Errors.Message, "decoder stopped early");
        jpeg_destroy_decompress(&info);
        return false;
    }
    job.Offset.setY(static_cast<int>(first));
    job.Image = NewRgbImage(static_cast<int>(info.output_width), static_cast<int>(end - first), TFill::None);
    if (job.Image.isNull()) {
        std::snprintf(job.Errors.Message, sizeof job.Errors.Message, "not enough memory");
        jpeg_destroy_decompress(&info);
        return false;
    }
    JSAMPARRAY cmykRow = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                          info.output_width * 4, 1)
                              : nullptr;
    while (info.output_scanline < end) {
        unsigned char* line = job.Image.scanLine(static_cast<int>(info.output_scanline - first));
        JSAMPROW row = cmyk ? cmykRow[0] : line;
        if (jpeg_read_scanlines(&info, &row, 1) != 1)
            break; // a memory source never suspends; guard against a loop anyway
        if (cmyk)
            CmykRowToRgb(cmykRow[0], line, info.output_width);
    }
    const bool complete = info.output_scanline == end;
    // The rows below the part are never decoded.
    if (complete && end == info.output_height)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (!complete)
        std::snprintf(job.Errors.Message, sizeof job.Errors.Message, "decoder stopped early");
    return complete;
}

} // namespace

TImageProbe ProbeJpeg(TBytes bytes, QSize minimumSize) {
    TImageProbe probe;
    TJpegErrors errors{};
    TExifFinder exif;
    jpeg_decompress_struct info;
    std::memset(&info, 0, sizeof info);
    info.err = jpeg_std_error(&errors.Manager);
    errors.Manager.error_exit = LeaveOnError;
    errors.Manager.emit_message = NoteWarning;
    errors.Manager.output_message = PrintNothing;
    if (setjmp(errors.Escape)) {
        jpeg_destroy_decompress(&info);
        return {};
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    FindExif(info, exif);
    jpeg_read_header(&info, TRUE);
    probe.Orientation = OrientationOf(exif);
    info.scale_num = ScaleEighths(info.image_width, info.image_height, minimumSize);
    info.scale_denom = 8;
    jpeg_calc_output_dimensions(&info);
    probe.Size = QSize(static_cast<int>(info.image_width), static_cast<int>(info.image_height));
    probe.DecodedSize = QSize(static_cast<int>(info.output_width), static_cast<int>(info.output_height));
    probe.WorkingBytes = RgbBytes(probe.DecodedSize);
    // A progressive file keeps every coefficient of the whole picture (two
    // bytes each), whatever the output scale.
    if (info.progressive_mode)
        probe.WorkingBytes += std::int64_t{info.image_width} * info.image_height * 2 * info.num_components;
    jpeg_destroy_decompress(&info);
    return probe;
}

TDecodedImage DecodeJpeg(TBytes bytes, QSize minimumSize, QRect part) {
    TJpegJob job;
    job.Bytes = bytes;
    job.MinimumSize = minimumSize;
    job.Part = part;
    if (!ReadJpeg(job))
        return Failed(!job.SizeError.empty() ? job.SizeError : std::string(job.Errors.Message));
    TDecodedImage result;
    result.Image = std::move(job.Image);
    result.Offset = job.Offset;
    result.FullSize = job.FullSize;
    result.Orientation = job.Orientation;
    if (job.Errors.Warnings > 0)
        result.Warning = job.Errors.FirstWarning;
    // A whole file ends with its end-of-image marker.
    result.CutShort = !(bytes.size() >= 2 && bytes[bytes.size() - 2] == 0xFF && bytes.back() == 0xD9);
    return result;
}

} // namespace platform::decode
