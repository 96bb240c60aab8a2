/*
 * Keeps two picture kinds for the print engine: a JPEG image that stores its compressed bytes and
 * a metafile that stores recorded vector data. The JPEG learns its width and height from the file
 * header when the bytes are set, and decodes pixels only when it is drawn, at a size near the
 * device pixels it will cover. The metafile plays its recording through the canvas's painter,
 * mapped from its own bounds onto the target rectangle. Both load the rest of a stream or a whole
 * file, write their bytes back unchanged, clone through Assign and end every change with
 * Changed().
 */
#include "printengine/PzPictures.h"

#include "platform/core/Streams.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ImageDecoders.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace printengine {

using platform::EInvalidGraphic;

namespace {

// Pictures beyond this are refused rather than decoded.
constexpr qint64 kMaxPixels = 256LL * 1000 * 1000;

// Reads from the current position to the end of the stream. A stream already at its end gives an
// empty array, and SetBytes refuses that as an unreadable JPEG.
QByteArray ReadRest(platform::TStream& stream) {
    std::int64_t count = stream.Remaining();
    QByteArray bytes(qsizetype(count), '\0');
    stream.ReadBuffer(bytes.data(), count);
    return bytes;
}

// The platform's error text is appended to the exception message, so the caller sees both the file
// name and the cause.
QByteArray ReadWholeFile(const std::string& fileName) {
    std::string bytes, error;
    if (!platform::ReadImageFileBytes(fileName, bytes, error))
        throw EInvalidGraphic("Cannot load " + fileName + ": " + error);
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The pixels of any picture, drawn at its own size.
QImage PixelsOf(const platform::TGraphic& graphic) {
    // Checked in this order: a bitmap gives its image directly, a JPEG decodes at full size, and
    // an empty graphic gives a null image, which Assign treats as clearing. Any other graphic is
    // stretch-drawn onto a new bitmap of its own width and height.
    if (auto* bitmap = dynamic_cast<const platform::TBitmap*>(&graphic))
        return bitmap->Image();
    if (auto* jpeg = dynamic_cast<const TJPEGImage*>(&graphic))
        return jpeg->Decode();
    if (graphic.Empty())
        return {};
    platform::TBitmap bitmap(graphic.GetWidth(), graphic.GetHeight());
    bitmap.Canvas().StretchDraw(platform::Rect(0, 0, graphic.GetWidth(), graphic.GetHeight()), graphic);
    return bitmap.Image();
}

} // namespace

// --- JPEG image --------------------------------------------------------------

const platform::TClassInfo& TJPEGImage::StaticClassInfo() {
    // Registers the class name with TGraphic as its parent and with no published properties.
    static const platform::TClassInfo info{"TJPEGImage", &TGraphic::StaticClassInfo(), {}};
    return info;
}

void TJPEGImage::SetBytes(const QByteArray& bytes) {
    // A copy is needed because QBuffer takes a non-const array. Only the header is read here to
    // learn the size; no pixels are decoded.
    QByteArray data = bytes;
    QBuffer buffer(&data);
    QImageReader reader(&buffer, "jpeg");
    QSize size = reader.size();
    // Refuses unreadable data, invalid or empty sizes, and any picture over kMaxPixels: 20000 x
    // 15000 is 300 million pixels and is refused. The fields are assigned only after this check,
    // so a refused picture leaves the old one in place.
    if (!reader.canRead() || !size.isValid() || size.isEmpty() ||
        qint64(size.width()) * size.height() > kMaxPixels)
        throw EInvalidGraphic("JPEG image is not valid");
    bytes_ = bytes;
    width_ = size.width();
    height_ = size.height();
    Changed();
}

QImage TJPEGImage::Decode(QSize minimumSize) const {
    // An empty image decodes to a null QImage. Otherwise minimumSize goes straight to the platform
    // decoder.
    if (bytes_.isEmpty())
        return {};
    auto* data = reinterpret_cast<const unsigned char*>(bytes_.constData());
    platform::TDecodedImage decoded =
        platform::DecodeImageBytes(std::span<const unsigned char>(data, std::size_t(bytes_.size())),
                                   platform::TImageFileFormat::Jpeg, minimumSize);
    return decoded.Image;
}

void TJPEGImage::Assign(const platform::TPersistent& source) {
    if (auto* jpeg = dynamic_cast<const TJPEGImage*>(&source)) {
        // Assigning an image to itself does nothing and does not raise Changed().
        if (jpeg == this)
            return;
        // The bytes are shared by QByteArray's implicit sharing, and the size is copied as it is,
        // without another header check.
        bytes_ = jpeg->bytes_;
        width_ = jpeg->width_;
        height_ = jpeg->height_;
        Changed();
        return;
    }
    if (auto* graphic = dynamic_cast<const platform::TGraphic*>(&source)) {
        QImage image = PixelsOf(*graphic);
        // An empty source clears this image rather than throwing.
        if (image.isNull()) {
            bytes_.clear();
            width_ = height_ = 0;
            Changed();
            return;
        }
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // Alpha is dropped by converting to 24-bit RGB before the pixels are saved as JPEG at
        // quality 90.
        if (!image.convertToFormat(QImage::Format_RGB888).save(&buffer, "JPEG", 90))
            throw EInvalidGraphic("Cannot compress the picture as JPEG");
        // Going through SetBytes rechecks the compressed result, so a source larger than
        // kMaxPixels throws here.
        SetBytes(bytes);
        return;
    }
    // Any other source goes to the base class's Assign.
    TGraphic::Assign(source);
}

QImage TJPEGImage::DecodeFor(const platform::TCanvas& canvas, const platform::TRect& rect) const {
    // A photo drawn smaller than it is (a card on a page) saves most of the
    // decoding work; the stretch onto the rectangle does the rest.
    const platform::TRect onDevice = canvas.LPtoDP(rect);
    // The mapped rectangle can have a negative width or height when the mapping flips an axis, so
    // absolute values are used, with at least 1 either way. For example, a 300 x 200 logical
    // rectangle that maps to 75 x 50 device pixels asks for Decode(75 x 50).
    return Decode(QSize(std::max(std::abs(onDevice.Width()), 1), std::max(std::abs(onDevice.Height()), 1)));
}

void TJPEGImage::Draw(platform::TCanvas& canvas, const platform::TRect& rect) const {
    QImage image = DecodeFor(canvas, rect);
    if (image.isNull())
        return;
    // The whole decoded image, whatever size the decoder chose, is stretched onto rect in the
    // canvas's logical units with its current copy mode.
    canvas.StretchDIBits(rect.Left, rect.Top, rect.Width(), rect.Height(), 0, 0, image.width(),
                         image.height(), image, canvas.GetCopyMode());
}

void TJPEGImage::LoadFromStream(platform::TStream& stream) {
    SetBytes(ReadRest(stream));
}

void TJPEGImage::SaveToStream(platform::TStream& stream) const {
    // Writes the stored bytes exactly as they were loaded; an empty image writes nothing.
    stream.WriteBuffer(bytes_.constData(), bytes_.size());
}

void TJPEGImage::LoadFromFile(const std::string& fileName) {
    SetBytes(ReadWholeFile(fileName));
}

std::unique_ptr<platform::TGraphic> TJPEGImage::Clone() const {
    auto copy = std::make_unique<TJPEGImage>();
    copy->Assign(*this);
    return copy;
}

QImage FittedToDevice(const QImage& image, QSize device) {
    // With a 1000 x 800 device, a 2000 x 1600 image is returned untouched. A 2001 x 1600 image
    // becomes 1000 x 800 without keeping its aspect ratio. Clamping keeps each side at least 1 and
    // never above the image's own size, so 3000 x 500 becomes 1000 x 500.
    if (image.width() <= 2 * device.width() && image.height() <= 2 * device.height())
        return image;
    return image.scaled(std::clamp(device.width(), 1, image.width()),
                        std::clamp(device.height(), 1, image.height()), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

std::unique_ptr<TJPEGImage> GraphicToJPeg(const platform::TGraphic& graphic) {
    auto jpeg = std::make_unique<TJPEGImage>();
    jpeg->Assign(graphic);
    return jpeg;
}

// --- metafile ----------------------------------------------------------------

const platform::TClassInfo& TMetafile::StaticClassInfo() {
    static const platform::TClassInfo info{"TMetafile", &TGraphic::StaticClassInfo(), {}};
    return info;
}

void TMetafile::SetData(const TMetafileData& data) {
    data_ = data;
    Changed();
}

void TMetafile::SetPicture(const QPicture& picture) {
    TMetafileRecorder recorder;
    {
        // The painter is scoped so that it ends and finishes the recording before Data is read
        // from the recorder.
        QPainter painter(&recorder);
        QPicture played = picture; // playing is not const; the data is shared
        played.play(&painter);
    }
    // The bounds stored are the picture's own bounding rectangle, not the extent the recorder saw.
    SetData(recorder.Data(picture.boundingRect()));
}

void TMetafile::Assign(const platform::TPersistent& source) {
    if (auto* metafile = dynamic_cast<const TMetafile*>(&source)) {
        if (metafile != this)
            SetData(metafile->data_);
        return;
    }
    TGraphic::Assign(source);
}

void TMetafile::Draw(platform::TCanvas& canvas, const platform::TRect& rect) const {
    QPainter* painter = canvas.Painter();
    const QRect bounds = data_.Bounds();
    // Nothing is drawn without a painter, with empty data, or while the canvas is inside a path
    // bracket.
    if (!painter || data_.Empty() || canvas.InPathBracket())
        return;
    const platform::TRect device = canvas.LPtoDP(rect);
    painter->save();
    // The canvas clip region is intersected with the painter's clip; save and restore undo both
    // the clip and the transform.
    if (auto clip = canvas.GetClipRgn())
        painter->setClipPath(clip->Path(), Qt::IntersectClip);
    // Device rectangles come from recorded objects and may be anything an int
    // holds: sizes in doubles.
    const double width = double(device.Right) - device.Left, height = double(device.Bottom) - device.Top;
    // Maps bounds onto the device rectangle: translate to its corner, scale, then shift the bounds
    // origin back. Bounds of 200 x 100 drawn into 400 x 300 device pixels scale by 2 and 3.
    painter->translate(device.Left, device.Top);
    painter->scale(width / bounds.width(), height / bounds.height());
    painter->translate(-bounds.left(), -bounds.top());
    data_.Play(*painter);
    painter->restore();
}

void TMetafile::LoadFromStream(platform::TStream& stream) {
    SetData(TMetafileData::FromBytes(ReadRest(stream)));
}

void TMetafile::SaveToStream(platform::TStream& stream) const {
    // Writes the recorded bytes as held.
    stream.WriteBuffer(data_.Bytes().constData(), data_.Bytes().size());
}

void TMetafile::LoadFromFile(const std::string& fileName) {
    // The file's bytes go through the same FromBytes check as stream data.
    SetData(TMetafileData::FromBytes(ReadWholeFile(fileName)));
}

std::unique_ptr<platform::TGraphic> TMetafile::Clone() const {
    auto copy = std::make_unique<TMetafile>();
    copy->Assign(*this);
    return copy;
}

} // namespace printengine
