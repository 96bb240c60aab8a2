/*
 * Add makes each item with the factory, checks its class, links it back to the collection, appends
 * it and reports a change. Delete and Clear remove items and report too. Every report, including
 * one from an item, passes through Changed. Outside a BeginUpdate bracket it fires OnChange at
 * once. Inside one it only sets pendingChange_, and EndUpdate fires it once when the outermost
 * bracket closes.
 */
#include "platform/core/Collections.h"

namespace platform {

const TClassInfo& TCollectionItem::StaticClassInfo() {
    static const TClassInfo info{"TCollectionItem", &TPersistent::StaticClassInfo(), {}};
    return info;
}

// A linear scan that compares pointers, so the cost grows with the collection's size.
int TCollectionItem::GetIndex() const {
    if (!collection_)
        return -1;
    for (int i = 0; i < collection_->Count(); ++i)
        if (collection_->items_[static_cast<size_t>(i)].get() == this)
            return i;
    return -1;
}

void TCollectionItem::Changed() {
    if (collection_)
        collection_->Changed();
}

const TClassInfo& TCollection::StaticClassInfo() {
    static const TClassInfo info{"TCollection", &TPersistent::StaticClassInfo(), {}};
    return info;
}

TCollection::TCollection(const TClassInfo& itemClass, TItemFactory factory)
    : itemClass_(itemClass), factory_(std::move(factory)) {}

TCollection::~TCollection() {
    // Items go last first, and none tells a collection that is going.
    OnChange = nullptr;
    while (!items_.empty())
        items_.pop_back();
}

TCollectionItem* TCollection::Items(int index) const {
    if (index < 0 || index >= Count())
        throw EListError("List index out of bounds (" + std::to_string(index) + ")");
    return items_[static_cast<size_t>(index)].get();
}

TCollectionItem* TCollection::Add() {
    std::unique_ptr<TCollectionItem> item = factory_();
    // A null or wrongly classed item throws before anything is linked or appended; the unique_ptr
    // then frees it and the collection is unchanged.
    if (!item || !item->InheritsFrom(itemClass_))
        throw EInvalidOperation("A " + itemClass_.Name + " collection cannot hold this item");
    item->collection_ = this;
    items_.push_back(std::move(item));
    Changed();
    return items_.back().get();
}

void TCollection::Delete(int index) {
    // An out-of-range index throws EListError here, before erase can touch the vector.
    Items(index); // range check
    items_.erase(items_.begin() + index);
    Changed();
}

void TCollection::Clear() {
    // Clearing an empty collection reports no change.
    if (items_.empty())
        return;
    while (!items_.empty())
        items_.pop_back();
    Changed();
}

void TCollection::EndUpdate() {
    // A call with no open bracket does nothing. With two BeginUpdate calls and three Adds, the
    // first EndUpdate only lowers the count to 1. The second fires OnChange a single time.
    if (updateCount_ > 0 && --updateCount_ == 0 && pendingChange_) {
        pendingChange_ = false;
        if (OnChange)
            OnChange(this);
    }
}

void TCollection::Changed() {
    if (updateCount_ > 0) {
        pendingChange_ = true;
        return;
    }
    if (OnChange)
        OnChange(this);
}

} // namespace platform
