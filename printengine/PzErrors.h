#pragma once
// The engine's error box.

#include "platform/core/Classes.h"

#include <string>

namespace printengine {

// A plain message box: the sender's class name, " Error!", two CRs, the message.
void ShowPzError(const platform::TObject& sender, const std::string& message);

} // namespace printengine
