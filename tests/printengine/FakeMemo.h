#pragma once
// Memo services without widgets: a memo is a component holding its RTF text.

#include "printengine/PzResources.h"

#include <memory>
#include <string>

namespace testsupport {

class TFakeMemo : public platform::TComponent {
public:
    std::string rtf;
};

class TFakeMemoServices : public printengine::TPzMemoServices {
public:
    std::unique_ptr<platform::TComponent> CreateRichEdit() override { return std::make_unique<TFakeMemo>(); }
    void AdoptMemo(platform::TComponent&) override { ++adopted; }
    std::string GetRtfText(platform::TComponent& memo) override { return static_cast<TFakeMemo&>(memo).rtf; }
    void InsertRtfText(platform::TComponent& memo, const std::string& rtf) override {
        static_cast<TFakeMemo&>(memo).rtf += rtf;
    }
    int adopted = 0;
};

} // namespace testsupport
