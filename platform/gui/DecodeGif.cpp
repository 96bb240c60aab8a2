// GIF through giflib: the first picture of the file, on the logical screen,
// with its transparent colour and everything outside it white.

#include "platform/gui/DecodeFormats.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <gif_lib.h>

namespace platform::decode {

namespace {

// A 12-bit LZW code stands for at most 4096 pixels.
constexpr std::int64_t GifDensestPixelsPerByte = 4096;

// A read cursor over the file, handed to giflib as UserData.
struct TGifSource {
    TBytes Bytes;
    std::size_t Offset = 0;
};

// The giflib read callback. It copies at most what is left, returns the count copied, and treats a
// negative request as 0.
int ReadFromBytes(GifFileType* gif, GifByteType* target, int count) {
    auto& source = *static_cast<TGifSource*>(gif->UserData);
    const std::size_t n =
        std::min(static_cast<std::size_t>(std::max(count, 0)), source.Bytes.size() - source.Offset);
    std::memcpy(target, source.Bytes.data() + source.Offset, n);
    source.Offset += n;
    return static_cast<int>(n);
}

// Closes the file through giflib and ignores any error from closing.
struct TCloseGif {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};
using TGifFile = std::unique_ptr<GifFileType, TCloseGif>;

// Falls back to a fixed text when giflib has no message for the code.
std::string GifError(int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? text : "GIF decoder error";
}

// Walks the records before the first picture, keeping the transparent colour
// of its graphic control block (-1 for none). Each step consumes file bytes.
bool SkipToFirstPicture(GifFileType* gif, int& transparent, std::string& error) {
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            error = GifError(gif->Error);
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            error = "no picture in the file";
            return false;
        }
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) {
                error = GifError(gif->Error);
                return false;
            }
            return true;
        }
        int code = 0;
        GifByteType* block = nullptr;
        if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) {
            error = GifError(gif->Error);
            return false;
        }
        // block[0] is the sub-block's length; a graphic control block needs 4 bytes. A later one
        // before the picture replaces an earlier value.
        if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
            GraphicsControlBlock control{};
            if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                transparent = control.TransparentColor;
        }
        // The remaining sub-blocks must be read to reach the next record; block becomes null after
        // the last one.
        while (block != nullptr)
            if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) {
                error = GifError(gif->Error);
                return false;
            }
    }
}

} // namespace

QSize GifSize(TBytes bytes) {
    // "GIF87a" or "GIF89a", then the logical screen's width and height.
    if (bytes.size() < 10 || std::memcmp(bytes.data(), "GIF8", 4) != 0)
        return {};
    // Little-endian width and height of the logical screen; the frame's own offsets are not
    // considered.
    return {bytes[6] | bytes[7] << 8, bytes[8] | bytes[9] << 8};
}

TDecodedImage DecodeGif(TBytes bytes) {
    TGifSource source{bytes};
    int openError = 0;
    TGifFile gif(DGifOpen(&source, ReadFromBytes, &openError));
    if (!gif)
        return Failed(GifError(openError));
    int transparent = -1;
    std::string error;
    if (!SkipToFirstPicture(gif.get(), transparent, error))
        return Failed(error);

    const GifImageDesc& frame = gif->Image;
    // A local colour table takes precedence over the global one.
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr)
        return Failed("picture has no colour table");
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Left < 0 || frame.Top < 0)
        return Failed("picture has no pixels");
    // The canvas covers both the logical screen and the frame, so frame rows always fit. A 100 x
    // 100 screen with a frame at left 90 and width 20 gives width 110.
    const std::int64_t width = std::max<std::int64_t>(gif->SWidth, std::int64_t{frame.Left} + frame.Width);
    const std::int64_t height = std::max<std::int64_t>(gif->SHeight, std::int64_t{frame.Top} + frame.Height);
    if (std::string sizeError = CheckPictureSize(width, height, bytes.size(), GifDensestPixelsPerByte);
        !sizeError.empty())
        return Failed(std::move(sizeError));

    TDecodedImage result;
    // The white fill is what remains outside the frame and under transparent pixels.
    result.Image = NewRgbImage(static_cast<int>(width), static_cast<int>(height), TFill::White);
    if (result.Image.isNull())
        return Failed("not enough memory");
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // Interlaced pictures come in four passes over the rows.
    constexpr int PassStart[] = {0, 4, 2, 1};
    constexpr int PassStep[] = {8, 8, 4, 2};
    const int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int step = frame.Interlace ? PassStep[pass] : 1;
        for (int y = frame.Interlace ? PassStart[pass] : 0; y < frame.Height; y += step) {
            // giflib returns rows in file order, so each row is placed by its pass.
            if (DGifGetLine(gif.get(), line.data(), frame.Width) == GIF_ERROR)
                return Failed(GifError(gif->Error));
            unsigned char* out = result.Image.scanLine(frame.Top + y) + 3 * frame.Left;
            for (const GifPixelType index : line) {
                // With no transparent colour, -1 never equals an unsigned pixel byte.
                if (index != transparent) {
                    const GifColorType colour =
                        index < colours->ColorCount ? colours->Colors[index] : GifColorType{};
                    out[0] = colour.Red;
                    out[1] = colour.Green;
                    out[2] = colour.Blue;
                }
                out += 3;
            }
        }
    }
    return result;
}

} // namespace platform::decode
