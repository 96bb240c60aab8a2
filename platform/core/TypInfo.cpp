/*
 * Resolves published properties by name along an object's class chain and reads or writes them
 * through the property's Get and Set functions, with each typed accessor checking kind,
 * writability and ordinal range first. GetPropInfo is the entry point of every accessor and throws
 * EPropertyError for an unknown name. Sets travel as 64-bit masks, converted to and from "[a,b]"
 * text by SetToString and StringToSet. GetPropAsText and SetPropFromText map every kind to and
 * from text, and resolve component references by name through the object's owner.
 */
#include "platform/core/TypInfo.h"

#include "platform/core/Classes.h"
#include "platform/core/StringList.h"

namespace platform {

const TPropInfo* TClassInfo::FindProperty(std::string_view name) const {
    // Walks from this class up through Parent, so a property redeclared in a subclass is found
    // before the parent's property of the same name.
    for (const TClassInfo* c = this; c; c = c->Parent)
        for (const TPropInfo& p : c->Properties)
            if (SameText(p.Name, name))
                return &p;
    return nullptr;
}

std::vector<const TPropInfo*> TClassInfo::AllProperties() const {
    std::vector<const TClassInfo*> chain;
    // Inserting at the front reverses the walk, so the root class comes first in chain and its
    // properties lead the result.
    for (const TClassInfo* c = this; c; c = c->Parent)
        chain.insert(chain.begin(), c);
    std::vector<const TPropInfo*> out;
    for (const TClassInfo* c : chain)
        for (const TPropInfo& p : c->Properties)
            out.push_back(&p);
    return out;
}

bool TClassInfo::InheritsFrom(const TClassInfo& other) const {
    for (const TClassInfo* c = this; c; c = c->Parent)
        if (c == &other)
            return true;
    return false;
}

const std::vector<std::string>& BooleanNames() {
    static const std::vector<std::string> names{"False", "True"};
    return names;
}

namespace {

[[noreturn]] void KindMismatch(const TObject& object, const TPropInfo& info, const char* wanted) {
    throw EPropertyError("Property " + object.ClassName() + "." + info.Name + " is not " + wanted);
}

bool IsOrdinal(TPropKind kind) {
    return kind == TPropKind::Integer || kind == TPropKind::Int64 || kind == TPropKind::Enumeration ||
           kind == TPropKind::Set;
}

void CheckWritable(const TObject& object, const TPropInfo& info) {
    if (info.IsReadOnly())
        throw EPropertyError("Property " + object.ClassName() + "." + info.Name + " is read-only");
}

void CheckOrdinalRange(const TPropInfo& info, std::int64_t value) {
    bool ok = true;
    switch (info.Kind) {
    case TPropKind::Integer:
        // Integer holds 32 bits; Int64 falls to default and is never range-checked here.
        ok = value >= INT32_MIN && value <= INT32_MAX;
        break;
    case TPropKind::Enumeration:
        ok = value >= 0 && value < static_cast<std::int64_t>(info.EnumNames.size());
        break;
    case TPropKind::Set:
        // With n names only bits 0..n-1 may be set: for 3 names, mask 5 (101) shifts to 0 and
        // passes, while mask 8 shifts to 1 and fails. From 64 names on every mask fits, and that
        // test also avoids a shift by 64 or more.
        ok = info.EnumNames.size() >= 64 || (value >= 0 && (value >> info.EnumNames.size()) == 0);
        break;
    default:
        break;
    }
    if (!ok)
        throw EConvertError("Value " + std::to_string(value) + " is out of range for property " + info.Name);
}

// Where a component named in a property's text is looked for: the object's
// owner first (siblings), then the object's own components.
TComponent* FindComponentFor(const TObject& object, std::string_view name) {
    // An object that is not a component cannot reach other components, so no lookup happens.
    auto* component = dynamic_cast<const TComponent*>(&object);
    if (!component)
        return nullptr;
    if (TComponent* owner = component->GetOwner()) {
        // Example: for a button owned by a form, "Form1" matches the owner itself and "Edit1" a
        // sibling owned by the form; only after both fail are the button's own components
        // searched.
        if (SameText(owner->GetName(), name))
            return owner;
        if (TComponent* found = owner->FindComponent(name))
            return found;
    }
    return component->FindComponent(name);
}

} // namespace

const TPropInfo* FindPropInfo(const TObject& object, std::string_view name) {
    return object.ClassType().FindProperty(name);
}

const TPropInfo& GetPropInfo(const TObject& object, std::string_view name) {
    if (const TPropInfo* info = FindPropInfo(object, name))
        return *info;
    throw EPropertyError("Property " + object.ClassName() + "." + std::string(name) + " does not exist");
}

bool IsPublishedProp(const TObject& object, std::string_view name) {
    return FindPropInfo(object, name) != nullptr;
}

std::int64_t GetOrdProp(const TObject& object, std::string_view name) {
    const TPropInfo& info = GetPropInfo(object, name);
    if (!IsOrdinal(info.Kind))
        KindMismatch(object, info, "ordinal");
    // The getter of every ordinal kind built by Published yields an int64, so this get matches for
    // those properties.
    return std::get<std::int64_t>(info.Get(object));
}

void SetOrdProp(TObject& object, std::string_view name, std::int64_t value) {
    const TPropInfo& info = GetPropInfo(object, name);
    if (!IsOrdinal(info.Kind))
        KindMismatch(object, info, "ordinal");
    // Order matters: kind, then read-only, then range, so the setter never sees a value outside
    // the property's range.
    CheckWritable(object, info);
    CheckOrdinalRange(info, value);
    info.Set(object, TPropValue(value));
}

long double GetFloatProp(const TObject& object, std::string_view name) {
    const TPropInfo& info = GetPropInfo(object, name);
    if (info.Kind != TPropKind::Float)
        KindMismatch(object, info, "a float");
    return std::get<long double>(info.Get(object));
}

void SetFloatProp(TObject& object, std::string_view name, long double value) {
    const TPropInfo& info = GetPropInfo(object, name);
    if (info.Kind != TPropKind::Float)
        KindMismatch(object, info, "a float");
    CheckWritable(object, info);
    info.Set(object, TPropValue(value));
}

std::string GetStrProp(const TObject& object, std::string_view name) {
    const TPropInfo& info = GetPropInfo(object, name);
    if (info.Kind != TPropKind::String)
        KindMismatch(object, info, "a string");
    return std::get<std::string>(info.Get(object));
}

void SetStrProp(TObject& object, std::string_view name, const std::string& value) {
    const TPropInfo& info = GetPropInfo(object, name);
    if (info.Kind != TPropKind::String)
        KindMismatch(object, info, "a string");
    CheckWritable(object, info);
    info.Set(object, TPropValue(value));
}

TObject* GetObjectProp(const TObject& object, std::string_view name) {
    const TPropInfo& info = GetPropInfo(object, name);
    if (info.Kind != TPropKind::Class && info.Kind != TPropKind::StringList)
        KindMismatch(object, info, "an object");
    return std::get<TObject*>(info.Get(object));
}

void SetObjectProp(TObject& object, std::string_view name, TObject* value) {
    const TPropInfo& info = GetPropInfo(object, name);
    if (info.Kind != TPropKind::Class && info.Kind != TPropKind::StringList)
        KindMismatch(object, info, "an object");
    CheckWritable(object, info);
    // A null value is allowed and clears the reference; a non-null object must inherit from the
    // declared class when one is given.
    if (value && info.ClassType && !value->InheritsFrom(info.ClassType()))
        throw EPropertyError("Property " + info.Name + " cannot hold a " + value->ClassName());
    info.Set(object, TPropValue(value));
}

TStrings* GetStringsProp(const TObject& object, std::string_view name) {
    const TPropInfo& info = GetPropInfo(object, name);
    if (info.Kind != TPropKind::StringList)
        KindMismatch(object, info, "a string list");
    // Null when the held object is itself null or is not a TStrings.
    return dynamic_cast<TStrings*>(std::get<TObject*>(info.Get(object)));
}

int GetEnumValue(const TPropInfo& info, std::string_view name) {
    // A linear, ASCII case-insensitive scan in which the first matching name wins, so "true" gives
    // 1 for BooleanNames.
    for (size_t i = 0; i < info.EnumNames.size(); ++i)
        if (SameText(info.EnumNames[i], name))
            return static_cast<int>(i);
    return -1;
}

std::string GetEnumName(const TPropInfo& info, std::int64_t value) {
    if (value < 0 || value >= static_cast<std::int64_t>(info.EnumNames.size()))
        return {};
    return info.EnumNames[static_cast<size_t>(value)];
}

std::string SetToString(const TPropInfo& info, std::int64_t mask, bool brackets) {
    std::string out;
    // Bits at or above the number of names, or above 63, are dropped. Example: names a,b,c and
    // mask 5 give "[a,c]"; mask 0 gives "[]".
    for (size_t i = 0; i < info.EnumNames.size() && i < 64; ++i) {
        if (!(static_cast<std::uint64_t>(mask) >> i & 1u))
            continue;
        if (!out.empty())
            out += ',';
        out += info.EnumNames[i];
    }
    return brackets ? "[" + out + "]" : out;
}

std::int64_t StringToSet(const TPropInfo& info, std::string_view text) {
    std::string_view s = text;
    if (!s.empty() && s.front() == '[')
        s.remove_prefix(1);
    if (!s.empty() && s.back() == ']')
        s.remove_suffix(1);
    std::uint64_t mask = 0;
    // Names are split at each comma without trimming, so "a, c" fails on " c". An empty text or
    // "[]" gives the mask 0, and a trailing comma as in "a," ends the loop without error.
    while (!s.empty()) {
        size_t comma = s.find(',');
        std::string_view name = s.substr(0, comma);
        int value = GetEnumValue(info, name);
        if (value < 0 || value >= 64)
            throw EConvertError("Invalid property element: " + std::string(name));
        // Example: "[a,c]" over the names a,b,c sets bits 0 and 2, giving 5.
        mask |= std::uint64_t{1} << value;
        if (comma == std::string_view::npos)
            break;
        s.remove_prefix(comma + 1);
    }
    return static_cast<std::int64_t>(mask);
}

std::string GetSetProp(const TObject& object, std::string_view name) {
    const TPropInfo& info = GetPropInfo(object, name);
    if (info.Kind != TPropKind::Set)
        KindMismatch(object, info, "a set");
    return SetToString(info, std::get<std::int64_t>(info.Get(object)));
}

void SetSetProp(TObject& object, std::string_view name, std::string_view text) {
    const TPropInfo& info = GetPropInfo(object, name);
    if (info.Kind != TPropKind::Set)
        KindMismatch(object, info, "a set");
    CheckWritable(object, info);
    info.Set(object, TPropValue(StringToSet(info, text)));
}

std::string GetPropAsText(const TObject& object, std::string_view name) {
    const TPropInfo& info = GetPropInfo(object, name);
    TPropValue v = info.Get(object);
    switch (info.Kind) {
    case TPropKind::Integer:
    case TPropKind::Int64:
        return std::to_string(std::get<std::int64_t>(v));
    case TPropKind::Float:
        return FloatToStr(std::get<long double>(v));
    case TPropKind::String:
        return std::get<std::string>(v);
    case TPropKind::Enumeration:
        return GetEnumName(info, std::get<std::int64_t>(v));
    case TPropKind::Set:
        return SetToString(info, std::get<std::int64_t>(v));
    case TPropKind::Class: {
        TObject* o = std::get<TObject*>(v);
        if (!o)
            return {};
        // A non-component object has no name to write and is reported as a kind mismatch;
        // KindMismatch never returns, so this case does not fall through to StringList.
        if (auto* c = dynamic_cast<TComponent*>(o))
            return c->GetName();
        KindMismatch(object, info, "a component reference");
    }
    case TPropKind::StringList: {
        auto* list = dynamic_cast<TStrings*>(std::get<TObject*>(v));
        return list ? list->GetText() : std::string();
    }
    }
    return {};
}

void SetPropFromText(TObject& object, std::string_view name, std::string_view text) {
    const TPropInfo& info = GetPropInfo(object, name);
    // Read-only properties are rejected before the text is parsed, so a bad text on a read-only
    // property reports read-only rather than a conversion error.
    CheckWritable(object, info);
    switch (info.Kind) {
    case TPropKind::Integer:
    case TPropKind::Int64: {
        std::int64_t v = StrToInt64(text);
        // StrToInt64 accepts any 64-bit value; the range check then rejects, for example,
        // "3000000000" on an Integer property.
        CheckOrdinalRange(info, v);
        info.Set(object, TPropValue(v));
        return;
    }
    case TPropKind::Float:
        info.Set(object, TPropValue(StrToFloat(text)));
        return;
    case TPropKind::String:
        info.Set(object, TPropValue(std::string(text)));
        return;
    case TPropKind::Enumeration: {
        // GetEnumValue only returns indexes of existing names, so no range check is needed; an
        // unknown name throws here.
        int v = GetEnumValue(info, text);
        if (v < 0)
            throw EConvertError("Invalid property value: " + std::string(text));
        info.Set(object, TPropValue(std::int64_t{v}));
        return;
    }
    case TPropKind::Set:
        info.Set(object, TPropValue(StringToSet(info, text)));
        return;
    case TPropKind::Class: {
        // An empty text clears the reference. A name goes through SetObjectProp, so the declared
        // class and writability are checked there as well.
        if (text.empty()) {
            SetObjectProp(object, name, nullptr);
            return;
        }
        TComponent* found = FindComponentFor(object, text);
        if (!found)
            throw EConvertError("Invalid property value: no component named " + std::string(text));
        SetObjectProp(object, name, found);
        return;
    }
    case TPropKind::StringList: {
        // The text is split into a local list that lives only until Set returns; a setter built by
        // Published::StringList hands it to AssignStringsProp as the source for the object's own
        // list.
        TStringList lines;
        lines.SetText(text);
        info.Set(object, TPropValue(static_cast<TObject*>(&lines)));
        return;
    }
    }
}

} // namespace platform
