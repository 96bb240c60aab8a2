#pragma once
// Text helpers of the log library: bounded printf-style formatting, lengths cut
// on character boundaries, and number text that ignores the process locale.

#include <cstdarg>
#include <cstddef>
#include <string>

// Every formatted piece of the log is at most this many bytes.
inline constexpr std::size_t KtMaxPieceLength = 4095;

// Cuts to at most maxLength bytes without splitting a UTF-8 character.
void KtCutAtLength(std::string& text, std::size_t maxLength);

std::string KtFormatV(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
// printf-style, cut at KtMaxPieceLength.
std::string KtFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
// printf-style, cut so that a line feed still fits in KtMaxPieceLength, and
// always ending in one: a long message never runs into the next line.
std::string KtFormatLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A fixed-point number with the given decimals and a '.' whatever the locale.
std::string KtFixed(double value, int decimals);

// %NAME% replaced by the environment variable; an undefined name stays as it is.
std::string KtExpandEnvironment(const std::string& text);
