#pragma once
// The rich edit control: a memo over QTextDocument that streams its content
// in and out as rich text (RTF) through a callback, chunk by chunk, as the
// platform's rich edit control always has.

#include "platform/core/StringList.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/TextDocumentStrings.h"

#include <QTextCursor>
#include <cstdint>
#include <functional>
#include <memory>

class QTextDocument;
class QTextEdit;

namespace platform {

// Stream formats and flags.
enum : unsigned { SF_TEXT = 0x1, SF_RTF = 0x2, SFF_SELECTION = 0x8000 };
// The message numbers the stream operations stand for.
enum : unsigned { EM_STREAMIN = 1097, EM_STREAMOUT = 1098, EM_GETTEXTLENGTHEX = 1119 };
// Text length flags.
enum : unsigned {
    GTL_DEFAULT = 0,
    GTL_USECRLF = 1,
    GTL_PRECISE = 2,
    GTL_CLOSE = 4,
    GTL_NUMCHARS = 8,
    GTL_NUMBYTES = 16
};
constexpr unsigned CP_UTF16 = 1200;
constexpr long S_OK = 0;
constexpr long E_FAIL = static_cast<long>(static_cast<std::int32_t>(0x80004005u));

struct GETTEXTLENGTHEX {
    unsigned flags = GTL_DEFAULT;
    unsigned codepage = CP_UTF16;
};

// Stream in: fill buffer with up to size bytes and set transferred. Stream out:
// take size bytes from buffer and set transferred. A nonzero answer, or no bytes
// moved on stream in, ends the transfer.
using TEditStreamCallback = std::function<long(char* buffer, long size, long& transferred)>;

// What a memo control shares with the rich edit: its text in a QTextDocument and
// the stream operations on it. A plain memo streams its text and drops formatting.
class TMemoStreaming {
public:
    virtual ~TMemoStreaming() = default;

    virtual QTextDocument* Document() const = 0;
    virtual QTextCursor TextCursor() const = 0;
    virtual void SetTextCursor(const QTextCursor& cursor) = 0;
    virtual bool IsPlainText() const = 0;
    // Characters the memo holds at most; 0 for no limit.
    virtual int GetMaxLength() const = 0;

    // Reads the source through the callback and inserts it (RTF, or plain text
    // for SF_TEXT or data that is not RTF), replacing the selection with
    // SFF_SELECTION and the whole text otherwise. Returns the bytes read.
    // Throws ERtfError, changing nothing, for RTF that breaks the reader's
    // bounds, and for more than MaxStreamInBytes of data.
    long StreamIn(unsigned format, const TEditStreamCallback& callback);
    // Hands the whole content to the callback as RTF (SF_RTF) or as plain text
    // with CR LF line breaks (SF_TEXT). Returns the bytes handed over.
    long StreamOut(unsigned format, const TEditStreamCallback& callback);
    // Characters, paragraph breaks counted as 1 (2 with GTL_USECRLF); bytes with
    // GTL_NUMBYTES (two per character for CP_UTF16, else UTF-8 bytes).
    long GetTextLengthEx(const GETTEXTLENGTHEX& request) const;
    // Paragraphs joined with CR LF, UTF-8.
    std::string MemoText() const;
    void SetMemoText(const std::string& text);
    // Bytes of MemoText, as the class library measures a control's text.
    int GetTextLen() const { return static_cast<int>(MemoText().size()); }
    // Replaces the selection with the text as it is.
    void SetSelTextBuf(const std::string& text);

    static constexpr std::int64_t MaxStreamInBytes = 64 << 20;
};

class TRichEdit : public TWinControl, public TMemoStreaming {
public:
    explicit TRichEdit(TComponent* owner);
    ~TRichEdit() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Throws EInvalidOperation once Qt has freed the widget.
    QTextEdit* Editor() const;

    QTextDocument* Document() const override;
    QTextCursor TextCursor() const override;
    void SetTextCursor(const QTextCursor& cursor) override;
    bool IsPlainText() const override { return plainText_; }
    int GetMaxLength() const override { return maxLength_; }

    void SetMaxLength(int value) { maxLength_ = value < 0 ? 0 : value; }
    bool GetPlainText() const { return plainText_; }
    void SetPlainText(bool value) { plainText_ = value; }
    bool GetWordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value);

    std::string GetText() const override { return MemoText(); }
    void SetText(const std::string& value) override { SetMemoText(value); }
    TStrings* GetLines() const { return lines_.get(); }
    bool GetReadOnly() const;
    void SetReadOnly(bool value);
    // Line of the caret, from 0.
    int CaretLine() const;

    // Any change of the text, by the user or by code (Lines included).
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TTextDocumentStrings> lines_;
    std::unique_ptr<QObject> signals_;
    int maxLength_ = 0;
    bool plainText_ = false;
    bool wordWrap_ = true;
};

} // namespace platform
