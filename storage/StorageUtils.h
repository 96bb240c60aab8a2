#pragma once
// Free routines of the settings storage: finding partner components on the
// application's forms, and reading the registry.

#include "platform/core/Classes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace storage {

// Forms and data modules are told apart by class name: the storage knows no
// widget classes.
bool rsIsForm(const platform::TObject& object);
bool rsIsFormOrDataModule(const platform::TObject& object);
// The form or data module that is component or holds it; null when none does.
platform::TComponent* rsOwnerForm(platform::TComponent* component);
// The forms and data modules the application knows, in the order they were
// made: those owned by the owner of component's form (the application), or
// that form alone when nothing owns it.
std::vector<platform::TComponent*> rsOpenForms(platform::TComponent* component);

// Whether a component found is taken; the storage components take only a
// partner that has none yet.
using TrsFindComponentCallback = std::function<bool(void* data, platform::TComponent& found)>;
// The first component of the class (or one derived from it) that the callback
// takes (every one, without a callback): the owner's components from the last to
// the first, then every other open form's components from the last form, then
// every data module's. Null when none.
platform::TComponent* rsGlobalFindComponent(const platform::TClassInfo& classInfo,
                                            platform::TComponent* owner,
                                            const TrsFindComponentCallback& callback = {},
                                            void* data = nullptr);

// A string value of the registry (root as HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE);
// empty when the root, key or value is missing.
std::string RegReadString(std::uint32_t rootKey, const std::string& keyPath, const std::string& valueName);

} // namespace storage
