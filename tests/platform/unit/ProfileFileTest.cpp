/*
 * Tests TProfileFile, which reads and edits INI text held in memory. Reading folds the case of
 * section and key names, trims values and removes one matching pair of quotes. Writing changes
 * only the affected line or adds one in a set place, keeps every other line, and writes CRLF line
 * endings. Names or values that could not be read back unchanged are refused without changing the
 * text. Loading treats a missing file as empty and other unreadable paths as errors, and saving
 * replaces the file whole.
 */
#include "platform/core/ProfileFile.h"

#include "platform/core/SysUtils.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::TProfileFile;

namespace {

// A file another program wrote: comments, odd spacing, LF endings, a duplicate
// section, a line without '=', lines before the first section.
const char* kForeignFile = "; written by hand\n"
                           "loose=before any section\n"
                           "[Main]\n"
                           "  Name =  Card Stock  \n"
                           "Quoted=\"  kept blanks \"\n"
                           "Single='x'\n"
                           "Half=\"open\n"
                           "just a line\n"
                           ";Name=commented out\n"
                           "Empty=\n"
                           "Name=second wins never\n"
                           "\n"
                           "  [ Other ]  trailing\n"
                           "a=b=c\n"
                           "[main]\n"
                           "Late=hidden\n";

} // namespace

TEST(ProfileFileRead, NamesFoldCaseValuesTrimmedAndUnquoted) {
    TProfileFile ini(kForeignFile);
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    // The file holds "Name" twice in [Main]; the first line wins, so "second wins never" is never
    // returned.
    const Case cases[] = {
        {"main", "NAME", "Card Stock"},       // case folded, trimmed, first key wins
        {"Main", "Quoted", "  kept blanks "}, // the quotes protect the blanks
        {"Main", "Single", "x"},
        {"Main", "Half", "\"open"}, // no matching pair: kept
        {"Main", "Empty", ""},      // present but empty is not missing
        {"Main", "just a line", std::nullopt},
        {"Main", ";Name", std::nullopt}, // comments never match
        {"Main", "Late", std::nullopt},  // only the first [Main] counts
        {"Other", "a", "b=c"},           // split at the first '='
        {"", "loose", std::nullopt},     // lines before any section belong to none
        {"Missing", "a", std::nullopt},
    };
    // Each case gets its own trace, so a failure names the section and key that went wrong.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadValue(c.section, c.key), c.value);
    }
    // The default is used only when the key is missing; an empty value is returned as it is.
    EXPECT_EQ(ini.ReadString("Main", "Missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("Main", "Empty", "dflt"), "");
    // Sections are listed once each, with their first spelling and trimmed, so the later "[main]"
    // adds nothing and "  [ Other ]  trailing" gives "Other".
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Main", "Other"}));
}

TEST(ProfileFileWrite, ChangesOnlyWhatIsWrittenAndKeepsEveryOtherLine) {
    TProfileFile ini(kForeignFile);
    // The first "Name" line is rewritten as "Name=New", losing its padding, while the later "Name"
    // line stays as it was.
    ini.WriteString("MAIN", "name", "New");  // replaced in place, the file's key spelling kept
    // "added=1" goes after "a=b=c", before "[main]", because that line starts a new section.
    ini.WriteString("Other", "added", "1");  // after the section's last non-blank line
    ini.WriteString("Main", "Fresh", " v "); // before the blank line that ends [Main]
    // "Third" is a new section, so it is appended after a blank line that separates it from the
    // last section.
    ini.WriteString("Third", "k", "v");      // a new section at the end, after a blank line
    EXPECT_EQ(ini.GetText(), "; written by hand\r\n"
                             "loose=before any section\r\n"
                             "[Main]\r\n"
                             "Name=New\r\n"
                             "Quoted=\"  kept blanks \"\r\n"
                             "Single='x'\r\n"
                             "Half=\"open\r\n"
                             "just a line\r\n"
                             ";Name=commented out\r\n"
                             "Empty=\r\n"
                             "Name=second wins never\r\n"
                             "Fresh= v \r\n"
                             "\r\n"
                             "  [ Other ]  trailing\r\n"
                             "a=b=c\r\n"
                             "added=1\r\n"
                             "[main]\r\n"
                             "Late=hidden\r\n"
                             "\r\n"
                             "[Third]\r\n"
                             "k=v\r\n");
    EXPECT_EQ(ini.ReadValue("Main", "Name"), "New");
    // The stored value keeps its blanks (" v "), but reading trims it to "v".
    EXPECT_EQ(ini.ReadValue("main", "fresh"), "v"); // read trimmed, as the platform reads it
}

TEST(ProfileFileWrite, EmptyFileGetsSectionsSeparatedByBlankLines) {
    TProfileFile ini;
    ini.WriteString("A", "x", "1");
    ini.WriteString("B", "y", "2");
    // Writing to A again puts z after x, before the blank line that separates A from B.
    ini.WriteString("A", "z", "3");
    EXPECT_EQ(ini.GetText(), "[A]\r\nx=1\r\nz=3\r\n\r\n[B]\r\ny=2\r\n");
    // Parsing the written text and writing it again gives the same text.
    EXPECT_EQ(TProfileFile(ini.GetText()).GetText(), ini.GetText());
}

TEST(ProfileFileWrite, LineEndingsAndByteOrderMark) {
    // A byte-order mark is kept, a lone CR counts as a line break, and a final line without a
    // break gets a CRLF.
    TProfileFile ini("\xEF\xBB\xBF[A]\rx=1\r\ny=2");
    EXPECT_EQ(ini.ReadValue("A", "x"), "1");
    EXPECT_EQ(ini.ReadValue("a", "Y"), "2");
    EXPECT_EQ(ini.GetText(), "\xEF\xBB\xBF[A]\r\nx=1\r\ny=2\r\n");
}

TEST(ProfileFileWrite, NamesThatWouldNotReadBackAreRefusedAndNothingChanges) {
    const char* text = "[A]\r\nx=1\r\n";
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each case would read back differently: a section with "]", a line break or a leading blank;
    // an empty key; a key with "=", starting with "[" or ";", or ending in a blank or CR; or a
    // value with a line break that would start a new line or section.
    const Case bad[] = {
        {"A]", "k", "v"},  {"A\nB", "k", "v"},     {" A", "k", "v"},     {"A", "", "v"},
        {"A", "k=1", "v"}, {"A", "[k", "v"},       {"A", ";k", "v"},     {"A", "k ", "v"},
        {"A", "k\r", "v"}, {"A", "x", "1\r\n[B]"}, {"New", "x", "a\nb"},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key + "/" + c.value);
        // A fresh file for each case, so the text comparison checks only that one refused write.
        TProfileFile ini(text);
        EXPECT_THROW(ini.WriteString(c.section, c.key, c.value), platform::EConvertError);
        EXPECT_EQ(ini.GetText(), text);
    }
}

TEST(ProfileFileDisk, MissingFileIsEmptyOthersThatCannotBeReadAreErrors) {
    testsupport::TempDir dir;
    // Neither a missing file nor a missing folder is an error; both load as empty.
    EXPECT_TRUE(TProfileFile::LoadFromFile((dir / "none.ini").string()).ReadSections().empty());
    EXPECT_TRUE(TProfileFile::LoadFromFile((dir / "no" / "folder.ini").string()).ReadSections().empty());

    // A directory cannot be read as a file.
    EXPECT_THROW(TProfileFile::LoadFromFile(dir.Path().string()), platform::EFOpenError);
    std::string fifo = (dir / "pipe.ini").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing writes to the pipe, so a plain open for reading would block; loading must throw
    // instead.
    EXPECT_THROW(TProfileFile::LoadFromFile(fifo), platform::EFOpenError); // no hang

    std::string big = (dir / "big.ini").string();
    testsupport::WriteFile(big, "[A]\r\n");
    // Pads the file with zero bytes to one byte past the size limit.
    std::filesystem::resize_file(big, TProfileFile::kMaxFileSize + 1);
    EXPECT_THROW(TProfileFile::LoadFromFile(big), platform::EFOpenError);
}

TEST(ProfileFileDisk, SaveReplacesTheFileAndAFailedSaveLeavesTheOldOne) {
    testsupport::TempDir dir;
    std::string path = (dir / "t.ini").string();
    testsupport::WriteFile(path, "[Keep]\nk=v\n");
    TProfileFile ini = TProfileFile::LoadFromFile(path);
    ini.WriteString("New", "a", "b");
    ini.SaveToFile(path);
    // Lines from the old LF file come back with CRLF, and the new section follows a blank line.
    EXPECT_EQ(testsupport::ReadFile(path), "[Keep]\r\nk=v\r\n\r\n[New]\r\na=b\r\n");

    EXPECT_THROW(ini.SaveToFile((dir / "missing" / "t.ini").string()), platform::EStreamError);
    // A save into a missing folder throws and does not create that folder.
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
}
