/*
 * Saves chosen properties of the owner's components into a TrsStorage under a root section and
 * restores them. LoadValues and SaveValues parse each entry of Properties into a TrsProperty and
 * pass it through one scratch key (scratchKey_ viewing scratchItem_), the state every accessor
 * shares. On load, the stored value, or else the line's default text, goes into the scratch key,
 * and AccessProperty then writes it to the property named by the dotted path. On save, the
 * property is read into the scratch key and either copied to storage or its key is deleted.
 * Automatic runs hook form events through the global form window, and form placement is kept as
 * ten comma-separated integers.
 */
#include "storage/PropSaver.h"

#include "platform/core/Collections.h"
#include "storage/Encryptor.h"
#include "storage/StorageError.h"
#include "storage/StorageUtils.h"

#include <algorithm>
#include <climits>

namespace storage {

using platform::TComponent;
using platform::TObject;
using platform::TPropInfo;
using platform::TPropKind;

namespace {

// Process-wide bridge to form windows; while it is null, SetWhenLoad and SetWhenSave install no
// hooks, placement reads as empty text, and RunAutomatic drops caught exceptions.
TrsFormWindow* gFormWindow = nullptr;

// Splits at every dot and keeps empty parts, so the result always has at least one element: "a..b"
// gives "a", "", "b" and the empty text gives one empty part.
std::vector<std::string> SplitAtDots(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = path.find('.', start);
        parts.push_back(path.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            return parts;
        start = dot + 1;
    }
}

// Saturates instead of wrapping when placement sums computed in long long leave the int range,
// e.g. 2147483000 + 1000 gives INT_MAX.
int ClampToInt(long long value) {
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

} // namespace

TrsFormWindow* GetFormWindow() {
    return gFormWindow;
}

// Returns the previous window so a caller can put it back; hooks installed earlier keep the slots
// they took at that time.
TrsFormWindow* SetFormWindow(TrsFormWindow* window) {
    TrsFormWindow* old = gFormWindow;
    gFormWindow = window;
    return old;
}

// ---- custom property provider ----------------------------------------------

const platform::TClassInfo& TrsAddInProperties::StaticClassInfo() {
    static const platform::TClassInfo info{"TrsAddInProperties", &TComponent::StaticClassInfo(), {}};
    return info;
}

// This base provider returns an empty variant, which GetCustomProperty reports as no value, so
// custom lines save nothing through it.
TVariant TrsAddInProperties::GetPropertyValue(TrsPropSaver&, TObject&, const std::string&) {
    return {};
}

void TrsAddInProperties::SetPropertyValue(TrsPropSaver&, TObject&, const TVariant&, const std::string&) {}

// ---- saver: life and settings ------------------------------------------------

const platform::TClassInfo& TrsPropSaver::StaticClassInfo() {
    using P = platform::Published<TrsPropSaver>;
    // The published table the streaming system reads and writes for a saver; Properties has only a
    // getter, so it is filled through the list it returns.
    static const platform::TClassInfo info{
        "TrsPropSaver",
        &TrsStorageClient::StaticClassInfo(),
        {
            P::Class<TrsAddInProperties>("CustomProperties", &TrsAddInProperties::StaticClassInfo,
                                         &TrsPropSaver::GetCustomProperties,
                                         &TrsPropSaver::SetCustomProperties),
            P::Set("FormPlacementOptions", {"pfpPlacement", "pfpSize", "pfpState"},
                   &TrsPropSaver::GetFormPlacementOptions, &TrsPropSaver::SetFormPlacementOptions),
            P::Class<TrsStorage>("Storage", &TrsStorage::StaticClassInfo, &TrsPropSaver::GetStorage,
                                 &TrsPropSaver::SetStorage),
            P::Set("Options",
                   {"poStoreFormPlacement", "poStoreDefValues", "poEncryptFormPlacement",
                    "poNotRestoreCollectionItemsCount", "poNotRestoreMinimizedFormPlacement"},
                   &TrsPropSaver::GetOptions, &TrsPropSaver::SetOptions),
            P::String("RootSection", &TrsPropSaver::GetRootSection, &TrsPropSaver::SetRootSection),
            P::StringList("Properties", &TrsPropSaver::GetProperties),
            P::Enumeration<TrsPropSaverLoad>("WhenLoad",
                                             {"wlManual", "wlOnActivate", "wlOnCreate", "wlOnShow"},
                                             &TrsPropSaver::GetWhenLoad, &TrsPropSaver::SetWhenLoad),
            P::Enumeration<TrsPropSaverSave>(
                "WhenSave", {"wsManual", "wsOnClose", "wsOnDeactivate", "wsOnDestroy", "wsOnHide"},
                &TrsPropSaver::GetWhenSave, &TrsPropSaver::SetWhenSave),
        }};
    return info;
}

TrsPropSaver::TrsPropSaver(TComponent* owner) : TrsStorageClient(owner) {
    // The scratch key views scratchItem_ for the saver's whole life; every load and save step
    // works on that one item.
    scratchKey_.View(&scratchItem_);
}

TrsPropSaver::~TrsPropSaver() {
    BeginDestroy();
    // The form may already be half gone (it frees its components last), so its
    // handler slots are not touched: a taken-over event just stops calling us.
    for (auto* hook : {&loadHook_, &saveHook_})
        if (*hook)
            (*hook)->Saver = nullptr;
}

// ---- automatic load and save -------------------------------------------------

void TrsPropSaver::Unhook(std::shared_ptr<THook>& hook) {
    // No-op without a hook. Otherwise it puts back the handler the slot held before hooking and
    // clears Saver first, so a lambda copy still in flight stops calling this saver.
    if (!hook)
        return;
    hook->Saver = nullptr;
    if (hook->Slot)
        *hook->Slot = hook->Kept;
    if (hook->CloseSlot)
        *hook->CloseSlot = hook->KeptClose;
    hook.reset();
}

void TrsPropSaver::RunAutomatic(void (TrsPropSaver::*step)()) {
    // Runs only while active. A std::exception never leaves the event handler: it is shown through
    // the form window when one is set and dropped otherwise; other exception types propagate.
    if (!GetActive())
        return;
    try {
        (this->*step)();
    } catch (const std::exception& e) {
        if (gFormWindow)
            gFormWindow->ShowException(e);
    }
}

bool TrsPropSaver::SavesAutomatically() const {
    TComponent* form = OwnerForm();
    TrsWindowPlacement ignored;
    // True for any owner form that is not a form (a data module); for a real form, only while the
    // form window can read its placement.
    return form && (!OwnerIsForm() || (gFormWindow && gFormWindow->GetPlacement(*form, ignored)));
}

void TrsPropSaver::SetWhenLoad(TrsPropSaverLoad value) {
    // For a non-form owner, values other than manual and on-create are ignored and the old setting
    // stays. Otherwise the previous hook is removed and the value stored; a hook is installed only
    // with a form, a form window and an available slot, so whenLoad_ can hold a value with no hook
    // behind it.
    TComponent* form = OwnerForm();
    if (form && !OwnerIsForm() && value != TrsPropSaverLoad::wlManual &&
        value != TrsPropSaverLoad::wlOnCreate)
        return; // a data module has no other events
    Unhook(loadHook_);
    whenLoad_ = value;
    if (value == TrsPropSaverLoad::wlManual || !form || !gFormWindow)
        return;
    const TrsFormEvent event = value == TrsPropSaverLoad::wlOnActivate ? TrsFormEvent::feActivate
                               : value == TrsPropSaverLoad::wlOnCreate ? TrsFormEvent::feCreate
                                                                       : TrsFormEvent::feShow;
    platform::TNotifyEvent* slot = gFormWindow->FormEvent(*form, event);
    if (!slot)
        return;
    // THook fields in order: Saver, kept notify handler, kept close handler, notify slot, close
    // slot; this hook uses the notify pair.
    loadHook_ = std::make_shared<THook>(THook{this, *slot, {}, slot, nullptr});
    *slot = [hook = loadHook_](TObject* sender) {
        if (hook->Saver)
            hook->Saver->RunAutomatic(&TrsPropSaver::LoadValues);
        if (hook->Kept)
            hook->Kept(sender);
    };
}

void TrsPropSaver::SetWhenSave(TrsPropSaverSave value) {
    TComponent* form = OwnerForm();
    // Same filtering as SetWhenLoad, with on-destroy as the one automatic choice a data module
    // accepts.
    if (form && !OwnerIsForm() && value != TrsPropSaverSave::wsManual &&
        value != TrsPropSaverSave::wsOnDestroy)
        return;
    Unhook(saveHook_);
    whenSave_ = value;
    if (value == TrsPropSaverSave::wsManual || !form || !gFormWindow)
        return;
    if (value == TrsPropSaverSave::wsOnClose) {
        TrsCloseQueryEvent* slot = gFormWindow->FormCloseQuery(*form);
        if (!slot)
            return;
        saveHook_ = std::make_shared<THook>(THook{this, {}, *slot, nullptr, slot});
        *slot = [hook = saveHook_](TObject* sender, bool& canClose) {
            if (hook->KeptClose)
                hook->KeptClose(sender, canClose);
            if (canClose && hook->Saver)
                hook->Saver->RunAutomatic(&TrsPropSaver::SaveValues);
        };
        return;
    }
    const TrsFormEvent event = value == TrsPropSaverSave::wsOnDeactivate ? TrsFormEvent::feDeactivate
                               : value == TrsPropSaverSave::wsOnDestroy  ? TrsFormEvent::feDestroy
                                                                         : TrsFormEvent::feHide;
    platform::TNotifyEvent* slot = gFormWindow->FormEvent(*form, event);
    if (!slot)
        return;
    saveHook_ = std::make_shared<THook>(THook{this, *slot, {}, slot, nullptr});
    *slot = [hook = saveHook_](TObject* sender) {
        if (hook->Kept)
            hook->Kept(sender);
        if (hook->Saver && hook->Saver->SavesAutomatically())
            hook->Saver->RunAutomatic(&TrsPropSaver::SaveValues);
    };
}

void TrsPropSaver::Notification(TComponent* component, platform::TOperation operation) {
    TrsStorageClient::Notification(component, operation);
    // Paired with the FreeNotification in SetCustomProperties so a freed provider is never called.
    if (operation == platform::TOperation::opRemove && component == custom_)
        custom_ = nullptr;
}

void TrsPropSaver::SetCustomProperties(TrsAddInProperties* value) {
    custom_ = value;
    if (value)
        value->FreeNotification(this);
}

void TrsPropSaver::LinkPartners() {
    // Fills only links that are still empty, finding a storage or provider by class starting from
    // the owner; links already set are kept.
    if (!GetStorage())
        SetStorage(
            static_cast<TrsStorage*>(rsGlobalFindComponent(TrsStorage::StaticClassInfo(), GetOwner())));
    if (!custom_)
        SetCustomProperties(static_cast<TrsAddInProperties*>(
            rsGlobalFindComponent(TrsAddInProperties::StaticClassInfo(), GetOwner())));
}

void TrsPropSaver::SetRootSection(const std::string& value) {
    rootSection_ = value;
    CheckPreparedSection();
}

// Keeps prefix_ starting and ending with a separator, since every key path is prefix_ + name:
// "App\Main" becomes "\App\Main\" and the empty text becomes "\".
void TrsPropSaver::CheckPreparedSection() {
    if (rootSection_.empty()) {
        prefix_ = "\\";
        return;
    }
    prefix_ = rootSection_;
    if (!IsSectionSeparator(prefix_.front()))
        prefix_.insert(0, "\\");
    if (!IsSectionSeparator(prefix_.back()))
        prefix_ += '\\';
}

void TrsPropSaver::SetOptions(TrsPropSaverOptions value) {
    // Only a change of poStoreFormPlacement touches placementOptions_: turning it on selects every
    // placement part and turning it off clears them, while an unchanged bit keeps the chosen
    // parts.
    const bool was = options_ & poStoreFormPlacement;
    const bool now = value & poStoreFormPlacement;
    if (was != now)
        placementOptions_ = now ? kAllFormPlacements : 0;
    options_ = value;
}

void TrsPropSaver::SetFormPlacementOptions(TrsPropSaverFormPlacements value) {
    // Masks to the known placement bits and makes the Options bit follow whether any remain, the
    // inverse of SetOptions.
    placementOptions_ = value & kAllFormPlacements;
    if (placementOptions_)
        options_ |= poStoreFormPlacement;
    else
        options_ &= ~poStoreFormPlacement;
}

TComponent* TrsPropSaver::OwnerForm() const {
    return rsOwnerForm(GetOwner());
}

bool TrsPropSaver::OwnerIsForm() const {
    TComponent* form = OwnerForm();
    return form && rsIsForm(*form);
}

void TrsPropSaver::ClearScratch() {
    // Resets name, type and bytes so no value from an earlier line can leak into the next.
    scratchItem_ = TrsKeyItem();
    scratchKey_.View(&scratchItem_);
}

// ---- load and save -----------------------------------------------------------

void TrsPropSaver::PrepareRoot() {
    CheckPreparedSection();
    // The storage receives the raw rootSection_, while keys here are built from the normalized
    // prefix_.
    GetStorage()->SetRootSection(rootSection_);
}

void TrsPropSaver::RunLines(const platform::TNotifyEvent& before, const platform::TNotifyEvent& after,
                            void (TrsPropSaver::*lineStep)(const TrsProperty&),
                            void (TrsPropSaver::*placementStep)(TrsStorage&)) {
    // The before event always fires; the after event fires on success and on failure, and the
    // exception is rethrown. Without a storage, only the two events run.
    if (before)
        before(this);
    try {
        if (TrsStorage* storage = GetStorage()) {
            PrepareRoot();
            TrsProperty line;
            // One TrsProperty is reused, each entry parsed into it in list order; placement is
            // handled after all lines and only with poStoreFormPlacement.
            for (int i = 0; i < properties_.Count(); ++i) {
                line.SetAsString(properties_.Get(i));
                (this->*lineStep)(line);
            }
            if (options_ & poStoreFormPlacement)
                (this->*placementStep)(*storage);
        }
    } catch (...) {
        if (after)
            after(this);
        throw;
    }
    if (after)
        after(this);
}

void TrsPropSaver::LoadValues() {
    RunLines(OnBeforeLoad, OnAfterLoad, &TrsPropSaver::LoadLine, &TrsPropSaver::LoadPlacement);
}

void TrsPropSaver::SaveValues() {
    RunLines(OnBeforeSave, OnAfterSave, &TrsPropSaver::SaveLine, &TrsPropSaver::SavePlacement);
}

void TrsPropSaver::LoadPlacement(TrsStorage& storage) {
    const std::string key = prefix_ + "FormPlacement";
    if (!storage.KeyExist(key))
        return;
    // Decrypting in storage comes before the lookup so the plain text is read; a failed lookup
    // afterwards leaves the placement unchanged.
    if (options_ & poEncryptFormPlacement)
        DecryptKey(storage, key);
    if (storage.KeyFindAddItem(key, false) >= 0)
        SetFormPlacement(storage.Key().GetAsString());
}

void TrsPropSaver::SavePlacement(TrsStorage& storage) {
    const std::string key = prefix_ + "FormPlacement";
    // A key that cannot be created raises the storage error before anything is written.
    if (storage.KeyFindAddItem(key, true) < 0)
        rsError(TrsErrorGroup::egSetKeyValue, "Can't create key \"" + key + "\".");
    storage.Key().SetAsString(GetFormPlacement());
    if (options_ & poEncryptFormPlacement)
        CheckInEncryptKeys("FormPlacement");
}

void TrsPropSaver::LoadLine(const TrsProperty& line) {
    // Disabled and write-only lines are skipped. The value comes from storage, or else from the
    // line's default stored as a string key and converted later by the property's setter; with
    // neither, the property is left unchanged.
    if (!line.Enabled || line.State == TrsPropertyState::psWrite)
        return;
    TrsStorage& storage = *GetStorage();
    const std::string& name = line.GetNameInData();
    ClearScratch();
    // A key saved encrypted is read plain also when this run's encryptor has
    // not listed it yet (the list is filled on save).
    if (line.Encrypt)
        DecryptKey(storage, prefix_ + name);
    int index = storage.KeyFindAddItem(prefix_ + name, false);
    if (index >= 0)
        scratchItem_.Value = storage.GetKeyItem(index)->Value;
    else if (line.Default.empty())
        return;
    else
        scratchKey_.SetAsString(line.Default);
    // The name is set after the value is copied, because copying the stored item brings only its
    // value.
    scratchItem_.Name = name;
    switch (line.Kind) {
    case TrsPropertyType::ptPublished:
        IntSetPublishProperty(line.Path);
        break;
    case TrsPropertyType::ptCustom:
        SetCustomProperty(line.Path, scratchKey_.GetAsVariant());
        break;
    case TrsPropertyType::ptUser:
        SetUserProperty(name, scratchKey_.GetAsVariant());
        break;
    case TrsPropertyType::ptVariable:
        // Variable lines carry no property to set here.
        break;
    }
}

void TrsPropSaver::SaveLine(const TrsProperty& line) {
    // Read-only lines are skipped entirely. A disabled line still gets here with hasValue false,
    // so its key is deleted.
    if (line.State == TrsPropertyState::psRead)
        return;
    TrsStorage& storage = *GetStorage();
    const std::string& name = line.GetNameInData();
    ClearScratch();
    scratchItem_.Name = name;
    bool hasValue = false;
    if (line.Enabled) {
        TVariant value;
        switch (line.Kind) {
        case TrsPropertyType::ptPublished:
            hasValue = IntGetPublishProperty(line.Path);
            break;
        case TrsPropertyType::ptCustom:
            hasValue = GetCustomProperty(line.Path, value);
            if (hasValue)
                scratchKey_.SetAsVariant(value);
            break;
        case TrsPropertyType::ptUser:
            hasValue = GetUserProperty(name, value);
            if (hasValue)
                scratchKey_.SetAsVariant(value);
            break;
        case TrsPropertyType::ptVariable:
            break;
        }
    }
    // Compares the string forms without case: an integer 0 with default "0" counts as the default,
    // and its key is deleted unless poStoreDefValues is set.
    if (hasValue && !(options_ & poStoreDefValues) &&
        platform::SameText(scratchKey_.GetAsString(), line.Default))
        hasValue = false;
    const std::string path = prefix_ + name;
    if (!hasValue) {
        storage.KeyDelete(path);
        return;
    }
    if (storage.KeyFindAddItem(path, true) < 0)
        rsError(TrsErrorGroup::egSetKeyValue, "Can't create key \"" + path + "\".");
    // The existing key's Options are carried over, so flags already on the stored key survive the
    // new value.
    TrsKeyValue value = scratchItem_.Value;
    value.Options = storage.Key().GetKeyOptions();
    storage.Key().AssignValue(value);
    if (line.Encrypt)
        CheckInEncryptKeys(name);
}

void TrsPropSaver::DecryptKey(TrsStorage& storage, const std::string& path) {
    // No encryptor means nothing happens; otherwise the encryptor is pointed at this storage
    // before each decrypt.
    if (TrsEncryptor* encryptor = storage.GetEncryptor()) {
        encryptor->SetStorage(&storage);
        encryptor->DoDecryptKey(path);
    }
}

void TrsPropSaver::CheckInEncryptKeys(const std::string& keyName) {
    TrsEncryptor* encryptor = GetStorage() ? GetStorage()->GetEncryptor() : nullptr;
    if (!encryptor)
        return;
    const std::string full = prefix_ + keyName;
    platform::TStrings& keys = encryptor->EncryptKeys();
    // Skips the path if it is listed already, either with its leading separator or without it, so
    // "\App\Name" and "App\Name" count as one entry.
    if (keys.IndexOf(full) >= 0 || (IsSectionSeparator(full.front()) && keys.IndexOf(full.substr(1)) >= 0))
        return;
    keys.Add(full);
}

// ---- values by name ----------------------------------------------------------

TVariant TrsPropSaver::GetValue(const std::string& name) {
    // The stored value wins; otherwise the first line whose KeyName matches without case gives its
    // default as a string variant, and an empty default or no match gives an empty variant.
    if (TrsStorage* storage = GetStorage())
        if (storage->KeyFindAddItem(prefix_ + name, false) >= 0)
            return storage->Key().GetAsVariant();
    TrsProperty line;
    for (int i = 0; i < properties_.Count(); ++i) {
        line.SetAsString(properties_.Get(i));
        if (platform::SameText(line.KeyName, name))
            return line.Default.empty() ? TVariant() : TVariant::OfString(line.Default);
    }
    return {};
}

void TrsPropSaver::SetValue(const std::string& name, const TVariant& value) {
    TrsStorage* storage = GetStorage();
    // Without a storage the value is dropped silently; otherwise the key is created if needed, or
    // the storage error is raised.
    if (!storage)
        return;
    const std::string path = prefix_ + name;
    if (storage->KeyFindAddItem(path, true) < 0)
        rsError(TrsErrorGroup::egSetKeyValue, "Can't create key \"" + path + "\".");
    storage->Key().SetAsVariant(value);
}

bool TrsPropSaver::GetPublishProperty(const std::string& path, TVariant& value) {
    // Goes through the shared scratch key, so it must not be called in the middle of a LoadLine or
    // SaveLine step.
    ClearScratch();
    if (!IntGetPublishProperty(path))
        return false;
    value = scratchKey_.GetAsVariant();
    return true;
}

bool TrsPropSaver::SetPublishProperty(const std::string& path, const TVariant& value) {
    ClearScratch();
    scratchKey_.SetAsVariant(value);
    return IntSetPublishProperty(path);
}

bool TrsPropSaver::GetCustomProperty(const std::string& path, TVariant& value) {
    TObject* instance;
    std::string propName;
    if (!custom_ || !FindInstance(GetOwner(), path, instance, propName))
        return false;
    value = custom_->GetPropertyValue(*this, *instance, propName);
    // An empty variant from the provider counts as no value, so the caller stores nothing.
    return !value.IsEmpty();
}

bool TrsPropSaver::SetCustomProperty(const std::string& path, const TVariant& value) {
    TObject* instance;
    std::string propName;
    if (!custom_ || !FindInstance(GetOwner(), path, instance, propName))
        return false;
    custom_->SetPropertyValue(*this, *instance, value, propName);
    return true;
}

bool TrsPropSaver::GetUserProperty(const std::string& name, TVariant& value) {
    // Returns true whenever the handler is assigned, even if the handler leaves the value empty.
    if (!OnGetUserProperty)
        return false;
    OnGetUserProperty(this, name, value);
    return true;
}

bool TrsPropSaver::SetUserProperty(const std::string& name, const TVariant& value) {
    if (!OnSetUserProperty)
        return false;
    // The handler takes a non-const reference, so the copy keeps the caller's value unchanged.
    TVariant copy = value;
    OnSetUserProperty(this, name, copy);
    return true;
}

// ---- paths and properties ------------------------------------------------------

bool TrsPropSaver::FindInstance(TObject* object, const std::string& path, TObject*& instance,
                                std::string& propName) {
    // Each part but the last resolves as an object-typed published property or, failing that, an
    // owned component by name; at the first part that is neither, that part and the rest form
    // propName. "Panel1.Font.Size" finds Panel1 as a component, Font as an object and leaves
    // "Size". A null object along the way gives false.
    instance = nullptr;
    propName.clear();
    if (!object)
        return false;
    const std::vector<std::string> parts = SplitAtDots(path);
    TObject* current = object;
    size_t i = 0;
    for (; i + 1 < parts.size(); ++i) {
        const TPropInfo* info = platform::FindPropInfo(*current, parts[i]);
        if (info && info->Kind == TPropKind::Class)
            current = std::get<TObject*>(info->Get(*current));
        else if (auto* component = dynamic_cast<TComponent*>(current))
            current = component->FindComponent(parts[i]);
        else
            break;
        if (!current)
            return false;
    }
    for (size_t j = i; j < parts.size(); ++j)
        propName += (j > i ? "." : "") + parts[j];
    // A single name that is not a published property but names an owned component selects the
    // whole component, with an empty propName.
    if (parts.size() == 1 && !platform::IsPublishedProp(*object, path))
        if (auto* owner = dynamic_cast<TComponent*>(object))
            if (TComponent* whole = owner->FindComponent(path)) {
                instance = whole;
                propName.clear();
                return true;
            }
    instance = current;
    return true;
}

// Reading (write false) or writing one property by path through the scratch key.
bool TrsPropSaver::AccessProperty(const std::string& path, bool write) {
    TObject* instance;
    std::string propName;
    if (!FindInstance(GetOwner(), path, instance, propName))
        return false;
    // A handler sees the scratch value and may clear allow to skip the normal access while still
    // reporting success. On read, its value replaces the scratch value, which the normal read then
    // overwrites unless allow was cleared.
    if (const TrsPropertyEvent& event = write ? OnSetProperty : OnGetProperty) {
        TVariant value = scratchKey_.GetAsVariant();
        bool allow = true;
        event(this, instance, propName, value, allow);
        if (!write)
            scratchKey_.SetAsVariant(value);
        if (!allow)
            return true;
    }
    // Component references inside streamed component properties are resolved relative to the
    // owner.
    scratchKey_.SetLookupRoot(GetOwner());
    // A collection with a property name is handled per item; an empty propName on a component
    // streams the whole component, and any other object with no property name gives false.
    if (auto* collection = dynamic_cast<platform::TCollection*>(instance); collection && !propName.empty())
        return write ? SetCollectionValue(*collection, propName) : GetCollectionValue(*collection, propName);
    if (!propName.empty())
        return write ? SetPropertyValueEx(*instance, propName) : GetPropertyValueEx(*instance, propName);
    auto* component = dynamic_cast<TComponent*>(instance);
    if (component && write)
        scratchKey_.SetComponentProps(*component);
    else if (component)
        scratchKey_.GetComponentProps(*component);
    return component != nullptr;
}

// The property of every item, as one text: the items' texts joined with ","
// and enclosed in double quotes; an empty collection gives the empty text.
bool TrsPropSaver::GetCollectionValue(platform::TCollection& collection, const std::string& propName) {
    // Items whose property cannot be read add an empty field. Widths 10, 20 and one unreadable
    // item give "\"10,20,\"".
    std::string joined;
    for (int i = 0; i < collection.Count(); ++i) {
        TObject* instance;
        std::string name;
        std::string text;
        if (FindInstance(collection.Items(i), propName, instance, name) && !name.empty() &&
            GetPropertyValueEx(*instance, name))
            text = scratchKey_.GetAsString();
        joined += (i ? "," : "") + text;
    }
    scratchKey_.SetAsString(collection.Count() ? "\"" + joined + "\"" : "");
    return true;
}

// The text of GetCollectionValue back into the items, item i taking field i.
// Quotes tell one empty item ("") from no item at all (the empty text).
bool TrsPropSaver::SetCollectionValue(platform::TCollection& collection, const std::string& propName) {
    // "\"10,20\"" gives two fields and "\"\"" gives one empty field. The empty text gives none,
    // which clears the collection unless the count is kept; an unquoted "5" gives one field.
    std::string text = scratchKey_.GetAsString();
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    if (quoted)
        text = text.substr(1, text.size() - 2);
    std::vector<std::string> fields;
    if (quoted || !text.empty())
        for (size_t start = 0;;) {
            const size_t comma = text.find(',', start);
            fields.push_back(
                text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    const bool keepCount = options_ & poNotRestoreCollectionItemsCount;
    // The guard's destructor runs EndUpdate also when a setter throws, so the collection never
    // stays in update mode.
    collection.BeginUpdate();
    struct TEndUpdate {
        platform::TCollection& c;
        ~TEndUpdate() { c.EndUpdate(); }
    } endUpdate{collection};
    // With poNotRestoreCollectionItemsCount, fields beyond the current count are dropped and extra
    // items are kept; otherwise items are added and trimmed until the count equals the number of
    // fields.
    for (size_t i = 0; i < fields.size(); ++i) {
        if (static_cast<int>(i) >= collection.Count()) {
            if (keepCount)
                break;
            collection.Add();
        }
        scratchKey_.SetAsString(fields[i]);
        TObject* instance;
        std::string name;
        if (FindInstance(collection.Items(static_cast<int>(i)), propName, instance, name) && !name.empty())
            SetPropertyValueEx(*instance, name);
    }
    if (!keepCount)
        while (collection.Count() > static_cast<int>(fields.size()))
            collection.Delete(collection.Count() - 1);
    return true;
}

bool TrsPropSaver::IntGetPublishProperty(const std::string& path) {
    return AccessProperty(path, false);
}

bool TrsPropSaver::IntSetPublishProperty(const std::string& path) {
    return AccessProperty(path, true);
}

std::string TrsPropSaver::ComponentReferenceName(const TComponent& component) const {
    // Gives the bare name for a component owned by the saver's owner and "Owner.Name" for others;
    // an unnamed component or owner gives the empty text, which GetPropertyValueEx treats as no
    // value. rsFindGlobalComponent reads these forms back.
    if (component.GetName().empty())
        return {};
    TComponent* owner = component.GetOwner();
    if (owner == GetOwner())
        return component.GetName();
    // Without a named owner the component could not be found again.
    if (!owner || owner->GetName().empty())
        return {};
    return owner->GetName() + "." + component.GetName();
}

bool TrsPropSaver::GetPropertyValueEx(TObject& object, const std::string& name) {
    const TPropInfo* info = platform::FindPropInfo(object, name);
    if (!info)
        return false;
    const platform::TPropValue value = info->Get(object);
    // Integers are narrowed to 32 bits, enumerations and sets are stored as their names, string
    // lists as text, components as reference names and other persistents as a buffer key; an
    // enumeration value without a name gives false.
    switch (info->Kind) {
    case TPropKind::Integer:
        scratchKey_.SetAsInteger(static_cast<std::int32_t>(std::get<std::int64_t>(value)));
        return true;
    case TPropKind::Int64:
        scratchKey_.SetAsInt64(std::get<std::int64_t>(value));
        return true;
    case TPropKind::Float:
        scratchKey_.SetAsFloat(std::get<long double>(value));
        return true;
    case TPropKind::String:
        scratchKey_.SetAsString(std::get<std::string>(value));
        return true;
    case TPropKind::Enumeration: {
        std::string text = platform::GetEnumName(*info, std::get<std::int64_t>(value));
        if (text.empty())
            return false;
        scratchKey_.SetAsString(text);
        return true;
    }
    case TPropKind::Set:
        scratchKey_.SetAsString(platform::GetSetProp(object, info->Name));
        return true;
    case TPropKind::StringList:
    case TPropKind::Class: {
        TObject* held = std::get<TObject*>(value);
        if (auto* list = dynamic_cast<platform::TStrings*>(held)) {
            scratchKey_.SetAsString(list->GetText());
            return true;
        }
        if (auto* component = dynamic_cast<TComponent*>(held)) {
            std::string reference = ComponentReferenceName(*component);
            if (reference.empty())
                return false;
            scratchKey_.SetAsString(reference);
            return true;
        }
        if (auto* persistent = dynamic_cast<platform::TPersistent*>(held)) {
            scratchKey_.GetPersistentProps(*persistent);
            return true;
        }
        return false; // an unassigned object property has no value
    }
    }
    return false;
}

bool TrsPropSaver::SetPropertyValueEx(TObject& object, const std::string& name) {
    const TPropInfo* info = platform::FindPropInfo(object, name);
    if (!info)
        return false;
    // Object properties are checked before the read-only test because a read-only list or
    // persistent can still be filled in place.
    if (info->Kind == TPropKind::Class)
        return SetClassProperty(object, *info);
    if (info->IsReadOnly())
        return false;
    switch (info->Kind) {
    case TPropKind::Integer:
        platform::SetOrdProp(object, name, scratchKey_.GetAsInteger());
        return true;
    case TPropKind::Int64:
        platform::SetOrdProp(object, name, scratchKey_.GetAsInt64());
        return true;
    case TPropKind::Float:
        platform::SetFloatProp(object, name, scratchKey_.GetAsFloat());
        return true;
    case TPropKind::String:
        platform::SetStrProp(object, name, scratchKey_.GetAsString());
        return true;
    case TPropKind::Enumeration: {
        // A name the enumeration does not have leaves the property as it is.
        int ordinal = platform::GetEnumValue(*info, scratchKey_.GetAsString());
        if (ordinal < 0)
            return false;
        platform::SetOrdProp(object, name, ordinal);
        return true;
    }
    case TPropKind::Set: {
        // An integer key sets the set's bits directly; any other key is parsed as member names.
        if (scratchKey_.GetKeyType() == ktInteger) {
            platform::SetOrdProp(object, name, static_cast<std::uint32_t>(scratchKey_.GetAsInteger()));
            return true;
        }
        try {
            platform::SetSetProp(object, name, scratchKey_.GetAsString());
        } catch (const platform::EConvertError&) {
            return false; // a member name the set does not have: unchanged
        }
        return true;
    }
    case TPropKind::StringList: {
        platform::TStringList lines;
        lines.SetText(scratchKey_.GetAsString());
        info->Set(object, platform::TPropValue(static_cast<TObject*>(&lines)));
        return true;
    }
    case TPropKind::Class:
        break;
    }
    return false;
}

bool TrsPropSaver::SetClassProperty(TObject& object, const TPropInfo& info) {
    // A string list is filled in place from the key's text, whatever the property's access.
    TObject* held = std::get<TObject*>(info.Get(object));
    if (auto* list = dynamic_cast<platform::TStrings*>(held)) {
        platform::TStringList lines;
        lines.SetText(scratchKey_.GetAsString());
        platform::AssignStringsProp(list, &lines);
        return true;
    }
    // Uses the declared class when the property has one, else the class of the object it holds
    // now; a null object with no declared class is not taken as a reference.
    const bool reference = info.ClassType ? info.ClassType().InheritsFrom(TComponent::StaticClassInfo())
                                          : dynamic_cast<TComponent*>(held) != nullptr;
    if (reference) {
        if (info.IsReadOnly())
            return false;
        TComponent* found = rsFindGlobalComponent(scratchKey_.GetAsString());
        // The found component must inherit the declared class, so a same-named component of
        // another type leaves the property unchanged.
        if (!found || (info.ClassType && !found->InheritsFrom(info.ClassType())))
            return false;
        platform::SetObjectProp(object, info.Name, found);
        return true;
    }
    if (auto* persistent = dynamic_cast<platform::TPersistent*>(held)) {
        scratchKey_.SetPersistentProps(*persistent);
        return true;
    }
    return false;
}

TComponent* TrsPropSaver::rsFindGlobalComponent(const std::string& name) const {
    // "Edit1" is searched in the owner. "Main.Edit1" is split at the first dot and searched in the
    // first form or data module named exactly "Main"; the owner's own form is checked before the
    // open forms, and the search stops at the first form with that name even if it lacks the
    // component.
    if (name.empty())
        return nullptr;
    const size_t dot = name.find('.');
    if (dot == std::string::npos)
        return GetOwner() ? GetOwner()->FindComponent(name) : nullptr;
    const std::string formName = name.substr(0, dot);
    const std::string componentName = name.substr(dot + 1);
    TComponent* base = OwnerForm() ? OwnerForm() : GetOwner();
    if (!base)
        return nullptr;
    std::vector<TComponent*> forms = rsOpenForms(base);
    forms.insert(forms.begin(), base);
    for (TComponent* form : forms)
        if (form->GetName() == formName && rsIsFormOrDataModule(*form))
            return form->FindComponent(componentName);
    return nullptr;
}

// ---- window placement ------------------------------------------------------------

std::string TrsPropSaver::GetFormPlacement() {
    // Fields are written in the order Flags, ShowCmd, MinX, MinY, MaxX, MaxY, Left, Top, Right,
    // Bottom, e.g. "0,1,-1,-1,-1,-1,100,50,900,650"; it gives empty text without a form, a form
    // window or a readable placement.
    TComponent* form = OwnerForm();
    TrsWindowPlacement p;
    if (!form || !OwnerIsForm() || !gFormWindow || !gFormWindow->GetPlacement(*form, p))
        return {};
    const int fields[10] = {p.Flags, p.ShowCmd, p.MinX, p.MinY,  p.MaxX,
                            p.MaxY,  p.Left,    p.Top,  p.Right, p.Bottom};
    std::string text;
    for (int i = 0; i < 10; ++i)
        text += (i ? "," : "") + std::to_string(fields[i]);
    return text;
}

void TrsPropSaver::SetFormPlacement(const std::string& text) {
    TComponent* form = OwnerForm();
    // Needs exactly ten fields. Flags and the min and max points are always taken from the text;
    // the saved ShowCmd field only selects the window state.
    if (!form || !OwnerIsForm() || !gFormWindow || rsStringParamsCount(text) != 10)
        return;
    long long f[10];
    for (int i = 0; i < 10; ++i)
        f[i] = platform::StrToInt(rsStringParams(text, i));
    TrsWindowPlacement p;
    if (!gFormWindow->GetPlacement(*form, p))
        return;
    // Current size, kept when pfpSize is off: saved 100,50,900,650 over current 0,0,400,300 with
    // pfpPlacement only gives 100,50,500,350, and with pfpSize only gives 0,0,800,600.
    const long long width = static_cast<long long>(p.Right) - p.Left;
    const long long height = static_cast<long long>(p.Bottom) - p.Top;
    if (!gFormWindow->IsVisible(*form))
        p.ShowCmd = 0; // restoring must not show a hidden form
    p.Flags = static_cast<int>(f[0]);
    p.MinX = static_cast<int>(f[2]);
    p.MinY = static_cast<int>(f[3]);
    p.MaxX = static_cast<int>(f[4]);
    p.MaxY = static_cast<int>(f[5]);
    const long long left = (placementOptions_ & pfpPlacement) ? f[6] : p.Left;
    const long long top = (placementOptions_ & pfpPlacement) ? f[7] : p.Top;
    p.Left = ClampToInt(left);
    p.Top = ClampToInt(top);
    p.Right = ClampToInt(left + ((placementOptions_ & pfpSize) ? f[8] - f[6] : width));
    p.Bottom = ClampToInt(top + ((placementOptions_ & pfpSize) ? f[9] - f[7] : height));
    TrsWindowStateChange state = TrsWindowStateChange::Keep;
    // Without pfpState the state is kept. Saved show commands 2, 6 and 7 give Minimized, or Normal
    // with poNotRestoreMinimizedFormPlacement; 3 gives Maximized, and any other value gives
    // Normal.
    if (placementOptions_ & pfpState) {
        switch (f[1]) {
        case 2:
        case 6:
        case 7:
            state = (options_ & poNotRestoreMinimizedFormPlacement) ? TrsWindowStateChange::Normal
                                                                    : TrsWindowStateChange::Minimized;
            break;
        case 3:
            state = TrsWindowStateChange::Maximized;
            break;
        default:
            state = TrsWindowStateChange::Normal;
            break;
        }
    }
    gFormWindow->SetPlacement(*form, p, state);
}

} // namespace storage
