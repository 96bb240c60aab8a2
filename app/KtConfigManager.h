#pragma once
// The file-collection scanner: collects every file matching a mask in a list of
// folders, optionally with their subfolders, as one entry per file with a
// display name, the full path and the last-write time. The main window keeps
// two: one for the card stock templates, one for the projects.
//
// Folders are walked with the program's folder walker: the same folder always
// lists in the same order, and no folder is entered twice.

#include "Utils/KtFolderWalk.h"
#include "Utils/KtUtils.h"

#include <ctime>
#include <memory>
#include <set>
#include <string>
#include <vector>

// How a display name is made from a path below a search folder.
enum KtDisplayNameMode : int {
    kdnRelative = 0,          // "2019/Party"
    kdnRelativeWithSlash = 1, // "2019/Party/"
    kdnWithBaseFolder = 2,    // "Projects/2019/Party"
};

// The name of path relative to base, without the extension of its last part
// ("Party.final.ini" gives "Party.final"). A path that does not lie below base
// is named by its file name alone.
std::string KT_FileNameRelativeToBase(const std::string& path, const std::string& base, int mode);

class ConfigEntry {
public:
    ConfigEntry(const std::string& path, const std::string& baseFolder, int displayNameMode);
    virtual ~ConfigEntry() = default;

    const std::string& GetDisplayName() const { return displayName_; }
    const std::string& GetFilePath() const { return filePath_; }
    void SetPath(const std::string& path) { filePath_ = path; }
    // Another entry listed before this one has the same display name.
    bool GetDuplicateName() const { return duplicateName_; }
    void SetDuplicateName(bool value) { duplicateName_ = value; }
    const KtFileTime& GetFileTime() const { return lastWrite_; }
    void SetFileTime(std::uint32_t low, std::uint32_t high) { lastWrite_ = {low, high}; }

private:
    std::string displayName_;
    std::string filePath_;
    bool duplicateName_ = false;
    KtFileTime lastWrite_;
};

// Narrows a scan by name and by last-write time.
struct KtFileSearchFilter {
    // Plain substrings (no wildcards), compared with the file name lower-cased.
    std::vector<std::string> Include; // at least one must occur, when there are any
    std::vector<std::string> Exclude; // none may occur
    KtFileTime Earliest, Latest;      // zero: no bound
    bool UseTimeWindow = false;       // the bounds apply only while this is set

    // Clears the time window; the lists stay.
    void Clear();
    static bool PassesFilter(const KtFileSearchFilter& filter, const KtFolderEntry& found);
};

namespace ktscan {
// The non-empty tokens of a '|'-separated list (double quotes protect a '|').
std::vector<std::string> SplitList(const std::string& list);
// The list with each folder of folders appended that it does not hold yet.
void AddFoldersToList(std::string& list, const std::string& folders);
bool ContainsAnyOf(const std::string& text, const std::vector<std::string>& parts);
bool IsSkippedSubfolder(const std::string& name);
} // namespace ktscan

template <class Entry> class KtConfigManager {
public:
    KtConfigManager() = default;
    virtual ~KtConfigManager() = default;
    KtConfigManager(const KtConfigManager&) = delete;
    KtConfigManager& operator=(const KtConfigManager&) = delete;

    // masks: '|'-separated ("*.ini|*.cfg"); collectFolders lists folders instead of files.
    void SetFileFilter(const std::string& masks, bool collectFolders, bool recurse) {
        masks_ = masks;
        collectFolders_ = collectFolders;
        recurse_ = recurse;
    }
    void SetMarkDuplicateNames(bool value) { markDuplicates_ = value; }
    void SetStoreFileTimes(bool value) { storeFileTimes_ = value; }
    void SetDisplayNameMode(int mode) { displayNameMode_ = mode; }
    // '|'-separated substrings; a folder whose path holds one is not scanned.
    void SetExcludedFolders(const std::string& value) { excludedFolders_ = value; }
    // When set, only files whose lower-cased path holds this text are listed.
    void SetRequiredPathText(const std::string& value) { requiredPathText_ = value; }
    // 0: no limit; else the scan stops once that many clock ticks have passed.
    void SetTimeLimit(std::clock_t ticks) { timeLimit_ = ticks; }
    KtFileSearchFilter& FileFilter() { return filter_; }
    bool Aborted() const { return aborted_; }

    const std::string& GetSearchFolders() const { return searchFolders_; }
    void ClearSearchFolders() { searchFolders_.clear(); }
    // Appends each folder of a '|'-separated list that the list does not hold
    // yet (compared lower-cased, '\' read as '/', a trailing separator ignored).
    void AddSearchFolders(const std::string& folders) { ktscan::AddFoldersToList(searchFolders_, folders); }
    void SetSearchFolders(const std::string& folders) {
        ClearSearchFolders();
        AddSearchFolders(folders);
    }
    void SetSearchFolder(const std::string& folder) { SetSearchFolders(folder); }

    void DeleteAllEntries() {
        entries_.clear();
        paths_.clear();
        names_.clear();
    }

    void Scan(bool clearFirst) {
        if (clearFirst)
            DeleteAllEntries();
        const std::vector<std::string> excluded = ktscan::SplitList(excludedFolders_);
        aborted_ = false;
        start_ = std::clock();
        // One record of entered folders for the whole list, so that a folder
        // inside another of the list is not walked twice.
        KtVisitedFolders visited;
        struct TScanVisits {
            KtVisitedFolders*& current;
            ~TScanVisits() { current = nullptr; }
        } forget{visited_ = &visited};
        for (const std::string& folder : ktscan::SplitList(searchFolders_)) {
            currentSearchFolder_ = folder;
            ScanFolder(folder, masks_, filter_, recurse_, collectFolders_, &excluded);
        }
    }

    // Entries added for the '|'-separated folders and below them. A token that
    // names a file becomes an entry itself.
    int ScanFolder(const std::string& folders, const std::string& masks, const KtFileSearchFilter& filter,
                   bool recurse, bool collectFolders, const std::vector<std::string>* excluded) {
        if (!ContinueScan())
            return 0;
        KtVisitedFolders ownVisits;
        KtVisitedFolders& visited = visited_ ? *visited_ : ownVisits;
        const std::vector<std::string> maskList = ktscan::SplitList(masks);
        int count = 0;
        for (std::string folder : ktscan::SplitList(folders)) {
            if (excluded && ktscan::ContainsAnyOf(folder, *excluded))
                continue;
            KT_NormalizeFolderPath(folder);
            if (KT_FileExists(folder)) {
                count += AddOnce(folder, nullptr) ? 1 : 0;
                continue;
            }
            count += Walk(folder, maskList, filter, recurse, collectFolders, excluded, visited);
        }
        return count;
    }

    int GetEntryCount() const { return static_cast<int>(entries_.size()); }
    // Null for an index outside the entries.
    Entry* GetEntry(int index) const {
        if (index < 0 || index >= GetEntryCount())
            return nullptr;
        return entries_[static_cast<size_t>(index)].get();
    }
    std::string GetEntryPath(const Entry* entry) const {
        return entry ? entry->GetFilePath() : std::string();
    }

protected:
    // Makes and lists the entry of a found path; null when it is not listed.
    virtual Entry* AddFoundFile(const std::string& path, const KtFolderEntry* found) {
        if (!requiredPathText_.empty() && KT_ToLowerCase(path).find(requiredPathText_) == std::string::npos)
            return nullptr;
        FolderHook(path);
        auto entry = std::make_unique<Entry>(path, currentSearchFolder_, displayNameMode_);
        if (markDuplicates_)
            entry->SetDuplicateName(names_.count(entry->GetDisplayName()) > 0);
        if (storeFileTimes_ && found)
            entry->SetFileTime(found->LastWriteTime.dwLowDateTime, found->LastWriteTime.dwHighDateTime);
        names_.insert(entry->GetDisplayName());
        entries_.push_back(std::move(entry));
        return entries_.back().get();
    }
    // Each found path, before its entry is made.
    virtual void FolderHook(const std::string& /*path*/) {}
    // Each folder, before it is listed.
    virtual void EnterFolderHook(const std::string& /*folder*/) {}
    // Asked before a subfolder is walked.
    virtual bool AcceptSubfolder(const std::string& /*folder*/) { return true; }
    // Asked before the walk and before each folder entry.
    virtual bool ContinueScan() {
        if (!aborted_ && timeLimit_ > 0 && std::clock() - start_ > timeLimit_)
            aborted_ = true;
        return !aborted_;
    }

private:
    // A path is listed once, whichever masks and folders find it.
    bool AddOnce(const std::string& path, const KtFolderEntry* found) {
        if (paths_.count(path))
            return false;
        if (!AddFoundFile(path, found))
            return false;
        paths_.insert(path);
        return true;
    }

    int Walk(const std::string& folder, const std::vector<std::string>& masks,
             const KtFileSearchFilter& filter, bool recurse, bool collectFolders,
             const std::vector<std::string>* excluded, KtVisitedFolders& visited) {
        if (!visited.Enter(folder))
            return 0;
        EnterFolderHook(folder);
        const std::vector<KtFolderEntry> entries = KT_ListFolder(folder);
        int count = 0;
        for (const KtFolderEntry& found : entries) {
            if (!ContinueScan())
                return count;
            if (found.IsFolder != collectFolders || !MatchesAny(masks, found.Name) ||
                !KtFileSearchFilter::PassesFilter(filter, found))
                continue;
            count += AddOnce(KT_JoinPath(folder, found.Name), &found) ? 1 : 0;
        }
        if (!recurse)
            return count;
        for (const KtFolderEntry& found : entries) {
            if (!ContinueScan())
                return count;
            if (!found.IsFolder || ktscan::IsSkippedSubfolder(found.Name))
                continue;
            const std::string sub = KT_JoinPath(folder, found.Name);
            if ((excluded && ktscan::ContainsAnyOf(sub, *excluded)) || !AcceptSubfolder(sub))
                continue;
            count += Walk(sub, masks, filter, recurse, collectFolders, excluded, visited);
        }
        return count;
    }

    static bool MatchesAny(const std::vector<std::string>& masks, const std::string& name) {
        for (const std::string& mask : masks)
            if (KT_MatchesMask(mask, name))
                return true;
        return false;
    }

    std::vector<std::unique_ptr<Entry>> entries_;
    std::set<std::string> paths_; // paths of the entries
    std::set<std::string> names_; // display names of the entries
    std::string masks_;
    std::string searchFolders_;
    std::string excludedFolders_;
    std::string requiredPathText_;
    bool collectFolders_ = false;
    bool recurse_ = false;
    bool markDuplicates_ = true;
    bool storeFileTimes_ = true;
    std::string currentSearchFolder_; // the base of display names
    int displayNameMode_ = kdnRelative;
    KtFileSearchFilter filter_;
    bool aborted_ = false;
    std::clock_t start_ = 0;
    std::clock_t timeLimit_ = 0;
    KtVisitedFolders* visited_ = nullptr; // the folders of the scan that is running
};

using KtConfigEntryManager = KtConfigManager<ConfigEntry>;
