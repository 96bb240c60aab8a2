/*
 * Holds an ini file as sections of raw lines, so that writing back reproduces every line that
 * WriteString did not touch. sections_[0] keeps the lines before the first header, and each later
 * Section keeps its header text and the lines up to the next header. index_ maps a lower-cased
 * name to the first section of that name, and both reading and writing find sections only through
 * it. Loading goes through ReadRegularFile and saving through WriteFileAtomic.
 */
#include "platform/core/ProfileFile.h"

#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// The name of a section header line, or nothing for any other line.
std::optional<std::string> SectionNameOf(std::string_view line) {
    // A line such as "  [ Main ] x" trims to "[ Main ] x", with ']' at 7; substr(1, 6) gives "
    // Main ", which trims to "Main". A line "[abc" with no ']' is still a header, named "abc".
    std::string text = Trim(line);
    if (text.empty() || text[0] != '[')
        return std::nullopt;
    size_t end = text.find(']', 1);
    return Trim(std::string_view(text).substr(1, end == std::string::npos ? std::string::npos : end - 1));
}

struct KeyLine {
    std::string key;
    std::string value; // trimmed, quotes still on
};

// A "key=value" line; comments and lines without '=' are none.
std::optional<KeyLine> KeyLineOf(std::string_view line) {
    // A line starting with '[' is never a key, so a header line cannot match. "a = b=c" splits at
    // the first '=' into key "a" and value "b=c".
    std::string text = Trim(line);
    if (text.empty() || text[0] == ';' || text[0] == '[')
        return std::nullopt;
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return std::nullopt;
    std::string_view view(text);
    return KeyLine{Trim(view.substr(0, equals)), Trim(view.substr(equals + 1))};
}

std::string Unquoted(std::string_view value) {
    // The quotes are taken off only when both ends hold the same quote and the value is at least
    // two long. A lone `"` or `"x'` stays as it is.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// This throws before WriteString changes anything, so a refused write leaves the profile as it
// was.
void Refuse(std::string_view what, std::string_view name) {
    throw EConvertError("The " + std::string(what) + " \"" + std::string(name) +
                        "\" cannot be stored in an ini file");
}

} // namespace

// ENOENT and ENOTDIR both mean there is no such file, so they give nothing instead of an error.
// With maxBytes of 1024 * 1024 the message reads "1 MiB".
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    auto fail = [&](const std::string& reason) -> std::optional<std::string> {
        throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
    };
    const std::string tooLarge =
        maxBytes % (1024 * 1024) == 0
            ? "It is larger than " + std::to_string(maxBytes / (1024 * 1024)) + " MiB."
            : "It is larger than " + std::to_string(maxBytes) + " bytes.";
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::nullopt;
        return fail(std::strerror(errno));
    }
    // Closes the descriptor on every way out, including the throws from fail.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fail(std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fail("It is not a regular file.");
    if (static_cast<unsigned long long>(st.st_size) > maxBytes)
        return fail(tooLarge);
    // The size is only a hint: the file may grow while it is read.
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    for (;;) {
        // The buffer grows to at most maxBytes + 1 bytes. Filling it means the file passed the
        // limit, and the next pass refuses it. A file that reports size 0 but has content grows
        // the buffer 4096, 8192, and so on.
        if (done == bytes.size()) {
            if (bytes.size() > maxBytes)
                return fail(tooLarge);
            bytes.resize(std::min(maxBytes + 1, std::max<std::size_t>(bytes.size() * 2, 4096)));
        }
        ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return fail(std::strerror(errno));
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    if (done > maxBytes)
        return fail(tooLarge);
    bytes.resize(done);
    return bytes;
}

TProfileFile::TProfileFile(std::string_view text) {
    // The mark is removed before the text is split and kept in bom_ so that GetText writes it
    // back.
    if (text.starts_with(kUtf8Bom)) {
        bom_ = kUtf8Bom;
        text.remove_prefix(kUtf8Bom.size());
    }
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        std::string_view line =
            text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
        if (end == std::string_view::npos)
            pos = text.size();
        else
            pos = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
        if (auto name = SectionNameOf(line))
            AddSection(std::move(*name), std::string(line));
        else
            sections_.back().lines.emplace_back(line);
    }
}

TProfileFile TProfileFile::LoadFromFile(const std::string& path) {
    std::optional<std::string> bytes = ReadRegularFile(path, kMaxFileSize);
    // A missing file gives an empty profile that holds only sections_[0].
    return bytes ? TProfileFile(*bytes) : TProfileFile();
}

void TProfileFile::SaveToFile(const std::string& path) const {
    WriteFileAtomic(path, GetText());
}

std::string TProfileFile::GetText() const {
    std::string text = bom_;
    for (size_t i = 0; i < sections_.size(); ++i) {
        // sections_[0] has no header line. Each line is written with CR LF, so a last line that
        // had no break gains one.
        if (i > 0)
            text.append(sections_[i].header).append("\r\n");
        for (const std::string& line : sections_[i].lines)
            text.append(line).append("\r\n");
    }
    return text;
}

std::vector<std::string> TProfileFile::ReadSections() const {
    std::vector<std::string> names;
    // Starting at 1 leaves out sections_[0]. The pointer check drops later sections whose name
    // matches an earlier one: for "[A]" then "[a]", only "A" is listed.
    for (size_t i = 1; i < sections_.size(); ++i)
        if (FindSection(sections_[i].name) == &sections_[i])
            names.push_back(sections_[i].name);
    return names;
}

void TProfileFile::AddSection(std::string name, std::string header) {
    // emplace leaves an existing entry in place, so the index keeps pointing at the first section
    // of that name.
    index_.emplace(LowerCase(name), sections_.size()); // a later section of the same name is never found
    sections_.push_back(Section{std::move(name), std::move(header), {}});
}

const TProfileFile::Section* TProfileFile::FindSection(std::string_view name) const {
    auto found = index_.find(LowerCase(name));
    return found == index_.end() ? nullptr : &sections_[found->second];
}

TProfileFile::Section* TProfileFile::FindSection(std::string_view name) {
    // The non-const lookup goes through the const one so that both share one search.
    return const_cast<Section*>(static_cast<const TProfileFile*>(this)->FindSection(name));
}

std::optional<std::string> TProfileFile::ReadValue(std::string_view section, std::string_view key) const {
    const Section* found = FindSection(section);
    if (!found)
        return std::nullopt;
    // Only the first section of the name is searched, and within it the first matching key wins.
    for (const std::string& line : found->lines)
        if (auto entry = KeyLineOf(line); entry && SameText(entry->key, key))
            return Unquoted(entry->value);
    return std::nullopt;
}

std::string TProfileFile::ReadString(std::string_view section, std::string_view key,
                                     const std::string& defaultValue) const {
    return ReadValue(section, key).value_or(defaultValue);
}

void TProfileFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // The checks reject any name that would read back differently, so they run before anything is
    // changed.
    if (HasLineBreak(section) || section.find(']') != std::string_view::npos || Trim(section) != section)
        Refuse("section name", section);
    if (key.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos || key[0] == '[' ||
        key[0] == ';' || Trim(key) != key)
        Refuse("key name", key);
    if (HasLineBreak(value))
        Refuse("value of the key", key);

    Section* target = FindSection(section);
    if (!target) {
        // last is used only before AddSection, because its push_back may move sections_.
        Section& last = sections_.back();
        // A blank line between sections, none at the top of an empty file.
        bool endsBlank = last.lines.empty() ? sections_.size() == 1 : Trim(last.lines.back()).empty();
        if (!endsBlank)
            last.lines.emplace_back();
        AddSection(std::string(section), "[" + std::string(section) + "]");
        target = &sections_.back();
    }
    std::vector<std::string>& lines = target->lines;
    for (std::string& line : lines)
        if (auto entry = KeyLineOf(line); entry && SameText(entry->key, key)) {
            // The key keeps its spelling from the file, and the value is written raw. A value that
            // starts and ends with the same quote therefore loses those quotes when read, and
            // blanks at its ends are trimmed.
            line = entry->key + "=" + std::string(value);
            return;
        }
    size_t insertAt = lines.size();
    // The new key goes before the trailing blank lines, so the blank line between sections stays
    // in place. For {"a=1", "", ""}, insertAt is 1 and the result is {"a=1", "k=v", "", ""}.
    while (insertAt > 0 && Trim(lines[insertAt - 1]).empty())
        --insertAt;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt),
                 std::string(key) + "=" + std::string(value));
}

} // namespace platform
