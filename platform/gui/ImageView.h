#pragma once
// The image view: one picture as a shared 24-bit RGB bitmap, read from a file by
// the image decoders. Widget-free, so the card drawing can use a hidden one; a
// window shows one through a control of its own.

#include "platform/core/Classes.h"
#include "platform/gui/ImageDecoders.h"

#include <QImage>
#include <string>

namespace platform {

class TImageView : public TComponent {
public:
    explicit TImageView(TComponent* owner = nullptr);
    ~TImageView() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Reads the file with the reader of format: -1 chooses by the extension,
    // another value is a TImageFileFormat used whatever the name. True when a
    // picture was loaded; otherwise the view is empty and GetLoadError says why.
    bool LoadFromFile(const std::string& path, int format = -1);
    void Clear();

    // The picture, always Format_RGB888 or null. Copies share the pixels.
    const QImage& Bitmap() const { return bitmap_; }
    // Takes another view's (or any) picture, converted to 24-bit RGB.
    void AssignBitmap(const QImage& image);
    bool IsEmpty() const { return bitmap_.isNull(); }
    int GetImageWidth() const { return bitmap_.width(); }
    int GetImageHeight() const { return bitmap_.height(); }
    const std::string& GetLoadError() const { return loadError_; }

    // The picture changed (loaded, assigned or cleared).
    TNotifyEvent OnChange;

private:
    void Changed();

    QImage bitmap_;
    std::string loadError_;
};

} // namespace platform
