#pragma once
// Copying the default data into the configuration folder, folder creation,
// path helpers and the registry read. Folder paths end in '/'. Nothing here
// throws or tells the user anything; results say what happened.

#include <cstdint>
#include <string>

// Copies sourceFolder/fileName (sourceFolder empty: the program's folder) into
// configFolder, creating that folder when create is set. An existing file is
// never overwritten; a missing source or the same folder is no failure.
bool KT_CopyDefaultFileToConfigDir(std::string sourceFolder, std::string fileName, std::string configFolder,
                                   bool create);
// Creates destParent/name and copies sourceParent/name into it, only when
// destParent/name did not exist as a folder before. The copy is made in a
// hidden folder beside it and renamed into place when complete, so the folder
// exists only whole; a copy cut short is made again by the next call. A call
// that finds another process copying waits for it and takes its folder. False,
// with the reason in error when given, when the folder could not be made whole.
bool KT_CopyDefaultFolderToConfigDir(std::string name, std::string destParent, std::string sourceParent,
                                     std::string* error = nullptr);
// Copies files and sub-folders that destination lacks. Symbolic links to
// folders are not followed. Always true; single failures are not reported.
bool KT_CopyFolderTree(std::string source, std::string destination);
// Copies a regular file, replacing destination whole or leaving it as it was.
bool KT_CopyFile(std::string source, std::string destination);
bool KT_DeleteFile(std::string path);
// Creates every missing level of the path; false at the first level that is
// neither a folder nor can be made one.
bool KT_CreateDirectoryPath(std::string path);
// There is no VirtualStore here: always false.
bool KT_DeleteVirtualStoreCopy(std::string path);
// A string value of the machine's registry hive; empty when absent.
std::string KT_RegistryReadStringHKLM(std::string keyPath, std::string valueName);
// The text before the last '/' or '\' that is neither the first nor the last
// character; "/a" gives the root "/"; the whole text when there is none.
std::string KT_ParentPath(std::string path);
// Appends '/' unless the text is empty or ends in '/' or '\'.
void KT_AddTrailingBackslash(std::string& text);
// The program's folder with a trailing '/'; with a name, that sub-folder.
std::string KT_GetProgramDirectory(const char* name = nullptr);
std::uint32_t KT_RandomUInt32();
