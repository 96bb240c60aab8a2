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
// value of that key; "@" names the key's default value. The first of two equal
// keys or values counts. A missing file or key is simply absent.

#include "Utils/KtSystem.h"

#include <optional>
#include <string>

// The text of a value, or nothing when the hive, the key or the value is absent.
std::optional<std::string> KT_RegistryReadString(KtRegistryRoot root, const std::string& keyPath,
                                                 const std::string& valueName);
// True when the hive holds the key.
bool KT_RegistryKeyExists(KtRegistryRoot root, const std::string& keyPath);
