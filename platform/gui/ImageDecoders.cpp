#include "platform/gui/ImageDecoders.h"

#include "platform/gui/DecodeFormats.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

struct TExtension {
    std::string_view Name;
    TImageFileFormat Format;
};

constexpr std::array Extensions{
    TExtension{"jpg", TImageFileFormat::Jpeg},      TExtension{"jpeg", TImageFileFormat::Jpeg},
    TExtension{"jpe", TImageFileFormat::Jpeg},      TExtension{"jfif", TImageFileFormat::Jpeg},
    TExtension{"png", TImageFileFormat::Png},       TExtension{"bmp", TImageFileFormat::Bmp},
    TExtension{"dib", TImageFileFormat::Bmp},       TExtension{"gif", TImageFileFormat::Gif},
    TExtension{"tif", TImageFileFormat::Tiff},      TExtension{"tiff", TImageFileFormat::Tiff},
    TExtension{"jp2", TImageFileFormat::Jpeg2000},  TExtension{"j2k", TImageFileFormat::Jpeg2000},
    TExtension{"j2c", TImageFileFormat::Jpeg2000},  TExtension{"jpc", TImageFileFormat::Jpeg2000},
    TExtension{"crw", TImageFileFormat::CameraRaw}, TExtension{"cr2", TImageFileFormat::CameraRaw},
    TExtension{"cr3", TImageFileFormat::CameraRaw}, TExtension{"nef", TImageFileFormat::CameraRaw},
    TExtension{"nrw", TImageFileFormat::CameraRaw}, TExtension{"orf", TImageFileFormat::CameraRaw},
    TExtension{"raf", TImageFileFormat::CameraRaw}, TExtension{"dng", TImageFileFormat::CameraRaw},
    TExtension{"arw", TImageFileFormat::CameraRaw}, TExtension{"srf", TImageFileFormat::CameraRaw},
    TExtension{"sr2", TImageFileFormat::CameraRaw}, TExtension{"rw2", TImageFileFormat::CameraRaw},
    TExtension{"rwl", TImageFileFormat::CameraRaw}, TExtension{"raw", TImageFileFormat::CameraRaw},
    TExtension{"pef", TImageFileFormat::CameraRaw}, TExtension{"ptx", TImageFileFormat::CameraRaw},
    TExtension{"srw", TImageFileFormat::CameraRaw}, TExtension{"x3f", TImageFileFormat::CameraRaw},
    TExtension{"mrw", TImageFileFormat::CameraRaw}, TExtension{"kdc", TImageFileFormat::CameraRaw},
    TExtension{"dcr", TImageFileFormat::CameraRaw}, TExtension{"erf", TImageFileFormat::CameraRaw},
    TExtension{"mos", TImageFileFormat::CameraRaw}, TExtension{"mef", TImageFileFormat::CameraRaw},
    TExtension{"3fr", TImageFileFormat::CameraRaw}, TExtension{"fff", TImageFileFormat::CameraRaw},
    TExtension{"iiq", TImageFileFormat::CameraRaw},
};

// Closes a descriptor on every way out.
struct TFileDescriptor {
    int Fd;
    ~TFileDescriptor() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

TImageFileFormat ImageFileFormatOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return TImageFileFormat::Unknown;
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const TExtension& entry : Extensions)
        if (entry.Name == extension)
            return entry.Format;
    return TImageFileFormat::Unknown;
}

bool ReadImageFileBytes(const std::string& path, std::string& bytes, std::string& error) {
    bytes.clear();
    // Non-blocking, so that opening a named pipe returns at once; the type is
    // checked on the open descriptor.
    TFileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.Fd < 0) {
        error = errno == ENOENT ? "file not found" : std::string("cannot open file: ") + std::strerror(errno);
        return false;
    }
    struct stat info {};
    if (::fstat(file.Fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    if (info.st_size > MaxImageFileBytes) {
        error = "file too large";
        return false;
    }
    try {
        bytes.resize(static_cast<std::size_t>(info.st_size));
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.Fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? std::string("read error: ") + std::strerror(errno) : "file shrank while read";
            bytes.clear();
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

TDecodedImage DecodeImageFile(const std::string& path, QSize minimumSize) {
    const TImageFileFormat format = ImageFileFormatOf(path);
    if (format == TImageFileFormat::Unknown)
        return decode::Failed("unknown picture file type");
    std::string bytes;
    std::string error;
    if (!ReadImageFileBytes(path, bytes, error))
        return decode::Failed(error);
    return DecodeImageBytes({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, format,
                            minimumSize);
}

TDecodedImage DecodeImageBytes(std::span<const unsigned char> bytes, TImageFileFormat format,
                               QSize minimumSize) {
    if (bytes.empty())
        return decode::Failed("file is empty");
    try {
        switch (format) {
        case TImageFileFormat::Jpeg:
            return decode::DecodeJpeg(bytes, minimumSize);
        case TImageFileFormat::Png:
            return decode::DecodePng(bytes);
        case TImageFileFormat::Bmp:
            return decode::DecodeBmp(bytes);
        case TImageFileFormat::Gif:
            return decode::DecodeGif(bytes);
        case TImageFileFormat::Tiff:
            return decode::DecodeTiff(bytes);
        case TImageFileFormat::Jpeg2000:
            return decode::DecodeJpeg2000(bytes);
        case TImageFileFormat::CameraRaw:
            return decode::DecodeCameraRaw(bytes);
        case TImageFileFormat::Unknown:
            break;
        }
    } catch (const std::bad_alloc&) {
        return decode::Failed("not enough memory");
    }
    return decode::Failed("unknown picture file type");
}

std::string ImageFileWarning(const std::string& path) {
    if (ImageFileFormatOf(path) != TImageFileFormat::Jpeg)
        return {};
    {
        TFileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
        struct stat info {};
        if (file.Fd < 0 || ::fstat(file.Fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 2)
            return {};
        unsigned char end[2] = {};
        // A whole JPEG ends with its end-of-image marker.
        if (::pread(file.Fd, end, 2, info.st_size - 2) == 2 && end[0] == 0xFF && end[1] == 0xD9)
            return {};
    }
    TDecodedImage decoded = DecodeImageFile(path, QSize(1, 1));
    return decoded.Ok() ? decoded.Warning : std::string();
}

namespace decode {

TDecodedImage Failed(std::string error) {
    TDecodedImage result;
    result.Error = std::move(error);
    return result;
}

std::string CheckPictureSize(std::int64_t width, std::int64_t height, std::size_t fileBytes,
                             std::int64_t densestPixelsPerByte) {
    if (width <= 0 || height <= 0)
        return "picture has no pixels";
    if (width > MaxImageSide || height > MaxImageSide || width * height > MaxImagePixels)
        return "picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    const std::int64_t pixels = width * height;
    if (pixels > FreePixels && pixels / densestPixelsPerByte > static_cast<std::int64_t>(fileBytes))
        return "file too small for its picture size (" + std::to_string(width) + " x " +
               std::to_string(height) + ")";
    return {};
}

QImage NewRgbImage(int width, int height, TFill fill) {
    QImage image(width, height, QImage::Format_RGB888);
    if (!image.isNull() && fill == TFill::White)
        image.fill(Qt::white);
    return image;
}

void RgbaRowOverWhite(const unsigned char* rgba, unsigned char* rgb, int width) {
    for (int x = 0; x < width; ++x, rgba += 4, rgb += 3)
        for (int c = 0; c < 3; ++c)
            rgb[c] = OverWhite(rgba[c], rgba[3]);
}

} // namespace decode

} // namespace platform
