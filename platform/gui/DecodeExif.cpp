// The orientation tag of a JPEG's EXIF segment, read by hand: the segment is
// the file's own bytes, so every offset and count is checked against what is
// there, and only the first directory is read (no links are followed).

#include "platform/gui/DecodeFormats.h"

#include <algorithm>
#include <cstring>

namespace platform::decode {

namespace {

constexpr unsigned char ExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint32_t OrientationTag = 0x0112;
constexpr std::uint32_t ShortType = 3;
constexpr std::size_t EntryBytes = 12;

// The numbers of a TIFF structure, in the byte order its header names.
struct TTiffNumbers {
    TBytes Bytes;
    bool BigEndian = false;

    bool Has(std::size_t offset, std::size_t count) const {
        return offset <= Bytes.size() && count <= Bytes.size() - offset;
    }
    std::uint32_t U16(std::size_t offset) const {
        const std::uint32_t a = Bytes[offset], b = Bytes[offset + 1];
        return BigEndian ? a << 8 | b : b << 8 | a;
    }
    std::uint32_t U32(std::size_t offset) const {
        const std::uint32_t a = U16(offset), b = U16(offset + 2);
        return BigEndian ? a << 16 | b : b << 16 | a;
    }
};

} // namespace

bool IsExifSegment(TBytes app1) {
    return app1.size() >= sizeof ExifHeader && std::memcmp(app1.data(), ExifHeader, sizeof ExifHeader) == 0;
}

int ExifOrientation(TBytes app1) {
    if (!IsExifSegment(app1))
        return 1;
    TTiffNumbers tiff{app1.subspan(sizeof ExifHeader)};
    if (!tiff.Has(0, 8))
        return 1;
    if (tiff.Bytes[0] == 'M' && tiff.Bytes[1] == 'M')
        tiff.BigEndian = true;
    else if (tiff.Bytes[0] != 'I' || tiff.Bytes[1] != 'I')
        return 1;
    if (tiff.U16(2) != 42)
        return 1;
    const std::size_t directory = tiff.U32(4);
    if (directory < 8 || !tiff.Has(directory, 2))
        return 1;
    // Only the entries that lie wholly inside the segment are read.
    const std::size_t count =
        std::min<std::size_t>(tiff.U16(directory), (tiff.Bytes.size() - directory - 2) / EntryBytes);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t entry = directory + 2 + i * EntryBytes;
        if (tiff.U16(entry) != OrientationTag)
            continue;
        // One SHORT, held in the entry's value field.
        if (tiff.U16(entry + 2) != ShortType || tiff.U32(entry + 4) != 1)
            return 1;
        const std::uint32_t value = tiff.U16(entry + 8);
        return value >= 1 && value <= 8 ? static_cast<int>(value) : 1;
    }
    return 1;
}

} // namespace platform::decode
