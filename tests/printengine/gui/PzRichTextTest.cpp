/*
 * Exercises the rich-text helpers while a host form is registered as the parent that controls
 * without one borrow during streaming. The fixture sets that host in SetUp and clears it in
 * TearDown, so each test starts from a known host. TWatchedEdit logs the control's parent every
 * time its document is read, which lets the tests see which parent was in place mid-stream. The
 * tests cover created edits, RTF round trips, selection replacement, the lent parent being removed
 * after success and after a thrown error, class-name checks, plain memos and the memo services
 * table.
 */
#include "printengine/visual/PzRichText.h"
#include "platform/gui/Rtf.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>
#include <memory>

using namespace printengine;
using platform::TMemoryStream;
using platform::TRichEdit;

namespace {

// A host form standing in for the application's main form.
class PzRichText : public testing::Test {
protected:
    // Clearing the host in TearDown keeps later code from lending a form that has already been
    // destroyed.
    void SetUp() override { SetRtfHostParent(&host); }
    void TearDown() override { SetRtfHostParent(nullptr); }
    platform::TForm host{nullptr};
};

// Records which parent the control had while it streamed.
class TWatchedEdit : public TRichEdit {
public:
    using TRichEdit::TRichEdit;
    // The log is mutable because Document is const, and the recorded parent is the one in place
    // when streaming reads the document.
    QTextDocument* Document() const override {
        parentsSeen.push_back(GetParent());
        return TRichEdit::Document();
    }
    mutable std::vector<platform::TWinControl*> parentsSeen;
};

} // namespace

// The created edit has no owner, so the unique_ptr is what frees it.
TEST_F(PzRichText, CreatedRichEditHasTheFixedSettings) {
    std::unique_ptr<TRichEdit> edit(CreateTRichEdit());
    EXPECT_EQ(edit->GetOwner(), nullptr);
    EXPECT_EQ(edit->GetWidth(), 0);
    EXPECT_EQ(edit->GetHeight(), 0);
    EXPECT_FALSE(edit->GetWordWrap());
    EXPECT_EQ(edit->GetMaxLength(), 1000000);
}

TEST_F(PzRichText, StreamsTheRestOfAStreamAndReadsBackAsRtf) {
    std::unique_ptr<TRichEdit> source(CreateTRichEdit());
    TMemoryStream in(std::string("skip") +
                     "{\\rtf1{\\fonttbl{\\f0 Arial;}}\\f0\\fs30 one {\\i two}\\par three}");
    // Position 4 skips the "skip" prefix, so only the RTF after it is read, and Remaining of 0
    // shows the read runs to the stream's end.
    in.SetPosition(4);
    InsertRtfStream(*source, in);
    // The \par becomes "\r\n" and the italic run comes back as plain characters.
    EXPECT_EQ(source->GetText(), "one two\r\nthree");
    EXPECT_EQ(in.Remaining(), 0);

    std::string rtf = GetRtfText(*source);
    TMemoryStream out;
    // The leading "x" shows that GetRtfTextStream writes at the current position and keeps earlier
    // bytes.
    out.WriteBuffer("x", 1);
    GetRtfTextStream(*source, out);
    EXPECT_EQ(out.Bytes(), "x" + rtf);

    std::unique_ptr<TRichEdit> copy(CreateTRichEdit());
    InsertRtfText(*copy, rtf);
    EXPECT_EQ(GetRtfText(*copy), rtf);
    // "one two\r\nthree" is 7 + 2 + 5 = 14 characters, with CRLF counted as two UTF-16 units by
    // both calls.
    EXPECT_EQ(GetTextLength(*copy), 14);
    EXPECT_EQ(GetLastOffset(*copy, {platform::GTL_DEFAULT, platform::CP_UTF16}), 14);
}

TEST_F(PzRichText, InsertTextReplacesTheSelectionAndEmptyTextDoesNothing) {
    std::unique_ptr<TRichEdit> edit(CreateTRichEdit());
    edit->SetText("abc");
    QTextCursor cursor = edit->TextCursor();
    cursor.setPosition(1);
    cursor.setPosition(2, QTextCursor::KeepAnchor);
    edit->SetTextCursor(cursor);
    // The selection covers "b": empty RTF leaves it in place, then "XY" replaces it to give
    // "aXYc".
    InsertRtfText(*edit, "");
    EXPECT_EQ(edit->GetText(), "abc");
    InsertRtfText(*edit, "{\\rtf1 XY}");
    EXPECT_EQ(edit->GetText(), "aXYc");
}

TEST_F(PzRichText, TemporaryParentIsAlwaysTakenBack) {
    TWatchedEdit orphan(nullptr);
    orphan.SetText("text");
    GetRtfText(orphan);
    ASSERT_FALSE(orphan.parentsSeen.empty());
    // The last recorded parent is the host, so the orphan was given the host while it streamed.
    EXPECT_EQ(orphan.parentsSeen.back(), &host);
    EXPECT_EQ(orphan.GetParent(), nullptr);

    // Also when the stream is refused half-way.
    TMemoryStream hostile("{\\rtf1 " + std::string(1000, '{') + "}");
    // A thousand nested open braces make the reader throw, and afterwards the orphan is unparented
    // again and the host has no children.
    EXPECT_THROW(InsertRtfStream(orphan, hostile), platform::ERtfError);
    EXPECT_EQ(orphan.GetParent(), nullptr);
    EXPECT_EQ(host.ControlCount(), 0);

    platform::TForm other(nullptr);
    TWatchedEdit placed(nullptr);
    placed.SetParent(&other);
    GetRtfText(placed);
    TMemoryStream in(std::string("{\\rtf1 x}"));
    InsertRtfStream(placed, in);
    // A control that already has a parent streams under that parent and is never moved to the
    // host.
    for (platform::TWinControl* seen : placed.parentsSeen)
        EXPECT_EQ(seen, &other);
    EXPECT_EQ(placed.GetParent(), &other);
    placed.SetParent(nullptr);
}

TEST_F(PzRichText, ClassNamesAreComparedWithoutCase) {
    struct Named : platform::TObject {
        // Only the reported class name differs from TObject, so the checks rest on the name alone.
        explicit Named(std::string n) : info{std::move(n), &TObject::StaticClassInfo(), {}} {}
        const platform::TClassInfo& ClassType() const override { return info; }
        platform::TClassInfo info;
    };
    for (const char* name : {"TRXRICHEDIT", "trxdbrichedit", "tjvxrichEDIT", "TJVXDBRICHEDIT"})
        EXPECT_TRUE(IsRxRichEdit(Named(name))) << name;
    EXPECT_FALSE(IsRxRichEdit(Named("TRichEdit")));
    EXPECT_TRUE(IsRichEdit98(Named("TRichEdit98")));
    EXPECT_FALSE(IsRichEdit98(Named("TRichEdit")));
}

TEST_F(PzRichText, ControlsThatHoldNoTextAreRefused) {
    platform::TCustomControl notAMemo(nullptr);
    TMemoryStream in(std::string("{\\rtf1 x}"));
    // A TCustomControl has no text to take, so the call throws and leaves no lent parent behind.
    EXPECT_THROW(InsertRtfStream(notAMemo, in), platform::EInvalidOperation);
    EXPECT_EQ(notAMemo.GetParent(), nullptr);
}

TEST_F(PzRichText, PlainMemoKeepsAndStreamsItsText) {
    platform::TMemo memo(nullptr);
    memo.SetText("first\r\nsecond {x}");
    std::string rtf = GetRtfText(memo);
    EXPECT_TRUE(platform::IsRtf(rtf));
    // "first\r\nsecond {x}" is 5 + 2 + 10 = 17 characters, and the braces survive the round trip
    // as literal text.
    EXPECT_EQ(GetTextLength(memo), 17);

    // Read back into a plain memo (the saved form of a plain memo) and into a rich edit.
    platform::TMemo back(nullptr);
    TMemoryStream in(rtf);
    InsertRtfStream(back, in);
    EXPECT_EQ(back.GetText(), "first\r\nsecond {x}");
    EXPECT_EQ(back.GetLines()->Count(), 2);
    std::unique_ptr<TRichEdit> rich(CreateTRichEdit());
    InsertRtfText(*rich, rtf);
    EXPECT_EQ(rich->GetText(), "first\r\nsecond {x}");

    // Rich text into a plain memo keeps the text and drops the formatting.
    InsertRtfText(back, "{\\rtf1 {\\b bold}}");
    // The inserted text lands after the memo's existing text.
    EXPECT_EQ(back.GetText(), "first\r\nsecond {x}bold");
    EXPECT_EQ(memo.GetParent(), nullptr);
}

TEST_F(PzRichText, MemoTableGetsItsControlsThroughTheServices) {
    // The services are global, which is why the test resets them to null at its end.
    InstallPzRichTextServices();
    ASSERT_NE(PzMemoServices(), nullptr);
    TPzMemoServices& services = *PzMemoServices();
    std::unique_ptr<platform::TComponent> memo = services.CreateRichEdit();
    ASSERT_NE(dynamic_cast<TRichEdit*>(memo.get()), nullptr);
    services.InsertRtfText(*memo, "{\\rtf1 {\\b stored} text}");
    std::string rtf = services.GetRtfText(*memo);
    EXPECT_NE(rtf.find("stored"), std::string::npos);

    platform::TMemo supplied(nullptr);
    supplied.SetBounds(0, 0, 100, 50);
    services.AdoptMemo(supplied);
    // Adopting a supplied memo zeroes its size, like the settings of a created edit.
    EXPECT_EQ(supplied.GetWidth(), 0);
    EXPECT_EQ(supplied.GetHeight(), 0);
    services.InsertRtfText(supplied, rtf);
    EXPECT_EQ(supplied.GetText(), "stored text");

    platform::TComponent notAMemo;
    // A bare TComponent is not a memo, so it is refused with EInvalidOperation.
    EXPECT_THROW(services.GetRtfText(notAMemo), platform::EInvalidOperation);
    SetPzMemoServices(nullptr);
}
