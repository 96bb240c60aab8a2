#pragma once
// TrsProperty: one line of a property saver's list. The text form is
//   Path[,"Default","KeyName",][Flags]
// with up to four flag letters: E (enabled, any other letter disabled), the
// kind P/C/U/V, the direction D/R/W, and C to encrypt the key.

#include <string>
#include <string_view>

namespace storage {

enum class TrsPropertyType { ptPublished, ptCustom, ptUser, ptVariable };
enum class TrsPropertyState { psNormal, psRead, psWrite };

class TrsProperty {
public:
    std::string Path;
    std::string Default;
    std::string KeyName;
    bool Enabled = true;
    TrsPropertyType Kind = TrsPropertyType::ptPublished;
    TrsPropertyState State = TrsPropertyState::psNormal;
    bool Encrypt = false;

    // Parses a whole line; every field the line leaves out gets its default,
    // whatever the previous line held.
    void SetAsString(std::string_view line);
    std::string GetAsString() const;
    // The key the line's value lives in: the key name, else the path.
    const std::string& GetNameInData() const { return KeyName.empty() ? Path : KeyName; }
    // "EPD", "EUD", "DPWC" ...
    std::string GetFlags() const;
    void Reset() { *this = TrsProperty(); }
};

// Comma-separated fields of a text: the count (0 for the empty text) and the
// field of an index counted from 0 (empty when there is none).
int rsStringParamsCount(std::string_view text);
std::string rsStringParams(std::string_view text, int index);

} // namespace storage
