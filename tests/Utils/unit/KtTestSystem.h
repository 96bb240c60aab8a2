#pragma once
// A program folder, a home and XDG folders inside one temporary folder, put in
// place of the real system for the lifetime of the fixture.

#include "Utils/KtSystem.h"
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

namespace kttest {

// Sets (or unsets) an environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

class TestSystem {
public:
    TestSystem() : system_(std::make_shared<KtFixedSystem>()) {
        std::filesystem::create_directories(dir_ / "prog");
        std::filesystem::create_directories(dir_ / "home");
        system_->programFile = Path("prog/Tessaly");
        system_->specialFolders = {{CSIDL_PERSONAL, Path("home/Documents")},
                                   {CSIDL_MYPICTURES, Path("home/Pictures")},
                                   {CSIDL_APPDATA, Path("home/.config")},
                                   {CSIDL_COMMON_APPDATA, Path("home/.local/share")},
                                   {CSIDL_PROFILE, Path("home")},
                                   {CSIDL_PROGRAM_FILES, Path("prog")}};
        system_->userHiveFile = Path("home/.config/tessaly/registry-user.ini");
        system_->machineHiveFile = Path("etc/tessaly/registry-machine.ini");
        scoped_.emplace(system_);
    }

    // A path inside the temporary folder, without a trailing '/'.
    std::string Path(const std::string& relative) const { return (dir_.Path() / relative).string(); }
    // The same as a folder path, ending in '/'.
    std::string Folder(const std::string& relative) const { return Path(relative) + "/"; }
    KtFixedSystem& System() { return *system_; }
    void Write(const std::string& relative, const std::string& bytes) {
        testsupport::WriteFile(dir_ / relative, bytes);
    }

private:
    testsupport::TempDir dir_;
    std::shared_ptr<KtFixedSystem> system_;
    std::optional<KtScopedSystem> scoped_;
};

} // namespace kttest
