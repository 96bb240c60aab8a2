/*
 * Builds test bytes by hand: icon files whose header count, offsets and lengths may disagree with
 * the pictures they hold, and black one-bit grey PNGs of any size. IcoFile and IcoOfOnePicture
 * join a six-byte header, one 16-byte directory entry per picture and the pictures' bytes.
 * BlackPng joins the PNG signature with IHDR, IDAT and IEND chunks. The IDAT data is deflated from
 * a count of zero bytes worked out from the size, so the large picture never exists uncompressed.
 */
#include "tests/platform/unit/IconSamples.h"

#include <zlib.h>

#include <algorithm>
#include <stdexcept>

namespace iconsamples {

namespace {

// Big-endian, the byte order of PNG lengths, sizes and checksums.
std::string Big32(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16 & 0xFF),
            static_cast<char>(value >> 8 & 0xFF), static_cast<char>(value & 0xFF)};
}

// 1 + 1 + 2 + 2 + 2 + 4 + 4 = 16 bytes, the entry size that IcoFile and IcoOfOnePicture count on.
// side & 0xFF turns 256 into 0.
std::string DirectoryEntry(int side, std::size_t length, std::size_t offset) {
    return Little(side & 0xFF, 1) + Little(side & 0xFF, 1) + Little(0, 2) + Little(1, 2) + Little(32, 2) +
           Little(static_cast<std::uint32_t>(length), 4) + Little(static_cast<std::uint32_t>(offset), 4);
}

// Little keeps only the low two bytes of count, so a claim above 65535 wraps.
std::string IconHeader(std::size_t count) {
    return Little(0, 2) + Little(1, 2) + Little(static_cast<std::uint32_t>(count), 2);
}

std::string PngChunk(const char (&type)[5], const std::string& data) {
    const std::string body = type + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    return Big32(static_cast<std::uint32_t>(data.size())) + body + Big32(static_cast<std::uint32_t>(crc));
}

// The bytes of one-bit rows before compression, a filter byte before each row;
// interlaced, the rows of the seven passes, each pass a picture of its own.
std::uint64_t RawPngBytes(std::uint64_t width, std::uint64_t height, bool interlaced) {
    // A pass with no columns adds nothing, not even filter bytes. Otherwise each row is one filter
    // byte plus its bits rounded up to bytes, so 16000 wide gives 2001 bytes a row and 16000 rows
    // give 32016000 bytes.
    const auto rows = [](std::uint64_t w, std::uint64_t h) { return w == 0 ? 0 : h * (1 + (w + 7) / 8); };
    if (!interlaced)
        return rows(width, height);
    static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                          {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    std::uint64_t bytes = 0;
    for (const auto& [x, y, dx, dy] : kPasses) {
        // The columns or rows of a pass: none if the pass starts at or past n, else (n - start) /
        // step rounded up. For width 1, the pass starting at column 4 has none.
        const auto across = [](std::uint64_t n, int start, int step) {
            return n > static_cast<std::uint64_t>(start) ? (n - start + step - 1) / step : 0;
        };
        bytes += rows(across(width, x, dx), across(height, y, dy));
    }
    return bytes;
}

// Zero bytes deflated: filter "none" and black pixels, a few bytes at a time
// so that a large picture never exists uncompressed.
std::string DeflatedZeros(std::uint64_t count) {
    z_stream stream{};
    if (deflateInit(&stream, Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("deflateInit");
    static const unsigned char kZeros[1 << 16] = {};
    std::string out;
    unsigned char buffer[1 << 16];
    int status = Z_OK;
    // Each outer turn feeds at most 64 KiB of zeros. Once count reaches zero, Z_FINISH is passed,
    // so a count of zero still yields a complete, empty deflate stream.
    while (status != Z_STREAM_END) {
        const std::uint64_t piece = std::min<std::uint64_t>(count, sizeof kZeros);
        count -= piece;
        stream.next_in = const_cast<Bytef*>(kZeros);
        stream.avail_in = static_cast<uInt>(piece);
        // Deflate is called again while it fills the whole buffer, since more output may be
        // waiting, and when finishing it is called until it reports the stream's end.
        do {
            stream.next_out = buffer;
            stream.avail_out = sizeof buffer;
            status = deflate(&stream, count == 0 ? Z_FINISH : Z_NO_FLUSH);
            out.append(reinterpret_cast<char*>(buffer), sizeof buffer - stream.avail_out);
        } while (stream.avail_out == 0 || (count == 0 && status != Z_STREAM_END));
    }
    deflateEnd(&stream);
    return out;
}

} // namespace

std::string Little(std::uint32_t value, int width) {
    std::string bytes;
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>(value >> (8 * i) & 0xFF);
    return bytes;
}

std::string IcoFile(const std::vector<TIcoEntry>& entries, int count) {
    std::string directory, pictures;
    // Pictures start after the directory, whose size comes from the real entries and not from the
    // claimed count.
    std::size_t at = 6 + 16 * entries.size();
    for (const TIcoEntry& entry : entries) {
        directory += DirectoryEntry(
            entry.Side, entry.Length < 0 ? entry.Bytes.size() : static_cast<std::size_t>(entry.Length),
            entry.Offset < 0 ? at : static_cast<std::size_t>(entry.Offset));
        pictures += entry.Bytes;
        at += entry.Bytes.size();
    }
    return IconHeader(count < 0 ? entries.size() : static_cast<std::size_t>(count)) + directory + pictures;
}

std::string IcoOfOnePicture(const std::string& picture, int count) {
    std::string file = IconHeader(static_cast<std::size_t>(count));
    // Every entry points at the single copy of the picture, placed after all count entries.
    const std::size_t at = 6 + 16 * static_cast<std::size_t>(count);
    for (int i = 0; i < count; ++i)
        file += DirectoryEntry(0, picture.size(), at);
    return file + picture;
}

std::string BlackPng(std::uint32_t width, std::uint32_t height, bool interlaced) {
    // After width and height come bit depth 1, the grey colour type, two zero bytes and the
    // interlace flag.
    const std::string header =
        Big32(width) + Big32(height) + std::string{1, 0, 0, 0, static_cast<char>(interlaced ? 1 : 0)};
    return "\x89PNG\r\n\x1a\n" + PngChunk("IHDR", header) +
           PngChunk("IDAT", DeflatedZeros(RawPngBytes(width, height, interlaced))) + PngChunk("IEND", "");
}

} // namespace iconsamples
