// JPEG 2000 (JP2 files and bare code streams) through OpenJPEG: grey or RGB,
// with or without alpha, components at any subsampling and precision, sYCC
// turned into RGB.

#include "platform/gui/DecodeFormats.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <openjpeg.h>

namespace platform::decode {

namespace {

// An empty 64 x 64 code block costs a few bits; a picture denser than this is lying.
constexpr std::int64_t Jpeg2000DensestPixelsPerByte = 4096;
// The decoder keeps every sample as a 32-bit number: 256 million samples is a gigabyte.
constexpr std::int64_t Jpeg2000MaxSamples = 256'000'000;

// OpenJPEG keeps several kilobytes of coding parameters per tile and component
// as soon as it reads the header. A tile costs at least a tile-part header in
// the file (SOT and SOD markers), and tiles narrower or shorter than this on
// average are no layout a picture needs.
constexpr std::uint64_t Jpeg2000MinTileBytes = 14;
// Tiles narrower or shorter than this many pixels on average make a grid that the picture's size
// does not account for; justified() in CheckCodeStream divides each side by it.
constexpr std::uint64_t Jpeg2000MinTileSide = 32;
// Up to this many tiles pass whatever their shape; only beyond it must the grid also match the
// picture's size.
constexpr std::uint64_t Jpeg2000FreeTiles = 1024; // a few megabytes, any layout
// Checked against the SIZ marker before OpenJPEG reads the header, and against the decoded image
// by CheckComponents.
constexpr std::uint32_t Jpeg2000MaxComponents = 4;

// Compared with the start of the file to tell a JP2 file from a bare code stream; CodeStreamStart
// must also open the stream that ReadSiz reads.
constexpr unsigned char Jp2Signature[] = {0, 0, 0, 0x0C, 'j', 'P', ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
constexpr unsigned char CodeStreamStart[] = {0xFF, 0x4F, 0xFF, 0x51};

// The read position over the file's bytes, shared with the stream callbacks and the error handler
// through OpenJPEG's user data. Error keeps the first error message and stays empty while there is
// none.
struct TJpeg2000Source {
    TBytes Bytes;
    std::uint64_t Offset = 0;
    char Error[256] = "";
};

TJpeg2000Source& SourceOf(void* user) {
    return *static_cast<TJpeg2000Source*>(user);
}

// OpenJPEG's read callback copies up to count bytes from Offset and advances by as many. Once
// Offset reaches the end it returns -1 cast to the size type, which OpenJPEG's stream reads as the
// end of the data.
OPJ_SIZE_T ReadFromBytes(void* target, OPJ_SIZE_T count, void* user) {
    TJpeg2000Source& source = SourceOf(user);
    if (source.Offset >= source.Bytes.size())
        return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t n = std::min<std::uint64_t>(count, source.Bytes.size() - source.Offset);
    std::memcpy(target, source.Bytes.data() + source.Offset, n);
    source.Offset += n;
    return n;
}

// A negative count moves back, and it is refused with -1 if it would go before the start. For
// example, with 100 bytes, Offset 90 and count 20, Offset becomes 100.
OPJ_OFF_T SkipInBytes(OPJ_OFF_T count, void* user) {
    TJpeg2000Source& source = SourceOf(user);
    const auto size = static_cast<OPJ_OFF_T>(source.Bytes.size());
    const auto offset = static_cast<OPJ_OFF_T>(source.Offset);
    if (count < -offset)
        return -1;
    // A skip past the end lands on the end; the next read then fails.
    source.Offset = static_cast<std::uint64_t>(count > size - offset ? size : offset + count);
    return count;
}

// Any position from 0 up to the size itself is accepted, the size meaning the end; beyond that the
// seek fails and Offset stays where it was.
OPJ_BOOL SeekInBytes(OPJ_OFF_T position, void* user) {
    TJpeg2000Source& source = SourceOf(user);
    if (position < 0 || static_cast<std::uint64_t>(position) > source.Bytes.size())
        return OPJ_FALSE;
    source.Offset = static_cast<std::uint64_t>(position);
    return OPJ_TRUE;
}

// Only the first message is kept. strncpy copies at most size - 1 bytes, so the last byte keeps
// the zero from the initializer and the copy is always terminated.
void NoteError(const char* message, void* user) {
    TJpeg2000Source& source = SourceOf(user);
    if (source.Error[0] == '\0' && message != nullptr) {
        std::strncpy(source.Error, message, sizeof source.Error - 1);
        // OpenJPEG's messages end in a line feed.
        if (char* end = std::strchr(source.Error, '\n'))
            *end = '\0';
    }
}

// Warnings and information messages are dropped, so only errors reach a failure message.
void IgnoreMessage(const char*, void*) {}

// These deleters let the codec, stream and image from OpenJPEG be freed on every return from
// DecodeJpeg2000.
struct TDestroyStream {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct TDestroyCodec {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct TDestroyImage {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// True only if bytes holds the whole prefix; bytes shorter than the prefix never match.
bool StartsWith(TBytes bytes, std::span<const unsigned char> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

// Reads count bytes from at, most significant first; the caller must have checked that at + count
// lies within bytes. For example, 00 00 00 0C read with count 4 gives 12.
std::uint32_t BigEndian(TBytes bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[at + static_cast<std::size_t>(i)];
    return value;
}

// The code stream of a JP2 file: the contents of its first "jp2c" box.
TBytes CodeStreamOf(TBytes bytes) {
    // Walks the boxes from the start. at only ever moves to the end of a box that fits, so
    // bytes.size() - at never wraps.
    std::uint64_t at = 0;
    while (bytes.size() - at >= 8) {
        // A length of 1 means a 64-bit length follows the type; a length of 0 means the box runs
        // to the end of the bytes.
        std::uint64_t length = BigEndian(bytes, at, 4);
        const std::uint32_t type = BigEndian(bytes, at + 4, 4);
        std::uint64_t header = 8;
        if (length == 1) {
            if (bytes.size() - at < 16)
                return {};
            length = std::uint64_t{BigEndian(bytes, at + 8, 4)} << 32 | BigEndian(bytes, at + 12, 4);
            header = 16;
        } else if (length == 0) {
            length = bytes.size() - at; // the last box runs to the end
        }
        // A length shorter than its own header would leave at in place, so it ends the walk.
        if (length < header)
            return {};
        // The jp2c box is cut at the end of the bytes, so a truncated file still yields the stream
        // it holds. For example, a box at 100 with header 8 and length 1000 in 600 bytes gives
        // subspan(108, 492).
        if (type == 0x6A703263) // "jp2c"
            return bytes.subspan(at + header, std::min<std::uint64_t>(length, bytes.size() - at) - header);
        // Any other box must fit wholly before the walk moves past it.
        if (length > bytes.size() - at)
            return {};
        at += length;
    }
    return {};
}

// The picture's layout as the image and tile size marker (SIZ) gives it,
// which must follow the code stream's first marker.
struct TSizMarker {
    // The fields are named as in the SIZ marker: Xsiz and Ysiz are the far edges of the reference
    // grid, XOsiz and YOsiz the picture's origin on it, XTsiz and YTsiz the tile size, and XTOsiz
    // and YTOsiz the tile grid's origin.
    std::uint32_t Xsiz = 0, Ysiz = 0, XOsiz = 0, YOsiz = 0, XTsiz = 0, YTsiz = 0, XTOsiz = 0, YTOsiz = 0;
    std::uint32_t Components = 0;
    // These differences hold only after ReadSiz has checked that Xsiz > XOsiz and Ysiz > YOsiz.
    std::uint64_t Width() const { return Xsiz - XOsiz; }
    std::uint64_t Height() const { return Ysiz - YOsiz; }
};

// Returns an empty string on success, otherwise the reason, and siz may be partly filled on
// failure. The layout is two bytes of stream start, two of SIZ marker, Lsiz at 4, two bytes at 6
// that are not read, eight 32-bit fields from 8, and the component count at 40.
std::string ReadSiz(TBytes stream, TSizMarker& siz) {
    if (stream.size() < 42 || !StartsWith(stream, CodeStreamStart))
        return "no JPEG 2000 code stream";
    siz.Xsiz = BigEndian(stream, 8, 4);
    siz.Ysiz = BigEndian(stream, 12, 4);
    siz.XOsiz = BigEndian(stream, 16, 4);
    siz.YOsiz = BigEndian(stream, 20, 4);
    siz.XTsiz = BigEndian(stream, 24, 4);
    siz.YTsiz = BigEndian(stream, 28, 4);
    siz.XTOsiz = BigEndian(stream, 32, 4);
    siz.YTOsiz = BigEndian(stream, 36, 4);
    siz.Components = BigEndian(stream, 40, 2);
    if (siz.Components == 0 || siz.Components > Jpeg2000MaxComponents)
        return "unsupported number of colour components";
    // Lsiz counts 38 bytes of fixed fields plus 3 per component, and the stream must hold all of
    // it from offset 4. With 3 components, Lsiz must be 47 and the stream at least 51 bytes.
    if (BigEndian(stream, 4, 2) != 38 + 3 * siz.Components || stream.size() < 4 + 38 + 3 * siz.Components)
        return "damaged JPEG 2000 header";
    if (siz.Xsiz <= siz.XOsiz || siz.Ysiz <= siz.YOsiz)
        return "picture has no pixels";
    return {};
}

// Refuses what would make OpenJPEG allocate beyond what the file justifies
// while it reads the header: more components than a picture has, or more tiles
// than the picture's size and the file's bytes account for.
std::string CheckCodeStream(TBytes bytes, bool jp2) {
    // A JP2 file without a jp2c box gives an empty stream, which ReadSiz refuses. The density
    // check weighs the whole file; the tile check weighs only the code stream.
    const TBytes stream = jp2 ? CodeStreamOf(bytes) : bytes;
    TSizMarker siz;
    if (std::string error = ReadSiz(stream, siz); !error.empty())
        return error;
    if (std::string error =
            CheckPictureSize(static_cast<std::int64_t>(siz.Width()), static_cast<std::int64_t>(siz.Height()),
                             bytes.size(), Jpeg2000DensestPixelsPerByte);
        !error.empty())
        return error;
    // The tile grid starts at or before the picture and its first tile reaches into it.
    if (siz.XTsiz == 0 || siz.YTsiz == 0 || siz.XTOsiz > siz.XOsiz || siz.YTOsiz > siz.YOsiz ||
        std::uint64_t{siz.XTOsiz} + siz.XTsiz <= siz.XOsiz ||
        std::uint64_t{siz.YTOsiz} + siz.YTsiz <= siz.YOsiz)
        return "damaged JPEG 2000 tile layout";
    // The tiles across and down, counted from the tile grid's origin to the picture's far edge and
    // rounded up. For example, Xsiz 1000, XTOsiz 0 and XTsiz 256 give (1000 + 255) / 256 = 4.
    const std::uint64_t across = (std::uint64_t{siz.Xsiz} - siz.XTOsiz + siz.XTsiz - 1) / siz.XTsiz;
    const std::uint64_t down = (std::uint64_t{siz.Ysiz} - siz.YTOsiz + siz.YTsiz - 1) / siz.YTsiz;
    // The tiles a side can justify: one per 32 pixels rounded up, plus one. For example, a side of
    // 1000 justifies (1000 + 31) / 32 + 1 = 33.
    const auto justified = [](std::uint64_t side) {
        return (side + Jpeg2000MinTileSide - 1) / Jpeg2000MinTileSide + 1;
    };
    // A 1000 x 1000 picture in 1 x 1 tiles has a million tiles, over 1024, and 1000 across exceeds
    // 33, so it is refused. A 4 x 4 grid of 256-pixel tiles passes at once.
    if (across * down > Jpeg2000FreeTiles &&
        (across > justified(siz.Width()) || down > justified(siz.Height())))
        return "more tiles than the picture's size accounts for (" + std::to_string(across * down) + ")";
    // Each tile needs at least 14 bytes of the code stream, so a 7000-byte stream can hold at most
    // 500 tiles.
    if (across * down > stream.size() / Jpeg2000MinTileBytes)
        return "more tiles than the file holds (" + std::to_string(across * down) + ")";
    return {};
}

// One component read as 8-bit samples at the picture's pixels, whatever its
// subsampling; indices are clamped into the component's own grid.
class TComponentReader {
public:
    // Precomputes, for each picture column, the index into the component's row: image.x0 + x
    // divided by dx, less the component's x0. For example, with dx 2 and both origins 0, columns 0
    // and 1 read sample 0, and columns 2 and 3 read sample 1.
    TComponentReader(const opj_image_t& image, const opj_image_comp_t& component, int width)
        : component_(component), columns_(static_cast<std::size_t>(width)) {
        for (int x = 0; x < width; ++x)
            columns_[static_cast<std::size_t>(x)] =
                Clamp((image.x0 + static_cast<std::uint64_t>(x)) / component.dx, component.x0, component.w);
        // Signed samples are shifted up by half their range, so every value lies in 0..max_. For
        // example, 8-bit signed -128 becomes 0 and 127 becomes 255.
        offset_ = component.sgnd ? std::int64_t{1} << (component.prec - 1) : 0;
        max_ = (std::int64_t{1} << component.prec) - 1;
        image_y0_ = image.y0;
    }

    // Picks the component's data row for picture row y, the same way as the columns but with dy
    // and y0; data holds w samples per row.
    const OPJ_INT32* Row(int y) const {
        const std::uint64_t row =
            Clamp((image_y0_ + static_cast<std::uint64_t>(y)) / component_.dy, component_.y0, component_.h);
        return component_.data + row * component_.w;
    }
    // Clamps into 0..max_, then rescales to 8 bits with rounding. For example, a 12-bit 2048
    // becomes (2048 * 255 + 2047) / 4095 = 128, and 4095 becomes 255.
    unsigned char At(const OPJ_INT32* row, int x) const {
        const std::int64_t value =
            std::clamp<std::int64_t>(row[columns_[static_cast<std::size_t>(x)]] + offset_, 0, max_);
        return static_cast<unsigned char>(max_ == 255 ? value : (value * 255 + max_ / 2) / max_);
    }

private:
    // Keeps the position relative to start within 0..count - 1: positions before start read the
    // first sample, and those past the end read the last. count must not be zero, which
    // DecodeJpeg2000 checks before any reader is made.
    static std::uint32_t Clamp(std::uint64_t position, std::uint32_t start, std::uint32_t count) {
        return static_cast<std::uint32_t>(
            std::min<std::uint64_t>(position > start ? position - start : 0, count - 1));
    }

    // A reference into the opj_image_t, which must outlive the reader.
    const opj_image_comp_t& component_;
    std::vector<std::uint32_t> columns_;
    std::int64_t offset_ = 0;
    std::int64_t max_ = 255;
    std::uint64_t image_y0_ = 0;
};

// Rounds to the nearest integer and clamps into 0..255.
unsigned char ToByte(double value) {
    return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

// Needs at least three components; comps 1 and 2 are read below.
bool IsYcc(const opj_image_t& image) {
    if (image.numcomps < 3)
        return false;
    if (image.color_space == OPJ_CLRSPC_SYCC)
        return true;
    // Bare code streams do not say; subsampled chroma is what YCC files have.
    const bool unspecified =
        image.color_space == OPJ_CLRSPC_UNSPECIFIED || image.color_space == OPJ_CLRSPC_UNKNOWN;
    return unspecified && image.comps[0].dx == 1 && image.comps[0].dy == 1 &&
           (image.comps[1].dx > 1 || image.comps[1].dy > 1 || image.comps[2].dx > 1 || image.comps[2].dy > 1);
}

// Runs on the header and again after decoding; an empty result lets the loop in DecodeJpeg2000
// read every component. A dx or dy of zero would divide by zero in TComponentReader, and a prec
// outside 1..31 would make its shifts invalid.
std::string CheckComponents(const opj_image_t& image, std::size_t fileBytes) {
    if (image.numcomps == 0 || image.numcomps > 4 || image.comps == nullptr)
        return "unsupported number of colour components";
    if (image.color_space == OPJ_CLRSPC_CMYK || image.color_space == OPJ_CLRSPC_EYCC)
        return "unsupported colour space";
    const std::int64_t width = std::int64_t{image.x1} - image.x0;
    const std::int64_t height = std::int64_t{image.y1} - image.y0;
    if (std::string error = CheckPictureSize(width, height, fileBytes, Jpeg2000DensestPixelsPerByte);
        !error.empty())
        return error;
    // For example, 16000 x 16000 with one component is exactly 256,000,000 samples and passes; the
    // same picture with two components is refused.
    if (width * height * image.numcomps > Jpeg2000MaxSamples)
        return "picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& component = image.comps[i];
        if (component.dx == 0 || component.dy == 0 || component.prec == 0 || component.prec > 31)
            return "unsupported component layout";
    }
    return {};
}

} // namespace

// Picks the codec from the first bytes, vets the SIZ marker by hand, then lets OpenJPEG read the
// header, vets the components, decodes, vets them again and converts each pixel to RGB row by row.
TDecodedImage DecodeJpeg2000(TBytes bytes, QSize minimumSize) {
    OPJ_CODEC_FORMAT kind = OPJ_CODEC_UNKNOWN;
    if (StartsWith(bytes, Jp2Signature))
        kind = OPJ_CODEC_JP2;
    else if (StartsWith(bytes, CodeStreamStart))
        kind = OPJ_CODEC_J2K;
    else
        return Failed("not a JPEG 2000 file");

    // Runs before OpenJPEG sees the file, so a header that would make it allocate per tile or
    // component beyond what the file is worth is refused first.
    if (std::string error = CheckCodeStream(bytes, kind == OPJ_CODEC_JP2); !error.empty())
        return Failed(std::move(error));

    // Declared before codec and stream, so it is destroyed after them; the handlers and stream
    // callbacks point at it.
    TJpeg2000Source source{bytes};
    std::unique_ptr<opj_codec_t, TDestroyCodec> codec(opj_create_decompress(kind));
    std::unique_ptr<opj_stream_t, TDestroyStream> stream(
        opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!codec || !stream)
        return Failed("not enough memory");
    opj_set_error_handler(codec.get(), NoteError, &source);
    opj_set_warning_handler(codec.get(), IgnoreMessage, &source);
    opj_set_info_handler(codec.get(), IgnoreMessage, &source);
    opj_stream_set_read_function(stream.get(), ReadFromBytes);
    opj_stream_set_skip_function(stream.get(), SkipInBytes);
    opj_stream_set_seek_function(stream.get(), SeekInBytes);
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    // Gives OpenJPEG the total length of the data behind the callbacks.
    opj_stream_set_user_data_length(stream.get(), bytes.size());

    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters))
        return Failed("cannot set up the JPEG 2000 decoder");
    // opj_read_header allocates header; image takes ownership before the result is checked, so it
    // is freed on either path.
    opj_image_t* header = nullptr;
    const bool headerRead = opj_read_header(stream.get(), codec.get(), &header);
    std::unique_ptr<opj_image_t, TDestroyImage> image(header);
    if (!headerRead || !image)
        return Failed(source.Error[0] != '\0' ? source.Error : "not a JPEG 2000 file");
    if (std::string error = CheckComponents(*image, bytes.size()); !error.empty())
        return Failed(std::move(error));
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return Failed(source.Error[0] != '\0' ? source.Error : "cannot decode the picture");
    // The decoder may have changed the components (a palette applied).
    if (std::string error = CheckComponents(*image, bytes.size()); !error.empty())
        return Failed(std::move(error));
    // Each component needs data and a non-empty grid, which TComponentReader's clamping relies on.
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i)
        if (image->comps[i].data == nullptr || image->comps[i].w == 0 || image->comps[i].h == 0)
            return Failed("picture data missing");

    const int width = static_cast<int>(image->x1 - image->x0);
    const int height = static_cast<int>(image->y1 - image->y0);
    // One or two components are grey with optional alpha, and three or four are colour with
    // optional alpha. alphaIndex is where alpha sits: 1 for grey, 3 for colour.
    const bool colour = image->numcomps >= 3;
    const OPJ_UINT32 alphaIndex = colour ? 3 : 1;
    const bool alpha = image->numcomps > alphaIndex;
    const bool ycc = IsYcc(*image);
    std::vector<TComponentReader> readers;
    for (OPJ_UINT32 i = 0; i < image->numcomps; ++i)
        readers.emplace_back(*image, image->comps[i], width);

    // Rows go to the sink one at a time in order, and each is finished with Done before the next.
    TRowSink sink(width, height, ReductionFactor(width, height, minimumSize));
    if (!sink.Ok())
        return Failed("not enough memory");
    for (int y = 0; y < height; ++y) {
        // Four slots are enough because CheckComponents allows at most four components.
        const OPJ_INT32* rows[4] = {};
        for (std::size_t i = 0; i < readers.size(); ++i)
            rows[i] = readers[i].Row(y);
        unsigned char* out = sink.Row(y);
        for (int x = 0; x < width; ++x, out += 3) {
            unsigned char rgb[3];
            if (!colour) {
                rgb[0] = rgb[1] = rgb[2] = readers[0].At(rows[0], x);
            } else if (ycc) {
                // Chroma is centred on 128 before the conversion. For example, luma 100 with cb
                // and cr at 128 gives grey 100, and cr 228 adds 140.2 to red, which gives 240.
                const double luma = readers[0].At(rows[0], x);
                const double cb = readers[1].At(rows[1], x) - 128.0;
                const double cr = readers[2].At(rows[2], x) - 128.0;
                rgb[0] = ToByte(luma + 1.402 * cr);
                rgb[1] = ToByte(luma - 0.344136 * cb - 0.714136 * cr);
                rgb[2] = ToByte(luma + 1.772 * cb);
            } else {
                for (int c = 0; c < 3; ++c)
                    rgb[c] = readers[static_cast<std::size_t>(c)].At(rows[c], x);
            }
            // Without an alpha component, 255 is passed as the alpha.
            const unsigned a = alpha ? readers[alphaIndex].At(rows[alphaIndex], x) : 255;
            for (int c = 0; c < 3; ++c)
                out[c] = OverWhite(rgb[c], a);
        }
        sink.Done(y);
    }
    TDecodedImage result;
    result.Image = sink.Take();
    return result;
}

// Reads only the SIZ marker and decodes nothing. The probe stays empty if the marker cannot be
// read or a side exceeds MaxImageSide.
TImageProbe ProbeJpeg2000(TBytes bytes, QSize minimumSize) {
    TImageProbe probe;
    const TBytes stream = StartsWith(bytes, Jp2Signature) ? CodeStreamOf(bytes) : bytes;
    TSizMarker siz;
    if (!ReadSiz(stream, siz).empty() || siz.Width() > MaxImageSide || siz.Height() > MaxImageSide)
        return probe;
    probe.Size = QSize(static_cast<int>(siz.Width()), static_cast<int>(siz.Height()));
    // Uses the same ReductionFactor as DecodeJpeg2000, so the size matches what the decode would
    // give.
    probe.DecodedSize =
        ReducedSize(siz.Width(), siz.Height(), ReductionFactor(siz.Width(), siz.Height(), minimumSize));
    // OpenJPEG holds every sample as 32 bits, and works a tile at a time beside them.
    probe.WorkingBytes = std::int64_t{probe.Size.width()} * probe.Size.height() * siz.Components * 4 * 2 +
                         RgbBytes(probe.DecodedSize);
    return probe;
}

} // namespace platform::decode
