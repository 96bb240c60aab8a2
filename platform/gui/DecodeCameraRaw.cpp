// Camera raw files through LibRaw, developed to 8-bit sRGB with the camera's
// white balance. One LibRaw object per call; its messages are silenced.

#include "platform/gui/DecodeFormats.h"

#include <cstring>
#include <memory>

#include <libraw/libraw.h>

namespace platform::decode {

namespace {

// Raw data packs a pixel into a byte or more; well beyond that a file is lying.
constexpr std::int64_t RawDensestPixelsPerByte = 64;
// Development keeps four 16-bit channels per pixel: 160 million pixels is 1.3 GB.
constexpr std::int64_t RawMaxPixels = 160'000'000;
// Passed to LibRaw as its limit on raw data memory.
constexpr unsigned RawMaxMemoryMegabytes = 1024;

// No-op handlers keep LibRaw from printing messages; failures still come back as return codes.
void IgnoreDataError(void*, const char*, const int) {}
void IgnoreMemoryError(void*, const char*, const char*) {}

// Frees the developed picture through dcraw_clear_mem, the release that pairs with
// dcraw_make_mem_image.
struct TFreeProcessed {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

// Falls back to a fixed text when strerror gives null.
std::string RawError(int code) {
    const char* text = LibRaw::strerror(code);
    return text != nullptr ? text : "camera raw decoder error";
}

// Checks both the sensor size and the output size, right after open_buffer and before unpack
// allocates for the raw data.
std::string CheckRawSize(const libraw_image_sizes_t& sizes, std::size_t fileBytes) {
    for (const auto& [width, height] :
         {std::pair{sizes.raw_width, sizes.raw_height}, std::pair{sizes.width, sizes.height}}) {
        if (std::string error = CheckPictureSize(width, height, fileBytes, RawDensestPixelsPerByte);
            !error.empty())
            return error;
        if (std::int64_t{width} * height > RawMaxPixels)
            return "picture too large (" + std::to_string(width) + " x " + std::to_string(height) + ")";
    }
    return {};
}

} // namespace

TDecodedImage DecodeCameraRaw(TBytes bytes) {
    // The LibRaw object is freed on every return path.
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    raw->set_dataerror_handler(IgnoreDataError, nullptr);
    raw->set_memerror_handler(IgnoreMemoryError, nullptr);
    libraw_output_params_t& parameters = raw->imgdata.params;
    parameters.output_bps = 8;
    parameters.output_color = 1; // sRGB
    parameters.use_camera_wb = 1;
    parameters.max_raw_memory_mb = RawMaxMemoryMegabytes;

    // LibRaw only reads the buffer.
    int code = raw->open_buffer(const_cast<unsigned char*>(bytes.data()), bytes.size());
    if (code != LIBRAW_SUCCESS)
        return Failed(RawError(code));
    if (std::string error = CheckRawSize(raw->imgdata.sizes, bytes.size()); !error.empty())
        return Failed(std::move(error));
    // Unpacking comes before processing; code keeps the result of whichever step failed.
    if ((code = raw->unpack()) != LIBRAW_SUCCESS || (code = raw->dcraw_process()) != LIBRAW_SUCCESS)
        return Failed(RawError(code));
    // Reset so that only the value dcraw_make_mem_image writes decides success.
    code = LIBRAW_SUCCESS;
    std::unique_ptr<libraw_processed_image_t, TFreeProcessed> developed(raw->dcraw_make_mem_image(&code));
    if (!developed || code != LIBRAW_SUCCESS)
        return Failed(RawError(code));
    const libraw_processed_image_t& picture = *developed;
    // Only 8-bit bitmaps with three channels or one are copied below.
    if (picture.type != LIBRAW_IMAGE_BITMAP || picture.bits != 8 ||
        (picture.colors != 3 && picture.colors != 1))
        return Failed("unsupported camera raw layout");
    // Checked again because the developed picture's size can differ from the sizes checked before
    // unpacking.
    if (std::string error =
            CheckPictureSize(picture.width, picture.height, bytes.size(), RawDensestPixelsPerByte);
        !error.empty())
        return Failed(std::move(error));
    // Rows are packed without padding, so data_size must cover height full rows.
    const std::size_t rowBytes = std::size_t{picture.width} * picture.colors;
    if (picture.data_size < rowBytes * picture.height)
        return Failed("picture data missing");

    TDecodedImage result;
    result.Image = NewRgbImage(picture.width, picture.height, TFill::None);
    if (result.Image.isNull())
        return Failed("not enough memory");
    for (int y = 0; y < picture.height; ++y) {
        const unsigned char* in = picture.data + static_cast<std::size_t>(y) * rowBytes;
        unsigned char* out = result.Image.scanLine(y);
        // Three channels match the RGB888 row byte for byte; one grey channel is copied to R, G
        // and B.
        if (picture.colors == 3) {
            std::memcpy(out, in, rowBytes);
        } else {
            for (int x = 0; x < picture.width; ++x, out += 3)
                out[0] = out[1] = out[2] = in[x];
        }
    }
    return result;
}

} // namespace platform::decode
