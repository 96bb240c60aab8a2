#pragma once
// The picture of one card as it goes onto the page: read from its file at
// about the resolution the printer shows at the card's size (a JPEG file is
// decoded at the smallest eighth of its size that still covers the card's
// device pixels, other formats reduced by a whole factor while they are read),
// stood upright as its file's orientation tag says, turned and cut as the card
// asks in one copy, and never kept at more than
// twice those pixels. Making one is plain work on images and may run on any
// thread, within one memory budget shared by every picture being made;
// TCardPictureQueue makes the pictures of the next cards on worker threads
// while the page itself is drawn on the GUI thread.

#include "app/CardDrawing.h"

#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace app {

struct TCardPictureOrder {
    std::string path;
    TCardRect inner; // the card less its margin, hundredths of a millimetre
    int resizingMode = rmStretch;
    bool autoRotate = false;    // turned when the picture lies otherwise than the card
    int ppiX = 600, ppiY = 600; // the device the page is made for
    // For a print job: the picture is compressed as soon as it is made, and
    // only a likeness of it is kept (see platform::CompressedPicture).
    bool compressed = false;

    // The same picture, made either way: an order for a job is served by a
    // picture made for the screen too (the print job compresses it itself).
    bool operator==(const TCardPictureOrder& other) const;
};

struct TCardPicture {
    bool loaded = false; // false: the file could not be read, error says why
    std::string error;
    std::string warning; // read, but only in part (a JPEG cut short): why
    bool turned = false; // a quarter left for the card's shape (auto-rotate)
    // The file's picture size as it is seen (its orientation tag) and turned:
    // what the card is fitted to.
    int width = 0, height = 0;
    // Turned and cut, at most twice the device pixels it is drawn on (see
    // printengine::FittedToDevice); Format_RGB32. For an order compressed, the
    // likeness that stands for it. Null when the card shows no picture.
    QImage image;
};

// Memory that card pictures may take together, in bytes: those being made (each
// picture's file, its decoding and its copies, as its header lets us reckon
// them) and the finished ones held anywhere (waiting for their page, on a page,
// kept for the page on show, waiting to be compressed). A picture waits to be
// made while it would take what is counted over the limit and others are being
// made; when none is, it goes. Finished pictures never wait. So making waits
// only for other making to end, never for a page to be drawn or printed, and
// nothing waits in a ring; finished pictures may take the count over the limit.
class TPictureMemoryBudget {
public:
    explicit TPictureMemoryBudget(std::int64_t limit) : limit_(limit) {}

    // For making a picture.
    void Acquire(std::int64_t bytes);
    void Release(std::int64_t bytes);
    // For a finished picture, from when it is made until its last copy goes.
    void Hold(std::int64_t bytes);
    void Unhold(std::int64_t bytes);

    std::int64_t Limit() const;
    void SetLimit(std::int64_t limit);
    std::int64_t InUse() const;
    // The most held at once since the last ResetPeak.
    std::int64_t Peak() const;
    // The most taken by pictures being made at once since the last ResetPeak:
    // within the limit, unless one picture alone needs more.
    std::int64_t MakingPeak() const;
    void ResetPeak();

private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::int64_t limit_;
    std::int64_t inUse_ = 0;  // made and being made
    std::int64_t making_ = 0; // being made
    std::int64_t peak_ = 0;
    std::int64_t makingPeak_ = 0;
};

// The one budget of every card picture (see CardPictureBudgetBytes). Its first
// use has the threads share two arenas of memory, so what one thread freed of
// a picture serves the next picture on another.
TPictureMemoryBudget& CardPictureBudget();
// Its limit: what keeps a job of photos under 500 MiB with Qt and the PDF
// spool beside its pictures.
std::int64_t CardPictureBudgetBytes();

// The device pixels of a length in hundredths of a millimetre, at least one.
int DevicePixels(long double units, int ppi);

// The picture's image lives in the budget as long as a copy of it does.
TCardPicture MakeCardPicture(const TCardPictureOrder& order);

// The part `part` of a 24-bit picture (Format_RGB888) of which rgb holds the
// part from offset on, without a copy: an image on rgb's own memory, lying
// wholly inside it. rgb's pixels must be its alone and outlive the part; they
// may be moved for it. Null when rgb does not hold all of the part.
QImage PartInPlace(QImage& rgb, QPoint offset, const QRect& part);

// The size the file of order is decoded at for its card, as its header tells
// (empty when it does not, or the card shows no picture).
QSize CardPictureDecodedSize(const TCardPictureOrder& order);

// How many pictures were decoded from their files in this process so far.
std::int64_t CardPicturesDecoded();

// The workers a queue has by default: one per core, at most eight.
int CardPictureWorkers();

// Makes ordered pictures ahead on worker threads. Every Order is matched by
// one Take; the same order twice (copies of a card) is made once. The pictures
// of the page on show can be kept: a later order equal to a kept one (the
// same file, unchanged, on a card of the same size for the same device) is
// served from it without reading the file again.
class TCardPictureQueue {
public:
    // Workers: 0 for one per core, at most eight.
    explicit TCardPictureQueue(int workers = 0);
    ~TCardPictureQueue();
    TCardPictureQueue(const TCardPictureQueue&) = delete;
    TCardPictureQueue& operator=(const TCardPictureQueue&) = delete;

    void Order(const TCardPictureOrder& order);
    // The ordered picture, waiting for the worker making it; one not yet
    // started, or never ordered, is made here and now. With keep, the picture
    // stays kept once taken.
    TCardPicture Take(const TCardPictureOrder& order, bool keep = false);
    // Forgets what was ordered and not taken; work already running finishes
    // and is thrown away. Kept pictures stay.
    void Clear();
    // Lets go of the kept pictures no order has taken up since they were kept.
    void DropKept();
    // Pictures ordered and not taken yet.
    int Outstanding() const;
    // Pictures kept and not taken up by an order.
    int Kept() const;

private:
    struct TEntry {
        TCardPictureOrder order;
        int wanted = 0;
        enum { Waiting, Making, Done } state = Waiting;
        TCardPicture picture;
        bool kept = false;
        std::string fileStamp; // of the file when the picture was kept
    };
    void Work();
    // The entry of an equal order; a kept one whose file changed is dropped.
    std::shared_ptr<TEntry> FindLocked(const TCardPictureOrder& order);

    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<TEntry>> entries_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

} // namespace app
