/*
 * Helpers that fill the program's configuration folder from defaults in the program folder without
 * replacing anything already there, create folder paths level by level, and handle small path and
 * registry tasks. Tree copies list a folder whole before copying, skip links to folders, and use
 * IsSameOrInside so that a tree is never copied into itself. KT_CopyDefaultFolderToConfigDir
 * builds a new folder under a partial name beside its place while holding a lock on the parent,
 * then renames it in, so the folder is either absent or whole.
 */
#include "Utils/KtUtilsWin.h"

#include "Utils/KtConfigDir.h"
#include "Utils/KtRegistry.h"
#include "Utils/KtSystem.h"
#include "Utils/KtUtils.h"
#include "platform/core/HeldFiles.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"

#include <algorithm>
#include <filesystem>
#include <vector>

namespace fs = std::filesystem;

namespace {

// True when path is folder itself or lies inside it (both existing or not).
bool IsSameOrInside(const fs::path& path, const fs::path& folder) {
    std::error_code error;
    // weakly_canonical resolves links and ".." in the existing part, so both sides compare in one
    // form. mismatch compares whole elements, so /a/b/c lies inside /a/b but /a/bc does not.
    fs::path a = fs::weakly_canonical(path, error);
    if (error)
        return false;
    fs::path b = fs::weakly_canonical(folder, error);
    if (error)
        return false;
    auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    return end == b.end();
}

bool SameFolder(const std::string& a, const std::string& b) {
    if (a == b)
        return true;
    std::error_code error;
    // equivalent needs both folders to exist, and any error gives false.
    return fs::equivalent(a, b, error) && !error;
}

// Copies the tree below source into destination, every file whole; the first
// failure stops the copy and is described in error.
bool CopyTreeChecked(const fs::path& source, const fs::path& destination, const fs::path& skip,
                     std::string& error) {
    std::vector<fs::directory_entry> entries;
    std::error_code listError;
    for (fs::directory_iterator it(source, listError), end; !listError && it != end; it.increment(listError))
        entries.push_back(*it);
    if (listError) {
        error = "cannot list \"" + source.string() + "\": " + listError.message();
        return false;
    }
    for (const fs::directory_entry& entry : entries) {
        const fs::path to = destination / entry.path().filename();
        std::error_code statusError;
        if (entry.is_directory(statusError)) {
            // A link to a folder may lead back up the tree, and the copy itself
            // may lie inside the source.
            if (entry.is_symlink(statusError) || IsSameOrInside(skip, entry.path()))
                continue;
            std::error_code made;
            // create_directory reports no error for a folder that is already there, so only a real
            // failure stops the copy.
            fs::create_directory(to, made);
            if (made) {
                error = "cannot create \"" + to.string() + "\": " + made.message();
                return false;
            }
            if (!CopyTreeChecked(entry.path(), to, skip, error))
                return false;
        } else if (entry.is_regular_file(statusError)) {
            try {
                // Each file is read whole into memory, then written; any exception ends the copy
                // with its text. Entries that are neither a folder nor a regular file, or whose
                // status cannot be read, are passed over.
                platform::WriteFileAtomic(to.string(), platform::ReadFileBytes(entry.path().string()));
            } catch (const std::exception& e) {
                error = e.what();
                return false;
            }
        }
    }
    return true;
}

} // namespace

bool KT_CopyDefaultFileToConfigDir(std::string sourceFolder, std::string fileName, std::string configFolder,
                                   bool create) {
    if (sourceFolder.empty())
        sourceFolder = KT_GetProgramDirectory();
    KT_AddTrailingBackslash(sourceFolder);
    const std::string source = sourceFolder + fileName;
    // Nothing to do gives true: no default file, an empty config folder or one equal to the
    // source, or a destination file already there, which is never replaced. The result is false
    // only when the config folder cannot be made or the copy fails.
    if (!KT_FileExists(source))
        return true;
    KT_AddTrailingBackslash(configFolder);
    if (configFolder.empty() || SameFolder(configFolder, sourceFolder))
        return true;
    if (!KT_FolderExists(configFolder)) {
        if (create)
            KT_CreateDirectoryPath(configFolder);
        if (!KT_FolderExists(configFolder))
            return false;
    }
    const std::string destination = configFolder + fileName;
    if (KT_FileExists(destination))
        return true;
    return KT_CopyFile(source, destination);
}

bool KT_CopyDefaultFolderToConfigDir(std::string name, std::string destParent, std::string sourceParent,
                                     std::string* error) {
    auto fail = [error](const std::string& reason) {
        if (error)
            *error = reason;
        return false;
    };
    KT_AddTrailingBackslash(destParent);
    const std::string destination = destParent + name;
    // A folder that is there is whole: what the person removed from it stays removed.
    if (KT_FolderExists(destination))
        return true;
    std::string source;
    if (!sourceParent.empty()) {
        KT_AddTrailingBackslash(sourceParent);
        source = sourceParent + name;
    }
    std::string destinationPath = destination;
    KT_StripTrailingSlash(destinationPath);
    // With no source folder, an empty folder is made in its place.
    if (source.empty() || !KT_FolderExists(source)) {
        if (!KT_CreateDirectoryPath(destination) || !KT_FolderExists(destination))
            return fail("cannot create \"" + destinationPath + "\"");
        return true;
    }
    // Made whole beside its place, then renamed into it. Runs that start
    // together take turns, so none throws away or renames another's copy under
    // way; one that waited finds the folder whole. A copy left by a run that
    // was cut short is thrown away and made again.
    const fs::path target(destinationPath);
    // The partial folder sits in the same parent as the target, so the final rename stays within
    // one folder; for "plugins" its name is ".plugins.copying".
    const fs::path partial = target.parent_path() / ("." + target.filename().string() + ".copying");
    if (!KT_CreateDirectoryPath(target.parent_path().string()))
        return fail("cannot create \"" + target.parent_path().string() + "\"");
    // The lock is held until return, covering the recheck, the copy and the rename.
    const platform::TFolderLock turn(target.parent_path().string());
    if (KT_FolderExists(destination))
        return true;
    std::error_code fsError;
    fs::remove_all(partial, fsError);
    if (fsError)
        return fail("cannot remove the unfinished copy \"" + partial.string() + "\": " + fsError.message());
    if (!KT_CreateDirectoryPath(partial.string()) || !KT_FolderExists(partial.string()))
        return fail("cannot create \"" + partial.string() + "\"");
    std::string reason;
    std::string sourcePath = source;
    KT_StripTrailingSlash(sourcePath);
    // Passing the partial folder as the one to skip keeps a source that holds the target's parent
    // from copying the unfinished copy into itself.
    if (!CopyTreeChecked(sourcePath, partial, partial, reason)) {
        fs::remove_all(partial, fsError); // give back the room it took
        return fail(reason);
    }
    fs::rename(partial, target, fsError);
    if (fsError) {
        // The message is kept first because remove_all below reuses fsError.
        const std::string why = fsError.message();
        fs::remove_all(partial, fsError);
        return fail("cannot rename \"" + partial.string() + "\" to \"" + destinationPath + "\": " + why);
    }
    return true;
}

bool KT_CopyFolderTree(std::string source, std::string destination) {
    KT_StripTrailingSlash(source);
    KT_StripTrailingSlash(destination);
    // The listing is taken whole first, so folders made below never show up in it.
    std::vector<fs::directory_entry> entries;
    std::error_code error;
    for (fs::directory_iterator it(source, error), end; !error && it != end; it.increment(error))
        entries.push_back(*it);

    for (const fs::directory_entry& entry : entries) {
        const std::string name = entry.path().filename().string();
        const std::string from = source + "/" + name;
        const std::string to = destination + "/" + name;
        std::error_code statusError;
        if (entry.is_directory(statusError)) {
            // A link to a folder may lead back up the tree, and a folder holding
            // the destination would be copied into itself without end.
            if (entry.is_symlink(statusError) || IsSameOrInside(destination, from))
                continue;
            // With an empty name, to itself is the folder made from from. A subfolder already at
            // the destination is left as it is, not merged into.
            KT_CopyDefaultFolderToConfigDir("", to, from);
        } else if (entry.is_regular_file(statusError) && !KT_FileExists(to)) {
            // Only files missing at the destination are copied. Failures and a listing error are
            // ignored, so the result is always true.
            KT_CopyFile(from, to);
        }
    }
    return true;
}

bool KT_CopyFile(std::string source, std::string destination) {
    std::error_code error;
    if (!fs::is_regular_file(source, error))
        return false;
    try {
        // The whole file is read into memory first; a platform::Exception from reading or writing
        // gives false.
        platform::WriteFileAtomic(destination, platform::ReadFileBytes(source));
        return true;
    } catch (const platform::Exception&) {
        return false;
    }
}

bool KT_DeleteFile(std::string path) {
    return KT_RemoveFile(path);
}

bool KT_CreateDirectoryPath(std::string path) {
    if (KT_IsUncPath(path))
        return false;
    // Absolute paths are built from the root, relative ones from the current folder. Empty levels
    // are skipped, so "/a//b/" makes "/a/" and then "/a/b/". An empty path gives true.
    std::string built = !path.empty() && path[0] == '/' ? "/" : "";
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        std::string level = path.substr(start, end - start);
        start = end + 1;
        if (level.empty())
            continue;
        built += level + "/";
        if (KT_FolderExists(built))
            continue;
        std::error_code error;
        fs::create_directory(built, error);
        // Success is judged by looking again rather than by the error code, so a folder made
        // meanwhile by another process still counts as success.
        if (!KT_FolderExists(built))
            return false;
    }
    return true;
}

bool KT_DeleteVirtualStoreCopy(std::string) {
    return false;
}

std::string KT_RegistryReadStringHKLM(std::string keyPath, std::string valueName) {
    return KT_RegistryReadString(KtRegistryRoot::LocalMachine, keyPath, valueName).value_or("");
}

std::string KT_ParentPath(std::string path) {
    // Starting one before the end ignores a trailing slash, and stopping at index 1 never cuts a
    // leading '/'. So "/a/b/" gives "/a", "/a" gives "/", and "abc" comes back unchanged.
    for (size_t i = path.size() >= 2 ? path.size() - 2 : 0; i >= 1; --i)
        if (path[i] == '/' || path[i] == '\\')
            return path.substr(0, i);
    if (path.size() >= 2 && path[0] == '/')
        return "/";
    return path;
}

void KT_AddTrailingBackslash(std::string& text) {
    // Appends '/', not a backslash; an empty text stays empty.
    if (!text.empty() && text.back() != '/' && text.back() != '\\')
        text += '/';
}

std::string KT_GetProgramDirectory(const char* name) {
    // Uses the folder of the program file, or the current folder when the program file has none.
    // name, if not empty, is added as a subfolder, and the result ends in '/' unless it is empty.
    fs::path file = KT_System().ProgramFile();
    std::string folder;
    if (file.has_parent_path()) {
        folder = file.parent_path().string();
    } else {
        std::error_code error;
        folder = fs::current_path(error).string();
    }
    KT_AddTrailingBackslash(folder);
    if (name && *name) {
        folder += name;
        KT_AddTrailingBackslash(folder);
    }
    return folder;
}
