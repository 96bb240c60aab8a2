/*
 * Converts settings values between their binary form and the text a storage writes: floats,
 * currency, serial dates, hex dumps of binary data and escaped strings, mostly over 8-bit text,
 * with a few helpers for 16-bit text. Writers come paired with readers: FloatToIniText with
 * TryIniTextToFloat, CurrToStr with TryStrToCurr, EncodeText with DecodeText, DateTimeToStr with
 * TryStrToDateTime, and RSLDateTimeToXMLStr with RSLXMLStrToDateTime. Serial dates keep days from
 * 30 December 1899 in the whole part and the time of day in the fraction, and they go through a
 * proleptic Gregorian day count. Digits and letters are recognised only in ASCII, whatever the
 * character width. No state is shared beyond constants.
 */
#include "storage/StorageText.h"

#include "platform/core/SysUtils.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace storage {

using platform::EConvertError;

namespace {

// Over 8-bit and 16-bit characters alike: only ASCII counts.
template <class C> bool IsDigit(C c) {
    return c >= '0' && c <= '9';
}

// Gives the value of one hex digit in either case, or -1 for any other character, which callers
// use to reject or to default the digit.
template <class C> int HexNibble(C c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

const char kHexDigits[] = "0123456789ABCDEF";

// Writes the high nibble first, in upper case: 0x3C gives "3C".
void AppendHexByte(std::string& out, unsigned char b) {
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 15];
}

// Digits compared as numbers of the same length.
bool DigitsAtMost(std::string_view digits, std::string_view limit) {
    // A plain lexicographic compare matches numeric order only because callers pass strings of
    // equal length, so "2147483648" sorts above "2147483647".
    return digits.compare(limit) <= 0;
}

// Days from 1 January 1970 of a proleptic Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are shifted to begin in March, so the leap day falls last and January and February
    // count as the closing months of the year before.
    y -= m <= 2;
    // An era is 400 years, or 146097 days, and subtracting 399 first makes the division round down
    // for negative years.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // (153*m'+2)/5 gives the days before month m' with March as 0: for April, m'=1, it gives 31.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is 1 January 1970 on this March-based count, so subtracting it makes that date day 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Inverts DaysFromCivil with the same March-based years and 400-year eras.
void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The leap-day corrections are removed before dividing by 365, so the last day of a leap year
    // still lands in the right year of the era.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the previous March-based year, so they add one back.
    year = static_cast<int>(y + (month <= 2));
}

// Day 0 of the serial date: dates count days from 30 December 1899.
const long long kSerialDateEpoch = DaysFromCivil(1899, 12, 30);
const double kMinDate = -693593; // 1 January 1
const double kMaxDate = 2958465; // 31 December 9999
const long long kMsPerDay = 86400000;

// Month must be 1..12 because it indexes the table. Leap years follow the Gregorian rule, so
// February 1900 has 28 days and February 2000 has 29.
int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// A run of decimal digits as a number below 32768; false otherwise.
bool ParseSmall(std::string_view text, int& value) {
    // Five characters at most, so the value cannot overflow int before the 32768 bound is checked.
    if (text.empty() || text.size() > 5)
        return false;
    value = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        value = value * 10 + (c - '0');
    }
    return value < 32768;
}

std::string Pad(int value, int width) {
    char buf[16];
    // The precision pads with leading zeros to width digits: Pad(42, 4) gives "0042".
    std::snprintf(buf, sizeof buf, "%.*d", width, value);
    return buf;
}

} // namespace

// An empty text stays empty rather than becoming a pair of quotes.
std::string RSLQuoteStr(std::string_view text) {
    if (text.empty())
        return {};
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    out += text;
    out += '"';
    return out;
}

namespace {

// Returns 0 for no plain number, 1 for an integer that fits 32 bits, 2 for a number with one '.',
// and 3 for an integer that fits 64 bits but not 32. A sign is allowed only first, so
// "-2147483648" gives 1 and "2147483648" gives 3.
template <class C> int IsDigitValueOf(std::basic_string_view<C> text) {
    bool negative = false;
    bool separator = false;
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        C c = text[i];
        if (IsDigit(c))
            digits += static_cast<char>(c);
        else if (i == 0 && (c == '+' || c == '-'))
            negative = c == '-';
        else if (c == '.' && !separator)
            separator = true;
        else
            return 0;
    }
    // A lone sign or point, such as "-" or ".", is not a number.
    if (digits.empty())
        return 0;
    // Any point makes the text a decimal whatever its digit count, so "1." gives 2.
    if (separator)
        return 2;
    if (digits.size() <= 9)
        return 1;
    if (digits.size() == 10)
        return DigitsAtMost(digits, negative ? "2147483648" : "2147483647") ? 1 : 3;
    if (digits.size() <= 18)
        return 3;
    if (digits.size() == 19)
        return DigitsAtMost(digits, negative ? "9223372036854775808" : "9223372036854775807") ? 3 : 0;
    return 0;
}

// Turns hex pairs into bytes, skipping CR, LF, blanks, commas and backslashes between pairs. A
// separator cannot split a pair, so "A,B" fails, and so does an odd digit at the end. On failure
// out keeps the bytes read so far.
template <class C> bool TryHexToBytes(std::basic_string_view<C> text, std::string& out) {
    out.clear();
    size_t i = 0;
    while (i < text.size()) {
        C c = text[i];
        if (c == '\r' || c == '\n' || c == ' ' || c == ',' || c == '\\') {
            ++i;
            continue;
        }
        int high = HexNibble(c);
        int low = i + 1 < text.size() ? HexNibble(text[i + 1]) : -1;
        if (high < 0 || low < 0)
            return false;
        out += static_cast<char>(high << 4 | low);
        i += 2;
    }
    return true;
}

} // namespace

int IsDigitValue(std::string_view text) {
    return IsDigitValueOf(text);
}

long double RsNewStrToFloat(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c == ',')
            c = '.';
    return platform::StrToFloat(s);
}

// Infinities and NaN have no fixed form, so they are written as quoted FloatToStr text.
std::string FloatToIniText(double value) {
    if (!std::isfinite(value))
        return RSLQuoteStr(platform::FloatToStr(value));
    // Fixed notation with the shortest digits that read back exactly.
    char buf[1100];
    // Without a precision, to_chars gives the shortest digits that read back exactly. Fixed
    // notation spells out the whole magnitude, over 300 digits for the largest doubles, hence the
    // large buffer.
    auto [end, error] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    std::string text(buf, error == std::errc() ? end : buf);
    // A whole number still gets ".0" so that it reads as a float: 3 gives "3.0".
    if (text.find('.') == std::string::npos)
        text += ".0";
    return text;
}

// Reads fixed notation only, with no exponent, a comma taken as the point and a leading '+'
// allowed. The whole text must be consumed and the result must be finite.
bool TryIniTextToFloat(std::string_view text, double& value) {
    std::string s(text);
    for (char& c : s)
        if (c == ',')
            c = '.';
    const char* begin = s.data();
    const char* end = s.data() + s.size();
    // from_chars does not accept '+', so the sign is skipped here.
    if (begin != end && *begin == '+')
        ++begin;
    auto [stop, error] = std::from_chars(begin, end, value, std::chars_format::fixed);
    return error == std::errc() && stop == end && std::isfinite(value);
}

// compact gives bare pairs such as "0A1B". Otherwise pairs are comma-separated and, when lineBreak
// is not empty, wrapped to keep lines near 77 columns, with startColumn marking where the first
// pair starts.
std::string BinBufToHexStr(std::string_view bytes, bool compact, int startColumn,
                           std::string_view lineBreak) {
    std::string out;
    if (compact) {
        out.reserve(bytes.size() * 2);
        for (char b : bytes)
            AppendHexByte(out, static_cast<unsigned char>(b));
        return out;
    }
    out.reserve(bytes.size() * 3);
    size_t cr = lineBreak.find('\r');
    size_t lf = lineBreak.find('\n');
    // The part of the break before its CR stays on the current line, so it is taken off the usable
    // width.
    const int limit = 77 - static_cast<int>(cr == std::string_view::npos ? lineBreak.size() : cr);
    // The characters from the LF onward begin the next line, so the column restarts at their
    // count.
    const int afterBreak = static_cast<int>(lf == std::string_view::npos ? 0 : lineBreak.size() - lf);
    int counter = startColumn + 1;
    for (size_t i = 0; i < bytes.size(); ++i) {
        AppendHexByte(out, static_cast<unsigned char>(bytes[i]));
        if (i + 1 == bytes.size())
            break;
        out += ',';
        // Each pair and its comma take three columns. With startColumn 0 and lineBreak "\r\n",
        // counter passes 77 after the 26th byte, so the first line holds 26 pairs.
        counter += 3;
        // No break is made when fewer than two bytes remain, so a wrapped dump never ends with a
        // line of one pair.
        if (!lineBreak.empty() && counter > limit && bytes.size() - (i + 1) >= 2) {
            out += lineBreak;
            counter = afterBreak;
        }
    }
    return out;
}

// Malformed input gives an empty result, the same as empty input.
std::string HexStrToBinBuf(std::string_view text) {
    std::string out;
    if (!TryHexStrToBinBuf(text, out))
        out.clear();
    return out;
}

bool TryHexStrToBinBuf(std::string_view text, std::string& out) {
    return TryHexToBytes(text, out);
}

// A tab becomes "$09". Bytes from 128 up are copied unchanged.
void EncodeText(std::string& destination, std::string_view text) {
    destination += '"';
    for (char c : text) {
        unsigned char b = static_cast<unsigned char>(c);
        if (c == '$')
            destination += "$$";
        else if (b < 32) {
            destination += '$';
            AppendHexByte(destination, b);
        } else
            destination += c;
    }
    destination += '"';
}

// Reverses EncodeText, dropping one quote at each end when present.
std::string DecodeText(std::string_view line) {
    size_t i = 0;
    if (i < line.size() && line[i] == '"')
        ++i;
    // A quote that ends the line closes the text; escapes never reach past it.
    size_t end = line.size();
    if (end > i && line[end - 1] == '"')
        --end;
    std::string out;
    while (i < end) {
        char c = line[i];
        if (c == '$' && i + 1 < end && line[i + 1] == '$') {
            out += '$';
            i += 2;
        } else if (c == '$' && i + 2 < end) {
            int high = HexNibble(line[i + 1]), low = HexNibble(line[i + 2]);
            out += static_cast<char>((high < 0 ? 0 : high) << 4 | (low < 0 ? 0 : low));
            i += 3;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// scaled is the amount times 10000: -12345 gives "-1.2345", and 15000 gives "1.5" because trailing
// fraction zeros are dropped.
std::string CurrToStr(std::int64_t scaled) {
    bool negative = scaled < 0;
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
    std::string text = std::to_string(magnitude / 10000);
    std::uint64_t fraction = magnitude % 10000;
    if (fraction != 0) {
        std::string digits = Pad(static_cast<int>(fraction), 4);
        while (digits.back() == '0')
            digits.pop_back();
        text += '.' + digits;
    }
    return negative ? "-" + text : text;
}

// Reads a trimmed decimal with an optional sign and one point, and no exponent or grouping, into
// the amount times 10000. Digits past the fourth decimal only steer the rounding.
bool TryStrToCurr(std::string_view text, std::int64_t& scaled) {
    std::string t = platform::Trim(text);
    std::string_view s(t);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    __int128 value = 0;
    int decimals = 0;
    bool point = false, anyDigit = false, roundUp = false, exactHalf = false, beyond = false;
    for (char c : s) {
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!IsDigit(c))
            return false;
        anyDigit = true;
        if (point && decimals == 4) {
            // The first dropped digit decides; later ones only break a tie.
            if (!beyond) {
                beyond = true;
                roundUp = c > '5';
                exactHalf = c == '5';
            } else if (c != '0' && exactHalf) {
                exactHalf = false;
                roundUp = true;
            }
            continue;
        }
        value = value * 10 + (c - '0');
        if (point)
            ++decimals;
        // Stopping just past 2^64 keeps the 128-bit value from overflowing on long digit runs, and
        // still leaves room for the magnitude of INT64_MIN.
        if (value > (static_cast<__int128>(1) << 64))
            return false;
    }
    if (!anyDigit)
        return false;
    // Fewer than four decimals are scaled up: "1.5" becomes 15000.
    for (; decimals < 4; ++decimals)
        value *= 10;
    // Exact ties go to the even value: "0.00005" stays 0, "0.00015" becomes 2, and "0.000051"
    // rounds up to 1.
    if (roundUp || (exactHalf && (value & 1)))
        ++value;
    // Rounding works on the magnitude, so "-0.00015" gives -2.
    if (negative)
        value = -value;
    if (value < INT64_MIN || value > INT64_MAX)
        return false;
    scaled = static_cast<std::int64_t>(value);
    return true;
}

// 1.5 gives 31 December 1899 at 12:00. -1.25 gives 29 December 1899 at 06:00, because the fraction
// counts forward from midnight on both sides of the epoch.
bool TryDecodeDateTime(double value, TDateTimeParts& parts) {
    // A day of margin on each side lets values just past the limits reach the exact year check
    // below.
    if (!std::isfinite(value) || value < kMinDate - 1 || value > kMaxDate + 1)
        return false;
    double whole = std::trunc(value);
    long long days = static_cast<long long>(whole);
    long long ms = static_cast<long long>(platform::Round(std::fabs(value - whole) * kMsPerDay));
    // Rounding can reach a full day: 0.9999999999 gives 86400000 ms, which is carried into the
    // next day.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        ++days;
    }
    CivilFromDays(days + kSerialDateEpoch, parts.Year, parts.Month, parts.Day);
    if (parts.Year < 1 || parts.Year > 9999)
        return false;
    parts.Hour = static_cast<int>(ms / 3600000);
    parts.Minute = static_cast<int>(ms / 60000 % 60);
    parts.Second = static_cast<int>(ms / 1000 % 60);
    parts.Millisecond = static_cast<int>(ms % 1000);
    return true;
}

// Inverts TryDecodeDateTime: 1 January 1900 at 12:00 gives 2.5.
double EncodeDateTime(const TDateTimeParts& p) {
    // The month is checked before DaysInMonth runs, because DaysInMonth uses it as a table index.
    if (p.Year < 1 || p.Year > 9999 || p.Month < 1 || p.Month > 12 || p.Day < 1 ||
        p.Day > DaysInMonth(p.Year, p.Month))
        throw EConvertError("Invalid argument to date encode");
    if (p.Hour < 0 || p.Hour > 23 || p.Minute < 0 || p.Minute > 59 || p.Second < 0 || p.Second > 59 ||
        p.Millisecond < 0 || p.Millisecond > 999)
        throw EConvertError("Invalid argument to time encode");
    double days = static_cast<double>(
        DaysFromCivil(p.Year, static_cast<unsigned>(p.Month), static_cast<unsigned>(p.Day)) -
        kSerialDateEpoch);
    double time = ((p.Hour * 60.0 + p.Minute) * 60.0 + p.Second + p.Millisecond / 1000.0) / 86400.0;
    // Before the epoch the fraction still counts forward from midnight.
    return days < 0 ? days - time : days + time;
}

// Adds " hh:mm:ss" only when the time is not midnight, and never prints milliseconds. Values out
// of range fall back to FloatToStr.
std::string DateTimeToStr(double value) {
    TDateTimeParts p;
    if (!TryDecodeDateTime(value, p))
        return platform::FloatToStr(value);
    std::string text = Pad(p.Year, 4) + "-" + Pad(p.Month, 2) + "-" + Pad(p.Day, 2);
    if (p.Hour || p.Minute || p.Second || p.Millisecond)
        text += " " + Pad(p.Hour, 2) + ":" + Pad(p.Minute, 2) + ":" + Pad(p.Second, 2);
    return text;
}

// Accepts "YYYY-MM-DD", optionally followed by " hh:mm", then ":ss", then "." and one to three
// digits read as a millisecond count, so ".5" means 5 ms.
bool TryStrToDateTime(std::string_view text, double& value) {
    std::string t = platform::Trim(text);
    std::string_view s(t);
    TDateTimeParts p;
    auto field = [&](size_t at, size_t len, int& out) {
        return at + len <= s.size() && ParseSmall(s.substr(at, len), out);
    };
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !field(0, 4, p.Year) || !field(5, 2, p.Month) ||
        !field(8, 2, p.Day))
        return false;
    if (s.size() > 10) {
        if (s.size() < 16 || s[10] != ' ' || s[13] != ':' || !field(11, 2, p.Hour) || !field(14, 2, p.Minute))
            return false;
        size_t at = 16;
        if (at < s.size()) {
            if (s[at] != ':' || !field(at + 1, 2, p.Second))
                return false;
            at += 3;
        }
        if (at < s.size()) {
            if (s[at] != '.' || s.size() - at - 1 > 3 || !ParseSmall(s.substr(at + 1), p.Millisecond))
                return false;
        }
    }
    // Fields out of range, such as month 13, come back as EConvertError and become false here.
    try {
        value = EncodeDateTime(p);
    } catch (const EConvertError&) {
        return false;
    }
    return true;
}

// Milliseconds are not padded, so 5 ms is written as ".5", which RSLXMLStrToDateTime reads back as
// 5.
std::string RSLDateTimeToXMLStr(double value) {
    TDateTimeParts p;
    if (!TryDecodeDateTime(value, p))
        return platform::FloatToStr(value);
    return Pad(p.Year, 4) + "-" + Pad(p.Month, 2) + "-" + Pad(p.Day, 2) + "T" + Pad(p.Hour, 2) + ":" +
           Pad(p.Minute, 2) + ":" + Pad(p.Second, 2) + "." + std::to_string(p.Millisecond);
}

// Needs at least one millisecond digit and does not trim. A field out of range raises
// EConvertError from EncodeDateTime instead of returning false.
bool RSLXMLStrToDateTime(std::string_view s, double& value) {
    TDateTimeParts p;
    if (s.size() < 21 || s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' ||
        s[19] != '.')
        return false;
    if (!ParseSmall(s.substr(0, 4), p.Year) || !ParseSmall(s.substr(5, 2), p.Month) ||
        !ParseSmall(s.substr(8, 2), p.Day) || !ParseSmall(s.substr(11, 2), p.Hour) ||
        !ParseSmall(s.substr(14, 2), p.Minute) || !ParseSmall(s.substr(17, 2), p.Second) ||
        !ParseSmall(s.substr(20), p.Millisecond))
        return false;
    value = EncodeDateTime(p);
    return true;
}

// ---- 16-bit text --------------------------------------------------------------------

int IsDigitValueW(std::u16string_view text) {
    return IsDigitValueOf(text);
}

// Without commas, two or more hex digits and nothing but CR and LF besides will pass. With commas,
// there must be more digits than commas and fewer than five digits per comma: "AB,CD" passes and
// "ABCDE,F" does not.
bool IsHexStrW(std::u16string_view text) {
    int digits = 0, commas = 0;
    for (char16_t c : text) {
        if (HexNibble(c) >= 0)
            ++digits;
        else if (c == ',')
            ++commas;
        else if (c != '\r' && c != '\n')
            return false;
    }
    if (commas == 0)
        return digits > 1;
    return commas < digits && digits < 5 * commas;
}

std::string HexStrWToBinBuf(std::u16string_view text) {
    std::string out;
    if (!TryHexToBytes(text, out))
        out.clear();
    return out;
}

// Returns npos when part is absent.
std::u16string_view::size_type StrPosW(std::u16string_view text, std::u16string_view part) {
    return text.find(part);
}

// Changes only ASCII letters.
std::u16string UpCaseW(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - (u'a' - u'A'));
    return out;
}

// Needs a zero unit to stop. A zero unit reads the same in either byte order.
void SwapBytes(char16_t* text) {
    for (; *text; ++text)
        *text = static_cast<char16_t>(*text << 8 | *text >> 8);
}

// Compares at most count units, ignoring case in ASCII letters: "abc" and "ABD" are equal for
// count 2, and "ab" is smaller than "abc" for count 5.
int RSLCompareStrLI(std::u16string_view a, std::u16string_view b, std::size_t count) {
    const std::size_t n = std::min({count, a.size(), b.size()});
    for (std::size_t i = 0; i < n; ++i) {
        auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
        char16_t x = fold(a[i]), y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // Within the count, a text that ends first is the smaller.
    const std::size_t la = std::min(count, a.size()), lb = std::min(count, b.size());
    return la == lb ? 0 : (la < lb ? -1 : 1);
}

} // namespace storage
