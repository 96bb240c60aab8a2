#include "Utils/KtConfigDir.h"

#include "DebugLibrary/KtDebug.h"
#include "Utils/KtSystem.h"
#include "Utils/KtUtils.h"
#include "Utils/KtUtilsWin.h"

#include "platform/core/ProfileFile.h"
#include "platform/core/SysUtils.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace {

// A key file is a few lines a person typed; a larger one is not read.
constexpr std::size_t maxKeyFileBytes = 1 << 20;

// A NUL or another control character has no place in a folder name, and a NUL
// would cut the name short where the system sees it.
bool HasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; });
}

// One step of the configuration-folder choice, under that routine's name.
void Trace(const std::string& text) {
    if (KtDebug::IsEnabled())
        KtDebugs(__FILE__, __LINE__, KtDebug::TimeStampText(), "", "KT_GetConfigDirectory", "",
                 KtMessageKind::Message)()
            << text;
}

// Longer environment values count as unset.
constexpr size_t maxEnvironmentValue = 2022;

void ToForwardSlashes(std::string& text) {
    for (char& c : text)
        if (c == '\\')
            c = '/';
}

// folder + subPath + '/', with exactly one '/' between the parts.
std::string JoinSubPath(std::string folder, std::string subPath) {
    ToForwardSlashes(subPath);
    size_t begin = subPath.find_first_not_of('/');
    size_t end = subPath.find_last_not_of('/');
    subPath = begin == std::string::npos ? "" : subPath.substr(begin, end - begin + 1);
    KT_AddTrailingBackslash(folder);
    if (!subPath.empty())
        folder += subPath + "/";
    return folder;
}

// The documents folder and the sub-path; the home folder stands in for an
// unknown documents folder, and base for an unknown home, so the result never
// depends on the current folder.
std::string DocumentsSubFolder(const std::string& base, const std::string& subPath) {
    std::string documents = "%MYDOCUMENTS%";
    KT_LaunchFileReplaceEnvVars(documents);
    if (documents.empty())
        documents = KT_HomeFolder();
    if (documents.empty())
        documents = base;
    return JoinSubPath(documents, subPath);
}

bool CreateIfAsked(const std::string& folder, bool createIfMissing) {
    if (createIfMissing && !KT_FolderExists(folder))
        KT_CreateDirectoryPath(folder);
    return KT_FolderExists(folder);
}

std::string EnvironmentValue(const std::string& name) {
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (!value || std::char_traits<char>::length(value) > maxEnvironmentValue)
        return "";
    return value;
}

// %NAME% replaced by the variable NAME; an unset or empty name stays as it is.
std::string ExpandEnvironment(const std::string& text) {
    std::string result;
    size_t from = 0;
    while (from < text.size()) {
        size_t open = text.find('%', from);
        size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos)
            break;
        std::string name = text.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            result += text.substr(from, open - from) + value;
            from = close + 1;
        } else {
            // The closing '%' may open the next name.
            result += text.substr(from, close - from);
            from = close;
        }
    }
    return result + text.substr(std::min(from, text.size()));
}

} // namespace

bool KT_GetConfigDirectory(std::string base, std::string& chosen, bool createIfMissing, std::string appName,
                           std::string subPath, bool& portable) {
    Trace("**** IN KT_GetConfigDirectory");
    if (base.empty())
        base = KT_GetProgramDirectory();
    KT_AddTrailingBackslash(base);
    portable = false;

    std::string keyFile = base + "ConfigDir.ini";
    if (!KT_FileExists(keyFile))
        keyFile = base + "ConfigDir_Default.ini";
    Trace("The default configdir stage 1 is: " + keyFile);

    std::string value;
    if (KT_ReadKeyFromListFile(keyFile, "PORTABLE", value) && value != "false" && value != "FALSE")
        portable = true;

    const std::string defaultFolder =
        !portable && KT_IsWindowsVistaOrLater() ? DocumentsSubFolder(base, subPath) : base;
    chosen = defaultFolder;
    Trace("The default configdir stage 2 is: " + chosen);

    std::string raw;
    bool found = KT_ReadKeyFromListFile(keyFile, "CONFIGDIR", raw);
    if (found && HasControlCharacter(raw)) {
        Trace("Manual loaded CONFIGDIR refused, it holds control characters");
        found = false;
    }
    if (found) {
        Trace("Manual loaded CONFIGDIR is: " + raw);
        // Quotes around a folder with blanks are no part of its name.
        KT_StripQuotes(raw);
        value = KT_ExpandEnvAndFolderTokens(raw);
        Trace("Manual loaded CONFIGDIR expanded is: " + value);
        if (HasControlCharacter(value)) {
            Trace("Manual loaded CONFIGDIR refused, its expansion holds control characters");
            value.clear();
        }
        // Turned into "//server/share" it would name a folder at the root.
        if (KT_IsUncPath(value)) {
            Trace("Manual loaded CONFIGDIR refused, a Windows network path is no folder here: " + value);
            value.clear();
        }
        ToForwardSlashes(value);
        KT_StringReplaceAll(value, "%EXEDIR%", base, false);
        KT_StringReplaceAll(value, "%APPDIR%", base, false);
        // A relative folder is taken from the program's folder, never from the current one.
        if (value == ".")
            value = base;
        else if (!value.empty() && value[0] != '/')
            value = base + (value.compare(0, 2, "./") == 0 ? value.substr(2) : value);
        Trace("Manual loaded CONFIGDIR3 is: " + value);
        if (!value.empty()) {
            chosen = value;
            KT_AddTrailingBackslash(chosen);
            Trace("Manual loaded CONFIGDIR4 is: " + chosen);
            // A bare folder token such as %APPDATA% gets the program's own sub-folder.
            if (!raw.empty() && raw.back() == '%' && raw.find("%EXEDIR%") == std::string::npos &&
                raw.find("%APPDIR%") == std::string::npos && !appName.empty() &&
                chosen.find(appName) == std::string::npos)
                chosen = JoinSubPath(chosen, subPath);
            Trace("Manual loaded CONFIGDIR5 is: " + chosen);
        }
    }

    if (!KT_FolderExists(chosen)) {
        Trace("Configdir not exists: " + chosen);
        bool made = createIfMissing && CreateIfAsked(chosen, true);
        if (createIfMissing)
            Trace("Configdir tried making: " + chosen);
        if (createIfMissing && !made) {
            chosen = defaultFolder;
            CreateIfAsked(chosen, true);
            Trace("Configdir still not exist, reseting to default: " + chosen);
        }
    }
    KT_AddTrailingBackslash(chosen);
    if (KT_IsFolderWritable(chosen)) {
        Trace("Configdir writable so all good, returning with: " + chosen);
        return true;
    }

    Trace("Configdir NOT writable so changing: " + chosen);
    chosen = DocumentsSubFolder(base, subPath);
    CreateIfAsked(chosen, createIfMissing);
    Trace("Configdir NOT writable so NEW: " + chosen);
    if (KT_IsFolderWritable(chosen))
        return true;
    Trace("Configdir STILL NOT writable so aborting with: " + chosen);
    return false;
}

bool KT_ReadKeyFromListFile(std::string path, std::string key, std::string& value) {
    value.clear();
    std::optional<std::string> read;
    try {
        // Opened without blocking and read only when it is a regular file: a
        // named pipe of this name would otherwise hold up the start for ever.
        read = platform::ReadRegularFile(path, maxKeyFileBytes);
    } catch (const platform::EFOpenError& error) {
        Trace(std::string("Key file not read: ") + error.what());
    }
    if (!read)
        return false;
    std::string_view bytes = *read;
    if (bytes.starts_with("\xEF\xBB\xBF"))
        bytes.remove_prefix(3);

    // CR LF, LF and a lone CR all end a line.
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = bytes.size();
        std::string line(bytes.substr(start, end - start));
        start = end + 1;
        while (!line.empty() && static_cast<unsigned char>(line.back()) <= 32)
            line.pop_back();
        if (line.size() < 3 || line.compare(0, 2, "//") == 0)
            continue;
        std::string lineKey;
        KT_SplitNextToken(line, lineKey, '=');
        if (lineKey == key) {
            value = line;
            return true;
        }
    }
    return false;
}

bool KT_LaunchFileReplaceEnvVars(std::string& text) {
    if (KtDebug::IsEnabled())
        debugout() << " in KT_LaunchFileReplaceEnvVars 1";
    if (text.find('%') == std::string::npos)
        return false;
    if (KtDebug::IsEnabled())
        debugout() << " in KT_LaunchFileReplaceEnvVars 2";
    static constexpr const char* environmentTokens[] = {"%SystemRoot%", "%WinDir%"};
    static constexpr struct {
        const char* token;
        int folder;
        int fallback;
    } folderTokens[] = {
        {"%SystemDirectory%", CSIDL_SYSTEM, -1},
        {"%MyDocuments%", CSIDL_PERSONAL, -1},
        {"%MyPictures%", CSIDL_MYPICTURES, -1},
        {"%ProgramFiles%", CSIDL_PROGRAM_FILES, -1},
        {"%ProgramFilesX86%", CSIDL_PROGRAM_FILESX86, -1},
        {"%StartMenu%", CSIDL_STARTMENU, -1},
        {"%Favorites%", CSIDL_FAVORITES, -1},
        {"%MYDOCUMENTS%", CSIDL_PERSONAL, -1},
        {"%MYPICTURES%", CSIDL_MYPICTURES, -1},
        {"%APPDATA%", CSIDL_APPDATA, CSIDL_PERSONAL},
        {"%PROFILE%", CSIDL_PROFILE, CSIDL_PERSONAL},
        {"%COMMONAPPDATA%", CSIDL_COMMON_APPDATA, CSIDL_PERSONAL},
        {"%Drives%", CSIDL_DRIVES, -1},
    };
    bool replaced = false;
    for (const char* token : environmentTokens)
        replaced |= KT_ReplaceEnvVarToken(text, token);
    for (const auto& row : folderTokens)
        replaced |= KT_ReplaceSpecialFolderToken(text, row.token, row.folder, row.fallback);
    replaced |= KT_LaunchFileReplace_Specials(text);
    return replaced;
}

std::string KT_ExpandEnvAndFolderTokens(std::string text) {
    if (text.find('%') == std::string::npos)
        return text;
    text = ExpandEnvironment(text);
    KT_LaunchFileReplaceEnvVars(text);
    return text;
}

bool KT_LaunchFileReplace_Specials(std::string& text) {
    if (KtDebug::IsEnabled())
        debugout() << "IN KT_LaunchFileReplace_Specials with " << text;
    if (text.find('%') == std::string::npos)
        return false;
    // Always from the start: any other %...% pair ahead (an unknown variable,
    // a '%' in a folder name) ends the replacements; CONFIGDIR's own %APPDIR%
    // step makes up for it there.
    int count = 0;
    while (count <= 25) {
        size_t open = text.find('%');
        size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
        if (close == std::string::npos)
            break;
        std::string token = text.substr(open, close - open + 1);
        std::string value;
        if (token == "%APPDIR%") {
            value = KT_GetProgramDirectory();
            KT_StripTrailingSlash(value);
        } else if (token == "%APPDRIVE%") {
            value = KT_GetProgramDirectory().compare(0, 1, "/") == 0 ? "/" : "";
        }
        if (value.empty())
            break;
        text.replace(open, token.size(), value);
        ++count;
    }
    if (KtDebug::IsEnabled())
        debugout() << "OUT KT_LaunchFileReplace_Specials with " << text;
    return count > 0;
}

bool KT_ReplaceEnvVarToken(std::string& text, std::string token) {
    if (token.size() < 3 || token.size() > 2023 || text.find(token) == std::string::npos)
        return false;
    KT_StringReplaceAll(text, token, EnvironmentValue(token.substr(1, token.size() - 2)), false);
    return true;
}

bool KT_ReplaceSpecialFolderToken(std::string& text, std::string token, int folderId, int fallbackId) {
    if (token.empty() || text.find(token) == std::string::npos)
        return false;
    std::string path = KT_GetSpecialFolderPath(folderId, "");
    if (path.empty() && fallbackId != -1)
        path = KT_GetSpecialFolderPath(fallbackId, "");
    KT_StringReplaceAll(text, token, path, false);
    return true;
}

std::string KT_GetSpecialFolderPath(int folderId, std::string suffix) {
    return KT_System().SpecialFolder(folderId) + suffix;
}

bool KT_FolderExists(const std::string& path) {
    if (path.empty() || KT_IsUncPath(path) || path.find('\0') != std::string::npos)
        return false;
    std::error_code error;
    bool exists = std::filesystem::is_directory(path, error);
    if (KtDebug::IsEnabled())
        debugout() << (exists ? "KT_FolderExists true for " : "KT_FolderExists false for ") << path;
    return exists;
}

bool KT_IsFolderWritable(std::string folder) {
    // A NUL would make the system see another path than this one.
    if (folder.empty() || folder.find('\0') != std::string::npos)
        return false;
    KT_AddTrailingBackslash(folder);
    const std::string probe = folder + "testing_configdir_writability.dat";
    // A stale probe goes first; O_EXCL then never writes through a link someone left there.
    ::unlink(probe.c_str());
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    KT_DeleteFile(probe);
    return true;
}

bool KT_IsWindowsVistaOrLater() {
    return true;
}

void KT_TimeTToFileTime(std::int32_t time, std::uint64_t& fileTime) {
    fileTime = static_cast<std::uint64_t>(static_cast<std::int64_t>(time) * 10000000 + 116444736000000000LL);
}
