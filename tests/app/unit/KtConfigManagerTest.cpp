// The file-collection scanner: which files a scan lists, in what order, under
// which display names, and what its folder list and filters do.
#include "app/KtConfigManager.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// One scan entry cut down to what the tests compare: the display name, the path relative to the
// temporary folder with forward slashes, and the duplicate mark. The defaulted equality lets
// EXPECT_EQ compare whole lists at once.
struct Listed {
    std::string name;
    std::string relativePath;
    bool duplicate;
    bool operator==(const Listed&) const = default;
};

// Lets gtest print a mismatching entry as its three fields instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Listed& l) {
    return out << "{" << l.name << ", " << l.relativePath << ", " << l.duplicate << "}";
}

// A projects folder:
//   Wedding.ini  notes.txt  Party.final.ini  Zed.INI
//   2019/Party.ini  A/Plan.ini  B/Plan.ini
//   Old/gone.ini  junk/gone.ini  Disabled/gone.ini  OLD2/kept.ini  v1.2/Plan.ini
class Scanner : public testing::Test {
protected:
    // Every file gets the same project header, so only names and folders decide what a scan lists.
    // The set mixes an upper-case extension (Zed.INI), a second dot in a file name and a folder
    // name, and the folders Old, junk and Disabled beside OLD2.
    void SetUp() override {
        for (const char* name : {"Wedding.ini", "notes.txt", "Party.final.ini", "Zed.INI", "2019/Party.ini",
                                 "A/Plan.ini", "B/Plan.ini", "Old/gone.ini", "junk/gone.ini",
                                 "Disabled/gone.ini", "OLD2/kept.ini", "v1.2/Plan.ini"})
            testsupport::WriteFile(dir / name, "[XCM_Project]\r\n");
    }

    // Walks the entries by index from 0 to GetEntryCount() - 1. Paths are made relative to the
    // temporary folder, so the expected lists do not depend on where that folder was created.
    std::vector<Listed> Entries() const {
        std::vector<Listed> listed;
        for (int i = 0; i < scanner.GetEntryCount(); ++i) {
            const ConfigEntry* entry = scanner.GetEntry(i);
            listed.push_back({entry->GetDisplayName(),
                              fs::path(entry->GetFilePath()).lexically_relative(dir.Path()).generic_string(),
                              entry->GetDuplicateName()});
        }
        return listed;
    }
    // Only the display names, for tests that need nothing else.
    std::vector<std::string> ListedNames() const {
        std::vector<std::string> names;
        for (const Listed& l : Entries())
            names.push_back(l.name);
        return names;
    }
    std::string Folder() const { return dir.Path().string(); }

    // dir is declared before scanner, so it is constructed first and destroyed after the scanner.
    testsupport::TempDir dir;
    KtConfigEntryManager scanner;
};

using Names = std::vector<std::string>;

} // namespace

// The trailing slash on the base makes no difference. Only the final extension of the final part
// is removed: Party.final.ini becomes Party.final, and the folder v1.2 keeps its dot.
// kdnWithBaseFolder puts the base's last folder in front, and kdnRelativeWithSlash appends a
// slash. A name with no extension stays whole, and an empty base gives the file name.
// /c/ProjectsOld starts with the text /c/Projects without lying below it, and it too gives only
// the file name.
TEST(KtFileNameRelativeToBase, StripsOnlyTheLastExtensionOfTheLastPart) {
    struct Case {
        const char* path;
        const char* base;
        int mode;
        const char* name;
    };
    for (const Case& c : {
             Case{"/c/Projects/Wedding.ini", "/c/Projects", kdnRelative, "Wedding"},
             Case{"/c/Projects/Wedding.ini", "/c/Projects/", kdnRelative, "Wedding"},
             Case{"/c/Projects/2019/Party.final.ini", "/c/Projects", kdnRelative, "2019/Party.final"},
             Case{"/c/Projects/v1.2/Plan.ini", "/c/Projects", kdnRelative, "v1.2/Plan"},
             Case{"/c/Projects/Wedding.ini", "/c/Projects", kdnWithBaseFolder, "Projects/Wedding"},
             Case{"/c/Projects/Wedding.ini", "/c/Projects", kdnRelativeWithSlash, "Wedding/"},
             Case{"/c/Projects/README", "/c/Projects", kdnRelative, "README"},
             Case{"/c/Projects/Wedding.ini", "", kdnRelative, "Wedding"},
             // Not below the base: the file name alone, never a cut-off path.
             Case{"/c/ProjectsOld/Wedding.ini", "/c/Projects", kdnRelative, "Wedding"},
             Case{"/c/Projects/Wedding.ini", "/c/Projects/Wedding.ini", kdnRelative, "Wedding"},
         })
        EXPECT_EQ(KT_FileNameRelativeToBase(c.path, c.base, c.mode), c.name) << c.path << " in " << c.base;
}

// With false as the third argument only the folder's own files are listed. *.ini matches Zed.INI,
// notes.txt is left out, and the names come in sorted order, so Wedding is entry 1. Indexes -1 and
// 3 fall outside the three entries and give nullptr, and a null entry gives an empty path.
TEST_F(Scanner, ListsMatchingFilesOfTheFolderByName) {
    scanner.SetFileFilter("*.ini", false, false);
    scanner.SetSearchFolder(Folder());
    scanner.Scan(true);
    EXPECT_EQ(ListedNames(), (Names{"Party.final", "Wedding", "Zed"}));
    ASSERT_EQ(scanner.GetEntryCount(), 3);
    EXPECT_EQ(scanner.GetEntryPath(scanner.GetEntry(1)), (dir / "Wedding.ini").string());
    EXPECT_EQ(scanner.GetEntry(-1), nullptr);
    EXPECT_EQ(scanner.GetEntry(3), nullptr);
    EXPECT_EQ(scanner.GetEntryPath(nullptr), "");
}

// Top-level files come first, then each subfolder's files. Old, junk and Disabled add nothing,
// while OLD2 is listed. The second Scan(true) replaces the first result rather than adding to it,
// so the count stays at 8.
TEST_F(Scanner, WalksSubfoldersButNotThoseWherePeopleParkOldFiles) {
    scanner.SetFileFilter("*.ini", false, true);
    scanner.SetSearchFolder(Folder());
    scanner.Scan(true);
    EXPECT_EQ(Entries(), (std::vector<Listed>{
                             {"Party.final", "Party.final.ini", false},
                             {"Wedding", "Wedding.ini", false},
                             {"Zed", "Zed.INI", false},
                             {"2019/Party", "2019/Party.ini", false},
                             {"A/Plan", "A/Plan.ini", false},
                             {"B/Plan", "B/Plan.ini", false},
                             {"OLD2/kept", "OLD2/kept.ini", false},
                             {"v1.2/Plan", "v1.2/Plan.ini", false},
                         }));
    // Scanning again lists the same, not twice.
    scanner.Scan(true);
    EXPECT_EQ(scanner.GetEntryCount(), 8);
}

// Masks are separated by "|". Wedding.ini matches both *.ini and W*, and Zed.INI matches *.ini and
// *.INI, yet the count equals the single-mask recursive scan.
TEST_F(Scanner, AFileMatchingTwoMasksIsListedOnce) {
    scanner.SetFileFilter("*.ini|W*|*.INI", false, true);
    scanner.SetSearchFolder(Folder());
    scanner.Scan(true);
    EXPECT_EQ(scanner.GetEntryCount(), 8);
    EXPECT_EQ(ListedNames()[1], "Wedding");
}

TEST_F(Scanner, SameDisplayNameIsMarkedOnTheSecondEntry) {
    testsupport::WriteFile(dir / "A/Plan.INI", "x"); // another file on this system, the same name
    scanner.SetFileFilter("*.ini", false, true);
    scanner.SetSearchFolder((dir / "A").string());
    scanner.Scan(true);
    EXPECT_EQ(Entries(), (std::vector<Listed>{{"Plan", "A/Plan.INI", false}, {"Plan", "A/Plan.ini", true}}));

    scanner.SetMarkDuplicateNames(false);
    scanner.Scan(true);
    EXPECT_FALSE(scanner.GetEntry(1)->GetDuplicateName());
}

// AddSearchFolders splits on "|". It trims spaces, drops a trailing slash or backslash, skips
// empty items, and skips folders already held, so five additions leave only a and b. Each folder's
// names are relative to that folder, so both entries read "Plan" and the second is marked.
TEST_F(Scanner, FolderListHoldsEachFolderOnce) {
    const std::string a = Folder() + "/A", b = Folder() + "/B";
    scanner.AddSearchFolders(a + "|" + a + "/|" + b);
    scanner.AddSearchFolders(" " + a + " |" + Folder() + "\\B\\||");
    EXPECT_EQ(scanner.GetSearchFolders(), a + "|" + b);

    scanner.SetFileFilter("*.ini", false, true);
    scanner.Scan(true);
    EXPECT_EQ(ListedNames(), (Names{"Plan", "Plan"}));
    EXPECT_TRUE(scanner.GetEntry(1)->GetDuplicateName());

    // A folder inside another one of the list is not walked a second time.
    scanner.SetSearchFolders(Folder() + "|" + a);
    // A lies inside Folder(), so it adds nothing. The total stays the 8 of a single walk.
    scanner.Scan(true);
    EXPECT_EQ(scanner.GetEntryCount(), 8);

    // SetSearchFolder replaces the whole list.
    scanner.SetSearchFolder(b);
    EXPECT_EQ(scanner.GetSearchFolders(), b);
}

// A file named directly in the list becomes an entry even though the *.txt mask does not match it.
// The missing path adds nothing.
TEST_F(Scanner, AFileInTheFolderListIsAnEntryItself) {
    scanner.SetFileFilter("*.txt", false, true);
    scanner.SetSearchFolders((dir / "Wedding.ini").string() + "|" + (dir / "missing").string());
    scanner.Scan(true);
    EXPECT_EQ(Entries(), (std::vector<Listed>{{"Wedding", "Wedding.ini", false}}));
}

// No .png exists anywhere in the folder. Each case therefore yields zero through Scan and through
// a direct ScanFolder call: a missing folder, an existing one, and an empty folder name.
TEST_F(Scanner, MissingFolderOrNoMatchListsNothing) {
    for (const std::string& folder : {Folder() + "/missing", Folder() + "/Old", std::string()}) {
        scanner.SetFileFilter("*.png", false, true);
        scanner.SetSearchFolder(folder);
        scanner.Scan(true);
        EXPECT_EQ(scanner.GetEntryCount(), 0) << folder;
        EXPECT_EQ(scanner.ScanFolder(folder, "*.png", {}, true, false, nullptr), 0);
    }
}

// Following "up" would walk the whole tree again, and following "toB" would add A/toB/Plan.ini.
// The count stays at 8, so neither link adds an entry.
TEST_F(Scanner, LinkBackUpTheTreeIsNotFollowed) {
    fs::create_directory_symlink(dir.Path(), dir / "A/up");
    fs::create_directory_symlink(dir / "B", dir / "A/toB");
    scanner.SetFileFilter("*.ini", false, true);
    scanner.SetSearchFolder(Folder());
    scanner.Scan(true);
    EXPECT_EQ(scanner.GetEntryCount(), 8);
}

// Scan(false) keeps A's entry and appends B's. The duplicate mark is also applied across the two
// scans.
TEST_F(Scanner, ScanWithoutClearingAddsToTheEntries) {
    scanner.SetFileFilter("*.ini", false, false);
    scanner.SetSearchFolder((dir / "A").string());
    scanner.Scan(true);
    scanner.SetSearchFolder((dir / "B").string());
    scanner.Scan(false);
    EXPECT_EQ(Entries(), (std::vector<Listed>{{"Plan", "A/Plan.ini", false}, {"Plan", "B/Plan.ini", true}}));
    scanner.DeleteAllEntries();
    EXPECT_EQ(scanner.GetEntryCount(), 0);
}

TEST_F(Scanner, CollectsFoldersInsteadOfFiles) {
    scanner.SetFileFilter("*", true, false);
    scanner.SetSearchFolder(Folder());
    scanner.Scan(true);
    EXPECT_EQ(ListedNames(), (Names{"2019", "A", "B", "Disabled", "OLD2", "Old", "junk", "v1"}));
}

// "/A|2019" removes A/Plan and 2019/Party but keeps every top-level file. The required text "plan"
// matches "Plan" regardless of case and keeps only the three Plan files.
TEST_F(Scanner, ExcludedFoldersAndRequiredPathText) {
    scanner.SetFileFilter("*.ini", false, true);
    scanner.SetSearchFolder(Folder());
    scanner.SetExcludedFolders("/A|2019");
    scanner.Scan(true);
    EXPECT_EQ(ListedNames(), (Names{"Party.final", "Wedding", "Zed", "B/Plan", "OLD2/kept", "v1.2/Plan"}));

    scanner.SetExcludedFolders("");
    scanner.SetRequiredPathText("plan");
    scanner.Scan(true);
    EXPECT_EQ(ListedNames(), (Names{"A/Plan", "B/Plan", "v1.2/Plan"}));
}

// The three top-level files are set to 30 days old, 1 day old and new.
TEST_F(Scanner, FilterByNameAndByLastWriteTime) {
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(dir / "Wedding.ini", now - std::chrono::hours(24 * 30));
    fs::last_write_time(dir / "Party.final.ini", now - std::chrono::hours(24));
    fs::last_write_time(dir / "Zed.INI", now);
    KtFolderEntry wedding;
    for (const KtFolderEntry& entry : KT_ListFolder(Folder()))
        if (entry.Name == "Wedding.ini")
            wedding = entry;
    // Ticks of 100 ns: 24 × 3600 × 10,000,000 = 864,000,000,000 per day. weekAfterWedding is
    // therefore 23 days ago.
    const std::uint64_t day = 24ull * 3600 * 10000000;
    const KtFileTime weekAfterWedding = KtFileTime::FromTicks(wedding.LastWriteTime.Ticks() + 7 * day);

    struct Case {
        std::vector<std::string> include, exclude;
        KtFileTime earliest, latest;
        bool window;
        Names names;
    };
    // Include and Exclude are case-insensitive substrings: "ED" keeps Wedding and Zed, and "*"
    // excludes nothing. Earliest keeps files newer than 23 days ago, and Latest keeps Wedding
    // alone. With UseTimeWindow false, both times are ignored.
    const std::vector<Case> cases = {
        {{}, {}, {}, {}, false, {"Party.final", "Wedding", "Zed"}},
        {{"ED"}, {}, {}, {}, false, {"Wedding", "Zed"}},
        {{"ed"}, {"zed"}, {}, {}, false, {"Wedding"}},
        {{}, {"*"}, {}, {}, false, {"Party.final", "Wedding", "Zed"}}, // substrings, not wildcards
        {{}, {}, weekAfterWedding, {}, true, {"Party.final", "Zed"}},
        {{}, {}, {}, weekAfterWedding, true, {"Wedding"}},
        {{}, {}, weekAfterWedding, weekAfterWedding, false, {"Party.final", "Wedding", "Zed"}},
    };
    scanner.SetFileFilter("*.ini", false, false);
    scanner.SetSearchFolder(Folder());
    for (const Case& c : cases) {
        KtFileSearchFilter& filter = scanner.FileFilter();
        filter.Include = c.include;
        filter.Exclude = c.exclude;
        filter.Earliest = c.earliest;
        filter.Latest = c.latest;
        filter.UseTimeWindow = c.window;
        scanner.Scan(true);
        EXPECT_EQ(ListedNames(), c.names) << testing::PrintToString(c.include) << testing::PrintToString(c.exclude);
    }
    // Clearing ends the time window and keeps the name lists.
    scanner.FileFilter().Include = {"ed"};
    // Clear ends the time window and zeroes Earliest but leaves Include as it was, so the next
    // line empties Include by hand.
    scanner.FileFilter().Clear();
    EXPECT_FALSE(scanner.FileFilter().UseTimeWindow);
    EXPECT_TRUE(scanner.FileFilter().Earliest.IsZero());
    EXPECT_EQ(scanner.FileFilter().Include, Names{"ed"});
    scanner.FileFilter().Include.clear();

    scanner.Scan(true);
    ASSERT_EQ(scanner.GetEntryCount(), 3);
    // Entry 1 is Wedding, whose recorded time must equal the one the folder listing reported.
    EXPECT_EQ(KT_CompareFileTime(scanner.GetEntry(1)->GetFileTime(), wedding.LastWriteTime), 0);
}
