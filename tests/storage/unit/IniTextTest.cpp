// The ini text: the writer against golden text, the reader's classification
// of every value form, and text written and read back.

#include "storage/IniData.h"
#include "storage/StorageError.h"
#include "storage/StorageText.h"

#include "StorageTestUtil.h"
#include "platform/core/Streams.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace storage;
using storagetest::Keys;
using Strings = std::vector<std::string>;

namespace {

// A storage bound to ini data whose bytes stay in memory.
struct IniFixture {
    TrsStorage storage;
    TrsIniData ini;
    // The ini data has no file name; Write and Read replace its stream handlers, so the text never
    // leaves memory.
    IniFixture() { storage.SetStorageData(&ini); }

    std::string Write() {
        std::string out;
        // The handler gets the text the writer built; setting standard to false stops the standard
        // write, so the text lands only in out.
        ini.OnSaveToStream = [&](platform::TObject*, platform::TStream& stream, bool& standard) {
            out = stream.ReadAll();
            standard = false;
        };
        storage.Save();
        return out;
    }
    void Read(const std::string& text) {
        // The reader parses what the handler puts into the stream; standard set to false skips
        // reading any file.
        ini.OnLoadFromStream = [&](platform::TObject*, platform::TStream& stream, bool& standard) {
            stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
            standard = false;
        };
        storage.Load();
    }
};

TEST(IniWriter, EveryValueFormAgainstGoldenText) {
    IniFixture f;
    TrsStorage& s = f.storage;
    s.WriteString("\\v\\Empty", "");
    s.WriteString("\\v\\Quoted", "\"x\"");
    s.WriteString("\\v\\Zeros", "007");
    s.WriteString("\\v\\Dollar", "a$b");
    s.WriteString("\\v\\Lines", "a\r\nb$c\td");
    s.WriteString("\\v\\Nul", std::string("x\0y", 3));
    s.WriteInteger("\\v\\Int", -42);
    s.WriteInt64("\\v\\Small64", 5);
    s.WriteInt64("\\v\\Big64", 5000000000LL);
    s.WriteFloat("\\v\\Two", 2);
    s.WriteFloat("\\v\\Third", 1.0L / 3);
    s.WriteFloat("\\v\\Huge", 1e20);
    s.WriteFloat("\\v\\Tiny", 1.5e-5);
    s.WriteFloat("\\v\\NegZero", -0.0);
    s.WriteFloat("\\v\\NaN", std::numeric_limits<double>::quiet_NaN());
    s.WriteFloat("\\v\\MinusInf", -std::numeric_limits<double>::infinity());
    s.WriteBoolean("\\v\\Yes", true);
    s.WriteBoolean("\\v\\No", false);
    s.WriteCurrency("\\v\\Money", 15000);
    s.WritePoint("\\v\\At", {3, -4});
    s.WriteDateTime("\\v\\When", 45351.5); // 2024-02-29 12:00
    s.WritePointer("\\v\\Ptr", 9);
    s.WriteInteger("\\Top", 1);
    s.WriteInteger("\\v\\sub\\k", 2);
    // The root section "[]" comes first and keys are sorted by name. A plain string is quoted,
    // "Empty" is not; a control character switches to text: with $XX escapes and $$ for '$'.
    // Small64 carries int64: because 5 would read back as an integer, Big64 does not because it is
    // past int32. Floats keep a decimal point; NaN and infinities are quoted strings; curr:1.5 is
    // 15000 at four decimals.
    EXPECT_EQ(f.Write(), "[]\r\n"
                         "Top=1\r\n"
                         "\r\n"
                         "[v]\r\n"
                         "At=point:3,-4\r\n"
                         "Big64=5000000000\r\n"
                         "Dollar=\"a$b\"\r\n"
                         "Empty=\r\n"
                         "Huge=100000000000000000000.0\r\n"
                         "Int=-42\r\n"
                         "Lines=text:\"a$0D$0Ab$$c$09d\"\r\n"
                         "MinusInf=\"-INF\"\r\n"
                         "Money=curr:1.5\r\n"
                         "NaN=\"NAN\"\r\n"
                         "NegZero=-0.0\r\n"
                         "No=False\r\n"
                         "Nul=text:\"x$00y\"\r\n"
                         "Ptr=9\r\n"
                         "Quoted=\"\"x\"\"\r\n"
                         "Small64=int64:5\r\n"
                         "Third=0.3333333333333333\r\n"
                         "Tiny=0.000015\r\n"
                         "Two=2.0\r\n"
                         "When=date:2024-02-29 12:00:00\r\n"
                         "Yes=True\r\n"
                         "Zeros=\"007\"\r\n"
                         "\r\n"
                         "[v\\sub]\r\n"
                         "k=2\r\n"
                         "\r\n");
}

TEST(IniWriter, HexLinesBreakBeforeColumnSeventySevenAndCompactModeDoesNot) {
    IniFixture f;
    std::string bytes;
    for (int i = 0; i < 30; ++i)
        bytes += static_cast<char>(i);
    f.storage.WriteBuffer("\\h\\H", bytes.data(), 30);
    f.storage.WriteBuffer("\\h\\E", "", 0);
    // "H=hex:" plus 23 bytes of "XX," is 75 characters, and with the '\' 76; a 24th byte would
    // pass column 76, so the line breaks there and goes on after two spaces. The empty buffer
    // writes just "hex:".
    EXPECT_EQ(f.Write(), "[h]\r\n"
                         "E=hex:\r\n"
                         "H=hex:00,01,02,03,04,05,06,07,08,09,0A,0B,0C,0D,0E,0F,10,11,12,13,14,15,16,\\\r\n"
                         "  17,18,19,1A,1B,1C,1D\r\n"
                         "\r\n");
    // coHexStr writes the bytes as one run with no commas and no line breaks.
    f.ini.SetCompactOptions(coHexStr);
    EXPECT_EQ(f.Write(),
              "[h]\r\nE=hex:\r\nH=hex:000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D\r\n\r\n");
}

TEST(IniWriter, FixedDateFormTemplateAndEmptySections) {
    IniFixture f;
    f.ini.SetFixedDateTimeFormat(true);
    // 0.123 / 86400 of a day is 123 milliseconds, which the fxdate form writes after the seconds.
    f.storage.WriteDateTime("\\d\\At", 45351.5 + 0.123 / 86400);
    f.storage.SectionAdd("\\empty");
    // %BODY% in the template is replaced by the sections; the empty section is not written because
    // soSaveEmptySection is not set yet.
    f.ini.Template().SetText("; head\r\n%BODY%\r\n; tail\r\n");
    EXPECT_EQ(f.Write(), "; head\r\n[d]\r\nAt=fxdate:2024-02-29T12:00:00.123\r\n\r\n; tail\r\n");
    f.storage.SetOptions(soSaveEmptySection);
    f.ini.Template().SetText("%BODY%");
    // With soSaveEmptySection the empty root section and "[empty]" appear as bare headers, neither
    // followed by an empty line.
    EXPECT_EQ(f.Write(), "[]\r\n[d]\r\nAt=fxdate:2024-02-29T12:00:00.123\r\n\r\n[empty]\r\n");
}

TEST(IniWriter, TheExampleFileByteForByte) {
    IniFixture f;
    f.storage.WriteFloat("\\Demo.Saver\\Width", 640);
    f.storage.WriteString("\\Demo.Saver\\Title", "Main");
    f.storage.WriteString("\\Demo.Saver\\Notes", "a\r\nb");
    // The string "True" is quoted so that it does not read back as a boolean.
    f.storage.WriteString("\\Demo.Saver\\Visible", "True");
    const std::string text = "[Demo.Saver]\r\n"
                             "Notes=text:\"a$0D$0Ab\"\r\n"
                             "Title=\"Main\"\r\n"
                             "Visible=\"True\"\r\n"
                             "Width=640.0\r\n"
                             "\r\n";
    EXPECT_EQ(f.Write(), text);
    IniFixture g;
    g.Read(text);
    EXPECT_EQ(Keys(g.storage), Keys(f.storage));
    // Read and written again, the text comes back byte for byte.
    EXPECT_EQ(g.Write(), text);
}

TEST(IniReader, ClassifiesEveryValueForm) {
    struct Case {
        std::string value;
        std::uint16_t type;
        std::string asString;
    } cases[] = {
        {"", ktString, ""},
        {"\"007\"", ktString, "007"},
        {"\"\"x\"\"", ktString, "\"x\""},
        {"\"", ktString, "\""},
        {"007", ktInteger, "7"},
        {"+5", ktInteger, "5"},
        {"2147483647", ktInteger, "2147483647"},
        {"-2147483648", ktInteger, "-2147483648"},
        {"2147483648", ktInt64, "2147483648"},
        {"12345678901", ktInt64, "12345678901"},
        {"9223372036854775807", ktInt64, "9223372036854775807"},
        {"-9223372036854775808", ktInt64, "-9223372036854775808"},
        {"9223372036854775808", ktString, "9223372036854775808"},
        {"1.5", ktFloat, "1.5"},
        {"-.5", ktFloat, "-0.5"},
        {"1,5", ktString, "1,5"},
        {"1e5", ktString, "1e5"},
        {"1" + std::string(400, '0') + ".0", ktString, "1" + std::string(400, '0') + ".0"},
        {"1.2.3", ktString, "1.2.3"},
        {"-", ktString, "-"},
        {"-abc", ktString, "-abc"},
        {"int64:5", ktInt64, "5"},
        {"INT64:-7", ktInt64, "-7"},
        {"curr:1.5", ktCurrency, "1.5"},
        {"date:2024-02-29 10:20:30", ktDateTime, "2024-02-29 10:20:30"},
        {"date:2024-02-29", ktDateTime, "2024-02-29"},
        {"fxdate:2024-01-02T03:04:05.6", ktDateTime, "2024-01-02 03:04:05"},
        {"hex:0A,0b", ktBuffer, "0A,0B"},
        {"hex:", ktBuffer, ""},
        {"point:3,-4", ktPoint, "(3,-4)"},
        {"text:\"a$0D$0Ab$$\"", ktString, "a\r\nb$"},
        {"Text:\"q\"uote\"", ktString, "q\"uote"},
        {"TRUE", ktBoolean, "True"},
        {"false", ktBoolean, "False"},
        {"yes", ktString, "yes"},
        {"Tru", ktString, "Tru"},
        {"texture", ktString, "texture"},
        // Malformed typed values stay as their text.
        {"curr:abc", ktString, "curr:abc"},
        {"int64:x", ktString, "int64:x"},
        {"date:2023-02-29", ktString, "date:2023-02-29"},
        {"fxdate:garbage", ktString, "fxdate:garbage"},
        {"fxdate:2024-13-02T03:04:05.6", ktString, "fxdate:2024-13-02T03:04:05.6"},
        {"point:3", ktString, "point:3"},
        {"point:x,1", ktString, "point:x,1"},
        {"hex:zz", ktString, "hex:zz"},
        // Escapes never read past the text.
        {"text:\"a$\"", ktString, "a$"},
        {"text:\"a$4\"", ktString, "a$4"},
        {"text:\"a$", ktString, "a$"},
        {"text:", ktString, ""},
    };
    // Integers up to 2147483647 are ktInteger, one more is ktInt64, one past the int64 maximum
    // stays a string. Only a '.' makes a float, so "1,5" and "1e5" stay strings, as does a number
    // too long to hold. Booleans match any case but only the whole word. fxdate reads back without
    // its fraction, and a day that does not exist stays text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        IniFixture f;
        // The key "after" follows every value, so each case also checks that an odd value does not
        // stop the reader.
        f.Read("[s]\r\nk=" + c.value + "\r\nafter=1\r\n");
        ASSERT_TRUE(f.storage.KeyExist("\\s\\k"));
        EXPECT_EQ(f.storage.GetKeyType("\\s\\k"), c.type);
        EXPECT_EQ(f.storage.ReadString("\\s\\k", "?"), c.asString);
        EXPECT_EQ(f.storage.ReadInteger("\\s\\after", 0), 1) << "loading goes on";
    }
}

TEST(IniReader, LinesHeadersAndComments) {
    IniFixture f;
    f.Read("before=1\r\n"
           "  [not a header at line start]\r\n"
           "[a\\b]\r\n"
           " name with blanks = value \r\n"
           "#c=1\r\n;c=2\r\n/c=3\r\n\\c=4\r\n"
           "no equals sign\r\n"
           "dup=1\r\n"
           "dup=2\n"
           "[]\r"
           "top=x\r\n"
           "[a\\\\bad]\r\n"
           "lost=1\r\n"
           "[A\\B]\r\n"
           "again=3");
    // The key before any header is dropped, and so is the indented line with no '='. A key name
    // loses its leading blanks but keeps its trailing ones; the value keeps its leading blank and
    // loses its trailing one. Lines starting with '#', ';', '/' or '\' are comments; the later dup
    // wins; a lone LF or CR ends a line. "[A\B]" joins a\b regardless of case, the header with an
    // empty part takes its key "lost" with it, and the last line reads without a line end.
    EXPECT_EQ(Keys(f.storage), (Strings{"\\\\top=1:x", "\\a\\b\\again=3:3", "\\a\\b\\dup=3:2",
                                        "\\a\\b\\name with blanks =1: value"}));
    EXPECT_EQ(f.storage.GetRootSection(), "") << "a load leaves no root section";
}

TEST(IniReader, ByteOrderMarksNulBytesAndHexContinuations) {
    IniFixture f;
    // The UTF-8 byte order mark is skipped, so the first header is found.
    f.Read("\xEF\xBB\xBF[first]\r\nk=1\r\n");
    EXPECT_EQ(Keys(f.storage), (Strings{"\\first\\k=3:1"}));

    const char withNul[] = "[s]\r\na=x\0y\r\nb=2\r\n";
    f.Read(std::string(withNul, sizeof withNul - 1));
    EXPECT_EQ(f.storage.ReadString("\\s\\a", ""), std::string("x\0y", 3));
    EXPECT_EQ(f.storage.ReadInteger("\\s\\b", 0), 2);

    // A line ending in '\' or in a comma goes on in the next line, whose leading blanks are
    // dropped, so the four bytes join into one buffer and n is still a key of its own.
    f.Read("[s]\r\nh=hex:01,02,\\\r\n  03,\r\n04\r\nn=1\r\n");
    EXPECT_EQ(f.storage.ReadString("\\s\\h", ""), "01,02,03,04");
    EXPECT_EQ(f.storage.ReadInteger("\\s\\n", 0), 1);

    // A continuation at the very end of the text keeps what came before it.
    f.Read("[s]\r\nh=hex:01,\\");
    EXPECT_EQ(f.storage.ReadString("\\s\\h", ""), "01");

    // UTF-16 with either byte order; a NUL inside a value keeps what follows.
    std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
    using namespace std::string_literals;
    const std::u16string text = u"[w]\r\nk\u00E9=1\r\nn=x\0y\r\nz=2\r\n"s;
    // Each 16-bit unit is split low byte first for the little-endian text and high byte first for
    // the big-endian one, after the matching byte order mark.
    for (char16_t c : text) {
        utf16le += static_cast<char>(c & 0xFF);
        utf16le += static_cast<char>(c >> 8);
        utf16be += static_cast<char>(c >> 8);
        utf16be += static_cast<char>(c & 0xFF);
    }
    for (const std::string& bytes : {utf16le, utf16be}) {
        f.Read(bytes);
        // The key read from UTF-16 is looked up under its UTF-8 bytes.
        EXPECT_EQ(f.storage.ReadInteger("\\w\\k\xC3\xA9", 0), 1);
        EXPECT_EQ(f.storage.ReadString("\\w\\n", ""), std::string("x\0y", 3));
        EXPECT_EQ(f.storage.ReadInteger("\\w\\z", 0), 2);
    }
}

TEST(IniReader, EveryTypeReadsBackIntactThroughAFile) {
    testsupport::TempDir dir;
    const std::string path = (dir / "all.ini").string();
    TrsIniData ini;
    ini.SetFileDir(TrsStreamFileDir::fdCustom);
    ini.SetOptions(0);
    ini.SetFileName(path);
    TrsStorage s;
    s.SetStorageData(&ini);
    s.WriteString("\\t\\s", "plain");
    s.WriteString("\\t\\q", "\"quoted\"");
    // Seven bytes including a NUL, control characters, '$', CR and LF, all of which need text:
    // escapes.
    s.WriteString("\\t\\ctl", std::string("a\0\x01\x1F$\r\n", 7));
    s.WriteString("\\t\\looks", "123");
    s.WriteString("\\t\\bool", "True");
    // 200 bytes span several hex lines, so the continuation lines must read back as one value.
    s.WriteBuffer("\\t\\b", std::string(200, '\xAB').data(), 200);
    s.WriteInteger("\\t\\i", -2147483647 - 1);
    s.WriteInt64("\\t\\l", INT64_MIN);
    s.WriteInt64("\\t\\l5", 5);
    s.WriteCurrency("\\t\\c", -12345678);
    s.WriteDateTime("\\t\\d", 45351.75);
    s.WriteBoolean("\\t\\t", true);
    s.WritePoint("\\t\\p", {INT32_MIN, INT32_MAX});
    // The list holds the smallest subnormal and the largest finite double, among other values that
    // are hard to print exactly.
    const double floats[] = {
        0, 1.5, -2, 1e20, -1e-300, 1.5e-5, 123456789012345, 0.1, 5e-324, 1.7976931348623157e308};
    for (size_t i = 0; i < std::size(floats); ++i)
        s.WriteFloat("\\f\\f" + std::to_string(i), floats[i]);
    s.Save();

    TrsStorage g;
    g.SetStorageData(&ini);
    g.Load();
    Strings want = Keys(s), got = Keys(g);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    for (size_t i = 0; i < std::size(floats); ++i) {
        std::string key = "\\f\\f" + std::to_string(i);
        EXPECT_EQ(g.GetKeyType(key), ktFloat) << key;
        // Compared exactly, so the written text must give back the very same double.
        EXPECT_EQ(static_cast<double>(g.ReadFloat(key, -1)), floats[i]) << key;
    }

    // The fixed date form keeps milliseconds.
    ini.SetFixedDateTimeFormat(true);
    const double when = 45351.75 + 0.123 / 86400;
    s.WriteDateTime("\\t\\d", when);
    s.Save();
    g.Load();
    EXPECT_NEAR(g.ReadDateTime("\\t\\d", 0), when, 1e-9);
}

TEST(IniWriter, NumberTextIgnoresTheProcessLocale) {
    // The current locale is kept so it can be set back, and the German locale makes the C library
    // use ',' as its decimal mark.
    std::string old = setlocale(LC_NUMERIC, nullptr);
    if (!setlocale(LC_NUMERIC, "de_DE.utf8") && !setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale on this machine";
    IniFixture f;
    f.storage.WriteFloat("\\n\\f", 1.5);
    f.storage.WriteFloat("\\n\\g", 1.5e-7);
    f.storage.WriteCurrency("\\n\\c", 25000);
    std::string text = f.Write();
    IniFixture g;
    g.Read(text);
    double back = static_cast<double>(g.storage.ReadFloat("\\n\\f", 0));
    // The locale is set back before the expectations, so it is restored whether they pass or fail.
    setlocale(LC_NUMERIC, old.c_str());
    // Dots despite the locale; 1.5e-7 is written as digits, since an exponent would read back as a
    // string, and 25000 at four decimals is 2.5.
    EXPECT_EQ(text, "[n]\r\nc=curr:2.5\r\nf=1.5\r\ng=0.00000015\r\n\r\n");
    EXPECT_EQ(back, 1.5);
}

TEST(IniReader, ProgressAndReservedCountsFollowTheText) {
    IniFixture f;
    std::vector<int> percents;
    f.ini.OnProgress = [&](platform::TObject*, int p) { percents.push_back(p); };
    f.Read("[a]\r\nk1=1\r\nk2=2\r\n[b]\r\nk3=3\r\nk4=4\r\n");
    // Four keys give a 0 at the start, then 25 more for each key read, up to 100.
    EXPECT_EQ(percents, (std::vector<int>{0, 25, 50, 75, 100}));
}

TEST(IniText, SixteenBitRoutines) {
    // Only ASCII characters are digits: a full-width 1 is none.
    EXPECT_EQ(IsDigitValueW(u"1\uFF11"), 0);
    const struct {
        const char16_t* text;
        bool hex;
    } hexCases[] = {
        {u"0A", true},           {u"A", false},        {u"", false},         {u"0A,1B", true},
        {u"0A,1B,\r\n2C", true}, {u",", false},        {u"0A1B2", true},     {u"0123,", true},
        {u"0,1,2,3,4", true},    {u"01234,", false},   {u"0,1,2,3,", false}, {u"0A 1B", false},
        {u"0G", false},          {u"0A\u0100", false},
    };
    for (const auto& c : hexCases)
        EXPECT_EQ(IsHexStrW(c.text), c.hex)
            << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    // Blanks, commas, line breaks and backslashes between the digits are skipped.
    EXPECT_EQ(HexStrWToBinBuf(u"0a 0B,\r\n\\ff"), "\x0A\x0B\xFF");
    EXPECT_EQ(HexStrWToBinBuf(u"0a\uFF10"), "") << "a character beyond 8 bits is no hex digit";

    EXPECT_EQ(StrPosW(u"abcabc", u"ca"), 2u);
    EXPECT_EQ(StrPosW(u"abc", u"x"), std::u16string_view::npos);
    // Only ASCII letters are upper-cased.
    EXPECT_EQ(UpCaseW(u"az\u00E9\u0101Z1"), u"AZ\u00E9\u0101Z1") << "letters beyond ASCII stay";

    std::u16string swapped = {0x4100, 0x0042, 0, 0x4300};
    SwapBytes(swapped.data());
    // The swap runs in place until the first zero unit, so the unit after it keeps its byte order.
    EXPECT_EQ(swapped, (std::u16string{0x0041, 0x4200, 0, 0x4300})) << "the swap stops at a zero unit";

    const struct {
        const char16_t *a, *b;
        std::size_t count;
        int sign;
    } compareCases[] = {
        {u"Abc", u"aBC", 3, 0},       {u"abcX", u"ABCy", 3, 0}, {u"abcX", u"ABCy", 4, -1},
        {u"ab", u"abc", 3, -1},       {u"ab", u"abc", 2, 0},    {u"b", u"A", 1, 1},
        {u"\u00E9", u"\u00C9", 1, 1}, {u"x", u"y", 0, 0},
    };
    for (const auto& c : compareCases) {
        // At most count units are compared, and without regard to case only for ASCII letters, so
        // é and É still differ; only the sign of the result is checked.
        int r = RSLCompareStrLI(c.a, c.b, c.count);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.count;
    }
    // The library works on 8-bit strings, and this is checked while compiling.
    static_assert(!IsUnicodeString());
}

TEST(IniText, HelperRoutines) {
    EXPECT_EQ(RSLQuoteStr(""), "");
    // Empty text stays empty; otherwise the text is put in quotes without its inner quote being
    // doubled.
    EXPECT_EQ(RSLQuoteStr("\"a"), "\"\"a\"");
    struct DigitCase {
        const char* text;
        // The class is 1 for an integer within int32, 2 for a decimal with a '.', 3 for an integer
        // within int64 only, and 0 for anything else, as the table shows.
        int cls;
    } digits[] = {{"0", 1},
                  {"-1", 1},
                  {"+1", 1},
                  {"1.", 2},
                  {".1", 2},
                  {"1+", 0},
                  {"+", 0},
                  {"1..", 0},
                  {"2147483647", 1},
                  {"-2147483648", 1},
                  {"2147483648", 3},
                  {"123456789012345678", 3},
                  {"9223372036854775807", 3},
                  {"9223372036854775808", 0},
                  {"-9223372036854775808", 3},
                  {"12345678901234567890", 0}};
    for (const DigitCase& d : digits) {
        EXPECT_EQ(IsDigitValue(d.text), d.cls) << d.text;
        std::string t = d.text;
        EXPECT_EQ(IsDigitValueW(std::u16string(t.begin(), t.end())), d.cls) << "16-bit " << d.text;
    }
    EXPECT_EQ(HexStrToBinBuf("0a 0B,\r\n\\ff"), "\x0A\x0B\xFF");
    EXPECT_EQ(HexStrToBinBuf("0a0"), "");
    std::int64_t scaled = 0;
    // Currency keeps four decimals, so the fifth decides: 1.00005 is exactly half and goes to the
    // even 1.0000, that is 10000.
    EXPECT_TRUE(TryStrToCurr("1.00005", scaled));
    EXPECT_EQ(scaled, 10000) << "half to even in the fifth decimal";
    EXPECT_TRUE(TryStrToCurr("1.00015", scaled));
    // 1.00015 is halfway between 1.0001 and 1.0002 and goes to the even one, 1.0002, that is
    // 10002.
    EXPECT_EQ(scaled, 10002);
    // The largest currency is 922337203685477.5807, so this whole number is out of range.
    EXPECT_FALSE(TryStrToCurr("922337203685478", scaled));
    EXPECT_EQ(CurrToStr(INT64_MIN), "-922337203685477.5808");
}

} // namespace

namespace {

TEST(IniWriter, NamesThatWouldNotReadBackAreRefused) {
    // Each would lose or move a key on the next load.
    const std::string refused[] = {
        "\\s\\ lead",     "\\s\\\tlead", "\\s\\#hash", "\\s\\;semi",  "\\s\\a=b",
        "\\s\\line\r\nx", "\\s\\cr\rx",  "\\s\\lf\nx", "\\li\nne\\k", "\\a\\sec\rtion\\k",
    };
    for (const std::string& path : refused) {
        SCOPED_TRACE(path);
        IniFixture f;
        f.storage.WriteInteger("\\good\\k", 1);
        f.storage.WriteInteger(path, 2);
        // The good key is written first, so the throw comes from the bad name and not from an
        // empty storage.
        EXPECT_THROW(f.Write(), TrsException);
    }
    // Close relatives of those that do read back as themselves.
    const std::string kept[] = {
        "\\s\\trail ",
        "\\s\\in side",
        "\\s\\[open",
        "\\s\\close]",
        "\\s\\a#;",
        "\\s\\q\"uote",
        "\\s\\tab\tin",
        "\\ lead\\k",
        "\\#sec\\k",
        "\\x=y\\k",
        "\\sec]\\k",
        "\\[sec\\k",
        "\\s\\\xC3\xA9t\xC3\xA9",
    };
    for (const std::string& path : kept) {
        SCOPED_TRACE(path);
        IniFixture f;
        f.storage.WriteInteger(path, 7);
        IniFixture g;
        // Each kept name must read back as the same key in the same section.
        g.Read(f.Write());
        EXPECT_EQ(Keys(g.storage), Keys(f.storage));
    }
}

TEST(IniWriter, ANamePartWithASeparatorFromAStreamIsRefused) {
    // One subsection named a\b holding the integer key k: a name no path can make.
    const std::string block("\x01\x00\x00\x00\x00\x00\x00\x00"
                            "\x03"
                            "a\\b"
                            "\x00\x00\x00\x00\x01\x00\x00\x00"
                            "\x01"
                            "k\x03\x00\x05\x00\x00\x00",
                            28);
    IniFixture f;
    platform::TMemoryStream stream(block);
    // Loading from a stream builds the section directly, with no path split at separators.
    f.storage.SectionLoadFromStream("", stream);
    ASSERT_EQ(f.storage.KeyItemCount(), 1);
    // The writer must refuse the name rather than write a header that would read back as the two
    // levels a and b.
    EXPECT_THROW(f.Write(), TrsException);
}

TEST(IniReaderWriter, FloatsReadBackBitForBit) {
    std::vector<double> values = {0.1,
                                  1.0 / 3,
                                  0.1 + 0.2,
                                  -0.0,
                                  2,
                                  1e23,
                                  123456789012345678.0,
                                  std::nextafter(1.0, 2.0),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max()};
    // The fixed seed makes the values the same on every run; random bit patterns cover every
    // exponent, and any non-finite one is skipped because it is written as a string.
    std::mt19937_64 random(20261212);
    while (values.size() < 3000) {
        std::uint64_t bits = random();
        double d;
        std::memcpy(&d, &bits, sizeof d);
        if (std::isfinite(d))
            values.push_back(d);
    }
    IniFixture f;
    for (size_t i = 0; i < values.size(); ++i)
        f.storage.WriteFloat("\\f\\v" + std::to_string(i), values[i]);
    IniFixture g;
    g.Read(f.Write());
    for (size_t i = 0; i < values.size(); ++i) {
        std::string key = "\\f\\v" + std::to_string(i);
        ASSERT_EQ(g.storage.GetKeyType(key), ktFloat) << key;
        double back = static_cast<double>(g.storage.ReadFloat(key, 0));
        // memcmp compares the bits, so -0.0 and 0.0 do not count as equal.
        EXPECT_EQ(std::memcmp(&back, &values[i], sizeof back), 0) << key << " " << values[i];
    }
}

TEST(IniReader, SectionNestingIsCappedWhereTheStreamCapsIt) {
    // header(parts) gives "[d\d…]" with that many parts.
    auto header = [](int parts) {
        std::string h = "[d";
        for (int i = 1; i < parts; ++i)
            h += "\\d";
        return h + "]\r\n";
    };
    IniFixture f;
    f.Read(header(kMaxSectionDepth) + "deep=1\r\n" + header(kMaxSectionDepth + 1) + "tooDeep=2\r\n" +
           "[after]\r\nk=3\r\n");
    EXPECT_EQ(f.storage.KeyItemCount(), 2);
    EXPECT_EQ(f.storage.ReadInteger("\\after\\k", 0), 3) << "reading goes on after the refused header";
    // The kMaxSectionDepth nested d sections plus "after"; the deeper header made no section.
    EXPECT_EQ(f.storage.SectionItemCount(), kMaxSectionDepth + 1);
    // What was read is written back and reads again.
    IniFixture g;
    g.Read(f.Write());
    Strings want = Keys(f.storage), got = Keys(g.storage);
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    // A 200 KB header of 100,000 levels creates nothing, and the storage stays usable.
    IniFixture h;
    // About 200 KB of header makes neither section nor key; Clear and ClearAll afterwards must
    // still run.
    h.Read(header(100000) + "k=1\r\n");
    EXPECT_EQ(h.storage.SectionItemCount(), 0);
    EXPECT_EQ(h.storage.KeyItemCount(), 0);
    h.storage.Clear();
    h.storage.ClearAll();

    // Sections made deeper through the storage itself are refused on save.
    IniFixture deep;
    std::string path;
    for (int i = 0; i <= kMaxSectionDepth; ++i)
        path += "\\d";
    // kMaxSectionDepth + 1 parts, one more than the reader takes, so the writer must refuse them.
    deep.storage.WriteInteger(path + "\\k", 1);
    EXPECT_THROW(deep.Write(), TrsException);
}

} // namespace
