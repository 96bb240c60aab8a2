#include "platform/gui/PdfPictures.h"

// qpdf without its old pointer type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFWriter.hh>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <jpeglib.h>
#include <unistd.h>

namespace platform {

namespace {

// A stand-in: three pixels, a mark and the picture's number.
constexpr int StandInWidth = 3;
constexpr unsigned char StandInMark[3] = {'T', 's', 'y'};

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

// The finished file, written through a buffer of its own. The disk starts
// writing each few megabytes as they come, so that making the file durable
// afterwards (it is synced before it takes its name) waits for little more
// than the last of them.
class TFileOut final : public Pipeline {
public:
    explicit TFileOut(int fd) : Pipeline("print file", nullptr), fd_(fd) { buffer_.reserve(BufferBytes); }
    void write(unsigned char const* data, size_t length) override {
        if (buffer_.size() + length > BufferBytes)
            Flush();
        if (length >= BufferBytes)
            Put(data, length);
        else
            buffer_.insert(buffer_.end(), data, data + length);
    }
    void finish() override { Flush(); }

private:
    static constexpr std::size_t BufferBytes = std::size_t{1} << 20;
    static constexpr off_t WritebackBytes = off_t{8} << 20;

    void Flush() {
        Put(buffer_.data(), buffer_.size());
        buffer_.clear();
    }
    void Put(const unsigned char* data, std::size_t length) {
        while (length > 0) {
            const ssize_t n = ::write(fd_, data, length);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                throw std::runtime_error(std::string("cannot write the print file: ") + std::strerror(errno));
            data += n;
            length -= static_cast<std::size_t>(n);
            written_ += n;
        }
        if (written_ - started_ >= WritebackBytes) {
            sync_file_range(fd_, started_, written_ - started_, SYNC_FILE_RANGE_WRITE);
            started_ = written_;
        }
    }

    int fd_;
    std::vector<unsigned char> buffer_;
    off_t written_ = 0, started_ = 0;
};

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
std::mutex standsForMutex;
std::unordered_map<const uchar*, TStandsFor*> standsFor;

void ForgetStandsFor(void* info) {
    auto* entry = static_cast<TStandsFor*>(info);
    {
        std::lock_guard lock(standsForMutex);
        standsFor.erase(entry->likeness.constBits());
    }
    delete entry;
}

} // namespace

QImage CompressedPicture(const QImage& picture, std::string& error) {
    error.clear();
    if (picture.isNull() || (picture.format() != QImage::Format_RGB888 && picture.format() != QImage::Format_RGB32)) {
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
        const QImage image(bits, likeness.width(), likeness.height(), likeness.bytesPerLine(), likeness.format(),
                           ForgetStandsFor, entry.get());
        std::lock_guard lock(standsForMutex);
        standsFor[bits] = entry.release();
        return image;
    } catch (const std::bad_alloc&) {
        error = "not enough memory";
        return {};
    }
}

std::shared_ptr<const TCompressedPicture> CompressedPictureOf(const QImage& image) {
    if (image.isNull())
        return nullptr;
    std::lock_guard lock(standsForMutex);
    const auto found = standsFor.find(image.constBits());
    if (found == standsFor.end())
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
    if (spool_)
        std::fclose(spool_);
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
    if (!spool_)
        spool_ = std::tmpfile();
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
        } catch (const std::bad_alloc&) {
            error = "not enough memory";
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

std::string TPdfPictureSpool::WriteLocked(TPicture& picture, const unsigned char* data, std::size_t size) {
    if (spool_ == nullptr || std::fseek(spool_, 0, SEEK_END) != 0)
        return "no spool file for the pictures";
    picture.offset = std::ftell(spool_);
    if (std::fwrite(data, 1, size, spool_) != size)
        return "cannot write the spool file";
    picture.length = static_cast<long>(size);
    return {};
}

void TPdfPictureSpool::EmbedInto(const std::string& path) {
    {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [&] { return waiting_.empty() && running_ == 0; });
        for (const TPicture& picture : pictures_)
            if (!picture.error.empty())
                throw std::runtime_error("a picture could not be compressed: " + picture.error);
        if (pictures_.empty())
            return;
        if (std::fflush(spool_) != 0)
            throw std::runtime_error("cannot write the spool file");
    }
    const std::string temporary = path + ".pictures";
    try {
        const int spool = fileno(spool_);
        std::vector<unsigned char> buffer(std::size_t{1} << 20);
        QPDF pdf;
        // Qt has just written the file: nothing to repair, and nothing for standard error.
        pdf.setSuppressWarnings(true);
        pdf.setAttemptRecovery(false);
        pdf.processFile(path.c_str());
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
            const TPicture& picture = pictures_[static_cast<std::size_t>(index)];
            const off_t offset = picture.offset;
            const std::size_t length = static_cast<std::size_t>(picture.length);
            object.replaceStreamData(
                [spool, offset, length, &buffer](Pipeline* pipeline) {
                    for (std::size_t done = 0; done < length;) {
                        const ssize_t n = pread(spool, buffer.data(), std::min(length - done, buffer.size()),
                                                offset + static_cast<off_t>(done));
                        if (n < 0 && errno == EINTR)
                            continue;
                        if (n <= 0)
                            throw std::runtime_error("cannot read the spool file");
                        pipeline->write(buffer.data(), static_cast<std::size_t>(n));
                        done += static_cast<std::size_t>(n);
                    }
                    pipeline->finish();
                },
                QPDFObjectHandle::newName("/DCTDecode"), QPDFObjectHandle::newNull());
            dict.replaceKey("/Width", QPDFObjectHandle::newInteger(picture.width));
            dict.replaceKey("/Height", QPDFObjectHandle::newInteger(picture.height));
            dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName("/DeviceRGB"));
            dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(8));
            dict.removeKey("/SMask");
            dict.removeKey("/Decode");
        }
        const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (fd < 0)
            throw std::runtime_error(std::string("cannot make the print file: ") + std::strerror(errno));
        try {
            TFileOut out(fd);
            QPDFWriter writer(pdf);
            writer.setOutputPipeline(&out);
            writer.setStreamDataMode(qpdf_s_preserve);
            writer.write();
        } catch (...) {
            close(fd);
            throw;
        }
        if (close(fd) != 0)
            throw std::runtime_error(std::string("cannot write the print file: ") + std::strerror(errno));
    } catch (const std::exception& error) {
        std::filesystem::remove(temporary);
        throw std::runtime_error(std::string("cannot put the pictures into the print file: ") + error.what());
    }
    std::error_code failed;
    std::filesystem::rename(temporary, path, failed);
    if (failed) {
        std::filesystem::remove(temporary);
        throw std::runtime_error("cannot put the pictures into the print file: " + failed.message());
    }
}

} // namespace platform
