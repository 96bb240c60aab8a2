#pragma once
// Page headers and footers: a band at the top or bottom of every page with up
// to three captions (left, centre, right) whose tokens ({PAGE}, {NUMPAGES},
// {DATE}, {TIME}) are filled in per page, and an optional line between band
// and body. Also the rich-text information a page carries and how it is drawn.

#include "platform/core/Classes.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/Graphics.h"
#include "printengine/PzResources.h"
#include "printengine/PzStream.h"
#include "printengine/PzTypes.h"

#include <memory>
#include <string>

class QTextDocument;

namespace printengine {

class TPzHeaderFooter;

class TPzHeaderFooterCaption : public platform::TPersistent {
public:
    TPzHeaderFooterCaption(TPzHeaderFooter* owner, platform::TNotifyEvent onChange);

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    const std::string& GetCaption() const { return caption_; }
    void SetCaption(const std::string& text);
    platform::TFont& Font() { return *font_; }
    const platform::TFont& Font() const { return *font_; }
    void SetFont(const platform::TFont& font);
    // Caption text and font from another caption.
    void Assign(const platform::TPersistent& source) override;
    // Draws the tokenized caption into rect (device pixels): standing on the
    // bottom edge in a header, hanging from the top edge in a footer.
    void DrawToCanvas(platform::TCanvas& canvas, const TRect& rect, int ppiX, int ppiY, TPzCaptionAlign align,
                      int pageNum, int numPages) const;
    // A block with the text ("T"), then the font's block (angle 0).
    void SaveToStream(platform::TStream& stream) const;
    // Reads both before changing anything; the font's angle becomes its escapement.
    void LoadFromStream(platform::TStream& stream);

    platform::TNotifyEvent OnChange;

private:
    TPzHeaderFooter* owner_;
    std::string caption_;
    std::unique_ptr<platform::TFont> font_;
};

class TPzHeaderFooter : public platform::TPersistent {
public:
    TPzHeaderFooter();
    ~TPzHeaderFooter() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // 0 left, 1 centre, 2 right; null for any other index.
    TPzHeaderFooterCaption* GetCaptionIndex(int index) const;
    void SetCaptionIndex(int index, const TPzHeaderFooterCaption& caption);
    TPzHeaderFooterCaption& CaptionLeft() { return *captions_[0]; }
    TPzHeaderFooterCaption& CaptionCenter() { return *captions_[1]; }
    TPzHeaderFooterCaption& CaptionRight() { return *captions_[2]; }
    // The largest caption font; of equal sizes the earlier caption's.
    const platform::TFont& GetLargestFont() const;
    // Height when it is above 0, else the largest caption font's cell height;
    // whether or not the band is visible.
    long double GetHeight(TPzMeasurement measurement) const;
    void SetHeight(TPzMeasurement measurement, long double value);
    TPzValue& Height() { return *height_; }
    platform::TPen& Pen() { return *pen_; }
    void SetPen(const platform::TPen& pen);
    bool GetShowLine() const { return showLine_; }
    void SetShowLine(bool value);
    bool GetVisible() const { return visible_; }
    void SetVisible(bool value);
    // The three captions only (text and font).
    void Assign(const platform::TPersistent& source) override;
    void Changed();
    // The three captions, a block with "VS", "SL" and "HT" (inches, 0 for
    // automatic), then the line pen's block.
    void SaveToStream(platform::TStream& stream) const;
    // Changes the band only when all of it was read and checked.
    void LoadFromStream(platform::TStream& stream);

    // margins: the page's margins (left, top, right, bottom), inches.
    virtual void DrawToCanvas(platform::TCanvas& canvas, const TPzRect& margins, const TPzSize& pageSize,
                              int ppiX, int ppiY, int pageNum, int numPages) = 0;
    // The band in device pixels.
    virtual TRect BandRect(const TPzRect& margins, const TPzSize& pageSize, int ppiX, int ppiY) const = 0;
    virtual bool IsHeader() const = 0;

    platform::TNotifyEvent OnChange;

protected:
    void DrawBand(platform::TCanvas& canvas, const TRect& band, int lineY, int ppiX, int ppiY, int pageNum,
                  int numPages);

private:
    std::unique_ptr<TPzHeaderFooterCaption> captions_[3];
    std::unique_ptr<TPzValue> height_;
    std::unique_ptr<platform::TPen> pen_;
    bool showLine_ = true;
    bool visible_ = false;
};

class TPzHeader : public TPzHeaderFooter {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzRect& margins, const TPzSize& pageSize, int ppiX,
                      int ppiY, int pageNum, int numPages) override;
    TRect BandRect(const TPzRect& margins, const TPzSize& pageSize, int ppiX, int ppiY) const override;
    bool IsHeader() const override { return true; }
};

class TPzFooter : public TPzHeaderFooter {
public:
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
    void DrawToCanvas(platform::TCanvas& canvas, const TPzRect& margins, const TPzSize& pageSize, int ppiX,
                      int ppiY, int pageNum, int numPages) override;
    TRect BandRect(const TPzRect& margins, const TPzSize& pageSize, int ppiX, int ppiY) const override;
    bool IsHeader() const override { return false; }
};

// The rich text a page draws under its objects: characters Offset.X to
// Offset.Y (-1: to the end) of a memo of the resource table, formatted into
// Margins (inches, page coordinates).
class TPzPageRtfInfo : public platform::TObject {
public:
    explicit TPzPageRtfInfo(TPzResourceTable* resourceTable);
    ~TPzPageRtfInfo() override;

    TPoint GetOffset() const { return offset_; }
    void SetOffset(const TPoint& offset);
    TPzValueRect& Margins() { return *margins_; }
    const TPzValueRect& Margins() const { return *margins_; }
    void SetMargins(const TPzValueRect& rect);
    platform::TComponent* GetRichEdit() const { return richEdit_; }
    // Releases the previous memo from the table; the caller has counted the
    // new one (AddMemo).
    void SetRichEdit(platform::TComponent* memo);
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value) { wordWrap_ = value; }
    // Offset (0, 0), margins 0, the memo released once.
    void Clear();
    // "XY" offset, "M" the memo's index in the table (-1 none), "MV" margins,
    // "C_WRT" word wrap.
    void SaveToValueList(TPzValueList& list) const;
    // The memo is taken from the table by index without counting a reference.
    // EConvertError, nothing changed, for values that could not be drawn or saved.
    void LoadFromValueList(const TPzValueList& list);

    platform::TNotifyEvent OnChange;

private:
    TPoint offset_{0, -1};
    std::unique_ptr<TPzValueRect> margins_;
    platform::TComponent* richEdit_ = nullptr;
    TPzResourceTable* resourceTable_;
    bool wordWrap_ = true;
};

// Lays out characters first..last (last -1: to the end; both clamped to the
// text) of document over rect (inches) and draws them on canvas at ppi; the
// text is cut at the rectangle's bottom. Without word wrap lines run on past
// the right edge. Draws nothing on a canvas without an active painter. Lines
// break as at 600 pixels per inch; in a rectangle taller than Qt's layout
// reaches at that (some 7,000 inches), at fewer.
void PzDrawRichText(platform::TCanvas& canvas, const QTextDocument& document, const TPzRect& rect, int first,
                    int last, bool wordWrap, int ppiX, int ppiY);

} // namespace printengine
