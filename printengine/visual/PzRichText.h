#pragma once
// Rich text in and out of memo controls through their stream operations.
//
// A rich edit control may need a window while it streams, so a control without
// a parent gets the application's main form as a temporary parent for the call
// and is always (also when an exception passes) given its old parent back.

#include "platform/core/Streams.h"
#include "platform/widgets/RichEdit.h"
#include "printengine/PzResources.h"

#include <string>

namespace printengine {

// A rich edit without owner: size 0 x 0, no word wrap, at most 1000000 characters.
platform::TRichEdit* CreateTRichEdit();

// The memo is a rich edit (or any control with TMemoStreaming) or a plain TMemo,
// which keeps its text and drops formatting; other controls raise EInvalidOperation.

// The rest of the stream, from its position, as RTF in place of the memo's
// selection. Throws ERtfError (nothing changed) for RTF the reader refuses.
void InsertRtfStream(platform::TWinControl& memo, platform::TStream& stream);
// The text as RTF in place of the selection (unchanged for a library rich edit);
// an empty text does nothing.
void InsertRtfText(platform::TWinControl& memo, const std::string& text);
// The memo's whole content as RTF, appended to the stream at its position.
void GetRtfTextStream(platform::TWinControl& memo, platform::TStream& stream);
std::string GetRtfText(platform::TWinControl& memo);

// The text length a library rich edit reports for the request; for other
// controls GetTextLength.
int GetLastOffset(platform::TWinControl& memo, const platform::GETTEXTLENGTHEX& request);
// The class library's text length of the memo (bytes, line breaks as CR LF).
int GetTextLength(platform::TWinControl& memo);

// Class names compared without regard to case.
bool IsRichEdit98(const platform::TObject& memo);
bool IsRxRichEdit(const platform::TObject& memo);

// The temporary parent: the application's main form unless set here (tests,
// or a program without an application object). Null restores the default.
void SetRtfHostParent(platform::TWinControl* parent);

// The memo table's rich-text controls made and streamed by the routines above.
class TPzRichTextServices : public TPzMemoServices {
public:
    std::unique_ptr<platform::TComponent> CreateRichEdit() override;
    // Gives a windowed control the size 0 x 0.
    void AdoptMemo(platform::TComponent& memo) override;
    // EInvalidOperation for a component that is no memo.
    std::string GetRtfText(platform::TComponent& memo) override;
    void InsertRtfText(platform::TComponent& memo, const std::string& rtf) override;
};
// Installs the services above for the memo table (once the widget layer runs).
void InstallPzRichTextServices();

} // namespace printengine
