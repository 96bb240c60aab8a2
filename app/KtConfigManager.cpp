/*
 * Names and filters files found by a scan. KT_FileNameRelativeToBase builds a display name for a
 * path, relative to a base folder when the path lies below it and the bare file name otherwise,
 * always without the last extension. ConfigEntry keeps that name beside the full path.
 * PassesFilter checks a found entry against name parts and an optional time window. The ktscan
 * helpers split and merge '|'-separated folder lists and recognise subfolders to skip.
 */
#include "app/KtConfigManager.h"

#include "Utils/KtUtils.h"

#include <algorithm>

std::string KT_FileNameRelativeToBase(const std::string& path, const std::string& base, int mode) {
    std::string folder = base;
    KT_NormalizeFolderPath(folder);
    std::string name;
    // The prefix must end on a '/' boundary: base "/a/b" claims "/a/b/c.txt" but not
    // "/a/bc/x.txt".
    const bool below = !folder.empty() && path.size() > folder.size() &&
                       path.compare(0, folder.size(), folder) == 0 &&
                       (folder.back() == '/' || path[folder.size()] == '/');
    if (below) {
        name = path.substr(folder.size());
        // Drops the separator left when the normalised folder did not end with '/'.
        if (!name.empty() && name.front() == '/')
            name.erase(0, 1);
        if (mode == kdnWithBaseFolder) {
            // Prefixes the base's last part: base "/a/b" with "c.txt" gives "b/c.txt".
            const size_t slash = folder.find_last_of('/', folder.size() - 1);
            const std::string last = slash == std::string::npos ? folder : folder.substr(slash + 1);
            if (!last.empty())
                name = last + "/" + name;
        }
    } else {
        // Outside the base only the last part of the path is kept, with no folders.
        const size_t slash = path.find_last_of('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
    }
    // Only the last part's extension goes: a '.' in a folder name, or an
    // earlier one in the file name, belongs to the name.
    const size_t slash = name.find_last_of('/');
    const size_t partStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = name.find_last_of('.');
    // Requiring dot > partStart keeps a leading dot: ".hidden" stays whole, while
    // "dir.v2/file.tar.gz" becomes "dir.v2/file.tar".
    if (dot != std::string::npos && dot > partStart)
        name.erase(dot);
    if (mode == kdnRelativeWithSlash && !name.empty())
        name += '/';
    return name;
}

ConfigEntry::ConfigEntry(const std::string& path, const std::string& baseFolder, int displayNameMode)
    : displayName_(KT_FileNameRelativeToBase(path, baseFolder, displayNameMode)), filePath_(path) {}

// Only the time window is reset; the Include and Exclude lists are left as they are.
void KtFileSearchFilter::Clear() {
    Earliest = {};
    Latest = {};
    UseTimeWindow = false;
}

bool KtFileSearchFilter::PassesFilter(const KtFileSearchFilter& filter, const KtFolderEntry& found) {
    // A filter with no lists and no time window passes every entry without any lower-casing.
    if (filter.Include.empty() && filter.Exclude.empty() && !filter.UseTimeWindow)
        return true;
    const std::string name = KT_ToLowerCase(found.Name);
    auto holds = [&name](const std::string& part) {
        // Empty parts never match, so an Include list holding only empty strings rejects every
        // entry.
        return !part.empty() && name.find(KT_ToLowerCase(part)) != std::string::npos;
    };
    // Exclusion is checked first, so a name matching both lists is rejected.
    if (std::any_of(filter.Exclude.begin(), filter.Exclude.end(), holds))
        return false;
    if (!filter.Include.empty() && std::none_of(filter.Include.begin(), filter.Include.end(), holds))
        return false;
    if (filter.UseTimeWindow) {
        // A zero bound leaves that side open, and a time equal to a bound passes.
        if (!filter.Earliest.IsZero() && KT_CompareFileTime(found.LastWriteTime, filter.Earliest) < 0)
            return false;
        if (!filter.Latest.IsZero() && KT_CompareFileTime(found.LastWriteTime, filter.Latest) > 0)
            return false;
    }
    return true;
}

namespace ktscan {

std::vector<std::string> SplitList(const std::string& list) {
    std::vector<std::string> tokens;
    std::string rest = list, token;
    // Empty tokens are dropped, so "a||b" yields two entries.
    while (KT_SplitNextToken(rest, token, '|'))
        if (!token.empty())
            tokens.push_back(token);
    return tokens;
}

void AddFoldersToList(std::string& list, const std::string& folders) {
    for (std::string folder : SplitList(folders)) {
        KT_NormalizeFolderPath(folder);
        // Folders are normalised before the duplicate check, so two spellings of one folder are
        // added once if KT_IsFolderInList treats them as equal.
        if (KT_IsFolderInList(list, folder))
            continue;
        if (!list.empty())
            list += '|';
        list += folder;
    }
}

bool ContainsAnyOf(const std::string& text, const std::vector<std::string>& parts) {
    return std::any_of(parts.begin(), parts.end(),
                       [&text](const std::string& part) { return text.find(part) != std::string::npos; });
}

bool IsSkippedSubfolder(const std::string& name) {
    // Where people park what they no longer use.
    static const char* const skipped[] = {"Junk", "JUNK", "junk", "Old", "OLD", "old", "Disabled"};
    // The match is exact and case-sensitive: only these spellings are skipped, so "jUnk" or
    // "Junk2" is scanned.
    return std::find(std::begin(skipped), std::end(skipped), name) != std::end(skipped);
}

} // namespace ktscan
