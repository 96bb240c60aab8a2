#pragma once
// The engine's document: an ordered list of pages, each a list of recorded
// drawing objects, with what the pages share (paper size and orientation of
// new pages, margins, header and footer, the resource table, the recording
// canvas and the printer wrapper). It also prints: a range of page numbers
// becomes one job, each page drawn straight from its objects at the printer's
// resolution by the same code that draws it on screen; or a job takes its pages
// one at a time, so that a long job never holds more than one page.
//
// Page numbers count from 1, except the list indices of InsertPage and
// DeletePage, which count from 0.

#include "platform/core/Classes.h"
#include "platform/gui/Canvas.h"
#include "printengine/PzCanvas.h"
#include "printengine/PzHeaderFooter.h"
#include "printengine/PzMargins.h"
#include "printengine/PzObjects.h"
#include "printengine/PzPrinter.h"
#include "printengine/PzResources.h"
#include "printengine/PzTypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace printengine {

class TPzPageList;

class TPzPage : public platform::TObject {
public:
    explicit TPzPage(TPzPageList* pageList);
    // A page whose objects and rich text use table instead of the list's (a
    // page read from a file before its resources replace the list's).
    TPzPage(TPzPageList* pageList, TPzResourceTable* table);
    ~TPzPage() override;

    TPzBaseObjectList& Objects() { return objects_; }
    TPzPageList* PageList() const { return pageList_; }
    TPzPageRtfInfo& RtfInfo() { return *rtfInfo_; }

    TPzBaseObject* AddObject(std::unique_ptr<TPzBaseObject> object);
    // Fires OnChange also when the object is not on the page.
    void DeletePzObject(TPzBaseObject* object);
    // EListError on a page without objects.
    void DeleteLastPzObject();
    void Clear();
    int GetCount() const { return objects_.Count(); }
    TPzBaseObject* GetPzObject(int index) const { return objects_.GetObject(index); }
    // Position in the list plus 1; 0 without a list.
    int GetPageNum() const;
    TPzSize GetPageSize(TPzMeasurement measurement) const;
    TPzSize PageSize() const { return pageSize_; }
    void SetPageSize(long double width, long double height);
    std::unique_ptr<TPzBaseObject> CreatePzObject(int objectId) const;
    TPzOrientation GetOrientation() const { return orientation_; }
    // Turns the sides to match; fires OnOrientationChanged even when unchanged.
    void SetOrientation(TPzOrientation orientation);
    bool GetShowHeader() const { return showHeader_; }
    bool GetShowFooter() const { return showFooter_; }
    void SetShowHeader(bool value);
    void SetShowFooter(bool value);

    // Rich text first, then the objects in order (not-printable ones left
    // off a printer canvas), then header and footer.
    void DrawToCanvas(platform::TCanvas& canvas, int ppiX, int ppiY, bool thumbnail);
    void DrawRichText(platform::TCanvas& canvas, int ppiX, int ppiY, bool wordWrap);
    // The topmost visible object whose bounding rectangle holds the point.
    bool ObjectAtPos(long double x, long double y, TPzMeasurement measurement, TPzBaseObject*& object);

    // The page block, then each object (id and block) in drawing order.
    void SaveToStream(platform::TStream& stream) const;
    // Reads into this page, which must be new: sizes, flags, rich text and
    // objects. An object of an unknown id is skipped; resource indices the
    // table does not have read as none. Fires nothing.
    void LoadFromStream(platform::TStream& stream);

    platform::TNotifyEvent OnChange;
    platform::TNotifyEvent OnOrientationChanged;

    // Fires OnChange.
    void Changed();

private:
    friend class TPzPageList;
    TPzResourceTable* resourceTable_;
    TPzBaseObjectList objects_;
    TPzOrientation orientation_ = TPzOrientation::pzPortrait;
    TPzPageList* pageList_;
    TPzSize pageSize_{8.26L, 11.69L};
    std::unique_ptr<TPzPageRtfInfo> rtfInfo_;
    bool showFooter_ = true;
    bool showHeader_ = true;
};

using TPzPrintProgressEvent = std::function<void(platform::TObject* sender, int printed, int total)>;
using TPzBeforeLoadEvent =
    std::function<void(platform::TObject* sender, long double fileVersion, bool& loadFile)>;

class TPzPageList : public platform::TObject {
public:
    TPzPageList();
    ~TPzPageList() override;

    // Pages.
    int Count() const { return static_cast<int>(pages_.size()); }
    // Null outside 1..Count.
    TPzPage* GetPage(int number) const;
    // Replaces page number (the old one is freed); nothing outside 1..Count.
    void SetPage(int number, std::unique_ptr<TPzPage> page);
    TPzPage* AddPage() { return InsertPage(-1); }
    // Index -1 appends; any other index outside 0..Count is refused with
    // EListError before a page is made.
    TPzPage* InsertPage(int index);
    // Nothing for an index outside the list. CurrentPage stays on the page it
    // named (one lower when an earlier page goes, the new last when the last
    // goes); deleting the only page adds a fresh one.
    void DeletePage(int index);
    void ClearPages(bool noNewPage, bool clearResources);
    int GetCurrentPage() const { return currentPage_; }
    void SetCurrentPage(int number);
    // The page the canvas records into; null when there is none.
    TPzPage* CurrentPagePtr() const { return GetPage(currentPage_); }

    // Update batches: the page-count, content, margins and header/footer
    // events are held back and the first two fired once at the outermost end.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    bool GetUpdating() const { return updateCount_ > 0; }

    // Shared parts.
    TPzCanvas& Canvas() { return *canvas_; }
    TPzResourceTable& ResourceTable() { return *resourceTable_; }
    TPzHeader& Header() { return *header_; }
    TPzFooter& Footer() { return *footer_; }
    TPzPrinter& Printer() { return *printer_; }

    // The user margins; their changes reach OnMarginsChanged.
    TPzMargins& Margins() { return *margins_; }
    TPzRect GetMarginsInch() const { return margins_->GetAsInches(); }

    // Paper of new pages.
    TPzOrientation GetOrientation() const { return orientation_; }
    // Turns every page; runs even when unchanged, and a list without pages
    // keeps its page size.
    void SetOrientation(TPzOrientation orientation);
    TPzPaperSize GetPaperSize() const { return paperSize_; }
    void SetPaperSize(TPzPaperSize paperSize);
    TPzSize GetPageSize(TPzMeasurement measurement) const;
    // Width and height as given (not turned); the paper becomes Custom.
    void SetPageSize(long double width, long double height, TPzMeasurement measurement);
    void InitPaperSize();
    void UsePrinterPageSize();
    TPzPagesPerSheet GetPagesPerSheet() const { return pagesPerSheet_; }
    void SetPagesPerSheet(TPzPagesPerSheet value) { pagesPerSheet_ = value; }

    // Objects: moved to the origin chosen and put on the current page (the
    // canvas refuses to record without one; here it is EInvalidOperation too).
    TPzBaseObject* AddObject(std::unique_ptr<TPzBaseObject> object, TPzCoordsRelative relative);
    void ChangeObjectLevel(TPzBaseObject* object, TPzArrangeObject kind);
    // Every text and text box whose caption holds text.
    void FindText(const std::string& text, bool matchCase, std::vector<TPzBaseObject*>& list) const;

    // The result rectangle (inches) of the current page, overwritten by each call.
    TPzValueRect& AvailablePageRect();
    TPzValueRect& HeaderRect();
    TPzValueRect& FooterRect();

    // Printing. Page numbers outside 1..Count are left out; nothing left
    // starts no job.
    void Print();
    void PrintRange(int fromPage, int toPage);
    void PrintPages(const std::vector<int>& pages);

    // A job whose pages are drawn, printed and released as it goes: BeginPrintJob sets the
    // printer up from the first page (orientation, pages per sheet, paper) as PrintPages does and
    // begins the document; false when the printer did not start (no printer, aborted before the
    // first page). expectedPages is only for the progress event.
    bool BeginPrintJob(const TPzPage& first, int expectedPages);
    // Prints page into the open job, a new sheet (turned to the page's orientation) before
    // every page but the first; false when no job is open or it was aborted.
    bool PrintJobPage(TPzPage& page);
    // Ends the open job, which sends it; nothing when none is open.
    void EndPrintJob();
    bool InPrintJob() const;
    void PrintToFile(const std::string&) {}

    // Notifications from the parts.
    void PageChanged(platform::TObject* sender = nullptr);
    void PageCountChanged();
    void PageMarginsChanged();
    void HeaderFooterChanged();
    void DoPrintProgress(int printed, int total);
    void NeedRichEdit(platform::TObject* sender, platform::TComponent*& richEdit);

    // The page list file: the list block, the resource table, header, footer,
    // margins, then every page with its objects.
    void SaveToStream(platform::TStream& stream) const;
    // Reads the whole stream into new pages and resources first and replaces
    // the list's only when all of it was read, so a bad stream (EReadError,
    // EConvertError ...) leaves the list as it was. False, with nothing
    // changed, when OnBeforeLoad refused the file's version. Reference counts
    // are those of the objects read, whatever the file says.
    bool LoadFromStream(platform::TStream& stream);

    // May set loadFile to false to refuse a file by its version.
    TPzBeforeLoadEvent OnBeforeLoad;
    platform::TNotifyEvent OnClear;
    platform::TNotifyEvent OnHeaderFooterChanged;
    TPzNeedRichEditEvent OnNeedRichEdit;
    platform::TNotifyEvent OnNewPage;
    platform::TNotifyEvent OnOrientationChanged;
    platform::TNotifyEvent OnPageContentChanged;
    platform::TNotifyEvent OnMarginsChanged;
    platform::TNotifyEvent OnPageNumChanging;
    platform::TNotifyEvent OnPageCountChanged;
    platform::TNotifyEvent OnPageNumChanged;
    platform::TNotifyEvent OnPaperSizeChanged;
    TPzPrintProgressEvent OnPrintProgress;

private:
    friend class TPzPage;
    struct TLoaded;
    void TakeLoaded(TLoaded& loaded);
    void Fire(const platform::TNotifyEvent& event);
    void ResizePages();
    void HookPage(TPzPage& page);
    TPzRect PrinterGutters(TPzOrientation orientation) const;
    void DrawJobPage(TPzPage& page);
    void AbortPrintJob();

    std::unique_ptr<TPzResourceTable> resourceTable_;
    std::unique_ptr<TPzCanvas> canvas_;
    int currentPage_ = 0;
    std::unique_ptr<TPzFooter> footer_;
    std::unique_ptr<TPzHeader> header_;
    TPzOrientation orientation_ = TPzOrientation::pzPortrait;
    TPzPagesPerSheet pagesPerSheet_ = TPzPagesPerSheet::pzOnePage;
    TPzPaperSize paperSize_ = TPzPaperSize::A4;
    TPzSize pageSize_;
    std::unique_ptr<TPzPrinter> printer_;
    std::unique_ptr<TPzMargins> margins_;
    int updateCount_ = 0;
    std::unique_ptr<TPzValueRect> result_;
    std::vector<std::unique_ptr<TPzPage>> pages_;
    // The open job: pages printed so far and the count the progress event names.
    bool jobOpen_ = false;
    int jobPrinted_ = 0;
    int jobExpected_ = 0;
};

// The file version ("V" of the first block) of a page list stream, read from
// its position; 0 when the block has none. Raises the stream errors.
long double PzPageListFileVersion(platform::TStream& stream);

} // namespace printengine
