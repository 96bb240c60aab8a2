#include "platform/gui/Icon.h"

#include "platform/core/Streams.h"
#include "platform/gui/Canvas.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

namespace platform {

namespace {

// Icons are small; a header that claims more is not an icon worth reading.
constexpr int kMaxIconSide = 1024;

// The largest picture of the icon file the reader holds.
QImage ReadLargestIcon(QImageReader& reader, const std::string& what) {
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
    if (size <= 0 || size > 64LL * 1024 * 1024)
        throw EInvalidGraphic("Icon image is not valid");
    QByteArray bytes(qsizetype(size), '\0');
    stream.ReadBuffer(bytes.data(), size);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ICO");
    SetImage(ReadLargestIcon(reader, "Icon image is not valid"));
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
    QImageReader reader(file.get(), "ICO");
    SetImage(ReadLargestIcon(reader, "Cannot load " + fileName));
}

std::unique_ptr<TGraphic> TIcon::Clone() const {
    auto icon = std::make_unique<TIcon>();
    icon->image_ = image_;
    return icon;
}

} // namespace platform
