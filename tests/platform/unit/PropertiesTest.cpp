/*
 * Tests the published-property system on Gadget, a component that declares one property of each
 * kind through Published<Gadget>, with TComponent as its parent class info. The tests set and read
 * properties by name as text and through typed accessors such as SetOrdProp and GetFloatProp. They
 * check that names fold case and that properties inherited from TComponent are found. They also
 * check that bad text, an unknown name or the wrong kind throws and leaves the fields unchanged.
 */
#include "platform/core/Classes.h"
#include "platform/core/StringList.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// The enumerator order matches the name list given to Enumeration, so ordinal 2 is "stEllipse".
enum class TShape { stRect, stRoundRect, stEllipse };

// A component with one property of every kind; the float setter clamps, as a
// spin edit does, so the tests see that setters keep their side effects.
class Gadget : public TComponent {
public:
    explicit Gadget(TComponent* owner = nullptr) : TComponent(owner) {}

    static const TClassInfo& StaticClassInfo() {
        using P = Published<Gadget>;
        // A function-local static, so the table is built once on first use and each ClassType call
        // returns that same object.
        static const TClassInfo info{
            "TGadget",
            &TComponent::StaticClassInfo(),
            {
                P::Integer("Count", &Gadget::GetCount, &Gadget::SetCount),
                P::Int64("Big", &Gadget::GetBig, &Gadget::SetBig),
                P::Float("Value", &Gadget::GetValue, &Gadget::SetValue),
                P::String("Text", &Gadget::GetText, &Gadget::SetText),
                P::Boolean("Checked", &Gadget::GetChecked, &Gadget::SetChecked),
                P::Enumeration<TShape>("Shape", {"stRect", "stRoundRect", "stEllipse"}, &Gadget::GetShape,
                                       &Gadget::SetShape),
                P::Set("Options", {"goA", "goB", "goC"}, &Gadget::GetOptions, &Gadget::SetOptions),
                P::Class<Gadget>("Partner", &Gadget::StaticClassInfo, &Gadget::GetPartner, &Gadget::SetPartner),
                P::StringList("Lines", &Gadget::GetLines),
            }};
        return info;
    }
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    int GetCount() const { return count; }
    void SetCount(int v) { count = v; }
    std::int64_t GetBig() const { return big; }
    void SetBig(std::int64_t v) { big = v; }
    long double GetValue() const { return value; }
    // Clamps to 0..100, so text "250" reads back as "100" and -3 becomes 0.
    void SetValue(long double v) { value = v < 0 ? 0 : v > 100 ? 100 : v; }
    std::string GetText() const { return text; }
    void SetText(const std::string& v) { text = v; }
    bool GetChecked() const { return checked; }
    void SetChecked(bool v) { checked = v; }
    TShape GetShape() const { return shape; }
    void SetShape(TShape v) { shape = v; }
    std::int64_t GetOptions() const { return options; }
    void SetOptions(std::int64_t v) { options = v; }
    Gadget* GetPartner() const { return partner; }
    void SetPartner(Gadget* v) { partner = v; }
    TStrings* GetLines() const { return &lines; }

    int count = 0;
    std::int64_t big = 0;
    long double value = 0;
    std::string text;
    bool checked = false;
    TShape shape = TShape::stRect;
    std::int64_t options = 0;
    Gadget* partner = nullptr;
    // Mutable, so the const getter can hand out a writable pointer.
    mutable TStringList lines;
};

} // namespace

TEST(PublishedProperties, TextRoundTripByNameForEveryKind) {
    TComponent form;
    form.SetName("Form");
    // Both gadgets are owned by the form, so "gadget2" can be looked up among its components
    // without regard to case.
    auto* g = new Gadget(&form);
    g->SetName("Gadget1");
    auto* other = new Gadget(&form);
    other->SetName("Gadget2");

    struct Case {
        const char* property;
        const char* text;    // written with SetPropFromText
        const char* reads;   // what GetPropAsText gives back
    } cases[] = {
        {"Count", "42", "42"},
        {"count", "-7", "-7"},
        {"Big", "9000000000", "9000000000"},
        {"Value", "12.5", "12.5"},
        {"Value", "250", "100"}, // the setter clamps
        {"Text", "a=b; c", "a=b; c"},
        {"Checked", "true", "True"},
        {"Checked", "False", "False"},
        {"Shape", "STELLIPSE", "stEllipse"},
        {"Options", "[goA,goC]", "[goA,goC]"},
        {"Options", "goB", "[goB]"},
        {"Options", "[]", "[]"},
        {"Partner", "gadget2", "Gadget2"},
        {"Partner", "", ""},
        {"Lines", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
        {"Name", "Renamed", "Renamed"},
    };
    for (const Case& c : cases) {
        SetPropFromText(*g, c.property, c.text);
        EXPECT_EQ(GetPropAsText(*g, c.property), c.reads) << c.property << " <- " << c.text;
    }
}

TEST(PublishedProperties, BadTextOrNameIsRefusedAndChangesNothing) {
    Gadget g;
    g.count = 5;
    g.shape = TShape::stRoundRect;
    EXPECT_THROW(SetPropFromText(g, "Count", "5x"), EConvertError);
    // 3000000000 is above the largest int (2147483647), so it is refused rather than wrapped.
    EXPECT_THROW(SetPropFromText(g, "Count", "3000000000"), EConvertError);
    EXPECT_THROW(SetPropFromText(g, "Shape", "stTriangle"), EConvertError);
    EXPECT_THROW(SetPropFromText(g, "Options", "[goA,goZ]"), EConvertError);
    // g has no owner, so no component name can resolve.
    EXPECT_THROW(SetPropFromText(g, "Partner", "Nobody"), EConvertError);
    EXPECT_THROW(SetPropFromText(g, "Missing", "1"), EPropertyError);
    // Ordinal 3 is one past stEllipse, the last value (2).
    EXPECT_THROW(SetOrdProp(g, "Shape", 3), EConvertError);
    // Count is an integer property, so asking for it as a float is a kind error.
    EXPECT_THROW(GetFloatProp(g, "Count"), EPropertyError);
    // Each throw above left the fields as they were set before.
    EXPECT_EQ(g.count, 5);
    EXPECT_EQ(g.shape, TShape::stRoundRect);
    EXPECT_EQ(g.options, 0);
}

TEST(PublishedProperties, TypedAccessAndInheritedLookup) {
    Gadget g;
    // The name folds case and the setter still runs, so -3 is stored as 0.
    SetFloatProp(g, "VALUE", -3);
    EXPECT_EQ(GetFloatProp(g, "Value"), 0.0L);
    SetOrdProp(g, "Checked", 1);
    EXPECT_TRUE(g.checked);
    // Name and Tag are found through TComponent's class info.
    SetStrProp(g, "Name", "Inherited");
    EXPECT_EQ(g.GetName(), "Inherited");
    EXPECT_EQ(GetPropInfo(g, "tag").Kind, TPropKind::Integer);
    EXPECT_TRUE(IsPublishedProp(g, "lines"));
    EXPECT_FALSE(IsPublishedProp(g, "Lines2"));

    TStringList source;
    source.Add("x");
    // The source list's lines are written into g's own list, which is then read back.
    SetObjectProp(g, "Lines", &source);
    EXPECT_EQ(g.lines.GetText(), "x\r\n");

    TComponent notAGadget;
    EXPECT_THROW(SetObjectProp(g, "Partner", &notAGadget), EPropertyError);
}
