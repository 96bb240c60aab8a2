#pragma once
// The rich-text controls of the memo list, made and read through the rich text
// routines. The program installs them once its application object exists.

#include "printengine/PzResources.h"

namespace printengine {

class TPzRichEditMemoServices : public TPzMemoServices {
public:
    std::unique_ptr<platform::TComponent> CreateRichEdit() override;
    void AdoptMemo(platform::TComponent& memo) override;
    // EInvalidOperation for a component that is no control.
    std::string GetRtfText(platform::TComponent& memo) override;
    void InsertRtfText(platform::TComponent& memo, const std::string& rtf) override;
};

// Puts the rich-edit services in place for every memo list (idempotent).
void InstallPzRichEditMemoServices();

} // namespace printengine
