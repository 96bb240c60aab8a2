// The program prints a project unattended on the test printer queue.
#include "tests/app/process/ProgramCards.h"
#include "tests/printengine/printer/PrintCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace processtest;
using namespace testsupport;

namespace {

// The numbers of the captured jobs sent by this user. The backend writes a
// job's options before its document.
std::vector<int> CapturedJobsOf(const std::string& user) {
    std::vector<int> jobs;
    for (const auto& entry : fs::directory_iterator(CaptureDir())) {
        if (entry.path().extension() != ".options")
            continue;
        std::ifstream options(entry.path());
        std::string job;
        for (std::string line; std::getline(options, line);) {
            if (line.rfind("job=", 0) == 0)
                job = line.substr(4);
            else if (line == "user=" + user && !job.empty())
                jobs.push_back(std::stoi(job));
        }
    }
    return jobs;
}

// A user name for a test's jobs: other tests print on the queue at the same
// time, and their jobs carry the same title. A name of this form is counted
// as this user's by the capture, so this user may remove the jobs.
std::string OwnUser(const std::string& test) {
    return CupsUserName() + "@tessaly-test-" + std::to_string(getpid()) + "-" + test;
}

// The captured jobs of user, each removed when the test is done with it. After
// a run that went well the first is waited for; after one that did not, only
// what is there already is taken.
std::vector<TCapturedJob> JobsOf(const std::string& user, bool wait) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ToolGuardMs);
    std::vector<int> ids = CapturedJobsOf(user);
    while (wait && ids.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ids = CapturedJobsOf(user);
    }
    std::vector<TCapturedJob> jobs;
    for (const int id : ids)
        jobs.push_back(WaitForCapturedJob(id));
    return jobs;
}

} // namespace

TEST(ProgramOnTheTestQueue, PrintsEveryPictureTwice) {
    if (const std::string missing = TestQueueMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    TInstallation installation;
    const fs::path project = WriteDeckProject(installation, TestQueue);
    const std::string user = OwnUser("twice");
    const TRun run = installation.Run(
        {"-project", QString::fromStdString(project.string()), "-count", "2", "-print", "-exit"},
        {{"CUPS_USER", user}});
    const bool ran = run.Finished && run.ExitCode == 0;
    const std::vector<TCapturedJob> jobs = JobsOf(user, ran);
    ASSERT_TRUE(ran) << Shown(run);

    ASSERT_FALSE(jobs.empty()) << "no job of user " << user << " arrived on " << TestQueue;
    ASSERT_EQ(jobs.size(), 1u) << "the program sent more than one job";
    const TCapturedJob& job = jobs.front();
    ASSERT_TRUE(job.Arrived) << job.Pdf << " has options but no document";
    EXPECT_EQ(job.Title, "Tessaly Job");
    EXPECT_EQ(CardColoursOnFirstPage(job.Pdf), EveryPictureTwice);
    EXPECT_EQ(PdfPageSizes(job.Pdf).size(), 1u);
    EXPECT_EQ(job.Option("media"), "na_letter_8.5x11in");
}

// The default printer is pinned to the test queue here, whatever the
// machine's default is: the cards of a project whose printer is not installed
// go there, and the note names it. Without a default, "Print to PDF" stands
// in (ProgramUnattendedTest.cpp).
TEST(ProgramOnTheTestQueue, APrinterTheProjectNamesThatIsNotInstalledGivesWayToTheDefaultPrinter) {
    if (const std::string missing = TestQueueMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    TInstallation installation;
    const fs::path project = WriteDeckProject(installation, "No Such Printer");
    const fs::path out = installation / "pdf";
    fs::create_directories(out);
    const std::string user = OwnUser("default");
    const TRun run =
        installation.Run({"-project", QString::fromStdString(project.string()), "-print", "-exit"},
                         {{"LPDEST", TestQueue},
                          {"PRINTER", TestQueue},
                          {"CUPS_USER", user},
                          {"TESSALY_PDF_DIR", out.string()}});
    const bool ran = run.Finished && run.ExitCode == 0;
    const std::vector<TCapturedJob> jobs = JobsOf(user, ran);
    ASSERT_TRUE(ran) << Shown(run);
    EXPECT_NE(run.Stderr.find("Printer: \"No Such Printer\" is not installed; the default printer, \"" +
                              std::string(TestQueue) + "\", is used."),
              std::string::npos)
        << run.Stderr;

    EXPECT_TRUE(NamesIn(out).empty()) << "the cards went to a PDF";
    ASSERT_EQ(jobs.size(), 1u) << "no job, or more than one, of user " << user << " arrived on " << TestQueue;
    ASSERT_TRUE(jobs.front().Arrived) << jobs.front().Pdf << " has options but no document";
    EXPECT_EQ(CardColoursOnFirstPage(jobs.front().Pdf),
              (std::vector<int>{0, 1, 2, -1, -1, -1, -1, -1, -1, -1}));
}
