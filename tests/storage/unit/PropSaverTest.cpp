// The property saver against components of every property kind: lines saved
// into one section, written as ini text, read back by name.

#include "storage/PropSaver.h"
#include "storage/Encryptor.h"
#include "storage/IniData.h"

#include "TestCipher.h"
#include "platform/core/StringList.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace storage;
using platform::TComponent;
using platform::TObject;

namespace {

// The names given to P::Enumeration follow this order; the ini file holds the name, so shBlue is
// written as "shBlue".
enum class TShade { shRed, shGreen, shBlue };

// A component with one published property of each kind the registry has.
class TThing : public TComponent {
public:
    // The name set here is the first part of saver lines such as ThingA.Count and the part
    // FindInstance matches.
    explicit TThing(TComponent* owner, const std::string& name) : TComponent(owner) { SetName(name); }
    static const platform::TClassInfo& StaticClassInfo() {
        using P = platform::Published<TThing>;
        static const platform::TClassInfo info{
            "TThing",
            &TComponent::StaticClassInfo(),
            {
                P::Integer("Count", &TThing::GetCount, &TThing::SetCount),
                P::Int64("Big", &TThing::GetBig, &TThing::SetBig),
                P::Float("Ratio", &TThing::GetRatio, &TThing::SetRatio),
                P::String("Caption", &TThing::GetCaption, &TThing::SetCaption),
                P::Boolean("Checked", &TThing::GetChecked, &TThing::SetChecked),
                P::Enumeration<TShade>("Shade", {"shRed", "shGreen", "shBlue"}, &TThing::GetShade,
                                       &TThing::SetShade),
                P::Set("Styles", {"fsBold", "fsItalic", "fsUnderline"}, &TThing::GetStyles,
                       &TThing::SetStyles),
                P::Class<TComponent>("Link", &TComponent::StaticClassInfo, &TThing::GetLink,
                                     &TThing::SetLink),
                P::StringList("Lines", &TThing::GetLines),
                P::SubObject("Part", &TThing::StaticClassInfo, &TThing::GetPart),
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
    std::string GetCaption() const { return caption; }
    void SetCaption(const std::string& v) { caption = v; }
    bool GetChecked() const { return checked; }
    void SetChecked(bool v) { checked = v; }
    TShade GetShade() const { return shade; }
    void SetShade(TShade v) { shade = v; }
    std::int64_t GetStyles() const { return styles; }
    void SetStyles(std::int64_t v) { styles = v; }
    TComponent* GetLink() const { return link; }
    void SetLink(TComponent* v) { link = v; }
    platform::TStrings* GetLines() const { return const_cast<platform::TStringList*>(&lines); }
    // No setter is registered; the saver only reaches through it. part is not owned by this
    // object: in the FindInstance test its instance belongs to its owner a.
    TThing* GetPart() const { return part; }

    int count = 0;
    std::int64_t big = 0;
    long double ratio = 0;
    std::string caption;
    bool checked = false;
    TShade shade = TShade::shRed;
    std::int64_t styles = 0;
    TComponent* link = nullptr;
    platform::TStringList lines;
    TThing* part = nullptr;
};

// An owner the saver takes for its form (a data module has no window).
class TModule : public TComponent {
public:
    explicit TModule(TComponent* owner, const std::string& name) : TComponent(owner) { SetName(name); }
    static const platform::TClassInfo& StaticClassInfo() {
        static const platform::TClassInfo info{"TDataModule", &TComponent::StaticClassInfo(), {}};
        return info;
    }
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

// One module with two things and a saver, a storage and ini data on a file.
struct Rig {
    // The module gets root as owner, null by default; both things and the saver are created with
    // the module as owner.
    explicit Rig(const std::string& file, TComponent* root = nullptr) : module(new TModule(root, "Main")) {
        a = new TThing(module, "ThingA");
        b = new TThing(module, "ThingB");
        saver = new TrsPropSaver(module);
        saver->SetName("Saver");
        saver->SetRootSection("Main.Saver");
        saver->SetOptions(poStoreDefValues);
        // storage and ini are members; the storage gets a pointer to the ini data and the saver a
        // pointer to the storage.
        saver->SetStorage(&storage);
        ini.SetFileDir(TrsStreamFileDir::fdCustom);
        ini.SetOptions(0);
        ini.SetFileName(file);
        storage.SetStorageData(&ini);
    }
    // A module with an owner is left to it; only an unowned module is deleted here.
    ~Rig() {
        if (!module->GetOwner())
            delete module;
    }
    // Lines are appended in order, and LoadValues handles them in that order, as the
    // conversion-error test shows.
    void Lines(std::initializer_list<const char*> lines) {
        for (const char* l : lines)
            saver->Properties().Add(l);
    }
    // Returns <missing> for an absent key so it can be told apart from a key holding the empty
    // text.
    std::string Key(const std::string& name) {
        return storage.KeyExist("\\Main.Saver\\" + name) ? storage.ReadString("\\Main.Saver\\" + name, "")
                                                         : "<missing>";
    }

    TrsStorage storage;
    TrsIniData ini;
    TModule* module;
    TThing* a;
    TThing* b;
    TrsPropSaver* saver;
};

// Every property kind but Part, which holds no object in these rigs.
const std::initializer_list<const char*> kEveryKind = {
    "ThingA.Count", "ThingA.Big",    "ThingA.Ratio", "ThingA.Caption", "ThingA.Checked",
    "ThingA.Shade", "ThingA.Styles", "ThingA.Link",  "ThingA.Lines",
};

} // namespace

TEST(PropSaver, EveryKindThroughAnIniFileAndBack) {
    testsupport::TempDir dir;
    const std::string file = (dir / "Saved.ini").string();
    {
        Rig r(file);
        r.Lines(kEveryKind);
        r.a->count = -7;
        r.a->big = 5000000000LL;
        r.a->ratio = 2.5L;
        r.a->caption = "Hello, world";
        r.a->checked = true;
        r.a->shade = TShade::shBlue;
        r.a->styles = 0b101;
        r.a->link = r.b;
        r.a->lines.SetText("C:/one.jpg\r\n/two.png\r\n");
        r.saver->SaveValues();
        r.storage.Save();
    }
    const std::string text = testsupport::ReadFile(file);
    // Integers and the float are written bare while the boolean, enumeration, set and link are
    // quoted; the set lists its names, 0b101 giving fsBold and fsUnderline, and each line break of
    // Lines shows as $0D$0A.
    for (const char* expected :
         {"[Main.Saver]", "ThingA.Count=-7", "ThingA.Checked=\"True\"", "ThingA.Shade=\"shBlue\"",
          "ThingA.Styles=\"[fsBold,fsUnderline]\"", "ThingA.Link=\"ThingB\"", "ThingA.Ratio=2.5",
          "ThingA.Lines=text:\"C:/one.jpg$0D$0A/two.png$0D$0A\""})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;

    Rig r(file);
    r.Lines(kEveryKind);
    r.storage.Load();
    r.saver->LoadValues();
    EXPECT_EQ(r.a->count, -7);
    EXPECT_EQ(r.a->big, 5000000000LL);
    EXPECT_EQ(r.a->ratio, 2.5L);
    EXPECT_EQ(r.a->caption, "Hello, world");
    EXPECT_TRUE(r.a->checked);
    EXPECT_EQ(r.a->shade, TShade::shBlue);
    EXPECT_EQ(r.a->styles, 0b101);
    EXPECT_EQ(r.a->link, r.b);
    EXPECT_EQ(r.a->lines.GetText(), "C:/one.jpg\r\n/two.png\r\n");
}

TEST(PropSaver, MissingComponentDeletesItsKeyAndMissingKeyLeavesThePropertyAlone) {
    testsupport::TempDir dir;
    Rig r((dir / "x.ini").string());
    r.Lines({"Ghost.Value", "ThingA.NoSuchProperty", "ThingA.Count", "ThingA.Caption"});
    // Stale keys for a line whose component does not exist and for a property ThingA lacks; the
    // save is expected to delete both.
    r.storage.WriteString("\\Main.Saver\\Ghost.Value", "old");
    r.storage.WriteString("\\Main.Saver\\ThingA.NoSuchProperty", "old");
    r.storage.WriteString("\\Main.Saver\\Unlisted", "kept");
    r.saver->SaveValues();
    EXPECT_EQ(r.Key("Ghost.Value"), "<missing>");
    EXPECT_EQ(r.Key("ThingA.NoSuchProperty"), "<missing>");
    EXPECT_EQ(r.Key("Unlisted"), "kept") << "keys no line names stay";

    // The key is gone and count preset to 42, so the load shows a missing key leaves the property
    // as it was.
    r.storage.KeyDelete("\\Main.Saver\\ThingA.Count");
    r.storage.WriteString("\\Main.Saver\\ThingA.Caption", "from file");
    r.a->count = 42;
    r.saver->LoadValues();
    EXPECT_EQ(r.a->count, 42);
    EXPECT_EQ(r.a->caption, "from file");
}

TEST(PropSaver, ALineWithoutAValueNeverStoresTheLineBefore) {
    testsupport::TempDir dir;
    Rig r((dir / "x.ini").string());
    // Part holds no object: the line has no value of its own.
    r.Lines({"ThingA.Caption", "ThingA.Part", "ThingA.Link"});
    // Caption is saved first; if its value carried over, Part and Link would be stored with it.
    r.a->caption = "previous line";
    // A stale key that has to go although Part yields no value.
    r.storage.WriteString("\\Main.Saver\\ThingA.Part", "stale");
    r.saver->SaveValues();
    EXPECT_EQ(r.Key("ThingA.Caption"), "previous line");
    EXPECT_EQ(r.Key("ThingA.Part"), "<missing>");
    EXPECT_EQ(r.Key("ThingA.Link"), "<missing>");
}

TEST(PropSaver, UnknownNamesLeaveEnumerationsAndSetsUnchanged) {
    testsupport::TempDir dir;
    Rig r((dir / "x.ini").string());
    r.Lines({"ThingA.Shade", "ThingA.Styles", "ThingB.Styles", "ThingA.Link"});
    r.a->shade = TShade::shGreen;
    r.a->styles = 2;
    r.a->link = r.b;
    r.storage.WriteString("\\Main.Saver\\ThingA.Shade", "shPurple");
    r.storage.WriteString("\\Main.Saver\\ThingA.Styles",
                          "[fsBold, fsItalic]");              // no trimming: " fsItalic" is unknown
    // 6 has bits 1 and 2, which by the Set names are fsItalic and fsUnderline.
    r.storage.WriteInteger("\\Main.Saver\\ThingB.Styles", 6); // an integer is the set's bits
    r.storage.WriteString("\\Main.Saver\\ThingA.Link", "Nobody");
    r.saver->LoadValues();
    EXPECT_EQ(r.a->shade, TShade::shGreen);
    EXPECT_EQ(r.a->styles, 2);
    EXPECT_EQ(r.b->styles, 6);
    EXPECT_EQ(r.a->link, r.b) << "no component of that name: nothing assigned";
}

TEST(PropSaver, DefaultsFlagsAndKeyNames) {
    testsupport::TempDir dir;
    Rig r((dir / "x.ini").string());
    // Without poStoreDefValues a value equal to its line's default is not stored.
    r.saver->SetOptions(0);
    r.Lines({
        "ThingA.Caption,\"Same\",\"\",",    // equal to its default (case folded): no key
        "ThingA.Count,5,",                  // default used while the key is missing
        "ThingB.Caption,\"\",\"Renamed\",", // kept under its key name
        "ThingB.Count,\"\",\"\",EPR",       // read only: saving leaves the key alone
        "ThingB.Ratio,\"\",\"\",EPW",       // saved only: loading ignores the key
        "ThingB.Checked,\"\",\"\",DPD",     // disabled: its key goes on save
    });
    // SAME equals the default Same once case is folded, so no key is written; 9 differs from the
    // default 5 and is saved.
    r.a->caption = "SAME";
    r.a->count = 9;
    r.b->caption = "b";
    r.b->ratio = 1.25L;
    // Existing keys: the read-only line has to leave 77 in place, and the disabled line has to
    // remove True.
    r.storage.WriteString("\\Main.Saver\\ThingB.Count", "77");
    r.storage.WriteString("\\Main.Saver\\ThingB.Checked", "True");
    r.saver->SaveValues();
    EXPECT_EQ(r.Key("ThingA.Caption"), "<missing>");
    EXPECT_EQ(r.Key("ThingA.Count"), "9");
    EXPECT_EQ(r.Key("Renamed"), "b");
    EXPECT_EQ(r.Key("ThingB.Caption"), "<missing>");
    EXPECT_EQ(r.Key("ThingB.Count"), "77");
    EXPECT_EQ(r.Key("ThingB.Ratio"), "1.25");
    EXPECT_EQ(r.Key("ThingB.Checked"), "<missing>");
    EXPECT_EQ(r.Key("FormPlacement"), "<missing>") << "no form placement without poStoreFormPlacement";

    r.storage.KeyDelete("\\Main.Saver\\ThingA.Count");
    // A new value for the save-only line; loading is expected to ignore it and keep 1.25.
    r.storage.WriteFloat("\\Main.Saver\\ThingB.Ratio", 9.5);
    r.a->caption = "changed";
    r.saver->LoadValues();
    EXPECT_EQ(r.a->caption, "Same") << "the default comes back from the line";
    EXPECT_EQ(r.a->count, 5);
    EXPECT_EQ(r.b->count, 77);
    EXPECT_EQ(r.b->ratio, 1.25L);
    // GetValue looks a stored value up by its key name; a name no line uses gives an empty value.
    EXPECT_EQ(r.saver->GetValue("Renamed").Str, "b");
    EXPECT_TRUE(r.saver->GetValue("Nothing").IsEmpty());
}

TEST(PropSaver, ConversionErrorsPropagateAfterTheLinesBefore) {
    testsupport::TempDir dir;
    Rig r((dir / "x.ini").string());
    r.Lines({"ThingA.Caption", "ThingA.Count", "ThingB.Caption"});
    r.storage.WriteString("\\Main.Saver\\ThingA.Caption", "set");
    // twelve cannot convert to an integer, so loading stops at ThingA.Count, after ThingA.Caption
    // and before ThingB.Caption.
    r.storage.WriteString("\\Main.Saver\\ThingA.Count", "twelve");
    r.storage.WriteString("\\Main.Saver\\ThingB.Caption", "not reached");
    int after = 0;
    // Counts after-load calls; the test expects one even though loading throws.
    r.saver->OnAfterLoad = [&](TObject*) { ++after; };
    EXPECT_THROW(r.saver->LoadValues(), platform::EConvertError);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(r.a->caption, "set");
    EXPECT_EQ(r.b->caption, "");
}

TEST(PropSaver, UserPropertiesAndPropertyEvents) {
    testsupport::TempDir dir;
    Rig r((dir / "x.ini").string());
    // A line that names no component, with key MemoText; its value comes from and goes to the
    // user-property events.
    r.Lines({"Memo,\"\",\"MemoText\",EUD", "ThingA.Caption", "ThingA.Count"});
    std::string userText = "user value";
    r.saver->OnGetUserProperty = [&](TObject*, const std::string& name, TVariant& value) {
        EXPECT_EQ(name, "MemoText");
        value = TVariant::OfString(userText);
    };
    r.saver->OnSetUserProperty = [&](TObject*, const std::string&, TVariant& value) { userText = value.Str; };
    // Supplies the value for Caption and clears allow; the test expects the event's value in the
    // key rather than the caption itself.
    r.saver->OnGetProperty = [](TObject*, TObject*, const std::string& name, TVariant& value, bool& allow) {
        if (name == "Caption") {
            value = TVariant::OfString("from event");
            allow = false;
        }
    };
    r.a->count = 3;
    r.saver->SaveValues();
    EXPECT_EQ(r.Key("MemoText"), "user value");
    EXPECT_EQ(r.Key("ThingA.Caption"), "from event");
    EXPECT_EQ(r.Key("ThingA.Count"), "3");

    r.storage.WriteString("\\Main.Saver\\MemoText", "loaded");
    // Refuses only Count, so Caption and the user property still load.
    r.saver->OnSetProperty = [](TObject*, TObject*, const std::string& name, TVariant&, bool& allow) {
        allow = name != "Count";
    };
    r.storage.WriteInteger("\\Main.Saver\\ThingA.Count", 8);
    r.saver->LoadValues();
    EXPECT_EQ(userText, "loaded");
    EXPECT_EQ(r.a->caption, "from event");
    EXPECT_EQ(r.a->count, 3) << "the event refused the write";
}

TEST(PropSaver, ComponentReferencesAcrossForms) {
    testsupport::TempDir dir;
    TComponent root;
    // The rig's module is owned by root, so ~Rig leaves it; root is declared first and so is
    // destroyed after the rig.
    Rig r((dir / "x.ini").string(), &root);
    auto* other = new TModule(&root, "Other");
    auto* far = new TThing(other, "Far");
    auto* orphan = new TThing(nullptr, "Orphan");
    r.Lines({"ThingA.Link", "ThingB.Link"});
    // far sits on another form, so its key joins that form's name and the component name with a
    // dot.
    r.a->link = far;
    r.b->link = orphan;
    r.saver->SaveValues();
    EXPECT_EQ(r.Key("ThingA.Link"), "Other.Far");
    EXPECT_EQ(r.Key("ThingB.Link"), "<missing>") << "a component without an owner cannot be found again";

    r.a->link = nullptr;
    r.saver->LoadValues();
    EXPECT_EQ(r.a->link, far);
    r.a->link = nullptr;
    delete other;
    r.saver->LoadValues();
    EXPECT_EQ(r.a->link, nullptr) << "restored only while that form is open";
    delete orphan;
}

TEST(PropSaver, FindInstanceWalksObjectPropertiesAndOwnedComponents) {
    // The module is the root of every search below; A is owned by it and Inner by A.
    TModule module(nullptr, "M");
    auto* a = new TThing(&module, "A");
    auto* inner = new TThing(a, "Inner");
    a->part = inner;
    TrsPropSaver saver(&module);
    TObject* instance;
    std::string name;
    // Part is resolved as A's object property.
    EXPECT_TRUE(saver.FindInstance(&module, "A.Part.Count", instance, name));
    EXPECT_EQ(instance, inner);
    EXPECT_EQ(name, "Count");
    // Inner is no property of A, so this path resolves through A's owned component named Inner.
    EXPECT_TRUE(saver.FindInstance(&module, "a.inner.Caption", instance, name)) << "names fold case";
    EXPECT_EQ(instance, inner);
    EXPECT_TRUE(saver.FindInstance(&module, "A", instance, name));
    EXPECT_EQ(instance, a);
    EXPECT_EQ(name, "") << "a bare component name stands for the whole component";
    EXPECT_FALSE(saver.FindInstance(&module, "Missing.Count", instance, name));
    a->part = nullptr;
    EXPECT_FALSE(saver.FindInstance(&module, "A.Part.Count", instance, name)) << "an unassigned object";
}

TEST(PropSaver, EncryptFlagEntersTheFullKeyPathOnce) {
    testsupport::TempDir dir;
    Rig r((dir / "x.ini").string());
    TrsEncryptor encryptor;
    r.storage.SetEncryptor(&encryptor);
    // Switched off; only the encryptor's key list is checked.
    encryptor.SetActive(false);
    encryptor.EncryptKeys().Add("Main.Saver\\ThingA.Caption"); // the same key without its leading separator
    r.Lines({"ThingA.Caption,\"\",\"\",EPDC", "ThingA.Count,\"\",\"\",EPDC", "ThingB.Count"});
    // Encrypting the form placement brings its key into the list too.
    r.saver->SetOptions(poStoreDefValues | poStoreFormPlacement | poEncryptFormPlacement);
    r.saver->SaveValues();
    // A second save must not enter any key again.
    r.saver->SaveValues();
    // The Caption key already listed without its leading separator is not added again; Count and
    // FormPlacement join with the separator, and ThingB.Count, which carries no flag, stays out.
    EXPECT_EQ(encryptor.EncryptKeys().GetText(),
              "Main.Saver\\ThingA.Caption\r\n\\Main.Saver\\ThingA.Count\r\n\\Main.Saver\\FormPlacement\r\n");
}

TEST(PropSaver, EncryptedLinesAreCipherTextInTheFileAndPlainInAFreshRun) {
    testsupport::TempDir dir;
    const std::string file = (dir / "x.ini").string();
    {
        Rig r(file);
        storagetest::TTestCipher cipher;
        r.storage.SetEncryptor(&cipher);
        r.Lines({"ThingA.Caption,\"\",\"\",EPDC", "ThingA.Count,\"\",\"\",EPDC"});
        r.a->caption = "pass phrase";
        r.a->count = 31337;
        r.saver->SaveValues();
        r.storage.Save();
    }
    const std::string text = testsupport::ReadFile(file);
    EXPECT_EQ(text.find("pass phrase"), std::string::npos) << text;
    EXPECT_EQ(text.find("31337"), std::string::npos) << text;

    Rig r(file);
    storagetest::TTestCipher cipher; // its key list is empty in a new run
    r.storage.SetEncryptor(&cipher);
    r.Lines({"ThingA.Caption,\"\",\"\",EPDC", "ThingA.Count,\"\",\"\",EPDC"});
    r.storage.Load();
    // Both lines read back as plain values although the cipher starts with an empty key list.
    r.saver->LoadValues();
    EXPECT_EQ(r.a->caption, "pass phrase");
    EXPECT_EQ(r.a->count, 31337);
}

TEST(PropSaver, OptionsAndPlacementPartsFollowEachOther) {
    TrsPropSaver saver;
    EXPECT_EQ(saver.GetOptions(), poStoreFormPlacement | poStoreDefValues);
    EXPECT_EQ(saver.GetFormPlacementOptions(), kAllFormPlacements);
    // Clearing every placement part also drops poStoreFormPlacement, and setting that option again
    // brings back every part.
    saver.SetFormPlacementOptions(0);
    EXPECT_EQ(saver.GetOptions(), poStoreDefValues);
    saver.SetOptions(poStoreFormPlacement);
    EXPECT_EQ(saver.GetFormPlacementOptions(), kAllFormPlacements);
    // A single part keeps the option set.
    saver.SetFormPlacementOptions(pfpSize);
    EXPECT_EQ(saver.GetOptions(), poStoreFormPlacement);
    saver.SetRootSection("A\\B");
    // The root section is wrapped in separators; an empty one leaves a single separator.
    EXPECT_EQ(saver.SectionPrefix(), "\\A\\B\\");
    saver.SetRootSection("");
    EXPECT_EQ(saver.SectionPrefix(), "\\");
    // Options as text list set names; poStoreDefValues went with the earlier SetOptions.
    EXPECT_EQ(platform::GetPropAsText(saver, "Options"), "[poStoreFormPlacement]");
}

// ---- window placement against a recording window ----------------------------------

namespace {

class TFakeForm : public TComponent {
public:
    explicit TFakeForm(const std::string& name) { SetName(name); }
    static const platform::TClassInfo& StaticClassInfo() {
        static const platform::TClassInfo info{"TForm", &TComponent::StaticClassInfo(), {}};
        return info;
    }
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

class TFakeWindow : public TrsFormWindow {
public:
    // Reports the current placement and records each placement applied, counting the calls so a
    // test can tell that none was made.
    bool GetPlacement(const TComponent&, TrsWindowPlacement& p) override {
        p = current;
        return true;
    }
    bool IsVisible(const TComponent&) override { return visible; }
    void SetPlacement(TComponent&, const TrsWindowPlacement& p, TrsWindowStateChange s) override {
        applied = p;
        state = s;
        ++calls;
    }
    // The last four fields are Left, Top, Right and Bottom, so the current window sits at 10,20
    // and measures 100 by 200.
    TrsWindowPlacement current{0, 1, -1, -1, -1, -1, 10, 20, 110, 220};
    bool visible = true;
    TrsWindowPlacement applied;
    TrsWindowStateChange state = TrsWindowStateChange::Keep;
    int calls = 0;
};

struct WindowRig {
    // window is declared before old, so it exists when SetFormWindow installs it; the destructor
    // puts the previous window back.
    WindowRig() : old(SetFormWindow(&window)) { saver = new TrsPropSaver(&form); }
    ~WindowRig() { SetFormWindow(old); }
    TFakeWindow window;
    TrsFormWindow* old;
    TFakeForm form{"Main"};
    TrsPropSaver* saver;
};

} // namespace

TEST(PropSaverPlacement, PartsOfThePlacementFollowTheOptions) {
    struct Case {
        TrsPropSaverFormPlacements parts;
        TrsPropSaverOptions extra;
        const char* text;
        int left, top, right, bottom;
        TrsWindowStateChange state;
    };
    // With pfpSize only, the stored 300 by 400 size is applied at the current 10,20, giving 310
    // and 420, and the state stays; with position and state, 50,60 is taken with the current 100
    // by 200, giving 150 and 260; the second field 3, 1 or 2 gives maximized, normal or minimized,
    // and 7 gives normal under the extra option.
    const Case cases[] = {
        {kAllFormPlacements, 0, "0,3,-1,-1,-1,-1,50,60,350,460", 50, 60, 350, 460,
         TrsWindowStateChange::Maximized},
        {pfpSize, 0, "0,3,-1,-1,-1,-1,50,60,350,460", 10, 20, 310, 420, TrsWindowStateChange::Keep},
        {pfpPlacement | pfpState, 0, "0,1,-1,-1,-1,-1,50,60,350,460", 50, 60, 150, 260,
         TrsWindowStateChange::Normal},
        {kAllFormPlacements, 0, "0,2,-1,-1,-1,-1,0,0,10,10", 0, 0, 10, 10, TrsWindowStateChange::Minimized},
        {kAllFormPlacements, poNotRestoreMinimizedFormPlacement, "0,7,-1,-1,-1,-1,0,0,10,10", 0, 0, 10, 10,
         TrsWindowStateChange::Normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WindowRig w;
        w.saver->SetFormPlacementOptions(c.parts);
        // The extra option is added to what SetFormPlacementOptions left in the options.
        w.saver->SetOptions(w.saver->GetOptions() | c.extra);
        w.saver->SetFormPlacement(c.text);
        ASSERT_EQ(w.window.calls, 1);
        EXPECT_EQ(w.window.applied.Left, c.left);
        EXPECT_EQ(w.window.applied.Top, c.top);
        EXPECT_EQ(w.window.applied.Right, c.right);
        EXPECT_EQ(w.window.applied.Bottom, c.bottom);
        EXPECT_EQ(w.window.state, c.state);
    }
}

TEST(PropSaverPlacement, TextIsTenIntegersBothWays) {
    WindowRig w;
    // Ten comma-separated integers in the order of TrsWindowPlacement's fields.
    EXPECT_EQ(w.saver->GetFormPlacement(), "0,1,-1,-1,-1,-1,10,20,110,220");
    // Three fields and eleven fields are both ignored without an exception, unlike a field that is
    // not a number.
    w.saver->SetFormPlacement("1,2,3");
    w.saver->SetFormPlacement("0,1,-1,-1,-1,-1,10,20,110,220,5");
    EXPECT_EQ(w.window.calls, 0) << "another number of fields is ignored";
    EXPECT_THROW(w.saver->SetFormPlacement("0,1,-1,-1,-1,-1,x,20,110,220"), platform::EConvertError);
    w.window.visible = false;
    // The int extremes: Right is expected to stay at the maximum rather than wrap.
    w.saver->SetFormPlacement("0,1,-1,-1,-1,-1,-2147483648,0,2147483647,10");
    EXPECT_EQ(w.window.applied.ShowCmd, 0) << "a hidden form stays hidden";
    EXPECT_EQ(w.window.applied.Right, 2147483647) << "no overflow: the sum is cut to the integer range";
}
