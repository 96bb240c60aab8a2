/*
 * Finds the form or data module a component belongs to, and searches for partner components across
 * the application's forms. ClassNamed climbs the class parent chain comparing names, and the form
 * tests build on it. rsOwnerForm climbs the owner chain with those tests, and rsOpenForms lists
 * the forms and data modules owned by that form's owner. rsGlobalFindComponent searches the given
 * owner first and then those forms. RegReadString maps a numeric root to a registry root and reads
 * one string, giving empty text when either step fails.
 */
#include "storage/StorageUtils.h"

#include "Utils/KtRegistry.h"

#include <optional>
#include <string_view>

namespace storage {

using platform::TComponent;

namespace {

// Matches the class or any ancestor by exact name, so a class derived from TForm also counts as a
// form. The walk ends at the class whose Parent is null.
bool ClassNamed(const platform::TObject& object, std::string_view name) {
    for (const platform::TClassInfo* c = &object.ClassType(); c; c = c->Parent)
        if (c->Name == name)
            return true;
    return false;
}

bool IsDataModule(const platform::TObject& object) {
    return ClassNamed(object, "TDataModule");
}

} // namespace

bool rsIsForm(const platform::TObject& object) {
    return ClassNamed(object, "TForm");
}

bool rsIsFormOrDataModule(const platform::TObject& object) {
    return rsIsForm(object) || IsDataModule(object);
}

// Starts at the component itself, so a form passed in returns itself; a null component returns
// null.
TComponent* rsOwnerForm(TComponent* component) {
    for (TComponent* c = component; c; c = c->GetOwner())
        if (rsIsFormOrDataModule(*c))
            return c;
    return nullptr;
}

std::vector<TComponent*> rsOpenForms(TComponent* component) {
    TComponent* form = rsOwnerForm(component);
    if (!form)
        return {};
    // The form's owner stands for the application. Only the forms and data modules among its
    // components are listed, in its component order.
    TComponent* application = form->GetOwner();
    if (!application)
        return {form};
    std::vector<TComponent*> forms;
    for (int i = 0; i < application->ComponentCount(); ++i)
        if (rsIsFormOrDataModule(*application->Components(i)))
            forms.push_back(application->Components(i));
    return forms;
}

TComponent* rsGlobalFindComponent(const platform::TClassInfo& classInfo, TComponent* owner,
                                  const TrsFindComponentCallback& callback, void* data) {
    // Scans from the last component to the first, so the most recently added match wins. The
    // callback is asked only about components of the right class.
    auto search = [&](TComponent* holder) -> TComponent* {
        for (int i = holder->ComponentCount() - 1; i >= 0; --i) {
            TComponent* c = holder->Components(i);
            if (c->InheritsFrom(classInfo) && (!callback || callback(data, *c)))
                return c;
        }
        return nullptr;
    };
    if (!owner)
        return nullptr;
    if (TComponent* found = search(owner))
        return found;
    const std::vector<TComponent*> forms = rsOpenForms(owner);
    // Two passes: plain forms first, then data modules, each from the last listed to the first.
    // The owner is skipped because it was already searched. For example, with forms [A, DM, B] and
    // owner A, B is searched, then DM.
    for (bool dataModules : {false, true})
        for (auto it = forms.rbegin(); it != forms.rend(); ++it)
            if (*it != owner && IsDataModule(**it) == dataModules)
                if (TComponent* found = search(*it))
                    return found;
    return nullptr;
}

std::string RegReadString(std::uint32_t rootKey, const std::string& keyPath, const std::string& valueName) {
    // An unknown root number returns empty text before any read; a missing key or value gives
    // empty text through value_or.
    std::optional<KtRegistryRoot> root = KT_RegistryRootOf(rootKey);
    if (!root)
        return {};
    return KT_RegistryReadString(*root, keyPath, valueName).value_or(std::string());
}

} // namespace storage
