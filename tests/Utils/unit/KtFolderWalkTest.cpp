// The folder walker the file drops and the scanner share: listing order, what
// counts as a folder, masks, last-write times and the guard against entering a
// folder twice.
#include "Utils/KtFolderWalk.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Keeps the names of folders or of non-folders in list order, so each kind can be compared as one
// vector.
std::vector<std::string> NamesOf(const std::vector<KtFolderEntry>& entries, bool folders) {
    std::vector<std::string> names;
    for (const KtFolderEntry& entry : entries)
        if (entry.IsFolder == folders)
            names.push_back(entry.Name);
    return names;
}

} // namespace

// Names are sorted with upper case ahead of lower (A.ini before a.ini), and names starting with a
// dot are skipped. A link to a folder counts as a folder and a broken link as a file. A missing
// path or a file gives an empty list.
TEST(KtFolderWalk, ListsByNameWithoutDotNamesAndFollowsLinks) {
    testsupport::TempDir dir;
    for (const char* name : {"b.ini", "A.ini", "a.ini", ".hidden.ini", "sub/x.ini", ".cache/y.ini"})
        testsupport::WriteFile(dir / name, "x");
    fs::create_directory_symlink(dir / "sub", dir / "linked");
    fs::create_symlink(dir / "gone", dir / "broken.ini");

    const std::vector<KtFolderEntry> entries = KT_ListFolder(dir.Path().string());
    EXPECT_EQ(NamesOf(entries, false), (std::vector<std::string>{"A.ini", "a.ini", "b.ini", "broken.ini"}));
    EXPECT_EQ(NamesOf(entries, true), (std::vector<std::string>{"linked", "sub"}));
    EXPECT_TRUE(KT_ListFolder((dir / "missing").string()).empty());
    EXPECT_TRUE(KT_ListFolder((dir / "b.ini").string()).empty());
}

// Case is ignored and a mask must match the whole name. '*' also matches a leading dot, '*.*'
// matches a name with no dot, and '?' matches one character.
TEST(KtFolderWalk, MasksMatchWithoutRegardToCase) {
    struct Case {
        const char* mask;
        const char* name;
        bool matches;
    };
    for (const Case& c : {Case{"*.ini", "Plan.INI", true}, Case{"*.ini", "plan.ini.bak", false},
                          Case{"*.*", "README", true}, Case{"*", ".profile", true},
                          Case{"p?an.ini", "PLAN.ini", true}, Case{"*.jpg", "photo.jpeg", false}})
        EXPECT_EQ(KT_MatchesMask(c.mask, c.name), c.matches) << c.mask << " " << c.name;
}

// Entries come back by name, so entries[0] is new.ini and entries[1] is old.ini. Two days are 48 ×
// 3600 × 10,000,000 = 1,728,000,000,000 ticks, allowed to be off by one second (1e7 ticks).
TEST(KtFolderWalk, LastWriteTimesCountFrom1601) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "old.ini", "x");
    testsupport::WriteFile(dir / "new.ini", "x");
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir / "old.ini", now - std::chrono::hours(48));
    fs::last_write_time(dir / "new.ini", now);

    const std::vector<KtFolderEntry> entries = KT_ListFolder(dir.Path().string());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(KT_CompareFileTime(entries[1].LastWriteTime, entries[0].LastWriteTime), -1); // old before new
    const std::uint64_t twoDays = 48ull * 3600 * 10000000;
    EXPECT_NEAR(static_cast<double>(entries[0].LastWriteTime.Ticks() - entries[1].LastWriteTime.Ticks()),
                static_cast<double>(twoDays), 1e7);

    EXPECT_EQ(KtFileTime::FromUnix(0, 0).Ticks(), 116444736000000000ull); // 1970-01-01
    // One second adds 10,000,000 ticks and 500 ns adds 5.
    EXPECT_EQ(KtFileTime::FromUnix(1, 500).Ticks(), 116444736000000000ull + 10000005);
    EXPECT_EQ(KT_CompareFileTime(KtFileTime::FromTicks(5), KtFileTime::FromTicks(5)), 0);
    // 1 << 32 sets only the high 32 bits, so the compare must weigh the upper half.
    EXPECT_EQ(KT_CompareFileTime(KtFileTime::FromTicks(1ull << 32), KtFileTime::FromTicks(5)), 1);
}

// Enter is true only the first time a folder is seen; the link back up to a, a spelling with ./
// and a missing path all give false.
TEST(KtFolderWalk, AFolderIsEnteredOnceWhateverItIsCalled) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "a/b");
    fs::create_directory_symlink(dir / "a", dir / "a/b/up");

    KtVisitedFolders visited;
    EXPECT_TRUE(visited.Enter((dir / "a").string()));
    EXPECT_TRUE(visited.Enter((dir / "a/b").string()));
    EXPECT_FALSE(visited.Enter((dir / "a/b/up").string())); // the link back up the tree
    EXPECT_FALSE(visited.Enter((dir / "a/./").string()));
    EXPECT_FALSE(visited.Enter((dir / "missing").string()));
}
