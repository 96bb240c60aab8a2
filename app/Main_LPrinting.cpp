// The print information of the main window: reads the controls, computes the
// counts and the card slot table, and shows them.
#include "app/XCM_MainFormUnit.h"

#include <string>

using namespace platform;

namespace {

// Writes a value only when it differs, so an unchanged one raises no change event.
void SetIfChanged(controls::TZQSpinEdit* edit, double value) {
    if (edit->GetValue() != value)
        edit->SetValue(value);
}

// Restores a flag when the scope ends, also when an exception passes.
class TFlagScope {
public:
    explicit TFlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~TFlagScope() { flag_ = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

void TXCM_MainForm::RecalcPrintInfo(TObject*) {
    if (!ReadyFlag || InRecalcFlag)
        return;
    TFlagScope recalculating(InRecalcFlag);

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
