// The main window's start routine, its command line and its closing: the
// template chosen at start, the settings written on every close request, the
// save questions, forced closes, the template list against the card stock
// fields, and the window font.
#include "app/XCM_MainFormUnit.h"

#include "platform/gui/Fonts.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdlib>
#include <functional>

using namespace platform;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

const char* const TwoByFiveLetter = "[XCM_CardStock]\r\n"
                                    "ComboBoxPageSize.ItemIndex=7\r\n"
                                    "ComboBoxUnits.ItemIndex=4\r\n"
                                    "ZQSpinEditCountH.Value=2.0\r\n"
                                    "ZQSpinEditCountV.Value=5.0\r\n"
                                    "ZQSpinEditLabelHeight.Value=2.0\r\n"
                                    "ZQSpinEditLabelWidth.Value=3.5\r\n"
                                    "ZQSpinEditSpaceH.Value=3.5\r\n"
                                    "ZQSpinEditSpaceV.Value=2.0\r\n";

// A configuration folder of its own, and the updater's data folder kept out of the home folder.
class StartUp : public testing::Test {
protected:
    StartUp() {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldDataHome_ = old;
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    ~StartUp() override {
        if (oldDataHome_.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    }

    fs::path Config() const { return dir_ / "config"; }
    void Settings(const std::string& keys) {
        WriteFile(Config() / "Tessaly.ini", "[XCM_MainForm.rsPropSaver]\r\n" + keys);
    }
    TXCM_MainForm* Started() {
        auto* form = new TXCM_MainForm(&owner_);
        form->StartUp(Config().string() + "/");
        return form;
    }

    TempDir dir_;
    std::string oldDataHome_;
    std::shared_ptr<TScriptedInteraction> scripted_ = std::make_shared<TScriptedInteraction>();
    TScopedInteraction scope_{scripted_};
    TComponent owner_;
};

} // namespace

TEST_F(StartUp, TheOnlySavedTemplateReplacesCustom) {
    WriteFile(Config() / "CardStockTemplates" / "Only.ini", TwoByFiveLetter);
    Settings("ComboBoxCardStockTemplate.Text=\"Custom\"\r\nZQSpinEditCopies.Value=3.0\r\n");
    TXCM_MainForm* form = Started();
    EXPECT_TRUE(form->ReadyFlag);
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Only");
    EXPECT_EQ(form->ZQSpinEditCountV->GetValue(), 5);
    EXPECT_EQ(form->ZQSpinEditCopies->GetValue(), 3);
    EXPECT_EQ(form->PrintInfo().cardsPerPage, 10);
    EXPECT_FALSE(form->ProjectChangedFlag);
    EXPECT_FALSE(form->CardStockChangedFlag);
    EXPECT_TRUE(form->NeedsRedrawFlag);
    EXPECT_EQ(form->TemplatesFolder, Config().string() + "/CardStockTemplates/");
    EXPECT_TRUE(fs::is_directory(Config() / "Projects"));
    EXPECT_TRUE(scripted_->Calls.empty());
    // A second start changes nothing.
    form->ZQSpinEditCopies->SetValue(4);
    form->StartUp(Config().string() + "/");
    EXPECT_EQ(form->ZQSpinEditCopies->GetValue(), 4);
}

TEST_F(StartUp, WithoutTemplatesCustomKeepsTheWindowsCardStock) {
    Settings("ComboBoxCardStockTemplate.Text=\"Custom\"\r\nComboBoxUnits.ItemIndex=2\r\n"
             "ComboBoxPageSize.ItemIndex=1\r\n");
    TXCM_MainForm* form = Started();
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Custom");
    EXPECT_EQ(form->ComboBoxUnits->GetItemIndex(), 2);
    EXPECT_EQ(form->ComboBoxPageSize->GetItemIndex(), 1);
    EXPECT_EQ(form->ZQSpinEditCountH->GetValue(), 2);
    EXPECT_EQ(form->ZQSpinEditLabelWidth->GetValue(), 0);
    EXPECT_TRUE(scripted_->Calls.empty());
}

TEST_F(StartUp, ACancelledQuestionKeepsTheWindowButTheSettingsAreWritten) {
    WriteFile(Config() / "CardStockTemplates" / "Only.ini", TwoByFiveLetter);
    TXCM_MainForm* form = Started();
    form->Show();
    form->ZQSpinEditCopies->SetValue(4);
    form->ZQSpinEditCountH->SetValue(1); // the card stock is changed
    ASSERT_TRUE(form->CardStockChangedFlag);
    scripted_->MessageAnswers = {IDCANCEL, IDCANCEL};
    form->Close();
    EXPECT_TRUE(form->Window()->isVisible());
    EXPECT_NE(ReadFile(Config() / "Tessaly.ini").find("ZQSpinEditCopies.Value=4.0"), std::string::npos);

    // The desktop session ends: the same question, and the window closes whatever the answer.
    form->ZQSpinEditCopies->SetValue(5);
    static_cast<TForm*>(form)->QueryEndSession();
    EXPECT_FALSE(form->Window()->isVisible());
    EXPECT_NE(ReadFile(Config() / "Tessaly.ini").find("ZQSpinEditCopies.Value=5.0"), std::string::npos);
    ASSERT_EQ(scripted_->Calls.size(), 2u);
    for (const auto& call : scripted_->Calls)
        EXPECT_EQ(call.Text, "Save current card stock template settings first?");
}

TEST_F(StartUp, SettingsThatCannotBeSavedAreSaidAndTheQuestionsStillAsked) {
    TXCM_MainForm* form = Started();
    form->Show();
    form->ZQSpinEditCountH->SetValue(3);
    // The configuration folder is gone, and a file stands in its place.
    fs::remove_all(Config());
    WriteFile(Config(), "");
    scripted_->MessageAnswers = {IDOK, IDCANCEL};
    form->Close();
    EXPECT_TRUE(form->Window()->isVisible());
    ASSERT_EQ(scripted_->Calls.size(), 2u);
    EXPECT_NE(scripted_->Calls[0].Text.find("could not be saved"), std::string::npos)
        << scripted_->Calls[0].Text;
    EXPECT_EQ(scripted_->Calls[1].Text, "Save current card stock template settings first?");
}

TEST_F(StartUp, WithoutADisplayEveryQuestionIsAnsweredNo) {
    TXCM_MainForm* form = Started();
    form->Show();
    form->ZQSpinEditCountH->SetValue(3);
    form->ProjectPath = (dir_ / "Plan.ini").string();
    form->ProjectChangedFlag = true;
    TScopedInteraction unattended(std::make_shared<TUnattendedInteraction>());
    SetInteractionLogSink([](const std::string&) {});
    form->ExitItem->Click(); // "&Exit"
    SetInteractionLogSink(nullptr);
    EXPECT_TRUE(form->UserQuitFlag);
    EXPECT_FALSE(form->Window()->isVisible());
    EXPECT_FALSE(fs::exists(dir_ / "Plan.ini"));
}

TEST_F(StartUp, ExitClosesTheWindowWhateverTheQuestionGets) {
    TXCM_MainForm* form = Started();
    form->Show();
    form->ZQSpinEditCountH->SetValue(3);
    scripted_->MessageAnswers = {IDCANCEL};
    form->ProcessCommandLineArgs({"-exit"});
    EXPECT_FALSE(form->Window()->isVisible());
    ASSERT_EQ(scripted_->Calls.size(), 1u);
    EXPECT_EQ(form->CommandLineExitCode, 0);
}

TEST_F(StartUp, OptionsWithoutTheirValueChangeNothing) {
    TXCM_MainForm* form = Started();
    form->ZQSpinEditCopies->SetValue(3);
    form->ProcessCommandLineArgs({"-count"});
    EXPECT_EQ(form->ZQSpinEditCopies->GetValue(), 3);
    form->ProcessCommandLineArgs({"-count", "4", "-project"});
    EXPECT_EQ(form->ZQSpinEditCopies->GetValue(), 4);
    EXPECT_TRUE(form->ProjectPath.empty());
    EXPECT_FALSE(form->ProjectChangedFlag);
    EXPECT_TRUE(scripted_->Calls.empty());
    EXPECT_EQ(form->CommandLineExitCode, 0);
}

TEST_F(StartUp, AMissingProjectIsSaidAndStopsThePrint) {
    TXCM_MainForm* form = Started();
    const std::string missing = (dir_ / "Missing.ini").string();
    form->ProcessCommandLineArgs({"-project", missing, "-print"});
    EXPECT_EQ(form->CommandLineExitCode, app::ExitProjectNotLoaded);
    EXPECT_EQ(form->PagesSent(), 0);
    ASSERT_EQ(scripted_->Calls.size(), 1u);
    EXPECT_NE(scripted_->Calls[0].Text.find(missing), std::string::npos);
}

// The template list and what the card stock fields hold: the template a person
// ended with is the one the next start chooses, a pick that was not loaded
// leaves the list naming what the fields hold, and a saved template is listed
// at once in its place.
namespace {

std::string Template(int across) {
    return "[XCM_CardStock]\r\n"
           "ComboBoxPageSize.ItemIndex=7\r\n"
           "ComboBoxUnits.ItemIndex=4\r\n"
           "ZQSpinEditCountH.Value=" +
           std::to_string(across) +
           ".0\r\n"
           "ZQSpinEditCountV.Value=2.0\r\n"
           "ZQSpinEditLabelHeight.Value=2.0\r\n"
           "ZQSpinEditLabelWidth.Value=2.0\r\n"
           "ZQSpinEditSpaceH.Value=2.0\r\n"
           "ZQSpinEditSpaceV.Value=2.0\r\n";
}

class CardStockChoice : public StartUp {
protected:
    using Lines = std::vector<std::string>;

    fs::path Templates() const { return Config() / "CardStockTemplates"; }
    // A fresh script of answers for the questions and dialogs that follow.
    void Script(std::vector<int> answers, std::vector<std::optional<std::string>> files = {}) {
        scripted_ = std::make_shared<TScriptedInteraction>();
        scripted_->MessageAnswers = std::move(answers);
        scripted_->FileAnswers = std::move(files);
        SetUserInteraction(scripted_);
    }
    static Lines Items(TXCM_MainForm* form) {
        return form->ComboBoxCardStockTemplate->GetItems()->ToVector();
    }
    static void Pick(TXCM_MainForm* form, const std::string& name) {
        const int index = form->ComboBoxCardStockTemplate->GetItems()->IndexOf(name);
        ASSERT_GE(index, 0) << name;
        form->ComboBoxCardStockTemplate->SetItemIndex(index);
        form->ComboBoxCardStockTemplateSelect(form->ComboBoxCardStockTemplate);
    }
};

} // namespace

TEST_F(CardStockChoice, TheTemplateSavedInAnswerToTheExitQuestionIsTheOneTheNextStartChooses) {
    WriteFile(Templates() / "Business.ini", Template(3));
    TXCM_MainForm* form = Started();
    ASSERT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Business");
    form->Show();
    form->ZQSpinEditOffsetX->SetValue(0.75);
    ASSERT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Custom");
    Script({IDYES}, {(Templates() / "Mine.ini").string()});
    form->Close();
    ASSERT_FALSE(form->Window()->isVisible());
    EXPECT_NE(ReadFile(Config() / "Tessaly.ini").find("ComboBoxCardStockTemplate.Text=\"Mine\""),
              std::string::npos)
        << ReadFile(Config() / "Tessaly.ini");

    TComponent nextOwner;
    auto* next = new TXCM_MainForm(&nextOwner);
    next->StartUp(Config().string() + "/");
    EXPECT_EQ(next->ComboBoxCardStockTemplate->GetText(), "Mine");
    EXPECT_EQ(next->ZQSpinEditOffsetX->GetValue(), 0.75);
}

TEST_F(CardStockChoice, APickThatIsNotLoadedLeavesTheListNamingWhatTheFieldsHold) {
    WriteFile(Templates() / "Three.ini", Template(3));
    WriteFile(Templates() / "Four.ini", Template(4));
    WriteFile(Templates() / "Gone.ini", Template(5));
    TXCM_MainForm* form = Started();
    Pick(form, "Three");
    ASSERT_EQ(form->ZQSpinEditCountH->GetValue(), 3);
    fs::remove(Templates() / "Gone.ini");

    // Nothing changed: a template that cannot be read leaves the one loaded.
    Pick(form, "Gone");
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Three");
    EXPECT_EQ(form->CardStockNotLoaded, "Gone");

    // Changed, and the question about them cancelled: the fields are a card stock of their own.
    form->ZQSpinEditCountH->SetValue(6);
    ASSERT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Custom");
    Script({IDCANCEL});
    Pick(form, "Four");
    EXPECT_EQ(form->ZQSpinEditCountH->GetValue(), 6);
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Custom");
    EXPECT_TRUE(form->CardStockChangedFlag);

    // A project saved now names that card stock, not the template picked.
    const fs::path project = Config() / "Projects" / "Job.ini";
    ASSERT_TRUE(form->SaveProject(project.string()));
    EXPECT_NE(ReadFile(project).find("ComboBoxCardStockTemplate.Text=\"Custom\""), std::string::npos);

    // Loaded after all: the list names it.
    Script({IDNO});
    Pick(form, "Four");
    EXPECT_EQ(form->ZQSpinEditCountH->GetValue(), 4);
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Four");
    EXPECT_EQ(form->CardStockNotLoaded, "");
}

TEST_F(CardStockChoice, ASavedTemplateIsListedAtOnceSortedByItsName) {
    for (const char* name : {"My Stock 2", "my stock 10", "My Stock"})
        WriteFile(Templates() / (std::string(name) + ".ini"), Template(3));
    TXCM_MainForm* form = Started();
    EXPECT_EQ(Items(form), (Lines{"Custom", "My Stock", "my stock 10", "My Stock 2"}));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetText(), "My Stock");

    form->ZQSpinEditCountH->SetValue(5);
    ASSERT_TRUE(form->SaveCardStockTemplate((Templates() / "Another.ini").string()));
    EXPECT_EQ(Items(form), (Lines{"Custom", "Another", "My Stock", "my stock 10", "My Stock 2"}));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetItemIndex(), 1);
    EXPECT_FALSE(form->LoadingFlag);

    // Saved over an existing one: still one item, chosen.
    form->ZQSpinEditCountH->SetValue(6);
    Script({}, {(Templates() / "My Stock 2.ini").string()});
    form->ButtonSaveStockTemplateClick(form->ButtonSaveStockTemplate);
    EXPECT_EQ(Items(form), (Lines{"Custom", "Another", "My Stock", "my stock 10", "My Stock 2"}));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetText(), "My Stock 2");
    EXPECT_FALSE(form->CardStockChangedFlag);
}

TEST(WindowFont, OnlyTheFamilyChangesAtAnyResolution) {
    for (int dpi : {96, 120, 192, -1}) {
        TComponent owner;
        auto* form = new TXCM_MainForm(&owner);
        const double size = form->Window()->font().pointSizeF();
        const double boldSize = form->LabelPagesToPrint->Widget()->font().pointSizeF();
        TXCM_MainForm::ScaleFormFontForDpi(*form, dpi);
        const QString family = StandInFamily("Microsoft Sans Serif");
        EXPECT_EQ(form->Window()->font().family(), family) << dpi;
        EXPECT_EQ(form->Window()->font().pointSizeF(), size) << dpi;
        // Controls with a font of their own keep their size and take the family.
        EXPECT_EQ(form->LabelPagesToPrint->Widget()->font().family(), family) << dpi;
        EXPECT_EQ(form->LabelPagesToPrint->Widget()->font().pointSizeF(), boldSize) << dpi;
    }
}

// The picture pane's height as the settings keep it: applied once the window
// has its kept size and is laid out, held only by the room the window has.
namespace {

// Runs the window's events until the condition holds; false only when it
// never does (the guard ends a hang, a busy machine may take long).
bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ToolGuardMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class PicturePane : public StartUp {
protected:
    // Started and shown, as the program shows its window after start-up.
    TXCM_MainForm* Shown() {
        // Each start a window of its own, as each run of the program has.
        auto* form = new TXCM_MainForm(owners_.emplace_back(std::make_unique<TComponent>()).get());
        form->StartUp(Config().string() + "/");
        form->Show();
        EXPECT_TRUE(WaitFor([&] { return form->Window()->isVisible() && Pane(form) > 0; }));
        QApplication::processEvents();
        return form;
    }
    static int Pane(TXCM_MainForm* form) { return form->acSplitterPanelStillsRight->Widget()->height(); }
    std::string Saved() const {
        const std::string ini = ReadFile(Config() / "Tessaly.ini");
        const std::string key = "acSplitterPanelStills.SplitterPos=";
        const size_t at = ini.find(key);
        return at == std::string::npos ? ""
                                       : ini.substr(at + key.size(), ini.find('\r', at) - at - key.size());
    }

    std::vector<std::unique_ptr<TComponent>> owners_;
};

} // namespace

TEST_F(PicturePane, TheHeightDraggedToComesBackAtTheNextStart) {
    TXCM_MainForm* first = Shown();
    // The offscreen screen is 800 pixels wide.
    first->Window()->resize(780, 740);
    ASSERT_TRUE(WaitFor([&] { return first->Window()->height() == 740; }));
    first->acSplitterPanelStills->SetSplitterPos(306);
    ASSERT_EQ(Pane(first), 306);
    first->Close();
    ASSERT_EQ(Saved(), "306");

    // The window is laid out at its first size before it gets its kept one.
    TXCM_MainForm* second = Shown();
    EXPECT_EQ(second->Window()->size(), QSize(780, 740));
    EXPECT_EQ(Pane(second), 306);
    // Closed on another tab, where the pane is not laid out at all.
    second->PageControl->SetActivePage(second->TabSheetPrinterOptions);
    second->Window()->resize(760, 720);
    QApplication::processEvents();
    second->Close();
    EXPECT_EQ(Saved(), "306");

    // Never shown: a run of the command line alone.
    auto* unseen = new TXCM_MainForm(owners_.emplace_back(std::make_unique<TComponent>()).get());
    unseen->StartUp(Config().string() + "/");
    unseen->ProcessCommandLineArgs({"-exit"});
    EXPECT_EQ(Saved(), "306");
}

TEST_F(PicturePane, APositionTheWindowHasNoRoomForIsHeldToWhatFits) {
    TXCM_MainForm* first = Shown();
    first->Window()->resize(780, 620);
    ASSERT_TRUE(WaitFor([&] { return first->Window()->height() == 620; }));
    first->Close();
    std::string ini = ReadFile(Config() / "Tessaly.ini");
    const std::string saved = "SplitterPos=" + Saved();
    ini.replace(ini.find(saved), saved.size(), "SplitterPos=5000");
    WriteFile(Config() / "Tessaly.ini", ini);

    TXCM_MainForm* second = Shown();
    const int fits = Pane(second);
    EXPECT_LT(fits, 620 - 200);
    EXPECT_EQ(second->acSplitterPanelStillsLeft->Widget()->height(), 200) << "the list keeps its minimum";
    EXPECT_EQ(second->acSplitterPanelStills->GetSplitterPos(), fits);
    second->Close();
    EXPECT_EQ(Saved(), std::to_string(fits));
}
