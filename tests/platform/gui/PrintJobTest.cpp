#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

using namespace platform;
using testsupport::FakeLaserCaps;
using testsupport::TFakePrintBackend;

namespace {

std::shared_ptr<TFakePrintBackend> Laser() {
    auto backend = std::make_shared<TFakePrintBackend>();
    backend->List = {{"Laser"}, "Laser"};
    backend->Queues["Laser"] = FakeLaserCaps();
    return backend;
}

int CountOf(const std::string& text, const std::string& what) {
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

// Job files go to the temporary folder, which tests running at the same time
// share: each test counts in a folder of its own.
class PrivateTempFolder {
public:
    PrivateTempFolder() {
        if (const char* old = std::getenv("TMPDIR"))
            old_ = old;
        setenv("TMPDIR", dir_.Path().c_str(), 1);
    }
    ~PrivateTempFolder() {
        if (old_)
            setenv("TMPDIR", old_->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    testsupport::TempDir dir_;
    std::optional<std::string> old_;
};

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
    TDeviceMode turned = *mode;
    turned.dmOrientation = DMORIENT_LANDSCAPE;
    printer.EndPage();
    printer.ResetDC(turned);
    printer.StartPage();
    EXPECT_EQ(printer.DeviceCaps().PhysicalWidth, 7016);
    EXPECT_EQ(printer.PageNumber(), 3);
    EXPECT_TRUE(backend->Sent.empty());
    printer.EndDoc();
    EXPECT_FALSE(printer.Printing());
    ASSERT_EQ(backend->Sent.size(), 1u);
    EXPECT_EQ(backend->Sent[0].Printer, "Laser");
    EXPECT_EQ(backend->Sent[0].Option("job-name"), "Three pages");
    EXPECT_EQ(backend->Sent[0].Option("media"), "iso_a4_210x297mm");
    EXPECT_EQ(CountOf(backend->Sent[0].Document, "/Type /Page\n") +
                  CountOf(backend->Sent[0].Document, "/Type /Page\r"),
              3);
    EXPECT_EQ(TempJobFiles(), before);
}

TEST(PrintJob, AFailedSubmissionEndsTheJobAndReports) {
    auto backend = Laser();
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
    EXPECT_THROW(printer.BeginDoc(), EPrinter);
    printer.Abort();
    EXPECT_FALSE(printer.Printing());
    EXPECT_TRUE(printer.Aborted());
    printer.EndDoc();
    EXPECT_TRUE(backend->Sent.empty());
    EXPECT_EQ(TempJobFiles(), before);
}
