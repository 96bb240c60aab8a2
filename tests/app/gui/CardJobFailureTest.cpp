// A job whose printer does not answer or refuses it: the job routine stops at
// the first job that does not go out and counts only pages really sent.
#include "app/XCM_MainFormUnit.h"

#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace platform;

namespace {

struct TFakePrinterScope {
    explicit TFakePrinterScope(std::shared_ptr<testsupport::TFakePrintBackend> fake)
        : previous(SetPrinterObject(std::make_unique<TPrinter>(fake))) {}
    ~TFakePrinterScope() { SetPrinterObject(std::move(previous)); }
    std::unique_ptr<TPrinter> previous;
};

} // namespace

TEST(CardJobFailure, StopsAtTheFirstJobThatDoesNotGoOutAndSaysSo) {
    struct Case {
        bool answers; // the queue answers (else: no usable printer)
        bool oneJob;
    } cases[] = {{false, false}, {false, true}, {true, false}, {true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.answers << c.oneJob);
        auto fake = std::make_shared<testsupport::TFakePrintBackend>();
        fake->List.Names = {"Laser"};
        fake->List.Default = "Laser";
        if (c.answers)
            fake->Queues["Laser"] = testsupport::FakeLaserCaps();
        fake->RefuseJobs = true;
        TFakePrinterScope printer(fake);
        auto scripted = std::make_shared<TScriptedInteraction>();
        TScopedInteraction interaction(scripted);

        testsupport::TempDir dir;
        TComponent owner;
        auto* form = new TXCM_MainForm(&owner);
        form->ComboBoxUnits->SetItemIndex(2);
        form->ComboBoxPageSize->SetItemIndex(1);
        form->ZQSpinEditCountH->SetValue(1);
        form->ZQSpinEditCountV->SetValue(1);
        form->ZQSpinEditLabelWidth->SetValue(50);
        form->ZQSpinEditLabelHeight->SetValue(50);
        form->ZQSpinEditSpaceH->SetValue(60);
        form->ZQSpinEditSpaceV->SetValue(60);
        form->ComboBoxPrinterList->SetItemIndex(1);
        form->ReadyFlag = true;
        QImage picture(20, 20, QImage::Format_RGB888);
        picture.fill(Qt::red);
        const std::string path = (dir / "a.png").string();
        ASSERT_TRUE(picture.save(QString::fromStdString(path)));
        form->RichEditImageFilesStart->SetText(path + "\n" + path + "\n" + path);
        form->RecalcPrintInfo(form);
        ASSERT_EQ(form->PrintInfo().totalPages, 3);

        form->CheckBoxPrintAsOneJob->SetChecked(c.oneJob);
        form->DoPrintDocument();
        EXPECT_EQ(form->PagesSent(), 0);
        EXPECT_EQ(form->StatusBar->GetSimpleText(),
                  "Printing stopped: the printer did not take the job. Finished Printing 0 Pages.");
        EXPECT_TRUE(fake->Sent.empty());
        EXPECT_FALSE(form->Busy());
        EXPECT_TRUE(form->ButtonPrint->GetEnabled());
        // One job tried, not one per page, and told in one box: the printer
        // wrapper's when no printer answers, else one with the server's reason.
        int unable = 0;
        for (const auto& call : scripted->Calls)
            unable += call.Text == "Unable to print... No Printer available.";
        EXPECT_LE(unable, 1);
        ASSERT_EQ(scripted->Calls.size(), 1u);
        if (unable == 0) {
            EXPECT_EQ(scripted->Calls[0].Text.rfind(
                          "Printing stopped: the printer did not take the job after 0 pages.\n\n", 0),
                      0u)
                << scripted->Calls[0].Text;
            EXPECT_GT(scripted->Calls[0].Text.size(), 70u); // the reason follows
        }
        // The outcome stays when the preview is drawn again.
        form->Show();
        form->TimerDrawCurrentTimer(form);
        EXPECT_FALSE(form->TimerDrawCurrent->GetEnabled());
        EXPECT_EQ(form->StatusBar->GetSimpleText(),
                  "Printing stopped: the printer did not take the job. Finished Printing 0 Pages.");
    }
}
