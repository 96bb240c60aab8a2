/*
 * Loads, assigns, turns and crops one picture held as 24-bit RGB and calls OnChange after each
 * method that alters it. LoadFromFile goes through Decode, which either lets the decoders choose
 * by extension (format -1) or reads the bytes itself and decodes them with the given reader, then
 * turns the result upright. Loading, assigning and clearing reset the error and warning texts
 * along with the bitmap.
 */
#include "platform/gui/ImageView.h"

#include <algorithm>
#include <span>

namespace platform {

namespace {

TDecodedImage Failed(std::string error) {
    TDecodedImage failed;
    failed.Error = std::move(error);
    return failed;
}

TDecodedImage Decode(const std::string& path, int format) {
    if (format == -1)
        return DecodeImageFile(path);
    // Only values above Unknown and up to CameraRaw name a reader.
    if (format <= static_cast<int>(TImageFileFormat::Unknown) ||
        format > static_cast<int>(TImageFileFormat::CameraRaw))
        return Failed("no reader for this kind of file");
    std::string bytes, error;
    if (!ReadImageFileBytes(path, bytes, error))
        return Failed(error);
    const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              bytes.size());
    TDecodedImage decoded = DecodeImageBytes(data, static_cast<TImageFileFormat>(format));
    // Only a successful decode is turned upright.
    if (decoded.Ok())
        TurnUpright(decoded);
    return decoded;
}

} // namespace

QImage TurnQuarterLeft(const QImage& picture) {
    const TImageTurn turn = TImageTurn::QuarterLeft();
    return TurnedPart(picture, {}, picture.size(), turn, QRect(QPoint(), turn.Turned(picture.size())),
                      QImage::Format_RGB888);
}

const TClassInfo& TImageView::StaticClassInfo() {
    static const TClassInfo info{"TImageView", &TComponent::StaticClassInfo(), {}};
    return info;
}

TImageView::TImageView(TComponent* owner) : TComponent(owner) {}

TImageView::~TImageView() = default;

bool TImageView::LoadFromFile(const std::string& path, int format) {
    TDecodedImage decoded = Decode(path, format);
    loadWarning_.clear();
    // A decode that reports success but yields a null image still counts as a failure.
    if (decoded.Ok() && !decoded.Image.isNull()) {
        bitmap_ = decoded.Image;
        loadError_.clear();
        if (decoded.CutShort)
            loadWarning_ = decoded.Warning;
    } else {
        bitmap_ = QImage();
        // Falls back to a general text when the decoder gave none.
        loadError_ = decoded.Error.empty() ? std::string("the file could not be read") : decoded.Error;
    }
    Changed();
    return !bitmap_.isNull();
}

void TImageView::Clear() {
    bitmap_ = QImage();
    loadError_.clear();
    loadWarning_.clear();
    Changed();
}

void TImageView::AssignBitmap(const QImage& image) {
    // A null or already RGB888 image is kept as it is, sharing its pixels; any other image is
    // converted, which keeps Bitmap's format rule.
    bitmap_ = image.isNull() || image.format() == QImage::Format_RGB888
                  ? image
                  : image.convertToFormat(QImage::Format_RGB888);
    loadError_.clear();
    loadWarning_.clear();
    Changed();
}

void TImageView::SetPixelFormat(TImagePixelFormat) {
    // The argument is ignored because ie24RGB is the only format; going through AssignBitmap also
    // clears the error and warning texts.
    if (!bitmap_.isNull() && bitmap_.format() != QImage::Format_RGB888)
        AssignBitmap(bitmap_);
}

void TImageView::Rotate90() {
    if (bitmap_.isNull())
        return;
    bitmap_ = TurnQuarterLeft(bitmap_);
    Changed();
}

void TImageView::Crop(int x1, int y1, int x2, int y2) {
    if (bitmap_.isNull())
        return;
    const int w = bitmap_.width(), h = bitmap_.height();
    x1 = std::clamp(x1, 0, w - 1);
    y1 = std::clamp(y1, 0, h - 1);
    // For example, on 100x50, Crop(-5, 10, 200, 5) gives x1=0, y1=10, x2=99 and y2=10, a 100x1
    // strip.
    x2 = std::clamp(x2, x1, w - 1);
    y2 = std::clamp(y2, y1, h - 1);
    // A crop of the whole picture copies nothing and fires no OnChange.
    if (x1 == 0 && y1 == 0 && x2 == w - 1 && y2 == h - 1)
        return;
    bitmap_ = bitmap_.copy(x1, y1, x2 - x1 + 1, y2 - y1 + 1);
    Changed();
}

void TImageView::Changed() {
    if (OnChange)
        OnChange(this);
}

} // namespace platform
