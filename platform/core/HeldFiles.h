#pragma once
// Files that an interrupted run of the program left behind, told apart from
// the files of runs still going: a running process holds its files open.

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace platform {

// Regular files some process holds open, by device and inode (the processes
// this user may look into). Nothing when the system does not show even this
// process's open files, so nobody can tell which files are in use.
std::optional<std::set<std::pair<dev_t, ino_t>>> FilesHeldOpen();

// Removes the regular files of this user directly in folder whose names
// `matches` accepts, untouched for at least `age`, that no process holds open;
// removes nothing when open files cannot be seen. The paths removed.
std::vector<std::string> RemoveLeftOverFiles(const std::string& folder,
                                             const std::function<bool(const std::string&)>& matches,
                                             std::chrono::seconds age);

} // namespace platform
