/*
 * Presents the paragraphs of a Qt text document as a string list, fetching the document through
 * the getter on every access so that each read and edit acts on the document itself. Count leaves
 * out a trailing empty paragraph. Put and Insert turn line breaks in new text into blanks, so one
 * line stays one block. Assign passes another list's whole text to the setter in one call, while
 * Delete and Clear edit the document in place.
 */
#include "platform/widgets/TextDocumentStrings.h"

#include "platform/gui/QtText.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace platform {

namespace {

void CheckIndex(int index, int count) {
    if (index < 0 || index >= count)
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

QString SingleLine(const std::string& text) {
    QString line = QStringFromBytes(text);
    // Both CR and LF become blanks, so "a\r\nb" is stored as "a  b" with two blanks.
    line.replace(QChar('\r'), QChar(' ')).replace(QChar('\n'), QChar(' '));
    return line;
}

} // namespace

int TTextDocumentStrings::Count() const {
    int blocks = Doc().blockCount();
    // A block's length counts its separator, so an empty block has length 1: "a\n" has two blocks
    // and a count of 1, and an empty document counts 0.
    return Doc().lastBlock().length() <= 1 ? blocks - 1 : blocks; // an empty last paragraph is no line
}

std::string TTextDocumentStrings::Get(int index) const {
    CheckIndex(index, Count());
    return BytesFromQString(Doc().findBlockByNumber(index).text());
}

void TTextDocumentStrings::Put(int index, const std::string& text) {
    CheckIndex(index, Count());
    QTextCursor cursor(Doc().findBlockByNumber(index));
    // The selection stops before the block's separator, so the insertion replaces this line's text
    // and leaves the line break in place.
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(SingleLine(text));
}

void TTextDocumentStrings::Insert(int index, const std::string& text) {
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    // With a trailing empty block, blockCount is Count + 1, so inserting at Count lands in that
    // block and keeps the final break after the new line.
    if (index < Doc().blockCount()) {
        // Before an existing line, or into the empty block after a final break.
        QTextCursor cursor(Doc().findBlockByNumber(index));
        cursor.insertText(SingleLine(text) + QChar('\n')); // one edit: one change event
    } else {
        // After a last line without a line break.
        QTextCursor cursor(&Doc());
        cursor.movePosition(QTextCursor::End);
        // The break goes before the text, so no empty line is left after it.
        cursor.insertText(QChar('\n') + SingleLine(text));
    }
}

void TTextDocumentStrings::Delete(int index) {
    CheckIndex(index, Count());
    QTextBlock block = Doc().findBlockByNumber(index);
    QTextCursor cursor(block);
    if (block.next().isValid()) {
        // Selecting up to the next block's start takes the line together with its own separator:
        // in "a\nb\n", deleting "b" leaves "a\n".
        cursor.setPosition(block.next().position(), QTextCursor::KeepAnchor);
    } else if (block.previous().isValid()) {
        // The last line has no break of its own: take the one before it.
        cursor.setPosition(block.previous().position() + block.previous().length() - 1);
        // For "a\nb" this selects "\nb", leaving "a".
        cursor.setPosition(block.position() + block.length() - 1, QTextCursor::KeepAnchor);
    } else {
        // A sole line loses only its text, because a document keeps at least one block.
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    }
    cursor.removeSelectedText();
}

void TTextDocumentStrings::Clear() {
    if (!Doc().isEmpty())
        Doc().clear();
}

void TTextDocumentStrings::Assign(const TPersistent& source) {
    auto* other = dynamic_cast<const TStrings*>(&source);
    // Sources that are not string lists, and self-assignment, go to the base class.
    if (!other || other == this) {
        TStrings::Assign(source);
        return;
    }
    setWholeText_(other->GetText());
}

} // namespace platform
