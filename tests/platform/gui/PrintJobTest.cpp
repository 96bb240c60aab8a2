/*
 * Drives a TPrinter against a fake print backend through a job's life: BeginDoc opens a job, pages
 * drawn through Painter or Canvas go into one PDF, and EndDoc hands that PDF to the backend, while
 * Abort or a refused submission sends nothing. Each test points TMPDIR at a folder of its own
 * through PrivateTempFolder and counts job files before and after, so any way a job ends must
 * leave no file behind. The last test checks that RemoveStaleJobFiles deletes leftovers but keeps
 * files held open elsewhere and the files of a job still running.
 */
#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

// qpdf without its old pointer type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

using namespace platform;
using testsupport::FakeLaserCaps;
using testsupport::TFakePrintBackend;

namespace {

// Each test builds its own backend, so Sent starts empty; the single queue "Laser" gets the fake
// laser capabilities.
std::shared_ptr<TFakePrintBackend> Laser() {
    auto backend = std::make_shared<TFakePrintBackend>();
    backend->List = {{"Laser"}, "Laser"};
    backend->Queues["Laser"] = FakeLaserCaps();
    return backend;
}

// The search restarts one past each match, so overlapping matches count too: "aaa" holds "aa"
// twice.
int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Job files go to the temporary folder, which tests running at the same time
// share: each test counts in a folder of its own. The same for the PDF folder.
class PrivateFolder {
public:
    // Remembers the variable's old value, if any, and points the variable at a fresh temporary
    // folder; the destructor restores or unsets it, so the override lasts exactly as long as the
    // object.
    explicit PrivateFolder(const char* variable) : variable_(variable) {
        if (const char* old = std::getenv(variable))
            old_ = old;
        setenv(variable, dir_.Path().c_str(), 1);
    }
    ~PrivateFolder() {
        if (old_)
            setenv(variable_, old_->c_str(), 1);
        else
            unsetenv(variable_);
    }
    const std::filesystem::path& Path() const { return dir_.Path(); }

private:
    const char* variable_;
    testsupport::TempDir dir_;
    // Empty when the variable was unset, so the destructor unsets it instead of setting it to an
    // empty string.
    std::optional<std::string> old_;
};

class PrivateTempFolder : public PrivateFolder {
public:
    PrivateTempFolder() : PrivateFolder("TMPDIR") {}
};

// Looks in whichever folder the temporary path resolves to now, so it sees only this test's files
// while a PrivateTempFolder is alive.
size_t TempJobFiles() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        count += entry.path().filename().string().rfind("tessaly-job-", 0) == 0;
    return count;
}

} // namespace

TEST(PrintJob, PagesAreDrawnIntoOnePdfSentAtEndDoc) {
    auto backend = Laser();
    TPrinter printer(backend);
    printer.Title = "Three pages";
    // Made before BeginDoc, so the job's file lands in this test's folder and the count before
    // starts from there.
    PrivateTempFolder temp;
    const size_t before = TempJobFiles();
    printer.BeginDoc();
    ASSERT_TRUE(printer.Printing());
    ASSERT_NE(printer.Painter(), nullptr);
    printer.Painter()->drawLine(0, 0, 600, 600);
    printer.NewPage();
    std::string device, driver, port;
    TDeviceModeHandle mode;
    printer.GetPrinter(device, driver, port, mode);
    // A copy of the current mode turned landscape; ResetDC between EndPage and StartPage changes
    // the device for the third page only.
    TDeviceMode turned = *mode;
    turned.dmOrientation = DMORIENT_LANDSCAPE;
    printer.EndPage();
    printer.ResetDC(turned);
    printer.StartPage();
    EXPECT_EQ(printer.DeviceCaps().PhysicalWidth, 7016);
    // NewPage and the explicit EndPage/StartPage each add a page, giving three, and nothing
    // reaches the backend before EndDoc.
    EXPECT_EQ(printer.PageNumber(), 3);
    EXPECT_TRUE(backend->Sent.empty());
    printer.EndDoc();
    EXPECT_FALSE(printer.Printing());
    ASSERT_EQ(backend->Sent.size(), 1u);
    EXPECT_EQ(backend->Sent[0].Printer, "Laser");
    EXPECT_EQ(backend->Sent[0].Option("job-name"), "Three pages");
    EXPECT_EQ(backend->Sent[0].Option("media"), "iso_a4_210x297mm");
    // Page objects are matched with either line ending after the type key, which leaves out "/Type
    // /Pages".
    EXPECT_EQ(CountOf(backend->Sent[0].Document, "/Type /Page\n") +
                  CountOf(backend->Sent[0].Document, "/Type /Page\r"),
              3);
    EXPECT_EQ(TempJobFiles(), before);
}

TEST(PrintJob, AFailedSubmissionEndsTheJobAndReports) {
    auto backend = Laser();
    // With the backend refusing, EndDoc throws EPrinter, yet the job still ends and its file is
    // removed, so BeginDoc works again afterwards.
    backend->RefuseJobs = true;
    TPrinter printer(backend);
    PrivateTempFolder temp;
    const size_t before = TempJobFiles();
    printer.BeginDoc();
    EXPECT_THROW(printer.EndDoc(), EPrinter);
    EXPECT_FALSE(printer.Printing());
    EXPECT_EQ(TempJobFiles(), before);
    backend->RefuseJobs = false;
    printer.BeginDoc(); // a new job can start
    printer.EndDoc();
    EXPECT_EQ(backend->Sent.size(), 1u);
}

TEST(PrintJob, AbortSendsNothingAndLeavesNoFile) {
    auto backend = Laser();
    TPrinter printer(backend);
    PrivateTempFolder temp;
    const size_t before = TempJobFiles();
    printer.Abort(); // no job: nothing
    EXPECT_FALSE(printer.Aborted());
    printer.BeginDoc();
    // A second BeginDoc while a job is running throws.
    EXPECT_THROW(printer.BeginDoc(), EPrinter);
    printer.Abort();
    EXPECT_FALSE(printer.Printing());
    EXPECT_TRUE(printer.Aborted());
    // After Abort, EndDoc sends nothing.
    printer.EndDoc();
    EXPECT_TRUE(backend->Sent.empty());
    EXPECT_EQ(TempJobFiles(), before);
}

namespace {

// Backdates the modification time by an hour, so the file does not look recently written.
void MakeOld(const std::filesystem::path& file) {
    std::filesystem::last_write_time(file,
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

// A job file of this instance older than anything a running job touches, as
// another instance starting sees it.
std::filesystem::path OldJobFile(const std::set<std::filesystem::path>& others) {
    // The first job file the test did not write itself is the running job's own; it is backdated
    // and returned, and the result is empty when there is none.
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (entry.path().filename().string().rfind("tessaly-job-", 0) == 0 && entry.is_regular_file() &&
            !others.count(entry.path())) {
            MakeOld(entry.path());
            return entry.path();
        }
    return {};
}

// Another instance starts as the job is sent.
class TStartAtSubmit : public TFakePrintBackend {
public:
    std::vector<std::string> Removed;
    // Backdates the finished PDF and sweeps just before handing it on, and records what the sweep
    // removed, so the test can check that a file being sent is not taken.
    int Submit(const std::string& name, const std::string& pdfPath, const TJobOptions& options) override {
        MakeOld(pdfPath);
        Removed = RemoveStaleJobFiles();
        return TFakePrintBackend::Submit(name, pdfPath, options);
    }
};

} // namespace

TEST(PrintJob, AStartRemovesWhatKilledJobsLeftButNoFileARunningJobHolds) {
    PrivateTempFolder temp;
    PrivateFolder pdf("TESSALY_PDF_DIR");
    // A file that no running job marks is left over however new it is.
    const auto fresh = temp.Path() / "tessaly-job-Fresh1.pdf";
    // Leftovers the sweep must remove: job files, a picture sidecar, a picture-spool file, a
    // hidden file in the PDF folder, and one written just now.
    const std::vector<std::filesystem::path> leftOver = {
        temp.Path() / "tessaly-job-Ab3dE9.pdf",
        temp.Path() / "tessaly-job-Ab3dE9.pdf.pictures",
        temp.Path() / "tessaly-pictures-4242-0-123456.pdf",
        pdf.Path() / ".tessaly-pdf-Q1w2E3",
        fresh,
    };
    // Not the program's, or not left over: one another process holds open,
    // names that only look alike, and a folder.
    const auto held = temp.Path() / "tessaly-job-Held00.pdf";
    // Files the sweep must leave: names that only resemble the patterns, patterns in the wrong
    // folder, and one held open below.
    const std::vector<std::filesystem::path> kept = {
        held,
        temp.Path() / "tessaly-job-notes.pdf",
        temp.Path() / "tessaly-job-Ab3dE9.txt",
        temp.Path() / "my tessaly-job-Ab3dE9.pdf",
        temp.Path() / "tessaly-pictures-1-2.pdf",
        temp.Path() / "tessaly-pictures-1-2-x.pdf",
        temp.Path() / ".tessaly-pdf-Q1w2E3",
        pdf.Path() / "tessaly-job-Zz9Zz9.pdf",
        pdf.Path() / ".tessaly-pdf-short",
        pdf.Path() / "Cards.pdf",
    };
    std::set<std::filesystem::path> files;
    for (const auto& list : {leftOver, kept})
        for (const std::filesystem::path& file : list) {
            testsupport::WriteFile(file, "%PDF-1.4 part of a job");
            // Everything but fresh is backdated, and fresh is still removed, so age alone does not
            // decide.
            if (file != fresh)
                MakeOld(file);
            files.insert(file);
        }
    // A directory with a job-file name must survive the sweep.
    std::filesystem::create_directory(temp.Path() / "tessaly-job-Dir000.pdf");
    MakeOld(temp.Path() / "tessaly-job-Dir000.pdf");
    // Keeping held open through this stream stands for another process using it.
    std::ifstream holding(held);
    ASSERT_TRUE(holding.is_open());

    // Both lists are sorted before the comparison, because removal follows directory order.
    std::vector<std::string> removed = RemoveStaleJobFiles();
    std::sort(removed.begin(), removed.end());
    std::vector<std::string> expected;
    for (const std::filesystem::path& file : leftOver)
        expected.push_back(file.string());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(removed, expected);
    for (const std::filesystem::path& file : leftOver)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    for (const std::filesystem::path& file : kept)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_TRUE(std::filesystem::is_directory(temp.Path() / "tessaly-job-Dir000.pdf"));

    // A job of this instance, with a picture, while another starts: its file is
    // kept while it is drawn and while the finished file is sent.
    auto backend = std::make_shared<TStartAtSubmit>();
    backend->List = {{"Laser"}, "Laser"};
    backend->Queues["Laser"] = FakeLaserCaps();
    TPrinter printer(backend);
    printer.BeginDoc();
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(qRgb(200, 40, 40));
    printer.Canvas().StretchDIBits(0, 0, 600, 400, 0, 0, 300, 200, picture, SRCCOPY);
    // Backdating the running job's file shows the sweep keeps it because the job holds it, not
    // because it is new.
    const std::filesystem::path job = OldJobFile(files);
    ASSERT_FALSE(job.empty());
    EXPECT_TRUE(RemoveStaleJobFiles().empty());
    EXPECT_TRUE(std::filesystem::exists(job));
    printer.NewPage();
    printer.Painter()->drawLine(0, 0, 600, 600);
    printer.EndDoc();
    // The sweep inside Submit removed nothing, so the finished PDF was not taken while it was
    // being sent.
    EXPECT_TRUE(backend->Removed.empty());
    ASSERT_EQ(backend->Sent.size(), 1u);
    const std::string& sent = backend->Sent[0].Document;
    QPDF read;
    read.setSuppressWarnings(true);
    read.setAttemptRecovery(false);
    // With recovery off, the sent bytes must parse as they are: the sweep during the job left the
    // PDF whole, with the two pages from NewPage.
    ASSERT_NO_THROW(read.processMemoryFile("sent", sent.data(), sent.size()));
    EXPECT_EQ(read.getAllPages().size(), 2u);
    // Once the job is sent, EndDoc removes the job's own file.
    EXPECT_FALSE(std::filesystem::exists(job));
}
