#pragma once
// Choosing the configuration folder, and the folder tokens, key file and folder
// tests that choice rests on. Folder paths handed back end in '/'.

#include <cstdint>
#include <string>

// Chooses the folder for settings, projects and templates. base empty means the
// program's folder. The optional key file "ConfigDir.ini" (else
// "ConfigDir_Default.ini") in base may hold PORTABLE (any value but false/FALSE)
// and CONFIGDIR (".", "./x", a relative path taken from base, %EXEDIR%,
// %APPDATA% and the other folder tokens, environment variables as %NAME%); a
// Windows network path ("\\server\share") is refused for the default.
// subPath may use '\' or '/'. True when the chosen folder took a test file.
bool KT_GetConfigDirectory(std::string base, std::string& chosen, bool createIfMissing, std::string appName,
                           std::string subPath, bool& portable);

// The value of the first "key=value" line with that key (case counts); a line
// without '=' has the empty value. Lines starting with "//" are comments.
bool KT_ReadKeyFromListFile(std::string path, std::string key, std::string& value);

// Replaces the folder tokens ("%MyDocuments%", "%APPDATA%", "%APPDIR%" ...) in
// place; true when any was replaced. Unknown tokens stay as they are.
bool KT_LaunchFileReplaceEnvVars(std::string& text);
// %NAME% environment variables (an undefined one stays as it is), then the folder tokens.
std::string KT_ExpandEnvAndFolderTokens(std::string text);
// "%APPDIR%" (the program's folder without its '/') and "%APPDRIVE%" (the root "/").
bool KT_LaunchFileReplace_Specials(std::string& text);
// "%NAME%" replaced everywhere by the variable NAME, the empty text when unset.
bool KT_ReplaceEnvVarToken(std::string& text, std::string token);
// token replaced everywhere by the special folder, or the fallback's when empty (-1: none).
bool KT_ReplaceSpecialFolderToken(std::string& text, std::string token, int folderId, int fallbackId);
// The special folder's path (empty when it has none) followed by suffix.
std::string KT_GetSpecialFolderPath(int folderId, std::string suffix);

bool KT_FolderExists(const std::string& path);
// True when a test file can be created (and is removed again) in folder.
bool KT_IsFolderWritable(std::string folder);
// The system counts as version 10.0.
bool KT_IsWindowsVistaOrLater();
// Seconds since 1970 as hundreds of nanoseconds since 1601.
void KT_TimeTToFileTime(std::int32_t time, std::uint64_t& fileTime);
