#pragma once
// Where things are on this machine: the home folder, the XDG folders and the
// running program's file. Folders come back without a trailing '/' ("/" stays
// "/"); an empty text means the folder cannot be found.

#include <string>

namespace platform {

// $HOME, else the password database.
std::string HomeFolder();
// An XDG base folder: the variable when it holds an absolute path, else the home
// folder followed by homeFallback ("/.config").
std::string XdgBaseFolder(const char* variable, const char* homeFallback);
// A folder of $XDG_CONFIG_HOME/user-dirs.dirs (name "DOCUMENTS" reads
// XDG_DOCUMENTS_DIR="$HOME/Documents"); the last assignment counts, as in the
// shell that the file is written for. Else home + homeFallback ("/Documents").
std::string XdgUserFolder(const std::string& name, const std::string& homeFallback);
// The running program's file, from /proc/self/exe.
std::string ProgramFile();

} // namespace platform
