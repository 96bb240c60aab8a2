// Pages of cards: the card stock as the layout's template, one page drawn into
// the preview, the print jobs behind "PRINT NOW", "Current Page" and "Test
// Page", the busy state and the page shown in the preview.
#include "app/XCM_MainFormUnit.h"

#include "DebugLibrary/KtDebug.h"
#include "app/ScopeGuards.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/Canvas.h"
#include "platform/widgets/Forms.h"
#include "printengine/PzFuncs.h"
#include "printengine/visual/PzLabelPrinter.h"

#include <QApplication>
#include <QPainter>
#include <cstdio>

using namespace platform;
using printengine::TPzMeasurement;

namespace {

// The recording canvas of the page list as what a card is drawn on.
class TPzCanvasCardSink : public app::TCardSink {
public:
    explicit TPzCanvasCardSink(printengine::TPzCanvas& canvas) : canvas_(canvas) {}
    TPen& Pen() override { return canvas_.Pen(); }
    TBrush& Brush() override { return canvas_.Brush(); }
    void Rectangle(long double x1, long double y1, long double x2, long double y2) override {
        canvas_.Rectangle(x1, y1, x2, y2, TPzMeasurement::pzUnits);
    }
    void Line(long double x1, long double y1, long double x2, long double y2) override {
        canvas_.Line(x1, y1, x2, y2, TPzMeasurement::pzUnits);
    }
    void StretchDraw(long double x1, long double y1, long double x2, long double y2,
                     const TGraphic& picture) override {
        canvas_.StretchDraw(x1, y1, x2, y2, picture, TPzMeasurement::pzUnits);
    }
    void RotateOut(long double x, long double y, const std::string& text) override {
        canvas_.RotateOut(x, y, 0, text, TPzMeasurement::pzUnits);
    }

private:
    printengine::TPzCanvas& canvas_;
};

void Log(const std::string& text) {
    if (KtDebug::IsEnabled())
        debugout() << text;
}

const char* const NoCardsText = "The card stock holds no cards: nothing to preview or print.";

} // namespace

bool TXCM_MainForm::CardStockHasCards() const {
    return Trunc(ZQSpinEditCountH->GetValue()) > 0 && Trunc(ZQSpinEditCountV->GetValue()) > 0;
}

void TXCM_MainForm::SetUpPages() {
    PzPreview->AfterPrint = [this](TObject*) { jobSent_ = true; };
    PzLabelPrinter = new printengine::TPzLabelPrinter(this);
    PzLabelPrinter->SetName("PzLabelPrinter");
    PzLabelPrinter->SetPreview(PzPreview);
    PzLabelPrinter->OnDrawLabel = [this](TObject* sender, int labelNum, printengine::TPzValueRect& rect,
                                         printengine::TPzCanvas& canvas) {
        PzLabelPrinterDrawLabel(sender, labelNum, rect, canvas);
    };
    PzPreview->Loaded();
    SetCardStockDetails();
    ShowPreviewPage();
}

void TXCM_MainForm::ShowPreviewPage() {
    if (printengine::TPzPage* page = PageList().CurrentPagePtr())
        PzPreview->PaperImage().SetPage(page);
    PzPreview->PaperImage().Changed();
    PzPreview->PaperImage().Widget()->update();
}

void TXCM_MainForm::SetCardStockDetails() {
    using printengine::TPzPaperSize;
    Log("ATTN: in SetCardStockDetails");
    const auto u = static_cast<TPzMeasurement>(std::clamp(ComboBoxUnits->GetItemIndex(), 0, 5));
    auto info = std::make_unique<printengine::TPzLabelTemplateInfo>();
    info->SetTemplateName("MyCustom");
    info->SetCornerRadius(u, ZQSpinEditCornerRadius->GetValue());
    info->SetLabelHeight(u, ZQSpinEditLabelHeight->GetValue());
    info->LabelShape =
        static_cast<printengine::TPzLabelShape>(std::clamp(ComboBoxLabelShape->GetItemIndex(), 0, 2));
    info->SetLabelSpacingHorz(u, ZQSpinEditSpaceH->GetValue());
    info->SetLabelSpacingVert(u, ZQSpinEditSpaceV->GetValue());
    info->SetLabelWidth(u, ZQSpinEditLabelWidth->GetValue());
    // Set through a count of 1 first, since 0 leaves a count as it was.
    const int across = static_cast<int>(Trunc(ZQSpinEditCountH->GetValue()));
    const int down = static_cast<int>(Trunc(ZQSpinEditCountV->GetValue()));
    info->SetNumLabelsHorz(across == 0 ? -1 : across);
    info->SetNumLabelsVert(down == 0 ? -1 : down);
    info->SetOffsetX(u, ZQSpinEditOffsetX->GetValue());
    info->SetOffsetY(u, ZQSpinEditOffsetY->GetValue());
    info->Orientation = ComboBoxPageOrientation->GetItemIndex() == 1
                            ? printengine::TPzOrientation::pzLandscape
                            : printengine::TPzOrientation::pzPortrait;
    Log("Setting orientation to " + std::to_string(static_cast<int>(info->Orientation)));
    const int paper = ComboBoxPageSize->GetItemIndex();
    if (paper == static_cast<int>(TPzPaperSize::Custom) || paper < 0) {
        info->SetPaperSize(TPzPaperSize::Custom);
        const printengine::TPzSize custom{
            std::max(1.0L, static_cast<long double>(ZQSpinEditPaperWidth->GetValue())),
            std::max(1.0L, static_cast<long double>(ZQSpinEditPaperHeight->GetValue()))};
        info->SetPageExtent(u, custom);
        // Custom pages take the width and height as they are, whatever the orientation.
        PageList().SetOrientation(printengine::TPzOrientation::pzPortrait);
        const printengine::TPzSize inches = info->GetPageExtent(TPzMeasurement::pzInches);
        PageList().SetPageSize(inches.Width, inches.Height, TPzMeasurement::pzInches);
    } else {
        const auto size = static_cast<TPzPaperSize>(paper);
        info->SetPageExtent(TPzMeasurement::pzInches, printengine::GetPaperSizeInch(size));
        info->SetPaperSize(size);
        PageList().SetPaperSize(size);
        PageList().SetOrientation(info->Orientation);
    }
    // The layout lets go of the old template before it is freed.
    const std::unique_ptr<printengine::TPzLabelTemplateInfo> old = std::move(templateInfo_);
    templateInfo_ = std::move(info);
    PzLabelPrinter->SetLabelTemplate(printengine::TPzLabelTemplate::Custom_Template);
    PzLabelPrinter->UseTemplate(templateInfo_.get());
}

void TXCM_MainForm::PzLabelPrinterDrawLabel(TObject*, int labelNum, printengine::TPzValueRect& rect,
                                            printengine::TPzCanvas& canvas) {
    const app::TCardRect card = app::CardRectOf(rect);
    canvas.SetCompareGraphics(false);
    TPzCanvasCardSink sink(canvas);
    PzPreview->BeginUpdate();
    try {
        DrawCard(labelNum, card, sink);
    } catch (...) {
        PzPreview->EndUpdate();
        throw;
    }
    PzPreview->EndUpdate();
    QApplication::processEvents();
}

void TXCM_MainForm::DrawLabels(int count) {
    if (!templateInfo_ || count <= 0)
        return;
    PzLabelPrinter->SetDrawOrder(printengine::TPzLabelDrawOrder::pzRows);
    PzLabelPrinter->DrawLabels(count);
}

bool TXCM_MainForm::DoPrintPreview(bool clear, const std::string& label) {
    Log("In TXCM_MainForm::DoPrintPreview STARTING");
    SetCardStockDetails();
    app::TFlagGuard previewing(InPreviewFlag, true);
    const int cardsPerPage = printInfo_.cardsPerPage;
    CurrentPage = std::clamp(CurrentPage, 1, std::max(1, printInfo_.totalPages));
    StatusPrefix = label + " - Rendering page #" + std::to_string(CurrentPage);
    StatusDisplay(StatusPrefix + ".");
    SlotBase = (CurrentPage - 1) * cardsPerPage;
    Log("In TXCM_MainForm::DoPrintPreview 2");
    if (clear) {
        PageList().ClearPages(false, true);
        PageList().SetCurrentPage(1);
    }
    Log("In TXCM_MainForm::DoPrintPreview 3");
    if (cardsPerPage <= 0 || templateInfo_->GetNumLabelsHorz() <= 0 ||
        templateInfo_->GetNumLabelsVert() <= 0) {
        StatusDisplay(NoCardsText);
        ShowPreviewPage();
        return true;
    }
    Log("Calling draw labels.");
    OrderCardPictures(CurrentPage);
    DrawLabels(cardsPerPage);
    Log("Done drawing labels.");
    if (!PrintingFlag)
        ForgetCardPictures();
    StatusDisplay("");
    NeedsRedrawFlag = false;
    ShowPreviewPage();
    Log("In TXCM_MainForm::DoPrintPreview LEAVING");
    return true;
}

void TXCM_MainForm::SetBusy(bool busy) {
    CancelFlag = false;
    ButtonCancel->SetVisible(busy);
    ButtonPreview->SetVisible(!busy);
    ButtonPrint->SetEnabled(!busy);
    ButtonPrintCurrent->SetEnabled(!busy);
    ButtonPrintTestPage2->SetEnabled(!busy);
    ButtonPrintTestPage1->SetEnabled(!busy);
    ButtonPrintConfig->SetEnabled(!busy);
    PageControl->SetEnabled(!busy);
}

namespace {
// The busy state for a scope: set on entry, cleared at the end whatever happens.
class TBusyScope {
public:
    explicit TBusyScope(TXCM_MainForm& form) : form_(form) { form_.SetBusy(true); }
    ~TBusyScope() { form_.SetBusy(false); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    TXCM_MainForm& form_;
};
} // namespace

void TXCM_MainForm::ButtonPreviewClick(TObject*) {
    if (Busy())
        return;
    TBusyScope busy(*this);
    Log("Calling DoPrintPreview from TXCM_MainForm::ButtonPreviewClick");
    DoPrintPreview(true, "Previewing");
}

void TXCM_MainForm::ButtonCancelClick(TObject*) {
    CancelFlag = true;
    // A one-job run still sends the pages drawn so far, so its open job stays.
    if (PrintingFlag && !streamingJob_ && PzPrinter().GetPrinting())
        PzPrinter().Abort();
}

bool TXCM_MainForm::SendJob(const std::vector<int>& pages) {
    jobSent_ = false;
    try {
        PageList().PrintPages(pages);
    } catch (const std::exception& error) {
        AbandonJob(error);
        return false;
    }
    return jobSent_;
}

void TXCM_MainForm::AbandonJob(const std::exception& error) {
    Log(std::string("TXCM_MainForm::DoPrintDocument: the job could not be sent: ") + error.what());
    if (PzPrinter().GetPrinting())
        PzPrinter().Abort();
}

void TXCM_MainForm::DrawPageForJob(int page, const std::string& logText) {
    CurrentPage = page;
    ZQSpinEditCurrentPageView->SetValue(page);
    OrderCardPictures(page);
    if (page < printInfo_.lastPage)
        OrderCardPictures(page + 1);
    Log(logText);
    DoPrintPreview(true, "Printing");
    StatusPrefix = "Printing Page #" + std::to_string(page);
    StatusDisplay(StatusPrefix + ".");
}

void TXCM_MainForm::ButtonPrintCurrentClick(TObject*) {
    if (Busy())
        return;
    app::TFlagGuard printing(PrintingFlag, true);
    ApplyPrinterSettings(true);
    if (!SendJob({PageList().GetCurrentPage()}))
        StatusDisplay("The page could not be printed.");
}

void TXCM_MainForm::ButtonPrintTestPageClick(TObject*) {
    if (Busy())
        return;
    app::TFlagGuard testing(TestModeFlag, true);
    SetCardStockDetails();
    ApplyPrinterSettings(true);
    EnsurePrintDialog();
    StatusPrefix = "Creating test page";
    StatusDisplayWithPrefix("Starting render.");
    SlotBase = (CurrentPage - 1) * printInfo_.cardsPerPage;
    PageList().ClearPages(false, true);
    PageList().SetCurrentPage(1);
    if (!CardStockHasCards()) {
        StatusDisplay(NoCardsText);
        ShowPreviewPage();
        return;
    }
    DrawLabels(printInfo_.cardsPerPage);
    StatusDisplayWithPrefix("Finished rendering.");
    PageList().SetCurrentPage(1);
    ShowPreviewPage();
    {
        app::TFlagGuard printing(PrintingFlag, true);
        if (!SendJob({1}))
            StatusDisplay("The test page could not be printed.");
    }
    NeedsRedrawFlag = true;
}

void TXCM_MainForm::PrintItemClick(TObject* sender) {
    ButtonPrintClick(sender);
}

void TXCM_MainForm::ButtonPrintClick(TObject*) {
    if (Busy())
        return;
    DoPrintDocument();
}

void TXCM_MainForm::DoPrintDocument() {
    if (Busy())
        return;
    StatusPrefix.clear();
    if (!CardStockHasCards() || printInfo_.pagesToPrint <= 0) {
        StatusDisplay(NoCardsText);
        return;
    }
    ApplyPrinterSettings(true);
    // The layout the pages will be drawn with, so the pictures ordered ahead fit its cards.
    SetCardStockDetails();
    int pagesDone = 0;
    bool failed = false;
    {
        TBusyScope busy(*this);
        app::TFlagGuard printing(PrintingFlag, true);
        pagesSent_ = 0;
        // The card slot table holds every copy already, so the range is printed
        // once whether or not each copy is asked as a job of its own.
        if (!CheckBoxPrintAsOneJob->GetChecked()) {
            for (int p = printInfo_.firstPage; p <= printInfo_.lastPage && !CancelFlag; ++p) {
                char title[32];
                std::snprintf(title, sizeof title, "Tessaly_P%03d", p);
                PzPrinter().SetTitle(title);
                // A page whose drawing is cancelled still goes out as drawn so far.
                DrawPageForJob(p, "Calling DoPrintPreview from TXCM_MainForm::DoPrintDocument - 1");
                if (!SendJob({1})) {
                    failed = true;
                    break;
                }
                ReleaseFreeMemory();
                ++pagesDone;
            }
        } else {
            failed = !StreamJob(pagesDone);
        }
        pagesSent_ = pagesDone;
        ForgetCardPictures();
    }
    GotoPreviewPage(1);
    if (failed)
        StatusDisplay("Printing stopped: the printer did not take the job. Finished Printing " +
                      std::to_string(pagesDone) + " Pages.");
    else
        StatusDisplay("Finished Printing " + std::to_string(pagesDone) + " Pages.");
    ShowPreviewPage();
}

bool TXCM_MainForm::StreamJob(int& pagesDone) {
    // Each page is drawn, printed into the open job and let go before the
    // next, while the pictures of the next page are made on worker threads:
    // a deck of any size needs the memory of two pages.
    PageList().ClearPages(false, true);
    PageList().SetCurrentPage(1);
    PzPrinter().SetTitle("Tessaly Job");
    app::TFlagGuard streaming(streamingJob_, true);
    const int total = printInfo_.lastPage - printInfo_.firstPage + 1;
    int drawn = 0;
    try {
        for (int p = printInfo_.firstPage; p <= printInfo_.lastPage; ++p) {
            DrawPageForJob(p, "Calling DoPrintPreview from TXCM_MainForm::DoPrintDocument - 2");
            printengine::TPzPage* page = PageList().CurrentPagePtr();
            if (!page)
                break;
            if (drawn == 0) {
                jobSent_ = false;
                if (!PageList().BeginPrintJob(*page, total))
                    return false;
            }
            // A page whose drawing was cancelled still goes out as drawn so far.
            const bool printed = PageList().PrintJobPage(*page);
            // Its pictures go before the next page's are made, and the memory
            // they held goes back to the system.
            PageList().ClearPages(false, true);
            ReleaseFreeMemory();
            if (!printed) {
                PageList().EndPrintJob();
                return false;
            }
            ++drawn;
            if (CancelFlag)
                break;
        }
        StatusDisplay("Sending completed print job to printer.");
        PageList().EndPrintJob();
    } catch (const std::exception& error) {
        AbandonJob(error);
        PageList().ClearPages(false, true);
        return false;
    }
    if (drawn > 0 && jobSent_)
        pagesDone = drawn;
    return drawn == 0 || jobSent_;
}

void TXCM_MainForm::ZQSpinEditCurrentPageViewChange(TObject*) {
    if (!Idle())
        return;
    GotoPreviewPage(static_cast<int>(Trunc(ZQSpinEditCurrentPageView->GetValue())));
}

void TXCM_MainForm::GotoPreviewPage(int page) {
    page = std::max(1, std::min(page, printInfo_.totalPages));
    if (ZQSpinEditCurrentPageView->GetValue() != page)
        ZQSpinEditCurrentPageView->SetValue(page);
    CurrentPage = page;
    TimerDrawCurrent->SetEnabled(true);
}

void TXCM_MainForm::TimerDrawCurrentTimer(TObject*) {
    if (Busy())
        return;
    if (!Window()->isVisible()) {
        Log("Skipping TXCM_MainForm::TimerDrawCurrentTimer since not visible");
        return;
    }
    TimerDrawCurrent->SetEnabled(false);
    StatusDisplay("Previewing Page #" + std::to_string(CurrentPage) + ".");
    if (!NeedsRedrawFlag && LastDrawnPage == CurrentPage)
        return;
    Log("Calling DoPrintPreview from TXCM_MainForm::TimerDrawCurrentTimer");
    DoPrintPreview(true, "Previewing");
    StatusDisplay("Previewed Page #" + std::to_string(CurrentPage) + ".");
}

void TXCM_MainForm::PrinttoFileItemClick(TObject*) {}
void TXCM_MainForm::PzPreviewOrientationChanged(TObject*) {}
