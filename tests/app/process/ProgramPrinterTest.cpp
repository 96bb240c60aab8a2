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

} // namespace

TEST(ProgramOnTheTestQueue, PrintsEveryPictureTwice) {
    if (const std::string missing = TestQueueMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    TInstallation installation;
    const fs::path project = WriteDeckProject(installation, TestQueue);
    // Other tests print on the queue at the same time, and their jobs carry the
    // same title: the program's job is the one sent under a user name of its own,
    // of a form that the capture counts as this user's, so this user may remove it.
    const std::string user = CupsUserName() + "@tessaly-test-" + std::to_string(getpid());
    const TRun run = installation.Run(
        {"-project", QString::fromStdString(project.string()), "-count", "2", "-print", "-exit"},
        {{"CUPS_USER", user}});
    ASSERT_TRUE(run.Finished && run.ExitCode == 0) << run.ExitCode << "\n" << run.Stderr;

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<int> ids = CapturedJobsOf(user);
    while (ids.empty() && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ids = CapturedJobsOf(user);
    }
    ASSERT_FALSE(ids.empty()) << "no job of user " << user << " arrived on " << TestQueue;
    std::vector<TCapturedJob> jobs;
    for (const int id : ids)
        jobs.push_back(WaitForCapturedJob(id));
    ASSERT_EQ(jobs.size(), 1u) << "the program sent more than one job";
    const TCapturedJob& job = jobs.front();
    ASSERT_TRUE(job.Arrived) << "job " << ids.front() << " has options but no document";
    EXPECT_EQ(job.Title, "Tessaly Job");
    EXPECT_EQ(CardColoursOnFirstPage(job.Pdf), EveryPictureTwice);
    EXPECT_EQ(PdfPageSizes(job.Pdf).size(), 1u);
    EXPECT_EQ(job.Option("media"), "na_letter_8.5x11in");
}
