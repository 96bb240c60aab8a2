#pragma once
// TrsPropSaver copies listed published properties of the components on its
// owner form into keys of one storage section and back, and keeps the form's
// window placement in the key "FormPlacement".
//
// The window itself is reached through TrsFormWindow, which the widget layer
// installs (storage/widgets/FormPlacement.h), so this library knows no widgets.

#include "platform/core/StringList.h"
#include "storage/KeyValue.h"
#include "storage/Property.h"
#include "storage/StorageData.h"

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {
class TCollection;
}

namespace storage {

class TrsPropSaver;

enum TrsPropSaverFormPlacement : unsigned { pfpPlacement = 1, pfpSize = 2, pfpState = 4 };
using TrsPropSaverFormPlacements = unsigned;
inline constexpr TrsPropSaverFormPlacements kAllFormPlacements = pfpPlacement | pfpSize | pfpState;

enum TrsPropSaverOption : unsigned {
    poStoreFormPlacement = 1,
    poStoreDefValues = 2,
    poEncryptFormPlacement = 4,
    poNotRestoreCollectionItemsCount = 8,
    poNotRestoreMinimizedFormPlacement = 16,
};
using TrsPropSaverOptions = unsigned;

enum class TrsPropSaverLoad { wlManual, wlOnActivate, wlOnCreate, wlOnShow };
enum class TrsPropSaverSave { wsManual, wsOnClose, wsOnDeactivate, wsOnDestroy, wsOnHide };

using TrsUserPropertyEvent =
    std::function<void(platform::TObject* sender, const std::string& propName, TVariant& value)>;
using TrsPropertyEvent = std::function<void(platform::TObject* sender, platform::TObject* instance,
                                            const std::string& propName, TVariant& value, bool& allow)>;

// Provider of the values of lines of kind C. The base gives nothing.
class TrsAddInProperties : public platform::TComponent {
public:
    using TComponent::TComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
    virtual TVariant GetPropertyValue(TrsPropSaver& saver, platform::TObject& instance,
                                      const std::string& propName);
    virtual void SetPropertyValue(TrsPropSaver& saver, platform::TObject& instance, const TVariant& value,
                                  const std::string& propName);
};

// A window placement as the ten integers of the "FormPlacement" key.
struct TrsWindowPlacement {
    int Flags = 0;
    int ShowCmd = 1; // 0 hidden, 1 normal, 2/6/7 minimized, 3 maximized
    int MinX = -1, MinY = -1, MaxX = -1, MaxY = -1;
    int Left = 0, Top = 0, Right = 0, Bottom = 0; // the normal rectangle, right and bottom exclusive
};

enum class TrsWindowStateChange { Keep, Normal, Minimized, Maximized };

// The form events the automatic load and save take over.
enum class TrsFormEvent { feActivate, feCreate, feShow, feDeactivate, feDestroy, feHide };
using TrsCloseQueryEvent = std::function<void(platform::TObject* sender, bool& canClose)>;

// The owner form's window, as the widget layer knows it.
class TrsFormWindow {
public:
    virtual ~TrsFormWindow() = default;
    // False when the component has no window.
    virtual bool GetPlacement(const platform::TComponent& form, TrsWindowPlacement& placement) = 0;
    virtual bool IsVisible(const platform::TComponent& form) = 0;
    virtual void SetPlacement(platform::TComponent& form, const TrsWindowPlacement& placement,
                              TrsWindowStateChange state) = 0;
    // The form's handler slot of that event (null when the form has none).
    virtual platform::TNotifyEvent* FormEvent(platform::TComponent& /*form*/, TrsFormEvent /*event*/) {
        return nullptr;
    }
    virtual TrsCloseQueryEvent* FormCloseQuery(platform::TComponent& /*form*/) { return nullptr; }
    // An exception of an automatic load or save, for the application's handler.
    virtual void ShowException(const std::exception& /*error*/) {}
};

// The process's window access; null until the widget layer installs one.
TrsFormWindow* GetFormWindow();
// Returns the one installed before.
TrsFormWindow* SetFormWindow(TrsFormWindow* window);

class TrsPropSaver : public TrsStorageClient {
public:
    explicit TrsPropSaver(platform::TComponent* owner = nullptr);
    ~TrsPropSaver() override;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    void LoadValues();
    void SaveValues();

    // The key of that name in the saver's section, else the default of the first
    // line with that key name, else an empty variant.
    TVariant GetValue(const std::string& name);
    void SetValue(const std::string& name, const TVariant& value);

    bool GetPublishProperty(const std::string& path, TVariant& value);
    bool SetPublishProperty(const std::string& path, const TVariant& value);
    bool GetCustomProperty(const std::string& path, TVariant& value);
    bool SetCustomProperty(const std::string& path, const TVariant& value);
    bool GetUserProperty(const std::string& name, TVariant& value);
    bool SetUserProperty(const std::string& name, const TVariant& value);

    // Resolves path from object: instance gets the object that holds the
    // property, propName the property's name (empty: the whole component).
    bool FindInstance(platform::TObject* object, const std::string& path, platform::TObject*& instance,
                      std::string& propName);
    // One published property into the scratch key / out of it, by its kind.
    // False when the property does not exist or its kind has no key form.
    bool GetPropertyValueEx(platform::TObject& object, const std::string& name);
    bool SetPropertyValueEx(platform::TObject& object, const std::string& name);
    // The scratch key every value passes through.
    TrsKeyWrapper& Scratch() { return scratchKey_; }

    std::string GetFormPlacement();
    void SetFormPlacement(const std::string& text);
    // A component by name: "Form.Component" on the open form of that name (the
    // forms that share the owner form's owner), else one of the owner's components.
    platform::TComponent* rsFindGlobalComponent(const std::string& name) const;

    void CheckPreparedSection();
    const std::string& SectionPrefix() const { return prefix_; }
    virtual void Loaded() { CheckPreparedSection(); }

    // The nearest owner that is a form or a data module.
    platform::TComponent* OwnerForm() const;
    bool OwnerIsForm() const;

    platform::TStrings& Properties() { return properties_; }
    platform::TStrings* GetProperties() const { return const_cast<platform::TStringList*>(&properties_); }
    const std::string& GetRootSection() const { return rootSection_; }
    void SetRootSection(const std::string& value);
    TrsPropSaverOptions GetOptions() const { return options_; }
    void SetOptions(TrsPropSaverOptions value);
    TrsPropSaverFormPlacements GetFormPlacementOptions() const { return placementOptions_; }
    void SetFormPlacementOptions(TrsPropSaverFormPlacements value);
    TrsAddInProperties* GetCustomProperties() const { return custom_; }
    void SetCustomProperties(TrsAddInProperties* value);
    // What placing the component on a form does in a designer: links it to
    // the first storage and custom property provider on its owner, the other forms and the data modules that
    // have none yet (rsGlobalFindComponent). Links already made are kept.
    void LinkPartners();
    TrsPropSaverLoad GetWhenLoad() const { return whenLoad_; }
    // Other values than manual take over the owner form's event of that moment
    // (and give the one taken before its handler back).
    void SetWhenLoad(TrsPropSaverLoad value);
    TrsPropSaverSave GetWhenSave() const { return whenSave_; }
    void SetWhenSave(TrsPropSaverSave value);

    platform::TNotifyEvent OnBeforeLoad, OnAfterLoad, OnBeforeSave, OnAfterSave;
    TrsUserPropertyEvent OnGetUserProperty, OnSetUserProperty;
    TrsPropertyEvent OnGetProperty, OnSetProperty;

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    void PrepareRoot();
    void RunLines(const platform::TNotifyEvent& before, const platform::TNotifyEvent& after,
                  void (TrsPropSaver::*lineStep)(const TrsProperty&),
                  void (TrsPropSaver::*placementStep)(TrsStorage&));
    void LoadPlacement(TrsStorage& storage);
    void SavePlacement(TrsStorage& storage);
    void LoadLine(const TrsProperty& line);
    void SaveLine(const TrsProperty& line);
    bool AccessProperty(const std::string& path, bool write);
    bool IntGetPublishProperty(const std::string& path);
    bool IntSetPublishProperty(const std::string& path);
    void CheckInEncryptKeys(const std::string& keyName);
    void DecryptKey(TrsStorage& storage, const std::string& path);
    void ClearScratch();
    std::string ComponentReferenceName(const platform::TComponent& component) const;
    bool SetClassProperty(platform::TObject& object, const platform::TPropInfo& info);
    bool GetCollectionValue(platform::TCollection& collection, const std::string& propName);
    bool SetCollectionValue(platform::TCollection& collection, const std::string& propName);

    // A taken-over form event: the replaced handler, and the saver while it lives.
    struct THook {
        TrsPropSaver* Saver = nullptr;
        platform::TNotifyEvent Kept;
        TrsCloseQueryEvent KeptClose;
        platform::TNotifyEvent* Slot = nullptr;
        TrsCloseQueryEvent* CloseSlot = nullptr;
    };
    void Unhook(std::shared_ptr<THook>& hook);
    void RunAutomatic(void (TrsPropSaver::*step)());
    bool SavesAutomatically() const;

    std::shared_ptr<THook> loadHook_, saveHook_;
    platform::TStringList properties_;
    std::string rootSection_;
    std::string prefix_ = "\\";
    TrsPropSaverOptions options_ = poStoreFormPlacement | poStoreDefValues;
    TrsPropSaverFormPlacements placementOptions_ = kAllFormPlacements;
    TrsAddInProperties* custom_ = nullptr;
    TrsPropSaverLoad whenLoad_ = TrsPropSaverLoad::wlManual;
    TrsPropSaverSave whenSave_ = TrsPropSaverSave::wsManual;
    TrsKeyItem scratchItem_;
    TrsKeyWrapper scratchKey_;
};

} // namespace storage
