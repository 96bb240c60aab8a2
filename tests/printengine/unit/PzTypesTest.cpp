/*
 * Checks the print engine's length arithmetic in 80-bit long double. It covers conversion of
 * single values, coordinate records, polygons and rectangles between six measurement units by way
 * of inches, and the paper-size table with its names and envelope flags. It also covers rounding
 * of fractional rectangles to integer device rectangles, and the TPzValue family, which holds a
 * length, reports changes to a handler and assigns only between accepted kinds. Many checks
 * compare long doubles with EXPECT_EQ, so they depend on the exact order of operations inside
 * ConvertValue and on the 64-bit mantissa that the first test verifies.
 */
#include "printengine/PzTypes.h"
#include "printengine/PzConst.h"

#include <cfloat>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace printengine;
using M = TPzMeasurement;

// The exact comparisons below need long double to carry a 64-bit mantissa. With a narrower long
// double, values such as 0.1L / 3 or 297 / 25.4L would round differently and no longer match the
// literals they are compared with.
TEST(PzPrecision, ExtendedIsThe80BitFormatAndNoFastMath) {
    EXPECT_EQ(LDBL_MANT_DIG, 64);
    EXPECT_EQ(std::numeric_limits<long double>::digits, 64);
#ifdef __FAST_MATH__
    // ADD_FAILURE reports the build flag as one failure and lets every other test still run.
    ADD_FAILURE() << "built with fast-math";
#endif
    // Fast-math would drop the NaN comparison rule this relies on.
    volatile long double nan = std::numeric_limits<long double>::quiet_NaN();
    EXPECT_FALSE(nan == nan);
}

// A unit paired with how many of it make one inch. kUnits lists all six units, so the nested loop
// below covers all 36 ordered pairs.
struct UnitCase {
    M unit;
    long double perInch;
};
const UnitCase kUnits[] = {{M::pzUnits, 2540},        {M::pzPixels, 96}, {M::pzMillimeters, 25.4L},
                           {M::pzCentimeters, 2.54L}, {M::pzInches, 1},  {M::pzTwips, 1440}};

// Each unit is checked three ways: perInch of it converts to 1 inch, 1 inch converts back to
// perInch, and perInch of c converts to perInch of every d. For example, 25.4 mm converts to 1440
// twips. The loop uses tolerances because the trip through inches can round; the exact cases
// follow.
TEST(ConvertValue, EveryUnitThroughInchesBothWays) {
    for (const UnitCase& c : kUnits) {
        // The trace prints the enum's integer value, so a failure names the unit.
        SCOPED_TRACE(static_cast<int>(c.unit));
        EXPECT_NEAR(static_cast<double>(ConvertValue(c.perInch, c.unit, M::pzInches)), 1.0, 1e-15);
        EXPECT_NEAR(static_cast<double>(ConvertValue(1, M::pzInches, c.unit)), static_cast<double>(c.perInch),
                    1e-12);
        // Every pair of units agrees with the ratio of their inch factors.
        for (const UnitCase& d : kUnits)
            EXPECT_NEAR(static_cast<double>(ConvertValue(c.perInch, c.unit, d.unit)),
                        static_cast<double>(d.perInch), 1e-12);
    }
    // pzPixels is 96 per inch whatever the device.
    EXPECT_EQ(ConvertValue(96, M::pzPixels, M::pzInches), 1.0L);
    // These are exact. 2540 / 100 rounds to the same long double as the literal 25.4L, so the
    // division by 25.4L that follows gives exactly 1.
    EXPECT_EQ(ConvertValue(2540, M::pzUnits, M::pzInches), 1.0L);
    EXPECT_EQ(ConvertValue(1, M::pzInches, M::pzTwips), 1440.0L);
    EXPECT_EQ(ConvertValue(96, M::pzPixels, M::pzMillimeters), 25.4L);
}

// 0.1L / 3 has a long binary expansion, so any multiply-and-divide by the same factor could change
// its last bits. A same-unit conversion must return the input untouched for each unit.
TEST(ConvertValue, SameUnitReturnsTheValueBitForBit) {
    const long double odd = 0.1L / 3;
    for (const UnitCase& c : kUnits)
        EXPECT_EQ(ConvertValue(odd, c.unit, c.unit), odd);
}

// The expected expressions fix the sequence of steps. pzUnits are divided by 100 and then by
// 25.4L, centimetres are multiplied by 10 and then divided by 25.4L, and the reverse directions
// mirror this. One combined factor would fail these ASSERT_EQs.
TEST(ConvertValue, KeepsTheOperationOrder) {
    // (v / 100) / 25.4 is not v / 2540 for every v: the stored bits depend on the order.
    bool someDiffer = false;
    // v runs from 1.7 to 3398.3 in steps of 1.7, enough values for rounding differences to appear.
    for (int i = 1; i < 2000; ++i) {
        long double v = i * 1.7L;
        ASSERT_EQ(ConvertValue(v, M::pzUnits, M::pzInches), (v / 100) / 25.4L);
        ASSERT_EQ(ConvertValue(v, M::pzCentimeters, M::pzInches), (v * 10) / 25.4L);
        ASSERT_EQ(ConvertValue(v, M::pzInches, M::pzUnits), (v * 25.4L) * 100);
        ASSERT_EQ(ConvertValue(v, M::pzInches, M::pzCentimeters), (v * 25.4L) / 10);
        // This proves the order checks mean something: for at least one v, v / 2540 has different
        // bits from the two-step division.
        someDiffer |= ConvertValue(v, M::pzUnits, M::pzInches) != v / 2540;
    }
    EXPECT_TRUE(someDiffer);
}

TEST(ConvertValue, RecordsConvertEveryCoordinate) {
    // The checks show the arguments are read pairwise as X1, Y1, X2, Y2, X3, Y3, X4, Y4. 254 mm in
    // fifth place becomes X3 = 10 in, 12.7 mm in seventh place becomes X4 = 0.5 in, and -25.4
    // keeps its sign as Y2 = -1.
    TPzComplexCoords c = ConvertPzComplexCoords(
        PzComplexCoords(25.4L, 50.8L, 0, -25.4L, 254, 2.54L, 12.7L, 0), M::pzMillimeters, M::pzInches);
    EXPECT_EQ(c.X1, 1);
    EXPECT_EQ(c.Y1, 2);
    EXPECT_EQ(c.Y2, -1);
    EXPECT_EQ(c.X3, 10);
    EXPECT_EQ(c.X4, 0.5L);
    TPzPolyPoints points = ArrayToPolyPoints(std::vector<TPzPoint>{{1, 2}, {3, 4}});
    // The points are converted in place. The second point (3, 4) in inches becomes 3 × 1440 = 4320
    // and 4 × 1440 = 5760 twips.
    ConvertPzPolyPoints(points, M::pzInches, M::pzTwips);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[1].X, 4320);
    EXPECT_EQ(points[1].Y, 5760);
    // Every edge is divided by 96 pixels per inch, giving (1, 2, 3, 4).
    TPzRect r = ConvertPzRect(PzRect(96, 192, 288, 384), M::pzPixels, M::pzInches);
    EXPECT_TRUE(EqualPzRects(r, PzRect(1, 2, 3, 4)));
}

// The ISO 216/269 and ANSI sheets, exactly as their standards define them.
TEST(PaperSize, EveryStandardSizeHasItsExtent) {
    // Metric sheets are written as millimetres / 25.4L and compared with EXPECT_EQ, so the table's
    // inch values must equal that division bit for bit. B4, B5 and C5 count as envelopes, and
    // Custom has a zero extent.
    struct Case {
        TPzPaperSize size;
        long double width, height;
        bool envelope;
    } cases[] = {
        {TPzPaperSize::A3, 297 / 25.4L, 420 / 25.4L, false},
        {TPzPaperSize::A4, 210 / 25.4L, 297 / 25.4L, false},
        {TPzPaperSize::A5, 148 / 25.4L, 210 / 25.4L, false},
        {TPzPaperSize::A6, 105 / 25.4L, 148 / 25.4L, false},
        {TPzPaperSize::B5, 176 / 25.4L, 250 / 25.4L, true},
        {TPzPaperSize::C5, 162 / 25.4L, 229 / 25.4L, true},
        {TPzPaperSize::Legal, 8.5L, 14, false},
        {TPzPaperSize::Letter, 8.5L, 11, false},
        {TPzPaperSize::Custom, 0, 0, false},
        {TPzPaperSize::B4, 250 / 25.4L, 353 / 25.4L, true},
        {TPzPaperSize::Envelope_09, 3.875L, 8.875L, true},
        {TPzPaperSize::Envelope_10, 4.125L, 9.5L, true},
        {TPzPaperSize::Envelope_11, 4.5L, 10.375L, true},
        {TPzPaperSize::Envelope_12, 4.75L, 11, true},
        {TPzPaperSize::Envelope_14, 5, 11.5L, true},
        {TPzPaperSize::Tabloid, 11, 17, false},
        {TPzPaperSize::Ledger, 17, 11, false},
        {TPzPaperSize::Executive, 7.25L, 10.5L, false},
    };
    // The row count must equal PzPaperSizeCount, so a new paper size without a row here fails
    // instead of going unchecked.
    ASSERT_EQ(std::size(cases), static_cast<size_t>(PzPaperSizeCount));
    for (const Case& c : cases) {
        SCOPED_TRACE(PaperSizeToStr(c.size));
        TPzSize s = GetPaperSizeInch(c.size);
        EXPECT_EQ(s.Width, c.width);
        EXPECT_EQ(s.Height, c.height);
        EXPECT_EQ(IsEnvelope(c.size), c.envelope);
        // Every name must read back as its own size, which also means no two sizes may share a
        // name.
        EXPECT_EQ(StrToPaperSize(PaperSizeToStr(c.size)), c.size);
    }
}

// Only an exact, case-sensitive whole name matches. Lower case, a trailing space, a longer word,
// the empty string and a size outside the table all give Custom, not an error.
TEST(PaperSize, NamesAreExactAndUnknownTextIsCustom) {
    EXPECT_EQ(PaperSizeToStr(TPzPaperSize::Envelope_10), "Envelope_10");
    EXPECT_EQ(StrToPaperSize("A4"), TPzPaperSize::A4);
    for (const char* text : {"a4", "", "A4 ", "Letterx", "Envelope_13"})
        EXPECT_EQ(StrToPaperSize(text), TPzPaperSize::Custom) << text;
    // A value read from a file that is not a size is refused, not read out of the table.
    EXPECT_THROW(GetPaperSizeInch(static_cast<TPzPaperSize>(18)), platform::EConvertError);
    EXPECT_THROW(PaperSizeToStr(static_cast<TPzPaperSize>(-1)), platform::EConvertError);
}

// Ties round half to even: 0.5 → 0, 1.5 → 2, 2.5 → 2, -0.5 → 0, 62.5 → 62 and 63.5 → 64.
TEST(PzRecords, RoundingToDeviceRectanglesTakesHalvesToEven) {
    EXPECT_EQ(PzRectToRect(PzRect(0.5L, 1.5L, 2.5L, -0.5L)), (TRect{0, 2, 2, 0}));
    EXPECT_EQ(PzRectToRect(PzRect(62.5L, 63.5L, -62.5L, -63.5L)), (TRect{62, 64, -62, -64}));
    // ScaleRect multiplies each edge and rounds the same way: 12.5, 37.5, 62.5 and 87.5 become 12,
    // 38, 62 and 88.
    EXPECT_EQ(ScaleRect(TRect{1, 3, 5, 7}, 12.5L), (TRect{12, 38, 62, 88}));
    // An edge of 3e9 or NaN raises EConvertError instead of producing an integer edge.
    EXPECT_THROW(PzRectToRect(PzRect(0, 0, 3e9L, 0)), platform::EConvertError);
    EXPECT_THROW(PzRectToRect(PzRect(std::numeric_limits<long double>::quiet_NaN(), 0, 0, 0)),
                 platform::EConvertError);
}

TEST(PzRecords, HelpersAndComparisons) {
    // Every edge is multiplied by 0.5. The offset then adds 1 to the x edges and -1 to the y
    // edges, giving (1.5, 0, 2.5, 1), which is 1 wide and 1 high.
    TPzRect r = ScalePzRect(PzRect(1, 2, 3, 4), 0.5L);
    EXPECT_TRUE(EqualPzRects(r, PzRect(0.5L, 1, 1.5L, 2)));
    OffsetPzRect(r, 1, -1);
    EXPECT_TRUE(EqualPzRects(r, PzRect(1.5L, 0, 2.5L, 1)));
    EXPECT_EQ(PzRectWidth(r), 1);
    EXPECT_EQ(PzRectHeight(r), 1);
    EXPECT_FALSE(EqualPzRects(PzRect(1, 2, 3, 4), PzRect(1, 2, 3, 5)));
    EXPECT_TRUE(EqualPzRects(PzRect(1, 1, 1, 1), PzRect(1, 1, 1, 1)));
    TPzPoint p = PzPoint(1, 2);
    OffsetPzPoint(p, 0.25L, -2);
    EXPECT_TRUE(EqualPzPoints(p, PzPoint(1.25L, 0)));

    // From {1, 2, 3, 4} the corners are TopRight (3, 2) and BottomLeft (1, 4), and they convert
    // back to the same TRect. RectWidth of {1, 2, 3, 7} is 3 − 1 = 2 and RectHeight is 7 − 2 = 5.
    TPzRectPoints corners = RectToPzRectPoints(TRect{1, 2, 3, 4});
    EXPECT_TRUE(EqualPoints(corners.TopRight, TPoint{3, 2}));
    EXPECT_TRUE(EqualPoints(corners.BottomLeft, TPoint{1, 4}));
    EXPECT_EQ(PzRectPointsToRect(corners), (TRect{1, 2, 3, 4}));
    EXPECT_EQ(RectWidth(TRect{1, 2, 3, 7}), 2);
    EXPECT_EQ(RectHeight(TRect{1, 2, 3, 7}), 5);

    EXPECT_EQ(MaxFloat(1, 2), 2);
    EXPECT_EQ(MinFloat(1, 2), 1);
    // Equal values give B: +0 and -0 compare equal but differ in sign.
    EXPECT_TRUE(std::signbit(MaxFloat(0.0L, -0.0L)));
    EXPECT_TRUE(std::signbit(MinFloat(0.0L, -0.0L)));
    EXPECT_EQ(MaxInt(-3, 2), 2);
    EXPECT_EQ(MinInt(-3, 2), -3);
    long double a = 1, b = 2;
    SwapExtValues(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
}

// Getters convert the stored length. 1 in is 2540 pzUnits, 1440 twips and 25.4 mm. GetAsPixels
// uses the resolution it is given (300 → 300), while GetPzValue for pzPixels uses the fixed 96.
TEST(PzValue, ReadsInEveryUnit) {
    TPzValue v(1, M::pzInches);
    EXPECT_EQ(v.GetAsPzUnits(), 2540);
    EXPECT_EQ(v.GetAsTwips(), 1440);
    EXPECT_EQ(v.GetAsMillimeters(), 25.4L);
    EXPECT_NEAR(static_cast<double>(v.GetAsCentimeters()), 2.54, 1e-15);
    EXPECT_EQ(v.GetAsPixels(300), 300);
    EXPECT_EQ(v.GetPzValue(M::pzPixels), 96);

    TPzValue fromMm(25.4L, M::pzMillimeters);
    EXPECT_EQ(fromMm.GetAsInches(), 1);
}

TEST(PzValue, SettersConvertAndDeviceReadsRoundHalvesToEven) {
    TPzValue v;
    // SetAsPixels takes the resolution first and the pixel count second, so 150 pixels at 300 ppi
    // is 0.5 in.
    v.SetAsPixels(96, 96);
    EXPECT_EQ(v.GetAsInches(), 1);
    v.SetAsPixels(300, 150);
    EXPECT_EQ(v.GetAsInches(), 0.5L);
    // 0.5 in at 125 ppi is 62.5 pixels: a tie goes to the even neighbour.
    EXPECT_EQ(v.GetAsPixels(125), 62);
    // 0.5 in at 127 ppi is 63.5 pixels, and the tie goes to the even 64.
    EXPECT_EQ(v.GetAsPixels(127), 64);
    v.SetAsTwips(720);
    EXPECT_EQ(v.GetAsInches(), 0.5L);
    v.SetAsPzUnits(1270);
    EXPECT_EQ(v.GetAsInches(), 0.5L);
    v.SetAsCentimeters(2.54L);
    EXPECT_NEAR(static_cast<double>(v.GetAsInches()), 1.0, 1e-15);
    v.SetPzValue(M::pzMillimeters, 50.8L);
    EXPECT_EQ(v.GetAsInches(), 2);
    // A resolution of 0 would store infinity.
    EXPECT_THROW(v.SetAsPixels(0, 5), platform::EConvertError);
    // The refused setter leaves the previous 2 in in place.
    EXPECT_EQ(v.GetAsInches(), 2);
    // 1e12 in is stored without error. Only reading it as pzUnits (2.54e15) raises EConvertError,
    // and the stored value is still 1e12 at the end.
    v.SetAsInches(1e12L);
    EXPECT_THROW(v.GetAsPzUnits(), platform::EConvertError);
    // A length that is no number is refused, not stored.
    EXPECT_THROW(v.SetAsInches(std::numeric_limits<long double>::quiet_NaN()), platform::EConvertError);
    EXPECT_THROW(v.SetAsMillimeters(std::numeric_limits<long double>::infinity()), platform::EConvertError);
    // The constructor refuses non-finite lengths the same way the setters do.
    EXPECT_THROW(TPzValue(std::numeric_limits<long double>::infinity(), M::pzTwips), platform::EConvertError);
    EXPECT_EQ(v.GetAsInches(), 1e12L);
}

TEST(PzValue, NotifiesOnRealChangesAndOnEveryAssign) {
    int fired = 0;
    platform::TObject* sender = nullptr;
    TPzValue v([&](platform::TObject* s) {
        ++fired;
        sender = s;
    });
    // The handler fires only when the stored inches change. The repeated 2 in and 50.8 mm, which
    // is exactly 2 in, fire nothing more.
    v.SetAsInches(2);
    v.SetAsInches(2);
    v.SetAsMillimeters(50.8L); // converts to exactly 2 in
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(sender, &v);
    TPzValue same(2, M::pzInches);
    // Assign fires the handler even when the value it copies is equal.
    v.Assign(same);
    EXPECT_EQ(fired, 2);

    TPzValueSize foreign;
    // Assign from a TPzValueSize raises EConvertError and leaves both the value and the handler
    // count unchanged.
    EXPECT_THROW(v.Assign(foreign), platform::EConvertError);
    EXPECT_EQ(v.GetAsInches(), 2);
    EXPECT_EQ(fired, 2);
}

TEST(PzValueSize, PairNotifiesWithItselfAsSender) {
    TPzValueSize size;
    std::vector<platform::TObject*> senders;
    size.OnChange = [&](platform::TObject* s) { senders.push_back(s); };
    // A change to either part reaches the pair's OnChange with the pair as sender, not the inner
    // TPzValue.
    size.Height().SetAsInches(3);
    ASSERT_EQ(senders.size(), 1u);
    EXPECT_EQ(senders[0], &size);

    TPzValueSize source;
    source.Height().SetAsInches(5);
    source.Width().SetAsInches(0); // equals the target's width
    // Only the height differs (5 against 3), and the pair reports once.
    size.Assign(source);
    EXPECT_EQ(senders.size(), 2u);
    EXPECT_EQ(size.Height().GetAsInches(), 5);

    // A point takes a size's values (width to Y, height to X) but not another point.
    TPzValuePoint point;
    source.Width().SetAsInches(7);
    // Source height 5 goes to X and width 7 goes to Y.
    point.Assign(source);
    EXPECT_EQ(point.X().GetAsInches(), 5);
    EXPECT_EQ(point.Y().GetAsInches(), 7);
    TPzValuePoint other;
    // Point-from-point and size-from-value assignments both raise EConvertError.
    EXPECT_THROW(other.Assign(point), platform::EConvertError);
    EXPECT_THROW(size.Assign(TPzValue()), platform::EConvertError);
}

TEST(PzValueRect, EdgesAreNumberedOneToFour) {
    TPzValueRect rect;
    rect.SetAsInchRect(PzRect(1, 2, 3, 4));
    // Indices 1 to 4 select the edges in PzRect order, so 3 is the third edge.
    EXPECT_EQ(rect.GetValue(3)->GetAsInches(), 3);
    EXPECT_TRUE(EqualPzRects(rect.GetAsInchRect(), PzRect(1, 2, 3, 4)));
    EXPECT_EQ(rect.GetValue(0), nullptr);
    EXPECT_EQ(rect.GetValue(5), nullptr);
    rect.SetValue(4, TPzValue(10, M::pzInches));
    // Index 5 is ignored without an error, just as GetValue returns nullptr outside 1 to 4.
    rect.SetValue(5, TPzValue(99, M::pzInches));
    EXPECT_TRUE(EqualPzRects(rect.GetAsInchRect(), PzRect(1, 2, 3, 10)));
    // Edge 4 is BottomRight's Y: 10 in is 25400 pzUnits.
    EXPECT_EQ(rect.BottomRight().Y().GetAsPzUnits(), 25400);
}

TEST(PzComponent, ReportsItsVersionAndIgnoresWritesToAbout) {
    TPzComponent component;
    EXPECT_EQ(component.GetVersion(), 2.96L);
    EXPECT_EQ(component.GetAbout(), "TPzComponent v2.96.6");
    const platform::TPropInfo* about = component.ClassType().FindProperty("about");
    ASSERT_NE(about, nullptr);
    // Setting "about" through its property info is accepted, but the read still returns the fixed
    // text.
    about->Set(component, std::string("x"));
    EXPECT_EQ(std::get<std::string>(about->Get(component)), "TPzComponent v2.96.6");
    EXPECT_EQ(GetStrVersion(TPzValue()), "TPzValue v2.96.6");
}
