/*
 * Finds the home folder, the XDG base and user folders, and the running program's file, using the
 * environment, the password database, the user-dirs.dirs file and /proc. HomeFolder feeds the
 * other two folder lookups, and every folder result passes through WithoutTrailingSlash; an empty
 * result means nothing was found.
 */
#include "platform/core/SystemFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable reads as empty, so callers treat unset and empty the same way.
    return value ? value : "";
}

std::string WithoutTrailingSlash(std::string path) {
    // Keeps at least one character, so "/" and "//" both become "/", while "/home/u/" becomes
    // "/home/u".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty())
        return WithoutTrailingSlash(home);
    // sysconf returns -1 when the size has no limit or is unknown; the buffer then falls back to
    // 16384 bytes.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r can return 0 with found still null when the user has no entry, so found and a
    // non-empty pw_dir are both checked.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        *found->pw_dir)
        return WithoutTrailingSlash(found->pw_dir);
    return "";
}

std::string XdgBaseFolder(const char* variable, const char* homeFallback) {
    std::string value = Environment(variable);
    if (!value.empty() && value[0] == '/')
        return WithoutTrailingSlash(value);
    std::string home = HomeFolder();
    return home.empty() ? "" : home + homeFallback;
}

std::string XdgUserFolder(const std::string& name, const std::string& homeFallback) {
    std::string home = HomeFolder();
    std::string config = XdgBaseFolder("XDG_CONFIG_HOME", "/.config");
    std::string result;
    if (!config.empty()) {
        std::ifstream file(config + "/user-dirs.dirs");
        const std::string key = "XDG_" + name + "_DIR=";
        std::string line;
        // Every line is read and result is overwritten on each match, which is how the last
        // assignment wins; a missing file simply yields no lines.
        while (std::getline(file, line)) {
            size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, key.size(), key) != 0)
                continue;
            std::string value = line.substr(start + key.size());
            while (!value.empty() && (value.back() == '\r' || value.back() == ' ' || value.back() == '\t'))
                value.pop_back();
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            // The substring from index 5 keeps the slash: "$HOME/Documents" with home "/home/u"
            // becomes "/home/u/Documents".
            if ((value == "$HOME" || value.compare(0, 6, "$HOME/") == 0) && !home.empty())
                value = home + value.substr(5);
            if (!value.empty() && value[0] == '/')
                result = WithoutTrailingSlash(value);
        }
    }
    if (!result.empty())
        return result;
    return home.empty() ? "" : home + homeFallback;
}

std::string ProgramFile() {
    std::error_code error;
    std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "" : file.string();
}

} // namespace platform
