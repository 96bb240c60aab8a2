/*
 * Answers the program's questions to the operating system through one shared KtSystem object, held
 * in a function-local static and built on first use. KT_System returns whichever object is in
 * place. KtScopedSystem swaps in another object and restores the previous one when destroyed, so
 * nested scopes must end in reverse order. The real KtSystem maps special-folder ids to XDG
 * folders or to the install prefix and puts the user hive under the config folder, while
 * KtFixedSystem answers from its public fields.
 */
#include "Utils/KtSystem.h"

#include "platform/core/SystemFolders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace {

// Returns the pointer by reference so KtScopedSystem can reassign the very pointer that KT_System
// dereferences.
std::shared_ptr<const KtSystem>& CurrentSystem() {
    static std::shared_ptr<const KtSystem> system = std::make_shared<KtSystem>();
    return system;
}

// A lone "/" is kept so the root stays a path; for example, "/a//" becomes "/a".
std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

using platform::XdgBaseFolder;

// Where the program is installed: the folder above "bin", else the program's folder.
std::string InstallPrefix(const std::string& programFile) {
    // For example, "/opt/tessaly/bin/prog" gives "/opt/tessaly", and "/opt/tessaly/prog" also
    // gives "/opt/tessaly".
    std::filesystem::path folder = std::filesystem::path(programFile).parent_path();
    if (folder.filename() == "bin" && folder.has_parent_path())
        folder = folder.parent_path();
    return WithoutTrailingSlash(folder.string());
}

} // namespace

std::string KtSystem::ProgramFile() const { return platform::ProgramFile(); }

std::string KtSystem::SpecialFolder(int id) const {
    switch (id) {
    case CSIDL_PERSONAL:
        return KT_XdgUserFolder("DOCUMENTS", "/Documents");
    case CSIDL_MYPICTURES:
        return KT_XdgUserFolder("PICTURES", "/Pictures");
    case CSIDL_APPDATA:
        return XdgBaseFolder("XDG_CONFIG_HOME", "/.config");
    // This id gets the user's own data folder here, not a folder shared by all users.
    case CSIDL_COMMON_APPDATA:
        return XdgBaseFolder("XDG_DATA_HOME", "/.local/share");
    case CSIDL_PROFILE:
        return WithoutTrailingSlash(KT_HomeFolder());
    case CSIDL_PROGRAM_FILES:
        // The prefix is worked out again from the running program's path on each call.
        return InstallPrefix(ProgramFile());
    default:
        return "";
    }
}

std::string KtSystem::RegistryHiveFile(KtRegistryRoot root) const {
    if (root == KtRegistryRoot::LocalMachine)
        return "/etc/xdg/tessaly/registry-machine.ini";
    std::string config = XdgBaseFolder("XDG_CONFIG_HOME", "/.config");
    // Without a config folder there is no user hive, and callers get an empty path.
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

// previous_ keeps the replaced object alive even if nothing else holds it, so the destructor can
// put it back.
KtScopedSystem::KtScopedSystem(std::shared_ptr<const KtSystem> system) : previous_(CurrentSystem()) {
    CurrentSystem() = std::move(system);
}

KtScopedSystem::~KtScopedSystem() {
    CurrentSystem() = std::move(previous_);
}

std::string KT_HomeFolder() { return platform::HomeFolder(); }

std::string KT_XdgUserFolder(const std::string& name, const std::string& fallback) {
    return platform::XdgUserFolder(name, fallback);
}
