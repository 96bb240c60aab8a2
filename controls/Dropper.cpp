/*
 * Turns a widget into a drop target for local files and hands each dropped name, or the names
 * found under dropped folders, to `OnDrop`. An event filter installed on the site's widget, or on
 * the viewport of a scrolling widget, passes drag and drop events to `WndProc`. `WndProc` collects
 * local file names, and `Add` decides for each one whether to report it or walk it as a folder,
 * following the folder and mask properties. The dropper follows its site's lifetime through free
 * notifications, and the site's original `acceptDrops` setting is restored when the dropper
 * detaches.
 */
#include "controls/Dropper.h"

#include "Utils/KtFolderWalk.h"
#include "platform/gui/QtText.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <algorithm>
#include <sys/stat.h>

namespace controls {

using namespace platform;

namespace {

// Hands the drop site's events to the dropper.
class DropFilter : public QObject {
public:
    explicit DropFilter(TFileDropper* dropper) : dropper_(dropper) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // An event `WndProc` handles is consumed; anything else continues to the default filter.
        return dropper_->WndProc(watched, event) || QObject::eventFilter(watched, event);
    }

private:
    TFileDropper* dropper_;
};

} // namespace

// Publishes the properties by name, with their getters and setters, on top of the ones
// `TComponent` already has.
const TClassInfo& TFileDropper::StaticClassInfo() {
    using P = Published<TFileDropper>;
    using D = TFileDropper;
    static const TClassInfo info{
        "TFileDropper",
        &TComponent::StaticClassInfo(),
        {
            P::Class<TWinControl>("DropSite", &TWinControl::StaticClassInfo, &D::GetDropSite,
                                  &D::SetDropSite),
            P::Boolean("AllowDir", &D::GetAllowDir, &D::SetAllowDir),
            P::Boolean("RecurseAllSubFolders", &D::GetRecurseAllSubFolders, &D::SetRecurseAllSubFolders),
            P::Boolean("RecurseOneSubFolder", &D::GetRecurseOneSubFolder, &D::SetRecurseOneSubFolder),
            P::Boolean("OnlyDirs", &D::GetOnlyDirs, &D::SetOnlyDirs),
            P::Boolean("OnlyLeafs", &D::GetOnlyLeafs, &D::SetOnlyLeafs),
            P::Integer("MultiDropIndex", &D::GetMultiDropIndex, &D::SetMultiDropIndex),
            P::Integer("MultiDropTotal", &D::GetMultiDropTotal, &D::SetMultiDropTotal),
            P::String("FileMaskText", &D::GetFileMaskText, &D::SetFileMaskText),
        }};
    return info;
}

TFileDropper::TFileDropper(TComponent* owner) : TComponent(owner), filter_(new DropFilter(this)) {}

TFileDropper::~TFileDropper() {
    // Detaches from the widget while the filter object still exists.
    BeforeDestruction();
    delete filter_;
}

void TFileDropper::BeforeDestruction() {
    Uninitialize();
}

void TFileDropper::SetDropSite(TWinControl* site) {
    if (site == dropSite_)
        return;
    // The attachment is remembered before `DoUnInitialize` clears it, so the new site is attached
    // only if the old one was. Otherwise attaching is left to `Loaded`.
    const bool wasAttached = attached_;
    DoUnInitialize();
    if (dropSite_)
        dropSite_->RemoveFreeNotification(this);
    dropSite_ = site;
    if (dropSite_) {
        dropSite_->FreeNotification(this);
        if (wasAttached)
            DoInitialize();
    }
}

void TFileDropper::Loaded() {
    if (dropSite_)
        DoInitialize();
}

void TFileDropper::DoInitialize() {
    // Returns without acting when already attached, so the filter is never installed twice, or
    // when there is no widget to attach to yet.
    if (attached_ || !dropSite_ || !dropSite_->Widget())
        return;
    QWidget* target = dropSite_->Widget();
    // A scrolling control takes its drops on its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(target))
        target = area->viewport();
    target_ = target;
    // The widget's own setting is kept so that detaching restores it.
    targetAcceptedDrops_ = target->acceptDrops();
    target->setAcceptDrops(true);
    target->installEventFilter(filter_);
    attached_ = true;
}

void TFileDropper::DoUnInitialize() {
    if (target_) {
        target_->removeEventFilter(filter_);
        target_->setAcceptDrops(targetAcceptedDrops_);
    }
    target_ = nullptr;
    attached_ = false;
}

void TFileDropper::Reinitialize() {
    DoUnInitialize();
    DoInitialize();
}

void TFileDropper::Uninitialize() {
    if (!attached_)
        return;
    DoUnInitialize();
    // Also drops the free notification and clears the site, so a later `Loaded` will not attach
    // again.
    SetDropSite(nullptr);
}

void TFileDropper::Notification(TComponent* component, TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation == TOperation::opRemove && component == dropSite_) {
        DoUnInitialize();
        // The site is going away, so it is cleared directly instead of through `SetDropSite`.
        dropSite_ = nullptr;
    }
}

bool TFileDropper::WndProc(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        // Drags carrying no URLs are left to the widget.
        if (!e->mimeData() || !e->mimeData()->hasUrls())
            return false;
        e->acceptProposedAction();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        if (!e->mimeData() || !e->mimeData()->hasUrls())
            return false;
        std::vector<std::string> names;
        for (const QUrl& url : e->mimeData()->urls())
            if (url.isLocalFile())
                names.push_back(LocalFileBytes(url)); // the name's bytes, UTF-8 or not
        e->acceptProposedAction();
        DropFile(names);
        return true;
    }
    default:
        return false;
    }
}

void TFileDropper::DropFile(const std::vector<std::string>& names) {
    // `OnDrop` handlers can read the total and the current position: for three names, the total is
    // 3 and the index runs 0, 1, 2.
    multiDropTotal_ = static_cast<int>(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        multiDropIndex_ = static_cast<int>(i);
        Add(names[i]);
    }
}

void TFileDropper::Report(const std::string& filename) {
    if (OnDrop)
        OnDrop(this, filename);
}

void TFileDropper::Add(const std::string& filename) {
    // A plain file is reported unless only folders are wanted. A folder, or a file while
    // `OnlyDirs` is on, goes on to the folder rules below.
    if (!IsDirectory(filename) && !onlyDirs_) {
        Report(filename);
        return;
    }
    if (!allowDir_)
        return;
    if (recurseAll_ || recurseOne_) {
        // With `OnlyDirs` and no `OnlyLeafs`, the dropped folder is reported before its contents.
        if (onlyDirs_ && !onlyLeafs_)
            Report(filename);
        AddFolder(filename);
    } else {
        Report(filename);
    }
}

void TFileDropper::AddFolder(const std::string& folder) {
    KtVisitedFolders visited;
    WalkFolder(folder, visited);
}

void TFileDropper::WalkFolder(const std::string& folder, KtVisitedFolders& visited) {
    // A folder this walk has already entered is skipped.
    if (!visited.Enter(folder))
        return;
    const std::vector<KtFolderEntry> entries = KT_ListFolder(folder);
    // An empty mask means every file.
    const std::string mask = fileMaskText_.empty() ? "*.*" : fileMaskText_;
    const bool hasSubfolder =
        std::any_of(entries.begin(), entries.end(), [](const KtFolderEntry& e) { return e.IsFolder; });
    // Only a folder with no subfolders counts as a leaf.
    if (onlyLeafs_ && !hasSubfolder && onlyDirs_)
        Report(folder);
    if (!onlyDirs_ && !(onlyLeafs_ && hasSubfolder))
        for (const KtFolderEntry& entry : entries)
            if (!entry.IsFolder && KT_MatchesMask(mask, entry.Name))
                Report(KT_JoinPath(folder, entry.Name));
    // `RecurseOneSubFolder` alone stops here, so only the dropped folder's own files are listed.
    // For example, dropping A that holds x.jpg and folder B reports A/x.jpg but nothing in B.
    if (!recurseAll_)
        return;
    for (const KtFolderEntry& entry : entries) {
        if (!entry.IsFolder)
            continue;
        const std::string path = KT_JoinPath(folder, entry.Name);
        // Subfolders are reported before their own contents are walked.
        if (onlyDirs_ && !onlyLeafs_)
            Report(path);
        WalkFolder(path, visited);
    }
}

bool TFileDropper::IsDirectory(const std::string& name) {
    struct stat st;
    // A name `stat` cannot read is treated as a folder, so `Add` passes it on only when `AllowDir`
    // is on.
    if (stat(name.c_str(), &st) != 0)
        return true;
    return S_ISDIR(st.st_mode);
}

} // namespace controls
