// print_job: prints N photo-like 4000 x 3000 JPEG files as one job to
// "Print to PDF" through the application's print road and reports wall time,
// peak resident memory and PDF size beside the decode floor (the time
// libjpeg-turbo alone needs to decode the same files at full size: on one
// thread, and on as many threads as the job's picture workers, each decoding
// its share), then the targets, held to the all-threads floor. Sizes are in
// MiB (2^20 bytes). The PDF is checked (page count, and one picture on each
// card, with poppler's pdfinfo and pdfimages) before it is deleted.
//
//   print_job [--photos N]... [--cache DIR] [--keep]
//
// --keep leaves each PDF in its temporary folder and says where.
// Each size runs in a child process of its own so the sizes do not share a peak.
#include "app/CardPictures.h"
#include "bench/BenchPhotos.h"
#include "bench/PrintRoad.h"

#include <QApplication>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kPreviewPhotos = 8; // one 2 x 4 page

struct TJobFigures {
    double wallSeconds = 0;
    long peakKB = 0; // VmHWM of the process that ran the job, KiB
    long long pdfBytes = 0;
    std::string pdfCheck; // "ok" or what is wrong with the PDF
    std::string keptIn;   // where the PDF was kept (--keep)
};

struct TSizeResult {
    int photos = 0;
    double decodeFloorSeconds = 0;     // one thread
    double allThreadsFloorSeconds = 0; // the job's number of threads
    std::optional<TJobFigures> job;    // empty when the job could not run
};

long long PdfBytesIn(const std::filesystem::path& dir) {
    long long total = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.is_regular_file() && entry.path().extension() == ".pdf")
            total += static_cast<long long>(entry.file_size());
    return total;
}

// What a shell command writes to standard output.
std::string CommandOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// Empty when the job's PDF holds one page per eight photos and one picture on
// each card (every photo is its own file, so no picture is shared); else what is wrong.
std::string CheckPdf(const std::filesystem::path& pdfDir, int photos) {
    std::vector<std::filesystem::path> pdfs;
    for (const auto& entry : std::filesystem::directory_iterator(pdfDir))
        if (entry.path().extension() == ".pdf")
            pdfs.push_back(entry.path());
    if (pdfs.size() != 1)
        return "expected one PDF, found " + std::to_string(pdfs.size());
    const std::string quoted = "'" + pdfs.front().string() + "'";
    const std::string info = CommandOutput("pdfinfo " + quoted + " 2>/dev/null");
    const size_t at = info.find("Pages:");
    if (at == std::string::npos)
        return "pdfinfo could not read the PDF (is poppler-utils installed?)";
    const int pages = std::atoi(info.c_str() + at + 6);
    const int expectedPages = (photos + kPreviewPhotos - 1) / kPreviewPhotos;
    if (pages != expectedPages)
        return std::to_string(pages) + " pages, expected " + std::to_string(expectedPages);
    // pdfimages -list: two header lines, then "page num type width height ..."
    std::vector<int> perPage(static_cast<size_t>(pages) + 1, 0);
    std::istringstream list(CommandOutput("pdfimages -list " + quoted + " 2>/dev/null"));
    std::string line;
    for (int skip = 0; skip < 2 && std::getline(list, line);)
        ++skip;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        int page = 0, number = 0;
        std::string type;
        if (fields >> page >> number >> type && type == "image" && page >= 1 && page <= pages)
            ++perPage[static_cast<size_t>(page)];
    }
    for (int page = 1; page <= pages; ++page) {
        const int expected = std::min(kPreviewPhotos, photos - (page - 1) * kPreviewPhotos);
        if (perPage[static_cast<size_t>(page)] != expected)
            return "page " + std::to_string(page) + " holds " +
                   std::to_string(perPage[static_cast<size_t>(page)]) + " pictures, expected " +
                   std::to_string(expected);
    }
    return {};
}

// The child's side: one job (or preview), its figures as one line on stdout.
int RunChild(const std::string& cacheDir, int photos, bool preview, bool keep) {
    const std::vector<std::string> files = bench::EnsurePhotos(cacheDir, photos);
    std::string pattern = (std::filesystem::temp_directory_path() / "tessaly-bench-pdf-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path pdfDir = pattern;
    setenv("TESSALY_PDF_DIR", pdfDir.c_str(), 1);

    const std::optional<double> wall =
        preview ? bench::RunPreview(files) : bench::RunPrintJob(files, pdfDir.string());
    const long long pdfBytes = wall ? PdfBytesIn(pdfDir) : 0;
    std::string check = wall && !preview ? CheckPdf(pdfDir, photos) : std::string();
    if (keep && !preview)
        std::fprintf(stderr, "kept %s\n", pdfDir.c_str());
    else
        std::filesystem::remove_all(pdfDir);
    if (!wall)
        return 2;
    // One line: the figures, then the PDF check ("ok" or what is wrong), then where the PDF is kept.
    if (check.empty())
        check = "ok";
    std::printf("JOB %.6f %ld %lld %s\t%s\n", *wall, bench::PeakResidentKiB(), pdfBytes, check.c_str(),
                keep && !preview ? pdfDir.c_str() : "");
    return 0;
}

// Runs this program again with --child and reads its figures.
std::optional<TJobFigures> RunJobInChild(const std::string& cacheDir, int photos, bool preview, bool keep) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::perror("pipe");
        return std::nullopt;
    }
    const std::string count = std::to_string(photos);
    const std::string logPath =
        (std::filesystem::path(cacheDir) / ((preview ? "preview-" : "print_job-") + count + ".log")).string();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        return std::nullopt;
    }
    if (pid == 0) {
        // The application's log would drown the figures: it goes to a file.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) {
            dup2(log, STDERR_FILENO);
            close(log);
        }
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl("/proc/self/exe", "print_job", preview ? "--child-preview" : "--child", count.c_str(),
              "--cache", cacheDir.c_str(), keep ? "--keep" : static_cast<char*>(nullptr),
              static_cast<char*>(nullptr));
        std::perror("exec");
        _exit(127);
    }
    close(pipeFds[1]);
    std::string output;
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the job of %d photos gave no figures; its log: %s\n", photos, logPath.c_str());
        return std::nullopt;
    }

    TJobFigures figures;
    const size_t at = output.rfind("JOB ");
    int consumed = 0;
    if (at == std::string::npos ||
        std::sscanf(output.c_str() + at, "JOB %lf %ld %lld %n", &figures.wallSeconds, &figures.peakKB,
                    &figures.pdfBytes, &consumed) != 3)
        return std::nullopt;
    std::string rest = output.substr(at + static_cast<size_t>(consumed));
    rest = rest.substr(0, rest.find('\n'));
    const size_t tab = rest.find('\t');
    figures.pdfCheck = rest.substr(0, tab);
    figures.keptIn = tab == std::string::npos ? "" : rest.substr(tab + 1);
    if (figures.peakKB == 0)
        figures.peakKB = usage.ru_maxrss; // no /proc: the kernel's figure, in kB as well
    return figures;
}

void PrintFigure(int photos, const char* name, const std::string& value) {
    std::printf("%4d photos  %-24s %s\n", photos, name, value.c_str());
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintTarget(const std::string& name, std::optional<double> value, const char* relation, double limit,
                 bool met) {
    if (!value)
        std::printf("target  %-38s %10s  %s %-8.2f SKIP\n", name.c_str(), "n/a", relation, limit);
    else
        std::printf("target  %-38s %10.3f  %s %-8.2f %s\n", name.c_str(), *value, relation, limit,
                    met ? "PASS" : "MISS");
}

// The targets: they assume the first size is 64 photos and the second 256.
// Speed is held to the floor on as many threads as the job uses.
void PrintTargets(const std::vector<TSizeResult>& results, const TSizeResult& preview) {
    const TSizeResult& small = results.front();
    const std::string s = std::to_string(small.photos);
    std::optional<double> ratio, peakMiB, pdfMiB;
    if (small.job) {
        ratio = small.job->wallSeconds / small.allThreadsFloorSeconds;
        peakMiB = small.job->peakKB / 1024.0;
        pdfMiB = small.job->pdfBytes / kMiB;
    }
    PrintTarget(s + " wall / all-threads floor", ratio, "<=", 1.3, ratio && *ratio <= 1.3);
    PrintTarget(s + " peak memory (MiB)", peakMiB, "< ", 500, peakMiB && *peakMiB < 500);
    PrintTarget(s + " pdf size (MiB)", pdfMiB, "<=", 102, pdfMiB && *pdfMiB <= 102);
    if (results.size() > 1) {
        const TSizeResult& large = results[1];
        const std::string l = std::to_string(large.photos);
        std::optional<double> largePeak, peakRatio, wallRatio;
        if (large.job)
            largePeak = large.job->peakKB / 1024.0;
        if (small.job && large.job) {
            peakRatio = static_cast<double>(large.job->peakKB) / static_cast<double>(small.job->peakKB);
            wallRatio = large.job->wallSeconds / small.job->wallSeconds;
        }
        PrintTarget(l + " peak memory (MiB)", largePeak, "< ", 500, largePeak && *largePeak < 500);
        PrintTarget(l + " peak / " + s + " peak (flat)", peakRatio, "<=", 1.3,
                    peakRatio && *peakRatio <= 1.3);
        PrintTarget(l + " wall / " + s + " wall", wallRatio, "<=", 4.2, wallRatio && *wallRatio <= 4.2);
    }
    std::optional<double> previewRatio;
    if (preview.job)
        previewRatio = preview.job->wallSeconds / preview.allThreadsFloorSeconds;
    PrintTarget("preview of 8 / all-threads floor of 8", previewRatio, "<=", 1.0,
                previewRatio && *previewRatio <= 1.0);
    for (const TSizeResult& result : results)
        if (result.job && result.job->pdfCheck != "ok")
            std::printf("target  %d photos: the PDF is wrong: %s  MISS\n", result.photos,
                        result.job->pdfCheck.c_str());
}

int Usage() {
    std::fprintf(stderr, "usage: print_job [--photos N]... [--cache DIR] [--keep]\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    std::string cacheDir = bench::DefaultCacheDir();
    int childPhotos = 0;
    bool childPreview = false;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--photos" && hasValue)
            sizes.push_back(std::atoi(argv[++i]));
        else if ((arg == "--child" || arg == "--child-preview") && hasValue) {
            childPreview = arg == "--child-preview";
            childPhotos = std::atoi(argv[++i]);
        } else if (arg == "--cache" && hasValue)
            cacheDir = argv[++i];
        else if (arg == "--keep")
            keep = true;
        else
            return Usage();
    }
    try {
        if (childPhotos > 0) {
            // The application's window runs on Qt's offscreen platform.
            setenv("QT_QPA_PLATFORM", "offscreen", 0);
            QApplication application(argc, argv);
            std::setlocale(LC_NUMERIC, "C");
            return RunChild(cacheDir, childPhotos, childPreview, keep);
        }
        if (sizes.empty())
            sizes = {64, 256};
        for (int size : sizes)
            if (size <= 0)
                return Usage();

        int most = kPreviewPhotos;
        for (int size : sizes)
            most = std::max(most, size);
        const auto made = std::chrono::steady_clock::now();
        const std::vector<std::string> files = bench::EnsurePhotos(cacheDir, most);
        const double makeSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - made).count();
        long long photoBytes = 0;
        for (const std::string& file : files)
            photoBytes += static_cast<long long>(std::filesystem::file_size(file));
        const int threads = app::CardPictureWorkers();
        std::printf("photos      %d of %d x %d in %s, %.2f MiB each on average (ready in %.1f s)\n", most,
                    bench::kPhotoWidth, bench::kPhotoHeight, cacheDir.c_str(), photoBytes / kMiB / most,
                    makeSeconds);
        std::printf(
            "sizes in MiB (2^20 bytes); decode floors on 1 thread and on %d, the job's picture workers\n",
            threads);

        const std::vector<std::string> previewFiles(files.begin(), files.begin() + kPreviewPhotos);
        TSizeResult preview;
        preview.photos = kPreviewPhotos;
        preview.decodeFloorSeconds = bench::DecodeFloorSeconds(previewFiles);
        preview.allThreadsFloorSeconds = bench::DecodeFloorSeconds(previewFiles, threads);
        preview.job = RunJobInChild(cacheDir, kPreviewPhotos, true, false);
        PrintFigure(kPreviewPhotos, "decode floor, 1 thread", Format("%.3f s", preview.decodeFloorSeconds));
        PrintFigure(kPreviewPhotos, "decode floor, all threads",
                    Format("%.3f s", preview.allThreadsFloorSeconds));
        if (preview.job) {
            PrintFigure(kPreviewPhotos, "preview of page 1", Format("%.3f s", preview.job->wallSeconds));
            PrintFigure(kPreviewPhotos, "peak memory (preview)",
                        Format("%.1f MiB", preview.job->peakKB / 1024.0));
        }

        std::vector<TSizeResult> results;
        for (int size : sizes) {
            TSizeResult result;
            result.photos = size;
            const std::vector<std::string> job(files.begin(), files.begin() + size);
            result.decodeFloorSeconds = bench::DecodeFloorSeconds(job);
            result.allThreadsFloorSeconds = bench::DecodeFloorSeconds(job, threads);
            result.job = RunJobInChild(cacheDir, size, false, keep);
            PrintFigure(size, "decode floor, 1 thread", Format("%.3f s", result.decodeFloorSeconds));
            PrintFigure(size, "decode floor, all threads", Format("%.3f s", result.allThreadsFloorSeconds));
            if (result.job) {
                PrintFigure(size, "wall time", Format("%.3f s", result.job->wallSeconds));
                PrintFigure(size, "peak resident memory", Format("%.1f MiB", result.job->peakKB / 1024.0));
                PrintFigure(size, "pdf size", Format("%.2f MiB", result.job->pdfBytes / kMiB));
                PrintFigure(size, "pdf check", result.job->pdfCheck);
                if (!result.job->keptIn.empty())
                    PrintFigure(size, "pdf kept in", result.job->keptIn);
            } else {
                PrintFigure(size, "job", "skipped (no figures)");
            }
            std::fflush(stdout);
            results.push_back(result);
        }
        PrintTargets(results, preview);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "print_job: %s\n", e.what());
        return 1;
    }
    return 0;
}
