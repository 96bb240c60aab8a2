#pragma once
// The memo services of the resource table over the rich-text helpers: the
// memos a page list stores are rich edits (or plain memos), and pages read
// their rich text from them to format it onto the page.

#include "printengine/PzResources.h"

namespace printengine {

class TPzRichEditServices : public TPzMemoServices {
public:
    std::unique_ptr<platform::TComponent> CreateRichEdit() override;
    void AdoptMemo(platform::TComponent& memo) override;
    // A component that is no memo control raises EInvalidOperation.
    std::string GetRtfText(platform::TComponent& memo) override;
    void InsertRtfText(platform::TComponent& memo, const std::string& rtf) override;
};

// Installs the program-wide instance (SetPzMemoServices).
void InstallPzRichEditServices();

} // namespace printengine
