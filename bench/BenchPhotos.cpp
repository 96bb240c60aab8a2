/*
 * Makes photo-like JPEG test pictures in a cache folder and times decoding and re-encoding them.
 * TPhotoPainter derives each picture's look from its index, EncodePhoto streams the painted rows
 * one at a time into libjpeg, and WritePhoto gives the file its final name by renaming.
 * EnsurePhotos and MakeMissingFiles create only the absent files, on a thread pool. The timing
 * side reads each file, decodes it with DecodeJpeg, may encode it again in memory with EncodeJpeg,
 * and spreads the files over threads. Every libjpeg call shares one error path: JpegErrorExit
 * records the message and longjmps back to the setjmp in the calling function, which destroys the
 * codec object and returns that message.
 */
#include "bench/BenchPhotos.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include <jpeglib.h>

namespace bench {

namespace {

// Bump when the pictures change, so cached files of the old kind are not used.
constexpr const char* kPhotoVersion = "v1";

// Carries libjpeg's error manager together with the jump target and the message buffer. mgr must
// stay the first member, because JpegErrorExit casts the err pointer back to the whole struct.
struct TJpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// libjpeg's error_exit must not return. This one formats the message into the buffer and jumps to
// the caller's setjmp, where the function returns the message as a string.
void JpegErrorExit(j_common_ptr info) {
    auto* error = reinterpret_cast<TJpegError*>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->jump, 1);
}

// xorshift32: fast, deterministic, good enough for grain.
uint32_t NextRandom(uint32_t& state) {
    // The three xorshift steps; a zero state would stay zero forever, which is why every seed
    // below is ORed with 1.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

uint8_t ClampByte(int value) {
    // Saturates instead of wrapping: -5 becomes 0 and 300 becomes 255.
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

struct TBlob {
    float cx, cy, radius; // pixels
    int r, g, b;
};

// One row of a picture: a sky-to-ground gradient with soft waves, hard-edged
// blobs, a textured band and per-pixel grain. The grain and the texture are
// what make the file several megabytes at quality 90, as a real photo is.
class TPhotoPainter {
public:
    // All parameters come only from the index, so the same index always paints the same picture.
    // The top colours fall in 60..219 and the bottom colours in 20..159.
    explicit TPhotoPainter(uint32_t index) : seed_(index * 2654435761u + 12345u) {
        uint32_t state = seed_ | 1u;
        for (int i = 0; i < 3; ++i)
            top_[i] = 60 + NextRandom(state) % 160, bottom_[i] = 20 + NextRandom(state) % 140;
        for (TBlob& blob : blobs_) {
            blob.cx = static_cast<float>(NextRandom(state) % kPhotoWidth);
            blob.cy = static_cast<float>(NextRandom(state) % kPhotoHeight);
            blob.radius = static_cast<float>(80 + NextRandom(state) % 600);
            blob.r = static_cast<int>(NextRandom(state) % 256);
            blob.g = static_cast<int>(NextRandom(state) % 256);
            blob.b = static_cast<int>(NextRandom(state) % 256);
        }
        // The horizon lies in [H/3, 2H/3); for a height of 3000 that is rows 1000..1999.
        horizon_ = kPhotoHeight / 3 + static_cast<int>(NextRandom(state) % (kPhotoHeight / 3));
        // Wave frequency from 0.002 to 0.002 + 99 * 0.00005 = 0.00695 radians per pixel.
        waveX_ = 0.002f + static_cast<float>(NextRandom(state) % 100) * 0.00005f;
        // The column terms depend only on x, so they are computed once here and PaintRow does no
        // sin per pixel.
        columnWave_.resize(kPhotoWidth);
        columnTexture_.resize(kPhotoWidth);
        for (int x = 0; x < kPhotoWidth; ++x) {
            columnWave_[x] = 24.0f * std::sin(static_cast<float>(x) * waveX_);
            columnTexture_[x] = std::sin(static_cast<float>(x) * 0.21f);
        }
    }

    // Fills row with kPhotoWidth RGB triples for line y. Each row seeds its own generator from
    // seed_ and y, so rows come out the same in any order.
    void PaintRow(int y, uint8_t* row) const {
        const float t = static_cast<float>(y) / kPhotoHeight;
        const bool ground = y > horizon_;
        const float rowTexture = std::sin(static_cast<float>(y) * 0.17f);
        int base[3];
        for (int i = 0; i < 3; ++i)
            base[i] = static_cast<int>(top_[i] + (bottom_[i] - top_[i]) * t) - (ground ? 30 : 0);
        uint32_t state = (seed_ ^ (static_cast<uint32_t>(y) * 0x9E3779B9u)) | 1u;
        for (int x = 0; x < kPhotoWidth; ++x) {
            const uint32_t grain = NextRandom(state);
            // The grain adds (grain & 63) + ((grain >> 24) & 15) - 39, which ranges over -39..39.
            // The wave adds up to plus or minus 24, and the texture adds up to plus or minus 28 on
            // the ground or 10 in the sky.
            const int luma = static_cast<int>(columnWave_[x]) + static_cast<int>(grain & 63) +
                             static_cast<int>((grain >> 24) & 15) - 39 +
                             static_cast<int>((ground ? 28.0f : 10.0f) * columnTexture_[x] * rowTexture);
            uint8_t* pixel = row + 3 * x;
            // Red and blue take their own extra grain of -7..8 from other bits, so the channels do
            // not move together.
            pixel[0] = ClampByte(base[0] + luma + static_cast<int>((grain >> 8) & 15) - 7);
            pixel[1] = ClampByte(base[1] + luma);
            pixel[2] = ClampByte(base[2] + luma + static_cast<int>((grain >> 16) & 15) - 7);
        }
        for (const TBlob& blob : blobs_) {
            const float dy = static_cast<float>(y) - blob.cy;
            // Rows outside the circle are skipped. Inside it, the chord half-width follows from
            // the circle: radius 100 and dy 60 give half 80, so the span is cx-80 to cx+80,
            // clipped to the row.
            if (std::fabs(dy) >= blob.radius)
                continue;
            const float half = std::sqrt(blob.radius * blob.radius - dy * dy);
            const int x0 = std::max(0, static_cast<int>(blob.cx - half));
            const int x1 = std::min(kPhotoWidth, static_cast<int>(blob.cx + half));
            for (int x = x0; x < x1; ++x) {
                uint8_t* pixel = row + 3 * x;
                // keep the grain under the blob's colour
                pixel[0] = ClampByte(blob.r + (pixel[0] & 15) - 8);
                pixel[1] = ClampByte(blob.g + (pixel[1] & 15) - 8);
                pixel[2] = ClampByte(blob.b + (pixel[2] & 15) - 8);
            }
        }
    }

private:
    uint32_t seed_;
    int top_[3] = {}, bottom_[3] = {};
    TBlob blobs_[12] = {};
    int horizon_ = 0;
    float waveX_ = 0;
    std::vector<float> columnWave_, columnTexture_;
};

// Returns an empty string on success, else libjpeg's message.
std::string EncodePhoto(FILE* file, const TPhotoPainter& painter, std::vector<uint8_t>& row) {
    // Initialized before setjmp so the error branch can always destroy it.
    jpeg_compress_struct info{};
    TJpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegErrorExit;
    // Returns here, with a nonzero value, from JpegErrorExit on any libjpeg failure after this
    // point.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return error.message;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = kPhotoWidth;
    info.image_height = kPhotoHeight;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kPhotoQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // The single row buffer is repainted for each scanline, so the whole picture is never in
    // memory at once; row must hold kPhotoWidth * 3 bytes.
    while (info.next_scanline < info.image_height) {
        painter.PaintRow(static_cast<int>(info.next_scanline), row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return {};
}

// Returns an empty string on success, else libjpeg's message. The picture is
// decoded at scaleEighths / 8 of its size; width and height say what came out.
std::string DecodeJpeg(const std::vector<unsigned char>& bytes, std::vector<uint8_t>& pixels,
                       int scaleEighths = 8, int* width = nullptr, int* height = nullptr) {
    jpeg_decompress_struct info{};
    TJpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegErrorExit;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return error.message;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    // Scale numerator over 8: 4 on a 4000 x 3000 picture gives 2000 x 1500. The output sizes are
    // valid only after jpeg_start_decompress.
    info.scale_num = static_cast<unsigned>(scaleEighths);
    info.scale_denom = 8;
    jpeg_start_decompress(&info);
    if (width)
        *width = static_cast<int>(info.output_width);
    if (height)
        *height = static_cast<int>(info.output_height);
    // out_color_space is RGB, so output_components is 3 and each scanline is decoded straight into
    // its place in pixels.
    const size_t stride = static_cast<size_t>(info.output_width) * info.output_components;
    pixels.resize(stride * info.output_height);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {pixels.data() + stride * info.output_scanline};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return {};
}

std::string PhotoPath(const std::string& cacheDir, int index) {
    char name[64];
    // Index 7, for example, gives "photo-v1-4000x3000-q90-0007.jpg", so a change to the version,
    // size or quality yields new names.
    std::snprintf(name, sizeof name, "photo-%s-%dx%d-q%d-%04d.jpg", kPhotoVersion, kPhotoWidth, kPhotoHeight,
                  kPhotoQuality, index);
    return (std::filesystem::path(cacheDir) / name).string();
}

} // namespace

std::string DefaultCacheDir() {
    // An empty variable counts as unset and falls through to the next choice.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg)
        return (std::filesystem::path(xdg) / "tessaly-bench").string();
    if (const char* home = std::getenv("HOME"); home && *home)
        return (std::filesystem::path(home) / ".cache" / "tessaly-bench").string();
    return "build/bench-cache";
}

void WritePhoto(const std::string& path, uint32_t index) {
    // The encoder writes under the .part name; only a complete, closed file is renamed to path, so
    // an existing path always holds a whole picture.
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + temporary);
    const TPhotoPainter painter(index);
    std::vector<uint8_t> row(static_cast<size_t>(kPhotoWidth) * 3);
    const std::string failure = EncodePhoto(file, painter, row);
    // The file is closed even when encoding failed; a failed close also discards the file, because
    // buffered bytes may be lost.
    const bool closed = std::fclose(file) == 0;
    if (!failure.empty() || !closed) {
        std::filesystem::remove(temporary);
        throw std::runtime_error("cannot write " + path + (failure.empty() ? "" : ": " + failure));
    }
    std::filesystem::rename(temporary, path);
}

void MakeMissingFiles(const std::vector<std::string>& paths,
                      const std::function<void(const std::string&, int)>& write, const char* what) {
    std::vector<int> missing;
    // Only the absent paths are queued; their positions in paths are the indices passed to write.
    for (size_t i = 0; i < paths.size(); ++i)
        if (!std::filesystem::exists(paths[i]))
            missing.push_back(static_cast<int>(i));
    if (missing.empty())
        return;

    std::fprintf(stderr, "making %zu %s ...\n", missing.size(), what);
    std::atomic<size_t> next{0};
    std::atomic<bool> failed{false};
    std::string firstFailure;
    std::atomic_flag failureTaken = ATOMIC_FLAG_INIT;
    auto work = [&] {
        // Each thread claims the next queued position from the shared counter. After any failure
        // no new work is claimed, though writes already under way finish.
        for (size_t k = next++; k < missing.size() && !failed; k = next++) {
            try {
                write(paths[static_cast<size_t>(missing[k])], missing[k]);
            } catch (const std::exception& e) {
                // Only the first thread to fail stores its message; the flag keeps the string from
                // being written twice.
                if (!failureTaken.test_and_set())
                    firstFailure = e.what();
                failed = true;
            }
        }
    };
    // hardware_concurrency may report 0, so at least one thread runs; threads left without work
    // exit at once.
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i)
        pool.emplace_back(work);
    for (std::thread& thread : pool)
        thread.join();
    if (failed)
        throw std::runtime_error(firstFailure);
}

std::vector<std::string> EnsurePhotos(const std::string& cacheDir, int count) {
    std::filesystem::create_directories(cacheDir);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(PhotoPath(cacheDir, i));
    MakeMissingFiles(
        paths, [](const std::string& path, int index) { WritePhoto(path, static_cast<uint32_t>(index)); },
        "photos");
    return paths;
}

long PeakResidentKiB() {
    // VmHWM is the process's peak resident size in kB. strtol skips the spaces after the label; a
    // missing file or line yields 0.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

namespace {

// Encodes RGB pixels as JPEG into memory; an empty string on success, else libjpeg's message.
std::string EncodeJpeg(const std::vector<uint8_t>& pixels, int width, int height, int quality) {
    jpeg_compress_struct info{};
    TJpegError error{};
    info.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegErrorExit;
    unsigned char* data = nullptr;
    unsigned long size = 0;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        std::free(data);
        return error.message;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates the output buffer and grows it as needed; it is freed on both paths, since
    // only the encoding time matters.
    jpeg_mem_dest(&info, &data, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    const size_t stride = static_cast<size_t>(width) * 3;
    while (info.next_scanline < info.image_height) {
        // libjpeg takes non-const row pointers, so the const input is cast for the call.
        JSAMPROW rows[1] = {const_cast<uint8_t*>(pixels.data()) + stride * info.next_scanline};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::free(data);
    return {};
}

void DecodeFile(const std::string& path, std::vector<uint8_t>& pixels, int scaleEighths = 8,
                int quality = 0) {
    // Opened at the end, so tellg gives the file size and the buffer can be sized before reading;
    // an unopenable or empty file is reported as unreadable.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    std::vector<unsigned char> bytes(in ? static_cast<size_t>(in.tellg()) : 0);
    in.seekg(0);
    if (!in || bytes.empty() ||
        !in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        throw std::runtime_error("cannot read " + path);
    int width = 0, height = 0;
    const std::string failure = DecodeJpeg(bytes, pixels, scaleEighths, &width, &height);
    if (!failure.empty())
        throw std::runtime_error("cannot decode " + path + ": " + failure);
    // Zero or negative quality means decode only, which is how DecodeFloorSeconds uses it.
    if (quality <= 0)
        return;
    const std::string encoding = EncodeJpeg(pixels, width, height, quality);
    if (!encoding.empty())
        throw std::runtime_error("cannot encode " + path + ": " + encoding);
}

} // namespace

double DecodeFloorSeconds(const std::vector<std::string>& files, int threads) {
    // Scale 8/8 is full size, and quality 0 skips the re-encode.
    return DecodeEncodeFloorSeconds(files, threads, 8, 0);
}

double DecodeEncodeFloorSeconds(const std::vector<std::string>& files, int threads, int scaleEighths,
                                int quality) {
    threads = std::max(1, threads);
    std::vector<std::string> failures(static_cast<size_t>(threads));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            std::vector<uint8_t> pixels;
            try {
                for (size_t i = static_cast<size_t>(t); i < files.size(); i += static_cast<size_t>(threads))
                    DecodeFile(files[i], pixels, scaleEighths, quality);
            } catch (const std::exception& e) {
                // Each thread writes only its own slot, so no locking is needed; after the joins,
                // the failure of the lowest-numbered thread is the one thrown.
                failures[static_cast<size_t>(t)] = e.what();
            }
        });
    for (std::thread& thread : pool)
        thread.join();
    // The time covers starting and joining the threads as well as the work, so a failed run is
    // still timed before it throws.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (const std::string& failure : failures)
        if (!failure.empty())
            throw std::runtime_error(failure);
    return seconds;
}

} // namespace bench
