// metafile_pages: how much memory and time a page list file holding one large
// metafile takes to load and to draw once on the screen, beside the target
// (under 100 MB more than before the load, under a second).
//
//   metafile_pages [--draws N]
//
// Fixtures, made here in a temporary folder: 99,999 short two-point paths (a
// file of about 4 MB, as many commands as a drawing may hold), 50,000 dashed
// ones, both again with lines across the whole drawing (the most pixels to
// draw), and as many image pixels as a drawing may hold. Each is measured in a child
// process of its own, so that one fixture's peak does not hide the next one's:
// it loads the file, draws its page N times (1 by default) with its longer side
// under 800 pixels, and prints the heap in use (mallinfo2) and the resident
// memory after the load and after the draws, the peak resident memory, and the
// seconds each step took.
#include "platform/core/Streams.h"
#include "printengine/PzPageList.h"
#include "tests/printengine/MemoryFigures.h"
#include "tests/printengine/MetafileFixtures.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

using namespace testsupport;
using Clock = std::chrono::steady_clock;
constexpr double kMiB = 1024.0 * 1024.0;

int Measure(const std::string& file, int draws) {
    printengine::TPzPageList list;
    malloc_trim(0);
    const double heap0 = HeapInUse(), rss0 = StatusBytes("VmRSS:");
    ResetPeakResident();

    auto start = Clock::now();
    {
        platform::TFileStream stream(file, platform::TFileMode::fmOpenRead);
        if (!list.LoadFromStream(stream)) {
            std::printf("  the file did not load\n");
            return 1;
        }
    }
    const double loadSeconds = SecondsSince(start);
    const double heap1 = HeapInUse(), rss1 = StatusBytes("VmRSS:");

    printengine::TPzPage& page = *list.GetPage(1);
    const int ppi = testsupport::ScreenPpi(page.PageSize());
    QImage image(platform::Round32(page.PageSize().Width * ppi),
                 platform::Round32(page.PageSize().Height * ppi), QImage::Format_RGB32);
    double drawSeconds = 0;
    for (int i = 0; i < draws; ++i) {
        image.fill(Qt::white);
        start = Clock::now();
        QPainter painter(&image);
        platform::TCanvas canvas(&painter, ppi, ppi, platform::TCanvasKind::Screen);
        page.DrawToCanvas(canvas, ppi, ppi, false);
        painter.end();
        drawSeconds += SecondsSince(start);
    }
    const double heap2 = HeapInUse(), rss2 = StatusBytes("VmRSS:"), peak = StatusBytes("VmHWM:");

    std::printf("  load: %6.3f s, heap +%7.1f MiB, resident +%7.1f MiB\n", loadSeconds,
                (heap1 - heap0) / kMiB, (rss1 - rss0) / kMiB);
    std::printf("  draw (%d x %d px, %d time%s): %6.3f s, heap +%7.1f MiB, resident +%7.1f MiB (after the "
                "load +%.1f)\n",
                image.width(), image.height(), draws, draws == 1 ? "" : "s", drawSeconds,
                (heap2 - heap0) / kMiB, (rss2 - rss0) / kMiB, (rss2 - rss1) / kMiB);
    std::printf("  peak resident: +%7.1f MiB over the empty list (target under %.1f MiB)\n",
                (peak - rss0) / kMiB, 100e6 / kMiB);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int draws = 1;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--draws") == 0)
            draws = std::max(1, std::atoi(argv[i + 1]));
    QGuiApplication app(argc, argv);

    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("metafile_pages." + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const struct {
        const char* name;
        QByteArray drawing;
    } fixtures[] = {
        {"99,999 two-point paths", testsupport::TwoPointPaths(99999, Qt::SolidLine)},
        {"50,000 dashed two-point paths", testsupport::TwoPointPaths(50000, Qt::DashLine)},
        {"99,999 two-point paths across the whole drawing",
         testsupport::TwoPointPaths(99999, Qt::SolidLine, 1000)},
        {"50,000 dashed two-point paths across the whole drawing",
         testsupport::TwoPointPaths(50000, Qt::DashLine, 1000)},
        {"8 Mi image pixels", testsupport::LargestImages()},
    };
    int failures = 0, index = 0;
    for (const auto& fixture : fixtures) {
        const std::string file = (folder / (std::to_string(++index) + ".pzl")).string();
        const std::string bytes = testsupport::PageListFileWithMetafile(fixture.drawing);
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        std::printf("%s (a file of %.1f MiB):\n", fixture.name, double(bytes.size()) / kMiB);
        if (!testsupport::InChildProcess([&] { return Measure(file, draws); }))
            ++failures;
    }
    std::filesystem::remove_all(folder);
    return failures == 0 ? 0 : 1;
}
