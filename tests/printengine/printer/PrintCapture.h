#pragma once
// The test queue "Tessaly_Test" (scripts/test-printer.sh) and what its capture
// backend keeps of each job; PDF pages measured with pdfinfo and pdftoppm.

#include "platform/gui/PrintBackend.h"
#include "tests/support/PdfPages.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>

#include <cups/cups.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace testsupport {

inline const char* const TestQueue = "Tessaly_Test";

inline std::filesystem::path CaptureDir() {
    if (const char* dir = std::getenv("TESSALY_CAPTURE_DIR"))
        return dir;
    return "/var/spool/tessaly-capture";
}

// The print server as the queue tests ask it: a question waits as long as
// CTest lets a test run, so a server slow on a busy machine is never taken for
// one that does not answer.
inline std::shared_ptr<platform::TPrintBackend> QueueBackend() {
    return platform::MakeCupsBackend(ToolGuardMs);
}

// Empty when the queue is there; otherwise why not.
inline std::string TestQueueMissing() {
    const auto list = QueueBackend()->Destinations();
    if (std::find(list.Names.begin(), list.Names.end(), TestQueue) == list.Names.end())
        return "no CUPS queue \"Tessaly_Test\" (run scripts/test-printer.sh start as root)";
    if (!std::filesystem::is_directory(CaptureDir()))
        return "no capture folder " + CaptureDir().string();
    // The backend gives each job to the user who sent it; only a sticky folder
    // open to all lets that user remove it.
    struct stat folder {};
    if (::geteuid() != 0 && (::stat(CaptureDir().c_str(), &folder) != 0 || !(folder.st_mode & S_ISVTX) ||
                             ::access(CaptureDir().c_str(), W_OK | X_OK) != 0))
        return "the capture folder " + CaptureDir().string() +
               " keeps jobs this user cannot remove (run scripts/test-printer.sh start as root again)";
    return "";
}

// The user name CUPS sends this process's jobs under; a job sent under
// "<this name>@<anything>" is captured as this user's too.
inline std::string CupsUserName() {
    return cupsUser();
}

// A captured job; its files are removed when the test is done with it.
struct TCapturedJob {
    TCapturedJob() = default;
    TCapturedJob(const TCapturedJob&) = delete;
    TCapturedJob& operator=(const TCapturedJob&) = delete;
    TCapturedJob(TCapturedJob&& other) noexcept { *this = std::move(other); }
    TCapturedJob& operator=(TCapturedJob&& other) noexcept {
        std::swap(Pdf, other.Pdf);
        std::swap(Title, other.Title);
        std::swap(Copies, other.Copies);
        std::swap(Options, other.Options);
        std::swap(Arrived, other.Arrived);
        return *this;
    }
    ~TCapturedJob() {
        std::error_code ec;
        if (!Pdf.empty()) {
            std::filesystem::remove(Pdf, ec);
            std::filesystem::remove(std::filesystem::path(Pdf).replace_extension(".options"), ec);
        }
    }

    std::filesystem::path Pdf;
    std::string Title, Copies, Options;
    bool Arrived = false;
    // One option of the job's option text ("media=A4 copies=2 ..."), or "<none>".
    std::string Option(const std::string& name) const {
        std::istringstream words(Options);
        for (std::string word; words >> word;) {
            if (word == name)
                return "true"; // a bare name is a true Boolean
            if (word.rfind(name + "=", 0) == 0)
                return word.substr(name.size() + 1);
        }
        return "<none>";
    }
};

// Waits until the backend has written the job; one that never comes is given
// up after ToolGuardMs.
inline TCapturedJob WaitForCapturedJob(int job) {
    TCapturedJob captured;
    const auto base = CaptureDir() / ("job-" + std::to_string(job));
    captured.Pdf = base.string() + ".pdf";
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ToolGuardMs);
    while (!std::filesystem::exists(captured.Pdf) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!std::filesystem::exists(captured.Pdf))
        return captured;
    captured.Arrived = true;
    std::ifstream options(base.string() + ".options");
    for (std::string line; std::getline(options, line);) {
        const auto eq = line.find('=');
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "title")
            captured.Title = value;
        else if (key == "copies")
            captured.Copies = value;
        else if (key == "options")
            captured.Options = value;
    }
    return captured;
}

// Each page's width and height in points.
inline std::vector<std::pair<double, double>> PdfPageSizes(const std::filesystem::path& pdf) {
    const std::string info =
        RunTool("pdfinfo", {"-f", "1", "-l", "9999", QString::fromStdString(pdf.string())});
    std::vector<std::pair<double, double>> sizes;
    QRegularExpression pattern(R"(Page\s+\d+ size:\s+([\d.]+) x ([\d.]+) pts)");
    auto it = pattern.globalMatch(QString::fromStdString(info));
    while (it.hasNext()) {
        const auto match = it.next();
        sizes.emplace_back(match.captured(1).toDouble(), match.captured(2).toDouble());
    }
    return sizes;
}

// The top left corner of everything dark within 1000 pixels of a page's corner,
// rendered at 600 dpi, in pixels from the page's corner; (-1, -1) when the page is blank.
inline std::pair<int, int> DarkCornerAt600Dpi(const std::filesystem::path& pdf, int page) {
    // Only the top left 1000 pixels square is rendered: that is where the marks are.
    const QImage image =
        RenderPdfPage(pdf, page, 600, {"-x", "0", "-y", "0", "-W", "1000", "-H", "1000", "-gray"})
            .convertToFormat(QImage::Format_Grayscale8);
    int left = -1, top = -1;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (line[x] < 128) {
                left = left < 0 ? x : std::min(left, x);
                top = top < 0 ? y : top;
                break;
            }
    }
    return {left, top};
}

} // namespace testsupport
