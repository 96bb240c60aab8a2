// icon_files: time and peak memory of reading hostile icon files, each in a
// child process of its own (target: refused in under a second and under
// 100 MB), beside a good icon.
//
//   icon_files
//
// Fixtures, made here in a temporary folder: icons whose entries all point at
// one black one-bit 16000 x 16000 PNG (256 and 65,535 entries), one interlaced
// entry of that size, 256 entries of a PNG of the largest side an icon has
// whose last row is missing (the most decoding a file can cause), and a good
// icon of several sizes. Each prints the file's size, what the reader made of
// it, the seconds the load took and the peak resident memory, over what the
// process held before and in all.
#include "platform/gui/Icon.h"
#include "tests/platform/unit/IconSamples.h"
#include "tests/printengine/MemoryFigures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <zlib.h>

namespace {

using namespace iconsamples;
constexpr double kMiB = 1024.0 * 1024.0;

// A PNG of width x height whose header claims one row more than its pixels hold.
std::string PngShortOfItsLastRow(std::uint32_t width, std::uint32_t height) {
    std::string png = BlackPng(width, height - 1);
    for (int i = 0; i < 4; ++i)
        png[20 + i] = static_cast<char>(height >> (24 - 8 * i) & 0xFF);
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png.data() + 12), 17);
    for (int i = 0; i < 4; ++i)
        png[29 + i] = static_cast<char>(crc >> (24 - 8 * i) & 0xFF);
    return png;
}

std::string GoodIcon() {
    std::vector<TIcoEntry> entries;
    for (int side : {16, 32, 48, 256}) {
        QImage image(side, side, QImage::Format_ARGB32);
        image.fill(qRgba(40, 90, 200, 255));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, side == 256 ? "PNG" : "ICO");
        entries.push_back({side & 0xFF, bytes.toStdString().substr(side == 256 ? 0 : 22)});
    }
    return IcoFile(entries);
}

int Measure(const std::string& file) {
    using namespace testsupport;
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    const double rss0 = StatusBytes("VmRSS:");
    ResetPeakResident();

    const auto start = std::chrono::steady_clock::now();
    platform::TIcon icon;
    std::string outcome;
    try {
        icon.LoadFromFile(file);
        outcome = "read, " + std::to_string(icon.GetWidth()) + " x " + std::to_string(icon.GetHeight());
    } catch (const platform::EInvalidGraphic& error) {
        outcome = std::string("refused: ") + error.what();
    }
    const double seconds = SecondsSince(start);
    const double peak = StatusBytes("VmHWM:");

    // The same bytes again, for what the reader did with them.
    const platform::TIconRead read = platform::ReadIconBytes(QByteArray::fromStdString(bytes));
    std::printf("  %s\n  entries looked at %d, decoded %d\n", outcome.c_str(), read.EntriesLooked,
                read.EntriesDecoded);
    std::printf("  %.3f s, peak resident +%.1f MiB (%.1f MiB in all)\n", seconds, (peak - rss0) / kMiB,
                peak / kMiB);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::string huge = BlackPng(16000, 16000);
    const struct {
        const char* name;
        std::string bytes;
    } fixtures[] = {
        {"256 entries of one 16000 x 16000 one-bit PNG", IcoOfOnePicture(huge, 256)},
        {"65,535 entries of that PNG", IcoOfOnePicture(huge, 65535)},
        {"one interlaced 16000 x 16000 one-bit PNG", IcoOfOnePicture(BlackPng(16000, 16000, true), 1)},
        {"256 entries of a 1024 x 1024 PNG short of its last row",
         IcoOfOnePicture(PngShortOfItsLastRow(platform::MaxIconSide, platform::MaxIconSide), 256)},
        {"a good icon: 16, 32 and 48 as DIBs, 256 as PNG", GoodIcon()},
    };

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("icon_files." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    int failures = 0, index = 0;
    for (const auto& fixture : fixtures) {
        const std::string file = (folder / (std::to_string(++index) + ".ico")).string();
        std::ofstream(file, std::ios::binary)
            .write(fixture.bytes.data(), std::streamsize(fixture.bytes.size()));
        std::printf("%s (a file of %.1f KiB):\n", fixture.name, double(fixture.bytes.size()) / 1024);
        if (!testsupport::InChildProcess([&] { return Measure(file); }))
            ++failures;
    }
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
