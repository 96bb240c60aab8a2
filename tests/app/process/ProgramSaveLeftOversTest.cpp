// What a start of the program removes of what saves cut short left: only files
// of its own temporary name, of this user, in the folders it saves into and
// never through a link; a person's files that look alike stay byte for byte.
#include "tests/app/process/ProgramRun.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <iostream>
#include <map>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>

using namespace processtest;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

void MakeOld(const fs::path& file) {
    fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
}

// Files written with a content of their own, aged as a save of long ago.
struct TFixture {
    std::map<fs::path, std::string> Files;
    void Add(const fs::path& file) {
        const std::string content = "kept: " + file.filename().string() + "\n";
        WriteFile(file, content);
        MakeOld(file);
        Files[file] = content;
    }
};

// The mark a save going on holds on its file (a shared lock, see HeldFiles.h),
// kept through a mapping of the file alone: no process shows the file open in
// /proc, so only the mark tells a start that the save is going on.
class TSaveMark {
public:
    explicit TSaveMark(const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        const off_t size = ::lseek(fd, 0, SEEK_END);
        if (size > 0 && ::flock(fd, LOCK_SH) == 0) {
            void* at = ::mmap(nullptr, static_cast<size_t>(size), PROT_READ, MAP_SHARED, fd, 0);
            if (at != MAP_FAILED) {
                at_ = at;
                size_ = static_cast<size_t>(size);
            }
        }
        ::close(fd);
    }
    ~TSaveMark() {
        if (at_)
            ::munmap(at_, size_);
    }
    TSaveMark(const TSaveMark&) = delete;
    TSaveMark& operator=(const TSaveMark&) = delete;

private:
    void* at_ = nullptr;
    size_t size_ = 0;
};

// Whether a process that opens the file now finds it marked.
bool Marked(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
    const bool marked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (fd >= 0)
        ::close(fd);
    return marked;
}

} // namespace

TEST(ProgramSaveLeftOvers, AStartRemovesOnlyWhatItsOwnSavesLeftAndNeverThroughALink) {
    TInstallation installation;
    ASSERT_EQ(installation.Run({"-exit"}).ExitCode, 0);
    const fs::path config = installation.ConfigFolder();
    // "Projects/" is a link to a folder shared with others.
    const fs::path shared = installation / "shared projects";
    fs::rename(config / "Projects", shared);
    fs::create_directory_symlink(shared, config / "Projects");

    TFixture kept;
    // A person's files whose names look like temporaries of a save.
    kept.Add(config / ".wedding.ini.backup");
    kept.Add(config / ".Tessaly.ini.backup");
    kept.Add(config / "Projects" / "archive" / ".cards.ini.2024v2");
    // Temporaries of the old naming, which a person's files can have too.
    kept.Add(config / ".Tessaly.ini.Xy12Zw");
    kept.Add(config / "CardStockTemplates" / ".Mine.ini.aaaaaa");
    // The program's own name, but behind the link.
    kept.Add(config / "Projects" / ".tessaly-save-Q1w2E3");
    kept.Add(config / "Projects" / "archive" / ".tessaly-save-R4t5Y6");
    // The program's own name, but another user's file.
    if (::geteuid() == 0) {
        const fs::path other = config / ".tessaly-save-Other1";
        kept.Add(other);
        ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    } else {
        std::cerr << "Not run as root: no file of another user is made." << std::endl;
    }
    // A save going on in another instance, as old as the rest: its mark keeps it.
    const fs::path going = config / ".tessaly-save-Going1";
    WriteFile(going, "a save going on");
    MakeOld(going);
    const TSaveMark mark(going);
    ASSERT_TRUE(Marked(going));
    // What saves cut short left.
    const std::vector<fs::path> leftOver = {config / ".tessaly-save-Ab3dE9",
                                            config / "CardStockTemplates" / ".tessaly-save-Cd4eF0"};
    for (const fs::path& file : leftOver) {
        WriteFile(file, "[XCM_Project]\r\nhalf a sa");
        MakeOld(file);
    }

    const TRun run = installation.Run({"-exit"});
    ASSERT_TRUE(run.Finished && run.ExitCode == 0) << Shown(run);
    for (const auto& [file, content] : kept.Files) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(ReadFile(file), content);
    }
    EXPECT_EQ(ReadFile(going), "a save going on");
    for (const fs::path& file : leftOver)
        EXPECT_FALSE(fs::exists(file)) << file;
    const std::string log = ReadFile(installation.Log());
    EXPECT_NE(log.find("Removed \"" + leftOver[0].string() + "\", left by a save that was cut short."),
              std::string::npos)
        << log;

    // A folder of its own below "Projects/", where the save dialog may put a
    // project, is the program's: but not one reached through a link.
    fs::remove(config / "Projects");
    fs::rename(shared, config / "Projects");
    const fs::path outside = installation / "outside";
    fs::create_directories(outside);
    fs::create_directory_symlink(outside, config / "Projects" / "linked");
    TFixture stays;
    stays.Add(outside / ".tessaly-save-Out000");
    const fs::path below = config / "Projects" / "archive" / "2024" / ".tessaly-save-Deep00";
    WriteFile(below, "half a save");
    MakeOld(below);

    const TRun again = installation.Run({"-exit"});
    ASSERT_TRUE(again.Finished && again.ExitCode == 0) << Shown(again);
    EXPECT_FALSE(fs::exists(below));
    EXPECT_FALSE(fs::exists(config / "Projects" / "archive" / ".tessaly-save-R4t5Y6"));
    for (const auto& [file, content] : stays.Files)
        EXPECT_EQ(ReadFile(file), content) << file;
    EXPECT_EQ(ReadFile(config / "Projects" / "archive" / ".cards.ini.2024v2"),
              kept.Files.at(config / "Projects" / "archive" / ".cards.ini.2024v2"));
}

TEST(ProgramSaveLeftOvers, AStartRemovesWhatASaveCutShortLeftInTheRedirectFolder) {
    TInstallation installation;
    ASSERT_EQ(installation.Run({"-exit"}).ExitCode, 0);
    // Where every start writes the updater's redirect file: the user's data folder.
    const fs::path redirect =
        installation.Home() / ".local" / "share" / "Quorvane" / "ZoZododoz" / "RedirectFiles";
    ASSERT_TRUE(fs::exists(redirect / "Tessaly.ubupdateredirect"));

    TFixture kept;
    // Other programs' redirect files and a person's files that look alike.
    kept.Add(redirect / "Other.ubupdateredirect");
    kept.Add(redirect / ".tessaly-save-notes.txt");
    kept.Add(redirect / ".Tessaly.ubupdateredirect.Ab3dE9");
    // The program's own name, but a link to a person's file.
    const fs::path person = installation / "mine.txt";
    kept.Add(person);
    fs::create_symlink(person, redirect / ".tessaly-save-Link00");
    // What a start killed while writing its redirect file left.
    const fs::path leftOver = redirect / ".tessaly-save-Cut000";
    WriteFile(leftOver, installation.Bin().string());
    MakeOld(leftOver);

    const TRun run = installation.Run({"-exit"});
    ASSERT_TRUE(run.Finished && run.ExitCode == 0) << Shown(run);
    EXPECT_FALSE(fs::exists(leftOver));
    for (const auto& [file, content] : kept.Files) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(ReadFile(file), content);
    }
    EXPECT_TRUE(fs::is_symlink(redirect / ".tessaly-save-Link00"));
    EXPECT_EQ(ReadFile(redirect / "Tessaly.ubupdateredirect"), fs::canonical(installation.Bin()).string());
    const std::string log = ReadFile(installation.Log());
    EXPECT_NE(log.find("Removed \"" + leftOver.string() + "\", left by a save that was cut short."),
              std::string::npos)
        << log;
}
