#pragma once
// Storage data: moves a storage's sections and keys to and from a medium.
// TrsStorageData runs the load and save sequence; TrsStreamData binds it to a
// file, read whole before parsing and written whole, atomically, after the text
// is built. TrsStorageClient is the base of components that work through a storage.

#include "platform/core/Classes.h"
#include "platform/core/Streams.h"
#include "storage/Storage.h"

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace storage {

using TrsStorageDataProgressEvent = std::function<void(platform::TObject* sender, int percent)>;

class TrsStorageData : public platform::TComponent {
public:
    explicit TrsStorageData(platform::TComponent* owner = nullptr) : TComponent(owner) {}
    ~TrsStorageData() override;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    void Load();
    void Save();
    void SetStorage(TrsStorage* storage);
    TrsStorage* GetStorage() const;
    // What placing the component on a form does in a designer: links it to
    // the partners on its owner, the other forms and the data modules that
    // have none yet (rsGlobalFindComponent). Links already made are kept.
    void LinkPartners();

    void UnlinkStorage(TrsStorage* storage);
    int StorageCount() const { return static_cast<int>(storages_.size()); }

    // Progress of one load or save: the reader and writer set the total and
    // raise the count.
    int ProgressTotal = 0;
    int ProgressCount = 0;
    virtual void DoProgress();

    platform::TNotifyEvent OnBeforeLoad, OnAfterLoad, OnBeforeSave, OnAfterSave;
    TrsStorageDataProgressEvent OnProgress;

protected:
    virtual void InternalLoad() {}
    virtual void InternalSave() {}
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    std::vector<TrsStorage*> storages_;
    int current_ = -1;
    int lastPercent_ = -1;
};

enum class TrsStreamFileDir { fdCustom, fdApplication, fdWindows, fdUserProfile };
enum TrsStreamDataOption : unsigned { doAutoName = 1, doAutoCreateDir = 2 };
using TrsStreamDataOptions = unsigned;
enum class TrsInternalFileLoad { iflNone, iflAlways, iflNoRealFile };
using TrsStreamEvent =
    std::function<void(platform::TObject* sender, platform::TStream& stream, bool& doStandard)>;

class TrsStreamData : public TrsStorageData {
public:
    explicit TrsStreamData(platform::TComponent* owner = nullptr) : TrsStorageData(owner) {}
    // The most a file may be set to hold: the whole file is held in memory
    // while it is parsed.
    static constexpr std::size_t kMaxFileSize = 128u << 20;
    // Settings files are small: by default a larger one is refused when read
    // (EFOpenError) and a text that would be larger is not written (EFCreateError).
    static constexpr std::size_t kDefaultMaxFileSize = std::size_t{1} << 20;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name) { fileName_ = name; }
    TrsStreamFileDir GetFileDir() const { return fileDir_; }
    void SetFileDir(TrsStreamFileDir value) { fileDir_ = value; }
    TrsStreamDataOptions GetOptions() const { return options_; }
    void SetOptions(TrsStreamDataOptions value) { options_ = value; }
    // The file's full name worked out from FileName, FileDir and Options.
    std::string GetFileName() const;
    // The bound on the file, for reading and writing alike, at most kMaxFileSize.
    std::size_t MaxFileSize() const { return maxFileSize_; }
    void SetMaxFileSize(std::size_t bytes) { maxFileSize_ = bytes < kMaxFileSize ? bytes : kMaxFileSize; }

    // A file's content kept in memory as an alternative source.
    const std::string& InternalFileName() const { return internalFileName_; }
    void SetInternalFileName(const std::string& name);
    TrsInternalFileLoad GetInternalFileLoad() const { return internalFileLoad_; }
    void SetInternalFileLoad(TrsInternalFileLoad value) { internalFileLoad_ = value; }
    const platform::TMemoryStream& InternalFile() const { return internalFile_; }

    // Creates every missing folder of the path; failures are left to the write
    // that follows.
    static void CheckCreateDirs(const std::string& path);

    virtual void LoadFromStream(platform::TStream& stream);
    virtual void SaveToStream(platform::TStream& stream);

    TrsStreamEvent OnLoadFromStream, OnSaveToStream;

    // "larger than 1 MiB": the words a refusal of the size bound uses.
    std::string LargerThanBoundText() const;

protected:
    void InternalLoad() override;
    void InternalSave() override;
    virtual std::string DefaultExtension() const { return {}; }

    // Collects the many small pieces of a save before they reach the target stream.
    // A save that would take more than MaxFileSize bytes raises EFCreateError
    // as soon as it gets there.
    void BufferClear() { buffer_.clear(); }
    void BufferFlush();
    void BufferWrite(std::string_view bytes);
    void BufferWriteStr(std::string_view text) { BufferWrite(text); }
    // Keys hold 8-bit text, so the 8-bit variants are the same writes.
    void BufferWriteStrA(std::string_view text) { BufferWriteStr(text); }
    void BufferWriteEOL() { BufferWrite("\r\n"); }
    // printf formatting in the C locale ('.' whatever the user's locale), of a
    // text at most size bytes long; a longer one raises the storage error and
    // writes nothing, so a value is never cut.
    void BufferWriteFmt(std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
    void BufferWriteFmtA(std::size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // The internal file as the binary property "InternalFile", so that it is
    // streamed with the component: bytes 1 and 1, a 32-bit little-endian
    // length, then the content (kept as it is: the stream compressor here
    // compresses nothing). Empty when there is no internal file.
    static platform::TPropInfo DefineProperties();

private:
    // Nothing when the text does not fit in size bytes.
    static std::optional<std::string> FormatInCLocale(std::size_t size, const char* format,
                                                      std::va_list args);
    // Raises the storage error, writing nothing, for a text that did not fit.
    void BufferWriteFormatted(std::size_t size, const char* format, const std::optional<std::string>& text);
    // Counts bytes a save takes; raises once they pass the bound.
    void CountWritten(std::size_t bytes);
    std::string GetInternalFileData() const;
    // Raises EReadError, keeping the internal file, on a form that lies.
    void SetInternalFileData(const std::string& data);

    std::string fileName_;
    TrsStreamFileDir fileDir_ = TrsStreamFileDir::fdApplication;
    TrsStreamDataOptions options_ = doAutoName;
    std::string internalFileName_;
    TrsInternalFileLoad internalFileLoad_ = TrsInternalFileLoad::iflNone;
    platform::TMemoryStream fileBuffer_;
    platform::TMemoryStream internalFile_;
    std::size_t maxFileSize_ = kDefaultMaxFileSize;
    std::string buffer_;
    std::size_t written_ = 0;
    platform::TStream* target_ = nullptr;
};

// Whether a storage that owner's search reaches names data as its storage data.
bool IsStorageDataNamed(platform::TComponent* owner, platform::TComponent& data);

// Folders the file name is worked out from.
std::string ProgramFileName(); // the running program's file, full path
std::string UserAppDataDir();  // $XDG_CONFIG_HOME, else ~/.config; empty when neither is known

class TrsStorageClient : public platform::TComponent {
public:
    explicit TrsStorageClient(platform::TComponent* owner = nullptr) : TComponent(owner) {}
    ~TrsStorageClient() override;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    bool GetActive() const { return active_; }
    virtual void SetActive(bool value) { active_ = value; }
    TrsStorage* GetStorage() const { return storage_; }
    virtual void SetStorage(TrsStorage* storage);
    bool Subscribes(TrsClientNotification notification) const;
    void Subscribe(TrsClientNotification notification);
    virtual void rsNotification(TrsClientNotification /*notification*/, const std::string& /*text*/,
                                int /*number*/) {}

protected:
    void Notification(platform::TComponent* component, platform::TOperation operation) override;

private:
    bool active_ = true;
    TrsStorage* storage_ = nullptr;
    unsigned subscriptions_ = 0;
};

} // namespace storage
