/*
 * Implements pages and the page list that owns them. Each page owns its recorded drawing objects
 * and its rich-text info, and draws itself in layers: rich text, then objects, then the list's
 * header and footer. Its change and orientation events reach the list through the hooks that
 * HookPage installs. The list owns the pages and the shared parts, tracks a 1-based current page,
 * and holds back notifications while an update batch is open. Printing turns page numbers into
 * pages, opens one printer job set up from the first page, and draws each page clipped at printer
 * resolution; an exception while drawing a page aborts the job.
 */
#include "printengine/PzPageList.h"

#include "platform/core/SysUtils.h"
#include "platform/gui/Rtf.h"

#include <QTextCursor>
#include <QTextDocument>
#include <QtDebug>

#include <algorithm>
#include <cctype>

namespace printengine {

using platform::Round32;
using M = TPzMeasurement;

// --- pages ----------------------------------------------------------------------

TPzPage::TPzPage(TPzPageList* pageList)
    : TPzPage(pageList, pageList ? &pageList->ResourceTable() : nullptr) {}

// The rich-text info uses the same table as the objects. Routing the object list's OnChange to
// Changed means every add, delete or reorder fires the page's OnChange, which reaches the list
// once the page is hooked.
TPzPage::TPzPage(TPzPageList* pageList, TPzResourceTable* table)
    : resourceTable_(table), pageList_(pageList), rtfInfo_(std::make_unique<TPzPageRtfInfo>(table)) {
    objects_.OnChange = [this](platform::TObject*) { Changed(); };
}

// Passing a null object tells the canvas that every object of this page is gone, as Clear does.
TPzPage::~TPzPage() {
    if (pageList_)
        pageList_->Canvas().ObjectsDropped(this, nullptr);
}

void TPzPage::Changed() {
    if (OnChange)
        OnChange(this);
}

// The raw pointer is taken before the move, because the unique_ptr is empty afterwards; ownership
// passes to objects_.
TPzBaseObject* TPzPage::AddObject(std::unique_ptr<TPzBaseObject> object) {
    TPzBaseObject* added = object.get();
    objects_.AddObject(std::move(object));
    return added;
}

// The canvas hears of the object while it still exists, since Delete frees it afterwards.
void TPzPage::DeletePzObject(TPzBaseObject* object) {
    const int index = objects_.IndexOf(object);
    if (index >= 0) {
        if (pageList_)
            pageList_->Canvas().ObjectsDropped(this, object);
        objects_.Delete(index);
    }
    Changed();
}

// Checked explicitly because Count() - 1 would be -1 on an empty page.
void TPzPage::DeleteLastPzObject() {
    if (objects_.Count() == 0)
        throw platform::EListError("List index out of bounds (-1)");
    DeletePzObject(objects_.GetObject(objects_.Count() - 1));
}

void TPzPage::Clear() {
    if (pageList_)
        pageList_->Canvas().ObjectsDropped(this, nullptr);
    objects_.Clear();
    Changed();
}

// A linear search over the list's pages. A page that is built for the list but not yet in pages_,
// such as one being loaded, gets 0.
int TPzPage::GetPageNum() const {
    if (!pageList_)
        return 0;
    for (int i = 0; i < pageList_->Count(); ++i)
        if (pageList_->pages_[static_cast<size_t>(i)].get() == this)
            return i + 1;
    return 0;
}

// pageSize_ is always held in inches.
TPzSize TPzPage::GetPageSize(M measurement) const {
    return ConvertPzSize(pageSize_, M::pzInches, measurement);
}

void TPzPage::SetPageSize(long double width, long double height) {
    pageSize_ = {width, height};
    Changed();
}

std::unique_ptr<TPzBaseObject> TPzPage::CreatePzObject(int objectId) const {
    return printengine::CreatePzObject(objectId, resourceTable_);
}

// Only the two sides are swapped. For example, 8.26 x 11.69 set to landscape becomes 11.69 x 8.26,
// and setting the same orientation again leaves the size unchanged. Changed is not called; the
// list hooks OnOrientationChanged to PageChanged instead.
void TPzPage::SetOrientation(TPzOrientation orientation) {
    const long double small = std::min(pageSize_.Width, pageSize_.Height);
    const long double large = std::max(pageSize_.Width, pageSize_.Height);
    pageSize_ = orientation == TPzOrientation::pzPortrait ? TPzSize{small, large} : TPzSize{large, small};
    orientation_ = orientation;
    if (OnOrientationChanged)
        OnOrientationChanged(this);
}

// The early return keeps a repeated value from firing a change.
void TPzPage::SetShowHeader(bool value) {
    if (showHeader_ == value)
        return;
    showHeader_ = value;
    Changed();
}

void TPzPage::SetShowFooter(bool value) {
    if (showFooter_ == value)
        return;
    showFooter_ = value;
    Changed();
}

// Nothing is drawn unless the page has a memo and memo services exist. The RTF is parsed into a
// temporary QTextDocument on every call.
void TPzPage::DrawRichText(platform::TCanvas& canvas, int ppiX, int ppiY, bool wordWrap) {
    platform::TComponent* memo = rtfInfo_->GetRichEdit();
    TPzMemoServices* services = PzMemoServices();
    if (!memo || !services)
        return;
    QTextDocument document;
    try {
        QTextCursor cursor(&document);
        platform::RtfInsert(cursor, services->GetRtfText(*memo));
    } catch (const platform::Exception& e) {
        // The page's objects still draw; only its text is missing.
        qWarning("Page %d: rich text not drawn: %s", GetPageNum(), e.what());
        return;
    }
    const TPoint offset = rtfInfo_->GetOffset();
    PzDrawRichText(canvas, document, rtfInfo_->Margins().GetAsInchRect(), offset.X, offset.Y, wordWrap, ppiX,
                   ppiY);
}

// The rich text is drawn first, so objects lie over it, and header and footer are drawn last.
// Without a list, the page number is 0, the page count is 1, and no header or footer is drawn.
void TPzPage::DrawToCanvas(platform::TCanvas& canvas, int ppiX, int ppiY, bool thumbnail) {
    DrawRichText(canvas, ppiX, ppiY, rtfInfo_->GetWordWrap());
    TPzObjectDrawData data;
    data.PageNum = GetPageNum();
    data.PpiX = ppiX;
    data.PpiY = ppiY;
    data.NumPages = pageList_ ? pageList_->Count() : 1;
    data.Thumbnail = thumbnail;
    for (int i = 0; i < objects_.Count(); ++i)
        objects_.GetObject(i)->Draw(canvas, data);
    if (!pageList_)
        return;
    // These are the user margins, even when the printer margins are in use elsewhere.
    const TPzRect margins = pageList_->GetMarginsInch();
    if (showHeader_)
        pageList_->Header().DrawToCanvas(canvas, margins, pageSize_, ppiX, ppiY, data.PageNum, data.NumPages);
    if (showFooter_)
        pageList_->Footer().DrawToCanvas(canvas, margins, pageSize_, ppiX, ppiY, data.PageNum, data.NumPages);
}

// The hit test runs at a fixed 600 ppi. For example, x = 1.5 inches becomes px 900.
bool TPzPage::ObjectAtPos(long double x, long double y, M measurement, TPzBaseObject*& object) {
    object = nullptr;
    constexpr int Ppi = 600;
    const int px = Round32(ConvertValue(x, measurement, M::pzInches) * Ppi);
    const int py = Round32(ConvertValue(y, measurement, M::pzInches) * Ppi);
    TPzObjectDrawData data;
    data.PageNum = GetPageNum();
    data.PpiX = data.PpiY = Ppi;
    data.NumPages = pageList_ ? pageList_->Count() : 1;
    for (int i = 0; i < objects_.Count(); ++i) {
        auto* visible = dynamic_cast<TPzVisibleObject*>(objects_.GetObject(i));
        if (!visible)
            continue;
        // Bounding rectangles may come with Left > Right or Top > Bottom, so they are normalised
        // first.
        const TRect r = PzRectPointsToRect(visible->BoundingRect(data));
        const int left = std::min(r.Left, r.Right), right = std::max(r.Left, r.Right);
        const int top = std::min(r.Top, r.Bottom), bottom = std::max(r.Top, r.Bottom);
        // The right and bottom edges are excluded. The loop does not stop at a hit, so the last
        // matching object, the one drawn on top, wins.
        if (px >= left && px < right && py >= top && py < bottom)
            object = visible;
    }
    return object != nullptr;
}

// --- the page list -----------------------------------------------------------------

TPzPageList::TPzPageList()
    : resourceTable_(std::make_unique<TPzResourceTable>()), canvas_(std::make_unique<TPzCanvas>(this)),
      footer_(std::make_unique<TPzFooter>()), header_(std::make_unique<TPzHeader>()),
      printer_(std::make_unique<TPzPrinter>()), margins_(std::make_unique<TPzMargins>(printer_.get())),
      result_(std::make_unique<TPzValueRect>()) {
    // margins_ was built from printer_, which is declared earlier and so already exists. These
    // hooks turn changes in the parts into the list's batched notifications.
    margins_->OnChange = [this](platform::TObject*) { PageMarginsChanged(); };
    footer_->OnChange = [this](platform::TObject*) { HeaderFooterChanged(); };
    header_->OnChange = [this](platform::TObject*) { HeaderFooterChanged(); };
    // Memo lookups of the resource table are forwarded to the list's OnNeedRichEdit.
    resourceTable_->CustomMemos().OnNeedRichEdit =
        [this](platform::TObject* sender, platform::TComponent*& memo) { NeedRichEdit(sender, memo); };
    // This fills pageSize_ from the default paper and orientation.
    InitPaperSize();
}

// Pages go first: they point into the table, and their destructors still call Canvas(), which
// exists until the members are destroyed after this body.
TPzPageList::~TPzPageList() {
    pages_.clear();
    resourceTable_.reset();
}

void TPzPageList::Fire(const platform::TNotifyEvent& event) {
    if (event)
        event(this);
}

// Current page 0 (no page) yields null here.
TPzPage* TPzPageList::GetPage(int number) const {
    if (number < 1 || number > Count())
        return nullptr;
    return pages_[static_cast<size_t>(number - 1)].get();
}

// The page is hooked before it is moved. Assigning it frees the old page, whose destructor
// notifies the canvas.
void TPzPageList::SetPage(int number, std::unique_ptr<TPzPage> page) {
    if (number < 1 || number > Count() || !page)
        return;
    HookPage(*page);
    pages_[static_cast<size_t>(number - 1)] = std::move(page);
    PageChanged();
}

void TPzPageList::HookPage(TPzPage& page) {
    page.OnChange = [this](platform::TObject* sender) { PageChanged(sender); };
    page.OnOrientationChanged = [this](platform::TObject* sender) { PageChanged(sender); };
}

// An index equal to Count() appends, just as -1 does.
TPzPage* TPzPageList::InsertPage(int index) {
    if (index != -1 && (index < 0 || index > Count()))
        throw platform::EListError("List index out of bounds (" + std::to_string(index) + ")");
    auto page = std::make_unique<TPzPage>(this);
    // Orientation comes first and the list's size then overwrites the size it turned. The page is
    // not hooked yet, so this fires nothing at the list.
    page->SetOrientation(orientation_);
    InitPaperSize();
    page->SetPageSize(pageSize_.Width, pageSize_.Height);
    HookPage(*page);
    TPzPage* added = page.get();
    if (index == -1)
        pages_.push_back(std::move(page));
    else
        pages_.insert(pages_.begin() + index, std::move(page));
    PageCountChanged();
    PageChanged();
    // Whatever the index, the last page becomes current.
    SetCurrentPage(Count());
    Fire(OnNewPage);
    return added;
}

// For example, with 5 pages and page 3 current: deleting index 1 makes 2 current; deleting index 2
// keeps 3, which now names the former page 4; with page 5 current, deleting index 4 makes 4
// current.
void TPzPageList::DeletePage(int index) {
    if (index < 0 || index >= Count())
        return;
    // Keep the current page on the page it named: one lower when it or an
    // earlier page goes, except that deleting the first page while it is
    // current leaves its successor current.
    const int number = index + 1;
    int current = currentPage_;
    if (number < current || (number == current && current == Count()))
        --current;
    pages_.erase(pages_.begin() + index);
    if (Count() == 0) {
        // Set to 0 so that InsertPage's SetCurrentPage(1) sees a change and fires the page-number
        // events.
        currentPage_ = 0;
        InsertPage(-1);
        currentPage_ = 1;
    } else {
        // The clamp lifts a current page of 0 to 1.
        currentPage_ = std::clamp(current, 1, Count());
    }
    PageCountChanged();
    PageChanged();
}

// Resources are cleared only after the pages that point into them are gone. With noNewPage the
// list stays empty with current page 0. OnClear fires after the fresh page is added.
void TPzPageList::ClearPages(bool noNewPage, bool clearResources) {
    pages_.clear();
    currentPage_ = 0;
    if (clearResources)
        resourceTable_->Clear();
    if (!noNewPage) {
        InsertPage(-1);
        currentPage_ = 1;
    }
    Fire(OnClear);
}

// The events fire only on a real change, OnPageNumChanging before the value changes and
// OnPageNumChanged after.
void TPzPageList::SetCurrentPage(int number) {
    if (number == currentPage_ || number < 1 || number > Count())
        return;
    Fire(OnPageNumChanging);
    currentPage_ = number;
    Fire(OnPageNumChanged);
}

// An unmatched EndUpdate is ignored. Margin and header/footer changes held back during the batch
// are not fired again here.
void TPzPageList::EndUpdate() {
    if (updateCount_ <= 0)
        return;
    if (--updateCount_ == 0) {
        PageCountChanged();
        PageChanged();
    }
}

// The batch suppresses each page's OnOrientationChanged. On an exception the batch is still closed
// and OnOrientationChanged still fires before the rethrow, so updateCount_ stays balanced.
void TPzPageList::SetOrientation(TPzOrientation orientation) {
    BeginUpdate();
    try {
        for (auto& page : pages_)
            page->SetOrientation(orientation);
        orientation_ = orientation;
        // The list's size is taken from the first page after it has been turned.
        if (Count() > 0)
            pageSize_ = pages_.front()->PageSize();
        else
            InitPaperSize();
    } catch (...) {
        EndUpdate();
        Fire(OnOrientationChanged);
        throw;
    }
    EndUpdate();
    Fire(OnOrientationChanged);
}

// Custom paper keeps whatever SetPageSize stored. For other paper, landscape swaps the portrait
// sizes, so w x h becomes h x w.
void TPzPageList::InitPaperSize() {
    if (paperSize_ == TPzPaperSize::Custom)
        return;
    const TPzSize size = GetPaperSizeInch(paperSize_);
    pageSize_ = orientation_ == TPzOrientation::pzLandscape ? TPzSize{size.Height, size.Width} : size;
}

// Every page gets the list's size, whatever its own orientation.
void TPzPageList::ResizePages() {
    for (auto& page : pages_)
        page->SetPageSize(pageSize_.Width, pageSize_.Height);
}

// Batched so that the per-page size changes fire one content event at the end.
void TPzPageList::SetPaperSize(TPzPaperSize paperSize) {
    if (paperSize == paperSize_)
        return;
    BeginUpdate();
    paperSize_ = paperSize;
    InitPaperSize();
    ResizePages();
    EndUpdate();
    Fire(OnPaperSizeChanged);
}

TPzSize TPzPageList::GetPageSize(M measurement) const {
    return ConvertPzSize(pageSize_, M::pzInches, measurement);
}

// Not batched: each page's SetPageSize fires a content change unless an outer batch is open.
void TPzPageList::SetPageSize(long double width, long double height, M measurement) {
    pageSize_ = ConvertPzSize({width, height}, measurement, M::pzInches);
    paperSize_ = TPzPaperSize::Custom;
    ResizePages();
    Fire(OnPaperSizeChanged);
}

// The nested batches of SetPaperSize and SetOrientation end inside this one, so the count and
// content events fire once, at this EndUpdate.
void TPzPageList::UsePrinterPageSize() {
    BeginUpdate();
    SetPaperSize(printer_->GetPaperSize());
    // Switching to Custom leaves pageSize_ alone, so the printer's dimensions are applied
    // explicitly.
    if (paperSize_ == TPzPaperSize::Custom) {
        const TPzSize paper = printer_->GetPaperDimensions(M::pzInches);
        SetPageSize(paper.Width, paper.Height, M::pzInches);
    }
    SetOrientation(printer_->Info().GetOrientation());
    EndUpdate();
}

TPzRect TPzPageList::PrinterGutters(TPzOrientation orientation) const {
    return printer_->Info().GetGuttersInch(orientation);
}

// The offsets are in inches. For example, a top margin of 1 and a header of 0.5 move a
// pzFromHeaderLine object down 1.5.
TPzBaseObject* TPzPageList::AddObject(std::unique_ptr<TPzBaseObject> object, TPzCoordsRelative relative) {
    TPzPage* page = CurrentPagePtr();
    if (!page)
        throw platform::EInvalidOperation("The page list has no current page to draw on");
    switch (relative) {
    case TPzCoordsRelative::pzFromPage:
        break;
    case TPzCoordsRelative::pzFromPrinterMargins: {
        const TPzRect gutters = PrinterGutters(orientation_);
        object->OffsetObject(gutters.Left, gutters.Top, M::pzInches);
        break;
    }
    case TPzCoordsRelative::pzFromUserMargins:
        object->OffsetObject(GetMarginsInch().Left, GetMarginsInch().Top, M::pzInches);
        break;
    case TPzCoordsRelative::pzFromHeaderLine:
        object->OffsetObject(GetMarginsInch().Left, GetMarginsInch().Top + header_->GetHeight(M::pzInches),
                             M::pzInches);
        break;
    }
    // The handler works on the current page, so arranging an object on another page finds no index
    // and does nothing.
    if (auto* visible = dynamic_cast<TPzVisibleObject*>(object.get()))
        visible->OnArrange = [this, visible](platform::TObject*, TPzArrangeObject kind) {
            ChangeObjectLevel(visible, kind);
        };
    return page->AddObject(std::move(object));
}

// A later position is drawn later, which means on top. For example, with 4 objects and index 1,
// pzForward targets 2. After Extract the count is 3, so pzToFront's target of 3 clamps to the end
// and pzBackword's -1 clamps to 0.
void TPzPageList::ChangeObjectLevel(TPzBaseObject* object, TPzArrangeObject kind) {
    TPzPage* page = CurrentPagePtr();
    if (!page)
        return;
    TPzBaseObjectList& objects = page->Objects();
    const int index = objects.IndexOf(object);
    if (index < 0)
        return;
    int target = 0;
    switch (kind) {
    case TPzArrangeObject::pzToFront:
        target = objects.Count() - 1;
        break;
    case TPzArrangeObject::pzForward:
        target = index + 1;
        break;
    case TPzArrangeObject::pzBackword:
        target = index - 1;
        break;
    case TPzArrangeObject::pzToBack:
        target = 0;
        break;
    }
    std::unique_ptr<TPzBaseObject> taken = objects.Extract(index);
    objects.InsertObject(std::clamp(target, 0, objects.Count()), std::move(taken));
    page->Changed();
}

// Case is folded byte by byte with std::tolower. An empty text matches every text object. Matches
// are appended to list, which is not cleared first.
void TPzPageList::FindText(const std::string& text, bool matchCase, std::vector<TPzBaseObject*>& list) const {
    auto fold = [matchCase](std::string s) {
        if (!matchCase)
            for (char& c : s)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    const std::string needle = fold(text);
    for (const auto& page : pages_)
        for (int i = 0; i < page->GetCount(); ++i) {
            auto* textObject = dynamic_cast<TPzBaseTextObject*>(page->GetPzObject(i));
            if (!textObject)
                continue;
            if (fold(textObject->GetCaption()).find(needle) != std::string::npos)
                list.push_back(textObject);
        }
}

// The edges are printer gutters or user margins. The header height is added to the top and the
// footer height to the bottom. The rectangle holds page coordinates: a width of 8.5 with right
// edge 1 gives a right side of 7.5.
TPzValueRect& TPzPageList::AvailablePageRect() {
    const TPzPage* page = CurrentPagePtr();
    const TPzSize size = page ? page->PageSize() : pageSize_;
    const TPzRect edges = margins_->GetUsePrinterMargins()
                              ? PrinterGutters(page ? page->GetOrientation() : orientation_)
                              : GetMarginsInch();
    result_->SetAsInchRect({edges.Left, edges.Top + header_->GetHeight(M::pzInches), size.Width - edges.Right,
                            size.Height - (footer_->GetHeight(M::pzInches) + edges.Bottom)});
    return *result_;
}

// Always the user margins, even when printer margins are in use.
TPzValueRect& TPzPageList::HeaderRect() {
    const TPzRect m = GetMarginsInch();
    const TPzPage* page = CurrentPagePtr();
    const TPzSize size = page ? page->PageSize() : pageSize_;
    result_->SetAsInchRect({m.Left, m.Top, size.Width - m.Right, m.Top + header_->GetHeight(M::pzInches)});
    return *result_;
}

TPzValueRect& TPzPageList::FooterRect() {
    const TPzRect m = GetMarginsInch();
    const TPzPage* page = CurrentPagePtr();
    const TPzSize size = page ? page->PageSize() : pageSize_;
    result_->SetAsInchRect({m.Left, size.Height - m.Bottom - footer_->GetHeight(M::pzInches),
                            size.Width - m.Right, size.Height - m.Bottom});
    return *result_;
}

// --- printing ------------------------------------------------------------------------

void TPzPageList::Print() {
    PrintRange(1, Count());
}

// Ascending when fromPage < toPage, otherwise descending. With 5 pages, (3, 1) gives 3, 2, 1 and
// (4, 100) gives 4, 5.
void TPzPageList::PrintRange(int fromPage, int toPage) {
    // Only the numbers that name pages: a range far past the end costs nothing.
    std::vector<int> pages;
    if (fromPage < toPage)
        for (int n = std::max(fromPage, 1); n <= std::min(toPage, Count()); ++n)
            pages.push_back(n);
    else
        for (int n = std::min(fromPage, Count()); n >= std::max(toPage, 1); --n)
            pages.push_back(n);
    PrintPages(pages);
}

// A duplicated number prints its page twice. When a page reports an abort, EndPrintJob is skipped;
// jobOpen_ is already false.
void TPzPageList::PrintPages(const std::vector<int>& requested) {
    std::vector<TPzPage*> pages;
    for (int number : requested)
        if (TPzPage* page = GetPage(number))
            pages.push_back(page);
    if (pages.empty() || !BeginPrintJob(*pages.front(), static_cast<int>(pages.size())))
        return;
    for (TPzPage* page : pages)
        if (!PrintJobPage(*page))
            return;
    EndPrintJob();
}

// An open job refuses a nested one. jobOpen_ is cleared before BeginDoc, so a start that fails
// leaves no job recorded.
bool TPzPageList::BeginPrintJob(const TPzPage& first, int expectedPages) {
    if (InPrintJob())
        return false;
    jobOpen_ = false;
    TPzPrinter& printer = *printer_;
    printer.SetOrientation(first.GetOrientation());
    printer.SetPagesPerSheet(pagesPerSheet_);
    printer.SetPzPaperSize_SupportCustom(paperSize_, first.PageSize());
    printer.BeginDoc();
    if (printer.GetAborted() || !printer.GetPrinting())
        return false;
    jobOpen_ = true;
    jobPrinted_ = 0;
    jobExpected_ = expectedPages;
    return true;
}

// BeginDoc already started the first sheet. Each later sheet is turned before NewPage so that it
// takes the page's orientation.
bool TPzPageList::PrintJobPage(TPzPage& page) {
    if (!InPrintJob()) {
        jobOpen_ = false;
        return false;
    }
    TPzPrinter& printer = *printer_;
    try {
        if (jobPrinted_ > 0) {
            printer.SetOrientation(page.GetOrientation());
            printer.NewPage();
        }
        DrawJobPage(page);
        DoPrintProgress(++jobPrinted_, jobExpected_);
    } catch (...) {
        // A job with a page missing is not sent.
        AbortPrintJob();
        throw;
    }
    if (printer.GetAborted()) {
        jobOpen_ = false;
        return false;
    }
    return true;
}

// The clip is in device pixels. For example, 8.5 inches at 600 ppi is 5100, and with margin
// clipping a left margin of 1 inch starts the clip at 600.
void TPzPageList::DrawJobPage(TPzPage& page) {
    TPzPrinter& printer = *printer_;
    const int ppiX = printer.Info().GetPpiX(), ppiY = printer.Info().GetPpiY();
    const TPzSize size = page.PageSize();
    TRect clip{0, 0, Round32(size.Width * ppiX), Round32(size.Height * ppiY)};
    const TPzRect m = GetMarginsInch();
    if (margins_->GetClipMargins())
        clip = {Round32(m.Left * ppiX), Round32(m.Top * ppiY), Round32((size.Width - m.Right) * ppiX),
                Round32((size.Height - m.Bottom) * ppiY)};
    platform::TCanvas& canvas = *printer.GetCanvas();
    // A region made from a path is in logical units, so it lies in page
    // coordinates under the printer's mapping.
    canvas.BeginPath();
    canvas.Rectangle(clip);
    canvas.EndPath();
    const platform::TRegion region = canvas.PathToRegion();
    canvas.SelectClipRgn(&region);
    page.DrawToCanvas(canvas, ppiX, ppiY, false);
}

void TPzPageList::EndPrintJob() {
    if (!jobOpen_)
        return;
    // Cleared first: a job the printer refused is over all the same.
    jobOpen_ = false;
    printer_->EndDoc();
}

// Used when a page failed, so the incomplete job is dropped rather than sent.
void TPzPageList::AbortPrintJob() {
    jobOpen_ = false;
    printer_->Abort();
}

// A job counts as open only while the printer is printing and not aborted.
bool TPzPageList::InPrintJob() const {
    return jobOpen_ && printer_->GetPrinting() && !printer_->GetAborted();
}

// --- notifications ----------------------------------------------------------------------

void TPzPageList::PageChanged(platform::TObject*) {
    if (!GetUpdating())
        Fire(OnPageContentChanged);
}

void TPzPageList::PageCountChanged() {
    if (!GetUpdating())
        Fire(OnPageCountChanged);
}

void TPzPageList::PageMarginsChanged() {
    if (!GetUpdating())
        Fire(OnMarginsChanged);
}

void TPzPageList::HeaderFooterChanged() {
    if (!GetUpdating())
        Fire(OnHeaderFooterChanged);
}

void TPzPageList::DoPrintProgress(int printed, int total) {
    if (OnPrintProgress)
        OnPrintProgress(this, printed, total);
}

// The memo lookups of the live and the loading resource tables both end here.
void TPzPageList::NeedRichEdit(platform::TObject* sender, platform::TComponent*& richEdit) {
    if (OnNeedRichEdit)
        OnNeedRichEdit(sender, richEdit);
}

} // namespace printengine
