#pragma once
// The print preview: a scrolling window that shows the current page on a
// paper image at a zoom, and tells its linked controls (navigator,
// thumbnails) about its changes.

#include "platform/core/StringList.h"
#include "platform/widgets/Controls.h"
#include "printengine/PzMargins.h"
#include "printengine/PzPageList.h"
#include "printengine/PzTypes.h"
#include "printengine/visual/PzControls.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPointer>

class QMimeData;

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace printengine {

// Notifications from the preview to its linked controls. They go out
// synchronously, and never while the preview is inside an update batch.
enum TPzPreviewMessage : int {
    PZ_PAGESPERSHEETCHANGED = 7034,
    PZ_HEADERFOOTERCHANGED = 7035,
    PZ_ORIENTATIONCHANGED = 7036,
    PZ_PREVIEWUPDATED = 7037,
    PZ_PAGECONTENTCHANGED = 7038,
    PZ_NUMPAGESCHANGED = 7039,
    PZ_ZOOMCHANGED = 7041,
    PZ_PRINTERCHANGED = 7042,
    PZ_BEGINUPDATE = 7043,
    PZ_ENDUPDATE = 7044,
    PZ_PAPERSIZECHANGED = 7045,
    PZ_PAGENUMCHANGED = 7047
};

// A control linked to a preview (AddAssociatedComponent) that wants its
// notifications derives from this too.
class IPzPreviewListener {
public:
    virtual ~IPzPreviewListener() = default;
    virtual void PreviewMessage(int message) = 0;
};

class TPzPreview;
class TPzPaperDragFilter;

// Where a drag is over a target.
enum class TDragState { dsDragEnter, dsDragLeave, dsDragMove };

// What is being dragged: the widget the drag started from (null when it comes
// from another program) and the data it carries.
struct TPzDragSource {
    QObject* Source = nullptr;
    const QMimeData* Data = nullptr;
};

// x and y in pixels of the control; accept starts true.
using TPzDragOverEvent = std::function<void(platform::TObject* sender, const TPzDragSource& source, int x,
                                            int y, TDragState state, bool& accept)>;
using TPzDragDropEvent =
    std::function<void(platform::TObject* sender, const TPzDragSource& source, int x, int y)>;
// x and y on the page in inches from the sheet's corner.
using TPzPageDragOverEvent =
    std::function<void(platform::TObject* sender, const TPzDragSource& source, long double x, long double y,
                       TDragState state, bool& accept)>;
using TPzPageDragDropEvent =
    std::function<void(platform::TObject* sender, const TPzDragSource& source, long double x, long double y)>;
// The header's or footer's rectangle on the new page (inches) and the canvas to draw it with.
using TPzDrawHeaderFooterEvent =
    std::function<void(platform::TObject* sender, TPzValueRect& rect, TPzCanvas& canvas)>;

// Paints one page: the white sheet with its outline and the page's contents,
// mapped from inches to screen pixels at the zoom (96 pixels per inch at 100).
// The sheet is drawn once into a cached pixmap; the rubber band is drawn over
// it from the stored corners, so a drag repaints no picture.
class TPzPaperImage : public platform::TCustomControl {
public:
    explicit TPzPaperImage(TPzPreview* preview);
    ~TPzPaperImage() override;

    void BeginUpdate() { ++updateCount_; }
    // At 0 the image repaints.
    void EndUpdate();
    bool GetIsUpdating() const { return updateCount_ > 0; }

    int GetZoom() const { return zoom_; }
    void SetZoom(int zoom);
    TPzSize GetPaperSizeInch() const { return paperSize_; }
    void SetPaperSizeInch(const TPzSize& size);
    TPzPage* GetPage() const { return page_; }
    // Not owned; null draws none.
    void SetMargins(TPzMargins* margins);
    void SetShadow(TPzShadow* shadow);
    void SetGrid(TPzPageGrid* grid);
    // Shows page and takes its size; null keeps the size.
    void SetPage(TPzPage* page);
    int GetDrawPpi() const { return drawPpi_; }
    void SetDrawPpi(int ppi);
    TRect GetGutters() const { return gutters_; }
    void SetGutters(const TRect& gutters);
    bool GetShowContents() const { return showContents_; }
    void SetShowContents(bool value);
    // Passed on to the page's drawing: true while a thumbnail draws it.
    bool GetDrawingFlag() const { return drawingFlag_; }
    void SetDrawingFlag(bool value);
    // Whether drags over the image reach OnDragOver and the preview's page
    // events (true unless turned off).
    bool GetDropTarget() const { return dropTarget_; }
    void SetDropTarget(bool value);
    // The sheet with the page's contents at the zoom, drawn when needed: for
    // a descendant that paints the page its own way (a thumbnail).
    const QPixmap& SheetPixmap();
    // Sheet width and height in pixels at ppi and the zoom.
    TPoint GetPageExtent(int ppi) const;
    // Where the sheet lies in the image, in pixels: centred while it is smaller
    // than the image, else at the gutters.
    TRect PageRect() const;
    // A pixel of the image as inches from the sheet's corner.
    TPzPoint XYtoInch(int x, int y) const;
    void XYtoInchValuePoint(int x, int y, TPzValuePoint& point) const;
    // The last mouse position over the image, inches from the sheet's corner.
    const TPzValuePoint& GetMousePosition() const { return mousePosition_; }
    // Where the mouse cursor is now, in the image's pixels.
    TPoint CalcCursorPos() const;

    // Rubber band, in image pixels.
    void DragDrawStart(int x, int y);
    void DragDrawMove(int x, int y);
    void DragDrawStop();
    bool GetDragDrawing() const { return dragDrawing_; }
    TRect GetDragRect() const { return dragRect_; }
    TPzRect GetDragDrawInchRect() const;
    TPzDragDrawing GetDragDrawShape() const { return dragShape_; }
    void SetDragDrawShape(TPzDragDrawing shape) { dragShape_ = shape; }

    // Drops the cached sheet: the page's contents changed. What was drawn on
    // the scratch canvas goes with it.
    void Changed();
    // A canvas over the image in its pixels, brush clear, for marks on the
    // screen only; what it draws shows from the next paint until the sheet
    // changes. Valid until the image next paints.
    platform::TCanvas& ScratchCanvas();
    void Paint(QPainter& painter) override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;

    // Drags over the image, before the preview's page events; pixels of the image.
    TPzDragOverEvent OnDragOver;
    TPzDragDropEvent OnDragDrop;
    // The last drag position on the page, inches.
    TPzPoint GetDropPosition() const { return dropPosition_; }

protected:
    // In a painter whose logical unit is 1/ppi inch with the sheet's corner
    // at (0, 0): the sheet in white with its outline, or only the outline.
    void DrawPaper(QPainter& painter, int ppi, bool outline) const;
    // Clips the painter to the sheet, in the same logical units.
    void ClipPaper(QPainter& painter, int ppi) const;
    // The rubber band, kept one pixel inside the sheet's outline; image pixels.
    void DrawDragOutline(QPainter& painter) const;
    // The sheet with its contents at rect (image pixels), and its outline.
    void PaintSheet(QPainter& painter, const TRect& rect);
    // Maps the painter so that one unit is 1/ppi inch from the sheet's corner
    // at rect; false (and nothing changed) for a sheet without extent.
    bool MapToSheet(QPainter& painter, const TRect& rect, int ppi) const;

private:
    friend class TPzPreview;
    friend class TPzPaperDragFilter;
    QPointer<QObject> dragFilter_; // on the widget; goes with this object
    void RenderSheet();
    void EndScratch();
    // Whether anyone is told about drags over the image.
    bool Listens() const;
    // A drag entering, moving over or leaving the image; true when accepted.
    bool DragOver(const TPzDragSource& source, int x, int y, TDragState state);
    void DragDrop(const TPzDragSource& source, int x, int y);

    TPzPreview* preview_;
    TPzPage* page_ = nullptr;
    TPzMargins* margins_ = nullptr;
    TPzShadow* shadow_ = nullptr;
    TPzPageGrid* grid_ = nullptr;
    int updateCount_ = 0;
    int zoom_ = 20;
    TPzSize paperSize_;
    int drawPpi_ = 600;
    TRect gutters_{30, 30, 30, 30};
    bool showContents_ = true;
    bool drawingFlag_ = false;
    bool dropTarget_ = true;
    bool dragDrawing_ = false;
    TRect dragRect_{};
    TPzDragDrawing dragShape_ = TPzDragDrawing::pzDragRectangle;
    QPixmap sheet_;
    bool sheetValid_ = false;
    QImage scratch_;
    std::unique_ptr<QPainter> scratchPainter_;
    std::unique_ptr<platform::TCanvas> scratchCanvas_;
    TPzPoint dropPosition_;
    TPzValuePoint mousePosition_;
};

class TPzPreview : public TPzScrollingPageControl {
public:
    explicit TPzPreview(platform::TComponent* owner);
    ~TPzPreview() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TPzPaperImage& PaperImage() const { return *paperImage_; }
    // After the owner has set the events: the new-page events for the first page.
    void Loaded();

    // ---- update batches and notifications ----
    // The outermost pair sends PZ_BEGINUPDATE and PZ_ENDUPDATE.
    void BeginUpdate();
    void EndUpdate();
    bool GetIsUpdating() const;
    // Sends message to every linked control that has a parent, unless updating.
    void MessageToControls(int message);
    void AddAssociatedComponent(platform::TComponent* component);
    void RemoveAssociatedComponent(platform::TComponent* component);

    // ---- view ----
    int GetZoom() const { return paperImage_->GetZoom(); }
    // Clamped to MinZoom..MaxZoom; the view stays at the same relative place.
    void SetZoom(int value);
    void ZoomIn();
    void ZoomOut();
    void FitWidth();
    void FitHeight();
    void FitWholePage();
    // Zooms so that the area (client pixels) fills the window, centred on it.
    void ZoomToArea(const TRect& area);
    int GetMinZoom() const { return minZoom_; }
    void SetMinZoom(int value);
    int GetMaxZoom() const { return maxZoom_; }
    void SetMaxZoom(int value);
    int GetZoomIncrement() const { return zoomIncrement_; }
    void SetZoomIncrement(int value) { zoomIncrement_ = value; }
    TPzZoomStyle GetZoomStyle() const { return zoomStyle_; }
    void SetZoomStyle(TPzZoomStyle value) { zoomStyle_ = value; }
    int GetGutter() const { return paperImage_->GetGutters().Left; }
    void SetGutter(int value);
    // Scroll positions in percent of the scrollable part of each range.
    void ScrollToPosition(long double horzPercent, long double vertPercent);
    void CenterOnClick(int x, int y);
    void UpdateScrollBars();
    void SetCursor(TPzCursor cursor);
    TPzCursor GetCursor() const { return cursor_; }
    void StartPanning();
    void StopPanning();
    bool GetPanning() const { return panning_; }

    // ---- objects on the current page ----
    // The topmost visible object at the position, or null.
    TPzVisibleObject* PzObjectAtPos(long double x, long double y, TPzMeasurement measurement) const;
    // The object's rectangle in client pixels; empty for null.
    TRect PzObjectRect(TPzVisibleObject* object);
    TPzVisibleObject* GetSelectedPzObject() const { return selected_; }
    void SelectPzObject(TPzVisibleObject* object);
    void DeleteSelectedPzObject();
    // Moves the selected object with the mouse, from the last page position.
    void DragPzObjectStart(TPzVisibleObject* object);
    void DragPzObjectEnd();

    // ---- layout queries ----
    // The current page less margins, header and footer (inches); overwritten by the next query.
    TPzValueRect& GetAvailablePageRect() const { return pageList_->AvailablePageRect(); }
    long double GetAvailablePageWidth(TPzMeasurement measurement) const;
    long double GetAvailablePageHeight(TPzMeasurement measurement) const;
    TPzRect GetAvailablePagePzRect(TPzMeasurement measurement) const;
    TPzValueRect& HeaderRect() const { return pageList_->HeaderRect(); }
    TPzValueRect& FooterRect() const { return pageList_->FooterRect(); }
    TPzResourceTable& GetResourceTable() const { return pageList_->ResourceTable(); }
    TPzHeader& GetHeader() const { return pageList_->Header(); }
    TPzMargins& GetMargins() const { return pageList_->Margins(); }
    TPzShadow& GetShadow() const { return *shadow_; }
    TPzPageGrid& GetPageGrid() const { return *grid_; }
    TPzFooter& GetFooter() const { return pageList_->Footer(); }
    // Published forms of the parts: reading gives the preview's own object,
    // setting assigns into it (EConvertError for none).
    TPzHeader* GetHeaderObject() const { return &GetHeader(); }
    void SetHeader(TPzHeader* header);
    TPzFooter* GetFooterObject() const { return &GetFooter(); }
    void SetFooter(TPzFooter* footer);
    TPzMargins* GetMarginsObject() const { return &GetMargins(); }
    void SetMargins(TPzMargins* margins);
    TPzShadow* GetShadowObject() const { return shadow_.get(); }
    void SetShadow(TPzShadow* shadow);
    TPzPageGrid* GetPageGridObject() const { return grid_.get(); }
    // Style, pen and spacing.
    void SetPageGrid(TPzPageGrid* grid);
    TPzPrinter* GetPzPrinterObject() const { return &GetPzPrinter(); }
    // The printer wrapper belongs to the page list: setting it changes nothing.
    void SetPzPrinter(TPzPrinter*) {}
    // Copies nothing: a preview's pages and settings are its own.
    void Assign(const platform::TPersistent& source) override;
    // The paper image's canvas, brush clear, for marks on the screen only.
    platform::TCanvas& GetScratchCanvas() const { return paperImage_->ScratchCanvas(); }
    // The four margins in whole twips and the margin and printer-margin pens
    // ("720,720,720,720,\"12632256,1,2,4\",\"12632256,1,2,4\""). Setting reads the
    // margins from the first four items and the pens when there are six;
    // EConvertError, nothing changed, for anything else.
    std::string GetMarginValues() const;
    void SetMarginValues(const std::string& text);
    // A header or footer text with {DATE}, {TIME}, {PAGE} and {NUMPAGES} filled in.
    std::string Tokenize(const std::string& text, int pageNum) const;
    // The engine-wide date and time patterns of the tokens.
    static std::string GetDateFormat();
    static void SetDateFormat(const std::string& pattern);
    static std::string GetTimeFormat();
    static void SetTimeFormat(const std::string& pattern);
    // The names of all paper sizes in their order.
    static void PaperSizes(platform::TStrings& strings);

    // ---- rubber band ----
    void DragDrawStart();
    void DragDrawCancel();
    void DragDrawZoom();
    // Ends the band and, unless its corners coincide, records a line, ellipse or
    // rectangle (by the shape) through Canvas in inches from the sheet's corner.
    void DragDrawToCanvas();
    TPzDragDrawing GetDragDrawShape() const { return paperImage_->GetDragDrawShape(); }
    void SetDragDrawShape(TPzDragDrawing shape) { paperImage_->SetDragDrawShape(shape); }

    // ---- pages (numbers from 1) ----
    TPzPageList& PageList() const { return *pageList_; }
    // The recording canvas: it draws into the current page.
    TPzCanvas& Canvas() const { return pageList_->Canvas(); }
    TPzPrinter& GetPzPrinter() const { return pageList_->Printer(); }
    void NewPage();
    // Index from 0.
    void InsertPage(int index);
    void DeletePage(int index);
    void DeleteCurrentPage();
    // Back to one empty page and an empty resource table; OnClear fires at the end.
    void Clear();
    void FirstPage();
    void PrevPage();
    void NextPage();
    void LastPage();
    // Numbers outside 1..page count, and the current number, are ignored.
    void SetCurrentPageNum(int number);
    int GetCurrentPageNum() const { return pageList_->GetCurrentPage(); }
    int GetNumPages() const { return pageList_->Count(); }
    TPzPage* GetCurrentPage() const { return pageList_->CurrentPagePtr(); }
    // Null outside 1..page count.
    TPzPage* GetPage(int number) const { return pageList_->GetPage(number); }

    // ---- paper ----
    TPzPaperSize GetPaperSize() const { return pageList_->GetPaperSize(); }
    void SetPaperSize(TPzPaperSize paperSize);
    // Every page gets this size; the paper becomes Custom.
    void SetCustomPageSize(long double width, long double height, TPzMeasurement measurement);
    TPzOrientation GetOrientation() const { return pageList_->GetOrientation(); }
    void SetOrientation(TPzOrientation orientation);
    TPzPagesPerSheet GetPagesPerSheet() const { return pageList_->GetPagesPerSheet(); }
    void SetPagesPerSheet(TPzPagesPerSheet value);
    TPzSize GetPageSize(TPzMeasurement measurement) const { return pageList_->GetPageSize(measurement); }
    // The current page's.
    long double GetPageWidth(TPzMeasurement measurement) const;
    long double GetPageHeight(TPzMeasurement measurement) const;
    void UsePrinterPageSize();

    // ---- printing ----
    void Print();
    // Descending when from > to.
    void PrintRange(int from, int to);
    void PrintCurrentPage();
    // Writes every page as one PDF file, sheet by sheet in each page's size and
    // orientation, objects that are not printable left off; false (with a
    // message) when the file could not be written, the old file staying as it was.
    bool PrintToFile(const std::string& fileName);

    // ---- files ----
    // The page list file; false (with a message) when it could not be written
    // or read, the old file or pages staying as they were. A load that
    // BeforeLoad refused is false too, without a message.
    bool SaveToFile(const std::string& fileName);
    bool LoadFromFile(const std::string& fileName);
    // The same on a stream, from its position; errors are raised.
    void SaveToStream(platform::TStream& stream);
    bool LoadFromStream(platform::TStream& stream);
    // The version a page list file was written with; 0 when it names none or
    // cannot be read.
    static long double GetFileVersion(const std::string& fileName);

    // ---- drags ----
    // Fire OnDragOver and OnDragDrop with the preview as sender; drags over the
    // sheet come as OnPageDragOver and OnPageDragDrop instead.
    void DoDragOver(const TPzDragSource& source, int x, int y, TDragState state, bool& accept);
    void DoDragDrop(const TPzDragSource& source, int x, int y);

    // ---- the sheet shown ----
    // Shows a sheet of this size (inches) until the current page sets its own.
    void SetPaperSizeInch(const TPzSize& size);

    std::function<void(platform::TObject*, platform::TMouseButton, platform::TShiftState, long double,
                       long double, TPzVisibleObject*)>
        OnObjectMouseDown;
    platform::TNotifyEvent OnMouseEnter;
    // Also ends panning.
    platform::TNotifyEvent OnMouseLeave;
    platform::TNotifyEvent OnClear;
    platform::TNotifyEvent OnNewPage;
    platform::TNotifyEvent OnPageChanged;
    platform::TNotifyEvent OnOrientationChanged;
    platform::TNotifyEvent BeforePrint;
    platform::TNotifyEvent AfterPrint;
    platform::TNotifyEvent OnAbortPrint;
    TPzPrintProgressEvent OnPrintProgress;
    // Asked with the file's version before a page list file is read; may refuse it.
    TPzBeforeLoadEvent BeforeLoad;
    // May hand the resource table a rich-text control of the program's own.
    TPzNeedRichEditEvent OnNeedRichEdit;
    // After OnNewPage, each page's header and footer rectangle with Canvas.
    TPzDrawHeaderFooterEvent OnDrawHeader;
    TPzDrawHeaderFooterEvent OnDrawFooter;
    TPzDragOverEvent OnDragOver;
    TPzDragDropEvent OnDragDrop;
    TPzPageDragOverEvent OnPageDragOver;
    TPzPageDragDropEvent OnPageDragDrop;

    void KeyDown(int& key, platform::TShiftState shift) override;
    void Resize() override;
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

    // Page positions in inches from the sheet's corner.
    std::function<void(platform::TObject*, platform::TMouseButton, platform::TShiftState, long double,
                       long double)>
        OnPageMouseDown;
    std::function<void(platform::TObject*, platform::TShiftState, long double, long double)> OnPageMouseMove;
    std::function<void(platform::TObject*, platform::TMouseButton, platform::TShiftState, long double,
                       long double)>
        OnPageMouseUp;

private:
    friend class TPzPaperImage;
    void PaperMouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y);
    void PaperMouseMove(platform::TShiftState shift, int x, int y);
    void PaperMouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y);
    QPoint CursorPos() const;
    void FitPaperImage();

    void HookPageList();
    void FireNewPage();
    // The paper image shows the current page again.
    void ShowCurrentPage();

    // Draws the selection and a dragged object's frame over the sheet.
    void PaintOverlay(QPainter& painter);

    std::unique_ptr<TPzPageList> pageList_;
    std::unique_ptr<TPzShadow> shadow_;
    std::unique_ptr<TPzPageGrid> grid_;
    TPzVisibleObject* selected_ = nullptr;
    bool draggingObject_ = false;
    TPzPoint dragOrigin_;
    TPzPoint lastPagePos_;
    QPoint mouseDown_;
    TRect dragFrame_{};
    TPzPaperImage* paperImage_ = nullptr;
    std::vector<platform::TComponent*> linked_;
    int minZoom_ = 5;
    int maxZoom_ = 400;
    int zoomIncrement_ = 10;
    TPzZoomStyle zoomStyle_ = TPzZoomStyle::pzVariableZoom;
    TPzCursor cursor_ = TPzCursor::pzDefault;
    bool panning_ = false;
    QPoint panStart_;
    int panHorz_ = 0;
    int panVert_ = 0;
};

// The zoom cursors, drawn: a magnifier with a plus or a minus.
QCursor PzZoomCursor(TPzCursor cursor);

} // namespace printengine
