// Messages that hold: a job's outcome goes once the list or the card stock it
// speaks of has changed, the print information shows what "PRINT NOW" would
// print (nothing, and why, where it refuses), and the command line says why a
// job with nothing to print sent no page.
#include "app/XCM_MainFormUnit.h"
#include "tests/app/gui/CardStockSetup.h"

#include "platform/widgets/AppEvnts.h"
#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/support/TestSupport.h"

#include <QPlainTextEdit>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The 2 x 4 A4 card stock printing to "Print to PDF" in a folder of its own,
// the window shown, with small PNG pictures made by the test.
struct MessagesHold : testing::Test {
    // The folder is set before the form is made, so any job in these tests writes into this test's
    // own empty folder; the destructor removes the variable again.
    MessagesHold() {
        setenv("TESSALY_PDF_DIR", pdfDir.Path().c_str(), 1);
        form = new TXCM_MainForm(&owner);
        SetTwoByFourA4Stock(*form);
        form->ZQSpinEditCopies->SetValue(1);
        form->CheckBoxPrintAsOneJob->SetChecked(true);
        ChoosePdfPrinter(*form);
        // The first test writes Three.ini into this folder, and choosing "Three" in the template
        // box loads it from here.
        form->TemplatesFolder = (dir / "CardStockTemplates").string() + "/";
        form->ReadyFlag = true;
        // Four pictures on eight-card stock fill one page: the information test expects "4" frames
        // and "1 page to print." from this start.
        SetList(Pictures(0, 4));
    }
    ~MessagesHold() override { unsetenv("TESSALY_PDF_DIR"); }

    // Lines naming the pictures from..to-1, made on first use.
    std::string Pictures(int from, int to) {
        // Files are named p<i>.png and made only when missing, so Pictures(0, 12) after
        // Pictures(0, 4) writes just p4 to p11. Each path ends with a newline, one picture per
        // line; Pictures(0, 1) gives the single line for p0.png.
        std::string lines;
        for (int i = from; i < to; ++i) {
            const std::filesystem::path path = dir / ("p" + std::to_string(i) + ".png");
            if (!std::filesystem::exists(path))
                testsupport::WriteFile(path, imagesamples::EncodePng(imagesamples::Quadrants(6, 4), false));
            lines += path.string() + "\n";
        }
        return lines;
    }
    // Four pictures on the 2 x 4 card stock, before each case.
    void Fresh() {
        // The stock is reset before the list, and SetList recalculates, so a case starts from the
        // fixture's state even after an earlier case changed Count Horiz. or loaded the template.
        SetTwoByFourA4Stock(*form);
        SetList(Pictures(0, 4));
    }
    void SetList(const std::string& list) {
        form->RichEditImageFilesStart->SetText(list);
        Recalc();
    }
    void Recalc() {
        // The timer is switched off and the recalculation called at once, so the captions are
        // current when the next line reads them rather than after a timer tick.
        form->TimerRecalcPrintInfo->SetEnabled(false);
        form->RecalcPrintInfo(form);
    }
    // DoPrintDocument leaves its outcome, or the reason it printed nothing, in the status bar's
    // simple text.
    std::string Status() const { return form->StatusBar->GetSimpleText(); }
    static std::string Caption(TLabel* label) { return label->GetCaption(); }

    // pdfDir receives the "Print to PDF" files; the command-line test checks it is still empty at
    // the end.
    testsupport::TempDir dir, pdfDir;
    TComponent owner;
    TXCM_MainForm* form;
};

} // namespace

TEST_F(MessagesHold, AnOutcomeGoesWhenTheListOrTheCardStockItSpeaksOfChanges) {
    // The template sets only Count Horiz. to 3, so choosing it changes the card stock an earlier
    // outcome speaks of.
    testsupport::WriteFile(dir / "CardStockTemplates" / "Three.ini",
                           "[XCM_CardStock]\r\nZQSpinEditCountH.Value=3.0\r\n");
    form->ComboBoxCardStockTemplate->GetItems()->Add("Three");
    // cause runs before the job, outcome is the expected start of the status, and change alters
    // the list or stock that the outcome refers to.
    struct Case {
        const char* what;
        std::function<void()> cause; // made before the job
        std::string outcome;         // the start of what the job says
        std::function<void()> change;
    } cases[] = {
        {"pictures pasted over a list of missing ones",
         [&] {
             // Four paths that are never written plus one real picture: the job prints 1 page and
             // its outcome counts the 4 unreadable pictures.
             std::string missing;
             for (int i = 0; i < 4; ++i)
                 missing += (dir / ("gone" + std::to_string(i) + ".jpg")).string() + "\n";
             SetList(missing + Pictures(0, 1));
         },
         "Finished Printing 1 Pages. Saved as",
         [&] {
             // The twelve pictures replace the whole text through the edit widget itself, by
             // selecting all and inserting, rather than through SetText.
             QPlainTextEdit* edit = form->RichEditImageFilesStart->TextEdit();
             edit->selectAll();
             edit->insertPlainText(QString::fromStdString(Pictures(0, 12)));
         }},
        {"Count Horiz. back to 1", [&] { form->ZQSpinEditCountH->SetValue(0); },
         "The card stock holds no cards", [&] { form->ZQSpinEditCountH->SetValue(1); }},
        {"a card stock template chosen", [] {}, "Finished Printing 1 Pages.",
         [&] {
             form->ComboBoxCardStockTemplate->SetText("Three");
             form->ComboBoxCardStockTemplateSelect(form->ComboBoxCardStockTemplate);
             // Checks that the template really loaded, so an empty status afterwards comes from a
             // changed stock and not from an unchanged one.
             ASSERT_EQ(form->ZQSpinEditCountH->GetValue(), 3);
         }},
    };
    form->Show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Recalc runs after cause because a cause may only set a spin value without recalculating.
        Fresh();
        c.cause();
        Recalc();
        form->DoPrintDocument();
        const std::string outcome = Status();
        // rfind(prefix, 0) returns 0 only when the status starts with the expected outcome.
        ASSERT_EQ(outcome.rfind(c.outcome, 0), 0u) << outcome;
        if (std::string(c.what).starts_with("pictures")) {
            EXPECT_NE(outcome.find("4 pictures could not be read"), std::string::npos) << outcome;
        }
        // Nothing it speaks of has changed yet: a hint comes and goes, the outcome stays.
        SetApplicationHint("Print Cards Now");
        SetApplicationHint("");
        ASSERT_EQ(Status(), outcome);

        c.change();
        // After the change neither the status bar nor the kept status holds the old outcome, and a
        // later hint cycle must not restore it.
        EXPECT_EQ(Status(), "");
        EXPECT_EQ(form->KeptStatus(), "");
        SetApplicationHint("Print Cards Now");
        SetApplicationHint("");
        EXPECT_EQ(Status(), "") << "it does not come back";
    }
}

TEST_F(MessagesHold, TheInformationShowsWhatPrintNowPrintsAndWhyItPrintsNothing) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::string red; // the red line under the counts
    } cases[] = {
        {"four pictures on a sheet of eight", [] {}, ""},
        {"a third column off the paper", [&] { form->ZQSpinEditCountH->SetValue(3); },
         "1 column falls off the page"},
        {"Count Horiz. 0", [&] { form->ZQSpinEditCountH->SetValue(0); },
         "The card stock holds no cards: nothing to preview or print."},
        {"Count Vert. 0", [&] { form->ZQSpinEditCountV->SetValue(0); },
         "The card stock holds no cards: nothing to preview or print."},
        {"Label Width 0", [&] { form->ZQSpinEditLabelWidth->SetValue(0); },
         "The label width is 0: nothing to preview or print."},
        {"every column off the paper", [&] { form->ZQSpinEditOffsetX->SetValue(300); },
         "No card lies wholly on the paper (2 columns fall off the page): nothing to print."},
        {"an empty list", [&] { form->RichEditImageFilesStart->SetText("\n \n"); },
         "The image list is empty: nothing to print."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        c.set();
        Recalc();
        EXPECT_EQ(Caption(form->LabelOffPage), c.red);
        const std::string pages = Caption(form->LabelTotalPages);
        form->DoPrintDocument();
        EXPECT_EQ(std::to_string(form->PagesSent()), pages);
        if (form->PagesSent() == 0) {
            EXPECT_EQ(Status(), c.red) << "the same reason as the information";
            EXPECT_EQ(Caption(form->LabelTotalFrames), "0");
            EXPECT_EQ(Caption(form->LabelWastedCards), "0");
            EXPECT_EQ(Caption(form->LabelPagesToPrint), "0 pages to print.");
        } else {
            EXPECT_EQ(Caption(form->LabelTotalFrames), "4");
            EXPECT_EQ(Caption(form->LabelPagesToPrint), "1 page to print.");
        }
    }
}

TEST_F(MessagesHold, TheCommandLineSaysWhyAJobWithNothingToPrintSentNoPage) {
    struct Case {
        const char* what;
        std::function<void()> set;
        std::string said;
    } cases[] = {
        {"an empty list", [&] { SetList(""); }, "Tessaly: The image list is empty: nothing to print."},
        {"Count Horiz. 0", [&] { form->ZQSpinEditCountH->SetValue(0); },
         "Tessaly: The card stock holds no cards: nothing to preview or print."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        form->CommandLineExitCode = app::ExitOk;
        c.set();
        testing::internal::CaptureStderr();
        form->ProcessCommandLineArgs({"-print"});
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(form->CommandLineExitCode, app::ExitPrintFailed);
        EXPECT_NE(said.find(c.said + "\n"), std::string::npos) << said;
        EXPECT_EQ(said.find("pages were sent"), std::string::npos) << said;
    }
    EXPECT_TRUE(std::filesystem::is_empty(pdfDir.Path()));
}
