// The page list file: a fixed sequence of stream blocks (value lists, 4-byte
// integers, counted byte blocks) holding the list, its shared resources,
// header, footer, margins, and every page with its objects.
//
// Reading goes into new pages and a new resource table; the list takes them
// over only when the whole stream was read, so a file that is cut short or
// lies about its counts never leaves a half-loaded list behind.

#include "printengine/PzConst.h"
#include "printengine/PzPageList.h"
#include "printengine/PzStream.h"

#include "platform/core/SysUtils.h"

#include <cmath>
#include <unordered_map>

namespace printengine {

using platform::EReadError;
using platform::TStream;
using M = TPzMeasurement;

namespace {

// The smallest a page can take in a stream: its block's byte count.
constexpr std::int64_t MinPageBytes = 4;
// ... and an object: its id and its block's byte count.
constexpr std::int64_t MinObjectBytes = 8;
// Pages smaller than the least a file holds (thousandths) would be saved as no page at all.
constexpr long double MinPageInches = 0.01L;

// A count read from the stream: never negative, and never more items than the
// rest of the stream could hold.
int CheckedCount(int count, TStream& stream, std::int64_t minBytes, const char* what) {
    if (count < 0 || count > stream.Remaining() / minBytes)
        throw EReadError("The file claims " + std::to_string(count) + " " + what + " but holds " +
                         std::to_string(stream.Remaining()) + " more bytes");
    return count;
}

TPzSize CheckedPageSize(long double width, long double height) {
    if (!(width >= MinPageInches && width <= PzMaxPageInches && height >= MinPageInches &&
          height <= PzMaxPageInches))
        throw platform::EConvertError("Invalid page size " + platform::FloatToStr(width) + " x " +
                                      platform::FloatToStr(height) + " inches");
    return {width, height};
}

TPzOrientation OrientationFromFile(int value) {
    if (value != 0 && value != 1)
        throw platform::EConvertError("Invalid orientation " + std::to_string(value));
    return static_cast<TPzOrientation>(value);
}

// --- reference counts ---------------------------------------------------------------

// Sets every item's count to the number of references the pages hold to it;
// an item nobody uses goes. Counts in a file are not trusted: a count lower
// than the real one would free a resource that other objects still draw with.
void Recount(TPzResourceList& list, const std::unordered_map<const platform::TObject*, int>& uses) {
    for (int i = list.Count() - 1; i >= 0; --i) {
        auto found = uses.find(list.Items(i));
        if (found == uses.end())
            list.Delete(i);
        else
            list.References().SetValue(i, found->second);
    }
}

void RecountReferences(TPzResourceTable& table, const std::vector<std::unique_ptr<TPzPage>>& pages) {
    std::unordered_map<const platform::TObject*, int> uses;
    auto use = [&uses](const platform::TObject* item) {
        if (item)
            ++uses[item];
    };
    for (const auto& page : pages) {
        use(page->RtfInfo().GetRichEdit());
        for (int i = 0; i < page->GetCount(); ++i) {
            TPzBaseObject* object = page->GetPzObject(i);
            if (auto* outline = dynamic_cast<TPzOutlineShape*>(object))
                use(outline->Pen());
            if (auto* solid = dynamic_cast<TPzSolidShape*>(object))
                use(solid->Brush());
            if (auto* text = dynamic_cast<TPzBaseTextObject*>(object))
                use(text->Font());
            if (auto* picture = dynamic_cast<TPzGraphicObject*>(object)) {
                // A picture of a kind this program does not read was kept as an
                // empty one, so that the later ones keep their indices: nothing to draw.
                if (picture->Graphic() && picture->Graphic()->Empty())
                    picture->SetStoredGraphic(nullptr);
                use(picture->Graphic());
            }
        }
    }
    Recount(table.Brushes(), uses);
    Recount(table.Fonts(), uses);
    Recount(table.Pens(), uses);
    Recount(table.Graphics(), uses);
    Recount(table.CustomMemos(), uses);
}

// Everything of a band read from a stream; none of it can fail.
void TakeBand(TPzHeaderFooter& band, TPzHeaderFooter& read) {
    band.Assign(read);
    band.SetVisible(read.GetVisible());
    band.SetShowLine(read.GetShowLine());
    band.SetHeight(M::pzInches, read.Height().GetAsInches());
    platform::TPen& pen = band.Pen();
    pen.SetColor(read.Pen().GetColor());
    pen.SetStyle(read.Pen().GetStyle());
    pen.SetWidth(read.Pen().GetWidth());
}

} // namespace

// --- pages ----------------------------------------------------------------------------

void TPzPage::SaveToStream(TStream& stream) const {
    TPzValueList list;
    rtfInfo_->SaveToValueList(list);
    list.WriteIntValue("O", static_cast<int>(orientation_));
    list.WriteExtValue("PW", pageSize_.Width);
    list.WriteExtValue("PH", pageSize_.Height);
    list.WriteIntValue("NO", objects_.Count());
    if (!showHeader_)
        list.WriteBoolValue("SH", false);
    if (!showFooter_)
        list.WriteBoolValue("SF", false);
    list.SaveToStream(stream);
    for (int i = 0; i < objects_.Count(); ++i)
        objects_.GetObject(i)->SaveToStream(stream);
}

void TPzPage::LoadFromStream(TStream& stream) {
    TPzValueList list;
    list.LoadFromStream(stream);
    const TPzOrientation orientation = OrientationFromFile(list.ReadIntValue("O", 0));
    const TPzSize size = CheckedPageSize(list.ReadExtValue("PW", 8.26L), list.ReadExtValue("PH", 11.69L));
    const int count = CheckedCount(list.ReadIntValue("NO", 0), stream, MinObjectBytes, "objects on a page");
    const bool showHeader = list.ReadBoolValue("SH", true);
    const bool showFooter = list.ReadBoolValue("SF", true);

    TPzReader reader(stream);
    for (int i = 0; i < count; ++i) {
        const int id = reader.ReadInteger();
        std::unique_ptr<TPzBaseObject> object = CreatePzObject(id);
        if (!object) {
            // An object of a kind this program does not know: its block is skipped.
            TPzValueList skipped;
            skipped.LoadFromStream(stream);
            continue;
        }
        object->LoadFromStream(stream);
        objects_.AddObject(std::move(object));
    }

    // The page's reference to its memo is counted when the whole list has been read.
    rtfInfo_->LoadFromValueList(list);
    orientation_ = orientation;
    pageSize_ = size;
    showHeader_ = showHeader;
    showFooter_ = showFooter;
}

// --- the list --------------------------------------------------------------------------

void TPzPageList::SaveToStream(TStream& stream) const {
    TPzValueList list;
    list.WriteExtValue("V", PzVersion);
    list.WriteIntValue("O", static_cast<int>(orientation_));
    list.WriteStringValue("PS", PaperSizeToStr(paperSize_));
    list.WriteExtValue("PW", pageSize_.Width);
    list.WriteExtValue("PH", pageSize_.Height);
    list.WriteIntValue("NP", Count());
    list.SaveToStream(stream);
    resourceTable_->SaveToStream(stream);
    header_->SaveToStream(stream);
    footer_->SaveToStream(stream);
    margins_->SaveToStream(stream);
    for (const auto& page : pages_)
        page->SaveToStream(stream);
}

// Everything a stream holds, read and checked, before the list takes it over.
// The pages go before the table they point into.
struct TPzPageList::TLoaded {
    TPzOrientation Orientation = TPzOrientation::pzPortrait;
    TPzPaperSize PaperSize = TPzPaperSize::A4;
    TPzSize PageSize;
    std::unique_ptr<TPzResourceTable> Table;
    TPzHeader Header;
    TPzFooter Footer;
    TPzRect Margins;
    bool ClipMargins = false;
    TPzPen MarginPen;
    std::vector<std::unique_ptr<TPzPage>> Pages;
};

bool TPzPageList::LoadFromStream(TStream& stream) {
    TPzValueList head;
    head.LoadFromStream(stream);
    const long double version = head.ReadExtValue("V", 0);
    bool loadFile = true;
    if (OnBeforeLoad)
        OnBeforeLoad(this, version, loadFile);
    if (!loadFile)
        return false;

    TLoaded loaded;
    loaded.Orientation = OrientationFromFile(head.ReadIntValue("O", 0));
    loaded.PaperSize = StrToPaperSize(head.ReadStringValue("PS", "A4"));
    loaded.PageSize = CheckedPageSize(head.ReadExtValue("PW", 8.26L), head.ReadExtValue("PH", 11.69L));
    const int pageCount = CheckedCount(head.ReadIntValue("NP", 0), stream, MinPageBytes, "pages");

    loaded.Table = std::make_unique<TPzResourceTable>();
    loaded.Table->CustomMemos().OnNeedRichEdit =
        [this](platform::TObject* sender, platform::TComponent*& memo) { NeedRichEdit(sender, memo); };
    loaded.Table->Graphics().SetCompareGraphics(resourceTable_->Graphics().GetCompareGraphics());
    loaded.Table->LoadFromStream(stream);
    loaded.Header.LoadFromStream(stream);
    loaded.Footer.LoadFromStream(stream);
    {
        TPzMargins margins(nullptr);
        margins.LoadFromStream(stream);
        loaded.Margins = PzCheckedInches(margins.GetAsInches(), "MV", PzMaxPageInches);
        loaded.ClipMargins = margins.GetClipMargins();
        loaded.MarginPen.Assign(*margins.GetPen());
    }
    for (int i = 0; i < pageCount; ++i) {
        auto page = std::make_unique<TPzPage>(this, loaded.Table.get());
        page->LoadFromStream(stream);
        loaded.Pages.push_back(std::move(page));
    }
    RecountReferences(*loaded.Table, loaded.Pages);
    TakeLoaded(loaded);
    return true;
}

void TPzPageList::TakeLoaded(TLoaded& loaded) {
    BeginUpdate();
    // The old pages go while the table they point into is still there.
    pages_.clear();
    currentPage_ = 0;
    std::swap(resourceTable_, loaded.Table);
    // As when the pages are cleared by hand.
    Fire(OnClear);
    pages_ = std::move(loaded.Pages);
    for (auto& page : pages_) {
        HookPage(*page);
        for (int i = 0; i < page->GetCount(); ++i)
            if (auto* visible = dynamic_cast<TPzVisibleObject*>(page->GetPzObject(i)))
                visible->OnArrange = [this, visible](platform::TObject*, TPzArrangeObject kind) {
                    ChangeObjectLevel(visible, kind);
                };
    }
    orientation_ = loaded.Orientation;
    paperSize_ = loaded.PaperSize;
    pageSize_ = loaded.PageSize;
    TakeBand(*header_, loaded.Header);
    TakeBand(*footer_, loaded.Footer);
    margins_->SetAsInches(loaded.Margins);
    margins_->SetClipMargins(loaded.ClipMargins);
    platform::TPen& pen = *margins_->GetPen();
    pen.SetColor(loaded.MarginPen.GetColor());
    pen.SetStyle(loaded.MarginPen.GetStyle());
    pen.SetWidth(loaded.MarginPen.GetWidth());
    // A list always shows a page; a file of none gives one empty page.
    if (pages_.empty())
        InsertPage(-1);
    currentPage_ = 0;
    EndUpdate();
    SetCurrentPage(1);
    HeaderFooterChanged();
    PageMarginsChanged();
}

long double PzPageListFileVersion(TStream& stream) {
    TPzValueList head;
    head.LoadFromStream(stream);
    return head.ReadExtValue("V", 0);
}

} // namespace printengine
