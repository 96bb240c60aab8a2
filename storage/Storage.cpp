#include "storage/Storage.h"

#include "platform/core/StringList.h"
#include "storage/Encryptor.h"
#include "storage/StorageData.h"
#include "storage/StorageError.h"

#include <algorithm>

namespace storage {

using platform::CompareText;
using platform::SameText;

bool IsSectionSeparator(char c) {
    return c == '\\' || c == '/';
}

namespace {

// The parts of a path after its leading separators; one trailing separator is
// allowed. False for an empty part between two separators (or two at the end):
// such a path is never found and never created.
bool SplitPath(std::string_view path, std::vector<std::string_view>& parts) {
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

std::string_view LastPart(std::string_view path) {
    size_t p = path.find_last_of("\\/");
    return p == std::string_view::npos ? path : path.substr(p + 1);
}

// Client notifications stay off for the guard's life, also when an exception passes.
class NotificationsOff {
public:
    explicit NotificationsOff(TrsClientList& list) : list_(list), was_(list.Enabled) {
        list_.Enabled = false;
    }
    ~NotificationsOff() { list_.Enabled = was_; }

private:
    TrsClientList& list_;
    bool was_;
};

const int kMaxStreamDepth = 1000;

} // namespace

// ---- client list -----------------------------------------------------------

void TrsClientList::Add(TrsStorageClient* client) {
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
    for (TrsStorageClient* client : clients)
        if (client->GetActive() && client->Subscribes(notification))
            client->rsNotification(notification, text, number);
}

// ---- section wrapper -------------------------------------------------------

std::string TrsSectionWrapper::GetName() const {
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
    static const platform::TClassInfo info{
        "TrsStorage",
        &TComponent::StaticClassInfo(),
        {
            P::Boolean("Active", &TrsStorage::GetActive, &TrsStorage::SetActive),
            P::String("RootSection", &TrsStorage::GetRootSection, &TrsStorage::SetRootSection),
        }};
    return info;
}

TrsStorage::TrsStorage(platform::TComponent* owner) : TComponent(owner), key_(this), section_(*this) {}

TrsStorage::~TrsStorage() {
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
        encryptor->SetStorage(this);
    }
}

void TrsStorage::SetActive(bool value) {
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
    if (active_ && (options_ & soSaveOnClose))
        Save();
    active_ = false;
}

void TrsStorage::Load() {
    ClearAll();
    Merge();
}

void TrsStorage::Merge() {
    if (OnBeforeLoad)
        OnBeforeLoad(this);
    if (storageData_) {
        {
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
    const std::uint16_t kMark = 0x80;
    auto temp = std::make_unique<TrsStorage>();
    temp->SetStorageData(&reference);
    temp->Load();
    for (const auto& key : keys_) {
        std::string full = "\\" + SectionFullNameById(key->SectionId) + "\\" + key->Name;
        int t = temp->KeyFindAddItem(full, false);
        if (t >= 0 && EqualKeyValues(temp->keys_[t]->Value, key->Value))
            continue;
        t = temp->KeyFindAddItem(full, true);
        if (t < 0)
            continue;
        temp->keys_[t]->Value = key->Value;
        temp->keys_[t]->Value.Options |= kMark;
    }
    for (int i = temp->KeyItemCount() - 1; i >= 0; --i) {
        if (!(temp->keys_[i]->Value.Options & kMark))
            temp->KeyRemoveAt(i);
        else
            temp->keys_[i]->Value.Options &= static_cast<std::uint16_t>(~kMark);
    }
    temp->SetStorageData(storageData_);
    temp->Save();
}

// ---- storage: lookups ------------------------------------------------------

int TrsStorage::SectionIndexOfId(std::int32_t id) const {
    for (size_t i = 0; i < sections_.size(); ++i)
        if (sections_[i].Id == id)
            return static_cast<int>(i);
    return -1;
}

TrsStorage::Place TrsStorage::PlaceOfId(std::int32_t id) const {
    if (id == 0)
        return TopLevel();
    int index = SectionIndexOfId(id);
    return index < 0 ? Place{} : Place{true, index, id};
}

TrsStorage::Place TrsStorage::RootPlace() const {
    Place p = PlaceOfId(rootId_);
    return p.found ? p : TopLevel();
}

int TrsStorage::SectionLowerBound(std::int32_t parentId, std::string_view name) const {
    auto it = std::lower_bound(sections_.begin(), sections_.end(), 0, [&](const TrsSectionItem& s, int) {
        return s.ParentId != parentId ? s.ParentId < parentId : CompareText(s.Name, name) < 0;
    });
    return static_cast<int>(it - sections_.begin());
}

int TrsStorage::KeyLowerBound(std::int32_t sectionId, std::string_view name) const {
    auto it = std::lower_bound(keys_.begin(), keys_.end(), 0, [&](const std::unique_ptr<TrsKeyItem>& k, int) {
        return k->SectionId != sectionId ? k->SectionId < sectionId : CompareText(k->Name, name) < 0;
    });
    return static_cast<int>(it - keys_.begin());
}

int TrsStorage::FindKeyIn(std::int32_t sectionId, std::string_view name) const {
    int i = KeyLowerBound(sectionId, name);
    if (i < KeyItemCount() && keys_[i]->SectionId == sectionId && CompareText(keys_[i]->Name, name) == 0)
        return i;
    return -1;
}

void TrsStorage::KeysOfRange(std::int32_t sectionId, int& first, int& end) const {
    auto lo = std::partition_point(keys_.begin(), keys_.end(),
                                   [&](const auto& k) { return k->SectionId < sectionId; });
    auto hi = std::partition_point(lo, keys_.end(), [&](const auto& k) { return k->SectionId == sectionId; });
    first = static_cast<int>(lo - keys_.begin());
    end = static_cast<int>(hi - keys_.begin());
}

void TrsStorage::ChildrenOfRange(std::int32_t parentId, int& first, int& end) const {
    auto lo = std::partition_point(sections_.begin(), sections_.end(),
                                   [&](const auto& s) { return s.ParentId < parentId; });
    auto hi =
        std::partition_point(lo, sections_.end(), [&](const auto& s) { return s.ParentId == parentId; });
    first = static_cast<int>(lo - sections_.begin());
    end = static_cast<int>(hi - sections_.begin());
}

TrsStorage::Place TrsStorage::SectionFind(std::string_view path, bool create, Start start) {
    std::vector<std::string_view> parts;
    if (path.empty() || !SplitPath(path, parts))
        return {};
    Place cur = start == Start::Top || (start == Start::ByPath && IsSectionSeparator(path[0])) ? TopLevel()
                                                                                               : RootPlace();
    for (std::string_view name : parts) {
        int idx = SectionLowerBound(cur.id, name);
        bool found = idx < SectionItemCount() && sections_[idx].ParentId == cur.id &&
                     CompareText(sections_[idx].Name, name) == 0;
        if (!found) {
            if (!create)
                return {};
            idx = SubSectionAddEx(cur.id, name);
        }
        cur = {true, idx, sections_[idx].Id};
    }
    return cur;
}

TrsStorage::Place TrsStorage::SectionFindConst(std::string_view path) const {
    return const_cast<TrsStorage*>(this)->SectionFind(path, false);
}

int TrsStorage::SubSectionAddEx(std::int32_t parentId, std::string_view name) {
    int idx = SectionLowerBound(parentId, name);
    sections_.insert(sections_.begin() + idx, TrsSectionItem{std::string(name), ++idCounter_, parentId});
    return idx;
}

TrsStorage::Place TrsStorage::KeySection(std::string_view path, std::string_view& name, bool create) {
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

int TrsStorage::KeyFindAddItem(std::string_view path, bool create) {
    std::string_view name;
    Place s = KeySection(path, name, create);
    if (!s.found)
        return -1;
    int idx = FindKeyIn(s.id, name);
    if (idx < 0) {
        if (!create)
            return -1;
        idx = KeyAdd(s.id, name);
        if (idx < 0)
            return -1;
    }
    key_.View(keys_[idx].get());
    return idx;
}

int TrsStorage::KeyAdd(std::int32_t sectionId, std::string_view name) {
    int idx = KeyLowerBound(sectionId, name);
    auto item = std::make_unique<TrsKeyItem>();
    item->Name = std::string(name);
    item->SectionId = sectionId;
    std::string keyName = item->Name;
    keys_.insert(keys_.begin() + idx, std::move(item));
    clients_.DoNotification(TrsClientNotification::scnKeyAdd, keyName);
    if (OnKeyAdd)
        OnKeyAdd(this, keyName);
    return FindKeyIn(sectionId, keyName); // a handler may have changed the list
}

void TrsStorage::KeyRemoveAt(int index) {
    TrsKeyItem* item = keys_[index].get();
    std::string name = item->Name;
    clients_.DoNotification(TrsClientNotification::scnKeyDelete, name);
    if (OnKeyDeletion)
        OnKeyDeletion(this, name);
    auto it = std::find_if(keys_.begin(), keys_.end(), [&](const auto& k) { return k.get() == item; });
    if (it == keys_.end())
        return;
    if (key_.Item() == item)
        key_.View(nullptr);
    keys_.erase(it);
}

std::string TrsStorage::SectionNameById(std::int32_t id) const {
    int i = SectionIndexOfId(id);
    return i < 0 ? std::string() : sections_[i].Name;
}

std::string TrsStorage::SectionFullNameById(std::int32_t id) const {
    std::vector<const std::string*> parts;
    // Parents are created before their children, so ids fall on the way up.
    for (int guard = 0; id != 0 && guard <= SectionItemCount(); ++guard) {
        int i = SectionIndexOfId(id);
        if (i < 0)
            break;
        parts.push_back(&sections_[i].Name);
        id = sections_[i].ParentId;
    }
    std::string full;
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (!full.empty() || it != parts.rbegin())
            full += '\\';
        full += **it;
    }
    return full;
}

int TrsStorage::SectionLevelById(std::int32_t id) const {
    int level = 0;
    for (int guard = 0; id != 0 && guard <= SectionItemCount(); ++guard) {
        int i = SectionIndexOfId(id);
        if (i < 0)
            break;
        ++level;
        id = sections_[i].ParentId;
    }
    return level;
}

std::string TrsStorage::SectionFullName(int index) const {
    const TrsSectionItem* s = GetSectionItem(index);
    return s ? SectionFullNameById(s->Id) : std::string();
}

bool TrsStorage::IsInTree(std::int32_t id, std::int32_t ancestor) const {
    for (int guard = 0; guard <= SectionItemCount(); ++guard) {
        if (id == ancestor)
            return true;
        if (id == 0)
            return false;
        int i = SectionIndexOfId(id);
        if (i < 0)
            return false;
        id = sections_[i].ParentId;
    }
    return false;
}

// ---- storage: sections -----------------------------------------------------

bool TrsStorage::SetRootSection(const std::string& path) {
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
    Place p = SectionFind(path, true);
    if (!p.found || p.index < 0)
        return false;
    clients_.DoNotification(TrsClientNotification::scnSectionAdd, SectionFullName(p.index));
    return true;
}

bool TrsStorage::SectionExist(std::string_view path) const {
    Place p = SectionFindConst(path);
    return p.found && p.index >= 0;
}

void TrsStorage::ResetRootIfGone() {
    if (rootId_ != 0 && SectionIndexOfId(rootId_) < 0) {
        rootId_ = 0;
        rootText_.clear();
    }
}

void TrsStorage::DeleteSectionContent(std::int32_t id) {
    int first, end;
    ChildrenOfRange(id, first, end);
    std::vector<std::int32_t> children;
    for (int i = first; i < end; ++i)
        children.push_back(sections_[i].Id);
    for (std::int32_t child : children)
        DeleteSectionTree(child);
    KeysOfRange(id, first, end);
    for (int i = end - 1; i >= first; --i)
        if (i < KeyItemCount())
            KeyRemoveAt(i);
}

void TrsStorage::DeleteSectionTree(std::int32_t id) {
    DeleteSectionContent(id);
    int i = SectionIndexOfId(id);
    if (i >= 0)
        sections_.erase(sections_.begin() + i);
}

void TrsStorage::SectionDelete(std::string_view path) {
    Place p = SectionFind(path, false);
    if (!p.found || p.index < 0)
        return;
    std::string full = SectionFullName(p.index);
    DeleteSectionTree(p.id);
    ResetRootIfGone();
    clients_.DoNotification(TrsClientNotification::scnSectionDelete, full);
}

void TrsStorage::SectionClear(std::string_view path) {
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
        DeleteSectionContent(root.id);
        idCounter_ = 0;
        for (const auto& s : sections_)
            idCounter_ = std::max(idCounter_, s.Id);
    }
    clients_.DoNotification(TrsClientNotification::scnSectionClear, SectionFullNameById(root.id));
}

void TrsStorage::ClearAll() {
    {
        NotificationsOff off(clients_);
        while (!keys_.empty())
            KeyRemoveAt(KeyItemCount() - 1);
        sections_.clear();
        sections_.shrink_to_fit();
        keys_.shrink_to_fit();
        idCounter_ = 0;
        rootId_ = 0;
        rootText_.clear();
        sectionIter_ = keyIter_ = -1;
    }
    clients_.DoNotification(TrsClientNotification::scnClear);
}

std::string TrsStorage::AbsolutePath(std::string_view path) const {
    if (!path.empty() && IsSectionSeparator(path[0]))
        return std::string(path);
    std::string root = SectionFullNameById(RootPlace().id);
    return "\\" + (root.empty() ? std::string() : root + "\\") + std::string(path);
}

struct TrsStorage::Snapshot {
    std::string Name;
    std::vector<Snapshot> Sections;
    std::vector<TrsKeyItem> Keys;
};

void TrsStorage::TakeSnapshot(std::int32_t id, Snapshot& snap) const {
    int first, end;
    ChildrenOfRange(id, first, end);
    for (int i = first; i < end; ++i) {
        snap.Sections.push_back({sections_[i].Name, {}, {}});
        TakeSnapshot(sections_[i].Id, snap.Sections.back());
    }
    KeysOfRange(id, first, end);
    for (int i = first; i < end; ++i)
        snap.Keys.push_back(*keys_[i]);
}

void TrsStorage::RestoreSnapshot(std::int32_t id, const Snapshot& snap) {
    for (const Snapshot& sub : snap.Sections) {
        int idx = SubSectionAddEx(id, sub.Name);
        RestoreSnapshot(sections_[idx].Id, sub);
    }
    for (const TrsKeyItem& key : snap.Keys) {
        int idx = KeyAdd(id, key.Name);
        if (idx >= 0)
            keys_[idx]->Value = key.Value;
    }
}

bool TrsStorage::SectionRename(std::string_view oldPath, std::string_view newPath) {
    Place from = SectionFind(oldPath, false);
    if (!from.found || from.index < 0)
        return false;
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
        sections_[from.index].Name = std::string(spelling);
        return true;
    }
    // Take the content out first: the target may be an ancestor of the section
    // or lie inside it, and neither may eat what is being moved.
    Snapshot content;
    TakeSnapshot(from.id, content);
    DeleteSectionTree(from.id);
    to = SectionFind(target, true);
    DeleteSectionContent(to.id);
    RestoreSnapshot(to.id, content);
    ResetRootIfGone();
    return true;
}

void TrsStorage::SectionList(platform::TStrings& names) const {
    names.BeginUpdate();
    names.Clear();
    int first, end;
    ChildrenOfRange(RootPlace().id, first, end);
    for (int i = first; i < end; ++i)
        names.Add(sections_[i].Name);
    names.EndUpdate();
}

int TrsStorage::SectionCount() const {
    int first, end;
    ChildrenOfRange(RootPlace().id, first, end);
    return end - first;
}

int TrsStorage::SectionFirst() {
    sectionIter_ = sections_.empty() ? -1 : 0;
    section_.View(sectionIter_);
    return sectionIter_;
}

int TrsStorage::SectionLast() {
    sectionIter_ = SectionItemCount() - 1;
    section_.View(sectionIter_);
    return sectionIter_;
}

int TrsStorage::SectionNext() {
    sectionIter_ = sectionIter_ >= 0 && sectionIter_ + 1 < SectionItemCount() ? sectionIter_ + 1 : -1;
    section_.View(sectionIter_);
    return sectionIter_;
}

int TrsStorage::SectionPrior() {
    sectionIter_ = sectionIter_ > 0 && sectionIter_ <= SectionItemCount() ? sectionIter_ - 1 : -1;
    section_.View(sectionIter_);
    return sectionIter_;
}

int TrsStorage::SectionLevel(int index) const {
    const TrsSectionItem* s = GetSectionItem(index);
    return s ? SectionLevelById(s->Id) : 0;
}

bool TrsStorage::ChangeDownRootSection(std::string_view name) {
    Place p = SectionFind(name, false, Start::Root);
    if (!p.found || p.index < 0)
        return false;
    rootId_ = p.id;
    rootText_ = rootText_.empty() ? std::string(name) : rootText_ + "\\" + std::string(name);
    return true;
}

bool TrsStorage::ChangeUpRootSection() {
    Place root = RootPlace();
    if (root.index < 0)
        return false;
    rootId_ = sections_[root.index].ParentId;
    size_t p = rootText_.find_last_of("\\/");
    rootText_ = p == std::string::npos ? std::string() : rootText_.substr(0, p);
    return true;
}

// ---- storage: keys ---------------------------------------------------------

const TrsKeyItem* TrsStorage::GetKeyItem(int index) const {
    return index >= 0 && index < KeyItemCount() ? keys_[index].get() : nullptr;
}

const TrsSectionItem* TrsStorage::GetSectionItem(int index) const {
    return index >= 0 && index < SectionItemCount() ? &sections_[index] : nullptr;
}

bool TrsStorage::GetKeyRange(int& first, int& end) const {
    KeysOfRange(RootPlace().id, first, end);
    return first < end;
}

bool TrsStorage::GetSectionChildRange(int& first, int& end) const {
    ChildrenOfRange(RootPlace().id, first, end);
    return first < end;
}

bool TrsStorage::KeyExist(std::string_view path) {
    return KeyFindAddItem(path, false) >= 0;
}

void TrsStorage::KeyDelete(std::string_view path) {
    int idx = KeyFindAddItem(path, false);
    if (idx >= 0)
        KeyRemoveAt(idx);
}

bool TrsStorage::KeyRename(std::string_view oldPath, std::string_view newPath) {
    int from = KeyFindAddItem(oldPath, false);
    if (from < 0)
        return false;
    TrsKeyItem* old = keys_[from].get();
    int to = KeyFindAddItem(newPath, false);
    if (to >= 0 && keys_[to].get() == old) {
        // The same key, perhaps spelt differently: only the spelling changes.
        old->Name = std::string(LastPart(newPath));
        key_.View(old);
        return true;
    }
    TrsKeyValue value = old->Value;
    to = KeyFindAddItem(newPath, true);
    if (to < 0)
        return false;
    TrsKeyItem* renamed = keys_[to].get();
    renamed->Value = std::move(value);
    int oldIndex = FindKeyIn(old->SectionId, old->Name);
    if (oldIndex >= 0)
        KeyRemoveAt(oldIndex);
    key_.View(renamed);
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
    if (s.GetRootSection().empty()) {
        first = 0;
        end = s.KeyItemCount();
    } else
        s.GetKeyRange(first, end);
}
} // namespace

int TrsStorage::KeyFirst() {
    int first, end;
    WalkRange(*this, first, end);
    keyIter_ = first < end ? first : -1;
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
    return KeyFindAddItem(path, false) >= 0 ? &key_ : nullptr;
}
TrsKeyWrapper* TrsStorage::ForWrite(std::string_view path) {
    return KeyFindAddItem(path, true) >= 0 ? &key_ : nullptr;
}

int TrsStorage::GetKeyType(std::string_view path) {
    auto* k = ForRead(path);
    return k ? k->GetKeyType() : -1;
}
void TrsStorage::SetKeyType(std::string_view path, std::uint16_t type) {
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
    const std::string itemPrefix = std::string(name) + ".Item";
    const int count = strings.Count();
    auto isStaleItem = [&](const std::string& key) {
        if (key.size() <= itemPrefix.size() ||
            !SameText(std::string_view(key).substr(0, itemPrefix.size()), itemPrefix))
            return false;
        std::string_view digits = std::string_view(key).substr(itemPrefix.size());
        if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
        return digits.size() > 9 || std::stoi(std::string(digits)) >= count;
    };
    int first, end;
    KeysOfRange(s.id, first, end);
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

void TrsStorage::WritePersistent(std::string_view, platform::TPersistent& object) {
    TrsKeyWrapper scratch;
    TrsKeyItem item;
    scratch.View(&item);
    scratch.GetPersistentProps(object);
}

void TrsStorage::WriteComponent(std::string_view, platform::TComponent& component) {
    TrsKeyWrapper scratch;
    TrsKeyItem item;
    scratch.View(&item);
    scratch.GetComponentProps(component);
}

void TrsStorage::Reserve(int sections, int keys) {
    if (sections > 0)
        sections_.reserve(sections_.size() + static_cast<size_t>(sections));
    if (keys > 0)
        keys_.reserve(keys_.size() + static_cast<size_t>(keys));
}

// ---- binary section stream -------------------------------------------------

namespace {

template <class T> void WriteLE(platform::TStream& stream, T value) {
    stream.WriteBuffer(&value, sizeof value);
}

void WriteName(platform::TStream& stream, const std::string& name, std::string_view path) {
    if (name.size() > 255)
        rsError(TrsErrorGroup::egCommon, "Can't save section \"" + std::string(path) +
                                             "\" to stream: the name \"" + name +
                                             "\" is longer than 255 characters.");
    WriteLE(stream, static_cast<std::uint8_t>(name.size()));
    stream.WriteBuffer(name.data(), static_cast<std::int64_t>(name.size()));
}

// The size of a key's value in the stream after its type number; -1 for a
// type that has no stream form.
int FixedValueSize(std::uint16_t type) {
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
    Place p = path.empty() ? TopLevel() : SectionFind(path, false);
    if (!p.found)
        return;
    SaveSectionBlock(p.id, stream, 0);
}

void TrsStorage::SaveSectionBlock(std::int32_t id, platform::TStream& stream, int depth) {
    int sFirst, sEnd, kFirst, kEnd;
    ChildrenOfRange(id, sFirst, sEnd);
    KeysOfRange(id, kFirst, kEnd);
    WriteLE(stream, static_cast<std::int32_t>(sEnd - sFirst));
    WriteLE(stream, static_cast<std::int32_t>(kEnd - kFirst));
    std::vector<std::pair<std::string, std::int32_t>> children;
    for (int i = sFirst; i < sEnd; ++i)
        children.emplace_back(sections_[i].Name, sections_[i].Id);
    for (const auto& [name, childId] : children) {
        WriteName(stream, name, SectionFullNameById(id));
        SaveSectionBlock(childId, stream, depth + 1);
    }
    for (int i = kFirst; i < kEnd; ++i) {
        const TrsKeyItem& key = *keys_[i];
        WriteName(stream, key.Name, SectionFullNameById(id));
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
        stream.WriteBuffer(&key.Value.Bits, size);
    }
}

void TrsStorage::SectionLoadFromStream(std::string_view path, platform::TStream& stream) {
    Place p = path.empty() ? TopLevel() : SectionFind(path, true);
    if (!p.found)
        rsError(TrsErrorGroup::egCommon, "Can't load section \"" + std::string(path) + "\" from stream.");
    DeleteSectionContent(p.id);
    ResetRootIfGone();
    try {
        LoadSectionBlock(p.id, stream, 0);
    } catch (const platform::EStreamError&) {
        rsError(TrsErrorGroup::egCommon, "Can't load section \"" + std::string(path) + "\" from stream.");
    }
}

void TrsStorage::LoadSectionBlock(std::int32_t id, platform::TStream& stream, int depth) {
    auto fail = [] { throw platform::EReadError("Stream read error"); };
    auto read = [&](auto& value) { stream.ReadBuffer(&value, sizeof value); };
    auto readName = [&] {
        std::uint8_t length;
        read(length);
        std::string name(length, '\0');
        stream.ReadBuffer(name.data(), length);
        return name;
    };
    if (depth > kMaxStreamDepth)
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
        int idx = SectionLowerBound(id, name);
        if (!(idx < SectionItemCount() && sections_[idx].ParentId == id &&
              CompareText(sections_[idx].Name, name) == 0))
            idx = SubSectionAddEx(id, name);
        LoadSectionBlock(sections_[idx].Id, stream, depth + 1);
    }
    for (std::int32_t i = 0; i < keyCount; ++i) {
        std::string name = readName();
        TrsKeyValue value;
        read(value.Type);
        if (value.Type == ktString || value.Type == ktBuffer) {
            std::int32_t length;
            read(length);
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
        int idx = FindKeyIn(id, name);
        if (idx < 0)
            idx = KeyAdd(id, name);
        if (idx >= 0)
            keys_[idx]->Value = std::move(value);
    }
}

} // namespace storage
