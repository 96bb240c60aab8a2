#pragma once
// TrsStorage: a tree of named sections holding typed keys, in memory. Its
// storage data (TrsStorageData) fills it on Load and writes it out on Save.
//
// Paths separate their parts with '\' or '/'; the storage joins with '\'. A path
// that begins with a separator starts at the top level, any other at the root
// section. Names compare with ASCII letters folded to one case.

#include "platform/core/Classes.h"
#include "storage/KeyValue.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class TStream;
class TStrings;
} // namespace platform

namespace storage {

class TrsStorageData;
class TrsStorageClient;
class TrsEncryptor;

struct TrsSectionItem {
    std::string Name;
    std::int32_t Id = 0;
    std::int32_t ParentId = 0; // 0: a top-level section
};

enum TrsStorageOption : unsigned { soSaveOnClose = 1, soSaveEmptySection = 2 };
using TrsStorageOptions = unsigned;

enum class TrsClientNotification {
    scnNone,
    scnClear,
    scnLoad,
    scnSectionAdd,
    scnSectionDelete,
    scnSectionModify,
    scnSectionClear,
    scnRootSectionChanged,
    scnKeyAdd,
    scnKeyDelete,
    scnKeyModify,
    scnKeyValueModify,
};

using TrsStorageKeyEvent = std::function<void(platform::TObject* sender, const std::string& keyName)>;

bool IsSectionSeparator(char c);

// Deepest nesting of sections that is read from a file or stream.
inline constexpr int kMaxSectionDepth = 1000;

// The clients that named a storage; they hear of changes they subscribe to.
class TrsClientList {
public:
    void Add(TrsStorageClient* client);
    void Remove(TrsStorageClient* client);
    int Count() const { return static_cast<int>(clients_.size()); }
    void DoNotification(TrsClientNotification notification, const std::string& text = {}, int number = 0);
    bool Enabled = true;

private:
    std::vector<TrsStorageClient*> clients_;
};

// The section of the section iteration.
class TrsSectionWrapper {
public:
    explicit TrsSectionWrapper(const class TrsStorage& storage) : storage_(storage) {}
    void View(int index) { index_ = index; }
    std::string GetName() const;
    std::int32_t GetId() const;
    std::int32_t GetParentId() const;
    int GetLevel() const;
    std::string GetFullName() const;

private:
    const TrsStorage& storage_;
    int index_ = -1;
};

class TrsStorage : public platform::TComponent {
public:
    explicit TrsStorage(platform::TComponent* owner = nullptr);
    ~TrsStorage() override;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Life and persistence.
    void Load();  // ClearAll, then Merge
    void Merge(); // reads the storage data without clearing first
    void Save();
    void Open();
    void Close();
    bool GetActive() const { return active_; }
    void SetActive(bool value);
    // Writes to this storage's own data only the keys that differ from reference.
    void SaveChanges(TrsStorageData& reference);
    static std::string GetVersion() { return "3.70"; }
    void Lock() { lock_.lock(); }
    void Unlock() { lock_.unlock(); }

    TrsStorageData* GetStorageData() const { return storageData_; }
    void SetStorageData(TrsStorageData* data);
    TrsEncryptor* GetEncryptor() const { return encryptor_; }
    void SetEncryptor(TrsEncryptor* encryptor);
    // What placing the component on a form does in a designer: links it to
    // the partners on its owner, the other forms and the data modules that
    // have none yet (rsGlobalFindComponent). Links already made are kept.
    void LinkPartners();
    TrsStorageOptions GetOptions() const { return options_; }
    void SetOptions(TrsStorageOptions options) { options_ = options; }

    // Sections.
    const std::string& GetRootSection() const { return rootText_; }
    // Resolved from the top level, missing sections created; empty: no root
    // section. False when the path cannot be resolved (then there is none).
    bool SetRootSection(const std::string& path);
    std::string SectionName() const;
    bool SectionAdd(std::string_view path);
    bool SectionExist(std::string_view path) const;
    void SectionDelete(std::string_view path);
    void SectionClear(std::string_view path);
    void Clear();
    void ClearAll();
    // Moves old's keys and subsections under new, replacing what new held. Safe
    // onto itself, onto an ancestor and into its own subtree.
    bool SectionRename(std::string_view oldPath, std::string_view newPath);
    void SectionList(platform::TStrings& names) const;
    int SectionCount() const;
    int SectionFirst();
    int SectionLast();
    int SectionNext();
    int SectionPrior();
    int SectionLevel(int index) const;
    bool ChangeDownRootSection(std::string_view name);
    bool ChangeUpRootSection();
    // The full name of a section: its path from the top level joined with '\'.
    std::string SectionFullName(int index) const;

    // Keys.
    bool KeyExist(std::string_view path);
    void KeyDelete(std::string_view path);
    bool KeyRename(std::string_view oldPath, std::string_view newPath);
    void KeyList(platform::TStrings& names) const;
    int KeyCount() const;
    int KeyFirst();
    int KeyLast();
    int KeyNext();
    int KeyPrior();
    const TrsKeyItem* GetKeyItem(int index) const;
    const TrsSectionItem* GetSectionItem(int index) const;
    int KeyItemCount() const { return static_cast<int>(keys_.size()); }
    int SectionItemCount() const { return static_cast<int>(sections_.size()); }
    bool GetKeyRange(int& first, int& end) const;
    bool GetSectionChildRange(int& first, int& end) const;
    int GetKeyType(std::string_view path);
    void SetKeyType(std::string_view path, std::uint16_t type);
    std::uint16_t GetKeyOptions(std::string_view path);
    void SetKeyOptions(std::string_view path, std::uint16_t options);
    TVariant GetValue(std::string_view path);
    void SetValue(std::string_view path, const TVariant& value);

    std::string ReadString(std::string_view path, const std::string& def);
    std::string ReadText(std::string_view path, const std::string& def) { return ReadString(path, def); }
    std::int32_t ReadInteger(std::string_view path, std::int32_t def);
    std::int64_t ReadInt64(std::string_view path, std::int64_t def);
    long double ReadFloat(std::string_view path, long double def);
    std::int64_t ReadCurrency(std::string_view path, std::int64_t def);
    double ReadDateTime(std::string_view path, double def);
    bool ReadBoolean(std::string_view path, bool def);
    std::uint32_t ReadPointer(std::string_view path, std::uint32_t def);
    void ReadPoint(std::string_view path, TrsPoint& point);
    int ReadBuffer(std::string_view path, void* buffer, int size);
    std::int64_t ReadStream(std::string_view path, platform::TStream& stream);
    bool ReadArray(std::string_view path, std::vector<TVariant>& elements);
    bool ReadStrings(std::string_view path, platform::TStrings& strings);
    // Restore an object's properties / a component from a buffer key written by
    // the matching Write (TrsKeyWrapper::SetPersistentProps); false when missing.
    bool ReadPersistent(std::string_view path, platform::TPersistent& object);
    bool ReadComponent(std::string_view path, platform::TComponent& component);

    void WriteString(std::string_view path, const std::string& value);
    void WriteText(std::string_view path, const std::string& value) { WriteString(path, value); }
    void WriteInteger(std::string_view path, std::int32_t value);
    void WriteInt64(std::string_view path, std::int64_t value);
    void WriteFloat(std::string_view path, long double value);
    void WriteCurrency(std::string_view path, std::int64_t scaled);
    void WriteDateTime(std::string_view path, double value);
    void WriteBoolean(std::string_view path, bool value);
    void WritePoint(std::string_view path, TrsPoint value);
    void WritePointer(std::string_view path, std::uint32_t value);
    void WriteBuffer(std::string_view path, const void* buffer, int size);
    void WriteStream(std::string_view path, platform::TStream& stream);
    void WriteArray(std::string_view path, const std::vector<TVariant>& elements);
    void WriteStrings(std::string_view path, const platform::TStrings& strings);
    // Store an object's published properties / a whole component as a buffer key.
    void WritePersistent(std::string_view path, platform::TPersistent& object);
    void WriteComponent(std::string_view path, platform::TComponent& component);

    // The key of a path, created (with its sections) when create is set; -1 when
    // missing or unresolvable. On success Key() views it.
    int KeyFindAddItem(std::string_view path, bool create);
    // The same without working out the key's list index (which puts keys added
    // since the last such question in order): nullptr when missing.
    TrsKeyItem* KeyFindAdd(std::string_view path, bool create);
    // The current key: the one found or created last.
    TrsKeyWrapper& Key() { return key_; }
    TrsSectionWrapper& Section() { return section_; }
    TrsClientList& Clients() { return clients_; }

    // Binary section stream, for renames and the encryptor.
    void SectionSaveToStream(std::string_view path, platform::TStream& stream);
    void SectionLoadFromStream(std::string_view path, platform::TStream& stream);

    // Room for that many more sections and keys (the ini reader counts first).
    void Reserve(int sections, int keys);

    // Index ranges [first, end) of a section's own keys / direct subsections
    // (id 0: the top level).
    void KeysOfRange(std::int32_t sectionId, int& first, int& end) const;
    void ChildrenOfRange(std::int32_t parentId, int& first, int& end) const;

    // The section of an id, nullptr for none (and for the top level, 0).
    const TrsSectionItem* SectionItemOfId(std::int32_t id) const { return SectionOfId(id); }
    // Section lookups by id for the key wrapper; the top level (0) has empty names.
    std::string SectionNameById(std::int32_t id) const;
    std::string SectionFullNameById(std::int32_t id) const;
    int SectionLevelById(std::int32_t id) const;

    platform::TNotifyEvent OnAfterLoad, OnAfterSave, OnBeforeLoad, OnBeforeSave;
    TrsStorageKeyEvent OnKeyAdd, OnKeyDeletion;

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    void WriteObject(std::string_view path, const std::function<void(TrsKeyWrapper&)>& write);
    struct Place {
        bool found = false;
        TrsSectionItem* item = nullptr; // nullptr: the top level
        std::int32_t id = 0;            // 0: the top level
    };
    struct Lookup;
    struct Snapshot;

    enum class Start { ByPath, Top, Root };
    Place TopLevel() const { return {true, nullptr, 0}; }
    Place RootPlace() const;
    Place PlaceOfId(std::int32_t id) const;
    Place SectionFind(std::string_view path, bool create, Start start = Start::ByPath);
    Place SectionFindConst(std::string_view path) const;
    TrsKeyWrapper* ForRead(std::string_view path);
    TrsKeyWrapper* ForWrite(std::string_view path);
    Place KeySection(std::string_view path, std::string_view& name, bool create);
    TrsSectionItem* SectionOfId(std::int32_t id) const;
    TrsSectionItem* FindSubSection(std::int32_t parentId, std::string_view name) const;
    TrsKeyItem* FindKey(std::int32_t sectionId, std::string_view name) const;
    int KeyIndexOf(const TrsKeyItem* item) const;
    void SortSections() const;
    void SortKeys() const;
    TrsSectionItem* SubSectionAddEx(std::int32_t parentId, std::string_view name);
    TrsKeyItem* KeyAdd(std::int32_t sectionId, std::string_view name);
    void KeyRemove(std::int32_t sectionId, std::string name);
    void KeyRemoveAt(int index);
    std::vector<std::int32_t> SubtreeDeepestFirst(std::int32_t id) const;
    void DeleteSections(std::int32_t id, bool withSelf);
    bool IsInTree(std::int32_t id, std::int32_t ancestor) const;
    void ResetRootIfGone();
    void SaveSectionBlock(std::int32_t id, platform::TStream& stream, int depth);
    void LoadSectionBlock(std::int32_t id, platform::TStream& stream, int depth);
    void TakeSnapshot(std::int32_t id, Snapshot& snap) const;
    void RestoreSnapshot(std::int32_t id, const Snapshot& snap);
    std::string AbsolutePath(std::string_view path) const;

    // Both lists keep a sorted front part; entries added since are appended
    // behind it and merged in once an index is asked for, so filling a storage
    // key by key costs no more than sorting it once.
    mutable std::vector<std::unique_ptr<TrsSectionItem>> sections_;
    mutable size_t sectionsSorted_ = 0;
    // Keys live on the heap so the key wrapper's view survives insertions.
    mutable std::vector<std::unique_ptr<TrsKeyItem>> keys_;
    mutable size_t keysSorted_ = 0;
    std::unique_ptr<Lookup> lookup_; // sections and keys by name, sections by id
    std::int32_t idCounter_ = 0;
    std::string rootText_;
    std::int32_t rootId_ = 0;
    int sectionIter_ = -1;
    int keyIter_ = -1;

    TrsStorageData* storageData_ = nullptr;
    TrsEncryptor* encryptor_ = nullptr;
    TrsStorageOptions options_ = soSaveOnClose;
    bool active_ = false;

    TrsKeyWrapper key_;
    TrsSectionWrapper section_;
    TrsClientList clients_;
    std::recursive_mutex lock_;
};

} // namespace storage
