#pragma once
// Pictures of a PDF job compressed off the drawing thread. Qt's PDF output
// compresses every picture as JPEG on the thread that paints the page; a job's
// canvas instead hands each picture to the spool, which compresses it on
// worker threads (the same JPEG at quality 94 Qt would make) while the pages
// are drawn, and paints a tiny lossless stand-in. The spool writes each
// compressed picture, as it comes, as an object of the finished file: a file
// of its own that starts as a PDF file and holds the pictures while Qt writes
// the pages into another. When both are done, EmbedInto adds Qt's objects
// (all but the stand-ins) and a cross-reference table that takes each stand-in
// to its picture, and the spool's file takes the place of Qt's: the pictures'
// megabytes are written once, while the job goes on.
//
// A picture can also be compressed ahead, on the thread that made it
// (CompressedPicture): what stands for it on the page is then a small likeness
// of it, which a spool takes as the compressed picture without compressing it
// again, so a job need not hold the pixels of its pictures at all.

#include <QImage>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace platform {

// A picture as a JPEG file at its own pixels.
struct TCompressedPicture {
    std::string jpeg;
    int width = 0, height = 0;
};

// The picture (opaque 24- or 32-bit RGB) compressed here and now, as a job's
// spool would compress it, and an image that stands for it: a likeness of it
// at about LikenessSide pixels or more on its longer side (what a screen shows
// of a card), in 32 bits. Drawn whole on a job's printer canvas it goes into
// the PDF as the compressed picture; drawn otherwise on a printer, as the
// compressed picture decoded; on a screen, as itself. Null, with error set,
// when it could not be compressed.
QImage CompressedPicture(const QImage& picture, std::string& error);
inline constexpr int LikenessSide = 512;
// What an image made by CompressedPicture (or a copy of it) stands for; null
// for any other image.
std::shared_ptr<const TCompressedPicture> CompressedPictureOf(const QImage& image);

// The names the spool's file takes: where the temporary folder's disk makes no
// file without a name, "tessaly-pictures-<pid>-<n>-<t>.pdf" there; on its way
// to the finished file's place, that file's name with ".pictures" added.
inline constexpr std::string_view PicturesFilePrefix = "tessaly-pictures-";
inline constexpr std::string_view PicturesBesideSuffix = ".pictures";

class TPdfPictureSpool {
public:
    TPdfPictureSpool();
    // Waits for the compression running.
    ~TPdfPictureSpool();
    TPdfPictureSpool(const TPdfPictureSpool&) = delete;
    TPdfPictureSpool& operator=(const TPdfPictureSpool&) = delete;

    // The quality pictures are compressed at: what Qt's PDF output uses for photographs.
    static constexpr int JpegQuality = 94;

    // Pictures the spool takes: opaque 32-bit RGB, as pictures go to the printer.
    static bool Takes(const QImage& picture);
    // The stand-in to paint (losslessly) in place of picture; the same picture
    // twice (copies of a card) gives the same stand-in. A picture compressed
    // ahead is taken as it is; any other waits while every worker has a
    // picture in hand, so a job holds only a few pictures more.
    QImage StandIn(const QImage& picture);
    bool Empty() const;
    // Makes the PDF at path, as Qt wrote it, the finished file: its objects go
    // after the pictures in the spool's file, with a cross-reference table that
    // puts each picture in place of its stand-in, and that file takes path's
    // place. Returns a descriptor of the finished file that marks it as a
    // running job's (see HeldFiles.h; the caller closes it), or -1 when there
    // are no pictures and path stays as Qt wrote it. Throws std::runtime_error
    // when a picture could not be compressed or a file could not be read or
    // written; the file at path is then left as it was.
    int EmbedInto(const std::string& path);

private:
    struct TPicture {
        QImage image;   // until compressed
        QImage standIn; // drawn for every copy of the picture
        int width = 0, height = 0;
        // In the spool's file once compressed: the room left for the object's
        // head, then the JPEG file of length bytes.
        std::int64_t offset = -1;
        std::size_t length = 0;
        std::string error;
    };
    void Work();
    // Writes a compressed picture to the spool's file; an error text, or empty.
    std::string WriteLocked(TPicture& picture, const unsigned char* data, std::size_t size);
    // Makes the spool's file, with the head of a PDF file; an error text, or empty.
    std::string OpenLocked();
    // Gives the spool's file path's place; throws std::runtime_error when it cannot.
    void PutInPlaceOf(const std::string& path);

    mutable std::mutex mutex_;
    std::condition_variable work_, done_;
    std::map<qint64, std::size_t> byKey_; // cacheKey -> index
    std::vector<TPicture> pictures_;
    std::deque<std::size_t> waiting_;
    std::size_t running_ = 0;
    // The spool's file: a PDF file's head, then the pictures one after another.
    int spool_ = -1;
    std::string spoolPath_;        // when it has a name: until it is the finished file, or removed
    std::int64_t spoolEnd_ = 0;    // what has been written of it
    std::int64_t writtenBack_ = 0; // what the disk was told to write
    std::vector<std::thread> workers_;
    bool stopping_ = false;
};

// Makes the finished PDF at path hold its pages `copies` times, as a printer
// prints copies: collated (1 2 3, 1 2 3) or not (1 1, 2 2, 3 3). No page is
// drawn or copied again: each copy is a page object that shares its page's
// contents and pictures, and the file grows by an update at its end of a few
// hundred bytes a page. Throws std::runtime_error when the file cannot be read
// or written; the file is then of no use.
void RepeatPages(const std::string& path, int copies, bool collated);

} // namespace platform
