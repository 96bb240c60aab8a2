/*
 * Formats printf-style text into pieces capped at KtMaxPieceLength, cuts only between UTF-8
 * characters, and expands %NAME% environment references. KtFormat and KtFormatLine both go through
 * KtFormatV. It formats once into a capped buffer, formats again at full size when the text is
 * longer, then cuts with KtCutAtLength.
 */
#include "DebugLibrary/KtDebugText.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <vector>

void KtCutAtLength(std::string& text, std::size_t maxLength) {
    if (text.size() <= maxLength)
        return;
    std::size_t cut = maxLength;
    // Step back over continuation bytes to the start of the cut character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
}

std::string KtFormatV(const char* format, va_list args) {
    std::vector<char> buffer(KtMaxPieceLength + 1);
    va_list copy;
    // vsnprintf consumes the list, so each pass works on its own copy and args stays usable for
    // the second pass.
    va_copy(copy, args);
    int needed = std::vsnprintf(buffer.data(), buffer.size(), format, copy);
    va_end(copy);
    if (needed < 0)
        return {};
    if (static_cast<std::size_t>(needed) > KtMaxPieceLength) {
        // Format it whole, then cut on a character boundary.
        buffer.resize(static_cast<std::size_t>(needed) + 1);
        va_copy(copy, args);
        std::vsnprintf(buffer.data(), buffer.size(), format, copy);
        va_end(copy);
    }
    std::string text(buffer.data(), static_cast<std::size_t>(needed));
    KtCutAtLength(text, KtMaxPieceLength);
    return text;
}

std::string KtFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = KtFormatV(format, args);
    va_end(args);
    return text;
}

std::string KtFormatLine(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = KtFormatV(format, args);
    va_end(args);
    // Cutting one byte short of the cap leaves room for the line feed, so the result is at most
    // 4095 bytes.
    KtCutAtLength(text, KtMaxPieceLength - 1);
    text.push_back('\n');
    return text;
}

std::string KtFixed(double value, int decimals) {
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A value whose fixed form does not fit the 64-byte buffer comes back as "0".
    if (result.ec != std::errc())
        return "0";
    return std::string(buffer, result.ptr);
}

std::string KtExpandEnvironment(const std::string& text) {
    std::string result;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t open = text.find('%', pos);
        std::size_t close = open == std::string::npos ? open : text.find('%', open + 1);
        if (close == std::string::npos) {
            result.append(text, pos, std::string::npos);
            break;
        }
        result.append(text, pos, open - pos);
        std::string name = text.substr(open + 1, close - open - 1);
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            result.append(value);
            pos = close + 1;
        } else {
            // Not a variable: keep the '%' and look for a name from the next one.
            result.push_back('%');
            // In "5% %HOME%" the first pair names " ", which is unset, so scanning resumes at the
            // second '%' and HOME is still expanded.
            pos = open + 1;
        }
    }
    return result;
}
