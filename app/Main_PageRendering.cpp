// Pages of cards: the card stock as the layout's template, one page drawn into
// the preview, the print jobs behind "PRINT NOW", "Current Page" and "Test
// Page", the busy state and the page shown in the preview.
#include "app/XCM_MainFormUnit.h"

#include "DebugLibrary/KtDebug.h"
#include "app/ScopeGuards.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UserInteraction.h"
#include "platform/gui/Canvas.h"
#include "platform/gui/ImageDecoders.h"
#include "platform/gui/Printers.h"
#include "platform/widgets/Forms.h"
#include "printengine/PzFuncs.h"
#include "printengine/visual/PzLabelPrinter.h"

#include <QApplication>
#include <QPainter>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <utility>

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
    void RemoveClip() override { canvas_.RemoveClipRgn(); }

private:
    printengine::TPzCanvas& canvas_;
};

const char* const NoCardsText = "The card stock holds no cards: nothing to preview or print.";
const char* const EmptyListText = "The image list is empty: nothing to print.";
const char* const EmptyPreviewText = "The preview shows no cards: nothing printed. Press PREVIEW first.";

// "1 picture could not be read: ..." or "3 pictures ..., the first ...".
template <class TProblem>
std::string ProblemText(const std::vector<TProblem>& problems, const char* one, const char* many) {
    if (problems.empty())
        return {};
    // The file's name keeps the line short; the log has the whole path.
    const std::string name = std::filesystem::path(problems.front().path).filename().string();
    const std::string first = "\"" + name + "\": " + problems.front().reason + ".";
    if (problems.size() == 1)
        return std::string("1 picture ") + one + ": " + first;
    return std::to_string(problems.size()) + " pictures " + many + ", the first " + first;
}

void Append(std::string& text, const std::string& more) {
    if (!more.empty())
        text += (text.empty() ? "" : " ") + more;
}

} // namespace

bool TXCM_MainForm::CardStockHasCards() const {
    return Trunc(ZQSpinEditCountH->GetValue()) > 0 && Trunc(ZQSpinEditCountV->GetValue()) > 0;
}

std::string TXCM_MainForm::CardStockProblem(bool withMargin) const {
    if (!CardStockHasCards())
        return NoCardsText;
    const auto u = static_cast<TPzMeasurement>(std::clamp(ComboBoxUnits->GetItemIndex(), 0, 5));
    // Cards are drawn in whole hundredths of a millimetre.
    const auto units = [u](controls::TZQSpinEdit* edit) {
        return std::round(printengine::ToInches(edit->GetValue(), u) * 2540);
    };
    const long double width = units(ZQSpinEditLabelWidth), height = units(ZQSpinEditLabelHeight);
    if (width < 1)
        return "The label width is 0: nothing to preview or print.";
    if (height < 1)
        return "The label height is 0: nothing to preview or print.";
    const app::TCardRect inner =
        app::InnerRect({0, 0, width, height}, static_cast<int>(Trunc(ZQSpinEditOverallIndent->GetValue())),
                       CheckBoxMarginAsPercent->GetChecked());
    if (withMargin && inner.IsEmpty())
        return "The margin leaves no room for a picture on the cards: nothing to preview or print.";
    return {};
}

std::string TXCM_MainForm::NothingToPrintReason() const {
    std::string reason = CardStockProblem(true);
    if (reason.empty() && app::CountImageFileLines(*RichEditImageFilesStart->GetLines()) == 0)
        reason = EmptyListText;
    if (reason.empty()) {
        // Sheets whose every card hangs off the paper would go out blank or cut.
        const TCardsOff off = CardsOffThePaper();
        if (off.columns >= off.across || off.rows >= off.down)
            reason = "No card lies wholly on the paper (" + app::OffPageText(off.columns, off.rows) +
                     "): nothing to print.";
    }
    return reason;
}

printengine::TPzSize TXCM_MainForm::CardStockPaperInches() const {
    using printengine::TPzPaperSize;
    const auto u = static_cast<TPzMeasurement>(std::clamp(ComboBoxUnits->GetItemIndex(), 0, 5));
    const int paper = ComboBoxPageSize->GetItemIndex();
    if (paper == static_cast<int>(TPzPaperSize::Custom) || paper < 0)
        // Custom pages take the width and height as they are, whatever the orientation.
        return {printengine::ToInches(std::max(1.0, ZQSpinEditPaperWidth->GetValue()), u),
                printengine::ToInches(std::max(1.0, ZQSpinEditPaperHeight->GetValue()), u)};
    const printengine::TPzSize size = printengine::GetPaperSizeInch(static_cast<TPzPaperSize>(paper));
    const long double small = std::min(size.Width, size.Height), large = std::max(size.Width, size.Height);
    if (ComboBoxPageOrientation->GetItemIndex() == 1)
        return {large, small};
    return {small, large};
}

TXCM_MainForm::TCardsOff TXCM_MainForm::CardsOffThePaper() const {
    const auto u = static_cast<TPzMeasurement>(std::clamp(ComboBoxUnits->GetItemIndex(), 0, 5));
    const auto in = [u](controls::TZQSpinEdit* edit) { return printengine::ToInches(edit->GetValue(), u); };
    const printengine::TPzSize paper = CardStockPaperInches();
    TCardsOff off;
    off.across = static_cast<int>(Trunc(ZQSpinEditCountH->GetValue()));
    off.down = static_cast<int>(Trunc(ZQSpinEditCountV->GetValue()));
    off.columns = app::CardsOffPaper(off.across, in(ZQSpinEditOffsetX), in(ZQSpinEditLabelWidth),
                                     in(ZQSpinEditSpaceH), paper.Width);
    off.rows = app::CardsOffPaper(off.down, in(ZQSpinEditOffsetY), in(ZQSpinEditLabelHeight),
                                  in(ZQSpinEditSpaceV), paper.Height);
    return off;
}

std::string TXCM_MainForm::OffPageText() const {
    const TCardsOff off = CardsOffThePaper();
    return app::OffPageText(off.columns, off.rows);
}

void TXCM_MainForm::MarkCardsOffPaper() {
    const std::string text = OffPageText();
    if (text.empty() || !PageList().CurrentPagePtr())
        return;
    // On the sheet's top left, in the preview only.
    printengine::TPzCanvas& canvas = PzPreview->Canvas();
    canvas.SaveCanvasProperties();
    canvas.SetCoordsRelativeTo(printengine::TPzCoordsRelative::pzFromPage);
    canvas.Font().SetColor(clRed);
    canvas.Font().SetSize(20);
    canvas.Font().SetStyle({TFontStyle::fsBold});
    canvas.Brush().SetStyle(TBrushStyle::bsClear);
    if (printengine::TPzBaseObject* marker =
            canvas.TextOut(500, 500, "Cards off the page: " + text, TPzMeasurement::pzUnits))
        marker->SetPrintable(false);
    canvas.LoadCanvasProperties();
}

void TXCM_MainForm::ResetPictureProblems() {
    unreadable_.clear();
    damaged_.clear();
    picturesNoted_.clear();
}

void TXCM_MainForm::NotePicture(const std::string& path, const app::TCardPicture& picture) {
    // Each file once per preview or job, however many cards show it.
    if (!picturesNoted_.insert(path).second)
        return;
    if (!picture.loaded) {
        unreadable_.push_back({path, picture.error.empty() ? "unreadable" : picture.error});
        return;
    }
    if (!picture.warning.empty())
        damaged_.push_back({path, picture.warning});
}

std::string TXCM_MainForm::PictureProblemText() const {
    std::string text = ProblemText(unreadable_, "could not be read", "could not be read");
    Append(text, ProblemText(damaged_, "was read only in part", "were read only in part"));
    return text;
}

void TXCM_MainForm::LogPictureProblems() const {
    for (const TPictureProblem& problem : unreadable_)
        LogText("TXCM_MainForm: picture not read, its cards stay empty: \"" + problem.path +
                "\": " + problem.reason);
    for (const TPictureProblem& problem : damaged_)
        LogText("TXCM_MainForm: picture read only in part: \"" + problem.path + "\": " + problem.reason);
}

void TXCM_MainForm::ShowOutcome(const std::string& text) {
    StatusDisplay(text);
    keptStatus_ = text;
    // Nobody sees the status bar of a window that is not shown.
    if (!Window()->isVisible()) {
        std::cerr << text << std::endl;
        for (const TPictureProblem& problem : unreadable_)
            std::cerr << "  not read: " << problem.path << ": " << problem.reason << std::endl;
        for (const TPictureProblem& problem : damaged_)
            std::cerr << "  read only in part: " << problem.path << ": " << problem.reason << std::endl;
    }
}

void TXCM_MainForm::WithdrawOutcome() {
    if (keptStatus_.empty())
        return;
    // A hint on show stays; the outcome does not come back after it.
    if (StatusBar->GetSimpleText() == keptStatus_)
        StatusDisplay("");
    keptStatus_.clear();
}

void TXCM_MainForm::ResetJobReport() {
    keptStatus_.clear();
    jobError_.clear();
    pdfFiles_.clear();
    queueJobs_.clear();
}

void TXCM_MainForm::NoteJobSent() {
    if (!Printer().IsPdfPrinter())
        queueJobs_.push_back(Printer().LastJob());
    else if (!Printer().LastPdfFile().empty())
        pdfFiles_.push_back(Printer().LastPdfFile());
}

std::string TXCM_MainForm::PdfFilesText() const {
    if (pdfFiles_.empty())
        return {};
    if (pdfFiles_.size() == 1)
        return "Saved as \"" + pdfFiles_.front() + "\".";
    return "Saved as " + std::to_string(pdfFiles_.size()) + " PDF files in \"" + PdfOutputFolder() + "\".";
}

void TXCM_MainForm::TellJobRefused(const std::string& what) {
    // Without a reason the printer wrapper has told the person already.
    if (jobError_.empty())
        return;
    UserInteraction().MessageBox(what + "\n\n" + jobError_, DefaultCaption(), MB_OK | MB_ICONERROR);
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
    LogText("ATTN: in SetCardStockDetails");
    // "SetCardStockDetails 2 ." to "SetCardStockDetails 11." between the steps.
    const auto progress = [](int step, std::source_location where = std::source_location::current()) {
        if (KtDebug::IsEnabled())
            LogText("SetCardStockDetails " + std::to_string(step) + (step < 10 ? " ." : "."),
                    "TXCM_MainForm::SetCardStockDetails", where);
    };
    const auto u = static_cast<TPzMeasurement>(std::clamp(ComboBoxUnits->GetItemIndex(), 0, 5));
    auto info = std::make_unique<printengine::TPzLabelTemplateInfo>();
    progress(2);
    info->SetTemplateName("MyCustom");
    info->SetCornerRadius(u, ZQSpinEditCornerRadius->GetValue());
    info->SetLabelHeight(u, ZQSpinEditLabelHeight->GetValue());
    progress(3);
    info->LabelShape =
        static_cast<printengine::TPzLabelShape>(std::clamp(ComboBoxLabelShape->GetItemIndex(), 0, 2));
    progress(4);
    info->SetLabelSpacingHorz(u, ZQSpinEditSpaceH->GetValue());
    info->SetLabelSpacingVert(u, ZQSpinEditSpaceV->GetValue());
    progress(5);
    info->SetLabelWidth(u, ZQSpinEditLabelWidth->GetValue());
    progress(6);
    // A count of 0 would leave the template's count as it was; -1 makes the
    // count 0 or less, so the layout draws no card.
    const int across = static_cast<int>(Trunc(ZQSpinEditCountH->GetValue()));
    const int down = static_cast<int>(Trunc(ZQSpinEditCountV->GetValue()));
    info->SetNumLabelsHorz(across == 0 ? -1 : across);
    info->SetNumLabelsVert(down == 0 ? -1 : down);
    progress(7);
    info->SetOffsetX(u, ZQSpinEditOffsetX->GetValue());
    info->SetOffsetY(u, ZQSpinEditOffsetY->GetValue());
    progress(8);
    info->Orientation = ComboBoxPageOrientation->GetItemIndex() == 1
                            ? printengine::TPzOrientation::pzLandscape
                            : printengine::TPzOrientation::pzPortrait;
    LogText("Setting orientation to " + std::to_string(static_cast<int>(info->Orientation)));
    progress(9);
    const int paper = ComboBoxPageSize->GetItemIndex();
    if (paper == static_cast<int>(TPzPaperSize::Custom) || paper < 0) {
        info->SetPaperSize(TPzPaperSize::Custom);
        const printengine::TPzSize inches = CardStockPaperInches();
        info->SetPageExtent(TPzMeasurement::pzInches, inches);
        // Custom pages take the width and height as they are, whatever the orientation.
        PageList().SetOrientation(printengine::TPzOrientation::pzPortrait);
        PageList().SetPageSize(inches.Width, inches.Height, TPzMeasurement::pzInches);
    } else {
        const auto size = static_cast<TPzPaperSize>(paper);
        info->SetPageExtent(TPzMeasurement::pzInches, printengine::GetPaperSizeInch(size));
        info->SetPaperSize(size);
        PageList().SetPaperSize(size);
        PageList().SetOrientation(info->Orientation);
    }
    progress(10);
    // The layout lets go of the old template before it is freed.
    const std::unique_ptr<printengine::TPzLabelTemplateInfo> old = std::move(templateInfo_);
    templateInfo_ = std::move(info);
    PzLabelPrinter->SetLabelTemplate(printengine::TPzLabelTemplate::Custom_Template);
    PzLabelPrinter->UseTemplate(templateInfo_.get());
    progress(11);
}

void TXCM_MainForm::PzLabelPrinterDrawLabel(TObject*, int labelNum, printengine::TPzValueRect& rect,
                                            printengine::TPzCanvas& canvas) {
    const app::TCardRect card = app::CardRectOf(rect);
    canvas.SetCompareGraphics(false);
    TPzCanvasCardSink sink(canvas);
    DrawCard(labelNum, card, sink);
    QApplication::processEvents();
}

void TXCM_MainForm::DrawLabels(int count) {
    if (!templateInfo_ || count <= 0)
        return;
    PzLabelPrinter->SetDrawOrder(printengine::TPzLabelDrawOrder::pzRows);
    PzLabelPrinter->DrawLabels(count);
}

bool TXCM_MainForm::DoPrintPreview(bool clear, const std::string& label) {
    LogText("In TXCM_MainForm::DoPrintPreview STARTING");
    SetCardStockDetails();
    app::TFlagGuard previewing(InPreviewFlag, true);
    const int cardsPerPage = printInfo_.cardsPerPage;
    CurrentPage = std::clamp(CurrentPage, 1, std::max(1, printInfo_.totalPages));
    StatusPrefix = label + " - Rendering page #" + std::to_string(CurrentPage);
    StatusDisplay(StatusPrefix + ".");
    SlotBase = (CurrentPage - 1) * cardsPerPage;
    LogText("In TXCM_MainForm::DoPrintPreview 2");
    if (clear) {
        PageList().ClearPages(false, true);
        PageList().SetCurrentPage(1);
    }
    LogText("In TXCM_MainForm::DoPrintPreview 3");
    if (!PrintingFlag)
        ResetPictureProblems();
    std::string problem = CardStockProblem(true);
    if (problem.empty() && (cardsPerPage <= 0 || templateInfo_->GetNumLabelsHorz() <= 0 ||
                            templateInfo_->GetNumLabelsVert() <= 0))
        problem = NoCardsText;
    if (!problem.empty()) {
        StatusDisplay(problem);
        ShowPreviewPage();
        return true;
    }
    LogText("Calling draw labels.");
    OrderCardPictures(CurrentPage);
    DrawLabels(cardsPerPage);
    LogText("Done drawing labels.");
    std::string status;
    if (!PrintingFlag) {
        ForgetCardPictures();
        ShowLastCardPicture();
        MarkCardsOffPaper();
        if (app::CountImageFileLines(*RichEditImageFilesStart->GetLines()) == 0)
            status = EmptyListText;
        Append(status, PictureProblemText());
        LogPictureProblems();
    }
    StatusDisplay(status);
    NeedsRedrawFlag = false;
    ShowPreviewPage();
    LogText("In TXCM_MainForm::DoPrintPreview LEAVING");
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
    // A job prints with the settings it started with: nothing that changes the
    // layout, the pictures, the printer or the job can be touched until it ends.
    // The groups are disabled whole; a control the program disabled itself
    // stays so afterwards.
    const std::initializer_list<TWinControl*> settings = {
        ImageFilePanel,          GroupBoxCardStockTemplates, GroupBoxLayoutDetails,
        GroupBoxPageDetails,     GroupBoxPrinterSelection,   GroupBoxImageAppearance,
        GroupBoxPrintingOptions, ZQSpinEditCurrentPageView};
    for (TWinControl* control : settings)
        control->SetEnabled(!busy);
    for (TMenuItem* item : {PrintItem, ItemSetupPrinter, PrinterOptionsItem, ItemRecentProjects})
        item->SetEnabled(!busy);
    busyShown_ = busy;
    if (!busy)
        for (const std::string& file : std::exchange(dropsAfterJob_, {}))
            FileDropperImageFilesStartDrop(FileDropperImageFilesStart, file);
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
    keptStatus_.clear();
    TBusyScope busy(*this);
    LogText("Calling DoPrintPreview from TXCM_MainForm::ButtonPreviewClick");
    DoPrintPreview(true, "Previewing");
    // What the preview found wrong stays while the hints of the controls under the mouse come
    // and go; kept before the busy state ends, as the buttons it swaps back bring their hints.
    keptStatus_ = StatusBar->GetSimpleText();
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
    jobError_ = error.what();
    LogText(std::string("TXCM_MainForm::DoPrintDocument: the job could not be sent: ") + error.what());
    if (PzPrinter().GetPrinting())
        PzPrinter().Abort();
}

void TXCM_MainForm::DrawPageForJob(int page, const std::string& logText) {
    CurrentPage = page;
    ZQSpinEditCurrentPageView->SetValue(page);
    // The pictures of the next pages are made meanwhile, enough of them to keep
    // every worker busy while this page is drawn and printed; a job's pictures
    // hold little memory once made (compressed).
    const int enough = 2 * app::CardPictureWorkers();
    int ahead = 0;
    for (int next = page; next <= printInfo_.lastPage && (next <= page + 1 || ahead < enough); ++next) {
        OrderCardPictures(next);
        if (next > page)
            ahead += std::max(1, printInfo_.cardsPerPage);
    }
    LogText(logText);
    DoPrintPreview(true, "Printing");
    StatusPrefix = "Printing Page #" + std::to_string(page);
    StatusDisplay(StatusPrefix + ".");
}

void TXCM_MainForm::ButtonPrintCurrentClick(TObject*) {
    if (Busy())
        return;
    ResetJobReport();
    // A preview not drawn yet would go out as a blank sheet.
    const printengine::TPzPage* page = PageList().CurrentPagePtr();
    if (!page || page->GetCount() == 0) {
        ShowOutcome(EmptyPreviewText);
        return;
    }
    app::TFlagGuard printing(PrintingFlag, true);
    ApplyPrinterSettings(true);
    if (!SendJob({PageList().GetCurrentPage()})) {
        ShowOutcome("The page could not be printed.");
        TellJobRefused("The page could not be printed.");
        return;
    }
    NoteJobSent();
    if (!pdfFiles_.empty())
        ShowOutcome(PdfFilesText());
}

void TXCM_MainForm::ButtonPrintTestPageClick(TObject*) {
    if (Busy())
        return;
    ResetJobReport();
    app::TFlagGuard testing(TestModeFlag, true);
    SetCardStockDetails();
    ApplyPrinterSettings(true);
    EnsurePrintDialog();
    StatusPrefix = "Creating test page";
    StatusDisplayWithPrefix("Starting render.");
    SlotBase = (CurrentPage - 1) * printInfo_.cardsPerPage;
    PageList().ClearPages(false, true);
    PageList().SetCurrentPage(1);
    if (const std::string problem = CardStockProblem(false); !problem.empty()) {
        StatusDisplay(problem);
        ShowPreviewPage();
        return;
    }
    if (cardPictures_)
        cardPictures_->DropKept(); // the preview's page is gone
    DrawLabels(printInfo_.cardsPerPage);
    StatusDisplayWithPrefix("Finished rendering.");
    PageList().SetCurrentPage(1);
    ShowPreviewPage();
    {
        app::TFlagGuard printing(PrintingFlag, true);
        if (!SendJob({1})) {
            ShowOutcome("The test page could not be printed.");
            TellJobRefused("The test page could not be printed.");
        } else {
            NoteJobSent();
            if (!pdfFiles_.empty())
                ShowOutcome("Creating test page: Finished rendering. " + PdfFilesText());
        }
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
    ResetJobReport();
    ResetPictureProblems();
    pagesSent_ = 0;
    // An edit of the image list still waiting to be counted belongs to this job.
    if (TimerRecalcPrintInfo->GetEnabled())
        TimerRecalcPrintInfoTimer(this);
    if (const std::string reason = NothingToPrintReason(); !reason.empty() || printInfo_.pagesToPrint <= 0) {
        ShowOutcome(reason.empty() ? NoCardsText : reason);
        return;
    }
    ApplyPrinterSettings(true);
    // The print dialog's copies: a printer prints each job's pages this many
    // times, and "Print to PDF" writes them so.
    const int copies = std::max(1, PzPrinter().GetPrintCopies());
    // The layout the pages will be drawn with, so the pictures ordered ahead fit its cards.
    SetCardStockDetails();
    const int pageBefore = CurrentPage;
    int pagesDone = 0;
    bool failed = false, cancelled = false;
    {
        TBusyScope busy(*this);
        app::TFlagGuard printing(PrintingFlag, true);
        // With each copy as a job of its own the table holds one copy and the
        // range goes out once per copy, so no sheet mixes copies.
        for (int run = 0; run < printInfo_.runs && !failed && !CancelFlag; ++run) {
            currentRun_ = run;
            // The pictures of a page are ordered again for the next copy.
            ForgetCardPictures();
            if (!CheckBoxPrintAsOneJob->GetChecked()) {
                for (int p = printInfo_.firstPage; p <= printInfo_.lastPage && !CancelFlag; ++p) {
                    char title[32];
                    std::snprintf(title, sizeof title, "Tessaly_P%03d", p);
                    PzPrinter().SetTitle(title);
                    // A page whose drawing is cancelled still goes out as drawn so far.
                    DrawPageForJob(p, "Calling DoPrintPreview from TXCM_MainForm::DoPrintDocument - 1");
                    if (!SendJob({1})) {
                        // A job aborted by "CANCEL" was not refused.
                        failed = !CancelFlag;
                        break;
                    }
                    NoteJobSent();
                    ++pagesDone;
                }
            } else {
                const int before = pagesDone;
                failed = !StreamJob(pagesDone);
                if (!failed && pagesDone > before)
                    NoteJobSent();
            }
        }
        cancelled = CancelFlag;
        currentRun_ = 0;
        pagesSent_ = pagesDone;
        ForgetCardPictures();
    }
    // What the job's pictures took goes back to the system once, now: freed
    // after each page, it would only be taken again, a page at a time, for the next.
    ReleaseFreeMemory();
    ShowLastCardPicture();
    if (recalcAfterJob_)
        RecalcPrintInfo(this);
    // The page list holds the job's last page, or nothing after one job: the
    // timer shows the page viewed before the job again.
    NeedsRedrawFlag = true;
    GotoPreviewPage(pageBefore);
    const std::string pages = std::to_string(static_cast<long long>(pagesDone) * copies);
    std::string text;
    if (failed)
        text = "Printing stopped: the printer did not take the job. Finished Printing " + pages + " Pages.";
    else if (cancelled)
        text = "Printing cancelled after " + pages + " pages.";
    else
        text = "Finished Printing " + pages + " Pages.";
    // Where the file went comes before what went wrong with the pictures: a long
    // line is cut at its end, and the bar's tooltip holds the whole of it.
    Append(text, PdfFilesText());
    Append(text, PictureProblemText());
    Append(text, commandLineNotes_);
    LogPictureProblems();
    ShowOutcome(text);
    if (failed)
        TellJobRefused("Printing stopped: the printer did not take the job after " + pages + " pages.");
    ShowPreviewPage();
}

bool TXCM_MainForm::StreamJob(int& pagesDone) {
    // pagesDone grows by the pages of this job once it went out.
    // Each page is drawn, printed into the open job and let go before the
    // next, while the pictures of the next pages are made on worker threads:
    // a deck of any size needs the memory of the pictures being made and of a
    // page of likenesses, whatever the number of pages.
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
            // Its pictures go before the next page's are made.
            PageList().ClearPages(false, true);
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
        pagesDone += drawn;
    return drawn == 0 || jobSent_;
}

void TXCM_MainForm::ZQSpinEditCurrentPageViewChange(TObject*) {
    if (!Idle())
        return;
    // The person turning the page starts something else; a job turning it does not.
    if (!Busy())
        keptStatus_.clear();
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
        LogText("Skipping TXCM_MainForm::TimerDrawCurrentTimer since not visible");
        return;
    }
    TimerDrawCurrent->SetEnabled(false);
    // A job's outcome stays in view while its pages are drawn again.
    const std::string kept = keptStatus_;
    if (kept.empty())
        StatusDisplay("Previewing Page #" + std::to_string(CurrentPage) + ".");
    if (!NeedsRedrawFlag && LastDrawnPage == CurrentPage)
        return;
    LogText("Calling DoPrintPreview from TXCM_MainForm::TimerDrawCurrentTimer");
    DoPrintPreview(true, "Previewing");
    const std::string found = StatusBar->GetSimpleText();
    std::string status = "Previewed Page #" + std::to_string(CurrentPage) + ".";
    Append(status, found);
    if (kept.empty() && !found.empty())
        keptStatus_ = status;
    StatusDisplay(kept.empty() ? status : kept);
}

void TXCM_MainForm::PrinttoFileItemClick(TObject*) {}
void TXCM_MainForm::PzPreviewOrientationChanged(TObject*) {}
void TXCM_MainForm::PzLabelPrinterBeforeDrawLabels(TObject*) {}
void TXCM_MainForm::ComboBoxPresetTemplatesChange(TObject*) {}
