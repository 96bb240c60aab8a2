// Files: names worked out from FileName and FileDir, atomic saves, missing and
// unreadable files, and the storage's state when a load or save fails.

#include "storage/Encryptor.h"
#include "storage/IniData.h"
#include "storage/StorageError.h"

#include "StorageTestUtil.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace storage;
using storagetest::Keys;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;
using Strings = std::vector<std::string>;

namespace {

// Options 0 leaves out doAutoName and doAutoCreateDir, and fdCustom takes the name as given, so
// the file used is exactly path, as the first case of FileNameFromFileNameFileDirAndOptions shows;
// each fixture has a folder of its own, so no test sees another's file.
struct FileFixture {
    TempDir dir;
    TrsStorage storage;
    TrsIniData ini;
    std::string path;
    FileFixture() : path((dir / "Tessaly.ini").string()) {
        ini.SetFileDir(TrsStreamFileDir::fdCustom);
        ini.SetOptions(0);
        ini.SetFileName(path);
        storage.SetStorageData(&ini);
    }
};

TEST(IniFile, SaveAndLoadThroughTheFile) {
    FileFixture f;
    f.storage.WriteString("\\XCM_MainForm.rsPropSaver\\Title", "Main");
    f.storage.WriteFloat("\\XCM_MainForm.rsPropSaver\\ZQSpinEditCopies.Value", 3);
    f.storage.Save();
    // Keys come out sorted by name under one header, strings in quotes, the float 3 as "3.0" so
    // that it reads back as a float and not an integer, and the section ends with an empty line.
    EXPECT_EQ(ReadFile(f.path),
              "[XCM_MainForm.rsPropSaver]\r\nTitle=\"Main\"\r\nZQSpinEditCopies.Value=3.0\r\n\r\n");

    // A second storage reads through the same ini data; the root section set before the load is
    // expected to be empty afterwards, and OnKeyAdd is expected to fire once for each key read, 2
    // here.
    TrsStorage other;
    other.SetStorageData(&f.ini);
    int added = 0;
    other.OnKeyAdd = [&](platform::TObject*, const std::string&) { ++added; };
    other.SetRootSection("stale");
    other.Load();
    EXPECT_EQ(Keys(other), Keys(f.storage));
    EXPECT_EQ(added, 2);
    EXPECT_EQ(other.GetRootSection(), "");
}

TEST(IniFile, MissingLoadsEmptyButUnreadableIsAnError) {
    FileFixture f;
    f.storage.WriteInteger("\\s\\k", 1);
    // The key written just before is gone afterwards, so loading a missing file empties the
    // storage rather than keeping what it held.
    f.storage.Load();
    EXPECT_TRUE(Keys(f.storage).empty()) << "a missing file is no error";

    // A folder under the file's name exists but cannot be read as a file, which must fail where a
    // missing name did not.
    std::filesystem::create_directory(f.path); // there, but no file to read
    bool afterLoad = false;
    f.storage.OnAfterLoad = [&](platform::TObject*) { afterLoad = true; };
    EXPECT_THROW(f.storage.Load(), platform::EFOpenError);
    // OnAfterLoad is expected not to fire when the load throws.
    EXPECT_FALSE(afterLoad);

    std::string pipe = (f.dir / "pipe.ini").string();
    // Opening a FIFO for reading blocks until some writer opens it, so this test would hang unless
    // Load refuses the pipe before it reads.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    f.ini.SetFileName(pipe);
    EXPECT_THROW(f.storage.Load(), platform::EFOpenError) << "a pipe is refused, not waited on";
}

TEST(IniFile, SavingReplacesTheFileAtomically) {
    FileFixture f;
    WriteFile(f.path, "[old]\r\nk=1\r\n");
    f.storage.WriteInteger("\\new\\k", 2);
    f.storage.Save();
    EXPECT_EQ(ReadFile(f.path), "[new]\r\nk=2\r\n\r\n");
    // The count of 1 means the folder holds only the ini file, so nothing else written during the
    // save is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.Path()), {}), 1)
        << "no temporary file is left";
}

TEST(IniFile, ASaveThroughALinkWritesItsTargetAndKeepsTheLink) {
    FileFixture f;
    std::filesystem::create_directory(f.dir / "real");
    const std::string target = (f.dir / "real" / "settings.ini").string();
    WriteFile(target, "[old]\r\nk=1\r\n");
    // A relative link to a relative link, as a person might set one up.
    std::filesystem::create_symlink("real/settings.ini", f.dir / "middle.ini");
    std::filesystem::create_symlink("middle.ini", f.path);
    f.storage.WriteInteger("\\new\\k", 2);
    f.storage.Save();
    // Both links are expected to stay links: a file replaced at the link's own path would turn it
    // into a plain file and leave the target untouched.
    EXPECT_TRUE(std::filesystem::is_symlink(f.path));
    EXPECT_TRUE(std::filesystem::is_symlink(f.dir / "middle.ini"));
    EXPECT_EQ(ReadFile(target), "[new]\r\nk=2\r\n\r\n");
    // The count is taken in the target's folder, where the new text was written.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir / "real"), {}), 1)
        << "no temporary file is left";

    // A link to a file that is not there yet creates it.
    std::filesystem::remove(target);
    f.storage.Save();
    EXPECT_EQ(ReadFile(target), "[new]\r\nk=2\r\n\r\n");

    std::filesystem::remove(f.path);
    // The link names itself, so it can never be resolved, and Save is expected to throw
    // EFCreateError instead of replacing it.
    std::filesystem::create_symlink("Tessaly.ini", f.path); // a loop
    EXPECT_THROW(f.storage.Save(), platform::EFCreateError);
}

TEST(IniFile, AReadOnlyFileIsAFileErrorAndKeepsItsText) {
    FileFixture f;
    const std::string old = "[old]\r\nk=1\r\n";
    WriteFile(f.path, old);
    // Only read bits are left, so the owner has no write permission on the file.
    std::filesystem::permissions(f.path,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    f.storage.WriteInteger("\\new\\k", 2);
    EXPECT_THROW(f.storage.Save(), platform::EFCreateError);
    EXPECT_EQ(ReadFile(f.path), old);
    // With write permission added back the same storage saves, so the refusal above came from the
    // permissions alone.
    std::filesystem::permissions(f.path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
    f.storage.Save();
    EXPECT_EQ(ReadFile(f.path), "[new]\r\nk=2\r\n\r\n");
}

TEST(IniFile, AFileLargerThanTheCapIsRefusedUnread) {
    FileFixture f;
    WriteFile(f.path, "[s]\r\nk=1\r\n");
    // resize_file pads with zero bytes to one byte over the cap; the load must be refused on the
    // size alone, since the padded text is not otherwise wrong.
    std::filesystem::resize_file(f.path, TrsStreamData::kMaxFileSize + 1); // sparse: no disk used
    EXPECT_THROW(f.storage.Load(), platform::EFOpenError);
}

// Writes that stop after a few bytes, as on a full disk.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored because going past RLIMIT_FSIZE would otherwise end the process; ignored,
    // the write fails with an error instead. Only the soft limit changes, so the destructor can
    // raise it back.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // The limit is restored before the old handler, so a write past the limit between the two
    // calls cannot end the process.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(IniFile, AFailedWriteReportsAndLeavesTheOldBytes) {
    FileFixture f;
    const std::string old = "[old]\r\nk=1\r\n";
    WriteFile(f.path, old);
    // 4000 characters cannot fit in 64 bytes, so the write stops partway.
    f.storage.WriteString("\\new\\k", std::string(4000, 'x'));
    bool afterSave = false;
    f.ini.OnAfterSave = [&](platform::TObject*) { afterSave = true; };
    // The root section is set before the save so that the check below shows Save puts it back
    // after a failure.
    f.storage.SetRootSection("new");
    {
        // The limit lives only in this block, so the checks below read and list files with the
        // process's own limit again.
        FileSizeLimit limit(64);
        EXPECT_THROW(f.storage.Save(), platform::EStreamError);
    }
    EXPECT_EQ(ReadFile(f.path), old);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir.Path()), {}), 1);
    EXPECT_TRUE(afterSave) << "the data's after-event fires also on failure";
    EXPECT_EQ(f.storage.GetRootSection(), "new") << "the root section is restored";
}

TEST(IniFile, FoldersAreCreatedOnlyWhenAsked) {
    FileFixture f;
    std::string deep = (f.dir / "a" / "b" / "c.ini").string();
    f.ini.SetFileName(deep);
    f.storage.WriteInteger("\\s\\k", 1);
    // Without doAutoCreateDir the missing folders a and b make the save fail with a stream error.
    EXPECT_THROW(f.storage.Save(), platform::EStreamError);
    f.ini.SetOptions(doAutoCreateDir);
    f.storage.Save();
    EXPECT_EQ(ReadFile(deep), "[s]\r\nk=1\r\n\r\n");
}

TEST(IniFile, FileNameFromFileNameFileDirAndOptions) {
    // The program's own path supplies the folder and base name that fdApplication and doAutoName
    // are expected to use.
    const std::string programDir = std::filesystem::path(ProgramFileName()).parent_path().string();
    const std::string program = std::filesystem::path(ProgramFileName()).filename().string();
    struct Case {
        TrsStreamFileDir dir;
        TrsStreamDataOptions options;
        const char* fileName;
        std::string expected;
    } cases[] = {
        {TrsStreamFileDir::fdCustom, 0, "/cfg/Tessaly.ini", "/cfg/Tessaly.ini"},
        {TrsStreamFileDir::fdCustom, 0, "ProjectName.ini", "ProjectName.ini"},
        {TrsStreamFileDir::fdCustom, 0, "Template", "Template.ini"},
        {TrsStreamFileDir::fdCustom, 0, "", ".ini"},
        {TrsStreamFileDir::fdCustom, doAutoName, "/cfg/ignored.cfg", "/cfg/" + program + ".cfg"},
        {TrsStreamFileDir::fdApplication, doAutoName, "", programDir + "/" + program + ".ini"},
        {TrsStreamFileDir::fdApplication, 0, "x.ini", programDir + "/x.ini"},
        {TrsStreamFileDir::fdApplication, 0, "sub/x.ini", programDir + "/sub/x.ini"},
        {TrsStreamFileDir::fdApplication, 0, "/abs/x.ini", programDir + "/x.ini"},
    };
    // fdCustom keeps the name and adds ".ini" only when there is no extension; doAutoName keeps
    // folder and extension but takes the program's base name; fdApplication puts the name below
    // the program's folder, keeping a relative subfolder but dropping an absolute path's folder.
    for (const Case& c : cases) {
        TrsIniData ini;
        ini.SetFileDir(c.dir);
        ini.SetOptions(c.options);
        ini.SetFileName(c.fileName);
        EXPECT_EQ(ini.GetFileName(), c.expected) << c.fileName;
    }
}

TEST(IniFile, InternalFileAndStreamHandlers) {
    FileFixture f;
    std::string source = (f.dir / "inner.ini").string();
    WriteFile(source, "[inner]\r\nk=1\r\n");
    f.ini.SetInternalFileName(source);
    // With iflNoRealFile the internal file is read only while the real file is missing; once the
    // real file exists it wins, and iflAlways reads the internal file even then.
    f.ini.SetInternalFileLoad(TrsInternalFileLoad::iflNoRealFile);
    f.storage.Load();
    EXPECT_EQ(Keys(f.storage), (Strings{"\\inner\\k=3:1"}));
    WriteFile(f.path, "[real]\r\nk=2\r\n");
    f.storage.Load();
    EXPECT_EQ(Keys(f.storage), (Strings{"\\real\\k=3:2"}));
    f.ini.SetInternalFileLoad(TrsInternalFileLoad::iflAlways);
    f.storage.Load();
    EXPECT_EQ(Keys(f.storage), (Strings{"\\inner\\k=3:1"}));
}

// Reverses every string key while the storage is written.
class ReversingEncryptor : public TrsEncryptor {
public:
    void DoEncrypt() override { Reverse(); }
    void DoDecrypt() override { Reverse(); }
    int decrypts = 0;

private:
    void Reverse() {
        TrsStorage& s = *GetStorage();
        for (int i = 0; i < s.KeyItemCount(); ++i) {
            // GetKeyItem hands out a const item, so the cast is what lets the bytes be reversed in
            // place inside the storage.
            auto& value = const_cast<TrsKeyItem*>(s.GetKeyItem(i))->Value;
            std::reverse(value.Bytes.begin(), value.Bytes.end());
        }
        ++decrypts;
    }
};

TEST(IniFile, EncryptedSaveRestoresPlainValuesAlsoWhenTheWriteFails) {
    FileFixture f;
    ReversingEncryptor encryptor;
    f.storage.SetEncryptor(&encryptor);
    f.storage.WriteString("\\s\\k", "plain");
    f.storage.Save();
    // The file holds the reversed text, while the storage holds the plain value again once Save
    // returns.
    EXPECT_EQ(ReadFile(f.path), "[s]\r\nk=\"nialp\"\r\n\r\n");
    EXPECT_EQ(f.storage.ReadString("\\s\\k", ""), "plain");

    f.ini.SetFileName((f.dir / "missing" / "x.ini").string());
    // The save to a missing folder throws after encryption, and the value read afterwards must
    // still be plain.
    EXPECT_THROW(f.storage.Save(), platform::EStreamError);
    EXPECT_EQ(f.storage.ReadString("\\s\\k", ""), "plain");

    f.ini.SetFileName(f.path);
    f.storage.Load();
    EXPECT_EQ(f.storage.ReadString("\\s\\k", ""), "plain") << "decrypted after the load";
}

class CountingClient : public TrsStorageClient {
public:
    // Subscribing to scnKeyAdd alone means only key additions reach rsNotification, each with the
    // key's text.
    CountingClient() { Subscribe(TrsClientNotification::scnKeyAdd); }
    void rsNotification(TrsClientNotification, const std::string& text, int) override {
        added.push_back(text);
    }
    Strings added;
};

TEST(IniFile, AFailedMergeTurnsClientNotificationsBackOn) {
    FileFixture f;
    CountingClient client;
    client.SetStorage(&f.storage);
    f.storage.WriteInteger("a", 1);
    EXPECT_EQ(client.added, (Strings{"a"}));
    std::filesystem::create_directory(f.path);
    // Merge fails on the folder standing where the file should be; the later write still reaching
    // the client shows notifications are on again after the throw.
    EXPECT_THROW(f.storage.Merge(), platform::EFOpenError);
    f.storage.WriteInteger("b", 1);
    EXPECT_EQ(client.added, (Strings{"a", "b"}));
}

TEST(IniFile, SaveChangesWritesOnlyWhatDiffersFromTheReference) {
    TempDir dir;
    TrsIniData reference;
    reference.SetFileDir(TrsStreamFileDir::fdCustom);
    reference.SetOptions(0);
    reference.SetFileName((dir / "ref.ini").string());
    WriteFile((dir / "ref.ini").string(), "[s]\r\nsame=1\r\nchanged=1\r\nonlyRef=1\r\n");
    TrsIniData own;
    own.SetFileDir(TrsStreamFileDir::fdCustom);
    own.SetOptions(0);
    own.SetFileName((dir / "own.ini").string());
    TrsStorage s;
    s.SetStorageData(&own);
    s.WriteInteger("\\s\\same", 1);
    s.WriteInteger("\\s\\changed", 2);
    s.WriteInteger("\\s\\added", 3);
    // A key equal to the reference (same) and a key only in the reference (onlyRef) are left out;
    // changed and added keys are written, sorted by name.
    s.SaveChanges(reference);
    EXPECT_EQ(ReadFile(dir / "own.ini"), "[s]\r\nadded=3\r\nchanged=2\r\n\r\n");
    EXPECT_EQ(Keys(s).size(), 3u) << "the storage itself is unchanged";
}

} // namespace

namespace {

TEST(StorageComponents, PublishTheirSettingsByName) {
    TrsIniData ini;
    TrsStorage storage;
    EXPECT_EQ(ini.ClassName(), "TrsIniData");
    EXPECT_TRUE(ini.InheritsFrom(TrsStreamData::StaticClassInfo()));
    platform::SetPropFromText(ini, "FileDir", "fdCustom");
    platform::SetPropFromText(ini, "Options", "[doAutoCreateDir]");
    // The lower-case "filename" still sets FileName, so property names are expected to match
    // without regard to case.
    platform::SetPropFromText(ini, "filename", "/cfg/x.ini");
    EXPECT_EQ(ini.GetFileName(), "/cfg/x.ini");
    EXPECT_EQ(platform::GetPropAsText(ini, "Options"), "[doAutoCreateDir]");
    EXPECT_EQ(platform::GetPropAsText(storage, "Active"), "False");
    // A RootSection of "a\b" is expected to create that section, which then exists as "\a\b".
    platform::SetPropFromText(storage, "RootSection", "a\\b");
    EXPECT_TRUE(storage.SectionExist("\\a\\b"));
}

} // namespace
