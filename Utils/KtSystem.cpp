#include "Utils/KtSystem.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

std::shared_ptr<const KtSystem>& CurrentSystem() {
    static std::shared_ptr<const KtSystem> system = std::make_shared<KtSystem>();
    return system;
}

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// An XDG base folder: the variable when it holds an absolute path, else home + fallback.
std::string XdgBaseFolder(const char* variable, const char* fallback) {
    std::string value = Environment(variable);
    if (!value.empty() && value[0] == '/')
        return WithoutTrailingSlash(value);
    std::string home = KT_HomeFolder();
    return home.empty() ? "" : WithoutTrailingSlash(home) + fallback;
}

// Where the program is installed: the folder above "bin", else the program's folder.
std::string InstallPrefix(const std::string& programFile) {
    std::filesystem::path folder = std::filesystem::path(programFile).parent_path();
    if (folder.filename() == "bin" && folder.has_parent_path())
        folder = folder.parent_path();
    return WithoutTrailingSlash(folder.string());
}

} // namespace

std::string KtSystem::ProgramFile() const {
    std::error_code error;
    std::filesystem::path file = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? "" : file.string();
}

std::string KtSystem::SpecialFolder(int id) const {
    switch (id) {
    case CSIDL_PERSONAL:
        return KT_XdgUserFolder("DOCUMENTS", "/Documents");
    case CSIDL_MYPICTURES:
        return KT_XdgUserFolder("PICTURES", "/Pictures");
    case CSIDL_APPDATA:
        return XdgBaseFolder("XDG_CONFIG_HOME", "/.config");
    case CSIDL_COMMON_APPDATA:
        return XdgBaseFolder("XDG_DATA_HOME", "/.local/share");
    case CSIDL_PROFILE:
        return WithoutTrailingSlash(KT_HomeFolder());
    case CSIDL_PROGRAM_FILES:
        return InstallPrefix(ProgramFile());
    default:
        return "";
    }
}

std::string KtSystem::RegistryHiveFile(KtRegistryRoot root) const {
    if (root == KtRegistryRoot::LocalMachine)
        return "/etc/xdg/tessaly/registry-machine.ini";
    std::string config = XdgBaseFolder("XDG_CONFIG_HOME", "/.config");
    return config.empty() ? "" : config + "/tessaly/registry-user.ini";
}

std::string KtFixedSystem::SpecialFolder(int id) const {
    auto found = specialFolders.find(id);
    return found == specialFolders.end() ? "" : found->second;
}

std::string KtFixedSystem::RegistryHiveFile(KtRegistryRoot root) const {
    return root == KtRegistryRoot::LocalMachine ? machineHiveFile : userHiveFile;
}

const KtSystem& KT_System() {
    return *CurrentSystem();
}

KtScopedSystem::KtScopedSystem(std::shared_ptr<const KtSystem> system) : previous_(CurrentSystem()) {
    CurrentSystem() = std::move(system);
}

KtScopedSystem::~KtScopedSystem() {
    CurrentSystem() = std::move(previous_);
}

std::string KT_HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty())
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return found->pw_dir;
    return "";
}

std::string KT_XdgUserFolder(const std::string& name, const std::string& fallback) {
    std::string home = WithoutTrailingSlash(KT_HomeFolder());
    std::string config = XdgBaseFolder("XDG_CONFIG_HOME", "/.config");
    // Lines of user-dirs.dirs read XDG_DOCUMENTS_DIR="$HOME/Documents" or an absolute path.
    std::ifstream file(config + "/user-dirs.dirs");
    std::string line;
    const std::string key = "XDG_" + name + "_DIR=";
    while (!config.empty() && std::getline(file, line)) {
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        if (!value.empty() && value.back() == '\r')
            value.pop_back();
        if (value.size() < 2 || value.front() != '"' || value.back() != '"')
            break;
        value = value.substr(1, value.size() - 2);
        if ((value == "$HOME" || value.compare(0, 6, "$HOME/") == 0) && !home.empty())
            value = home + value.substr(5);
        if (!value.empty() && value[0] == '/')
            return WithoutTrailingSlash(value);
        break;
    }
    return home.empty() ? "" : home + fallback;
}
