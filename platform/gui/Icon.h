#pragma once
// An icon: a small picture with transparency, read from and written as a
// Windows icon file (.ico). A file holding several sizes gives the largest.

#include "platform/gui/Graphics.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <string>

namespace platform {

// An icon's pictures are small: one larger than this either way is refused
// from its header, never decoded. Icon files are made up to 1024 pixels a
// side (most stop at 256); at 4 MiB as ARGB it is far inside what any other
// picture may take.
inline constexpr int MaxIconSide = 1024;
// The first this many directory entries are looked at, refused or not; the
// rest never are.
inline constexpr int MaxIconEntries = 256;
// The pixels decoded for one icon file, over every entry tried (largest
// first, until one reads): room to fall back past a few broken entries,
// and no more work from a file of many.
inline constexpr std::int64_t MaxIconDecodedPixels = std::int64_t{4} * MaxIconSide * MaxIconSide;

// What reading an icon file's bytes gave.
struct TIconRead {
    QImage Image;      // the largest picture that reads, ARGB32; null when Error is set
    std::string Error; // why there is none
    int EntriesLooked = 0;
    int EntriesDecoded = 0; // of those looked at, handed to a decoder

    bool Ok() const { return !Image.isNull(); }
};

// Reads the directory, refuses each entry whose picture lies outside the file
// or whose own header (PNG or DIB) is unreadable, larger than MaxIconSide or
// larger than its bytes can hold, and decodes the rest largest first until
// one reads, within MaxIconDecodedPixels. Writes nothing to standard error.
TIconRead ReadIconBytes(QByteArray bytes);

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
    // The rest of the stream is one icon file (see ReadIconBytes);
    // EInvalidGraphic when it is not.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    void LoadFromFile(const std::string& fileName) override;
    std::unique_ptr<TGraphic> Clone() const override;

private:
    QImage image_;
};

} // namespace platform
