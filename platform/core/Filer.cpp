/*
 * Writes an object's published properties to a binary stream and reads them back. TWriter walks
 * the class's properties and writes each as a name, a type byte and a payload. Every list ends
 * with an empty name, and nested objects and collection items are written as inner lists.
 * ReadPersistent and ReadComponent check the signature, parse the whole stream into a TFilerList
 * tree and reject trailing bytes before any property is set, so a damaged stream throws EReadError
 * first. While values are applied, a property that cannot be set is recorded through Skip.
 * Component references travel as names resolved against a root.
 */
#include "platform/core/Filer.h"

#include "platform/core/Collections.h"
#include "platform/core/Streams.h"
#include "platform/core/StringList.h"

#include <cstring>
#include <limits>

namespace platform {

namespace {

// ReadSignature compares exactly kSignatureSize bytes, so only the four letters are written, never
// the terminating zero.
constexpr char kPersistentSignature[] = "TSP1";
constexpr char kComponentSignature[] = "TSC1";
constexpr std::size_t kSignatureSize = 4;
constexpr std::size_t kFloatSize = 10; // the x87 extended format: 64-bit mantissa, 16-bit sign and exponent

// The writer copies only the first kFloatSize bytes of a long double, and the reader zero-fills
// the rest. A long double with another mantissa width therefore stops the build.
static_assert(std::numeric_limits<long double>::digits == 64 && sizeof(long double) >= kFloatSize,
              "object streams keep floats in the 80-bit extended format");

// Names what a stream value held, for the property error messages.
const char* TypeWord(TValueType type) {
    switch (type) {
    case TValueType::vaInt:
        return "an integer";
    case TValueType::vaFloat:
        return "a float";
    case TValueType::vaString:
        return "a string";
    case TValueType::vaIdent:
        return "an enumeration value";
    case TValueType::vaSet:
        return "a set";
    case TValueType::vaNil:
        return "no object";
    case TValueType::vaReference:
        return "a component reference";
    case TValueType::vaObject:
        return "an object";
    case TValueType::vaCollection:
        return "a collection";
    case TValueType::vaStrings:
        return "a string list";
    }
    return "an unknown value";
}

bool IsComponent(const TObject* object) {
    return dynamic_cast<const TComponent*>(object) != nullptr;
}

// Bit i of the mask selects EnumNames[i]; with names {a, b, c}, mask 5 (bits 0 and 2) gives {a,
// c}. Bits above the name list or above 63 yield no name.
std::vector<std::string> SetMemberNames(const TPropInfo& info, std::int64_t mask) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < info.EnumNames.size() && i < 64; ++i)
        if (static_cast<std::uint64_t>(mask) >> i & 1u)
            names.push_back(info.EnumNames[i]);
    return names;
}

// A null list yields no lines, so a string list property holding no object is written with a count
// of zero.
std::vector<std::string> Lines(const TStrings* list) {
    std::vector<std::string> lines;
    if (list)
        for (int i = 0; i < list->Count(); ++i)
            lines.push_back(list->Get(i));
    return lines;
}

} // namespace

// ---- references --------------------------------------------------------------

std::string ComponentReferenceName(const TComponent& component, const TComponent* root) {
    // An unnamed component gives an empty name, which the writer then skips. Otherwise the result
    // is qualified by at most one owner: Button1 owned by an unnamed owner or by the root stays
    // "Button1", while under a named Frame2 that is not the root it becomes "Frame2.Button1".
    const std::string& name = component.GetName();
    if (name.empty())
        return {};
    const TComponent* owner = component.GetOwner();
    if (&component == root || owner == root || !owner || owner->GetName().empty())
        return name;
    return owner->GetName() + "." + name;
}

namespace {
// root itself or one of its components, by name.
TComponent* FindAt(const TComponent* base, std::string_view name) {
    // base's own name is matched without ASCII case, then its owned components are searched.
    if (!base)
        return nullptr;
    if (SameText(base->GetName(), name))
        return const_cast<TComponent*>(base);
    return base->FindComponent(name);
}
} // namespace

TComponent* FindReferencedComponent(std::string_view name, const TComponent* root) {
    if (name.empty() || !root)
        return nullptr;
    // Only the first dot splits the name. For "Frame2.Button1", Frame2 is sought in the root, then
    // among the root's owner's components, and Button1 is then looked up in Frame2. For "a.b.c"
    // the second lookup is for "b.c".
    const std::size_t dot = name.find('.');
    if (dot == std::string_view::npos)
        return FindAt(root, name);
    const std::string_view first = name.substr(0, dot);
    TComponent* base = FindAt(root, first);
    if (!base)
        base = FindAt(root->GetOwner(), first);
    return base ? base->FindComponent(name.substr(dot + 1)) : nullptr;
}

// ---- writer ----------------------------------------------------------------------

TWriter::TWriter(TStream& stream, const TComponent* root) : stream_(stream), root_(root) {}

void TWriter::WriteByte(std::uint8_t value) {
    stream_.WriteBuffer(&value, 1);
}

// A length byte then the raw bytes, so at most 255 bytes. A zero length reads back as an empty
// string, which ends a property list.
void TWriter::WriteShortString(const std::string& text) {
    if (text.size() > 255)
        throw EWriteError("Name too long for an object stream: " + text.substr(0, 40) + "...");
    WriteByte(static_cast<std::uint8_t>(text.size()));
    stream_.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

// Four bytes, least significant first.
void TWriter::WriteCount(std::size_t count) {
    if (count > UINT32_MAX)
        throw EWriteError("Too many items for an object stream");
    const std::uint32_t n = static_cast<std::uint32_t>(count);
    const std::uint8_t bytes[4] = {std::uint8_t(n), std::uint8_t(n >> 8), std::uint8_t(n >> 16),
                                   std::uint8_t(n >> 24)};
    stream_.WriteBuffer(bytes, 4);
}

// A four-byte count then the raw bytes, with no terminator.
void TWriter::WriteLongString(const std::string& text) {
    WriteCount(text.size());
    stream_.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
}

void TWriter::WriteEntry(const std::string& name, TValueType type) {
    WriteShortString(name);
    WriteByte(static_cast<std::uint8_t>(type));
}

// The zero byte reads back as a property name of length 0, which is how ReadList stops.
void TWriter::WriteListEnd() {
    WriteByte(0);
}

// Writes no signature, pairing with ReadProperties, so more data may follow in the same stream.
void TWriter::WriteProperties(const TPersistent& object) {
    WriteList(object, false, 0);
}

void TWriter::WritePersistent(const TPersistent& object) {
    stream_.WriteBuffer(kPersistentSignature, kSignatureSize);
    WriteList(object, false, 0);
}

void TWriter::WriteComponent(const TComponent& component) {
    stream_.WriteBuffer(kComponentSignature, kSignatureSize);
    WriteShortString(component.ClassName());
    WriteShortString(component.GetName());
    // The Name property is left out of the list because the header already holds the name.
    WriteList(component, true, 0);
}

void TWriter::WriteList(const TPersistent& object, bool skipName, int depth) {
    // Each nested object or collection item adds one level, so deep or cyclic object graphs end
    // with EWriteError instead of unbounded recursion.
    if (depth > kMaxFilerDepth)
        throw EWriteError("Objects nested too deeply to be streamed (" + object.ClassName() + ")");
    for (const TPropInfo* info : object.ClassType().AllProperties()) {
        // Only the outermost component's Name is skipped; nested calls pass false.
        if (skipName && IsComponent(&object) && SameText(info->Name, "Name"))
            continue;
        const TPropValue value = info->Get(object);
        switch (info->Kind) {
        case TPropKind::Integer:
        case TPropKind::Int64: {
            if (info->IsReadOnly())
                break;
            const std::int64_t v = std::get<std::int64_t>(value);
            WriteEntry(info->Name, TValueType::vaInt);
            // Eight bytes of two's complement, least significant first, for Integer and Int64
            // alike; -1 becomes eight 0xFF bytes.
            const std::uint64_t u = static_cast<std::uint64_t>(v);
            std::uint8_t bytes[8];
            for (int i = 0; i < 8; ++i)
                bytes[i] = static_cast<std::uint8_t>(u >> (8 * i));
            stream_.WriteBuffer(bytes, 8);
            break;
        }
        case TPropKind::Float: {
            if (info->IsReadOnly())
                break;
            const long double v = std::get<long double>(value);
            WriteEntry(info->Name, TValueType::vaFloat);
            char bytes[sizeof(long double)];
            std::memcpy(bytes, &v, sizeof v);
            stream_.WriteBuffer(bytes, kFloatSize);
            break;
        }
        case TPropKind::String:
            if (info->IsReadOnly())
                break;
            WriteEntry(info->Name, TValueType::vaString);
            WriteLongString(std::get<std::string>(value));
            break;
        case TPropKind::Enumeration: {
            // An ordinal with no name gives an empty string, and the property is then not written.
            const std::string name = GetEnumName(*info, std::get<std::int64_t>(value));
            if (info->IsReadOnly() || name.empty())
                break;
            WriteEntry(info->Name, TValueType::vaIdent);
            WriteShortString(name);
            break;
        }
        case TPropKind::Set: {
            if (info->IsReadOnly())
                break;
            const std::vector<std::string> names = SetMemberNames(*info, std::get<std::int64_t>(value));
            WriteEntry(info->Name, TValueType::vaSet);
            WriteCount(names.size());
            for (const std::string& n : names)
                WriteShortString(n);
            break;
        }
        case TPropKind::StringList:
        case TPropKind::Class: {
            TObject* held = std::get<TObject*>(value);
            // Any held TStrings, and a StringList property even when it holds nothing, is written
            // as lines. This branch does not check IsReadOnly.
            if (auto* list = dynamic_cast<TStrings*>(held); list || info->Kind == TPropKind::StringList) {
                const std::vector<std::string> lines = Lines(list);
                WriteEntry(info->Name, TValueType::vaStrings);
                WriteCount(lines.size());
                for (const std::string& line : lines)
                    WriteLongString(line);
            } else if (!held) {
                // A null object is written as vaNil only when the property can be set.
                if (!info->IsReadOnly())
                    WriteEntry(info->Name, TValueType::vaNil);
            } else if (auto* component = dynamic_cast<const TComponent*>(held)) {
                // A held component is never written inline, only as a reference name.
                const std::string reference = ComponentReferenceName(*component, root_);
                if (info->IsReadOnly() || reference.empty())
                    break; // an unnamed component could not be found again
                WriteEntry(info->Name, TValueType::vaReference);
                WriteLongString(reference);
            } else if (auto* collection = dynamic_cast<const TCollection*>(held)) {
                WriteEntry(info->Name, TValueType::vaCollection);
                WriteCount(static_cast<std::size_t>(collection->Count()));
                for (int i = 0; i < collection->Count(); ++i)
                    WriteList(*collection->Items(i), false, depth + 1);
            } else if (auto* persistent = dynamic_cast<const TPersistent*>(held)) {
                WriteEntry(info->Name, TValueType::vaObject);
                WriteList(*persistent, false, depth + 1);
            }
            break;
        }
        }
    }
    WriteListEnd();
}

// ---- reader: parsing ---------------------------------------------------------------

TReader::TReader(TStream& stream, TComponent* root) : stream_(stream), root_(root) {}

void TReader::Fail(const std::string& what) {
    throw EReadError("Object stream is damaged: " + what + " at byte " +
                     std::to_string(stream_.GetPosition()));
}

std::uint8_t TReader::ReadByte() {
    std::uint8_t b = 0;
    if (stream_.Read(&b, 1) != 1)
        Fail("it ends early");
    return b;
}

// Example: a count of 1000 lines at 4 bytes each needs 4000 bytes. With 100 bytes remaining, the
// count is refused before any line is read. The product cannot overflow int64, since n is below
// 2^32.
std::uint32_t TReader::ReadCount(std::int64_t smallestItem) {
    std::uint8_t bytes[4];
    if (stream_.Read(bytes, 4) != 4)
        Fail("it ends early");
    const std::uint32_t n = std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
                            std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    // Every item takes at least smallestItem bytes: a count the rest of the
    // stream cannot hold is a lie, refused before anything is reserved.
    if (static_cast<std::int64_t>(n) * smallestItem > stream_.Remaining())
        Fail("a length of " + std::to_string(n) + " runs past its end");
    return n;
}

std::string TReader::ReadShortString() {
    const std::uint8_t n = ReadByte();
    std::string text(n, '\0');
    if (n && stream_.Read(text.data(), n) != n)
        Fail("it ends early");
    return text;
}

std::string TReader::ReadLongString() {
    // The length is checked against the remaining bytes before the string is allocated.
    const std::uint32_t n = ReadCount(1);
    std::string text(n, '\0');
    if (n)
        stream_.ReadBuffer(text.data(), n);
    return text;
}

// Reads the type byte and then its payload. Nested objects and collection items recurse through
// ReadList with depth + 1.
TFilerValue TReader::ReadValue(int depth) {
    TFilerValue v;
    const std::uint8_t type = ReadByte();
    v.Type = static_cast<TValueType>(type);
    switch (v.Type) {
    case TValueType::vaInt: {
        std::uint8_t bytes[8];
        if (stream_.Read(bytes, 8) != 8)
            Fail("it ends early");
        std::uint64_t u = 0;
        // Rebuilds the value from the highest byte down, undoing the writer's little-endian order.
        for (int i = 7; i >= 0; --i)
            u = u << 8 | bytes[i];
        v.Int = static_cast<std::int64_t>(u);
        return v;
    }
    case TValueType::vaFloat: {
        // Zeroed first, so the bytes past kFloatSize are zero in the result.
        char bytes[sizeof(long double)] = {};
        if (stream_.Read(bytes, kFloatSize) != static_cast<std::int64_t>(kFloatSize))
            Fail("it ends early");
        std::memcpy(&v.Float, bytes, sizeof v.Float);
        return v;
    }
    case TValueType::vaString:
    case TValueType::vaReference:
        v.Text = ReadLongString();
        return v;
    case TValueType::vaIdent:
        v.Text = ReadShortString();
        return v;
    case TValueType::vaSet: {
        const std::uint32_t n = ReadCount(1);
        for (std::uint32_t i = 0; i < n; ++i)
            v.Names.push_back(ReadShortString());
        return v;
    }
    case TValueType::vaStrings: {
        // Each line carries a four-byte length, so every line takes at least 4 bytes; set names
        // and list items take at least 1.
        const std::uint32_t n = ReadCount(4);
        for (std::uint32_t i = 0; i < n; ++i)
            v.Names.push_back(ReadLongString());
        return v;
    }
    case TValueType::vaNil:
        return v;
    case TValueType::vaObject:
        v.Lists.push_back(ReadList(depth + 1));
        return v;
    case TValueType::vaCollection: {
        const std::uint32_t n = ReadCount(1);
        for (std::uint32_t i = 0; i < n; ++i)
            v.Lists.push_back(ReadList(depth + 1));
        return v;
    }
    }
    // Reached for any type byte outside the known values.
    Fail("unknown value type " + std::to_string(type));
}

TFilerList TReader::ReadList(int depth) {
    // Matches the writer's limit, so a stream built to nest without end stops with EReadError.
    if (depth > kMaxFilerDepth)
        Fail("objects nested too deeply");
    TFilerList list;
    for (;;) {
        std::string name = ReadShortString();
        if (name.empty())
            return list;
        list.push_back({std::move(name), ReadValue(depth)});
    }
}

void TReader::ReadSignature(const char* signature) {
    char bytes[kSignatureSize];
    if (stream_.Read(bytes, kSignatureSize) != static_cast<std::int64_t>(kSignatureSize) ||
        std::memcmp(bytes, signature, kSignatureSize) != 0)
        Fail("it is not an object stream of this kind");
}

// ---- reader: setting ---------------------------------------------------------------

void TReader::ReadProperties(TPersistent& object) {
    // No signature or trailing-byte check, so further data may follow in the stream.
    const TFilerList list = ReadList();
    Apply(object, list);
}

void TReader::CheckEnd() {
    if (stream_.Remaining() != 0)
        Fail("bytes follow the end of the object");
}

void TReader::ReadPersistent(TPersistent& object) {
    ReadSignature(kPersistentSignature);
    // The whole list is parsed and the end checked before Apply, so a damaged stream leaves the
    // object unchanged.
    const TFilerList list = ReadList();
    CheckEnd();
    Apply(object, list);
}

void TReader::ReadComponent(TComponent& component) {
    ReadSignature(kComponentSignature);
    const std::string className = ReadShortString();
    const std::string name = ReadShortString();
    bool fits = false;
    // The stream's class must be the component's class or one of its ancestors. A stream written
    // for TComponent can be read into a subclass, but not the other way round.
    for (const TClassInfo* c = &component.ClassType(); c && !fits; c = c->Parent)
        fits = c->Name == className;
    if (!fits)
        Fail("it holds a " + className + ", not a " + component.ClassName());
    const TFilerList list = ReadList();
    CheckEnd();
    // Set before Apply so that references in the list resolve against the owner, or against the
    // component itself when it has none.
    if (!root_)
        root_ = component.GetOwner() ? component.GetOwner() : &component;
    // The stream's name is used only for an unnamed component. An invalid or duplicate name is
    // recorded as skipped, not thrown.
    if (component.GetName().empty() && !name.empty()) {
        try {
            component.SetName(name);
        } catch (const Exception& e) {
            Skip(component, "Name", e.what());
        }
    }
    Apply(component, list);
}

void TReader::Skip(const TObject& object, const std::string& property, const std::string& reason) {
    // The message takes the form "TButton.Caption not read: reason". It goes to OnSkip when one is
    // set and is always kept in skipped_.
    std::string message = object.ClassName() + "." + property + " not read: " + reason;
    if (OnSkip)
        OnSkip(message);
    skipped_.push_back(std::move(message));
}

// An unknown property or one whose setter throws an Exception is recorded and the loop goes on, so
// one bad value does not stop the rest.
void TReader::Apply(TPersistent& object, const TFilerList& list) {
    for (const TFilerProperty& p : list) {
        const TPropInfo* info = FindPropInfo(object, p.Name);
        if (!info) {
            Skip(object, p.Name, "the class has no such property");
            continue;
        }
        try {
            ApplyValue(object, *info, p.Value);
        } catch (const Exception& e) {
            Skip(object, info->Name, e.what());
        }
    }
}

namespace {
[[noreturn]] void WrongKind(const TPropInfo& info, const TFilerValue& value, const char* wanted) {
    throw EPropertyError(std::string("the stream holds ") + TypeWord(value.Type) + " for " + wanted + " " +
                         info.Name);
}
} // namespace

void TReader::ApplyValue(TPersistent& object, const TPropInfo& info, const TFilerValue& value) {
    switch (info.Kind) {
    case TPropKind::Integer:
    case TPropKind::Int64:
        if (value.Type != TValueType::vaInt)
            WrongKind(info, value, "the integer property");
        SetOrdProp(object, info.Name, value.Int);
        return;
    case TPropKind::Float:
        // An integer is accepted for a float property: vaInt 3 sets 3.0.
        if (value.Type == TValueType::vaFloat)
            SetFloatProp(object, info.Name, value.Float);
        else if (value.Type == TValueType::vaInt)
            SetFloatProp(object, info.Name, static_cast<long double>(value.Int));
        else
            WrongKind(info, value, "the float property");
        return;
    case TPropKind::String:
        if (value.Type != TValueType::vaString)
            WrongKind(info, value, "the string property");
        SetStrProp(object, info.Name, value.Text);
        return;
    case TPropKind::Enumeration: {
        if (value.Type != TValueType::vaIdent)
            WrongKind(info, value, "the enumeration property");
        const int ordinal = GetEnumValue(info, value.Text);
        // A negative result means the name is not in the enumeration.
        if (ordinal < 0)
            throw EConvertError("'" + value.Text + "' is not a value of " + info.Name);
        SetOrdProp(object, info.Name, ordinal);
        return;
    }
    case TPropKind::Set: {
        if (value.Type != TValueType::vaSet)
            WrongKind(info, value, "the set property");
        std::uint64_t mask = 0;
        for (const std::string& n : value.Names) {
            const int ordinal = GetEnumValue(info, n);
            // Members must have ordinals 0 to 63. {a, c} with ordinals 0 and 2 builds mask 5.
            if (ordinal < 0 || ordinal >= 64)
                throw EConvertError("'" + n + "' is not a member of " + info.Name);
            mask |= std::uint64_t{1} << ordinal;
        }
        SetOrdProp(object, info.Name, static_cast<std::int64_t>(mask));
        return;
    }
    case TPropKind::StringList:
    case TPropKind::Class:
        break;
    }
    // The current object is fetched so that nested values can be applied into it.
    TObject* held = std::get<TObject*>(info.Get(object));
    if (value.Type == TValueType::vaNil) {
        // vaNil clears a Class property but is refused for a string list.
        if (info.Kind == TPropKind::StringList)
            WrongKind(info, value, "the string list");
        SetObjectProp(object, info.Name, nullptr);
        return;
    }
    if (value.Type == TValueType::vaReference) {
        // The declared class decides when there is one. Otherwise the property must hold nothing
        // or a component now.
        const bool wantsComponent = info.ClassType
                                        ? info.ClassType().InheritsFrom(TComponent::StaticClassInfo())
                                        : held == nullptr || IsComponent(held);
        if (info.Kind != TPropKind::Class || !wantsComponent)
            WrongKind(info, value, "the object property");
        // With no root_ the lookup finds nothing, so every reference fails here.
        TComponent* found = FindReferencedComponent(value.Text, root_);
        if (!found)
            throw EPropertyError("no component named " + value.Text);
        SetObjectProp(object, info.Name, found);
        return;
    }
    if (value.Type == TValueType::vaStrings && info.Kind == TPropKind::StringList) {
        TStringList lines;
        for (const std::string& line : value.Names)
            lines.Add(line);
        // The setter receives a pointer to a local list that lives only during this call.
        info.Set(object, TPropValue(static_cast<TObject*>(&lines)));
        return;
    }
    ApplyObject(held, info, value);
}

void TReader::ApplyObject(TObject* held, const TPropInfo& info, const TFilerValue& value) {
    if (auto* list = dynamic_cast<TStrings*>(held); list && value.Type == TValueType::vaStrings) {
        TStringList lines;
        for (const std::string& line : value.Names)
            lines.Add(line);
        // A held list is filled in place from a temporary copy of the lines.
        AssignStringsProp(list, &lines);
        return;
    }
    auto* collection = dynamic_cast<TCollection*>(held);
    if (collection && value.Type == TValueType::vaCollection) {
        // The guard calls EndUpdate on every exit, including when Add throws, so the bracket
        // always closes and OnChange fires once for the whole reload.
        collection->BeginUpdate();
        struct TEnd {
            TCollection* c;
            ~TEnd() { c->EndUpdate(); }
        } end{collection};
        collection->Clear();
        for (const TFilerList& item : value.Lists)
            Apply(*collection->Add(), item);
        return;
    }
    auto* persistent = dynamic_cast<TPersistent*>(held);
    if (persistent && !collection && !IsComponent(held) && !dynamic_cast<TStrings*>(held) &&
        value.Type == TValueType::vaObject) {
        // ReadValue pushes exactly one list for vaObject, so front() is that object's properties,
        // applied in place.
        Apply(*persistent, value.Lists.front());
        return;
    }
    if (!held)
        throw EPropertyError(std::string("the stream holds ") + TypeWord(value.Type) + " for " + info.Name +
                             ", which holds no object");
    // The error names the class of the object the property holds.
    WrongKind(info, value, ("the " + held->ClassName() + " in").c_str());
}

} // namespace platform
