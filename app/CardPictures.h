#pragma once
// The picture of one card as it goes onto the page: read from its file at
// about the resolution the printer shows at the card's size (a JPEG file is
// decoded at the smallest eighth of its size that still covers the card's
// device pixels), turned and cut as the card asks, and never kept at more than
// twice those pixels. Making one is plain work on images and may run on any thread;
// TCardPictureQueue makes the pictures of the next cards on worker threads
// while the page itself is drawn on the GUI thread.

#include "app/CardDrawing.h"

#include <QImage>

#include <condition_variable>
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
    bool turned = false;
    // The file's picture size, turned: what the card is fitted to.
    int width = 0, height = 0;
    // Turned and cut, at most twice the device pixels it is drawn on (see
    // printengine::FittedToDevice); Format_RGB32. Null when the card shows no picture.
    QImage image;
};

// The device pixels of a length in hundredths of a millimetre, at least one.
int DevicePixels(long double units, int ppi);

TCardPicture MakeCardPicture(const TCardPictureOrder& order);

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
