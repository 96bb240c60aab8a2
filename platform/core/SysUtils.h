#pragma once
// Exceptions and the number and text helpers every subsystem shares.
//
// Number text is locale-independent everywhere: Qt sets the process locale from
// the environment, and a user's regional settings must not change a file.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace platform {

// The class library's exception base: a message meant for a person.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

class EConvertError : public Exception {
    using Exception::Exception;
};
class EStreamError : public Exception {
    using Exception::Exception;
};
class EReadError : public EStreamError {
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFOpenError : public EStreamError {
    using EStreamError::EStreamError;
};
class EFCreateError : public EStreamError {
    using EStreamError::EStreamError;
};
class EListError : public Exception {
    using Exception::Exception;
};
class EStringListError : public Exception {
    using Exception::Exception;
};
class EComponentError : public Exception {
    using Exception::Exception;
};
class EPropertyError : public Exception {
    using Exception::Exception;
};
class EInvalidOperation : public Exception {
    using Exception::Exception;
};

// Round to the nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4,
// -2.5 -> -2). Throws EConvertError for NaN, infinities and values out of range.
std::int64_t Round(long double value);
// Cut toward zero. Throws EConvertError for NaN, infinities and values out of range.
std::int64_t Trunc(long double value);
// The same rules into a 32-bit integer.
std::int32_t Round32(long double value);
std::int32_t Trunc32(long double value);
// Round half to even without leaving floating point (for values of any size);
// NaN and infinities come back unchanged.
long double RoundHalfEvenFloat(long double value);

// Shortest text that reads back to the same value, always with '.' ("1.5",
// "0.1", "1e+30"); NaN as "NAN", infinities as "INF" and "-INF".
std::string FloatToStr(long double value);
std::string FloatToStr(double value);
// printf-style fixed or general formatting in the C locale ("%.*f", "%g").
std::string FormatFloatFixed(long double value, int decimals);
std::string FormatFloatGeneral(long double value, int significant = 15);

// Whole text must be a number (surrounding blanks allowed); '.' is the only
// decimal separator. Empty on failure. Hex "$1F" and "0x1F" are accepted for integers.
std::optional<long double> TryStrToFloat(std::string_view text);
std::optional<std::int64_t> TryStrToInt64(std::string_view text);
std::optional<std::int32_t> TryStrToInt(std::string_view text);
// As above, but throw EConvertError ("'abc' is not a valid integer value").
long double StrToFloat(std::string_view text);
std::int64_t StrToInt64(std::string_view text);
std::int32_t StrToInt(std::string_view text);
std::string IntToStr(std::int64_t value);

// ASCII-only case rules: bytes of UTF-8 sequences are never changed.
std::string UpperCase(std::string_view text);
std::string LowerCase(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
int CompareText(std::string_view a, std::string_view b);
// Blanks and control characters (bytes <= ' ') off both ends, as the class library trims.
std::string Trim(std::string_view text);
std::string TrimLeft(std::string_view text);
std::string TrimRight(std::string_view text);

// Hands memory the program has freed back to the system. The C library keeps
// freed blocks of every thread for reuse; a long print job calls this between
// pages so its footprint stays that of one page.
void ReleaseFreeMemory();

} // namespace platform
