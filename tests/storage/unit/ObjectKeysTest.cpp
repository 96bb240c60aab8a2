// Objects in keys: a persistent object's published properties, a whole
// component, written as a buffer key and read back; damaged buffers are
// refused whole; the property saver's object lines and collections.

#include "storage/IniData.h"
#include "storage/PropSaver.h"
#include "storage/Storage.h"
#include "storage/StorageError.h"

#include "platform/core/Collections.h"
#include "platform/core/StringList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

using namespace storage;
using platform::TCollection;
using platform::TComponent;
using platform::TPersistent;

namespace {

// The names passed to P::Enumeration below follow this declaration order, and Describe prints the
// value as its integer, so shStar, which Fill sets, shows as 2 against the default shSquare, 0.
enum class TShape { shSquare, shRound, shStar };

// The nested object.
class TInner : public TPersistent {
public:
    // Built once as a function-local static and returned by reference, so every TInner reports the
    // same class info, which TSample and TBox also name for their Inner sub-objects.
    static const platform::TClassInfo& StaticClassInfo() {
        using P = platform::Published<TInner>;
        static const platform::TClassInfo info{
            "TInner",
            &TPersistent::StaticClassInfo(),
            {
                P::Integer("Width", &TInner::GetWidth, &TInner::SetWidth),
                P::String("Caption", &TInner::GetCaption, &TInner::SetCaption),
            }};
        return info;
    }
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
    int GetWidth() const { return width; }
    void SetWidth(int v) { width = v; }
    std::string GetCaption() const { return caption; }
    void SetCaption(const std::string& v) { caption = v; }

    // Starts at 1 rather than 0, so a read that skipped the nested object would leave 1 and still
    // differ from the 77 that Fill writes.
    int width = 1;
    std::string caption;
};

class TRow : public platform::TCollectionItem {
public:
    // Registered under TCollectionItem so a collection made by TCollection::Of<TRow>() can hold
    // these items; Describe and the saver tests reach Height and Title through static_cast<TRow*>,
    // which needs every item to have been created as a TRow.
    static const platform::TClassInfo& StaticClassInfo() {
        using P = platform::Published<TRow>;
        static const platform::TClassInfo info{"TRow",
                                               &TCollectionItem::StaticClassInfo(),
                                               {
                                                   P::Integer("Height", &TRow::GetHeight, &TRow::SetHeight),
                                                   P::String("Title", &TRow::GetTitle, &TRow::SetTitle),
                                               }};
        return info;
    }
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
    int GetHeight() const { return height; }
    void SetHeight(int v) { height = v; }
    std::string GetTitle() const { return title; }
    void SetTitle(const std::string& v) { title = v; }

    int height = 0;
    std::string title;
};

// A persistent object with a published property of every kind the registry has.
class TSample : public TPersistent {
public:
    // Eleven properties, with SubObject used twice; the Set names give bit positions in order, so
    // bit 0 is fsBold and bit 3 is fsStrikeOut.
    static const platform::TClassInfo& StaticClassInfo() {
        using P = platform::Published<TSample>;
        static const platform::TClassInfo info{
            "TSample",
            &TPersistent::StaticClassInfo(),
            {
                P::Integer("Count", &TSample::GetCount, &TSample::SetCount),
                P::Int64("Big", &TSample::GetBig, &TSample::SetBig),
                P::Float("Ratio", &TSample::GetRatio, &TSample::SetRatio),
                P::String("Title", &TSample::GetTitle, &TSample::SetTitle),
                P::Boolean("Visible", &TSample::GetVisible, &TSample::SetVisible),
                P::Enumeration<TShape>("Shape", {"shSquare", "shRound", "shStar"}, &TSample::GetShape,
                                       &TSample::SetShape),
                P::Set("Styles", {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"}, &TSample::GetStyles,
                       &TSample::SetStyles),
                P::Class<TComponent>("Partner", &TComponent::StaticClassInfo, &TSample::GetPartner,
                                     &TSample::SetPartner),
                P::StringList("Lines", &TSample::GetLines),
                P::SubObject("Inner", &TInner::StaticClassInfo, &TSample::GetInner),
                P::SubObject("Rows", &TCollection::StaticClassInfo, &TSample::GetRows),
            }};
        return info;
    }
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    int GetCount() const { return count; }
    void SetCount(int v) { count = v; }
    std::int64_t GetBig() const { return big; }
    void SetBig(std::int64_t v) { big = v; }
    long double GetRatio() const { return ratio; }
    void SetRatio(long double v) { ratio = v; }
    std::string GetTitle() const { return title; }
    void SetTitle(const std::string& v) { title = v; }
    bool GetVisible() const { return visible; }
    void SetVisible(bool v) { visible = v; }
    TShape GetShape() const { return shape; }
    void SetShape(TShape v) { shape = v; }
    std::int64_t GetStyles() const { return styles; }
    void SetStyles(std::int64_t v) { styles = v; }
    TComponent* GetPartner() const { return partner; }
    void SetPartner(TComponent* v) { partner = v; }
    // StringList and SubObject entries register only a getter, so a reader has to fill the object
    // the getter returns; the const_cast lets the const getter hand out a mutable pointer to the
    // member.
    platform::TStrings* GetLines() const { return const_cast<platform::TStringList*>(&lines); }
    TInner* GetInner() const { return const_cast<TInner*>(&inner); }
    // The collection made by Of<TRow>() creates TRow items on Add, which Fill's static_cast relies
    // on.
    TCollection* GetRows() const { return rows.get(); }

    int count = 0;
    std::int64_t big = 0;
    long double ratio = 0;
    std::string title;
    bool visible = false;
    TShape shape = TShape::shSquare;
    std::int64_t styles = 0;
    // Not owned; the round-trip test expects it to come back as the reading rig's component of the
    // same name, not as the written pointer.
    TComponent* partner = nullptr;
    platform::TStringList lines;
    TInner inner;
    std::unique_ptr<TCollection> rows = TCollection::Of<TRow>();
};

// Every property, nested ones and items included, as one text to compare.
std::string Describe(const TSample& s) {
    std::ostringstream out;
    // Twenty-one significant digits, so a ratio that lost low mantissa bits on its way through the
    // file prints differently and the comparison fails.
    out.precision(21);
    // The partner is printed by name because the writing and reading rigs hold different objects;
    // nil stands for an unset pointer.
    out << s.count << '|' << s.big << '|' << s.ratio << '|' << s.title << '|' << s.visible << '|'
        << int(s.shape) << '|' << s.styles << '|' << (s.partner ? s.partner->GetName() : "nil") << '|'
        << s.lines.GetText() << '|' << s.inner.width << '|' << s.inner.caption << '|' << s.rows->Count();
    // One height:title pair per item, so Fill's rows append |10:row 0|20:row 1|30:row 2 after the
    // count 3.
    for (int i = 0; i < s.rows->Count(); ++i) {
        auto* row = static_cast<TRow*>(s.rows->Items(i));
        out << '|' << row->height << ':' << row->title;
    }
    return out.str();
}

void Fill(TSample& s, TComponent* partner) {
    s.count = -123456;
    // Beyond the 32-bit range, so a value squeezed through an int on the way would not match.
    s.big = -5000000000123LL;
    // One third has no finite binary form and fills every mantissa bit, which the round-trip test
    // then compares exactly.
    s.ratio = 1.0L / 3;
    // Holds CR LF, a comma, a quote and an embedded NUL; sizeof title - 1 drops only the
    // terminator, whereas building the string from the pointer alone would stop at the NUL.
    static const char title[] = "two\r\nlines, a quote \" and a NUL \0 inside";
    s.title = std::string(title, sizeof title - 1);
    s.visible = true;
    s.shape = TShape::shStar;
    // Bits 1 and 3, which by the order of the Set names are fsItalic and fsStrikeOut.
    s.styles = 0b1010;
    s.partner = partner;
    // Three lines with an empty one between the paths, which has to survive as a line of its own.
    s.lines.SetText("C:/one.jpg\r\n\r\n/two.png\r\n");
    s.inner.width = 77;
    s.inner.caption = "inner";
    // Appends to any rows already present; both callers pass a fresh TSample, so it ends with
    // exactly three.
    for (int i = 0; i < 3; ++i) {
        auto* row = static_cast<TRow*>(s.rows->Add());
        row->height = 10 * (i + 1);
        row->title = "row " + std::to_string(i);
    }
}

// A form-like root holding the partner and a storage on an ini file.
struct Rig {
    // Partner and storage get root as owner; the ini data is a member handed to the storage by
    // pointer and set to the given file with fdCustom and no options.
    explicit Rig(const std::string& file) {
        root.SetName("Main");
        partner = new TComponent(&root);
        partner->SetName("Partner");
        storage = new TrsStorage(&root);
        ini.SetFileDir(TrsStreamFileDir::fdCustom);
        ini.SetOptions(0);
        ini.SetFileName(file);
        storage->SetStorageData(&ini);
    }
    std::string Buffer(const std::string& path) {
        // The first call passes no destination and length 0, and its result is taken as the buffer
        // size; the second call copies that many bytes.
        std::string bytes(static_cast<size_t>(storage->ReadBuffer(path, nullptr, 0)), '\0');
        storage->ReadBuffer(path, bytes.data(), static_cast<int>(bytes.size()));
        return bytes;
    }

    TComponent root;
    TComponent* partner;
    TrsStorage* storage;
    TrsIniData ini;
};

} // namespace

TEST(ObjectKeys, APersistentObjectReadsBackThroughAnIniFilePropertyForProperty) {
    testsupport::TempDir dir;
    const std::string file = (dir / "Objects.ini").string();
    std::string expected;
    {
        // Own scope, so this rig is gone before the second one loads and the file is the only path
        // the values can take.
        Rig r(file);
        TSample written;
        Fill(written, r.partner);
        expected = Describe(written);
        // The backslash separates section and key; the test expects the whole object under one
        // buffer key.
        r.storage->WritePersistent("Objects\\Sample", written);
        EXPECT_EQ(r.storage->GetKeyType("Objects\\Sample"), ktBuffer);
        r.storage->Save();
    }
    Rig r(file);
    r.storage->Load();
    TSample read;
    ASSERT_TRUE(r.storage->ReadPersistent("Objects\\Sample", read));
    EXPECT_EQ(Describe(read), expected);
    // The partner is found again by name among the reading rig's components, so the pointer equals
    // the new rig's partner.
    EXPECT_EQ(read.partner, r.partner);
    EXPECT_EQ(read.ratio, 1.0L / 3); // all 64 bits of the extended mantissa

    // An absent key gives false rather than an exception.
    EXPECT_FALSE(r.storage->ReadPersistent("Objects\\Missing", read));
}

TEST(ObjectKeys, EveryCutOfTheBufferIsRefusedAndChangesNothing) {
    testsupport::TempDir dir;
    Rig r((dir / "Cut.ini").string());
    TSample written;
    Fill(written, r.partner);
    r.storage->WritePersistent("Sample", written);
    const std::string bytes = r.Buffer("Sample");
    ASSERT_GT(bytes.size(), 100u);

    TSample target;
    // The target differs from Fill's values and holds one default row, so any property set before
    // the cut was found, or a cleared collection, would change Describe.
    target.count = 5;
    target.inner.caption = "kept";
    target.rows->Add();
    const std::string before = Describe(target);
    // Length 0 is the empty buffer, which sets nothing and is no error.
    for (size_t length = 1; length < bytes.size(); ++length) {
        r.storage->WriteBuffer("Cut", bytes.data(), static_cast<int>(length));
        EXPECT_THROW(r.storage->ReadPersistent("Cut", target), TrsException) << "cut at " << length;
        ASSERT_EQ(Describe(target), before) << "cut at " << length;
    }
    r.storage->WriteBuffer("Cut", bytes.data(), 0);
    EXPECT_TRUE(r.storage->ReadPersistent("Cut", target));
    EXPECT_EQ(Describe(target), before);
}

TEST(ObjectKeys, LyingBuffersAreRefusedWithTheStorageErrorBeforeAnythingChanges) {
    // Hand-made streams: signature, then entries of name, type byte and value.
    auto entry = [](const std::string& name, char type, const std::string& value) {
        // One length byte, then the name, the type byte and the raw value; names must stay under
        // 256 bytes for that byte to hold their size.
        return std::string(1, char(name.size())) + name + type + value;
    };
    // Eight value bytes; the closing check shows this entry alone sets Count to 7.
    const std::string count7 = entry("Count", 1, std::string("\x07\0\0\0\0\0\0\0", 8));
    const std::string end(1, '\0');
    std::string deep = "TSP1";
    // Forty Inner entries with empty values, then 41 end markers; listed below as objects nested
    // without end, which the test expects to be refused.
    for (int i = 0; i < 40; ++i)
        deep += entry("Inner", 8, "");
    deep += std::string(41, '\0');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another signature", "TSC1" + count7 + end},
        {"no end-of-list marker", "TSP1" + count7},
        {"bytes after the end", "TSP1" + count7 + end + "x"},
        {"an unknown value type", "TSP1" + count7 + entry("Title", 99, "") + end},
        {"a string longer than the stream", "TSP1" + count7 +
                                                entry("Title", 3,
                                                      "\xff\xff\xff\x7f"
                                                      "abc") +
                                                end},
        {"a count of lines the stream cannot hold",
         "TSP1" + count7 + entry("Lines", 10, std::string("\x00\x00\x00\x10", 4)) + end},
        {"a collection of more items than bytes",
         "TSP1" + count7 + entry("Rows", 9, std::string("\xff\xff\x00\x00", 4)) + end},
        {"objects nested without end", deep},
    };
    testsupport::TempDir dir;
    Rig r((dir / "Lies.ini").string());
    for (const auto& c : cases) {
        // Each case overwrites the same key, so no earlier buffer is read by a later case.
        r.storage->WriteBuffer("Lie", c.bytes.data(), static_cast<int>(c.bytes.size()));
        TSample target;
        // Count 1 differs from the default and from the 7 every case carries, so the check after
        // the catch shows whether the valid Count entry was applied before the fault was found.
        target.count = 1;
        try {
            r.storage->ReadPersistent("Lie", target);
            ADD_FAILURE() << c.what << " was read";
        } catch (const TrsException& e) {
            // rfind from position 0 matches only at the start, so this checks that the message
            // begins with the storage error prefix.
            EXPECT_EQ(std::string(e.what()).rfind("TrsStorage get key value error:", 0), 0u) << e.what();
        }
        EXPECT_EQ(target.count, 1) << c.what;
    }
    // The same entries, well formed, are read.
    const std::string good = "TSP1" + count7 + end;
    r.storage->WriteBuffer("Good", good.data(), static_cast<int>(good.size()));
    TSample target;
    // The return value is not checked here; Count becoming 7 shows the entry was applied.
    r.storage->ReadPersistent("Good", target);
    EXPECT_EQ(target.count, 7);
}

TEST(ObjectKeys, UnknownPropertiesAndValuesOfTheWrongKindAreSkippedAndTheRestIsRead) {
    auto entry = [](const std::string& name, char type, const std::string& value) {
        return std::string(1, char(name.size())) + name + type + value;
    };
    // Four length bytes with only the first one set, which fits strings under 256 bytes.
    auto text = [](const std::string& s) {
        return std::string(1, char(s.size())) + std::string(3, '\0') + s;
    };
    // Only the closing Title entry matches its property; the test expects every mismatched entry
    // to be skipped without an exception and without touching its property.
    const std::string bytes = "TSP1" + entry("Colour", 3, text("red")) // no such property
                              + entry("Count", 3, text("12"))          // a string for an integer
                              + entry("Shape", 4, "\x06shOval")        // no such enumeration value
                              + entry("Styles", 5,
                                      std::string("\x01\0\0\0\x06"
                                                  "fsWavy",
                                                  11))                  // no such member
                              + entry("Inner", 1, std::string(8, '\0')) // an integer for an object
                              + entry("Partner", 7, text("Nobody"))     // no such component
                              + entry("Title", 3, text("read")) + std::string(1, '\0');
    testsupport::TempDir dir;
    Rig r((dir / "Skips.ini").string());
    r.storage->WriteBuffer("Mixed", bytes.data(), static_cast<int>(bytes.size()));
    TSample target;
    // Non-default values, so a skipped entry that still reset its property would show.
    target.count = 3;
    target.shape = TShape::shRound;
    target.styles = 1;
    target.inner.width = 9;
    target.partner = r.partner;
    r.storage->ReadPersistent("Mixed", target);
    EXPECT_EQ(target.title, "read");
    EXPECT_EQ(target.count, 3);
    EXPECT_EQ(target.shape, TShape::shRound);
    EXPECT_EQ(target.styles, 1);
    EXPECT_EQ(target.inner.width, 9);
    EXPECT_EQ(target.partner, r.partner);
}

TEST(ObjectKeys, AWholeComponentReadsBackIntoAnotherOfItsClass) {
    testsupport::TempDir dir;
    Rig r((dir / "Component.ini").string());
    // The storage writes itself as the component, so its own name, root section and options are
    // what travel.
    r.storage->SetName("Settings");
    r.storage->SetRootSection("Kept");
    r.storage->SetOptions(soSaveEmptySection);
    r.storage->WriteComponent("Storage", *r.storage);

    // No owner and default properties, so each check below passes only if the read set that value.
    TrsStorage fresh;
    ASSERT_TRUE(r.storage->ReadComponent("Storage", fresh));
    EXPECT_EQ(fresh.GetName(), "Settings");
    EXPECT_EQ(fresh.GetRootSection(), "Kept");
    EXPECT_EQ(fresh.GetOptions(), unsigned(soSaveEmptySection));

    // A component of another class is refused and keeps its name.
    TComponent other;
    other.SetName("Other");
    // The class mismatch is expected to be refused before the name is touched.
    EXPECT_THROW(r.storage->ReadComponent("Storage", other), TrsException);
    EXPECT_EQ(other.GetName(), "Other");
}

namespace {

// A component with a class-valued property and a collection, for the saver.
class TBox : public TComponent {
public:
    using TComponent::TComponent;
    static const platform::TClassInfo& StaticClassInfo() {
        using P = platform::Published<TBox>;
        static const platform::TClassInfo info{
            "TBox",
            &TComponent::StaticClassInfo(),
            {
                P::SubObject("Inner", &TInner::StaticClassInfo, &TBox::GetInner),
                P::SubObject("Rows", &TCollection::StaticClassInfo, &TBox::GetRows),
                P::Integer("Depth", &TBox::GetDepth, &TBox::SetDepth),
            }};
        return info;
    }
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
    TInner* GetInner() const { return const_cast<TInner*>(&inner); }
    TCollection* GetRows() const { return rows.get(); }
    int GetDepth() const { return depth; }
    void SetDepth(int v) { depth = v; }
    std::vector<int> Heights() const {
        std::vector<int> out;
        for (int i = 0; i < rows->Count(); ++i)
            out.push_back(static_cast<TRow*>(rows->Items(i))->height);
        return out;
    }
    // Fills items with -1 so the load tests can tell items a load set from those it left alone.
    void SetRowCount(int n) {
        rows->Clear();
        for (int i = 0; i < n; ++i)
            static_cast<TRow*>(rows->Add())->height = -1;
    }

    TInner inner;
    std::unique_ptr<TCollection> rows = TCollection::Of<TRow>();
    int depth = 0;
};

struct SaverRig : Rig {
    // Box and saver get root as owner; saver keys go under \Main.Saver\, and poStoreDefValues
    // keeps values equal to their defaults from being dropped.
    explicit SaverRig(const std::string& file, std::initializer_list<const char*> lines) : Rig(file) {
        box = new TBox(&root);
        box->SetName("Box");
        saver = new TrsPropSaver(&root);
        saver->SetRootSection("Main.Saver");
        saver->SetOptions(poStoreDefValues);
        saver->SetStorage(storage);
        for (const char* l : lines)
            saver->Properties().Add(l);
    }
    TBox* box;
    TrsPropSaver* saver;
};

} // namespace

TEST(PropSaverObjects, AClassValuedPropertyAndAWholeComponentRoundTripThroughAFile) {
    testsupport::TempDir dir;
    const std::string file = (dir / "Saver.ini").string();
    {
        // One line for the sub-object alone and one for the whole component; each is expected as
        // its own buffer key.
        SaverRig r(file, {"Box.Inner", "Box"});
        r.box->inner.width = 42;
        // A comma inside a value must come back whole from the stored object.
        r.box->inner.caption = "caption, with a comma";
        r.box->depth = 9;
        r.saver->SaveValues();
        EXPECT_EQ(r.storage->GetKeyType("\\Main.Saver\\Box.Inner"), ktBuffer);
        EXPECT_EQ(r.storage->GetKeyType("\\Main.Saver\\Box"), ktBuffer);
        r.storage->Save();
    }
    SaverRig r(file, {"Box.Inner", "Box"});
    r.storage->Load();
    r.saver->LoadValues();
    EXPECT_EQ(r.box->inner.width, 42);
    EXPECT_EQ(r.box->inner.caption, "caption, with a comma");
    EXPECT_EQ(r.box->depth, 9);
    // Reading the whole component back leaves its name as it was.
    EXPECT_EQ(r.box->GetName(), "Box");
}

TEST(PropSaverObjects, CollectionLinesKeepOneTextPerItemAndTheCountOptionHoldsTheItems) {
    testsupport::TempDir dir;
    SaverRig r((dir / "Rows.ini").string(), {"Box.Rows.Height", "Box.Rows.Title"});
    r.box->SetRowCount(3);
    for (int i = 0; i < 3; ++i)
        static_cast<TRow*>(r.box->rows->Items(i))->height = 10 * (i + 1);
    r.saver->SaveValues();
    // The heights join into one quoted text; the three empty titles give two commas between three
    // empty texts.
    EXPECT_EQ(r.storage->ReadString("\\Main.Saver\\Box.Rows.Height", ""), "\"10,20,30\"");
    EXPECT_EQ(r.storage->ReadString("\\Main.Saver\\Box.Rows.Title", ""), "\",,\"");

    const struct {
        int itemsBefore;
        bool keepCount;
        std::vector<int> heights;
    } cases[] = {
        {1, false, {10, 20, 30}}, {5, false, {10, 20, 30}},        {0, false, {10, 20, 30}},
        {1, true, {10}},          {5, true, {10, 20, 30, -1, -1}}, {0, true, {}},
    };
    for (const auto& c : cases) {
        r.box->SetRowCount(c.itemsBefore);
        // The conditional casts to unsigned so both branches have one type.
        r.saver->SetOptions(poStoreDefValues |
                            (c.keepCount ? unsigned(poNotRestoreCollectionItemsCount) : 0u));
        r.saver->LoadValues();
        EXPECT_EQ(r.box->Heights(), c.heights) << c.itemsBefore << " items, keep count " << c.keepCount;
    }

    // No item is the empty text; one item with an empty text is "".
    r.saver->SetOptions(poStoreDefValues);
    r.box->SetRowCount(0);
    r.saver->SaveValues();
    EXPECT_EQ(r.storage->ReadString("\\Main.Saver\\Box.Rows.Title", "?"), "");
    r.box->SetRowCount(3);
    r.saver->LoadValues();
    // The empty text shrinks three items to none.
    EXPECT_EQ(r.box->rows->Count(), 0);
    r.box->SetRowCount(1);
    r.saver->SaveValues();
    r.box->SetRowCount(2);
    r.saver->LoadValues();
    // Two items shrink to the one saved, so the quoted empty text still counts as one item.
    EXPECT_EQ(r.box->rows->Count(), 1);
}
