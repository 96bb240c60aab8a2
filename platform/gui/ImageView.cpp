#include "platform/gui/ImageView.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>

#include <jpeglib.h>
#include <png.h>

namespace platform {

namespace {

struct TFileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using TFilePtr = std::unique_ptr<FILE, TFileCloser>;

std::string LowerExtension(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return "";
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

bool TooLarge(long long width, long long height, std::string& error) {
    if (width <= 0 || height <= 0) {
        error = "the picture has no pixels";
        return true;
    }
    if (width * height > kMaxImagePixels) {
        error = "the picture is larger than 256 megapixels";
        return true;
    }
    return false;
}

// JPEG: libjpeg reports fatal errors through error_exit, which must not return.
// It jumps back to the reader, which frees the decoder and fails the load.
struct TJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

extern "C" void JpegErrorExit(j_common_ptr cinfo) {
    auto* error = reinterpret_cast<TJpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, error->message);
    std::longjmp(error->jump, 1);
}

extern "C" void JpegQuiet(j_common_ptr, int) {}

// No C++ object with a destructor lives in this frame past setjmp, so the jump
// skips none; the image belongs to the caller.
bool DecodeJpeg(FILE* file, QImage& image, std::string& error) {
    jpeg_decompress_struct cinfo;
    TJpegError jerr;
    cinfo.err = jpeg_std_error(&jerr.manager);
    jerr.manager.error_exit = JpegErrorExit;
    jerr.manager.emit_message = JpegQuiet;
    jerr.message[0] = '\0';
    if (setjmp(jerr.jump)) {
        jpeg_destroy_decompress(&cinfo);
        image = QImage();
        error = jerr.message;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    // Progressive pictures keep all coefficients in memory; beyond this the
    // library fails instead of taking more.
    cinfo.mem->max_memory_to_use = 2L * 1024 * 1024 * 1024;
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    if (TooLarge(cinfo.image_width, cinfo.image_height, error)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
    jpeg_start_decompress(&cinfo);
    image = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                   QImage::Format_RGB888);
    if (image.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        error = "not enough memory for the picture";
        return false;
    }
    // A CMYK row is decoded into the row buffer, then turned into RGB in place.
    JSAMPARRAY cmykRow = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo),
                                                           JPOOL_IMAGE, cinfo.output_width * 4, 1)
                              : nullptr;
    // Adobe writes CMYK inverted, which is what nearly every CMYK JPEG is.
    const bool inverted = cinfo.saw_Adobe_marker;
    while (cinfo.output_scanline < cinfo.output_height) {
        uchar* line = image.scanLine(static_cast<int>(cinfo.output_scanline));
        if (!cmyk) {
            JSAMPROW row = line;
            jpeg_read_scanlines(&cinfo, &row, 1);
            continue;
        }
        jpeg_read_scanlines(&cinfo, cmykRow, 1);
        const JSAMPLE* in = cmykRow[0];
        for (JDIMENSION x = 0; x < cinfo.output_width; ++x, in += 4) {
            int c = in[0], m = in[1], y = in[2], k = in[3];
            if (!inverted) {
                c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
            }
            line[3 * x] = static_cast<uchar>(c * k / 255);
            line[3 * x + 1] = static_cast<uchar>(m * k / 255);
            line[3 * x + 2] = static_cast<uchar>(y * k / 255);
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct TPngError {
    char message[256];
};

extern "C" void PngErrorExit(png_structp png, png_const_charp text) {
    auto* error = static_cast<TPngError*>(png_get_error_ptr(png));
    std::snprintf(error->message, sizeof error->message, "%s", text ? text : "PNG error");
    png_longjmp(png, 1);
}

extern "C" void PngQuiet(png_structp, png_const_charp) {}

// As DecodeJpeg: nothing with a destructor lives here past setjmp.
bool DecodePng(FILE* file, QImage& image, std::string& error) {
    TPngError perr;
    perr.message[0] = '\0';
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &perr, PngErrorExit, PngQuiet);
    if (!png) {
        error = "not enough memory for the PNG reader";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        error = "not enough memory for the PNG reader";
        return false;
    }
    // Set after setjmp and read after the jump, so it must be volatile.
    png_bytepp volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        image = QImage();
        error = perr.message;
        return false;
    }
    png_init_io(png, file);
    png_set_user_limits(png, 0x7fffffff, 0x7fffffff);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    if (TooLarge(width, height, error)) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    // Every kind of PNG becomes 8-bit RGBA; transparency is laid on white below.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    image = QImage(static_cast<int>(width), static_cast<int>(height), QImage::Format_RGBA8888);
    rows = static_cast<png_bytepp>(std::malloc(sizeof(png_bytep) * height));
    if (image.isNull() || !rows) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::free(rows);
        image = QImage();
        error = "not enough memory for the picture";
        return false;
    }
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.scanLine(static_cast<int>(y));
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::free(rows);
    return true;
}

// RGBA over white, as 24-bit RGB.
QImage OnWhite(const QImage& rgba) {
    QImage rgb(rgba.size(), QImage::Format_RGB888);
    if (rgb.isNull())
        return rgb;
    for (int y = 0; y < rgba.height(); ++y) {
        const uchar* in = rgba.constScanLine(y);
        uchar* out = rgb.scanLine(y);
        for (int x = 0; x < rgba.width(); ++x, in += 4, out += 3) {
            const int a = in[3];
            for (int i = 0; i < 3; ++i)
                out[i] = static_cast<uchar>((in[i] * a + 255 * (255 - a) + 127) / 255);
        }
    }
    return rgb;
}

TFilePtr OpenForReading(const std::string& path, std::string& error) {
    TFilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file)
        error = std::string("cannot open the file: ") + std::strerror(errno);
    return file;
}

} // namespace

int ImageFileFormatOfName(const std::string& path) {
    const std::string ext = LowerExtension(path);
    if (ext == "jpg" || ext == "jpeg" || ext == "jpe" || ext == "jfif")
        return ioJPEG;
    if (ext == "png")
        return ioPNG;
    return ioUnknown;
}

QImage ReadJpegFile(const std::string& path, std::string& error) {
    TFilePtr file = OpenForReading(path, error);
    QImage image;
    if (!file || !DecodeJpeg(file.get(), image, error))
        return QImage();
    return image;
}

QImage ReadPngFile(const std::string& path, std::string& error) {
    TFilePtr file = OpenForReading(path, error);
    QImage image;
    if (!file || !DecodePng(file.get(), image, error))
        return QImage();
    QImage rgb = OnWhite(image);
    if (rgb.isNull())
        error = "not enough memory for the picture";
    return rgb;
}

const TClassInfo& TImageView::StaticClassInfo() {
    static const TClassInfo info{"TImageView", &TComponent::StaticClassInfo(), {}};
    return info;
}

TImageView::TImageView(TComponent* owner) : TComponent(owner) {}

TImageView::~TImageView() = default;

bool TImageView::LoadFromFile(const std::string& path, int format) {
    if (format == -1)
        format = ImageFileFormatOfName(path);
    std::string error;
    QImage image;
    switch (format) {
    case ioJPEG:
        image = ReadJpegFile(path, error);
        break;
    case ioPNG:
        image = ReadPngFile(path, error);
        break;
    default:
        error = "no reader for this kind of file";
        break;
    }
    bitmap_ = image;
    loadError_ = image.isNull() ? (error.empty() ? std::string("the file could not be read") : error) : "";
    Changed();
    return !bitmap_.isNull();
}

void TImageView::Clear() {
    bitmap_ = QImage();
    loadError_.clear();
    Changed();
}

void TImageView::AssignBitmap(const QImage& image) {
    bitmap_ = image.isNull() || image.format() == QImage::Format_RGB888
                  ? image
                  : image.convertToFormat(QImage::Format_RGB888);
    loadError_.clear();
    Changed();
}

void TImageView::Changed() {
    if (OnChange)
        OnChange(this);
}

} // namespace platform
