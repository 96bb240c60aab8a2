#pragma once
// A collection: an ordered list of items of one class that the collection
// creates and frees. Items publish properties like any persistent object; the
// property saver and object streaming treat a collection as a whole.

#include "platform/core/Classes.h"

#include <functional>
#include <memory>
#include <vector>

namespace platform {

class TCollection;

class TCollectionItem : public TPersistent {
public:
    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TCollection* GetCollection() const { return collection_; }
    // Place in the collection, -1 when it is in none.
    int GetIndex() const;

protected:
    // Tells the collection that this item's properties changed.
    void Changed();

private:
    friend class TCollection;
    TCollection* collection_ = nullptr;
};

class TCollection : public TPersistent {
public:
    // Makes one new item; the collection takes it over.
    using TItemFactory = std::function<std::unique_ptr<TCollectionItem>()>;

    TCollection(const TClassInfo& itemClass, TItemFactory factory);
    ~TCollection() override;

    // A collection of items of class T (default-constructible).
    template <class T> static std::unique_ptr<TCollection> Of() {
        return std::make_unique<TCollection>(T::StaticClassInfo(), [] { return std::make_unique<T>(); });
    }

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    const TClassInfo& ItemClass() const { return itemClass_; }
    int Count() const { return static_cast<int>(items_.size()); }
    // EListError outside 0 .. Count - 1.
    TCollectionItem* Items(int index) const;
    TCollectionItem* Add();
    void Delete(int index);
    void Clear();

    // Changes inside the bracket tell OnChange once, when the last one ends.
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();
    int UpdateCount() const { return updateCount_; }

    TNotifyEvent OnChange;

private:
    friend class TCollectionItem;
    void Changed();

    const TClassInfo& itemClass_;
    TItemFactory factory_;
    std::vector<std::unique_ptr<TCollectionItem>> items_;
    int updateCount_ = 0;
    bool pendingChange_ = false;
};

} // namespace platform
