/*
 * Implements the menu value stores: the base component keeps nothing, and the ini and registry
 * kinds override its string and integer operations. In both kinds the integer operations are built
 * on the string ones, so a number is stored as its decimal text and parsed back on reading. The
 * ini kind reloads and rewrites the whole profile file on each write, and escapes double quotes on
 * the way in and restores them on the way out. Failures are caught or checked and sent to the
 * diagnostic log, and a failed read returns the caller's default.
 */
#include "controls/MenuStorage.h"

#include "DebugLibrary/KtDebug.h"
#include "Utils/KtRegistry.h"
#include "platform/core/ProfileFile.h"
#include "platform/core/SysUtils.h"
#include "platform/core/TypInfo.h"

#include <algorithm>

namespace controls {

namespace {

// Each double quote of a value is stored as this token, so "a"b" goes to the file as a&Quote;b and
// ReadString turns it back.
constexpr std::string_view kQuote = "&Quote;";

// Builds the log entry only when debugging is enabled, so a disabled log costs one check.
void LogFailure(const std::string& text) {
    if (KtDebug::IsEnabled())
        KtDebugs(__FILE__, __LINE__, KtDebug::TimeStampText(), "", "TMenuStorage", "", KtMessageKind::Error)()
            << text;
}

// The search resumes just past the inserted text, so a replacement that contains the searched text
// is not replaced again and the loop ends.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The profile reader trims a value and drops a matching pair of quotes around
// it; one more pair of double quotes keeps such a value whole. The value holds
// no double quote of its own any more (they are "&Quote;").
std::string ProtectedValue(const std::string& value) {
    // A value like 'x' would lose its single quotes when read back. The same goes for " x ", which
    // would lose its blanks. Both come back whole once wrapped, for example " x " is written as ""
    // x "".
    bool quoted = value.size() >= 2 && value.front() == '\'' && value.back() == '\'';
    return platform::Trim(value) != value || quoted ? "\"" + value + "\"" : value;
}

} // namespace

// ---- TMenuStorage --------------------------------------------------------------

const platform::TClassInfo& TMenuStorage::StaticClassInfo() {
    static const platform::TClassInfo info{"TMenuStorage", &TComponent::StaticClassInfo(), {}};
    return info;
}

// The base stores nothing, so WriteIntegerAsString and ReadIntegerFromString on it write nothing
// and read back the default.
void TMenuStorage::WriteString(const std::string&, const std::string&) {}

void TMenuStorage::WriteInteger(const std::string&, std::int32_t) {}

std::int32_t TMenuStorage::ReadInteger(const std::string&, std::int32_t, std::int32_t, std::int32_t) {
    return 0;
}

std::string TMenuStorage::ReadString(const std::string&, const std::string&) {
    return {};
}

void TMenuStorage::WriteIntegerAsString(const std::string& name, std::int32_t value) {
    WriteString(name, std::to_string(value));
}

std::int32_t TMenuStorage::ReadIntegerFromString(const std::string& name, std::int32_t def, std::int32_t min,
                                                 std::int32_t max) {
    // The default goes through the store as text too, so a missing value reads back as def; text
    // that is no whole number gives def as well. Example: min 1, max 10, stored "25" gives 10.
    std::int32_t value = platform::TryStrToInt(ReadString(name, std::to_string(def))).value_or(def);
    // Both bounds or none: a zero bound means the value is not held at all.
    if (min != 0 && max != 0) {
        if (value < min)
            value = min;
        else if (value > max)
            value = max;
    }
    return value;
}

// ---- TINIMenuStorage -----------------------------------------------------------

const platform::TClassInfo& TINIMenuStorage::StaticClassInfo() {
    using P = platform::Published<TINIMenuStorage>;
    static const platform::TClassInfo info{
        "TINIMenuStorage",
        &TMenuStorage::StaticClassInfo(),
        {
            P::String("FileName", &TINIMenuStorage::GetFileName, &TINIMenuStorage::SetFileName),
            P::String("Section", &TINIMenuStorage::GetSection, &TINIMenuStorage::SetSection),
        }};
    return info;
}

// Returns silently here, without a log entry; only failures of a named file are logged.
void TINIMenuStorage::WriteString(const std::string& name, const std::string& value) {
    if (fileName_.empty())
        return;
    try {
        // The whole file is loaded, changed and saved again for each value, so a write keeps every
        // other section and key.
        platform::TProfileFile file = platform::TProfileFile::LoadFromFile(fileName_);
        // Quotes are escaped before ProtectedValue adds its own pair, so the protecting quotes are
        // not turned into tokens themselves.
        file.WriteString(section_, name, ProtectedValue(ReplaceAll(value, "\"", kQuote)));
        file.SaveToFile(fileName_);
    } catch (const platform::Exception& error) {
        LogFailure("\"" + name + "\" not written to " + fileName_ + ": " + error.what());
    }
}

// Unlike WriteString, an empty FileName is not checked here; whatever the load does then is
// handled by the catch.
std::string TINIMenuStorage::ReadString(const std::string& name, const std::string& def) {
    std::string text = def;
    try {
        // On failure text keeps def, so the caller's default is returned.
        text = platform::TProfileFile::LoadFromFile(fileName_).ReadString(section_, name, def);
    } catch (const platform::Exception& error) {
        LogFailure("\"" + name + "\" not read from " + fileName_ + ": " + error.what());
    }
    // The default passes through the unescaping as well, so a "&Quote;" in def also becomes a
    // double quote.
    return ReplaceAll(text, kQuote, "\"");
}

void TINIMenuStorage::WriteInteger(const std::string& name, std::int32_t value) {
    WriteIntegerAsString(name, value);
}

std::int32_t TINIMenuStorage::ReadInteger(const std::string& name, std::int32_t def, std::int32_t min,
                                          std::int32_t max) {
    return ReadIntegerFromString(name, def, min, max);
}

// ---- TREGMenuStorage -----------------------------------------------------------

const platform::TClassInfo& TREGMenuStorage::StaticClassInfo() {
    using P = platform::Published<TREGMenuStorage>;
    static const platform::TClassInfo info{
        "TREGMenuStorage",
        &TMenuStorage::StaticClassInfo(),
        {
            P::Int64("Root", &TREGMenuStorage::GetRoot, &TREGMenuStorage::SetRoot),
            P::String("SubKey", &TREGMenuStorage::GetSubKey, &TREGMenuStorage::SetSubKey),
        }};
    return info;
}

// Root starts at the current user's hive; SetRoot can replace it with any value, which
// KT_RegistryRootOf may refuse.
TREGMenuStorage::TREGMenuStorage(platform::TComponent* owner)
    : TMenuStorage(owner), root_(HKEY_CURRENT_USER) {}

void TREGMenuStorage::WriteString(const std::string& name, const std::string& value) {
    // An unknown root value gives no root at all, and the write is logged as failed just like a
    // refused write.
    std::optional<KtRegistryRoot> root = KT_RegistryRootOf(root_);
    if (!root || !KT_RegistryWriteString(*root, subKey_, name, value))
        LogFailure("\"" + name + "\" not written to the registry key " + subKey_);
}

std::string TREGMenuStorage::ReadString(const std::string& name, const std::string& def) {
    std::optional<KtRegistryRoot> root = KT_RegistryRootOf(root_);
    // The key is opened as for writing, so reading makes it too.
    if (!root || !KT_RegistryCreateKey(*root, subKey_)) {
        LogFailure("the registry key " + subKey_ + " could not be opened");
        return def;
    }
    // A missing value and an empty one are treated alike: both give def.
    std::string value = KT_RegistryReadString(*root, subKey_, name).value_or("");
    return value.empty() ? def : value;
}

void TREGMenuStorage::WriteInteger(const std::string& name, std::int32_t value) {
    WriteIntegerAsString(name, value);
}

std::int32_t TREGMenuStorage::ReadInteger(const std::string& name, std::int32_t def, std::int32_t min,
                                          std::int32_t max) {
    return ReadIntegerFromString(name, def, min, max);
}

} // namespace controls
