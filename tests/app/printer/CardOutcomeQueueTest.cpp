// What reaches the test queue: each copy as a job of its own, a cancelled job,
// and nothing at all from a job that has nothing to print.
#include "app/XCM_MainFormUnit.h"

#include "platform/gui/Printers.h"
#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/printengine/printer/PrintCapture.h"
#include "tests/support/TestSupport.h"

#include <QTimer>
#include <gtest/gtest.h>

using namespace platform;
using namespace testsupport;

namespace {

// Each test starts from a new form on the test queue with three small pictures listed; a skip in
// SetUp also skips the test body.
struct CardOutcomeQueue : testing::Test {
    void SetUp() override {
        if (const std::string missing = TestQueueMissing(); !missing.empty())
            GTEST_SKIP() << missing;
        form = new TXCM_MainForm(&owner);
        // A4 in millimetres, 2 x 2 cards of 90 x 120 mm.
        form->ComboBoxUnits->SetItemIndex(2);
        form->ComboBoxPageSize->SetItemIndex(1);
        form->ZQSpinEditCountH->SetValue(2);
        form->ZQSpinEditCountV->SetValue(2);
        form->ZQSpinEditLabelWidth->SetValue(90);
        form->ZQSpinEditLabelHeight->SetValue(120);
        // Cards sit at x 10 and 105 mm and y 10 and 135 mm, so the far card ends at 195 x 255 mm,
        // inside A4's 210 x 297, and four fit a sheet.
        form->ZQSpinEditSpaceH->SetValue(95);
        form->ZQSpinEditSpaceV->SetValue(125);
        form->ZQSpinEditOffsetX->SetValue(10);
        form->ZQSpinEditOffsetY->SetValue(10);
        const auto& names = Printer().Printers();
        const int queue = static_cast<int>(std::find(names.begin(), names.end(), TestQueue) - names.begin());
        ASSERT_LT(queue, static_cast<int>(names.size()));
        form->ComboBoxPrinterList->SetItemIndex(queue + 1);
        form->ReadyFlag = true;
        std::string list;
        // Three pictures fill three of the four cards, so each copy takes one sheet.
        for (int i = 0; i < 3; ++i) {
            const std::string path = (dir / ("p" + std::to_string(i) + ".png")).string();
            WriteFile(path, imagesamples::EncodePng(imagesamples::Quadrants(40, 60), false));
            list += path + "\n";
        }
        form->RichEditImageFilesStart->SetText(list);
        // With the timer off, the print info is set only by the explicit RecalcPrintInfo calls,
        // here and after each setting change in the tests.
        form->TimerRecalcPrintInfo->SetEnabled(false);
        form->RecalcPrintInfo(form);
    }

    // Titles and page counts of the jobs the last job routine sent.
    std::vector<std::pair<std::string, size_t>> Arrived() {
        std::vector<std::pair<std::string, size_t>> jobs;
        // The ids come from the form's own list, so jobs that others send to the server are not
        // counted.
        for (int id : form->QueueJobs()) {
            const TCapturedJob job = WaitForCapturedJob(id);
            // EXPECT rather than ASSERT, so a missing job is reported and the remaining jobs are
            // still collected.
            EXPECT_TRUE(job.Arrived) << "job " << id;
            jobs.emplace_back(job.Title, PdfPageSizes(job.Pdf).size());
        }
        return jobs;
    }

    TempDir dir;
    TComponent owner;
    TXCM_MainForm* form = nullptr;
};

using Jobs = std::vector<std::pair<std::string, size_t>>;

} // namespace

TEST_F(CardOutcomeQueue, EachCopyIsAJobOfItsOwnOrTheCopiesShareSheets) {
    // Three pictures on four cards a sheet, two copies.
    form->ZQSpinEditCopies->SetValue(2);
    // With copies as jobs, each copy is its own one-page job, titled "Tessaly Job" or by its page,
    // so both are _P001. With shared sheets, six pictures on four-card sheets make 2 pages, sent
    // as one job of two pages or two one-page jobs.
    struct Case {
        bool asJobs, oneJob;
        Jobs jobs;
        const char* status;
    } cases[] = {
        {true, true, {{"Tessaly Job", 1}, {"Tessaly Job", 1}}, "Finished Printing 2 Pages."},
        {true, false, {{"Tessaly_P001", 1}, {"Tessaly_P001", 1}}, "Finished Printing 2 Pages."},
        {false, true, {{"Tessaly Job", 2}}, "Finished Printing 2 Pages."},
        {false, false, {{"Tessaly_P001", 1}, {"Tessaly_P002", 1}}, "Finished Printing 2 Pages."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asJobs << c.oneJob);
        form->CheckBoxCopiesAsJobs->SetChecked(c.asJobs);
        // Recalculated after the copies setting changes, because it changes the page count, and
        // before printing.
        form->RecalcPrintInfo(form);
        form->CheckBoxPrintAsOneJob->SetChecked(c.oneJob);
        form->DoPrintDocument();
        EXPECT_EQ(form->StatusBar->GetSimpleText(), c.status);
        EXPECT_EQ(Arrived(), c.jobs);
    }
}

TEST_F(CardOutcomeQueue, ACancelledJobSendsThePageDrawnAndNothingToPrintSendsNoJob) {
    // Appends p0 and p1 again to the three already listed.
    form->RichEditImageFilesStart->SetText(form->RichEditImageFilesStart->GetText() +
                                           (dir / "p0.png").string() + "\n" + (dir / "p1.png").string() +
                                           "\n");
    form->RecalcPrintInfo(form); // 5 pictures: 2 pages
    form->CheckBoxPrintAsOneJob->SetChecked(true);
    // A zero-delay timer fires only once the event loop runs inside DoPrintDocument, so the cancel
    // comes after printing has begun; the one page drawn is still sent as one job.
    QTimer::singleShot(0, [this] { form->ButtonCancelClick(form); });
    form->DoPrintDocument();
    EXPECT_EQ(form->StatusBar->GetSimpleText(), "Printing cancelled after 1 pages.");
    EXPECT_EQ(Arrived(), (Jobs{{"Tessaly Job", 1}}));

    // The printer's last id is kept to show that the empty print below adds no job.
    const int last = Printer().LastJob();
    // A zero label height leaves nothing to place, so the form must report it and send no job at
    // all.
    form->ZQSpinEditLabelHeight->SetValue(0);
    form->DoPrintDocument();
    EXPECT_EQ(form->StatusBar->GetSimpleText(), "The label height is 0: nothing to preview or print.");
    EXPECT_TRUE(form->QueueJobs().empty());
    EXPECT_EQ(Printer().LastJob(), last);
}
