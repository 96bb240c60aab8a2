/*
 * Implements the resource table's memo services over the rich-text helpers. It creates rich edits,
 * shrinks adopted controls to zero size, and passes RTF reads and inserts on after checking that
 * the component is a windowed control. InstallPzRichEditServices registers one static instance.
 */
#include "printengine/visual/PzRichEditServices.h"

#include "platform/core/SysUtils.h"
#include "printengine/visual/PzRichText.h"

namespace printengine {

namespace {

// Any component that is not a windowed control raises EInvalidOperation naming its class.
platform::TWinControl& MemoControl(platform::TComponent& memo) {
    auto* control = dynamic_cast<platform::TWinControl*>(&memo);
    if (!control)
        throw platform::EInvalidOperation("A " + memo.ClassName() + " holds no rich text");
    return *control;
}

} // namespace

std::unique_ptr<platform::TComponent> TPzRichEditServices::CreateRichEdit() {
    return std::unique_ptr<platform::TComponent>(CreateTRichEdit());
}

// Components that are not controls are left unchanged.
void TPzRichEditServices::AdoptMemo(platform::TComponent& memo) {
    if (auto* control = dynamic_cast<platform::TControl*>(&memo))
        control->SetBounds(0, 0, 0, 0);
}

std::string TPzRichEditServices::GetRtfText(platform::TComponent& memo) {
    return printengine::GetRtfText(MemoControl(memo));
}

void TPzRichEditServices::InsertRtfText(platform::TComponent& memo, const std::string& rtf) {
    printengine::InsertRtfText(MemoControl(memo), rtf);
}

void InstallPzRichEditServices() {
    // The static lives for the whole program, so the pointer handed to SetPzMemoServices stays
    // valid; it is only set when another instance is installed.
    static TPzRichEditServices services;
    if (PzMemoServices() != &services)
        SetPzMemoServices(&services);
}

} // namespace printengine
