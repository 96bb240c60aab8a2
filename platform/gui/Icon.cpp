#include "platform/gui/Icon.h"

#include "platform/core/Streams.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/DecodeFormats.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>

namespace platform {

namespace {

// Icons are small; a header that claims more is not an icon worth reading.
constexpr int kMaxIconSide = 1024;
// An icon file holds a handful of sizes; a directory longer than this is not read past.
constexpr int kMaxIconEntries = 256;
// The whole file is read into memory; no icon comes near this.
constexpr std::int64_t kMaxIconFileBytes = 64LL * 1024 * 1024;
constexpr int kHeaderBytes = 6;
constexpr int kEntryBytes = 16;

void PutLittle16(QByteArray& bytes, qsizetype at, std::uint32_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8 & 0xFF);
}

// A picture stored as PNG is read once by our own reader, which keeps quiet,
// before Qt's reader, which lets libpng print its errors, is allowed near it.
bool PngPictureReads(const QByteArray& bytes, std::int64_t offset, std::int64_t length) {
    static constexpr char kSignature[] = "\x89PNG\r\n\x1a\n";
    const QByteArrayView picture(bytes.constData() + offset, length);
    if (!picture.startsWith(QByteArrayView(kSignature, 8)))
        return true;
    const auto* data = reinterpret_cast<const unsigned char*>(picture.data());
    // Reduced to the smallest size while it is read: every byte is still looked at.
    return decode::DecodePng({data, static_cast<std::size_t>(length)}, QSize(1, 1)).Ok();
}

// The icon file with a directory that Qt's reader can trust: only the entries
// whose picture lies inside the file, so a count the file cannot hold costs
// no rounds and no seek past its end. Empty, with the reason, when no entry is left.
QByteArray TrustedIconBytes(QByteArray bytes, std::string& why) {
    const qsizetype size = bytes.size();
    // data(), not constData(): the bytes are our own before the entries move within them.
    const decode::TLittleEndian file{
        {reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<std::size_t>(size)}};
    if (size < kHeaderBytes || file.U16(0) != 0 || (file.U16(2) != 1 && file.U16(2) != 2)) {
        why = "not an icon file";
        return {};
    }
    const std::int64_t count = file.U16(4);
    const std::int64_t directoryEnd = kHeaderBytes + kEntryBytes * count;
    if (count == 0 || directoryEnd > size) {
        why = "the file claims " + std::to_string(count) + " pictures but has room for " +
              std::to_string((size - kHeaderBytes) / kEntryBytes);
        return {};
    }
    int kept = 0;
    for (std::int64_t i = 0; i < count && kept < kMaxIconEntries; ++i) {
        const qsizetype entry = kHeaderBytes + kEntryBytes * i;
        const std::int64_t length = file.U32(entry + 8);
        const std::int64_t offset = file.U32(entry + 12);
        if (length == 0 || offset < directoryEnd || offset + length > size ||
            !PngPictureReads(bytes, offset, length))
            continue;
        if (i != kept)
            std::memmove(bytes.data() + kHeaderBytes + kEntryBytes * kept, bytes.constData() + entry,
                         kEntryBytes);
        ++kept;
    }
    if (kept == 0) {
        why = "no picture lies inside the file";
        return {};
    }
    PutLittle16(bytes, 4, static_cast<std::uint32_t>(kept));
    return bytes;
}

// The largest picture of the icon file's bytes.
QImage ReadLargestIcon(QByteArray bytes, const std::string& what) {
    std::string why;
    bytes = TrustedIconBytes(std::move(bytes), why);
    if (bytes.isEmpty())
        throw EInvalidGraphic(what + ": " + why);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ICO");
    QImage best;
    const int count = std::max(1, reader.imageCount());
    for (int i = 0; i < count; ++i) {
        if (i > 0 && !reader.jumpToImage(i))
            break;
        const QSize size = reader.size();
        if (size.isValid() && (size.width() > kMaxIconSide || size.height() > kMaxIconSide))
            continue;
        QImage image = reader.read();
        if (image.width() > kMaxIconSide || image.height() > kMaxIconSide)
            continue;
        if (!image.isNull() && image.width() * image.height() > best.width() * best.height())
            best = image;
    }
    if (best.isNull())
        throw EInvalidGraphic(what + ": " + reader.errorString().toStdString());
    return best.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

const TClassInfo& TIcon::StaticClassInfo() {
    static const TClassInfo info{"TIcon", &TGraphic::StaticClassInfo(), {}};
    return info;
}

void TIcon::SetImage(const QImage& image) {
    image_ = image.isNull() || image.format() == QImage::Format_ARGB32
                 ? image
                 : image.convertToFormat(QImage::Format_ARGB32);
    Changed();
}

void TIcon::Assign(const TPersistent& source) {
    if (auto* icon = dynamic_cast<const TIcon*>(&source)) {
        if (icon != this)
            SetImage(icon->image_);
        return;
    }
    TGraphic::Assign(source);
}

void TIcon::Draw(TCanvas& canvas, const TRect& rect) const {
    if (image_.isNull())
        return;
    canvas.StretchDIBits(rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, image_.width(),
                         image_.height(), image_, SRCCOPY);
}

void TIcon::LoadFromStream(TStream& stream) {
    const std::int64_t size = stream.Remaining();
    if (size <= 0 || size > kMaxIconFileBytes)
        throw EInvalidGraphic("Icon image is not valid");
    QByteArray bytes(qsizetype(size), '\0');
    stream.ReadBuffer(bytes.data(), size);
    SetImage(ReadLargestIcon(std::move(bytes), "Icon image is not valid"));
}

void TIcon::SaveToStream(TStream& stream) const {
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
    if (file->size() > kMaxIconFileBytes)
        throw EInvalidGraphic(what + ": the file is too large for an icon");
    QByteArray bytes = file->read(kMaxIconFileBytes);
    if (bytes.size() != file->size())
        throw EInvalidGraphic(what + ": " + file->errorString().toStdString());
    SetImage(ReadLargestIcon(std::move(bytes), what));
}

std::unique_ptr<TGraphic> TIcon::Clone() const {
    auto icon = std::make_unique<TIcon>();
    icon->image_ = image_;
    return icon;
}

} // namespace platform
