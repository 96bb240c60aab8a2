#pragma once
// Drawing tools and pictures: pens, brushes and fonts that tell their owner of
// every real change, and bitmaps that share their pixels instead of copying
// them.

#include "platform/core/Classes.h"
#include "platform/gui/Color.h"
#include "platform/gui/GdiTypes.h"

#include <QImage>

class QFile;
#include <memory>
#include <string>

namespace platform {

class TCanvas;
class TStream;

enum class TPenStyle : std::uint8_t {
    psSolid,
    psDash,
    psDot,
    psDashDot,
    psDashDotDot,
    psClear,
    psInsideFrame
};
enum class TPenMode : std::uint8_t {
    pmBlack,
    pmWhite,
    pmNop,
    pmNot,
    pmCopy,
    pmNotCopy,
    pmMergePenNot,
    pmMaskPenNot,
    pmMergeNotPen,
    pmMaskNotPen,
    pmMerge,
    pmNotMerge,
    pmMask,
    pmNotMask,
    pmXor,
    pmNotXor
};
enum class TBrushStyle : std::uint8_t {
    bsSolid,
    bsClear,
    bsHorizontal,
    bsVertical,
    bsFDiagonal,
    bsBDiagonal,
    bsCross,
    bsDiagCross
};
enum class TFontStyle : std::uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
enum class TFontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };
using TFontCharset = std::uint8_t;
constexpr TFontCharset ANSI_CHARSET = 0;
constexpr TFontCharset DEFAULT_CHARSET = 1;

// A set of font styles (bit n for the style with ordinal n).
class TFontStyles {
public:
    constexpr TFontStyles() = default;
    constexpr TFontStyles(std::initializer_list<TFontStyle> styles) {
        for (TFontStyle s : styles)
            bits_ |= Bit(s);
    }
    static constexpr TFontStyles FromMask(std::uint8_t mask) {
        TFontStyles s;
        s.bits_ = mask & 0x0F;
        return s;
    }
    constexpr std::uint8_t Mask() const { return bits_; }
    constexpr bool Contains(TFontStyle s) const { return bits_ & Bit(s); }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr TFontStyles& Include(TFontStyle s) {
        bits_ |= Bit(s);
        return *this;
    }
    constexpr TFontStyles& Exclude(TFontStyle s) {
        bits_ &= ~Bit(s);
        return *this;
    }
    friend constexpr bool operator==(TFontStyles, TFontStyles) = default;

private:
    static constexpr std::uint8_t Bit(TFontStyle s) { return std::uint8_t(1u << static_cast<unsigned>(s)); }
    std::uint8_t bits_ = 0;
};

enum class TPixelFormat : std::uint8_t {
    pfDevice,
    pf1bit,
    pf4bit,
    pf8bit,
    pf15bit,
    pf16bit,
    pf24bit,
    pf32bit,
    pfCustom
};

// Base of pens, brushes and fonts: OnChange fires with the object as sender,
// only when a value really changed, and once per Assign from its own class.
class TGraphicsObject : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TNotifyEvent OnChange;

protected:
    virtual void Changed();
    // Stores value into field and notifies when they differed.
    template <class T> void Set(T& field, const T& value) {
        if (field == value)
            return;
        field = value;
        Changed();
    }
};

class TPen : public TGraphicsObject {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TColor GetColor() const { return color_; }
    void SetColor(TColor value) { Set(color_, value); }
    // In logical units of the canvas; 0 and 1 draw one device pixel.
    int GetWidth() const { return width_; }
    void SetWidth(int value) { Set(width_, value); }
    TPenStyle GetStyle() const { return style_; }
    void SetStyle(TPenStyle value) { Set(style_, value); }
    TPenMode GetMode() const { return mode_; }
    void SetMode(TPenMode value) { Set(mode_, value); }

    void Assign(const TPersistent& source) override;
    bool operator==(const TPen& other) const;

private:
    TColor color_ = clBlack;
    int width_ = 1;
    TPenStyle style_ = TPenStyle::psSolid;
    TPenMode mode_ = TPenMode::pmCopy;
};

class TBrush : public TGraphicsObject {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TColor GetColor() const { return color_; }
    // A clear brush that is given a colour becomes solid: whoever picks a
    // colour wants to fill with it.
    void SetColor(TColor value);
    TBrushStyle GetStyle() const { return style_; }
    void SetStyle(TBrushStyle value) { Set(style_, value); }

    void Assign(const TPersistent& source) override;
    bool operator==(const TBrush& other) const;

private:
    TColor color_ = clWhite;
    TBrushStyle style_ = TBrushStyle::bsSolid;
};

// A logical font. Height is in pixels of the font's PixelsPerInch: negative
// is the character (em) height, positive the cell height (character height
// plus internal leading). Size is in points: Size = -Height * 72 / PixelsPerInch,
// rounded, so a positive Size gives a negative Height.
class TFont : public TGraphicsObject {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    const std::string& GetName() const { return name_; }
    void SetName(const std::string& value);
    int GetHeight() const { return height_; }
    void SetHeight(int value) { Set(height_, value); }
    int GetSize() const;
    void SetSize(int points);
    TColor GetColor() const { return color_; }
    void SetColor(TColor value) { Set(color_, value); }
    TFontStyles GetStyle() const { return style_; }
    void SetStyle(TFontStyles value) { Set(style_, value); }
    TFontCharset GetCharset() const { return charset_; }
    void SetCharset(TFontCharset value) { Set(charset_, value); }
    TFontPitch GetPitch() const { return pitch_; }
    void SetPitch(TFontPitch value) { Set(pitch_, value); }
    // Escapement of the base line, tenths of a degree counter-clockwise.
    int GetOrientation() const { return orientation_; }
    void SetOrientation(int value) { Set(orientation_, value); }
    // The resolution at which Size becomes Height. Changing it keeps Height and
    // notifies nothing: it changes no pixel drawn.
    int GetPixelsPerInch() const { return pixelsPerInch_; }
    void SetPixelsPerInch(int value);

    // From a TFont: all attributes; when the two resolutions differ the point
    // size is kept, else the height.
    void Assign(const TPersistent& source) override;
    // Same attributes (the resolution is not one).
    bool operator==(const TFont& other) const;

private:
    std::string name_ = "Arial";
    int pixelsPerInch_ = 96;
    int height_ = -13; // 10 points at 96 pixels per inch
    TColor color_ = clWindowText;
    TFontStyles style_;
    TFontCharset charset_ = DEFAULT_CHARSET;
    TFontPitch pitch_ = TFontPitch::fpDefault;
    int orientation_ = 0;
};

// A picture of any kind. Pictures share their pixels when assigned.
class TGraphic : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    virtual bool Empty() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    // Stretches the picture into rect (logical units of the canvas).
    virtual void Draw(TCanvas& canvas, const TRect& rect) const = 0;
    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) const = 0;
    // Reads any format Qt reads; throws EInvalidGraphic when it cannot.
    virtual void LoadFromFile(const std::string& fileName) = 0;
    void SaveToFile(const std::string& fileName) const;
    virtual std::unique_ptr<TGraphic> Clone() const = 0;

    TNotifyEvent OnChange;

protected:
    virtual void Changed();
};

class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};

// A bitmap over an implicitly shared QImage: Assign and copies share the
// pixels until one side draws.
// A picture file opened for reading by its name's bytes, without waiting on a
// pipe; EInvalidGraphic naming the file when it cannot be opened or is not a
// regular file.
std::unique_ptr<QFile> OpenPictureFile(const std::string& fileName);

class TBitmap : public TGraphic {
public:
    TBitmap();
    TBitmap(int width, int height);
    explicit TBitmap(const QImage& image);
    ~TBitmap() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    bool Empty() const override;
    int GetWidth() const override;
    int GetHeight() const override;
    // New pixels are white; kept pixels stay where they were.
    void SetWidth(int value) { SetSize(value, GetHeight()); }
    void SetHeight(int value) { SetSize(GetWidth(), value); }
    void SetSize(int width, int height);
    TPixelFormat GetPixelFormat() const;
    // Converts the pixels.
    void SetPixelFormat(TPixelFormat value);

    // The pixels, with any drawing of the canvas finished.
    const QImage& Image() const;
    void SetImage(const QImage& image);
    // A canvas drawing on the pixels (kind Bitmap, 96 pixels per inch).
    TCanvas& Canvas();

    void Assign(const TPersistent& source) override;
    void Draw(TCanvas& canvas, const TRect& rect) const override;
    // BMP bytes: the file header's size says how many bytes belong to it.
    void LoadFromStream(TStream& stream) override;
    void SaveToStream(TStream& stream) const override;
    void LoadFromFile(const std::string& fileName) override;
    std::unique_ptr<TGraphic> Clone() const override;

private:
    class TBitmapCanvas;
    void FinishDrawing() const;

    mutable QImage image_;
    std::unique_ptr<TBitmapCanvas> canvas_;
};

// Holds one picture of any kind.
class TPicture : public TPersistent {
public:
    TPicture();
    ~TPicture() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TGraphic* GetGraphic() const { return graphic_.get(); }
    // Takes a copy of the picture (its pixels shared); null empties it.
    void SetGraphic(const TGraphic* graphic);
    // The picture as a bitmap, made an empty one when it holds something else.
    TBitmap& Bitmap();
    int GetWidth() const { return graphic_ ? graphic_->GetWidth() : 0; }
    int GetHeight() const { return graphic_ ? graphic_->GetHeight() : 0; }

    // From a TPicture or a TGraphic; anything else is an assignment error.
    void Assign(const TPersistent& source) override;
    void LoadFromFile(const std::string& fileName);

    TNotifyEvent OnChange;

private:
    void Changed();
    void Hook();
    std::unique_ptr<TGraphic> graphic_;
};

} // namespace platform
