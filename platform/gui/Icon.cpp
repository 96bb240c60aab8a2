/*
 * Reads icon files by first checking each directory entry's header, refusing entries that are too
 * large or whose bytes cannot hold what they claim. It then decodes the remaining entries largest
 * first through Qt's ICO reader, giving that reader a directory with just the one entry, within a
 * total pixel budget. The first picture that decodes becomes the result, in ARGB32. TIcon keeps
 * that image, draws it stretched, writes it through Qt's ICO writer, and loads from a stream or a
 * file through ReadIconBytes.
 */
#include "platform/gui/Icon.h"

#include "platform/core/Streams.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/DecodeFormats.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

namespace platform {

namespace {

// The whole file is read into memory; no icon comes near this.
constexpr std::int64_t kMaxIconFileBytes = 64LL * 1024 * 1024;
constexpr std::size_t kHeaderBytes = 6;
constexpr std::size_t kEntryBytes = 16;
constexpr std::uint32_t kDibHeaderBytes = 40;

using decode::TBytes;

// Writes the low 16 bits of value little-endian at at and at + 1; the caller keeps both inside
// bytes.
void PutLittle16(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

// One directory entry, looked at before anything of it is decoded.
struct TIconEntry {
    int Number = 0; // from 1, as the message names it
    // The entry's own 16 directory bytes, kept so DecodeEntry can make them the file's only entry.
    std::array<char, kEntryBytes> Directory{};
    TBytes Picture;
    bool Png = false;
    QSize Size;          // as the picture's own header says
    std::string Refused; // why it is not decoded; empty when it may be

    // Multiplied in 64 bits so that the product cannot overflow int.
    std::int64_t Pixels() const { return std::int64_t{Size.width()} * Size.height(); }
};

// An empty result means the size is allowed; the picture is refused when either side exceeds
// MaxIconSide.
std::string SizeRefused(QSize size) {
    if (size.width() <= MaxIconSide && size.height() <= MaxIconSide)
        return {};
    return "is " + std::to_string(size.width()) + " x " + std::to_string(size.height()) +
           " pixels, more than an icon's " + std::to_string(MaxIconSide) + " x " +
           std::to_string(MaxIconSide);
}

bool IsPng(TBytes picture) {
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return picture.size() >= sizeof kSignature &&
           std::memcmp(picture.data(), kSignature, sizeof kSignature) == 0;
}

// The size a PNG's header gives, or why it is not read.
std::string ReadPngHeader(TBytes picture, QSize& size) {
    // The size is taken from the PNG and then checked against the side limit.
    const TImageProbe probe = ProbeImageBytes(picture, TImageFileFormat::Png);
    if (!probe.Ok())
        return "has no readable header";
    size = probe.Size;
    return SizeRefused(size);
}

// The size a DIB's header gives (its height counts the mask's rows too), or
// why it is not read: every row of colours it claims must lie in its bytes.
std::string ReadDibHeader(TBytes picture, std::uint32_t directoryBits, QSize& size) {
    const decode::TLittleEndian dib{picture};
    if (!dib.Has(0, kDibHeaderBytes) || dib.U32(0) < kDibHeaderBytes)
        return "has no readable header";
    const auto width = static_cast<std::int32_t>(dib.U32(4));
    // Halved because an icon's DIB height counts the colour rows and the mask rows; a header
    // saying 32 x 64 gives a 32 x 32 picture.
    const auto height = static_cast<std::int32_t>(dib.U32(8)) / 2;
    if (width <= 0 || height <= 0)
        return "has no pixels";
    size = QSize(width, height);
    if (std::string refused = SizeRefused(size); !refused.empty())
        return refused;
    // A zero bit count in the DIB header falls back to the count in the directory entry (its bytes
    // 6 and 7).
    const std::uint32_t bits = dib.U16(14) != 0 ? dib.U16(14) : directoryBits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return "has " + std::to_string(bits) + " bits a pixel";
    // Counts palette entries: none above 8 bits, otherwise the header's colour count, or 2^bits
    // when that is 0. For example, 4 bits with a count of 0 gives 16.
    const std::int64_t colours = bits > 8 ? 0 : dib.U32(32) != 0 ? dib.U32(32) : std::int64_t{1} << bits;
    // Rows are padded to whole 4-byte words: a width of 10 at 24 bits gives (240 + 31) / 32 * 4 =
    // 32 bytes.
    const std::int64_t rowBytes = (std::int64_t{width} * bits + 31) / 32 * 4;
    // Header, 4 bytes per palette colour, then the colour rows; the mask rows are not required.
    // The arithmetic is 64-bit, so a huge count cannot wrap.
    if (colours > 256 || std::int64_t{dib.U32(0)} + 4 * colours + rowBytes * height >
                             static_cast<std::int64_t>(picture.size()))
        return "claims more pixels than its bytes hold";
    return {};
}

TIconEntry LookAtEntry(const decode::TLittleEndian& file, int index, std::size_t directoryEnd) {
    TIconEntry entry;
    entry.Number = index + 1;
    // Entry i starts at 6 + 16 * i, right after the 6-byte file header.
    const std::size_t at = kHeaderBytes + kEntryBytes * static_cast<std::size_t>(index);
    std::memcpy(entry.Directory.data(), file.Bytes.data() + at, kEntryBytes);
    const std::size_t length = file.U32(at + 8);
    const std::size_t offset = file.U32(at + 12);
    // The picture must lie past the directory. DecodeEntry rewrites the start of the directory in
    // these same bytes, and that rewrite must not touch any picture.
    if (length == 0 || offset < directoryEnd || !file.Has(offset, length)) {
        entry.Refused = "lies outside the file";
        return entry;
    }
    entry.Picture = file.Bytes.subspan(offset, length);
    entry.Png = IsPng(entry.Picture);
    entry.Refused = entry.Png ? ReadPngHeader(entry.Picture, entry.Size)
                              : ReadDibHeader(entry.Picture, file.U16(at + 6), entry.Size);
    return entry;
}

// One entry's picture through Qt's reader, the directory made to hold it
// alone. A PNG is read by our own reader first, which keeps quiet, before
// Qt's, which lets libpng print its errors, is allowed near it.
QImage DecodeEntry(QByteArray& bytes, const TIconEntry& entry, std::string& error) {
    if (entry.Png) {
        // Reduced to the smallest size while it is read: every byte is still looked at.
        const TDecodedImage checked = DecodeImageBytes(entry.Picture, TImageFileFormat::Png, QSize(1, 1));
        if (!checked.Ok()) {
            error = checked.Error;
            return {};
        }
    }
    // Entry offsets are absolute, so the copied entry still points at its picture. Each call
    // rewrites both the entry and the count, so earlier calls leave nothing behind.
    std::memcpy(bytes.data() + kHeaderBytes, entry.Directory.data(), kEntryBytes);
    PutLittle16(bytes, 4, 1);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ICO");
    QImage image = reader.read();
    if (image.isNull())
        error = reader.errorString().toStdString();
    return image;
}

// The largest picture of the icon file's bytes.
QImage ReadLargestIcon(QByteArray bytes, const std::string& what) {
    // A failed read becomes an exception whose message is what followed by the reason.
    TIconRead read = ReadIconBytes(std::move(bytes));
    if (!read.Ok())
        throw EInvalidGraphic(what + ": " + read.Error);
    return std::move(read.Image);
}

} // namespace

// Fills Image on success or Error on failure. EntriesLooked and EntriesDecoded record how much of
// the file was examined and decoded.
TIconRead ReadIconBytes(QByteArray bytes) {
    TIconRead read;
    // data(), not constData(): the bytes are our own before the directory changes within them.
    const decode::TLittleEndian file{
        {reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::size_t>(bytes.size())}};
    // The first word must be 0 and the type word 1 or 2. At least 6 bytes are known to exist past
    // this point, so the room count below cannot underflow.
    if (!file.Has(0, kHeaderBytes) || file.U16(0) != 0 || (file.U16(2) != 1 && file.U16(2) != 2)) {
        read.Error = "not an icon file";
        return read;
    }
    const std::size_t count = file.U16(4);
    const std::size_t directoryEnd = kHeaderBytes + kEntryBytes * count;
    if (count == 0 || !file.Has(0, directoryEnd)) {
        read.Error = "the file claims " + std::to_string(count) + " pictures but has room for " +
                     std::to_string((file.Bytes.size() - kHeaderBytes) / kEntryBytes);
        return read;
    }
    std::vector<TIconEntry> entries;
    // Only the first MaxIconEntries entries are examined; any further ones are ignored.
    read.EntriesLooked = static_cast<int>(std::min<std::size_t>(count, MaxIconEntries));
    for (int i = 0; i < read.EntriesLooked; ++i)
        entries.push_back(LookAtEntry(file, i, directoryEnd));

    std::vector<const TIconEntry*> largestFirst;
    for (const TIconEntry& entry : entries)
        if (entry.Refused.empty())
            largestFirst.push_back(&entry);
    // The sort is stable, so pictures of equal area keep their directory order.
    std::stable_sort(largestFirst.begin(), largestFirst.end(),
                     [](const TIconEntry* a, const TIconEntry* b) { return a->Pixels() > b->Pixels(); });
    // This is the reason reported when no entry gets as far as decoding.
    std::string firstFailure = "picture 1 " + entries.front().Refused;
    std::int64_t decodedPixels = 0;
    for (const TIconEntry* entry : largestFirst) {
        // A picture that would push the total over MaxIconDecodedPixels is skipped, but smaller
        // ones after it may still fit.
        if (decodedPixels + entry->Pixels() > MaxIconDecodedPixels)
            continue;
        decodedPixels += entry->Pixels();
        ++read.EntriesDecoded;
        std::string error;
        const QImage image = DecodeEntry(bytes, *entry, error);
        if (!image.isNull()) {
            read.Image = image.convertToFormat(QImage::Format_ARGB32);
            return read;
        }
        // Only the first decoding failure is reported, since it belongs to the largest picture
        // tried.
        if (read.EntriesDecoded == 1)
            firstFailure = "picture " + std::to_string(entry->Number) + " cannot be decoded: " + error;
    }
    read.Error = "no picture can be read; " + firstFailure;
    return read;
}

const TClassInfo& TIcon::StaticClassInfo() {
    static const TClassInfo info{"TIcon", &TGraphic::StaticClassInfo(), {}};
    return info;
}

void TIcon::SetImage(const QImage& image) {
    // A null image stays null; any other image is stored as ARGB32. Changed fires even when
    // nothing differs.
    image_ = image.isNull() || image.format() == QImage::Format_ARGB32
                 ? image
                 : image.convertToFormat(QImage::Format_ARGB32);
    Changed();
}

void TIcon::Assign(const TPersistent& source) {
    if (auto* icon = dynamic_cast<const TIcon*>(&source)) {
        // Assigning an icon to itself does nothing and sends no notification.
        if (icon != this)
            SetImage(icon->image_);
        return;
    }
    // Sources that are not icons are left to TGraphic::Assign.
    TGraphic::Assign(source);
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) const {
    if (image_.isNull())
        return;
    // The whole image is stretched into rect.
    canvas.StretchDIBits(rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, image_.width(),
                         image_.height(), image_, SRCCOPY);
}

void TIcon::LoadFromStream(TStream& stream) {
    const std::int64_t size = stream.Remaining();
    // An empty stream, or one larger than 64 MiB, is refused before any buffer is allocated.
    if (size <= 0 || size > kMaxIconFileBytes)
        throw EInvalidGraphic("Icon image is not valid");
    QByteArray bytes(qsizetype(size), '\0');
    stream.ReadBuffer(bytes.data(), size);
    SetImage(ReadLargestIcon(std::move(bytes), "Icon image is not valid"));
}

void TIcon::SaveToStream(TStream& stream) const {
    // An empty icon writes no bytes at all.
    if (image_.isNull())
        return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "ICO");
    if (!writer.write(image_))
        throw EWriteError("Icon cannot be written: " + writer.errorString().toStdString());
    stream.WriteBuffer(bytes.constData(), bytes.size());
}

void TIcon::LoadFromFile(const std::string& fileName) {
    const std::unique_ptr<QFile> file = OpenPictureFile(fileName);
    const std::string what = "Cannot load " + fileName;
    // The size is checked before reading, and the read itself is capped at the same limit. A short
    // read is reported with the file's own error text.
    if (file->size() > kMaxIconFileBytes)
        throw EInvalidGraphic(what + ": the file is too large for an icon");
    QByteArray bytes = file->read(kMaxIconFileBytes);
    if (bytes.size() != file->size())
        throw EInvalidGraphic(what + ": " + file->errorString().toStdString());
    SetImage(ReadLargestIcon(std::move(bytes), what));
}

std::unique_ptr<TGraphic> TIcon::Clone() const {
    auto icon = std::make_unique<TIcon>();
    // The QImage is implicitly shared, so the clone shares the pixels. Nothing is notified.
    icon->image_ = image_;
    return icon;
}

} // namespace platform
