#include "Utils/KtRegistry.h"

#include "platform/core/ProfileFile.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace {

// A hive larger than this is not a hive we wrote or an administrator typed.
constexpr std::size_t maxHiveBytes = 4 << 20;

// Levels joined by '\', without leading or trailing separators, case folded.
std::string CanonicalKey(std::string key) {
    for (char& c : key)
        if (c == '/')
            c = '\\';
    size_t begin = key.find_first_not_of('\\');
    size_t end = key.find_last_not_of('\\');
    return begin == std::string::npos ? "" : platform::LowerCase(key.substr(begin, end - begin + 1));
}

std::string TrimBlanks(std::string_view text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? "" : std::string(text.substr(begin, end - begin + 1));
}

// One pair of double quotes around a value protects blanks at its ends.
std::string Unquoted(std::string value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

// What a line of the hive is.
struct HiveLine {
    enum class Kind { Other, Key, Value } kind = Kind::Other;
    std::string key;   // Key: the canonical key path
    std::string name;  // Value: the name as written
    std::string value; // Value: the value, unquoted
};

HiveLine Classify(std::string_view raw) {
    HiveLine line;
    std::string text = TrimBlanks(raw);
    if (text.empty() || text[0] == ';' || text[0] == '#')
        return line;
    if (text.front() == '[' && text.back() == ']') {
        line.kind = HiveLine::Kind::Key;
        line.key = CanonicalKey(text.substr(1, text.size() - 2));
        return line;
    }
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return line;
    line.kind = HiveLine::Kind::Value;
    line.name = TrimBlanks(std::string_view(text).substr(0, equals));
    line.value = Unquoted(TrimBlanks(std::string_view(text).substr(equals + 1)));
    return line;
}

// The lines of a hive's file (LF or CR LF), without their line ends; none for
// a missing file. Nothing when the hive has no file name or cannot be read
// (a pipe, a folder, too large): reading finds nothing there, and writing
// never replaces it.
std::optional<std::vector<std::string>> ReadHive(const std::string& file) {
    std::optional<std::string> bytes;
    try {
        if (file.empty())
            return std::nullopt;
        bytes = platform::ReadRegularFile(file, maxHiveBytes);
    } catch (const platform::EFOpenError&) {
        return std::nullopt;
    }
    std::vector<std::string> lines;
    if (!bytes)
        return lines;
    std::string_view text = *bytes;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    return lines;
}

struct KeyBlock {
    bool found = false;
    size_t header = 0; // index of the key's header line
    size_t end = 0;    // index of the next header, or the line count
};

// The first block of the key (the first of two equal keys counts).
KeyBlock FindKey(const std::vector<std::string>& lines, const std::string& wanted) {
    KeyBlock block;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (Classify(lines[i]).kind != HiveLine::Kind::Key)
            continue;
        if (block.found) {
            block.end = i;
            return block;
        }
        if (Classify(lines[i]).key == wanted) {
            block.found = true;
            block.header = i;
        }
    }
    block.end = lines.size();
    return block;
}

// Walks the key's value lines; onValue returns true to stop.
template <typename OnValue>
bool FindInHive(KtRegistryRoot root, const std::string& keyPath, OnValue onValue) {
    std::optional<std::vector<std::string>> lines = ReadHive(KT_System().RegistryHiveFile(root));
    if (!lines)
        return false;
    KeyBlock block = FindKey(*lines, CanonicalKey(keyPath));
    if (!block.found)
        return false;
    for (size_t i = block.header + 1; i < block.end; ++i) {
        HiveLine line = Classify((*lines)[i]);
        if (line.kind == HiveLine::Kind::Value && onValue(line.name, line.value))
            return true;
    }
    return true;
}

bool HasLineBreakOrNul(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The key's block made to exist, its header at the end of the hive when new.
// Empty when the key path could not be written and read back.
std::optional<KeyBlock> EnsureKey(std::vector<std::string>& lines, const std::string& keyPath) {
    const std::string wanted = CanonicalKey(keyPath);
    if (wanted.empty() || HasLineBreakOrNul(keyPath) || TrimBlanks(keyPath) != keyPath)
        return std::nullopt;
    KeyBlock block = FindKey(lines, wanted);
    if (block.found)
        return block;
    if (!lines.empty() && !TrimBlanks(lines.back()).empty())
        lines.emplace_back();
    lines.push_back("[" + keyPath + "]");
    return KeyBlock{true, lines.size() - 1, lines.size()};
}

// Replaces the hive's file; the user's hive folder is made when missing.
bool WriteHive(const std::string& file, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text.append(line).append("\r\n");
    try {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        platform::WriteFileAtomic(file, text);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

// Edits the user's hive and writes it back; false when it cannot be read or
// written or the edit refuses. The machine's hive is read only.
template <typename Edit> bool EditUserHive(KtRegistryRoot root, Edit edit) {
    if (root != KtRegistryRoot::CurrentUser)
        return false;
    const std::string file = KT_System().RegistryHiveFile(root);
    std::optional<std::vector<std::string>> lines = ReadHive(file);
    return lines && edit(*lines) && WriteHive(file, *lines);
}

} // namespace

std::optional<KtRegistryRoot> KT_RegistryRootOf(std::uint32_t rootKey) {
    switch (rootKey) {
    case HKEY_CURRENT_USER:
        return KtRegistryRoot::CurrentUser;
    case HKEY_LOCAL_MACHINE:
        return KtRegistryRoot::LocalMachine;
    default:
        return std::nullopt;
    }
}

std::optional<std::string> KT_RegistryReadString(KtRegistryRoot root, const std::string& keyPath,
                                                 const std::string& valueName) {
    std::optional<std::string> result;
    FindInHive(root, keyPath, [&](const std::string& name, const std::string& value) {
        if (!platform::SameText(name, valueName.empty() ? "@" : valueName))
            return false;
        result = value;
        return true;
    });
    return result;
}

bool KT_RegistryKeyExists(KtRegistryRoot root, const std::string& keyPath) {
    return FindInHive(root, keyPath, [](const std::string&, const std::string&) { return false; });
}

bool KT_RegistryCreateKey(KtRegistryRoot root, const std::string& keyPath) {
    if (KT_RegistryKeyExists(root, keyPath))
        return true;
    return EditUserHive(
        root, [&](std::vector<std::string>& lines) { return EnsureKey(lines, keyPath).has_value(); });
}

bool KT_RegistryWriteString(KtRegistryRoot root, const std::string& keyPath, const std::string& valueName,
                            const std::string& value) {
    const std::string name = valueName.empty() ? "@" : valueName;
    // A name that would not read back as itself, or a value that cannot stand on one line.
    if (HasLineBreakOrNul(name) || TrimBlanks(name) != name || name.find('=') != std::string::npos ||
        name[0] == '[' || name[0] == ';' || name[0] == '#' || HasLineBreakOrNul(value))
        return false;
    const bool quote =
        TrimBlanks(value) != value || (value.size() >= 2 && value.front() == '"' && value.back() == '"');
    const std::string line = name + "=" + (quote ? "\"" + value + "\"" : value);
    return EditUserHive(root, [&](std::vector<std::string>& lines) {
        std::optional<KeyBlock> block = EnsureKey(lines, keyPath);
        if (!block)
            return false;
        // A new value goes after the key's last value; comments and blank lines
        // further down belong to what follows.
        size_t after = block->header + 1;
        for (size_t i = block->header + 1; i < block->end; ++i) {
            HiveLine entry = Classify(lines[i]);
            if (entry.kind != HiveLine::Kind::Value)
                continue;
            if (platform::SameText(entry.name, name)) {
                lines[i] = line;
                return true;
            }
            after = i + 1;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after), line);
        return true;
    });
}
