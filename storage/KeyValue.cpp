/*
 * Reads and writes the value of one storage key, held as a type number, a 64-bit Bits word for
 * scalars and a Bytes string for text and binary data, converting between the stored type and the
 * type a caller asks for. TrsKeyWrapper points at a key item and its storage, and every value
 * access goes through Value(), which needs a current key. Each getter switches on the stored type
 * and either converts or reports a read error that names the key's full path. Each setter replaces
 * type, Bits and Bytes together through Store and leaves Options alone. Arrays, persistent objects
 * and components are serialized into buffer bytes, and EqualKeyValues compares two values by the
 * rules of their shared type.
 */
#include "storage/KeyValue.h"

#include "DebugLibrary/KtDebug.h"
#include "platform/core/Filer.h"
#include "platform/core/Streams.h"
#include "storage/ByteOrder.h"
#include "storage/Storage.h"
#include "storage/StorageError.h"
#include "storage/StorageText.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace storage {

using platform::EConvertError;

namespace {

// Keeps only the low 32 bits, read as signed: 0x1FFFFFFFF gives -1. Integer, boolean and point
// halves are read this way, so stray high bits are ignored.
std::int32_t Low32(std::uint64_t bits) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
}

// Copies the bit pattern with no numeric conversion; floats and date-times keep their exact bits
// in the Bits word.
double BitsToDouble(std::uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

std::uint64_t DoubleToBits(double d) {
    std::uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

// Zero-extends, so -1 becomes 0x00000000FFFFFFFF. The high half stays clear, which SetAsPoint
// needs: a sign-extended X would overwrite Y when the halves are OR-ed together.
std::uint64_t Int32Bits(std::int32_t v) {
    return static_cast<std::uint32_t>(v);
}

// A buffer key of exactly sizeof(T) bytes read as the raw value.
template <class T> bool RawBuffer(const TrsKeyValue& v, T& out) {
    // Any other size is refused, so a 3-byte or 5-byte buffer is never read as a 4-byte integer.
    if (v.Bytes.size() != sizeof(T))
        return false;
    std::memcpy(&out, v.Bytes.data(), sizeof(T));
    return true;
}

// The currency amount rounded to a whole number, halves to even.
std::int64_t RoundCurrency(std::int64_t scaled) {
    // C++ division truncates toward zero, so q and r share the sign of scaled. 35000 (3.5) gives
    // q=3, r=5000, q odd, so 4; 25000 gives 2; -35000 gives q=-3, r=-5000, so -4.
    std::int64_t q = scaled / 10000, r = scaled % 10000;
    if (r > 5000 || (r == 5000 && (q & 1)))
        ++q;
    else if (r < -5000 || (r == -5000 && (q & 1)))
        --q;
    return q;
}

bool FitsInt32(long double v) {
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

// A float rounded half to even, when the result lies in [min, max]; NaN and
// infinities never do.
bool RoundedInRange(long double value, long double min, long double max, long double& rounded) {
    rounded = platform::RoundHalfEvenFloat(value);
    return std::isfinite(rounded) && rounded >= min && rounded <= max;
}

// 2^63 itself is out of range; every double below it fits.
const long double kInt64Min = -9223372036854775808.0L;
const long double kInt64Max = 9223372036854775807.0L;

// Type words placed into read-error messages.
const char kString[] = "string", kInteger[] = "integer", kInt64[] = "Int64", kFloat[] = "float",
           kCurrency[] = "currency", kDateTime[] = "DateTime", kBoolean[] = "boolean", kPoint[] = "point",
           kPointer[] = "pointer", kArray[] = "array", kObject[] = "object";

} // namespace

// Sets only the type and the integer member; the other members keep their defaults.
TVariant TVariant::Of(TVarType type, std::int64_t value) {
    TVariant v;
    v.VType = type;
    v.Int = value;
    return v;
}

TVariant TVariant::OfFloat(TVarType type, double value) {
    TVariant v;
    v.VType = type;
    v.Float = value;
    return v;
}

TVariant TVariant::OfString(std::string text) {
    TVariant v;
    v.VType = TVarType::varString;
    v.Str = std::move(text);
    return v;
}

// Every getter and setter reaches the value through here, so each of them needs a bound key; the
// name getters below return empty values instead.
TrsKeyValue& TrsKeyWrapper::Value() const {
    if (!item_)
        rsError(TrsErrorGroup::egCommon, "No current key.");
    return item_->Value;
}

// Reports through rsError with group egGetKeyValue. The getters call it last, for any stored type
// that has no conversion.
void TrsKeyWrapper::ReadError(const char* typeWord) const {
    rsError(TrsErrorGroup::egGetKeyValue,
            "Can't read value of key \"" + GetFullName() + "\" as " + typeWord + " type.");
}

// Options is not touched, so a key keeps its options across type changes.
void TrsKeyWrapper::Store(std::uint16_t type, std::uint64_t bits, std::string bytes) {
    TrsKeyValue& v = Value();
    v.Type = type;
    v.Bits = bits;
    v.Bytes = std::move(bytes);
}

std::string TrsKeyWrapper::GetName() const {
    return item_ ? item_->Name : std::string();
}

std::string TrsKeyWrapper::GetSectionName() const {
    return item_ && storage_ ? storage_->SectionNameById(item_->SectionId) : std::string();
}

std::string TrsKeyWrapper::GetSectionFullName() const {
    return item_ && storage_ ? storage_->SectionFullNameById(item_->SectionId) : std::string();
}

int TrsKeyWrapper::GetSectionLevel() const {
    return item_ && storage_ ? storage_->SectionLevelById(item_->SectionId) : 0;
}

std::string TrsKeyWrapper::GetFullName() const {
    // For a section whose full name is "A\B" and a key "x", this gives "\A\B\x".
    return "\\" + GetSectionFullName() + "\\" + GetName();
}

std::uint16_t TrsKeyWrapper::GetKeyType() const {
    return Value().Type;
}
void TrsKeyWrapper::SetKeyType(std::uint16_t type) {
    Value().Type = type;
}
std::uint16_t TrsKeyWrapper::GetKeyOptions() const {
    return Value().Options;
}
void TrsKeyWrapper::SetKeyOptions(std::uint16_t options) {
    Value().Options = options;
}

std::string TrsKeyWrapper::GetAsString() const {
    const TrsKeyValue& v = Value();
    switch (v.Type) {
    case ktNone:
        return {};
    case ktString:
        return v.Bytes;
    case ktBuffer:
        return BinBufToHexStr(v.Bytes);
    case ktInteger:
        return std::to_string(Low32(v.Bits));
    // Finite values are printed with 15 significant digits; NaN and infinities use FloatToStr's
    // own text.
    case ktFloat: {
        double d = BitsToDouble(v.Bits);
        return std::isfinite(d) ? platform::FormatFloatGeneral(d, 15) : platform::FloatToStr(d);
    }
    case ktCurrency:
        return CurrToStr(static_cast<std::int64_t>(v.Bits));
    case ktDateTime:
        return DateTimeToStr(BitsToDouble(v.Bits));
    case ktBoolean:
        return Low32(v.Bits) ? "True" : "False";
    case ktPoint:
        // X comes from the low half and Y from the high half, so Bits 0xFFFFFFFF00000001 prints
        // "(1,-1)".
        return "(" + std::to_string(Low32(v.Bits)) + "," + std::to_string(Low32(v.Bits >> 32)) + ")";
    case ktInt64:
        return std::to_string(static_cast<std::int64_t>(v.Bits));
    case ktPointer:
        // Read as unsigned 32 bits, so 0xFFFFFFFF prints 4294967295 rather than -1.
        return std::to_string(static_cast<std::uint32_t>(v.Bits));
    }
    ReadError(kString);
}

std::int32_t TrsKeyWrapper::GetAsInteger() const {
    const TrsKeyValue& v = Value();
    switch (v.Type) {
    case ktString:
        // Errors from StrToInt are not caught here and reach the caller as they are.
        return platform::StrToInt(v.Bytes);
    case ktBuffer: {
        std::int32_t i;
        if (RawBuffer(v, i))
            return i;
        break;
    }
    // Handled here because GetAsInt64 has no date-time case; the value is rounded and must lie
    // within the 32-bit range.
    case ktDateTime: {
        long double rounded;
        if (RoundedInRange(BitsToDouble(v.Bits), INT32_MIN, INT32_MAX, rounded))
            return static_cast<std::int32_t>(rounded);
        break;
    }
    case ktBoolean:
        return Low32(v.Bits) ? 1 : 0;
    case ktNone:
    case ktInteger:
    case ktFloat:
    case ktCurrency:
    // ktNone gives 0, a float or currency is rounded by GetAsInt64, and a value outside the 32-bit
    // range falls through to the read error instead of being truncated.
    case ktInt64: {
        // The Int64 reading, when it fits 32 bits (never its low bits).
        std::int64_t wide;
        try {
            wide = GetAsInt64();
        } catch (const TrsException&) {
            break;
        }
        if (FitsInt32(wide))
            return static_cast<std::int32_t>(wide);
        break;
    }
    default:
        break;
    }
    ReadError(kInteger);
}

std::int64_t TrsKeyWrapper::GetAsInt64() const {
    const TrsKeyValue& v = Value();
    switch (v.Type) {
    case ktNone:
        return 0;
    case ktString:
        return platform::StrToInt64(v.Bytes);
    case ktBuffer: {
        std::int64_t i;
        if (RawBuffer(v, i))
            return i;
        break;
    }
    case ktInteger:
        return Low32(v.Bits);
    case ktFloat: {
        long double rounded;
        if (RoundedInRange(BitsToDouble(v.Bits), kInt64Min, kInt64Max, rounded))
            return static_cast<std::int64_t>(rounded);
        break;
    }
    case ktCurrency:
        // Rounds to a whole number, half to even, by RoundCurrency.
        return RoundCurrency(static_cast<std::int64_t>(v.Bits));
    case ktInt64:
        return static_cast<std::int64_t>(v.Bits);
    default:
        break;
    }
    ReadError(kInt64);
}

long double TrsKeyWrapper::GetAsFloat() const {
    const TrsKeyValue& v = Value();
    switch (v.Type) {
    case ktNone:
        return 0;
    case ktString:
        return RsNewStrToFloat(v.Bytes);
    case ktBuffer: {
        double d;
        if (RawBuffer(v, d))
            return d;
        break;
    }
    case ktInteger:
        return Low32(v.Bits);
    case ktFloat:
        return BitsToDouble(v.Bits);
    case ktCurrency:
        // Currency is stored scaled by 10000, so 12345 reads as 1.2345.
        return static_cast<long double>(static_cast<std::int64_t>(v.Bits)) / 10000;
    case ktInt64:
        return static_cast<long double>(static_cast<std::int64_t>(v.Bits));
    default:
        break;
    }
    ReadError(kFloat);
}

std::int64_t TrsKeyWrapper::GetAsCurrency() const {
    const TrsKeyValue& v = Value();
    switch (v.Type) {
    case ktNone:
        return 0;
    case ktString: {
        std::int64_t scaled;
        // Unlike the other getters, a bad string raises EConvertError rather than a storage read
        // error.
        if (!TryStrToCurr(v.Bytes, scaled))
            throw EConvertError("'" + v.Bytes + "' is not a valid currency value");
        return scaled;
    }
    case ktBuffer: {
        std::int64_t i;
        if (RawBuffer(v, i))
            return i;
        break;
    }
    case ktInteger:
        // 7 is scaled to 70000. A 32-bit value times 10000 always fits in 64 bits.
        return static_cast<std::int64_t>(Low32(v.Bits)) * 10000;
    case ktFloat: {
        long double scaled;
        // The float is scaled before rounding: 1.23456 becomes 12345.6, then 12346.
        if (RoundedInRange(static_cast<long double>(BitsToDouble(v.Bits)) * 10000, kInt64Min, kInt64Max,
                           scaled))
            return static_cast<std::int64_t>(scaled);
        break;
    }
    case ktCurrency:
        return static_cast<std::int64_t>(v.Bits);
    case ktInt64: {
        auto i = static_cast<std::int64_t>(v.Bits);
        // The bound is INT64_MAX / 10000, which is 922337203685477; any larger magnitude would
        // overflow the multiplication, so it is refused instead.
        if (i >= INT64_MIN / 10000 && i <= INT64_MAX / 10000)
            return i * 10000;
        break;
    }
    default:
        break;
    }
    ReadError(kCurrency);
}

double TrsKeyWrapper::GetAsDateTime() const {
    const TrsKeyValue& v = Value();
    switch (v.Type) {
    case ktNone:
        return 0;
    case ktString: {
        double d;
        if (!TryStrToDateTime(v.Bytes, d))
            throw EConvertError("'" + v.Bytes + "' is not a valid date and time");
        return d;
    }
    case ktBuffer: {
        double d;
        if (RawBuffer(v, d))
            return d;
        break;
    }
    // A whole number is taken as the date-time value itself. Currency is not accepted.
    case ktInteger:
        return Low32(v.Bits);
    case ktFloat:
    case ktDateTime:
        return BitsToDouble(v.Bits);
    case ktInt64:
        return static_cast<double>(static_cast<std::int64_t>(v.Bits));
    default:
        break;
    }
    ReadError(kDateTime);
}

bool TrsKeyWrapper::GetAsBoolean() const {
    const TrsKeyValue& v = Value();
    switch (v.Type) {
    case ktNone:
        return false;
    case ktString:
        // The match ignores case, so "TRUE" reads as true; any other text falls to the read error.
        if (platform::SameText(v.Bytes, "True"))
            return true;
        if (platform::SameText(v.Bytes, "False"))
            return false;
        break;
    case ktInteger:
    case ktBoolean:
        return Low32(v.Bits) != 0;
    case ktFloat:
        return BitsToDouble(v.Bits) != 0;
    case ktCurrency:
    case ktInt64:
        // All 64 bits are tested here, while integer and boolean keys test only their low 32.
        return v.Bits != 0;
    default:
        break;
    }
    ReadError(kBoolean);
}

TrsPoint TrsKeyWrapper::GetAsPoint() const {
    const TrsKeyValue& v = Value();
    if (v.Type == ktNone)
        return {};
    if (v.Type == ktPoint)
        return {Low32(v.Bits), Low32(v.Bits >> 32)};
    ReadError(kPoint);
}

// Only the low 32 bits of an integer or pointer key are returned.
std::uint32_t TrsKeyWrapper::GetAsPointer() const {
    // A string's address means nothing outside this process: string and buffer
    // keys are not pointers here.
    const TrsKeyValue& v = Value();
    if (v.Type == ktInteger || v.Type == ktPointer)
        return static_cast<std::uint32_t>(v.Bits);
    ReadError(kPointer);
}

TVariant TrsKeyWrapper::GetAsVariant() const {
    const TrsKeyValue& v = Value();
    switch (v.Type) {
    case ktString:
    case ktBuffer:
        return TVariant::OfString(v.Bytes);
    case ktInteger:
        return TVariant::Of(TVarType::varInteger, Low32(v.Bits));
    case ktPointer:
        // Reinterpreted as signed, so pointer 0xFFFFFFFF becomes the integer -1.
        return TVariant::Of(TVarType::varInteger,
                            static_cast<std::int32_t>(static_cast<std::uint32_t>(v.Bits)));
    case ktFloat:
        return TVariant::OfFloat(TVarType::varDouble, BitsToDouble(v.Bits));
    case ktCurrency:
        return TVariant::Of(TVarType::varCurrency, static_cast<std::int64_t>(v.Bits));
    case ktDateTime:
        return TVariant::OfFloat(TVarType::varDate, BitsToDouble(v.Bits));
    case ktBoolean:
        return TVariant::Of(TVarType::varBoolean, Low32(v.Bits) ? 1 : 0);
    case ktInt64:
        return TVariant::Of(TVarType::varInt64, static_cast<std::int64_t>(v.Bits));
    // ktNone, ktPoint and unknown types all give a default-constructed TVariant.
    default:
        return {};
    }
}

// A size of zero or less asks for the length only. Otherwise at most size bytes are copied, with
// no terminator added. Keys that are neither string nor buffer give 0.
int TrsKeyWrapper::GetAsBuffer(void* buffer, int size) const {
    const TrsKeyValue& v = Value();
    if (v.Type != ktString && v.Type != ktBuffer)
        return 0;
    int length = static_cast<int>(v.Bytes.size());
    if (size <= 0)
        return length;
    int count = std::min(size, length);
    std::memcpy(buffer, v.Bytes.data(), static_cast<size_t>(count));
    return count;
}

std::int64_t TrsKeyWrapper::GetAsStream(platform::TStream& stream) const {
    const TrsKeyValue& v = Value();
    if (v.Type != ktString && v.Type != ktBuffer)
        return 0;
    // All bytes go through WriteBuffer; the return value is the byte count.
    stream.WriteBuffer(v.Bytes.data(), static_cast<std::int64_t>(v.Bytes.size()));
    return static_cast<std::int64_t>(v.Bytes.size());
}

std::vector<TVariant> TrsKeyWrapper::GetAsArray() const {
    const TrsKeyValue& v = Value();
    if (v.Type != ktBuffer)
        ReadError(kArray);
    // The layout is a 32-bit count, then for each element a 32-bit type code and its payload, in
    // the byte order SetAsArray writes.
    TByteReader in(v.Bytes);
    std::int32_t count;
    // Each element takes at least five bytes, so the count cannot ask for more.
    if (!in.Get(count) || count < 0 || static_cast<std::size_t>(count) > in.Left() / 5)
        ReadError(kArray);
    std::vector<TVariant> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t code;
        if (!in.Get(code))
            ReadError(kArray);
        auto type = static_cast<TVarType>(code);
        bool ok = true;
        switch (type) {
        case TVarType::varSmallint: {
            std::int16_t x = 0;
            ok = in.Get(x);
            out.push_back(TVariant::Of(type, x));
            break;
        }
        case TVarType::varInteger: {
            std::int32_t x = 0;
            ok = in.Get(x);
            out.push_back(TVariant::Of(type, x));
            break;
        }
        case TVarType::varSingle: {
            float x = 0;
            ok = in.Get(x);
            out.push_back(TVariant::OfFloat(type, x));
            break;
        }
        case TVarType::varDouble:
        case TVarType::varDate: {
            double x = 0;
            ok = in.Get(x);
            out.push_back(TVariant::OfFloat(type, x));
            break;
        }
        case TVarType::varCurrency: {
            std::int64_t x = 0;
            ok = in.Get(x);
            out.push_back(TVariant::Of(type, x));
            break;
        }
        case TVarType::varOleStr:
        case TVarType::varString: {
            std::uint32_t length;
            std::string text;
            // The length is checked by GetBytes against the bytes left; a short read clears ok.
            ok = in.Get(length) && in.GetBytes(length, text);
            TVariant s = TVariant::OfString(std::move(text));
            s.VType = type;
            out.push_back(std::move(s));
            break;
        }
        case TVarType::varBoolean:
        case TVarType::varByte: {
            std::uint8_t x = 0;
            ok = in.Get(x);
            // Booleans are normalized to 0 or 1, and bytes keep their value from 0 to 255.
            out.push_back(TVariant::Of(type, type == TVarType::varBoolean ? (x != 0) : x));
            break;
        }
        default:
            ok = false;
        }
        // The element is pushed before this check, but a failure raises, so the partial vector is
        // never returned.
        if (!ok)
            ReadError(kArray);
    }
    return out;
}

void TrsKeyWrapper::SetAsString(const std::string& value) {
    Store(ktString, 0, value);
}
void TrsKeyWrapper::SetAsInteger(std::int32_t value) {
    Store(ktInteger, Int32Bits(value));
}
void TrsKeyWrapper::SetAsInt64(std::int64_t value) {
    Store(ktInt64, static_cast<std::uint64_t>(value));
}
void TrsKeyWrapper::SetAsFloat(long double value) {
    Store(ktFloat, DoubleToBits(static_cast<double>(value)));
}
void TrsKeyWrapper::SetAsCurrency(std::int64_t scaled) {
    Store(ktCurrency, static_cast<std::uint64_t>(scaled));
}
void TrsKeyWrapper::SetAsDateTime(double value) {
    Store(ktDateTime, DoubleToBits(value));
}
void TrsKeyWrapper::SetAsBoolean(bool value) {
    // True sets all low 32 bits. Readers test for non-zero, so they also accept a 1 written by
    // other code.
    Store(ktBoolean, value ? 0xFFFFFFFFu : 0);
}
void TrsKeyWrapper::SetAsPoint(TrsPoint value) {
    // X goes to the low half and Y to the high half: X=1, Y=-1 packs to 0xFFFFFFFF00000001.
    Store(ktPoint, Int32Bits(value.X) | static_cast<std::uint64_t>(Int32Bits(value.Y)) << 32);
}
void TrsKeyWrapper::SetAsPointer(std::uint32_t value) {
    Store(ktPointer, value);
}

void TrsKeyWrapper::SetAsVariant(const TVariant& value) {
    switch (value.VType) {
    case TVarType::varEmpty:
    case TVarType::varNull:
        // Bits are zeroed and Bytes take Store's default.
        return Store(ktNone, 0);
    case TVarType::varSmallint:
    case TVarType::varInteger:
    case TVarType::varByte:
        // Smallint and byte widen into an ordinary integer key, so their original variant type is
        // not kept.
        return SetAsInteger(static_cast<std::int32_t>(value.Int));
    case TVarType::varSingle:
    case TVarType::varDouble:
        return SetAsFloat(value.Float);
    case TVarType::varCurrency:
        return SetAsCurrency(value.Int);
    case TVarType::varDate:
        return SetAsDateTime(value.Float);
    case TVarType::varOleStr:
    case TVarType::varString:
        return SetAsString(value.Str);
    case TVarType::varBoolean:
        return SetAsBoolean(value.Int != 0);
    case TVarType::varInt64:
        return SetAsInt64(value.Int);
    }
    // A kind no key can hold: the value goes, the type number stays.
    Store(Value().Type, 0);
}

void TrsKeyWrapper::SetAsBuffer(const void* buffer, int size) {
    // A size of zero or less stores an empty buffer without reading the pointer.
    Store(ktBuffer, 0,
          size > 0 ? std::string(static_cast<const char*>(buffer), static_cast<size_t>(size)) : "");
}

void TrsKeyWrapper::SetAsStream(platform::TStream& stream) {
    // Rewinds first, so the whole stream is stored whatever its position was.
    stream.SetPosition(0);
    Store(ktBuffer, 0, stream.ReadAll());
}

// Writes the layout GetAsArray reads.
void TrsKeyWrapper::SetAsArray(const std::vector<TVariant>& elements) {
    std::string out;
    AppendLE(out, static_cast<std::int32_t>(elements.size()));
    for (const TVariant& e : elements) {
        AppendLE(out, static_cast<std::uint32_t>(e.VType));
        switch (e.VType) {
        case TVarType::varSmallint:
            AppendLE(out, static_cast<std::int16_t>(e.Int));
            break;
        case TVarType::varInteger:
            AppendLE(out, static_cast<std::int32_t>(e.Int));
            break;
        case TVarType::varSingle:
            AppendLE(out, static_cast<float>(e.Float));
            break;
        case TVarType::varDouble:
        case TVarType::varDate:
            AppendLE(out, e.Float);
            break;
        case TVarType::varCurrency:
            AppendLE(out, e.Int);
            break;
        case TVarType::varOleStr:
        case TVarType::varString:
            AppendLE(out, static_cast<std::uint32_t>(e.Str.size()));
            out += e.Str;
            break;
        case TVarType::varBoolean:
        case TVarType::varByte:
            // Booleans are stored as 1 or 0; a byte keeps only its low 8 bits.
            AppendLE(out, static_cast<std::uint8_t>(e.VType == TVarType::varBoolean ? e.Int != 0 : e.Int));
            break;
        default:
            // Raised before Store, so on an unsupported element the key keeps its old value.
            rsError(TrsErrorGroup::egSetKeyValue,
                    "Can't write value of key \"" + GetFullName() + "\" as " + kArray + " type.");
        }
    }
    Store(ktBuffer, 0, std::move(out));
}

// Lookup order: the explicit root if set, then the storage's owner, then the object's owner, or
// the object itself when it is a component without an owner. An object that is not a component and
// has none of these gets nullptr.
platform::TComponent* TrsKeyWrapper::LookupRoot(const platform::TObject& object) const {
    if (lookupRoot_)
        return lookupRoot_;
    if (storage_ && storage_->GetOwner())
        return storage_->GetOwner();
    if (auto* component = dynamic_cast<const platform::TComponent*>(&object))
        return component->GetOwner() ? component->GetOwner() : const_cast<platform::TComponent*>(component);
    return nullptr;
}

// Everything is written to a memory stream first, so a stream error leaves the key unchanged. That
// error is turned into an egSetKeyValue storage error.
template <class Write> void TrsKeyWrapper::StoreObject(Write write) {
    platform::TMemoryStream stream;
    try {
        write(stream);
    } catch (const platform::EStreamError& e) {
        rsError(TrsErrorGroup::egSetKeyValue,
                "Can't write value of key \"" + GetFullName() + "\" as object type. " + e.what());
    }
    Store(ktBuffer, 0, stream.Bytes());
}

// Reads back bytes written by StoreObject into an existing object; a stream error becomes an
// egGetKeyValue storage error.
template <class Read> void TrsKeyWrapper::RestoreObject(const platform::TObject& object, Read read) {
    const TrsKeyValue& v = Value();
    if (v.Type != ktBuffer && v.Type != ktNone)
        ReadError(kObject);
    if (v.Bytes.empty()) // a key never assigned, or an empty buffer: nothing to set
        return;
    platform::TMemoryStream stream(v.Bytes);
    platform::TReader reader(stream, LookupRoot(object));
    // A property the object lacks or a value that does not fit costs only itself.
    reader.OnSkip = [this](const std::string& message) {
        if (KtDebug::IsEnabled())
            debugout() << "Key " << GetFullName() << ": " << message;
    };
    try {
        read(reader);
    } catch (const platform::EStreamError& e) {
        rsError(TrsErrorGroup::egGetKeyValue,
                "Can't read value of key \"" + GetFullName() + "\" as object type. " + e.what());
    }
}

// The object's properties go into the key; the setter of the same name fills the object from the
// key.
void TrsKeyWrapper::GetPersistentProps(platform::TPersistent& object) {
    StoreObject([&](platform::TStream& stream) {
        platform::TWriter(stream, LookupRoot(object)).WritePersistent(object);
    });
}

void TrsKeyWrapper::SetPersistentProps(platform::TPersistent& object) {
    RestoreObject(object, [&](platform::TReader& reader) { reader.ReadPersistent(object); });
}

void TrsKeyWrapper::GetComponentProps(platform::TComponent& component) {
    StoreObject([&](platform::TStream& stream) {
        platform::TWriter(stream, LookupRoot(component)).WriteComponent(component);
    });
}

void TrsKeyWrapper::SetComponentProps(platform::TComponent& component) {
    RestoreObject(component, [&](platform::TReader& reader) { reader.ReadComponent(component); });
}

// Copies the whole value, Options included, unlike the setters.
void TrsKeyWrapper::AssignValue(const TrsKeyValue& value) {
    Value() = value;
}
void TrsKeyWrapper::AssignValueTo(TrsKeyValue& value) const {
    value = Value();
}
bool TrsKeyWrapper::EqualValue(const TrsKeyValue& value) const {
    return EqualKeyValues(Value(), value);
}
// Keeps the type and options, and zeroes Bits and resets Bytes.
void TrsKeyWrapper::Clear() {
    Store(Value().Type, 0);
}

bool EqualKeyValues(const TrsKeyValue& a, const TrsKeyValue& b) {
    if (a.Type != b.Type)
        return false;
    switch (a.Type) {
    case ktNone:
        return true;
    case ktString:
    case ktBuffer:
        return a.Bytes == b.Bytes;
    case ktInteger:
    case ktPointer:
        // Only the low 32 bits count, matching how these types are read.
        return Low32(a.Bits) == Low32(b.Bits);
    case ktFloat:
        // Compared as doubles: NaN never equals itself, and 0 equals -0.
        return BitsToDouble(a.Bits) == BitsToDouble(b.Bits);
    case ktCurrency:
    case ktPoint:
    case ktInt64:
        return a.Bits == b.Bits;
    case ktDateTime:
        // Equal when less than 1/86400000 apart, which is one millisecond when the value counts
        // days.
        return std::fabs(BitsToDouble(a.Bits) - BitsToDouble(b.Bits)) < 1.0 / 86400000;
    case ktBoolean:
        return (Low32(a.Bits) != 0) == (Low32(b.Bits) != 0);
    default:
        // Unknown types must match in both Bits and Bytes.
        return a.Bits == b.Bits && a.Bytes == b.Bytes;
    }
}

} // namespace storage
