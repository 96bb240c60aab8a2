/*
 * Provides edit-stream, text-length and plain-text access for a memo held in a QTextDocument, plus
 * the TRichEdit control that backs it with a QTextEdit. Reading pulls chunks from the callback
 * until it stops, then hands all the bytes to RtfInsert at the cursor, which covers the whole
 * document unless SFF_SELECTION is set. Writing builds the full byte string first and then pushes
 * it out in kChunk pieces. Text leaves with CRLF between paragraphs and at soft line breaks.
 * TRichEdit supplies the document and cursor through Editor(), which throws once the widget is
 * gone.
 */
#include "platform/widgets/RichEdit.h"

#include "platform/gui/QtText.h"
#include "platform/gui/Rtf.h"
#include "platform/widgets/AppEvnts.h"
#include "platform/widgets/StdCtrls.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>

namespace platform {

namespace {

constexpr long kChunk = 4096;

// Offers the bytes in pieces of at most kChunk. The callback's reported count is clamped to the
// piece size and added to total, but the position always advances by the whole piece, and a
// non-S_OK answer stops. 10000 bytes go out as 4096, 4096 and 1808.
void HandOver(const std::string& bytes, const TEditStreamCallback& callback, long& total) {
    size_t pos = 0;
    std::string chunk;
    while (pos < bytes.size()) {
        chunk.assign(bytes, pos, static_cast<size_t>(kChunk));
        long transferred = 0;
        long answer = callback(chunk.data(), static_cast<long>(chunk.size()), transferred);
        transferred = std::clamp<long>(transferred, 0, static_cast<long>(chunk.size()));
        total += transferred;
        pos += chunk.size();
        if (answer != S_OK)
            return;
    }
}

} // namespace

long TMemoStreaming::StreamIn(unsigned format, const TEditStreamCallback& callback) {
    std::string data;
    char buffer[kChunk];
    for (;;) {
        long transferred = 0;
        // Reading ends on a non-S_OK answer or an empty read. The size check runs after each
        // append, so at most one chunk beyond MaxStreamInBytes is held before the throw.
        long answer = callback(buffer, kChunk, transferred);
        transferred = std::clamp<long>(transferred, 0, kChunk);
        data.append(buffer, static_cast<size_t>(transferred));
        if (static_cast<std::int64_t>(data.size()) > MaxStreamInBytes)
            throw ERtfError("Rich text larger than " + std::to_string(MaxStreamInBytes) + " bytes");
        if (answer != S_OK || transferred == 0)
            break;
    }
    QTextCursor cursor = TextCursor();
    if (!(format & SFF_SELECTION))
        cursor.select(QTextCursor::Document);
    TRtfReadOptions options;
    options.PlainText = IsPlainText();
    // Without SF_RTF the bytes are read as text, and a MaxLength of 0 or less means no character
    // limit (-1).
    options.Text = (format & SF_RTF) == 0;
    options.MaxChars = GetMaxLength() > 0 ? GetMaxLength() : -1;
    RtfInsert(cursor, data, options);
    SetTextCursor(cursor);
    // The result is the number of bytes read, not the number of characters inserted.
    return static_cast<long>(data.size());
}

long TMemoStreaming::StreamOut(unsigned format, const TEditStreamCallback& callback) {
    std::string bytes;
    // Without SF_RTF the memo text goes out. With it, a PlainText memo builds RTF from its text
    // rather than from the document's formatting.
    if (!(format & SF_RTF))
        bytes = MemoText();
    else if (IsPlainText())
        bytes = RtfFromPlainText(MemoText());
    else
        bytes = RtfFromDocument(*Document());
    long total = 0;
    HandOver(bytes, callback, total);
    return total;
}

long TMemoStreaming::GetTextLengthEx(const GETTEXTLENGTHEX& request) const {
    const QTextDocument& doc = *Document();
    long chars = doc.characterCount() - 1; // without the document's final paragraph mark
    // With GTL_USECRLF each paragraph break counts two characters. For paragraphs "ab" and "cd",
    // characterCount is 6, giving 5, plus 1 for the one break, so 6.
    if (request.flags & GTL_USECRLF)
        chars += doc.blockCount() - 1;
    if (!(request.flags & GTL_NUMBYTES))
        return chars;
    // UTF-16 takes two bytes per counted character.
    if (request.codepage == CP_UTF16)
        return chars * 2;
    // Other byte counts measure the memo text, which has CRLF breaks; without GTL_USECRLF the LF
    // bytes are removed, so each break counts one byte.
    std::string text = MemoText();
    if (!(request.flags & GTL_USECRLF))
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return static_cast<long>(text.size());
}

// Paragraphs are joined with CRLF, and soft line separators inside a paragraph also become CRLF.
std::string TMemoStreaming::MemoText() const {
    QString text;
    for (QTextBlock block = Document()->begin(); block.isValid(); block = block.next()) {
        if (block != Document()->begin())
            text += QStringLiteral("\r\n");
        text += block.text().replace(QChar(QChar::LineSeparator), QStringLiteral("\r\n"));
    }
    return BytesFromQString(text);
}

// Replaces the whole document with the text read as plain text, under the same MaxLength limit as
// StreamIn.
void TMemoStreaming::SetMemoText(const std::string& text) {
    QTextCursor cursor = TextCursor();
    cursor.select(QTextCursor::Document);
    TRtfReadOptions options;
    options.Text = true;
    options.MaxChars = GetMaxLength() > 0 ? GetMaxLength() : -1;
    RtfInsert(cursor, text, options);
    SetTextCursor(cursor);
}

// Inserts at the cursor, replacing any selection, and applies no MaxLength limit.
void TMemoStreaming::SetSelTextBuf(const std::string& text) {
    QTextCursor cursor = TextCursor();
    cursor.insertText(QStringFromBytes(text));
    SetTextCursor(cursor);
}

// ---- TRichEdit ----

TRichEdit::TRichEdit(TComponent* owner)
    : TWinControl(owner, new QTextEdit), lines_(std::make_unique<TTextDocumentStrings>([this] { return Document(); },
                                                      [this](const std::string& text) { SetMemoText(text); })),
      signals_(std::make_unique<QObject>()) {
    QTextEdit* editor = Editor();
    // Pasted or dropped rich text arrives as plain text, so formatting enters only through the
    // streaming calls.
    editor->setAcceptRichText(false);
    RegisterControlWidget(this, editor);
    ForwardControlEvents(this, editor, false, signals_.get());
    // The viewport is forwarded too, because in a scroll area it is the widget that receives mouse
    // input.
    ForwardControlEvents(this, editor->viewport(), true, signals_.get());
    // Fires on every change, including changes made by code such as StreamIn and SetMemoText.
    QObject::connect(editor, &QTextEdit::textChanged, signals_.get(), [this] {
        if (OnChange)
            OnChange(this);
    });
}

TRichEdit::~TRichEdit() = default;

bool TRichEdit::GetReadOnly() const {
    // Reports false rather than throwing once the widget is gone.
    return Widget() && Editor()->isReadOnly();
}
void TRichEdit::SetReadOnly(bool value) {
    Editor()->setReadOnly(value);
}
int TRichEdit::CaretLine() const {
    // The zero-based paragraph of the cursor, so a wrapped paragraph counts as a single line.
    return TextCursor().blockNumber();
}

const TClassInfo& TRichEdit::StaticClassInfo() {
    static const TClassInfo info{
        "TRichEdit",
        &TWinControl::StaticClassInfo(),
        {
            Published<TRichEdit>::StringList("Lines", &TRichEdit::GetLines),
            Published<TRichEdit>::Boolean("ReadOnly", &TRichEdit::GetReadOnly, &TRichEdit::SetReadOnly),
            Published<TRichEdit>::Boolean("WordWrap", &TRichEdit::GetWordWrap, &TRichEdit::SetWordWrap),
            Published<TRichEdit>::Integer("MaxLength", &TRichEdit::GetMaxLength, &TRichEdit::SetMaxLength),
            Published<TRichEdit>::Boolean("PlainText", &TRichEdit::GetPlainText, &TRichEdit::SetPlainText),
        }};
    return info;
}

QTextEdit* TRichEdit::Editor() const {
    auto* editor = static_cast<QTextEdit*>(Widget());
    // Once the widget has been destroyed, every accessor built on this throws instead of using a
    // null editor.
    if (!editor)
        throw EInvalidOperation("The rich edit control " + GetName() + " has no window any more");
    return editor;
}

QTextDocument* TRichEdit::Document() const {
    return Editor()->document();
}
QTextCursor TRichEdit::TextCursor() const {
    return Editor()->textCursor();
}
void TRichEdit::SetTextCursor(const QTextCursor& cursor) {
    Editor()->setTextCursor(cursor);
}

void TRichEdit::SetWordWrap(bool value) {
    wordWrap_ = value;
    // WidgetWidth wraps at the editor's width; with wrapping off, long lines scroll sideways.
    Editor()->setLineWrapMode(value ? QTextEdit::WidgetWidth : QTextEdit::NoWrap);
}

} // namespace platform
