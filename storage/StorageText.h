#pragma once
// Text forms of stored values: the routines the ini reader and writer and the
// key conversions share. Number text is always in the C locale with '.'.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace storage {

// A double quote in front and behind; the empty text stays empty.
std::string RSLQuoteStr(std::string_view text);

// 0 not a number, 1 a 32-bit integer, 2 a float, 3 a 64-bit integer. Digits,
// one leading sign and one '.' only: exponents are not numbers here.
int IsDigitValue(std::string_view text);

// A float from text in which ',' counts as the decimal separator too.
// Throws EConvertError on bad text.
long double RsNewStrToFloat(std::string_view text);

// The value text of a float key: the fewest digits that read back as the same
// double, never an exponent, always with a decimal separator, so the reader
// takes it back as a float bit for bit. NaN and infinities are not numbers and
// come back as quoted text.
std::string FloatToIniText(double value);
// Reads such a text (',' counts as the decimal separator too) straight into a
// double, so nothing is rounded twice. False for bad text and for a value
// beyond the double range.
bool TryIniTextToFloat(std::string_view text, double& value);

// Two uppercase hex digits per byte. Unless compact, the pairs are separated by
// ',' and broken with lineBreak once a line would pass column 77; startColumn is
// where the data begin on the first line. An empty lineBreak never breaks.
std::string BinBufToHexStr(std::string_view bytes, bool compact = false, int startColumn = 0,
                           std::string_view lineBreak = {});
inline constexpr std::string_view kIniHexLineBreak = "\\\r\n  ";
// Pairs of hex digits with CR, LF, blanks, ',' and '\' between them; anything
// else makes the whole result empty (Try...: false).
std::string HexStrToBinBuf(std::string_view text);
bool TryHexStrToBinBuf(std::string_view text, std::string& bytes);

// The quoted "text:" form: '$' as "$$", bytes below 32 as '$' and two hex digits.
void EncodeText(std::string& destination, std::string_view text);
// Reads that form from the rest of a line: one opening quote is skipped, a quote
// that ends the line closes it. A '$' without two characters after it stays '$'.
std::string DecodeText(std::string_view line);

// Currency: the amount times 10000. Up to four decimals are written, trailing
// zeros dropped ("1.5", "-3", "0.0001").
std::string CurrToStr(std::int64_t scaled);
// Sign, digits and one '.'; more than four decimals are rounded half to even.
// False for bad text or an amount out of range.
bool TryStrToCurr(std::string_view text, std::int64_t& scaled);

// Date-times are days since 30 December 1899, the fraction the time of day.
struct TDateTimeParts {
    int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, Millisecond = 0;
};
// False for a value outside the years 1 to 9999 or not finite.
bool TryDecodeDateTime(double value, TDateTimeParts& parts);
// Throws EConvertError for a date or time that does not exist.
double EncodeDateTime(const TDateTimeParts& parts);
// The short form used wherever a date-time is text: "yyyy-mm-dd hh:nn:ss", the
// time left out at exactly midnight. Values no calendar holds become a number.
std::string DateTimeToStr(double value);
// Reads that form back (seconds and ".zzz" optional); false on bad text.
bool TryStrToDateTime(std::string_view text, double& value);
// The fixed "fxdate:" form: "yyyy-mm-ddThh:nn:ss.z", milliseconds without leading zeros.
std::string RSLDateTimeToXMLStr(double value);
// False when the text does not have that shape; EConvertError for a date that
// does not exist.
bool RSLXMLStrToDateTime(std::string_view text, double& value);

// 16-bit text, for UTF-16 files. The same rules as the 8-bit routines above;
// only ASCII characters are digits, hex digits or letters.
int IsDigitValueW(std::u16string_view text);
// Only hex digits, commas, CR and LF, and either more than one digit and no
// comma, or fewer commas than digits and fewer than five digits per comma.
bool IsHexStrW(std::u16string_view text);
std::string HexStrWToBinBuf(std::u16string_view text);
// npos when absent.
std::u16string_view::size_type StrPosW(std::u16string_view text, std::u16string_view part);
std::u16string UpCaseW(std::u16string_view text);
// Swaps the bytes of every unit up to the first zero unit (big-endian text to
// little-endian and back).
void SwapBytes(char16_t* text);
// At most count characters, ASCII letters without case: <0, 0, >0.
int RSLCompareStrLI(std::u16string_view a, std::u16string_view b, std::size_t count);

// Whether the storage's strings are 16-bit: they are not, so UTF-16 text is
// turned into UTF-8 when it is read.
constexpr bool IsUnicodeString() {
    return sizeof(std::string::value_type) == sizeof(char16_t);
}

} // namespace storage
