#include "platform/core/HeldFiles.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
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

namespace {

// The errors of a disk that keeps no locks (or, over NFS, none for a file
// opened only for reading), as opposed to a lock someone holds.
bool KeepsNoLocks(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS || error == EBADF;
}

// Takes a lock, waiting for it unless asked not to; false with errno set.
bool Lock(int fd, int operation) {
    while (::flock(fd, operation) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Where the marks cannot be seen, a file this young may be one a running job
// or save has just made.
constexpr std::chrono::seconds UnmarkedAge{5};
// Folders below a place are entered this deep at most.
constexpr int MostDepth = 32;

class TLeftOverSweep {
public:
    TLeftOverSweep(const std::function<bool(const std::string&)>& matches, std::chrono::seconds age)
        : matches_(matches), age_(age) {
        ::clock_gettime(CLOCK_REALTIME, &now_);
    }

    // Takes the folder's descriptor.
    void Folder(int folder, const fs::path& shown, bool deep, int depth) {
        DIR* dir = ::fdopendir(folder);
        if (!dir) {
            ::close(folder);
            return;
        }
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name == "." || name == ".." || entry->d_type == DT_LNK)
                continue;
            const bool folderOrUnknown = entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN;
            if (!matches_(name) && !(deep && folderOrUnknown))
                continue;
            struct stat st {};
            if (::fstatat(::dirfd(dir), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
                continue;
            if (S_ISDIR(st.st_mode) && deep && depth < MostDepth) {
                const int sub =
                    ::openat(::dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
                if (sub >= 0)
                    Folder(sub, shown / name, deep, depth + 1);
            } else if (S_ISREG(st.st_mode) && matches_(name)) {
                Consider(::dirfd(dir), name, st, shown);
            }
        }
        ::closedir(dir);
    }

    std::vector<std::string> Removed;

private:
    void Consider(int folder, const std::string& name, const struct stat& st, const fs::path& shown) {
        if (st.st_uid != ::geteuid())
            return;
        const auto untouched = std::chrono::seconds(now_.tv_sec - st.st_mtim.tv_sec);
        if (age_.count() > 0 && untouched < age_)
            return;
        // What processes hold open, seen before the file is opened here.
        if (!held_)
            held_ = FilesHeldOpen();
        // Opened for writing where it may be (nothing is written): NFS locks it only so.
        constexpr int how = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(folder, name.c_str(), O_RDWR | how);
        if (fd < 0 && (errno == EACCES || errno == EROFS))
            fd = ::openat(folder, name.c_str(), O_RDONLY | how);
        if (fd < 0)
            return;
        if (Removable(fd, folder, name, st, untouched) && ::unlinkat(folder, name.c_str(), 0) == 0)
            Removed.push_back((shown / name).string());
        // Its lock goes with it: a job making the file at this moment sees it gone and makes another.
        ::close(fd);
    }

    bool Removable(int fd, int folder, const std::string& name, const struct stat& st,
                   std::chrono::seconds untouched) {
        struct stat opened {};
        if (::fstat(fd, &opened) != 0 || !SameFile(opened, st))
            return false;
        if (!Lock(fd, LOCK_EX | LOCK_NB)) {
            if (!KeepsNoLocks(errno))
                return false; // marked: a job or save that is running holds it
            if (!*held_ || untouched < UnmarkedAge)
                return false;
        }
        if (*held_ && (*held_)->count({st.st_dev, st.st_ino}))
            return false;
        // Still the file that was looked at, not one made since under its name.
        struct stat named {};
        return ::fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(named, st);
    }

    const std::function<bool(const std::string&)>& matches_;
    std::chrono::seconds age_;
    struct timespec now_ {};
    std::optional<std::optional<std::set<std::pair<dev_t, ino_t>>>> held_;
};

} // namespace

int CreateMarkedFile(const std::function<int(std::string& path)>& create, std::string& path) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = create(path);
        if (fd < 0)
            return -1;
        // A clean-up that holds the file's lock is about to remove it; once it
        // has, the name no longer leads to this file.
        if (!Lock(fd, LOCK_SH))
            return fd; // the disk keeps no locks
        struct stat held {
        }, named{};
        if (::fstat(fd, &held) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(held, named))
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

TFolderLock::TFolderLock(const std::string& folder) {
    // A folder opens for reading only, so where a lock needs a file open for
    // writing (NFS) none is taken, as on a disk that keeps no locks.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    if (Lock(fd, LOCK_EX))
        fd_ = fd;
    else
        ::close(fd);
}

TFolderLock::~TFolderLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool MarkFile(int fd) {
    return Lock(fd, LOCK_SH | LOCK_NB);
}

bool IsTemporaryName(std::string_view name, std::string_view prefix, std::string_view suffix) {
    if (name.size() != prefix.size() + 6 + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(prefix.size() + 6) != suffix)
        return false;
    const std::string_view made = name.substr(prefix.size(), 6);
    return std::all_of(made.begin(), made.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)); });
}

std::vector<std::string> RemoveLeftOverFiles(const TLeftOverPlace& place,
                                             const std::function<bool(const std::string&)>& matches,
                                             std::chrono::seconds age) {
    const int base = ::open(place.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (base < 0)
        return {};
    const int within = ::openat(base, place.Within.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(base);
    if (within < 0)
        return {};
    TLeftOverSweep sweep(matches, age);
    fs::path shown(place.Folder);
    if (place.Within != ".")
        shown /= place.Within;
    sweep.Folder(within, shown, place.Deep, 0);
    return sweep.Removed;
}

} // namespace platform
