// The application quitting while the main window is open (the desktop session
// ends): the window closes as on a forced close, and a window already closed
// is left alone.
#include "app/XCM_MainFormUnit.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include <cstdlib>

using namespace platform;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

class SessionEnd : public testing::Test {
protected:
    SessionEnd() {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldDataHome_ = old;
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
        WriteFile(Config() / "CardStockTemplates" / "Only.ini",
                  "[XCM_CardStock]\r\nZQSpinEditCountH.Value=2.0\r\nZQSpinEditCountV.Value=2.0\r\n");
        form_ = new TXCM_MainForm(&owner_);
        form_->StartUp(Config().string() + "/");
        form_->Show();
    }
    ~SessionEnd() override {
        if (oldDataHome_.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    }

    fs::path Config() const { return dir_ / "config"; }

    // Runs the application's loop and quits it, as the end of the session does.
    static void QuitTheLoop() {
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        // Never hangs the test: a question left open goes once the guard is up.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            QCoreApplication::exit(1);
        });
        guard.start(ToolGuardMs);
        EXPECT_EQ(QCoreApplication::exec(), 0);
    }

    TempDir dir_;
    std::string oldDataHome_;
    std::shared_ptr<TScriptedInteraction> scripted_ = std::make_shared<TScriptedInteraction>();
    TScopedInteraction scope_{scripted_};
    TComponent owner_;
    TXCM_MainForm* form_ = nullptr;
};

TEST_F(SessionEnd, QuittingClosesTheWindowWhateverTheQuestionGetsAndSavesTheSettings) {
    form_->ZQSpinEditCopies->SetValue(6);
    form_->ZQSpinEditCountH->SetValue(1); // the card stock is changed
    scripted_->MessageAnswers = {IDCANCEL};
    QuitTheLoop();
    EXPECT_FALSE(form_->Window()->isVisible());
    EXPECT_TRUE(form_->UserQuitFlag);
    EXPECT_TRUE(form_->ForcedQuitFlag);
    EXPECT_NE(ReadFile(Config() / "Tessaly.ini").find("ZQSpinEditCopies.Value=6.0"), std::string::npos);
    ASSERT_EQ(scripted_->Calls.size(), 1u);
    EXPECT_EQ(scripted_->Calls[0].Text, "Save current card stock template settings first?");
}

TEST_F(SessionEnd, AWindowClosedBeforeTheLoopEndsIsNotAskedAgain) {
    form_->ZQSpinEditCountH->SetValue(1);
    scripted_->MessageAnswers = {IDNO};
    form_->Close();
    ASSERT_FALSE(form_->Window()->isVisible());
    ASSERT_EQ(scripted_->Calls.size(), 1u);
    fs::remove(Config() / "Tessaly.ini");
    QuitTheLoop();
    EXPECT_EQ(scripted_->Calls.size(), 1u);
    EXPECT_FALSE(form_->ForcedQuitFlag);
    EXPECT_FALSE(fs::exists(Config() / "Tessaly.ini")) << "the settings were written a second time";
}

} // namespace
