#include "Utils/KtRegistry.h"

#include "platform/core/SysUtils.h"

#include <fstream>
#include <sstream>

namespace {

// A hive larger than this is not a hive we wrote or an administrator typed.
constexpr std::streamsize maxHiveBytes = 4 << 20;

// Levels joined by '\', without leading or trailing separators, case folded.
std::string CanonicalKey(std::string key) {
    for (char& c : key)
        if (c == '/')
            c = '\\';
    size_t begin = key.find_first_not_of('\\');
    size_t end = key.find_last_not_of('\\');
    return begin == std::string::npos ? "" : platform::LowerCase(key.substr(begin, end - begin + 1));
}

std::string TrimBlanks(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    size_t end = text.find_last_not_of(" \t");
    return begin == std::string::npos ? "" : text.substr(begin, end - begin + 1);
}

// Walks the hive; value lines of the wanted key go to onValue until it returns true.
template <typename OnValue>
bool FindInHive(KtRegistryRoot root, const std::string& keyPath, OnValue onValue) {
    std::string file = KT_System().RegistryHiveFile(root);
    if (file.empty())
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    std::string bytes(static_cast<size_t>(maxHiveBytes), '\0');
    in.read(bytes.data(), maxHiveBytes);
    bytes.resize(static_cast<size_t>(in.gcount()));

    const std::string wanted = CanonicalKey(keyPath);
    bool inKey = false;
    bool seenKey = false;
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = TrimBlanks(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;
        if (line.front() == '[' && line.back() == ']') {
            if (seenKey)
                return true;
            inKey = CanonicalKey(line.substr(1, line.size() - 2)) == wanted;
            seenKey = inKey;
            continue;
        }
        size_t equals = line.find('=');
        if (inKey && equals != std::string::npos &&
            onValue(TrimBlanks(line.substr(0, equals)), TrimBlanks(line.substr(equals + 1))))
            return true;
    }
    return seenKey;
}

} // namespace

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
