#pragma once
// The program's one way of listing and walking folders, shared by the file-drop
// receiver and the file-collection scanner: entries come in a stable order
// (sorted by name), masks match without regard to case, and a walk never enters
// a folder twice, so a link back up the tree cannot make it go round for ever.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A last-write time counted as the desktop platform counts file times:
// 100-nanosecond ticks since 1601-01-01 UTC, kept in two 32-bit halves.
struct KtFileTime {
    std::uint32_t dwLowDateTime = 0;
    std::uint32_t dwHighDateTime = 0;

    std::uint64_t Ticks() const { return (std::uint64_t{dwHighDateTime} << 32) | dwLowDateTime; }
    bool IsZero() const { return dwLowDateTime == 0 && dwHighDateTime == 0; }
    static KtFileTime FromTicks(std::uint64_t ticks);
    // From a time since 1970 (seconds and nanoseconds, UTC).
    static KtFileTime FromUnix(std::int64_t seconds, long nanoseconds);
};

// -1, 0 or 1 as a is earlier than, equal to or later than b.
int KT_CompareFileTime(const KtFileTime& a, const KtFileTime& b);

struct KtFolderEntry {
    std::string Name;      // without its folder
    bool IsFolder = false; // a link counts as what it points to; a broken link is a file
    KtFileTime LastWriteTime;
};

// The folder's entries sorted by name (byte order), without the names that
// begin with '.'. A folder that cannot be read lists nothing.
std::vector<KtFolderEntry> KT_ListFolder(const std::string& folder);
// '*' and '?' wildcards, letters compared without case; "*.*" and "*" take
// every name, also one without a dot.
bool KT_MatchesMask(const std::string& mask, const std::string& name);
// folder + '/' + name, without doubling a trailing '/'.
std::string KT_JoinPath(const std::string& folder, const std::string& name);

// The folders one walk has entered, known by their identity on disk.
class KtVisitedFolders {
public:
    // True the first time a folder is entered; false when it was entered
    // before (also under another name) or cannot be looked at.
    bool Enter(const std::string& folder);

private:
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ids_;
};
