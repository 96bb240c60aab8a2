#pragma once
// An ini file read and written the way the private-profile functions of the
// desktop platform do it, for files that other programs may have written too:
//
//   [Section]
//   key=value
//
// - Section and key names are compared with ASCII case folded; the first
//   section of a name and the first key of a name in it count.
// - A line is taken apart after blanks are trimmed from both ends. "[name]"
//   starts a section (the name ends at the first ']', trimmed); "key=value"
//   splits at the first '=', both sides trimmed; a value in a matching pair of
//   single or double quotes loses them when read. Lines starting with ';',
//   lines without '=' and lines before the first section are never matched, and
//   are written back as they were.
// - Writing a key replaces the value of the first such key in place, or adds
//   the key after the section's last non-blank line, or adds the section at the
//   end (after a blank line). Everything else stays as it was.
// - Lines end in CR LF when written; CR LF, LF or CR are read. A UTF-8 byte
//   order mark at the start is kept.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace platform {

// A settings file's bytes, opened without blocking and read only when it is a
// regular file (a named pipe or device never hangs the reader). Nothing when it
// does not exist; EFOpenError when it is not a regular file, holds more than
// maxBytes or cannot be read.
std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes);

class TProfileFile {
public:
    // Larger files are refused when read: a profile is a small text.
    static constexpr std::size_t kMaxFileSize = 1024 * 1024;

    TProfileFile() = default;
    explicit TProfileFile(std::string_view text);

    // The file's profile. A missing file gives an empty one; a file that is
    // not a regular file, cannot be read or is too large raises EFOpenError.
    static TProfileFile LoadFromFile(const std::string& path);
    // Written whole through WriteFileAtomic (EFCreateError / EWriteError).
    void SaveToFile(const std::string& path) const;
    std::string GetText() const;

    // Each section name once, as first written, in file order.
    std::vector<std::string> ReadSections() const;
    // The value, trimmed and unquoted; nothing when the section or key is missing.
    std::optional<std::string> ReadValue(std::string_view section, std::string_view key) const;
    std::string ReadString(std::string_view section, std::string_view key,
                           const std::string& defaultValue) const;
    // Raises EConvertError, changing nothing, for names that would not read
    // back as themselves (line breaks, ']' in a section, '=' in a key, a key
    // that starts with '[' or ';', blanks at either end, an empty key) and for
    // a value with a line break.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Section {
        std::string name;               // trimmed; for the lines before the first section: none
        std::string header;             // the header line as written
        std::vector<std::string> lines; // the lines after the header
    };
    const Section* FindSection(std::string_view name) const;
    Section* FindSection(std::string_view name);
    void AddSection(std::string name, std::string header);

    std::string bom_;
    std::vector<Section> sections_{Section{}}; // sections_[0]: the lines before the first header
    // Lower-cased name -> index of the first section of that name.
    std::unordered_map<std::string, std::size_t> index_;
};

} // namespace platform
