// Values a project does not give as written, while the command line prints:
// said on standard error (and in the status bar and the log), never in a box
// that would wait for someone; the same file opened in the window is told in
// a box.
#include "app/XCM_MainFormUnit.h"
#include "tests/app/gui/CardStockSetup.h"

#include "platform/core/UserInteraction.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>

using namespace platform;

namespace {

// What is written to standard error while it lives.
class TCaptureErr {
public:
    TCaptureErr() : kept_(std::cerr.rdbuf(text_.rdbuf())) {}
    ~TCaptureErr() { std::cerr.rdbuf(kept_); }
    std::string Text() const { return text_.str(); }

private:
    std::ostringstream text_;
    std::streambuf* kept_;
};

class CommandLineNotes : public testing::Test {
protected:
    CommandLineNotes() : interaction(std::make_shared<TScriptedInteraction>()), scope(interaction) {
        setenv("TESSALY_PDF_DIR", pdfDir.Path().c_str(), 1);
        form = new TXCM_MainForm(&owner);
        form->ConfigFolder = dir.Path().string() + "/";
        form->ReadyFlag = true;
        SetTwoByFourA4Stock(*form);
        ChoosePdfPrinter(*form);
        form->CheckBoxPrintAsOneJob->SetChecked(true);
        form->CheckBoxCopiesAsJobs->SetChecked(false);
        QImage picture(60, 40, QImage::Format_RGB888);
        picture.fill(Qt::red);
        const std::string path = (dir / "red.png").string();
        picture.save(QString::fromStdString(path), "PNG");
        testsupport::WriteFile(project, "[XCM_Project]\r\nZQSpinEditCopies.Value=50\r\n"
                                        "RichEditImageFilesStart.Lines=text:\"" +
                                            path + "$0D$0A\"\r\n");
    }
    ~CommandLineNotes() override { unsetenv("TESSALY_PDF_DIR"); }

    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const TScriptedInteraction::Call& call : interaction->Calls)
            if (call.Kind == "message")
                texts.push_back(call.Text);
        return texts;
    }

    testsupport::TempDir dir, pdfDir;
    std::string project = (dir / "Fifty.ini").string();
    std::shared_ptr<TScriptedInteraction> interaction;
    TScopedInteraction scope;
    TComponent owner;
    TXCM_MainForm* form = nullptr;
};

const char* const CopiesNote = "Copies: 50 is more than 20.00, the most it takes; 20.00 is taken.";

} // namespace

TEST_F(CommandLineNotes, APrintingCommandLineSaysThemOnStandardErrorAndGoesOn) {
    {
        TCaptureErr err;
        form->ProcessCommandLineArgs({"-project", project, "-print"});
        EXPECT_NE(err.Text().find(CopiesNote), std::string::npos) << err.Text();
    }
    EXPECT_TRUE(Messages().empty()) << Messages().front();
    // 20 copies of one picture, 8 cards a sheet.
    EXPECT_EQ(form->PagesSent(), 3) << form->StatusBar->GetSimpleText();
    EXPECT_EQ(form->CommandLineExitCode, app::ExitOk);
    // The job's outcome, which the window keeps, tells them too.
    const std::string outcome = form->StatusBar->GetSimpleText();
    EXPECT_EQ(outcome.rfind("Finished Printing 3 Pages.", 0), 0u) << outcome;
    EXPECT_NE(outcome.find(CopiesNote), std::string::npos) << outcome;

    // Once the command line is done, a file opened in the window is told in a
    // box, and a job of the window's tells its own outcome alone.
    EXPECT_TRUE(form->LoadProject(project));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(CopiesNote), std::string::npos) << Messages()[0];
    form->ButtonPrintClick(form);
    EXPECT_EQ(form->StatusBar->GetSimpleText().find(CopiesNote), std::string::npos)
        << form->StatusBar->GetSimpleText();
}

TEST_F(CommandLineNotes, ACommandLineThatLeavesTheWindowToAPersonTellsThemInABox) {
    TCaptureErr err;
    form->ProcessCommandLineArgs({"-project", project, "-preview"});
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(CopiesNote), std::string::npos) << Messages()[0];
    EXPECT_EQ(err.Text().find(CopiesNote), std::string::npos) << err.Text();
}
