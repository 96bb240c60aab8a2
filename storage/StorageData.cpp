/*
 * Implements the storage data components and the storage client. TrsStorageData keeps a list of
 * linked storages with one current, and its Load and Save wrap InternalLoad and InternalSave with
 * events, progress reset and root-section handling. TrsStreamData builds a file name from a folder
 * kind, options and an extension, and loads from that file, from an embedded internal file or from
 * text a handler supplies, all held to one size bound. Saving formats text into a 4096-byte buffer
 * that counts against the same bound, then writes the file through any symbolic links and syncs
 * its folder. TrsStorageClient adds itself to a storage's client list and keeps a bitmask of the
 * notifications it subscribes to.
 */
#include "storage/StorageData.h"

#include "platform/core/ProfileFile.h"
#include "storage/StorageError.h"
#include "storage/StorageUtils.h"

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <locale.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace storage {

// ---- TrsStorageData --------------------------------------------------------

const platform::TClassInfo& TrsStorageData::StaticClassInfo() {
    static const platform::TClassInfo info{"TrsStorageData", &TComponent::StaticClassInfo(), {}};
    return info;
}

const platform::TClassInfo& TrsStreamData::StaticClassInfo() {
    using P = platform::Published<TrsStreamData>;
    static const platform::TClassInfo info{
        "TrsStreamData",
        &TrsStorageData::StaticClassInfo(),
        {
            P::String("FileName", &TrsStreamData::FileName, &TrsStreamData::SetFileName),
            P::Enumeration<TrsStreamFileDir>("FileDir",
                                             {"fdCustom", "fdApplication", "fdWindows", "fdUserProfile"},
                                             &TrsStreamData::GetFileDir, &TrsStreamData::SetFileDir),
            P::Set("Options", {"doAutoName", "doAutoCreateDir"}, &TrsStreamData::GetOptions,
                   &TrsStreamData::SetOptions),
            P::String("InternalFileName", &TrsStreamData::InternalFileName,
                      &TrsStreamData::SetInternalFileName),
            P::Enumeration<TrsInternalFileLoad>("InternalFileLoad", {"iflNone", "iflAlways", "iflNoRealFile"},
                                                &TrsStreamData::GetInternalFileLoad,
                                                &TrsStreamData::SetInternalFileLoad),
            DefineProperties(),
        }};
    return info;
}

const platform::TClassInfo& TrsStorageClient::StaticClassInfo() {
    using P = platform::Published<TrsStorageClient>;
    static const platform::TClassInfo info{
        "TrsStorageClient",
        &TComponent::StaticClassInfo(),
        {P::Boolean("Active", &TrsStorageClient::GetActive, &TrsStorageClient::SetActive)}};
    return info;
}

// UnlinkStorage erases the entry it is given, so the loop ends once every storage is gone. A
// storage's own link is cleared only when it points at this data.
TrsStorageData::~TrsStorageData() {
    BeginDestroy();
    // The last first, so no storage keeps a link to a freed data component.
    while (!storages_.empty())
        UnlinkStorage(storages_.back());
}

// True when rsGlobalFindComponent, searching from owner, finds a storage whose storage data is
// data.
bool IsStorageDataNamed(platform::TComponent* owner, platform::TComponent& data) {
    auto names = [&data](void*, platform::TComponent& found) {
        return static_cast<TrsStorage&>(found).GetStorageData() == &data;
    };
    return rsGlobalFindComponent(TrsStorage::StaticClassInfo(), owner, names) != nullptr;
}

// Links this data to a storage that rsGlobalFindComponent finds with no storage data yet. When
// none is found, nothing changes.
void TrsStorageData::LinkPartners() {
    auto free = [](void*, platform::TComponent& found) {
        return !static_cast<TrsStorage&>(found).GetStorageData();
    };
    if (auto* storage =
            static_cast<TrsStorage*>(rsGlobalFindComponent(TrsStorage::StaticClassInfo(), GetOwner(), free)))
        storage->SetStorageData(this);
}

// A null storage clears the current choice but keeps the list. An unlisted storage is appended,
// and FreeNotification makes its destruction reach Notification. A listed one only becomes current
// again; for example, with [A, B], SetStorage(C) gives [A, B, C] and current_ 2.
void TrsStorageData::SetStorage(TrsStorage* storage) {
    if (!storage) {
        current_ = -1;
        return;
    }
    auto it = std::find(storages_.begin(), storages_.end(), storage);
    if (it == storages_.end()) {
        storages_.push_back(storage);
        FreeNotification(storage);
        it = storages_.end() - 1;
    }
    current_ = static_cast<int>(it - storages_.begin());
}

TrsStorage* TrsStorageData::GetStorage() const {
    return current_ >= 0 ? storages_[current_] : nullptr;
}

// The current storage is remembered before the erase so its index can be found again. With [A, B,
// C] and C current, unlinking A gives [B, C] and current_ 1; unlinking the current storage itself
// gives -1.
void TrsStorageData::UnlinkStorage(TrsStorage* storage) {
    auto it = std::find(storages_.begin(), storages_.end(), storage);
    if (it == storages_.end())
        return;
    if (storage->GetStorageData() == this)
        storage->SetStorageData(nullptr);
    TrsStorage* current = GetStorage();
    storages_.erase(it);
    auto cur = std::find(storages_.begin(), storages_.end(), current);
    current_ = cur == storages_.end() ? -1 : static_cast<int>(cur - storages_.begin());
}

// Every entry equal to the component is dropped, duplicates too, and current_ is recomputed the
// same way as in UnlinkStorage.
void TrsStorageData::Notification(platform::TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    if (operation != platform::TOperation::opRemove)
        return;
    // The storage is being destroyed: it is only taken out of the list, and
    // nothing of it is called any more.
    TrsStorage* current = GetStorage();
    auto gone = [&](TrsStorage* s) { return static_cast<platform::TComponent*>(s) == component; };
    storages_.erase(std::remove_if(storages_.begin(), storages_.end(), gone), storages_.end());
    auto cur = std::find(storages_.begin(), storages_.end(), current);
    current_ = cur == storages_.end() ? -1 : static_cast<int>(cur - storages_.begin());
}

// Count times 100 is taken in long long before dividing. For example, 3 of 8 gives 37. A percent
// is reported only when it rises, so each value fires at most once per load or save, and the reset
// to -1 lets 0 fire first.
void TrsStorageData::DoProgress() {
    if (!OnProgress || ProgressTotal <= 0)
        return;
    int percent = static_cast<int>(static_cast<long long>(ProgressCount) * 100 / ProgressTotal);
    if (percent > lastPercent_) {
        lastPercent_ = percent;
        OnProgress(this, percent);
    }
}

namespace {
// Runs work, then after, also when work raises.
template <class Work, class After> void RunThenAfter(Work work, After after) {
    // after runs exactly once on both paths. If after itself throws on the failing path, its
    // exception replaces the one from work.
    try {
        work();
    } catch (...) {
        after();
        throw;
    }
    after();
}
} // namespace

// OnBeforeLoad fires even without a current storage, but then neither the load nor OnAfterLoad
// happens. After a load, the storage has no root section, even when the load failed.
void TrsStorageData::Load() {
    if (OnBeforeLoad)
        OnBeforeLoad(this);
    TrsStorage* storage = GetStorage();
    if (!storage)
        return;
    ProgressTotal = ProgressCount = 0;
    lastPercent_ = -1;
    RunThenAfter([&] { InternalLoad(); },
                 [&] {
                     storage->SetRootSection("");
                     if (OnAfterLoad)
                         OnAfterLoad(this);
                 });
}

// The root section is cleared so the save sees the tree from the top level. The saved path is set
// again afterwards, also when InternalSave throws.
void TrsStorageData::Save() {
    if (OnBeforeSave)
        OnBeforeSave(this);
    TrsStorage* storage = GetStorage();
    if (!storage)
        return;
    std::string root = storage->GetRootSection();
    storage->SetRootSection("");
    ProgressTotal = ProgressCount = 0;
    lastPercent_ = -1;
    RunThenAfter([&] { InternalSave(); },
                 [&] {
                     storage->SetRootSection(root);
                     if (OnAfterSave)
                         OnAfterSave(this);
                 });
}

// ---- file names ------------------------------------------------------------

namespace {

// Keeps the trailing '/', so "a/b.ini" gives "a/". With no '/', the result is empty.
std::string FolderPart(const std::string& path) {
    size_t p = path.rfind('/');
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string NamePart(const std::string& path) {
    size_t p = path.rfind('/');
    return p == std::string::npos ? path : path.substr(p + 1);
}

// The extension of the last path part, with its '.'; empty when it has none.
std::string ExtensionPart(const std::string& path) {
    std::string name = NamePart(path);
    size_t p = name.rfind('.');
    return p == std::string::npos ? std::string() : name.substr(p);
}

// A '.' counts only after the last '/'. "dir.x/file" with ".ini" gives "dir.x/file.ini", and
// "a/b.txt" gives "a/b.ini".
std::string ChangeExtension(const std::string& path, const std::string& ext) {
    size_t slash = path.rfind('/');
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        return path.substr(0, dot) + ext;
    return path + ext;
}

// An empty folder stays empty, so the name after it stays relative to the current folder.
void EnsureSlash(std::string& folder) {
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
}

} // namespace

// readlink does not add a terminator, so exactly n bytes are taken. When the call fails, the
// result is empty.
std::string ProgramFileName() {
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// XDG_CONFIG_HOME is used only when it is an absolute path, otherwise HOME with "/.config". When
// neither is set, the result is empty and the name stays relative.
std::string UserAppDataDir() {
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home) + "/.config";
    return {};
}

// For fdCustom, the folder of FileName is used as written. For the other kinds, a relative
// FileName's folder is appended to the base, while an absolute one keeps only its name. For
// example, fdUserProfile with HOME "/home/u" and FileName "app/settings" gives
// "/home/u/.config/app/settings" plus DefaultExtension().
std::string TrsStreamData::GetFileName() const {
    std::string base;
    switch (fileDir_) {
    case TrsStreamFileDir::fdCustom:
        base = FolderPart(fileName_);
        break;
    case TrsStreamFileDir::fdApplication:
        base = FolderPart(ProgramFileName());
        break;
    case TrsStreamFileDir::fdWindows:
        break; // no such folder here: the name stands relative to the current folder
    case TrsStreamFileDir::fdUserProfile:
        base = UserAppDataDir();
        break;
    }
    EnsureSlash(base);
    if (fileDir_ != TrsStreamFileDir::fdCustom && !fileName_.empty() && fileName_[0] != '/') {
        std::string sub = FolderPart(fileName_);
        EnsureSlash(sub);
        base += sub;
    }
    std::string name = (options_ & doAutoName) ? NamePart(ProgramFileName()) : NamePart(fileName_);
    name.erase(0,
               name.find_first_not_of('/') == std::string::npos ? name.size() : name.find_first_not_of('/'));
    // The extension always comes from FileName, also under doAutoName, where it replaces any
    // extension of the program's name.
    std::string ext = ExtensionPart(fileName_);
    if (ext.empty())
        ext = DefaultExtension();
    return ChangeExtension(base + name, ext);
}

// Setting the same name does nothing. Otherwise the held bytes are dropped first, so an empty
// name, a read with no result or an EFOpenError leaves both the bytes and the name empty.
void TrsStreamData::SetInternalFileName(const std::string& name) {
    if (name == internalFileName_)
        return;
    internalFile_.Clear();
    std::optional<std::string> bytes;
    try {
        if (!name.empty())
            bytes = platform::ReadRegularFile(name, kMaxFileSize);
    } catch (const platform::EFOpenError&) {
        bytes.reset(); // no file to hold: the name is dropped as for a missing one
    }
    if (bytes) {
        internalFile_.WriteBuffer(bytes->data(), static_cast<std::int64_t>(bytes->size()));
        internalFile_.SetPosition(0);
        internalFileName_ = name;
    } else
        internalFileName_.clear();
}

// Every prefix that ends just before a '/', and the whole path, is passed to mkdir. For "/a/b/"
// these are "/a" and "/a/b". Starting at 1 skips the empty prefix and the lone "/".
void TrsStreamData::CheckCreateDirs(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/')
            continue;
        std::string prefix = path.substr(0, i);
        if (!prefix.empty() && prefix.back() != '/')
            ::mkdir(prefix.c_str(), 0777); // an existing folder is fine; other failures show on write
    }
}

// ---- load and save ---------------------------------------------------------

void TrsStreamData::InternalLoad() {
    // A handler may fill fileBuffer_ and clear standard. The file is then skipped, and the
    // handler's bytes are what gets loaded.
    fileBuffer_.Clear();
    bool standard = true;
    if (OnLoadFromStream)
        OnLoadFromStream(this, fileBuffer_, standard);
    platform::TStream* source = &fileBuffer_;
    if (standard) {
        std::string name = GetFileName();
        struct stat st {};
        // Only ENOENT and ENOTDIR count as missing. Any other stat failure is treated as a file
        // being there, so the read below raises the real cause.
        bool exists = ::stat(name.c_str(), &st) == 0;
        if (!exists && errno != ENOENT && errno != ENOTDIR)
            exists = true; // there, but not to be looked at: reading says why
        // iflAlways always reads the internal file, and iflNoRealFile reads it only when no file
        // exists. With iflNone and no file, nothing is loaded, and the storage is not cleared
        // here.
        if (internalFileLoad_ == TrsInternalFileLoad::iflAlways ||
            (internalFileLoad_ == TrsInternalFileLoad::iflNoRealFile && !exists))
            source = &internalFile_;
        else if (exists) {
            // EFOpenError for a pipe, a device, a file too large or unreadable.
            std::optional<std::string> bytes = platform::ReadRegularFile(name, maxFileSize_);
            if (bytes)
                fileBuffer_.WriteBuffer(bytes->data(), static_cast<std::int64_t>(bytes->size()));
        }
    }
    // The bound holds for text from a handler or the internal file too (a file
    // was refused above): what is read must be as small as what may be written.
    if (static_cast<std::uint64_t>(source->GetSize()) > maxFileSize_) {
        // The buffer is cleared only when it was filled from the file, not when it holds a
        // handler's text.
        if (standard && source == &fileBuffer_)
            fileBuffer_.Clear();
        throw platform::EFOpenError("The text to read is " + LargerThanBoundText() + ".");
    }
    source->SetPosition(0);
    // An empty source is not passed to LoadFromStream.
    if (source->GetSize() > 0)
        LoadFromStream(*source);
    if (standard && source == &fileBuffer_)
        fileBuffer_.Clear();
}

namespace {

// The file a save replaces: a symbolic link is followed to the file it names,
// so the link stays a link and its target gets the new text.
std::string SaveTarget(const std::string& name) {
    // Up to 40 links are followed. A relative target is resolved against the link's folder, so the
    // link "cfg/app.ini" pointing to "../shared/app.ini" gives "cfg/../shared/app.ini". A path
    // lstat cannot see is returned as it is, so a new file is created there.
    std::string path = name;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string target(4096, '\0');
        ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        // A readlink failure or a target that fills all 4096 bytes stops the walk, as do too many
        // hops, and all of these raise EFCreateError.
        if (n < 0 || static_cast<size_t>(n) >= target.size())
            break;
        target.resize(static_cast<size_t>(n));
        path = target[0] == '/' ? target : FolderPart(path) + target;
    }
    throw platform::EFCreateError("Cannot create file \"" + name +
                                  "\". Its symbolic link cannot be followed.");
}

// A rename is only lasting once the folder that holds the new name is on disk.
void SyncFolderOf(const std::string& path) {
    std::string folder = FolderPart(path);
    // A path with no folder part means the current folder. A folder that cannot be opened is
    // skipped without error.
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd); // some file systems cannot sync a folder; the file itself already is
    ::close(fd);
}

void SaveFile(const std::string& name, const std::string& bytes) {
    const std::string target = SaveTarget(name);
    struct stat st {};
    // The write bits, not access(): a read-only file stays so also for root.
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(target.c_str(), W_OK) != 0))
        throw platform::EFCreateError("Cannot create file \"" + name + "\". The file is read-only.");
    platform::WriteFileAtomic(target, bytes);
    SyncFolderOf(target);
}

} // namespace

// The text is produced first, so OnSaveToStream sees it and may take it over by clearing standard.
// With doAutoCreateDir, folders are created before the write. When the write throws, the buffer is
// kept until the next load or save clears it.
void TrsStreamData::InternalSave() {
    fileBuffer_.Clear();
    SaveToStream(fileBuffer_);
    fileBuffer_.SetPosition(0);
    bool standard = true;
    if (OnSaveToStream)
        OnSaveToStream(this, fileBuffer_, standard);
    if (standard) {
        std::string name = GetFileName();
        if (options_ & doAutoCreateDir)
            CheckCreateDirs(FolderPart(name));
        SaveFile(name, fileBuffer_.Bytes());
    }
    fileBuffer_.Clear();
}

void TrsStreamData::LoadFromStream(platform::TStream& stream) {
    target_ = &stream;
}
// written_ starts at 0, so the size bound counts each save on its own.
void TrsStreamData::SaveToStream(platform::TStream& stream) {
    target_ = &stream;
    written_ = 0;
}

// A bound of 16777216 gives "larger than 16 MiB", and 1000000 gives "larger than 1000000 bytes".
std::string TrsStreamData::LargerThanBoundText() const {
    const std::size_t mib = std::size_t{1} << 20;
    return "larger than " + (maxFileSize_ % mib == 0 ? std::to_string(maxFileSize_ / mib) + " MiB"
                                                     : std::to_string(maxFileSize_) + " bytes");
}

void TrsStreamData::CountWritten(std::size_t bytes) {
    // The count rises before the bytes are buffered, so the write that crosses the bound throws
    // and its bytes are not kept.
    written_ += bytes;
    if (written_ > maxFileSize_)
        throw platform::EFCreateError("Cannot create file \"" + GetFileName() + "\". It would be " +
                                      LargerThanBoundText() + ", more than can be read back.");
}

void TrsStreamData::BufferFlush() {
    // Without a target, the buffered bytes are dropped.
    if (target_ && !buffer_.empty())
        target_->WriteBuffer(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
    buffer_.clear();
}

void TrsStreamData::BufferWrite(std::string_view bytes) {
    const size_t kSize = 4096;
    if (bytes.empty())
        return;
    CountWritten(bytes.size());
    // With 4000 bytes buffered and 200 more, 4200 reaches 4095, so the buffer is flushed first and
    // the 200 are appended. A write of 4096 bytes or more is flushed after the buffer and sent
    // straight to the target, which keeps the order of the bytes.
    if (buffer_.size() + bytes.size() >= kSize - 1)
        BufferFlush();
    if (bytes.size() >= kSize && target_)
        target_->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    else
        buffer_ += bytes;
}

void TrsStreamData::BufferWriteFmt(std::size_t size, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // BufferWriteFmtA formats and writes the same way.
    const std::optional<std::string> text = FormatInCLocale(size, format, args);
    va_end(args);
    BufferWriteFormatted(size, format, text);
}

void TrsStreamData::BufferWriteFmtA(std::size_t size, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    const std::optional<std::string> text = FormatInCLocale(size, format, args);
    va_end(args);
    BufferWriteFormatted(size, format, text);
}

std::optional<std::string> TrsStreamData::FormatInCLocale(std::size_t size, const char* format,
                                                          std::va_list args) {
    // Formatting under the C locale gives '.' as the decimal point whatever the thread's locale
    // is. The thread's previous locale is set back right after.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    std::string text(size + 1, '\0');
    const locale_t previous = ::uselocale(cLocale);
    const int length = std::vsnprintf(text.data(), text.size(), format, args);
    ::uselocale(previous);
    // vsnprintf returns the length the full text would have. With size 4, "%d" of 12345 gives 5,
    // which is more than 4, so the result is nullopt rather than a cut value.
    if (length < 0 || static_cast<std::size_t>(length) > size)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(length));
    return text;
}

void TrsStreamData::BufferWriteFormatted(std::size_t size, const char* format,
                                         const std::optional<std::string>& text) {
    if (!text)
        rsError(TrsErrorGroup::egCommon, "A formatted value does not fit in " + std::to_string(size) +
                                             " bytes (format \"" + std::string(format) + "\").");
    CountWritten(text->size());
    // The flush rule goes by the bound, as the caller gave it.
    const std::size_t kSize = 4096;
    // The flush rule uses the caller's bound, not the text's length. With size 5000, even a short
    // text is written straight to the target after a flush.
    if (buffer_.size() + size >= kSize - 1)
        BufferFlush();
    if (size >= kSize && target_)
        target_->WriteBuffer(text->data(), static_cast<std::int64_t>(text->size()));
    else
        buffer_ += *text;
}

// ---- the "InternalFile" property -------------------------------------------

platform::TPropInfo TrsStreamData::DefineProperties() {
    using P = platform::Published<TrsStreamData>;
    return P::String("InternalFile", &TrsStreamData::GetInternalFileData,
                     &TrsStreamData::SetInternalFileData);
}

std::string TrsStreamData::GetInternalFileData() const {
    const std::string content = internalFile_.Bytes();
    if (content.empty())
        return {};
    // The header is two bytes of value 1, then the length in four bytes, lowest first. Three bytes
    // of content give 01 01 03 00 00 00 and then the content. An empty internal file gives an
    // empty string.
    std::string data = {'\1', '\1'};
    const auto length = static_cast<std::uint32_t>(content.size());
    for (int i = 0; i < 4; ++i)
        data += static_cast<char>(length >> (8 * i) & 0xFF);
    return data + content;
}

void TrsStreamData::SetInternalFileData(const std::string& data) {
    std::string content;
    // An empty string empties the internal file. Otherwise the header and an exact length must
    // match before anything changes; for example, 10 bytes of data must state a length of 4.
    if (!data.empty()) {
        if (data.size() < 6 || data[0] != '\1' || data[1] != '\1')
            throw platform::EReadError("The internal file's data do not begin as they must.");
        std::uint32_t length = 0;
        for (int i = 0; i < 4; ++i)
            length |= static_cast<std::uint32_t>(static_cast<unsigned char>(data[2 + i])) << (8 * i);
        if (length != data.size() - 6)
            throw platform::EReadError("The internal file's length is " + std::to_string(length) +
                                       " bytes, but " + std::to_string(data.size() - 6) + " follow.");
        content = data.substr(6);
    }
    internalFile_.Clear();
    internalFile_.WriteBuffer(content.data(), static_cast<std::int64_t>(content.size()));
    internalFile_.SetPosition(0);
}

// ---- TrsStorageClient ------------------------------------------------------

TrsStorageClient::~TrsStorageClient() {
    // Removes itself from its storage's client list, so the storage does not keep a pointer to it.
    BeginDestroy();
    if (storage_)
        storage_->Clients().Remove(this);
}

// Setting the same storage again does nothing. FreeNotification makes the storage's destruction
// reach Notification, which clears storage_.
void TrsStorageClient::SetStorage(TrsStorage* storage) {
    if (storage_ == storage)
        return;
    if (storage_)
        storage_->Clients().Remove(this);
    storage_ = storage;
    if (storage_) {
        storage_->FreeNotification(this);
        storage_->Clients().Add(this);
    }
}

// Each notification is one bit at the position of its value, so scnKeyAdd, value 8, is bit 256.
bool TrsStorageClient::Subscribes(TrsClientNotification notification) const {
    return subscriptions_ & (1u << static_cast<unsigned>(notification));
}

void TrsStorageClient::Subscribe(TrsClientNotification notification) {
    subscriptions_ |= 1u << static_cast<unsigned>(notification);
}

void TrsStorageClient::Notification(platform::TComponent* component, platform::TOperation operation) {
    TComponent::Notification(component, operation);
    // Only the pointer is cleared. Remove is not called on a storage that is being destroyed.
    if (operation == platform::TOperation::opRemove && component == storage_)
        storage_ = nullptr;
}

} // namespace storage
