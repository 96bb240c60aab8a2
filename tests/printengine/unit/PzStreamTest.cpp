/*
 * Tests TPzValueList, a name=value text list whose typed writers and readers set the stored text
 * forms, and TPzReader/TPzWriter, which move four-byte little-endian integers, strings with a
 * length prefix, and stream blocks. A value list saves itself as one such block. The tests fix the
 * exact bytes and check that names match without regard to case. Malformed or unstorable values
 * raise EConvertError or EStringListError, and short or inconsistent blocks raise EReadError while
 * leaving their targets unchanged.
 */
#include "printengine/PzStream.h"

#include <gtest/gtest.h>
#include <limits>

using namespace printengine;
using platform::TMemoryStream;

namespace {

// Lets test data hold zero bytes and high bytes.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

} // namespace

// Floats are written with three decimals, so 1.23456 becomes 1.235. Points and rects store
// thousandths as integers: 1.5 becomes 1500, and the integer point 3,4 becomes 3000,4000. Reads
// match names without regard to case.
TEST(PzValueList, ValueTextsMatchTheStoredForm) {
    TPzValueList list;
    list.WriteIntValue("I", -42);
    list.WriteBoolValue("B", true);
    list.WriteBoolValue("F", false);
    list.WriteExtValue("W", 2);
    list.WriteExtValue("N", -0.25L);
    list.WriteExtValue("R", 1.23456L);
    list.WriteStringValue("S", "a=b, c");
    list.WritePzPointValue("P", {1.5L, 2});
    list.WritePzRectValue("MV", {0.5L, 0.5L, 0.5L, 0.5L});
    list.WritePzRectValue("CR", {-1, -1, -1, -1});
    list.WritePointValue("XY", {3, 4});
    EXPECT_EQ(list.GetText(),
              "I=-42\r\nB=1\r\nF=0\r\nW=2.000\r\nN=-0.250\r\nR=1.235\r\nS=a=b, c\r\nP=1500,2000\r\n"
              "MV=500,500,500,500\r\nCR=-1000,-1000,-1000,-1000\r\nXY=3000,4000\r\n");

    EXPECT_EQ(list.ReadIntValue("i", 0), -42);
    EXPECT_TRUE(list.ReadBoolValue("b", false));
    EXPECT_FALSE(list.ReadBoolValue("f", true));
    EXPECT_EQ(list.ReadExtValue("w", 0), 2);
    EXPECT_EQ(list.ReadExtValue("R", 0), 1.235L);
    EXPECT_EQ(list.ReadStringValue("s", ""), "a=b, c");
    TPzPoint p = list.ReadPzPointValue("p", {});
    EXPECT_EQ(p.X, 1.5L);
    EXPECT_EQ(p.Y, 2);
    EXPECT_TRUE(EqualPzRects(list.ReadPzRectValue("cr", {}), PzRect(-1, -1, -1, -1)));
    EXPECT_EQ(list.ReadPointValue("xy", {}), (TPoint{3, 4}));
}

// Writing a name that exists in another case replaces that line in place and takes the new
// spelling. Writing an empty string removes the line, so the next read returns its default.
TEST(PzValueList, NamesAndDefaults) {
    TPzValueList list;
    list.WriteStringValue("CLM", "x1");
    list.WriteStringValue("clm", "x2"); // same name: its line is replaced in place
    list.WriteIntValue("Other", 1);
    EXPECT_EQ(list.GetText(), "clm=x2\r\nOther=1\r\n");
    EXPECT_EQ(list.ReadStringValue("Clm", ""), "x2");

    list.WriteStringValue("CLM", "");
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.ReadStringValue("CLM", "x"), "x");

    EXPECT_EQ(list.ReadIntValue("absent", 7), 7);
    EXPECT_TRUE(list.ReadBoolValue("absent", true));
    EXPECT_EQ(list.ReadExtValue("absent", 1.5L), 1.5L);
    EXPECT_TRUE(EqualPzRects(list.ReadPzRectValue("absent", {1, 2, 3, 4}), PzRect(1, 2, 3, 4)));
    EXPECT_EQ(list.ReadPointValue("absent", {5, 6}), (TPoint{5, 6}));

    // A name read from a file twice is found at its first line.
    list.SetText("A=1\r\nA=2\r\nMV=\r\n");
    EXPECT_EQ(list.ReadIntValue("A", 0), 1);
    // An empty rect value reads as all zeros, not as the default.
    EXPECT_TRUE(EqualPzRects(list.ReadPzRectValue("MV", {1, 2, 3, 4}), PzRect(0, 0, 0, 0)));
}

// Non-numbers, an unfinished exponent and values past the int range raise EConvertError. A wrong
// item count for a point or rect raises EStringListError, but a non-numeric single item read as a
// point raises EConvertError.
TEST(PzValueList, MalformedTextsRaiseInsteadOfGuessing) {
    TPzValueList list;
    list.SetText("n=abc\r\nP=1500\r\nR=1,2,3\r\nX=1.5e\r\nBig=99999999999\r\n");
    EXPECT_THROW(list.ReadIntValue("n", 0), platform::EConvertError);
    EXPECT_THROW(list.ReadExtValue("X", 0), platform::EConvertError);
    EXPECT_THROW(list.ReadIntValue("Big", 0), platform::EConvertError);
    EXPECT_THROW(list.ReadPzPointValue("P", {}), platform::EStringListError);
    EXPECT_THROW(list.ReadPzRectValue("R", {}), platform::EStringListError);
    EXPECT_THROW(list.ReadPzPointValue("n", {}), platform::EConvertError);
    // nan, infinities and 1e5000 are refused, while exponent notation within range is accepted, so
    // 2.5e2 reads as 250.
    list.SetText("a=nan\r\nb=-inf\r\nc=1e5000\r\nd=2.5e2\r\n");
    for (const char* name : {"a", "b", "c"})
        EXPECT_THROW(list.ReadExtValue(name, 0), platform::EConvertError) << name;
    EXPECT_EQ(list.ReadExtValue("d", 0), 250);
}

// Writers refuse values the readers would reject, and the list keeps only its earlier line.
TEST(PzValueList, RefusesValuesThatCouldNotBeReadBack) {
    const long double nan = std::numeric_limits<long double>::quiet_NaN();
    const long double inf = std::numeric_limits<long double>::infinity();
    TPzValueList list;
    list.WriteStringValue("T", "kept");
    // A line break would split the value into stray lines on reading.
    for (const char* text : {"two\r\nlines", "a\nb", "a\rb"})
        EXPECT_THROW(list.WriteStringValue("T", text), platform::EConvertError) << text;
    EXPECT_THROW(list.WriteExtValue("E", nan), platform::EConvertError);
    EXPECT_THROW(list.WriteExtValue("E", inf), platform::EConvertError);
    // Thousandths must fit the reader's 32-bit items (about +-2147483 inches).
    EXPECT_THROW(list.WritePzPointValue("P", {nan, 0}), platform::EConvertError);
    EXPECT_THROW(list.WritePzPointValue("P", {0, -inf}), platform::EConvertError);
    // 2147484 inches is 2147484000 thousandths, which is past the 32-bit maximum of 2147483647.
    EXPECT_THROW(list.WritePzRectValue("R", {0, 0, 2147484, 0}), platform::EConvertError);
    EXPECT_THROW(list.WritePzRectValue("R", {0, 0, 1e30L, 0}), platform::EConvertError);
    EXPECT_EQ(list.GetText(), "T=kept\r\n");

    // The largest storable coordinate comes back.
    list.WritePzPointValue("P", {2147483.647L, -2147483.648L});
    TPzPoint p = list.ReadPzPointValue("P", {});
    EXPECT_EQ(p.X, 2147483647 / 1000.0L);
    EXPECT_EQ(p.Y, -2147483648.0L / 1000);
}

// Halves round to even, so 62.5 thousandths is stored as 62, while 0.0635 is stored as 64. On
// reading, 2500 and 3500 thousandths give 2 and 4.
TEST(PzValueList, ThousandthsRoundHalvesToEven) {
    TPzValueList list;
    list.WritePzPointValue("P", {0.0625L, 0.0635L}); // 62.5 and about 63.5 thousandths
    list.WritePointValue("Q", {-1, 0});
    EXPECT_EQ(list.ReadStringValue("P", ""), "62,64");
    EXPECT_EQ(list.ReadStringValue("Q", ""), "-1000,0");
    list.SetText("H=2500,3500\r\n");
    EXPECT_EQ(list.ReadPointValue("H", {}), (TPoint{2, 4}));
}

// Integers are little-endian, so 0x01020304 is stored as 04 03 02 01. A string is a four-byte
// length and its bytes with no terminator, and a value list is one such block of its CRLF text.
// WriteStream writes the whole source, whatever its position.
TEST(PzStreamBlocks, GoldenBytes) {
    TMemoryStream stream;
    TPzWriter writer(stream);
    writer.WriteInteger(-1);
    writer.WriteInteger(0x01020304);
    writer.WriteString("ab");
    writer.WriteString("");
    TPzValueList list;
    list.WriteIntValue("A", 1);
    list.WriteIntValue("B", 2);
    list.SaveToStream(stream);
    TPzValueList empty;
    empty.SaveToStream(stream);
    TMemoryStream source(std::string("xyz"));
    source.SetPosition(2); // a block always holds the whole source
    writer.WriteStream(source);

    const std::string golden =
        Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01, 2,   0,   0,    0,    'a', 'b', 0,
               0,    0,    0,    10,   0,    0,    0,    'A',  '=', '1', '\r', '\n', 'B', '=', '2',
               '\r', '\n', 0,    0,    0,    0,    3,    0,    0,   0,   'x',  'y',  'z'});
    EXPECT_EQ(stream.Bytes(), golden);

    TMemoryStream in(golden);
    TPzReader reader(in);
    EXPECT_EQ(reader.ReadInteger(), -1);
    EXPECT_EQ(reader.ReadInteger(), 0x01020304);
    EXPECT_EQ(reader.ReadString(), "ab");
    EXPECT_EQ(reader.ReadString(), "");
    TPzValueList back;
    back.WriteIntValue("Old", 9);
    // LoadFromStream replaces the existing lines, so "Old" is gone; the empty block that follows
    // leaves zero lines.
    back.LoadFromStream(in);
    EXPECT_EQ(back.GetText(), "A=1\r\nB=2\r\n");
    back.LoadFromStream(in);
    EXPECT_EQ(back.Count(), 0);
    TMemoryStream target(std::string("12"));
    target.SetPosition(1);
    // ReadStream writes at the target's current position, which overwrites "2" and extends the
    // target to "1xyz".
    reader.ReadStream(target);
    EXPECT_EQ(target.Bytes(), "1xyz");
    EXPECT_EQ(in.Remaining(), 0);

    // Written again, the read list gives the same bytes.
    TMemoryStream again;
    back.SetText("A=1\r\nB=2\r\n");
    back.SaveToStream(again);
    // The list's block starts at offset 18, after 8 integer bytes, 6 bytes for "ab" and 4 for the
    // empty string. It spans 14 bytes: a 4-byte length plus 10 bytes of text.
    EXPECT_EQ(again.Bytes(), golden.substr(18, 14));
}

// Lines may end with LF, with CR, or with nothing at the very end; GetText always writes them back
// with CRLF.
TEST(PzStreamBlocks, ListLinesEndAtCrLfLfOrCr) {
    TMemoryStream in(Bytes({11, 0, 0, 0, 'A', '=', '1', '\n', 'B', '=', '2', '\r', 'C', '=', '3'}));
    TPzValueList list;
    list.LoadFromStream(in);
    EXPECT_EQ(list.GetText(), "A=1\r\nB=2\r\nC=3\r\n");
}

// A zero-length block uses only its count, so the 'z' stays unread and the target is unchanged.
TEST(PzStreamBlocks, ZeroCountLeavesTheTargetUnchanged) {
    TMemoryStream in(Bytes({0, 0, 0, 0, 'z'}));
    TMemoryStream target(std::string("keep"));
    TPzReader(in).ReadStream(target);
    EXPECT_EQ(target.Bytes(), "keep");
    EXPECT_EQ(in.GetPosition(), 4);
}

// Each case goes through all three block readers. Every one must throw EReadError without writing
// to the target or changing the list.
TEST(PzStreamBlocks, TruncatedOrLyingBlocksFailCleanly) {
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no count", ""},
        {"half a count", Bytes({5, 0})},
        {"length past the end", Bytes({5, 0, 0, 0, 'a', 'b'})},
        {"negative length", Bytes({0xFF, 0xFF, 0xFF, 0xFF, 'a'})},
        {"huge length", Bytes({0xFF, 0xFF, 0xFF, 0x7F, 'a', 'b', 'c', 'd'})},
        {"most negative length", Bytes({0, 0, 0, 0x80})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            TMemoryStream in(c.bytes);
            EXPECT_THROW(TPzReader(in).ReadString(), platform::EReadError);
        }
        {
            TMemoryStream in(c.bytes);
            TMemoryStream target(std::string("keep"));
            EXPECT_THROW(TPzReader(in).ReadStream(target), platform::EReadError);
            EXPECT_EQ(target.Bytes(), "keep");
        }
        {
            TMemoryStream in(c.bytes);
            TPzValueList list;
            list.WriteIntValue("Old", 1);
            EXPECT_THROW(list.LoadFromStream(in), platform::EReadError);
            EXPECT_EQ(list.GetText(), "Old=1\r\n"); // nothing half-applied
        }
    }
    // Three bytes cannot make a four-byte integer.
    TMemoryStream shortInt(Bytes({1, 2, 3}));
    EXPECT_THROW(TPzReader(shortInt).ReadInteger(), platform::EReadError);
}
