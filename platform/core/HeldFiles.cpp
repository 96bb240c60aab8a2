#include "platform/core/HeldFiles.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace fs = std::filesystem;

std::optional<std::set<std::pair<dev_t, ino_t>>> FilesHeldOpen() {
    std::error_code own;
    fs::directory_iterator self("/proc/self/fd", own);
    if (own)
        return std::nullopt;
    std::set<std::pair<dev_t, ino_t>> held;
    std::error_code error;
    for (fs::directory_iterator proc("/proc", error), end; !error && proc != end; proc.increment(error)) {
        const std::string pid = proc->path().filename().string();
        if (pid.empty() || !std::all_of(pid.begin(), pid.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // A process gone meanwhile, or another user's, holds nothing of ours.
        std::error_code fdError;
        for (fs::directory_iterator fd(proc->path() / "fd", fdError), fdEnd; !fdError && fd != fdEnd;
             fd.increment(fdError)) {
            struct stat st {};
            if (::stat(fd->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
                held.insert({st.st_dev, st.st_ino});
        }
    }
    return held;
}

std::vector<std::string> RemoveLeftOverFiles(const std::string& folder,
                                             const std::function<bool(const std::string&)>& matches,
                                             std::chrono::seconds age) {
    const auto now = fs::file_time_type::clock::now();
    std::vector<fs::path> candidates;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code e;
        if (!matches(it->path().filename().string()) || it->is_symlink(e) || !it->is_regular_file(e))
            continue;
        const auto written = it->last_write_time(e);
        if (!e && now - written >= age)
            candidates.push_back(it->path());
    }
    std::vector<std::string> removed;
    if (candidates.empty())
        return removed;
    const auto held = FilesHeldOpen();
    if (!held)
        return removed;
    for (const fs::path& path : candidates) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
            held->count({st.st_dev, st.st_ino}))
            continue;
        if (::unlink(path.c_str()) == 0)
            removed.push_back(path.string());
    }
    return removed;
}

} // namespace platform
