// Menu item storage: values through an ini file and through the registry,
// integers and their bounds, and the registry key made on reading.

#include "controls/MenuStorage.h"

#include "Utils/KtRegistry.h"
#include "platform/core/TypInfo.h"
#include "tests/Utils/unit/KtTestSystem.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

using namespace controls;

namespace {

// Values that a plain profile line would cut, trim or unquote.
const std::string kValues[] = {
    "plain",       "say \"hi\"", "\"quoted\"",    "\"",        "'single'",
    "  lead",      "trail  ",    "\tboth ends\t", "a=b;c [d]", std::string(5000, 'x') + "end",
    "caf\xC3\xA9",
};

// One storage of each kind over a fresh temporary system.
struct Kinds {
    kttest::TestSystem sys;
    TINIMenuStorage ini;
    TREGMenuStorage reg;
    Kinds() {
        // The ini file lives inside the temporary system, so later checks read it back through
        // sys.Path with the same name.
        ini.SetFileName(sys.Path("menu.ini"));
        ini.SetSection("Recent");
        // Only the subkey is set, so the root stays at its default, HKEY_CURRENT_USER, and values
        // land in the user hive file under home/.config.
        reg.SetSubKey("Software\\Quorvane\\Tessaly\\Menu");
    }
};

TEST(MenuStorage, ValuesComeBackAsWrittenInBothKinds) {
    Kinds k;
    // Both kinds go through the base pointer, so one set of expectations covers each kind's
    // WriteString and ReadString.
    for (TMenuStorage* s : {static_cast<TMenuStorage*>(&k.ini), static_cast<TMenuStorage*>(&k.reg)}) {
        SCOPED_TRACE(s->ClassName());
        for (size_t i = 0; i < std::size(kValues); ++i)
            s->WriteString("v" + std::to_string(i), kValues[i]);
        // All reads follow all writes, so a write that disturbed an earlier line would show up
        // here; the index i is printed on failure.
        for (size_t i = 0; i < std::size(kValues); ++i)
            EXPECT_EQ(s->ReadString("v" + std::to_string(i), "?"), kValues[i]) << i;
        s->WriteString("v0", "again");
        EXPECT_EQ(s->ReadString("v0", "?"), "again") << "a second write replaces the value";
        EXPECT_EQ(s->ReadString("missing", "def"), "def");
    }
    // Quotes are stored in their escaped form, one value a line.
    std::string text = testsupport::ReadFile(k.sys.Path("menu.ini"));
    // The double quotes of entry 1 are stored as &Quote;, and every line ends in CR LF.
    EXPECT_NE(text.find("v1=say &Quote;hi&Quote;\r\n"), std::string::npos) << text;
    // Entry 5, with its leading blanks, is stored wrapped in plain double quotes so the blanks
    // survive a trimming read.
    EXPECT_NE(text.find("v5=\"  lead\"\r\n"), std::string::npos) << text;
}

// In the rows, a bound pair with a zero in it (0..10, 5..0) leaves the value as stored, while
// 1..10 turns 50 into 10, -5 into 1 and the missing value's default of 70 into 10.
TEST(MenuStorage, IntegersAndTheirBoundsInBothKinds) {
    struct Case {
        const char* stored; // nullptr: no value
        std::int32_t def, min, max, expected;
    } cases[] = {
        {"5", 0, 1, 10, 5},       {"50", 0, 1, 10, 10},        {"-5", 0, 1, 10, 1},   {"50", 0, 0, 10, 50},
        {"-5", 0, 0, 10, -5},     {"50", 0, 5, 0, 50},         {"abc", 7, 0, 0, 7},   {nullptr, 7, 0, 0, 7},
        {nullptr, 70, 1, 10, 10}, {"99999999999", 3, 0, 0, 3}, {" 12 ", 0, 0, 0, 12}, {"-3", 0, -10, -1, -3},
    };
    Kinds k;
    for (TMenuStorage* s : {static_cast<TMenuStorage*>(&k.ini), static_cast<TMenuStorage*>(&k.reg)}) {
        // The row counter gives each case its own name, n0 to n11, so no case reads a value left
        // behind by another.
        int row = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(s->ClassName()) + " " + (c.stored ? c.stored : "(none)"));
            const std::string name = "n" + std::to_string(row++);
            if (c.stored)
                s->WriteString(name, c.stored);
            // Text that is not a number, an absent value and 99999999999, which is too big for 32
            // bits, all give the default; " 12 " still reads as 12.
            EXPECT_EQ(s->ReadInteger(name, c.def, c.min, c.max), c.expected);
        }
        // Spelled as -2147483647 - 1 so the expression stays an int; the bounds 0, 0 leave it
        // unclamped and it must come back unchanged.
        s->WriteInteger("i", -2147483647 - 1);
        EXPECT_EQ(s->ReadInteger("i", 0, 0, 0), -2147483647 - 1);
    }
}

TEST(MenuStorage, ReadingTheRegistryMakesTheKey) {
    kttest::TestSystem sys;
    // The hive file is seeded with a comment and another section so the test can see that making
    // the key keeps the existing text.
    sys.Write("home/.config/tessaly/registry-user.ini", "; kept\r\n[Other]\r\nx=1\r\n");
    TREGMenuStorage reg;
    EXPECT_EQ(reg.GetRoot(), HKEY_CURRENT_USER);
    reg.SetSubKey("Software\\New\\Key");
    EXPECT_FALSE(KT_RegistryKeyExists(KtRegistryRoot::CurrentUser, "Software\\New\\Key"));
    EXPECT_EQ(reg.ReadString("name", "def"), "def");
    // A read alone creates the key.
    EXPECT_TRUE(KT_RegistryKeyExists(KtRegistryRoot::CurrentUser, "Software\\New\\Key"));
    // The key is appended as a new section after a blank line, and the earlier text is kept byte
    // for byte.
    EXPECT_EQ(testsupport::ReadFile(sys.Path("home/.config/tessaly/registry-user.ini")),
              "; kept\r\n[Other]\r\nx=1\r\n\r\n[Software\\New\\Key]\r\n");

    reg.WriteString("empty", "");
    EXPECT_EQ(reg.ReadString("empty", "def"), "def") << "an empty value counts as none";

    // The machine's hive is read only: nothing is written, reads give the default.
    reg.SetRoot(HKEY_LOCAL_MACHINE);
    reg.WriteString("name", "value");
    EXPECT_EQ(reg.ReadString("name", "def"), "def");
    // No machine hive file is created by the write.
    EXPECT_FALSE(std::filesystem::exists(sys.Path("etc/tessaly/registry-machine.ini")));
    reg.SetRoot(0x80000003u); // a root no hive stands for
    reg.WriteString("name", "value");
    EXPECT_EQ(reg.ReadString("name", "def"), "def");
}

TEST(MenuStorage, WhatCannotBeStoredChangesNothing) {
    Kinds k;
    // Both storages first get one value, so both files exist before the snapshots are taken.
    k.ini.WriteString("keep", "1");
    k.reg.WriteString("keep", "1");
    const std::string iniBefore = testsupport::ReadFile(k.sys.Path("menu.ini"));
    const std::string hive = k.sys.Path("home/.config/tessaly/registry-user.ini");
    const std::string regBefore = testsupport::ReadFile(hive);
    for (TMenuStorage* s : {static_cast<TMenuStorage*>(&k.ini), static_cast<TMenuStorage*>(&k.reg)}) {
        // A value with a line break, a name containing '=' and a name with a leading blank would
        // each break the one-value-a-line format; the files must stay byte-identical.
        s->WriteString("line", "a\r\nb");
        s->WriteString("a=b", "x");
        s->WriteString(" lead", "x");
    }
    EXPECT_EQ(testsupport::ReadFile(k.sys.Path("menu.ini")), iniBefore);
    EXPECT_EQ(testsupport::ReadFile(hive), regBefore);

    TINIMenuStorage unnamed; // no file: nothing is written anywhere
    unnamed.WriteString("k", "v");
    EXPECT_EQ(unnamed.ReadString("k", "def"), "def");
}

TEST(MenuStorage, BaseKeepsNothingAndPropertiesArePublished) {
    TMenuStorage base;
    base.WriteString("k", "v");
    base.WriteInteger("i", 5);
    // The base class ignores the defaults: a read gives an empty string and 0, even though 3 lies
    // within 1..9.
    EXPECT_EQ(base.ReadString("k", "def"), "");
    EXPECT_EQ(base.ReadInteger("i", 3, 1, 9), 0);

    TINIMenuStorage ini;
    platform::SetPropFromText(ini, "FileName", "/x/menu.ini");
    platform::SetPropFromText(ini, "Section", "Recent");
    EXPECT_EQ(ini.GetFileName(), "/x/menu.ini");
    EXPECT_EQ(ini.GetSection(), "Recent");
    TREGMenuStorage reg;
    // Root reads as text in the decimal form of its handle value.
    EXPECT_EQ(platform::GetPropAsText(reg, "Root"), std::to_string(HKEY_CURRENT_USER));
    platform::SetPropFromText(reg, "Root", std::to_string(HKEY_LOCAL_MACHINE));
    EXPECT_EQ(reg.GetRoot(), HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(reg.InheritsFrom(TMenuStorage::StaticClassInfo()));
}

} // namespace
