#pragma once
// TrsIniData: the storage data that writes a storage as ini text and fills a
// storage from ini text. Lines end with CR LF; section headers hold the full
// section path joined with '\'.

#include "platform/core/StringList.h"
#include "storage/StorageData.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace storage {

enum TrsIniCompactOption : unsigned { coHexStr = 1 };
using TrsIniCompactOptions = unsigned;

class TrsIniData : public TrsStreamData {
public:
    explicit TrsIniData(platform::TComponent* owner = nullptr);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    TrsIniCompactOptions GetCompactOptions() const { return compactOptions_; }
    void SetCompactOptions(TrsIniCompactOptions value) { compactOptions_ = value; }
    // Text written around the sections, "%BODY%" marking where they go.
    platform::TStrings& Template() { return template_; }
    platform::TStrings* GetTemplate() const { return const_cast<platform::TStringList*>(&template_); }
    bool GetFixedDateTimeFormat() const { return fixedDateTimeFormat_; }
    void SetFixedDateTimeFormat(bool value) { fixedDateTimeFormat_ = value; }

    void LoadFromStream(platform::TStream& stream) override;
    void SaveToStream(platform::TStream& stream) override;

    // The bytes SaveToStream writes for the storage, counted without writing
    // them: the one measure both the writer's and the reader's bound count.
    // Counting stops once it passes limit; the result is then above limit.
    // Raises the storage error for a name the writer would refuse.
    std::uint64_t SavedSize(const TrsStorage& storage, std::uint64_t limit = UINT64_MAX) const;

protected:
    std::string DefaultExtension() const override { return ".ini"; }

private:
    // The order a save writes in: the template's head, each section that is
    // written with its keys, the tail. Texts go to put, key values to putValue.
    template <class Put, class PutValue>
    void WalkSave(const TrsStorage& storage, Put put, PutValue putValue) const;
    void StorageFill(std::string_view text);
    // Reader steps. Where the first section header begins (npos: none).
    static size_t TemplateSkipPrefix(std::string_view text);
    // Header lines and other lines that are not blank, from a position on.
    static void CalcItemsCnt(std::string_view text, size_t from, int& sections, int& keys);
    // The length of hex data from the cursor: lines ending with ',' or '\' go on.
    static size_t CalcBufSize(std::string_view text, size_t cursor);
    // The line at the cursor without its end; the cursor moves past one CR, then
    // one LF. False at the end of the text.
    static bool GetFileString(std::string_view text, size_t& cursor, std::string_view& line);
    void StoreValue(TrsStorage& storage, std::string_view name, std::string_view value,
                    std::string_view hexData);

    TrsIniCompactOptions compactOptions_ = 0;
    platform::TStringList template_;
    bool fixedDateTimeFormat_ = false;
};

// The full name a section's header holds. Raises the storage error for a
// section that could not be read back as itself: nested deeper than a reader
// takes, or with a name part that is empty, holds a line break or a separator.
std::string IniSectionHeaderName(const TrsStorage& storage, std::int32_t id);
// Why a key name would not read back as itself (a line break, a blank or
// control character or a comment character first, '=' or a path separator
// anywhere); nullptr when it would.
const char* IniKeyNameFault(std::string_view name);
// Raises the storage error for a key name with such a fault.
void CheckIniKeyName(const TrsStorage& storage, const TrsKeyItem& key);

// The text written after "=" for a key's value.
std::string IniValueText(const TrsKeyItem& key, bool compactHex, bool fixedDateTime);

} // namespace storage
