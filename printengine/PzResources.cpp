#include "printengine/PzResources.h"

#include "platform/core/SysUtils.h"
#include "printengine/PzConst.h"
#include "printengine/PzFuncs.h"
#include "printengine/PzPictures.h"
#include "printengine/PzStream.h"

#include <algorithm>
#include <cmath>

namespace printengine {

using platform::TColor;
using platform::TFontStyles;

namespace {

// The bytes of a stream from its position up to `end`, read in place: a
// picture's reader sees its own bytes only, and a large picture is not held
// twice while it is read.
class TStreamPart : public platform::TStream {
public:
    TStreamPart(platform::TStream& whole, std::int64_t end)
        : whole_(whole), start_(whole.GetPosition()), end_(end) {}

    std::int64_t Read(void* buffer, std::int64_t count) override {
        const std::int64_t left = std::max<std::int64_t>(0, end_ - whole_.GetPosition());
        return whole_.Read(buffer, std::clamp<std::int64_t>(count, 0, left));
    }
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, platform::TSeekOrigin origin) override {
        using platform::TSeekOrigin;
        const std::int64_t base = origin == TSeekOrigin::soBeginning ? start_
                                  : origin == TSeekOrigin::soCurrent ? whole_.GetPosition()
                                                                     : end_;
        const std::int64_t target = std::clamp(base + offset, start_, end_);
        return whole_.Seek(target, TSeekOrigin::soBeginning) - start_;
    }
    std::int64_t GetSize() override { return end_ - start_; }

private:
    platform::TStream& whole_;
    std::int64_t start_, end_;
};

// Stores value and reports whether it changed.
template <class T> bool Store(T& field, const T& value) {
    if (field == value)
        return false;
    field = value;
    return true;
}

template <class E> E EnumFromInt(int value, int count, const char* what) {
    if (value < 0 || value >= count)
        throw platform::EConvertError(std::string("Invalid ") + what + " " + std::to_string(value));
    return static_cast<E>(value);
}

constexpr int kPenStyles = 7;
constexpr int kPenModes = 16;
constexpr int kBrushStyles = 8;

// Limits of values read from a file, so that everything that loads also draws:
// a font of 1638 points is over 22 inches tall, a pen of 10000 units as wide.
constexpr int MaxFontPoints = 1638;
constexpr long double MaxFontAngle = 3600;
constexpr int MaxPenWidth = 10000;

} // namespace

// --- pen -------------------------------------------------------------------------

const platform::TClassInfo& TPzPen::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzPen", &TPersistent::StaticClassInfo(), {}};
    return info;
}

void TPzPen::SetWidth(int value) {
    if (Store(width_, value))
        Changed();
}
void TPzPen::SetColor(TColor value) {
    if (Store(color_, value))
        Changed();
}
void TPzPen::SetStyle(platform::TPenStyle value) {
    if (Store(style_, value))
        Changed();
}
void TPzPen::SetMode(platform::TPenMode value) {
    if (Store(mode_, value))
        Changed();
}

void TPzPen::Changed() {
    if (OnChange)
        OnChange(this);
}

void TPzPen::Assign(const platform::TPersistent& source) {
    if (auto* pen = dynamic_cast<const TPzPen*>(&source)) {
        width_ = pen->width_;
        color_ = pen->color_;
        style_ = pen->style_;
        mode_ = pen->mode_;
    } else if (auto* pen = dynamic_cast<const platform::TPen*>(&source)) {
        width_ = pen->GetWidth();
        color_ = pen->GetColor();
        style_ = pen->GetStyle();
        mode_ = pen->GetMode();
    } else {
        TPersistent::Assign(source);
        return;
    }
    Changed();
}

void TPzPen::AssignToCanvas(platform::TCanvas& canvas, int ppi) const {
    platform::TPen& pen = canvas.Pen();
    int width = platform::Round32(static_cast<long double>(ppi) / 72 / 4 * width_);
    pen.SetColor(color_);
    pen.SetStyle(style_);
    if (color_ == platform::clNone) {
        pen.SetWidth(width);
        pen.SetStyle(platform::TPenStyle::psClear);
        return;
    }
    // The canvas draws widths of 0 and 1 as one device pixel and wider pens
    // geometric, with square caps and mitred joins.
    if (style_ == platform::TPenStyle::psSolid && width <= 1)
        width = 1;
    else if (style_ == platform::TPenStyle::psInsideFrame)
        pen.SetStyle(platform::TPenStyle::psSolid);
    pen.SetWidth(width);
}

void TPzPen::AssignToPen(platform::TPen& pen) const {
    pen.SetColor(color_);
    pen.SetStyle(style_);
    pen.SetWidth(width_);
}

bool TPzPen::Equals(const TPzPen& other) const {
    return color_ == other.color_ && mode_ == other.mode_ && style_ == other.style_ && width_ == other.width_;
}

void TPzPen::SaveToStream(platform::TStream& stream) const {
    TPzValueList list;
    list.WriteIntValue("CL", color_);
    list.WriteIntValue("SZ", width_);
    list.WriteIntValue("ST", static_cast<int>(style_));
    list.WriteIntValue("PM", static_cast<int>(mode_));
    list.SaveToStream(stream);
}

void TPzPen::LoadFromStream(platform::TStream& stream) {
    TPzValueList list;
    list.LoadFromStream(stream);
    auto style = EnumFromInt<platform::TPenStyle>(list.ReadIntValue("ST", 0), kPenStyles, "pen style");
    auto mode = EnumFromInt<platform::TPenMode>(list.ReadIntValue("PM", 4), kPenModes, "pen mode");
    const int width = list.ReadIntValue("SZ", 1);
    if (width < 0 || width > MaxPenWidth)
        throw platform::EConvertError("Invalid pen width " + std::to_string(width));
    color_ = list.ReadIntValue("CL", 0);
    width_ = width;
    style_ = style;
    mode_ = mode;
}

std::string PenToString(const platform::TPen& pen) {
    return std::to_string(pen.GetColor()) + "," + std::to_string(pen.GetWidth()) + "," +
           std::to_string(static_cast<int>(pen.GetStyle())) + "," +
           std::to_string(static_cast<int>(pen.GetMode()));
}

void PenFromString(platform::TPen& pen, const std::string& text) {
    platform::TStringList items;
    items.SetCommaText(text);
    if (items.Count() != 4)
        throw platform::EConvertError("'" + text + "' is not a pen");
    TColor color = platform::StrToInt(items.Get(0));
    int width = platform::StrToInt(items.Get(1));
    auto style = EnumFromInt<platform::TPenStyle>(platform::StrToInt(items.Get(2)), kPenStyles, "pen style");
    auto mode = EnumFromInt<platform::TPenMode>(platform::StrToInt(items.Get(3)), kPenModes, "pen mode");
    pen.SetColor(color);
    pen.SetWidth(width);
    pen.SetStyle(style);
    pen.SetMode(mode);
}

// --- brush -----------------------------------------------------------------------

const platform::TClassInfo& TPzBrush::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzBrush", &TPersistent::StaticClassInfo(), {}};
    return info;
}

void TPzBrush::SetColor(TColor value) {
    if (!Store(color_, value))
        return;
    style_ = platform::TBrushStyle::bsSolid;
    Changed();
}

void TPzBrush::SetStyle(platform::TBrushStyle value) {
    if (Store(style_, value))
        Changed();
}

void TPzBrush::Changed() {
    if (OnChange)
        OnChange(this);
}

void TPzBrush::Assign(const platform::TPersistent& source) {
    if (auto* brush = dynamic_cast<const TPzBrush*>(&source)) {
        color_ = brush->color_;
        style_ = brush->style_;
    } else if (auto* brush = dynamic_cast<const platform::TBrush*>(&source)) {
        color_ = brush->GetColor();
        style_ = brush->GetStyle();
    } else {
        TPersistent::Assign(source);
        return;
    }
    Changed();
}

void TPzBrush::AssignToCanvas(platform::TCanvas& canvas) const {
    platform::TBrush& brush = canvas.Brush();
    brush.SetColor(color_);
    brush.SetStyle(color_ == platform::clNone ? platform::TBrushStyle::bsClear : style_);
}

bool TPzBrush::Equals(const TPzBrush& other) const {
    return color_ == other.color_ && style_ == other.style_;
}

void TPzBrush::SaveToStream(platform::TStream& stream) const {
    TPzValueList list;
    list.WriteIntValue("CL", color_);
    list.WriteIntValue("ST", static_cast<int>(style_));
    list.SaveToStream(stream);
}

void TPzBrush::LoadFromStream(platform::TStream& stream) {
    TPzValueList list;
    list.LoadFromStream(stream);
    auto style = EnumFromInt<platform::TBrushStyle>(list.ReadIntValue("ST", 0), kBrushStyles, "brush style");
    color_ = list.ReadIntValue("CL", platform::clWhite);
    style_ = style;
}

// --- font ------------------------------------------------------------------------

const platform::TClassInfo& TPzFont::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzFont", &TPersistent::StaticClassInfo(), {}};
    return info;
}

void TPzFont::SetSize(int value) {
    if (Store(size_, value))
        Changed();
}
void TPzFont::SetStyle(TFontStyles value) {
    if (Store(style_, value))
        Changed();
}
void TPzFont::SetAngle(long double value) {
    if (Store(angle_, value))
        Changed();
}
void TPzFont::SetColor(TColor value) {
    if (Store(color_, value))
        Changed();
}
void TPzFont::SetCharset(platform::TFontCharset value) {
    if (Store(charset_, value))
        Changed();
}
void TPzFont::SetName(const std::string& value) {
    if (Store(name_, value))
        Changed();
}

void TPzFont::Changed() {
    if (OnChange)
        OnChange(this);
}

void TPzFont::Assign(const platform::TPersistent& source) {
    if (auto* font = dynamic_cast<const TPzFont*>(&source)) {
        size_ = font->size_;
        style_ = font->style_;
        angle_ = font->angle_;
        color_ = font->color_;
        charset_ = font->charset_;
        name_ = font->name_;
    } else if (auto* font = dynamic_cast<const platform::TFont*>(&source)) {
        size_ = font->GetSize();
        color_ = font->GetColor();
        charset_ = font->GetCharset();
        name_ = font->GetName();
        style_ = font->GetStyle();
        angle_ = 0;
    } else {
        TPersistent::Assign(source);
    }
}

void TPzFont::AssignToFont(platform::TFont& font) const {
    font.SetColor(color_);
    font.SetSize(size_);
    font.SetName(name_);
    font.SetCharset(charset_);
    font.SetStyle(style_);
    // Any angle draws: whole turns are dropped before it becomes tenths of a degree.
    font.SetOrientation(std::isfinite(angle_) ? platform::Round32(std::fmod(angle_, 360.0L) * 10) : 0);
}

bool TPzFont::Equals(const TPzFont& other) const {
    return name_ == other.name_ && size_ == other.size_ && charset_ == other.charset_ &&
           angle_ == other.angle_ && color_ == other.color_ && style_ == other.style_;
}

void TPzFont::SaveToStream(platform::TStream& stream) const {
    TPzValueList list;
    list.WriteIntValue("CL", color_);
    list.WriteStringValue("ST", FontStyleToString(style_));
    list.WriteExtValue("FA", angle_);
    list.WriteIntValue("SZ", size_);
    list.WriteIntValue("CS", charset_);
    list.WriteStringValue("FN", name_);
    list.SaveToStream(stream);
}

void TPzFont::LoadFromStream(platform::TStream& stream) {
    TPzValueList list;
    list.LoadFromStream(stream);
    int charset = list.ReadIntValue("CS", platform::DEFAULT_CHARSET);
    if (charset < 0 || charset > 255)
        throw platform::EConvertError("Invalid character set " + std::to_string(charset));
    long double angle = list.ReadExtValue("FA", 0);
    if (!(std::abs(angle) <= MaxFontAngle))
        throw platform::EConvertError("Invalid font angle " + platform::FloatToStr(angle));
    int size = list.ReadIntValue("SZ", 10);
    if (size < -MaxFontPoints || size > MaxFontPoints)
        throw platform::EConvertError("Invalid font size " + std::to_string(size));
    color_ = list.ReadIntValue("CL", platform::clWhite);
    style_ = FontStyleFromString(list.ReadStringValue("ST", ""));
    angle_ = angle;
    size_ = size;
    charset_ = static_cast<platform::TFontCharset>(charset);
    name_ = list.ReadStringValue("FN", "Arial");
}

// --- reference list --------------------------------------------------------------

const platform::TClassInfo& TPzReferenceList::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzReferenceList", &TStringList::StaticClassInfo(), {}};
    return info;
}

void TPzReferenceList::AddValue(int value) {
    Add(std::to_string(value));
}

int TPzReferenceList::GetValue(int index) const {
    return platform::StrToInt(Get(index));
}

void TPzReferenceList::SetValue(int index, int value) {
    Put(index, std::to_string(value));
}

void TPzReferenceList::IncValueAtIndex(int index) {
    SetValue(index, GetValue(index) + 1);
}

void TPzReferenceList::DecValueAtIndex(int index) {
    SetValue(index, GetValue(index) - 1);
}

void TPzReferenceList::SaveToStream(platform::TStream& stream) const {
    TPzValueList list;
    list.WriteIntValue("RC", Count());
    for (int i = 0; i < Count(); ++i)
        list.WriteIntValue("RN" + std::to_string(i + 1), GetValue(i));
    list.SaveToStream(stream);
}

namespace {

// The first `count` counts of a count block; a count below 1 reads as 1: every
// stored item is used by someone, or it would not have been kept.
std::vector<int> CountsOf(const TPzValueList& list, int count) {
    std::vector<int> counts;
    for (int i = 1; i <= count; ++i)
        counts.push_back(std::max(1, list.ReadIntValue("RN" + std::to_string(i), 1)));
    return counts;
}

} // namespace

void TPzReferenceList::LoadFromStream(platform::TStream& stream) {
    TPzValueList list;
    list.LoadFromStream(stream);
    const int count = list.ReadIntValue("RC", 0);
    // Each count has a line of its own.
    if (count < 0 || count > list.Count())
        throw platform::EReadError("Invalid number of reference counts " + std::to_string(count));
    for (int value : CountsOf(list, count))
        AddValue(value);
}

std::vector<int> TPzReferenceList::ReadCounts(platform::TStream& stream, int expected) {
    TPzValueList list;
    list.LoadFromStream(stream);
    const int count = list.ReadIntValue("RC", 0);
    if (count != expected)
        throw platform::EReadError("The list holds " + std::to_string(expected) + " items but " +
                                   std::to_string(count) + " reference counts");
    return CountsOf(list, count);
}

// --- resource list ---------------------------------------------------------------

TPzResourceList::~TPzResourceList() = default;

platform::TObject* TPzResourceList::Items(int index) const {
    if (index < 0 || index >= Count())
        throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<std::size_t>(index)].get();
}

int TPzResourceList::IndexOfItem(const platform::TObject* item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == item)
            return static_cast<int>(i);
    return -1;
}

void TPzResourceList::DeleteResource(const platform::TObject* item) {
    int index = IndexOfItem(item);
    if (index < 0)
        return;
    if (references_.GetValue(index) <= 1)
        Delete(index);
    else
        references_.DecValueAtIndex(index);
}

void TPzResourceList::Delete(int index) {
    Items(index);
    // The count line goes first, so the invariant holds while the item is freed.
    references_.Delete(index);
    std::unique_ptr<platform::TObject> item = std::move(items_[static_cast<std::size_t>(index)]);
    items_.erase(items_.begin() + index);
}

void TPzResourceList::Clear() {
    references_.Clear();
    auto items = std::move(items_);
    items_.clear();
    while (!items.empty())
        items.pop_back();
}

platform::TObject* TPzResourceList::Append(std::unique_ptr<platform::TObject> item) {
    items_.push_back(std::move(item));
    references_.AddValue(1);
    return items_.back().get();
}

void TPzResourceList::Replace(int index, std::unique_ptr<platform::TObject> item) {
    Items(index);
    items_[static_cast<std::size_t>(index)] = std::move(item);
}

void TPzResourceList::Reset(std::vector<std::unique_ptr<platform::TObject>> items,
                            const std::vector<int>& counts) {
    Clear();
    items_ = std::move(items);
    for (int count : counts)
        references_.AddValue(count);
}

void TPzResourceList::WriteCount(platform::TStream& stream, int count) {
    TPzWriter(stream).WriteInteger(count);
}

int TPzResourceList::ReadCount(platform::TStream& stream) {
    int count = TPzReader(stream).ReadInteger();
    if (count < 0)
        throw platform::EReadError("Negative item count " + std::to_string(count));
    return count;
}

platform::TObject* TPzResourceList::Reuse(int index) {
    references_.IncValueAtIndex(index);
    return Items(index);
}

int TPzResourceList::Find(const std::function<bool(const platform::TObject&)>& equal) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i] && equal(*items_[i]))
            return static_cast<int>(i);
    return -1;
}

// --- pictures --------------------------------------------------------------------

bool TPzGraphicList::IdenticalGraphics(const platform::TGraphic& a, const platform::TGraphic& b) {
    if (&a == &b)
        return true;
    if (a.GetHeight() != b.GetHeight() || a.GetWidth() != b.GetWidth())
        return false;
    if (auto* ba = dynamic_cast<const platform::TBitmap*>(&a)) {
        auto* bb = dynamic_cast<const platform::TBitmap*>(&b);
        // Shared pixels compare at once; others pixel by pixel, in place.
        return bb && ba->Image() == bb->Image();
    }
    if (auto* ja = dynamic_cast<const TJPEGImage*>(&a)) {
        auto* jb = dynamic_cast<const TJPEGImage*>(&b);
        return jb && ja->Bytes() == jb->Bytes();
    }
    if (auto* ma = dynamic_cast<const TMetafile*>(&a)) {
        auto* mb = dynamic_cast<const TMetafile*>(&b);
        return mb && ma->Data().Bytes() == mb->Data().Bytes();
    }
    return false;
}

TPzGraphicType TPzGraphicList::GetGraphicType(const platform::TGraphic& graphic) {
    if (dynamic_cast<const TJPEGImage*>(&graphic))
        return TPzGraphicType::pzJPeg;
    if (dynamic_cast<const TMetafile*>(&graphic))
        return TPzGraphicType::pzMetafile;
    return TPzGraphicType::pzBitmap;
}

int TPzGraphicList::IndexOf(const platform::TGraphic& graphic) const {
    return Find([&](const platform::TObject& stored) {
        auto* picture = dynamic_cast<const platform::TGraphic*>(&stored);
        return picture && IdenticalGraphics(*picture, graphic);
    });
}

bool TPzGraphicList::IsStorable(const platform::TGraphic& graphic) {
    return dynamic_cast<const platform::TBitmap*>(&graphic) || dynamic_cast<const TJPEGImage*>(&graphic) ||
           dynamic_cast<const TMetafile*>(&graphic);
}

platform::TGraphic* TPzGraphicList::AddGraphic(const platform::TGraphic& graphic) {
    if (!IsStorable(graphic))
        return nullptr;
    if (compare_) {
        int index = IndexOf(graphic);
        if (index >= 0)
            return static_cast<platform::TGraphic*>(Reuse(index));
    }
    // Clone shares the pixels or bytes; nothing is copied until someone draws on one.
    return static_cast<platform::TGraphic*>(Append(graphic.Clone()));
}

platform::TGraphic* TPzGraphicList::GetGraphic(int index) const {
    return index == -1 ? nullptr : static_cast<platform::TGraphic*>(Items(index));
}

void TPzGraphicList::SetGraphic(int index, std::unique_ptr<platform::TGraphic> graphic) {
    Replace(index, std::move(graphic));
}

namespace {

std::unique_ptr<platform::TGraphic> NewGraphicOfKind(int kind) {
    switch (kind) {
    case static_cast<int>(TPzGraphicType::pzJPeg):
        return std::make_unique<TJPEGImage>();
    case static_cast<int>(TPzGraphicType::pzMetafile):
        return std::make_unique<TMetafile>();
    case static_cast<int>(TPzGraphicType::pzBitmap):
        return std::make_unique<platform::TBitmap>();
    default:
        return nullptr;
    }
}

} // namespace

void TPzGraphicList::SaveToStream(platform::TStream& stream) const {
    WriteCount(stream, Count());
    for (int i = 0; i < Count(); ++i) {
        const auto& graphic = static_cast<const platform::TGraphic&>(*Items(i));
        auto kind = static_cast<std::uint8_t>(GetGraphicType(graphic));
        stream.WriteBuffer(&kind, 1);
        std::int64_t mark = stream.GetPosition();
        TPzWriter(stream).WriteInteger(0);
        graphic.SaveToStream(stream);
        std::int64_t end = stream.GetPosition();
        if (end > INT32_MAX)
            throw platform::EWriteError("Pictures beyond 2 GiB cannot be written");
        stream.SetPosition(mark);
        TPzWriter(stream).WriteInteger(static_cast<std::int32_t>(end));
        stream.SetPosition(end);
    }
    References().SaveToStream(stream);
}

void TPzGraphicList::LoadFromStream(platform::TStream& stream) {
    int n = ReadCount(stream);
    std::vector<std::unique_ptr<platform::TObject>> items;
    for (int i = 0; i < n; ++i) {
        std::uint8_t kind = 0;
        stream.ReadBuffer(&kind, 1);
        std::int64_t end = TPzReader(stream).ReadInteger();
        if (end < stream.GetPosition() || end > stream.GetSize())
            throw platform::EReadError("Picture data ends outside the stream");
        std::unique_ptr<platform::TGraphic> graphic = NewGraphicOfKind(kind);
        if (graphic) {
            TStreamPart data(stream, end);
            graphic->LoadFromStream(data);
        } else {
            // An empty picture keeps the later pictures at their indices.
            graphic = std::make_unique<platform::TBitmap>();
        }
        stream.SetPosition(end);
        items.push_back(std::move(graphic));
    }
    Reset(std::move(items), TPzReferenceList::ReadCounts(stream, n));
}

// --- memos -----------------------------------------------------------------------

namespace {
TPzMemoServices* g_memoServices = nullptr;
}

TPzMemoServices* PzMemoServices() {
    return g_memoServices;
}

void SetPzMemoServices(TPzMemoServices* services) {
    g_memoServices = services;
}

std::unique_ptr<platform::TComponent> TPzCustomMemoList::CreateMemo() {
    if (OnNeedRichEdit) {
        platform::TComponent* supplied = nullptr;
        OnNeedRichEdit(this, supplied);
        if (supplied) {
            std::unique_ptr<platform::TComponent> memo(supplied);
            if (g_memoServices)
                g_memoServices->AdoptMemo(*memo);
            return memo;
        }
    }
    if (g_memoServices)
        return g_memoServices->CreateRichEdit();
    return nullptr;
}

platform::TComponent* TPzCustomMemoList::AddMemo(platform::TComponent& memo) {
    int index = IndexOf(memo);
    if (index >= 0)
        return static_cast<platform::TComponent*>(Reuse(index));
    if (!g_memoServices)
        return nullptr;
    std::unique_ptr<platform::TComponent> copy = CreateMemo();
    if (!copy)
        return nullptr;
    g_memoServices->InsertRtfText(*copy, g_memoServices->GetRtfText(memo));
    return static_cast<platform::TComponent*>(Append(std::move(copy)));
}

int TPzCustomMemoList::IndexOf(const platform::TComponent& memo) const {
    return IndexOfItem(&memo);
}

platform::TComponent* TPzCustomMemoList::GetMemo(int index) const {
    return index == -1 ? nullptr : static_cast<platform::TComponent*>(Items(index));
}

void TPzCustomMemoList::SetMemo(int index, std::unique_ptr<platform::TComponent> memo) {
    Replace(index, std::move(memo));
}

TPzMemoType TPzCustomMemoList::GetMemoType(const platform::TObject& memo) {
    return memo.ClassName() == "TMemo" ? TPzMemoType::pzMemo : TPzMemoType::pzRichEdit;
}

void TPzCustomMemoList::SaveToStream(platform::TStream& stream) const {
    TPzWriter writer(stream);
    writer.WriteInteger(Count());
    for (int i = 0; i < Count(); ++i) {
        auto& memo = static_cast<platform::TComponent&>(*Items(i));
        writer.WriteInteger(static_cast<int>(GetMemoType(memo)));
        if (!g_memoServices)
            throw platform::EInvalidOperation("No rich-text routines to save a memo with");
        platform::TMemoryStream rtf(g_memoServices->GetRtfText(memo));
        writer.WriteStream(rtf);
    }
    References().SaveToStream(stream);
}

void TPzCustomMemoList::LoadFromStream(platform::TStream& stream) {
    TPzReader reader(stream);
    int n = ReadCount(stream);
    std::vector<std::unique_ptr<platform::TObject>> items;
    for (int i = 0; i < n; ++i) {
        reader.ReadInteger(); // the kind: every memo is read into a rich edit
        platform::TMemoryStream rtf;
        reader.ReadStream(rtf);
        std::unique_ptr<platform::TComponent> memo = CreateMemo();
        if (!memo || !g_memoServices)
            throw platform::EInvalidOperation("No rich-text control to read a memo into");
        g_memoServices->InsertRtfText(*memo, rtf.Bytes());
        items.push_back(std::move(memo));
    }
    Reset(std::move(items), TPzReferenceList::ReadCounts(stream, n));
}

// --- table -----------------------------------------------------------------------

const platform::TClassInfo& TPzResourceTable::StaticClassInfo() {
    static const platform::TClassInfo info{"TPzResourceTable", &TPersistent::StaticClassInfo(), {}};
    return info;
}

TPzResourceTable::~TPzResourceTable() {
    Clear();
}

void TPzResourceTable::SaveToStream(platform::TStream& stream) const {
    brushes_.SaveToStream(stream);
    fonts_.SaveToStream(stream);
    pens_.SaveToStream(stream);
    graphics_.SaveToStream(stream);
    memos_.SaveToStream(stream);
}

void TPzResourceTable::LoadFromStream(platform::TStream& stream) {
    brushes_.LoadFromStream(stream);
    fonts_.LoadFromStream(stream);
    pens_.LoadFromStream(stream);
    graphics_.LoadFromStream(stream);
    memos_.LoadFromStream(stream);
}

void TPzResourceTable::Clear() {
    brushes_.Clear();
    fonts_.Clear();
    pens_.Clear();
    graphics_.Clear();
    memos_.Clear();
}

// --- font mapper -----------------------------------------------------------------

namespace {

// The characters of UTF-8 text, one string each.
std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0)
            n = 4;
        else if (lead >= 0xE0)
            n = 3;
        else if (lead >= 0xC0)
            n = 2;
        n = std::min(n, text.size() - i);
        chars.push_back(text.substr(i, n));
        i += n;
    }
    return chars;
}

// Trailing blanks and the line's own carriage return are not drawn.
std::string TrimLineEnd(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

TPzFontMapper::TPzFontMapper() : work_(std::make_unique<platform::TBitmap>()) {
    // This system counts as a later version than the two that measured at 3600.
    CALC_PPI = 7200;
    calcPpi_ = CALC_PPI;
    work_->Canvas().Font().SetPixelsPerInch(calcPpi_);
}

TPzFontMapper::~TPzFontMapper() = default;

TPzSize TPzFontMapper::TextExtent(platform::TCanvas& canvas, const std::string& text) {
    platform::TCanvas& measure = work_->Canvas();
    platform::TFont& font = measure.Font();
    // Read first: the canvas may be the work bitmap's own.
    int size = canvas.Font().GetSize();
    if (&font != &canvas.Font())
        font.Assign(canvas.Font());
    font.SetPixelsPerInch(calcPpi_);
    font.SetSize(size);
    platform::TSize extent = measure.TextExtent(text);
    return PzSize(static_cast<long double>(extent.cx) / calcPpi_,
                  static_cast<long double>(extent.cy) / calcPpi_);
}

long double TPzFontMapper::TextWidth(platform::TCanvas& canvas, const std::string& text) {
    return TextExtent(canvas, text).Width;
}

long double TPzFontMapper::TextHeight(platform::TCanvas& canvas, const std::string& text) {
    return TextExtent(canvas, text).Height;
}

void TPzFontMapper::CalculateCharSpacing(platform::TCanvas& canvas, const std::string& text) {
    std::vector<std::string> chars = Characters(text);
    charSpacing_.assign(chars.size(), 0);
    long double carry = 0;
    for (std::size_t i = 0; i < chars.size(); ++i) {
        long double w = static_cast<long double>(canvas.TextWidth(chars[i])) / calcPpi_ * targetPpi_;
        long double whole = std::trunc(w);
        int advance = static_cast<int>(whole);
        carry += w - whole;
        if (carry >= 1) {
            // Take back exactly what is added, so no fraction is lost and a
            // whole carried pixel is never left behind.
            long double extra = std::trunc(carry);
            advance += static_cast<int>(extra);
            carry -= extra;
        }
        charSpacing_[i] = advance;
    }
}

void TPzFontMapper::PzDrawText(platform::TCanvas& canvas, int x, const std::string& text,
                               const platform::TRect* rect, int y) {
    canvas.ExtTextOut(x, y, platform::ETO_CLIPPED, rect, text, charSpacing_);
}

void TPzFontMapper::TextOut(platform::TCanvas& canvas, int x, int y, const platform::TRect* rect,
                            const std::string& text, bool use96) {
    calcPpi_ = use96 ? 96 : CALC_PPI;
    targetPpi_ = canvas.Font().GetPixelsPerInch();
    charSpacing_.clear();
    platform::TFont& font = work_->Canvas().Font();
    font.SetPixelsPerInch(calcPpi_);
    font.Assign(canvas.Font());
    CalculateCharSpacing(work_->Canvas(), text);
    PzDrawText(canvas, x, text, rect, y);
}

long double TPzFontMapper::TextBox(platform::TCanvas& canvas, const platform::TRect& rect,
                                   const std::string& text, TAlignment alignment, bool use96) {
    return LayOut(&canvas, canvas, rect, text, alignment, use96);
}

long double TPzFontMapper::TextBoxHeight(const platform::TFont& font, const platform::TRect& rect,
                                         const std::string& text) {
    platform::TCanvas& measure = work_->Canvas();
    // Always at the measuring resolution, whatever an earlier call used.
    calcPpi_ = CALC_PPI;
    measure.Font().SetPixelsPerInch(calcPpi_);
    measure.Font().Assign(font);
    // Measuring only: the lines would be drawn on the mapper's own empty bitmap.
    return LayOut(nullptr, measure, rect, text, TAlignment::taLeftJustify, false);
}

long double TPzFontMapper::LayOut(platform::TCanvas* canvas, platform::TCanvas& measure,
                                  const platform::TRect& rect, const std::string& source,
                                  TAlignment alignment, bool use96) {
    calcPpi_ = use96 ? 96 : CALC_PPI;
    int target = measure.Font().GetPixelsPerInch();
    targetPpi_ = target;
    TPzFontMapper& mapper = PzFontMapper();
    long double available = static_cast<long double>(rect.Right - rect.Left) / target;

    std::string text;
    for (std::size_t i = 0; i < source.size(); ++i) {
        text += source[i];
        if (source[i] == '\r' && i + 1 < source.size() && source[i + 1] == '\n')
            ++i;
    }

    int lineCount = 0;
    auto emitLine = [&](const std::string& raw) {
        std::string line = TrimLineEnd(raw);
        int width = platform::Round32(mapper.TextWidth(measure, line) * target);
        int left = rect.Left;
        if (alignment == TAlignment::taRightJustify)
            left += (rect.Right - rect.Left) - width;
        else if (alignment == TAlignment::taCenter)
            left += ((rect.Right - rect.Left) - width) / 2;
        int top = rect.Top + platform::Round32(mapper.TextHeight(measure, line) * lineCount * target);
        if (canvas) {
            platform::TRect clip = rect;
            mapper.TextOut(*canvas, left, top, &clip, line, use96);
        }
        ++lineCount;
    };

    std::string line;
    bool afterReturn = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of(" \r", pos);
        end = end == std::string::npos ? text.size() : end + 1;
        std::string piece = text.substr(pos, end - pos);
        pos = end;
        bool tooWide = mapper.TextWidth(measure, line + piece) > available;
        if ((tooWide || afterReturn) && wordWrap_) {
            if (mapper.TextWidth(measure, piece) > available) {
                line += piece;
                piece.clear();
            }
            emitLine(line);
            line.clear();
            afterReturn = false;
        }
        line += piece;
        afterReturn = !piece.empty() && piece.back() == '\r';
    }
    if (!line.empty())
        emitLine(line);
    return mapper.TextHeight(measure, source) * lineCount;
}

TPzFontMapper& PzFontMapper() {
    static TPzFontMapper mapper;
    return mapper;
}

} // namespace printengine
