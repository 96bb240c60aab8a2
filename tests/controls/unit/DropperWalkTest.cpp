// What the file dropper passes on for dropped files and folders: the options
// for folders, the folder walk, its order, and names that no longer exist.
#include "controls/Dropper.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace controls;
namespace fs = std::filesystem;

namespace {

// A dropper that records what it passes on, over a small tree of files:
//   photos/a.jpg  photos/B.JPG  photos/c.png  photos/.hidden.jpg
//   photos/sub/d.jpg  photos/sub/deeper/e.jpg  photos/.cache/f.jpg
//   flat/x.jpg  flat/y.txt  loose.jpg
class DropperWalkTest : public testing::Test {
protected:
    // Each test starts from the tree above; the handler checks the sender and records each name
    // relative to the temporary folder.
    void SetUp() override {
        for (const char* name :
             {"photos/a.jpg", "photos/B.JPG", "photos/c.png", "photos/.hidden.jpg", "photos/sub/d.jpg",
              "photos/sub/deeper/e.jpg", "photos/.cache/f.jpg", "flat/x.jpg", "flat/y.txt", "loose.jpg"})
            testsupport::WriteFile(dir / name, "x");
        dropper.OnDrop = [this](platform::TObject* sender, const std::string& name) {
            EXPECT_EQ(sender, &dropper);
            got.push_back(Relative(name));
        };
    }

    std::string Path(const std::string& name) const { return (dir / name).string(); }
    // lexically_relative works on the strings alone, so names that do not exist still come out as,
    // say, "photos/a.jpg", with '/' separators from generic_string.
    std::string Relative(const std::string& name) const {
        return fs::path(name).lexically_relative(dir.Path()).generic_string();
    }
    void Drop(std::initializer_list<std::string> names) {
        std::vector<std::string> paths;
        // Empty and absolute names are passed as given; the others are joined to the temporary
        // folder.
        for (const std::string& name : names)
            paths.push_back(name.empty() || name[0] == '/' ? name : Path(name));
        // Cleared first so each drop is checked on its own; DropFile is called directly, with no
        // widget or drag involved.
        got.clear();
        dropper.DropFile(paths);
    }
    // The settings the main window's image list uses.
    void UseImageListSettings() {
        dropper.SetAllowDir(false);
        dropper.SetRecurseOneSubFolder(true);
        dropper.SetOnlyLeafs(true);
    }

    testsupport::TempDir dir;
    TFileDropper dropper{nullptr};
    std::vector<std::string> got;
};

using Names = std::vector<std::string>;

TEST_F(DropperWalkTest, StartsWithFoldersAllowedAndNoRecursion) {
    EXPECT_TRUE(dropper.GetAllowDir());
    EXPECT_FALSE(dropper.GetRecurseAllSubFolders());
    EXPECT_FALSE(dropper.GetRecurseOneSubFolder());
    EXPECT_FALSE(dropper.GetOnlyDirs());
    EXPECT_FALSE(dropper.GetOnlyLeafs());
    EXPECT_EQ(dropper.GetMultiDropTotal(), 0);
    EXPECT_EQ(dropper.GetFileMaskText(), "");
    EXPECT_EQ(dropper.GetDropSite(), nullptr);
}

TEST_F(DropperWalkTest, PassesEachFileOnWithItsIndexAndTheTotal) {
    std::vector<std::pair<int, int>> positions;
    dropper.OnDrop = [&](platform::TObject*, const std::string& name) {
        got.push_back(Relative(name));
        positions.emplace_back(dropper.GetMultiDropIndex(), dropper.GetMultiDropTotal());
    };
    // Plain files are passed in the order dropped, not sorted, each with its 0-based index and the
    // total of 3.
    Drop({"flat/y.txt", "loose.jpg", "flat/x.jpg"});
    EXPECT_EQ(got, (Names{"flat/y.txt", "loose.jpg", "flat/x.jpg"}));
    EXPECT_EQ(positions, (std::vector<std::pair<int, int>>{{0, 3}, {1, 3}, {2, 3}}));
}

TEST_F(DropperWalkTest, ImageListSettingsPassOnlyFiles) {
    UseImageListSettings();
    // With folders refused, a dropped folder gives nothing even though RecurseOneSubFolder is on;
    // "flat", a folder without subfolders, is likewise left out below.
    Drop({"photos"});
    EXPECT_TRUE(got.empty());
    Drop({"loose.jpg", "flat", "photos/a.jpg"});
    EXPECT_EQ(got, (Names{"loose.jpg", "photos/a.jpg"}));
    // A name that no longer exists counts as a folder and is dropped.
    Drop({"gone.jpg"});
    EXPECT_TRUE(got.empty());
}

TEST_F(DropperWalkTest, FolderOptionsTable) {
    struct Case {
        const char* what;
        bool allowDir, recurseAll, recurseOne, onlyDirs, onlyLeafs;
        std::string mask;
        const char* dropped;
        Names expected;
    };
    // Each case sets all six options, so none depends on the one before. Files come sorted by name
    // with uppercase first, as "B.JPG" before "a.jpg" shows; names starting with a dot are
    // skipped; the mask matches without regard to case and leaves out "c.png"; the whole-tree walk
    // gives a folder's files before those of its subfolders; OnlyLeafs keeps only folders without
    // subfolders; OnlyDirs passes the folders themselves, parent first.
    const Case cases[] = {
        {"folder passed as one name", true, false, false, false, false, "", "photos", {"photos"}},
        {"folders not allowed", false, true, false, false, false, "", "photos", {}},
        {"own files, sorted, no dot names",
         true,
         false,
         true,
         false,
         false,
         "",
         "photos",
         {"photos/B.JPG", "photos/a.jpg", "photos/c.png"}},
        {"mask without case",
         true,
         false,
         true,
         false,
         false,
         "*.jpg",
         "photos",
         {"photos/B.JPG", "photos/a.jpg"}},
        {"leafs only: folder with subfolders gives nothing",
         true,
         false,
         true,
         false,
         true,
         "",
         "photos",
         {}},
        {"leafs only: folder without subfolders gives its files",
         true,
         false,
         true,
         false,
         true,
         "*.jpg",
         "flat",
         {"flat/x.jpg"}},
        {"whole tree, depth first",
         true,
         true,
         false,
         false,
         false,
         "*.jpg",
         "photos",
         {"photos/B.JPG", "photos/a.jpg", "photos/sub/d.jpg", "photos/sub/deeper/e.jpg"}},
        {"whole tree, leafs only", true, true, false, false, true, "", "photos", {"photos/sub/deeper/e.jpg"}},
        {"folders instead of files",
         true,
         true,
         false,
         true,
         false,
         "",
         "photos",
         {"photos", "photos/sub", "photos/sub/deeper"}},
        {"leaf folders instead of files", true, true, false, true, true, "", "photos", {"photos/sub/deeper"}},
        {"a file with OnlyDirs is walked as a folder",
         true,
         true,
         false,
         true,
         false,
         "",
         "loose.jpg",
         {"loose.jpg"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dropper.SetAllowDir(c.allowDir);
        dropper.SetRecurseAllSubFolders(c.recurseAll);
        dropper.SetRecurseOneSubFolder(c.recurseOne);
        dropper.SetOnlyDirs(c.onlyDirs);
        dropper.SetOnlyLeafs(c.onlyLeafs);
        dropper.SetFileMaskText(c.mask);
        Drop({c.dropped});
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(DropperWalkTest, LongNamesArePassedWhole) {
    std::string deep = "long";
    // Whole segments are appended until the relative path is at least 300 characters, so the full
    // path is certain to pass 255.
    while (deep.size() < 300)
        deep += "/folder-with-a-rather-long-name";
    testsupport::WriteFile(dir / deep / "picture.jpg", "x");
    UseImageListSettings();
    Drop({deep + "/picture.jpg"});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], deep + "/picture.jpg");
    // The name arrives whole: longer than 255 bytes and equal to what was written.
    EXPECT_GT(Path(got[0]).size(), 255u);
}

TEST_F(DropperWalkTest, LinksBackUpTheTreeDoNotLoop) {
    // The link "up" points back at "photos", so following it would walk the tree again and again;
    // the expected list holds nothing under it, so the walk does not enter it.
    fs::create_directory_symlink(dir.Path() / "photos", dir / "photos/sub/up");
    // A link whose target is missing still matches the mask and is passed on in name order.
    fs::create_symlink(dir / "nowhere", dir / "photos/sub/broken.jpg");
    dropper.SetRecurseAllSubFolders(true);
    dropper.SetFileMaskText("*.jpg");
    Drop({"photos"});
    EXPECT_EQ(got, (Names{"photos/B.JPG", "photos/a.jpg", "photos/sub/broken.jpg", "photos/sub/d.jpg",
                          "photos/sub/deeper/e.jpg"}));
}

TEST_F(DropperWalkTest, DirectoryTestCountsUnreadableNamesAsFolders) {
    // Missing and empty names count as folders, which is why the dropped "gone.jpg" was left out
    // when folders were refused.
    EXPECT_TRUE(TFileDropper::IsDirectory(Path("photos")));
    EXPECT_FALSE(TFileDropper::IsDirectory(Path("loose.jpg")));
    EXPECT_TRUE(TFileDropper::IsDirectory(Path("gone")));
    EXPECT_TRUE(TFileDropper::IsDirectory(""));
}

} // namespace
