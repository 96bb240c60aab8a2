/*
 * Reads and writes RTF in memo controls through their stream operations. WithStreaming uses a
 * control's own TMemoStreaming, or wraps a plain TMemo in TPlainMemoStreaming, and raises
 * EInvalidOperation for anything else. TTemporaryParent gives a control the host (set by
 * SetRtfHostParent, else the main form) for the length of one call and then restores its old
 * parent. TPzRichTextServices exposes these helpers as memo services.
 */
#include "printengine/visual/PzRichText.h"

#include "platform/widgets/Forms.h"
#include "platform/widgets/StdCtrls.h"

#include <QPlainTextEdit>

#include <algorithm>

namespace printengine {

using platform::TWinControl;

namespace {

// Null falls back to the application's main form.
TWinControl* hostParent = nullptr;

TWinControl* HostParent() {
    if (hostParent)
        return hostParent;
    // This can be null; TTemporaryParent then changes nothing.
    return platform::Application ? platform::Application->GetMainForm() : nullptr;
}

// Gives the control the host as parent for its lifetime and then its old parent
// back: when it has none, or always when asked.
class TTemporaryParent {
public:
    explicit TTemporaryParent(TWinControl& control, bool always = false) : control_(control) {
        TWinControl* host = HostParent();
        // The host is never made its own child. When always is false, a control that already has a
        // parent keeps it.
        if (host && host != &control && (always || !control.GetParent())) {
            old_ = control.GetParent();
            control.SetParent(host);
            set_ = true;
        }
    }
    // Puts back the old parent, which may be null, only if the constructor changed it; copying is
    // deleted so that this happens once.
    ~TTemporaryParent() {
        if (set_)
            control_.SetParent(old_);
    }
    TTemporaryParent(const TTemporaryParent&) = delete;
    TTemporaryParent& operator=(const TTemporaryParent&) = delete;

private:
    TWinControl& control_;
    TWinControl* old_ = nullptr;
    bool set_ = false;
};

// The plain memo streams its text through its own document.
class TPlainMemoStreaming : public platform::TMemoStreaming {
public:
    explicit TPlainMemoStreaming(platform::TMemo& memo) : memo_(memo) {}
    QTextDocument* Document() const override { return memo_.TextEdit()->document(); }
    QTextCursor TextCursor() const override { return memo_.TextEdit()->textCursor(); }
    void SetTextCursor(const QTextCursor& cursor) override { memo_.TextEdit()->setTextCursor(cursor); }
    bool IsPlainText() const override { return true; }
    // Reports plain text with no length limit.
    int GetMaxLength() const override { return 0; }

private:
    platform::TMemo& memo_;
};

// Calls action with the stream operations of a memo, rich or plain.
template <class Action> auto WithStreaming(TWinControl& memo, Action action) {
    // A control's own stream operations win over the TMemo wrapper. The wrapper lives only for the
    // action's call.
    if (auto* streaming = dynamic_cast<platform::TMemoStreaming*>(&memo))
        return action(*streaming);
    if (auto* plain = dynamic_cast<platform::TMemo*>(&memo)) {
        TPlainMemoStreaming streaming(*plain);
        return action(static_cast<platform::TMemoStreaming&>(streaming));
    }
    throw platform::EInvalidOperation("A " + memo.ClassName() + " holds no text to stream");
}

// Streams the rest of the source into the memo, reading min(asked, left) bytes per call.
void StreamInto(TWinControl& memo, platform::TStream& stream) {
    WithStreaming(memo, [&stream](platform::TMemoStreaming& streaming) {
        // SFF_SELECTION streams the RTF in at the current selection rather than over the whole
        // text.
        return streaming.StreamIn(platform::SF_RTF | platform::SFF_SELECTION,
                                  [&stream](char* buffer, long size, long& transferred) {
                                      // For example, with 10 bytes left and a 4096-byte buffer,
                                      // wanted is 10. A short read returns E_FAIL. At the end of
                                      // the stream, wanted and transferred are both 0 and S_OK is
                                      // returned.
                                      long wanted =
                                          static_cast<long>(std::min<std::int64_t>(size, stream.Remaining()));
                                      transferred = static_cast<long>(stream.Read(buffer, wanted));
                                      return transferred == wanted ? platform::S_OK : platform::E_FAIL;
                                  });
    });
}

} // namespace

// The caller owns the edit; it has no owner, no size and no word wrap.
platform::TRichEdit* CreateTRichEdit() {
    auto* edit = new platform::TRichEdit(nullptr);
    edit->SetBounds(0, 0, 0, 0);
    edit->SetWordWrap(false);
    edit->SetMaxLength(1000000);
    return edit;
}

// Parented to the host only while the memo has no parent of its own.
void InsertRtfStream(TWinControl& memo, platform::TStream& stream) {
    TTemporaryParent parent(memo);
    StreamInto(memo, stream);
}

void InsertRtfText(TWinControl& memo, const std::string& text) {
    // Rx-named classes take the text as a selection buffer, even when it is empty. Other memos
    // skip empty text and stream it in as RTF.
    if (IsRxRichEdit(memo)) {
        WithStreaming(memo, [&text](platform::TMemoStreaming& streaming) { streaming.SetSelTextBuf(text); });
        return;
    }
    if (text.empty())
        return;
    platform::TMemoryStream stream(text);
    StreamInto(memo, stream);
}

void GetRtfTextStream(TWinControl& memo, platform::TStream& stream) {
    WithStreaming(memo, [&stream](platform::TMemoStreaming& streaming) {
        // Each chunk is written whole and reported as fully transferred.
        return streaming.StreamOut(platform::SF_RTF, [&stream](char* buffer, long size, long& transferred) {
            if (size > 0)
                stream.WriteBuffer(buffer, size);
            transferred = size;
            return platform::S_OK;
        });
    });
}

std::string GetRtfText(TWinControl& memo) {
    TTemporaryParent parent(memo);
    platform::TMemoryStream stream;
    GetRtfTextStream(memo, stream);
    return stream.Bytes();
}

// Only rx-named classes use request; every other memo returns GetTextLength and ignores request.
int GetLastOffset(TWinControl& memo, const platform::GETTEXTLENGTHEX& request) {
    if (!IsRxRichEdit(memo))
        return GetTextLength(memo);
    TTemporaryParent parent(memo);
    return WithStreaming(memo, [&request](platform::TMemoStreaming& streaming) {
        return static_cast<int>(streaming.GetTextLengthEx(request));
    });
}

int GetTextLength(TWinControl& memo) {
    // Rich edit 98 controls always move to the host for the count and then return to their own
    // parent; other controls move only when they have none.
    TTemporaryParent parent(memo, IsRichEdit98(memo));
    return WithStreaming(memo, [](platform::TMemoStreaming& streaming) { return streaming.GetTextLen(); });
}

bool IsRichEdit98(const platform::TObject& memo) {
    // The names are compared case-insensitively, so descendants with other class names do not
    // match.
    return platform::LowerCase(memo.ClassName()) == "trichedit98";
}

bool IsRxRichEdit(const platform::TObject& memo) {
    std::string name = platform::LowerCase(memo.ClassName());
    return name == "trxrichedit" || name == "trxdbrichedit" || name == "tjvxrichedit" ||
           name == "tjvxdbrichedit";
}

void SetRtfHostParent(TWinControl* parent) {
    // Passing null brings back the main-form fallback.
    hostParent = parent;
}

namespace {

TWinControl& AsMemo(platform::TComponent& memo) {
    auto* control = dynamic_cast<TWinControl*>(&memo);
    if (!control)
        throw platform::EInvalidOperation("A " + memo.ClassName() + " holds no text to stream");
    return *control;
}

} // namespace

std::unique_ptr<platform::TComponent> TPzRichTextServices::CreateRichEdit() {
    return std::unique_ptr<platform::TComponent>(CreateTRichEdit());
}

void TPzRichTextServices::AdoptMemo(platform::TComponent& memo) {
    if (auto* control = dynamic_cast<platform::TControl*>(&memo))
        control->SetBounds(0, 0, 0, 0);
}

std::string TPzRichTextServices::GetRtfText(platform::TComponent& memo) {
    return printengine::GetRtfText(AsMemo(memo));
}

void TPzRichTextServices::InsertRtfText(platform::TComponent& memo, const std::string& rtf) {
    printengine::InsertRtfText(AsMemo(memo), rtf);
}

// Unlike the check in InstallPzRichEditServices, this installs its instance on every call.
void InstallPzRichTextServices() {
    static TPzRichTextServices services;
    SetPzMemoServices(&services);
}

} // namespace printengine
