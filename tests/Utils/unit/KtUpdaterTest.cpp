#include "Utils/KtUpdater.h"
#include "KtTestSystem.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

class RedirectFile : public ::testing::Test {
protected:
    std::string FilePath() const {
        return sys.Path("home/.local/share/Quorvane/ZoZododoz/RedirectFiles/Tessaly.ubupdateredirect");
    }
    kttest::TestSystem sys;
};

TEST_F(RedirectFile, HoldsExactlyTheProgramFolderWithoutItsSlash) {
    ASSERT_TRUE(KT_UbuWriteRedirectFile("Tessaly", "/opt/Tessaly/"));
    EXPECT_EQ(ReadFile(FilePath()), "/opt/Tessaly");
    // Written again, the new folder replaces the old one whole, and no temporary file stays.
    ASSERT_TRUE(KT_UbuWriteRedirectFile("Tessaly", "/home/me/apps/T"));
    EXPECT_EQ(ReadFile(FilePath()), "/home/me/apps/T");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(fs::path(FilePath()).parent_path()))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1);
}

TEST_F(RedirectFile, FallsBackToTheDocumentsFolderWithoutADataFolder) {
    sys.System().specialFolders.erase(CSIDL_COMMON_APPDATA);
    ASSERT_TRUE(KT_UbuWriteRedirectFile("Tessaly", "/opt/Tessaly/"));
    EXPECT_EQ(ReadFile(sys.Path("home/Documents/Quorvane/ZoZododoz/RedirectFiles/Tessaly.ubupdateredirect")),
              "/opt/Tessaly");
}

TEST_F(RedirectFile, FailsWhenNothingCanBeWritten) {
    // A file where the folder should be: the folder cannot be made.
    sys.Write("home/.local/share/Quorvane", "not a folder");
    EXPECT_FALSE(KT_UbuWriteRedirectFile("Tessaly", "/opt/Tessaly/"));

    // No data folder at all: nothing is written at the root of the disk.
    sys.System().specialFolders.erase(CSIDL_COMMON_APPDATA);
    sys.System().specialFolders.erase(CSIDL_PERSONAL);
    EXPECT_EQ(KT_UbuRedirectFolder(), "");
    EXPECT_FALSE(KT_UbuWriteRedirectFile("Tessaly", "/opt/Tessaly/"));
}

TEST_F(RedirectFile, FailsWhenTheFileCannotBeReplaced) {
    // A folder in the file's place cannot be renamed over.
    fs::create_directories(FilePath());
    EXPECT_FALSE(KT_UbuWriteRedirectFile("Tessaly", "/opt/Tessaly/"));
}

} // namespace
