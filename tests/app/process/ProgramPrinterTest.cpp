// The program prints a project unattended on the test printer queue.
#include "tests/app/process/ProgramCards.h"
#include "tests/printengine/printer/PrintCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

using namespace processtest;
using namespace testsupport;

TEST(ProgramOnTheTestQueue, PrintsEveryPictureTwice) {
    if (const std::string missing = TestQueueMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    std::set<fs::path> before;
    for (const auto& entry : fs::directory_iterator(CaptureDir()))
        before.insert(entry.path());
    TInstallation installation;
    const fs::path project = WriteDeckProject(installation, TestQueue);
    const TRun run = installation.Run(
        {"-project", QString::fromStdString(project.string()), "-count", "2", "-print", "-exit"});
    ASSERT_TRUE(run.Finished && run.ExitCode == 0) << run.ExitCode << "\n" << run.Stderr;

    // Other tests may print on the queue at the same time: the job is the new
    // one that holds this deck.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < until) {
        for (const auto& entry : fs::directory_iterator(CaptureDir())) {
            const fs::path pdf = entry.path();
            if (pdf.extension() != ".pdf" || before.count(pdf))
                continue;
            before.insert(pdf);
            const std::string name = pdf.stem().string(); // job-<id>
            TCapturedJob job = WaitForCapturedJob(std::stoi(name.substr(name.find('-') + 1)));
            if (job.Title == "Tessaly Job" && CardColoursOnFirstPage(job.Pdf) == EveryPictureTwice) {
                found = true;
                EXPECT_EQ(PdfPageSizes(job.Pdf).size(), 1u);
                EXPECT_EQ(job.Option("media"), "na_letter_8.5x11in");
                break;
            }
        }
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(found) << "no job of this deck arrived on " << TestQueue;
}
