#pragma once
// The image view: one picture as a shared 24-bit RGB bitmap, read from a file by
// a decoder chosen from the file's extension. Widget-free, so the card drawing
// can use a hidden one; a window shows one through a control of its own.
//
// Decoders never crash or hang on bad input: the libraries' errors come back as
// a failed load, and pictures above kMaxImagePixels are refused before any
// pixel memory is taken. A failed load leaves the view empty.

#include "platform/core/Classes.h"

#include <QImage>
#include <string>

namespace platform {

// The readers LoadFromFile knows; -1 chooses by the file's extension.
enum TImageFileFormat : int { ioUnknown = 0, ioJPEG = 1, ioPNG = 2 };

constexpr long long kMaxImagePixels = 256LL * 1000 * 1000;

// The reader for a file name's extension (case folded), ioUnknown when none.
int ImageFileFormatOfName(const std::string& path);

// Decoders: a 24-bit RGB image, or a null one with the reason in error.
QImage ReadJpegFile(const std::string& path, std::string& error);
QImage ReadPngFile(const std::string& path, std::string& error);

class TImageView : public TComponent {
public:
    explicit TImageView(TComponent* owner = nullptr);
    ~TImageView() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Reads the file with the reader of format (-1: by extension). True when a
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
