/*
 * Maps a file name to a reader, reads the file within bounds and hands its bytes to the per-format
 * decoder chosen by DecodeWith, then reduces and turns the result. DecodeImageFile shows the path:
 * ImageFileFormatOf, ReadFileStart, DecodeImageBytes (which reduces non-JPEG results by
 * whole-factor block averages), then TurnUpright. TImageTurn holds an orientation as a swap of
 * axes plus a flip along each. TurnedPart uses it to copy a turned rectangle in one pass by
 * constant byte steps. TRowSink takes decoded rows in order, one Row then Done per row and Take at
 * the end, and averages them into the reduced picture.
 */
#include "platform/gui/ImageDecoders.h"

#include "platform/gui/DecodeFormats.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// One known extension and the reader it selects; Name must be lowercase, as it is compared against
// the folded extension.
struct TExtension {
    std::string_view Name;
    TImageFileFormat Format;
};

// Searched front to back by ImageFileFormatOf; the first equal name wins.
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
    // Negative when open failed, so the destructor has nothing to close.
    int Fd;
    ~TFileDescriptor() {
        if (Fd >= 0)
            ::close(Fd);
    }
};

} // namespace

// The extension is the text after the last dot of the last path component: "dir.d/file" gives
// Unknown, "photo.JPG" gives "jpg" and Jpeg, ".png" gives Png, and a name ending in a dot gives an
// empty extension and Unknown.
TImageFileFormat ImageFileFormatOf(std::string_view path) {
    const auto slash = path.find_last_of('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const auto dot = name.find_last_of('.');
    if (dot == std::string_view::npos)
        return TImageFileFormat::Unknown;
    // Only ASCII A to Z are folded, so the result does not depend on the locale.
    std::string extension(name.substr(dot + 1));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const TExtension& entry : Extensions)
        if (entry.Name == extension)
            return entry.Format;
    return TImageFileFormat::Unknown;
}

namespace {

// Reads at most limit bytes from the start of a regular file.
bool ReadFileStart(const std::string& path, std::int64_t limit, std::string& bytes, std::int64_t& fileBytes,
                   std::string& error) {
    // Outputs are reset first, so a failing call leaves bytes empty and fileBytes 0 except after a
    // failed read.
    bytes.clear();
    fileBytes = 0;
    // Non-blocking, so that opening a named pipe returns at once; the type is
    // checked on the open descriptor.
    TFileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.Fd < 0) {
        // errno is read here, before any other call can change it.
        error = errno == ENOENT ? "file not found" : std::string("cannot open file: ") + std::strerror(errno);
        return false;
    }
    struct stat info {};
    // The type is checked on the open descriptor, not the path, so the file checked is the one
    // read.
    if (::fstat(file.Fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        error = "not a regular file";
        return false;
    }
    // The whole file's size is checked, not the limit, so even a header-only read refuses a file
    // over MaxImageFileBytes.
    if (info.st_size > MaxImageFileBytes) {
        error = "file too large";
        return false;
    }
    fileBytes = info.st_size;
    try {
        // With a limit of 0 the buffer stays empty and the read loop is skipped: the file is
        // opened and checked only.
        bytes.resize(static_cast<std::size_t>(std::min<std::int64_t>(info.st_size, limit)));
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
        return false;
    }
    std::size_t done = 0;
    // read may return fewer bytes than asked; an interrupted read is retried, and 0 before the
    // buffer fills means the file is now shorter than fstat said.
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

} // namespace

bool ReadImageFileBytes(const std::string& path, std::string& bytes, std::string& error) {
    std::int64_t fileBytes = 0;
    return ReadFileStart(path, MaxImageFileBytes, bytes, fileBytes, error);
}

// maxBytes is clamped as size_t before conversion, so a value above the int64 range cannot turn
// negative.
bool ReadImageFileStart(const std::string& path, std::size_t maxBytes, std::string& bytes,
                        std::int64_t& fileBytes, std::string& error) {
    return ReadFileStart(path, static_cast<std::int64_t>(std::min<std::size_t>(maxBytes, MaxImageFileBytes)),
                         bytes, fileBytes, error);
}

TDecodedImage DecodeImageFile(const std::string& path, QSize minimumSize) {
    // The file before its name: a missing file or a folder is said as such,
    // whatever its name ends in; a file of no known kind is not read.
    const TImageFileFormat format = ImageFileFormatOf(path);
    std::string bytes;
    std::string error;
    std::int64_t fileBytes = 0;
    // An unknown extension reads 0 bytes, so "file not found" or "not a regular file" still wins
    // over "unknown picture file type".
    if (!ReadFileStart(path, format == TImageFileFormat::Unknown ? 0 : MaxImageFileBytes, bytes, fileBytes,
                       error))
        return decode::Failed(error);
    if (format == TImageFileFormat::Unknown)
        return decode::Failed("unknown picture file type");
    TDecodedImage decoded = DecodeImageBytes(
        {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, format, minimumSize);
    // Swapping with an empty string frees the file's bytes before TurnUpright makes its turned
    // copy, so both need not be held at once.
    std::string().swap(bytes);
    if (decoded.Ok())
        TurnUpright(decoded);
    return decoded;
}

// --- turning ----------------------------------------------------------------------

TImageTurn TImageTurn::FromOrientation(int tag) {
    // swap, flipX, flipY of each tag (see the class).
    static constexpr bool Turns[8][3] = {{false, false, false}, {false, true, false}, {false, true, true},
                                         {false, false, true},  {true, false, false}, {true, false, true},
                                         {true, true, true},    {true, true, false}};
    // Tag 0, a negative tag or 9 gives the default: no swap, no flips.
    if (tag < 1 || tag > 8)
        return {};
    const bool* t = Turns[tag - 1];
    return {t[0], t[1], t[2]};
}

// Tag 8 is {swap, flipX}: turned pixel (u, v) shows stored (width - 1 - v, u).
TImageTurn TImageTurn::QuarterLeft() {
    return FromOrientation(8);
}

// Example: QuarterLeft then QuarterLeft, with this {true, true, false} and next the same, takes
// the swapped branch and gives {false, true, true}, tag 3, a half turn.
TImageTurn TImageTurn::Then(TImageTurn next) const {
    // A pixel of the final picture is found through next's mapping, then this one's.
    if (!swap_)
        return {next.swap_, next.flipX_ != flipX_, next.flipY_ != flipY_};
    return {!next.swap_, flipX_ != next.flipY_, flipY_ != next.flipX_};
}

// Example, tag 6 {swap, flipY} on a stored 4 x 3 picture: turned (0, 0) gives p = 0, q = 0, then x
// = 0 and y = 3 - 1 - 0 = 2, the stored bottom-left pixel.
QPoint TImageTurn::StoredPixel(QPoint turned, QSize stored) const {
    const int p = swap_ ? turned.y() : turned.x();
    const int q = swap_ ? turned.x() : turned.y();
    return {flipX_ ? stored.width() - 1 - p : p, flipY_ ? stored.height() - 1 - q : q};
}

// Each axis is only flipped or exchanged, so the images of two opposite corners bound the whole
// stored part; min and max put them back in order.
QRect TImageTurn::StoredPart(const QRect& turnedPart, QSize stored) const {
    if (turnedPart.isEmpty())
        return {};
    const QPoint a = StoredPixel(turnedPart.topLeft(), stored);
    const QPoint b = StoredPixel(turnedPart.bottomRight(), stored);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

namespace {

// Pixels from origin, stepping so many bytes per column and per row of the
// result; bytes is the source's bytes per pixel, put copies one.
template <class TPut>
void CopyStepping(const uchar* origin, qsizetype columnStep, qsizetype rowStep, int bytes, QImage& out,
                  TPut put) {
    const int w = out.width(), h = out.height();
    uchar* const bits = out.bits();
    const qsizetype line = out.bytesPerLine();
    // Without a swap, neighbouring result columns are neighbouring stored pixels, so each result
    // row is one run along a stored row.
    if (columnStep == bytes || columnStep == -bytes) {
        for (int j = 0; j < h; ++j) {
            const uchar* source = origin + j * rowStep;
            uchar* target = bits + j * line;
            for (int i = 0; i < w; ++i, source += columnStep)
                put(target, i, source);
        }
        return;
    }
    // Read along the stored rows: a band of result rows at a time, so that each
    // stored row is read in runs rather than a pixel at a time.
    constexpr int Band = 32;
    for (int top = 0; top < h; top += Band) {
        const int end = std::min(h, top + Band);
        for (int i = 0; i < w; ++i) {
            // With a swap, rowStep is plus or minus one pixel, so walking down result rows j reads
            // a run along one stored row, 32 pixels at a time.
            const uchar* source = origin + i * columnStep + top * rowStep;
            for (int j = top; j < end; ++j, source += rowStep)
                put(bits + j * line, i, source);
        }
    }
}

// One pixel of 24-bit RGB or of 32-bit RGB (QRgb) into either.
template <bool From32, bool To32> void PutPixel(uchar* line, int i, const uchar* s) {
    // 24-bit source bytes are taken in R, G, B order, as Format_RGB888 stores them; a 32-bit
    // source pixel is read whole as a QRgb.
    const QRgb p = From32 ? *reinterpret_cast<const QRgb*>(s) : qRgb(s[0], s[1], s[2]);
    if constexpr (To32) {
        reinterpret_cast<QRgb*>(line)[i] = p;
    } else {
        uchar* t = line + 3 * i;
        t[0] = static_cast<uchar>(qRed(p));
        t[1] = static_cast<uchar>(qGreen(p));
        t[2] = static_cast<uchar>(qBlue(p));
    }
}

} // namespace

QImage TurnedPart(const QImage& picture, QPoint offset, QSize stored, TImageTurn turn,
                  const QRect& turnedPart, QImage::Format format) {
    if (picture.isNull() || turnedPart.isEmpty() ||
        (format != QImage::Format_RGB888 && format != QImage::Format_RGB32))
        return {};
    const QImage::Format kind = picture.format();
    // ARGB32 is read as 32-bit like RGB32, without a conversion.
    const bool from32 = kind == QImage::Format_RGB32 || kind == QImage::Format_ARGB32;
    const QImage source =
        from32 || kind == QImage::Format_RGB888 ? picture : picture.convertToFormat(QImage::Format_RGB888);
    // The stored rectangle needed must lie inside the picture placed at offset; this bound covers
    // every address the copy computes from origin.
    if (!QRect(offset, source.size()).contains(turn.StoredPart(turnedPart, stored)))
        return {};
    QImage out(turnedPart.size(), format);
    if (out.isNull())
        return out;
    const int bytes = from32 ? 4 : 3;
    const qsizetype stride = source.bytesPerLine();
    // Byte position in source of the stored pixel that a turned pixel shows.
    const auto at = [&](QPoint turned) {
        const QPoint p = turn.StoredPixel(turned, stored) - offset;
        return p.y() * stride + bytes * qsizetype{p.x()};
    };
    const QPoint corner = turnedPart.topLeft();
    const qsizetype start = at(corner);
    const uchar* origin = source.constBits() + start;
    // The mapping is a flip or exchange per axis, so these steps are the same everywhere: with no
    // turn on RGB888, columnStep 3 and rowStep the stride; with tag 6, columnStep minus the stride
    // and rowStep plus 3.
    const qsizetype columnStep = at(corner + QPoint(1, 0)) - start;
    const qsizetype rowStep = at(corner + QPoint(0, 1)) - start;
    const bool to32 = format == QImage::Format_RGB32;
    // Each source and target width pair picks its own PutPixel instance, so the width tests happen
    // once, not per pixel.
    if (from32)
        CopyStepping(origin, columnStep, rowStep, bytes, out,
                     to32 ? PutPixel<true, true> : PutPixel<true, false>);
    else
        CopyStepping(origin, columnStep, rowStep, bytes, out,
                     to32 ? PutPixel<false, true> : PutPixel<false, false>);
    return out;
}

void TurnUpright(TDecodedImage& decoded) {
    const TImageTurn turn = TImageTurn::FromOrientation(decoded.Orientation);
    // Orientation is set to 1 before anything else, so it reads 1 even when turning fails.
    decoded.Orientation = 1;
    if (turn.IsNone() || decoded.Image.isNull())
        return;
    const QSize size = decoded.Image.size();
    // The whole Image is treated as the stored picture from (0, 0); the result is RGB888 at the
    // turned size.
    QImage upright =
        TurnedPart(decoded.Image, {}, size, turn, QRect(QPoint(), turn.Turned(size)), QImage::Format_RGB888);
    // The stored copy is released first; on failure Image stays null beside its Error.
    decoded.Image = QImage();
    if (upright.isNull()) {
        decoded.Error = "not enough memory";
        return;
    }
    decoded.Image = std::move(upright);
    // The turned picture is all there is now, so Offset is cleared and FullSize takes its size.
    decoded.Offset = {};
    decoded.FullSize = decoded.Image.size();
}

namespace {

TDecodedImage DecodeWith(std::span<const unsigned char> bytes, TImageFileFormat format, QSize minimumSize,
                         QRect part) {
    // Only JPEG is given the part; PNG, TIFF and JPEG 2000 get minimumSize and reduce as they
    // read; BMP, GIF and camera raw get neither and are reduced by the caller.
    switch (format) {
    case TImageFileFormat::Jpeg:
        return decode::DecodeJpeg(bytes, minimumSize, part);
    case TImageFileFormat::Png:
        return decode::DecodePng(bytes, minimumSize);
    case TImageFileFormat::Bmp:
        return decode::DecodeBmp(bytes);
    case TImageFileFormat::Gif:
        return decode::DecodeGif(bytes);
    case TImageFileFormat::Tiff:
        return decode::DecodeTiff(bytes, minimumSize);
    case TImageFileFormat::Jpeg2000:
        return decode::DecodeJpeg2000(bytes, minimumSize);
    case TImageFileFormat::CameraRaw:
        return decode::DecodeCameraRaw(bytes);
    case TImageFileFormat::Unknown:
        break;
    }
    return decode::Failed("unknown picture file type");
}

// A picture that needs a decode at full size: the result, and the reduced copy made from it.
TImageProbe FullSizeProbe(QSize size, QSize minimumSize) {
    TImageProbe probe;
    probe.Size = size;
    const int factor = decode::ReductionFactor(size.width(), size.height(), minimumSize);
    probe.DecodedSize = decode::ReducedSize(size.width(), size.height(), factor);
    probe.WorkingBytes = decode::RgbBytes(size) + (factor > 1 ? decode::RgbBytes(probe.DecodedSize) : 0);
    return probe;
}

} // namespace

TDecodedImage DecodeImageBytes(std::span<const unsigned char> bytes, TImageFileFormat format,
                               QSize minimumSize, QRect part) {
    // Checked before dispatch, so no decoder is handed an empty span.
    if (bytes.empty())
        return decode::Failed("file is empty");
    try {
        TDecodedImage decoded = DecodeWith(bytes, format, minimumSize, part);
        // JPEG is skipped, as it scales itself by DCT. For readers that already reduced, the
        // factor comes out 1: a 1334 x 1000 result with minimum 1000 gives (1333 / 999) = 1.
        if (format != TImageFileFormat::Jpeg && !decoded.Image.isNull()) {
            // Readers that cannot reduce while they read gave the full picture.
            const int factor =
                decode::ReductionFactor(decoded.Image.width(), decoded.Image.height(), minimumSize);
            if (factor > 1) {
                decoded.Image = decode::ReducedImage(decoded.Image, factor);
                if (decoded.Image.isNull())
                    return decode::Failed("not enough memory");
            }
        }
        // A decoder that left FullSize empty has it set to Image's size, taken after any
        // reduction.
        if (decoded.FullSize.isEmpty())
            decoded.FullSize = decoded.Image.size();
        return decoded;
    } catch (const std::bad_alloc&) {
        return decode::Failed("not enough memory");
    }
}

TImageProbe ProbeImageBytes(std::span<const unsigned char> bytes, TImageFileFormat format,
                            QSize minimumSize) {
    TImageProbe probe;
    try {
        switch (format) {
        case TImageFileFormat::Jpeg:
            probe = decode::ProbeJpeg(bytes, minimumSize);
            break;
        case TImageFileFormat::Png:
            probe = decode::ProbePng(bytes, minimumSize);
            break;
        case TImageFileFormat::Tiff:
            probe = decode::ProbeTiff(bytes, minimumSize);
            break;
        case TImageFileFormat::Jpeg2000:
            probe = decode::ProbeJpeg2000(bytes, minimumSize);
            break;
        case TImageFileFormat::Bmp:
            probe = FullSizeProbe(decode::BmpSize(bytes), minimumSize);
            break;
        case TImageFileFormat::Gif:
            probe = FullSizeProbe(decode::GifSize(bytes), minimumSize);
            break;
        case TImageFileFormat::CameraRaw:
        case TImageFileFormat::Unknown:
            break;
        }
    } catch (const std::bad_alloc&) {
        // A partly filled probe from a failed allocation is dropped.
        probe = {};
    }
    // Camera raw and Unknown always come here, as no case above fills their probe.
    if (!probe.Ok()) {
        // Nothing known: what a raw developer takes for a file of this length.
        probe = {};
        // Example: a 20,000,000-byte file gives 320,000,000; the cap is 768,000,000.
        probe.WorkingBytes =
            std::min<std::int64_t>(static_cast<std::int64_t>(bytes.size()) * 16, MaxImagePixels * 3);
    }
    return probe;
}

namespace decode {

TDecodedImage Failed(std::string error) {
    TDecodedImage result;
    result.Error = std::move(error);
    return result;
}

// Returns an empty string when the size is acceptable, otherwise the reason.
std::string CheckPictureSize(std::int64_t width, std::int64_t height, std::size_t fileBytes,
                             std::int64_t densestPixelsPerByte) {
    if (width <= 0 || height <= 0)
        return "picture has no pixels";
    // Short-circuit order keeps the product safe: it is taken only once both sides are at most
    // 65535, so it fits in 64 bits.
    if (width > MaxImageSide || height > MaxImageSide || width * height > MaxImagePixels)
        return "picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    const std::int64_t pixels = width * height;
    // Above FreePixels, a file must hold at least one byte per densestPixelsPerByte pixels: with
    // 1000, 100,000,000 pixels need 100,000 bytes.
    if (pixels > FreePixels && pixels / densestPixelsPerByte > static_cast<std::int64_t>(fileBytes))
        return "file too small for its picture size (" + std::to_string(width) + " x " +
               std::to_string(height) + ")";
    return {};
}

// Null when the allocation fails; the fill is then skipped.
QImage NewRgbImage(int width, int height, TFill fill) {
    QImage image(width, height, QImage::Format_RGB888);
    if (!image.isNull() && fill == TFill::White)
        image.fill(Qt::white);
    return image;
}

// Example: 4000 x 3000 with minimum 1000 x 1000: (3999 / 999) = 4 and (2999 / 999) = 3, so 3;
// minimum 5000 on a 4000 side gives 0, clamped to 1.
int ReductionFactor(std::int64_t width, std::int64_t height, QSize minimumSize) {
    // ceil(side / k) >= m  <=>  k <= (side - 1) / (m - 1)
    const auto largest = [](std::int64_t side, int minimum) -> std::int64_t {
        // A side asked as 0 or less does not limit the factor.
        if (minimum <= 0)
            return MaxReduction;
        if (minimum == 1)
            return side;
        return (side - 1) / (minimum - 1);
    };
    // No side asked, or a picture with no pixels, means no reduction.
    if ((minimumSize.width() <= 0 && minimumSize.height() <= 0) || width <= 0 || height <= 0)
        return 1;
    const std::int64_t factor =
        std::min(largest(width, minimumSize.width()), largest(height, minimumSize.height()));
    return static_cast<int>(std::clamp<std::int64_t>(factor, 1, MaxReduction));
}

QSize ReducedSize(std::int64_t width, std::int64_t height, int factor) {
    // Rounds up, so a partial block still makes a pixel: 4000 by 3 gives 1334.
    return {static_cast<int>((width + factor - 1) / factor),
            static_cast<int>((height + factor - 1) / factor)};
}

// Factor 1 writes rows straight into the image and needs no buffers; above 1 the image starts
// white, so blocks that get no rows stay white.
TRowSink::TRowSink(int width, int height, int factor)
    : width_(width), height_(height), factor_(std::clamp(factor, 1, MaxReduction)) {
    const QSize size = ReducedSize(width, height, factor_);
    image_ = NewRgbImage(size.width(), size.height(), factor_ > 1 ? TFill::White : TFill::None);
    if (factor_ > 1 && !image_.isNull()) {
        // Three running sums per reduced column, plus one full-width input row.
        sums_.assign(static_cast<std::size_t>(size.width()) * 3, 0);
        row_.resize(static_cast<std::size_t>(width) * 3);
    }
}

// With factor 1 the caller fills row y of the result itself; otherwise the one scratch row is
// reused, so Done(y) must follow before the next Row.
unsigned char* TRowSink::Row(int y) {
    if (factor_ == 1)
        return image_.scanLine(y);
    return row_.data();
}

void TRowSink::Done(int y) {
    // Rows outside the picture are ignored, and factor 1 has nothing to add up.
    if (factor_ == 1 || y < 0 || y >= height_)
        return;
    // Entering a new block of factor rows writes out the previous block; rows are expected in
    // increasing order.
    if (y / factor_ != block_) {
        Flush();
        block_ = y / factor_;
    }
    const unsigned char* in = row_.data();
    std::uint32_t* sum = sums_.data();
    for (int x = 0; x < width_; x += factor_, sum += 3) {
        // The last column block may be narrower than factor.
        const int end = std::min(width_, x + factor_);
        std::uint32_t r = 0, g = 0, b = 0;
        for (int i = x; i < end; ++i, in += 3) {
            r += in[0];
            g += in[1];
            b += in[2];
        }
        sum[0] += r;
        sum[1] += g;
        sum[2] += b;
    }
    ++rowsInBlock_;
}

void TRowSink::Flush() {
    if (block_ < 0 || rowsInBlock_ == 0)
        return;
    unsigned char* out = image_.scanLine(block_);
    std::uint32_t* sum = sums_.data();
    for (int x = 0; x < width_; x += factor_, sum += 3, out += 3) {
        // Divides by the pixels actually added: with factor 3 and width 4000 the last column block
        // holds 1 column, and a last block given 1 row divides by rows received, so it is not
        // darkened.
        const std::uint32_t count = static_cast<std::uint32_t>(std::min(factor_, width_ - x)) * rowsInBlock_;
        for (int c = 0; c < 3; ++c) {
            // Adding half the count rounds to nearest.
            out[c] = static_cast<unsigned char>((sum[c] + count / 2) / count);
            sum[c] = 0;
        }
    }
    rowsInBlock_ = 0;
}

QImage TRowSink::Take() {
    Flush();
    // With block_ at -1, any later Flush does nothing.
    block_ = -1;
    return std::move(image_);
}

// Expects Format_RGB888 input; a row copy of width times 3 bytes leaves out line padding.
QImage ReducedImage(const QImage& rgb888, int factor) {
    TRowSink sink(rgb888.width(), rgb888.height(), factor);
    if (!sink.Ok())
        return {};
    const std::size_t rowBytes = static_cast<std::size_t>(rgb888.width()) * 3;
    for (int y = 0; y < rgb888.height(); ++y) {
        std::memcpy(sink.Row(y), rgb888.constScanLine(y), rowBytes);
        sink.Done(y);
    }
    return sink.Take();
}

// Reads 4 bytes and writes 3 per pixel, each colour laid over white by its alpha.
void RgbaRowOverWhite(const unsigned char* rgba, unsigned char* rgb, int width) {
    for (int x = 0; x < width; ++x, rgba += 4, rgb += 3)
        for (int c = 0; c < 3; ++c)
            rgb[c] = OverWhite(rgba[c], rgba[3]);
}

} // namespace decode

} // namespace platform
