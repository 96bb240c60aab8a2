/*
 * Holds a tree of sections and keys in memory for a storage component and moves it to and from a
 * TrsStorageData partner, with an optional encryptor. Sections and keys live in two vectors of
 * owned items ordered by owner id, then case-folded name. The vectors are sorted lazily: new
 * entries are appended and merged in only when an index or range is needed. Hash sets keyed on
 * (owner, name), plus an id map, give direct lookups that every add and remove keeps in step with
 * the vectors. Paths resolve against the root section or the top level. Key access goes through
 * the one wrapper key_, which points at the last key found. Clients hear of changes through
 * TrsClientList, which is muted around bulk work, and sections can also be written to and read
 * from a binary stream.
 */
#include "storage/Storage.h"

#include "platform/core/StringList.h"
#include "storage/Encryptor.h"
#include "storage/StorageData.h"
#include "storage/StorageError.h"
#include "storage/StorageUtils.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace storage {

using platform::CompareText;
using platform::SameText;

// Every path parsed in this file accepts either separator, so "A/B" and "A\\B" name the same
// section.
bool IsSectionSeparator(char c) {
    return c == '\\' || c == '/';
}

namespace {

// The parts of a path after its leading separators; one trailing separator is
// allowed. False for an empty part between two separators (or two at the end):
// such a path is never found and never created.
bool SplitPath(std::string_view path, std::vector<std::string_view>& parts) {
    // For example, "\\A\\B\\" yields parts A and B, while "A" followed by two separators and then
    // "B" fails at the empty part between them.
    parts.clear();
    size_t i = 0, n = path.size();
    while (i < n && IsSectionSeparator(path[i]))
        ++i;
    while (i < n) {
        size_t j = i;
        while (j < n && !IsSectionSeparator(path[j]))
            ++j;
        if (j == i)
            return false;
        parts.push_back(path.substr(i, j - i));
        i = j + 1;
    }
    return true;
}

bool PathHasEmptyPart(std::string_view path) {
    std::vector<std::string_view> parts;
    return !SplitPath(path, parts);
}

bool OnlySeparators(std::string_view path) {
    return std::all_of(path.begin(), path.end(), IsSectionSeparator);
}

// The text after the last separator of either kind: "A/B\\C" gives C, and a path ending in a
// separator gives an empty name.
std::string_view LastPart(std::string_view path) {
    size_t p = path.find_last_of("\\/");
    return p == std::string_view::npos ? path : path.substr(p + 1);
}

// Client notifications stay off for the guard's life, also when an exception passes.
class NotificationsOff {
public:
    // Restores the earlier flag instead of setting true, so a nested guard leaves notifications
    // off until the outermost guard ends.
    explicit NotificationsOff(TrsClientList& list) : list_(list), was_(list.Enabled) {
        list_.Enabled = false;
    }
    ~NotificationsOff() { list_.Enabled = was_; }

private:
    TrsClientList& list_;
    bool was_;
};

} // namespace

namespace {

// Names compare with ASCII letters folded; so does the hash.
size_t NameHash(std::int32_t owner, std::string_view name) {
    // ASCII capitals are lowered before mixing, so names that differ only in that case hash alike,
    // which ProbeEqual's SameText test needs. The owner id seeds the value, so equal names under
    // different parents spread apart. The final shift folds upper bits into the lower ones.
    std::uint64_t h = 1469598103934665603ull ^ static_cast<std::uint32_t>(owner);
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 'A' && u <= 'Z')
            u = static_cast<unsigned char>(u - 'A' + 'a');
        h = (h ^ u) * 1099511628211ull;
    }
    return static_cast<size_t>(h ^ (h >> 29));
}

struct NameProbe {
    std::int32_t owner;
    std::string_view name;
};
// These overloads let the hash and equality functors take either a bare NameProbe or a stored item
// pointer. With is_transparent, find(NameProbe{...}) needs no item to be built.
NameProbe ProbeOf(const NameProbe& p) {
    return p;
}
NameProbe ProbeOf(const TrsSectionItem* s) {
    return {s->ParentId, s->Name};
}
NameProbe ProbeOf(const TrsKeyItem* k) {
    return {k->SectionId, k->Name};
}

struct ProbeHash {
    using is_transparent = void;
    template <class T> size_t operator()(const T& item) const {
        NameProbe p = ProbeOf(item);
        return NameHash(p.owner, p.name);
    }
};

struct ProbeEqual {
    using is_transparent = void;
    template <class A, class B> bool operator()(const A& a, const B& b) const {
        NameProbe x = ProbeOf(a), y = ProbeOf(b);
        return x.owner == y.owner && SameText(x.name, y.name);
    }
};

// List order: by owner id, then by name.
template <class T> bool ListLess(const T& a, const T& b) {
    // For example, (owner 1, "b") sorts before (owner 2, "a"), and within one owner the names
    // compare with CompareText.
    NameProbe x = ProbeOf(a.get()), y = ProbeOf(b.get());
    return x.owner != y.owner ? x.owner < y.owner : CompareText(x.name, y.name) < 0;
}

// Merges what was appended behind the sorted front part into it.
template <class T> void SortTail(std::vector<std::unique_ptr<T>>& list, size_t& sorted) {
    // sorted counts the front entries known to be in order. Only the tail is sorted and then
    // merged, so with sorted 3 of 5 entries just two are sorted before one linear merge.
    if (sorted >= list.size())
        return;
    auto middle = list.begin() + static_cast<std::ptrdiff_t>(sorted);
    std::sort(middle, list.end(), ListLess<std::unique_ptr<T>>);
    std::inplace_merge(list.begin(), middle, list.end(), ListLess<std::unique_ptr<T>>);
    sorted = list.size();
}

// Appends an entry; the sorted part grows with it when it belongs at the end.
template <class T>
void Append(std::vector<std::unique_ptr<T>>& list, size_t& sorted, std::unique_ptr<T> item) {
    // With [(0,a),(0,c)] fully sorted, appending (0,d) keeps sorted at 3. Appending (0,b) leaves
    // sorted at 2, so the next SortTail merges it.
    bool inOrder = sorted == list.size() && (list.empty() || ListLess(list.back(), item));
    list.push_back(std::move(item));
    if (inOrder)
        sorted = list.size();
}

// Removes the entries gone says so of, keeping the order of the rest.
template <class T, class Gone>
void RemoveEntries(std::vector<std::unique_ptr<T>>& list, size_t& sorted, Gone gone) {
    // Survivors keep their relative order, so those that came from the sorted front still form a
    // sorted prefix of length keptSorted.
    size_t out = 0, keptSorted = 0;
    for (size_t i = 0; i < list.size(); ++i) {
        if (gone(list[i].get()))
            continue;
        if (i < sorted)
            ++keptSorted;
        if (out != i)
            list[out] = std::move(list[i]);
        ++out;
    }
    list.resize(out);
    sorted = keptSorted;
}

} // namespace

struct TrsStorage::Lookup {
    // These hold pointers to items owned by sections_ and keys_; an item must leave these sets
    // before its vector entry is freed.
    std::unordered_set<TrsSectionItem*, ProbeHash, ProbeEqual> sections;
    std::unordered_set<TrsKeyItem*, ProbeHash, ProbeEqual> keys;
    std::unordered_map<std::int32_t, TrsSectionItem*> byId;
};

// ---- client list -----------------------------------------------------------

void TrsClientList::Add(TrsStorageClient* client) {
    // A client already present is not added twice; Remove drops every copy of it.
    if (std::find(clients_.begin(), clients_.end(), client) == clients_.end())
        clients_.push_back(client);
}

void TrsClientList::Remove(TrsStorageClient* client) {
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}

void TrsClientList::DoNotification(TrsClientNotification notification, const std::string& text, int number) {
    if (!Enabled)
        return;
    std::vector<TrsStorageClient*> clients = clients_; // a client may leave while told
    // Only active clients that subscribe to this kind of notification are told; a disabled list
    // tells nobody.
    for (TrsStorageClient* client : clients)
        if (client->GetActive() && client->Subscribes(notification))
            client->rsNotification(notification, text, number);
}

// ---- section wrapper -------------------------------------------------------

std::string TrsSectionWrapper::GetName() const {
    // The wrapper holds an index into the sorted section list, so an index of -1 or past the end
    // gives an empty name and id 0.
    const TrsSectionItem* s = storage_.GetSectionItem(index_);
    return s ? s->Name : std::string();
}
std::int32_t TrsSectionWrapper::GetId() const {
    const TrsSectionItem* s = storage_.GetSectionItem(index_);
    return s ? s->Id : 0;
}
std::int32_t TrsSectionWrapper::GetParentId() const {
    const TrsSectionItem* s = storage_.GetSectionItem(index_);
    return s ? s->ParentId : 0;
}
int TrsSectionWrapper::GetLevel() const {
    return storage_.SectionLevel(index_);
}
std::string TrsSectionWrapper::GetFullName() const {
    return storage_.SectionFullName(index_);
}

// ---- storage: life ---------------------------------------------------------

const platform::TClassInfo& TrsStorage::StaticClassInfo() {
    using P = platform::Published<TrsStorage>;
    // Published so that the component streaming and the property saver can reach these settings by
    // name.
    static const platform::TClassInfo info{
        "TrsStorage",
        &TComponent::StaticClassInfo(),
        {
            P::Boolean("Active", &TrsStorage::GetActive, &TrsStorage::SetActive),
            P::Class<TrsEncryptor>("Encryptor", &TrsEncryptor::StaticClassInfo, &TrsStorage::GetEncryptor,
                                   &TrsStorage::SetEncryptor),
            P::Class<TrsStorageData>("StorageData", &TrsStorageData::StaticClassInfo,
                                     &TrsStorage::GetStorageData, &TrsStorage::SetStorageData),
            P::String("RootSection", &TrsStorage::GetRootSection, &TrsStorage::SetRootSection),
            P::Set("Options", {"soSaveOnClose", "soSaveEmptySection"}, &TrsStorage::GetOptions,
                   &TrsStorage::SetOptions),
        }};
    return info;
}

// The lookup sets are created here, so every later lookup can dereference lookup_.
TrsStorage::TrsStorage(platform::TComponent* owner)
    : TComponent(owner), lookup_(std::make_unique<Lookup>()), key_(this), section_(*this) {}

TrsStorage::~TrsStorage() {
    // Close may Save when soSaveOnClose is set. ClearAll then raises OnKeyDeletion for each key
    // before the items go.
    BeginDestroy();
    try {
        Close();
    } catch (...) {
        // Nobody is left to tell; a storage that must not lose its data is
        // saved by its owner before it goes.
    }
    ClearAll();
}

void TrsStorage::Notification(platform::TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != platform::TOperation::opRemove)
        return;
    // Drops partners that are being destroyed, so no later Load or Save touches a freed object;
    // the FreeNotification calls in the setters make these calls arrive.
    if (component == storageData_)
        storageData_ = nullptr;
    if (component == encryptor_)
        encryptor_ = nullptr;
    // A client takes itself out of the client list when it goes.
}

void TrsStorage::SetStorageData(TrsStorageData* data) {
    storageData_ = data;
    if (data)
        data->FreeNotification(this);
}

void TrsStorage::SetEncryptor(TrsEncryptor* encryptor) {
    encryptor_ = encryptor;
    if (encryptor) {
        encryptor->FreeNotification(this);
        // Also points the encryptor back at this storage, so it knows whose keys to encrypt.
        encryptor->SetStorage(this);
    }
}

void TrsStorage::LinkPartners() {
    // Each partner is searched for only when none is set; existing links stay as they are.
    if (!storageData_) {
        auto free = [this](void*, TComponent& found) { return !IsStorageDataNamed(GetOwner(), found); };
        SetStorageData(static_cast<TrsStorageData*>(
            rsGlobalFindComponent(TrsStorageData::StaticClassInfo(), GetOwner(), free)));
    }
    if (!encryptor_) {
        // Takes only an encryptor that serves no storage yet.
        auto free = [](void*, TComponent& found) { return !static_cast<TrsEncryptor&>(found).GetStorage(); };
        SetEncryptor(static_cast<TrsEncryptor*>(
            rsGlobalFindComponent(TrsEncryptor::StaticClassInfo(), GetOwner(), free)));
    }
    // Links at most one client per call: the first found that has no storage.
    auto freeClient = [](void*, TComponent& found) {
        return !static_cast<TrsStorageClient&>(found).GetStorage();
    };
    if (auto* client = static_cast<TrsStorageClient*>(
            rsGlobalFindComponent(TrsStorageClient::StaticClassInfo(), GetOwner(), freeClient)))
        client->SetStorage(this);
}

void TrsStorage::SetActive(bool value) {
    // A value equal to the current state does nothing. Open sets active_ only after Load returns,
    // so a Load that throws leaves the storage inactive.
    if (value == active_)
        return;
    if (value)
        Open();
    else
        Close();
}

void TrsStorage::Open() {
    Load();
    active_ = true;
}

void TrsStorage::Close() {
    // Saves only when the storage was active. A Save that throws skips the next line, so the
    // storage stays active.
    if (active_ && (options_ & soSaveOnClose))
        Save();
    active_ = false;
}

void TrsStorage::Load() {
    // Load replaces the tree, while Merge alone adds the data's content to what is already in
    // memory.
    ClearAll();
    Merge();
}

void TrsStorage::Merge() {
    if (OnBeforeLoad)
        OnBeforeLoad(this);
    if (storageData_) {
        {
            // Notifications are muted while the data and the encryptor rebuild the tree, so
            // clients receive one scnLoad when the block ends instead of one message per added
            // key.
            NotificationsOff off(clients_);
            storageData_->SetStorage(this);
            storageData_->Load();
            if (encryptor_ && encryptor_->GetActive()) {
                encryptor_->SetStorage(this);
                encryptor_->DoDecrypt();
            }
        }
        clients_.DoNotification(TrsClientNotification::scnLoad);
    }
    if (OnAfterLoad)
        OnAfterLoad(this);
}

void TrsStorage::Save() {
    if (OnBeforeSave)
        OnBeforeSave(this);
    if (storageData_) {
        // Values are encrypted in memory only for the write and decrypted right after, so outside
        // Save the tree holds plain values.
        TrsEncryptor* encryptor = encryptor_ && encryptor_->GetActive() ? encryptor_ : nullptr;
        // Whatever fails, the storage holds plain values again afterwards.
        auto decryptQuietly = [&] {
            try {
                encryptor->DoDecrypt();
            } catch (...) {
                // the first failure is the one to report
            }
        };
        try {
            if (encryptor) {
                encryptor->SetStorage(this);
                encryptor->DoEncrypt();
            }
            storageData_->SetStorage(this);
            storageData_->Save();
        } catch (...) {
            if (encryptor)
                decryptQuietly();
            throw;
        }
        if (encryptor)
            encryptor->DoDecrypt();
    }
    if (OnAfterSave)
        OnAfterSave(this);
}

void TrsStorage::SaveChanges(TrsStorageData& reference) {
    // Marks keys copied into the temporary storage so that the keys only loaded from the reference
    // can be told apart and dropped.
    const std::uint16_t kMark = 0x80;
    auto temp = std::make_unique<TrsStorage>();
    temp->SetStorageData(&reference);
    temp->Load();
    // For example, if the reference holds A=1 and B=2 and this storage holds A=1, B=3 and C=4,
    // then B and C are copied and marked, A is skipped, and only B=3 and C=4 reach this storage's
    // data.
    for (const auto& key : keys_) {
        // A key at the top level (section id 0) gives "\\\\X". Its section part is only
        // separators, so KeySection resolves it to the top level.
        std::string full = "\\" + SectionFullNameById(key->SectionId) + "\\" + key->Name;
        TrsKeyItem* t = temp->KeyFindAdd(full, false);
        if (t && EqualKeyValues(t->Value, key->Value))
            continue;
        t = temp->KeyFindAdd(full, true);
        if (!t)
            continue;
        t->Value = key->Value;
        t->Value.Options |= kMark;
    }
    temp->SortKeys();
    // Walks from the end so that a removal shifts no index still to be visited. The guard skips
    // indices that removals have pushed past the end.
    for (int i = temp->KeyItemCount() - 1; i >= 0; --i) {
        if (i >= temp->KeyItemCount())
            continue;
        if (!(temp->keys_[i]->Value.Options & kMark))
            temp->KeyRemoveAt(i);
        else
            temp->keys_[i]->Value.Options &= static_cast<std::uint16_t>(~kMark);
    }
    temp->SetStorageData(storageData_);
    temp->Save();
}

// ---- storage: lookups ------------------------------------------------------

void TrsStorage::SortSections() const {
    // Const because sorting only reorders entries; it writes through the mutable list and its
    // sorted count.
    SortTail(sections_, sectionsSorted_);
}

void TrsStorage::SortKeys() const {
    SortTail(keys_, keysSorted_);
}

TrsSectionItem* TrsStorage::SectionOfId(std::int32_t id) const {
    // Id 0 is the top level and has no item, so it is never found here.
    auto it = lookup_->byId.find(id);
    return it == lookup_->byId.end() ? nullptr : it->second;
}

TrsSectionItem* TrsStorage::FindSubSection(std::int32_t parentId, std::string_view name) const {
    auto it = lookup_->sections.find(NameProbe{parentId, name});
    return it == lookup_->sections.end() ? nullptr : *it;
}

TrsKeyItem* TrsStorage::FindKey(std::int32_t sectionId, std::string_view name) const {
    auto it = lookup_->keys.find(NameProbe{sectionId, name});
    return it == lookup_->keys.end() ? nullptr : *it;
}

int TrsStorage::KeyIndexOf(const TrsKeyItem* item) const {
    SortKeys();
    // Binary search over the sorted keys. A slot holding a different item, such as one already
    // removed, gives -1.
    auto it = std::lower_bound(keys_.begin(), keys_.end(), item, [](const auto& k, const TrsKeyItem* probe) {
        NameProbe p = ProbeOf(probe);
        return k->SectionId != p.owner ? k->SectionId < p.owner : CompareText(k->Name, p.name) < 0;
    });
    return it != keys_.end() && it->get() == item ? static_cast<int>(it - keys_.begin()) : -1;
}

TrsStorage::Place TrsStorage::PlaceOfId(std::int32_t id) const {
    // Id 0 is the top level; an id with no section gives a place that is not found.
    if (id == 0)
        return TopLevel();
    TrsSectionItem* item = SectionOfId(id);
    return item ? Place{true, item, id} : Place{};
}

TrsStorage::Place TrsStorage::RootPlace() const {
    // A root id whose section has been deleted falls back to the top level.
    Place p = PlaceOfId(rootId_);
    return p.found ? p : TopLevel();
}

void TrsStorage::KeysOfRange(std::int32_t sectionId, int& first, int& end) const {
    SortKeys();
    // After sorting, one section's keys are contiguous. For SectionIds [0,0,3,3,3,7] and section
    // 3, first is 2 and end is 5.
    auto lo = std::partition_point(keys_.begin(), keys_.end(),
                                   [&](const auto& k) { return k->SectionId < sectionId; });
    auto hi = std::partition_point(lo, keys_.end(), [&](const auto& k) { return k->SectionId == sectionId; });
    first = static_cast<int>(lo - keys_.begin());
    end = static_cast<int>(hi - keys_.begin());
}

void TrsStorage::ChildrenOfRange(std::int32_t parentId, int& first, int& end) const {
    SortSections();
    // Children of one parent are contiguous in the sorted section list, found the same way as a
    // section's keys.
    auto lo = std::partition_point(sections_.begin(), sections_.end(),
                                   [&](const auto& s) { return s->ParentId < parentId; });
    auto hi =
        std::partition_point(lo, sections_.end(), [&](const auto& s) { return s->ParentId == parentId; });
    first = static_cast<int>(lo - sections_.begin());
    end = static_cast<int>(hi - sections_.begin());
}

TrsStorage::Place TrsStorage::SectionFind(std::string_view path, bool create, Start start) {
    std::vector<std::string_view> parts;
    if (path.empty() || !SplitPath(path, parts))
        return {};
    // Start::Top always begins at the top level and Start::Root always at the root. ByPath chooses
    // by the first character: with the root at App, "Forms\\Main" resolves to App\\Forms\\Main and
    // "\\Forms" to Forms at the top.
    Place cur = start == Start::Top || (start == Start::ByPath && IsSectionSeparator(path[0])) ? TopLevel()
                                                                                               : RootPlace();
    for (std::string_view name : parts) {
        TrsSectionItem* item = FindSubSection(cur.id, name);
        if (!item) {
            // With create, each missing part is added in turn, so one call can build a whole chain
            // of sections.
            if (!create)
                return {};
            item = SubSectionAddEx(cur.id, name);
        }
        cur = {true, item, item->Id};
    }
    // A path of only separators has no parts and returns the start place itself. At the top level
    // that place has no item, which SectionAdd and SectionDelete refuse.
    return cur;
}

TrsStorage::Place TrsStorage::SectionFindConst(std::string_view path) const {
    // create is false, so the cast never leads to an addition.
    return const_cast<TrsStorage*>(this)->SectionFind(path, false);
}

TrsSectionItem* TrsStorage::SubSectionAddEx(std::int32_t parentId, std::string_view name) {
    // Ids come from ++idCounter_, so a new section's id is above every id issued since the counter
    // was last set.
    auto item = std::make_unique<TrsSectionItem>(TrsSectionItem{std::string(name), ++idCounter_, parentId});
    TrsSectionItem* added = item.get();
    lookup_->sections.insert(added);
    lookup_->byId.emplace(added->Id, added);
    Append(sections_, sectionsSorted_, std::move(item));
    return added;
}

TrsStorage::Place TrsStorage::KeySection(std::string_view path, std::string_view& name, bool create) {
    // For example, "Width" lives in the root, "\\Width" at the top level and "Form\\Width" in
    // section Form below the start place. A name preceded by two separators is not found at all.
    size_t p = path.find_last_of("\\/");
    if (p == std::string_view::npos) {
        name = path;
        return RootPlace();
    }
    name = path.substr(p + 1);
    std::string_view section = path.substr(0, p + 1);
    if (OnlySeparators(section))
        return TopLevel();
    section.remove_suffix(1);
    if (IsSectionSeparator(section.back()))
        return {}; // an empty part right before the name
    return SectionFind(section, create);
}

TrsKeyItem* TrsStorage::KeyFindAdd(std::string_view path, bool create) {
    std::string_view name;
    Place s = KeySection(path, name, create);
    if (!s.found)
        return nullptr;
    TrsKeyItem* key = FindKey(s.id, name);
    if (!key && create)
        key = KeyAdd(s.id, name);
    // A hit moves the shared wrapper onto the key, which ForRead and ForWrite hand out; a miss
    // leaves the wrapper where it was.
    if (key)
        key_.View(key);
    return key;
}

int TrsStorage::KeyFindAddItem(std::string_view path, bool create) {
    TrsKeyItem* key = KeyFindAdd(path, create);
    return key ? KeyIndexOf(key) : -1;
}

// Handlers run after the key is in both the list and the lookup, so they can already find it. The
// returned pointer is null if a handler removed the key.
TrsKeyItem* TrsStorage::KeyAdd(std::int32_t sectionId, std::string_view name) {
    auto item = std::make_unique<TrsKeyItem>();
    item->Name = std::string(name);
    item->SectionId = sectionId;
    lookup_->keys.insert(item.get());
    Append(keys_, keysSorted_, std::move(item));
    std::string keyName(name);
    clients_.DoNotification(TrsClientNotification::scnKeyAdd, keyName);
    if (OnKeyAdd)
        OnKeyAdd(this, keyName);
    return FindKey(sectionId, keyName); // a handler may have changed the list
}

// Takes the name by value because KeyRemoveAt passes a reference into the very item being removed.
void TrsStorage::KeyRemove(std::int32_t sectionId, std::string name) {
    clients_.DoNotification(TrsClientNotification::scnKeyDelete, name);
    if (OnKeyDeletion)
        OnKeyDeletion(this, name);
    // Looked up again: a handler may have changed the list.
    TrsKeyItem* item = FindKey(sectionId, name);
    if (!item)
        return;
    int index = KeyIndexOf(item);
    lookup_->keys.erase(item);
    if (key_.Item() == item)
        key_.View(nullptr);
    // KeyIndexOf sorted the list and erase keeps the order, so the whole list is sorted
    // afterwards.
    keys_.erase(keys_.begin() + index);
    keysSorted_ = keys_.size();
}

void TrsStorage::KeyRemoveAt(int index) {
    const TrsKeyItem* item = GetKeyItem(index);
    if (item)
        KeyRemove(item->SectionId, item->Name);
}

std::string TrsStorage::SectionNameById(std::int32_t id) const {
    TrsSectionItem* s = SectionOfId(id);
    return s ? s->Name : std::string();
}

std::string TrsStorage::SectionFullNameById(std::int32_t id) const {
    std::vector<const std::string*> parts;
    // Parents are created before their children, so ids fall on the way up.
    for (int guard = 0; id != 0 && guard <= SectionItemCount(); ++guard) {
        TrsSectionItem* s = SectionOfId(id);
        if (!s)
            break;
        parts.push_back(&s->Name);
        id = s->ParentId;
    }
    std::string full;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it != parts.rbegin())
            full += '\\';
        full += **it;
    }
    return full;
}

int TrsStorage::SectionLevelById(std::int32_t id) const {
    int level = 0;
    // A top-level section has level 1 and the top level itself has level 0.
    for (int guard = 0; id != 0 && guard <= SectionItemCount(); ++guard) {
        TrsSectionItem* s = SectionOfId(id);
        if (!s)
            break;
        ++level;
        id = s->ParentId;
    }
    return level;
}

std::string TrsStorage::SectionFullName(int index) const {
    const TrsSectionItem* s = GetSectionItem(index);
    return s ? SectionFullNameById(s->Id) : std::string();
}

bool TrsStorage::IsInTree(std::int32_t id, std::int32_t ancestor) const {
    // True when id is the ancestor itself or lies below it; ancestor 0 holds for every chain that
    // reaches the top level.
    for (int guard = 0; guard <= SectionItemCount(); ++guard) {
        if (id == ancestor)
            return true;
        if (id == 0)
            return false;
        TrsSectionItem* s = SectionOfId(id);
        if (!s)
            return false;
        id = s->ParentId;
    }
    return false;
}

// ---- storage: sections -----------------------------------------------------

bool TrsStorage::SetRootSection(const std::string& path) {
    // The root path is always taken from the top level and created when it is missing. A path with
    // an empty part leaves the root at the top level and returns false, and clients are told in
    // either case.
    rootText_ = path;
    rootId_ = 0;
    bool ok = true;
    if (!path.empty()) {
        Place p = SectionFind(path, true, Start::Top);
        ok = p.found;
        rootId_ = p.found ? p.id : 0;
    }
    clients_.DoNotification(TrsClientNotification::scnRootSectionChanged, rootText_);
    return ok;
}

std::string TrsStorage::SectionName() const {
    return SectionNameById(rootId_);
}

bool TrsStorage::SectionAdd(std::string_view path) {
    // An existing section also returns true and is announced again.
    Place p = SectionFind(path, true);
    if (!p.found || !p.item)
        return false;
    clients_.DoNotification(TrsClientNotification::scnSectionAdd, SectionFullNameById(p.id));
    return true;
}

bool TrsStorage::SectionExist(std::string_view path) const {
    Place p = SectionFindConst(path);
    return p.found && p.item;
}

void TrsStorage::ResetRootIfGone() {
    // Called after deletions that may have removed the root section, so that the root falls back
    // to the top level.
    if (rootId_ != 0 && !SectionOfId(rootId_)) {
        rootId_ = 0;
        rootText_.clear();
    }
}

// The sections below id, each after everything below it and siblings in list
// order: the order a recursive deletion takes, walked without recursion so
// that no nesting depth can exhaust the stack.
std::vector<std::int32_t> TrsStorage::SubtreeDeepestFirst(std::int32_t id) const {
    std::vector<std::int32_t> order, pending;
    // For a section with children A (which holds B) and C, the walk pops C, then A, then B, and
    // reversing [C,A,B] gives B, A, C.
    auto pushChildren = [&](std::int32_t parent) {
        int first, end;
        ChildrenOfRange(parent, first, end);
        for (int i = first; i < end; ++i)
            pending.push_back(sections_[i]->Id);
    };
    pushChildren(id);
    // Visiting the last child first and reversing at the end gives children
    // before their parents, and the first sibling first.
    while (!pending.empty()) {
        std::int32_t next = pending.back();
        pending.pop_back();
        order.push_back(next);
        pushChildren(next);
    }
    std::reverse(order.begin(), order.end());
    return order;
}

// Deletes every key and subsection below id, and the section id itself when
// withSelf is set. Each key's deletion is announced first, the deepest
// sections' keys first.
void TrsStorage::DeleteSections(std::int32_t id, bool withSelf) {
    std::vector<std::int32_t> ids = SubtreeDeepestFirst(id);
    // The section itself comes last, so its own keys are announced after those of every
    // subsection. Its own keys are also removed when withSelf is false.
    ids.push_back(id);
    for (std::int32_t section : ids) {
        int first, end;
        KeysOfRange(section, first, end);
        // Each section's keys are announced from the end of its range. The range is recomputed
        // after every handler and the index is checked, because a handler may change the key list.
        for (int i = end - 1; i >= first; --i) {
            if (i >= KeyItemCount())
                continue;
            std::string name = keys_[i]->Name;
            clients_.DoNotification(TrsClientNotification::scnKeyDelete, name);
            if (OnKeyDeletion)
                OnKeyDeletion(this, name);
            KeysOfRange(section, first, end); // a handler may have changed the list
        }
    }
    // Holds section ids, not keys: keys in any of these sections are removed first. The same set
    // then selects the sections, after the starting id is dropped when the section itself is kept.
    std::unordered_set<std::int32_t> keysGone(ids.begin(), ids.end());
    RemoveEntries(keys_, keysSorted_, [&](TrsKeyItem* k) {
        if (!keysGone.count(k->SectionId))
            return false;
        lookup_->keys.erase(k);
        if (key_.Item() == k)
            key_.View(nullptr);
        return true;
    });
    if (!withSelf)
        keysGone.erase(id);
    RemoveEntries(sections_, sectionsSorted_, [&](TrsSectionItem* s) {
        if (!keysGone.count(s->Id))
            return false;
        lookup_->sections.erase(s);
        lookup_->byId.erase(s->Id);
        return true;
    });
}

void TrsStorage::SectionDelete(std::string_view path) {
    Place p = SectionFind(path, false);
    if (!p.found || !p.item)
        return;
    // The full name is taken before the deletion, which makes the section unreachable.
    std::string full = SectionFullNameById(p.id);
    DeleteSections(p.id, true);
    ResetRootIfGone();
    clients_.DoNotification(TrsClientNotification::scnSectionDelete, full);
}

void TrsStorage::SectionClear(std::string_view path) {
    // A missing section is created and then cleared. The root is pointed at it only for the Clear
    // call and then put back, and it falls back to the top level if it lay inside the cleared
    // part.
    Place p = SectionFind(path, true);
    if (!p.found)
        return;
    std::int32_t savedId = rootId_;
    std::string savedText = rootText_;
    rootId_ = p.id;
    Clear();
    rootId_ = savedId;
    rootText_ = savedText;
    ResetRootIfGone();
}

void TrsStorage::Clear() {
    Place root = RootPlace();
    {
        NotificationsOff off(clients_);
        DeleteSections(root.id, false);
        // The counter restarts at the highest surviving id, so new ids continue above the
        // survivors. After clearing the whole top level the next section gets id 1.
        idCounter_ = 0;
        for (const auto& s : sections_)
            idCounter_ = std::max(idCounter_, s->Id);
    }
    clients_.DoNotification(TrsClientNotification::scnSectionClear, SectionFullNameById(root.id));
}

void TrsStorage::ClearAll() {
    {
        NotificationsOff off(clients_);
        SortKeys();
        // Last first, as a deletion key by key from the end would announce them.
        for (size_t i = keys_.size(); i-- > 0;) {
            if (i >= keys_.size())
                continue;
            std::string name = keys_[i]->Name;
            clients_.DoNotification(TrsClientNotification::scnKeyDelete, name);
            if (OnKeyDeletion)
                OnKeyDeletion(this, name);
        }
        key_.View(nullptr);
        *lookup_ = Lookup{};
        keys_.clear();
        keys_.shrink_to_fit();
        sections_.clear();
        sections_.shrink_to_fit();
        keysSorted_ = sectionsSorted_ = 0;
        idCounter_ = 0;
        rootId_ = 0;
        rootText_.clear();
        sectionIter_ = keyIter_ = -1;
    }
    clients_.DoNotification(TrsClientNotification::scnClear);
}

std::string TrsStorage::AbsolutePath(std::string_view path) const {
    // With the root at App\\Forms, "Main" becomes "\\App\\Forms\\Main"; with no root it becomes
    // "\\Main"; a path that already starts with a separator is returned unchanged.
    if (!path.empty() && IsSectionSeparator(path[0]))
        return std::string(path);
    std::string root = SectionFullNameById(RootPlace().id);
    return "\\" + (root.empty() ? std::string() : root + "\\") + std::string(path);
}

// A section's content, flat: subsections in an order where every parent
// stands before its children (entry 0 is the section itself), and the keys
// with the entry they belong to.
struct TrsStorage::Snapshot {
    struct Section {
        std::string Name;
        size_t Parent = 0;
    };
    struct Key {
        size_t Section = 0;
        TrsKeyItem Item;
    };
    // Parent holds an index into Sections, and index 0 stands for the section the snapshot was
    // taken of.
    std::vector<Section> Sections{Section{}};
    std::vector<Key> Keys;
};

void TrsStorage::TakeSnapshot(std::int32_t id, Snapshot& snap) const {
    // Depth-first with an explicit stack. Each entry is appended before its children are visited,
    // so every Parent index is lower than the index of its own entry.
    std::vector<std::pair<std::int32_t, size_t>> pending{{id, 0}};
    while (!pending.empty()) {
        auto [sectionId, entry] = pending.back();
        pending.pop_back();
        int first, end;
        KeysOfRange(sectionId, first, end);
        for (int i = first; i < end; ++i)
            snap.Keys.push_back({entry, *keys_[i]});
        ChildrenOfRange(sectionId, first, end);
        for (int i = first; i < end; ++i) {
            snap.Sections.push_back({sections_[i]->Name, entry});
            pending.emplace_back(sections_[i]->Id, snap.Sections.size() - 1);
        }
    }
}

void TrsStorage::RestoreSnapshot(std::int32_t id, const Snapshot& snap) {
    std::vector<std::int32_t> ids(snap.Sections.size(), id);
    // Parents come before their children in the snapshot, so ids[Parent] already holds the new id
    // of the parent section.
    for (size_t i = 1; i < snap.Sections.size(); ++i)
        ids[i] = SubSectionAddEx(ids[snap.Sections[i].Parent], snap.Sections[i].Name)->Id;
    for (const Snapshot::Key& key : snap.Keys) {
        // Keys are added through KeyAdd, so OnKeyAdd runs once for each restored key.
        if (TrsKeyItem* added = KeyAdd(ids[key.Section], key.Item.Name))
            added->Value = key.Item.Value;
    }
}

bool TrsStorage::SectionRename(std::string_view oldPath, std::string_view newPath) {
    Place from = SectionFind(oldPath, false);
    if (!from.found || !from.item)
        return false;
    // The target is made absolute against the root as it stands before anything is deleted, since
    // the deletion may remove the root.
    std::string target = AbsolutePath(newPath);
    if (newPath.empty() || PathHasEmptyPart(target))
        return false;
    NotificationsOff off(clients_);
    Place to = SectionFind(target, false);
    if (to.found && to.id == from.id) {
        // The same section, perhaps spelt differently.
        std::string_view spelling = LastPart(target.back() == '\\' || target.back() == '/'
                                                 ? std::string_view(target).substr(0, target.size() - 1)
                                                 : std::string_view(target));
        // For example, renaming "forms" to "Forms" only changes the stored spelling; ids, keys and
        // children stay as they are.
        from.item->Name = std::string(spelling);
        return true;
    }
    // Take the content out first: the target may be an ancestor of the section
    // or lie inside it, and neither may eat what is being moved.
    Snapshot content;
    TakeSnapshot(from.id, content);
    // For example, renaming A to A\\B first copies A's content, deletes A, creates A again with a
    // new id and B below it, and restores the copy under B.
    DeleteSections(from.id, true);
    to = SectionFind(target, true);
    DeleteSections(to.id, false);
    RestoreSnapshot(to.id, content);
    ResetRootIfGone();
    return true;
}

void TrsStorage::SectionList(platform::TStrings& names) const {
    names.BeginUpdate();
    names.Clear();
    int first, end;
    // Lists only the direct children of the root, unlike the Section iteration.
    ChildrenOfRange(RootPlace().id, first, end);
    for (int i = first; i < end; ++i)
        names.Add(sections_[i]->Name);
    names.EndUpdate();
}

int TrsStorage::SectionCount() const {
    int first, end;
    ChildrenOfRange(RootPlace().id, first, end);
    return end - first;
}

int TrsStorage::SectionFirst() {
    SortSections();
    // The Section iteration runs over every section in sorted list order, not just the root's
    // children, and moves the section wrapper along.
    sectionIter_ = sections_.empty() ? -1 : 0;
    section_.View(sectionIter_);
    return sectionIter_;
}

int TrsStorage::SectionLast() {
    SortSections();
    sectionIter_ = SectionItemCount() - 1;
    section_.View(sectionIter_);
    return sectionIter_;
}

int TrsStorage::SectionNext() {
    SortSections();
    // Past the last entry, or once the iterator is -1, the result is -1 and stays there.
    sectionIter_ = sectionIter_ >= 0 && sectionIter_ + 1 < SectionItemCount() ? sectionIter_ + 1 : -1;
    section_.View(sectionIter_);
    return sectionIter_;
}

int TrsStorage::SectionPrior() {
    SortSections();
    // From entry 0, or from -1, the result is -1.
    sectionIter_ = sectionIter_ > 0 && sectionIter_ <= SectionItemCount() ? sectionIter_ - 1 : -1;
    section_.View(sectionIter_);
    return sectionIter_;
}

int TrsStorage::SectionLevel(int index) const {
    const TrsSectionItem* s = GetSectionItem(index);
    return s ? SectionLevelById(s->Id) : 0;
}

bool TrsStorage::ChangeDownRootSection(std::string_view name) {
    // Start::Root makes the name resolve below the current root even when it begins with a
    // separator. For example, root App and name Forms give App\\Forms.
    Place p = SectionFind(name, false, Start::Root);
    if (!p.found || !p.item)
        return false;
    rootId_ = p.id;
    rootText_ = rootText_.empty() ? std::string(name) : rootText_ + "\\" + std::string(name);
    return true;
}

bool TrsStorage::ChangeUpRootSection() {
    // At the top level there is no item, so false is returned. Otherwise the text loses its last
    // part: App\\Forms becomes App.
    Place root = RootPlace();
    if (!root.item)
        return false;
    rootId_ = root.item->ParentId;
    size_t p = rootText_.find_last_of("\\/");
    rootText_ = p == std::string::npos ? std::string() : rootText_.substr(0, p);
    return true;
}

// ---- storage: keys ---------------------------------------------------------

const TrsKeyItem* TrsStorage::GetKeyItem(int index) const {
    // The bounds are checked before sorting; a valid index refers to the sorted order.
    if (index < 0 || index >= KeyItemCount())
        return nullptr;
    SortKeys();
    return keys_[index].get();
}

const TrsSectionItem* TrsStorage::GetSectionItem(int index) const {
    if (index < 0 || index >= SectionItemCount())
        return nullptr;
    SortSections();
    return sections_[index].get();
}

bool TrsStorage::GetKeyRange(int& first, int& end) const {
    // The range covers only the keys directly in the root section.
    KeysOfRange(RootPlace().id, first, end);
    return first < end;
}

bool TrsStorage::GetSectionChildRange(int& first, int& end) const {
    ChildrenOfRange(RootPlace().id, first, end);
    return first < end;
}

bool TrsStorage::KeyExist(std::string_view path) {
    return KeyFindAdd(path, false) != nullptr;
}

void TrsStorage::KeyDelete(std::string_view path) {
    if (TrsKeyItem* key = KeyFindAdd(path, false))
        KeyRemove(key->SectionId, key->Name);
}

bool TrsStorage::KeyRename(std::string_view oldPath, std::string_view newPath) {
    TrsKeyItem* old = KeyFindAdd(oldPath, false);
    if (!old)
        return false;
    // For example, "width" to "Width" finds the same key, so only its name changes.
    if (KeyFindAdd(newPath, false) == old) {
        // The same key, perhaps spelt differently: only the spelling changes.
        old->Name = std::string(LastPart(newPath));
        key_.View(old);
        return true;
    }
    // The section, name and value are copied before the new key is created, because creating it
    // runs handlers that may change the list.
    const std::int32_t oldSection = old->SectionId;
    const std::string oldName = old->Name;
    TrsKeyValue value = old->Value;
    TrsKeyItem* renamed = KeyFindAdd(newPath, true);
    if (!renamed)
        return false;
    renamed->Value = std::move(value);
    const std::int32_t newSection = renamed->SectionId;
    const std::string newName = renamed->Name;
    KeyRemove(oldSection, oldName);
    key_.View(FindKey(newSection, newName));
    return true;
}

void TrsStorage::KeyList(platform::TStrings& names) const {
    names.BeginUpdate();
    names.Clear();
    int first, end;
    GetKeyRange(first, end);
    for (int i = first; i < end; ++i)
        names.Add(keys_[i]->Name);
    names.EndUpdate();
}

int TrsStorage::KeyCount() const {
    int first, end;
    GetKeyRange(first, end);
    return end - first;
}

namespace {
// The keys the key iteration walks: the root section's, or all of them.
void WalkRange(const TrsStorage& s, int& first, int& end) {
    // With no root section set, the walk covers the keys of every section; otherwise it covers
    // only the root's direct keys. The GetKeyItem call is made only for its sorting.
    if (s.GetRootSection().empty()) {
        first = 0;
        end = s.KeyItemCount();
        s.GetKeyItem(0); // puts the list in order
    } else
        s.GetKeyRange(first, end);
}
} // namespace

int TrsStorage::KeyFirst() {
    int first, end;
    WalkRange(*this, first, end);
    keyIter_ = first < end ? first : -1;
    // On an empty range the wrapper keeps its current item and -1 is returned.
    key_.View(keyIter_ >= 0 ? keys_[keyIter_].get() : key_.Item());
    return keyIter_;
}

int TrsStorage::KeyLast() {
    int first, end;
    WalkRange(*this, first, end);
    keyIter_ = first < end ? end - 1 : -1;
    key_.View(keyIter_ >= 0 ? keys_[keyIter_].get() : key_.Item());
    return keyIter_;
}

int TrsStorage::KeyNext() {
    int first, end;
    WalkRange(*this, first, end);
    // An iterator outside the current range, for example after the root changed, ends the walk
    // with -1.
    keyIter_ = keyIter_ >= first && keyIter_ + 1 < end ? keyIter_ + 1 : -1;
    key_.View(keyIter_ >= 0 ? keys_[keyIter_].get() : key_.Item());
    return keyIter_;
}

int TrsStorage::KeyPrior() {
    int first, end;
    WalkRange(*this, first, end);
    keyIter_ = keyIter_ > first && keyIter_ < end ? keyIter_ - 1 : -1;
    key_.View(keyIter_ >= 0 ? keys_[keyIter_].get() : key_.Item());
    return keyIter_;
}

TrsKeyWrapper* TrsStorage::ForRead(std::string_view path) {
    // Both return the one shared wrapper, whose target moves with the next lookup. ForWrite also
    // creates any missing sections and the key itself.
    return KeyFindAdd(path, false) ? &key_ : nullptr;
}
TrsKeyWrapper* TrsStorage::ForWrite(std::string_view path) {
    return KeyFindAdd(path, true) ? &key_ : nullptr;
}

int TrsStorage::GetKeyType(std::string_view path) {
    auto* k = ForRead(path);
    return k ? k->GetKeyType() : -1;
}
void TrsStorage::SetKeyType(std::string_view path, std::uint16_t type) {
    // Goes through ForRead, so a missing key is not created and the call does nothing.
    if (auto* k = ForRead(path))
        k->SetKeyType(type);
}
std::uint16_t TrsStorage::GetKeyOptions(std::string_view path) {
    auto* k = ForRead(path);
    return k ? k->GetKeyOptions() : 0;
}
void TrsStorage::SetKeyOptions(std::string_view path, std::uint16_t options) {
    if (auto* k = ForRead(path))
        k->SetKeyOptions(options);
}
TVariant TrsStorage::GetValue(std::string_view path) {
    auto* k = ForRead(path);
    return k ? k->GetAsVariant() : TVariant{};
}
void TrsStorage::SetValue(std::string_view path, const TVariant& value) {
    if (auto* k = ForWrite(path))
        k->SetAsVariant(value);
}

// Every Read method returns its default when the key does not exist.
std::string TrsStorage::ReadString(std::string_view path, const std::string& def) {
    auto* k = ForRead(path);
    return k ? k->GetAsString() : def;
}
std::int32_t TrsStorage::ReadInteger(std::string_view path, std::int32_t def) {
    auto* k = ForRead(path);
    return k ? k->GetAsInteger() : def;
}
std::int64_t TrsStorage::ReadInt64(std::string_view path, std::int64_t def) {
    auto* k = ForRead(path);
    return k ? k->GetAsInt64() : def;
}
long double TrsStorage::ReadFloat(std::string_view path, long double def) {
    auto* k = ForRead(path);
    return k ? k->GetAsFloat() : def;
}
std::int64_t TrsStorage::ReadCurrency(std::string_view path, std::int64_t def) {
    auto* k = ForRead(path);
    return k ? k->GetAsCurrency() : def;
}
double TrsStorage::ReadDateTime(std::string_view path, double def) {
    auto* k = ForRead(path);
    return k ? k->GetAsDateTime() : def;
}
bool TrsStorage::ReadBoolean(std::string_view path, bool def) {
    auto* k = ForRead(path);
    return k ? k->GetAsBoolean() : def;
}
std::uint32_t TrsStorage::ReadPointer(std::string_view path, std::uint32_t def) {
    auto* k = ForRead(path);
    return k ? k->GetAsPointer() : def;
}
void TrsStorage::ReadPoint(std::string_view path, TrsPoint& point) {
    if (auto* k = ForRead(path))
        point = k->GetAsPoint();
}
int TrsStorage::ReadBuffer(std::string_view path, void* buffer, int size) {
    auto* k = ForRead(path);
    return k ? k->GetAsBuffer(buffer, size) : 0;
}
std::int64_t TrsStorage::ReadStream(std::string_view path, platform::TStream& stream) {
    auto* k = ForRead(path);
    return k ? k->GetAsStream(stream) : 0;
}
bool TrsStorage::ReadArray(std::string_view path, std::vector<TVariant>& elements) {
    auto* k = ForRead(path);
    if (!k)
        return false;
    elements = k->GetAsArray();
    return true;
}

void TrsStorage::WriteString(std::string_view path, const std::string& value) {
    if (auto* k = ForWrite(path))
        k->SetAsString(value);
}
void TrsStorage::WriteInteger(std::string_view path, std::int32_t value) {
    if (auto* k = ForWrite(path))
        k->SetAsInteger(value);
}
void TrsStorage::WriteInt64(std::string_view path, std::int64_t value) {
    if (auto* k = ForWrite(path))
        k->SetAsInt64(value);
}
void TrsStorage::WriteFloat(std::string_view path, long double value) {
    if (auto* k = ForWrite(path))
        k->SetAsFloat(value);
}
void TrsStorage::WriteCurrency(std::string_view path, std::int64_t scaled) {
    if (auto* k = ForWrite(path))
        k->SetAsCurrency(scaled);
}
void TrsStorage::WriteDateTime(std::string_view path, double value) {
    if (auto* k = ForWrite(path))
        k->SetAsDateTime(value);
}
void TrsStorage::WriteBoolean(std::string_view path, bool value) {
    if (auto* k = ForWrite(path))
        k->SetAsBoolean(value);
}
void TrsStorage::WritePoint(std::string_view path, TrsPoint value) {
    if (auto* k = ForWrite(path))
        k->SetAsPoint(value);
}
void TrsStorage::WritePointer(std::string_view path, std::uint32_t value) {
    if (auto* k = ForWrite(path))
        k->SetAsPointer(value);
}
void TrsStorage::WriteBuffer(std::string_view path, const void* buffer, int size) {
    if (auto* k = ForWrite(path))
        k->SetAsBuffer(buffer, size);
}
void TrsStorage::WriteStream(std::string_view path, platform::TStream& stream) {
    if (auto* k = ForWrite(path))
        k->SetAsStream(stream);
}
void TrsStorage::WriteArray(std::string_view path, const std::vector<TVariant>& elements) {
    if (auto* k = ForWrite(path))
        k->SetAsArray(elements);
}

void TrsStorage::WriteStrings(std::string_view path, const platform::TStrings& strings) {
    std::string_view name;
    Place s = KeySection(path, name, true);
    if (!s.found)
        return;
    // Each line is stored in its own key, named after the key name plus ".Item" and the line's
    // index, in the same section as the path.
    const std::string itemPrefix = std::string(name) + ".Item";
    const int count = strings.Count();
    auto isStaleItem = [&](const std::string& key) {
        if (key.size() <= itemPrefix.size() ||
            !SameText(std::string_view(key).substr(0, itemPrefix.size()), itemPrefix))
            return false;
        std::string_view digits = std::string_view(key).substr(itemPrefix.size());
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        // For example, going from five lines to two removes Item2 to Item4, so ReadStrings sees no
        // leftover lines. Numbers longer than nine digits count as stale without being parsed,
        // which keeps stoi within range.
        return digits.size() > 9 || std::stoi(std::string(digits)) >= count;
    };
    int first, end;
    KeysOfRange(s.id, first, end);
    // Walks backwards so that removals shift no index still to be visited. A key named exactly
    // like the path is removed as well.
    for (int i = end - 1; i >= first; --i)
        if (SameText(keys_[i]->Name, name) || isStaleItem(keys_[i]->Name))
            KeyRemoveAt(i);
    for (int i = 0; i < count; ++i)
        WriteString(std::string(path) + ".Item" + std::to_string(i), strings[i]);
}

bool TrsStorage::ReadStrings(std::string_view path, platform::TStrings& strings) {
    strings.BeginUpdate();
    strings.Clear();
    for (int i = 0;; ++i) {
        auto* k = ForRead(std::string(path) + ".Item" + std::to_string(i));
        if (!k)
            break;
        strings.Add(k->GetAsString());
    }
    strings.EndUpdate();
    return strings.Count() > 0;
}

bool TrsStorage::ReadPersistent(std::string_view path, platform::TPersistent& object) {
    auto* k = ForRead(path);
    if (k)
        k->SetPersistentProps(object);
    return k != nullptr;
}

bool TrsStorage::ReadComponent(std::string_view path, platform::TComponent& component) {
    auto* k = ForRead(path);
    if (k)
        k->SetComponentProps(component);
    return k != nullptr;
}

// The object is streamed before the key is touched: a failure stores nothing.
void TrsStorage::WriteObject(std::string_view path, const std::function<void(TrsKeyWrapper&)>& write) {
    // The object is written into a detached item. Only on success is its value copied onto the
    // key, which keeps its own options.
    TrsKeyItem item;
    TrsKeyWrapper scratch(this);
    scratch.View(&item);
    write(scratch);
    if (auto* k = ForWrite(path)) {
        TrsKeyValue value = item.Value;
        value.Options = k->GetKeyOptions();
        k->AssignValue(value);
    }
}

void TrsStorage::WritePersistent(std::string_view path, platform::TPersistent& object) {
    WriteObject(path, [&](TrsKeyWrapper& scratch) { scratch.GetPersistentProps(object); });
}

void TrsStorage::WriteComponent(std::string_view path, platform::TComponent& component) {
    WriteObject(path, [&](TrsKeyWrapper& scratch) { scratch.GetComponentProps(component); });
}

void TrsStorage::Reserve(int sections, int keys) {
    // Non-positive counts leave that list and its lookups as they are.
    if (sections > 0) {
        sections_.reserve(sections_.size() + static_cast<size_t>(sections));
        lookup_->sections.reserve(sections_.size() + static_cast<size_t>(sections));
        lookup_->byId.reserve(sections_.size() + static_cast<size_t>(sections));
    }
    if (keys > 0) {
        keys_.reserve(keys_.size() + static_cast<size_t>(keys));
        lookup_->keys.reserve(keys_.size() + static_cast<size_t>(keys));
    }
}

// ---- binary section stream -------------------------------------------------

namespace {

template <class T> void WriteLE(platform::TStream& stream, T value) {
    // Writes the value's bytes as they lie in memory, with no conversion.
    stream.WriteBuffer(&value, sizeof value);
}

// path names the section being written; it is asked for only when it is needed.
template <class Path> void WriteName(platform::TStream& stream, const std::string& name, Path path) {
    // The length goes into a single byte, so longer names raise an error. The section's full name
    // is computed only for that message.
    if (name.size() > 255)
        rsError(TrsErrorGroup::egCommon, "Can't save section \"" + path() + "\" to stream: the name \"" +
                                             name + "\" is longer than 255 characters.");
    WriteLE(stream, static_cast<std::uint8_t>(name.size()));
    stream.WriteBuffer(name.data(), static_cast<std::int64_t>(name.size()));
}

// The size of a key's value in the stream after its type number; -1 for a
// type that has no stream form.
int FixedValueSize(std::uint16_t type) {
    // ktString and ktBuffer are handled by the callers with a length prefix, so they reach this
    // switch only as unknown.
    switch (type) {
    case ktNone:
        return 0;
    case ktInteger:
    case ktBoolean:
    case ktPointer:
        return 4;
    case ktFloat:
    case ktCurrency:
    case ktDateTime:
    case ktInt64:
    case ktPoint:
        return 8;
    default:
        return -1;
    }
}

} // namespace

void TrsStorage::SectionSaveToStream(std::string_view path, platform::TStream& stream) {
    // An empty path writes the whole top level; a section that does not exist writes nothing at
    // all.
    Place p = path.empty() ? TopLevel() : SectionFind(path, false);
    if (!p.found)
        return;
    SaveSectionBlock(p.id, stream, 0);
}

void TrsStorage::SaveSectionBlock(std::int32_t id, platform::TStream& stream, int depth) {
    auto path = [&] { return SectionFullNameById(id); };
    // Deeper blocks would not be read back.
    if (depth > kMaxSectionDepth)
        rsError(TrsErrorGroup::egCommon, "Can't save section \"" + path() +
                                             "\" to stream: it lies deeper than " +
                                             std::to_string(kMaxSectionDepth) + " levels.");
    // Each block holds the child count, then the key count, then each child's name followed by its
    // block, then each key's name, type and value.
    int sFirst, sEnd, kFirst, kEnd;
    ChildrenOfRange(id, sFirst, sEnd);
    KeysOfRange(id, kFirst, kEnd);
    WriteLE(stream, static_cast<std::int32_t>(sEnd - sFirst));
    WriteLE(stream, static_cast<std::int32_t>(kEnd - kFirst));
    // Names and ids are copied out first, so the loop does not depend on indices into sections_
    // while the recursion queries the list again.
    std::vector<std::pair<std::string, std::int32_t>> children;
    for (int i = sFirst; i < sEnd; ++i)
        children.emplace_back(sections_[i]->Name, sections_[i]->Id);
    for (const auto& [name, childId] : children) {
        WriteName(stream, name, path);
        SaveSectionBlock(childId, stream, depth + 1);
    }
    for (int i = kFirst; i < kEnd; ++i) {
        const TrsKeyItem& key = *keys_[i];
        WriteName(stream, key.Name, path);
        WriteLE(stream, key.Value.Type);
        if (key.Value.Type == ktString || key.Value.Type == ktBuffer) {
            WriteLE(stream, static_cast<std::int32_t>(key.Value.Bytes.size()));
            stream.WriteBuffer(key.Value.Bytes.data(), static_cast<std::int64_t>(key.Value.Bytes.size()));
            continue;
        }
        int size = FixedValueSize(key.Value.Type);
        if (size < 0)
            rsError(TrsErrorGroup::egCommon, "Can't save key \"" + key.Name + "\" to stream: unknown type " +
                                                 std::to_string(key.Value.Type) + ".");
        // Fixed-size types write the first size bytes of Bits.
        stream.WriteBuffer(&key.Value.Bits, size);
    }
}

void TrsStorage::SectionLoadFromStream(std::string_view path, platform::TStream& stream) {
    // The target is created when missing and emptied but kept. If a read fails, whatever was read
    // before the failure stays, since the old content is already gone.
    Place p = path.empty() ? TopLevel() : SectionFind(path, true);
    if (!p.found)
        rsError(TrsErrorGroup::egCommon, "Can't load section \"" + std::string(path) + "\" from stream.");
    DeleteSections(p.id, false);
    ResetRootIfGone();
    try {
        LoadSectionBlock(p.id, stream, 0);
    } catch (const platform::EStreamError&) {
        rsError(TrsErrorGroup::egCommon, "Can't load section \"" + std::string(path) + "\" from stream.");
    }
}

void TrsStorage::LoadSectionBlock(std::int32_t id, platform::TStream& stream, int depth) {
    auto fail = [] { throw platform::EReadError("Stream read error"); };
    // Reads the raw bytes in the layout SaveSectionBlock wrote.
    auto read = [&](auto& value) { stream.ReadBuffer(&value, sizeof value); };
    auto readName = [&] {
        std::uint8_t length;
        read(length);
        std::string name(length, '\0');
        stream.ReadBuffer(name.data(), length);
        return name;
    };
    // The same depth limit as on saving.
    if (depth > kMaxSectionDepth)
        fail();
    std::int32_t sectionCount, keyCount;
    read(sectionCount);
    read(keyCount);
    // A subsection takes at least 9 bytes and a key 3: counts beyond what the
    // stream holds are refused before anything is read for them.
    if (sectionCount < 0 || keyCount < 0 ||
        sectionCount * std::int64_t{9} + keyCount * std::int64_t{3} > stream.Remaining())
        fail();
    for (std::int32_t i = 0; i < sectionCount; ++i) {
        std::string name = readName();
        // A subsection named twice in one block is merged into the first one instead of being
        // added again.
        TrsSectionItem* section = FindSubSection(id, name);
        if (!section)
            section = SubSectionAddEx(id, name);
        LoadSectionBlock(section->Id, stream, depth + 1);
    }
    for (std::int32_t i = 0; i < keyCount; ++i) {
        std::string name = readName();
        TrsKeyValue value;
        read(value.Type);
        if (value.Type == ktString || value.Type == ktBuffer) {
            std::int32_t length;
            read(length);
            // The length is checked against what remains before resizing, so a bad length cannot
            // allocate beyond the stream's size.
            if (length < 0 || length > stream.Remaining())
                fail();
            value.Bytes.resize(static_cast<size_t>(length));
            stream.ReadBuffer(value.Bytes.data(), length);
        } else {
            int size = FixedValueSize(value.Type);
            if (size < 0)
                fail();
            stream.ReadBuffer(&value.Bits, size);
        }
        // A key named twice in one block ends up with the value read last.
        TrsKeyItem* key = FindKey(id, name);
        if (!key)
            key = KeyAdd(id, name);
        if (key)
            key->Value = std::move(value);
    }
}

} // namespace storage
