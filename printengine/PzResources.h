#pragma once
// The pens, brushes, fonts, pictures and memos that the drawing objects of a
// page list share. Equal items are stored once and counted: one count per
// object that points at the item. Objects never free an item; a list frees it
// when its last reference is released, or when the table is cleared.
//
// Also here: the font mapper, which measures text at a fixed high resolution
// and spaces the characters for the target device from those measurements.

#include "platform/core/StringList.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "printengine/PzTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace printengine {

// Horizontal alignment of text in a box.
enum class TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };

// --- single resources ----------------------------------------------------------

// Width in points (1/72 inch); a colour of clNone draws no line.
class TPzPen : public platform::TPersistent {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    int GetWidth() const { return width_; }
    platform::TColor GetColor() const { return color_; }
    platform::TPenStyle GetStyle() const { return style_; }
    platform::TPenMode GetMode() const { return mode_; }
    // Each notifies only on a real change.
    void SetWidth(int value);
    void SetColor(platform::TColor value);
    void SetStyle(platform::TPenStyle value);
    void SetMode(platform::TPenMode value);

    // From a TPzPen or a class-library TPen (width, colour, style, mode), then
    // Changed. Anything else raises the assignment error.
    void Assign(const platform::TPersistent& source) override;
    // The width scaled from points to ppi; solid pens of one pixel or less
    // are one device pixel, wider ones geometric.
    void AssignToCanvas(platform::TCanvas& canvas, int ppi) const;
    // Colour, style and width; not the mode.
    void AssignToPen(platform::TPen& pen) const;
    bool Equals(const TPzPen& other) const;

    // One value-list block: "CL", "SZ", "ST", "PM". Loading notifies nothing.
    void SaveToStream(platform::TStream& stream) const;
    void LoadFromStream(platform::TStream& stream);

    void Changed();
    platform::TNotifyEvent OnChange;

private:
    int width_ = 0;
    platform::TColor color_ = platform::clBlack;
    platform::TPenStyle style_ = platform::TPenStyle::psSolid;
    platform::TPenMode mode_ = platform::TPenMode::pmBlack;
};

class TPzBrush : public platform::TPersistent {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    platform::TColor GetColor() const { return color_; }
    platform::TBrushStyle GetStyle() const { return style_; }
    // A new colour also makes the brush solid.
    void SetColor(platform::TColor value);
    void SetStyle(platform::TBrushStyle value);

    // From a TPzBrush or a class-library TBrush, then Changed.
    void Assign(const platform::TPersistent& source) override;
    // A colour of clNone fills nothing, whatever the style.
    void AssignToCanvas(platform::TCanvas& canvas) const;
    bool Equals(const TPzBrush& other) const;

    // One value-list block: "CL", "ST". Loading notifies nothing.
    void SaveToStream(platform::TStream& stream) const;
    void LoadFromStream(platform::TStream& stream);

    void Changed();
    platform::TNotifyEvent OnChange;

private:
    platform::TColor color_ = platform::clWhite;
    platform::TBrushStyle style_ = platform::TBrushStyle::bsClear;
};

// Size in points; Angle in degrees counter-clockwise.
class TPzFont : public platform::TPersistent {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    int GetSize() const { return size_; }
    platform::TFontStyles GetStyle() const { return style_; }
    long double GetAngle() const { return angle_; }
    platform::TColor GetColor() const { return color_; }
    platform::TFontCharset GetCharset() const { return charset_; }
    const std::string& GetName() const { return name_; }
    void SetSize(int value);
    void SetStyle(platform::TFontStyles value);
    void SetAngle(long double value);
    void SetColor(platform::TColor value);
    void SetCharset(platform::TFontCharset value);
    void SetName(const std::string& value);

    // From a TPzFont (all fields) or a class-library TFont (angle 0). Fires
    // nothing: the callers that assign fonts are copying, not editing.
    void Assign(const platform::TPersistent& source) override;
    void AssignToCanvas(platform::TCanvas& canvas) const { AssignToFont(canvas.Font()); }
    // The size is in points: set the font's pixels per inch to the target's first.
    void AssignToFont(platform::TFont& font) const;
    bool Equals(const TPzFont& other) const;

    // One value-list block: "CL", "ST", "FA", "SZ", "CS", "FN". Loading notifies nothing.
    void SaveToStream(platform::TStream& stream) const;
    void LoadFromStream(platform::TStream& stream);

    void Changed();
    platform::TNotifyEvent OnChange;

private:
    int size_ = 12;
    platform::TFontStyles style_;
    long double angle_ = 0;
    platform::TColor color_ = platform::clBlack;
    platform::TFontCharset charset_ = platform::DEFAULT_CHARSET;
    std::string name_;
};

// "colour,width,style,mode" in decimal (a black solid pen of width 1 in copy
// mode is "0,1,0,4").
std::string PenToString(const platform::TPen& pen);
// Sets the four numbers on pen; EConvertError (pen unchanged) for text that is
// not four numbers in range.
void PenFromString(platform::TPen& pen, const std::string& text);

// --- lists -------------------------------------------------------------------

// The reference counts of a resource list, one decimal line per item.
class TPzReferenceList : public platform::TStringList {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    void AddValue(int value);
    int GetValue(int index) const;
    void SetValue(int index, int value);
    void IncValueAtIndex(int index);
    void DecValueAtIndex(int index);

    // One value-list block: "RC" the number of counts, "RN1".."RNn" the counts.
    void SaveToStream(platform::TStream& stream) const;
    // Appends the counts of such a block, a count below 1 as 1; EReadError
    // (nothing appended) for a block that is broken or claims more counts than
    // it has lines.
    void LoadFromStream(platform::TStream& stream);
    // The counts of a block (for reading a list): a block must claim exactly
    // expected counts (EReadError otherwise); a missing one reads as 1.
    static std::vector<int> ReadCounts(platform::TStream& stream, int expected);
};

// Owns its items; References has one line per item, at the item's index.
class TPzResourceList : public platform::TObject {
public:
    TPzResourceList() = default;
    ~TPzResourceList() override;

    int Count() const { return static_cast<int>(items_.size()); }
    platform::TObject* Items(int index) const;
    TPzReferenceList& References() { return references_; }
    const TPzReferenceList& References() const { return references_; }

    // Releases one reference: the last one frees the item. An item the list
    // does not hold is ignored.
    void DeleteResource(const platform::TObject* item);
    // Index of the item itself, -1 when absent.
    int IndexOfItem(const platform::TObject* item) const;
    void Delete(int index);
    // Frees every item; the counts go with them.
    void Clear();

    // The items' stream forms, then their counts. Loading replaces the items;
    // every item read keeps its place, so indices in a file stay right.
    virtual void SaveToStream(platform::TStream& stream) const = 0;
    virtual void LoadFromStream(platform::TStream& stream) = 0;

protected:
    // Appends an owned item with count 1.
    platform::TObject* Append(std::unique_ptr<platform::TObject> item);
    // Replaces the item at index (the old one is freed); its count stays.
    void Replace(int index, std::unique_ptr<platform::TObject> item);
    // Replaces every item by those given, with their counts.
    void Reset(std::vector<std::unique_ptr<platform::TObject>> items, const std::vector<int>& counts);
    // Counts one more reference to the item at index and returns it.
    platform::TObject* Reuse(int index);
    // The first index whose item satisfies equal, -1 when none.
    int Find(const std::function<bool(const platform::TObject&)>& equal) const;
    static void WriteCount(platform::TStream& stream, int count);
    // A count that is not negative (EReadError otherwise).
    static int ReadCount(platform::TStream& stream);

private:
    std::vector<std::unique_ptr<platform::TObject>> items_;
    TPzReferenceList references_;
};

// Pens, brushes and fonts: an item equal to a stored one (Equals) is that one.
template <class T> class TPzEqualItemList : public TPzResourceList {
protected:
    int IndexOfEqual(const T& item) const {
        return Find([&item](const platform::TObject& stored) {
            auto* same = dynamic_cast<const T*>(&stored);
            return same && same->Equals(item);
        });
    }
    // The stored equal item (one more reference), else a stored copy with count 1.
    T* AddEqual(const T& item) {
        int index = IndexOfEqual(item);
        if (index >= 0)
            return static_cast<T*>(Reuse(index));
        auto copy = std::make_unique<T>();
        copy->Assign(item);
        return static_cast<T*>(Append(std::move(copy)));
    }
    // Null for -1.
    T* ItemAt(int index) const { return index == -1 ? nullptr : static_cast<T*>(Items(index)); }

public:
    // An int32 count, each item's block, the counts.
    void SaveToStream(platform::TStream& stream) const override {
        WriteCount(stream, Count());
        for (int i = 0; i < Count(); ++i)
            static_cast<const T*>(Items(i))->SaveToStream(stream);
        References().SaveToStream(stream);
    }
    void LoadFromStream(platform::TStream& stream) override {
        int n = ReadCount(stream);
        std::vector<std::unique_ptr<platform::TObject>> items;
        for (int i = 0; i < n; ++i) {
            auto item = std::make_unique<T>();
            item->LoadFromStream(stream);
            items.push_back(std::move(item));
        }
        Reset(std::move(items), TPzReferenceList::ReadCounts(stream, n));
    }
};

// The caller's pen is never stored: AddPen stores a copy.
class TPzPenList : public TPzEqualItemList<TPzPen> {
public:
    TPzPen* AddPen(const TPzPen& pen) { return AddEqual(pen); }
    int IndexOf(const TPzPen& pen) const { return IndexOfEqual(pen); }
    TPzPen* GetPen(int index) const { return ItemAt(index); }
    void SetPen(int index, std::unique_ptr<TPzPen> pen) { Replace(index, std::move(pen)); }
};

class TPzBrushList : public TPzEqualItemList<TPzBrush> {
public:
    TPzBrush* AddBrush(const TPzBrush& brush) { return AddEqual(brush); }
    int IndexOf(const TPzBrush& brush) const { return IndexOfEqual(brush); }
    TPzBrush* GetBrush(int index) const { return ItemAt(index); }
    void SetBrush(int index, std::unique_ptr<TPzBrush> brush) { Replace(index, std::move(brush)); }
};

// Names compared exactly, case included.
class TPzFontList : public TPzEqualItemList<TPzFont> {
public:
    TPzFont* AddFont(const TPzFont& font) { return AddEqual(font); }
    int IndexOf(const TPzFont& font) const { return IndexOfEqual(font); }
    TPzFont* GetFont(int index) const { return ItemAt(index); }
    void SetFont(int index, std::unique_ptr<TPzFont> font) { Replace(index, std::move(font)); }
};

// Bitmaps, JPEG images and metafiles. Two pictures are identical when they are
// of one kind with equal width and height and equal content: bitmap pixels,
// JPEG bytes, metafile records. Content is compared in place, only after the
// sizes agree, and pictures share their data with the stored copy.
class TPzGraphicList : public TPzResourceList {
public:
    // With CompareGraphics on, the first identical stored picture (one more
    // reference); otherwise, or when none is, a stored copy with count 1. Null
    // for a picture of another kind.
    platform::TGraphic* AddGraphic(const platform::TGraphic& graphic);
    int IndexOf(const platform::TGraphic& graphic) const;
    platform::TGraphic* GetGraphic(int index) const;
    void SetGraphic(int index, std::unique_ptr<platform::TGraphic> graphic);
    static TPzGraphicType GetGraphicType(const platform::TGraphic& graphic);
    // A bitmap, JPEG image or metafile.
    static bool IsStorable(const platform::TGraphic& graphic);
    static bool IdenticalGraphics(const platform::TGraphic& a, const platform::TGraphic& b);

    bool GetCompareGraphics() const { return compare_; }
    void SetCompareGraphics(bool value) { compare_ = value; }

    // Per picture: its kind byte, the absolute stream position after its data,
    // its own stream form. A picture of an unknown kind is skipped on reading.
    void SaveToStream(platform::TStream& stream) const override;
    void LoadFromStream(platform::TStream& stream) override;

private:
    bool compare_ = true;
};

// What the memo list needs of rich-text controls, which live in the widget
// layer: it installs an implementation (SetPzMemoServices). Memos are
// components; the list owns those it stores.
class TPzMemoServices {
public:
    virtual ~TPzMemoServices() = default;
    // A new empty rich-text control, able to format text while stored.
    virtual std::unique_ptr<platform::TComponent> CreateRichEdit() = 0;
    // Prepares a control supplied by OnNeedRichEdit (size 0 x 0, hosted).
    virtual void AdoptMemo(platform::TComponent& memo) = 0;
    virtual std::string GetRtfText(platform::TComponent& memo) = 0;
    virtual void InsertRtfText(platform::TComponent& memo, const std::string& rtf) = 0;
};
// The installed services; null until the widget layer sets them.
TPzMemoServices* PzMemoServices();
void SetPzMemoServices(TPzMemoServices* services);

// May hand back a control (owned by the list from then on) in memo.
using TPzNeedRichEditEvent = std::function<void(platform::TObject* sender, platform::TComponent*& memo)>;

// Memos are the same only when they are the very same control.
class TPzCustomMemoList : public TPzResourceList {
public:
    // A new empty control from OnNeedRichEdit, else from the memo services;
    // null when neither gives one.
    std::unique_ptr<platform::TComponent> CreateMemo();
    // memo itself when stored (one more reference); otherwise a new control
    // holding a copy of memo's rich text, count 1. Null when no control can be
    // made. The caller keeps memo.
    platform::TComponent* AddMemo(platform::TComponent& memo);
    int IndexOf(const platform::TComponent& memo) const;
    platform::TComponent* GetMemo(int index) const;
    void SetMemo(int index, std::unique_ptr<platform::TComponent> memo);
    // pzMemo for a control of class "TMemo" exactly, else pzRichEdit.
    static TPzMemoType GetMemoType(const platform::TObject& memo);

    // Per memo: int32 kind, its rich text as a counted block. Reading needs a
    // control to read into (EInvalidOperation when none can be made).
    void SaveToStream(platform::TStream& stream) const override;
    void LoadFromStream(platform::TStream& stream) override;

    TPzNeedRichEditEvent OnNeedRichEdit;
};

// The shared resources of one page list.
class TPzResourceTable : public platform::TPersistent {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
    ~TPzResourceTable() override;

    TPzBrushList& Brushes() { return brushes_; }
    const TPzBrushList& Brushes() const { return brushes_; }
    TPzCustomMemoList& CustomMemos() { return memos_; }
    TPzFontList& Fonts() { return fonts_; }
    TPzPenList& Pens() { return pens_; }
    TPzGraphicList& Graphics() { return graphics_; }

    TPzPen* AddPen(const TPzPen& pen) { return pens_.AddPen(pen); }
    TPzBrush* AddBrush(const TPzBrush& brush) { return brushes_.AddBrush(brush); }
    TPzFont* AddFont(const TPzFont& font) { return fonts_.AddFont(font); }
    platform::TGraphic* AddGraphic(const platform::TGraphic& graphic) {
        return graphics_.AddGraphic(graphic);
    }

    // Brushes, fonts, pens, pictures, memos.
    void Clear();
    // The five lists in that order.
    void SaveToStream(platform::TStream& stream) const;
    void LoadFromStream(platform::TStream& stream);

private:
    TPzBrushList brushes_;
    TPzCustomMemoList memos_;
    TPzFontList fonts_;
    TPzPenList pens_;
    TPzGraphicList graphics_;
};

// --- font mapper ---------------------------------------------------------------

// Measures text at CalcPpi and spaces its characters for the target canvas, so
// text keeps its layout at every resolution. Needs a QGuiApplication. Not
// re-entrant: one work bitmap and one spacing array.
class TPzFontMapper : public platform::TObject {
public:
    TPzFontMapper();
    ~TPzFontMapper() override;

    // In inches, measured at CalcPpi in the canvas's font.
    TPzSize TextExtent(platform::TCanvas& canvas, const std::string& text);
    long double TextWidth(platform::TCanvas& canvas, const std::string& text);
    long double TextHeight(platform::TCanvas& canvas, const std::string& text);

    // Draws text at (x, y) (device pixels, by the canvas's text alignment),
    // each character advanced by its width measured at the measuring
    // resolution (96 with use96, else CALC_PPI); rect, when given, clips.
    void TextOut(platform::TCanvas& canvas, int x, int y, const platform::TRect* rect,
                 const std::string& text, bool use96);
    void PzDrawText(platform::TCanvas& canvas, int x, const std::string& text, const platform::TRect* rect,
                    int y);
    // Fills CharSpacing for text, one advance per character, in target pixels;
    // the fractions are carried so the advances add up to the whole width.
    void CalculateCharSpacing(platform::TCanvas& canvas, const std::string& text);
    const std::vector<int>& CharSpacing() const { return charSpacing_; }

    // Draws text word-wrapped into rect; returns the height it took, in inches.
    long double TextBox(platform::TCanvas& canvas, const platform::TRect& rect, const std::string& text,
                        TAlignment alignment, bool use96);
    // The height TextBox would take for text in font within rect, in inches.
    long double TextBoxHeight(const platform::TFont& font, const platform::TRect& rect,
                              const std::string& text);

    int GetCalcPpi() const { return calcPpi_; }
    void SetCalcPpi(int value) { calcPpi_ = value; }
    void SetTargetPpi(int value) { targetPpi_ = value; }
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value) { wordWrap_ = value; }

private:
    long double LayOut(platform::TCanvas* canvas, platform::TCanvas& measure, const platform::TRect& rect,
                       const std::string& text, TAlignment alignment, bool use96);

    std::unique_ptr<platform::TBitmap> work_;
    std::vector<int> charSpacing_;
    int calcPpi_;
    int targetPpi_ = 96;
    bool wordWrap_ = true;
};

// The program's one font mapper, made on first use.
TPzFontMapper& PzFontMapper();

} // namespace printengine
