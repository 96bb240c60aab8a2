#pragma once
// Rich text (RTF) in and out of a QTextDocument, for the subset a memo carries:
// text, paragraphs, bold, italic, underline, font name and size, colour,
// alignment, \'hh and \uN characters. Other control words are skipped.
//
// RTF arrives from files: nesting depth and \binN lengths are bounded, and a
// document that breaks a bound is refused whole, before the target changes.

#include "platform/core/SysUtils.h"

#include <cstdint>
#include <string>
#include <string_view>

class QTextCursor;
class QTextDocument;

namespace platform {

// A document that cannot be read safely (too deep, a \bin past the end).
class ERtfError : public EReadError {
    using EReadError::EReadError;
};

struct TRtfReadOptions {
    // Deeper group nesting refuses the document.
    int MaxDepth = 100;
    // Text only: formatting is dropped (a plain memo).
    bool PlainText = false;
    // The data is UTF-8 text even when it starts as RTF does.
    bool Text = false;
    // Characters the document may hold at most; the rest of the insertion is cut
    // off. Negative: no limit but the reader's own of 16 Mi characters.
    std::int64_t MaxChars = -1;
};

// True when data starts as an RTF document does ("{\rtf").
bool IsRtf(std::string_view data);

// Replaces the cursor's selection with the document in data and leaves the
// cursor after it. Data that is not RTF is inserted as UTF-8 plain text.
// Throws ERtfError, leaving the document as it was, when a bound is broken.
void RtfInsert(QTextCursor& cursor, std::string_view data, const TRtfReadOptions& options = {});

// The whole document as RTF (7-bit; other characters as \uN). Reading it back
// with RtfInsert gives the same text, paragraphs and formatting of the subset.
std::string RtfFromDocument(const QTextDocument& document);
// Plain text (UTF-8, paragraphs split at LF or CR LF) as an RTF document.
std::string RtfFromPlainText(std::string_view text);

} // namespace platform
