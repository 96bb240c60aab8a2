#pragma once
// Receives files dropped from the desktop's file manager on one control, its
// drop site, and hands each to OnDrop, one call per file. Dropped folders can be
// ignored, passed on, or walked for their files.
//
// Attaching installs an event filter on the drop site's window (the viewport of
// a scrolling control) that takes text/uri-list drops and consumes them, so an
// edit never pastes the dropped URLs as text. Other drops reach the site as before.

#include "platform/widgets/Controls.h"

#include <QPointer>
#include <string>
#include <vector>

class QEvent;
class QObject;
class KtVisitedFolders;

namespace controls {

// Sender, full path of the file or folder.
using TOnDrop = std::function<void(platform::TObject* sender, const std::string& filename)>;

class TFileDropper : public platform::TComponent {
public:
    explicit TFileDropper(TComponent* owner);
    // Runs BeforeDestruction.
    ~TFileDropper() override;
    // Detaches from the drop site before anything of the component goes.
    void BeforeDestruction();

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    platform::TWinControl* GetDropSite() const { return dropSite_; }
    // Moves an existing attachment to the new site.
    void SetDropSite(platform::TWinControl* site);
    bool GetAllowDir() const { return allowDir_; }
    void SetAllowDir(bool value) { allowDir_ = value; }
    bool GetRecurseAllSubFolders() const { return recurseAll_; }
    void SetRecurseAllSubFolders(bool value) { recurseAll_ = value; }
    bool GetRecurseOneSubFolder() const { return recurseOne_; }
    void SetRecurseOneSubFolder(bool value) { recurseOne_ = value; }
    bool GetOnlyDirs() const { return onlyDirs_; }
    void SetOnlyDirs(bool value) { onlyDirs_ = value; }
    bool GetOnlyLeafs() const { return onlyLeafs_; }
    void SetOnlyLeafs(bool value) { onlyLeafs_ = value; }
    // Index (from 0) of the file being passed on, and the number of files of the
    // drop; both keep the last drop's values.
    int GetMultiDropIndex() const { return multiDropIndex_; }
    void SetMultiDropIndex(int value) { multiDropIndex_ = value; }
    int GetMultiDropTotal() const { return multiDropTotal_; }
    void SetMultiDropTotal(int value) { multiDropTotal_ = value; }
    // The mask for walking a folder ("*.jpg"); empty means every file.
    const std::string& GetFileMaskText() const { return fileMaskText_; }
    void SetFileMaskText(const std::string& value) { fileMaskText_ = value; }

    TOnDrop OnDrop;

    // Call once the properties are set: attaches when there is a drop site.
    void Loaded();
    void DoInitialize();
    void DoUnInitialize();
    void Reinitialize();
    // Detaches and forgets the drop site.
    void Uninitialize();
    bool Attached() const { return attached_; }

    // The event filter on the drop site while attached: drags and drops of
    // file URLs are taken (true) and their local files handed to DropFile;
    // every other event goes on to the site (false).
    bool WndProc(QObject* site, QEvent* event);
    // One drop of local paths, in the order they were dropped.
    void DropFile(const std::vector<std::string>& names);
    void Add(const std::string& filename);
    void AddFolder(const std::string& folder);
    // A name whose attributes cannot be read counts as a folder.
    static bool IsDirectory(const std::string& name);

protected:
    void Notification(TComponent* component, platform::TOperation operation) override;

private:
    void Report(const std::string& filename);
    void WalkFolder(const std::string& folder, KtVisitedFolders& visited);

    platform::TWinControl* dropSite_ = nullptr;
    bool allowDir_ = true;
    bool recurseAll_ = false;
    bool recurseOne_ = false;
    bool onlyDirs_ = false;
    bool onlyLeafs_ = false;
    int multiDropIndex_ = 0;
    int multiDropTotal_ = 0;
    std::string fileMaskText_;

    bool attached_ = false;
    QPointer<QWidget> target_;
    bool targetAcceptedDrops_ = false;
    QObject* filter_ = nullptr;
};

} // namespace controls
