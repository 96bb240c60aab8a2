// File names that are not UTF-8 (any bytes but '/' and NUL are a name on
// Linux) go into the controls that hold paths and come back out unchanged.
#include "platform/widgets/RichEdit.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

const std::string NotUtf8 = "/pictures/\xFF\xFE.png";
const std::string Mixed = "/pictures/caf\xC3\xA9\xFF \xE6\x97\xA5.jpg"; // valid characters beside a bad byte

} // namespace

TEST(RawFileNames, TheImageListKeepsTheBytesOfEveryLine) {
    TComponent owner;
    auto* memo = new TMemo(&owner);
    memo->GetLines()->Add(NotUtf8);
    memo->GetLines()->Add(Mixed);
    EXPECT_EQ(memo->GetLines()->Get(0), NotUtf8);
    EXPECT_EQ(memo->GetLines()->Get(1), Mixed);
    EXPECT_EQ(memo->GetText(), NotUtf8 + "\r\n" + Mixed + "\r\n");

    memo->GetLines()->Put(0, Mixed);
    memo->GetLines()->Insert(0, NotUtf8);
    EXPECT_EQ(memo->GetLines()->GetText(), NotUtf8 + "\r\n" + Mixed + "\r\n" + Mixed + "\r\n");

    memo->SetText(Mixed + "\r\n" + NotUtf8);
    EXPECT_EQ(memo->GetLines()->Get(1), NotUtf8);
}

TEST(RawFileNames, EditsComboBoxesAndThePlainRichEditKeepTheBytes) {
    TComponent owner;
    auto* edit = new TEdit(&owner);
    edit->SetText(NotUtf8);
    EXPECT_EQ(edit->GetText(), NotUtf8);

    auto* combo = new TComboBox(&owner);
    combo->GetItems()->Add(Mixed);
    combo->SetText(NotUtf8);
    EXPECT_EQ(combo->GetText(), NotUtf8);
    EXPECT_EQ(combo->GetItems()->Get(0), Mixed);

    auto* rich = new TRichEdit(&owner);
    rich->SetPlainText(true);
    rich->GetLines()->Add(NotUtf8);
    rich->GetLines()->Add(Mixed);
    EXPECT_EQ(rich->GetLines()->Get(0), NotUtf8);
    rich->GetLines()->SetText(Mixed + "\r\n" + NotUtf8 + "\r\n");
    EXPECT_EQ(rich->GetLines()->Get(0), Mixed);
    EXPECT_EQ(rich->GetLines()->Get(1), NotUtf8);
    rich->SetText(NotUtf8 + "\r\n" + Mixed);
    EXPECT_EQ(rich->GetText(), NotUtf8 + "\r\n" + Mixed);
}
