#pragma once
// General text, token, path and number routines.
//
// Texts are UTF-8 in std::string and treated as bytes; every byte rule here
// (case, trimming, cutting) touches ASCII bytes only, so a multi-byte character
// is never split or changed. Paths use '/'; where a person's text is compared as
// a folder, '\' is accepted as well. Nothing here throws.

#include <cstdint>
#include <string>

// Tokens, trimming and lists. Whitespace means blank, tab, CR and LF.

// Takes the next token off the front of rest, splitting at delimiter outside
// double quotes (quotes stay in the token); token and new rest are trimmed.
// False, with an empty token, once rest is empty.
bool KT_SplitNextToken(std::string& rest, std::string& token, char delimiter);
void KT_TrimWhitespace(std::string& text);
void KT_RemoveWhitespace(std::string& text);
// Removes one pair of enclosing double quotes.
void KT_StripQuotes(std::string& text);
// Exact match of item against the comma-separated tokens of list.
bool KT_IsItemInCommaList(std::string item, std::string list);
// Folder against a '|'-separated list, compared lower-cased and normalised.
bool KT_IsFolderInList(std::string list, std::string folder);

// Paths and files.

// '\' becomes '/', then one trailing '/' goes; the root "/" stays the root.
void KT_NormalizeFolderPath(std::string& path);
// One trailing '/' or '\' goes when the path has two or more characters.
void KT_StripTrailingSlash(std::string& path);
// A Windows network path ("\\server\share"): no such folder exists here.
bool KT_IsUncPath(const std::string& path);
// True for a path that names no file on a local disk by itself: a network
// path, or a relative name (one whose meaning depends on the current folder).
// KT_FileExists still looks at the disk for these: a name is never taken as
// existing without a look.
bool KT_ShouldSkipFileCheck(const std::string& path);
// True when path names something on disk that is not a folder.
bool KT_FileExists(const std::string& path);
bool KT_RemoveFile(const std::string& path);

// Case, numbers and truth values.

// 'A'..'Z' to 'a'..'z'; every other byte stays.
std::string KT_ToLowerCase(std::string text);
// Leading whitespace, optional sign, decimal digits; 0 without digits. Values
// beyond the 32-bit range give the nearest end of the range.
std::int32_t KT_StringToInt(const std::string& text);
std::int32_t KT_StringToLong(const std::string& text);
// Base from the prefix: "0x" hexadecimal, "0" octal, else decimal. A negative
// number wraps as strtoul does; beyond 32 bits gives 0xFFFFFFFF.
std::uint32_t KT_StringToULong(const std::string& text);
// "true"/"True"/"TRUE" and "false"/"False"/"FALSE"; else a number above 0.
bool KT_StringToBool(const std::string& text);
std::string KT_IntToString(std::int32_t value);
std::string KT_LongToString(std::int32_t value);
std::string KT_ULongToString(std::uint32_t value);
std::string KT_IntToZeroPaddedString(std::int32_t value, int width);
std::string KT_BoolToString(bool value);
std::int32_t KT_MaxInt(std::int32_t a, std::int32_t b);
long double KT_AbsDouble(double value);
// From a to b inclusive (a <= b); the two ends come up half as often.
std::int32_t KT_RandomIntInRange(std::int32_t a, std::int32_t b);

// Times, durations and in-place edits.

// "1 days, 2 hours, 3 minutes, 4 seconds" (always plural); zeroText for 0.
std::string KT_SecondsToDurationText(double seconds, std::string zeroText);
// The C library's ctime text in local time, line feed kept; "invalid" when the
// time cannot be converted.
std::string KT_TimeToCtimeText(std::int32_t time);
// Cuts the text before its first control character from 1 to 13.
void KT_CutAtControlChar(std::string& text);
// Replaces every occurrence of search; the inserted text is never searched
// again. With skipEscaped, a search text starting with '\' is not replaced
// where it follows another '\'. An empty search text replaces nothing.
int KT_StringReplaceAll(std::string& text, std::string search, std::string replacement, bool skipEscaped);

// Texts of the class library (trimmed with its Trim: bytes up to the blank).

// Takes the part before the first delimiter text off text; the delimiter goes.
bool KT_SplitAtFirstDelimiter(std::string& text, std::string& part, const std::string& delimiter, bool trim);
// Takes the part after the last of the delimiter characters off text.
bool KT_SplitAtLastDelimiter(std::string& text, std::string& part, const std::string& delimiters, bool trim);
int KT_ReplaceAll(std::string& text, std::string search, std::string replacement);
