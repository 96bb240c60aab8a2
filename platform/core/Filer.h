#pragma once
// Object streaming: a persistent object's or a component's published
// properties as a binary stream, and back.
//
// A property list is a run of entries, each the property's name (one length
// byte and the characters) and a typed value, closed by the end-of-list marker
// (a name of length 0). Sub-objects (a control's font) nest their own list,
// collections one list per item, and components held by a property are written
// by name and found again by name.
//
// Reading parses the whole stream before anything is set, so a stream that is
// cut short or lies about its lengths is refused (EReadError) and the object is
// left as it was. A property the object does not have, a value of the wrong
// kind, or one the property's setter refuses is skipped and told to OnSkip;
// the rest is still read.

#include "platform/core/Classes.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

class TStream;
class TCollection;

enum class TValueType : std::uint8_t {
    vaInt = 1,        // 64-bit signed: integer, Int64
    vaFloat = 2,      // 80-bit extended
    vaString = 3,     // 32-bit length and bytes
    vaIdent = 4,      // an enumeration value by name
    vaSet = 5,        // 32-bit count and member names
    vaNil = 6,        // no object
    vaReference = 7,  // a component by name ("Owner.Name" when it lies under another owner)
    vaObject = 8,     // a nested property list
    vaCollection = 9, // 32-bit count and one property list per item
    vaStrings = 10,   // 32-bit count and lines
};

struct TFilerProperty;
using TFilerList = std::vector<TFilerProperty>;

struct TFilerValue {
    TValueType Type = TValueType::vaNil;
    std::int64_t Int = 0;
    long double Float = 0;
    std::string Text;               // vaString, vaIdent, vaReference
    std::vector<std::string> Names; // vaSet members, vaStrings lines
    std::vector<TFilerList> Lists;  // vaObject: one; vaCollection: one per item
};

struct TFilerProperty {
    std::string Name;
    TFilerValue Value;
};

// Nesting deeper than this is refused both ways (a stream cannot make the
// reader recurse without end).
inline constexpr int kMaxFilerDepth = 32;

// The name a component reference is written as, relative to root.
std::string ComponentReferenceName(const TComponent& component, const TComponent* root);
// The component such a name stands for: root itself, one of root's components,
// or "Form.Name" under root, root's owner or one of its components. Null when none.
TComponent* FindReferencedComponent(std::string_view name, const TComponent* root);

class TWriter {
public:
    // References are named relative to root (may be null).
    explicit TWriter(TStream& stream, const TComponent* root = nullptr);

    // The object's published properties and the end-of-list marker. Read-only
    // values are left out (they could not be read back), except sub-objects
    // and string lists, which are filled in place.
    void WriteProperties(const TPersistent& object);
    // A stream of its own: a signature and the object's property list.
    void WritePersistent(const TPersistent& object);
    // A stream of its own: a signature, the class name, the component's name
    // and its property list (Name is not repeated there).
    void WriteComponent(const TComponent& component);

    void WriteListEnd();

private:
    void WriteList(const TPersistent& object, bool skipName, int depth);
    void WriteEntry(const std::string& name, TValueType type);
    void WriteShortString(const std::string& text);
    void WriteLongString(const std::string& text);
    void WriteCount(std::size_t count);
    void WriteByte(std::uint8_t value);

    TStream& stream_;
    const TComponent* root_;
};

class TReader {
public:
    // References are looked up under root (may be null: then none is found).
    explicit TReader(TStream& stream, TComponent* root = nullptr);

    // A property list up to its end-of-list marker, parsed whole, then set.
    void ReadProperties(TPersistent& object);
    // The forms TWriter::WritePersistent and WriteComponent write. The class
    // in a component stream must be the component's class or one it derives
    // from; a component without a name takes the one in the stream. Both
    // refuse bytes after the end of the object.
    void ReadPersistent(TPersistent& object);
    void ReadComponent(TComponent& component);

    // Parsing only: EReadError on a stream cut short or lying.
    TFilerList ReadList(int depth = 0);
    // Sets the parsed values; what cannot be set is skipped and told.
    void Apply(TPersistent& object, const TFilerList& list);

    // Told once per skipped property, with the reason.
    std::function<void(const std::string& message)> OnSkip;
    const std::vector<std::string>& Skipped() const { return skipped_; }

private:
    void ApplyValue(TPersistent& object, const TPropInfo& info, const TFilerValue& value);
    void ApplyObject(TObject* held, const TPropInfo& info, const TFilerValue& value);
    void Skip(const TObject& object, const std::string& property, const std::string& reason);
    void ReadSignature(const char* signature);
    void CheckEnd();
    TFilerValue ReadValue(int depth);
    std::string ReadShortString();
    std::string ReadLongString();
    std::uint32_t ReadCount(std::int64_t smallestItem);
    std::uint8_t ReadByte();
    [[noreturn]] void Fail(const std::string& what);

    TStream& stream_;
    TComponent* root_;
    std::vector<std::string> skipped_;
};

} // namespace platform
