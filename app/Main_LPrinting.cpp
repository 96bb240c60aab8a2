// The print information of the main window: reads the controls, computes the
// counts and the card slot table, and shows them.
#include "app/XCM_MainFormUnit.h"

#include "DebugLibrary/KtDebug.h"
#include "app/ScopeGuards.h"
#include "platform/core/SysUtils.h"
#include "printengine/visual/PzLabelPrinter.h"

#include <cmath>
#include <source_location>
#include <string>

using namespace platform;

namespace {

// Writes a value only when it differs, so an unchanged one raises no change event.
void SetIfChanged(controls::TZQSpinEdit* edit, double value) {
    if (edit->GetValue() != value)
        edit->SetValue(value);
}

} // namespace

void TXCM_MainForm::RecalcPrintInfo(TObject*) {
    if (!ReadyFlag || InRecalcFlag)
        return;
    // The counts and the slot table a job prints from stay as they were when it
    // started; a change made meanwhile is counted once it has ended.
    if (PrintingFlag) {
        recalcAfterJob_ = true;
        return;
    }
    recalcAfterJob_ = false;
    app::TFlagGuard recalculating(InRecalcFlag, true);

    app::TPrintInfoInput input;
    input.cardsAcross = ZQSpinEditCountH->GetValue();
    input.cardsDown = ZQSpinEditCountV->GetValue();
    input.copies = ZQSpinEditCopies->GetValue();
    input.imageLines = app::CountImageFileLines(*RichEditImageFilesStart->GetLines());
    input.copiesAsJobs = CheckBoxCopiesAsJobs->GetChecked();
    printInfo_ = app::ComputePrintInfo(input);

    // New page limits move values above them down, with their change events.
    const double pages = printInfo_.totalPages;
    ZQSpinEditStartPrintPage->SetMaxValue(pages);
    ZQSpinEditEndPrintPage->SetMaxValue(pages);
    ZQSpinEditCurrentPageView->SetMaxValue(pages);

    const bool limited = acCheckGroupBoxLimitPrint->GetChecked();
    app::ApplyPageRange(printInfo_, limited, ZQSpinEditStartPrintPage->GetValue(),
                        ZQSpinEditEndPrintPage->GetValue());
    if (limited) {
        SetIfChanged(ZQSpinEditStartPrintPage, printInfo_.startPageValue);
        SetIfChanged(ZQSpinEditEndPrintPage, printInfo_.endPageValue);
    }

    // What "PRINT NOW" would print: nothing, with why in the red line, when it would refuse.
    const std::string nothing = NothingToPrintReason();
    const bool prints = nothing.empty();
    LabelTotalFrames->SetCaption(std::to_string(prints ? printInfo_.cardsToPrint : 0));
    LabelTotalPages->SetCaption(std::to_string(prints ? printInfo_.pagesToPrint : 0));
    LabelWastedCards->SetCaption(std::to_string(prints ? printInfo_.cardsWasted : 0));
    // Every run prints the table's pages once.
    LabelPagesToPrint->SetCaption(
        app::PagesToPrintText(prints ? printInfo_.totalPages * printInfo_.runs : 0));
    LabelOffPage->SetCaption(prints ? OffPageText() : nothing);
    ++recalcCount_;
    NeedsRedrawFlag = true;
}

app::TCardSlotKind TXCM_MainForm::ClassifyCardSlot(int imageIndex, int& lineIndex) const {
    const int lines = app::CountImageFileLines(*RichEditImageFilesStart->GetLines());
    return app::ClassifyCardSlot(imageIndex, printInfo_.imageCount, lines, lineIndex);
}

// One card

namespace {

// The card is drawn for the layout's OnDrawLabel: its log lines name that handler.
constexpr const char* DrawLabelRoutine = "TXCM_MainForm::PzLabelPrinterDrawLabel";

void Stage(const std::string& stage, std::source_location where = std::source_location::current()) {
    if (KtDebug::IsEnabled())
        TXCM_MainForm::LogText(" in PzLabelPrinterDrawLabel stage " + stage, DrawLabelRoutine, where);
}

// The preview's update batch around a card's drawing, ended also when it raises.
class TPreviewUpdate {
public:
    explicit TPreviewUpdate(printengine::TPzPreview& preview) : preview_(preview) { preview_.BeginUpdate(); }
    ~TPreviewUpdate() { preview_.EndUpdate(); }
    TPreviewUpdate(const TPreviewUpdate&) = delete;
    TPreviewUpdate& operator=(const TPreviewUpdate&) = delete;

private:
    printengine::TPzPreview& preview_;
};

void SetOutline(app::TCardSink& sink, int width, TColor color, TPenStyle style) {
    sink.Pen().SetWidth(width);
    sink.Pen().SetColor(color);
    sink.Pen().SetStyle(style);
    sink.Brush().SetStyle(TBrushStyle::bsClear);
}

} // namespace

int TXCM_MainForm::GetResizingMode() const {
    return ComboBoxImageResizing->GetItemIndex();
}

app::TCardPictureOrder TXCM_MainForm::CardPictureOrder(const std::string& path, const app::TCardRect& inner) {
    app::TCardPictureOrder order;
    order.path = path;
    order.inner = inner;
    order.resizingMode = GetResizingMode();
    order.autoRotate = CheckBoxAutoRotateStillImageStart->GetChecked();
    // The pictures are made for the printer, so a previewed page prints as well.
    printengine::TPzPrinterInfo& printer = PzPrinter().Info();
    order.ppiX = printer.GetPpiX() > 0 ? printer.GetPpiX() : 600;
    order.ppiY = printer.GetPpiY() > 0 ? printer.GetPpiY() : 600;
    // A job's pictures go to the printer compressed: they are compressed where
    // they are made, and the job holds only what stands for them.
    order.compressed = PrintingFlag && !TestModeFlag;
    return order;
}

void TXCM_MainForm::OrderCardPictures(int page) {
    if (TestModeFlag || !templateInfo_ || page < 1 || page > printInfo_.totalPages ||
        !picturesOrdered_.insert(page).second)
        return;
    if (!cardPictures_)
        cardPictures_ = std::make_unique<app::TCardPictureQueue>();
    const int cardsPerPage = printInfo_.cardsPerPage;
    const int margin = static_cast<int>(Trunc(ZQSpinEditOverallIndent->GetValue()));
    const bool asPercent = CheckBoxMarginAsPercent->GetChecked();
    const TStrings& lines = *RichEditImageFilesStart->GetLines();
    // The cards the layout will hand to DrawCard, in the rectangles it will give.
    for (const printengine::TPzLabelPlacement& placement :
         printengine::LayoutLabels(*templateInfo_, printengine::TPzLabelDrawOrder::pzRows, cardsPerPage,
                                   PzLabelPrinter->GetStartLabel())) {
        const int slot = placement.LabelNum - 1 + (page - 1) * cardsPerPage;
        if (slot < 0 || slot >= static_cast<int>(printInfo_.slotTable.size()) ||
            printInfo_.slotTable[slot].IsBlank())
            continue;
        int lineIndex = -1;
        if (ClassifyCardSlot(printInfo_.slotTable[slot].GetImageIndex(), lineIndex) !=
            app::TCardSlotKind::StillImage)
            continue;
        printengine::TPzValueRect rect;
        rect.SetAsInchRect(placement.Rect);
        const app::TCardRect inner = app::InnerRect(app::CardRectOf(rect), margin, asPercent);
        cardPictures_->Order(CardPictureOrder(app::NthImageFileLine(lines, lineIndex), inner));
    }
    // What the page on show kept and this page does not use goes now.
    cardPictures_->DropKept();
}

// The pictures a preview took stay kept for the page on show, so a print that
// starts with that page does not read them again.
void TXCM_MainForm::ForgetCardPictures() {
    picturesOrdered_.clear();
    if (cardPictures_)
        cardPictures_->Clear();
}

void TXCM_MainForm::DrawCard(int labelNum, const app::TCardRect& card, app::TCardSink& sink) {
    Stage("1: " + std::to_string(labelNum));
    if (CancelFlag)
        return;
    const int slot = labelNum - 1 + SlotBase;
    app::VirtualCard virtualCard;
    if (slot >= 0 && slot < static_cast<int>(printInfo_.slotTable.size()))
        virtualCard = printInfo_.slotTable[slot];
    if (printInfo_.cardsPerPage > 0)
        LastDrawnPage = slot / printInfo_.cardsPerPage + 1;
    Stage("2: " + std::to_string(LastDrawnPage));
    int lineIndex = -1;
    const app::TCardSlotKind kind = virtualCard.IsBlank()
                                        ? app::TCardSlotKind::Blank
                                        : ClassifyCardSlot(virtualCard.GetImageIndex(), lineIndex);
    Stage("3.");

    app::TCardFitInput fitInput;
    fitInput.card = card;
    fitInput.margin = static_cast<int>(Trunc(ZQSpinEditOverallIndent->GetValue()));
    fitInput.marginAsPercent = CheckBoxMarginAsPercent->GetChecked();
    const int border = static_cast<int>(Trunc(ZQSpinEditBorder->GetValue()));
    const app::TCardRect inner = app::InnerRect(card, fitInput.margin, fitInput.marginAsPercent);
    Stage("4.");

    std::string path;
    app::TCardPicture picture;
    if (!TestModeFlag) {
        Stage("41.");
        if (kind == app::TCardSlotKind::Blank) {
            Stage("4b.");
            return;
        }
        if (kind == app::TCardSlotKind::NoImage) {
            Stage("4c.");
            Stage("4e.");
        } else {
            path = app::NthImageFileLine(*RichEditImageFilesStart->GetLines(), lineIndex);
            Stage("4f.");
            // Read, turned and cut for this card, most often ahead on a worker thread.
            const app::TCardPictureOrder order = CardPictureOrder(path, inner);
            picture = cardPictures_ ? cardPictures_->Take(order, !PrintingFlag) : app::MakeCardPicture(order);
            NotePicture(path, picture);
            if (picture.loaded) {
                fitInput.pictureLoaded = true;
                fitInput.pictureWidth = picture.width;
                fitInput.pictureHeight = picture.height;
                fitInput.resizingMode = GetResizingMode();
            } else if (KtDebug::IsEnabled()) {
                LogText("no picture from \"" + path + "\" (" + picture.error +
                            "); the card gets its cut marks only.",
                        DrawLabelRoutine);
            }
            // What the picture pane shows after the preview or the job.
            lastCardPicture_ = picture.image;
            lastCardDrawn_ = true;
            Stage("4g.");
        }
    }
    Stage("5.");
    StatusDisplayWithPrefix("Rendering label " + std::to_string(labelNum) + " of " +
                            std::to_string(printInfo_.cardsPerPage) + " (copy " +
                            std::to_string(virtualCard.GetCopyIndex() + currentRun_ + 1) + ").");
    Stage("6.");

    // The picture came cut to the part the fitting keeps.
    const app::TCardFit fit = app::FitCard(fitInput);
    Stage("7.");
    {
        const TPreviewUpdate update(*PzPreview);
        Stage("8.");

        const app::TCardRect& d = fit.draw;
        if (fit.drawPicture && !picture.image.isNull()) {
            Stage("9.");
            if (InsideCanvasDrawSection && KtDebug::IsEnabled())
                LogText("ERROR WAS ALREADY IN inside_canvasdrawsection.", DrawLabelRoutine);
            struct TSection {
                bool& flag;
                ~TSection() { flag = false; }
            } section{InsideCanvasDrawSection};
            InsideCanvasDrawSection = true;
            Stage("9a.");
            sink.StretchDraw(d.L, d.T, d.R, d.B, TBitmap(picture.image));
            Stage("9b.");
        }
        Stage("10.");
        if (TestModeFlag) {
            SetOutline(sink, 1, clBlack, TPenStyle::psSolid);
            sink.Rectangle(card.L, card.T, card.R, card.B);
            sink.RotateOut(inner.L + 300, (card.T + card.B) / 2, "TEST, NO IMAGE");
        }
        if (border > 0 && fit.drawPicture) {
            SetOutline(sink, border, clBlack, TPenStyle::psSolid);
            sink.Rectangle(std::trunc(d.L), std::trunc(d.T), std::trunc(d.R), std::trunc(d.B));
        }
        Stage("11.");
        if (CheckBoxPrintCrops->GetChecked()) {
            Stage("12.");
            SetOutline(sink, 1, clGray, TPenStyle::psDash);
            // The marks lie on the card's corners, which a round card's clip would cut away.
            sink.RemoveClip();
            Stage("13.");
            for (const app::TCutMark& mark : app::CutMarks(card))
                sink.Line(mark.x1, mark.y1, mark.x2, mark.y2);
            Stage("14.");
        }
    }
    Stage("15.");
    Stage("DONE.");
}
