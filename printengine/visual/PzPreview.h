#pragma once
// The print preview: a scrolling window that shows the current page on a
// paper image at a zoom, and tells its linked controls (navigator,
// thumbnails) about its changes.

#include "platform/widgets/Controls.h"
#include "printengine/PzTypes.h"
#include "printengine/visual/PzControls.h"

#include <QPixmap>
#include <QPointer>

#include <functional>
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

// Paints one page: the white sheet with its outline and the page's contents,
// mapped from inches to screen pixels at the zoom (96 pixels per inch at 100).
// The sheet is drawn once into a cached pixmap; the rubber band is drawn over
// it from the stored corners, so a drag repaints no picture.
class TPzPaperImage : public platform::TCustomControl {
public:
    explicit TPzPaperImage(TPzPreview* preview);

    void BeginUpdate() { ++updateCount_; }
    // At 0 the image repaints.
    void EndUpdate();
    bool GetIsUpdating() const { return updateCount_ > 0; }

    int GetZoom() const { return zoom_; }
    void SetZoom(int zoom);
    TPzSize GetPaperSizeInch() const { return paperSize_; }
    void SetPaperSizeInch(const TPzSize& size);
    int GetDrawPpi() const { return drawPpi_; }
    void SetDrawPpi(int ppi);
    TRect GetGutters() const { return gutters_; }
    void SetGutters(const TRect& gutters);
    bool GetShowContents() const { return showContents_; }
    void SetShowContents(bool value);
    // Sheet width and height in pixels at ppi and the zoom.
    TPoint GetPageExtent(int ppi) const;
    // Where the sheet lies in the image, in pixels: centred while it is smaller
    // than the image, else at the gutters.
    TRect PageRect() const;
    // A pixel of the image as inches from the sheet's corner.
    TPzPoint XYtoInch(int x, int y) const;

    // Rubber band, in image pixels.
    void DragDrawStart(int x, int y);
    void DragDrawMove(int x, int y);
    void DragDrawStop();
    bool GetDragDrawing() const { return dragDrawing_; }
    TRect GetDragRect() const { return dragRect_; }
    TPzRect GetDragDrawInchRect() const;
    TPzDragDrawing GetDragDrawShape() const { return dragShape_; }
    void SetDragDrawShape(TPzDragDrawing shape) { dragShape_ = shape; }

    // Drops the cached sheet: the page's contents changed.
    void Changed();
    void Paint(QPainter& painter) override;
    void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
    void MouseMove(platform::TShiftState shift, int x, int y) override;
    void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;

    // Draws the page's contents on the sheet (the painter maps one unit to
    // 1/ppi inch from the sheet's corner); set by the preview.
    std::function<void(QPainter& painter, int ppi)> OnDrawContents;

private:
    void RenderSheet();

    TPzPreview* preview_;
    int updateCount_ = 0;
    int zoom_ = 20;
    TPzSize paperSize_;
    int drawPpi_ = 600;
    TRect gutters_{30, 30, 30, 30};
    bool showContents_ = true;
    bool dragDrawing_ = false;
    TRect dragRect_{};
    TPzDragDrawing dragShape_ = TPzDragDrawing::pzDragRectangle;
    QPixmap sheet_;
    bool sheetValid_ = false;
};

class TPzPreview : public TPzScrollingWinControl {
public:
    explicit TPzPreview(platform::TComponent* owner);
    ~TPzPreview() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TPzPaperImage& PaperImage() const { return *paperImage_; }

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

    // ---- rubber band ----
    void DragDrawStart();
    void DragDrawCancel();
    void DragDrawZoom();
    TPzDragDrawing GetDragDrawShape() const { return paperImage_->GetDragDrawShape(); }
    void SetDragDrawShape(TPzDragDrawing shape) { paperImage_->SetDragDrawShape(shape); }

    // ---- pages (numbers from 1) ----
    void NewPage();
    void DeleteCurrentPage();
    // Back to one empty page; OnClear fires at the end.
    void Clear();
    void FirstPage();
    void PrevPage();
    void NextPage();
    void LastPage();
    // Numbers outside 1..page count, and the current number, are ignored.
    void SetCurrentPageNum(int number);
    int GetCurrentPageNum() const { return currentPage_; }
    int GetNumPages() const { return pageCount_; }

    // ---- the sheet shown ----
    void SetPaperSizeInch(const TPzSize& size);

    platform::TNotifyEvent OnClear;
    platform::TNotifyEvent OnNewPage;
    platform::TNotifyEvent OnPageChanged;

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

    // Page numbering until the page list holds the pages.
    int pageCount_ = 1;
    int currentPage_ = 1;
    TPzPaperImage* paperImage_ = nullptr;
    std::vector<platform::TComponent*> linked_;
    int updateCount_ = 0;
    int minZoom_ = 5;
    int maxZoom_ = 400;
    int zoomIncrement_ = 10;
    TPzZoomStyle zoomStyle_ = TPzZoomStyle::pzVariableZoom;
    TPzCursor cursor_ = TPzCursor::pzDefault;
    bool panning_ = false;
    QPoint panStart_;
    int panHorz_ = 0;
    int panVert_ = 0;
    QPointer<QObject> areaWatcher_;
};

// The zoom cursors, drawn: a magnifier with a plus or a minus.
QCursor PzZoomCursor(TPzCursor cursor);

} // namespace printengine
