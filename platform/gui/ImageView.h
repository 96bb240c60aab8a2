#pragma once
// The image view: one picture as a shared 24-bit RGB bitmap, read from a file by
// the image decoders. Widget-free, so the card drawing can use a hidden one; a
// window shows one through a control of its own.

#include "platform/core/Classes.h"
#include "platform/gui/ImageDecoders.h"

#include <QImage>
#include <string>

namespace platform {

// A quarter turn anticlockwise of a picture, as 24-bit RGB: the top row becomes
// the left column, read from the bottom up. Any thread may call it.
QImage TurnQuarterLeft(const QImage& picture);

// The pixel formats a view holds; every picture is 24-bit RGB.
enum class TImagePixelFormat { ie24RGB };

class TImageView : public TComponent {
public:
    explicit TImageView(TComponent* owner = nullptr);
    ~TImageView() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Reads the file with the reader of format: -1 chooses by the extension,
    // another value is a TImageFileFormat used whatever the name; the picture
    // stands as its orientation tag says. True when a picture was loaded;
    // otherwise the view is empty and GetLoadError says why.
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
    // What is missing of a picture loaded from a file cut short (the reader's
    // words); empty for a whole one.
    const std::string& GetLoadWarning() const { return loadWarning_; }

    TImagePixelFormat GetPixelFormat() const { return TImagePixelFormat::ie24RGB; }
    // The picture is kept as 24-bit RGB already; setting the format keeps it so.
    void SetPixelFormat(TImagePixelFormat format);
    // A quarter turn anticlockwise: the top row becomes the left column, read
    // from the bottom up; width and height swap. Nothing happens to an empty view.
    void Rotate90();
    // Keeps the pixels from (x1, y1) to (x2, y2), both corners included. The
    // corners are held to the picture and the part is at least one pixel each
    // way, so an empty or reversed rectangle keeps the pixel at (x1, y1).
    void Crop(int x1, int y1, int x2, int y2);

    // The picture changed (loaded, assigned or cleared).
    TNotifyEvent OnChange;

private:
    void Changed();

    QImage bitmap_;
    std::string loadError_;
    std::string loadWarning_;
};

} // namespace platform
