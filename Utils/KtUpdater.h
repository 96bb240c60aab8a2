#pragma once
// The program's side of the update check: the redirect file that tells the
// separate updater where the program is installed, the search for that updater
// and its start, and the program's own check when the updater is missing.
// Free routines on standard strings; nothing here throws.

#include <string>

// Writes "<name>.ubupdateredirect" into the updater's RedirectFiles folder under
// the user's data folder: the program folder without its trailing '/', nothing
// else. Written whole or not at all; true only when the file was written.
bool KT_UbuWriteRedirectFile(std::string programName, std::string programFolder);

// The folder the redirect files go to, ending in '/'; empty when the system
// names no data folder.
std::string KT_UbuRedirectFolder();
