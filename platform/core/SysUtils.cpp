/*
 * Converts between numbers and text and offers ASCII-only string helpers. Floats are formatted and
 * parsed in the C locale whatever the process locale is, so the decimal separator is always '.'.
 * Rounding and truncation throw EConvertError when the result does not fit a 64-bit or 32-bit
 * integer. Integer text may be decimal or hex with a '$' or '0x' prefix. Each Try function returns
 * nullopt on bad input, while the matching Str function throws EConvertError instead.
 */
#include "platform/core/SysUtils.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <malloc.h>

namespace platform {

namespace {

// A C locale object for the few routines that only come with a locale argument.
locale_t CLocale() {
    // Created once on first use and kept for the life of the process.
    static locale_t loc = newlocale(LC_ALL_MASK, "C", nullptr);
    return loc;
}

// 2^63 as a long double: the first value that no longer fits an int64.
constexpr long double kTwoPow63 = 9223372036854775808.0L;

// Formats in the C locale whatever the process locale is (glibc has no snprintf_l).
class CLocaleScope {
public:
    // uselocale affects only the calling thread, and the destructor puts back that thread's
    // previous locale.
    CLocaleScope() : old_(uselocale(CLocale())) {}
    ~CLocaleScope() { uselocale(old_); }

private:
    locale_t old_;
};

std::int64_t CheckedToInt64(long double whole, long double original) {
    // The accepted range is from -2^63 inclusive up to 2^63 exclusive, and NaN is rejected; the
    // message shows the caller's original value, not the rounded one.
    if (std::isnan(whole) || whole >= kTwoPow63 || whole < -kTwoPow63)
        throw EConvertError("Invalid floating point operation: " + FloatToStr(original) +
                            " does not fit an integer");
    return static_cast<std::int64_t>(whole);
}

std::int32_t Narrow32(std::int64_t value, long double original) {
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
        throw EConvertError("Invalid floating point operation: " + FloatToStr(original) +
                            " does not fit a 32-bit integer");
    return static_cast<std::int32_t>(value);
}

// Treats every byte up to space, control characters included, as blank; all-blank text becomes
// empty.
std::string_view TrimView(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return text.substr(b, e - b);
}

} // namespace

long double RoundHalfEvenFloat(long double value) {
    if (!std::isfinite(value))
        return value;
    long double floor = std::floor(value);
    long double diff = value - floor;
    if (diff > 0.5L)
        return floor + 1;
    if (diff < 0.5L)
        return floor;
    // Ties go to the even neighbour: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3 with fmod -1,
    // so it gives -2.
    return std::fmod(floor, 2.0L) == 0 ? floor : floor + 1;
}

std::int64_t Round(long double value) {
    // Infinities pass through RoundHalfEvenFloat unchanged and fail the range check.
    return CheckedToInt64(RoundHalfEvenFloat(value), value);
}

std::int64_t Trunc(long double value) {
    // Non-finite input is turned into NaN so that the check throws, with the original value in the
    // message.
    if (!std::isfinite(value))
        return CheckedToInt64(std::numeric_limits<long double>::quiet_NaN(), value);
    return CheckedToInt64(std::trunc(value), value);
}

std::int32_t Round32(long double value) {
    return Narrow32(Round(value), value);
}
std::int32_t Trunc32(long double value) {
    return Narrow32(Trunc(value), value);
}

std::string FloatToStr(long double value) {
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    // Shortest of 15..21 significant digits that reads back exactly.
    char buf[64];
    CLocaleScope c;
    // Stops at the first precision that reads back exactly; 0.1L already does so at 15 digits and
    // prints "0.1", and when none does, the 21-digit form remains.
    for (int digits = 15; digits <= 21; ++digits) {
        snprintf(buf, sizeof buf, "%.*Lg", digits, value);
        if (auto back = TryStrToFloat(buf); back && *back == value)
            break;
    }
    return buf;
}

std::string FloatToStr(double value) {
    if (!std::isfinite(value))
        return FloatToStr(static_cast<long double>(value));
    char buf[64];
    // to_chars without a precision gives the shortest text that reads back to the same double; NAN
    // and INF spelling comes from the long double overload.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

std::string FormatFloatFixed(long double value, int decimals) {
    char buf[512];
    CLocaleScope c;
    // Negative decimals count as zero; a value such as 1e400L needs more than 512 characters, so
    // the second pass sizes the buffer from n, which excludes the terminator.
    int n = snprintf(buf, sizeof buf, "%.*Lf", decimals < 0 ? 0 : decimals, value);
    if (n < 0)
        return {};
    if (static_cast<size_t>(n) < sizeof buf)
        return std::string(buf, n);
    std::string big(static_cast<size_t>(n) + 1, '\0');
    snprintf(big.data(), big.size(), "%.*Lf", decimals < 0 ? 0 : decimals, value);
    big.resize(n);
    return big;
}

std::string FormatFloatGeneral(long double value, int significant) {
    char buf[128];
    CLocaleScope c;
    snprintf(buf, sizeof buf, "%.*Lg", significant, value);
    return buf;
}

std::optional<long double> TryStrToFloat(std::string_view text) {
    std::string s(TrimView(text));
    if (s.empty())
        return std::nullopt;
    char* end = nullptr;
    errno = 0;
    long double v = strtold_l(s.c_str(), &end, CLocale());
    // The whole trimmed text must be consumed; strtold_l also accepts forms such as "inf", "nan"
    // and hex floats.
    if (end != s.c_str() + s.size())
        return std::nullopt;
    return v;
}

std::optional<std::int64_t> TryStrToInt64(std::string_view text) {
    std::string_view s = TrimView(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    // Parsing as unsigned rejects a second sign, so "--5" and "+-5" fail.
    auto res = std::from_chars(s.data(), s.data() + s.size(), magnitude, base);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size())
        return std::nullopt;
    constexpr std::uint64_t kMaxPositive =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (magnitude > kMaxPositive + 1)
            return std::nullopt;
        // Negatives allow a magnitude up to 2^63; the unsigned negation wraps, so
        // "-$8000000000000000" gives the int64 minimum.
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > kMaxPositive)
        return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int32_t> TryStrToInt(std::string_view text) {
    auto v = TryStrToInt64(text);
    if (!v || *v < std::numeric_limits<std::int32_t>::min() || *v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(*v);
}

long double StrToFloat(std::string_view text) {
    if (auto v = TryStrToFloat(text))
        return *v;
    throw EConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

std::int64_t StrToInt64(std::string_view text) {
    if (auto v = TryStrToInt64(text))
        return *v;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::int32_t StrToInt(std::string_view text) {
    if (auto v = TryStrToInt(text))
        return *v;
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
}

std::string IntToStr(std::int64_t value) {
    return std::to_string(value);
}

// Only ASCII letters change; bytes from 0x80 up stay as they are.
std::string UpperCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string LowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Letters are folded to upper case before bytes are compared, so '_' (0x5F) sorts after 'Z'
// (0x5A); when one string is a prefix of the other, the shorter sorts first.
int CompareText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'a' && ca <= 'z')
            ca = static_cast<unsigned char>(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z')
            cb = static_cast<unsigned char>(cb - 'a' + 'A');
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool SameText(std::string_view a, std::string_view b) {
    // Checking the sizes first skips the byte loop for strings of different lengths.
    return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string Trim(std::string_view text) {
    return std::string(TrimView(text));
}

std::string TrimLeft(std::string_view text) {
    size_t b = 0;
    while (b < text.size() && static_cast<unsigned char>(text[b]) <= ' ')
        ++b;
    return std::string(text.substr(b));
}

std::string TrimRight(std::string_view text) {
    size_t e = text.size();
    while (e > 0 && static_cast<unsigned char>(text[e - 1]) <= ' ')
        --e;
    return std::string(text.substr(0, e));
}

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
    // On glibc, malloc_trim hands free heap memory back to the system; other C libraries compile
    // this to nothing.
    malloc_trim(0);
#endif
}

} // namespace platform
