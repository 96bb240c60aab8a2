// The window's life: the start routine with its set-up step, the command line,
// the font fit, and closing (the close question and the end of the desktop
// session; "&Exit" closes through the same question).
#include "app/XCM_MainFormUnit.h"

#include "DebugLibrary/KtDebug.h"
#include "Utils/KtConfigDir.h"
#include "Utils/KtUpdater.h"
#include "Utils/KtUtilsWin.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UserInteraction.h"
#include "platform/gui/Fonts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <iostream>

using namespace platform;

namespace {

void Log(const std::string& text) {
    if (KtDebug::IsEnabled())
        debugout() << text;
}

// A failure of an unattended run: on standard error whatever else shows it.
void ReportFailure(const std::string& text) {
    std::cerr << "Tessaly: " << text << std::endl;
    Log(text);
}

} // namespace

// Start-up

void TXCM_MainForm::StartUp(const std::string& configFolder) {
    if (ReadyFlag)
        return;
    ConfigFolder = configFolder;
    SetupStuff();
    FillCardStockTemplateList();
    RebuildProjectsMenu();
    LoadConfig();
    // The saved template, or the first saved one in place of "Custom".
    TStrings& items = *ComboBoxCardStockTemplate->GetItems();
    const std::string saved = ComboBoxCardStockTemplate->GetText();
    int index = items.IndexOf(saved);
    // A template removed since the last run is not asked for again at every start.
    if (index < 0) {
        Log("The saved card stock template \"" + saved + "\" is no longer there.");
        index = 0;
    }
    if (index == 0 && items.Count() >= 2)
        index = 1;
    ComboBoxCardStockTemplate->SetItemIndex(index);
    ReadyFlag = true;
    ComboBoxCardStockTemplateSelect(this);
    ProjectChangedFlag = false;
    CardStockChangedFlag = false;
    NeedsRedrawFlag = true;
    UpdateCustomPaperControls();
    HandleCommandLine();
}

void TXCM_MainForm::SetupStuff() {
    ProgramFolder = KT_GetProgramDirectory();
    if (ConfigFolder.empty())
        KT_GetConfigDirectory("", ConfigFolder, true, "Tessaly", "Quorvane\\Tessaly", PortableFlag);
    KT_AddTrailingBackslash(ConfigFolder);
    KT_CopyDefaultFileToConfigDir("", "Tessaly.ini", ConfigFolder, true);
    Log("Setting ini file: " + SettingsFileName());
    KT_CopyDefaultFolderToConfigDir("Projects", ConfigFolder, ProgramFolder);
    ProjectsFolder = ConfigFolder + "Projects/";
    KT_CopyDefaultFolderToConfigDir("CardStockTemplates", ConfigFolder, ProgramFolder);
    TemplatesFolder = ConfigFolder + "CardStockTemplates/";
    printInfo_ = app::TPrintInfo{};
    CurrentPage = 1;
    ProjectChangedFlag = false;
    CardStockChangedFlag = false;
    NeedsRedrawFlag = false;
    if (!PortableFlag)
        KT_UbuWriteRedirectFile("Tessaly", ProgramFolder);
}

// Command line

void TXCM_MainForm::HandleCommandLine() {
    std::vector<std::string> arguments;
    const QStringList words = QCoreApplication::arguments();
    for (qsizetype i = 1; i < words.size(); ++i)
        arguments.push_back(words[i].toStdString());
    ProcessCommandLineArgs(std::move(arguments));
}

void TXCM_MainForm::ProcessCommandLineArgs(std::vector<std::string> arguments) {
    bool previewPending = false;
    // A project that could not be loaded is never stood in for by whatever was
    // on screen: nothing of this run is previewed or printed.
    bool projectFailed = false;
    auto preview = [this] {
        RecalcPrintInfo(this);
        ButtonPreviewClick(this);
    };
    for (const app::TCommand& command : app::ParseCommandLine(arguments)) {
        switch (command.Kind) {
        case app::TCommandKind::Project:
            if (!command.MissingValue) {
                bool loaded = false;
                try {
                    loaded = LoadProject(command.Value);
                } catch (const std::exception& error) {
                    ShowUserMessage(error.what());
                }
                if (!loaded) {
                    projectFailed = true;
                    CommandLineExitCode = app::ExitProjectNotLoaded;
                    ReportFailure("the project \"" + command.Value +
                                  "\" could not be loaded; nothing is previewed or printed.");
                } else if (const std::string stock = ComboBoxCardStockTemplate->GetText();
                           stock != "Custom" && TemplateDisplayName(CardStockTemplatePath) != stock) {
                    // Its cards would go onto the card stock of the last run.
                    projectFailed = true;
                    CommandLineExitCode = app::ExitProjectNotLoaded;
                    ReportFailure("the card stock template \"" + stock + "\" of the project \"" +
                                  command.Value + "\" could not be loaded; nothing is previewed or printed.");
                }
                previewPending = true;
            }
            ProjectChangedFlag = false;
            break;
        case app::TCommandKind::Movie:
            if (!command.MissingValue)
                previewPending = true;
            ProjectChangedFlag = false;
            break;
        case app::TCommandKind::Preview:
            PageControl->SetActivePage(TabSheetPrinterOptions);
            if (!projectFailed)
                preview();
            ProjectChangedFlag = false;
            previewPending = false;
            break;
        case app::TCommandKind::Count:
            if (command.MissingValue)
                break;
            ZQSpinEditCopies->SetValue(app::CopiesFromCountArgument(command.Value));
            ProjectChangedFlag = false;
            break;
        case app::TCommandKind::Print:
            PageControl->SetActivePage(TabSheetPrinterOptions);
            if (projectFailed) {
                if (CommandLineExitCode == app::ExitOk)
                    CommandLineExitCode = app::ExitProjectNotLoaded;
            } else {
                QCoreApplication::processEvents();
                RecalcPrintInfo(this);
                pagesSent_ = 0;
                ButtonPrintClick(this);
                if (pagesSent_ == 0 || pagesSent_ < printInfo_.pagesToPrint) {
                    CommandLineExitCode = app::ExitPrintFailed;
                    ReportFailure("printing failed: " + std::to_string(pagesSent_) + " of " +
                                  std::to_string(printInfo_.pagesToPrint) + " pages were sent (" +
                                  StatusBar->GetSimpleText() + ")");
                }
            }
            ProjectChangedFlag = false;
            previewPending = false;
            break;
        case app::TCommandKind::Exit:
            ProjectChangedFlag = false;
            previewPending = false;
            // Asked for on the command line: the program ends whatever the
            // save questions get.
            ForcedQuitFlag = true;
            Close();
            break;
        case app::TCommandKind::Hide:
            break;
        }
    }
    if (previewPending && !projectFailed)
        preview();
}

// Font

int TXCM_MainForm::GetScreenPixelsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? static_cast<int>(screen->logicalDotsPerInchX() + 0.5) : -1;
}

void TXCM_MainForm::ScaleFormFontForDpi(TForm& form, int dpi) {
    // Only the family: Qt already sizes points for the screen, and scaling
    // them again would shrink text on a high-resolution screen.
    QWidget* window = form.Widget();
    QFont font = window->font();
    font.setFamily(StandInFamily("Microsoft Sans Serif"));
    window->setFont(font);
    Log("Window font " + font.family().toStdString() + " at " + std::to_string(dpi) + " dpi");
}

void TXCM_MainForm::FixMainFormFontForDpi() {
    ScaleFormFontForDpi(*this, GetScreenPixelsPerInch());
}

// Closing

void TXCM_MainForm::FormCloseQuery(TObject*, bool& canClose) {
    // Closing in the middle of a page would free what the drawing still uses.
    if (Busy()) {
        canClose = false;
        CancelFlag = true;
        return;
    }
    Log("IN TXCM_MainForm::FormCloseQuery 1 with wantsquit = " + std::to_string(UserQuitFlag ? 1 : 0));
    // A settings file that cannot be written is said, and the questions are
    // still asked: a changed project is never left without asking.
    try {
        SaveConfig();
    } catch (const std::exception& error) {
        ShowUserMessage(std::string("The settings could not be saved: ") + error.what());
    }
    bool agreed = false;
    try {
        agreed = ConfirmSaveCardStockTemplate() && ConfirmSaveProject();
    } catch (const std::exception& error) {
        // A file the person asked to save was not written: the window stays.
        ShowUserMessage(error.what());
    }
    if (agreed || ForcedQuitFlag) {
        Log("IN TXCM_MainForm::FormCloseQuery 2");
        canClose = true;
    } else {
        canClose = false;
    }
}

void TXCM_MainForm::WMQueryEndSession() {
    UserQuitFlag = true;
    ForcedQuitFlag = true;
    Close();
}
