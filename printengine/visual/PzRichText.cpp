#include "printengine/visual/PzRichText.h"

#include "platform/widgets/Forms.h"

#include <algorithm>

namespace printengine {

using platform::TWinControl;

namespace {

TWinControl* hostParent = nullptr;

TWinControl* HostParent() {
    if (hostParent)
        return hostParent;
    return platform::Application ? platform::Application->GetMainForm() : nullptr;
}

// Gives the control the host as parent for its lifetime and then its old parent
// back: when it has none, or always when asked.
class TTemporaryParent {
public:
    explicit TTemporaryParent(TWinControl& control, bool always = false) : control_(control) {
        TWinControl* host = HostParent();
        if (host && host != &control && (always || !control.GetParent())) {
            old_ = control.GetParent();
            control.SetParent(host);
            set_ = true;
        }
    }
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

platform::TMemoStreaming& Streaming(TWinControl& memo) {
    auto* streaming = dynamic_cast<platform::TMemoStreaming*>(&memo);
    if (!streaming)
        throw platform::EInvalidOperation("A " + memo.ClassName() + " holds no text to stream");
    return *streaming;
}

// Streams the rest of the source into the memo, reading min(asked, left) bytes per call.
void StreamInto(TWinControl& memo, platform::TStream& stream) {
    Streaming(memo).StreamIn(
        platform::SF_RTF | platform::SFF_SELECTION, [&stream](char* buffer, long size, long& transferred) {
            long wanted = static_cast<long>(std::min<std::int64_t>(size, stream.Remaining()));
            transferred = static_cast<long>(stream.Read(buffer, wanted));
            return transferred == wanted ? platform::S_OK : platform::E_FAIL;
        });
}

} // namespace

platform::TRichEdit* CreateTRichEdit() {
    auto* edit = new platform::TRichEdit(nullptr);
    edit->SetBounds(0, 0, 0, 0);
    edit->SetWordWrap(false);
    edit->SetMaxLength(1000000);
    return edit;
}

void InsertRtfStream(TWinControl& memo, platform::TStream& stream) {
    TTemporaryParent parent(memo);
    StreamInto(memo, stream);
}

void InsertRtfText(TWinControl& memo, const std::string& text) {
    if (IsRxRichEdit(memo)) {
        Streaming(memo).SetSelTextBuf(text);
        return;
    }
    if (text.empty())
        return;
    platform::TMemoryStream stream(text);
    StreamInto(memo, stream);
}

void GetRtfTextStream(TWinControl& memo, platform::TStream& stream) {
    Streaming(memo).StreamOut(platform::SF_RTF, [&stream](char* buffer, long size, long& transferred) {
        if (size > 0)
            stream.WriteBuffer(buffer, size);
        transferred = size;
        return platform::S_OK;
    });
}

std::string GetRtfText(TWinControl& memo) {
    TTemporaryParent parent(memo);
    platform::TMemoryStream stream;
    GetRtfTextStream(memo, stream);
    return stream.Bytes();
}

int GetLastOffset(TWinControl& memo, const platform::GETTEXTLENGTHEX& request) {
    if (!IsRxRichEdit(memo))
        return GetTextLength(memo);
    TTemporaryParent parent(memo);
    return static_cast<int>(Streaming(memo).GetTextLengthEx(request));
}

int GetTextLength(TWinControl& memo) {
    TTemporaryParent parent(memo, IsRichEdit98(memo));
    return Streaming(memo).GetTextLen();
}

bool IsRichEdit98(const platform::TObject& memo) {
    return platform::LowerCase(memo.ClassName()) == "trichedit98";
}

bool IsRxRichEdit(const platform::TObject& memo) {
    std::string name = platform::LowerCase(memo.ClassName());
    return name == "trxrichedit" || name == "trxdbrichedit" || name == "tjvxrichedit" ||
           name == "tjvxdbrichedit";
}

void SetRtfHostParent(TWinControl* parent) {
    hostParent = parent;
}

} // namespace printengine
