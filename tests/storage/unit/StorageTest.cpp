// Sections and keys: paths, the root section, renames, events, string lists
// and the binary section stream.

#include "storage/Storage.h"
#include "storage/StorageError.h"

#include "StorageTestUtil.h"
#include "platform/core/Streams.h"
#include "platform/core/StringList.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>

using namespace storage;
using storagetest::Keys;
using storagetest::Sections;
using Strings = std::vector<std::string>;

namespace {

// For each root and path, one integer write must create exactly the key named in fullName, or
// nothing. Slashes count as separators. Any run of leading separators makes the path absolute and
// ignores the root. An empty part between separators refuses the write. A trailing separator gives
// a key with an empty name. A key outside every section shows two leading backslashes.
TEST(StoragePaths, WhereAWriteLands) {
    struct Case {
        const char* root;
        const char* path;
        const char* fullName; // "" when nothing may be created
    } cases[] = {
        {"", "x", "\\\\x"},
        {"r", "x", "\\r\\x"},
        {"r", "sub\\x", "\\r\\sub\\x"},
        {"r", "sub/x", "\\r\\sub\\x"},
        {"r", "\\x", "\\\\x"},
        {"r", "\\a\\x", "\\a\\x"},
        {"r", "/a/x", "\\a\\x"},
        {"r", "\\\\\\a\\x", "\\a\\x"},
        {"r\\s", "x", "\\r\\s\\x"},
        {"r", "a\\\\x", ""},
        {"r", "a\\\\b\\x", ""},
        {"r", "a\\b\\\\x", ""},
        {"r", "a\\", "\\r\\a\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.root) + " + " + c.path);
        TrsStorage s;
        s.SetRootSection(c.root);
        s.WriteInteger(c.path, 1);
        Strings want;
        if (*c.fullName)
            want.push_back(std::string(c.fullName) + "=3:1");
        EXPECT_EQ(Keys(s), want);
        // Key() is compared only for a created key, right after KeyExist has found it by the same
        // path.
        if (*c.fullName) {
            EXPECT_TRUE(s.KeyExist(c.path));
            EXPECT_EQ(s.Key().GetFullName(), c.fullName);
        }
    }
}

// Lookups accept slashes, one leading or trailing separator and any ASCII case, and several
// leading separators still find the section. A doubled separator inside or at the end and the
// empty path are refused.
TEST(StoragePaths, SectionPathRules) {
    TrsStorage s;
    ASSERT_TRUE(s.SectionAdd("a\\b"));
    struct Case {
        const char* path;
        bool exists;
    } cases[] = {
        {"a\\b", true},      {"a/b", true},     {"\\a\\b", true}, {"a\\b\\", true}, {"A\\B", true},
        {"a\\b\\\\", false}, {"a\\\\b", false}, {"a\\c", false},  {"", false},      {"\\\\\\a", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(s.SectionExist(c.path), c.exists) << c.path;

    // Adding a path with an empty part fails before it creates even its first part.
    EXPECT_FALSE(s.SectionAdd("x\\\\y"));
    EXPECT_FALSE(s.SectionExist("x")) << "a path with an empty part creates nothing";

    // With a root set, relative lookups start below it, so "b" is found, "a" is not, and
    // SectionName reports "a".
    s.SetRootSection("a");
    EXPECT_TRUE(s.SectionExist("b")) << "relative to the root section";
    EXPECT_FALSE(s.SectionExist("a"));
    EXPECT_EQ(s.SectionName(), "a");
}

// Case folds only for ASCII letters. The second write replaces the first and keeps the first
// spelling "s\Color". The accented UTF-8 names differ in their bytes and stay two separate keys.
TEST(StoragePaths, NamesFoldAsciiCaseOnly) {
    TrsStorage s;
    s.WriteInteger("\\s\\Color", 1);
    s.WriteInteger("\\S\\COLOR", 2);
    s.WriteInteger("\\s\\\xC3\xA9t\xC3\xA9", 3); // "été"
    s.WriteInteger("\\s\\\xC3\x89T\xC3\x89", 4); // "ÉTÉ": other bytes, another key
    EXPECT_EQ(Keys(s),
              (Strings{"\\s\\Color=3:2", "\\s\\\xC3\x89T\xC3\x89=3:4", "\\s\\\xC3\xA9t\xC3\xA9=3:3"}));
}

// Changing the root moves later relative writes elsewhere. Earlier keys stay where they were and
// remain reachable by absolute path.
TEST(StoragePaths, RootSectionFollowsItsText) {
    TrsStorage s;
    s.SetRootSection("r");
    s.WriteInteger("sub\\x", 1);
    s.SetRootSection("q");
    EXPECT_FALSE(s.KeyExist("sub\\x"));
    s.WriteInteger("sub\\x", 2);
    EXPECT_EQ(s.ReadInteger("\\r\\sub\\x", 0), 1);
    EXPECT_EQ(s.ReadInteger("\\q\\sub\\x", 0), 2);
    // The counts are taken in root q, which holds one subsection, sub, and no keys of its own.
    EXPECT_EQ(s.KeyCount(), 0);
    EXPECT_EQ(s.SectionCount(), 1);

    s.SectionDelete("\\q");
    EXPECT_EQ(s.GetRootSection(), "") << "deleting the root section leaves none";
    s.SetRootSection("r\\sub");
    s.SectionDelete("\\r");
    EXPECT_EQ(s.GetRootSection(), "") << "nor does deleting a section that contains it";
}

// Clear removes everything inside the root section but keeps the root itself and anything outside
// it. With no root it empties the storage. Each removed key fires OnKeyDeletion once, so the two
// keys under a give a count of 2.
TEST(StoragePaths, ClearKeepsTheRootSectionAndClearAllEverything) {
    TrsStorage s;
    int deletions = 0;
    s.OnKeyDeletion = [&](platform::TObject*, const std::string&) { ++deletions; };
    s.WriteInteger("\\a\\b\\k", 1);
    s.WriteInteger("\\a\\k", 2);
    s.WriteInteger("\\top", 3);
    s.SetRootSection("a");
    s.Clear();
    EXPECT_EQ(Sections(s), (Strings{"a"}));
    EXPECT_EQ(Keys(s), (Strings{"\\\\top=3:3"}));
    EXPECT_EQ(deletions, 2);
    s.SetRootSection("");
    s.WriteInteger("\\z\\k", 1);
    s.Clear();
    EXPECT_TRUE(Keys(s).empty());
    EXPECT_TRUE(Sections(s).empty());
    s.WriteInteger("\\a\\k", 1);
    s.WriteInteger("\\a\\j", 1);
    deletions = 0;
    // ClearAll also fires one deletion event per removed key.
    s.ClearAll();
    EXPECT_EQ(deletions, 2);
}

// Renaming a key onto itself keeps it unchanged. A case variant takes the new spelling of both
// section and name. A missing source fails and changes nothing, even when the target exists.
TEST(StorageRename, KeyOntoItselfOrACaseVariantKeepsTheValue) {
    TrsStorage s;
    s.WriteString("\\s\\name", "value");
    EXPECT_TRUE(s.KeyRename("\\s\\name", "\\s\\name"));
    EXPECT_EQ(Keys(s), (Strings{"\\s\\name=1:value"}));
    EXPECT_TRUE(s.KeyRename("\\s\\name", "\\S\\NAME"));
    EXPECT_EQ(Keys(s), (Strings{"\\s\\NAME=1:value"}));
    EXPECT_TRUE(s.KeyRename("\\s\\NAME", "\\t\\other"));
    EXPECT_EQ(Keys(s), (Strings{"\\t\\other=1:value"}));
    EXPECT_FALSE(s.KeyRename("\\s\\missing", "\\t\\other"));
    EXPECT_EQ(Keys(s), (Strings{"\\t\\other=1:value"}));
}

// Each case renames a section and compares the sorted key list afterwards. The cases cover a
// rename onto itself, onto a case variant, onto its own ancestor (whose other content is
// replaced), into its own subtree, and onto an existing section (whose old key is dropped).
TEST(StorageRename, SectionOntoItselfAncestorOrSubtreeKeepsItsContent) {
    auto fill = [](TrsStorage& s) {
        s.WriteInteger("\\a\\k", 1);
        s.WriteInteger("\\a\\b\\k", 2);
        s.WriteInteger("\\a\\b\\c\\k", 3);
        s.WriteInteger("\\x\\k", 4);
    };
    struct Case {
        const char* from;
        const char* to;
        Strings keys;
    } cases[] = {
        {"a", "a", {"\\a\\k=3:1", "\\x\\k=3:4", "\\a\\b\\k=3:2", "\\a\\b\\c\\k=3:3"}},
        {"a", "A", {"\\A\\k=3:1", "\\x\\k=3:4", "\\A\\b\\k=3:2", "\\A\\b\\c\\k=3:3"}},
        {"a\\b", "a", {"\\x\\k=3:4", "\\a\\k=3:2", "\\a\\c\\k=3:3"}},
        {"a", "a\\b\\n", {"\\x\\k=3:4", "\\a\\b\\n\\k=3:1", "\\a\\b\\n\\b\\k=3:2", "\\a\\b\\n\\b\\c\\k=3:3"}},
        {"a", "x", {"\\x\\k=3:1", "\\x\\b\\k=3:2", "\\x\\b\\c\\k=3:3"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        TrsStorage s;
        fill(s);
        EXPECT_TRUE(s.SectionRename(c.from, c.to));
        // Both sides are sorted because only the set of keys matters here, not the order Keys
        // lists them in.
        Strings keys = Keys(s), want = c.keys;
        std::sort(keys.begin(), keys.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(keys, want);
    }
    TrsStorage s;
    fill(s);
    // A target with an empty part and a missing source both fail, and all four keys remain.
    EXPECT_FALSE(s.SectionRename("a", "p\\\\q"));
    EXPECT_FALSE(s.SectionRename("missing", "p"));
    EXPECT_EQ(Keys(s).size(), 4u);
}

// The same operations on the storage and on a plain model of nested names.
class Model {
public:
    // Model names are folded to lower case so the model matches names regardless of case, as the
    // storage does for the ASCII names used here.
    static std::string Fold(std::string s) { return platform::LowerCase(s); }
    // Creates the section and every ancestor, then stores the value under the folded section path,
    // a bar and the folded key name.
    void Write(const Strings& sec, const std::string& key, int v) {
        AddSections(sec);
        keys_[Fold(Join(sec)) + "|" + Fold(key)] = v;
    }
    void DeleteKey(const Strings& sec, const std::string& key) {
        keys_.erase(Fold(Join(sec)) + "|" + Fold(key));
    }
    // Deleting a missing section does nothing. Otherwise every key and section at or below it is
    // removed.
    void DeleteSection(const Strings& sec) {
        std::string p = Fold(Join(sec));
        if (!sections_.count(p))
            return;
        Erase(p);
    }
    // First collects the keys and subsections below from, with the from prefix cut off. Then it
    // erases from, creates to with its ancestors, and drops everything already under to. Last, it
    // reinserts the collected items under to. Collecting before erasing is what lets to lie inside
    // from, as in renaming a to a\b\n.
    void RenameSection(const Strings& from, const Strings& to) {
        std::string f = Fold(Join(from)), t = Fold(Join(to));
        // A missing source, or a target that folds to the same path, leaves the model unchanged.
        if (!sections_.count(f) || f == t)
            return;
        std::map<std::string, int> moved;
        std::set<std::string> movedSections;
        // Cutting f.size() keeps the separator or bar that follows the prefix. For example, with f
        // "\a" and t "\x", key "\a\b|k" becomes "\b|k" and then "\x\b|k", and "\a|k" becomes
        // "\x|k".
        for (auto& [k, v] : keys_)
            if (Under(k.substr(0, k.find('|')), f))
                moved[k.substr(f.size())] = v;
        for (auto& s : sections_)
            if (Under(s, f) && s != f)
                movedSections.insert(s.substr(f.size()));
        // Erasing from before AddSections(to) rebuilds the ancestors of to when to lay inside from
        // and was removed by the erase.
        Erase(f);
        AddSections(to);
        // Old content under to goes, including to's own keys. Of the sections, only to itself
        // stays, to receive the moved items.
        for (auto it = keys_.begin(); it != keys_.end();)
            it = Under(it->first.substr(0, it->first.find('|')), t) ? keys_.erase(it) : std::next(it);
        for (auto it = sections_.begin(); it != sections_.end();)
            it = Under(*it, t) && *it != t ? sections_.erase(it) : std::next(it);
        for (auto& [k, v] : moved)
            keys_[t + k] = v;
        for (auto& s : movedSections)
            sections_.insert(t + s);
    }
    // A missing source or a rename onto the same folded name changes nothing. Otherwise the value
    // moves through Write, which also creates the target's sections.
    void RenameKey(const Strings& fromSec, const std::string& from, const Strings& toSec,
                   const std::string& to) {
        std::string f = Fold(Join(fromSec)) + "|" + Fold(from), t = Fold(Join(toSec)) + "|" + Fold(to);
        auto it = keys_.find(f);
        if (it == keys_.end() || f == t)
            return;
        int v = it->second;
        keys_.erase(it);
        Write(toSec, to, v);
    }
    // Lists sections in brackets and keys as path|key=value, sorted, which is the same shape
    // DumpStorage builds from the storage.
    Strings Dump() const {
        Strings out;
        for (auto& s : sections_)
            out.push_back("[" + s + "]");
        for (auto& [k, v] : keys_)
            out.push_back(k + "=" + std::to_string(v));
        std::sort(out.begin(), out.end());
        return out;
    }
    // Each part gets a leading backslash, so {"a","B"} gives "\a\B" and an empty list gives "".
    static std::string Join(const Strings& parts) {
        std::string out;
        for (auto& p : parts)
            out += "\\" + p;
        return out;
    }

private:
    // True for p itself or for a path that continues after p with a separator, so "\a" covers
    // "\a\b" but not "\ab".
    static bool Under(const std::string& s, const std::string& p) {
        return s == p || (s.size() > p.size() && s.compare(0, p.size(), p) == 0 && s[p.size()] == '\\');
    }
    // Inserts every prefix of the path, so each ancestor of a section is present as its own entry.
    void AddSections(const Strings& sec) {
        std::string p;
        for (auto& part : sec)
            sections_.insert(p += "\\" + Fold(part));
    }
    // Removes every key whose section lies at or below p, then every such section.
    void Erase(const std::string& p) {
        for (auto it = keys_.begin(); it != keys_.end();)
            it = Under(it->first.substr(0, it->first.find('|')), p) ? keys_.erase(it) : std::next(it);
        for (auto it = sections_.begin(); it != sections_.end();)
            it = Under(*it, p) ? sections_.erase(it) : std::next(it);
    }
    // Folded full paths of all sections, each starting with a backslash.
    std::set<std::string> sections_;
    // Values keyed by folded section path, a bar and folded key name.
    std::map<std::string, int> keys_;
};

// Reads the storage into the model's dump format. Section names are folded with a leading
// backslash. Each key's section path comes from its SectionId and is left empty for the top level.
// The value bits are read as a signed 32-bit number, enough for the 0 to 999 integers written in
// the test.
Strings DumpStorage(TrsStorage& s) {
    Strings out;
    for (auto& sec : Sections(s))
        out.push_back("[" + Model::Fold("\\" + sec) + "]");
    for (int i = 0; i < s.KeyItemCount(); ++i) {
        const TrsKeyItem* k = s.GetKeyItem(i);
        std::string sec = s.SectionFullNameById(k->SectionId);
        out.push_back(Model::Fold(sec.empty() ? "" : "\\" + sec) + "|" + Model::Fold(k->Name) + "=" +
                      std::to_string(static_cast<std::int32_t>(k->Value.Bits)));
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Twenty runs of 200 random steps apply the same write, delete or rename to both the storage and
// the model, and the dumps must be equal after every step. The fixed seed makes a failing step
// repeat. Names come from a few letters in either case, so steps often hit existing sections, keys
// and case variants.
TEST(StorageModel, RandomAddsDeletesAndRenamesMatchAPlainModel) {
    std::mt19937 rng(20261212);
    const char* names[] = {"a", "B", "c"};
    const char* keyNames[] = {"k", "K", "j"};
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto randomSection = [&] {
        Strings parts;
        // pick(3) gives 0 to 2, so each section path has one to three parts and is never the top
        // level.
        for (int d = pick(3); d >= 0; --d) {
            std::string n = names[pick(3)];
            if (pick(2))
                n = platform::UpperCase(n);
            parts.push_back(n);
        }
        return parts;
    };
    for (int run = 0; run < 20; ++run) {
        TrsStorage s;
        Model m;
        for (int step = 0; step < 200; ++step) {
            Strings sec = randomSection();
            std::string key = keyNames[pick(3)];
            std::string path = Model::Join(sec) + "\\" + key;
            // Ops 0 to 3 write, 4 deletes a key, 5 deletes a section, 6 and 7 rename a section,
            // and 8 and 9 rename a key.
            int op = pick(10);
            std::string what;
            if (op < 4) {
                int v = pick(1000);
                s.WriteInteger(path, v);
                m.Write(sec, key, v);
                what = "write " + path;
            } else if (op < 5) {
                s.KeyDelete(path);
                m.DeleteKey(sec, key);
                what = "delete key " + path;
            } else if (op < 6) {
                s.SectionDelete(Model::Join(sec));
                m.DeleteSection(sec);
                what = "delete section " + Model::Join(sec);
            } else if (op < 8) {
                // One section rename in three targets the parent of sec, or sec itself when it has
                // a single part. This covers renames onto an ancestor and onto the same section.
                Strings to = pick(3) == 0 ? Strings(sec.begin(), sec.end() - (sec.size() > 1 ? 1 : 0))
                                          : randomSection();
                s.SectionRename(Model::Join(sec), Model::Join(to));
                m.RenameSection(sec, to);
                what = "rename section " + Model::Join(sec) + " -> " + Model::Join(to);
            } else {
                Strings toSec = pick(2) ? sec : randomSection();
                std::string to = keyNames[pick(3)];
                s.KeyRename(path, Model::Join(toSec) + "\\" + to);
                m.RenameKey(sec, key, toSec, to);
                what = "rename key " + path + " -> " + Model::Join(toSec) + "\\" + to;
            }
            // ASSERT stops the run at the first mismatch, and the message names the run, the step
            // and the operation that caused it.
            ASSERT_EQ(DumpStorage(s), m.Dump()) << "run " << run << " step " << step << ": " << what;
        }
    }
}

// A write to a case variant of an existing key replaces it without a second add event. Deleting
// section a fires one deletion per key.
TEST(StorageEvents, KeyAddAndDeletionFireOncePerKey) {
    TrsStorage s;
    Strings events;
    s.OnKeyAdd = [&](platform::TObject*, const std::string& n) { events.push_back("+" + n); };
    s.OnKeyDeletion = [&](platform::TObject*, const std::string& n) { events.push_back("-" + n); };
    s.WriteInteger("\\a\\x", 1);
    s.WriteInteger("\\a\\X", 2);
    s.WriteInteger("\\a\\b\\y", 3);
    s.SectionDelete("a");
    EXPECT_EQ(events, (Strings{"+x", "+y", "-y", "-x"})) << "subsections first, then the section's own keys";
}

// WriteStrings removes the section's plain List key and its old numbered items beyond the new
// count. It keeps List.ItemX, which has no number, and List items in other sections.
TEST(StorageStrings, WriteReplacesStaleItemsOfThatSectionOnly) {
    TrsStorage s;
    for (int i = 0; i < 5; ++i)
        s.WriteString("\\s\\List.Item" + std::to_string(i), "old");
    s.WriteString("\\s\\List", "plain");
    s.WriteString("\\s\\List.ItemX", "not an item");
    s.WriteString("\\other\\List.Item3", "elsewhere");
    platform::TStringList two;
    two.Add("one");
    two.Add("two");
    s.WriteStrings("\\s\\List", two);
    EXPECT_EQ(Keys(s), (Strings{"\\s\\List.Item0=1:one", "\\s\\List.Item1=1:two",
                                "\\s\\List.ItemX=1:not an item", "\\other\\List.Item3=1:elsewhere"}));
    platform::TStringList back;
    EXPECT_TRUE(s.ReadStrings("\\s\\List", back));
    EXPECT_EQ(back.ToVector(), (Strings{"one", "two"}));
    // A read of a missing list returns false and also empties the list that the previous read had
    // filled.
    EXPECT_FALSE(s.ReadStrings("\\s\\Nothing", back));
    EXPECT_EQ(back.Count(), 0);
}

// Saves section a, holding one key of each value type, a nested key and an empty subsection. Loads
// it as section copy of another storage and expects the same keys under the new name. The key that
// copy held before the load must be gone.
TEST(StorageSectionStream, RoundTripsEveryType) {
    TrsStorage s;
    s.WriteString("\\a\\s", "text");
    s.WriteBuffer("\\a\\b", "\x00\x01", 2);
    s.WriteInteger("\\a\\i", -1);
    s.WriteFloat("\\a\\f", 0.25);
    s.WriteCurrency("\\a\\c", 12345);
    s.WriteDateTime("\\a\\d", 2.5);
    s.WriteBoolean("\\a\\t", true);
    s.WritePoint("\\a\\p", {1, -2});
    s.WriteInt64("\\a\\l", -(1LL << 40));
    s.WritePointer("\\a\\q", 9);
    s.WriteInteger("\\a\\sub\\deep\\z", 5);
    s.SectionAdd("\\a\\empty");
    platform::TMemoryStream stream;
    s.SectionSaveToStream("\\a", stream);

    TrsStorage t;
    t.WriteInteger("\\copy\\gone", 1);
    stream.SetPosition(0);
    t.SectionLoadFromStream("\\copy", stream);
    Strings want, got = Keys(t);
    // substr(2) drops the leading "\a" of each source entry, so "\a\s=..." becomes "\copy\s=...".
    for (auto& k : Keys(s))
        want.push_back("\\copy" + k.substr(2));
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    EXPECT_TRUE(t.SectionExist("\\copy\\empty"));
}

// Every prefix shorter than the whole stream, down to zero bytes, must throw the same load error
// naming the target section.
TEST(StorageSectionStream, EveryTruncationAndBadLengthIsRefused) {
    TrsStorage s;
    s.WriteString("\\a\\s", "text");
    s.WriteInteger("\\a\\sub\\i", 7);
    platform::TMemoryStream full;
    s.SectionSaveToStream("\\a", full);
    const std::string bytes = full.Bytes();
    const std::string message = "Storage library error: Can't load section \"\\t\" from stream.";
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        TrsStorage t;
        platform::TMemoryStream part(bytes.substr(0, cut));
        try {
            t.SectionLoadFromStream("\\t", part);
            ADD_FAILURE() << "cut at " << cut << " was accepted";
        } catch (const TrsException& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // Counts and lengths that promise more than the stream holds.
    const std::string hostile[] = {
        std::string("\xFF\xFF\xFF\x7F\x00\x00\x00\x00", 8), // 2^31-1 subsections
        std::string("\x00\x00\x00\x00\xFF\xFF\xFF\xFF", 8), // a negative key count
        std::string("\x00\x00\x00\x00\x01\x00\x00\x00\x01k\x01\x00\xFF\xFF\xFF\x7F", 16), // a string of 2 GB
        std::string("\x00\x00\x00\x00\x01\x00\x00\x00\x01k\x0B\x00", 12),                 // type 11
    };
    // Each of these streams must make the load throw TrsException.
    for (const std::string& h : hostile) {
        TrsStorage t;
        platform::TMemoryStream stream(h);
        EXPECT_THROW(t.SectionLoadFromStream("\\t", stream), TrsException);
    }
}

// A key name of 256 bytes must make saving throw rather than write a shortened name.
TEST(StorageSectionStream, LongNamesAreRefusedNotCut) {
    TrsStorage s;
    s.WriteInteger("\\a\\" + std::string(256, 'n'), 1);
    platform::TMemoryStream stream;
    EXPECT_THROW(s.SectionSaveToStream("\\a", stream), TrsException);
}

// KeyFirst and KeyNext walk only the root section's own keys and give x before y, although y was
// written first. Section iteration reports each full name with its level, listing a and b at level
// 1 before a\deep at level 2.
TEST(StorageIteration, KeysOfTheRootSectionAndAllSections) {
    TrsStorage s;
    s.WriteInteger("\\b\\y", 2);
    s.WriteInteger("\\b\\x", 1);
    s.WriteInteger("\\a\\z", 3);
    s.SetRootSection("b");
    Strings seen;
    for (int i = s.KeyFirst(); i >= 0; i = s.KeyNext())
        seen.push_back(s.Key().GetName());
    EXPECT_EQ(seen, (Strings{"x", "y"}));
    s.SetRootSection("");
    EXPECT_EQ(s.KeyLast(), 2);
    Strings levels;
    s.SectionAdd("\\a\\deep");
    for (int i = s.SectionFirst(); i >= 0; i = s.SectionNext())
        levels.push_back(s.Section().GetFullName() + ":" + std::to_string(s.Section().GetLevel()));
    EXPECT_EQ(levels, (Strings{"a:1", "b:1", "a\\deep:2"}));
}

} // namespace

namespace {

// A chain of sections nested depth deep below \top, each named s, with a key
// in the deepest one and one half-way down. Returns the deepest section's path.
std::string BuildChain(TrsStorage& s, int depth) {
    std::string path = "\\top";
    std::string middle;
    // For depth 4 the loop appends three "\s" parts, giving \top\s\s\s, and sets middle to
    // \top\s\s at i = 2. With \top itself the chain has depth sections.
    for (int i = 1; i < depth; ++i) {
        path += "\\s";
        if (i == depth / 2)
            middle = path;
    }
    EXPECT_TRUE(s.SectionAdd(path));
    s.WriteInteger(path + "\\deepest", 1);
    s.WriteInteger(middle + "\\middle", 2);
    return path;
}

// Each case runs on a chain of 100000 nested sections plus \other\keep, so there are depth + 1
// sections and three keys before the operation.
TEST(StorageDepth, DeepNestingIsDeletedClearedAndRenamedWithoutRecursion) {
    const int depth = 100000; // far deeper than any call stack could recurse
    struct Case {
        const char* what;
        std::function<void(TrsStorage&, const std::string&)> run;
        int sectionsLeft;
        int keysLeft;
    } cases[] = {
        {"SectionDelete", [](TrsStorage& s, const std::string&) { s.SectionDelete("\\top"); }, 1, 1},
        {"Clear", [](TrsStorage& s, const std::string&) { s.Clear(); }, 0, 0},
        {"ClearAll", [](TrsStorage& s, const std::string&) { s.ClearAll(); }, 0, 0},
        {"SectionClear", [](TrsStorage& s, const std::string&) { s.SectionClear("\\top"); }, 2, 1},
        {"SectionRename",
         [](TrsStorage& s, const std::string& deepest) {
             // deepest.substr(4) drops "\top", so the deepest key is looked up under \moved
             // through the same chain of \s parts.
             ASSERT_TRUE(s.SectionRename("\\top", "\\moved"));
             EXPECT_EQ(s.ReadInteger("\\moved" + deepest.substr(4) + "\\deepest", 0), 1);
         },
         depth + 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrsStorage s;
        s.WriteInteger("\\other\\keep", 3); // untouched by all but Clear
        std::string deepest = BuildChain(s, depth);
        ASSERT_EQ(s.SectionItemCount(), depth + 1);
        int deleted = 0;
        s.OnKeyDeletion = [&](platform::TObject*, const std::string&) { ++deleted; };
        c.run(s, deepest);
        EXPECT_EQ(s.SectionItemCount(), c.sectionsLeft);
        EXPECT_EQ(s.KeyItemCount(), c.keysLeft);
        // One deletion event is expected per removed key. The rename keeps all three keys yet must
        // report two deletions.
        EXPECT_EQ(deleted, 3 - c.keysLeft + (c.what == std::string("SectionRename") ? 2 : 0));
    }
}

// A chain one level deeper than kMaxSectionDepth makes saving throw. A chain one level shorter
// saves, loads back and yields the same keys.
TEST(StorageDepth, TheBinaryStreamRefusesWhatItCouldNotReadBack) {
    TrsStorage s;
    std::string path;
    for (int i = 0; i < kMaxSectionDepth + 1; ++i)
        path += "\\d";
    s.WriteInteger(path + "\\k", 1);
    platform::TMemoryStream stream;
    EXPECT_THROW(s.SectionSaveToStream("", stream), TrsException);

    TrsStorage fits;
    fits.WriteInteger(path.substr(2) + "\\k", 1); // one level less
    platform::TMemoryStream ok;
    fits.SectionSaveToStream("", ok);
    ok.SetPosition(0);
    TrsStorage back;
    back.SectionLoadFromStream("", ok);
    EXPECT_EQ(Keys(back), Keys(fits));
}

// Keys of the level-3 sections c and c2 are announced first, then those of the level-2 sections b
// and d, and a's own key last.
TEST(StorageEvents, DeletionAnnouncesTheDeepestSectionsKeysFirst) {
    TrsStorage s;
    s.WriteInteger("\\a\\ka", 1);
    s.WriteInteger("\\a\\b\\kb", 1);
    s.WriteInteger("\\a\\b\\c\\kc", 1);
    s.WriteInteger("\\a\\d\\kd", 1);
    s.WriteInteger("\\a\\b\\c2\\kc2", 1);
    Strings events;
    s.OnKeyDeletion = [&](platform::TObject*, const std::string& n) { events.push_back(n); };
    s.SectionDelete("\\a");
    EXPECT_EQ(events, (Strings{"kc", "kc2", "kb", "kd", "ka"}));
    EXPECT_EQ(s.SectionItemCount(), 0);
}

} // namespace
