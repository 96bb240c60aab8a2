/*
 * Table-driven checks for the string, path, number, time and file helpers of KtUtils and
 * KtUtilsWin. Two local helpers run the tables. AllTokens calls KT_SplitNextToken repeatedly until
 * it reports no more tokens. ExpectEdits applies an in-place edit to a copy of each input and
 * names the original text when the result differs. File tests work inside a TempDir. The other
 * tests are plain calls on strings and numbers.
 */
#include "Utils/KtUtils.h"
#include "Utils/KtUtilsWin.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <limits>
#include <map>
#include <vector>

namespace {

// Every token KT_SplitNextToken gives, and the rest after each.
std::vector<std::string> AllTokens(std::string text, char delimiter) {
    // KT_SplitNextToken removes tokens from the front of text. The loop stops at the first false,
    // and the check after the loop requires that last call to leave the token empty.
    std::vector<std::string> tokens;
    std::string token;
    while (KT_SplitNextToken(text, token, delimiter))
        tokens.push_back(token);
    EXPECT_TRUE(token.empty());
    return tokens;
}

using Tokens = std::vector<std::string>;
using Edits = std::vector<std::pair<std::string, std::string>>;

// An in-place edit applied to each text of a table, compared with the expected text.
void ExpectEdits(void (*edit)(std::string&), const Edits& cases) {
    // The binding copies in and out, so the edit changes the copy while the table itself stays
    // const.
    for (auto [in, out] : cases) {
        const std::string original = in;
        edit(in);
        EXPECT_EQ(in, out) << "from: " << original;
    }
}

TEST(KtSplitNextToken, SplitsTrimsAndKeepsQuotedDelimiters) {
    struct Case {
        std::string text;
        Tokens tokens;
    };
    // ';b' gives an empty first token, but 'a;' gives no empty last one. A quote that is never
    // closed keeps every later delimiter inside its token. Text that is only blanks gives one
    // empty token, and empty text gives none.
    const Case cases[] = {
        {"a;b", {"a", "b"}},
        {" a ; b ", {"a", "b"}},
        {";b", {"", "b"}},
        {"a;", {"a"}},
        {"a;;b", {"a", "", "b"}},
        {"\"x;y\";z", {"\"x;y\"", "z"}},
        {"\"open;never closed", {"\"open;never closed"}},
        {"\t\r\n", {""}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AllTokens(c.text, ';'), c.tokens) << "text: " << c.text;
}

TEST(KtSplitNextToken, LeavesTheTrimmedRest) {
    // The rest is trimmed after the split as well, while blanks inside it, as in 'b c', are kept.
    std::string rest = " a ; b c ";
    std::string token;
    ASSERT_TRUE(KT_SplitNextToken(rest, token, ';'));
    EXPECT_EQ(token, "a");
    EXPECT_EQ(rest, "b c");
}

TEST(KtTextEdits, TrimRemoveAndStrip) {
    const Edits trims = {
        {"  a b\t\r\n", "a b"}, {" \t\r\n", ""}, {"\va\v", "\va\v"}, {"", ""}, {" \xC3\xA9 ", "\xC3\xA9"}};
    ExpectEdits(KT_TrimWhitespace, trims);
    std::string spaced = " a\tb\r\nc d ";
    KT_RemoveWhitespace(spaced);
    EXPECT_EQ(spaced, "abcd");

    // One pair of quotes is removed only when the text both starts and ends with one and is at
    // least two characters long. '""x""' loses just its outer pair.
    const Edits quotes = {{"\"a b\"", "a b"}, {"\"\"", ""},   {"\"", "\""},
                          {"\"a", "\"a"},     {"a\"", "a\""}, {"\"\"x\"\"", "\"x\""}};
    ExpectEdits(KT_StripQuotes, quotes);
}

TEST(KtLists, ItemInCommaListIsExact) {
    // List items are trimmed before the comparison, but the item searched for is not, and case
    // matters. An empty item matches the empty entry between two commas, while an empty list holds
    // nothing.
    EXPECT_TRUE(KT_IsItemInCommaList("b", "a, b ,c"));
    EXPECT_FALSE(KT_IsItemInCommaList("B", "a,b"));
    EXPECT_FALSE(KT_IsItemInCommaList(" b", "a,b"));
    EXPECT_TRUE(KT_IsItemInCommaList("", "a,,b"));
    EXPECT_FALSE(KT_IsItemInCommaList("a", ""));
}

TEST(KtLists, FolderInListAcceptsBothSeparatorsAndCase) {
    // Entries are split on '|' and compared ignoring case, with '\' treated like '/' and trailing
    // separators ignored. Each entry must match whole, so '/tm' does not match '/tmp', while '/'
    // still matches the root entry.
    EXPECT_TRUE(KT_IsFolderInList("/Data/|/srv/Work", "/data"));
    EXPECT_TRUE(KT_IsFolderInList("/data/|\\srv\\Work\\", "/srv/work"));
    EXPECT_TRUE(KT_IsFolderInList("/tmp|/", "/"));
    EXPECT_FALSE(KT_IsFolderInList("/tmp|/", "/tm"));
    EXPECT_FALSE(KT_IsFolderInList("", "/data"));
    EXPECT_FALSE(KT_IsFolderInList("", ""));
}

TEST(KtPaths, NormaliseAndStripKeepTheRoot) {
    // Backslashes become '/', and each call removes at most one trailing separator, never the only
    // one. So '/a//' becomes '/a/' and '\' becomes '/'.
    const Edits normalise = {{"/a//", "/a/"}, {"/a/", "/a"}, {"\\a\\b\\", "/a/b"}, {"/", "/"}, {"\\", "/"},
                             {"", ""},        {"a", "a"}};
    ExpectEdits(KT_NormalizeFolderPath, normalise);
    // Strip removes one trailing '/' or '\' without converting the others, and a lone separator is
    // kept.
    const Edits strip = {{"/", "/"},      {"\\", "\\"}, {"/a/", "/a"}, {"/a\\", "/a"},
                         {"/a//", "/a/"}, {"", ""},     {"a", "a"}};
    ExpectEdits(KT_StripTrailingSlash, strip);
}

TEST(KtPaths, ParentPathAndTrailingSlash) {
    // A trailing separator is dropped first, then the last part: '/a/b/' gives '/a', and '/a'
    // gives the root. A bare name or empty text comes back unchanged, and a URL is cut the same
    // way.
    const std::pair<std::string, std::string> parents[] = {
        {"/a/b/", "/a"},  {"/a/b", "/a"}, {"/a", "/"},
        {"/a/", "/"},     {"/", "/"},     {"https://example.org/dir/file.txt", "https://example.org/dir"},
        {"name", "name"}, {"", ""},       {"dir\\file", "dir"},
    };
    for (const auto& [in, out] : parents)
        EXPECT_EQ(KT_ParentPath(in), out) << in;

    // A '/' is added only to text that is not empty and does not already end in '/' or '\'.
    const Edits trailing = {{"", ""}, {"/dir/", "/dir/"}, {"/dir", "/dir/"}, {"d\\", "d\\"}};
    ExpectEdits(KT_AddTrailingBackslash, trailing);
}

TEST(KtFiles, FileExistsLooksAtTheDisk) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "file.txt", "x");
    std::filesystem::create_directory(dir / "folder");
    // A relative spelling of the same file, read against the current folder, must be found as
    // well.
    const std::string relative = std::filesystem::relative(dir / "file.txt").string();

    EXPECT_TRUE(KT_FileExists((dir / "file.txt").string()));
    EXPECT_TRUE(KT_FileExists(relative));
    EXPECT_FALSE(KT_FileExists("relative-name-that-is-not-there.txt"));
    EXPECT_FALSE(KT_FileExists((dir / "missing.txt").string()));
    // A folder, an empty name and a '\\' name all give false. Only the doubled backslash form
    // counts as UNC, not '//'.
    EXPECT_FALSE(KT_FileExists((dir / "folder").string()));
    EXPECT_FALSE(KT_FileExists(""));
    EXPECT_FALSE(KT_FileExists("\\\\server\\share\\x"));
    EXPECT_TRUE(KT_IsUncPath("\\\\server\\share"));
    EXPECT_FALSE(KT_IsUncPath("//server/share"));

    EXPECT_TRUE(KT_RemoveFile((dir / "file.txt").string()));
    EXPECT_FALSE(KT_FileExists((dir / "file.txt").string()));
    // Removal reports false once the file is gone, and also when the target is a folder.
    EXPECT_FALSE(KT_RemoveFile((dir / "file.txt").string()));
    EXPECT_FALSE(KT_RemoveFile((dir / "folder").string()));
}

TEST(KtFiles, ShouldSkipFileCheckMarksNetworkAndRelativeNames) {
    // Relative names, including drive-letter forms, and '\\' names are skipped. Empty text, the
    // root and absolute names such as '//server/share' are checked.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"\\\\server\\share\\x", true},
        {"relative.txt", true},
        {"x", true},
        {"./x", true},
        {"C:\\x", true}, // no drive letters here: a relative name
        {"", false},
        {"/", false},
        {"/tmp/x", false},
        {"//server/share", false},
    };
    for (const auto& [path, skip] : cases)
        EXPECT_EQ(KT_ShouldSkipFileCheck(path), skip) << path;
}

TEST(KtCase, LowerCaseTouchesAsciiOnly) {
    // '@', '[', '`' and '{' sit just outside the 'A'-'Z' and 'a'-'z' ranges, so a range test that
    // is off by one would change them.
    EXPECT_EQ(KT_ToLowerCase("ABC xyz @[`{"), "abc xyz @[`{");
    EXPECT_EQ(KT_ToLowerCase("\xC3\x89T\xC3\x89"), "\xC3\x89t\xC3\x89"); // "ÉTÉ": only the T changes
    // The embedded NUL does not end the text: the byte after it is lowered too.
    EXPECT_EQ(KT_ToLowerCase(std::string("A\0B", 3)), std::string("a\0b", 3));
}

TEST(KtNumbers, StringToIntFollowsAtolAndSaturates) {
    // The reading follows atol: leading blanks and a sign are accepted, and reading stops at the
    // first non-digit, so '0x1F' reads only the 0. Values outside the 32-bit range are clamped to
    // INT32_MIN or INT32_MAX. The long form is held to the same 32-bit results.
    const std::map<std::string, std::int32_t> cases = {
        {"42", 42},
        {"  -17xyz", -17},
        {"+8", 8},
        {"\t\n 5", 5},
        {"abc", 0},
        {"", 0},
        {"- 5", 0},
        {"0x1F", 0},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-99999999999999999999999", std::numeric_limits<std::int32_t>::min()},
        {"99999999999999999999999999999", 2147483647},
    };
    for (const auto& [text, value] : cases) {
        EXPECT_EQ(KT_StringToInt(text), value) << text;
        EXPECT_EQ(KT_StringToLong(text), value) << text;
    }
}

TEST(KtNumbers, StringToULongReadsTheBasePrefix) {
    // The base comes from the prefix: '0x' or '0X' means hex and a leading 0 means octal, so '019'
    // stops at the 9 and gives 1. '-1' wraps to the largest 32-bit value, and anything larger than
    // 32 bits is clamped to it.
    const std::map<std::string, std::uint32_t> cases = {
        {"0x1F", 31},
        {"0X1f", 31},
        {"017", 15},
        {"019", 1},
        {"42", 42},
        {"0x", 0},
        {"0xg", 0},
        {"-1", 4294967295u},
        {"4294967295", 4294967295u},
        {"4294967296", 4294967295u},
        {"0xFFFFFFFFFF", 4294967295u},
        {"  +7z", 7},
        {"", 0},
        {"z", 0},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(KT_StringToULong(text), value) << text;
}

TEST(KtNumbers, StringToBool) {
    // Only 'true', 'True' and 'TRUE' count as true words, so 'tRUE' and 'yes' are false. Other
    // text is read as a number, where 2 is true and 0, -1 and empty text are false.
    const std::map<std::string, bool> cases = {
        {"true", true},  {"True", true}, {"TRUE", true}, {"false", false}, {"False", false}, {"FALSE", false},
        {"tRUE", false}, {"yes", false}, {"2", true},    {"0", false},     {"-1", false},    {"", false},
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ(KT_StringToBool(text), value) << text;
}

TEST(KtNumbers, NumberTexts) {
    EXPECT_EQ(KT_IntToString(-5), "-5");
    EXPECT_EQ(KT_LongToString(std::numeric_limits<std::int32_t>::min()), "-2147483648");
    EXPECT_EQ(KT_ULongToString(4294967295u), "4294967295");
    EXPECT_EQ(KT_IntToZeroPaddedString(7, 3), "007");
    // The minus sign counts toward the width, so -7 at width 4 gives '-007'. A number wider than
    // the width is not cut.
    EXPECT_EQ(KT_IntToZeroPaddedString(-7, 4), "-007");
    EXPECT_EQ(KT_IntToZeroPaddedString(1234, 2), "1234");
    EXPECT_EQ(KT_BoolToString(true), "true");
    EXPECT_EQ(KT_BoolToString(false), "false");
    EXPECT_EQ(KT_MaxInt(3, 9), 9);
    EXPECT_EQ(KT_MaxInt(-3, -9), -3);
    EXPECT_EQ(KT_AbsDouble(-2.5), 2.5L);
}

TEST(KtNumbers, RandomIntStaysInItsRangeAndReachesBothEnds) {
    std::map<int, int> seen;
    // 4000 draws from 3..6 must reach all four values, and each end value must come up less often
    // than its inner neighbour.
    for (int i = 0; i < 4000; ++i) {
        int value = KT_RandomIntInRange(3, 6);
        ASSERT_GE(value, 3);
        ASSERT_LE(value, 6);
        ++seen[value];
    }
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_LT(seen[3], seen[4]); // the ends come up half as often
    EXPECT_LT(seen[6], seen[5]);

    for (int i = 0; i < 1000; ++i) {
        // The full int32 span holds 2^32 values, more than an int can count, so the width of the
        // range must be worked out without signed overflow. The range 7..7 must always give 7.
        int value = KT_RandomIntInRange(std::numeric_limits<std::int32_t>::min(),
                                        std::numeric_limits<std::int32_t>::max());
        (void)value; // no overflow; the sanitizer build checks the arithmetic
        ASSERT_EQ(KT_RandomIntInRange(7, 7), 7);
    }
    std::uint32_t any = 0;
    // The OR of 64 draws sets every bit only if each bit position varies. A source giving fewer
    // random bits would leave the high bits clear.
    for (int i = 0; i < 64; ++i)
        any |= KT_RandomUInt32();
    EXPECT_EQ(any, 0xFFFFFFFFu); // every byte of the result is drawn
}

TEST(KtTimes, DurationText) {
    // Only whole units are shown: fractions are dropped and units with a count of zero are
    // skipped. A negative duration uses its size. 0, infinity and NaN give the caller's zero text,
    // while 0.5 gives '0 seconds'. 1e12 s is 11574074 days with 6400 s left over, which is 1 h 46
    // min 40 s.
    const std::pair<double, std::string> cases[] = {
        {0, "zero"},
        {0.5, "0 seconds"},
        {-3600, "1 hours"},
        {86400 + 3600 + 60 + 1.5, "1 days, 1 hours, 1 minutes, 1 seconds"},
        {2 * 86400 + 5, "2 days, 5 seconds"},
        {120, "2 minutes"},
        {1e12, "11574074 days, 1 hours, 46 minutes, 40 seconds"},
        {std::numeric_limits<double>::infinity(), "zero"},
        {std::numeric_limits<double>::quiet_NaN(), "zero"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(KT_SecondsToDurationText(seconds, "zero"), text) << seconds;
}

TEST(KtTimes, CtimeTextHasTheCLibraryForm) {
    // Time 0 must give a 25-character, ctime-style line ending in a newline.
    std::string text = KT_TimeToCtimeText(0);
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(text.back(), '\n');
    EXPECT_NE(text.find("19"), std::string::npos); // 1969 or 1970, by time zone
}

TEST(KtTextEdits, CutAtControlCharKeepsUtf8) {
    // Tab, CR and \x01 end the text, while \x0E does not. The UTF-8 bytes of 'é' are kept.
    const Edits cases = {
        {"abc\r\n", "abc"}, {"a\tb", "a"},          {"caf\xC3\xA9 ok", "caf\xC3\xA9 ok"},
        {"\x01x", ""},      {"a\x0E b", "a\x0E b"}, {"", ""},
    };
    ExpectEdits(KT_CutAtControlChar, cases);
}

TEST(KtReplace, ReplacesWithoutRescanning) {
    struct Case {
        std::string text, search, replacement;
        bool skipEscaped;
        std::string result;
        int count;
    };
    // Replaced text is not searched again, so 'a'→'aa' on 'aa' gives 'aaaa' with a count of 2, and
    // an empty search changes nothing. With skipEscaped, a '\n' whose backslash follows another
    // backslash is left alone. Without it, both matches are replaced.
    const Case cases[] = {
        {"a\nb\n", "\n", " ", false, "a b ", 2},
        {"aa", "a", "aa", false, "aaaa", 2},
        {"xyz", "q", "r", false, "xyz", 0},
        {"abc", "", "x", false, "abc", 0},
        {"", "a", "b", false, "", 0},
        {"%EXEDIR%cfg", "%EXEDIR%", "/opt/t/", false, "/opt/t/cfg", 1},
        {"a\\\\nb\\n", "\\n", "!", true, "a\\\\nb!", 1},
        {"\\nx", "\\n", "!", true, "!x", 1},
        {"a\\\\nb\\n", "\\n", "!", false, "a\\!b!", 2},
    };
    // Each case is copied because the call edits its text in place.
    for (Case c : cases) {
        EXPECT_EQ(KT_StringReplaceAll(c.text, c.search, c.replacement, c.skipEscaped), c.count) << c.search;
        EXPECT_EQ(c.text, c.result);
    }
    std::string text = "a\nb\n";
    EXPECT_EQ(KT_ReplaceAll(text, "\n", " "), 2);
    EXPECT_EQ(text, "a b ");
    EXPECT_EQ(KT_ReplaceAll(text, "", " "), 0);
}

TEST(KtSplitAtDelimiter, FirstDelimiter) {
    struct Case {
        std::string text, delimiter;
        bool trim;
        bool result;
        std::string part, rest;
    };
    // part starts as 'stale' to prove every call overwrites it, even the one that fails on empty
    // text. Without the delimiter, or with an empty one, the whole text becomes the part and the
    // rest is empty. trim applies to both the part and the rest.
    const Case cases[] = {
        {"ab\ncd", "\n", false, true, "ab", "cd"}, {"abc", "\n", false, true, "abc", ""},
        {"", "\n", false, false, "", ""},          {"\nab", "\n", false, true, "", "ab"},
        {"ab\n", "\n", false, true, "ab", ""},     {"a::b::c", "::", false, true, "a", "b::c"},
        {" a , b ", ",", true, true, "a", "b"},    {" a , b ", ",", false, true, " a ", " b "},
        {"abc", "", false, true, "abc", ""},
    };
    for (Case c : cases) {
        std::string part = "stale";
        EXPECT_EQ(KT_SplitAtFirstDelimiter(c.text, part, c.delimiter, c.trim), c.result);
        EXPECT_EQ(part, c.part);
        EXPECT_EQ(c.text, c.rest);
    }
}

TEST(KtSplitAtDelimiter, LastDelimiterNeverSplitsACharacter) {
    struct Case {
        std::string text, delimiters;
        bool trim;
        bool result;
        std::string part, rest;
    };
    // Each character in delimiters is a separate delimiter, so ',;' splits at whichever comes
    // last. The part is what follows that delimiter and the rest is what comes before it. A
    // trailing delimiter gives an empty part.
    const Case cases[] = {
        {"ab\ncd\nef", "\n", false, true, "ef", "ab\ncd"},
        {"a,b;c", ",;", false, true, "c", "a,b"},
        {"abc", "\n", false, true, "abc", ""},
        {"", "\n", false, false, "", ""},
        {"ab\n", "\n", false, true, "", "ab"},
        {" a ; b ", ";", true, true, "b", "a"},
        // "é" is C3 A9 and "©" is C2 A9: a delimiter "é" must not match the A9 of "©".
        {"x\xC3\xA9y\xC2\xA9z", "\xC3\xA9", false, true, "y\xC2\xA9z", "x"},
        {"x\xC2\xA9z", "\xC3\xA9", false, true, "x\xC2\xA9z", ""},
    };
    for (Case c : cases) {
        std::string part = "stale";
        EXPECT_EQ(KT_SplitAtLastDelimiter(c.text, part, c.delimiters, c.trim), c.result);
        EXPECT_EQ(part, c.part);
        EXPECT_EQ(c.text, c.rest);
    }
}

} // namespace
