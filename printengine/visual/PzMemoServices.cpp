/*
 * Provides the rich-edit services for memo lists. It makes the rich-edit component, shrinks each
 * adopted memo to zero size, and reads or inserts RTF through the rich text routines once the
 * component is checked to be a windowed control.
 */
#include "printengine/visual/PzMemoServices.h"

#include "printengine/visual/PzRichText.h"

namespace printengine {

namespace {

platform::TWinControl& Control(platform::TComponent& memo) {
    auto* control = dynamic_cast<platform::TWinControl*>(&memo);
    if (!control)
        throw platform::EInvalidOperation(memo.ClassName() + " is no rich-text control");
    return *control;
}

} // namespace

std::unique_ptr<platform::TComponent> TPzRichEditMemoServices::CreateRichEdit() {
    return std::unique_ptr<platform::TComponent>(CreateTRichEdit());
}

void TPzRichEditMemoServices::AdoptMemo(platform::TComponent& memo) {
    // A component that is not a control is left as it is.
    if (auto* control = dynamic_cast<platform::TControl*>(&memo)) {
        control->SetWidth(0);
        control->SetHeight(0);
    }
}

std::string TPzRichEditMemoServices::GetRtfText(platform::TComponent& memo) {
    return printengine::GetRtfText(Control(memo));
}

void TPzRichEditMemoServices::InsertRtfText(platform::TComponent& memo, const std::string& rtf) {
    printengine::InsertRtfText(Control(memo), rtf);
}

void InstallPzRichEditMemoServices() {
    // The static instance lives until program exit, so the pointer handed over stays valid.
    // Repeated calls install the same object again.
    static TPzRichEditMemoServices services;
    SetPzMemoServices(&services);
}

} // namespace printengine
