// Reading a key as another type: the whole conversion matrix in one table.

#include "storage/KeyValue.h"
#include "storage/Storage.h"
#include "storage/StorageError.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>

using namespace storage;

namespace {

// Each getter's result as text, "E" for the storage's conversion error (whose
// exact text is checked), "C" for the class library's conversion error.
struct Getter {
    // Label used both in the SCOPED_TRACE text and inside the expected storage error message, so
    // it must match the type word in "Can't read value of key ... as <word> type." exactly.
    const char* word;
    // Reads the key through one typed getter and renders the result as text, so every matrix
    // column compares as a string; exceptions leave the lambda untouched for the caller's try
    // block or EXPECT_THROW.
    std::function<std::string(const TrsKeyWrapper&)> read;
};

// Floats and date-times go through the platform's float-to-text routine, so expected strings such
// as "2.5", "1e+19" and "NAN" follow its format rather than std::to_string's fixed six decimals.
std::string Num(long double v) {
    return platform::FloatToStr(v);
}

// The order of this array fixes the meaning of each MatrixRow::expected index (0 is string, 8 is
// pointer); reordering one without the other shifts every expectation.
const Getter kGetters[] = {
    {"string", [](const TrsKeyWrapper& k) { return k.GetAsString(); }},
    {"integer", [](const TrsKeyWrapper& k) { return std::to_string(k.GetAsInteger()); }},
    {"Int64", [](const TrsKeyWrapper& k) { return std::to_string(k.GetAsInt64()); }},
    {"float", [](const TrsKeyWrapper& k) { return Num(k.GetAsFloat()); }},
    {"currency", [](const TrsKeyWrapper& k) { return std::to_string(k.GetAsCurrency()); }},
    {"DateTime", [](const TrsKeyWrapper& k) { return Num(k.GetAsDateTime()); }},
    {"boolean", [](const TrsKeyWrapper& k) { return std::string(k.GetAsBoolean() ? "True" : "False"); }},
    {"point",
     [](const TrsKeyWrapper& k) {
         TrsPoint p = k.GetAsPoint();
         // Joined with a semicolon, so an empty key reads as "0;0" and SetAsPoint({3, -4}) reads
         // as "3;-4".
         return std::to_string(p.X) + ";" + std::to_string(p.Y);
     }},
    {"pointer", [](const TrsKeyWrapper& k) { return std::to_string(k.GetAsPointer()); }},
};

// One source value: a setter applied to a freshly reset key, plus nine expected strings in
// kGetters order.
struct MatrixRow {
    // Becomes the last segment of the key path "\m\<name>", so it appears word for word in the
    // expected error text.
    const char* name;
    std::function<void(TrsKeyWrapper&)> set;
    // string, integer, Int64, float, currency (times 10000), DateTime, boolean, point, pointer
    std::vector<std::string> expected;
};

// Copies n raw bytes, embedded zeros included, into a std::string; here it carries the exact
// in-memory image of a double into a buffer key.
std::string Bytes(const void* p, size_t n) {
    return std::string(static_cast<const char*>(p), n);
}

TEST(KeyValueConversion, MatrixOfEveryTypeAndGetter) {
    // The eight bytes of this double become the buffer8 row, which checks that an 8-byte buffer is
    // reinterpreted as a number (float and DateTime give "1.5") rather than parsed.
    const double onePointFive = 1.5;
    const std::string eight = Bytes(&onePointFive, 8);
    std::int64_t eightAsInt;
    // memcpy views the same eight bytes as a 64-bit integer; its decimal text is what the buffer8
    // row expects from the Int64 and currency getters.
    std::memcpy(&eightAsInt, &onePointFive, 8);
    const std::string e8 = std::to_string(eightAsInt);

    // "E" marks a refusal by the storage and "C" a string the class library cannot parse. Currency
    // text is the stored amount times 10000, so "12" reads as "120000". Integer -7 read as pointer
    // gives 4294967296 - 7 = 4294967289. INT64_MAX read as DateTime prints 9223372036854775808,
    // which is 2^63, the nearest double.
    const std::vector<MatrixRow> rows = {
        {"none", [](TrsKeyWrapper&) {}, {"", "0", "0", "0", "0", "0", "False", "0;0", "E"}},
        {"string12",
         [](TrsKeyWrapper& k) { k.SetAsString("12"); },
         {"12", "12", "12", "12", "120000", "C", "E", "E", "E"}},
        {"stringTrue",
         [](TrsKeyWrapper& k) { k.SetAsString("tRUe"); },
         {"tRUe", "C", "C", "C", "C", "C", "True", "E", "E"}},
        {"stringYes",
         [](TrsKeyWrapper& k) { k.SetAsString("yes"); },
         {"yes", "C", "C", "C", "C", "C", "E", "E", "E"}},
        {"stringComma",
         [](TrsKeyWrapper& k) { k.SetAsString("1,5"); },
         {"1,5", "C", "C", "1.5", "C", "C", "E", "E", "E"}},
        {"stringDate",
         [](TrsKeyWrapper& k) { k.SetAsString("1899-12-31 06:00:00"); },
         {"1899-12-31 06:00:00", "C", "C", "C", "C", "1.25", "E", "E", "E"}},
        {"buffer4",
         [](TrsKeyWrapper& k) { k.SetAsBuffer("\x07\x00\x00\x00", 4); },
         {"07,00,00,00", "7", "E", "E", "E", "E", "E", "E", "E"}},
        {"buffer8",
         [&](TrsKeyWrapper& k) { k.SetAsBuffer(eight.data(), 8); },
         {"00,00,00,00,00,00,F8,3F", "E", e8, "1.5", e8, "1.5", "E", "E", "E"}},
        {"buffer3",
         [](TrsKeyWrapper& k) { k.SetAsBuffer("abc", 3); },
         {"61,62,63", "E", "E", "E", "E", "E", "E", "E", "E"}},
        {"integer",
         [](TrsKeyWrapper& k) { k.SetAsInteger(-7); },
         {"-7", "-7", "-7", "-7", "-70000", "-7", "True", "E", "4294967289"}},
        {"float",
         [](TrsKeyWrapper& k) { k.SetAsFloat(2.5); },
         {"2.5", "2", "2", "2.5", "25000", "2.5", "True", "E", "E"}},
        {"floatHuge",
         [](TrsKeyWrapper& k) { k.SetAsFloat(3e9); },
         {"3000000000", "E", "3000000000", "3000000000", "30000000000000", "3000000000", "True", "E", "E"}},
        {"floatBeyondInt64",
         [](TrsKeyWrapper& k) { k.SetAsFloat(1e19); },
         {"1e+19", "E", "E", "1e+19", "E", "1e+19", "True", "E", "E"}},
        {"floatNaN",
         [](TrsKeyWrapper& k) { k.SetAsFloat(std::numeric_limits<double>::quiet_NaN()); },
         {"NAN", "E", "E", "NAN", "E", "NAN", "True", "E", "E"}},
        {"currency",
         [](TrsKeyWrapper& k) { k.SetAsCurrency(15000); },
         {"1.5", "2", "2", "1.5", "15000", "E", "True", "E", "E"}},
        {"dateTime",
         [](TrsKeyWrapper& k) { k.SetAsDateTime(1.25); },
         {"1899-12-31 06:00:00", "1", "E", "E", "E", "1.25", "E", "E", "E"}},
        {"boolean",
         [](TrsKeyWrapper& k) { k.SetAsBoolean(true); },
         {"True", "1", "E", "E", "E", "E", "True", "E", "E"}},
        {"point",
         [](TrsKeyWrapper& k) {
             // A point converts only to its own getter and to text, where it prints as "(3,-4)";
             // every numeric, boolean and pointer read is refused.
             k.SetAsPoint({3, -4});
         },
         {"(3,-4)", "E", "E", "E", "E", "E", "E", "3;-4", "E"}},
        {"int64Big",
         [](TrsKeyWrapper& k) { k.SetAsInt64(5000000000LL); },
         {"5000000000", "E", "5000000000", "5000000000", "50000000000000", "5000000000", "True", "E", "E"}},
        {"int64Small",
         [](TrsKeyWrapper& k) { k.SetAsInt64(-5); },
         {"-5", "-5", "-5", "-5", "-50000", "-5", "True", "E", "E"}},
        {"int64Huge",
         [](TrsKeyWrapper& k) { k.SetAsInt64(INT64_MAX); },
         {"9223372036854775807", "E", "9223372036854775807", "9223372036854775807", "E",
          "9223372036854775808", "True", "E", "E"}},
        {"pointer",
         [](TrsKeyWrapper& k) { k.SetAsPointer(77); },
         {"77", "E", "E", "E", "E", "E", "E", "E", "77"}},
        {"unknownType",
         [](TrsKeyWrapper& k) { k.SetKeyType(11); },
         {"E", "E", "E", "E", "E", "E", "E", "E", "E"}},
    };

    // One storage serves all rows. Each row first writes at its own path, because the expected
    // error text names that path, and then works through Key().
    TrsStorage storage;
    for (const MatrixRow& row : rows) {
        std::string path = std::string("\\m\\") + row.name;
        storage.WriteInteger(path, 0);
        TrsKeyWrapper& key = storage.Key();
        // Type reset and Clear make every row start from an empty key, so the integer 0 just
        // written is not what the getters see.
        key.SetKeyType(ktNone);
        key.Clear();
        row.set(key);
        for (size_t g = 0; g < std::size(kGetters); ++g) {
            SCOPED_TRACE(std::string(row.name) + " read as " + kGetters[g].word);
            const std::string& want = row.expected[g];
            // An "E" cell expects a TrsException whose message is rebuilt from the row name and
            // getter word; a getter that returns normally is recorded as a failure, and the loop
            // carries on with the next getter.
            if (want == "E") {
                std::string message =
                    std::string("TrsStorage get key value error: Can't read value of key \"\\m\\") +
                    row.name + "\" as " + kGetters[g].word + " type.";
                try {
                    kGetters[g].read(key);
                    ADD_FAILURE() << "no error";
                } catch (const TrsException& e) {
                    EXPECT_EQ(e.Message(), message);
                }
            } else if (want == "C") {
                // A "C" cell checks only the exception type, not its text.
                EXPECT_THROW(kGetters[g].read(key), platform::EConvertError);
            } else {
                EXPECT_EQ(kGetters[g].read(key), want);
            }
        }
    }
}

// Halves go to the even neighbour from both a float and a currency source: 2.5 gives 2, 3.5 gives
// 4, -2.5 gives -2 and 0.5 gives 0, while 2.4999 and 2.5001 land on either side of the tie.
TEST(KeyValueConversion, RoundingTakesHalvesToEven) {
    struct Case {
        double value;
        std::int32_t viaFloat;
        std::int32_t viaCurrency;
    } cases[] = {{2.5, 2, 2}, {3.5, 4, 4},    {-2.5, -2, -2}, {-3.5, -4, -4},
                 {0.5, 0, 0}, {2.4999, 2, 2}, {2.5001, 3, 3}};
    TrsKeyWrapper key;
    TrsKeyItem item;
    // Points the wrapper at a standalone item, so these tests need no storage.
    key.View(&item);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        key.SetAsFloat(c.value);
        EXPECT_EQ(key.GetAsInteger(), c.viaFloat);
        EXPECT_EQ(key.GetAsInt64(), c.viaFloat);
        // Currency holds the value times 10000, so 2.5 becomes 25000 and must round like the
        // float. llround removes tiny binary error in products such as 2.4999 * 10000 before the
        // integer cast.
        key.SetAsCurrency(static_cast<std::int64_t>(std::llround(c.value * 10000)));
        EXPECT_EQ(key.GetAsInteger(), c.viaCurrency);
        EXPECT_EQ(key.GetAsInt64(), c.viaCurrency);
    }
    key.SetAsFloat(1.5); // a float read as currency keeps its amount
    // 1.5 times 10000 gives the raw currency amount 15000.
    EXPECT_EQ(key.GetAsCurrency(), 15000);
}

TEST(KeyValueConversion, VariantsInAndOut) {
    TrsKeyWrapper key;
    TrsKeyItem item;
    key.View(&item);
    // An empty variant leaves the key ktNone, which reads as 0, "" and false, the same as the none
    // row of the matrix.
    key.SetAsVariant(TVariant{});
    EXPECT_EQ(key.GetKeyType(), ktNone);
    EXPECT_EQ(key.GetAsInteger(), 0);
    EXPECT_EQ(key.GetAsString(), "");
    EXPECT_FALSE(key.GetAsBoolean());

    struct Case {
        TVariant in;
        std::uint16_t type;
        TVariant out;
    } cases[] = {
        {TVariant::Of(TVarType::varSmallint, -3), ktInteger, TVariant::Of(TVarType::varInteger, -3)},
        {TVariant::Of(TVarType::varByte, 200), ktInteger, TVariant::Of(TVarType::varInteger, 200)},
        {TVariant::OfFloat(TVarType::varSingle, 0.5), ktFloat, TVariant::OfFloat(TVarType::varDouble, 0.5)},
        {TVariant::Of(TVarType::varCurrency, 12345), ktCurrency, TVariant::Of(TVarType::varCurrency, 12345)},
        {TVariant::OfFloat(TVarType::varDate, 2.75), ktDateTime, TVariant::OfFloat(TVarType::varDate, 2.75)},
        {TVariant::OfString("abc"), ktString, TVariant::OfString("abc")},
        {TVariant::Of(TVarType::varBoolean, 1), ktBoolean, TVariant::Of(TVarType::varBoolean, 1)},
        {TVariant::Of(TVarType::varInt64, 1LL << 40), ktInt64, TVariant::Of(TVarType::varInt64, 1LL << 40)},
    };
    // Narrow variant types come back widened: varSmallint and varByte return as varInteger, and
    // varSingle as varDouble. Currency, date, string, boolean and Int64 keep their variant type.
    for (const Case& c : cases) {
        key.SetAsVariant(c.in);
        EXPECT_EQ(key.GetKeyType(), c.type);
        EXPECT_EQ(key.GetAsVariant(), c.out);
    }
    key.SetAsPoint({1, 2});
    // A point has no variant form, so reading one gives an empty variant instead of throwing.
    EXPECT_TRUE(key.GetAsVariant().IsEmpty());
}

TEST(KeyValueConversion, ArraysRoundTripAndBadElementsKeepTheOldValue) {
    TrsStorage storage;
    std::vector<TVariant> array = {
        TVariant::Of(TVarType::varSmallint, -2),      TVariant::Of(TVarType::varInteger, 70000),
        TVariant::OfFloat(TVarType::varDouble, 0.25), TVariant::OfString("xy"),
        TVariant::Of(TVarType::varBoolean, 1),        TVariant::Of(TVarType::varByte, 255)};
    // The array mixes integer, float, string and boolean variants; ReadArray must return each
    // element with its variant type unchanged.
    storage.WriteArray("\\a\\list", array);
    std::vector<TVariant> back;
    ASSERT_TRUE(storage.ReadArray("\\a\\list", back));
    EXPECT_EQ(back, array);

    storage.WriteString("\\a\\keep", "old");
    try {
        // The write fails with the storage's array error because of the varInt64 element, and the
        // read after it shows the key still holds its earlier string.
        storage.WriteArray("\\a\\keep",
                           {TVariant::Of(TVarType::varInteger, 1), TVariant::Of(TVarType::varInt64, 2)});
        ADD_FAILURE() << "no error";
    } catch (const TrsException& e) {
        EXPECT_EQ(e.Message(),
                  "TrsStorage set key value error: Can't write value of key \"\\a\\keep\" as array type.");
    }
    EXPECT_EQ(storage.ReadString("\\a\\keep", ""), "old");

    // A buffer whose count promises more than it holds is refused.
    storage.WriteBuffer("\\a\\bad", "\xFF\xFF\xFF\x7F\x03\x00\x00\x00", 8);
    // A malformed buffer makes ReadArray throw rather than return false.
    EXPECT_THROW(storage.ReadArray("\\a\\bad", back), TrsException);
}

TEST(KeyValueConversion, EqualValueRules) {
    // Runs a setter on a temporary wrapper over a local item and returns the item's Value, so each
    // helper call yields its own TrsKeyValue.
    auto make = [](auto set) {
        TrsKeyItem item;
        TrsKeyWrapper k;
        k.View(&item);
        set(k);
        return item.Value;
    };
    auto str = [&](const char* s) { return make([&](TrsKeyWrapper& k) { k.SetAsString(s); }); };
    auto buf = [&](const char* s, int n) { return make([&](TrsKeyWrapper& k) { k.SetAsBuffer(s, n); }); };
    auto date = [&](double d) { return make([&](TrsKeyWrapper& k) { k.SetAsDateTime(d); }); };
    EXPECT_TRUE(EqualKeyValues(str("a"), str("a")));
    EXPECT_FALSE(EqualKeyValues(str("a"), str("A")));
    // Buffers of different lengths differ even when one is a prefix of the other, and a string
    // never equals a buffer holding the same bytes.
    EXPECT_FALSE(EqualKeyValues(buf("ab", 2), buf("abc", 3)));
    EXPECT_FALSE(EqualKeyValues(str("ab"), buf("ab", 2)));
    // With one day as 1.0 and 86400000 milliseconds per day, date-times half a millisecond apart
    // compare equal and two milliseconds apart do not.
    EXPECT_TRUE(EqualKeyValues(date(1.0), date(1.0 + 0.5 / 86400000)));
    EXPECT_FALSE(EqualKeyValues(date(1.0), date(1.0 + 2.0 / 86400000)));
    TrsKeyValue t1 = make([](TrsKeyWrapper& k) { k.SetAsBoolean(true); });
    TrsKeyValue t2 = t1;
    // A copy of a true boolean with Bits overwritten to 1 still compares equal to the original.
    t2.Bits = 1;
    EXPECT_TRUE(EqualKeyValues(t1, t2));
}

TEST(KeyValueConversion, AnObjectFromAKeyThatIsNoBufferIsAClearError) {
    TrsKeyWrapper key;
    TrsKeyItem item;
    key.View(&item);
    platform::TComponent component;
    component.SetTag(3);
    key.SetPersistentProps(component); // a key never assigned holds nothing to set
    // An unchanged Tag shows the empty key left the component alone.
    EXPECT_EQ(component.GetTag(), 3);
    key.SetAsString("Name");
    // Once the key holds a string, both ways of applying it to a component throw.
    EXPECT_THROW(key.SetPersistentProps(component), TrsException);
    EXPECT_THROW(key.SetComponentProps(component), TrsException);
    // Reading from the component replaces the string with a buffer, which the type check then
    // confirms.
    key.GetComponentProps(component);
    EXPECT_EQ(key.GetKeyType(), ktBuffer);
}

} // namespace
