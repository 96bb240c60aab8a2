#pragma once
// The one exception of the settings storage and the routine that raises it.

#include "platform/core/SysUtils.h"

#include <string>

namespace storage {

class TrsException : public platform::Exception {
    using platform::Exception::Exception;
};

enum class TrsErrorGroup {
    egGetKeyValue,
    egXMLParser,
    egSetKeyValue,
    egSearchPrepare,
    egSearch,
    egRegData,
    egLoadData,
    egCommon,
};

// The fixed text every message of the group starts with.
const char* ErrorGroupPrefix(TrsErrorGroup group);

// Raises TrsException with the group's prefix, a blank and the text.
[[noreturn]] void rsError(TrsErrorGroup group, const std::string& text);

} // namespace storage
