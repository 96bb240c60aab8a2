#include "Utils/widgets/KtComboUtils.h"
#include "platform/widgets/StdCtrls.h"

#include <gtest/gtest.h>

namespace {

using platform::TComboBox;
using platform::TComboBoxStyle;

// An editable box with three items, the last one chosen, and a typed text.
struct Box {
    explicit Box(const std::string& typed) {
        box.GetItems()->SetCommaText("Alpha,Office,Lab");
        box.SetItemIndex(2);
        box.SetText(typed);
    }
    TComboBox box{nullptr};
};

TEST(KtComboSetDropDownList, KeepsTheTypedItemElseTheFallback) {
    struct Case {
        std::string typed;
        int fallback;
        int index;
    };
    const Case cases[] = {
        {"Office", 0, 1}, {"office", 0, 1}, // items are found with ASCII case folded
        {"Gone", 0, 0},   {"Gone", -1, -1}, // -1 clears the choice
        {"Gone", 3, 2},   {"Gone", -5, 2},  // an index outside the items changes nothing
        {"", 1, 1},
    };
    for (const Case& c : cases) {
        Box b(c.typed);
        KT_ComboSetDropDownList(b.box, c.fallback);
        EXPECT_EQ(b.box.GetStyle(), TComboBoxStyle::csDropDownList);
        EXPECT_EQ(b.box.GetItemIndex(), c.index) << c.typed << " " << c.fallback;
    }
}

TEST(KtComboSelectItemByText, PreferredTextComesFirst) {
    Box b("");
    KT_ComboSelectItemByText(b.box, "Office", 0, "Lab");
    EXPECT_EQ(b.box.GetItemIndex(), 2);
    KT_ComboSelectItemByText(b.box, "Office", 0, "Missing");
    EXPECT_EQ(b.box.GetItemIndex(), 1);
    KT_ComboSelectItemByText(b.box, "", 0, "");
    EXPECT_EQ(b.box.GetItemIndex(), 0);

    KT_ComboSetEditable(b.box);
    EXPECT_EQ(b.box.GetStyle(), TComboBoxStyle::csDropDown);
    b.box.SetText("typed freely");
    EXPECT_EQ(b.box.GetText(), "typed freely");
}

} // namespace
