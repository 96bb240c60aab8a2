#pragma once
// Byte streams: in memory and on files, and the safe way to replace a file.

#include "platform/core/Classes.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream : public TObject {
public:
    // Up to count bytes; returns how many were read.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;

    std::int64_t GetPosition() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t position) { Seek(position, TSeekOrigin::soBeginning); }
    virtual std::int64_t GetSize();
    virtual void SetSize(std::int64_t size);
    // Bytes left between the position and the end.
    std::int64_t Remaining() { return GetSize() - GetPosition(); }

    // Exactly count bytes, or EReadError "Stream read error" (nothing is
    // guessed from a short read).
    void ReadBuffer(void* buffer, std::int64_t count);
    // Exactly count bytes, or EWriteError "Stream write error".
    void WriteBuffer(const void* buffer, std::int64_t count);
    // Copies count bytes from source (all of it from the start when count is 0).
    std::int64_t CopyFrom(TStream& source, std::int64_t count);

    std::string ReadAll();
};

class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    std::int64_t GetSize() override { return static_cast<std::int64_t>(data_.size()); }
    void SetSize(std::int64_t size) override;

    void Clear();
    const std::string& Bytes() const { return data_; }
    const char* Memory() const { return data_.data(); }
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& path);
    void SaveToStream(TStream& stream) const;
    void SaveToFile(const std::string& path) const;

private:
    std::string data_;
    std::int64_t position_ = 0;
};

enum class TFileMode { fmOpenRead, fmOpenReadWrite, fmCreate };

class TFileStream : public TStream {
public:
    // Throws EFOpenError / EFCreateError with the file's name and the system's reason.
    TFileStream(const std::string& path, TFileMode mode);
    ~TFileStream() override;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    const std::string& FileName() const { return path_; }
    // Pushes written bytes to the disk; false on failure.
    bool Flush();

private:
    std::string path_;
    std::FILE* file_ = nullptr;
};

// Replaces a file's contents safely: the bytes go to a temporary file in the same
// folder, which is flushed and renamed over the old file. On any failure the
// old file is left as it was, the temporary file is removed and EFCreateError or
// EWriteError tells why. The temporary file is marked while it is written (see
// HeldFiles.h) and named SaveTemporaryPrefix and six letters or digits, a name
// only this program's saves make.
void WriteFileAtomic(const std::string& path, const std::string& bytes);
inline constexpr std::string_view SaveTemporaryPrefix = ".tessaly-save-";
// Whether name is one of WriteFileAtomic's temporary files.
bool IsSaveTemporaryName(const std::string& name);
// Whole file; throws EFOpenError when it cannot be opened or read.
std::string ReadFileBytes(const std::string& path);

} // namespace platform
