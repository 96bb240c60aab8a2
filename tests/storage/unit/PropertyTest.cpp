/*
 * Checks how TrsProperty splits a property saver line into path, default, key name and flags with
 * SetAsString, and how GetAsString writes those parts back. Each table row gives an input line,
 * the parts expected from it and the exact written form. That written form must also read back to
 * the same text. Other tests check which name GetNameInData returns, that each new line resets
 * every part left by the one before, and how rsStringParamsCount and rsStringParams split comma
 * lists.
 */
#include "storage/Property.h"

#include <gtest/gtest.h>

using namespace storage;

namespace {

// One table row: the input line, the parts SetAsString must produce from it, and the text
// GetAsString must return for those parts.
struct LineCase {
    const char* line;
    const char* path;
    const char* def;
    const char* key;
    const char* flags;
    const char* written; // the line GetAsString gives back
};

// Missing flags come out as EPD. A line with flags or a closing comma is written with its default
// and key name in quotes. A bare path, an empty line or the two-letter "ab" is written back
// unchanged.
const LineCase kLines[] = {
    {"ZQSpinEditCopies.Value", "ZQSpinEditCopies.Value", "", "", "EPD", "ZQSpinEditCopies.Value"},
    {"CoverPageMemoText,\"\",\"CoverPageMemoText\",EUD", "CoverPageMemoText", "", "CoverPageMemoText", "EUD",
     "CoverPageMemoText,\"\",\"CoverPageMemoText\",EUD"},
    // A default with the closing comma and no flags.
    {"ZQSpinEditCopies.Value,5,", "ZQSpinEditCopies.Value", "5", "", "EPD",
     "ZQSpinEditCopies.Value,\"5\",\"\","},
    // Without the closing comma the whole text is the path.
    {"ZQSpinEditCopies.Value,5", "ZQSpinEditCopies.Value,5", "", "", "EPD", "ZQSpinEditCopies.Value,5"},
    // A comma and three letters at the end are always flags: 'a' disables the line.
    {"Edit1.Text,abc", "Edit1.Text", "", "", "DPD", "Edit1.Text,\"\",\"\",DPD"},
    {"Edit1.Text,\"x y\",\"EditKey\",EUWC", "Edit1.Text", "x y", "EditKey", "EUWC",
     "Edit1.Text,\"x y\",\"EditKey\",EUWC"},
    {"A.B,\"7\",\"\",EVR", "A.B", "7", "", "EVR", "A.B,\"7\",\"\",EVR"},
    {"A.B,,ECD", "A.B", "", "", "ECD", "A.B,\"\",\"\",ECD"},
    {"ab", "ab", "", "", "EPD", "ab"},
    {"", "", "", "", "EPD", ""},
};

} // namespace

TEST(Property, LinesParseAndWriteBack) {
    for (const LineCase& c : kLines) {
        SCOPED_TRACE(c.line);
        // A fresh property for each row, so no part of an earlier row can leak into this one.
        TrsProperty p;
        p.SetAsString(c.line);
        EXPECT_EQ(p.Path, c.path);
        EXPECT_EQ(p.Default, c.def);
        EXPECT_EQ(p.KeyName, c.key);
        EXPECT_EQ(p.GetFlags(), c.flags);
        EXPECT_EQ(p.GetAsString(), c.written);
        TrsProperty again;
        // Reading the written line again and writing it once more must give the same text, so a
        // line stays stable over repeated load and save.
        again.SetAsString(p.GetAsString());
        EXPECT_EQ(again.GetAsString(), c.written) << "the written line reads back the same";
    }
}

// GetNameInData returns the key name when there is one and the path when the key name is empty.
TEST(Property, KeyIsTheKeyNameElseThePath) {
    TrsProperty p;
    p.SetAsString("Edit1.Text,\"\",\"Other\",EPD");
    EXPECT_EQ(p.GetNameInData(), "Other");
    p.SetAsString("Edit1.Text");
    EXPECT_EQ(p.GetNameInData(), "Edit1.Text");
}

// After DUWC, the letters XYZ must leave every asserted part at its default value (enabled,
// published, normal state, no encryption) rather than at what DUWC set.
TEST(Property, UnknownFlagLettersNeverKeepTheLineBefore) {
    TrsProperty p;
    p.SetAsString("A.B,\"\",\"\",DUWC");
    EXPECT_EQ(p.GetFlags(), "DUWC");
    p.SetAsString("A.B,\"\",\"\",EXYZ");
    EXPECT_TRUE(p.Enabled);
    EXPECT_EQ(p.Kind, TrsPropertyType::ptPublished);
    EXPECT_EQ(p.State, TrsPropertyState::psNormal);
    EXPECT_FALSE(p.Encrypt);
    // A line with a default and a key name, followed by a bare path, must clear both, so only the
    // path is written.
    p.SetAsString("A.B,\"d\",\"k\",EUD");
    p.SetAsString("C.D");
    EXPECT_EQ(p.GetAsString(), "C.D") << "default and key name of the line before are gone";
}

// rsStringParamsCount counts comma-separated parts, so "" has none and "a,,b" has an empty middle
// part. rsStringParams is zero-based and keeps spaces. It returns "" for an index past the end or
// a negative one.
TEST(Property, StringParams) {
    EXPECT_EQ(rsStringParamsCount(""), 0);
    EXPECT_EQ(rsStringParamsCount("a"), 1);
    EXPECT_EQ(rsStringParamsCount("a,,b"), 3);
    EXPECT_EQ(rsStringParams("a, b,c", 1), " b");
    EXPECT_EQ(rsStringParams("a,b", 2), "");
    EXPECT_EQ(rsStringParams("a,b", -1), "");
}
