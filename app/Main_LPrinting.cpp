// The print information of the main window: reads the controls, computes the
// counts and the card slot table, and shows them.
#include "app/XCM_MainFormUnit.h"

#include "DebugLibrary/KtDebug.h"
#include "app/ScopeGuards.h"
#include "platform/core/SysUtils.h"
#include "platform/gui/ImageDecoders.h"
#include "printengine/PzPictures.h"

#include <cmath>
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
    app::TFlagGuard recalculating(InRecalcFlag, true);

    app::TPrintInfoInput input;
    input.cardsAcross = ZQSpinEditCountH->GetValue();
    input.cardsDown = ZQSpinEditCountV->GetValue();
    input.copies = ZQSpinEditCopies->GetValue();
    input.imageLines = app::CountImageFileLines(*RichEditImageFilesStart->GetLines());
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

    LabelTotalFrames->SetCaption(std::to_string(printInfo_.cardsToPrint));
    LabelTotalPages->SetCaption(std::to_string(printInfo_.pagesToPrint));
    LabelWastedCards->SetCaption(std::to_string(printInfo_.cardsWasted));
    LabelPagesToPrint->SetCaption(app::PagesToPrintText(printInfo_.totalPages));
    ++recalcCount_;
    NeedsRedrawFlag = true;
}

app::TCardSlotKind TXCM_MainForm::ClassifyCardSlot(int imageIndex, int& lineIndex) const {
    const int lines = app::CountImageFileLines(*RichEditImageFilesStart->GetLines());
    return app::ClassifyCardSlot(imageIndex, printInfo_.imageCount, lines, lineIndex);
}

// One card

namespace {

void Stage(const char* stage) {
    if (KtDebug::IsEnabled())
        debugout() << " in PzLabelPrinterDrawLabel stage " << stage << ".";
}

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

const TGraphic& TXCM_MainForm::CardPicture(const std::string& path, bool changed) {
    // Pictures go to the page as JPEG bytes, which the page keeps compressed
    // until it is drawn: an untouched JPEG file as it is, anything else
    // compressed once. Copies of one picture share the last one made.
    const std::string key = changed ? std::string() : path;
    if (cardPicture_ && !key.empty() && key == cardPictureKey_)
        return *cardPicture_;
    cardPictureKey_ = key;
    cardPicture_ = std::make_unique<printengine::TJPEGImage>();
    if (!changed && ImageFileFormatOf(path) == TImageFileFormat::Jpeg) {
        std::string bytes, error;
        if (ReadImageFileBytes(path, bytes, error)) {
            try {
                cardPicture_->SetBytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
                return *cardPicture_;
            } catch (const std::exception&) {
                // Bytes the decoder got past with damage: compress what it drew.
            }
        }
    }
    cardPicture_->Assign(TBitmap(ImageEnVectStillImage->View().Bitmap()));
    return *cardPicture_;
}

void TXCM_MainForm::DrawCard(int labelNum, const app::TCardRect& card, app::TCardSink& sink) {
    if (KtDebug::IsEnabled())
        debugout() << " in PzLabelPrinterDrawLabel stage 1: " << labelNum;
    if (CancelFlag)
        return;
    const int slot = labelNum - 1 + SlotBase;
    app::VirtualCard virtualCard;
    if (slot >= 0 && slot < static_cast<int>(printInfo_.slotTable.size()))
        virtualCard = printInfo_.slotTable[slot];
    if (printInfo_.cardsPerPage > 0)
        LastDrawnPage = slot / printInfo_.cardsPerPage + 1;
    if (KtDebug::IsEnabled())
        debugout() << " in PzLabelPrinterDrawLabel stage 2: " << LastDrawnPage;
    int lineIndex = -1;
    const app::TCardSlotKind kind = virtualCard.IsBlank()
                                        ? app::TCardSlotKind::Blank
                                        : ClassifyCardSlot(virtualCard.GetImageIndex(), lineIndex);
    Stage("3");

    app::TCardFitInput fitInput;
    fitInput.card = card;
    fitInput.margin = static_cast<int>(Trunc(ZQSpinEditOverallIndent->GetValue()));
    fitInput.marginAsPercent = CheckBoxMarginAsPercent->GetChecked();
    const int border = static_cast<int>(Trunc(ZQSpinEditBorder->GetValue()));
    const app::TCardRect inner = app::InnerRect(card, fitInput.margin, fitInput.marginAsPercent);
    Stage("4");

    std::string path;
    if (!TestModeFlag) {
        Stage("41");
        if (kind == app::TCardSlotKind::Blank) {
            Stage("4b");
            return;
        }
        if (kind == app::TCardSlotKind::NoImage) {
            Stage("4c");
            Stage("4e");
        } else {
            path = app::NthImageFileLine(*RichEditImageFilesStart->GetLines(), lineIndex);
            Stage("4f");
            TImageView& view = ImageEnVectStillImage->View();
            if (LoadStillImage(path)) {
                if (CheckBoxAutoRotateStillImageStart->GetChecked() &&
                    app::NeedsTurn(view.GetImageWidth(), view.GetImageHeight(), inner)) {
                    view.Rotate90();
                    stillImageAltered_ = true;
                }
                fitInput.pictureLoaded = !view.IsEmpty();
                fitInput.pictureWidth = view.GetImageWidth();
                fitInput.pictureHeight = view.GetImageHeight();
                fitInput.resizingMode = GetResizingMode();
            } else if (KtDebug::IsEnabled()) {
                debugout() << "TXCM_MainForm::PzLabelPrinterDrawLabel: no picture from \"" << path
                           << "\"; the card gets its cut marks only.";
            }
            Stage("4g");
        }
    }
    Stage("5");
    StatusDisplayWithPrefix("Rendering label " + std::to_string(labelNum) + " of " +
                            std::to_string(printInfo_.cardsPerPage) + " (copy " +
                            std::to_string(virtualCard.GetCopyIndex() + 1) + ").");
    Stage("6");

    const app::TCardFit fit = app::FitCard(fitInput);
    if (fit.drawPicture && fit.crop) {
        TImageView& view = ImageEnVectStillImage->View();
        CropStillImage(fit.cropX1, fit.cropY1, fit.cropX2, fit.cropY2, view.Bitmap(), view);
        ForgetLoadedStillImage();
        stillImageAltered_ = true;
    }
    Stage("7");
    Stage("8");

    const app::TCardRect& d = fit.draw;
    if (fit.drawPicture) {
        Stage("9");
        if (InsideCanvasDrawSection && KtDebug::IsEnabled())
            debugout() << "ERROR WAS ALREADY IN inside_canvasdrawsection.";
        struct TSection {
            bool& flag;
            ~TSection() { flag = false; }
        } section{InsideCanvasDrawSection};
        InsideCanvasDrawSection = true;
        Stage("9a");
        sink.StretchDraw(d.L, d.T, d.R, d.B, CardPicture(path, stillImageAltered_));
        Stage("9b");
    }
    Stage("10");
    if (TestModeFlag) {
        SetOutline(sink, 1, clBlack, TPenStyle::psSolid);
        sink.Rectangle(card.L, card.T, card.R, card.B);
        sink.RotateOut(inner.L + 300, (card.T + card.B) / 2, "TEST, NO IMAGE");
    }
    if (border > 0 && fit.drawPicture) {
        SetOutline(sink, border, clBlack, TPenStyle::psSolid);
        sink.Rectangle(std::trunc(d.L), std::trunc(d.T), std::trunc(d.R), std::trunc(d.B));
    }
    Stage("11");
    if (CheckBoxPrintCrops->GetChecked()) {
        Stage("12");
        SetOutline(sink, 1, clGray, TPenStyle::psDash);
        Stage("13");
        for (const app::TCutMark& mark : app::CutMarks(card))
            sink.Line(mark.x1, mark.y1, mark.x2, mark.y2);
        Stage("14");
    }
    Stage("DONE");
}
