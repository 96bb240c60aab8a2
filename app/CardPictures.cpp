#include "app/CardPictures.h"

#include "platform/gui/ImageDecoders.h"
#include "platform/gui/PdfPictures.h"
#include "printengine/PzPictures.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <span>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace app {

namespace {

// Headers of every format but TIFF (whose directory may come last) lie well inside this.
constexpr std::size_t HeaderBytes = std::size_t{1} << 20;

std::span<const unsigned char> Span(const std::string& bytes) {
    return {reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()};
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

// A half turn or a mirror, made in place on a picture of 24 or 32 bits: no
// copy is needed where rows and columns stay rows and columns.
void MirrorInPlace(QImage& image, platform::TImageTurn turn) {
    const QPoint corner = turn.StoredPixel({0, 0}, image.size()); // where the top left comes from
    const bool acrossX = corner.x() != 0, acrossY = corner.y() != 0;
    const int w = image.width(), h = image.height(), bytes = image.depth() / 8;
    uchar* const bits = image.bits();
    const qsizetype line = image.bytesPerLine();
    if (acrossY)
        for (int y = 0; y < h / 2; ++y)
            std::swap_ranges(bits + y * line, bits + y * line + qsizetype{w} * bytes,
                             bits + (h - 1 - y) * line);
    if (acrossX)
        for (int y = 0; y < h; ++y)
            for (uchar *left = bits + y * line, *right = left + qsizetype{w - 1} * bytes; left < right;
                 left += bytes, right -= bytes)
                std::swap_ranges(left, left + bytes, right);
}

std::atomic<std::int64_t> decodedPictures{0};

// A picture's buffers are megabytes each, made and freed on many threads. With
// an arena of memory for every thread, each arena keeps what its thread freed
// for that thread alone: a job holds pictures' worth more than it uses. Two
// arenas shared by all reuse what any thread freed.
bool ShareMemoryArenas() {
#if defined(__GLIBC__)
    return mallopt(M_ARENA_MAX, 2) == 1;
#else
    return true;
#endif
}

// A finished picture's pixels, counted in the budget until the last copy of
// its image goes, wherever that copy is.
struct THeldPixels {
    QImage image;
    std::int64_t bytes = 0;
};

void LetGoOfHeldPixels(void* info) {
    auto* held = static_cast<THeldPixels*>(info);
    CardPictureBudget().Unhold(held->bytes);
    delete held;
}

// The same picture, counted in the budget while it lives, with what else lives
// as long as it does. image must be the only copy of its pixels, or they are
// copied first.
QImage Held(QImage image, std::int64_t alongside = 0) {
    if (image.isNull())
        return image;
    auto* held = new THeldPixels{std::move(image), 0};
    QImage& own = held->image;
    uchar* bits = own.bits();
    held->bytes = own.sizeInBytes() + alongside;
    CardPictureBudget().Hold(held->bytes);
    return QImage(bits, own.width(), own.height(), own.bytesPerLine(), own.format(), LetGoOfHeldPixels, held);
}

// What tells that a file changed since a picture was made from it.
std::string FileStamp(const std::string& path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error)
        return {};
    const auto written = std::filesystem::last_write_time(path, error);
    if (error)
        return {};
    return std::to_string(size) + ":" + std::to_string(written.time_since_epoch().count());
}

// Holds part of the budget for as long as it lives.
class TBudgetHold {
public:
    TBudgetHold(TPictureMemoryBudget& budget, std::int64_t bytes) : budget_(budget), bytes_(bytes) {
        budget_.Acquire(bytes_);
    }
    ~TBudgetHold() { Release(); }
    void Release() {
        budget_.Release(bytes_);
        bytes_ = 0;
    }
    TBudgetHold(const TBudgetHold&) = delete;
    TBudgetHold& operator=(const TBudgetHold&) = delete;

private:
    TPictureMemoryBudget& budget_;
    std::int64_t bytes_;
};

// How a picture of a known size goes onto the card.
struct TCardPlan {
    bool turned = false;       // a quarter left for the card's shape (auto-rotate)
    platform::TImageTurn turn; // from the picture as stored to the card: upright, then turned
    int width = 0, height = 0; // the picture's size as the card shows it
    TCardFit fit;
    QRect part;           // what the card keeps, in picture pixels (turned)
    QSize device;         // the printer pixels it is drawn on
    QSize minimumDecoded; // the least the file must be decoded at (not turned)
};

// size is the picture's as stored, orientation its file's tag.
TCardPlan PlanCard(const TCardPictureOrder& order, QSize size, int orientation) {
    TCardPlan plan;
    // The picture as its file says it is seen, then turned to the card's shape.
    const platform::TImageTurn upright = platform::TImageTurn::FromOrientation(orientation);
    const QSize seen = upright.Turned(size);
    plan.turned = order.autoRotate && NeedsTurn(seen.width(), seen.height(), order.inner);
    plan.turn = plan.turned ? upright.Then(platform::TImageTurn::QuarterLeft()) : upright;
    plan.width = plan.turn.Turned(size).width();
    plan.height = plan.turn.Turned(size).height();
    TCardFitInput fitInput;
    fitInput.card = order.inner;
    fitInput.margin = 0;
    fitInput.pictureLoaded = true;
    fitInput.pictureWidth = plan.width;
    fitInput.pictureHeight = plan.height;
    fitInput.resizingMode = order.resizingMode;
    plan.fit = FitCard(fitInput);
    if (!plan.fit.drawPicture)
        return plan;
    plan.part = plan.fit.crop ? QRect(QPoint(plan.fit.cropX1, plan.fit.cropY1),
                                      QPoint(plan.fit.cropX2 - 1, plan.fit.cropY2 - 1))
                              : QRect(0, 0, plan.width, plan.height);
    plan.device = QSize(DevicePixels(plan.fit.draw.Width(), order.ppiX),
                        DevicePixels(plan.fit.draw.Height(), order.ppiY));
    // The scale at which the kept part still covers its device pixels.
    const double scale =
        std::min(1.0, std::max(static_cast<double>(plan.device.width()) / plan.part.width(),
                               static_cast<double>(plan.device.height()) / plan.part.height()));
    plan.minimumDecoded = QSize(static_cast<int>(std::ceil(plan.width * scale)),
                                static_cast<int>(std::ceil(plan.height * scale)));
    if (plan.turn.SwapsSides())
        plan.minimumDecoded.transpose();
    return plan;
}

// The memory making a card of this plan takes beyond the file: the decoder's,
// and the kept part in 32 bits with its copy fitted to the printer (made only
// when the part is more than twice the printer's pixels one way, so at most
// half of it). The finished picture is counted on its own.
std::int64_t WorkingBytes(const platform::TImageProbe& probe) {
    const std::int64_t decodedPixels = std::int64_t{probe.DecodedSize.width()} * probe.DecodedSize.height();
    return probe.WorkingBytes + 6 * decodedPixels;
}

} // namespace

// The picture depends on the card's size, not on where the card lies: copies of a
// picture on cards of one size share one picture (and one image in a PDF).
bool TCardPictureOrder::operator==(const TCardPictureOrder& other) const {
    return path == other.path && inner.Width() == other.inner.Width() &&
           inner.Height() == other.inner.Height() && resizingMode == other.resizingMode &&
           autoRotate == other.autoRotate && ppiX == other.ppiX && ppiY == other.ppiY;
}

int DevicePixels(long double units, int ppi) {
    const long double pixels =
        std::round(printengine::ToInches(units, printengine::TPzMeasurement::pzUnits) * ppi);
    return pixels < 1 ? 1 : pixels > 1e6L ? 1000000 : static_cast<int>(pixels);
}

void TPictureMemoryBudget::Acquire(std::int64_t bytes) {
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return making_ == 0 || inUse_ + bytes <= limit_; });
    inUse_ += bytes;
    making_ += bytes;
    peak_ = std::max(peak_, inUse_);
    makingPeak_ = std::max(makingPeak_, making_);
}

void TPictureMemoryBudget::Release(std::int64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        inUse_ -= bytes;
        making_ -= bytes;
    }
    freed_.notify_all();
}

void TPictureMemoryBudget::Hold(std::int64_t bytes) {
    std::lock_guard lock(mutex_);
    inUse_ += bytes;
    peak_ = std::max(peak_, inUse_);
}

void TPictureMemoryBudget::Unhold(std::int64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        inUse_ -= bytes;
    }
    freed_.notify_all();
}

std::int64_t TPictureMemoryBudget::Limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

void TPictureMemoryBudget::SetLimit(std::int64_t limit) {
    {
        std::lock_guard lock(mutex_);
        limit_ = limit;
    }
    freed_.notify_all();
}

std::int64_t TPictureMemoryBudget::InUse() const {
    std::lock_guard lock(mutex_);
    return inUse_;
}

std::int64_t TPictureMemoryBudget::Peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

std::int64_t TPictureMemoryBudget::MakingPeak() const {
    std::lock_guard lock(mutex_);
    return makingPeak_;
}

void TPictureMemoryBudget::ResetPeak() {
    std::lock_guard lock(mutex_);
    peak_ = inUse_;
    makingPeak_ = making_;
}

// A job has about 80 MiB of its own (Qt, the window, the PDF writer and its
// spool); the rest of 500 MiB goes to the pictures. The finished pictures
// count what they hold, those being made what they may take at most, about
// half again what they do take: the limit leaves the room to spare there.
std::int64_t CardPictureBudgetBytes() {
    return std::int64_t{448} << 20;
}

TPictureMemoryBudget& CardPictureBudget() {
    [[maybe_unused]] static const bool shared = ShareMemoryArenas();
    // Never destroyed: a picture may outlive main's objects and still let go of its part.
    static auto* budget = new TPictureMemoryBudget(CardPictureBudgetBytes());
    return *budget;
}

QImage PartInPlace(QImage& rgb, QPoint offset, const QRect& part) {
    const QRect at = part.translated(-offset);
    if (rgb.format() != QImage::Format_RGB888 || at.isEmpty() || !rgb.rect().contains(at))
        return {};
    uchar* const bits = rgb.bits();
    const qsizetype line = rgb.bytesPerLine(), rowBytes = 3 * qsizetype{at.width()};
    uchar* const first = bits + at.top() * line + 3 * qsizetype{at.left()};
    // A view with the picture's stride ends a whole line after its last row
    // starts: past the picture's end when that row is its last and the part
    // starts right of its first column.
    if (first + at.height() * line <= bits + rgb.sizeInBytes())
        return QImage(first, at.width(), at.height(), line, QImage::Format_RGB888);
    // Then the rows go to the start, closer together: each moves towards the
    // start, onto none not moved yet.
    const qsizetype compact = (rowBytes + 3) / 4 * 4;
    for (int y = 0; y < at.height(); ++y)
        std::memmove(bits + y * compact, first + y * line, rowBytes);
    return QImage(bits, at.width(), at.height(), compact, QImage::Format_RGB888);
}

std::int64_t CardPicturesDecoded() {
    return decodedPictures.load();
}

QSize CardPictureDecodedSize(const TCardPictureOrder& order) {
    std::string bytes, error;
    std::int64_t fileBytes = 0;
    if (order.path.empty() || !platform::ReadImageFileStart(order.path, HeaderBytes, bytes, fileBytes, error))
        return {};
    const platform::TImageFileFormat format = platform::ImageFileFormatOf(order.path);
    const platform::TImageProbe probe = platform::ProbeImageBytes(Span(bytes), format);
    if (!probe.Ok())
        return {};
    const TCardPlan plan = PlanCard(order, probe.Size, probe.Orientation);
    if (!plan.fit.drawPicture)
        return {};
    return platform::ProbeImageBytes(Span(bytes), format, plan.minimumDecoded).DecodedSize;
}

TCardPicture MakeCardPicture(const TCardPictureOrder& order) {
    TCardPicture result;
    if (order.path.empty()) {
        result.error = "no file named";
        return result;
    }
    // The header first: what the card needs of the picture, and what reading it takes.
    std::string bytes;
    std::int64_t fileBytes = 0;
    if (!platform::ReadImageFileStart(order.path, HeaderBytes, bytes, fileBytes, result.error))
        return result;
    // The file first, then its name, as the picture pane reads it.
    const platform::TImageFileFormat format = platform::ImageFileFormatOf(order.path);
    if (format == platform::TImageFileFormat::Unknown) {
        result.error = "unknown picture file type";
        return result;
    }
    platform::TImageProbe probe = platform::ProbeImageBytes(Span(bytes), format);
    TCardPlan plan;
    if (probe.Ok()) {
        plan = PlanCard(order, probe.Size, probe.Orientation);
        if (!plan.fit.drawPicture) {
            result.loaded = true;
            result.turned = plan.turned;
            result.width = plan.width;
            result.height = plan.height;
            return result;
        }
        probe = platform::ProbeImageBytes(Span(bytes), format, plan.minimumDecoded);
    }
    TBudgetHold hold(CardPictureBudget(), fileBytes + WorkingBytes(probe));
    if (static_cast<std::int64_t>(bytes.size()) < fileBytes &&
        !platform::ReadImageFileBytes(order.path, bytes, result.error))
        return result;
    if (!probe.Ok()) {
        // The header lies further in (a TIFF directory at the end), or there is none to read.
        probe = platform::ProbeImageBytes(Span(bytes), format);
        if (probe.Ok())
            plan = PlanCard(order, probe.Size, probe.Orientation);
    }

    // The part of the picture as decoded that the card keeps, as the card shows it.
    const auto keptIn = [&plan](QSize decodedSize) {
        const QSize shown = plan.turn.Turned(decodedSize);
        return ScaledPart(plan.part, static_cast<double>(shown.width()) / plan.width,
                          static_cast<double>(shown.height()) / plan.height, QRect(QPoint(), shown));
    };
    // Only that part is decoded, where the reader can leave the rest out: found
    // in the picture as stored, and turned only once decoded.
    const QRect wanted = probe.Ok() && !probe.DecodedSize.isEmpty()
                             ? plan.turn.StoredPart(keptIn(probe.DecodedSize), probe.DecodedSize)
                             : QRect();
    ++decodedPictures;
    platform::TDecodedImage decoded =
        platform::DecodeImageBytes(Span(bytes), format, probe.Ok() ? plan.minimumDecoded : QSize(), wanted);
    std::string().swap(bytes);
    if (decoded.Ok() && decoded.Image.isNull())
        decoded.Error = "the file holds no picture";
    if (!decoded.Ok()) {
        result.error = decoded.Error;
        return result;
    }
    // What the reader got past in a file cut short is damage the person is told about.
    if (decoded.CutShort)
        result.warning = decoded.Warning;
    if (!probe.Ok())
        plan = PlanCard(order, decoded.FullSize, decoded.Orientation); // known only now
    result.turned = plan.turned;
    result.width = plan.width;
    result.height = plan.height;
    if (!plan.fit.drawPicture) {
        result.loaded = true;
        return result;
    }

    QImage picture = std::move(decoded.Image);
    if (picture.format() != QImage::Format_RGB888)
        picture = picture.convertToFormat(QImage::Format_RGB888);
    const QRect stored = plan.turn.StoredPart(keptIn(decoded.FullSize), decoded.FullSize);
    if (!QRect(decoded.Offset, picture.size()).contains(stored)) {
        result.error = "the picture was not decoded where the card needs it";
        return result;
    }
    // Fitted to the printer's pixels while it lies as stored, then turned as the
    // card shows it: the turned copy is no larger than what the page takes.
    QImage part = PartInPlace(picture, decoded.Offset, stored);
    QImage fitted = printengine::FittedToDevice(part, plan.turn.Turned(plan.device));
    part = QImage(); // fitted may be part itself
    if (!plan.turn.IsNone() && !plan.turn.SwapsSides()) {
        MirrorInPlace(fitted, plan.turn);
    } else if (!plan.turn.IsNone()) {
        // 24 bits for the compressor, 32 for the page; the picture as decoded goes at once.
        fitted = platform::TurnedPart(fitted, {}, fitted.size(), plan.turn,
                                      QRect(QPoint(), plan.turn.Turned(fitted.size())),
                                      order.compressed ? QImage::Format_RGB888 : QImage::Format_RGB32);
        picture = QImage();
    }
    std::int64_t alongside = 0;
    if (order.compressed && !fitted.isNull()) {
        // Compressed from the rows as decoded, or as turned or fitted.
        QImage likeness = platform::CompressedPicture(fitted, result.error);
        if (likeness.isNull())
            return result;
        alongside = static_cast<std::int64_t>(platform::CompressedPictureOf(likeness)->jpeg.size());
        fitted = std::move(likeness);
    } else if (!fitted.isNull() && fitted.format() != QImage::Format_RGB32) {
        // Converted by Qt's own vectorised routine, apart from the picture as decoded.
        fitted = fitted.convertToFormat(QImage::Format_RGB32);
    }
    picture = QImage(); // fitted is the only copy of its pixels now
    // What is left of the making is the finished picture, counted as such from here on.
    hold.Release();
    result.image = Held(std::move(fitted), alongside);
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

int CardPictureWorkers() {
    return std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8);
}

TCardPictureQueue::TCardPictureQueue(int workers) {
    CardPictureBudget(); // before the workers have arenas of their own
    if (workers <= 0)
        workers = CardPictureWorkers();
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
        if (const std::shared_ptr<TEntry> entry = FindLocked(order)) {
            // A kept picture taken up is no longer kept: it goes once taken.
            entry->kept = false;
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

std::shared_ptr<TCardPictureQueue::TEntry> TCardPictureQueue::FindLocked(const TCardPictureOrder& order) {
    // A compressed picture serves a job only: on a screen it would show its likeness.
    const auto found = std::find_if(entries_.begin(), entries_.end(), [&](const auto& entry) {
        return entry->order == order && (order.compressed || !entry->order.compressed);
    });
    if (found == entries_.end())
        return nullptr;
    std::shared_ptr<TEntry> entry = *found;
    // A file changed since its picture was kept is read again.
    if (entry->kept && FileStamp(order.path) != entry->fileStamp) {
        entries_.erase(found);
        return nullptr;
    }
    return entry;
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

TCardPicture TCardPictureQueue::Take(const TCardPictureOrder& order, bool keep) {
    const std::string stamp = keep ? FileStamp(order.path) : std::string();
    std::unique_lock lock(mutex_);
    std::shared_ptr<TEntry> entry = FindLocked(order);
    if (!entry) {
        lock.unlock();
        TCardPicture picture = MakeSafely(order);
        if (keep) {
            auto made = std::make_shared<TEntry>();
            made->order = order;
            made->state = TEntry::Done;
            made->picture = picture;
            made->kept = true;
            made->fileStamp = stamp;
            lock.lock();
            entries_.push_back(std::move(made));
        }
        return picture;
    }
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
    --entry->wanted;
    if (keep && !entry->kept) {
        entry->kept = true;
        entry->fileStamp = stamp;
    } else if (!keep && entry->wanted <= 0) {
        entry->kept = false;
    }
    if (entry->wanted <= 0 && !entry->kept)
        std::erase(entries_, entry);
    return picture;
}

void TCardPictureQueue::Clear() {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](const auto& entry) { return !entry->kept; });
}

void TCardPictureQueue::DropKept() {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](const auto& entry) { return entry->kept; });
}

int TCardPictureQueue::Kept() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(entries_.begin(), entries_.end(), [](const auto& entry) { return entry->kept; }));
}

int TCardPictureQueue::Outstanding() const {
    std::lock_guard lock(mutex_);
    int wanted = 0;
    for (const auto& entry : entries_)
        wanted += std::max(0, entry->wanted);
    return wanted;
}

} // namespace app
