// The window's life: the start routine with its set-up step, the command line,
// the font fit, and closing (the close question and the end of the desktop
// session; "&Exit" closes through the same question).
#include "app/XCM_MainFormUnit.h"

#include "DebugLibrary/KtDebug.h"
#include "Utils/KtConfigDir.h"
#include "Utils/KtUpdater.h"
#include "Utils/KtUtilsWin.h"
#include "platform/core/HeldFiles.h"
#include "platform/core/Streams.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UserInteraction.h"
#include "platform/gui/Fonts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <utility>
#include <vector>

using namespace platform;
namespace fs = std::filesystem;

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

// Removes what saves cut short left beside the files the program saves itself:
// the settings, the card stock templates, the projects, which the save dialog
// may also put in a folder below "Projects/", and the updater's redirect file
// (redirectFolder, empty when none is written). Only files of the program's
// own temporary name go, of this user, not marked by a save still running nor
// held open by a process, and a few seconds old; no link is followed below the
// configuration folder, nor in the redirect folder.
void RemoveStaleSaveTemporaries(const std::string& configFolder, const std::string& redirectFolder) {
    std::vector<TLeftOverPlace> places = {{configFolder, ".", false},
                                          {configFolder, "CardStockTemplates", false},
                                          {configFolder, "Projects", true}};
    if (!redirectFolder.empty())
        places.push_back({redirectFolder, ".", false});
    for (const TLeftOverPlace& place : places)
        for (const std::string& path :
             RemoveLeftOverFiles(place, IsSaveTemporaryName, std::chrono::seconds(5)))
            Log("Removed \"" + path + "\", left by a save that was cut short.");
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
    // A failed copy is said: the next start tries again.
    auto tell = [this](const std::string& text) {
        if (TApplication::HasDisplay())
            Log(text);
        ShowUserMessage(text + " It will be tried again at the next start.");
    };
    if (!KT_CopyDefaultFileToConfigDir("", "Tessaly.ini", ConfigFolder, true))
        tell("The default settings file could not be copied into \"" + ConfigFolder + "\".");
    Log("Setting ini file: " + SettingsFileName());
    for (const char* folder : {"Projects", "CardStockTemplates"}) {
        std::string error;
        if (!KT_CopyDefaultFolderToConfigDir(folder, ConfigFolder, ProgramFolder, &error))
            tell(std::string("The default folder \"") + folder + "\" could not be copied into \"" +
                 ConfigFolder + "\": " + error + ".");
    }
    ProjectsFolder = ConfigFolder + "Projects/";
    TemplatesFolder = ConfigFolder + "CardStockTemplates/";
    RemoveStaleSaveTemporaries(ConfigFolder, PortableFlag ? std::string() : KT_UbuRedirectFolder());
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
    // The bytes the system gave: a file name need not be valid UTF-8.
    std::vector<std::string> arguments;
    if (!app::ProgramArguments(arguments)) {
        const QStringList words = QCoreApplication::arguments();
        for (qsizetype i = 1; i < words.size(); ++i)
            arguments.push_back(words[i].toStdString());
    }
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
    // Unknown arguments are passed over, but a script learns which.
    std::vector<std::string> warnings;
    const std::vector<app::TCommand> commands = app::ParseCommandLine(arguments, &warnings);
    // Until it is done: the window, if it is shown then, tells its notes in boxes again.
    CommandLineUnattended = app::RunsUnattended(commands);
    struct TDone {
        bool& unattended;
        std::string& notes;
        ~TDone() {
            unattended = false;
            notes.clear();
        }
    } done{CommandLineUnattended, commandLineNotes_};
    for (const std::string& warning : warnings)
        ReportFailure(warning);
    for (const app::TCommand& command : commands) {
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
                } else if (!CardStockNotLoaded.empty()) {
                    // Its cards would go onto the card stock of the last run.
                    projectFailed = true;
                    CommandLineExitCode = app::ExitProjectNotLoaded;
                    ReportFailure("the card stock template \"" + CardStockNotLoaded + "\" of the project \"" +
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
            ReportCountTaken(command.Value);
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
                if (const std::string nothing = NothingToPrintReason(); pagesSent_ == 0 && !nothing.empty()) {
                    // The job has no page to send: why, not a count of pages.
                    CommandLineExitCode = app::ExitPrintFailed;
                    ReportFailure(nothing);
                } else if (pagesSent_ == 0 || pagesSent_ < printInfo_.pagesToPrint) {
                    CommandLineExitCode = app::ExitPrintFailed;
                    ReportFailure("printing failed: " + std::to_string(pagesSent_) + " of " +
                                  std::to_string(printInfo_.pagesToPrint) + " pages were sent (" +
                                  StatusBar->GetSimpleText() + ")");
                } else if (!unreadable_.empty() || !damaged_.empty()) {
                    // Blank cards are no success a script may take for one.
                    if (CommandLineExitCode == app::ExitOk)
                        CommandLineExitCode = app::ExitPicturesUnread;
                    ReportFailure("printed, but not every picture: " + PictureProblemText());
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

void TXCM_MainForm::ReportCountTaken(const std::string& text) {
    // A count that was not taken as written is said, with what was taken.
    const int taken = static_cast<int>(ZQSpinEditCopies->GetValue());
    const std::string copies = std::to_string(taken) + (taken == 1 ? " copy" : " copies");
    long asked = 0;
    if (!app::IsWholeNumber(text, asked))
        ReportFailure("\"-count " + text + "\" is not a whole number; " + copies + " taken.");
    else if (asked != taken)
        ReportFailure("\"-count " + text + "\" is outside " +
                      std::to_string(static_cast<int>(ZQSpinEditCopies->GetMinValue())) + " to " +
                      std::to_string(static_cast<int>(ZQSpinEditCopies->GetMaxValue())) + "; " + copies +
                      " taken.");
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
    auto saveSettings = [this] {
        try {
            SaveConfig();
        } catch (const std::exception& error) {
            ShowUserMessage(std::string("The settings could not be saved: ") + error.what());
        }
    };
    saveSettings();
    const std::string stockSaved = ComboBoxCardStockTemplate->GetText();
    bool agreed = false;
    try {
        agreed = ConfirmSaveCardStockTemplate() && ConfirmSaveProject();
    } catch (const std::exception& error) {
        // A file the person asked to save was not written: the window stays.
        ShowUserMessage(error.what());
    }
    // A card stock saved as a template in answer to the question is the one
    // the next start must choose, not the "Custom" written before it.
    if (ComboBoxCardStockTemplate->GetText() != stockSaved)
        saveSettings();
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

void TXCM_MainForm::WMEndSession() {
    // A quit also follows the window's usual close: its settings are written
    // and its questions answered already.
    if (!Window()->isVisible())
        return;
    UserQuitFlag = true;
    ForcedQuitFlag = true;
    Close();
}
