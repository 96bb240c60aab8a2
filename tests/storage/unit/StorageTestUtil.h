#pragma once
// What a storage holds, as text that tests compare: sections and keys by full
// name, each key with its type and value.

#include "storage/Storage.h"

#include <string>
#include <vector>

namespace storagetest {

inline std::vector<std::string> Sections(storage::TrsStorage& s) {
    std::vector<std::string> out;
    for (int i = 0; i < s.SectionItemCount(); ++i)
        out.push_back(s.SectionFullName(i));
    return out;
}

inline std::vector<std::string> Keys(storage::TrsStorage& s) {
    std::vector<std::string> out;
    storage::TrsKeyWrapper view(&s);
    for (int i = 0; i < s.KeyItemCount(); ++i) {
        view.View(const_cast<storage::TrsKeyItem*>(s.GetKeyItem(i)));
        out.push_back(view.GetFullName() + "=" + std::to_string(view.GetKeyType()) + ":" +
                      view.GetAsString());
    }
    return out;
}

} // namespace storagetest
