// The card stock template list and what the card stock fields hold: the
// template a person ended with is the one the next start chooses, a pick that
// was not loaded leaves the list naming what the fields hold, and a saved
// template is listed at once in its place.
#include "app/XCM_MainFormUnit.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace platform;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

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

class CardStockChoice : public testing::Test {
protected:
    CardStockChoice() {
        if (const char* old = std::getenv("XDG_DATA_HOME"))
            oldDataHome_ = old;
        setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    }
    ~CardStockChoice() override {
        if (oldDataHome_.empty())
            unsetenv("XDG_DATA_HOME");
        else
            setenv("XDG_DATA_HOME", oldDataHome_.c_str(), 1);
    }

    fs::path Config() const { return dir_ / "config"; }
    fs::path Templates() const { return Config() / "CardStockTemplates"; }
    TXCM_MainForm* Started() {
        auto* form = new TXCM_MainForm(&owner_);
        form->StartUp(Config().string() + "/");
        return form;
    }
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

    TempDir dir_;
    std::string oldDataHome_;
    std::shared_ptr<TScriptedInteraction> scripted_ = std::make_shared<TScriptedInteraction>();
    TScopedInteraction scope_{scripted_};
    TComponent owner_;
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
