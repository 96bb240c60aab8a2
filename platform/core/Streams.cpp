/*
 * Implements byte streams: TStream helpers built on the virtual Read, Write and Seek,
 * TMemoryStream over a string, and TFileStream over a stdio FILE. WriteFileAtomic writes a marked
 * temporary file next to the target, syncs it and renames it over the target. Readers see either
 * the old file or the new one, never a partial one. ReadFileBytes reads a whole file without a
 * size limit.
 */
#include "platform/core/Streams.h"

#include "platform/core/HeldFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::int64_t TStream::GetSize() {
    // Finds the size by seeking to the end and then back to where the stream was.
    std::int64_t here = Seek(0, TSeekOrigin::soCurrent);
    std::int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(here, TSeekOrigin::soBeginning);
    return end;
}

void TStream::SetSize(std::int64_t) {
    throw EStreamError("Stream size cannot be changed");
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    // This is all or nothing: a short read throws EReadError. A count of 0 never calls Read.
    if (count < 0 || (count != 0 && Read(buffer, count) != count))
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count < 0 || (count != 0 && Write(buffer, count) != count))
        throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count) {
    // A count of 0 means the whole source from its start. Otherwise the copy starts at the
    // source's current position.
    if (count == 0) {
        source.SetPosition(0);
        count = source.GetSize();
    }
    // The copy moves at most 64 KiB at a time. 100000 bytes go over as 65536 and then 34464, and a
    // short source throws from ReadBuffer.
    std::vector<char> buffer(static_cast<size_t>(std::min<std::int64_t>(count, 1 << 16)));
    std::int64_t left = count;
    while (left > 0) {
        std::int64_t chunk = std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size()));
        source.ReadBuffer(buffer.data(), chunk);
        WriteBuffer(buffer.data(), chunk);
        left -= chunk;
    }
    return count;
}

std::string TStream::ReadAll() {
    std::string out;
    char buf[65536];
    for (;;) {
        std::int64_t n = Read(buf, sizeof buf);
        // Reads from the current position and stops at the first Read that returns nothing or
        // fails.
        if (n <= 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    return out;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    std::int64_t size = GetSize();
    // The position may lie past the end after Seek; then nothing is read.
    if (count <= 0 || position_ >= size)
        return 0;
    std::int64_t n = std::min(count, size - position_);
    std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0)
        return 0;
    std::int64_t end = position_ + count;
    // Writing past the end grows the data, and the gap is filled with zero bytes. At size 4 and
    // position 10, writing 2 bytes gives size 12 with bytes 4 to 9 zero.
    if (end > GetSize())
        data_.resize(static_cast<size_t>(end));
    std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                        : origin == TSeekOrigin::soCurrent ? position_
                                                           : GetSize();
    std::int64_t target = base + offset;
    // Seeking past the end is allowed. A negative target throws and leaves the position unchanged.
    if (target < 0)
        throw EStreamError("Invalid stream position");
    position_ = target;
    return position_;
}

void TMemoryStream::SetSize(std::int64_t size) {
    if (size < 0)
        throw EStreamError("Invalid stream size");
    data_.resize(static_cast<size_t>(size));
    // Shrinking pulls a position that was past the new end back to it.
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
    data_.clear();
    position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream& stream) {
    // Replaces the content with all of the other stream, read from its start.
    stream.SetPosition(0);
    data_ = stream.ReadAll();
    position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
    data_ = ReadFileBytes(path);
    position_ = 0;
}

void TMemoryStream::SaveToStream(TStream& stream) const {
    stream.WriteBuffer(data_.data(), static_cast<std::int64_t>(data_.size()));
}

void TMemoryStream::SaveToFile(const std::string& path) const {
    WriteFileAtomic(path, data_);
}

TFileStream::TFileStream(const std::string& path, TFileMode mode) : path_(path) {
    // "w+b" creates the file or truncates it. A failure in fmCreate mode raises EFCreateError
    // instead of EFOpenError.
    const char* how = mode == TFileMode::fmOpenRead        ? "rb"
                      : mode == TFileMode::fmOpenReadWrite ? "r+b"
                                                           : "w+b";
    file_ = std::fopen(path.c_str(), how);
    if (!file_) {
        std::string reason = std::strerror(errno);
        if (mode == TFileMode::fmCreate)
            throw EFCreateError("Cannot create file \"" + path + "\". " + reason);
        throw EFOpenError("Cannot open file \"" + path + "\". " + reason);
    }
}

TFileStream::~TFileStream() {
    if (file_)
        std::fclose(file_);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    if (count <= 0)
        return 0;
    // A short count can mean end of file or an error, and the two are not told apart. ReadBuffer
    // turns either into EReadError.
    return static_cast<std::int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), file_));
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0)
        return 0;
    return static_cast<std::int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), file_));
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                 : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                    : SEEK_END;
    if (fseeko(file_, offset, whence) != 0)
        throw EStreamError("Cannot seek in \"" + path_ + "\"");
    return ftello(file_);
}

bool TFileStream::Flush() {
    // Pushes stdio's buffer to the descriptor first, then fsync puts it on the disk; true only
    // when both succeed.
    return std::fflush(file_) == 0 && fsync(fileno(file_)) == 0;
}

void WriteFileAtomic(const std::string& path, const std::string& bytes) {
    namespace fs = std::filesystem;
    fs::path target(path);
    fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary file sits in the target's folder so that the rename stays on one file system
    // and replaces the target in one step. mkostemp replaces the six X's.
    const std::string made = (folder / (std::string(SaveTemporaryPrefix) + "XXXXXX")).string();
    std::string pattern;
    // CreateMarkedFile locks the new file before a clean-up could remove it, and puts the path it
    // made in pattern.
    int fd = CreateMarkedFile(
        [&made](std::string& name) {
            name = made;
            return mkostemp(name.data(), O_CLOEXEC);
        },
        pattern);
    if (fd < 0)
        throw EFCreateError("Cannot create file \"" + path + "\". " + std::strerror(errno));

    // Closes and removes the temporary file, so a failed save leaves the target as it was.
    auto fail = [&](const std::string& reason) {
        ::close(fd);
        ::unlink(pattern.c_str());
        throw EWriteError("Cannot write file \"" + path + "\". " + reason);
    };
    const char* p = bytes.data();
    size_t left = bytes.size();
    // write may take fewer bytes than asked, so the loop continues from where it stopped.
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            fail(std::strerror(errno));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Keep the old file's permissions; a new file gets the usual 0644 less umask.
    struct stat old {};
    mode_t mode = 0666;
    if (::stat(path.c_str(), &old) == 0)
        mode = old.st_mode & 07777;
    else {
        // umask can be read only by setting it, so it is set to 0 and put straight back. With a
        // mask of 022, 0666 becomes 0644.
        mode_t mask = ::umask(0);
        ::umask(mask);
        mode &= ~mask;
    }
    ::fchmod(fd, mode);
    // The bytes reach the disk before the rename, so the target name never leads to a file whose
    // content may be lost.
    if (::fsync(fd) != 0)
        fail(std::strerror(errno));
    // Renamed while still marked, so no clean-up takes it in between; its bytes
    // are on the disk already, which closing cannot change.
    if (::rename(pattern.c_str(), path.c_str()) != 0)
        fail(std::strerror(errno));
    ::close(fd);
}

bool IsSaveTemporaryName(const std::string& name) {
    // Tells whether a name is one of WriteFileAtomic's temporary files, for a clean-up to match.
    return IsTemporaryName(name, SaveTemporaryPrefix);
}

std::string ReadFileBytes(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        throw EFOpenError("Cannot open file \"" + path + "\". " + std::strerror(errno));
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    // ferror tells a failed read from a normal end of file once the loop stops.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        throw EFOpenError("Cannot read file \"" + path + "\"");
    return out;
}

} // namespace platform
