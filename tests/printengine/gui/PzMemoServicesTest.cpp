/*
 * Checks the custom memo list of a resource table once rich-text services are installed. Adding a
 * rich edit stores a separate rich edit that holds the plain text "Bold card", and later edits to
 * the caller don't reach it. Adding the stored edit again returns it and counts a second
 * reference, and a plain component throws without being added.
 */
#include "printengine/PzResources.h"

#include "platform/widgets/RichEdit.h"
#include "printengine/visual/PzRichText.h"

#include <gtest/gtest.h>

using namespace printengine;

TEST(PzMemoServicesTest, TheMemoListStoresItsOwnRichEditWithACopyOfTheText) {
    InstallPzRichTextServices();
    {
        TPzResourceTable table;
        std::unique_ptr<platform::TRichEdit> caller(CreateTRichEdit());
        InsertRtfText(*caller, "{\\rtf1\\ansi {\\b Bold} card}");
        platform::TComponent* stored = table.CustomMemos().AddMemo(*caller);
        ASSERT_NE(stored, nullptr);
        auto* edit = dynamic_cast<platform::TRichEdit*>(stored);
        ASSERT_NE(edit, nullptr);
        EXPECT_NE(edit, caller.get());
        EXPECT_EQ(edit->MemoText(), "Bold card");
        EXPECT_EQ(TPzCustomMemoList::GetMemoType(*edit), TPzMemoType::pzRichEdit);

        caller->SetMemoText("changed later");
        EXPECT_EQ(edit->MemoText(), "Bold card") << "the table keeps its own copy";
        EXPECT_EQ(table.CustomMemos().AddMemo(*edit), edit);
        EXPECT_EQ(table.CustomMemos().References().Get(0), "2");

        platform::TComponent plain;
        EXPECT_THROW(table.CustomMemos().AddMemo(plain), platform::EInvalidOperation);
        EXPECT_EQ(table.CustomMemos().Count(), 1);
    }
    // The table lives in the inner block, so it is gone before the services are cleared.
    SetPzMemoServices(nullptr);
}
