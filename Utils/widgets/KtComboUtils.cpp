/*
 * Switches a combo box between free text and a fixed list, and chooses its item by preferred text,
 * then by its own text, then by a fallback index.
 */
#include "Utils/widgets/KtComboUtils.h"

#include "platform/widgets/StdCtrls.h"

using platform::TComboBox;
using platform::TComboBoxStyle;

void KT_ComboSetEditable(TComboBox& box) {
    box.SetStyle(TComboBoxStyle::csDropDown);
}

void KT_ComboSetDropDownList(TComboBox& box, int fallbackIndex) {
    // The text is read before the style changes, so the item it names can be chosen again in the
    // fixed list.
    const std::string text = box.GetText();
    box.SetStyle(TComboBoxStyle::csDropDownList);
    KT_ComboSelectItemByText(box, text, fallbackIndex, "");
}

void KT_ComboSelectItemByText(TComboBox& box, const std::string& text, int fallbackIndex,
                              const std::string& preferredText) {
    int index = -1;
    if (!preferredText.empty())
        index = box.GetItems()->IndexOf(preferredText);
    if (index == -1 && !text.empty())
        index = box.GetItems()->IndexOf(text);
    if (index == -1)
        index = fallbackIndex;
    // With three items, a fallback of -2 or 3 leaves the choice as it was.
    if (index >= -1 && index < box.GetItems()->Count())
        box.SetItemIndex(index);
}
