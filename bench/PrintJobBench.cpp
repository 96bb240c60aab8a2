// print_job: prints N photo-like 4000 x 3000 JPEG files as one job to
// "Print to PDF" through the application's print road, and the same photos
// through the whole program (the built tessaly, a project on its command line,
// a fresh home folder, no display), and reports the wall time, peak resident
// memory and PDF size of both beside the floor of the job's own work: each
// photo decoded at the scale the job reads it at and encoded again at the
// job's PDF quality, on as many threads as the job has picture workers. The
// time libjpeg-turbo needs to decode the files at full size (on one thread and
// on the job's threads) is printed as information. Sizes are in MiB (2^20
// bytes). Every PDF is checked (page count, and one picture on each card, with
// poppler's pdfinfo and pdfimages) before it is deleted.
//
//   print_job [--photos N]... [--runs N] [--cache DIR] [--program FILE] [--budget MiB]
//             [--orientation TAG] [--keep]
//
// --runs repeats the job, the program and the floors that many times per size,
// one after the other, printing every run; the targets hold the medians of the
// times and the highest peak. --program names the tessaly to run (by default
// the one built beside this bench). --budget sets the limit of the picture
// budget in the bench's own jobs (not the program's), to try other limits; the
// jobs print the most the budget counted. --orientation gives every photo an
// EXIF orientation tag of that value (1 to 8; copies of the photos, kept in the
// cache beside them), as a phone tags its photos (6 for one held upright): the
// job and the program then turn every picture as the tag says before it is cut
// to the card. --keep leaves each PDF in its temporary
// folder and says where. Each job runs in a child process of its own so the
// sizes and runs do not share a peak.
#include "app/CardPictures.h"
#include "bench/BenchPhotos.h"
#include "bench/PrintRoad.h"
#include "platform/gui/PdfPictures.h"

#include <QApplication>
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef TESSALY_PROGRAM
#define TESSALY_PROGRAM ""
#endif

namespace {

namespace fs = std::filesystem;

constexpr double kMiB = 1024.0 * 1024.0;
constexpr int kPreviewPhotos = 8; // one 2 x 4 page
// The card every photo goes on: 90 x 60 mm, no margin, cut to fill.
constexpr long double kCardWidthUnits = 9000, kCardHeightUnits = 6000;

struct TJobFigures {
    double wallSeconds = 0;
    long peakKB = 0; // VmHWM of the process that ran the job, KiB
    long long pdfBytes = 0;
    int ppi = 0;              // the resolution the pictures were made for (job only)
    double budgetPeakMiB = 0; // the most the picture budget counted at once (job only)
    std::string pdfCheck;     // "ok" or what is wrong with the PDF
    std::string keptIn;       // where the PDF was kept (--keep)
};

// One run of one size.
struct TRun {
    double fullFloorSeconds = 0; // full-size decode on the job's threads
    double jobFloorSeconds = 0;  // the job's own work on the job's threads
    std::optional<TJobFigures> job, program;
};

struct TSizeResult {
    int photos = 0;
    double decodeFloorSeconds = 0; // full size, one thread
    int scaleEighths = 8;          // what the job decodes at
    std::vector<TRun> runs;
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

// The photos' EXIF orientation tag (--orientation); 0: the photos as they are made, without one.
int orientation = 0;

// An EXIF APP1 segment, marker and length included, whose first directory
// holds only the orientation tag, little-endian as most cameras write it.
std::string ExifSegment(int tag) {
    // clang-format off
    const unsigned char segment[] = {
        0xFF, 0xE1, 0, 34,                      // APP1 and its length
        'E', 'x', 'i', 'f', 0, 0,               // the EXIF name
        'I', 'I', 42, 0, 8, 0, 0, 0,            // TIFF header, the directory at 8
        1, 0,                                   // one entry:
        0x12, 0x01, 3, 0, 1, 0, 0, 0,           // orientation, one SHORT,
        static_cast<unsigned char>(tag), 0, 0, 0, // the tag
        0, 0, 0, 0};                            // no next directory
    // clang-format on
    return std::string(reinterpret_cast<const char*>(segment), sizeof segment);
}

// The photos with the orientation tag, made beside them in the cache once:
// each photo's bytes with the EXIF segment after the start-of-image marker.
std::vector<std::string> TaggedPhotos(const std::string& cacheDir, const std::vector<std::string>& photos) {
    if (orientation == 0)
        return photos;
    const fs::path folder = fs::path(cacheDir) / ("orientation-" + std::to_string(orientation));
    fs::create_directories(folder);
    std::vector<std::string> tagged;
    for (const std::string& photo : photos)
        tagged.push_back((folder / fs::path(photo).filename()).string());
    bench::MakeMissingFiles(
        tagged,
        [&photos](const std::string& path, int index) {
            std::ifstream in(photos[static_cast<size_t>(index)], std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (bytes.size() < 2)
                throw std::runtime_error("cannot read " + photos[static_cast<size_t>(index)]);
            const std::string temporary = path + ".part";
            std::ofstream(temporary, std::ios::binary)
                << bytes.substr(0, 2) << ExifSegment(orientation) << bytes.substr(2);
            fs::rename(temporary, path);
        },
        "tagged photos");
    return tagged;
}

// The child's side: one job (or preview), its figures as one line on stdout.
int RunChild(const std::string& cacheDir, int photos, bool preview, bool keep) {
    const std::vector<std::string> files = TaggedPhotos(cacheDir, bench::EnsurePhotos(cacheDir, photos));
    std::string pattern = (fs::temp_directory_path() / "tessaly-bench-pdf-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return 1;
    }
    const fs::path pdfDir = pattern;
    setenv("TESSALY_PDF_DIR", pdfDir.c_str(), 1);

    int ppi = 0;
    const std::optional<double> wall =
        preview ? bench::RunPreview(files) : bench::RunPrintJob(files, pdfDir.string(), &ppi);
    const long long pdfBytes = wall ? PdfBytesIn(pdfDir) : 0;
    std::string check = wall && !preview ? CheckPdf(pdfDir, photos) : std::string();
    if (keep && !preview)
        std::fprintf(stderr, "kept %s\n", pdfDir.c_str());
    else
        fs::remove_all(pdfDir);
    if (!wall)
        return 2;
    // One line: the figures, then the PDF check ("ok" or what is wrong), then where the PDF is kept.
    if (check.empty())
        check = "ok";
    std::printf("JOB %.6f %ld %lld %d %.1f %s\t%s\n", *wall, bench::PeakResidentKiB(), pdfBytes, ppi,
                app::CardPictureBudget().Peak() / kMiB, check.c_str(),
                keep && !preview ? pdfDir.c_str() : "");
    return 0;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs this program again with --child and reads its figures.
// The picture budget the jobs run with, in MiB (--budget); 0: the program's own.
int budgetMiB = 0;

std::optional<TJobFigures> RunJobInChild(const std::string& cacheDir, int photos, bool preview, bool keep) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        std::perror("pipe");
        return std::nullopt;
    }
    const std::string count = std::to_string(photos);
    const std::string logPath =
        (fs::path(cacheDir) / ((preview ? "preview-" : "print_job-") + count + ".log")).string();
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
        const std::string budget = std::to_string(budgetMiB);
        const std::string tag = std::to_string(orientation);
        execl("/proc/self/exe", "print_job", preview ? "--child-preview" : "--child", count.c_str(),
              "--cache", cacheDir.c_str(), "--budget", budget.c_str(), "--orientation", tag.c_str(),
              keep ? "--keep" : static_cast<char*>(nullptr), static_cast<char*>(nullptr));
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
        std::sscanf(output.c_str() + at, "JOB %lf %ld %lld %d %lf %n", &figures.wallSeconds, &figures.peakKB,
                    &figures.pdfBytes, &figures.ppi, &figures.budgetPeakMiB, &consumed) != 5)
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

// A project of the same card stock and photos as the job, for the program.
void WriteProgramProject(const fs::path& home, const fs::path& project,
                         const std::vector<std::string>& files) {
    const fs::path templates = home / "Documents" / "Quorvane" / "Tessaly" / "CardStockTemplates";
    fs::create_directories(templates);
    std::ofstream(templates / "Bench 2 x 4 - A4.ini", std::ios::binary)
        << "[XCM_CardStock]\r\n"
           "ComboBoxLabelShape.ItemIndex=0\r\n"
           "ComboBoxPageOrientation.ItemIndex=0\r\n"
           "ComboBoxPageSize.ItemIndex=1\r\n"
           "ComboBoxUnits.ItemIndex=2\r\n"
           "ZQSpinEditCornerRadius.Value=0.0\r\n"
           "ZQSpinEditCountH.Value=2.0\r\n"
           "ZQSpinEditCountV.Value=4.0\r\n"
           "ZQSpinEditLabelHeight.Value=60.0\r\n"
           "ZQSpinEditLabelWidth.Value=90.0\r\n"
           "ZQSpinEditOffsetX.Value=10.0\r\n"
           "ZQSpinEditOffsetY.Value=10.0\r\n"
           "ZQSpinEditSpaceH.Value=95.0\r\n"
           "ZQSpinEditSpaceV.Value=65.0\r\n";
    std::string lines;
    for (const std::string& file : files)
        lines += file + "$0D$0A";
    std::ofstream(project, std::ios::binary) << "[XCM_Project]\r\n"
                                                "ComboBoxCardStockTemplate.Text=\"Bench 2 x 4 - A4\"\r\n"
                                                "ComboBoxImageResizing.ItemIndex=1\r\n"
                                                "ComboBoxPrinterList.Text=\"Print to PDF\"\r\n"
                                                "ComboBoxPrintQuality.ItemIndex=2\r\n"
                                                "ZQSpinEditCopies.Value=1.0\r\n"
                                                "ZQSpinEditOverallIndent.Value=0.0\r\n"
                                                "ZQSpinEditBorder.Value=0.0\r\n"
                                                "CheckBoxMarginAsPercent.Checked=\"True\"\r\n"
                                                "CheckBoxPrintCrops.Checked=\"False\"\r\n"
                                                "CheckBoxPrintAsOneJob.Checked=\"True\"\r\n"
                                                "CheckBoxCopiesAsJobs.Checked=\"False\"\r\n"
                                                "acCheckGroupBoxLimitPrint.Checked=\"False\"\r\n"
                                                "RichEditImageFilesStart.Lines=text:\""
                                             << lines << "\"\r\n";
}

// The whole program on the photos: an installation and a home folder of its
// own, "-project FILE -print -exit", no display. The wall time runs from the
// start of the process to its end; the peak is the process's own.
std::optional<TJobFigures> RunProgram(const std::string& program, const std::vector<std::string>& files,
                                      bool keep) {
    std::string pattern = (fs::temp_directory_path() / "tessaly-bench-program-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("mkdtemp");
        return std::nullopt;
    }
    const fs::path dir = pattern, bin = dir / "bin", home = dir / "home", pdfDir = dir / "pdf";
    const fs::path project = dir / "Bench.ini", log = dir / "output.txt";
    const fs::path built = program;
    try {
        fs::create_directories(bin);
        fs::create_directories(pdfDir);
        std::error_code linked;
        fs::create_hard_link(built, bin / "tessaly", linked);
        if (linked)
            fs::copy_file(built, bin / "tessaly");
        for (const char* name : {"Tessaly.ini", "CardStockTemplates", "Projects"})
            if (fs::exists(built.parent_path() / name))
                fs::copy(built.parent_path() / name, bin / name, fs::copy_options::recursive);
        WriteProgramProject(home, project, files);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot set up the program's run: %s\n", e.what());
        fs::remove_all(dir);
        return std::nullopt;
    }
    const std::string executable = (bin / "tessaly").string();
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("fork");
        fs::remove_all(dir);
        return std::nullopt;
    }
    if (pid == 0) {
        const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            close(out);
        }
        if (chdir(dir.c_str()) != 0)
            _exit(126);
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME",
                                 "XDG_DATA_HOME", "XDG_DOCUMENTS_DIR", "XDG_PICTURES_DIR"})
            unsetenv(name);
        setenv("HOME", home.c_str(), 1);
        setenv("TESSALY_PDF_DIR", pdfDir.c_str(), 1);
        execl(executable.c_str(), "tessaly", "-project", project.c_str(), "-print", "-exit",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    TJobFigures figures;
    figures.wallSeconds = SecondsSince(start);
    figures.peakKB = usage.ru_maxrss;
    std::optional<TJobFigures> result;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream in(log);
        std::stringstream said;
        said << in.rdbuf();
        std::fprintf(stderr, "the program ended with status %d: %s\n",
                     WIFEXITED(status) ? WEXITSTATUS(status) : -1, said.str().c_str());
    } else {
        figures.pdfBytes = PdfBytesIn(pdfDir);
        figures.pdfCheck = CheckPdf(pdfDir, static_cast<int>(files.size()));
        if (figures.pdfCheck.empty())
            figures.pdfCheck = "ok";
        result = figures;
    }
    if (keep && result) {
        result->keptIn = pdfDir.string();
        std::fprintf(stderr, "kept %s\n", pdfDir.c_str());
    } else {
        fs::remove_all(dir);
    }
    return result;
}

void PrintFigure(int photos, const char* name, const std::string& value) {
    std::printf("%4d photos  %-37s %s\n", photos, name, value.c_str());
}

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

void PrintTarget(const std::string& name, std::optional<double> value, const char* relation, double limit,
                 bool met) {
    if (!value)
        std::printf("target  %-44s %10s  %s %-8.2f SKIP\n", name.c_str(), "n/a", relation, limit);
    else
        std::printf("target  %-44s %10.3f  %s %-8.2f %s\n", name.c_str(), *value, relation, limit,
                    met ? "PASS" : "MISS");
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The median of a figure over the runs that have it, or nothing.
template <class TGet> std::optional<double> MedianOf(const std::vector<TRun>& runs, TGet get) {
    std::vector<double> values;
    for (const TRun& run : runs)
        if (const std::optional<double> value = get(run))
            values.push_back(*value);
    if (values.empty())
        return std::nullopt;
    return Median(values);
}

// The highest peak of job or program over the runs, in MiB; nothing when a run gave none.
std::optional<double> HighestPeak(const std::vector<TRun>& runs, std::optional<TJobFigures> TRun::*which) {
    double highest = 0;
    for (const TRun& run : runs) {
        if (!(run.*which))
            return std::nullopt;
        highest = std::max(highest, (run.*which)->peakKB / 1024.0);
    }
    return highest;
}

std::optional<double> Wall(const std::optional<TJobFigures>& figures) {
    return figures ? std::optional<double>(figures->wallSeconds) : std::nullopt;
}

std::optional<double> Ratio(std::optional<double> a, std::optional<double> b) {
    return a && b && *b > 0 ? std::optional<double>(*a / *b) : std::nullopt;
}

struct TMedians {
    std::optional<double> job, program, jobFloor, fullFloor;
};

TMedians MediansOf(const TSizeResult& result) {
    TMedians m;
    m.job = MedianOf(result.runs, [](const TRun& r) { return Wall(r.job); });
    m.program = MedianOf(result.runs, [](const TRun& r) { return Wall(r.program); });
    m.jobFloor =
        MedianOf(result.runs, [](const TRun& r) { return std::optional<double>(r.jobFloorSeconds); });
    m.fullFloor =
        MedianOf(result.runs, [](const TRun& r) { return std::optional<double>(r.fullFloorSeconds); });
    return m;
}

// Every run of one size on one line, then the medians and the ratios.
void PrintSize(const TSizeResult& result) {
    const int n = result.photos;
    for (size_t i = 0; i < result.runs.size(); ++i) {
        const TRun& run = result.runs[i];
        std::string line = Format("job floor %.3f s, full-size floor ", run.jobFloorSeconds) +
                           Format("%.3f s", run.fullFloorSeconds);
        const auto figures = [](const char* name, const std::optional<TJobFigures>& f) {
            if (!f)
                return std::string(name) + " failed";
            std::string text = std::string(name) + Format(" %.3f s", f->wallSeconds) +
                               Format(" %.1f MiB", f->peakKB / 1024.0);
            if (f->budgetPeakMiB > 0)
                text += Format(" (pictures %.0f MiB)", f->budgetPeakMiB);
            return text;
        };
        line += "; " + figures("job", run.job) + "; " + figures("program", run.program);
        const std::string name = "run " + std::to_string(i + 1);
        PrintFigure(n, name.c_str(), line);
    }
    const TMedians m = MediansOf(result);
    PrintFigure(n, "decode floor, full size, 1 thread", Format("%.3f s", result.decodeFloorSeconds));
    if (m.fullFloor)
        PrintFigure(n, "decode floor, full size, all threads", Format("%.3f s (median)", *m.fullFloor));
    if (m.jobFloor)
        PrintFigure(n, "job's floor, all threads",
                    Format("%.3f s (median; decoded at ", *m.jobFloor) + std::to_string(result.scaleEighths) +
                        "/8, encoded at quality " + std::to_string(platform::TPdfPictureSpool::JpegQuality) +
                        ")");
    if (m.job)
        PrintFigure(n, "job wall time", Format("%.3f s (median)", *m.job));
    if (m.program)
        PrintFigure(n, "program wall time", Format("%.3f s (median)", *m.program));
    if (const auto peak = HighestPeak(result.runs, &TRun::job))
        PrintFigure(n, "job peak memory", Format("%.1f MiB (highest)", *peak));
    if (const auto peak = HighestPeak(result.runs, &TRun::program))
        PrintFigure(n, "program peak memory", Format("%.1f MiB (highest)", *peak));
    if (const auto ratio = Ratio(m.job, m.jobFloor))
        PrintFigure(n, "job / job's floor", Format("%.3f", *ratio));
    if (const auto ratio = Ratio(m.program, m.jobFloor))
        PrintFigure(n, "program / job's floor", Format("%.3f", *ratio));
    if (const auto ratio = Ratio(m.job, m.fullFloor))
        PrintFigure(n, "job / full-size floor", Format("%.3f (information)", *ratio));
    if (const auto ratio = Ratio(m.program, m.job))
        PrintFigure(n, "program / job", Format("%.3f", *ratio));
    const TRun& last = result.runs.back();
    if (last.job) {
        PrintFigure(n, "pdf size (job)", Format("%.2f MiB", last.job->pdfBytes / kMiB));
        PrintFigure(n, "pdf check (job)", last.job->pdfCheck);
        if (!last.job->keptIn.empty())
            PrintFigure(n, "pdf kept in (job)", last.job->keptIn);
    }
    if (last.program) {
        PrintFigure(n, "pdf size (program)", Format("%.2f MiB", last.program->pdfBytes / kMiB));
        PrintFigure(n, "pdf check (program)", last.program->pdfCheck);
        if (!last.program->keptIn.empty())
            PrintFigure(n, "pdf kept in (program)", last.program->keptIn);
    }
    std::fflush(stdout);
}

// The targets: they assume the first size is 64 photos and the second 256.
// Times are medians over the runs, peaks the highest of every run.
void PrintTargets(const std::vector<TSizeResult>& results) {
    const double floorLimits[2] = {1.3, 1.15};
    for (size_t i = 0; i < results.size() && i < 2; ++i) {
        const TSizeResult& result = results[i];
        const TMedians m = MediansOf(result);
        const std::string s = std::to_string(result.photos);
        const auto ratio = Ratio(m.program, m.jobFloor);
        PrintTarget(s + " program wall / job's floor", ratio, "<=", floorLimits[i],
                    ratio && *ratio <= floorLimits[i]);
        const auto programJob = Ratio(m.program, m.job);
        PrintTarget(s + " program wall / job wall", programJob, "<=", 1.1, programJob && *programJob <= 1.1);
        const auto jobPeak = HighestPeak(result.runs, &TRun::job);
        PrintTarget(s + " job peak memory (MiB)", jobPeak, "< ", 500, jobPeak && *jobPeak < 500);
        const auto programPeak = HighestPeak(result.runs, &TRun::program);
        PrintTarget(s + " program peak memory (MiB)", programPeak, "< ", 500,
                    programPeak && *programPeak < 500);
    }
    const TSizeResult& small = results.front();
    std::optional<double> pdfMiB;
    if (small.runs.back().job)
        pdfMiB = small.runs.back().job->pdfBytes / kMiB;
    PrintTarget(std::to_string(small.photos) + " pdf size (MiB)", pdfMiB, "<=", 102,
                pdfMiB && *pdfMiB <= 102);
    if (results.size() > 1) {
        const TSizeResult& large = results[1];
        const std::string s = std::to_string(small.photos), l = std::to_string(large.photos);
        const auto smallPeak = HighestPeak(small.runs, &TRun::job),
                   largePeak = HighestPeak(large.runs, &TRun::job);
        const auto peakRatio = Ratio(largePeak, smallPeak);
        PrintTarget(l + " peak / " + s + " peak (flat)", peakRatio, "<=", 1.3,
                    peakRatio && *peakRatio <= 1.3);
        const auto wallRatio = Ratio(MediansOf(large).job, MediansOf(small).job);
        PrintTarget(l + " wall / " + s + " wall", wallRatio, "<=", 4.2, wallRatio && *wallRatio <= 4.2);
    }
}

// Says every PDF that is wrong, and every run that made none; their number.
int PrintWrongPdfs(const std::vector<TSizeResult>& results) {
    int wrong = 0;
    for (const TSizeResult& result : results)
        for (const TRun& run : result.runs)
            for (const auto& [name, figures] :
                 {std::pair{"job", &run.job}, std::pair{"program", &run.program}}) {
                if (!*figures)
                    std::printf("target  %d photos: the %s failed, no PDF to check  MISS\n", result.photos,
                                name);
                else if ((*figures)->pdfCheck != "ok")
                    std::printf("target  %d photos: the %s's PDF is wrong: %s  MISS\n", result.photos, name,
                                (*figures)->pdfCheck.c_str());
                else
                    continue;
                ++wrong;
            }
    return wrong;
}

// The scale the job decodes the photos at, from the resolution it printed at.
int JobScaleEighths(const std::string& photo, int ppi) {
    app::TCardPictureOrder order;
    order.path = photo;
    order.inner = {0, 0, kCardWidthUnits, kCardHeightUnits};
    order.resizingMode = app::rmCrop;
    order.autoRotate = true; // as the job and the program print (a tagged photo may stand on end)
    order.ppiX = order.ppiY = ppi > 0 ? ppi : 600;
    const QSize decoded = app::CardPictureDecodedSize(order);
    if (decoded.isEmpty())
        return 8;
    return std::clamp(static_cast<int>(std::lround(8.0 * decoded.width() / bench::kPhotoWidth)), 1, 8);
}

int Usage() {
    std::fprintf(stderr, "usage: print_job [--photos N]... [--runs N] [--cache DIR] [--program FILE] "
                         "[--budget MiB] [--orientation TAG] [--keep]\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    std::string cacheDir = bench::DefaultCacheDir();
    std::string program = TESSALY_PROGRAM;
    int childPhotos = 0, runs = 1;
    bool childPreview = false;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--photos" && hasValue)
            sizes.push_back(std::atoi(argv[++i]));
        else if (arg == "--runs" && hasValue)
            runs = std::atoi(argv[++i]);
        else if ((arg == "--child" || arg == "--child-preview") && hasValue) {
            childPreview = arg == "--child-preview";
            childPhotos = std::atoi(argv[++i]);
        } else if (arg == "--cache" && hasValue)
            cacheDir = argv[++i];
        else if (arg == "--budget" && hasValue)
            budgetMiB = std::max(0, std::atoi(argv[++i]));
        else if (arg == "--program" && hasValue)
            program = argv[++i];
        else if (arg == "--orientation" && hasValue) {
            orientation = std::atoi(argv[++i]);
            if (orientation < 0 || orientation > 8)
                return Usage();
        } else if (arg == "--keep")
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
            if (budgetMiB > 0)
                app::CardPictureBudget().SetLimit(std::int64_t{budgetMiB} << 20);
            return RunChild(cacheDir, childPhotos, childPreview, keep);
        }
        if (sizes.empty())
            sizes = {64, 256};
        for (int size : sizes)
            if (size <= 0)
                return Usage();
        if (runs <= 0)
            return Usage();
        if (program.empty() || !fs::exists(program)) {
            std::fprintf(stderr, "print_job: no program \"%s\" to run (--program FILE)\n", program.c_str());
            return 1;
        }
        program = fs::absolute(program).string();

        int most = kPreviewPhotos;
        for (int size : sizes)
            most = std::max(most, size);
        const auto made = std::chrono::steady_clock::now();
        const std::vector<std::string> files = TaggedPhotos(cacheDir, bench::EnsurePhotos(cacheDir, most));
        const double makeSeconds = SecondsSince(made);
        long long photoBytes = 0;
        for (const std::string& file : files)
            photoBytes += static_cast<long long>(fs::file_size(file));
        const int threads = app::CardPictureWorkers();
        std::printf("photos      %d of %d x %d in %s, %.2f MiB each on average (ready in %.1f s)\n", most,
                    bench::kPhotoWidth, bench::kPhotoHeight, cacheDir.c_str(), photoBytes / kMiB / most,
                    makeSeconds);
        if (orientation > 0)
            std::printf("orientation every photo tagged %d (EXIF)\n", orientation);
        std::printf("program     %s\n", program.c_str());
        std::printf(
            "sizes in MiB (2^20 bytes); floors on %d threads, the job's picture workers; %d run%s a size\n",
            threads, runs, runs == 1 ? "" : "s");

        // The preview of one page, as information.
        const std::vector<std::string> previewFiles(files.begin(), files.begin() + kPreviewPhotos);
        if (const auto preview = RunJobInChild(cacheDir, kPreviewPhotos, true, false)) {
            PrintFigure(kPreviewPhotos, "preview of page 1",
                        Format("%.3f s", preview->wallSeconds) +
                            Format(", peak %.1f MiB", preview->peakKB / 1024.0));
            PrintFigure(kPreviewPhotos, "decode floor, full size, all threads",
                        Format("%.3f s", bench::DecodeFloorSeconds(previewFiles, threads)));
        }

        std::vector<TSizeResult> results;
        for (int size : sizes) {
            TSizeResult result;
            result.photos = size;
            const std::vector<std::string> job(files.begin(), files.begin() + size);
            result.decodeFloorSeconds = bench::DecodeFloorSeconds(job);
            for (int r = 0; r < runs; ++r) {
                TRun run;
                run.job = RunJobInChild(cacheDir, size, false, keep);
                if (r == 0 && run.job)
                    result.scaleEighths = JobScaleEighths(job.front(), run.job->ppi);
                run.program = RunProgram(program, job, keep);
                run.fullFloorSeconds = bench::DecodeFloorSeconds(job, threads);
                run.jobFloorSeconds = bench::DecodeEncodeFloorSeconds(
                    job, threads, result.scaleEighths, platform::TPdfPictureSpool::JpegQuality);
                result.runs.push_back(run);
            }
            PrintSize(result);
            results.push_back(result);
        }
        PrintTargets(results);
        // Figures of a job that printed the wrong thing, or nothing, mean nothing.
        if (const int wrong = PrintWrongPdfs(results)) {
            std::fprintf(stderr, "print_job: %d PDF%s wrong or missing\n", wrong, wrong == 1 ? "" : "s");
            return 3;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "print_job: %s\n", e.what());
        return 1;
    }
    return 0;
}
