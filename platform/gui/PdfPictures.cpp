#include "platform/gui/PdfPictures.h"

#include "platform/core/HeldFiles.h"

// qpdf without its old pointer type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// A stand-in: three pixels, a mark and the picture's number.
constexpr int StandInWidth = 3;
constexpr unsigned char StandInMark[3] = {'T', 's', 'y'};

// The head of the spool's file: the version Qt writes, then bytes above 127,
// which tell that the file holds binary data.
constexpr char FileHead[] = "%PDF-1.4\n%\xbf\xf7\xa2\xfe\n";
// Room left before each picture for its object's head ("N 0 obj", its
// dictionary and "stream"), written once the object's number is known.
constexpr std::size_t HeadRoom = 256;
constexpr char PictureTail[] = "\nendstream\nendobj\n";
// The disk is told to write the spool's file each time this much more is in it.
constexpr std::int64_t WritebackBytes = std::int64_t{8} << 20;

// Writes all of bytes at offset; false, with errno set, when it cannot.
bool WriteAt(int fd, const void* bytes, std::size_t size, std::int64_t offset) {
    const auto* data = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// Reads all of size bytes at offset; false when it cannot.
bool ReadAt(int fd, void* bytes, std::size_t size, std::int64_t offset) {
    auto* data = static_cast<char*>(bytes);
    while (size > 0) {
        const ssize_t n = pread(fd, data, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

std::string ErrnoText() {
    return std::strerror(errno);
}

// The whole of a file that Qt has just written (a few pages of text and stand-ins).
std::string ReadWholeFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("cannot read \"" + path + "\": " + ErrnoText());
    std::string bytes;
    char block[65536];
    for (;;) {
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const std::string reason = ErrnoText();
            close(fd);
            throw std::runtime_error("cannot read \"" + path + "\": " + reason);
        }
        if (n == 0)
            break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    close(fd);
    return bytes;
}

// Where a PDF file's last cross-reference table starts, as its end says; -1 when it does not.
std::int64_t StartXref(const std::string& pdf) {
    const std::size_t at = pdf.rfind("startxref");
    if (at == std::string::npos)
        return -1;
    std::size_t i = at + 9;
    while (i < pdf.size() && std::isspace(static_cast<unsigned char>(pdf[i])))
        ++i;
    std::int64_t offset = 0;
    const std::size_t first = i;
    for (; i < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf[i])) && i - first < 15; ++i)
        offset = offset * 10 + (pdf[i] - '0');
    return i == first ? -1 : offset;
}

// The start of a picture's object, up to its JPEG file: number, dictionary
// (with the keys given, each with a space before it) and "stream".
std::string ObjectHead(int number, int width, int height, std::size_t length, const std::string& keys) {
    return std::to_string(number) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " +
           std::to_string(width) + " /Height " + std::to_string(height) +
           " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode" + keys + " /Length " +
           std::to_string(length) + " >>\nstream\n";
}

// Dictionary keys of a stand-in that its picture's object does not keep: what
// says how the picture's samples lie, which the JPEG file now says.
bool SampleKey(const std::string& key) {
    static const char* const keys[] = {
        "/Type",   "/Subtype",     "/Width",  "/Height", "/ColorSpace", "/BitsPerComponent",
        "/Filter", "/DecodeParms", "/Length", "/SMask",  "/Decode"};
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

struct TJpegErrors {
    jpeg_error_mgr manager; // first, so that libjpeg's pointer to it is ours
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void LeaveOnError(j_common_ptr info) {
    auto* errors = reinterpret_cast<TJpegErrors*>(info->err);
    (*info->err->format_message)(info, errors->message);
    std::longjmp(errors->escape, 1);
}

struct TFreeBuffer {
    void operator()(unsigned char* buffer) const { std::free(buffer); }
};

// The sums of a few samples spread over each block of factor x factor pixels
// of one row, whose pixels are BytesPerPixel bytes with red, green and blue at
// those places.
template <int BytesPerPixel, int Red, int Green, int Blue>
void AddSamples(const uchar* row, int width, int factor, int step, unsigned* sum) {
    for (int x = 0; x < width; ++x, sum += 3) {
        const uchar* block = row + static_cast<std::ptrdiff_t>(x) * factor * BytesPerPixel;
        for (int dx = 0; dx < factor; dx += step) {
            const uchar* pixel = block + dx * BytesPerPixel;
            sum[0] += pixel[Red];
            sum[1] += pixel[Green];
            sum[2] += pixel[Blue];
        }
    }
}

// A likeness of an opaque 24- or 32-bit picture, reduced by a whole factor to
// LikenessSide pixels or more on its longer side (which is all a screen's view
// of a card needs), made from the picture's rows as they go by: each pixel the
// mean of a few samples spread over its block.
class TLikeness {
public:
    explicit TLikeness(const QImage& picture)
        : factor_(std::max(1, std::max(picture.width(), picture.height()) / LikenessSide)),
          step_(std::max(1, factor_ / 2)),
          image_(std::max(1, picture.width() / factor_), std::max(1, picture.height() / factor_),
                 QImage::Format_RGB32),
          sums_(static_cast<std::size_t>(image_.width()) * 3) {
        const int samplesPerSide = (factor_ + step_ - 1) / step_;
        // The mean as a multiplication: a sum of n samples is at most n x 255, so the product fits.
        scale_ = (1u << 16) / static_cast<unsigned>(samplesPerSide * samplesPerSide);
        if (picture.format() == QImage::Format_RGB888)
            add_ = AddSamples<3, 0, 1, 2>;
        else if (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) // 0xffRRGGBB as the machine stores it
            add_ = AddSamples<4, 2, 1, 0>;
        else
            add_ = AddSamples<4, 1, 2, 3>;
    }

    // Row y of the picture, the rows given in order.
    void Row(int y, const uchar* row) {
        const int line = y / factor_, dy = y % factor_;
        if (image_.isNull() || line >= image_.height() || dy % step_ != 0)
            return;
        if (dy == 0)
            std::fill(sums_.begin(), sums_.end(), 0u);
        add_(row, image_.width(), factor_, step_, sums_.data());
        if (dy + step_ < factor_)
            return;
        auto* out = reinterpret_cast<QRgb*>(image_.scanLine(line));
        const unsigned* sum = sums_.data();
        const auto mean = [this](unsigned total) {
            return static_cast<int>(std::min(255u, (total * scale_ + 0x8000) >> 16));
        };
        for (int x = 0; x < image_.width(); ++x, sum += 3)
            out[x] = qRgb(mean(sum[0]), mean(sum[1]), mean(sum[2]));
    }

    // Null when there was no memory for it.
    QImage& Image() { return image_; }

private:
    int factor_, step_;
    QImage image_;
    std::vector<unsigned> sums_;
    unsigned scale_ = 0;
    void (*add_)(const uchar*, int, int, int, unsigned*) = nullptr;
};

// The picture as a JPEG file, or an error text. jpeg_mem_dest's buffer is
// malloc'ed by libjpeg; the caller frees it. The rows go to libjpeg as they lie
// in the picture, 24 or 32 bits a pixel: it reads the colours where they are.
// A likeness, when given, is made of the rows as they go by.
std::string Compress(const QImage& picture, unsigned char*& data, unsigned long& size,
                     TLikeness* likeness = nullptr) {
    jpeg_compress_struct info;
    std::memset(&info, 0, sizeof info);
    TJpegErrors errors{};
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = LeaveOnError;
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        return errors.message;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = static_cast<JDIMENSION>(picture.width());
    info.image_height = static_cast<JDIMENSION>(picture.height());
    if (picture.format() == QImage::Format_RGB888) {
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
    } else {
        info.input_components = 4;
        // 0xffRRGGBB as the machine stores it.
        info.in_color_space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    }
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, TPdfPictureSpool::JpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW rows[1] = {
            const_cast<JSAMPROW>(picture.constScanLine(static_cast<int>(info.next_scanline)))};
        jpeg_write_scanlines(&info, rows, 1);
        if (likeness)
            likeness->Row(static_cast<int>(info.next_scanline) - 1, rows[0]);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return {};
}

QImage MakeStandIn(std::size_t index) {
    QImage standIn(StandInWidth, 1, QImage::Format_RGB32);
    const auto byte = [index](int shift) { return static_cast<int>((index >> shift) & 0xFF); };
    standIn.setPixel(0, 0, qRgb(StandInMark[0], StandInMark[1], StandInMark[2]));
    standIn.setPixel(1, 0, qRgb(byte(40), byte(32), byte(24)));
    standIn.setPixel(2, 0, qRgb(byte(16), byte(8), byte(0)));
    return standIn;
}

// The picture number a stand-in's samples carry (three RGB pixels), or -1.
long StandInIndex(const std::string& samples) {
    if (samples.size() != 3 * StandInWidth || std::memcmp(samples.data(), StandInMark, 3) != 0)
        return -1;
    long index = 0;
    for (int i = 3; i < 9; ++i)
        index = index << 8 | static_cast<unsigned char>(samples[static_cast<std::size_t>(i)]);
    return index;
}

// The images that stand for compressed pictures, by where their pixels lie:
// every copy of such an image shares its pixels, and no other image can lie
// there while one of them lives.
struct TStandsFor {
    QImage likeness;
    std::shared_ptr<const TCompressedPicture> compressed;
};
struct TStandsForAll {
    std::mutex mutex;
    std::unordered_map<const uchar*, TStandsFor*> entries;
};

// Never destroyed: a likeness may outlive the program's objects and still go.
TStandsForAll& StandsFor() {
    static auto* all = new TStandsForAll;
    return *all;
}

void ForgetStandsFor(void* info) {
    auto* entry = static_cast<TStandsFor*>(info);
    {
        std::lock_guard lock(StandsFor().mutex);
        StandsFor().entries.erase(entry->likeness.constBits());
    }
    delete entry;
}

} // namespace

QImage CompressedPicture(const QImage& picture, std::string& error) {
    error.clear();
    if (picture.isNull() ||
        (picture.format() != QImage::Format_RGB888 && picture.format() != QImage::Format_RGB32)) {
        error = "not an opaque RGB picture";
        return {};
    }
    auto compressed = std::make_shared<TCompressedPicture>();
    compressed->width = picture.width();
    compressed->height = picture.height();
    try {
        unsigned char* data = nullptr;
        unsigned long size = 0;
        TLikeness made(picture);
        error = Compress(picture, data, size, &made);
        const std::unique_ptr<unsigned char, TFreeBuffer> owned(data);
        if (!error.empty())
            return {};
        compressed->jpeg.assign(reinterpret_cast<const char*>(data), size);
        auto entry = std::make_unique<TStandsFor>(TStandsFor{std::move(made.Image()), std::move(compressed)});
        if (entry->likeness.isNull()) {
            error = "not enough memory";
            return {};
        }
        QImage& likeness = entry->likeness;
        uchar* bits = likeness.bits();
        const QImage image(bits, likeness.width(), likeness.height(), likeness.bytesPerLine(),
                           likeness.format(), ForgetStandsFor, entry.get());
        std::lock_guard lock(StandsFor().mutex);
        StandsFor().entries[bits] = entry.release();
        return image;
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
        return {};
    }
}

std::shared_ptr<const TCompressedPicture> CompressedPictureOf(const QImage& image) {
    if (image.isNull())
        return nullptr;
    TStandsForAll& all = StandsFor();
    std::lock_guard lock(all.mutex);
    const auto found = all.entries.find(image.constBits());
    if (found == all.entries.end())
        return nullptr;
    const QImage& likeness = found->second->likeness;
    if (likeness.size() != image.size() || likeness.format() != image.format())
        return nullptr;
    return found->second->compressed;
}

TPdfPictureSpool::TPdfPictureSpool() = default;

TPdfPictureSpool::~TPdfPictureSpool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    work_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
    if (spool_ >= 0)
        close(spool_);
    // A job that did not finish leaves nothing behind.
    if (!spoolPath_.empty())
        unlink(spoolPath_.c_str());
}

bool TPdfPictureSpool::Takes(const QImage& picture) {
    return !picture.isNull() && picture.format() == QImage::Format_RGB32 && picture.width() > 0 &&
           picture.height() > 0;
}

bool TPdfPictureSpool::Empty() const {
    std::lock_guard lock(mutex_);
    return pictures_.empty();
}

QImage TPdfPictureSpool::StandIn(const QImage& picture) {
    std::unique_lock lock(mutex_);
    // The same stand-in image again, so that the file holds the picture once.
    if (const auto found = byKey_.find(picture.cacheKey()); found != byKey_.end())
        return pictures_[found->second].standIn;
    if (const std::shared_ptr<const TCompressedPicture> compressed = CompressedPictureOf(picture)) {
        const std::size_t index = pictures_.size();
        TPicture entry;
        entry.width = compressed->width;
        entry.height = compressed->height;
        entry.standIn = MakeStandIn(index);
        entry.error = WriteLocked(entry, reinterpret_cast<const unsigned char*>(compressed->jpeg.data()),
                                  compressed->jpeg.size());
        pictures_.push_back(std::move(entry));
        byKey_[picture.cacheKey()] = index;
        return pictures_.back().standIn;
    }
    // A job's card pictures mostly come compressed; what comes here is a page's
    // worth (the preview's pictures a print takes up), which is compressed at
    // once, one per core, while the next pages are drawn.
    const std::size_t threads = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 8);
    if (workers_.empty())
        for (std::size_t i = 0; i < threads; ++i)
            workers_.emplace_back([this] { Work(); });
    // No more pictures in hand than there are workers: a job's memory stays
    // about what its pages hold.
    done_.wait(lock, [&] { return waiting_.size() + running_ < threads; });
    const std::size_t index = pictures_.size();
    TPicture entry;
    entry.image = picture;
    entry.width = picture.width();
    entry.height = picture.height();
    entry.standIn = MakeStandIn(index);
    const QImage standIn = entry.standIn;
    pictures_.push_back(std::move(entry));
    byKey_[picture.cacheKey()] = index;
    waiting_.push_back(index);
    lock.unlock();
    work_.notify_one();
    return standIn;
}

void TPdfPictureSpool::Work() {
    for (;;) {
        std::size_t index = 0;
        QImage image;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                return;
            index = waiting_.front();
            waiting_.pop_front();
            ++running_;
            image = std::move(pictures_[index].image);
        }
        done_.notify_all();
        unsigned char* data = nullptr;
        unsigned long size = 0;
        std::string error;
        try {
            error = Compress(image, data, size);
            if (!error.empty())
                error = "a picture could not be compressed: " + error;
        } catch (const std::bad_alloc&) {
            error = "a picture could not be compressed: not enough memory";
        }
        const std::unique_ptr<unsigned char, TFreeBuffer> owned(data);
        image = QImage();
        {
            std::lock_guard lock(mutex_);
            TPicture& picture = pictures_[index];
            picture.error = error.empty() ? WriteLocked(picture, data, size) : error;
            --running_;
        }
        done_.notify_all();
    }
}

std::string TPdfPictureSpool::OpenLocked() {
    std::error_code failed;
    const std::filesystem::path folder = std::filesystem::temp_directory_path(failed);
    if (failed)
        return "cannot make a file for the pictures: no temporary folder (" + failed.message() + ")";
    // A file without a name, which goes with the program should the job never
    // end; made with the mode of any file the program writes, so that the
    // person's mask decides who may read it.
    // It is marked as a running job's before it has a name.
    spool_ = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (spool_ >= 0)
        MarkFile(spool_);
    // A disk that cannot make such files gets a named one, removed when the spool goes.
    static std::atomic<unsigned> serial{0};
    for (int attempt = 0; attempt < 100 && spool_ < 0; ++attempt) {
        std::string path;
        spool_ = CreateMarkedFile(
            [&](std::string& name) {
                name =
                    (folder /
                     (std::string(PicturesFilePrefix) + std::to_string(getpid()) + "-" +
                      std::to_string(serial++) + "-" +
                      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000) +
                      ".pdf"))
                        .string();
                return open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            },
            path);
        if (spool_ >= 0)
            spoolPath_ = path;
        else if (errno != EEXIST)
            return "cannot make a file for the pictures in \"" + folder.string() + "\": " + ErrnoText();
    }
    if (spool_ < 0)
        return "cannot make a file for the pictures in \"" + folder.string() + "\"";
    if (!WriteAt(spool_, FileHead, sizeof FileHead - 1, 0))
        return "cannot write the file for the pictures: " + ErrnoText();
    spoolEnd_ = writtenBack_ = sizeof FileHead - 1;
    return {};
}

void TPdfPictureSpool::PutInPlaceOf(const std::string& path) {
    // A named spool file takes the place at once, on the same disk.
    if (!spoolPath_.empty() && rename(spoolPath_.c_str(), path.c_str()) == 0) {
        spoolPath_.clear();
        return;
    }
    // Otherwise the file gets a name beside path first: the one without a name
    // by a link, or else (another disk, no /proc) by a copy.
    const std::string beside = path + std::string(PicturesBesideSuffix);
    unlink(beside.c_str());
    const std::string self = "/proc/self/fd/" + std::to_string(spool_);
    int copy = -1;
    if (!spoolPath_.empty() ||
        linkat(AT_FDCWD, self.c_str(), AT_FDCWD, beside.c_str(), AT_SYMLINK_FOLLOW) != 0) {
        // The copy is the finished file from now on, marked from its making on.
        std::string named;
        copy = CreateMarkedFile(
            [&](std::string& name) {
                name = beside;
                return open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            },
            named);
        if (copy < 0)
            throw std::runtime_error("cannot write \"" + beside + "\": " + ErrnoText());
        std::vector<char> block(std::size_t{1} << 20);
        for (std::int64_t done = 0; done < spoolEnd_;) {
            const std::size_t n = static_cast<std::size_t>(
                std::min<std::int64_t>(spoolEnd_ - done, static_cast<std::int64_t>(block.size())));
            if (!ReadAt(spool_, block.data(), n, done) || !WriteAt(copy, block.data(), n, done)) {
                const std::string reason = ErrnoText();
                close(copy);
                unlink(beside.c_str());
                throw std::runtime_error("cannot write \"" + beside + "\": " + reason);
            }
            done += static_cast<std::int64_t>(n);
        }
    }
    if (rename(beside.c_str(), path.c_str()) != 0) {
        const std::string reason = ErrnoText();
        unlink(beside.c_str());
        if (copy >= 0)
            close(copy);
        throw std::runtime_error("cannot write \"" + path + "\": " + reason);
    }
    if (!spoolPath_.empty())
        unlink(spoolPath_.c_str());
    spoolPath_.clear();
    if (copy >= 0) {
        close(spool_);
        spool_ = copy;
    }
}

std::string TPdfPictureSpool::WriteLocked(TPicture& picture, const unsigned char* data, std::size_t size) {
    if (spool_ < 0)
        if (std::string error = OpenLocked(); !error.empty())
            return error;
    // Blank room for the head (whitespace between objects), the JPEG file, the end of the object.
    std::string room(HeadRoom, ' ');
    room.back() = '\n';
    const std::int64_t at = spoolEnd_;
    if (!WriteAt(spool_, room.data(), room.size(), at) || !WriteAt(spool_, data, size, at + HeadRoom) ||
        !WriteAt(spool_, PictureTail, sizeof PictureTail - 1,
                 at + HeadRoom + static_cast<std::int64_t>(size)))
        return "cannot write the file for the pictures: " + ErrnoText();
    picture.offset = at;
    picture.length = size;
    spoolEnd_ =
        at + HeadRoom + static_cast<std::int64_t>(size) + static_cast<std::int64_t>(sizeof PictureTail - 1);
    // The disk writes the file as it grows, so that making it durable at the end
    // waits for little more than its last megabytes.
    if (spoolEnd_ - writtenBack_ >= WritebackBytes) {
        sync_file_range(spool_, writtenBack_, spoolEnd_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
        writtenBack_ = spoolEnd_;
    }
    return {};
}

int TPdfPictureSpool::EmbedInto(const std::string& path) {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return waiting_.empty() && running_ == 0; });
    for (const TPicture& picture : pictures_)
        if (!picture.error.empty())
            throw std::runtime_error(picture.error);
    if (pictures_.empty())
        return -1;
    if (spool_ < 0)
        throw std::runtime_error("the file for the pictures is gone");
    try {
        const std::string qt = ReadWholeFile(path);
        QPDF pdf;
        // Qt has just written the file: nothing to repair, and nothing for standard error.
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processMemoryFile(path.c_str(), qt.data(), qt.size());

        // The stand-ins: which picture each stands for, and what else its dictionary says.
        struct TStandIn {
            std::size_t picture;
            std::string keys;
        };
        std::map<int, TStandIn> standIns; // by object number
        for (QPDFObjectHandle& object : pdf.getAllObjects()) {
            if (!object.isStream())
                continue;
            QPDFObjectHandle dict = object.getDict();
            if (!dict.getKey("/Subtype").isNameAndEquals("/Image") || !dict.getKey("/Width").isInteger() ||
                dict.getKey("/Width").getIntValue() != StandInWidth || !dict.getKey("/Height").isInteger() ||
                dict.getKey("/Height").getIntValue() != 1)
                continue;
            const std::shared_ptr<Buffer> samples = object.getStreamData(qpdf_dl_generalized);
            const long index = StandInIndex(
                std::string(reinterpret_cast<const char*>(samples->getBuffer()), samples->getSize()));
            if (index < 0 || static_cast<std::size_t>(index) >= pictures_.size())
                continue;
            TStandIn standIn{static_cast<std::size_t>(index), {}};
            for (const std::string& key : dict.getKeys())
                if (!SampleKey(key))
                    standIn.keys += " " + key + " " + dict.getKey(key).unparse();
            standIns[object.getObjectID()] = std::move(standIn);
        }

        // Where each of Qt's objects lies: from its offset to the next one's, the
        // last to the cross-reference table.
        std::map<std::int64_t, int> byOffset;
        int size = 1;
        for (const auto& [id, entry] : pdf.getXRefTable()) {
            if (entry.getType() != 1 || id.getGen() != 0)
                throw std::runtime_error("Qt's file holds objects of a kind this does not copy");
            byOffset[entry.getOffset()] = id.getObj();
            size = std::max(size, id.getObj() + 1);
        }
        const std::int64_t xrefAt = StartXref(qt);
        if (byOffset.empty() || xrefAt <= byOffset.begin()->first ||
            xrefAt > static_cast<std::int64_t>(qt.size()))
            throw std::runtime_error("Qt's file ends otherwise than expected");

        // Qt's objects, but the stand-ins, after the pictures.
        std::map<int, std::int64_t> offsets; // in the finished file, by object number
        std::string tail;
        for (auto it = byOffset.begin(); it != byOffset.end(); ++it) {
            const std::int64_t end = std::next(it) == byOffset.end() ? xrefAt : std::next(it)->first;
            if (standIns.count(it->second))
                continue;
            offsets[it->second] = spoolEnd_ + static_cast<std::int64_t>(tail.size());
            tail.append(qt, static_cast<std::size_t>(it->first), static_cast<std::size_t>(end - it->first));
        }
        // Each picture's head in the room left for it; a picture standing in
        // twice (which Qt does not do) is written again after Qt's objects.
        std::vector<bool> placed(pictures_.size(), false);
        for (const auto& [number, standIn] : standIns) {
            const TPicture& picture = pictures_[standIn.picture];
            const std::string head =
                ObjectHead(number, picture.width, picture.height, picture.length, standIn.keys);
            if (!placed[standIn.picture] && head.size() < HeadRoom) {
                placed[standIn.picture] = true;
                const std::int64_t at = picture.offset + static_cast<std::int64_t>(HeadRoom - head.size());
                if (!WriteAt(spool_, head.data(), head.size(), at))
                    throw std::runtime_error("cannot write the print file: " + ErrnoText());
                offsets[number] = at;
                continue;
            }
            std::string jpeg(picture.length, '\0');
            if (!ReadAt(spool_, jpeg.data(), jpeg.size(),
                        picture.offset + static_cast<std::int64_t>(HeadRoom)))
                throw std::runtime_error("cannot read the file for the pictures");
            offsets[number] = spoolEnd_ + static_cast<std::int64_t>(tail.size());
            tail += head + jpeg + PictureTail;
        }
        // A picture no page shows (Qt left its stand-in out) is an object of its own all the same.
        for (std::size_t index = 0; index < pictures_.size(); ++index) {
            if (placed[index])
                continue;
            const TPicture& picture = pictures_[index];
            const int number = size++;
            const std::string head = ObjectHead(number, picture.width, picture.height, picture.length, {});
            const std::int64_t at = picture.offset + static_cast<std::int64_t>(HeadRoom - head.size());
            if (!WriteAt(spool_, head.data(), head.size(), at))
                throw std::runtime_error("cannot write the print file: " + ErrnoText());
            offsets[number] = at;
        }
        // The cross-reference table and the trailer: Qt's, with the new offsets.
        const std::int64_t xref = spoolEnd_ + static_cast<std::int64_t>(tail.size());
        tail += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
        for (int number = 1; number < size; ++number) {
            char entry[32];
            const auto found = offsets.find(number);
            if (found != offsets.end())
                std::snprintf(entry, sizeof entry, "%010lld 00000 n \n",
                              static_cast<long long>(found->second));
            else
                std::snprintf(entry, sizeof entry, "0000000000 65535 f \n");
            tail += entry;
        }
        QPDFObjectHandle trailer = pdf.getTrailer();
        tail += "trailer\n<< /Size " + std::to_string(size);
        for (const char* key : {"/Root", "/Info", "/ID"})
            if (trailer.hasKey(key))
                tail += std::string(" ") + key + " " + trailer.getKey(key).unparse();
        tail += " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
        if (!WriteAt(spool_, tail.data(), tail.size(), spoolEnd_))
            throw std::runtime_error("cannot write the print file: " + ErrnoText());
        // The version Qt wrote, in place of the head's.
        if (qt.size() >= 8 && qt.compare(0, 7, "%PDF-1.") == 0 &&
            std::isdigit(static_cast<unsigned char>(qt[7])) && !WriteAt(spool_, qt.data(), 8, 0))
            throw std::runtime_error("cannot write the print file: " + ErrnoText());
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("cannot put the pictures into the print file: ") + error.what());
    }
    // The spool's file is the finished file now: it takes the place of Qt's.
    try {
        PutInPlaceOf(path);
    } catch (const std::exception& error) {
        throw std::runtime_error(std::string("cannot put the pictures into the print file: ") + error.what());
    }
    return std::exchange(spool_, -1);
}

namespace {

// What RepeatPages needs of a finished file, read before a byte of it changes.
struct TPageTree {
    int root = 0;                   // the page tree's root object
    std::string rootKeys;           // its keys but the pages', each with a space before it
    std::vector<int> numbers;       // each page's object, in order
    std::vector<std::string> dicts; // each page's dictionary, its attributes its own, the root its parent
    int size = 0;                   // the trailer's /Size
    std::string trailerKeys;        // /Root, /Info and /ID, each with a space before it
};

TPageTree ReadPageTree(const std::string& path) {
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    pdf.setAttemptRecovery(false);
    pdf.processFile(path.c_str());
    // Each page takes what it inherits: the copies hang from the root directly.
    pdf.pushInheritedAttributesToPage();
    TPageTree tree;
    QPDFObjectHandle root = pdf.getRoot().getKey("/Pages");
    if (!root.isIndirect() || root.getGeneration() != 0)
        throw std::runtime_error("its page tree is not of the kind this repeats");
    tree.root = root.getObjectID();
    for (const std::string& key : root.getKeys())
        if (key != "/Type" && key != "/Kids" && key != "/Count" && key != "/Parent")
            tree.rootKeys += " " + key + " " + root.getKey(key).unparse();
    for (QPDFObjectHandle page : pdf.getAllPages()) {
        if (page.getGeneration() != 0)
            throw std::runtime_error("its pages are not of the kind this repeats");
        std::string dict = "<< /Parent " + root.unparse();
        for (const std::string& key : page.getKeys())
            if (key != "/Parent")
                dict += " " + key + " " + page.getKey(key).unparse();
        tree.numbers.push_back(page.getObjectID());
        tree.dicts.push_back(dict + " >>");
    }
    QPDFObjectHandle trailer = pdf.getTrailer();
    if (!trailer.getKey("/Size").isInteger())
        throw std::runtime_error("its trailer gives no size");
    tree.size = static_cast<int>(trailer.getKey("/Size").getIntValue());
    for (const char* key : {"/Root", "/Info", "/ID"})
        if (trailer.hasKey(key))
            tree.trailerKeys += std::string(" ") + key + " " + trailer.getKey(key).unparse();
    return tree;
}

// Where the file's last cross-reference table starts, when it is a table.
std::int64_t LastXrefTable(int fd, std::int64_t end) {
    std::string tail(static_cast<std::size_t>(std::min<std::int64_t>(end, 1024)), '\0');
    if (!ReadAt(fd, tail.data(), tail.size(), end - static_cast<std::int64_t>(tail.size())))
        throw std::runtime_error("cannot read its end");
    const std::int64_t xref = StartXref(tail);
    char head[4] = {};
    if (xref <= 0 || xref + 4 > end || !ReadAt(fd, head, sizeof head, xref) ||
        std::memcmp(head, "xref", 4) != 0)
        throw std::runtime_error("it ends otherwise than expected");
    return xref;
}

// Bytes appended to a file a block at a time, counting where they go.
class TAppender {
public:
    TAppender(int fd, std::int64_t end) : fd_(fd), at_(end) {}
    std::int64_t At() const { return at_ + static_cast<std::int64_t>(block_.size()); }
    void Add(const std::string& text) {
        block_ += text;
        if (block_.size() >= (std::size_t{1} << 20))
            Flush();
    }
    void Flush() {
        if (!WriteAt(fd_, block_.data(), block_.size(), at_))
            throw std::runtime_error("cannot write it: " + ErrnoText());
        at_ += static_cast<std::int64_t>(block_.size());
        block_.clear();
    }

private:
    int fd_;
    std::int64_t at_;
    std::string block_;
};

std::string XrefEntry(std::int64_t offset) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(offset));
    return entry;
}

void AppendCopies(int fd, const TPageTree& tree, int copies, bool collated) {
    struct stat facts {};
    if (fstat(fd, &facts) != 0)
        throw std::runtime_error("cannot read it: " + ErrnoText());
    const std::int64_t previous = LastXrefTable(fd, facts.st_size);
    const std::size_t count = tree.numbers.size();
    TAppender out(fd, facts.st_size);
    out.Add("\n");
    // Each page keeps its object the first time it comes; every later time is a new object.
    std::map<int, std::int64_t> offsets; // the objects written again, by number
    std::vector<std::int64_t> added;     // the new objects, numbered from the old size on
    std::vector<bool> placed(count, false);
    std::string kids;
    for (std::size_t n = 0; n < count * static_cast<std::size_t>(copies); ++n) {
        const std::size_t page = collated ? n % count : n / static_cast<std::size_t>(copies);
        int number = tree.numbers[page];
        if (placed[page]) {
            number = tree.size + static_cast<int>(added.size());
            added.push_back(out.At());
        } else {
            placed[page] = true;
            offsets[number] = out.At();
        }
        kids += " " + std::to_string(number) + " 0 R";
        out.Add(std::to_string(number) + " 0 obj\n" + tree.dicts[page] + "\nendobj\n");
    }
    offsets[tree.root] = out.At();
    out.Add(std::to_string(tree.root) + " 0 obj\n<< /Type /Pages /Kids [" + kids + " ] /Count " +
            std::to_string(count * static_cast<std::size_t>(copies)) + tree.rootKeys + " >>\nendobj\n");
    const std::int64_t xref = out.At();
    out.Add("xref\n");
    for (auto run = offsets.begin(); run != offsets.end();) {
        auto end = std::next(run);
        while (end != offsets.end() && end->first == std::prev(end)->first + 1)
            ++end;
        out.Add(std::to_string(run->first) + " " + std::to_string(std::distance(run, end)) + "\n");
        for (; run != end; ++run)
            out.Add(XrefEntry(run->second));
    }
    if (!added.empty()) {
        out.Add(std::to_string(tree.size) + " " + std::to_string(added.size()) + "\n");
        for (const std::int64_t offset : added)
            out.Add(XrefEntry(offset));
    }
    out.Add("trailer\n<< /Size " + std::to_string(tree.size + static_cast<int>(added.size())) +
            tree.trailerKeys + " /Prev " + std::to_string(previous) + " >>\nstartxref\n" +
            std::to_string(xref) + "\n%%EOF\n");
    out.Flush();
}

} // namespace

void RepeatPages(const std::string& path, int copies, bool collated) {
    if (copies <= 1)
        return;
    try {
        const TPageTree tree = ReadPageTree(path);
        if (tree.numbers.empty())
            return;
        const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            throw std::runtime_error(ErrnoText());
        try {
            AppendCopies(fd, tree, copies, collated);
        } catch (...) {
            close(fd);
            throw;
        }
        if (close(fd) != 0)
            throw std::runtime_error("cannot write it: " + ErrnoText());
    } catch (const std::exception& error) {
        throw std::runtime_error("cannot put the copies into the print file \"" + path +
                                 "\": " + error.what());
    }
}

} // namespace platform
