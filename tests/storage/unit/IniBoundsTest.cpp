// What the ini reader accepts can be saved again: key names that would nest
// too deep or read back as something else are skipped, and a text whose saved
// form would pass the size bound is refused whole when it is read, not when it
// is saved. The reader counts the bound as the writer does, so what the writer
// writes is read again right up to the bound.

#include "storage/IniData.h"
#include "storage/StorageError.h"

#include "DebugLibrary/KtDebug.h"
#include "StorageTestUtil.h"
#include "platform/core/StringList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace storage;
using storagetest::Keys;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A storage bound to a file in a folder of its own.
struct FileFixture {
    TempDir dir;
    TrsStorage storage;
    TrsIniData ini;
    std::string path;
    explicit FileFixture(const std::string& name = "Tessaly.ini") : path((dir / name).string()) {
        ini.SetFileDir(TrsStreamFileDir::fdCustom);
        ini.SetOptions(0);
        ini.SetFileName(path);
        storage.SetStorageData(&ini);
    }
    // Loads, saves and loads what was saved into a second storage: both must
    // hold the same keys.
    void ExpectSavedAgainAsRead() {
        storage.Save();
        TrsStorage again;
        TrsIniData againIni;
        againIni.SetFileDir(TrsStreamFileDir::fdCustom);
        againIni.SetOptions(0);
        againIni.SetFileName(path);
        again.SetStorageData(&againIni);
        again.Load();
        // Sections made in another order list their keys in another order.
        std::vector<std::string> want = Keys(storage), got = Keys(again);
        std::sort(want.begin(), want.end());
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, want);
    }
};

// "a/a/…/a/" with the given number of parts: a key name that makes that many
// sections of its own below the section it stands in.
std::string NestingKeyPrefix(int parts) {
    std::string name;
    for (int i = 0; i < parts; ++i)
        name += "a/";
    return name;
}

std::string Repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes)
        text += piece;
    return text;
}

TEST(IniReaderBounds, KeyNamesTheWriterWouldRefuseAreSkippedAndTheRestSavesAgain) {
    const int deepest = kMaxSectionDepth - 1; // below the one header
    struct Case {
        std::string name;
        bool kept;
    };
    const Case cases[] = {
        {NestingKeyPrefix(deepest) + "k", true},
        {NestingKeyPrefix(deepest + 1) + "k", false},
        {NestingKeyPrefix(5000) + "k", false},
        {"sub/ lead", false},
        {"sub/\tlead", false},
        {"sub/#hash", false},
        {"sub/;semi", false},
        {"sub/trail ", true},
        {"sub/", true}, // an empty name reads back as "=1"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40) + " (" + std::to_string(c.name.size()) + " characters)");
        FileFixture f;
        WriteFile(f.path, "[XCM_MainForm.rsPropSaver]\r\nZQSpinEditCopies.Value=4\r\n" + c.name +
                              "=1\r\n[After]\r\nk=2\r\n");
        ASSERT_NO_THROW(f.storage.Load());
        EXPECT_EQ(f.storage.KeyItemCount(), c.kept ? 3 : 2);
        EXPECT_EQ(f.storage.ReadInteger("\\XCM_MainForm.rsPropSaver\\ZQSpinEditCopies.Value", 0), 4);
        EXPECT_EQ(f.storage.ReadInteger("\\After\\k", 0), 2) << "reading goes on after a skipped key";
        ASSERT_NO_THROW(f.ExpectSavedAgainAsRead());
    }
}

TEST(IniReaderBounds, ASkippedKeyLeavesALogLine) {
    TempDir logDir;
    const std::string log = (logDir / "log.csv").string();
    KtDebug::ResetLibrary();
    ASSERT_NE(KtDebug::CreateOutput("csv", "", log, false, false), nullptr);
    KtDebug::SetEnabled(true);
    FileFixture f;
    WriteFile(f.path, "[s]\r\n" + NestingKeyPrefix(kMaxSectionDepth) + "deep=1\r\nsub/#hash=2\r\n");
    f.storage.Load();
    KtDebug::RemoveAllOutputs();
    KtDebug::ResetLibrary();
    const std::string text = ReadFile(log);
    EXPECT_NE(text.find("a/a/a/a/"), std::string::npos) << text;
    EXPECT_NE(text.find("skipped: it would lie deeper than 1000 levels"), std::string::npos) << text;
    EXPECT_NE(text.find("sub/#hash"), std::string::npos) << text;
    EXPECT_NE(text.find("skipped: its name begins with a comment character"), std::string::npos) << text;
}

TEST(IniReaderBounds, ATextWhoseSavedFormWouldPassTheBoundIsRefusedWhenRead) {
    // The header of 100 parts is written again above every key below it.
    const std::string longHeader = "[" + Repeated("Section\\", 800) + "end]\r\n";
    std::string ownSections = longHeader;
    for (int i = 0; ownSections.size() < 40 * 1024; ++i)
        ownSections += "x" + std::to_string(i) + "/k=1\r\n";
    struct Case {
        const char* what;
        std::string text;
        bool loads;
    };
    const Case cases[] = {
        // A plain text is written back as it stands, '$' and all.
        {"900 KB of '$' in a quoted value", "[XCM_Project]\r\nv=\"" + Repeated("$", 900 * 1024) + "\"\r\n",
         true},
        // Written back in quotes, with CR LF and an empty line after the
        // section: 4 bytes more than it stands.
        {"an unquoted value 3 bytes under the bound", "[s]\r\nv=" + Repeated("a", kMiB - 3 - 9) + "\r\n",
         false},
        {"an unquoted value 4 bytes under the bound", "[s]\r\nv=" + Repeated("a", kMiB - 4 - 9) + "\r\n",
         true},
        {"a quoted value in lines ending in line feeds, 3 bytes under the bound",
         "[s]\nv=\"" + Repeated("a", kMiB - 3 - 9) + "\"\n", false},
        {"escaped line feeds", "[XCM_Project]\r\nv=text:\"" + Repeated("$0A", 900 * 1024) + "\"\r\n", true},
        {"400 KB of tabs", "[XCM_Project]\r\nv=\"" + Repeated("\t", 400 * 1024) + "\"\r\n", false},
        {"key names making sections under a long header", ownSections, false},
        {"the same keys under a short header", "[s]" + ownSections.substr(longHeader.size() - 2), true},
        {"compact hex of 800 KB", "[XCM_Project]\r\nv=hex:" + Repeated("0A", 800 * 1024) + "\r\n", false},
        {"compact hex of 200 KB", "[XCM_Project]\r\nv=hex:" + Repeated("0A", 200 * 1024) + "\r\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.text.size(), kMiB) << "every text is within the bound as it stands";
        FileFixture f("Project.ini");
        WriteFile(f.path, c.text);
        if (!c.loads) {
            try {
                f.storage.Load();
                ADD_FAILURE() << "loaded";
            } catch (const platform::EFOpenError& e) {
                EXPECT_STREQ(e.what(), "Saved again, its text would be larger than 1 MiB, more than can be "
                                       "read back.");
            }
            EXPECT_EQ(ReadFile(f.path), c.text) << "a refused file is left as it is";
            continue;
        }
        ASSERT_NO_THROW(f.storage.Load());
        ASSERT_NO_THROW(f.ExpectSavedAgainAsRead());
        EXPECT_LE(ReadFile(f.path).size(), kMiB);
    }
}

// Writes into the one key of the storage a text of head, then pieces, then
// plain letters, so that its saved text is exactly size bytes long; the text.
std::string FillTo(TrsStorage& storage, const TrsIniData& ini, const std::string& head,
                   const std::string& piece, std::size_t size) {
    const char* const key = "\\XCM_Project\\v";
    auto savedWith = [&](const std::string& text) {
        storage.WriteString(key, text);
        return ini.SavedSize(storage);
    };
    const std::size_t one = savedWith(head + piece);
    const std::size_t each = savedWith(head + piece + piece) - one;
    std::string text = head;
    for (std::size_t n = one <= size ? (size - one) / each + 1 : 0; n > 0; --n)
        text += piece;
    text += std::string(size - savedWith(text), 'x');
    savedWith(text);
    return text;
}

TEST(IniReaderBounds, WhatTheWriterWritesIsReadAgainUpToTheBound) {
    // Every value form the writer has, so each is counted as it is written.
    struct Form {
        const char* what;
        std::string head; // written before the text that fills the file
        std::string piece;
    };
    const Form forms[] = {
        {"a plain text", "", "a"},
        {"a text with line breaks", "line\r\n", "b$"},
        {"a text with control characters", "\t", "c"},
    };
    for (const Form& form : forms)
        for (const std::size_t size : {kMiB - 40, kMiB - 12, kMiB - 1, kMiB, kMiB + 1}) {
            SCOPED_TRACE(std::string(form.what) + ", " + std::to_string(size) + " bytes");
            FileFixture f("Project.ini");
            const std::string text = FillTo(f.storage, f.ini, form.head, form.piece, size);
            ASSERT_EQ(f.ini.SavedSize(f.storage), size);
            if (size > kMiB) {
                EXPECT_THROW(f.storage.Save(), platform::EFCreateError);
                continue;
            }
            ASSERT_NO_THROW(f.storage.Save());
            ASSERT_EQ(ReadFile(f.path).size(), size);
            TrsStorage again;
            TrsIniData againIni;
            againIni.SetFileDir(TrsStreamFileDir::fdCustom);
            againIni.SetOptions(0);
            againIni.SetFileName(f.path);
            again.SetStorageData(&againIni);
            ASSERT_NO_THROW(again.Load());
            EXPECT_EQ(again.ReadString("\\XCM_Project\\v", ""), text);
            ASSERT_NO_THROW(again.Save());
            EXPECT_EQ(ReadFile(f.path).size(), size) << "saved again as it was read";
        }
}

TEST(IniReaderBounds, TheBoundHoldsForWritingAndForTextFromAHandler) {
    FileFixture f;
    const std::string old = "[old]\r\nk=1\r\n";
    WriteFile(f.path, old);
    f.storage.WriteString("\\big\\v", std::string(kMiB, 'x'));
    try {
        f.storage.Save();
        ADD_FAILURE() << "saved";
    } catch (const platform::EFCreateError& e) {
        EXPECT_NE(std::string(e.what()).find("It would be larger than 1 MiB, more than can be read back"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_EQ(ReadFile(f.path), old);

    // A larger bound takes it, and reading holds the same bound.
    f.ini.SetMaxFileSize(2 * kMiB);
    ASSERT_NO_THROW(f.storage.Save());
    ASSERT_NO_THROW(f.storage.Load());
    f.ini.SetMaxFileSize(kMiB);
    EXPECT_THROW(f.storage.Load(), platform::EFOpenError);
    const std::string big = ReadFile(f.path);
    f.ini.OnLoadFromStream = [&big](platform::TObject*, platform::TStream& stream, bool& standard) {
        stream.WriteBuffer(big.data(), static_cast<std::int64_t>(big.size()));
        standard = false;
    };
    EXPECT_THROW(f.storage.Load(), platform::EFOpenError);
    EXPECT_EQ(f.ini.MaxFileSize(), kMiB);
    f.ini.SetMaxFileSize(std::size_t{1} << 40);
    EXPECT_EQ(f.ini.MaxFileSize(), TrsStreamData::kMaxFileSize);
}

} // namespace
