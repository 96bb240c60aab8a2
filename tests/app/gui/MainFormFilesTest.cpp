// The settings file, projects and card stock templates of the main window:
// what they hold, that loading brings every value back into a fresh window,
// what a bad file changes (nothing), the save questions and the lists of saved
// templates and projects.
#include "app/XCM_MainFormUnit.h"

#include "platform/core/TypInfo.h"
#include "platform/core/UserInteraction.h"
#include "storage/IniData.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QMainWindow>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace platform;
namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// Component.Property and a value unlike the control's default.
struct KeyValue {
    // Text before the first dot names the component that FindComponent looks up; the rest names
    // the property. SetValue and Value both split the key this way.
    const char* key;
    const char* value;
};

// These are the exact keys the test expects in the settings section, plus FormPlacement for the
// geometry. A later test also uses this array as the full key list a save writes, so it must hold
// every key the window saves to the settings file.
const KeyValue ChangedSettings[] = {
    {"ZQSpinEditBorder.Value", "5"},
    {"ZQSpinEditCopies.Value", "3"},
    {"ZQSpinEditOverallIndent.Value", "7.5"},
    {"CheckBoxAutoRotateStillImageStart.Checked", "False"},
    {"CheckBoxCopiesAsJobs.Checked", "False"},
    {"CheckBoxOfferWizard.Checked", "False"},
    {"CheckBoxPrintAsOneJob.Checked", "False"},
    {"CheckBoxPrintCrops.Checked", "True"},
    {"ComboBoxCardStockTemplate.Text", "Wide"},
    {"ComboBoxLabelShape.ItemIndex", "2"},
    {"ComboBoxPageOrientation.ItemIndex", "1"},
    {"ComboBoxPageSize.ItemIndex", "8"},
    {"ComboBoxPrintQuality.ItemIndex", "0"},
    {"ComboBoxUnits.ItemIndex", "2"},
    {"PzPreview.Zoom", "50"},
    {"OpenDialog.InitialDir", "/pictures/cards"},
    {"RichEditImageFilesStart.Lines", "/pictures/a.jpg\r\n/pictures/b c.png\r\n"},
    {"acCheckGroupBoxLimitPrint.Checked", "True"},
    {"acSplitterPanelStills.SplitterPos", "150"},
    {"ComboBoxPrinterList.Text", "Print to PDF"},
    {"ComboBoxImageResizing.ItemIndex", "0"},
    {"CheckBoxMarginAsPercent.Checked", "False"},
    {"CheckBoxNegativeMargin.Checked", "True"},
};

// Entry 12 is the picture list, and two tests read it as ChangedProject[12].value, so reordering
// this array breaks them. Set applies the entries in array order, so the end page is set before
// the start page.
const KeyValue ChangedProject[] = {
    {"PageControl.ActivePage", "TabSheetCardLayout"},
    {"ZQSpinEditEndPrintPage.Value", "3"},
    {"ZQSpinEditStartPrintPage.Value", "2"},
    {"acCheckGroupBoxLimitPrint.Checked", "True"},
    {"OpenDialog.InitialDir", "/pictures/cards"},
    {"ZQSpinEditOverallIndent.Value", "7.5"},
    {"ZQSpinEditBorder.Value", "5"},
    {"ComboBoxCardStockTemplate.Text", "Wide"},
    {"ComboBoxPrintQuality.ItemIndex", "0"},
    {"CheckBoxPrintCrops.Checked", "True"},
    {"ZQSpinEditCopies.Value", "3"},
    {"CheckBoxPrintAsOneJob.Checked", "False"},
    {"RichEditImageFilesStart.Lines", "/pictures/a.jpg\r\n/pictures/b.jpg\r\n/pictures/c.jpg\r\n"
                                      "/pictures/d.jpg\r\n/pictures/e.jpg\r\n/pictures/f.jpg\r\n"
                                      "/pictures/g.jpg\r\n/pictures/h.jpg\r\n/pictures/i.jpg\r\n"},
    {"CheckBoxAutoRotateStillImageStart.Checked", "False"},
    {"acSplitterPanelStills.SplitterPos", "150"},
    {"CheckBoxCopiesAsJobs.Checked", "False"},
    {"ComboBoxPrinterList.Text", "Print to PDF"},
    {"ComboBoxImageResizing.ItemIndex", "0"},
    {"CheckBoxMarginAsPercent.Checked", "False"},
    {"CheckBoxNegativeMargin.Checked", "True"},
};

// These are the keys of the XCM_CardStock section. Three across and four down give the 12 cards
// per page that the project test checks after the template is loaded back.
const KeyValue ChangedCardStock[] = {
    {"ZQSpinEditCountH.Value", "3"},        {"ZQSpinEditCountV.Value", "4"},
    {"ZQSpinEditLabelHeight.Value", "8.5"}, {"ZQSpinEditLabelWidth.Value", "5.5"},
    {"ZQSpinEditOffsetX.Value", "1.25"},    {"ZQSpinEditOffsetY.Value", "1.5"},
    {"ZQSpinEditPageExtent.Value", "27"},   {"ZQSpinEditSpaceH.Value", "6"},
    {"ZQSpinEditSpaceV.Value", "9"},        {"ComboBoxPageOrientation.ItemIndex", "1"},
    {"ComboBoxPageSize.ItemIndex", "8"},    {"ComboBoxUnits.ItemIndex", "3"},
    {"ComboBoxLabelShape.ItemIndex", "1"},  {"ZQSpinEditCornerRadius.Value", "0.5"},
    {"ZQSpinEditPaperHeight.Value", "30"},  {"ZQSpinEditPaperWidth.Value", "20"},
};

// Keys come out in array order; callers sort them before comparing with KeysInFile.
template <size_t N> Lines KeysOf(const KeyValue (&values)[N]) {
    Lines keys;
    for (const KeyValue& kv : values)
        keys.push_back(kv.key);
    return keys;
}

// Takes its argument by value, so the caller's list is left unsorted.
Lines Sorted(Lines lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The key names of an ini file's section, sorted.
Lines KeysInFile(const fs::path& file, const std::string& section) {
    // Only the wanted section's keys are collected. Each later section header switches collection
    // off again.
    Lines keys;
    bool inSection = false;
    std::string text = testsupport::ReadFile(file);
    size_t start = 0;
    // Splits on line feeds. The last line may have no line feed: find gives npos, the substring
    // runs to the end, and start jumps to text.size().
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        // Dropping the carriage return lets files with CRLF line ends compare the same as files
        // with LF only.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Any line starting with '[' starts a new section. Lines without '=' are skipped, such as
        // a ";xxx" comment line or a blank line. A key is cut at the first '=', so an '=' inside a
        // value does not matter.
        if (!line.empty() && line.front() == '[')
            inSection = line == "[" + section + "]";
        else if (inSection && line.find('=') != std::string::npos)
            keys.push_back(line.substr(0, line.find('=')));
    }
    return Sorted(keys);
}

class MainFormFiles : public testing::Test {
protected:
    // Members are built in declaration order. dir comes first, so the constructor body can use it,
    // and interaction comes before scope, so scope receives an already made object.
    MainFormFiles() : interaction(std::make_shared<TScriptedInteraction>()), scope(interaction) {
        // Both folders exist before the window is made, so saves into ProjectsFolder and
        // TemplatesFolder find them.
        fs::create_directories(dir / "cfg/Projects");
        fs::create_directories(dir / "cfg/CardStockTemplates");
        form = NewForm();
    }

    // A window as start-up leaves it, the one before it gone.
    TXCM_MainForm* NewForm() {
        // Replacing owner destroys the previous owner and, with it, the window it owns. The raw
        // pointer form must therefore be updated from the return value every time.
        owner = std::make_unique<TComponent>(nullptr);
        auto* made = new TXCM_MainForm(owner.get());
        // The folders are joined to file names by plain string concatenation, so each needs its
        // trailing slash.
        made->ConfigFolder = (dir / "cfg").string() + "/";
        made->ProjectsFolder = made->ConfigFolder + "Projects/";
        made->TemplatesFolder = made->ConfigFolder + "CardStockTemplates/";
        made->ReadyFlag = true;
        return made;
    }

    // Values are applied one by one in array order, and each goes through the same path a typed
    // value takes.
    template <size_t N> void Set(const KeyValue (&values)[N]) {
        for (const KeyValue& kv : values)
            SetValue(kv.key, kv.value);
    }
    void SetValue(const std::string& key, const std::string& value) {
        // An ASSERT_TRUE failure returns from this helper only. The caller's test goes on, but the
        // failure is still recorded.
        const size_t dot = key.find('.');
        TComponent* component = form->FindComponent(key.substr(0, dot));
        ASSERT_TRUE(component) << key;
        SetPropFromText(*component, key.substr(dot + 1), value);
    }
    std::string Value(const std::string& key) const {
        // Gives a readable "(no ...)" text instead of failing, so an EXPECT_EQ shows which
        // component was missing.
        const size_t dot = key.find('.');
        TComponent* component = form->FindComponent(key.substr(0, dot));
        return component ? GetPropAsText(*component, key.substr(dot + 1)) : "(no " + key + ")";
    }
    // The comparison is textual. Expected values must be written exactly as GetPropAsText gives
    // them, for example "7.5" and "True".
    template <size_t N> void ExpectValues(const KeyValue (&values)[N]) {
        for (const KeyValue& kv : values)
            EXPECT_EQ(Value(kv.key), kv.value) << kv.key;
    }

    // A fresh script of answers for the questions and dialogs that follow.
    void Script(std::vector<int> answers, std::vector<std::optional<std::string>> files = {}) {
        // A new object starts with an empty Calls list, so Messages afterwards sees only what
        // happens after this call. Unused answers left from the old script are dropped with it.
        interaction = std::make_shared<TScriptedInteraction>();
        interaction->MessageAnswers = std::move(answers);
        interaction->FileAnswers = std::move(files);
        SetUserInteraction(interaction);
    }

    // Only message boxes count here. Save and open dialogs are recorded in Calls with other kinds,
    // and this filter leaves them out.
    Lines Messages() const {
        Lines texts;
        for (const TScriptedInteraction::Call& call : interaction->Calls)
            if (call.Kind == "message")
                texts.push_back(call.Text);
        return texts;
    }
    Lines Captions(TMenuItem* menu) const {
        Lines captions;
        for (int i = 0; i < menu->Count(); ++i)
            captions.push_back(menu->Items(i)->GetCaption());
        return captions;
    }
    // The first item is "Custom", followed by the template names found in the templates folder.
    Lines TemplateItems() const { return form->ComboBoxCardStockTemplate->GetItems()->ToVector(); }

    fs::path Cfg(const std::string& name) const { return dir / "cfg" / name; }
    // Every settings test reads and writes this one file in the temporary config folder.
    std::string SettingsFile() const { return Cfg("Tessaly.ini").string(); }

    testsupport::TempDir dir;
    std::shared_ptr<TScriptedInteraction> interaction;
    TScopedInteraction scope;
    std::unique_ptr<TComponent> owner;
    TXCM_MainForm* form = nullptr;
};

} // namespace

// Settings

TEST_F(MainFormFiles, SettingsComeBackInAFreshWindowWithItsPlacement) {
    // Every value in ChangedSettings differs from the control's default. A value that the fresh
    // window below failed to load would therefore show up.
    Set(ChangedSettings);
    form->Window()->setGeometry(QRect(40, 50, 760, 620));
    ASSERT_TRUE(form->SaveConfig());

    // The save writes the window geometry under its own key beside the component keys.
    Lines expected = KeysOf(ChangedSettings);
    expected.push_back("FormPlacement");
    EXPECT_EQ(KeysInFile(SettingsFile(), "XCM_MainForm.rsPropSaver"), Sorted(expected));

    // The new window has the same folders but none of the changed values, so everything checked
    // below comes from the file.
    form = NewForm();
    EXPECT_TRUE(form->LoadConfig());
    ExpectValues(ChangedSettings);
    EXPECT_EQ(form->Window()->geometry(), QRect(40, 50, 760, 620));
    EXPECT_EQ(form->ComboBoxPrinterList->GetStyle(), TComboBoxStyle::csDropDownList);
    // LoadingFlag must be cleared once loading ends. Otherwise later edits could be taken as part
    // of the load.
    EXPECT_FALSE(form->LoadingFlag);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainFormFiles, KeysOfControlsThisWindowLacksLoadWithoutEffectAndTheNextSaveDropsThem) {
    testsupport::WriteFile(SettingsFile(), "[XCM_MainForm.rsPropSaver]\r\n"
                                           "CheckBoxDeInterlace.Checked=1\r\n"
                                           "MemoCoverPage.Lines=Cover\r\n"
                                           "CoverPageMemoText=Cover text\r\n"
                                           "ZQSpinEditCopies.Value=4\r\n");
    // The three keys naming components this window lacks are passed over without a message, while
    // the known Copies key is still applied.
    EXPECT_TRUE(form->LoadConfig());
    EXPECT_EQ(Value("ZQSpinEditCopies.Value"), "4");
    EXPECT_TRUE(Messages().empty());

    // The save writes only the window's own keys, so the three unknown keys found in the file are
    // gone from it afterwards.
    ASSERT_TRUE(form->SaveConfig());
    Lines expected = KeysOf(ChangedSettings);
    EXPECT_EQ(KeysInFile(SettingsFile(), "XCM_MainForm.rsPropSaver"), Sorted(expected));
}

TEST_F(MainFormFiles, ABadValueCostsOnlyItsOwnKey) {
    testsupport::WriteFile(SettingsFile(), "[XCM_MainForm.rsPropSaver]\r\n"
                                           "ZQSpinEditCopies.Value=lots\r\n"
                                           "ComboBoxUnits.ItemIndex=inches\r\n"
                                           "ZQSpinEditBorder.Value=7\r\n"
                                           "CheckBoxPrintCrops.Checked=True\r\n");
    // Two keys hold text that cannot be converted. Each keeps its default, while the valid Border
    // and PrintCrops keys still load, and the load as a whole reports success.
    EXPECT_TRUE(form->LoadConfig());
    EXPECT_EQ(Value("ZQSpinEditCopies.Value"), "1");
    EXPECT_EQ(Value("ComboBoxUnits.ItemIndex"), "4");
    EXPECT_EQ(Value("ZQSpinEditBorder.Value"), "7");
    EXPECT_EQ(Value("CheckBoxPrintCrops.Checked"), "True");
    // Both problems are gathered into a single message. The message uses the controls' captions
    // and shows numbers with two decimals, as in "1.00", while Value gives "1".
    ASSERT_EQ(Messages().size(), 1u);
    const std::string told = Messages()[0];
    EXPECT_NE(told.find("Copies: \"lots\" is not a number; it stays 1.00."), std::string::npos) << told;
    EXPECT_NE(told.find("UNITS: \"inches\" could not be read; it stays \"Inches (in)\"."), std::string::npos)
        << told;
}

TEST_F(MainFormFiles, UnreadableSettingsChangeNothingAndAreKeptAsideBeforeTheNextSave) {
    // The header plus a comment line of 1 MiB of 'x' is over the bound before anything is parsed.
    const std::string tooLarge = "[XCM_MainForm.rsPropSaver]\r\nZQSpinEditCopies.Value=4\r\n;" +
                                 std::string(1024 * 1024, 'x') + "\r\n";
    // Under 1 MiB as read, but every "$" is written back as "$$": such a file
    // could never be saved again.
    const std::string grows = "[XCM_MainForm.rsPropSaver]\r\nZQSpinEditCopies.Value=4\r\n"
                              "RichEditImageFilesStart.Lines=\"" +
                              std::string(600 * 1024, '$') + "\"\r\n";
    // Three ways the settings cannot be read: the path is a folder, the file is over the bound, or
    // a file inside the bound would grow past it once written back.
    struct Case {
        const char* what;
        bool folder;
        std::string text;
    };
    // The third case reads 600 KiB of '$', which is 614400 bytes. Written back with every '$'
    // doubled, that is 1228800 bytes, above the 1048576 of 1 MiB.
    for (const Case& c : {Case{"a folder", true, ""}, Case{"over 1 MiB", false, tooLarge},
                          Case{"over 1 MiB once saved", false, grows}}) {
        SCOPED_TRACE(c.what);
        const bool folder = c.folder;
        // Both paths are cleared on every pass, so a .bad file left by the previous case cannot
        // satisfy this case's checks.
        fs::remove_all(Cfg("Tessaly.ini"));
        fs::remove_all(Cfg("Tessaly.ini.bad"));
        if (folder)
            fs::create_directories(Cfg("Tessaly.ini/inside"));
        else
            testsupport::WriteFile(Cfg("Tessaly.ini"), c.text);
        form = NewForm();
        // Calls are cleared so the one expected message comes from this load only.
        interaction->Calls.clear();

        EXPECT_FALSE(form->LoadConfig());
        // The file's own Copies=4 must not be applied either, because an unreadable file changes
        // nothing.
        EXPECT_EQ(Value("ZQSpinEditCopies.Value"), "1");
        ASSERT_EQ(Messages().size(), 1u);
        // rfind with position 0 returning 0 checks that the message starts with this text.
        EXPECT_EQ(Messages()[0].rfind("The settings file \"" + SettingsFile() + "\" could not be read: ", 0),
                  0u)
            << Messages()[0];
        EXPECT_EQ(Messages()[0].find("forum"), std::string::npos) << Messages()[0];
        // The message names the .bad path the file will be moved to, and its text must hold no
        // double dot.
        EXPECT_NE(Messages()[0].find("Tessaly.ini.bad"), std::string::npos);
        EXPECT_EQ(Messages()[0].find(".."), std::string::npos) << Messages()[0];

        // Saving after the failed load moves the unreadable file or folder aside to .bad and
        // writes a new settings file in its place.
        SetValue("ZQSpinEditCopies.Value", "2");
        ASSERT_TRUE(form->SaveConfig());
        if (folder)
            EXPECT_TRUE(fs::is_directory(Cfg("Tessaly.ini.bad/inside")));
        else
            EXPECT_EQ(testsupport::ReadFile(Cfg("Tessaly.ini.bad")), c.text);
        EXPECT_NE(testsupport::ReadFile(Cfg("Tessaly.ini")).find("ZQSpinEditCopies.Value=2"),
                  std::string::npos);

        // Kept once: the next save writes over the new file only.
        ASSERT_TRUE(form->SaveConfig());
        // The folder case is left out here because the .bad folder was already checked above.
        if (!folder) {
            EXPECT_EQ(testsupport::ReadFile(Cfg("Tessaly.ini.bad")), c.text);
        }
    }
}

TEST_F(MainFormFiles, AFailedSaveSaysSoAndLosesNothing) {
    // This folder is never created, so any save into it fails.
    const std::string missing = (dir / "missing").string() + "/";

    form->ConfigFolder = missing;
    // A failed settings save returns false and reports it with a message.
    EXPECT_FALSE(form->SaveConfig());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("settings could not be saved"), std::string::npos) << Messages()[0];

    // A first good save gives the window a ProjectPath. The failed save below must leave that path
    // unchanged.
    ASSERT_TRUE(form->SaveProject(Cfg("Projects/Job.ini").string()));
    SetValue("ZQSpinEditCopies.Value", "3");
    ASSERT_TRUE(form->ProjectChangedFlag);
    // A save that fails keeps the old path and the changed flag, so the unsaved changes are still
    // known.
    EXPECT_FALSE(form->SaveProject(missing + "Job.ini"));
    EXPECT_EQ(form->ProjectPath, Cfg("Projects/Job.ini").string());
    EXPECT_TRUE(form->ProjectChangedFlag);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_NE(Messages()[1].find(missing + "Job.ini"), std::string::npos) << Messages()[1];

    // A file too large to be read back is not written either.
    const std::string before = testsupport::ReadFile(Cfg("Projects/Job.ini"));
    // Each line is about sixty characters. The loop stops only once the list itself passes 1 MiB,
    // so the project file would be over the bound.
    std::string images;
    while (images.size() <= 1024 * 1024)
        images += "/pictures/a long folder name/and a long picture name " + std::to_string(images.size()) +
                  ".jpg\r\n";
    SetValue("RichEditImageFilesStart.Lines", images);
    // The save is refused before anything is written, so the earlier file stays byte for byte as
    // it was.
    EXPECT_FALSE(form->SaveProject(Cfg("Projects/Job.ini").string()));
    EXPECT_EQ(testsupport::ReadFile(Cfg("Projects/Job.ini")), before);
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_NE(Messages()[2].find("larger than 1 MiB"), std::string::npos) << Messages()[2];

    // Any card stock value change sets CardStockChangedFlag, which the failed template save must
    // leave set.
    SetValue("ZQSpinEditCountH.Value", "3");
    ASSERT_TRUE(form->CardStockChangedFlag);
    EXPECT_FALSE(form->SaveCardStockTemplate(missing + "Wide.ini"));
    EXPECT_TRUE(form->CardStockChangedFlag);
    // A template save that fails chooses no template: the list stays on "Custom" and no template
    // path is recorded.
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Custom");
    EXPECT_EQ(form->CardStockTemplatePath, "");
    EXPECT_EQ(Messages().size(), 4u);
    // No failed save created the missing folder.
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Projects

TEST_F(MainFormFiles, ProjectSavedChangedAndLoadedComesBackWithItsTemplateAndPreview) {
    // The saved template holds the card stock keys and nothing else.
    Set(ChangedCardStock);
    ASSERT_TRUE(form->SaveCardStockTemplate(Cfg("CardStockTemplates/Wide.ini").string()));
    EXPECT_EQ(KeysInFile(Cfg("CardStockTemplates/Wide.ini"), "XCM_CardStock"),
              Sorted(KeysOf(ChangedCardStock)));
    // A fresh window starts from default card stock of two by two cards. The project below only
    // names the template "Wide" and loads it from its file.
    form = NewForm();

    // Pages enough for the page range before it is set.
    SetValue("RichEditImageFilesStart.Lines", ChangedProject[12].value);
    form->RecalcPrintInfo(form);
    Set(ChangedProject);
    const std::string job = Cfg("Projects/Job.ini").string();
    ASSERT_TRUE(form->SaveProject(job));
    // The project section holds exactly the ChangedProject keys, with no card stock keys; those
    // come from the template named in it.
    EXPECT_EQ(KeysInFile(job, "XCM_Project"), Sorted(KeysOf(ChangedProject)));
    EXPECT_EQ(form->ProjectPath, job);
    EXPECT_FALSE(form->ProjectChangedFlag);

    // Every project value is overwritten with a different one, so each must come back from the
    // file.
    for (const KeyValue& kv : std::initializer_list<KeyValue>{
             {"PageControl.ActivePage", "TabSheetStills"},
             {"ZQSpinEditCopies.Value", "7"},
             {"RichEditImageFilesStart.Lines", "/other/1.jpg\r\n/other/2.jpg\r\n"},
             {"CheckBoxPrintCrops.Checked", "False"},
             {"ZQSpinEditBorder.Value", "2"},
             {"ComboBoxPrinterList.Text", "DEFAULT PRINTER"},
             {"ComboBoxCardStockTemplate.Text", "Custom"},
             {"OpenDialog.InitialDir", "/elsewhere"}})
        SetValue(kv.key, kv.value);
    // The redraw state is forced stale here. The checks after the load then show that the load
    // redraws the first page and clears NeedsRedrawFlag.
    form->ProjectChangedFlag = false;
    form->NeedsRedrawFlag = true;
    form->LastDrawnPage = -1;

    // Loading applies the project's values and then the template named by its
    // ComboBoxCardStockTemplate.Text, so the card stock values come back too.
    ASSERT_TRUE(form->LoadProject(job));
    ExpectValues(ChangedProject);
    ExpectValues(ChangedCardStock);
    EXPECT_EQ(form->CardStockTemplatePath, Cfg("CardStockTemplates/Wide.ini").string());
    EXPECT_EQ(form->ProjectPath, job);
    EXPECT_FALSE(form->ProjectChangedFlag);
    EXPECT_FALSE(form->CardStockChangedFlag);
    EXPECT_FALSE(form->ProjectLoadingFlag);
    EXPECT_FALSE(form->NeedsRedrawFlag);
    EXPECT_EQ(form->LastDrawnPage, 1);
    // The Wide template has three across and four down, which gives 3 × 4 = 12 cards per page.
    EXPECT_EQ(form->PrintInfo().cardsPerPage, 12);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(MainFormFiles, AProjectReopenedAfterItsListWasShortenedBringsItsPageRangeBack) {
    // Nine pictures on 2 x 2 cards: three pages, of which 2 to 3 are printed.
    SetValue("ZQSpinEditLabelWidth.Value", "3"); // cards of a size: the job prints
    // Three by three card sizes with the default two by two count give four cards per page, so
    // nine pictures fill three pages.
    SetValue("ZQSpinEditLabelHeight.Value", "3");
    SetValue("RichEditImageFilesStart.Lines", ChangedProject[12].value);
    form->RecalcPrintInfo(form);
    SetValue("acCheckGroupBoxLimitPrint.Checked", "True");
    SetValue("ZQSpinEditStartPrintPage.Value", "2");
    SetValue("ZQSpinEditEndPrintPage.Value", "3");
    const std::string job = Cfg("Projects/Job.ini").string();
    // The file now records the range 2 to 3 with the nine-picture list.
    ASSERT_TRUE(form->SaveProject(job));

    // One picture: one page, and the range held to it as the recalculation does.
    SetValue("RichEditImageFilesStart.Lines", "/pictures/a.jpg\r\n");
    // The recalculation holds the end page to the single page left, and the change marks the
    // project as changed.
    form->RecalcPrintInfo(form);
    ASSERT_EQ(Value("ZQSpinEditEndPrintPage.Value"), "1");
    ASSERT_TRUE(form->ProjectChangedFlag);

    // Reopened from the Projects menu, its changes not saved.
    TMenuItem* item = nullptr;
    // The save above rebuilt the Projects menu, so the project is found there by its caption, the
    // file name without ".ini".
    for (int i = 0; i < form->ItemRecentProjects->Count(); ++i)
        if (form->ItemRecentProjects->Items(i)->GetCaption() == "Job")
            item = form->ItemRecentProjects->Items(i);
    ASSERT_TRUE(item);
    // Answering No drops the unsaved one-picture change, and the file is loaded again as it was
    // written.
    Script({IDNO});
    item->Click();
    EXPECT_EQ(Messages(), Lines{"Save current project settings first?"});
    EXPECT_EQ(Value("ZQSpinEditStartPrintPage.Value"), "2");
    EXPECT_EQ(Value("ZQSpinEditEndPrintPage.Value"), "3");
    // Nine pictures make three pages again, so the written range 2 to 3 is taken whole, and two
    // pages are printed.
    EXPECT_EQ(form->PrintInfo().firstPage, 2);
    EXPECT_EQ(form->PrintInfo().lastPage, 3);
    EXPECT_EQ(form->LabelTotalPages->GetCaption(), "2");
    EXPECT_FALSE(form->ProjectChangedFlag);

    // Saved again, the range stays.
    form->ItemSaveClick(form);
    const std::string saved = testsupport::ReadFile(job);
    EXPECT_NE(saved.find("ZQSpinEditStartPrintPage.Value=2"), std::string::npos) << saved;
    EXPECT_NE(saved.find("ZQSpinEditEndPrintPage.Value=3"), std::string::npos) << saved;
}

TEST_F(MainFormFiles, AProjectsPageRangePastItsLastPageIsHeldToItAndSaid) {
    // Five pictures on 2 x 2 cards: two pages.
    struct Case {
        const char *start, *end;
        int first, last;
        const char* told;
    };
    // Five pictures at four per page make two pages. An end page of 0 means from the start page
    // on. A start page past the last page is held to page 2. A range inside the job gives no
    // message.
    const Case cases[] = {
        {"2", "9", 2, 2, "the range 2 to 9 goes past the job's last page, 2; page 2 is printed."},
        {"5", "0", 2, 2, "the range from 5 on goes past the job's last page, 2; page 2 is printed."},
        {"1", "7", 1, 2, "the range 1 to 7 goes past the job's last page, 2; pages 1 to 2 are printed."},
        {"1", "2", 1, 2, nullptr},
    };
    const std::string job = Cfg("Projects/Long range.ini").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.start) + " to " + c.end);
        // The picture list is written in the escaped form the program uses, text:"..." with $0D$0A
        // between the lines, so it loads as five lines.
        testsupport::WriteFile(job,
                               std::string("[XCM_Project]\r\n"
                                           "acCheckGroupBoxLimitPrint.Checked=True\r\n"
                                           "ZQSpinEditStartPrintPage.Value=") +
                                   c.start + "\r\nZQSpinEditEndPrintPage.Value=" + c.end +
                                   "\r\nRichEditImageFilesStart.Lines=text:\"/p/1.jpg$0D$0A/p/2.jpg$0D$0A"
                                   "/p/3.jpg$0D$0A/p/4.jpg$0D$0A/p/5.jpg\"\r\n");
        form = NewForm();
        // A new empty script per case, so Messages counts only this case's load.
        Script({});
        ASSERT_TRUE(form->LoadProject(job));
        EXPECT_EQ(form->PrintInfo().firstPage, c.first);
        EXPECT_EQ(form->PrintInfo().lastPage, c.last);
        if (!c.told) {
            EXPECT_TRUE(Messages().empty());
            continue;
        }
        EXPECT_EQ(Messages(),
                  Lines{"Some values of the project \"" + job + "\" were not taken as written:\n\n" +
                        "Only print some pages: " + c.told});
        // Holding the range to the job's last page does not mark the loaded project as changed.
        EXPECT_FALSE(form->ProjectChangedFlag);
    }
}

TEST_F(MainFormFiles, ValuesATemplateOrProjectCannotGiveAreToldByTheirCaptions) {
    // Each line tests one rule. "abc" is not a number, 1e999 is too large, -5 is below the
    // minimum, 3.125 has more decimals than the control keeps, and 9 is outside the six unit
    // choices. 2.5 is valid and is not mentioned.
    testsupport::WriteFile(Cfg("CardStockTemplates/Odd.ini"), "[XCM_CardStock]\r\n"
                                                              "ZQSpinEditCountH.Value=abc\r\n"
                                                              "ZQSpinEditCountV.Value=1e999\r\n"
                                                              "ZQSpinEditLabelWidth.Value=-5\r\n"
                                                              "ZQSpinEditLabelHeight.Value=2.5\r\n"
                                                              "ZQSpinEditSpaceH.Value=3.125\r\n"
                                                              "ComboBoxUnits.ItemIndex=9\r\n");
    const std::string job = Cfg("Projects/Odd job.ini").string();
    testsupport::WriteFile(job, "[XCM_Project]\r\n"
                                "ComboBoxCardStockTemplate.Text=Odd\r\n"
                                "ZQSpinEditCopies.Value=999\r\n"
                                "ZQSpinEditBorder.Value=3\r\n"
                                "CheckBoxPrintCrops.Checked=maybe\r\n");
    ASSERT_TRUE(form->LoadProject(job));
    // The template's message comes before the project's, each naming its source. Lines use the
    // controls' captions and say which value stays or is taken instead: defaults of 2, minimum
    // 0.00, rounding to 3.12, maximum 20.00.
    EXPECT_EQ(Messages(),
              (Lines{"Some values of the card stock template \"Odd\" were not taken as written:\n\n"
                     "Count Horiz.: \"abc\" is not a number; it stays 2.\n"
                     "Count Vert.: 1e999 is too large a number; it stays 2.\n"
                     "Label Width: -5 is less than 0.00, the least it takes; 0.00 is taken.\n"
                     "Spacing Horiz.: 3.125 is taken as 3.12.\n"
                     "UNITS: 9 is not one of its 6 choices; it stays \"Inches (in)\".",
                     "Some values of the project \"" + job + "\" were not taken as written:\n\n" +
                         "Print cut marks: \"maybe\" could not be read; it stays not ticked.\n"
                         "Copies: 999 is more than 20.00, the most it takes; 20.00 is taken."}));
    EXPECT_EQ(Value("ZQSpinEditCountH.Value"), "2");
    EXPECT_EQ(Value("ZQSpinEditCountV.Value"), "2");
    EXPECT_EQ(Value("ZQSpinEditLabelWidth.Value"), "0");
    EXPECT_EQ(Value("ZQSpinEditLabelHeight.Value"), "2.5");
    // Copies is clamped to the maximum 20 rather than kept at its default.
    EXPECT_EQ(Value("ZQSpinEditCopies.Value"), "20");
    EXPECT_EQ(Value("ZQSpinEditBorder.Value"), "3");
}

TEST_F(MainFormFiles, TemplateNamedByAProjectIsOnlyAFileOfTheTemplatesFolder) {
    // Files a name could reach if it were taken as a path.
    testsupport::WriteFile(Cfg("Wide.ini"), "[XCM_CardStock]\r\nZQSpinEditCountH.Value=9\r\n");
    testsupport::WriteFile(Cfg("CardStockTemplates/sub/Wide.ini"),
                           "[XCM_CardStock]\r\nZQSpinEditCountH.Value=9\r\n");
    // A name that is a plain file name is loaded, dots and all.
    testsupport::WriteFile(Cfg("CardStockTemplates/Wide..v2.ini"),
                           "[XCM_CardStock]\r\nZQSpinEditCountH.Value=4\r\n");
    struct Case {
        const char* name;
        const char* message; // part of the message shown, or empty for none
    };
    // "Custom" means no template and gives no message. "Gone" names a missing file. Any name with
    // a slash, a backslash or equal to ".." is refused. "Wide..v2" holds dots but no separator, so
    // it loads.
    for (const Case& c : {Case{"Custom", ""}, Case{"Gone", "Gone.ini\" does not exist"},
                          Case{"../Wide", "not a plain file name"}, Case{"sub/Wide", "not a plain file name"},
                          Case{"sub\\Wide", "not a plain file name"}, Case{"..", "not a plain file name"},
                          Case{"Wide..v2", ""}}) {
        SCOPED_TRACE(c.name);
        form = NewForm();
        interaction->Calls.clear();
        // CountH is set to 5 and the change flag cleared. A refused or missing template must leave
        // that 5 in place, and no card stock change is pending.
        SetValue("ZQSpinEditCountH.Value", "5");
        form->CardStockChangedFlag = false;
        const std::string job = Cfg("Projects/Job.ini").string();
        testsupport::WriteFile(job, std::string("[XCM_Project]\r\nComboBoxCardStockTemplate.Text=") + c.name +
                                        "\r\nZQSpinEditCopies.Value=2\r\n");

        // Template problems do not fail the project load: the project's own Copies value is still
        // applied.
        EXPECT_TRUE(form->LoadProject(job));
        EXPECT_EQ(Value("ZQSpinEditCopies.Value"), "2");
        const bool loads = std::string(c.name) == "Wide..v2";
        EXPECT_EQ(Value("ZQSpinEditCountH.Value"), loads ? "4" : "5");
        // A template path is recorded only when a template file was actually loaded.
        EXPECT_EQ(form->CardStockTemplatePath, loads ? Cfg("CardStockTemplates/Wide..v2.ini").string() : "");
        if (*c.message) {
            ASSERT_EQ(Messages().size(), 1u);
            EXPECT_NE(Messages()[0].find(c.message), std::string::npos) << Messages()[0];
        } else {
            EXPECT_TRUE(Messages().empty());
        }
    }
}

TEST_F(MainFormFiles, AProjectThatCannotBeReadChangesNothing) {
    const std::string current = Cfg("Projects/Current.ini").string();
    SetValue("ZQSpinEditCopies.Value", "3");
    // The window starts with a saved project holding Copies 3. Every failed load below must leave
    // that path and value untouched.
    ASSERT_TRUE(form->SaveProject(current));
    testsupport::WriteFile(Cfg("Projects/Huge.ini"), "[XCM_Project]\r\nZQSpinEditCopies.Value=9\r\n;" +
                                                         std::string(1024 * 1024, 'x') + "\r\n");
    // A folder with a file's name makes the load meet something that is not a regular file.
    fs::create_directories(Cfg("Projects/Folder.ini"));
    struct Case {
        const char* file;
        std::string message;
    };
    for (const Case& c :
         {Case{"Missing.ini", "Error loading project file \"" + Cfg("Projects/Missing.ini").string() +
                                  "\", file does not exist."},
          Case{"Huge.ini", "larger than 1 MiB"}, Case{"Folder.ini", "not a regular file"}}) {
        SCOPED_TRACE(c.file);
        interaction->Calls.clear();
        // Each failed load returns false, clears ProjectLoadingFlag and shows exactly one message
        // saying which way it failed.
        EXPECT_FALSE(form->LoadProject(Cfg("Projects").string() + "/" + c.file));
        EXPECT_EQ(form->ProjectPath, current);
        EXPECT_EQ(Value("ZQSpinEditCopies.Value"), "3");
        EXPECT_FALSE(form->ProjectLoadingFlag);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].find(c.message), std::string::npos) << Messages()[0];
    }
}

TEST_F(MainFormFiles, ProjectsMenuListsSavedProjectsWithTheirSubfolders) {
    // notes.txt is not an .ini file and Old/Retired.ini is in another subfolder; neither is in the
    // expected menu below. Files in the folder's root come first, then subfolder entries as
    // "Folder/Name".
    for (const char* name : {"Projects/A/Plan.ini", "Projects/B/Plan.ini", "Projects/Wedding.ini",
                             "Projects/Old/Retired.ini", "Projects/notes.txt", "Projects/Tom & Jerry.ini"})
        testsupport::WriteFile(Cfg(name), "[XCM_Project]\r\nZQSpinEditCopies.Value=2\r\n");
    // The menu always starts with these fixed items, and the project entries are appended after
    // them.
    const Lines fixedItems = {"&New Project",    "&Open Project..",    "-", "&Close Project", "-",
                              "&Save Project..", "Save Project &As..", "-"};
    auto expected = [&](const Lines& projects) {
        Lines all = fixedItems;
        all.insert(all.end(), projects.begin(), projects.end());
        return all;
    };

    // Building twice must not double the entries, and the temporary item pointer is null once
    // building is done.
    form->RebuildProjectsMenu();
    form->RebuildProjectsMenu();
    EXPECT_EQ(form->DynamicProjectItemTemp, nullptr);
    TMenuItem* menu = form->ItemRecentProjects;
    // "&" marks a menu accelerator, so a literal ampersand in a file name is shown doubled.
    EXPECT_EQ(Captions(menu), expected({"Tom && Jerry", "Wedding", "A/Plan", "B/Plan"}));
    TMenuItem* planB = menu->Items(menu->Count() - 1);
    EXPECT_EQ(planB->GetHint(), Cfg("Projects/B/Plan.ini").string());
    // B/Plan is at position 3, counted from 0, among the four listed projects, and its tag holds
    // that number.
    EXPECT_EQ(planB->GetTag(), 3);

    // Clicking an entry loads the file whose full path the item holds as its hint.
    planB->Click();
    EXPECT_EQ(form->ProjectPath, Cfg("Projects/B/Plan.ini").string());
    EXPECT_EQ(Value("ZQSpinEditCopies.Value"), "2");

    // A save lists the new project at once.
    ASSERT_TRUE(form->SaveProject(Cfg("Projects/A/Party.final.ini").string()));
    // The save rebuilds the menu at once. The dotted name keeps its inner dot, and only ".ini" is
    // removed.
    EXPECT_EQ(Captions(menu), expected({"Tom && Jerry", "Wedding", "A/Party.final", "A/Plan", "B/Plan"}));

    // An item whose entry is gone loads nothing.
    planB = menu->Items(menu->Count() - 1);
    // A tag that matches no listed project, or a call with no sender, loads nothing and leaves
    // ProjectPath as it was.
    planB->SetTag(99);
    planB->Click();
    form->DynamicProjectItemLoadOnClick(nullptr);
    EXPECT_EQ(form->ProjectPath, Cfg("Projects/A/Party.final.ini").string());
}

TEST_F(MainFormFiles, OpenAndSaveAsDialogsStartInTheProjectsFolder) {
    const std::string job = Cfg("Projects/Job.ini").string();
    // The first file answer goes to the Save As dialog and the second to the open dialog below.
    interaction->FileAnswers = {job, job};
    form->ItemSaveAsClick(form);
    ASSERT_TRUE(fs::exists(job));
    EXPECT_EQ(form->ProjectPath, job);
    EXPECT_TRUE(form->SaveDialog->OverwritePrompt);
    // The filter is written as pairs of description and pattern separated by '|'.
    EXPECT_EQ(form->SaveDialog->GetFilter(), "Project Files (*.ini)|*.ini|All Files (*.*)|*.*");
    EXPECT_EQ(form->SaveDialog->GetInitialDir(), form->ProjectsFolder);

    SetValue("ZQSpinEditCopies.Value", "3");
    // With the change flag cleared, opening asks no save question, so Calls holds only the two
    // dialogs.
    form->ProjectChangedFlag = false;
    form->ItemOpenProjectClick(form);
    // The file was saved while Copies was still the default 1, so opening it brings 1 back.
    EXPECT_EQ(Value("ZQSpinEditCopies.Value"), "1");
    EXPECT_EQ(form->OpenDialog->GetDefaultExt(), ".ini");

    ASSERT_EQ(interaction->Calls.size(), 2u);
    EXPECT_EQ(interaction->Calls[0].Kind, "save");
    EXPECT_EQ(interaction->Calls[0].Caption, "Save Project File");
    EXPECT_EQ(interaction->Calls[1].Kind, "open");
    EXPECT_EQ(interaction->Calls[1].Caption, "Browse for Project File");
    EXPECT_EQ(interaction->Calls[1].Text, job); // the current project is offered

    // "Save" saves to the current file without asking.
    SetValue("ZQSpinEditCopies.Value", "4");
    // Save reuses ProjectPath, so no third dialog is recorded.
    form->ItemSaveClick(form);
    EXPECT_EQ(interaction->Calls.size(), 2u);
    EXPECT_NE(testsupport::ReadFile(job).find("ZQSpinEditCopies.Value=4"), std::string::npos);
}

// Card stock templates

TEST_F(MainFormFiles, TemplateSavedUnderANewNameIsListedAndChosenAtOnce) {
    // A template in a subfolder is not listed; only files directly in the templates folder are.
    testsupport::WriteFile(Cfg("CardStockTemplates/Party.final.ini"), "[XCM_CardStock]\r\n");
    testsupport::WriteFile(Cfg("CardStockTemplates/sub/Hidden.ini"), "[XCM_CardStock]\r\n");
    form->FillCardStockTemplateList();
    // Names are listed without ".ini" and after "Custom". A dot inside a name is kept.
    EXPECT_EQ(TemplateItems(), (Lines{"Custom", "Party.final"}));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Custom");

    SetValue("ZQSpinEditCountH.Value", "3");
    ASSERT_TRUE(form->CardStockChangedFlag);
    interaction->FileAnswers = {Cfg("CardStockTemplates/Wide.ini").string()};
    // Saving through the button asks for a file, lists the new template, selects it and records
    // its path, all at once.
    form->ButtonSaveStockTemplateClick(form->ButtonSaveStockTemplate);
    ASSERT_EQ(interaction->Calls.size(), 1u);
    EXPECT_EQ(interaction->Calls[0].Caption, "Save Card Stock Template");
    EXPECT_TRUE(form->SaveDialog->OverwritePrompt);
    EXPECT_EQ(form->SaveDialog->GetFilter(), "Card Stock Templates (*.ini)|*.ini|All Files (*.*)|*.*");
    EXPECT_EQ(form->SaveDialog->GetInitialDir(), form->TemplatesFolder);
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Wide");
    EXPECT_EQ(TemplateItems(), (Lines{"Custom", "Party.final", "Wide"}));
    EXPECT_FALSE(form->CardStockChangedFlag);
    EXPECT_EQ(form->CardStockTemplatePath, Cfg("CardStockTemplates/Wide.ini").string());

    // Refilling the list keeps the current template selected, at index 2 after "Custom" and
    // "Party.final".
    form->FillCardStockTemplateList();
    EXPECT_EQ(TemplateItems(), (Lines{"Custom", "Party.final", "Wide"}));
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetItemIndex(), 2);
    EXPECT_FALSE(form->LoadingFlag);

    // The next save offers the template's own file name.
    form->ButtonSaveStockTemplateClick(form->ButtonSaveStockTemplate);
    // The dialog is offered the current template's own file, so a plain save can overwrite it.
    EXPECT_EQ(interaction->Calls.back().Text, Cfg("CardStockTemplates/Wide.ini").string());

    // Picking a template in the list loads it.
    SetValue("ZQSpinEditCountH.Value", "6");
    // The flag is cleared so that choosing from the list asks no save question and reloads the
    // template directly.
    form->CardStockChangedFlag = false;
    form->ComboBoxCardStockTemplate->SetItemIndex(2);
    form->ComboBoxCardStockTemplateSelect(form->ComboBoxCardStockTemplate);
    // The template file holds CountH 3, and reloading it marks the project as changed, since the
    // project names its template.
    EXPECT_EQ(Value("ZQSpinEditCountH.Value"), "3");
    EXPECT_TRUE(form->ProjectChangedFlag);
}

TEST_F(MainFormFiles, ATemplateThatCannotBeReadKeepsPathFlagsAndValues) {
    const std::string good = Cfg("CardStockTemplates/Good.ini").string();
    testsupport::WriteFile(good, "[XCM_CardStock]\r\nZQSpinEditCountH.Value=3\r\n");
    testsupport::WriteFile(Cfg("CardStockTemplates/Huge.ini"),
                           "[XCM_CardStock]\r\nZQSpinEditCountH.Value=9\r\n;" +
                               std::string(1024 * 1024, 'x') + "\r\n");
    fs::create_directories(Cfg("CardStockTemplates/Folder.ini"));
    // A good template is loaded first, so each failure below can be checked against a known path
    // and value.
    ASSERT_TRUE(form->LoadCardStockTemplate(good));
    EXPECT_EQ(Value("ZQSpinEditCountH.Value"), "3");

    for (const char* file : {"Missing.ini", "Huge.ini", "Folder.ini"}) {
        SCOPED_TRACE(file);
        interaction->Calls.clear();
        // Each failed load returns false and leaves the path, the value, LoadingFlag and
        // CardStockChangedFlag as they were.
        EXPECT_FALSE(form->LoadCardStockTemplate(Cfg("CardStockTemplates").string() + "/" + file));
        EXPECT_EQ(form->CardStockTemplatePath, good);
        EXPECT_EQ(Value("ZQSpinEditCountH.Value"), "3");
        EXPECT_FALSE(form->LoadingFlag);
        EXPECT_FALSE(form->CardStockChangedFlag);
        ASSERT_EQ(Messages().size(), 1u);
        // What happened, not a known problem of some system.
        const std::string what = std::string(file) == "Missing.ini" ? "does not exist" : "could not be read";
        // A missing file is reported as not existing. A file over the bound and a folder are both
        // reported as not readable, and the file name always appears.
        EXPECT_NE(Messages()[0].find(what), std::string::npos) << Messages()[0];
        EXPECT_EQ(Messages()[0].find("Windows"), std::string::npos) << Messages()[0];
        EXPECT_NE(Messages()[0].find(file), std::string::npos) << Messages()[0];
    }
}

// The save questions

TEST_F(MainFormFiles, ProjectQuestionAnswers) {
    const std::string job = Cfg("Projects/Job.ini").string();
    struct Case {
        int answer;
        bool goesOn;
        bool saved;
    };
    // Yes saves and goes on, No goes on without saving, and Cancel stops. Only Yes writes Copies 5
    // to the file and clears the changed flag.
    for (const Case& c : {Case{IDYES, true, true}, Case{IDNO, true, false}, Case{IDCANCEL, false, false}}) {
        SCOPED_TRACE(c.answer);
        // Each pass first saves the job, so the file starts with the Copies value left by the
        // previous pass, and the change to 5 is the only one pending.
        ASSERT_TRUE(form->SaveProject(job));
        SetValue("ZQSpinEditCopies.Value", "5");
        ASSERT_TRUE(form->ProjectChangedFlag);
        Script({c.answer});

        EXPECT_EQ(form->ConfirmSaveProject(), c.goesOn);
        ASSERT_EQ(interaction->Calls.size(), 1u);
        EXPECT_EQ(interaction->Calls[0].Text, "Save current project settings first?");
        EXPECT_EQ(interaction->Calls[0].Caption, "Tessaly Confirmation..");
        // The question uses Yes/No/Cancel buttons with a warning icon. The flags are compared as
        // unsigned.
        EXPECT_EQ(interaction->Calls[0].Flags, unsigned(MB_YESNOCANCEL | MB_ICONWARNING));
        EXPECT_EQ(testsupport::ReadFile(job).find("ZQSpinEditCopies.Value=5") != std::string::npos, c.saved);
        EXPECT_EQ(form->ProjectChangedFlag, !c.saved);
        // Putting Copies back to 1 sets the changed flag again. The save at the top of the next
        // pass then writes it.
        SetValue("ZQSpinEditCopies.Value", "1");
    }

    // Nothing changed: no question.
    ASSERT_TRUE(form->SaveProject(job));
    Script({});
    // With no unsaved change, ConfirmSaveProject returns true without asking anything.
    EXPECT_TRUE(form->ConfirmSaveProject(true));
    EXPECT_TRUE(interaction->Calls.empty());
}

TEST_F(MainFormFiles, ANeverSavedProjectIsAskedAboutBeforeANewOneOrAnotherIsOpened) {
    const std::string other = Cfg("Projects/Other.ini").string();
    // Another project with the limit switched off. Opening it would visibly change the window.
    testsupport::WriteFile(other, "[XCM_Project]\r\nacCheckGroupBoxLimitPrint.Checked=False\r\n");
    const std::string images = "/p/a.jpg\r\n/p/b.jpg\r\n/p/c.jpg\r\n/p/d.jpg\r\n/p/e.jpg\r\n"; // 2 pages
    SetValue("RichEditImageFilesStart.Lines", images);
    form->RecalcPrintInfo(form);
    // The limit is ticked with no project file, so the project is changed but has never been
    // saved.
    SetValue("acCheckGroupBoxLimitPrint.Checked", "True");
    ASSERT_TRUE(form->ProjectChangedFlag);
    ASSERT_TRUE(form->ProjectPath.empty());

    // Leaving the program only keeps the settings: not asked.
    EXPECT_TRUE(form->ConfirmSaveProject());
    EXPECT_TRUE(interaction->Calls.empty());

    // Cancel to a new project, and to the project picked in the open dialog.
    Script({IDCANCEL, IDCANCEL, IDYES}, {other});
    form->ItemNewProjectClick(form);
    form->ItemOpenProjectClick(form);
    EXPECT_EQ(Messages().size(), 2u);
    EXPECT_TRUE(form->ProjectChangedFlag);
    EXPECT_EQ(form->ProjectPath, "");
    EXPECT_EQ(Value("acCheckGroupBoxLimitPrint.Checked"), "True");

    // Yes with the save dialog cancelled: still not saved, so nothing goes.
    form->ItemCloseProjectClick(form);
    EXPECT_EQ(interaction->Calls.back().Kind, "save");
    EXPECT_TRUE(form->ProjectChangedFlag);
    EXPECT_EQ(Value("acCheckGroupBoxLimitPrint.Checked"), "True");

    // Yes, saved under a name: the new project starts with the image list as it is.
    const std::string job = Cfg("Projects/Mine.ini").string();
    // Yes followed by the file name saves the old project there. The new project then starts with
    // cleared page settings but keeps the picture list.
    Script({IDYES}, {job});
    form->ItemNewProjectClick(form);
    EXPECT_TRUE(fs::exists(job));
    EXPECT_EQ(form->ProjectPath, "");
    EXPECT_FALSE(form->ProjectChangedFlag);
    EXPECT_EQ(Value("acCheckGroupBoxLimitPrint.Checked"), "False");
    EXPECT_EQ(Value("ZQSpinEditStartPrintPage.Value"), "1");
    // An end page of 0 with the limit off: the new project sets no page range.
    EXPECT_EQ(Value("ZQSpinEditEndPrintPage.Value"), "0");
    EXPECT_EQ(Value("ZQSpinEditCurrentPageView.Value"), "1");
    EXPECT_EQ(Value("RichEditImageFilesStart.Lines"), images);
}

TEST_F(MainFormFiles, CardStockQuestionAnswers) {
    struct Case {
        int answer;
        std::optional<std::string> file; // the save dialog's answer
        bool goesOn;
        Lines items; // the template list afterwards
    };
    const std::string wide = Cfg("CardStockTemplates/Wide.ini").string();
    // Yes with a file saves, goes on and lists Wide. Yes with the dialog cancelled stops. No goes
    // on unsaved. Cancel stops. Only the first case adds a template to the list.
    for (const Case& c :
         {Case{IDYES, wide, true, {"Custom", "Wide"}}, Case{IDYES, std::nullopt, false, {"Custom"}},
          Case{IDNO, std::nullopt, true, {"Custom"}}, Case{IDCANCEL, std::nullopt, false, {"Custom"}}}) {
        SCOPED_TRACE(c.answer);
        // The template file is removed on each pass, so the list starts with "Custom" alone.
        fs::remove(wide);
        form = NewForm();
        form->FillCardStockTemplateList();
        SetValue("ZQSpinEditCountH.Value", "3");
        ASSERT_TRUE(form->CardStockChangedFlag);
        Script({c.answer}, {c.file});

        EXPECT_EQ(form->ConfirmSaveCardStockTemplate(), c.goesOn);
        EXPECT_EQ(interaction->Calls[0].Text, "Save current card stock template settings first?");
        EXPECT_EQ(interaction->Calls[0].Caption, "Tessaly Confirmation..");
        EXPECT_EQ(TemplateItems(), c.items);
        // The change flag is cleared only when a template file was actually written.
        EXPECT_EQ(form->CardStockChangedFlag, !c.file.has_value());
    }
}

TEST_F(MainFormFiles, ImageListWithAwkwardPathsComesBackAsItWas) {
    // Each line carries something an ini file treats specially or can lose: an '=', leading
    // blanks, a quote, a ';', a leading '[', bytes outside ASCII, and an empty line. All must
    // round-trip unchanged.
    const std::string images =
        "/p/a=b.jpg\r\n  /p/leading blank.jpg\r\n/p/quote\"d.jpg\r\n/p/semi;colon.jpg\r\n"
        "[/p/bracket].jpg\r\n/p/\xC3\xBCnicode.jpg\r\n\r\n/p/after an empty line.jpg\r\n";
    SetValue("RichEditImageFilesStart.Lines", images);
    ASSERT_TRUE(form->SaveConfig());
    form = NewForm();
    ASSERT_TRUE(form->LoadConfig());
    EXPECT_EQ(Value("RichEditImageFilesStart.Lines"), images);
}

// The size bound: what the window writes it reads again; what it reads it can
// write again with every value it adds, also once numbers and ticks are
// changed; and a project it reads leaves settings it can write, though they
// hold the same picture list beside their own values. A file that cannot meet
// that is refused whole, and said.

namespace {

// 1048576 bytes, the program's own size bound for settings and project files.
constexpr std::size_t kMiB = std::size_t{1} << 20;

// 34 characters long; the worked sizes below rely on that length.
const std::string PicturePath = "/home/me/Pictures/wedding/card.jpg";

// A picture list of lines of n characters in all, line ends not counted.
std::vector<std::string> PictureLines(std::size_t n) {
    // Dividing by 35 rather than 34 leaves room for a short last line. For n = 100: 100 / 35 = 2
    // full lines of 34 take 68 characters, and a line of 32 'p' holds the rest.
    std::vector<std::string> lines(n / (PicturePath.size() + 1), PicturePath);
    if (const std::size_t rest = n - lines.size() * PicturePath.size(); rest > 0)
        lines.push_back(std::string(rest, 'p'));
    return lines;
}

// Every line, the last included, is followed by end.
std::string Joined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines)
        text += line + end;
    return text;
}

// The list of n characters as the program writes it after "=": text:"…" with
// $0D$0A after every line.
std::size_t WrittenListSize(std::size_t n) {
    // 7 counts text:" (6 characters) and the closing quote, and each line adds a 6-character
    // $0D$0A. For n = 100: 2 full lines, a third for the rest, so 7 + 100 + 18 = 125.
    const std::size_t full = n / (PicturePath.size() + 1);
    // n > full × 34 is the same test PictureLines uses to add a short last line.
    const std::size_t lines = full + (n > full * PicturePath.size() ? 1 : 0);
    return 7 + n + 6 * lines;
}

// Ways a file reaches the bound: by its picture list, as the program writes it
// or as a person writes it by hand, or by keys of its own beside a list in
// quotes. file(section, n) is the file; written(n) the size of what fills it
// as the program writes it.
struct TListForm {
    const char* what;
    // n sets how many characters of the list, or of the file's own note, the file holds.
    std::function<std::string(const std::string& section, std::size_t n)> file;
    // The same n measured as the program would write the part that grows. It must increase with n
    // for the searches below to work.
    std::function<std::size_t(std::size_t n)> written;
};

const TListForm Forms[] = {
    {"as the program writes it",
     [](const std::string& section, std::size_t n) {
         // CRLF line ends, the escaped list and a trailing blank line, as the program's own output
         // looks.
         return "[" + section + "]\r\nRichEditImageFilesStart.Lines=text:\"" +
                Joined(PictureLines(n), "$0D$0A") + "\"\r\n\r\n";
     },
     WrittenListSize},
    {"by hand, lines ending in line feeds",
     [](const std::string& section, std::size_t n) {
         // Line feeds only, an escaped $0A between lines and two other keys before the list. Once
         // saved, the program writes $0D$0A, so its written size matches the first form.
         return "[" + section +
                "]\nZQSpinEditCopies.Value=2\nComboBoxPrinterList.Text=\"Print to PDF\"\n"
                "RichEditImageFilesStart.Lines=text:\"" +
                Joined(PictureLines(n), "$0A") + "\"\n";
     },
     WrittenListSize},
    {"one picture in quotes, beside keys of the file's own",
     [](const std::string& section, std::size_t n) {
         // The list is one picture. The file's size grows through a [Notes] section that is not
         // the window's, whose Text holds n characters in quotes: n + 2 when written.
         return "[" + section + "]\r\nRichEditImageFilesStart.Lines=\"" + PicturePath +
                "\"\r\n[Notes]\r\nText=\"" + std::string(n, 'n') + "\"\r\n";
     },
     [](std::size_t n) { return n + 2; }},
};

// The largest n in [low, high) for which accepts(n) holds, accepts(low) being
// true and accepts(high) false.
std::size_t LargestAccepted(std::size_t low, std::size_t high,
                            const std::function<bool(std::size_t)>& accepts) {
    // The loop keeps accepts(low) true and accepts(high) false until they are adjacent. With low
    // 0, high 8 and accepts true up to 5: middle 4 gives low 4, middle 6 gives high 6, middle 5
    // gives low 5, and the result is 5.
    while (high - low > 1) {
        const std::size_t middle = low + (high - low) / 2;
        (accepts(middle) ? low : high) = middle;
    }
    return low;
}

// The largest n whose written size is at most limit.
std::size_t LargestWithin(std::size_t limit, const std::function<std::size_t(std::size_t)>& written) {
    // Searches every n up to 1 MiB. written(0) is far below any bound used here, so low = 0 is
    // accepted.
    return LargestAccepted(0, kMiB + 1, [&](std::size_t n) { return written(n) <= limit; });
}

// The largest n for which a file of that form loads, files being held to
// bound. Everything else a file holds takes less than 4 KiB, so the edge lies
// where what fills it takes between 4 KiB less than the bound and the bound.
std::size_t LargestLoaded(const TListForm& form, const std::function<bool(std::size_t)>& loads,
                          std::size_t bound = kMiB) {
    // Anything beside the growing part is under 4 KiB, so this n always fits. Past the n whose
    // written part reaches the bound, the whole file is over it. That brackets the edge within a
    // few thousand values.
    const std::size_t low = LargestWithin(bound - 4096, form.written);
    const std::size_t high = LargestWithin(bound, form.written) + 1;
    // These checks confirm the bracket before searching it. A wrong bracket would make the
    // bisection return a meaningless edge.
    EXPECT_TRUE(loads(low));
    EXPECT_FALSE(loads(high));
    // Each probe writes a file and loads it, so the search costs about a dozen loads rather than
    // thousands.
    return LargestAccepted(low, high, loads);
}

class SavedSizeBound : public MainFormFiles {
protected:
    // A fresh window, and nothing said yet.
    void NewWindow() {
        // A new window has the program's bound again, so the test's bound is applied to it before
        // anything is read.
        form = NewForm();
        HoldFilesTo(bound);
        interaction->Calls.clear();
    }

    // Holds the settings and projects of this window and every new one to
    // bytes instead of the program's 1 MiB. The measure is the same whatever
    // the bound, and each file read or written is smaller.
    void HoldFilesTo(std::size_t bytes) {
        bound = bytes;
        // Settings and projects are kept by two separate ini objects, so both must be held to the
        // same bound.
        for (storage::TrsIniData* ini : {form->rsIniData, form->rsIniDataProject})
            ini->SetMaxFileSize(bound);
    }
    std::size_t bound = kMiB;

    // Every number, tick and choice the files hold at a value that takes
    // more room than the one it had.
    void WidenValuesThatAreNotTyped() {
        // 12.25 is longer than the defaults and the values loaded. Flipping each tick and choosing
        // larger indexes, a wider splitter and a longer tab name all take more characters when
        // written.
        for (const char* key :
             {"ZQSpinEditCopies.Value", "ZQSpinEditBorder.Value", "ZQSpinEditOverallIndent.Value"})
            SetValue(key, "12.25");
        for (const char* key :
             {"CheckBoxPrintCrops.Checked", "CheckBoxCopiesAsJobs.Checked", "CheckBoxMarginAsPercent.Checked",
              "CheckBoxAutoRotateStillImageStart.Checked", "acCheckGroupBoxLimitPrint.Checked",
              "CheckBoxPrintAsOneJob.Checked"})
            SetValue(key, Value(key) == "True" ? "False" : "True");
        SetValue("ComboBoxPageSize.ItemIndex", "10");
        SetValue("acSplitterPanelStills.SplitterPos", "1234");
        SetValue("PageControl.ActivePage", "TabSheetPrinterOptions");
        // Negative four-digit numbers make the written window placement longer.
        form->Window()->setGeometry(QRect(-1234, -1234, 1234, 1234));
    }

    // The last message shown, for a failure's note.
    std::string Told() const { return Messages().empty() ? "" : Messages().back(); }
};

} // namespace

TEST_F(SavedSizeBound, AProjectOfTheLargestSizeReadSavesAgainAndLeavesSettingsThatSave) {
    // A sixteenth of the program's bound: the same edges with a sixteenth of
    // the work. What the window saves is held to the program's own below.
    HoldFilesTo(kMiB / 16);
    // 65536 is kMiB / 16, the bound set just above, as the refusal message gives it.
    const std::string boundText = "larger than 65536 bytes";
    const std::string project = Cfg("Projects/Large.ini").string();
    for (const TListForm& f : Forms) {
        SCOPED_TRACE(f.what);
        // Every probe rewrites the file and loads it into the current window. A probe's result
        // therefore depends only on that file's size.
        auto loads = [&](std::size_t n) {
            testsupport::WriteFile(project, f.file("XCM_Project", n));
            return form->LoadProject(project);
        };
        const std::size_t largest = LargestLoaded(f, loads, bound);

        NewWindow();
        // The largest file that loads must load silently, with nothing held back.
        ASSERT_TRUE(loads(largest)) << Told();
        EXPECT_TRUE(Messages().empty()) << Told();
        const std::string list = Value("RichEditImageFilesStart.Lines");
        EXPECT_TRUE(form->SaveConfig()) << Told();
        EXPECT_TRUE(form->SaveProject(Cfg("Projects/Saved.ini").string())) << Told();
        // The largest load leaves the window's files within a kilobyte of the bound. The saves
        // that follow therefore test the edge and not a small file.
        EXPECT_GT(std::max(fs::file_size(Cfg("Tessaly.ini")), fs::file_size(Cfg("Projects/Saved.ini"))),
                  bound - 1024)
            << "what the window adds takes little room";
        // Numbers, ticks and choices changed since never make a save too large.
        WidenValuesThatAreNotTyped();
        EXPECT_TRUE(form->SaveConfig()) << Told();
        EXPECT_TRUE(form->SaveProject(Cfg("Projects/Saved.ini").string())) << Told();
        EXPECT_TRUE(Messages().empty());

        // One character more is refused whole, and said; the window keeps what it held.
        NewWindow();
        // A known list and Copies value, with nothing pending, against which the refused load can
        // be checked.
        SetValue("RichEditImageFilesStart.Lines", "/kept.jpg\r\n");
        SetValue("ZQSpinEditCopies.Value", "3");
        form->ProjectChangedFlag = false;
        EXPECT_FALSE(loads(largest + 1));
        ASSERT_EQ(Messages().size(), 1u);
        // Refusals name the bound in bytes when the bound is not the program's 1 MiB.
        EXPECT_NE(Messages()[0].find(boundText), std::string::npos) << Messages()[0];
        EXPECT_EQ(Value("RichEditImageFilesStart.Lines"), "/kept.jpg\r\n");
        EXPECT_EQ(Value("ZQSpinEditCopies.Value"), "3");
        EXPECT_EQ(form->ProjectPath, "");
        // This save writes the kept list, which the fresh window below reads back from the
        // settings file.
        EXPECT_TRUE(form->SaveConfig());

        // What was saved at the largest size reads again, settings and project.
        NewWindow();
        EXPECT_TRUE(form->LoadConfig());
        EXPECT_EQ(Value("RichEditImageFilesStart.Lines"), "/kept.jpg\r\n");
        NewWindow();
        EXPECT_TRUE(form->LoadProject(Cfg("Projects/Saved.ini").string()));
        // The project saved at the largest size reads back with the very list that was loaded.
        EXPECT_EQ(Value("RichEditImageFilesStart.Lines"), list);
        EXPECT_TRUE(Messages().empty()) << Told();
        // The settings file is removed before the next form's pass.
        fs::remove(Cfg("Tessaly.ini"));
    }
}

TEST_F(SavedSizeBound, SettingsOfTheLargestSizeReadSaveAgain) {
    HoldFilesTo(kMiB / 16); // as the project above
    const std::string settings = Cfg("Tessaly.ini").string();
    // Settings as the program writes them come back in the test after this one.
    for (const TListForm& f : {Forms[1], Forms[2]}) {
        SCOPED_TRACE(f.what);
        // Each probe uses a new window, so values from an earlier probe's load cannot carry over.
        auto loads = [&](std::size_t n) {
            testsupport::WriteFile(settings, f.file("XCM_MainForm.rsPropSaver", n));
            NewWindow();
            return form->LoadConfig();
        };
        const std::size_t largest = LargestLoaded(f, loads, bound);

        ASSERT_TRUE(loads(largest));
        EXPECT_TRUE(Messages().empty()) << Told();
        const std::string list = Value("RichEditImageFilesStart.Lines");
        WidenValuesThatAreNotTyped();
        ASSERT_TRUE(form->SaveConfig()) << Told();
        // The saved settings lie within a kilobyte of the bound, so the reread below exercises the
        // edge.
        EXPECT_GT(fs::file_size(settings), bound - 1024);
        NewWindow();
        EXPECT_TRUE(form->LoadConfig());
        EXPECT_EQ(Value("RichEditImageFilesStart.Lines"), list);
        EXPECT_TRUE(Messages().empty()) << Told();

        EXPECT_FALSE(loads(largest + 1));
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_NE(Messages()[0].find("larger than 65536 bytes"), std::string::npos) << Messages()[0];
        // The refused file sets nothing, so the fresh window keeps its empty list.
        EXPECT_EQ(Value("RichEditImageFilesStart.Lines"), "");
    }
}

TEST_F(SavedSizeBound, WhatTheWindowSavesAtTheLargestSizeReadsAgain) {
    const std::string project = Cfg("Projects/Large.ini").string();
    // The list is given with CRLF line ends, as typed. Both the project save and the settings save
    // must succeed at a given n.
    auto saves = [&](std::size_t n) {
        SetValue("RichEditImageFilesStart.Lines", Joined(PictureLines(n), "\r\n"));
        return form->SaveProject(project) && form->SaveConfig();
    };
    // The edge is bracketed the same way as in LargestLoaded, but at the program's own 1 MiB and
    // against saving rather than loading.
    const std::size_t largest = LargestAccepted(LargestWithin(kMiB - 4096, WrittenListSize),
                                                LargestWithin(kMiB, WrittenListSize) + 1, saves);
    ASSERT_TRUE(saves(largest));
    // The settings file holds the same list, so it too lies within a kilobyte of 1 MiB.
    EXPECT_GT(fs::file_size(Cfg("Tessaly.ini")), kMiB - 1024);
    const std::string saved = testsupport::ReadFile(project);

    // One character more is not written, and said; the files stay as they were.
    interaction->Calls.clear();
    SetValue("RichEditImageFilesStart.Lines", Joined(PictureLines(largest + 1), "\r\n"));
    // Only the project save is tried with the longer list. It is refused, with a single message,
    // and the file from the largest save stays as it was.
    EXPECT_FALSE(form->SaveProject(project));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("larger than 1 MiB"), std::string::npos) << Messages()[0];
    EXPECT_EQ(testsupport::ReadFile(project), saved);

    NewWindow();
    // Both files written at the largest size load in fresh windows and give back the same picture
    // list.
    EXPECT_TRUE(form->LoadConfig());
    EXPECT_EQ(Value("RichEditImageFilesStart.Lines"), Joined(PictureLines(largest), "\r\n"));
    NewWindow();
    EXPECT_TRUE(form->LoadProject(project));
    EXPECT_EQ(Value("RichEditImageFilesStart.Lines"), Joined(PictureLines(largest), "\r\n"));
    EXPECT_TRUE(Messages().empty()) << Told();
}
