#pragma once
// An icon: a small picture with transparency, read from and written as a
// Windows icon file (.ico). A file holding several sizes gives the largest.

#include "platform/gui/Graphics.h"

#include <QImage>

namespace platform {

class TIcon : public TGraphic {
public:
    TIcon() = default;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    bool Empty() const override { return image_.isNull(); }
    int GetWidth() const override { return image_.width(); }
    int GetHeight() const override { return image_.height(); }
    // 32-bit with alpha; shared, never copied, by Assign and Clone.
    const QImage& Image() const { return image_; }
    void SetImage(const QImage& image);

    // From a TIcon: shares its picture. Anything else is an assignment error.
    void Assign(const TPersistent& source) override;
    // Blended over what the canvas holds, as an icon is drawn through its mask.
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    // The rest of the stream is one icon file; EInvalidGraphic when it is not.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    void LoadFromFile(const std::string& fileName) override;
    std::unique_ptr<TGraphic> Clone() const override;

private:
    QImage image_;
};

} // namespace platform
