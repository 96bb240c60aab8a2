#pragma once
// Setting up combo boxes: editable or a fixed list, and choosing an item by its text.

#include <string>

namespace platform {
class TComboBox;
}

// Lets the user type any text.
void KT_ComboSetEditable(platform::TComboBox& box);
// Allows only the box's items, keeping the item of the current text, else fallbackIndex.
void KT_ComboSetDropDownList(platform::TComboBox& box, int fallbackIndex);
// Chooses the item of preferredText, else of text (ASCII case folded), else fallbackIndex;
// -1 clears the choice and an index outside the items changes nothing.
void KT_ComboSelectItemByText(platform::TComboBox& box, const std::string& text, int fallbackIndex,
                              const std::string& preferredText);
