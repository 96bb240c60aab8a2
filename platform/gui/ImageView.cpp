#include "platform/gui/ImageView.h"

#include <span>

namespace platform {

namespace {

TDecodedImage Decode(const std::string& path, int format) {
    if (format == -1)
        return DecodeImageFile(path);
    if (format <= static_cast<int>(TImageFileFormat::Unknown) ||
        format > static_cast<int>(TImageFileFormat::CameraRaw))
        return TDecodedImage{QImage(), "no reader for this kind of file", ""};
    std::string bytes, error;
    if (!ReadImageFileBytes(path, bytes, error))
        return TDecodedImage{QImage(), error, ""};
    const std::span<const unsigned char> data(reinterpret_cast<const unsigned char*>(bytes.data()),
                                              bytes.size());
    return DecodeImageBytes(data, static_cast<TImageFileFormat>(format));
}

} // namespace

const TClassInfo& TImageView::StaticClassInfo() {
    static const TClassInfo info{"TImageView", &TComponent::StaticClassInfo(), {}};
    return info;
}

TImageView::TImageView(TComponent* owner) : TComponent(owner) {}

TImageView::~TImageView() = default;

bool TImageView::LoadFromFile(const std::string& path, int format) {
    TDecodedImage decoded = Decode(path, format);
    if (decoded.Ok() && !decoded.Image.isNull()) {
        bitmap_ = decoded.Image;
        loadError_.clear();
    } else {
        bitmap_ = QImage();
        loadError_ = decoded.Error.empty() ? std::string("the file could not be read") : decoded.Error;
    }
    Changed();
    return !bitmap_.isNull();
}

void TImageView::Clear() {
    bitmap_ = QImage();
    loadError_.clear();
    Changed();
}

void TImageView::AssignBitmap(const QImage& image) {
    bitmap_ = image.isNull() || image.format() == QImage::Format_RGB888
                  ? image
                  : image.convertToFormat(QImage::Format_RGB888);
    loadError_.clear();
    Changed();
}

void TImageView::Changed() {
    if (OnChange)
        OnChange(this);
}

} // namespace platform
