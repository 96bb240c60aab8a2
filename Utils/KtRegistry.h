#pragma once
// A small file-backed registry. A hive is a text file (UTF-8, lines ending in
// LF or CR LF):
//
//   ; a comment (also lines starting with '#')
//   [Software\Quorvane\Tessaly]
//   InstallLocation=/opt/tessaly
//   @=the key's default value
//
// A key line names the key path in square brackets, with '\' or '/' between
// levels; key paths and value names are compared with ASCII case folded. Each
// following Name=Value line (both sides trimmed of blanks and tabs) is a string
// value of that key; "@" names the key's default value; one pair of double
// quotes around a value is no part of it (they keep blanks at its ends). The
// first of two equal keys or values counts. A missing file or key is simply
// absent, and so is a hive that is not a regular file or exceeds 4 MiB.
//
// Only the current user's hive is written, always whole through
// WriteFileAtomic, keeping every other line as it was (line ends become CR LF).

#include "Utils/KtSystem.h"

#include <cstdint>
#include <optional>
#include <string>

// The roots as the desktop platform numbers them.
constexpr std::uint32_t HKEY_CURRENT_USER = 0x80000001u;
constexpr std::uint32_t HKEY_LOCAL_MACHINE = 0x80000002u;
// The hive of such a root; nothing for the roots no hive stands for.
std::optional<KtRegistryRoot> KT_RegistryRootOf(std::uint32_t rootKey);

// The text of a value, or nothing when the hive, the key or the value is absent.
std::optional<std::string> KT_RegistryReadString(KtRegistryRoot root, const std::string& keyPath,
                                                 const std::string& valueName);
// True when the hive holds the key.
bool KT_RegistryKeyExists(KtRegistryRoot root, const std::string& keyPath);
// Makes the key when it is missing; true when it exists afterwards.
bool KT_RegistryCreateKey(KtRegistryRoot root, const std::string& keyPath);
// Sets a string value, making its key when missing. False, changing nothing,
// for the machine's hive, a hive that cannot be read or written, and for a key
// path, name or value that would not read back as itself (a line break, blanks
// around a name or key path, '=' in a name or one starting with '[', ';' or '#').
bool KT_RegistryWriteString(KtRegistryRoot root, const std::string& keyPath, const std::string& valueName,
                            const std::string& value);
