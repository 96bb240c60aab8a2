/*
 * Tests TRichEdit's stream interface in the rich edit style: StreamIn pulls bytes from a callback
 * until a call transfers nothing, fails or runs past a size limit, and StreamOut pushes RTF or
 * text to a callback in chunks. Source and StreamOutAll are the two sides of that callback
 * contract. Further tests cover plain-text mode, text lengths in code pages and line endings, the
 * length limit, the lines list and the property lookup by name.
 */
#include "platform/widgets/RichEdit.h"
#include "platform/core/StringList.h"
#include "platform/gui/Rtf.h"

#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// A source that hands out at most `step` bytes per call.
TEditStreamCallback Source(const std::string& data, size_t& pos, long step) {
    // Each call copies the smallest of buffer size, step and what remains, so a step of 3 splits
    // control words; at the end it transfers 0. Data and pos are captured by reference and must
    // outlive the stream call.
    return [&data, &pos, step](char* buffer, long size, long& transferred) {
        long n = static_cast<long>(
            std::min<size_t>({static_cast<size_t>(size), static_cast<size_t>(step), data.size() - pos}));
        std::copy_n(data.data() + pos, n, buffer);
        pos += static_cast<size_t>(n);
        transferred = n;
        return S_OK;
    };
}

// Accepts every chunk whole, so the result is the entire stream.
std::string StreamOutAll(TRichEdit& edit, unsigned format) {
    std::string out;
    edit.StreamOut(format, [&out](char* buffer, long size, long& transferred) {
        out.append(buffer, static_cast<size_t>(size));
        transferred = size;
        return S_OK;
    });
    return out;
}

} // namespace

TEST(RichEdit, StreamsInChunksAndReplacesTheWholeTextOrTheSelection) {
    TRichEdit edit(nullptr);
    edit.SetText("old text");
    const std::string rtf = "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0 {\\b new}\\par second}";
    size_t pos = 0;
    // The return value is the total of bytes read, the full RTF size even when fed three at a
    // time; \par comes back as CRLF.
    EXPECT_EQ(edit.StreamIn(SF_RTF, Source(rtf, pos, 3)), static_cast<long>(rtf.size()));
    EXPECT_EQ(edit.GetText(), "new\r\nsecond");

    QTextCursor cursor = edit.TextCursor();
    cursor.setPosition(1);
    // Anchor at 1 and position at 2 select the one character "e", and SFF_SELECTION replaces only
    // that.
    cursor.setPosition(2, QTextCursor::KeepAnchor); // the "e" of "new"
    edit.SetTextCursor(cursor);
    std::string part = "{\\rtf1 [x]}";
    pos = 0;
    edit.StreamIn(SF_RTF | SFF_SELECTION, Source(part, pos, 4096));
    EXPECT_EQ(edit.GetText(), "n[x]w\r\nsecond");

    // SF_TEXT takes RTF-looking data as text.
    pos = 0;
    // SF_TEXT puts the RTF source in literally, braces and all, replacing the whole text.
    edit.StreamIn(SF_TEXT, Source(part, pos, 4096));
    EXPECT_EQ(edit.GetText(), part);
}

TEST(RichEdit, StopsReadingWhenTheSourceFailsOrIsTooLarge) {
    TRichEdit edit(nullptr);
    int calls = 0;
    // The third call returns E_FAIL, yet its byte is still taken: three calls give "aaa".
    edit.StreamIn(SF_RTF, [&calls](char* buffer, long, long& transferred) {
        ++calls;
        buffer[0] = 'a';
        transferred = 1;
        return calls == 3 ? E_FAIL : S_OK;
    });
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(edit.GetText(), "aaa");

    edit.SetText("kept");
    // A source that never ends has to hit the size limit and throw ERtfError, and the earlier text
    // stays.
    EXPECT_THROW(edit.StreamIn(SF_RTF,
                               [](char* buffer, long size, long& transferred) {
                                   std::fill_n(buffer, size, 'x');
                                   transferred = size; // an endless source
                                   return S_OK;
                               }),
                 ERtfError);
    EXPECT_EQ(edit.GetText(), "kept");
}

TEST(RichEdit, StreamsOutRtfOrTextInChunks) {
    TRichEdit edit(nullptr);
    edit.SetText(std::string(10000, 'x') + "\r\nend");
    std::vector<long> sizes;
    std::string out;
    long total = edit.StreamOut(SF_RTF, [&](char* buffer, long size, long& transferred) {
        sizes.push_back(size);
        out.append(buffer, static_cast<size_t>(size));
        transferred = size;
        return S_OK;
    });
    // Over 10000 characters come out in more than two calls, and the returned total matches what
    // was appended.
    EXPECT_GT(sizes.size(), 2u);
    EXPECT_EQ(total, static_cast<long>(out.size()));
    EXPECT_TRUE(IsRtf(out));
    EXPECT_EQ(StreamOutAll(edit, SF_TEXT), std::string(10000, 'x') + "\r\nend");

    // A refusing target gets no more chunks.
    int calls = 0;
    // A target that fails its first chunk is never called again.
    edit.StreamOut(SF_RTF, [&](char*, long, long& transferred) {
        ++calls;
        transferred = 0;
        return E_FAIL;
    });
    EXPECT_EQ(calls, 1);
}

TEST(RichEdit, PlainMemoKeepsAndStreamsItsText) {
    TRichEdit plain(nullptr);
    plain.SetPlainText(true);
    const std::string rtf = "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;}\\cf1\\b red bold\\par line 2}";
    size_t pos = 0;
    plain.StreamIn(SF_RTF, Source(rtf, pos, 4096));
    EXPECT_EQ(plain.GetText(), "red bold\r\nline 2");
    std::string out = StreamOutAll(plain, SF_RTF);
    // Plain mode drops bold and colour on the way in, so the RTF it writes has no \b at all, not
    // even in a colour table's \blue; a rich edit reading it back gets the same text.
    EXPECT_EQ(out.find("\\b"), std::string::npos);

    TRichEdit rich(nullptr);
    pos = 0;
    rich.StreamIn(SF_RTF, Source(out, pos, 4096));
    EXPECT_EQ(rich.GetText(), "red bold\r\nline 2");
}

TEST(RichEdit, TextLengthsAndLimit) {
    TRichEdit edit(nullptr);
    edit.SetText("ab\r\n\xC3\xA9");
    // For "ab\r\né": the default counts the break as one UTF-16 unit (4), CRLF counts it as two
    // (5), bytes in UTF-16 double that (10), and in UTF-8 the é takes two bytes (1+1+2+2 = 6).
    EXPECT_EQ(edit.GetTextLengthEx({GTL_DEFAULT, CP_UTF16}), 4);
    EXPECT_EQ(edit.GetTextLengthEx({GTL_USECRLF, CP_UTF16}), 5);
    EXPECT_EQ(edit.GetTextLengthEx({GTL_NUMBYTES | GTL_USECRLF, CP_UTF16}), 10);
    EXPECT_EQ(edit.GetTextLengthEx({GTL_NUMBYTES | GTL_USECRLF, 65001}), 6);
    EXPECT_EQ(edit.GetTextLen(), 6);

    // A limit of 5 truncates text set after it.
    edit.SetMaxLength(5);
    edit.SetText("123456789");
    EXPECT_EQ(edit.GetText(), "12345");
    edit.SetWordWrap(false);
    EXPECT_EQ(edit.Editor()->lineWrapMode(), QTextEdit::NoWrap);
}

TEST(RichEdit, ControlWhoseWindowIsGoneRefusesInsteadOfCrashing) {
    TRichEdit edit(nullptr);
    // With the underlying widget deleted, the control throws EInvalidOperation instead of touching
    // it.
    delete edit.Widget();
    EXPECT_THROW(edit.GetText(), EInvalidOperation);
}

TEST(RichEdit, LinesAreTheParagraphsAsTheImageListUsesThem) {
    TRichEdit edit(nullptr);
    edit.SetPlainText(true);
    int changes = 0;
    edit.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &edit);
        ++changes;
    };
    TStrings& lines = *edit.GetLines();
    EXPECT_EQ(lines.Count(), 0);
    lines.Add("/pics/a.jpg");
    lines.Add("/pics/b.jpg");
    lines.Insert(1, "/pics/between\r\n.jpg");
    // The line break inside the inserted line becomes two spaces, so one Insert adds exactly one
    // line.
    EXPECT_EQ(edit.GetText(), "/pics/a.jpg\r\n/pics/between  .jpg\r\n/pics/b.jpg\r\n");
    lines.Delete(2);
    lines.Put(0, "/pics/first.jpg");
    EXPECT_EQ(lines.GetText(), "/pics/first.jpg\r\n/pics/between  .jpg\r\n");
    EXPECT_GT(changes, 0);

    // A final line break adds no line; the text of a list replaces everything.
    edit.SetText("x\r\ny\r\n");
    // The CRLF after y does not start a third, empty line.
    EXPECT_EQ(lines.Count(), 2);
    lines.Add("z");
    EXPECT_EQ(edit.GetText(), "x\r\ny\r\nz\r\n");
    TStringList other;
    other.SetText("one\ntwo");
    // Assign replaces every line with the other list's lines.
    lines.Assign(other);
    EXPECT_EQ(lines.ToVector(), (std::vector<std::string>{"one", "two"}));
    lines.Delete(1);
    lines.Delete(0);
    EXPECT_EQ(lines.Count(), 0);
    // Deleting from an empty list throws EStringListError, and so does inserting past the end.
    EXPECT_THROW(lines.Delete(0), EStringListError);
    EXPECT_THROW(lines.Insert(2, "x"), EStringListError);

    // The property saver reaches the lines by name.
    const TPropInfo* prop = edit.ClassType().FindProperty("lines");
    // The lookup by the lower-case name "lines" finds a string-list property.
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->Kind, TPropKind::StringList);
}
