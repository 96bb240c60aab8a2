// Card jobs on the test queue: the custom paper in whole millimetres, the
// quality and colour in the job's options, one job or one per page.
#include "app/XCM_MainFormUnit.h"

#include "platform/gui/Printers.h"
#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/printengine/printer/PrintCapture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace platform;
using namespace testsupport;

// The whole test is skipped when the test queue is missing, and the returned text is given as the
// reason.
TEST(CardJobQueue, CustomPaperQualityColourAndJobTitles) {
    if (const std::string missing = TestQueueMissing(); !missing.empty())
        GTEST_SKIP() << missing;
    TempDir dir;
    TComponent owner;
    auto* form = new TXCM_MainForm(&owner);
    form->ComboBoxUnits->SetItemIndex(2); // millimetres
    form->ComboBoxPageSize->SetItemIndex(8);
    form->ZQSpinEditPaperWidth->SetValue(100.4);
    form->ZQSpinEditPaperHeight->SetValue(150.6);
    form->ZQSpinEditCountH->SetValue(1);
    form->ZQSpinEditCountV->SetValue(1);
    // One 80 x 120 mm card a sheet at offset 10 spans 10 to 90 mm across and 10 to 130 mm down,
    // which lies inside the 100.4 x 150.6 mm paper.
    form->ZQSpinEditLabelWidth->SetValue(80);
    form->ZQSpinEditLabelHeight->SetValue(120);
    form->ZQSpinEditSpaceH->SetValue(85);
    form->ZQSpinEditSpaceV->SetValue(125);
    form->ZQSpinEditOffsetX->SetValue(10);
    form->ZQSpinEditOffsetY->SetValue(10);
    form->ZQSpinEditCopies->SetValue(1);
    form->ComboBoxPrintQuality->SetItemIndex(3);
    const auto& names = Printer().Printers();
    // When the queue is absent, find returns end and queue equals size, so the assert below stops
    // the test.
    const int queue = static_cast<int>(std::find(names.begin(), names.end(), TestQueue) - names.begin());
    ASSERT_LT(queue, static_cast<int>(names.size()));
    // The printer list holds one entry more than Printers() ahead of the names, hence the plus
    // one.
    form->ComboBoxPrinterList->SetItemIndex(queue + 1);
    form->ReadyFlag = true;
    // The picture is the card's own size, 80 x 120.
    const QImage picture = imagesamples::Quadrants(80, 120);
    const std::string a = (dir / "a.png").string(), b = (dir / "b.jpg").string();
    WriteFile(a, imagesamples::EncodePng(picture, false));
    WriteFile(b, imagesamples::EncodeJpeg(picture));
    // Two pictures, one a line, on one card a sheet give the two pages asserted below.
    form->RichEditImageFilesStart->SetText(a + "\n" + b);
    form->RecalcPrintInfo(form);
    ASSERT_EQ(form->PrintInfo().totalPages, 2);

    form->CheckBoxPrintAsOneJob->SetChecked(true);
    form->DoPrintDocument();
    EXPECT_EQ(form->StatusBar->GetSimpleText(), "Finished Printing 2 Pages.");
    {
        const TCapturedJob job = WaitForCapturedJob(Printer().LastJob());
        ASSERT_TRUE(job.Arrived);
        EXPECT_EQ(job.Title, "Tessaly Job");
        // The paper as it was measured, to the tenth of a millimetre.
        EXPECT_EQ(job.Option("media"), "Custom.100.4x150.6mm");
        // IPP's print-quality 5 means high, and here it comes from quality item 3.
        EXPECT_EQ(job.Option("print-quality"), "5");
        EXPECT_EQ(job.Option("print-color-mode"), "color");
        const auto sizes = PdfPageSizes(job.Pdf);
        ASSERT_EQ(sizes.size(), 2u);
        // Millimetres to points: 100.4 / 25.4 * 72 ≈ 284.6 and 150.6 / 25.4 * 72 ≈ 426.9, each
        // checked to within one point.
        EXPECT_NEAR(sizes[0].first, 100.4 / 25.4 * 72, 1.0);
        EXPECT_NEAR(sizes[0].second, 150.6 / 25.4 * 72, 1.0);
    }

    // With one job per page, each job is titled by its page number.
    form->CheckBoxPrintAsOneJob->SetChecked(false);
    form->DoPrintDocument();
    // The job numbers the window noted: other programs may print to the server meanwhile.
    ASSERT_EQ(form->QueueJobs().size(), 2u);
    const TCapturedJob first = WaitForCapturedJob(form->QueueJobs()[0]);
    const TCapturedJob second = WaitForCapturedJob(form->QueueJobs()[1]);
    ASSERT_TRUE(first.Arrived && second.Arrived);
    EXPECT_EQ(first.Title, "Tessaly_P001");
    EXPECT_EQ(second.Title, "Tessaly_P002");
    EXPECT_EQ(form->StatusBar->GetSimpleText(), "Finished Printing 2 Pages.");
}
