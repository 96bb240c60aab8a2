#pragma once
// The picture of one card as it goes onto the page: read from its file at
// about the resolution the printer shows at the card's size (a JPEG file is
// decoded at the smallest eighth of its size that still covers the card's
// device pixels, other formats reduced by a whole factor while they are read),
// turned and cut as the card asks in one copy, and never kept at more than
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

    bool operator==(const TCardPictureOrder& other) const;
};

struct TCardPicture {
    bool loaded = false; // false: the file could not be read, error says why
    std::string error;
    std::string warning; // read, but only in part (a JPEG cut short): why
    bool turned = false;
    // The file's picture size, turned: what the card is fitted to.
    int width = 0, height = 0;
    // Turned and cut, at most twice the device pixels it is drawn on (see
    // printengine::FittedToDevice); Format_RGB32. Null when the card shows no picture.
    QImage image;
};

// Memory that pictures being made may take together, in bytes (each picture's
// file, its decoding and its copies, as its header lets us reckon them). A
// picture waits while others hold what it needs; one that alone needs more
// than the whole budget goes when nothing else is being made.
class TPictureMemoryBudget {
public:
    explicit TPictureMemoryBudget(std::int64_t limit) : limit_(limit) {}

    void Acquire(std::int64_t bytes);
    void Release(std::int64_t bytes);

    std::int64_t Limit() const;
    void SetLimit(std::int64_t limit);
    std::int64_t InUse() const;
    // The most held at once since the last ResetPeak.
    std::int64_t Peak() const;
    void ResetPeak();

private:
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::int64_t limit_;
    std::int64_t inUse_ = 0;
    std::int64_t peak_ = 0;
};

// The one budget of every card picture (768 MiB).
TPictureMemoryBudget& CardPictureBudget();

// The device pixels of a length in hundredths of a millimetre, at least one.
int DevicePixels(long double units, int ppi);

TCardPicture MakeCardPicture(const TCardPictureOrder& order);

// The workers a queue has by default: one per core, at most eight.
int CardPictureWorkers();

// Makes ordered pictures ahead on worker threads. Every Order is matched by
// one Take; the same order twice (copies of a card) is made once.
class TCardPictureQueue {
public:
    // Workers: 0 for one per core, at most eight.
    explicit TCardPictureQueue(int workers = 0);
    ~TCardPictureQueue();
    TCardPictureQueue(const TCardPictureQueue&) = delete;
    TCardPictureQueue& operator=(const TCardPictureQueue&) = delete;

    void Order(const TCardPictureOrder& order);
    // The ordered picture, waiting for the worker making it; one not yet
    // started, or never ordered, is made here and now.
    TCardPicture Take(const TCardPictureOrder& order);
    // Forgets what was ordered and not taken; work already running finishes
    // and is thrown away.
    void Clear();
    // Pictures ordered and not taken yet.
    int Outstanding() const;

private:
    struct TEntry {
        TCardPictureOrder order;
        int wanted = 0;
        enum { Waiting, Making, Done } state = Waiting;
        TCardPicture picture;
    };
    void Work();

    mutable std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::deque<std::shared_ptr<TEntry>> entries_;
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

} // namespace app
