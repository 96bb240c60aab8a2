/*
 * Shows an engine error in a plain message box headed by the sender's class name.
 */
#include "printengine/PzErrors.h"

#include "platform/core/UserInteraction.h"

namespace printengine {

void ShowPzError(const platform::TObject& sender, const std::string& message) {
    platform::ShowMessage(sender.ClassName() + " Error!\r\r" + message);
}

} // namespace printengine
