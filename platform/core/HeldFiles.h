#pragma once
// Files that an interrupted run of the program left behind, told apart from
// the files of runs still going. A running job or save marks each file it
// holds with a shared lock on the file, which every process that can open the
// file sees, whatever process namespace it runs in; a process that does not
// mark its files is seen holding them open through /proc, where it is visible.

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

// Regular files some process holds open, by device and inode (the processes
// this user may look into). Nothing when the system does not show even this
// process's open files, so nobody can tell which files are in use.
std::optional<std::set<std::pair<dev_t, ino_t>>> FilesHeldOpen();

// Makes a new file and marks it before any clean-up can take it for left over:
// `create` makes the file (its descriptor, or -1 with errno set) and leaves its
// path in `path`; a file that a clean-up removed between its making and its
// mark is made again. The marked descriptor, or -1 with errno set. On a disk
// that keeps no locks the file stays unmarked (clean-ups then go by its age).
int CreateMarkedFile(const std::function<int(std::string& path)>& create, std::string& path);
// Marks a file that has no name yet (O_TMPFILE). False when the disk keeps no locks.
bool MarkFile(int fd);

// Keeps other runs out of a folder while this run makes something in it that
// they must find only whole, waiting while another run has it. Nothing is
// kept out when the folder cannot be opened or its disk keeps no locks.
class TFolderLock {
public:
    explicit TFolderLock(const std::string& folder);
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;
    // Whether other runs are kept out.
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// Whether name is one that mkstemp made of prefix, six letters or digits and suffix.
bool IsTemporaryName(std::string_view name, std::string_view prefix, std::string_view suffix = {});

// Where a clean-up looks: the folder `Within` below `Folder`. Links on the way
// to Folder are followed (it is where the program keeps its files, wherever
// that is); Within and, with Deep, the folders below it are entered only when
// they are folders themselves, never through a link.
struct TLeftOverPlace {
    std::string Folder;
    std::string Within = ".";
    bool Deep = false;
};

// Removes the regular files of this user in the place whose names `matches`
// accepts, that no running process marks, that no process visible in /proc
// holds open, and that are untouched for at least `age`. A file whose disk
// keeps no locks goes only when /proc shows who holds files and it is a few
// seconds old. The paths removed.
std::vector<std::string> RemoveLeftOverFiles(const TLeftOverPlace& place,
                                             const std::function<bool(const std::string&)>& matches,
                                             std::chrono::seconds age);

} // namespace platform
