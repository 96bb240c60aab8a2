/*
 * Tests TStringList: line splitting and CRLF joining, case-folding lookup, sorted lists and
 * duplicates, name=value lines, comma text with quoting, change events held back during nested
 * updates, index errors, and freeing of owned objects.
 */
#include "platform/core/StringList.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(StringList, TextJoinsWithCrLfAndSplitsEveryLineBreak) {
    TStringList list;
    // CRLF, LF and a lone CR each end a line; GetText ends every line with CRLF.
    list.SetText("a\r\nb\nc\rd");
    EXPECT_EQ(list.Count(), 4);
    EXPECT_EQ(list.GetText(), "a\r\nb\r\nc\r\nd\r\n");
    list.SetText("one\r\n\r\n");
    EXPECT_EQ(list.Count(), 2); // the final break adds no line, the blank one stays
    list.SetText("");
    EXPECT_EQ(list.Count(), 0);
}

TEST(StringList, IndexOfFoldsAsciiCaseUnlessCaseSensitive) {
    TStringList list;
    list.Add("Alpha");
    list.Add("beta");
    EXPECT_EQ(list.IndexOf("ALPHA"), 0);
    EXPECT_EQ(list.IndexOf("gamma"), -1);
    list.SetCaseSensitive(true);
    EXPECT_EQ(list.IndexOf("ALPHA"), -1);
}

TEST(StringList, SortedListKeepsOrderAndHandlesDuplicates) {
    TStringList list;
    list.SetSorted(true);
    for (const char* s : {"pear", "Apple", "fig", "apple"})
        list.Add(s);
    // Comparison folds case by default, so "apple" counts as a duplicate of "Apple" and is skipped
    // without an error.
    EXPECT_EQ(list.GetText(), "Apple\r\nfig\r\npear\r\n"); // "apple" ignored as a duplicate
    list.SetDuplicates(TDuplicates::dupError);
    EXPECT_THROW(list.Add("FIG"), EStringListError);
    // Inserting at a chosen position would break the sort order of a sorted list.
    EXPECT_THROW(list.Insert(0, "x"), EStringListError);
}

TEST(StringList, NameValueLines) {
    TStringList list;
    list.SetValue("Width", "10");
    list.SetValue("height", "20");
    // The name matches "Width" without regard to case, and the line is rewritten with the new
    // spelling.
    list.SetValue("WIDTH", "11");
    EXPECT_EQ(list.GetText(), "WIDTH=11\r\nheight=20\r\n"); // the line takes the name as given
    EXPECT_EQ(list.Values("HEIGHT"), "20");
    // An empty value removes the line.
    list.SetValue("height", "");
    EXPECT_EQ(list.Count(), 1);
}

TEST(StringList, CommaTextQuotesWhatNeedsIt) {
    TStringList list;
    // Blanks around items are dropped, a doubled quote inside quotes is one quote, and ",," gives
    // an empty item.
    list.SetCommaText("a, \"b c\",\"d\"\"e\",,f");
    ASSERT_EQ(list.Count(), 5);
    EXPECT_EQ(list[1], "b c");
    EXPECT_EQ(list[2], "d\"e");
    EXPECT_EQ(list[3], "");
    // An item with a blank, a quote or no text at all is written quoted.
    EXPECT_EQ(list.GetCommaText(), "a,\"b c\",\"d\"\"e\",\"\",f");
}

TEST(StringList, ChangeEventsCollapseInsideAnUpdate) {
    TStringList list;
    int changes = 0;
    list.OnChange = [&](TObject*) { ++changes; };
    list.Add("a");
    EXPECT_EQ(changes, 1);
    list.BeginUpdate();
    list.Add("b");
    list.BeginUpdate();
    list.Delete(0);
    // The inner EndUpdate leaves one level open, so nothing fires yet.
    list.EndUpdate();
    EXPECT_EQ(changes, 1);
    list.EndUpdate();
    // The outermost EndUpdate sends one change for everything done inside the update.
    EXPECT_EQ(changes, 2);
    list.BeginUpdate();
    list.EndUpdate(); // nothing changed, nothing said
    EXPECT_EQ(changes, 2);
}

TEST(StringList, BadIndexesRaise) {
    TStringList list;
    list.Add("a");
    EXPECT_THROW(list.Get(1), EStringListError);
    EXPECT_THROW(list.Delete(-1), EStringListError);
    EXPECT_THROW(list.Insert(3, "x"), EStringListError);
}

TEST(StringList, OwnedObjectsAreFreedWithTheirLines) {
    struct Counted : TObject {
        int* n;
        explicit Counted(int* c) : n(c) {}
        ~Counted() override { ++*n; }
    };
    int freed = 0;
    {
        TStringList list;
        list.OwnsObjects = true;
        list.AddObject("a", new Counted(&freed));
        list.AddObject("b", new Counted(&freed));
        // With OwnsObjects set, deleting a line frees its object; destroying the list frees the
        // rest.
        list.Delete(0);
        EXPECT_EQ(freed, 1);
    }
    EXPECT_EQ(freed, 2);
}
