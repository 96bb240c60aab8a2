/*
 * Reads folders through POSIX directory calls and stat, turning each entry's modification time
 * into 1601-based ticks. KT_ListFolder gathers the entries, then sorts them by name.
 * KtVisitedFolders keeps the device and inode of each folder entered, so a walk can refuse one it
 * has seen.
 */
#include "Utils/KtFolderWalk.h"

#include <algorithm>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {

// Seconds between 1601-01-01 and 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600;
// Ticks are 100-nanosecond units, so ten million make a second.
constexpr std::int64_t kTicksPerSecond = 10000000;

} // namespace

KtFileTime KtFileTime::FromTicks(std::uint64_t ticks) {
    KtFileTime time;
    time.dwLowDateTime = static_cast<std::uint32_t>(ticks);
    time.dwHighDateTime = static_cast<std::uint32_t>(ticks >> 32);
    return time;
}

KtFileTime KtFileTime::FromUnix(std::int64_t seconds, long nanoseconds) {
    const std::int64_t since1601 = seconds + kEpochDifference;
    // A time before 1601 gives the zero time, which IsZero reports. Example: seconds 0 gives
    // 11644473600 seconds since 1601, or 116444736000000000 ticks.
    if (since1601 < 0)
        return {};
    return FromTicks(static_cast<std::uint64_t>(since1601) * kTicksPerSecond +
                     static_cast<std::uint64_t>(nanoseconds / 100));
}

int KT_CompareFileTime(const KtFileTime& a, const KtFileTime& b) {
    if (a.Ticks() < b.Ticks())
        return -1;
    return a.Ticks() > b.Ticks() ? 1 : 0;
}

std::string KT_JoinPath(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::vector<KtFolderEntry> KT_ListFolder(const std::string& folder) {
    std::vector<KtFolderEntry> entries;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return entries;
    while (const dirent* entry = readdir(dir)) {
        // Skips ".", ".." and every other name starting with '.'.
        if (entry->d_name[0] == '.')
            continue;
        KtFolderEntry item;
        item.Name = entry->d_name;
        struct stat st;
        const std::string path = KT_JoinPath(folder, item.Name);
        // stat follows a link; for a broken link lstat describes the link itself, which is no
        // folder. When both fail, the entry stays a file with the zero time.
        if (stat(path.c_str(), &st) == 0 || lstat(path.c_str(), &st) == 0) {
            item.IsFolder = S_ISDIR(st.st_mode);
            item.LastWriteTime = KtFileTime::FromUnix(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
        }
        entries.push_back(std::move(item));
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const KtFolderEntry& a, const KtFolderEntry& b) { return a.Name < b.Name; });
    return entries;
}

bool KT_MatchesMask(const std::string& mask, const std::string& name) {
    // fnmatch would want a dot for "*.*", so both masks take every name here.
    if (mask == "*.*" || mask == "*")
        return true;
    return fnmatch(mask.c_str(), name.c_str(), FNM_CASEFOLD) == 0;
}

bool KtVisitedFolders::Enter(const std::string& folder) {
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // Device and inode name the folder whatever path reached it.
    const std::pair<std::uint64_t, std::uint64_t> id{st.st_dev, st.st_ino};
    if (std::find(ids_.begin(), ids_.end(), id) != ids_.end())
        return false;
    ids_.push_back(id);
    return true;
}
