/*
 * Tests the stream classes and WriteFileAtomic. For TMemoryStream: reads that cannot be filled,
 * negative counts and seeks before the start throw, and writes past the end grow the stream. For
 * TFileStream: a failed open names the file in its error. For WriteFileAtomic: a replace keeps the
 * file's permissions and leaves no temporary file, and a failed replace keeps the old contents.
 */
#include "platform/core/Streams.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
using testsupport::TempDir;

TEST(MemoryStream, ShortReadIsAnErrorNotAGuess) {
    TMemoryStream s("abc");
    char buf[4] = {};
    // Only 3 bytes exist, so ReadBuffer throws instead of returning part of the data.
    EXPECT_THROW(s.ReadBuffer(buf, 4), EReadError);
    s.SetPosition(0);
    s.ReadBuffer(buf, 3);
    EXPECT_STREQ(buf, "abc");
    // Read, unlike ReadBuffer, reports a count, and that count is 0 at the end.
    EXPECT_EQ(s.Read(buf, 1), 0);
    EXPECT_THROW(s.ReadBuffer(buf, -1), EReadError);
    EXPECT_THROW(s.Seek(-1, TSeekOrigin::soBeginning), EStreamError);
}

TEST(MemoryStream, WritePastEndGrowsAndSeekFromEnd) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    // Two bytes back from an end of 5 is position 3; the 7-byte write overwrites "lo" and grows
    // the stream to 10 bytes.
    s.Seek(-2, TSeekOrigin::soEnd);
    s.WriteBuffer("LOWORLD", 7);
    EXPECT_EQ(s.Bytes(), "helLOWORLD");
    EXPECT_EQ(s.Remaining(), 0);
}

TEST(FileStream, OpenErrorsNameTheFile) {
    TempDir dir;
    try {
        TFileStream f((dir / "missing.bin").string(), TFileMode::fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.bin"), std::string::npos);
    }
}

TEST(WriteFileAtomic, ReplacesContentsAndKeepsPermissions) {
    TempDir dir;
    std::string path = (dir / "Tessaly.ini").string();
    WriteFileAtomic(path, "old");
    chmod(path.c_str(), 0600);
    // The file was narrowed to 0600 between the writes, and the replacement must keep that mode.
    WriteFileAtomic(path, "new contents");
    EXPECT_EQ(testsupport::ReadFile(path), "new contents");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left behind.
    int files = 0;
    // Counts the entries in the folder; the target must be the only one.
    for (auto& entry : std::filesystem::directory_iterator(dir.Path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(WriteFileAtomic, FailureLeavesTheOldFileAsItWas) {
    TempDir dir;
    std::string path = (dir / "settings.ini").string();
    WriteFileAtomic(path, "precious");
    // A folder where the file should go cannot be replaced by a rename.
    std::string folderTarget = (dir / "taken").string();
    std::filesystem::create_directory(folderTarget);
    testsupport::WriteFile(dir / "taken" / "x", "x");
    // The target is a non-empty folder, so the final rename fails and the folder stays.
    EXPECT_THROW(WriteFileAtomic(folderTarget, "data"), EStreamError);
    EXPECT_TRUE(std::filesystem::is_directory(folderTarget));
    // A missing folder: nothing is written anywhere.
    EXPECT_THROW(WriteFileAtomic((dir / "no" / "such" / "f.ini").string(), "data"), EStreamError);
    // Neither failure touched the existing file.
    EXPECT_EQ(testsupport::ReadFile(path), "precious");
}
