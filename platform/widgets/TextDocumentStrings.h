#pragma once
// The lines of a text control's document, one per paragraph, read from and
// written to the document itself (no copy to fall out of step). A line break
// inside a line becomes a blank (it would make several lines); a final line
// break adds no empty line. Objects are not kept (always null).

#include "platform/core/StringList.h"

#include <functional>

class QTextDocument;

namespace platform {

class TTextDocumentStrings : public TStrings {
public:
    using TDocumentGetter = std::function<QTextDocument*()>;
    // Replaces the control's whole text at once (one change event).
    using TWholeTextSetter = std::function<void(const std::string&)>;

    TTextDocumentStrings(TDocumentGetter document, TWholeTextSetter setWholeText)
        : document_(std::move(document)), setWholeText_(std::move(setWholeText)) {}

    int Count() const override;
    std::string Get(int index) const override;
    void Put(int index, const std::string& text) override;
    TObject* GetObject(int) const override { return nullptr; }
    void PutObject(int, TObject*) override {}
    void Insert(int index, const std::string& text) override;
    void Delete(int index) override;
    void Clear() override;
    // Replaces the whole text at once.
    void Assign(const TPersistent& source) override;

private:
    QTextDocument& Doc() const { return *document_(); }

    TDocumentGetter document_;
    TWholeTextSetter setWholeText_;
};

} // namespace platform
