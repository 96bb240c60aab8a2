#pragma once
// The typed value of a key and its view, TrsKeyWrapper, which reads a value as
// another type where a conversion exists and raises the storage error where none does.

#include "platform/core/Classes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform {
class TStream;
}

namespace storage {

class TrsStorage;

// Value type numbers; they are stored in binary section streams and encrypted
// values, so they never change.
enum TrsKeyType : std::uint16_t {
    ktNone = 0,
    ktString = 1,
    ktBuffer = 2,
    ktInteger = 3,
    ktFloat = 4,
    ktCurrency = 5, // the amount times 10000
    ktDateTime = 6, // days since 30 December 1899
    ktBoolean = 7,
    ktPoint = 8,
    ktInt64 = 9,
    ktPointer = 10, // a 32-bit number
};
inline constexpr std::uint16_t kMaxKeyType = ktPointer;

struct TrsPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    bool operator==(const TrsPoint&) const = default;
};

struct TrsKeyValue {
    std::uint16_t Options = 0; // free for the caller; SaveChanges marks with 0x80
    std::uint16_t Type = ktNone;
    std::uint64_t Bits = 0; // the 8 value bytes, little-endian as the type lays them out
    std::string Bytes;      // the text of a string key, the bytes of a buffer key
};

struct TrsKeyItem {
    std::string Name;
    std::int32_t SectionId = 0;
    TrsKeyValue Value;
};

// The Variant kinds a key stores and gives back, with their type codes.
enum class TVarType : std::uint16_t {
    varEmpty = 0,
    varNull = 1,
    varSmallint = 2,
    varInteger = 3,
    varSingle = 4,
    varDouble = 5,
    varCurrency = 6,
    varDate = 7,
    varOleStr = 8,
    varBoolean = 11,
    varByte = 17,
    varInt64 = 20,
    varString = 256,
};

struct TVariant {
    TVarType VType = TVarType::varEmpty;
    std::int64_t Int = 0; // integers, booleans (0 or 1), currency (amount times 10000)
    double Float = 0;     // single, double, date
    std::string Str;

    static TVariant Of(TVarType type, std::int64_t value);
    static TVariant OfFloat(TVarType type, double value);
    static TVariant OfString(std::string text);
    bool IsEmpty() const { return VType == TVarType::varEmpty; }
    bool operator==(const TVariant&) const = default;
};

class TrsKeyWrapper : public platform::TObject {
public:
    explicit TrsKeyWrapper(TrsStorage* storage = nullptr) : storage_(storage) {}

    void View(TrsKeyItem* item) { item_ = item; }
    TrsKeyItem* Item() const { return item_; }

    std::string GetName() const;
    std::string GetSectionName() const;
    std::string GetSectionFullName() const;
    int GetSectionLevel() const;
    // "\" + the section's full name + "\" + the name.
    std::string GetFullName() const;
    std::uint16_t GetKeyType() const;
    void SetKeyType(std::uint16_t type);
    std::uint16_t GetKeyOptions() const;
    void SetKeyOptions(std::uint16_t options);

    std::string GetAsString() const;
    std::int32_t GetAsInteger() const;
    std::int64_t GetAsInt64() const;
    long double GetAsFloat() const;
    std::int64_t GetAsCurrency() const; // the amount times 10000
    double GetAsDateTime() const;
    bool GetAsBoolean() const;
    TrsPoint GetAsPoint() const;
    std::uint32_t GetAsPointer() const;
    TVariant GetAsVariant() const;
    // Copies min(size, length) bytes of a string or buffer key; with size 0 or
    // less only the length. 0 for other types.
    int GetAsBuffer(void* buffer, int size) const;
    std::int64_t GetAsStream(platform::TStream& stream) const;
    std::vector<TVariant> GetAsArray() const;

    void SetAsString(const std::string& value);
    void SetAsInteger(std::int32_t value);
    void SetAsInt64(std::int64_t value);
    void SetAsFloat(long double value);
    void SetAsCurrency(std::int64_t scaled);
    void SetAsDateTime(double value);
    void SetAsBoolean(bool value);
    void SetAsPoint(TrsPoint value);
    void SetAsPointer(std::uint32_t value);
    void SetAsVariant(const TVariant& value);
    void SetAsBuffer(const void* buffer, int size);
    void SetAsStream(platform::TStream& stream);
    // Checks every element first: on error the key keeps its old value.
    void SetAsArray(const std::vector<TVariant>& elements);

    // An object's published properties (a whole component with its class and
    // name) as a buffer key, and back (platform/core/Filer.h). Reading refuses
    // a key of another type or whose bytes are damaged with the storage error
    // and changes nothing; an empty buffer or a key never assigned sets
    // nothing. Properties the object
    // lacks, or values that do not fit, are skipped with a log line.
    void GetPersistentProps(platform::TPersistent& object);
    void SetPersistentProps(platform::TPersistent& object);
    void GetComponentProps(platform::TComponent& component);
    void SetComponentProps(platform::TComponent& component);
    // Where component references are named and looked up: this component when
    // set, else the storage's owner, else the component's own owner.
    void SetLookupRoot(platform::TComponent* root) { lookupRoot_ = root; }

    void AssignValue(const TrsKeyValue& value);
    void AssignValueTo(TrsKeyValue& value) const;
    bool EqualValue(const TrsKeyValue& value) const;
    void Clear();

private:
    TrsKeyValue& Value() const;
    [[noreturn]] void ReadError(const char* typeWord) const;
    void Store(std::uint16_t type, std::uint64_t bits, std::string bytes = {});
    platform::TComponent* LookupRoot(const platform::TObject& object) const;
    template <class Write> void StoreObject(Write write);
    template <class Read> void RestoreObject(const platform::TObject& object, Read read);

    TrsStorage* storage_ = nullptr;
    TrsKeyItem* item_ = nullptr;
    platform::TComponent* lookupRoot_ = nullptr;
};

// Compares two values as EqualValue does.
bool EqualKeyValues(const TrsKeyValue& a, const TrsKeyValue& b);

} // namespace storage
