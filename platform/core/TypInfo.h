#pragma once
// Run-time class information and published properties.
//
// Every class that publishes properties describes itself once with a TClassInfo:
// its name, its parent's class information and its properties. A property is
// found by name without regard to ASCII case, through the class and its parents,
// and read or written through its getter and setter, so a setter's side effects
// (a spin edit clamps its value) happen exactly as when code sets it.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

class TObject;
class TStrings;

enum class TPropKind {
    Integer, // 32-bit
    Int64,
    Float, // long double
    String,
    Enumeration, // ordinal with names; Boolean is the enumeration False, True
    Set,         // bit mask over an enumeration's names (at most 64 members)
    Class,       // an object: a component is written and read by its name
    StringList,  // a TStrings held by the object
};

// A property value in transit. Integer, Int64, Enumeration and Set travel as
// int64 (Set as the bit mask), Float as long double, String as text, Class as
// the object pointer; StringList as the TStrings held by the object.
using TPropValue = std::variant<std::monostate, std::int64_t, long double, std::string, TObject*>;

struct TPropInfo {
    std::string Name;
    TPropKind Kind = TPropKind::Integer;
    // Enumeration and set member names, in ordinal order.
    std::vector<std::string> EnumNames;
    std::function<TPropValue(const TObject&)> Get;
    // Empty for read-only properties.
    std::function<void(TObject&, const TPropValue&)> Set;
    // Class properties: the class an assigned object must have (may be null).
    // A function, so a class can name itself before its information exists.
    const struct TClassInfo& (*ClassType)() = nullptr;

    bool IsReadOnly() const { return !Set; }
};

struct TClassInfo {
    std::string Name;
    const TClassInfo* Parent = nullptr;
    std::vector<TPropInfo> Properties;

    // Own and inherited property of that name (ASCII case folded), or null.
    const TPropInfo* FindProperty(std::string_view name) const;
    // All properties, parents' first.
    std::vector<const TPropInfo*> AllProperties() const;
    bool InheritsFrom(const TClassInfo& other) const;
};

// The names of the Boolean enumeration.
const std::vector<std::string>& BooleanNames();

// Builders for property descriptions over member functions of a class C.
template <class C> struct Published {
    template <class G, class S> static TPropInfo Integer(std::string name, G get, S set) {
        return {
            std::move(name),
            TPropKind::Integer,
            {},
            [get](const TObject& o) { return TPropValue(std::int64_t((static_cast<const C&>(o).*get)())); },
            [set](TObject& o, const TPropValue& v) {
                (static_cast<C&>(o).*set)(static_cast<std::int32_t>(std::get<std::int64_t>(v)));
            }};
    }
    template <class G, class S> static TPropInfo Int64(std::string name, G get, S set) {
        return {
            std::move(name),
            TPropKind::Int64,
            {},
            [get](const TObject& o) { return TPropValue(std::int64_t((static_cast<const C&>(o).*get)())); },
            [set](TObject& o, const TPropValue& v) { (static_cast<C&>(o).*set)(std::get<std::int64_t>(v)); }};
    }
    template <class G, class S> static TPropInfo Float(std::string name, G get, S set) {
        return {
            std::move(name),
            TPropKind::Float,
            {},
            [get](const TObject& o) { return TPropValue((long double)((static_cast<const C&>(o).*get)())); },
            [set](TObject& o, const TPropValue& v) { (static_cast<C&>(o).*set)(std::get<long double>(v)); }};
    }
    template <class G, class S> static TPropInfo String(std::string name, G get, S set) {
        return {
            std::move(name),
            TPropKind::String,
            {},
            [get](const TObject& o) { return TPropValue(std::string((static_cast<const C&>(o).*get)())); },
            [set](TObject& o, const TPropValue& v) { (static_cast<C&>(o).*set)(std::get<std::string>(v)); }};
    }
    template <class G, class S> static TPropInfo Boolean(std::string name, G get, S set) {
        return {std::move(name), TPropKind::Enumeration, BooleanNames(),
                [get](const TObject& o) {
                    return TPropValue(std::int64_t((static_cast<const C&>(o).*get)() ? 1 : 0));
                },
                [set](TObject& o, const TPropValue& v) {
                    (static_cast<C&>(o).*set)(std::get<std::int64_t>(v) != 0);
                }};
    }
    // An enumeration whose C++ type E converts to and from its ordinal.
    template <class E, class G, class S>
    static TPropInfo Enumeration(std::string name, std::vector<std::string> names, G get, S set) {
        return {
            std::move(name), TPropKind::Enumeration, std::move(names),
            [get](const TObject& o) { return TPropValue(std::int64_t((static_cast<const C&>(o).*get)())); },
            [set](TObject& o, const TPropValue& v) {
                (static_cast<C&>(o).*set)(static_cast<E>(std::get<std::int64_t>(v)));
            }};
    }
    // A set held as a bit mask (bit n for the member with ordinal n).
    template <class G, class S>
    static TPropInfo Set(std::string name, std::vector<std::string> names, G get, S set) {
        return {
            std::move(name), TPropKind::Set, std::move(names),
            [get](const TObject& o) { return TPropValue(std::int64_t((static_cast<const C&>(o).*get)())); },
            [set](TObject& o, const TPropValue& v) { (static_cast<C&>(o).*set)(std::get<std::int64_t>(v)); }};
    }
    // An object property; the setter receives the object (or null).
    template <class T, class G, class S>
    static TPropInfo Class(std::string name, const TClassInfo& (*type)(), G get, S set) {
        TPropInfo info{std::move(name),
                       TPropKind::Class,
                       {},
                       [get](const TObject& o) {
                           return TPropValue(static_cast<TObject*>((static_cast<const C&>(o).*get)()));
                       },
                       [set](TObject& o, const TPropValue& v) {
                           (static_cast<C&>(o).*set)(dynamic_cast<T*>(std::get<TObject*>(v)));
                       }};
        info.ClassType = type;
        return info;
    }
    // An object property without a setter (a sub-object such as a font).
    template <class G> static TPropInfo SubObject(std::string name, const TClassInfo& (*type)(), G get) {
        TPropInfo info{std::move(name),
                       TPropKind::Class,
                       {},
                       [get](const TObject& o) {
                           return TPropValue(static_cast<TObject*>((static_cast<const C&>(o).*get)()));
                       },
                       {}};
        info.ClassType = type;
        return info;
    }
    // A string list owned by the object: reading gives the list, writing assigns it.
    template <class G> static TPropInfo StringList(std::string name, G get);
};

// Property access by name. All of them throw EPropertyError when the object has
// no property of that name or the kind does not fit, and EConvertError when a
// text cannot become the property's value.
const TPropInfo& GetPropInfo(const TObject& object, std::string_view name);
const TPropInfo* FindPropInfo(const TObject& object, std::string_view name);
bool IsPublishedProp(const TObject& object, std::string_view name);

std::int64_t GetOrdProp(const TObject& object, std::string_view name);
void SetOrdProp(TObject& object, std::string_view name, std::int64_t value);
long double GetFloatProp(const TObject& object, std::string_view name);
void SetFloatProp(TObject& object, std::string_view name, long double value);
std::string GetStrProp(const TObject& object, std::string_view name);
void SetStrProp(TObject& object, std::string_view name, const std::string& value);
TObject* GetObjectProp(const TObject& object, std::string_view name);
void SetObjectProp(TObject& object, std::string_view name, TObject* value);
TStrings* GetStringsProp(const TObject& object, std::string_view name);

// Enumeration names: "True", "alClient"; -1 / empty when unknown.
int GetEnumValue(const TPropInfo& info, std::string_view name);
std::string GetEnumName(const TPropInfo& info, std::int64_t value);
// "[a,b]" in member order, "[]" for the empty set; reading accepts the text
// with or without brackets and throws EConvertError for an unknown name.
std::string SetToString(const TPropInfo& info, std::int64_t mask, bool brackets = true);
std::int64_t StringToSet(const TPropInfo& info, std::string_view text);
// A set property in that text form: written with brackets, read with or
// without them, split at the commas without trimming.
std::string GetSetProp(const TObject& object, std::string_view name);
void SetSetProp(TObject& object, std::string_view name, std::string_view text);

// Any property as text and back, as a settings file keeps it: numbers in the C
// locale, enumerations and sets by name, a component by its name, a string list
// as its text. Setting a component by name looks it up under the object's owner.
std::string GetPropAsText(const TObject& object, std::string_view name);
void SetPropFromText(TObject& object, std::string_view name, std::string_view text);

} // namespace platform

namespace platform {
// Assigns source (a TStrings) to target; defined beside TStrings.
void AssignStringsProp(TStrings* target, TObject* source);

template <class C> template <class G> TPropInfo Published<C>::StringList(std::string name, G get) {
    return {std::move(name),
            TPropKind::StringList,
            {},
            [get](const TObject& o) {
                return TPropValue(static_cast<TObject*>((static_cast<const C&>(o).*get)()));
            },
            [get](TObject& o, const TPropValue& v) {
                AssignStringsProp((static_cast<const C&>(o).*get)(), std::get<TObject*>(v));
            }};
}
} // namespace platform
