// Windows bitmaps (BMP files and packed DIBs): 1, 4 and 8 bits through a
// palette, 16 and 32 bits through bit masks, 24 bits as they are, and RLE8/RLE4.
// Every field that points into the file is checked against the file's size.

#include "platform/gui/DecodeFormats.h"

#include <algorithm>
#include <array>
#include <bit>

namespace platform::decode {

namespace {

// One bit per pixel, uncompressed.
constexpr std::int64_t BmpDensestPixelsPerByte = 8;
// Runs of 255 pixels in two bytes, and skips that jump over whole rows.
constexpr std::int64_t BmpRleDensestPixelsPerByte = 4096;

// Compression codes read from the info header at offset 16. CompressionFits pairs each one with
// the bit depths it allows, and any other code is refused.
enum : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3, BiAlphaBitfields = 6 };

// The 'BM' file header comes before the info header; ReadLayout reads the pixel offset from byte
// 10 of it.
constexpr std::size_t FileHeaderBytes = 14;
constexpr std::uint32_t CoreHeaderBytes = 12;    // 16-bit sides, 3-byte palette entries
constexpr std::uint32_t InfoHeaderBytes = 40;    // masks, when there are any, follow it
constexpr std::uint32_t Os2InfoHeaderBytes = 64; // its compression numbers mean other things
// The info header's first four bytes give its own size, and only these sizes are accepted. This is
// also the only check that recognises a packed DIB, which has no 'BM'.
constexpr std::array KnownHeaderBytes{
    CoreHeaderBytes, InfoHeaderBytes, 52u, 56u, Os2InfoHeaderBytes, 108u, 124u};

// A palette entry in the R, G, B order of the output image; the file stores each entry as B, G, R.
struct TRgb {
    unsigned char R = 0, G = 0, B = 0;
};

// One colour channel described by a bit mask, scaled to 0..255.
struct TChannel {
    // For mask 0x7C00, Shift is 10 and Max is 31, so a field value of 16 becomes 16 * 255 / 31 =
    // 131, and 31 becomes 255.
    std::uint32_t Mask = 0;
    int Shift = 0;
    std::uint64_t Max = 0;

    // A zero mask leaves Max at 0, so Of returns 0 for that channel.
    explicit TChannel(std::uint32_t mask = 0) : Mask(mask) {
        if (mask != 0) {
            Shift = std::countr_zero(mask);
            Max = mask >> Shift;
        }
    }
    // The product is 64-bit because a full 32-bit mask times 255 would overflow 32 bits. Since the
    // field never exceeds Max, the result stays within 0..255.
    unsigned char Of(std::uint32_t pixel) const {
        return Max == 0 ? 0 : static_cast<unsigned char>(((pixel & Mask) >> Shift) * 255 / Max);
    }
};

// ReadLayout fills this from the headers, and DecodeRows or DecodeRle reads it.
struct TBmpLayout {
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    // Set only by a negative height in an info header; core headers are always bottom up.
    bool TopDown = false;
    unsigned Bits = 0;
    std::uint32_t Compression = BiRgb;
    std::array<TChannel, 4> Channels; // red, green, blue, alpha
    // All 256 entries exist, so any index of 8 bits or fewer is in range.
    std::array<TRgb, 256> Palette{};  // entries the file lacks stay black
    std::size_t PixelOffset = 0;
};

bool IsKnownHeader(std::uint32_t bytes) {
    return std::find(KnownHeaderBytes.begin(), KnownHeaderBytes.end(), bytes) != KnownHeaderBytes.end();
}

// Each compression must match a bit depth. Bit-field masks are refused for the 64-byte header.
bool CompressionFits(std::uint32_t compression, unsigned bits, std::uint32_t headerBytes) {
    switch (compression) {
    case BiRgb:
        return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case BiRle8:
        return bits == 8;
    case BiRle4:
        return bits == 4;
    case BiBitfields:
    case BiAlphaBitfields:
        return (bits == 16 || bits == 32) && headerBytes != Os2InfoHeaderBytes;
    default:
        return false;
    }
}

// Reads the headers and the palette; the error text when they do not hold.
std::string ReadLayout(const TLittleEndian& file, TBmpLayout& layout) {
    std::size_t header = 0;
    // Without 'BM' at the start, the bytes are read as a packed DIB whose header starts at 0.
    const bool hasFileHeader = file.Has(0, 2) && file.Bytes[0] == 'B' && file.Bytes[1] == 'M';
    if (hasFileHeader)
        header = FileHeaderBytes;
    if (!file.Has(header, 4) || !IsKnownHeader(file.U32(header)))
        return "not a BMP file";
    const std::uint32_t headerBytes = file.U32(header);
    // The whole header must lie in the file before any of its fields are read; every field read
    // below sits inside the smallest header of its kind.
    if (!file.Has(header, headerBytes))
        return "file is truncated";
    unsigned planes = 0;
    std::uint32_t colorsUsed = 0;
    // Info palettes hold four bytes per entry (B, G, R and one unused byte); core palettes hold
    // three.
    std::size_t entryBytes = 4;
    if (headerBytes == CoreHeaderBytes) {
        // Core headers have unsigned 16-bit sides and no compression field, so they stay BiRgb.
        layout.Width = file.U16(header + 4);
        layout.Height = file.U16(header + 6);
        planes = file.U16(header + 8);
        layout.Bits = file.U16(header + 10);
        entryBytes = 3;
    } else {
        // Sides are signed 32-bit. A height of -100 gives TopDown with Height 100. Negating in 64
        // bits keeps the most negative int32 from overflowing.
        layout.Width = static_cast<std::int32_t>(file.U32(header + 4));
        const std::int64_t height = static_cast<std::int32_t>(file.U32(header + 8));
        layout.TopDown = height < 0;
        layout.Height = height < 0 ? -height : height;
        planes = file.U16(header + 12);
        layout.Bits = file.U16(header + 14);
        layout.Compression = file.U32(header + 16);
        colorsUsed = file.U32(header + 32);
    }
    if (planes != 1 || !CompressionFits(layout.Compression, layout.Bits, headerBytes))
        return "unsupported BMP variant";
    const bool rle = layout.Compression == BiRle8 || layout.Compression == BiRle4;
    // DecodeRle always places rows bottom up, so top-down RLE is refused.
    if (rle && layout.TopDown)
        return "unsupported BMP variant";
    // Checked before anything is allocated. RLE allows far more pixels per file byte because runs
    // and skips describe many pixels at once.
    const std::string sizeError =
        CheckPictureSize(layout.Width, layout.Height, file.Bytes.size(),
                         rle ? BmpRleDensestPixelsPerByte : BmpDensestPixelsPerByte);
    if (!sizeError.empty())
        return sizeError;

    // The colour table starts right after the info header unless masks are inserted in between.
    std::size_t palette = header + headerBytes;
    if (layout.Compression == BiBitfields || layout.Compression == BiAlphaBitfields) {
        // The masks sit in the larger headers, or right after the basic one.
        const std::size_t masks = layout.Compression == BiAlphaBitfields ? 4 : 3;
        // The masks are read at header + 40 even in larger headers, where those bytes are already
        // inside the checked header.
        if (!file.Has(header + InfoHeaderBytes, masks * 4))
            return "file is truncated";
        // Headers of 56 bytes or more hold an alpha mask, which is read even under BiBitfields.
        // With the 40-byte header and BiBitfields, the alpha mask stays 0.
        const bool alphaInHeader = headerBytes >= 56;
        for (std::size_t i = 0; i < (alphaInHeader ? 4 : masks); ++i)
            layout.Channels[i] = TChannel(file.U32(header + InfoHeaderBytes + i * 4));
        // Only with the 40-byte header do the masks sit outside it, which moves the table back by
        // 12 or 16 bytes.
        if (headerBytes == InfoHeaderBytes)
            palette += masks * 4;
    } else if (layout.Bits == 16) {
        // Uncompressed 16-bit pixels are 5-5-5 with the top bit unused and no alpha.
        layout.Channels = {TChannel(0x7C00), TChannel(0x03E0), TChannel(0x001F), TChannel()};
    } else if (layout.Bits == 32) {
        // Uncompressed 32-bit pixels ignore the top byte, so they are always opaque.
        layout.Channels = {TChannel(0xFF0000), TChannel(0xFF00), TChannel(0xFF), TChannel()};
    }

    std::size_t entries = 0;
    if (layout.Bits <= 8) {
        // A count of 0, or one above 2^bits, means a full table. For 4 bits: 0 gives 16 entries,
        // 20 gives 16, and 5 gives 5.
        entries = colorsUsed == 0 || colorsUsed > (1u << layout.Bits) ? 1u << layout.Bits : colorsUsed;
        // Stops at the first entry not wholly in the file; later entries stay black.
        for (std::size_t i = 0; i < entries && file.Has(palette + i * entryBytes, 3); ++i) {
            const std::size_t at = palette + i * entryBytes;
            layout.Palette[i] = {file.Bytes[at + 2], file.Bytes[at + 1], file.Bytes[at]};
        }
    }
    // Without a file header the pixels follow the colour table, which deeper
    // pictures may carry too (as a hint for palette displays).
    const std::size_t tableEntries = layout.Bits <= 8 ? entries : colorsUsed;
    // A packed DIB with a 40-byte header, 8 bits and colorsUsed 0 gives 40 + 256 * 4 = 1064.
    layout.PixelOffset = hasFileHeader ? file.U32(10) : palette + tableEntries * entryBytes;
    // Only the start is checked here; DecodeBmp checks that all the pixel rows are present.
    if (layout.PixelOffset > file.Bytes.size())
        return "file is truncated";
    return {};
}

// The leftmost pixel sits in the high bits. For 1 bit, x = 10 reads byte 1 shifted by 5; for 4
// bits, even x is the high nibble. The top byte is cast before shifting so it never shifts into an
// int's sign bit. Depth 24 never reaches here.
std::uint32_t PixelAt(const unsigned char* row, std::int64_t x, unsigned bits) {
    switch (bits) {
    case 1:
        return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return (row[x / 2] >> (x % 2 == 0 ? 4 : 0)) & 15;
    case 8:
        return row[x];
    case 16:
        return row[2 * x] | row[2 * x + 1] << 8;
    default: // 32
        return row[4 * x] | row[4 * x + 1] << 8 | row[4 * x + 2] << 16 |
               static_cast<std::uint32_t>(row[4 * x + 3]) << 24;
    }
}

// Masked alpha counts only when some pixel has any: many writers leave the
// alpha byte 0 in opaque pictures.
bool UsesAlpha(const TBmpLayout& layout, const unsigned char* pixels, std::size_t stride) {
    if (layout.Channels[3].Mask == 0)
        return false;
    // In the worst case this scans the whole picture before any decoding starts.
    for (std::int64_t y = 0; y < layout.Height; ++y)
        for (std::int64_t x = 0; x < layout.Width; ++x)
            if ((PixelAt(pixels + y * stride, x, layout.Bits) & layout.Channels[3].Mask) != 0)
                return true;
    return false;
}

void DecodeRows(const TBmpLayout& layout, const unsigned char* pixels, std::size_t stride, QImage& image) {
    // 24-bit and palette pictures are always opaque.
    const bool alpha = layout.Bits >= 16 && layout.Bits != 24 && UsesAlpha(layout, pixels, stride);
    for (std::int64_t y = 0; y < layout.Height; ++y) {
        const unsigned char* row = pixels + y * stride;
        // Bottom-up files store the last image row first.
        unsigned char* out = image.scanLine(static_cast<int>(layout.TopDown ? y : layout.Height - 1 - y));
        for (std::int64_t x = 0; x < layout.Width; ++x, out += 3) {
            if (layout.Bits == 24) {
                // 24-bit pixels are stored B, G, R.
                out[0] = row[3 * x + 2];
                out[1] = row[3 * x + 1];
                out[2] = row[3 * x];
            } else if (layout.Bits <= 8) {
                // The index is below 2^bits, which is at most 256, so it is always within Palette.
                const TRgb& colour = layout.Palette[PixelAt(row, x, layout.Bits)];
                out[0] = colour.R;
                out[1] = colour.G;
                out[2] = colour.B;
            } else {
                const std::uint32_t pixel = PixelAt(row, x, layout.Bits);
                // With a = 255, OverWhite gives (v * 255 + 127) / 255 = v, so opaque pixels pass
                // through unchanged.
                const unsigned a = alpha ? layout.Channels[3].Of(pixel) : 255;
                for (int c = 0; c < 3; ++c)
                    out[c] = OverWhite(layout.Channels[c].Of(pixel), a);
            }
        }
    }
}

// Run-length coded pixels; skipped pixels stay white. Every step consumes at
// least two bytes, and a file that ends early keeps what was drawn.
void DecodeRle(const TBmpLayout& layout, TBytes bytes, QImage& image) {
    const bool rle8 = layout.Compression == BiRle8;
    std::size_t at = layout.PixelOffset;
    std::int64_t x = 0;
    std::int64_t y = 0;
    // Pixels past the width or height are dropped but still advance x, so runs and deltas never
    // write outside the image. RLE rows count up from the bottom.
    const auto put = [&](unsigned index) {
        if (x < layout.Width && y < layout.Height) {
            unsigned char* out = image.scanLine(static_cast<int>(layout.Height - 1 - y)) + 3 * x;
            out[0] = layout.Palette[index].R;
            out[1] = layout.Palette[index].G;
            out[2] = layout.Palette[index].B;
        }
        ++x;
    };
    // at never exceeds the file size (PixelOffset is checked and every step is capped), so the
    // subtraction cannot wrap.
    while (y < layout.Height && bytes.size() - at >= 2) {
        const unsigned count = bytes[at];
        const unsigned value = bytes[at + 1];
        at += 2;
        // An encoded run. RLE4 alternates the two nibbles: count 5 with value 0x12 gives 1, 2, 1,
        // 2, 1.
        if (count > 0) {
            for (unsigned i = 0; i < count; ++i)
                put(rle8 ? value : (i % 2 == 0 ? value >> 4 : value & 15));
        } else if (value == 0) {
            // Escape 0, 0 ends the line.
            x = 0;
            ++y;
        } else if (value == 1) {
            // Escape 0, 1 ends the picture.
            break;
        } else if (value == 2) {
            // Escape 0, 2 is a delta of two bytes, right and up. If it is cut short, decoding
            // ends.
            if (bytes.size() - at < 2)
                break;
            x += bytes[at];
            y += bytes[at + 1];
            at += 2;
        } else {
            // Absolute mode: value literal pixels, two per byte in RLE4, padded to an even number
            // of bytes. RLE4 with value 5 gives 3 data bytes, padded to 4.
            const std::size_t dataBytes = rle8 ? value : (value + 1) / 2;
            // A literal run cut off by the end of the file draws only the pixels that are there.
            const std::size_t available = std::min(dataBytes, bytes.size() - at);
            for (unsigned i = 0; i < value && (rle8 ? i : i / 2) < available; ++i) {
                const unsigned data = bytes[at + (rle8 ? i : i / 2)];
                put(rle8 ? data : (i % 2 == 0 ? data >> 4 : data & 15));
            }
            // Skips the data and its padding byte, capped at the end of the file.
            at += std::min(dataBytes + dataBytes % 2, bytes.size() - at);
        }
    }
}

} // namespace

// Reads only the headers; any header error gives an invalid size.
QSize BmpSize(TBytes bytes) {
    const TLittleEndian file{bytes};
    TBmpLayout layout;
    if (!ReadLayout(file, layout).empty())
        return {};
    return {static_cast<int>(layout.Width), static_cast<int>(layout.Height)};
}

TDecodedImage DecodeBmp(TBytes bytes) {
    const TLittleEndian file{bytes};
    TBmpLayout layout;
    if (std::string error = ReadLayout(file, layout); !error.empty())
        return Failed(std::move(error));
    const bool rle = layout.Compression == BiRle8 || layout.Compression == BiRle4;
    // Rows are padded to 4 bytes. Width 10 at 4 bits: (40 + 31) / 32 * 4 = 8 bytes.
    const std::size_t stride = static_cast<std::size_t>((layout.Width * layout.Bits + 31) / 32 * 4);
    // Uncompressed pictures need every row in the file; RLE draws what it finds.
    if (!rle && !file.Has(layout.PixelOffset, stride * static_cast<std::size_t>(layout.Height)))
        return Failed("file is truncated");
    TDecodedImage result;
    // RLE never writes skipped or unreached pixels, so it starts from white; DecodeRows writes
    // every pixel.
    result.Image = NewRgbImage(static_cast<int>(layout.Width), static_cast<int>(layout.Height),
                               rle ? TFill::White : TFill::None);
    if (result.Image.isNull())
        return Failed("not enough memory");
    if (rle)
        DecodeRle(layout, bytes, result.Image);
    else
        DecodeRows(layout, bytes.data() + layout.PixelOffset, stride, result.Image);
    return result;
}

} // namespace platform::decode
