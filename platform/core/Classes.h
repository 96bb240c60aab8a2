#pragma once
// The class library core: objects with class information, persistent objects
// that copy themselves, and components that own each other and hear of each
// other's destruction.

#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class TObject;
class TComponent;

// Events are plain function objects; an empty one is "not assigned".
using TNotifyEvent = std::function<void(TObject* sender)>;

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;

    static const TClassInfo& StaticClassInfo();
    virtual const TClassInfo& ClassType() const { return StaticClassInfo(); }
    const std::string& ClassName() const { return ClassType().Name; }
    bool InheritsFrom(const TClassInfo& info) const { return ClassType().InheritsFrom(info); }
};

class TPersistent : public TObject {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Copies source into this object. The base asks the source to assign itself
    // to this object (AssignTo), which fails with EConvertError
    // "Cannot assign a TFoo to a TBar" when neither side knows the other.
    virtual void Assign(const TPersistent& source);

protected:
    virtual void AssignTo(TPersistent& dest) const;
    void AssignError(const TPersistent* source) const;
};

enum class TOperation { opInsert, opRemove };

// A component has an owner that frees it, a name unique among its owner's
// components (compared without ASCII case), and a list of components that asked
// to hear of its destruction.
class TComponent : public TPersistent {
public:
    explicit TComponent(TComponent* owner = nullptr);
    ~TComponent() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TComponent* GetOwner() const { return owner_; }
    const std::string& GetName() const { return name_; }
    // Throws EComponentError for a name that is not an identifier or that a
    // sibling already has.
    virtual void SetName(const std::string& name);
    int GetTag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    int ComponentIndex() const;
    TComponent* FindComponent(std::string_view name) const;

    void InsertComponent(TComponent* component);
    void RemoveComponent(TComponent* component);
    // Frees the owned components, the last created first.
    void DestroyComponents();

    // Asks that `component` be told (Notification with opRemove) when this
    // component is destroyed. Links both ways, so either side may go first.
    void FreeNotification(TComponent* component);
    void RemoveFreeNotification(TComponent* component);

    bool IsDestroying() const { return destroying_; }

protected:
    // Told when an owned component is inserted or removed, and when a component
    // this one asked about through FreeNotification is destroyed.
    virtual void Notification(TComponent* component, TOperation operation);
    // Called at the start of destruction, before the owned components go.
    void BeginDestroy();

private:
    struct TNotifyCursor;
    struct TFreeNotifyLinks;

    // Tells this component and every owned component except `component`.
    void NotifyAll(TComponent* component, TOperation operation);
    // Index in components_, searched from the end (the last made goes first), or -1.
    int IndexOfOwned(const TComponent* component) const;
    // The one place components_ loses an entry: walks in progress are moved with it.
    void EraseOwnedAt(size_t index);

    TComponent* owner_ = nullptr;
    std::string name_;
    int tag_ = 0;
    std::vector<TComponent*> components_;
    // Walks over components_ in progress, the innermost first.
    TNotifyCursor* cursors_ = nullptr;
    // Components linked through FreeNotification, made when the first comes.
    std::unique_ptr<TFreeNotifyLinks> freeNotifies_;
    bool destroying_ = false;
};

// A valid component name: a letter or '_' followed by letters, digits or '_'.
bool IsValidIdent(std::string_view name);

} // namespace platform
