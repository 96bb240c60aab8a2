#include "platform/core/Classes.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <list>
#include <unordered_map>

namespace platform {

const TClassInfo& TObject::StaticClassInfo() {
    static const TClassInfo info{"TObject", nullptr, {}};
    return info;
}

const TClassInfo& TPersistent::StaticClassInfo() {
    static const TClassInfo info{"TPersistent", &TObject::StaticClassInfo(), {}};
    return info;
}

void TPersistent::Assign(const TPersistent& source) {
    source.AssignTo(*this);
}

void TPersistent::AssignTo(TPersistent& dest) const {
    dest.AssignError(this);
}

void TPersistent::AssignError(const TPersistent* source) const {
    std::string sourceName = source ? source->ClassName() : "nil";
    throw EConvertError("Cannot assign a " + sourceName + " to a " + ClassName());
}

const TClassInfo& TComponent::StaticClassInfo() {
    static const TClassInfo info{
        "TComponent",
        &TPersistent::StaticClassInfo(),
        {
            Published<TComponent>::String("Name", &TComponent::GetName, &TComponent::SetName),
            Published<TComponent>::Integer("Tag", &TComponent::GetTag, &TComponent::SetTag),
        }};
    return info;
}

bool IsValidIdent(std::string_view name) {
    if (name.empty())
        return false;
    auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!alpha(name[0]))
        return false;
    return std::all_of(name.begin() + 1, name.end(),
                       [&](char c) { return alpha(c) || (c >= '0' && c <= '9'); });
}

// A walk over an owner's components that survives handlers freeing or adding
// components: an entry erased before `next` moves it back, entries added go
// after `end` and are not visited.
struct TComponent::TNotifyCursor {
    size_t next;
    size_t end;
    TNotifyCursor* outer;
};

// Both sides of every FreeNotification link, in the order they were made, each
// found, added and taken out in constant time.
struct TComponent::TFreeNotifyLinks {
    std::list<TComponent*> order;
    std::unordered_map<const TComponent*, std::list<TComponent*>::iterator> where;

    void Add(TComponent* component) {
        if (where.count(component))
            return;
        order.push_back(component);
        where.emplace(component, std::prev(order.end()));
    }
    void Remove(const TComponent* component) {
        auto it = where.find(component);
        if (it == where.end())
            return;
        order.erase(it->second);
        where.erase(it);
    }
};

TComponent::TComponent(TComponent* owner) {
    if (owner)
        owner->InsertComponent(this);
}

TComponent::~TComponent() {
    BeginDestroy();
    // Tell everyone linked, the last linked first, unlinking both ways before
    // each call so that nobody keeps a pointer to us and a handler that frees
    // another linked component takes it out of our list first.
    while (freeNotifies_ && !freeNotifies_->order.empty()) {
        TComponent* other = freeNotifies_->order.back();
        freeNotifies_->Remove(other);
        if (other->freeNotifies_)
            other->freeNotifies_->Remove(this);
        other->Notification(this, TOperation::opRemove);
    }
    DestroyComponents();
    if (owner_)
        owner_->RemoveComponent(this);
}

void TComponent::BeginDestroy() {
    destroying_ = true;
}

void TComponent::SetName(const std::string& name) {
    if (name == name_)
        return;
    if (!name.empty() && !IsValidIdent(name))
        throw EComponentError("'" + name + "' is not a valid component name");
    if (!name.empty() && owner_) {
        TComponent* sibling = owner_->FindComponent(name);
        if (sibling && sibling != this)
            throw EComponentError("A component named " + name + " already exists");
    }
    name_ = name;
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return components_[static_cast<size_t>(index)];
}

int TComponent::ComponentIndex() const {
    return owner_ ? owner_->IndexOfOwned(this) : -1;
}

int TComponent::IndexOfOwned(const TComponent* component) const {
    for (size_t i = components_.size(); i-- > 0;)
        if (components_[i] == component)
            return static_cast<int>(i);
    return -1;
}

TComponent* TComponent::FindComponent(std::string_view name) const {
    if (name.empty())
        return nullptr;
    for (TComponent* c : components_)
        if (SameText(c->name_, name))
            return c;
    return nullptr;
}

void TComponent::InsertComponent(TComponent* component) {
    if (!component || component->owner_ == this)
        return;
    if (component->owner_)
        component->owner_->RemoveComponent(component);
    if (!component->name_.empty() && FindComponent(component->name_))
        throw EComponentError("A component named " + component->name_ + " already exists");
    components_.push_back(component);
    component->owner_ = this;
    NotifyAll(component, TOperation::opInsert);
}

void TComponent::RemoveComponent(TComponent* component) {
    if (IndexOfOwned(component) < 0)
        return;
    NotifyAll(component, TOperation::opRemove);
    // The notification may have changed the list: look again.
    int index = IndexOfOwned(component);
    if (index >= 0)
        EraseOwnedAt(static_cast<size_t>(index));
    component->owner_ = nullptr;
}

void TComponent::EraseOwnedAt(size_t index) {
    components_.erase(components_.begin() + static_cast<std::ptrdiff_t>(index));
    for (TNotifyCursor* cursor = cursors_; cursor; cursor = cursor->outer) {
        if (index < cursor->next)
            --cursor->next;
        if (index < cursor->end)
            --cursor->end;
    }
}

void TComponent::NotifyAll(TComponent* component, TOperation operation) {
    Notification(component, operation);
    // The live list, not a copy: a handler may free or add components, and a
    // copy searched at every step made each call quadratic.
    TNotifyCursor cursor{0, components_.size(), cursors_};
    cursors_ = &cursor;
    struct TPop {
        TComponent* self;
        TNotifyCursor* outer;
        ~TPop() { self->cursors_ = outer; }
    } pop{this, cursor.outer};
    while (cursor.next < cursor.end) {
        TComponent* c = components_[cursor.next++];
        if (c != component)
            c->Notification(component, operation);
    }
}

void TComponent::DestroyComponents() {
    while (!components_.empty()) {
        TComponent* last = components_.back();
        // Unlink first so the child's destructor does not search for itself.
        EraseOwnedAt(components_.size() - 1);
        last->owner_ = nullptr;
        NotifyAll(last, TOperation::opRemove);
        delete last;
    }
}

void TComponent::FreeNotification(TComponent* component) {
    if (!component || component == this)
        return;
    if (!freeNotifies_)
        freeNotifies_ = std::make_unique<TFreeNotifyLinks>();
    freeNotifies_->Add(component);
    if (!component->freeNotifies_)
        component->freeNotifies_ = std::make_unique<TFreeNotifyLinks>();
    component->freeNotifies_->Add(this);
}

void TComponent::RemoveFreeNotification(TComponent* component) {
    if (!component)
        return;
    if (freeNotifies_)
        freeNotifies_->Remove(component);
    if (component->freeNotifies_)
        component->freeNotifies_->Remove(this);
}

void TComponent::Notification(TComponent*, TOperation) {}

} // namespace platform
