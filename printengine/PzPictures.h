#pragma once
// The two picture kinds the engine stores besides bitmaps: a JPEG image that
// keeps its compressed bytes and decodes them only when it is drawn (a page of
// a thousand cards holds one small file, not a thousand bitmaps), and a
// metafile, a recorded vector drawing stretched into any rectangle.

#include "platform/gui/Graphics.h"
#include "printengine/PzMetafileData.h"

#include <QByteArray>
#include <QImage>
#include <QPicture>

namespace printengine {

class TJPEGImage : public platform::TGraphic {
public:
    TJPEGImage() = default;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    bool Empty() const override { return bytes_.isEmpty(); }
    int GetWidth() const override { return width_; }
    int GetHeight() const override { return height_; }
    // The compressed file bytes; shared, never copied, by Assign and Clone.
    const QByteArray& Bytes() const { return bytes_; }
    // Takes JPEG file bytes; EInvalidGraphic when they are not a readable JPEG.
    void SetBytes(const QByteArray& bytes);
    // The decoded pixels at full colour depth (24-bit RGB); a null image when
    // empty or unreadable. A minimumSize lets the decoder scale down by eighths
    // while keeping at least that size.
    QImage Decode(QSize minimumSize = {}) const;
    // Decoded at the smallest eighth that still covers the device pixels rect
    // (logical units of the canvas) lands on.
    QImage DecodeFor(const platform::TCanvas& canvas, const platform::TRect& rect) const;

    // From a TJPEGImage: shares its bytes. From a bitmap or another picture:
    // compresses its pixels (quality 90).
    void Assign(const platform::TPersistent& source) override;
    void Draw(platform::TCanvas& canvas, const platform::TRect& rect) const override;
    // The rest of the stream.
    void LoadFromStream(platform::TStream& stream) override;
    void SaveToStream(platform::TStream& stream) const override;
    void LoadFromFile(const std::string& fileName) override;
    std::unique_ptr<platform::TGraphic> Clone() const override;

private:
    QByteArray bytes_;
    int width_ = 0;
    int height_ = 0;
};

// A recorded vector drawing, kept in our own checked form (PzMetafileData.h).
class TMetafile : public platform::TGraphic {
public:
    TMetafile() = default;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    bool Empty() const override { return data_.Empty(); }
    // The recorded drawing's extent in its own units.
    int GetWidth() const override { return data_.Bounds().width(); }
    int GetHeight() const override { return data_.Bounds().height(); }
    const TMetafileData& Data() const { return data_; }
    void SetData(const TMetafileData& data);
    // Keeps what a Qt picture draws, within the bounds it has.
    void SetPicture(const QPicture& picture);

    void Assign(const platform::TPersistent& source) override;
    // Stretches the drawing's bounding rectangle onto rect (device pixels of the canvas).
    void Draw(platform::TCanvas& canvas, const platform::TRect& rect) const override;
    // The rest of the stream; EInvalidGraphic when any command is out of bounds.
    void LoadFromStream(platform::TStream& stream) override;
    void SaveToStream(platform::TStream& stream) const override;
    void LoadFromFile(const std::string& fileName) override;
    std::unique_ptr<platform::TGraphic> Clone() const override;

private:
    TMetafileData data_;
};

// A picture as it goes to a printer into a rectangle of `device` pixels: one
// more than twice as large either way is scaled down to them (never up); one
// up to twice as large is left as it is, since a printer resamples what it
// gets anyway and a second resampling would cost more sharpness on paper than
// the pixels cost.
QImage FittedToDevice(const QImage& image, QSize device);

// A new JPEG image of any picture; the caller owns it.
std::unique_ptr<TJPEGImage> GraphicToJPeg(const platform::TGraphic& graphic);

} // namespace printengine
