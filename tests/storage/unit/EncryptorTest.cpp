// The encryptor's procedure with a small reversible cipher of the test's own:
// keys, sections and the whole storage written encrypted and read back, and
// the refusals that keep plain text and damaged blocks out.

#include "storage/Encryptor.h"
#include "storage/IniData.h"
#include "storage/StorageError.h"

#include "StorageTestUtil.h"
#include "TestCipher.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace storage;
using storagetest::Keys;
using Strings = std::vector<std::string>;
using storagetest::TTestCipher;

namespace {

// Sorting makes two listings compare equal whatever order the keys come back in.
Strings SortedKeys(TrsStorage& s) {
    Strings keys = Keys(s);
    std::sort(keys.begin(), keys.end());
    return keys;
}

// The storage reads and writes through an ini file at the given path and passes values through the
// test cipher.
struct EncryptedRig {
    explicit EncryptedRig(const std::string& file) {
        ini.SetFileDir(TrsStreamFileDir::fdCustom);
        ini.SetOptions(0);
        ini.SetFileName(file);
        storage.SetStorageData(&ini);
        storage.SetEncryptor(&cipher);
    }
    TrsStorage storage;
    TrsIniData ini;
    TTestCipher cipher;
};

// One key of each value type under section S, plus Plain, which no test below adds to the
// encryption list.
void FillEveryType(TrsStorage& s) {
    s.WriteString("\\S\\Str", "secret text");
    s.WriteInteger("\\S\\Int", -123456);
    s.WriteFloat("\\S\\Float", 3.25);
    s.WriteInt64("\\S\\I64", 9000000000LL);
    s.WriteBoolean("\\S\\Bool", true);
    s.WriteBuffer("\\S\\Buf", "\x01\x02\xff", 3);
    s.WriteString("\\S\\Plain", "visible");
}

} // namespace

// Output has no padding: "f" gives "Zg". Text with an impossible length (five characters), a
// padding character, or a character outside the alphabet, including a space, decodes to an empty
// string.
TEST(Base64, EncodesWithoutPaddingAndRefusesBadText) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xff\xfe\xfd", "//79"},
    };
    for (auto [plain, text] : cases) {
        EXPECT_EQ(StrToBase64(plain), text);
        EXPECT_EQ(Base64ToStr(text), plain);
    }
    std::string all;
    // All 256 byte values must survive the round trip.
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(Base64ToStr(StrToBase64(all)), all);
    for (const char* bad : {"Zm9vY", "Zm9v=", "Zm!v", "Zm9 v"})
        EXPECT_EQ(Base64ToStr(bad), "") << bad;
}

// These fixed results pin the hash, and any change to its computation changes them.
TEST(Base64, StringToHashInteger) {
    EXPECT_EQ(StringToHashInteger(""), 1013159641);
    EXPECT_EQ(StringToHashInteger("Tessaly"), -265227893);
    EXPECT_EQ(StringToHashInteger("abcdefghijklmnopqrstuvwxyz"), -963291827);
}

// Only the listed keys are encrypted, and only in the file. After Save the values in memory are
// plain again, and Load with the same list restores them.
TEST(Encryptor, ListedKeysOfEveryTypeAreEncryptedInTheFileOnly) {
    testsupport::TempDir dir;
    const std::string file = (dir / "e.ini").string();
    Strings plain;
    {
        EncryptedRig r(file);
        FillEveryType(r.storage);
        for (const char* k : {"\\S\\Str", "\\S\\Int", "\\S\\Float", "\\S\\I64", "\\S\\Bool", "S\\Buf"})
            r.cipher.EncryptKeys().Add(k);
        plain = Keys(r.storage);
        r.storage.Save();
        EXPECT_EQ(Keys(r.storage), plain) << "plain values again once the file is written";
    }
    const std::string text = testsupport::ReadFile(file);
    EXPECT_EQ(text.find("secret text"), std::string::npos) << text;
    EXPECT_EQ(text.find("-123456"), std::string::npos) << text;
    EXPECT_NE(text.find("Plain=\"visible\""), std::string::npos) << text;

    EncryptedRig r(file);
    for (const char* k : {"\\S\\Str", "\\S\\Int", "\\S\\Float", "\\S\\I64", "\\S\\Bool", "S\\Buf"})
        r.cipher.EncryptKeys().Add(k);
    r.storage.Load();
    EXPECT_EQ(Keys(r.storage), plain);
}

// The loop runs once encrypting section S by its name with a trailing backslash, and once with
// EncryptAll. In both modes the nested section's name is hidden as well, and the root section set
// before Save is unchanged after it.
TEST(Encryptor, SectionsAndTheWholeStorageRoundTrip) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "whole storage" : "section");
        testsupport::TempDir dir;
        const std::string file = (dir / "e.ini").string();
        Strings plain;
        {
            EncryptedRig r(file);
            FillEveryType(r.storage);
            r.storage.WriteString("\\S\\Deep\\Inner", "deep secret");
            r.storage.WriteString("\\Open\\Key", "open");
            r.storage.SetRootSection("Open");
            r.cipher.SetEncryptAll(all);
            r.cipher.EncryptKeys().Add("S\\");
            plain = SortedKeys(r.storage);
            r.storage.Save();
            EXPECT_EQ(SortedKeys(r.storage), plain);
            EXPECT_EQ(r.storage.GetRootSection(), "Open");
        }
        const std::string text = testsupport::ReadFile(file);
        EXPECT_EQ(text.find("secret"), std::string::npos) << text;
        EXPECT_EQ(text.find("Deep"), std::string::npos) << text;
        // With EncryptAll, even the Open section's value is absent from the file.
        EXPECT_EQ(text.find("open"), all ? std::string::npos : text.find("open")) << text;

        EncryptedRig r(file);
        r.cipher.SetEncryptAll(all);
        r.cipher.EncryptKeys().Add("S\\");
        r.storage.Load();
        EXPECT_EQ(SortedKeys(r.storage), plain);
    }
}

// failEncrypt makes the test cipher fail. In both modes Save raises TrsException, the file keeps
// its previous text, and memory keeps the plain values.
TEST(Encryptor, ACipherFailureRaisesAndNeitherWritesNorLosesPlainValues) {
    for (bool all : {false, true}) {
        SCOPED_TRACE(all ? "whole storage" : "keys");
        testsupport::TempDir dir;
        const std::string file = (dir / "e.ini").string();
        testsupport::WriteFile(file, "[Old]\r\nKey=1\r\n");
        EncryptedRig r(file);
        FillEveryType(r.storage);
        r.cipher.SetEncryptAll(all);
        r.cipher.EncryptKeys().Add("\\S\\Str");
        r.cipher.EncryptKeys().Add("\\S\\Int");
        const Strings plain = Keys(r.storage);
        r.cipher.failEncrypt = true;
        EXPECT_THROW(r.storage.Save(), TrsException);
        EXPECT_EQ(testsupport::ReadFile(file), "[Old]\r\nKey=1\r\n");
        EXPECT_EQ(Keys(r.storage), plain);
    }
}

// TrsEncryptor has no cipher of its own. With a key listed, Save raises instead of writing that
// key unencrypted, so the file stays empty and the value is still readable in memory.
TEST(Encryptor, TheBaseClassHasNoCipherAndNeverSavesPlainText) {
    testsupport::TempDir dir;
    const std::string file = (dir / "e.ini").string();
    TrsStorage storage;
    TrsIniData ini;
    ini.SetFileDir(TrsStreamFileDir::fdCustom);
    ini.SetFileName(file);
    storage.SetStorageData(&ini);
    TrsEncryptor none;
    storage.SetEncryptor(&none);
    storage.WriteString("\\S\\Str", "secret");
    none.EncryptKeys().Add("\\S\\Str");
    EXPECT_THROW(storage.Save(), TrsException);
    EXPECT_EQ(testsupport::ReadFile(file), "");
    EXPECT_EQ(storage.ReadString("\\S\\Str", ""), "secret");
}

// Each block that fails to decode leaves its key as a string with the same text. Good has the same
// leading bytes as ShortInteger but eight bytes after them instead of four, and it is the only one
// that converts, to an integer key holding 7.
TEST(Encryptor, BlocksThatDoNotDecryptAreLeftAsTheyAre) {
    TrsStorage s;
    TTestCipher cipher;
    cipher.SetStorage(&s);
    const std::string shortInt = std::string("\x03\x00", 2) + std::string("\x01\x02\x03\x04", 4);
    const std::string unknownType = std::string("\x0b\x00", 2) + std::string(8, '\0');
    std::string damaged = cipher.Seal(std::string("\x01\x00", 2) + "text");
    // Changes the third character of the sealed text, picking B whenever it was A, so it always
    // differs.
    damaged[2] = damaged[2] == 'A' ? 'B' : 'A';
    const std::pair<const char*, std::string> cases[] = {
        {"ShortInteger", cipher.Seal(shortInt)},
        {"UnknownType", cipher.Seal(unknownType)},
        {"Damaged", damaged},
        {"NotBase64", "not base64!"},
        {"Empty", ""},
    };
    for (const auto& [name, text] : cases) {
        SCOPED_TRACE(name);
        const std::string path = std::string("\\K\\") + name;
        s.WriteString(path, text);
        cipher.DoDecryptKey(path);
        EXPECT_EQ(s.GetKeyType(path), ktString);
        EXPECT_EQ(s.ReadString(path, ""), text);
    }
    s.WriteString("\\K\\Good",
                  cipher.Seal(std::string("\x03\x00", 2) + std::string("\x07\0\0\0\0\0\0\0", 8)));
    cipher.DoDecryptKey("\\K\\Good");
    EXPECT_EQ(s.GetKeyType("\\K\\Good"), ktInteger);
    EXPECT_EQ(s.ReadInteger("\\K\\Good", 0), 7);
}

TEST(Encryptor, ADamagedSectionStreamRaisesAndChangesNothing) {
    TrsStorage s;
    TTestCipher cipher;
    cipher.SetStorage(&s);
    // The sealed section stream is stored under the section's own key, whose path ends in a
    // backslash. Decrypting it raises TrsException, and every key, including the stored block,
    // stays as it was.
    const std::string block = Base64ToStr(cipher.Seal("\x05\x00\x00\x00garbage"));
    s.WriteBuffer("\\Sec\\", block.data(), static_cast<int>(block.size()));
    s.WriteString("\\Sec\\Other", "stays");
    const Strings before = Keys(s);
    EXPECT_THROW(cipher.DoDecryptSection("Sec"), TrsException);
    EXPECT_EQ(Keys(s), before);
}

TEST(Encryptor, LoneValues) {
    TrsStorage s;
    TTestCipher cipher;
    cipher.SetStorage(&s);
    const std::string sealed = cipher.GetEncryptedValue("password");
    EXPECT_NE(sealed, "");
    EXPECT_EQ(cipher.GetDecryptedValue(sealed), "password");
    // Empty plain text gives empty sealed text, and text that does not decode gives an empty
    // result.
    EXPECT_EQ(cipher.GetEncryptedValue(""), "");
    EXPECT_EQ(cipher.GetDecryptedValue("%%"), "");
    s.WriteString("\\A\\Pw", sealed);
    // The comparison is case-sensitive, and a missing key never matches.
    EXPECT_TRUE(cipher.IsSameEncryptedKey("\\A\\Pw", "password"));
    EXPECT_FALSE(cipher.IsSameEncryptedKey("\\A\\Pw", "Password"));
    EXPECT_FALSE(cipher.IsSameEncryptedKey("\\A\\Missing", "password"));
}

TEST(Compressor, CompressesNothingAndForgetsAGoneStorage) {
    TrsCompressor compressor;
    auto storage = std::make_unique<TrsStorage>();
    compressor.SetStorage(storage.get());
    platform::TMemoryStream in("abc"), out;
    // Nothing is written for the input, and the input is not reported as compressed.
    compressor.StreamComress(in, out);
    EXPECT_EQ(out.GetSize(), 0);
    EXPECT_FALSE(compressor.IsCompressed(in));
    storage.reset();
    // Once the storage is destroyed, GetStorage returns nullptr instead of the old pointer.
    EXPECT_EQ(compressor.GetStorage(), nullptr);
}
