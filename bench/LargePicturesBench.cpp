// large_pictures: prints cards from 16000 x 16000 PNG files as one job to
// "Print to PDF" through the application's print road, and reports the job's
// wall time, its peak resident memory and the most the card pictures held of
// their memory budget, beside the target (peak under 1.5 GB).
//
//   large_pictures [--cards N] [--files N] [--cache DIR] [--keep]
//
// The pictures are made once (row by row, a few seconds each) and kept in the
// cache folder; the cards use them in turn. The job runs in a child process, so
// making the pictures does not count towards its peak. --keep leaves the PDF in
// its temporary folder (named in large_pictures.log in the cache folder).
#include "app/CardPictures.h"
#include "bench/BenchPhotos.h"
#include "bench/PrintRoad.h"

#include <QApplication>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kSide = 16000;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kTargetBytes = 1.5e9; // 1.5 GB

std::string PicturePath(const std::string& cacheDir, int index) {
    return (std::filesystem::path(cacheDir) /
            ("large-v1-" + std::to_string(kSide) + "-" + std::to_string(index) + ".png"))
        .string();
}

// A smooth picture with a little grain: deflate packs it to about 140 MiB,
// as large scans are.
void WritePicture(const std::string& path, int index) {
    const std::string temporary = path + ".part";
    FILE* file = std::fopen(temporary.c_str(), "wb");
    if (!file)
        throw std::runtime_error("cannot write " + temporary);
    std::vector<png_byte> row(static_cast<std::size_t>(kSide) * 3);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        std::filesystem::remove(temporary);
        throw std::runtime_error("cannot write " + path);
    }
    png_init_io(png, file);
    png_set_compression_level(png, 3);
    png_set_IHDR(png, info, kSide, kSide, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::uint32_t state = 2463534242u + static_cast<std::uint32_t>(index) * 7919u;
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = static_cast<int>(state & 3);
            // Four quadrants of the index's colours, shaded across: which way a card
            // turned and cut shows in the PDF.
            const bool right = x >= kSide / 2, bottom = y >= kSide / 2;
            const int shade = (x + y) / 160;
            row[3 * x] = static_cast<png_byte>(((right ? 200 : 40) + index * 13 + shade + grain) & 255);
            row[3 * x + 1] = static_cast<png_byte>(((bottom ? 180 : 60) + shade / 2 + grain) & 255);
            row[3 * x + 2] = static_cast<png_byte>(((right != bottom ? 220 : 30) + index * 29 + grain) & 255);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    if (std::fclose(file) != 0)
        throw std::runtime_error("cannot write " + path);
    std::filesystem::rename(temporary, path);
}

std::vector<std::string> EnsurePictures(const std::string& cacheDir, int count) {
    std::filesystem::create_directories(cacheDir);
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(PicturePath(cacheDir, i));
    bench::MakeMissingFiles(paths, WritePicture, "16000 x 16000 pictures");
    return paths;
}

struct TFigures {
    double seconds = 0;
    long peakKiB = 0;
    long long budgetPeak = 0;
    long long budgetLimit = 0;
    long long pdfBytes = 0;
};

// The child: the job, its figures written to fd.
int RunJob(int argc, char** argv, const std::vector<std::string>& cards, bool keep, int fd) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-large-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return 1;
    const std::optional<double> seconds = bench::RunPrintJob(cards, pattern);
    TFigures figures;
    if (seconds) {
        figures.seconds = *seconds;
        figures.peakKiB = bench::PeakResidentKiB();
        figures.budgetPeak = app::CardPictureBudget().Peak();
        figures.budgetLimit = app::CardPictureBudget().Limit();
        for (const auto& entry : std::filesystem::directory_iterator(pattern))
            figures.pdfBytes += static_cast<long long>(entry.file_size());
    }
    if (keep) {
        std::fprintf(stderr, "kept %s\n", pattern.c_str());
        std::fflush(stderr); // the child leaves by _exit
    } else
        std::filesystem::remove_all(pattern);
    if (!seconds)
        return 2;
    return write(fd, &figures, sizeof figures) == sizeof figures ? 0 : 3;
}

} // namespace

int main(int argc, char** argv) {
    int cardCount = 64;
    int fileCount = 8;
    std::string cacheDir = bench::DefaultCacheDir();
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--cards" && i + 1 < argc)
            cardCount = std::atoi(argv[++i]);
        else if (arg == "--files" && i + 1 < argc)
            fileCount = std::atoi(argv[++i]);
        else if (arg == "--cache" && i + 1 < argc)
            cacheDir = argv[++i];
        else if (arg == "--keep")
            keep = true;
        else {
            std::fprintf(stderr, "usage: large_pictures [--cards N] [--files N] [--cache DIR] [--keep]\n");
            return 1;
        }
    }
    if (cardCount <= 0 || fileCount <= 0)
        return 1;
    try {
        const std::vector<std::string> files = EnsurePictures(cacheDir, fileCount);
        std::vector<std::string> cards;
        for (int i = 0; i < cardCount; ++i)
            cards.push_back(files[static_cast<std::size_t>(i % fileCount)]);
        long long fileBytes = 0;
        for (const std::string& file : files)
            fileBytes += static_cast<long long>(std::filesystem::file_size(file));
        std::printf("pictures    %d PNG files of %d x %d, %.1f MiB each on average, in %s\n", fileCount,
                    kSide, kSide, fileBytes / kMiB / fileCount, cacheDir.c_str());

        int pipeFds[2];
        if (pipe(pipeFds) != 0)
            throw std::runtime_error("no pipe");
        std::fflush(stdout); // not twice, from the child as well
        const pid_t pid = fork();
        if (pid == 0) {
            close(pipeFds[0]);
            // The application's log would drown the figures.
            const std::string log = (std::filesystem::path(cacheDir) / "large_pictures.log").string();
            if (std::freopen(log.c_str(), "w", stdout) == nullptr ||
                std::freopen(log.c_str(), "a", stderr) == nullptr)
                _exit(4);
            _exit(RunJob(argc, argv, cards, keep, pipeFds[1]));
        }
        close(pipeFds[1]);
        TFigures figures;
        const bool read = ::read(pipeFds[0], &figures, sizeof figures) == sizeof figures;
        close(pipeFds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "the job gave no figures; its log is in %s\n", cacheDir.c_str());
            return 1;
        }
        const double peakBytes = figures.peakKiB * 1024.0;
        std::printf("%4d cards  wall time                %.2f s\n", cardCount, figures.seconds);
        std::printf("%4d cards  peak resident memory     %.1f MiB\n", cardCount, peakBytes / kMiB);
        std::printf("%4d cards  picture budget, most held %.1f MiB of %.1f MiB\n", cardCount,
                    figures.budgetPeak / kMiB, figures.budgetLimit / kMiB);
        std::printf("%4d cards  pdf size                 %.1f MiB\n", cardCount, figures.pdfBytes / kMiB);
        std::printf("target  peak resident memory (MiB) %10.1f  <  %.1f (1.5 GB) %s\n", peakBytes / kMiB,
                    kTargetBytes / kMiB, peakBytes < kTargetBytes ? "PASS" : "MISS");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "large_pictures: %s\n", e.what());
        return 1;
    }
    return 0;
}
