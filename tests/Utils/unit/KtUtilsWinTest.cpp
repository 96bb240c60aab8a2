/*
 * Tests the file, folder, program-folder, registry and special-folder helpers of KtUtilsWin,
 * mostly on the fake system from KtTestSystem.h. The DefaultData fixture lays out a program folder
 * with an ini file and two data folders. CopyDefaults then runs the start-up copy steps into a
 * chosen configuration folder. Tests check what was copied and what was left alone, and how links,
 * pipes, copying into itself and a lock held by another run are handled. Registry tests write the
 * hive files named by the fake system and read them back. The last test uses the real KtSystem
 * with HOME and XDG variables set through ScopedEnv.
 */
#include "Utils/KtUtilsWin.h"
#include "KtTestSystem.h"
#include "Utils/KtConfigDir.h"
#include "Utils/KtRegistry.h"
#include "Utils/KtUtils.h"
#include "platform/core/HeldFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

// A program folder with the default data, as installed beside the program.
class DefaultData : public ::testing::Test {
protected:
    // Everything is written under prog, which the fake system gives as the program folder, so
    // KT_GetProgramDirectory() points here.
    DefaultData() {
        sys.Write("prog/Tessaly.ini", "[Settings]\nDefault=1\n");
        sys.Write("prog/Projects/Sample.txt", "sample project");
        sys.Write("prog/CardStockTemplates/Business.txt", "business");
        sys.Write("prog/CardStockTemplates/Photo/Large.txt", "large");
        sys.Write("prog/CardStockTemplates/Photo/Small/Tiny.txt", "tiny");
    }

    // What the start-up does with a chosen configuration folder.
    void CopyDefaults(const std::string& config) {
        // The steps run in the same order on every use: the ini file first, then Projects, then
        // CardStockTemplates, the two folders taken from the program folder.
        EXPECT_TRUE(KT_CopyDefaultFileToConfigDir("", "Tessaly.ini", config, true));
        EXPECT_TRUE(KT_CopyDefaultFolderToConfigDir("Projects", config, KT_GetProgramDirectory()));
        EXPECT_TRUE(KT_CopyDefaultFolderToConfigDir("CardStockTemplates", config, KT_GetProgramDirectory()));
    }

    kttest::TestSystem sys;
};

TEST_F(DefaultData, ANewConfigurationFolderGetsEveryDefault) {
    const std::string config = sys.Folder("home/Documents/Quorvane/Tessaly");
    CopyDefaults(config);
    EXPECT_EQ(ReadFile(config + "Tessaly.ini"), "[Settings]\nDefault=1\n");
    EXPECT_EQ(ReadFile(config + "Projects/Sample.txt"), "sample project");
    EXPECT_EQ(ReadFile(config + "CardStockTemplates/Business.txt"), "business");
    EXPECT_EQ(ReadFile(config + "CardStockTemplates/Photo/Large.txt"), "large");
    EXPECT_EQ(ReadFile(config + "CardStockTemplates/Photo/Small/Tiny.txt"), "tiny");
    // No temporary files of the copies are left behind.
    int files = 0;
    // Exactly five shipped files exist, so any temporary copy left behind would raise the
    // recursive count.
    for (const auto& entry : fs::recursive_directory_iterator(config))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 5);
}

TEST_F(DefaultData, AnExistingConfigurationIsNeverOverwritten) {
    const std::string config = sys.Folder("config");
    sys.Write("config/Tessaly.ini", "mine");
    sys.Write("config/Projects/Mine.txt", "my project");
    CopyDefaults(config);
    EXPECT_EQ(ReadFile(config + "Tessaly.ini"), "mine");
    // An existing folder gets nothing, not even the files it lacks.
    EXPECT_FALSE(fs::exists(config + "Projects/Sample.txt"));
    EXPECT_EQ(ReadFile(config + "Projects/Mine.txt"), "my project");
    // CardStockTemplates was missing from config, so it is copied whole, including its nested
    // folders.
    EXPECT_EQ(ReadFile(config + "CardStockTemplates/Photo/Small/Tiny.txt"), "tiny");
}

TEST_F(DefaultData, APortableInstallationCopiesNothing) {
    // The source's write time is taken first: copying the program folder onto itself must not
    // rewrite the file.
    const auto before = fs::last_write_time(sys.Path("prog/Tessaly.ini"));
    CopyDefaults(sys.Folder("prog"));
    CopyDefaults(sys.Path("prog")); // the same folder without its '/'
    EXPECT_EQ(fs::last_write_time(sys.Path("prog/Tessaly.ini")), before);
    // The folder copy must not nest a folder inside itself either.
    EXPECT_FALSE(fs::exists(sys.Path("prog/Projects/Projects")));
}

TEST_F(DefaultData, MissingDefaultsAndUnmakeableFolders) {
    // A default file that is not shipped is no error, and no folder is made for it.
    EXPECT_TRUE(KT_CopyDefaultFileToConfigDir("", "NotShipped.ini", sys.Folder("c1"), true));
    EXPECT_FALSE(fs::exists(sys.Path("c1")));
    EXPECT_FALSE(KT_CopyDefaultFileToConfigDir("", "Tessaly.ini", sys.Folder("c2"), false));

    sys.Write("blocker", "x");
    // blocker is a regular file, so no folder can be made beneath it, and both copies fail.
    EXPECT_FALSE(KT_CopyDefaultFileToConfigDir("", "Tessaly.ini", sys.Folder("blocker/cfg"), true));
    EXPECT_FALSE(KT_CopyDefaultFolderToConfigDir("Projects", sys.Folder("blocker/cfg"), sys.Folder("prog")));
    // A missing default folder still gives an empty folder.
    EXPECT_TRUE(KT_CopyDefaultFolderToConfigDir("Extra", sys.Folder("c3"), sys.Folder("prog")));
    EXPECT_TRUE(fs::is_directory(sys.Path("c3/Extra")));
    // With empty text as the program folder, the call still succeeds and makes the empty folder.
    EXPECT_TRUE(KT_CopyDefaultFolderToConfigDir("Extra2", sys.Folder("c3"), ""));
    EXPECT_TRUE(fs::is_directory(sys.Path("c3/Extra2")));
}

TEST_F(DefaultData, TreeCopyDoesNotFollowLinksIntoLoops) {
    // The source tree gets a folder link back to its own root, a link to the ini file and a named
    // pipe. The copy must finish, skip the folder link and the pipe, and copy the file link's
    // content as a plain file.
    fs::create_directory_symlink(sys.Path("prog/CardStockTemplates"),
                                 sys.Path("prog/CardStockTemplates/Photo/loop"));
    fs::create_symlink(sys.Path("prog/Tessaly.ini"), sys.Path("prog/CardStockTemplates/linked.ini"));
    ASSERT_EQ(mkfifo(sys.Path("prog/CardStockTemplates/pipe").c_str(), 0600), 0);
    const std::string config = sys.Folder("config");
    EXPECT_TRUE(KT_CopyDefaultFolderToConfigDir("CardStockTemplates", config, sys.Folder("prog")));
    EXPECT_EQ(ReadFile(config + "CardStockTemplates/Photo/Small/Tiny.txt"), "tiny");
    EXPECT_FALSE(fs::exists(config + "CardStockTemplates/Photo/loop"));
    EXPECT_FALSE(fs::exists(config + "CardStockTemplates/pipe"));
    // A link to a file is copied as the file.
    EXPECT_EQ(ReadFile(config + "CardStockTemplates/linked.ini"), "[Settings]\nDefault=1\n");
    EXPECT_FALSE(fs::is_symlink(config + "CardStockTemplates/linked.ini"));
}

TEST_F(DefaultData, TreeCopyIntoItsOwnSubFolderEnds) {
    // The destination is prog/Projects itself, so the copy lands in prog/Projects/Projects.
    // Nothing one level deeper proves the copy did not walk into what it had just created.
    EXPECT_TRUE(KT_CopyDefaultFolderToConfigDir("Projects", sys.Folder("prog/Projects"), sys.Folder("prog")));
    EXPECT_EQ(ReadFile(sys.Path("prog/Projects/Projects/Sample.txt")), "sample project");
    EXPECT_FALSE(fs::exists(sys.Path("prog/Projects/Projects/Projects")));
}

// Whether someone waits for the lock of folder, as /proc/locks shows.
bool SomeoneWaitsForTheLockOf(const std::string& folder) {
    // Builds the ' MAJ:MIN:INODE ' field that /proc/locks uses, with the device numbers in hex.
    // Lines containing '->' list processes blocked on someone else's lock, so a match means
    // something waits for this folder.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        return false;
    char id[64];
    std::snprintf(id, sizeof id, " %02x:%02x:%lu ", ::major(st.st_dev), ::minor(st.st_dev),
                  static_cast<unsigned long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(id) != std::string::npos)
            return true;
    return false;
}

TEST_F(DefaultData, ACopyWaitsForAnotherRunsCopyAndTakesItsFolderAsWhole) {
    const std::string config = sys.Folder("config");
    fs::create_directories(config);
    // The test depends on /proc/locks to see the copy waiting.
    ASSERT_TRUE(std::ifstream("/proc/locks").is_open());
    // Another run copying into the configuration folder.
    std::optional<platform::TFolderLock> other(std::in_place, config);
    ASSERT_TRUE(other->Held());
    std::atomic<bool> returned{false};
    bool copied = false;
    std::thread second([&] {
        copied = KT_CopyDefaultFolderToConfigDir("CardStockTemplates", config, sys.Folder("prog"));
        returned = true;
    });
    // The loop spins until the copy either returns, which means it did not wait, or appears as a
    // waiter on the folder.
    while (!returned && !SomeoneWaitsForTheLockOf(config))
        std::this_thread::yield();
    EXPECT_FALSE(returned) << "the copy went on beside the other run's";
    // The other run's copy in place: what the person needs, whatever it holds.
    if (!returned)
        sys.Write("config/CardStockTemplates/Business.txt", "business");
    // Releasing the lock lets the second thread go on. The join must come before reading copied,
    // which that thread writes.
    other.reset();
    second.join();
    EXPECT_TRUE(copied);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(config))
        names.push_back(entry.path().filename().string());
    // After the wait the copy found CardStockTemplates already there and added nothing, so the
    // Photo sub-folder is absent and config holds only that folder.
    EXPECT_EQ(names, std::vector<std::string>{"CardStockTemplates"});
    EXPECT_FALSE(fs::exists(config + "CardStockTemplates/Photo"));
}

TEST_F(DefaultData, FolderTreeCopiesSubFoldersWithTheirFiles) {
    // The contents are copied, not the folder itself, so the files land directly under tree.
    EXPECT_TRUE(KT_CopyFolderTree(sys.Path("prog/CardStockTemplates"), sys.Path("tree")));
    EXPECT_EQ(ReadFile(sys.Path("tree/Photo/Small/Tiny.txt")), "tiny");
}

// The target is replaced when the copy succeeds. The copy fails onto a folder, from a missing file
// or from a folder, and then no target is created. Delete fails on a missing file and on a folder,
// and KT_DeleteVirtualStoreCopy returns false and leaves the file in place.
TEST(KtCopyFile, ReplacesWholeOrNotAtAll) {
    kttest::TestSystem sys;
    sys.Write("a.txt", "new");
    sys.Write("b.txt", "old");
    EXPECT_TRUE(KT_CopyFile(sys.Path("a.txt"), sys.Path("b.txt")));
    EXPECT_EQ(ReadFile(sys.Path("b.txt")), "new");
    fs::create_directory(sys.Path("dir"));
    EXPECT_FALSE(KT_CopyFile(sys.Path("a.txt"), sys.Path("dir")));
    EXPECT_FALSE(KT_CopyFile(sys.Path("missing"), sys.Path("c.txt")));
    EXPECT_FALSE(KT_CopyFile(sys.Path("dir"), sys.Path("c.txt")));
    EXPECT_FALSE(fs::exists(sys.Path("c.txt")));
    EXPECT_TRUE(KT_DeleteFile(sys.Path("b.txt")));
    EXPECT_FALSE(KT_DeleteFile(sys.Path("b.txt")));
    EXPECT_FALSE(KT_DeleteFile(sys.Path("dir")));
    EXPECT_FALSE(KT_DeleteVirtualStoreCopy(sys.Path("a.txt")));
    EXPECT_TRUE(fs::exists(sys.Path("a.txt")));
}

TEST(KtCreateDirectoryPath, KeepsAbsolutePathsAndFolderNames) {
    kttest::TestSystem sys;
    const fs::path before = fs::current_path();
    fs::current_path(sys.Path("prog")); // a relative reading would land here
    // Blanks at the start and end of folder names are kept: ' b ' and 'c ' are made exactly as
    // written.
    EXPECT_TRUE(KT_CreateDirectoryPath(sys.Path("a/ b /c ")));
    EXPECT_TRUE(fs::is_directory(sys.Path("a/ b /c ")));
    // Doubled and trailing slashes are accepted, and the folder made is a/d.
    EXPECT_TRUE(KT_CreateDirectoryPath(sys.Folder("a//d/")));
    EXPECT_TRUE(fs::is_directory(sys.Path("a/d")));
    // A relative path is made under the current folder, which is prog here.
    EXPECT_TRUE(KT_CreateDirectoryPath("rel/x"));
    EXPECT_TRUE(fs::is_directory(sys.Path("prog/rel/x")));
    fs::current_path(before);
    // No absolute path was read as relative and rebuilt under prog.
    EXPECT_FALSE(fs::exists(sys.Path("prog") + sys.Path("a")));

    sys.Write("a/file", "x");
    // n1/n2 is created before the path reaches 'file', which is a regular file, so 'deeper' cannot
    // be made and the call fails.
    EXPECT_FALSE(KT_CreateDirectoryPath(sys.Path("n1/n2/../../a/file/deeper")));
    EXPECT_TRUE(fs::is_directory(sys.Path("n1/n2"))); // levels made before the failure stay
    // The '\\' form is refused, while the root, which already exists, counts as success.
    EXPECT_FALSE(KT_CreateDirectoryPath("\\\\server\\share\\x"));
    EXPECT_TRUE(KT_CreateDirectoryPath("/"));
}

TEST(KtProgramDirectory, FromTheProgramsFile) {
    kttest::TestSystem sys;
    // The result is the folder of programFile with a trailing '/'. An argument names a sub-folder
    // inside it.
    EXPECT_EQ(KT_GetProgramDirectory(), sys.Folder("prog"));
    EXPECT_EQ(KT_GetProgramDirectory(""), sys.Folder("prog"));
    EXPECT_EQ(KT_GetProgramDirectory("sub"), sys.Folder("prog/sub"));
    // A program at the root gives '/', not empty text.
    sys.System().programFile = "/Tessaly";
    EXPECT_EQ(KT_GetProgramDirectory(), "/");
}

TEST(KtRegistry, ReadsTheMachineHive) {
    kttest::TestSystem sys;
    // There is no machine hive file yet, so reads give empty text.
    EXPECT_EQ(KT_RegistryReadStringHKLM("Software\\X", "Y"), "");
    sys.Write("etc/tessaly/registry-machine.ini",
              "; installed by the package\r\n"
              "[Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaly_is1]\r\n"
              "InstallLocation = /opt/tessaly/ \r\n"
              "Empty=\r\n"
              "installlocation=/second\r\n"
              "@=default value\r\n"
              "[Software/Quorvane/Other]\n"
              "Path=/a=b\n"
              "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaly_is1]\n"
              "Late=ignored\n");
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tessaly_is1";
    // Key and value names compare ignoring case, with '/' and '\' treated alike and a trailing
    // separator ignored. Blanks around the '=' are dropped, but the value keeps its '/'. The first
    // InstallLocation wins over the later one. '@' holds the default value, read with an empty
    // name. Only the first '=' splits a line, so Path gives '/a=b'. The second section spelled in
    // capitals is never read.
    EXPECT_EQ(KT_RegistryReadStringHKLM(key, "InstallLocation"), "/opt/tessaly/");
    EXPECT_EQ(KT_RegistryReadStringHKLM("software/microsoft/windows/currentversion/uninstall/tessaly_is1\\",
                                        "INSTALLLOCATION"),
              "/opt/tessaly/");
    EXPECT_EQ(KT_RegistryReadStringHKLM(key, ""), "default value");
    EXPECT_EQ(KT_RegistryReadStringHKLM("Software\\Quorvane\\Other", "Path"), "/a=b");
    EXPECT_EQ(KT_RegistryReadStringHKLM(key, "Late"), "");
    EXPECT_EQ(KT_RegistryReadStringHKLM(key, "Missing"), "");
    EXPECT_EQ(KT_RegistryReadStringHKLM("Software\\Missing", "Path"), "");
    // The optional form tells an empty value (present, '') apart from a missing one (nullopt).
    EXPECT_EQ(KT_RegistryReadString(KtRegistryRoot::LocalMachine, key, "Empty"),
              std::optional<std::string>(""));
    EXPECT_EQ(KT_RegistryReadString(KtRegistryRoot::LocalMachine, key, "Missing"), std::nullopt);
    EXPECT_TRUE(KT_RegistryKeyExists(KtRegistryRoot::LocalMachine, "Software\\Quorvane\\Other"));
    // Only a section counts as a key, so the parent path of an existing section does not.
    EXPECT_FALSE(KT_RegistryKeyExists(KtRegistryRoot::LocalMachine, "Software\\Quorvane"));
    // The user's hive is a separate file.
    EXPECT_FALSE(KT_RegistryKeyExists(KtRegistryRoot::CurrentUser, "Software\\Quorvane\\Other"));
    sys.Write("home/.config/tessaly/registry-user.ini", "[Software\\Quorvane\\Other]\nPath=user\n");
    EXPECT_EQ(KT_RegistryReadString(KtRegistryRoot::CurrentUser, "Software\\Quorvane\\Other", "Path"),
              "user");
}

TEST(KtRegistry, WritesTheUsersHiveKeepingEveryOtherLine) {
    kttest::TestSystem sys;
    const std::string hive = "home/.config/tessaly/registry-user.ini";
    const auto user = KtRegistryRoot::CurrentUser;
    // No hive yet: the file and its folder are made.
    EXPECT_TRUE(KT_RegistryWriteString(user, "Software\\A", "", "default"));
    // The first write makes the folder and the hive file. Lines end in CRLF, and the empty value
    // name is stored as '@'.
    EXPECT_EQ(testsupport::ReadFile(sys.Path(hive)), "[Software\\A]\r\n@=default\r\n");

    // The expected result after the three writes keeps every hand-written line, with all line ends
    // changed to CRLF. X replaces x in the first matching section only. The new name goes after
    // that section's last value, before its blank line. [C] is added at the end after an empty
    // line. Values with edge blanks or quotes are wrapped in one pair of quotes, and reading them
    // back gives the original.
    sys.Write(hive, "# by hand\n[software/a]\nx = 1\n\n; note\n[B]\ny=2\n[SOFTWARE\\A]\nx=late\n");
    EXPECT_TRUE(KT_RegistryWriteString(user, "Software\\A", "X", "one"));   // replaced in place
    EXPECT_TRUE(KT_RegistryWriteString(user, "Software\\A", "new", " v ")); // after the key's last value
    EXPECT_TRUE(KT_RegistryWriteString(user, "C", "z", "\"q\""));           // a new key at the end
    EXPECT_EQ(testsupport::ReadFile(sys.Path(hive)),
              "# by hand\r\n[software/a]\r\nX=one\r\nnew=\" v \"\r\n\r\n"
              "; note\r\n[B]\r\ny=2\r\n[SOFTWARE\\A]\r\nx=late\r\n\r\n"
              "[C]\r\nz=\"\"q\"\"\r\n");
    EXPECT_EQ(KT_RegistryReadString(user, "Software\\A", "new"), " v ");
    EXPECT_EQ(KT_RegistryReadString(user, "C", "z"), "\"q\"");
    // Creating an existing key succeeds. A new nested key is then found under a different case and
    // separator.
    EXPECT_TRUE(KT_RegistryCreateKey(user, "B"));
    EXPECT_TRUE(KT_RegistryCreateKey(user, "D\\E"));
    EXPECT_TRUE(KT_RegistryKeyExists(user, "d/e"));

    // What would not read back as itself is refused and changes nothing.
    const std::string before = testsupport::ReadFile(sys.Path(hive));
    // Names with '=', a leading blank or a leading '[', any line break, an empty key and any write
    // to the machine hive are all refused. The hive stays byte for byte the same, and no machine
    // hive is created.
    EXPECT_FALSE(KT_RegistryWriteString(user, "C", "a=b", "x"));
    EXPECT_FALSE(KT_RegistryWriteString(user, "C", " lead", "x"));
    EXPECT_FALSE(KT_RegistryWriteString(user, "C", "[n", "x"));
    EXPECT_FALSE(KT_RegistryWriteString(user, "C", "n", "two\nlines"));
    EXPECT_FALSE(KT_RegistryWriteString(user, "line\nbreak", "n", "x"));
    EXPECT_FALSE(KT_RegistryWriteString(user, "", "n", "x"));
    EXPECT_FALSE(KT_RegistryWriteString(KtRegistryRoot::LocalMachine, "C", "n", "x"));
    EXPECT_EQ(testsupport::ReadFile(sys.Path(hive)), before);
    EXPECT_FALSE(std::filesystem::exists(sys.Path("etc/tessaly/registry-machine.ini")));
}

TEST(KtRegistry, AHiveThatIsNoRegularFileIsNeitherWaitedOnNorReplaced) {
    kttest::TestSystem sys;
    std::filesystem::create_directories(sys.Path("home/.config/tessaly"));
    const std::string hive = sys.Path("home/.config/tessaly/registry-user.ini");
    // A named pipe sits where the user hive should be. The read gives nullopt and the write false
    // without hanging on the pipe, and the pipe stays in place.
    ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0);
    EXPECT_EQ(KT_RegistryReadString(KtRegistryRoot::CurrentUser, "A", "b"), std::nullopt);
    EXPECT_FALSE(KT_RegistryWriteString(KtRegistryRoot::CurrentUser, "A", "b", "c"));
    EXPECT_TRUE(std::filesystem::is_fifo(hive));
}

TEST(KtSystemFolders, LinuxFoldersFollowXdg) {
    testsupport::TempDir dir;
    const std::string home = (dir / "home").string();
    // HOME points at a temporary folder and both XDG variables are unset, so the defaults under
    // HOME apply. Folders with no equivalent give empty text.
    kttest::ScopedEnv homeVar("HOME", home);
    kttest::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    kttest::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    KtSystem system;
    EXPECT_EQ(system.SpecialFolder(CSIDL_PERSONAL), home + "/Documents");
    EXPECT_EQ(system.SpecialFolder(CSIDL_MYPICTURES), home + "/Pictures");
    EXPECT_EQ(system.SpecialFolder(CSIDL_APPDATA), home + "/.config");
    EXPECT_EQ(system.SpecialFolder(CSIDL_COMMON_APPDATA), home + "/.local/share");
    EXPECT_EQ(system.SpecialFolder(CSIDL_PROFILE), home);
    EXPECT_EQ(system.SpecialFolder(CSIDL_STARTMENU), "");
    EXPECT_EQ(system.SpecialFolder(CSIDL_SYSTEM), "");
    EXPECT_EQ(system.RegistryHiveFile(KtRegistryRoot::CurrentUser),
              home + "/.config/tessaly/registry-user.ini");
    EXPECT_EQ(system.RegistryHiveFile(KtRegistryRoot::LocalMachine), "/etc/xdg/tessaly/registry-machine.ini");
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    // The program file must match the target of /proc/self/exe, and the program-files folder is
    // its parent.
    EXPECT_EQ(system.ProgramFile(), self);
    EXPECT_EQ(system.SpecialFolder(CSIDL_PROGRAM_FILES), fs::path(self).parent_path().string());

    // The same KtSystem picks up the new variables, so folders are looked up on each call. An
    // absolute XDG_CONFIG_HOME is used, and its user-dirs.dirs is read with $HOME expanded and the
    // trailing '/' dropped. A relative XDG_DATA_HOME is ignored, so the data folder keeps its
    // default.
    kttest::ScopedEnv config2("XDG_CONFIG_HOME", (dir / "cfg").string());
    kttest::ScopedEnv data2("XDG_DATA_HOME", "relative/ignored");
    testsupport::WriteFile(dir / "cfg/user-dirs.dirs", "# written by xdg-user-dirs-update\n"
                                                       "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
                                                       "XDG_PICTURES_DIR=\"/srv/pictures/\"\n");
    EXPECT_EQ(system.SpecialFolder(CSIDL_PERSONAL), home + "/Dokumente");
    EXPECT_EQ(system.SpecialFolder(CSIDL_MYPICTURES), "/srv/pictures");
    EXPECT_EQ(system.SpecialFolder(CSIDL_APPDATA), (dir / "cfg").string());
    EXPECT_EQ(system.SpecialFolder(CSIDL_COMMON_APPDATA), home + "/.local/share");
}

} // namespace
