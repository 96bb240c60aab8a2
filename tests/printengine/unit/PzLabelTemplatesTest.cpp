/*
 * Tests the list of label-sheet templates and single templates: the nineteen built-in sheets,
 * lookup by id, name and pointer, how lengths given in any unit are kept in inches, and reading
 * and writing INI-style template files. A new template list starts filled with the built-ins, so
 * tests that want an empty list call Clear first. File tests write into a temporary folder of
 * their own. Long double lengths are compared bit for bit with SameBits, because a round trip
 * through text must give back exactly the same value.
 */
#include "printengine/PzLabelTemplates.h"

#include "platform/core/StringList.h"
#include "tests/support/TestSupport.h"

#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

using namespace printengine;
using M = TPzMeasurement;
using T = TPzLabelTemplate;

namespace {

// The 80-bit value itself, not only its numeric equality (the six padding bytes aside).
bool SameBits(long double a, long double b) {
    // Unlike ==, this tells -0.0 from 0.0, and it also tells apart two values that differ only in
    // their last bit.
    return std::memcmp(&a, &b, 10) == 0;
}

// Every field of two templates, bit for bit.
void ExpectSameTemplate(const TPzLabelTemplateInfo& a, const TPzLabelTemplateInfo& b) {
    // Names the template in any failure message, so a mismatch among many entries can be placed.
    SCOPED_TRACE(a.GetTemplateName());
    EXPECT_EQ(a.GetTemplateId(), b.GetTemplateId());
    EXPECT_EQ(a.GetTemplateName(), b.GetTemplateName());
    EXPECT_EQ(a.GetNumLabelsHorz(), b.GetNumLabelsHorz());
    EXPECT_EQ(a.GetNumLabelsVert(), b.GetNumLabelsVert());
    EXPECT_TRUE(SameBits(a.GetLabelHeight(M::pzInches), b.GetLabelHeight(M::pzInches)));
    EXPECT_TRUE(SameBits(a.GetLabelWidth(M::pzInches), b.GetLabelWidth(M::pzInches)));
    EXPECT_TRUE(SameBits(a.GetLabelSpacingHorz(M::pzInches), b.GetLabelSpacingHorz(M::pzInches)));
    EXPECT_TRUE(SameBits(a.GetSpacingVert(M::pzInches), b.GetSpacingVert(M::pzInches)));
    EXPECT_TRUE(SameBits(a.GetCornerRadius(M::pzInches), b.GetCornerRadius(M::pzInches)));
    EXPECT_TRUE(SameBits(a.GetOffsetX(M::pzInches), b.GetOffsetX(M::pzInches)));
    EXPECT_TRUE(SameBits(a.GetOffsetY(M::pzInches), b.GetOffsetY(M::pzInches)));
    EXPECT_TRUE(SameBits(a.GetPageExtent(M::pzInches).Width, b.GetPageExtent(M::pzInches).Width));
    EXPECT_TRUE(SameBits(a.GetPageExtent(M::pzInches).Height, b.GetPageExtent(M::pzInches).Height));
    EXPECT_EQ(a.GetPaperSize(), b.GetPaperSize());
    EXPECT_EQ(a.Orientation, b.Orientation);
    EXPECT_EQ(a.LabelShape, b.LabelShape);
}

// Pointers, not copies, so comparing two snapshots shows the list still holds the very same entry
// objects.
std::vector<const TPzLabelTemplateInfo*> Entries(const TPzLabelTemplateList& list) {
    std::vector<const TPzLabelTemplateInfo*> entries;
    for (int i = 0; i < list.Count(); ++i)
        entries.push_back(list.GetTemplate(i));
    return entries;
}

// Number text must not follow the process's locale.
class CommaLocale {
public:
    // The German locale writes a comma as decimal separator; if it is not installed, setlocale
    // returns null, Active stays false and the comma check is skipped.
    CommaLocale() { active_ = std::setlocale(LC_ALL, "de_DE.utf8") != nullptr; }
    // Resets to the C locale, not to whatever was set before, so later tests see the standard
    // decimal point.
    ~CommaLocale() { std::setlocale(LC_ALL, "C"); }
    bool Active() const { return active_; }

private:
    bool active_ = false;
};

} // namespace

// ---- the built-in sheets ----

TEST(LabelTemplateList, HoldsTheNineteenBuiltInSheetsInOrder) {
    // One built-in sheet as expected: counts across and down, then lengths in the sheet's own
    // unit.
    struct Sheet {
        T id;
        const char* name;
        int across, down;
        long double width, height, corner, pitchH, pitchV, offsetX, offsetY;
        TPzPaperSize paper;
        TPzOrientation orientation;
        M unit;
    };
    const auto A4 = TPzPaperSize::A4;
    const auto P = TPzOrientation::pzPortrait;
    const auto L = TPzOrientation::pzLandscape;
    const auto in = M::pzInches;
    const Sheet sheets[] = {
        {T::L7159_Address, "L7159_Address", 3, 8, 2.52L, 1.33L, 0.1L, 2.63L, 1.33L, 0.25L, 0.54L, A4, P, in},
        {T::L7160_Address, "L7160_Address", 3, 7, 2.5L, 1.5L, 0.1L, 2.6L, 1.5L, 0.28L, 0.63L, A4, P, in},
        {T::L7161_Address, "L7161_Address", 3, 6, 2.5L, 1.83L, 0.1L, 2.6L, 1.83L, 0.28L, 0.38L, A4, P, in},
        {T::L7162_Address, "L7162_Address", 2, 8, 3.9L, 1.33L, 0.1L, 4.0L, 1.33L, 0.18L, 0.54L, A4, P, in},
        {T::L7163_Address, "L7163_Address", 2, 7, 3.9L, 1.5L, 0.1L, 4.0L, 1.5L, 0.18L, 0.63L, A4, P, in},
        {T::L7164_Address, "L7164_Address", 3, 4, 2.5L, 2.83L, 0.1L, 2.6L, 2.83L, 0.28L, 0.21L, A4, P, in},
        {T::L7165_Parcel, "L7165_Parcel", 2, 4, 3.9L, 2.67L, 0.1L, 4.0L, 2.67L, 0.18L, 0.54L, A4, P, in},
        {T::L7166_Parcel, "L7166_Parcel", 2, 3, 3.9L, 3.67L, 0.1L, 4.0L, 3.67L, 0.18L, 0.38L, A4, P, in},
        {T::L7167_Shipping, "L7167_Shipping", 1, 1, 7.86L, 11.38L, 0.1L, 7.86L, 11.38L, 0.2L, 0.18L, A4, P,
         in},
        {T::L7168_Shipping, "L7168_Shipping", 1, 2, 7.86L, 5.65L, 0.1L, 7.86L, 5.65L, 0.18L, 0.22L, A4, P,
         in},
        {T::L7169_Parcel, "L7169_Parcel", 2, 2, 5.47L, 3.9L, 0.1L, 5.47L, 4.0L, 0.4L, 0.18L, A4, L, in},
        {T::L7170_Eurofolio, "L7170_Eurofolio", 1, 24, 5.28L, 0.43L, 0.1L, 5.28L, 0.43L, 1.5L, 0.68L, A4, P,
         in},
        {T::L7171_LeverArch, "L7171_LeverArch", 4, 1, 2.36L, 7.88L, 0.1L, 2.36L, 7.88L, 1.15L, 0.2L, A4, L,
         in},
        {T::L7172_RingBinder, "L7172_RingBinder", 2, 9, 3.94L, 1.18L, 0.1L, 4.04L, 1.18L, 0.15L, 0.56L, A4, P,
         in},
        {T::L7173_Shipping, "L7173_Shipping", 2, 5, 3.9L, 2.24L, 0.1L, 4.0L, 2.24L, 0.18L, 0.26L, A4, P, in},
        {T::L7263_Address, "L7263_Address", 2, 7, 3.9L, 1.5L, 0.1L, 4.0L, 1.5L, 0.18L, 0.63L, A4, P, in},
        {T::J8660_Diskette, "J8660_Diskette", 2, 5, 2.76L, 2.05L, 0.1L, 3.67L, 2.05L, 0.92L, 0.76L, A4, P,
         in},
        {T::Avery_5160_Address, "Avery_5160_Address", 3, 10, 2.63L, 1.0L, 0.1L, 2.75L, 1.0L, 0.19L, 0.5L,
         TPzPaperSize::Letter, P, in},
        {T::Herma_4209, "Herma_4209", 2, 16, 96, 16.9L, 2.54L, 98, 16.9L, 8, 12, A4, P, M::pzMillimeters},
    };
    TPzLabelTemplateList list;
    // A new list holds only the built-ins, in this fixed order, so index i matches sheets[i].
    ASSERT_EQ(list.Count(), 19);
    for (int i = 0; i < 19; ++i) {
        const Sheet& s = sheets[i];
        const TPzLabelTemplateInfo& t = *list.GetTemplate(i);
        SCOPED_TRACE(s.name);
        EXPECT_EQ(t.GetTemplateId(), s.id);
        EXPECT_EQ(t.GetTemplateName(), s.name);
        // The stored name is the same text as the id's own string form.
        EXPECT_EQ(t.GetTemplateName(), LabelTemplateToStr(s.id));
        EXPECT_EQ(t.GetNumLabelsHorz(), s.across);
        EXPECT_EQ(t.GetNumLabelsVert(), s.down);
        // Read back in the sheet's own unit: inches exactly, millimetres through one conversion each way.
        auto length = [&](const char* field, long double got, long double want) {
            SCOPED_TRACE(field);
            if (s.unit == in)
                EXPECT_TRUE(SameBits(got, want));
            else
                EXPECT_NEAR(static_cast<double>(got), static_cast<double>(want), 1e-12);
        };
        length("width", t.GetLabelWidth(s.unit), s.width);
        length("height", t.GetLabelHeight(s.unit), s.height);
        length("corner radius", t.GetCornerRadius(s.unit), s.corner);
        length("horizontal pitch", t.GetLabelSpacingHorz(s.unit), s.pitchH);
        length("vertical pitch", t.GetSpacingVert(s.unit), s.pitchV);
        length("offset X", t.GetOffsetX(s.unit), s.offsetX);
        length("offset Y", t.GetOffsetY(s.unit), s.offsetY);
        EXPECT_EQ(t.GetPaperSize(), s.paper);
        EXPECT_EQ(t.Orientation, s.orientation);
        // Every built-in sheet has rounded-rectangle labels.
        EXPECT_EQ(t.LabelShape, TPzLabelShape::pzLabelRoundRect);
        // The page extent comes from the paper size, exactly as GetPaperSizeInch gives it in
        // inches.
        TPzSize paper = GetPaperSizeInch(s.paper);
        EXPECT_TRUE(SameBits(t.GetPageExtent(M::pzInches).Width, paper.Width));
        EXPECT_TRUE(SameBits(t.GetPageExtent(M::pzInches).Height, paper.Height));
    }
    // Herma's lengths are kept in inches.
    EXPECT_TRUE(SameBits(list.GetTemplate(18)->GetLabelWidth(M::pzInches), 96 / 25.4L));
}

TEST(LabelTemplateList, FindsTheLastEntryByIdOrByNameWithoutCase) {
    TPzLabelTemplateList list;
    // Avery_8160_Address is a valid id but not among the built-ins, so nothing is found; the
    // custom id matches no built-in either.
    EXPECT_EQ(list.PreDefinedTemplate(T::Avery_8160_Address), nullptr);
    EXPECT_EQ(list.PreDefinedTemplate(T::Custom_Template), nullptr);
    EXPECT_EQ(list.PreDefinedTemplate(T::Herma_4209), list.GetTemplate(18));
    // Name lookup ignores case but needs the whole name: a prefix finds nothing.
    EXPECT_EQ(list.GetTemplateFromName("l7159_address"), list.GetTemplate(0));
    EXPECT_EQ(list.GetTemplateFromName("L7159"), nullptr);

    // Ids and names need not be unique: the last one is found.
    TPzLabelTemplateInfo* again = list.AddTemplate(T::L7159_Address, "L7159_ADDRESS", 1, 1, 1, 1, 0, 1, 1, 0,
                                                   0, nullptr, TPzPaperSize::A4, TPzOrientation::pzPortrait,
                                                   TPzLabelShape::pzLabelRect, M::pzInches);
    // The added entry is the twentieth, and both kinds of lookup now return it instead of the
    // built-in at index 0.
    EXPECT_EQ(list.PreDefinedTemplate(T::L7159_Address), again);
    EXPECT_EQ(list.GetTemplateFromName("L7159_Address"), again);
    EXPECT_EQ(list.GetTemplateIndex(again), 19);
    EXPECT_EQ(list.GetTemplateIndex(list.GetTemplate(3)), 3);
    TPzLabelTemplateInfo stranger;
    // Index lookup is by pointer: an entry not held by the list, or null, gives -1.
    EXPECT_EQ(list.GetTemplateIndex(&stranger), -1);
    EXPECT_EQ(list.GetTemplateIndex(nullptr), -1);

    // Index -1 gives null rather than an error, while -2 and 20, one past the last of the twenty
    // entries, throw EListError.
    EXPECT_EQ(list.GetTemplate(-1), nullptr);
    EXPECT_THROW(list.GetTemplate(-2), platform::EListError);
    EXPECT_THROW(list.GetTemplate(20), platform::EListError);
}

TEST(LabelTemplateList, TemplatesReplacesTheStringsWithTheNamesInOneUpdate) {
    TPzLabelTemplateList list;
    platform::TStringList names;
    names.Add("stale");
    int changes = 0;
    names.OnChange = [&](platform::TObject*) { ++changes; };
    // The old string is dropped and the nineteen names filled in one update, so UpdateCount is
    // back at zero afterwards and OnChange fires at most twice, not once per name.
    list.Templates(names);
    ASSERT_EQ(names.Count(), 19);
    EXPECT_EQ(names[0], "L7159_Address");
    EXPECT_EQ(names[18], "Herma_4209");
    EXPECT_EQ(names.UpdateCount(), 0);
    EXPECT_LE(changes, 2); // the clear, then the names at EndUpdate
}

TEST(LabelTemplateList, AddTemplateTakesThePageExtentFromThePaperOrTheGivenSize) {
    TPzLabelTemplateList list;
    // Cleared so the final count covers only the entries added here.
    list.Clear();
    TPzSize size{100, 150}; // millimetres
    auto add = [&](TPzPaperSize paper, const TPzSize* given) {
        return list.AddCustomTemplate("x", 0, -1, 10, 20, 1, 12, 22, 5, 6, given, paper,
                                      TPzLabelShape::pzLabelEllipse, M::pzMillimeters);
    };
    const TPzLabelTemplateInfo* custom = add(TPzPaperSize::Custom, &size);
    // The given size is read in millimetres because the template's unit is: 100 mm is 100 / 25.4 =
    // 3.937 inches.
    EXPECT_TRUE(SameBits(custom->GetPageExtent(M::pzInches).Width, 100 / 25.4L));
    EXPECT_TRUE(SameBits(custom->GetPageExtent(M::pzInches).Height, 150 / 25.4L));
    // Custom paper without a size falls back to A4's extent.
    EXPECT_TRUE(SameBits(add(TPzPaperSize::Custom, nullptr)->GetPageExtent(M::pzInches).Width,
                         GetPaperSizeInch(TPzPaperSize::A4).Width));
    // For a named paper the given size is ignored: Letter is 11 inches high, not 150 mm.
    EXPECT_TRUE(SameBits(add(TPzPaperSize::Letter, &size)->GetPageExtent(M::pzInches).Height, 11));

    // A custom template: id 0, portrait, counts as given (0 and negative too).
    EXPECT_EQ(custom->GetTemplateId(), T::Custom_Template);
    EXPECT_EQ(custom->Orientation, TPzOrientation::pzPortrait);
    EXPECT_EQ(custom->LabelShape, TPzLabelShape::pzLabelEllipse);
    EXPECT_EQ(custom->GetNumLabelsHorz(), 0);
    EXPECT_EQ(custom->GetNumLabelsVert(), -1);
    EXPECT_TRUE(SameBits(custom->GetSpacingVert(M::pzInches), 22 / 25.4L));

    // An unknown paper size throws EConvertError and adds nothing, so only the three earlier
    // entries remain.
    EXPECT_THROW(add(static_cast<TPzPaperSize>(40), nullptr), platform::EConvertError);
    EXPECT_EQ(list.Count(), 3);
}

// ---- one template ----

TEST(LabelTemplateInfo, StartsEmptyAndKeepsLengthsInInches) {
    // A default template has paper A3 but a zero extent, so the extent follows the paper only once
    // SetPaperSize is called.
    TPzLabelTemplateInfo t;
    EXPECT_EQ(t.GetTemplateId(), T::Custom_Template);
    EXPECT_EQ(t.GetTemplateName(), "");
    EXPECT_EQ(t.GetPaperSize(), TPzPaperSize::A3);
    EXPECT_EQ(t.Orientation, TPzOrientation::pzPortrait);
    EXPECT_EQ(t.LabelShape, TPzLabelShape::pzLabelRect);
    EXPECT_EQ(t.GetPageExtent(M::pzInches).Width, 0);
    EXPECT_EQ(t.GetLabelWidth(M::pzInches), 0);

    // Each setter converts to inches: 25.4 mm is 1 inch, 5080 units are 2 inches, 720 twips are
    // 0.5 inch, and 3 inches read back as 3 × 1440 = 4320 twips.
    t.SetLabelWidth(M::pzMillimeters, 25.4L);
    t.SetLabelHeight(M::pzUnits, 5080);
    t.SetOffsetX(M::pzTwips, 720);
    t.SetLabelSpacingVert(M::pzInches, 3);
    EXPECT_EQ(t.GetLabelWidth(M::pzInches), 1);
    EXPECT_EQ(t.GetLabelHeight(M::pzInches), 2);
    // Pixels are at 96 per inch here: 0.5 inch is 48.
    EXPECT_EQ(t.GetOffsetX(M::pzPixels), 48);
    EXPECT_EQ(t.GetSpacingVert(M::pzTwips), 4320);
    t.SetPageExtent(M::pzCentimeters, {2.54L, 5.08L});
    // 5.08 cm is 2 inches; the division by 2.54 may miss by a last bit, hence the tolerance.
    EXPECT_NEAR(static_cast<double>(t.GetPageExtent(M::pzInches).Height), 2, 1e-15);
}

TEST(LabelTemplateInfo, CountsIgnoreZeroPaperSetsTheExtentNameMakesItCustom) {
    TPzLabelTemplateList list;
    // A reference into the list's own entry, so each setter changes the built-in sheet in place.
    TPzLabelTemplateInfo& t = *list.GetTemplate(0);
    // Zero is ignored and the sheet keeps its three columns.
    t.SetNumLabelsHorz(0);
    EXPECT_EQ(t.GetNumLabelsHorz(), 3);
    t.SetNumLabelsVert(-4); // kept: the layout treats it as an empty grid
    EXPECT_EQ(t.GetNumLabelsVert(), -4);

    // A named paper size also sets the extent: Legal is 14 inches high.
    t.SetPaperSize(TPzPaperSize::Legal);
    EXPECT_EQ(t.GetPageExtent(M::pzInches).Height, 14);
    t.SetPageExtent(M::pzInches, {4, 6});
    // Custom keeps the extent already set rather than resetting it.
    t.SetPaperSize(TPzPaperSize::Custom);
    EXPECT_EQ(t.GetPaperSize(), TPzPaperSize::Custom);
    EXPECT_EQ(t.GetPageExtent(M::pzInches).Width, 4);
    // An out-of-range paper value throws before anything changes: paper and extent stay as they
    // were.
    EXPECT_THROW(t.SetPaperSize(static_cast<TPzPaperSize>(18)), platform::EConvertError);
    EXPECT_EQ(t.GetPaperSize(), TPzPaperSize::Custom);
    EXPECT_EQ(t.GetPageExtent(M::pzInches).Width, 4);

    // A name that exactly matches a built-in's gives the template that built-in's id.
    t.SetTemplateName("L7159_Address");
    EXPECT_EQ(t.GetTemplateId(), T::L7159_Address);
    t.SetTemplateName("l7159_address"); // case counts
    EXPECT_EQ(t.GetTemplateId(), T::Custom_Template);
    EXPECT_EQ(t.GetTemplateName(), "l7159_address");
}

// ---- template files ----

class LabelTemplateFile : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, so files never carry over between tests; Path joins
    // a file name onto it.
    std::string Path(const char* name = "labels.ini") const { return (dir_ / name).string(); }
    void Write(const std::string& text, const char* name = "labels.ini") const {
        testsupport::WriteFile(Path(name), text);
    }
    std::string Read(const char* name = "labels.ini") const { return testsupport::ReadFile(Path(name)); }

    testsupport::TempDir dir_;
};

TEST_F(LabelTemplateFile, WritesEveryKeyInOrderWithLengthsInInches) {
    TPzLabelTemplateList list;
    list.Clear();
    // The sheet is given in millimetres, but every length below is expected in inches.
    list.AddTemplate(T::Herma_4209, "Sheet", 2, 16, 96, 16.9L, 2.54L, 98, 16.9L, 8, 12, nullptr,
                     TPzPaperSize::A4, TPzOrientation::pzLandscape, TPzLabelShape::pzLabelEllipse,
                     M::pzMillimeters);
    list.ExportToFile(Path());
    const TPzLabelTemplateInfo& t = *list.GetTemplate(0);
    auto text = [&](long double inches) { return platform::FloatToStr(inches); };
    // Keys in the order they must appear; paper is written by name, orientation and shape by
    // number, and the A4 extent as 210 × 297 mm in inches.
    const std::pair<const char*, std::string> lines[] = {
        {"id", "20"},
        {"nh", "2"},
        {"nv", "16"},
        {"lh", text(t.GetLabelHeight(M::pzInches))},
        {"lw", text(96 / 25.4L)},
        {"sh", text(98 / 25.4L)},
        {"sv", text(t.GetSpacingVert(M::pzInches))},
        {"ox", text(8 / 25.4L)},
        {"oy", text(12 / 25.4L)},
        {"pw", text(210 / 25.4L)},
        {"ph", text(297 / 25.4L)},
        {"ps", "A4"},
        {"o", "1"},
        {"ls", "2"},
        {"cr", text(t.GetCornerRadius(M::pzInches))},
    };
    // The section is named after the template, and every line ends in CR LF.
    std::string expected = "[Sheet]\r\n";
    for (const auto& [key, value] : lines)
        expected += std::string(key) + "=" + value + "\r\n";
    EXPECT_EQ(Read(), expected);
    // The expected text itself has no comma, so the comparison above also checks the decimal
    // separator.
    EXPECT_EQ(text(96 / 25.4L).find(','), std::string::npos);
}

TEST_F(LabelTemplateFile, BuiltInsRoundTripBitForBitUnderACommaLocale) {
    CommaLocale comma; // the file must not depend on it
    TPzLabelTemplateList written;
    // Edits that a careless round trip could lose: a negative count, custom paper with a height
    // that differs from 6 only in its last digits, the smallest denormal, and negative zero.
    written.GetTemplate(3)->SetNumLabelsHorz(-2);
    written.GetTemplate(4)->SetPaperSize(TPzPaperSize::Custom);
    written.GetTemplate(4)->SetPageExtent(M::pzInches, {4.1L, 6.000000000000000001L});
    written.GetTemplate(5)->SetLabelWidth(M::pzInches, std::numeric_limits<long double>::denorm_min());
    written.GetTemplate(6)->SetLabelHeight(M::pzInches, -0.0L);
    written.ExportToFile(Path());
    // Only checked when the comma locale could be set; the file must then hold no comma at all.
    if (comma.Active()) {
        EXPECT_EQ(Read().find(','), std::string::npos);
    }

    TPzLabelTemplateList read;
    read.Clear();
    // One entry already present, which the import must replace rather than keep.
    read.AddCustomTemplate("replaced", 1, 1, 1, 1, 0, 1, 1, 0, 0, nullptr, TPzPaperSize::A4,
                           TPzLabelShape::pzLabelRect, M::pzInches);
    read.ImportFromFile(Path());
    // Nineteen, not twenty: the import replaced the earlier entry.
    ASSERT_EQ(read.Count(), 19);
    for (int i = 0; i < 19; ++i)
        ExpectSameTemplate(*read.GetTemplate(i), *written.GetTemplate(i));
    // The sign of zero survives the text round trip.
    EXPECT_TRUE(std::signbit(read.GetTemplate(6)->GetLabelHeight(M::pzInches)));
}

TEST_F(LabelTemplateFile, ImportTakesDefaultsForMissingOrUnreadableValues) {
    // Unreadable numbers become 0, while missing keys take their defaults: corner radius 0.1,
    // portrait, rectangle, and A4 with zero extent.
    Write("[First]\n"
          "id=3\n"
          "nh=-2\n"
          "nv=abc\n"
          "lw=2,5\n"    // a comma is no decimal separator here
          "lh= 1.25 \n" // blanks around a value are trimmed
          "sh=inf\n"    // not a length
          "ps=a4\n"     // names are exact
          "[Second]\n"
          "ps=\n"
          "[first]\n" // the same name again: the first section wins
          "id=5\n"
          "[Third]\n");
    TPzLabelTemplateList list;
    list.ImportFromFile(Path());
    // Three entries, not four: [first] matches [First] without case, so its id=5 is ignored, as
    // First's id shows below.
    ASSERT_EQ(list.Count(), 3);
    const TPzLabelTemplateInfo& first = *list.GetTemplate(0);
    EXPECT_EQ(first.GetTemplateName(), "First");
    // The id is read as the enum's number: 3 is L7161_Address.
    EXPECT_EQ(first.GetTemplateId(), T::L7161_Address);
    EXPECT_EQ(first.GetNumLabelsHorz(), -2);
    // nv=abc cannot be read as a number, so it becomes 0; so do lw=2,5 and sh=inf below.
    EXPECT_EQ(first.GetNumLabelsVert(), 0);
    EXPECT_EQ(first.GetLabelWidth(M::pzInches), 0);
    EXPECT_EQ(first.GetLabelHeight(M::pzInches), 1.25L);
    EXPECT_EQ(first.GetLabelSpacingHorz(M::pzInches), 0);
    // ps=a4 differs from A4 only in case and still falls to Custom.
    EXPECT_EQ(first.GetPaperSize(), TPzPaperSize::Custom);
    EXPECT_EQ(first.GetCornerRadius(M::pzInches), 0.1L);
    EXPECT_EQ(list.GetTemplate(1)->GetPaperSize(), TPzPaperSize::Custom); // present but empty
    const TPzLabelTemplateInfo& third = *list.GetTemplate(2);
    EXPECT_EQ(third.GetTemplateId(), T::Custom_Template);
    EXPECT_EQ(third.GetPaperSize(), TPzPaperSize::A4); // no key at all
    EXPECT_EQ(third.GetPageExtent(M::pzInches).Width, 0);
    EXPECT_EQ(third.Orientation, TPzOrientation::pzPortrait);
    EXPECT_EQ(third.LabelShape, TPzLabelShape::pzLabelRect);
    EXPECT_EQ(third.GetCornerRadius(M::pzInches), 0.1L);

    // A file with no sections clears the list entirely.
    Write("; nothing but a comment\n");
    list.ImportFromFile(Path());
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(LabelTemplateFile, ImportRefusesABadFileAndKeepsTheListAsItWas) {
    // Each bad file holds one value out of range: id 21 or -1, an orientation other than 0 or 1, a
    // shape of 3 or -1, and in the last a bad section after a good one.
    const char* badFiles[] = {
        "[A]\nid=21\n", "[A]\nid=-1\n", "[A]\no=2\n",
        "[A]\nls=3\n",  "[A]\nls=-1\n", "[Good]\nid=1\n[Bad]\no=7\n",
    };
    TPzLabelTemplateList list;
    auto before = Entries(list);
    int changes = 0;
    list.OnChange = [&](platform::TObject*) { ++changes; };
    for (const char* text : badFiles) {
        SCOPED_TRACE(text);
        Write(text);
        EXPECT_THROW(list.ImportFromFile(Path()), platform::EConvertError);
        // Same pointers in the same order: a refused import keeps none of the entries read before
        // the bad section.
        EXPECT_EQ(Entries(list), before);
    }
    EXPECT_THROW(list.ImportFromFile(Path("missing.ini")), platform::EFOpenError);
    // A missing file and a folder both throw EFOpenError.
    EXPECT_THROW(list.ImportFromFile(dir_.Path().string()), platform::EFOpenError);
    EXPECT_EQ(Entries(list), before);
    // No OnChange fired for any refused import.
    EXPECT_EQ(changes, 0);

    // A good file replaces the entries, and listeners hear of it once.
    list.OnChange = [&](platform::TObject* sender) {
        ++changes;
        EXPECT_EQ(sender, &list);
        EXPECT_EQ(list.Count(), 1); // the new entries are in place when it fires
    };
    Write("[Own]\nid=0\n");
    list.ImportFromFile(Path());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list.GetTemplate(0)->GetTemplateName(), "Own");
    // The built-ins are gone, not kept alongside the imported entry.
    EXPECT_EQ(list.PreDefinedTemplate(T::L7159_Address), nullptr);
}

TEST_F(LabelTemplateFile, ExportKeepsOtherSectionsAndKeysAndSharesSameNamedSections) {
    // An existing file with an unrelated section and a lowercase [twin] holding a key the export
    // does not write.
    Write("[Other]\nkeep=1\n\n[twin]\nextra=yes\nnh=99\n");
    TPzLabelTemplateList list;
    list.Clear();
    auto add = [&](const char* name, int across) {
        list.AddCustomTemplate(name, across, 1, 1, 1, 0, 1, 1, 0, 0, nullptr, TPzPaperSize::A4,
                               TPzLabelShape::pzLabelRect, M::pzInches);
    };
    add("Twin", 1);
    // Two names that differ only in case share one section; the later entry's nh=7 overwrites, and
    // the existing section name and extra key stay.
    add("TWIN", 7);
    list.ExportToFile(Path());
    std::string text = Read();
    // The file must start exactly with the old text, line endings now CR LF and nh replaced in
    // place.
    EXPECT_EQ(text.rfind("[Other]\r\nkeep=1\r\n\r\n[twin]\r\nextra=yes\r\nnh=7\r\n", 0), 0u) << text;
    EXPECT_EQ(text.find("[Twin]"), std::string::npos);

    TPzLabelTemplateList back;
    back.ImportFromFile(Path());
    ASSERT_EQ(back.Count(), 2);
    // Index 1 because [Other] is read as a template too; the shared section keeps the name it had
    // in the file.
    EXPECT_EQ(back.GetTemplate(1)->GetTemplateName(), "twin");
    EXPECT_EQ(back.GetTemplate(1)->GetNumLabelsHorz(), 7);
}

TEST_F(LabelTemplateFile, ExportThatCannotBeWrittenLeavesTheFileUntouched) {
    const std::string old = "[Old]\r\nk=v\r\n";
    // Each attempt starts from the same old file and a fresh list of built-ins with one entry
    // spoiled.
    auto attempt = [&](auto change) {
        Write(old);
        TPzLabelTemplateList list;
        change(list);
        EXPECT_THROW(list.ExportToFile(Path()), platform::Exception);
        EXPECT_EQ(Read(), old);
    };
    // Names that cannot be a section header, and a NaN length, all make the export throw without
    // touching the file.
    attempt([](TPzLabelTemplateList& l) { l.GetTemplate(5)->SetTemplateName("Bad]Name"); });
    attempt([](TPzLabelTemplateList& l) { l.GetTemplate(5)->SetTemplateName("Two\nLines"); });
    attempt([](TPzLabelTemplateList& l) {
        l.GetTemplate(18)->SetOffsetY(M::pzInches, std::numeric_limits<long double>::quiet_NaN());
    });

    TPzLabelTemplateList list;
    // A path inside a folder that does not exist throws EStreamError.
    EXPECT_THROW(list.ExportToFile((dir_ / "no" / "folder.ini").string()), platform::EStreamError);
    EXPECT_THROW(list.ExportToFile(dir_.Path().string()), platform::EFOpenError); // a folder, not a file
}
