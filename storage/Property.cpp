/*
 * Parses and prints the text form of one property-saver line, and splits comma-separated text into
 * fields. SetAsString first peels three or four flag letters off the end when a comma stands right
 * before them, then takes the Path up to the first comma and the quoted Default and KeyName
 * between that comma and the closing one. GetAsString writes the Path alone when the line has only
 * default flags and no default or key name; otherwise it writes the full quoted form, followed by
 * the flags unless they are "EPD".
 */
#include "storage/Property.h"

namespace storage {

namespace {

// Strips exactly one pair of quotes, and only when both ends have one: "\"a\"" gives a, while
// "\"a" stays as it is.
std::string_view Unquoted(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return text.substr(1, text.size() - 2);
    return text;
}

// Letters outside the listed ones give the defaults, never what an earlier
// line had.
TrsPropertyType KindOfLetter(char c) {
    switch (c) {
    case 'C':
        return TrsPropertyType::ptCustom;
    case 'U':
        return TrsPropertyType::ptUser;
    case 'V':
        return TrsPropertyType::ptVariable;
    default:
        return TrsPropertyType::ptPublished;
    }
}

TrsPropertyState StateOfLetter(char c) {
    switch (c) {
    case 'R':
        return TrsPropertyState::psRead;
    case 'W':
        return TrsPropertyState::psWrite;
    default:
        return TrsPropertyState::psNormal;
    }
}

} // namespace

void TrsProperty::SetAsString(std::string_view line) {
    Reset();
    std::string_view rest = line;
    const size_t n = line.size();
    // Flags are looked for only when the line does not end in a comma and a comma stands four or
    // five characters from the end. For example, "Edit1.Text,EPD" yields flagCount 3 and leaves
    // "Edit1.Text," as the rest.
    if (n >= 3 && line.back() != ',') {
        size_t flagCount = 0;
        if (n >= 4 && line[n - 4] == ',')
            flagCount = 3;
        else if (n >= 5 && line[n - 5] == ',')
            flagCount = 4;
        if (flagCount) {
            std::string_view flags = line.substr(n - flagCount);
            Enabled = flags[0] == 'E';
            Kind = KindOfLetter(flags[1]);
            State = StateOfLetter(flags[2]);
            Encrypt = flagCount == 4 && flags[3] == 'C';
            rest = line.substr(0, n - flagCount); // the comma in front stays
        }
    }
    // A rest with no trailing comma is all Path, so "Edit1.Text" keeps every default.
    if (rest.empty() || rest.back() != ',') {
        Path = std::string(rest);
        return;
    }
    const size_t first = rest.find(',');
    const size_t closing = rest.size() - 1;
    Path = std::string(rest.substr(0, first));
    // "Edit1.Text," (a line whose flags were peeled) ends here with only the Path set.
    if (first == closing)
        return;
    // For Edit1.Text,"5","Key", the search finds the quote-comma-quote after 5, so Default is 5
    // and KeyName is Key. With no such triple, as in Edit1.Text,"5",, everything up to the closing
    // comma becomes Default.
    const size_t mid = rest.find("\",\"", first + 1);
    if (mid != std::string_view::npos && mid + 2 < closing) {
        Default = std::string(Unquoted(rest.substr(first + 1, mid + 1 - (first + 1))));
        KeyName = std::string(Unquoted(rest.substr(mid + 2, closing - (mid + 2))));
    } else {
        Default = std::string(Unquoted(rest.substr(first + 1, closing - (first + 1))));
    }
}

std::string TrsProperty::GetFlags() const {
    std::string flags;
    flags += Enabled ? 'E' : 'D';
    // Indexes the letter strings by enum order, so any change to the order of TrsPropertyType or
    // TrsPropertyState must be matched here.
    flags += "PCUV"[static_cast<int>(Kind)];
    flags += "DRW"[static_cast<int>(State)];
    if (Encrypt)
        flags += 'C';
    return flags;
}

std::string TrsProperty::GetAsString() const {
    const std::string flags = GetFlags();
    std::string out = Path;
    // A disabled line with no default prints as Path,"","",DPD, while an enabled published normal
    // line with key name K prints as Path,"","K",.
    if (flags != "EPD" || !Default.empty() || !KeyName.empty())
        out += ",\"" + Default + "\",\"" + KeyName + "\",";
    if (flags != "EPD")
        out += flags;
    return out;
}

int rsStringParamsCount(std::string_view text) {
    if (text.empty())
        return 0;
    // Counts separators, not content: "a,,b" gives 3, and "," gives 2.
    int count = 1;
    for (char c : text)
        count += c == ',';
    return count;
}

std::string rsStringParams(std::string_view text, int index) {
    if (index < 0)
        return {};
    size_t start = 0;
    // Skips index commas. For example, ("a,b,c", 1) gives b, and ("a,b", 5) runs out of commas and
    // gives an empty string.
    for (int i = 0; i < index; ++i) {
        size_t comma = text.find(',', start);
        if (comma == std::string_view::npos)
            return {};
        start = comma + 1;
    }
    size_t end = text.find(',', start);
    return std::string(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

} // namespace storage
