/*
 * Byte-level text, token, path and number helpers on std::string. The token routines take one
 * piece off the front of a caller's string per call and trim what is left, so a loop of calls
 * walks a list. The number readers share one C-style digit parser with a saturating magnitude, and
 * each reader clamps the result into its own 32-bit range. Both random helpers draw from one C
 * library generator that is seeded once from the clock.
 */
#include "Utils/KtUtils.h"
#include "Utils/KtUtilsWin.h"

#include "DebugLibrary/KtDebug.h"
#include "platform/core/SysUtils.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <limits>
#include <mutex>
#include <unistd.h>

namespace {

bool IsWhitespace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool IsDigitOfBase(char c, int base, int& digit) {
    if (c >= '0' && c <= '9')
        digit = c - '0';
    else if (c >= 'a' && c <= 'z')
        digit = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        digit = c - 'A' + 10;
    else
        return false;
    return digit < base;
}

// The digits of a C number text: whitespace, sign, digits of base. The
// magnitude stops growing once it passes 2^32, which is enough to saturate.
struct ParsedNumber {
    bool negative = false;
    std::uint64_t magnitude = 0;
};

// As in strtol, base 0 picks octal after a leading '0', and hexadecimal only when "0x" is followed
// by a hex digit: "0x1F" gives 31, "017" gives 15 and "0xg" gives 0. Reading ends at the first
// byte that is not a digit of the base.
ParsedNumber ParseCNumber(const std::string& text, int base) {
    ParsedNumber result;
    size_t i = 0;
    // The C library's isspace in the C locale: blank and \t \n \v \f \r.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        result.negative = text[i++] == '-';
    int digit = 0;
    if (base == 0) {
        base = 10;
        if (i < text.size() && text[i] == '0') {
            base = 8;
            if (i + 2 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
                IsDigitOfBase(text[i + 2], 16, digit)) {
                base = 16;
                i += 2;
            }
        }
    }
    // 2^33 lies above both 32-bit limits, so the callers' clamps still pick the right end. It also
    // keeps magnitude * base + digit far below 2^64 for bases up to 36.
    constexpr std::uint64_t cap = std::uint64_t{1} << 33;
    for (; i < text.size() && IsDigitOfBase(text[i], base, digit); ++i)
        result.magnitude =
            std::min(cap, result.magnitude * static_cast<unsigned>(base) + static_cast<unsigned>(digit));
    return result;
}

// One replace loop for both string flavours; the inserted text is never rescanned.
int ReplaceAllOccurrences(std::string& text, const std::string& search, const std::string& replacement,
                          bool skipEscaped) {
    // An empty search text would match everywhere without advancing.
    if (search.empty())
        return 0;
    int count = 0;
    size_t from = 0;
    while ((from = text.find(search, from)) != std::string::npos) {
        // Only the one byte before a match is tested. A skipped match advances by one byte, so a
        // later match can still be replaced.
        if (skipEscaped && from > 0 && search[0] == '\\' && text[from - 1] == '\\') {
            ++from;
            continue;
        }
        text.replace(from, search.size(), replacement);
        // Stepping past the inserted text stops endless growth: "a" replaced by "aa" in "aa" gives
        // "aaaa" with a count of 2.
        from += replacement.size();
        ++count;
    }
    return count;
}

void TrimIf(bool trim, std::string& text) {
    if (trim)
        text = platform::Trim(text);
}

// Length of the UTF-8 character that starts with byte c (1 for a stray byte).
size_t Utf8Length(unsigned char c) {
    // Lead bytes 0xC0-0xDF give 2, 0xE0-0xEF give 3 and 0xF0-0xF7 give 4. Continuation bytes and
    // 0xF8-0xFF give 1, so a scan always advances.
    if (c >= 0xF0 && c < 0xF8)
        return 4;
    if (c >= 0xE0)
        return c < 0xF0 ? 3 : 1;
    if (c >= 0xC0)
        return 2;
    return 1;
}

} // namespace

bool KT_SplitNextToken(std::string& rest, std::string& token, char delimiter) {
    if (rest.empty()) {
        token.clear();
        return false;
    }
    // Quotes toggle, so a,"b,c",d split at ',' yields a, "b,c" and d. An unmatched quote makes the
    // whole rest one token.
    bool inQuotes = false;
    size_t i = 0;
    for (; i < rest.size(); ++i) {
        if (rest[i] == '"')
            inQuotes = !inQuotes;
        else if (rest[i] == delimiter && !inQuotes)
            break;
    }
    if (i == rest.size()) {
        token = rest;
        rest.clear();
    } else {
        token = rest.substr(0, i);
        // The delimiter is dropped. After "a," the rest is empty and the next call returns false,
        // so no empty last token appears, while "a,,b" does yield an empty middle token.
        rest.erase(0, i + 1);
    }
    KT_TrimWhitespace(token);
    KT_TrimWhitespace(rest);
    return true;
}

void KT_TrimWhitespace(std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsWhitespace(text[begin]))
        ++begin;
    while (end > begin && IsWhitespace(text[end - 1]))
        --end;
    text = text.substr(begin, end - begin);
}

void KT_RemoveWhitespace(std::string& text) {
    std::erase_if(text, IsWhitespace);
}

void KT_StripQuotes(std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = text.substr(1, text.size() - 2);
}

bool KT_IsItemInCommaList(std::string item, std::string list) {
    std::string token;
    // Tokens are trimmed but item is not, so an item with outer blanks never matches.
    while (KT_SplitNextToken(list, token, ','))
        if (token == item)
            return true;
    return false;
}

bool KT_IsFolderInList(std::string list, std::string folder) {
    if (list.empty())
        return false;
    folder = KT_ToLowerCase(folder);
    KT_NormalizeFolderPath(folder);
    std::string token;
    while (KT_SplitNextToken(list, token, '|')) {
        token = KT_ToLowerCase(token);
        KT_NormalizeFolderPath(token);
        if (token == folder)
            return true;
    }
    return false;
}

void KT_NormalizeFolderPath(std::string& path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
}

void KT_StripTrailingSlash(std::string& path) {
    if (path.size() >= 2 && (path.back() == '\\' || path.back() == '/'))
        path.pop_back();
}

bool KT_IsUncPath(const std::string& path) {
    return path.size() >= 2 && path[0] == '\\' && path[1] == '\\';
}

bool KT_ShouldSkipFileCheck(const std::string& path) {
    return KT_IsUncPath(path) || (!path.empty() && path[0] != '/');
}

bool KT_FileExists(const std::string& path) {
    if (KtDebug::IsEnabled())
        debugout() << "KT_FileExists in with " << path;
    if (path.empty())
        return false;
    std::error_code error;
    // status follows links, so a link to a file counts and a broken link does not; an error
    // reading the status gives false.
    auto status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

bool KT_RemoveFile(const std::string& path) {
    return !path.empty() && ::unlink(path.c_str()) == 0;
}

std::string KT_ToLowerCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return text;
}

std::int32_t KT_StringToInt(const std::string& text) {
    ParsedNumber number = ParseCNumber(text, 10);
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    // magnitude is at most 2^33, so negating it in 64 bits is exact: "-3000000000" becomes
    // INT32_MIN, and "  +42abc" gives 42.
    std::int64_t value = static_cast<std::int64_t>(number.magnitude);
    return static_cast<std::int32_t>(number.negative ? std::max(low, -value) : std::min(high, value));
}

std::int32_t KT_StringToLong(const std::string& text) {
    return KT_StringToInt(text);
}

std::uint32_t KT_StringToULong(const std::string& text) {
    ParsedNumber number = ParseCNumber(text, 0);
    if (number.magnitude > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    auto value = static_cast<std::uint32_t>(number.magnitude);
    // Unsigned negation wraps: "-1" gives 4294967295.
    return number.negative ? static_cast<std::uint32_t>(0u - value) : value;
}

bool KT_StringToBool(const std::string& text) {
    if (text == "true" || text == "True" || text == "TRUE")
        return true;
    if (text == "false" || text == "False" || text == "FALSE")
        return false;
    // Other texts count by their number: "2" is true, while "-1", "yes" and "" are false.
    return KT_StringToInt(text) > 0;
}

std::string KT_IntToString(std::int32_t value) {
    return std::to_string(value);
}

std::string KT_LongToString(std::int32_t value) {
    return std::to_string(value);
}

std::string KT_ULongToString(std::uint32_t value) {
    return std::to_string(value);
}

std::string KT_IntToZeroPaddedString(std::int32_t value, int width) {
    // The first call only measures. One extra byte holds snprintf's terminating zero and is popped
    // afterwards. Value -5 with width 4 gives "-005", with the sign counted in the width.
    int size = std::snprintf(nullptr, 0, "%0*d", width, value);
    std::string text(static_cast<size_t>(std::max(size, 0)) + 1, '\0');
    std::snprintf(text.data(), text.size(), "%0*d", width, value);
    text.pop_back();
    return text;
}

std::string KT_BoolToString(bool value) {
    return value ? "true" : "false";
}

std::int32_t KT_MaxInt(std::int32_t a, std::int32_t b) {
    return b > a ? b : a;
}

long double KT_AbsDouble(double value) {
    return value < 0 ? -static_cast<long double>(value) : value;
}

namespace {

// The C library's generator, seeded with the time on first use.
int SeededRand() {
    static std::once_flag seeded;
    std::call_once(seeded, [] { std::srand(static_cast<unsigned>(std::time(nullptr))); });
    return std::rand();
}

} // namespace

std::int32_t KT_RandomIntInRange(std::int32_t a, std::int32_t b) {
    // Fifteen bits of the generator, whatever its RAND_MAX, so the scale below stays under 1.
    long double r = SeededRand() & 0x7FFF;
    // Long double keeps b - a exact even across the full 32-bit range.
    long double span = static_cast<long double>(b) - static_cast<long double>(a);
    // r / 32768 lies in [0, 1), and the added 0.5 rounds to nearest. For a = 0 and b = 2,
    // fractions below 0.25 give 0, fractions from 0.25 to below 0.75 give 1, and the rest give 2.
    auto step = static_cast<std::int64_t>(std::trunc(span * (r / 32768.0L) + 0.5L));
    return static_cast<std::int32_t>(a + step);
}

std::string KT_SecondsToDurationText(double seconds, std::string zeroText) {
    long double s = KT_AbsDouble(seconds);
    if (!std::isfinite(s))
        return zeroText;
    std::string text;
    auto append = [&text](long double count, const char* unit) {
        if (!text.empty())
            text += ", ";
        text += platform::FormatFloatFixed(count, 0) + unit;
    };
    static constexpr struct {
        long double seconds;
        const char* unit;
    } units[] = {{86400, " days"}, {3600, " hours"}, {60, " minutes"}};
    // Each unit takes its whole count and passes on the rest; zero counts are left out. 90061
    // gives "1 days, 1 hours, 1 minutes, 1 seconds", and 3725.5 gives "1 hours, 2 minutes, 5
    // seconds", with the fraction dropped.
    for (const auto& unit : units) {
        long double count = std::trunc(s / unit.seconds);
        s -= count * unit.seconds;
        if (count > 0)
            append(count, unit.unit);
    }
    if (s > 0)
        append(std::trunc(s), " seconds");
    return text.empty() ? zeroText : text;
}

std::string KT_TimeToCtimeText(std::int32_t time) {
    std::time_t value = time;
    std::tm local{};
    char buffer[64];
    // The reentrant forms write into local and buffer, not into shared static storage; asctime_r
    // needs at least 26 bytes.
    if (!localtime_r(&value, &local) || !asctime_r(&local, buffer))
        return "invalid";
    return buffer;
}

void KT_CutAtControlChar(std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        // Bytes 1 to 13 cover tab, line feed and carriage return. A zero byte and bytes above 127,
        // such as those of UTF-8 characters, never cut the text.
        if (text[i] >= 1 && text[i] <= 13) {
            text.resize(i);
            return;
        }
    }
}

int KT_StringReplaceAll(std::string& text, std::string search, std::string replacement, bool skipEscaped) {
    return ReplaceAllOccurrences(text, search, replacement, skipEscaped);
}

bool KT_SplitAtFirstDelimiter(std::string& text, std::string& part, const std::string& delimiter, bool trim) {
    if (text.empty()) {
        part.clear();
        return false;
    }
    size_t at = delimiter.empty() ? std::string::npos : text.find(delimiter);
    if (at == std::string::npos) {
        part = text;
        text.clear();
    } else {
        part = text.substr(0, at);
        text.erase(0, at + delimiter.size());
        // The rest is trimmed only when a delimiter was found: "key = value" split at "=" gives
        // part "key" and text "value".
        TrimIf(trim, text);
    }
    TrimIf(trim, part);
    return true;
}

bool KT_SplitAtLastDelimiter(std::string& text, std::string& part, const std::string& delimiters, bool trim) {
    if (text.empty()) {
        part.clear();
        return false;
    }
    // The delimiters are whole UTF-8 characters; a match only counts where a
    // character starts, so a continuation byte never splits a character.
    size_t found = std::string::npos;
    size_t foundLength = 0;
    // The scan runs to the end and overwrites found, so the last match wins: "a/b\c" with
    // delimiters "/\" gives part "c" and text "a/b".
    for (size_t i = 0; i < text.size(); i += Utf8Length(static_cast<unsigned char>(text[i]))) {
        for (size_t d = 0; d < delimiters.size();
             d += Utf8Length(static_cast<unsigned char>(delimiters[d]))) {
            // The length is capped at what remains of delimiters, so a cut-off last character is
            // never read past its end.
            size_t length =
                std::min(Utf8Length(static_cast<unsigned char>(delimiters[d])), delimiters.size() - d);
            if (text.compare(i, length, delimiters, d, length) == 0) {
                found = i;
                foundLength = length;
                break;
            }
        }
    }
    if (found == std::string::npos) {
        part = text;
        text.clear();
    } else {
        part = text.substr(found + foundLength);
        text.resize(found);
        TrimIf(trim, text);
    }
    TrimIf(trim, part);
    return true;
}

int KT_ReplaceAll(std::string& text, std::string search, std::string replacement) {
    return ReplaceAllOccurrences(text, search, replacement, false);
}

// Declared with the other system routines in KtUtilsWin.h; it shares the generator.
std::uint32_t KT_RandomUInt32() {
    std::uint32_t value = 0;
    for (int byte = 0; byte < 4; ++byte)
        value |= static_cast<std::uint32_t>(SeededRand() % 256) << (8 * byte);
    return value;
}
