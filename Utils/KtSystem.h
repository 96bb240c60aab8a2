#pragma once
// What the routines ask of the operating system: the program's own file, the
// user's special folders and the files of the registry hives. One object
// answers; tests put their own in place so they run in temporary folders.

#include <map>
#include <memory>
#include <string>

// Special-folder ids as the folder-token table numbers them.
constexpr int CSIDL_PERSONAL = 5;
constexpr int CSIDL_FAVORITES = 6;
constexpr int CSIDL_STARTMENU = 11;
constexpr int CSIDL_DRIVES = 17;
constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_COMMON_APPDATA = 35;
constexpr int CSIDL_SYSTEM = 37;
constexpr int CSIDL_PROGRAM_FILES = 38;
constexpr int CSIDL_MYPICTURES = 39;
constexpr int CSIDL_PROFILE = 40;
constexpr int CSIDL_PROGRAM_FILESX86 = 42;

enum class KtRegistryRoot { CurrentUser, LocalMachine };

class KtSystem {
public:
    virtual ~KtSystem() = default;
    // Full path of the running program.
    virtual std::string ProgramFile() const;
    // The folder of a special-folder id, without a trailing '/' (the root stays
    // "/"); empty when the id has no folder here.
    virtual std::string SpecialFolder(int id) const;
    // The file holding a registry hive.
    virtual std::string RegistryHiveFile(KtRegistryRoot root) const;
};

// The object in use: the real system unless a KtScopedSystem replaced it.
const KtSystem& KT_System();

// Puts another system in place for its lifetime (tests); not thread-safe.
class KtScopedSystem {
public:
    explicit KtScopedSystem(std::shared_ptr<const KtSystem> system);
    ~KtScopedSystem();
    KtScopedSystem(const KtScopedSystem&) = delete;
    KtScopedSystem& operator=(const KtScopedSystem&) = delete;

private:
    std::shared_ptr<const KtSystem> previous_;
};

// A system of fixed answers: the program's file, a folder per id (others
// empty) and the two hive files.
class KtFixedSystem : public KtSystem {
public:
    std::string programFile;
    std::map<int, std::string> specialFolders;
    std::string userHiveFile;
    std::string machineHiveFile;

    std::string ProgramFile() const override { return programFile; }
    std::string SpecialFolder(int id) const override;
    std::string RegistryHiveFile(KtRegistryRoot root) const override;
};

// The user's home folder: $HOME, else the password database; empty when neither knows.
std::string KT_HomeFolder();
// An XDG user folder ("DOCUMENTS", "PICTURES") from user-dirs.dirs, else home + fallback.
std::string KT_XdgUserFolder(const std::string& name, const std::string& fallback);
