#include "app/CardPictures.h"

#include "platform/gui/ImageDecoders.h"
#include "platform/gui/ImageView.h"
#include "printengine/PzPictures.h"

#include <QBuffer>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <span>

namespace app {

namespace {

// A JPEG file's size from its header, without decoding it; invalid for other
// kinds, which are decoded whole anyway.
QSize HeaderSize(const std::string& bytes, platform::TImageFileFormat format) {
    if (format != platform::TImageFileFormat::Jpeg)
        return {};
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "jpeg");
    const QSize size = reader.size();
    return size.isValid() && !size.isEmpty() ? size : QSize();
}

platform::TDecodedImage Decode(const std::string& bytes, platform::TImageFileFormat format, QSize minimum) {
    const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              bytes.size());
    platform::TDecodedImage decoded = platform::DecodeImageBytes(data, format, minimum);
    if (decoded.Ok() && decoded.Image.isNull())
        decoded.Error = "the file holds no picture";
    return decoded;
}

// The part of a picture kept for the card, from picture pixels (x2, y2
// excluded) at the size the file has to the same part at scale (fx, fy).
QRect ScaledPart(const QRect& part, double fx, double fy, const QRect& bounds) {
    const int left = static_cast<int>(std::lround(part.left() * fx));
    const int top = static_cast<int>(std::lround(part.top() * fy));
    const int right = static_cast<int>(std::lround((part.right() + 1) * fx));
    const int bottom = static_cast<int>(std::lround((part.bottom() + 1) * fy));
    QRect scaled = QRect(QPoint(left, top), QPoint(std::max(left, right - 1), std::max(top, bottom - 1)));
    scaled = scaled.intersected(bounds);
    return scaled.isEmpty()
               ? QRect(std::clamp(left, 0, bounds.width() - 1), std::clamp(top, 0, bounds.height() - 1), 1, 1)
               : scaled;
}

} // namespace

bool TCardPictureOrder::operator==(const TCardPictureOrder& other) const {
    return path == other.path && inner.L == other.inner.L && inner.T == other.inner.T &&
           inner.R == other.inner.R && inner.B == other.inner.B && resizingMode == other.resizingMode &&
           autoRotate == other.autoRotate && ppiX == other.ppiX && ppiY == other.ppiY;
}

int DevicePixels(long double units, int ppi) {
    const long double pixels =
        std::round(printengine::ToInches(units, printengine::TPzMeasurement::pzUnits) * ppi);
    return pixels < 1 ? 1 : pixels > 1e6L ? 1000000 : static_cast<int>(pixels);
}

TCardPicture MakeCardPicture(const TCardPictureOrder& order) {
    TCardPicture result;
    if (order.path.empty()) {
        result.error = "no file named";
        return result;
    }
    std::string bytes;
    if (!platform::ReadImageFileBytes(order.path, bytes, result.error))
        return result;
    const platform::TImageFileFormat format = platform::ImageFileFormatOf(order.path);

    // Other kinds than JPEG cannot be read smaller: they are decoded whole first.
    platform::TDecodedImage decoded;
    QSize size = HeaderSize(bytes, format);
    if (!size.isValid()) {
        decoded = Decode(bytes, format, {});
        if (!decoded.Ok()) {
            result.error = decoded.Error;
            return result;
        }
        size = decoded.Image.size();
    }

    result.turned = order.autoRotate && NeedsTurn(size.width(), size.height(), order.inner);
    result.width = result.turned ? size.height() : size.width();
    result.height = result.turned ? size.width() : size.height();

    TCardFitInput fitInput;
    fitInput.card = order.inner;
    fitInput.margin = 0;
    fitInput.pictureLoaded = true;
    fitInput.pictureWidth = result.width;
    fitInput.pictureHeight = result.height;
    fitInput.resizingMode = order.resizingMode;
    const TCardFit fit = FitCard(fitInput);
    if (!fit.drawPicture) {
        result.loaded = true;
        return result;
    }
    const QRect part = fit.crop
                           ? QRect(QPoint(fit.cropX1, fit.cropY1), QPoint(fit.cropX2 - 1, fit.cropY2 - 1))
                           : QRect(0, 0, result.width, result.height);
    const int deviceWidth = DevicePixels(fit.draw.Width(), order.ppiX);
    const int deviceHeight = DevicePixels(fit.draw.Height(), order.ppiY);

    if (decoded.Image.isNull()) {
        // The scale at which the kept part still covers its device pixels.
        const double scale = std::min(1.0, std::max(static_cast<double>(deviceWidth) / part.width(),
                                                    static_cast<double>(deviceHeight) / part.height()));
        QSize minimum(static_cast<int>(std::ceil(result.width * scale)),
                      static_cast<int>(std::ceil(result.height * scale)));
        if (result.turned)
            minimum.transpose();
        decoded = Decode(bytes, format, minimum);
        if (!decoded.Ok()) {
            result.error = decoded.Error;
            return result;
        }
    }
    std::string().swap(bytes);

    QImage picture = std::move(decoded.Image);
    if (picture.format() != QImage::Format_RGB888)
        picture = picture.convertToFormat(QImage::Format_RGB888);
    if (result.turned)
        picture = platform::TurnQuarterLeft(picture);
    if (picture.isNull()) {
        result.error = "not enough memory";
        return result;
    }
    const QRect kept = ScaledPart(part, static_cast<double>(picture.width()) / result.width,
                                  static_cast<double>(picture.height()) / result.height, picture.rect());
    // The kept part seen in place, converted once to the 32 bits the page and
    // the printer take.
    const QImage view(picture.constScanLine(kept.top()) + 3 * kept.left(), kept.width(), kept.height(),
                      picture.bytesPerLine(), QImage::Format_RGB888);
    QImage converted = view.convertToFormat(QImage::Format_RGB32);
    picture = QImage();
    result.image = printengine::FittedToDevice(converted, QSize(deviceWidth, deviceHeight));
    if (result.image.isNull()) {
        result.error = "not enough memory";
        return result;
    }
    result.loaded = true;
    return result;
}

// --- the queue -------------------------------------------------------------------

namespace {

TCardPicture MakeSafely(const TCardPictureOrder& order) {
    try {
        return MakeCardPicture(order);
    } catch (const std::exception& error) {
        TCardPicture failed;
        failed.error = error.what();
        return failed;
    }
}

} // namespace

TCardPictureQueue::TCardPictureQueue(int workers) {
    if (workers <= 0)
        workers = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
    for (int i = 0; i < workers; ++i)
        workers_.emplace_back([this] { Work(); });
}

TCardPictureQueue::~TCardPictureQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        entries_.clear();
    }
    work_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

void TCardPictureQueue::Order(const TCardPictureOrder& order) {
    {
        std::lock_guard lock(mutex_);
        for (const auto& entry : entries_)
            if (entry->order == order) {
                ++entry->wanted;
                return;
            }
        auto entry = std::make_shared<TEntry>();
        entry->order = order;
        entry->wanted = 1;
        entries_.push_back(std::move(entry));
    }
    work_.notify_one();
}

void TCardPictureQueue::Work() {
    for (;;) {
        std::shared_ptr<TEntry> entry;
        {
            std::unique_lock lock(mutex_);
            work_.wait(lock, [&] {
                if (stopping_)
                    return true;
                for (const auto& e : entries_)
                    if (e->state == TEntry::Waiting) {
                        entry = e;
                        return true;
                    }
                return false;
            });
            if (stopping_)
                return;
            entry->state = TEntry::Making;
        }
        TCardPicture picture = MakeSafely(entry->order);
        {
            std::lock_guard lock(mutex_);
            entry->picture = std::move(picture);
            entry->state = TEntry::Done;
        }
        done_.notify_all();
    }
}

TCardPicture TCardPictureQueue::Take(const TCardPictureOrder& order) {
    std::unique_lock lock(mutex_);
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& entry) { return entry->order == order; });
    if (found == entries_.end()) {
        lock.unlock();
        return MakeSafely(order);
    }
    const std::shared_ptr<TEntry> entry = *found;
    if (entry->state == TEntry::Waiting) {
        entry->state = TEntry::Making;
        lock.unlock();
        TCardPicture picture = MakeSafely(order);
        lock.lock();
        entry->picture = std::move(picture);
        entry->state = TEntry::Done;
    } else {
        done_.wait(lock, [&] { return entry->state == TEntry::Done; });
    }
    TCardPicture picture = entry->picture;
    if (--entry->wanted <= 0)
        std::erase(entries_, entry);
    return picture;
}

void TCardPictureQueue::Clear() {
    std::lock_guard lock(mutex_);
    entries_.clear();
}

int TCardPictureQueue::Outstanding() const {
    std::lock_guard lock(mutex_);
    int wanted = 0;
    for (const auto& entry : entries_)
        wanted += entry->wanted;
    return wanted;
}

} // namespace app
