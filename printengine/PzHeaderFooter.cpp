#include "printengine/PzHeaderFooter.h"

#include "platform/core/SysUtils.h"
#include "printengine/PzConst.h"
#include "printengine/PzFuncs.h"
#include "printengine/PzStream.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace printengine {

using platform::Round32;

namespace {

// An object property whose setter takes over the values of the object given
// (a font, a pen, a caption); an object of another class or none changes nothing.
template <class C, class T>
platform::TPropInfo AssignedObject(std::string name, T& (*get)(C&), void (*set)(C&, const T&)) {
    platform::TPropInfo info{std::move(name),
                             platform::TPropKind::Class,
                             {},
                             [get](const platform::TObject& o) {
                                 return platform::TPropValue(static_cast<platform::TObject*>(
                                     &get(const_cast<C&>(static_cast<const C&>(o)))));
                             },
                             [set](platform::TObject& o, const platform::TPropValue& v) {
                                 if (auto* value = dynamic_cast<T*>(std::get<platform::TObject*>(v)))
                                     set(static_cast<C&>(o), *value);
                             }};
    info.ClassType = &T::StaticClassInfo;
    return info;
}

template <int Index> TPzHeaderFooterCaption& CaptionAt(TPzHeaderFooter& band) {
    return *band.GetCaptionIndex(Index);
}
template <int Index> void SetCaptionAt(TPzHeaderFooter& band, const TPzHeaderFooterCaption& caption) {
    band.SetCaptionIndex(Index, caption);
}

} // namespace

// --- captions -----------------------------------------------------------------

const platform::TClassInfo& TPzHeaderFooterCaption::StaticClassInfo() {
    using P = platform::Published<TPzHeaderFooterCaption>;
    using C = TPzHeaderFooterCaption;
    static const platform::TClassInfo info{"TPzHeaderFooterCaption",
                                           &TPersistent::StaticClassInfo(),
                                           {P::String("Caption", &C::GetCaption, &C::SetCaption),
                                            AssignedObject<C, platform::TFont>(
                                                "Font", [](C& c) -> platform::TFont& { return c.Font(); },
                                                [](C& c, const platform::TFont& font) { c.SetFont(font); })}};
    return info;
}

void TPzHeaderFooterCaption::SaveToStream(platform::TStream& stream) const {
    TPzValueList list;
    list.WriteStringValue("T", caption_);
    list.SaveToStream(stream);
    TPzFont font;
    font.Assign(*font_);
    font.SaveToStream(stream);
}

void TPzHeaderFooterCaption::LoadFromStream(platform::TStream& stream) {
    TPzValueList list;
    list.LoadFromStream(stream);
    const std::string text = list.ReadStringValue("T", "");
    // The font reader refuses sizes and angles that could not be drawn, so
    // nothing below can fail half-way.
    TPzFont font;
    font.LoadFromStream(stream);
    platform::TFont read;
    read.SetPixelsPerInch(font_->GetPixelsPerInch());
    font.AssignToFont(read);
    SetFont(read);
    SetCaption(text);
}

TPzHeaderFooterCaption::TPzHeaderFooterCaption(TPzHeaderFooter* owner, platform::TNotifyEvent onChange)
    : OnChange(onChange), owner_(owner), font_(std::make_unique<platform::TFont>()) {
    font_->SetName("Arial");
    font_->SetSize(12);
    font_->OnChange = onChange;
}

void TPzHeaderFooterCaption::SetCaption(const std::string& text) {
    if (caption_ == text)
        return;
    caption_ = text;
    if (OnChange)
        OnChange(this);
}

void TPzHeaderFooterCaption::SetFont(const platform::TFont& font) {
    font_->Assign(font);
    if (OnChange)
        OnChange(this);
}

void TPzHeaderFooterCaption::Assign(const platform::TPersistent& source) {
    if (auto* other = dynamic_cast<const TPzHeaderFooterCaption*>(&source)) {
        SetCaption(other->caption_);
        SetFont(*other->font_);
        return;
    }
    TPersistent::Assign(source);
}

void TPzHeaderFooterCaption::DrawToCanvas(platform::TCanvas& canvas, const TRect& rect, int ppiX,
                                          int /*ppiY*/, TPzCaptionAlign align, int pageNum,
                                          int numPages) const {
    const std::string text =
        Tokenize(caption_, pageNum, numPages, GlobalDateTokenFormat, GlobalTimeTokenFormat);
    canvas.Font().SetPixelsPerInch(ppiX);
    canvas.Font().Assign(*font_);
    const TPzSize extent = PzFontMapper().TextExtent(canvas, text);
    const int ppi = canvas.Font().GetPixelsPerInch();
    const int width = Round32(ppi * extent.Width);
    int x = rect.Left;
    if (align == TPzCaptionAlign::pzCenter)
        x = (rect.Left + rect.Right - width) / 2;
    else if (align == TPzCaptionAlign::pzRight)
        x = rect.Right - width;
    const bool header = owner_ && owner_->IsHeader();
    const int y = header ? rect.Bottom - Round32(ppi * extent.Height) : rect.Top;
    PzFontMapper().TextOut(canvas, x, y, nullptr, text, false);
}

// --- header and footer ------------------------------------------------------------

const platform::TClassInfo& TPzHeaderFooter::StaticClassInfo() {
    using P = platform::Published<TPzHeaderFooter>;
    using B = TPzHeaderFooter;
    using Caption = TPzHeaderFooterCaption;
    static const platform::TClassInfo info{
        "TPzHeaderFooter",
        &TPersistent::StaticClassInfo(),
        {AssignedObject<B, Caption>("CaptionLeft", &CaptionAt<0>, &SetCaptionAt<0>),
         AssignedObject<B, Caption>("CaptionCenter", &CaptionAt<1>, &SetCaptionAt<1>),
         AssignedObject<B, Caption>("CaptionRight", &CaptionAt<2>, &SetCaptionAt<2>),
         AssignedObject<B, platform::TPen>(
             "Pen", [](B& b) -> platform::TPen& { return b.Pen(); },
             [](B& b, const platform::TPen& pen) { b.SetPen(pen); }),
         P::Boolean("ShowLine", &B::GetShowLine, &B::SetShowLine),
         P::Boolean("Visible", &B::GetVisible, &B::SetVisible)}};
    return info;
}

TPzHeaderFooter::TPzHeaderFooter()
    : height_(std::make_unique<TPzValue>([this](platform::TObject*) { Changed(); })),
      pen_(std::make_unique<platform::TPen>()) {
    for (auto& caption : captions_)
        caption = std::make_unique<TPzHeaderFooterCaption>(this, [this](platform::TObject*) { Changed(); });
}

TPzHeaderFooter::~TPzHeaderFooter() = default;

TPzHeaderFooterCaption* TPzHeaderFooter::GetCaptionIndex(int index) const {
    return index >= 0 && index < 3 ? captions_[index].get() : nullptr;
}

void TPzHeaderFooter::SetCaptionIndex(int index, const TPzHeaderFooterCaption& caption) {
    if (auto* target = GetCaptionIndex(index))
        target->Assign(caption);
}

const platform::TFont& TPzHeaderFooter::GetLargestFont() const {
    const platform::TFont* largest = &captions_[0]->Font();
    for (int i = 1; i < 3; ++i)
        if (captions_[i]->Font().GetSize() > largest->GetSize())
            largest = &captions_[i]->Font();
    return *largest;
}

long double TPzHeaderFooter::GetHeight(TPzMeasurement measurement) const {
    // A height of 0 or below is automatic: a negative band would turn the
    // available page rectangle inside out.
    const long double inches =
        height_->GetAsInches() > 0 ? height_->GetAsInches() : GetFontHeightInch(GetLargestFont());
    return ConvertValue(inches, TPzMeasurement::pzInches, measurement);
}

void TPzHeaderFooter::SetHeight(TPzMeasurement measurement, long double value) {
    height_->SetPzValue(measurement, value);
}

void TPzHeaderFooter::SetPen(const platform::TPen& pen) {
    pen_->Assign(pen);
}

void TPzHeaderFooter::SetShowLine(bool value) {
    if (showLine_ == value)
        return;
    showLine_ = value;
    Changed();
}

void TPzHeaderFooter::SetVisible(bool value) {
    if (visible_ == value)
        return;
    visible_ = value;
    Changed();
}

void TPzHeaderFooter::Assign(const platform::TPersistent& source) {
    if (auto* other = dynamic_cast<const TPzHeaderFooter*>(&source)) {
        for (int i = 0; i < 3; ++i)
            captions_[i]->Assign(*other->captions_[i]);
        return;
    }
    TPersistent::Assign(source);
}

void TPzHeaderFooter::SaveToStream(platform::TStream& stream) const {
    for (const auto& caption : captions_)
        caption->SaveToStream(stream);
    TPzValueList list;
    list.WriteBoolValue("VS", visible_);
    list.WriteBoolValue("SL", showLine_);
    // The height as set: 0 is the automatic one.
    list.WriteExtValue("HT", height_->GetAsInches());
    list.SaveToStream(stream);
    TPzPen pen;
    pen.Assign(*pen_);
    pen.SaveToStream(stream);
}

void TPzHeaderFooter::LoadFromStream(platform::TStream& stream) {
    // Read whole into captions of our own first: a band is changed only by a
    // stream that was read to its end.
    std::unique_ptr<TPzHeaderFooterCaption> captions[3];
    for (auto& caption : captions) {
        caption = std::make_unique<TPzHeaderFooterCaption>(nullptr, nullptr);
        caption->LoadFromStream(stream);
    }
    TPzValueList list;
    list.LoadFromStream(stream);
    const bool visible = list.ReadBoolValue("VS", true);
    const bool showLine = list.ReadBoolValue("SL", true);
    // Below 0 is no height at all; 0 is the automatic one.
    const long double height = std::max<long double>(0, list.ReadExtValue("HT", 0));
    if (height > PzMaxPageInches)
        throw platform::EConvertError("Invalid header or footer height " + platform::FloatToStr(height));
    TPzPen pen;
    pen.LoadFromStream(stream);

    for (int i = 0; i < 3; ++i)
        captions_[i]->Assign(*captions[i]);
    SetVisible(visible);
    SetShowLine(showLine);
    SetHeight(TPzMeasurement::pzInches, height);
    pen.AssignToPen(*pen_);
}

void TPzHeaderFooter::Changed() {
    if (OnChange)
        OnChange(this);
}

void TPzHeaderFooter::DrawBand(platform::TCanvas& canvas, const TRect& band, int lineY, int ppiX, int ppiY,
                               int pageNum, int numPages) {
    const TPzCaptionAlign aligns[3] = {TPzCaptionAlign::pzLeft, TPzCaptionAlign::pzCenter,
                                       TPzCaptionAlign::pzRight};
    for (int i = 0; i < 3; ++i)
        captions_[i]->DrawToCanvas(canvas, band, ppiX, ppiY, aligns[i], pageNum, numPages);
    if (showLine_) {
        canvas.Pen().Assign(*pen_);
        canvas.MoveTo(band.Left, lineY);
        canvas.LineTo(band.Right, lineY);
    }
}

const platform::TClassInfo& TPzHeader::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzHeader", &TPzHeaderFooter::StaticClassInfo(), {}};
    return info;
}

TRect TPzHeader::BandRect(const TPzRect& m, const TPzSize& page, int ppiX, int ppiY) const {
    const long double h = GetHeight(TPzMeasurement::pzInches);
    return {Round32(m.Left * ppiX), Round32(m.Top * ppiY), Round32((page.Width - m.Right) * ppiX),
            Round32((m.Top + h) * ppiY)};
}

void TPzHeader::DrawToCanvas(platform::TCanvas& canvas, const TPzRect& margins, const TPzSize& pageSize,
                             int ppiX, int ppiY, int pageNum, int numPages) {
    if (!GetVisible())
        return;
    const TRect band = BandRect(margins, pageSize, ppiX, ppiY);
    DrawBand(canvas, band, band.Bottom, ppiX, ppiY, pageNum, numPages);
}

const platform::TClassInfo& TPzFooter::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzFooter", &TPzHeaderFooter::StaticClassInfo(), {}};
    return info;
}

TRect TPzFooter::BandRect(const TPzRect& m, const TPzSize& page, int ppiX, int ppiY) const {
    const long double h = GetHeight(TPzMeasurement::pzInches);
    return {Round32(m.Left * ppiX), Round32((page.Height - m.Bottom - h) * ppiY),
            Round32((page.Width - m.Right) * ppiX), Round32((page.Height - m.Bottom) * ppiY)};
}

void TPzFooter::DrawToCanvas(platform::TCanvas& canvas, const TPzRect& margins, const TPzSize& pageSize,
                             int ppiX, int ppiY, int pageNum, int numPages) {
    if (!GetVisible())
        return;
    const TRect band = BandRect(margins, pageSize, ppiX, ppiY);
    DrawBand(canvas, band, band.Top, ppiX, ppiY, pageNum, numPages);
}

// --- rich text of a page ---------------------------------------------------------------

TPzPageRtfInfo::TPzPageRtfInfo(TPzResourceTable* resourceTable)
    : offset_{0, 0}, margins_(std::make_unique<TPzValueRect>()), resourceTable_(resourceTable) {}

TPzPageRtfInfo::~TPzPageRtfInfo() {
    // The page's count on its memo goes with the page.
    if (richEdit_ && resourceTable_)
        resourceTable_->CustomMemos().DeleteResource(richEdit_);
}

void TPzPageRtfInfo::SetOffset(const TPoint& offset) {
    offset_ = offset;
    if (OnChange)
        OnChange(this);
}

void TPzPageRtfInfo::SetMargins(const TPzValueRect& rect) {
    margins_->SetAsInchRect(rect.GetAsInchRect());
}

void TPzPageRtfInfo::SetRichEdit(platform::TComponent* memo) {
    if (memo == richEdit_)
        return;
    if (richEdit_ && resourceTable_)
        resourceTable_->CustomMemos().DeleteResource(richEdit_);
    richEdit_ = memo;
}

void TPzPageRtfInfo::SaveToValueList(TPzValueList& list) const {
    list.WritePointValue("XY", offset_);
    int memo = -1;
    if (richEdit_ && resourceTable_)
        memo = resourceTable_->CustomMemos().IndexOf(*richEdit_);
    list.WriteIntValue("M", memo);
    list.WritePzRectValue("MV", margins_->GetAsInchRect());
    list.WriteBoolValue("C_WRT", wordWrap_);
}

void TPzPageRtfInfo::LoadFromValueList(const TPzValueList& list) {
    const TPoint offset = list.ReadPointValue("XY", {0, 0});
    const int memoIndex = list.ReadIntValue("M", -1);
    const TPzRect rect = PzCheckedInches(list.ReadPzRectValue("MV", {}), "MV");
    const bool wordWrap = list.ReadBoolValue("C_WRT", true);
    offset_ = offset;
    margins_->SetAsInchRect(rect);
    wordWrap_ = wordWrap;
    // The memo is taken by index without counting a reference: whoever reads a
    // whole list counts them when all is read. An index past the list is none.
    platform::TComponent* memo = nullptr;
    if (resourceTable_ && memoIndex >= 0 && memoIndex < resourceTable_->CustomMemos().Count())
        memo = resourceTable_->CustomMemos().GetMemo(memoIndex);
    SetRichEdit(memo);
    if (OnChange)
        OnChange(this);
}

void TPzPageRtfInfo::Clear() {
    offset_ = {0, 0};
    margins_->SetAsInchRect({});
    SetRichEdit(nullptr);
}

// --- drawing rich text ---------------------------------------------------------------

namespace {
// The resolution the text is laid out at before it is scaled to the device,
// so lines break alike on screen and on paper.
constexpr int LayoutPpi = 600;

// Qt's document layout never ends once its text reaches below QFIXED_MAX
// (INT_MAX / 256, some 8.4 million of its pixels, 14,000 inches at
// LayoutPpi): it keeps trying to place the line that would cross it. Text is
// laid out no further down than half of that, which leaves room for the line
// that crosses the rectangle's bottom and for lines measured a little lower
// than the layout makes them.
constexpr qreal LayoutReach = std::numeric_limits<int>::max() / 256 / 2;

// Where text from `first` stops being visible in a rectangle of this height:
// the position after the first line that ends below it, at most `last`. Lines
// are measured without their leading, never taller than the document layout
// makes them, so nothing that shows is left out; the work ends at the
// rectangle's bottom however many paragraphs or lines follow. An empty line
// (an empty paragraph, or the end of one after a line break) is as high as the
// paragraph's own font, as in the document layout: taken in the document's
// font, empty paragraphs at the largest size measured 180 times less than
// they fill, and a rectangle ten feet high let through so many that their
// layout never ended.
int VisibleTextEnd(const QTextDocument& doc, QPaintDevice& device, int first, int last, qreal width,
                   qreal height) {
    qreal y = 0;
    for (QTextBlock block = doc.findBlock(first); block.isValid() && block.position() <= last;
         block = block.next()) {
        const int from = std::max(0, first - block.position());
        const QString text = block.text();
        const int to = std::min<int>(static_cast<int>(text.size()), last - block.position());
        QList<QTextLayout::FormatRange> formats;
        for (QTextLayout::FormatRange range : block.textFormats()) {
            const int start = std::max(range.start, from), stop = std::min(range.start + range.length, to);
            if (start >= stop)
                continue;
            range.start = start - from;
            range.length = stop - start;
            formats.append(range);
        }
        QTextLayout layout(text.mid(from, to - from), doc.defaultFont(), &device);
        layout.setFormats(formats);
        QTextOption option = doc.defaultTextOption();
        option.setWrapMode(width > 0 ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
        layout.setTextOption(option);
        const QFontMetricsF paragraphFont(QFont(block.charFormat().font(), &device));
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width > 0 ? width : 0);
            y += line.textLength() > 0 ? line.ascent() + line.descent()
                                       : paragraphFont.ascent() + paragraphFont.descent();
            if (y > height) {
                const int end = block.position() + from + line.textStart() + line.textLength();
                layout.endLayout();
                return std::min(end, last);
            }
        }
        layout.endLayout();
    }
    return last;
}
} // namespace

void PzDrawRichText(platform::TCanvas& canvas, const QTextDocument& document, const TPzRect& rect, int first,
                    int last, bool wordWrap, int ppiX, int ppiY) {
    QPainter* painter = canvas.Painter();
    if (!painter || !painter->isActive() || ppiX <= 0 || ppiY <= 0)
        return;
    const long double wide = rect.Right - rect.Left, high = rect.Bottom - rect.Top;
    if (!(wide > 0 && high > 0))
        return;
    // A rectangle taller than the layout reaches is laid out coarser; one that
    // is too tall even at 1 pixel per inch, only as far as the layout reaches.
    const int layoutPpi = high * LayoutPpi <= LayoutReach
                              ? LayoutPpi
                              : static_cast<int>(std::clamp<long double>(LayoutReach / high, 1, LayoutPpi));
    const qreal width = static_cast<qreal>(wide * layoutPpi);
    qreal height = static_cast<qreal>(high * layoutPpi);
    if (!(height <= LayoutReach)) {
        qWarning("Rich text drawn only %g of %Lg inches down its rectangle", LayoutReach / layoutPpi, high);
        height = LayoutReach;
    }
    QImage layoutDevice(1, 1, QImage::Format_RGB32);
    const int dotsPerMeter = static_cast<int>(std::lround(layoutPpi / 0.0254));
    layoutDevice.setDotsPerMeterX(dotsPerMeter);
    layoutDevice.setDotsPerMeterY(dotsPerMeter);

    // The range [first, last) clamped to the text (the final paragraph mark is
    // no character), and of it only what can show is copied out to be laid out.
    const int end = std::max(0, document.characterCount() - 1);
    first = std::clamp(first, 0, end);
    last = last < 0 ? end : std::clamp(last, first, end);
    last = VisibleTextEnd(document, layoutDevice, first, last, wordWrap ? width : -1, height);
    auto doc = std::make_unique<QTextDocument>();
    doc->setUndoRedoEnabled(false);
    doc->setDefaultFont(document.defaultFont());
    doc->setDefaultTextOption(document.defaultTextOption());
    if (last > first) {
        // Only read: the cursor just marks the range to copy.
        QTextCursor source(const_cast<QTextDocument*>(&document));
        source.setPosition(first);
        source.setPosition(last, QTextCursor::KeepAnchor);
        QTextCursor target(doc.get());
        target.insertFragment(QTextDocumentFragment(source));
        // A range that starts inside a paragraph keeps that paragraph's alignment.
        target.setPosition(0);
        target.setBlockFormat(document.findBlock(first).blockFormat());
    }
    doc->documentLayout()->setPaintDevice(&layoutDevice);
    doc->setDocumentMargin(0);

    QTextOption option = doc->defaultTextOption();
    option.setWrapMode(wordWrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    doc->setDefaultTextOption(option);
    doc->setTextWidth(wordWrap ? width : -1);

    const QTransform place =
        QTransform::fromScale(static_cast<qreal>(ppiX) / layoutPpi, static_cast<qreal>(ppiY) / layoutPpi) *
        QTransform::fromTranslate(Round32(rect.Left * ppiX), Round32(rect.Top * ppiY)) *
        canvas.LogicalTransform();
    const QRectF clip(0, 0, wordWrap ? width : width * 10, height);
    painter->save();
    painter->setWorldTransform(place);
    painter->setClipRect(clip, painter->hasClipping() ? Qt::IntersectClip : Qt::ReplaceClip);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = clip;
    context.palette.setColor(QPalette::Text, Qt::black);
    doc->documentLayout()->draw(painter, context);
    painter->restore();
}

} // namespace printengine
