#pragma once
// The main window: three tabs ("Still Images", "Card Stock", "Print"), the main
// menu, the status bar and the components behind them, with the handlers that
// react to the user's changes.
//
// Handlers guard themselves with the window's flags instead of being detached,
// so values the program writes while loading or recalculating never count as
// the user's changes.

#include "app/CardDrawing.h"
#include "app/CardPictures.h"
#include "app/CommandLine.h"
#include "app/KtConfigManager.h"
#include "app/PrintInfo.h"
#include "app/StillImagePane.h"
#include "controls/Dropper.h"
#include "controls/ZQSpinEdit.h"
#include "platform/gui/ImageView.h"
#include "platform/widgets/AppEvnts.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/Menus.h"
#include "platform/widgets/StdCtrls.h"
#include "printengine/PzLabelTemplates.h"
#include "printengine/PzPageList.h"
#include "printengine/PzPrinter.h"
#include "printengine/visual/PzLabelPrinter.h"
#include "printengine/visual/PzNavigator.h"
#include "printengine/visual/PzPreview.h"

#include <QMenuBar>
#include <QSplitter>
#include <QToolButton>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <source_location>
#include <string>
#include <string_view>
#include <vector>

class QObject;
namespace storage {
class TrsStorage;
class TrsIniData;
class TrsPropSaver;
} // namespace storage

class TXCM_MainForm : public platform::TForm {
public:
    explicit TXCM_MainForm(platform::TComponent* owner);
    ~TXCM_MainForm() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Window state.
    bool ReadyFlag = false;          // start-up is complete; until then change handlers do nothing
    bool LoadingFlag = false;        // settings or a card stock template are being loaded
    bool ProjectLoadingFlag = false; // a project file is being loaded
    bool InRecalcFlag = false;       // RecalcPrintInfo is running
    bool ProjectChangedFlag = false;
    bool CardStockChangedFlag = false;
    bool NeedsRedrawFlag = true; // the preview page is out of date
    std::string ProjectPath;
    std::string CardStockTemplatePath;
    std::string ProgramFolder; // all folders end in '/'
    std::string ConfigFolder;
    std::string TemplatesFolder;
    std::string ProjectsFolder;
    std::string StatusPrefix;  // put before status texts while a page is drawn or printed
    bool CancelFlag = false;   // "CANCEL" was pressed; the next card stops the drawing
    bool TestModeFlag = false; // a test page is being drawn
    bool InPreviewFlag = false;
    bool PrintingFlag = false;
    bool InsideCanvasDrawSection = false; // a picture is being drawn into the canvas
    int CurrentPage = 1;
    int LastDrawnPage = -1;
    int SlotBase = 0; // slot of the first card of the page being drawn

    bool PortableFlag = false;             // the configuration folder is the program's own
    bool UserQuitFlag = false;             // the person asked to end the program (only logged)
    bool ForcedQuitFlag = false;           // the window closes whatever the save questions get
    int CommandLineExitCode = app::ExitOk; // what the command line's "-project" and "-print" did
    // The command line prints or ends the run, from start-up until it is done:
    // notes of values not taken as written go to the status bar, standard
    // error and the log instead of waiting in a message box.
    bool CommandLineUnattended = app::ProgramArgumentsRunUnattended();
    // Those notes, told again with the outcome of the command line's job, as
    // the pictures that could not be read are, so that progress does not wipe them.
    std::string commandLineNotes_;

    // Start-up, shutdown and the command line; see Main_StartUp.cpp.
    // Runs once: configuration folder (empty: the usual one), default files,
    // settings, the saved template, then the command line.
    void StartUp(const std::string& configFolder);
    void SetupStuff();
    void HandleCommandLine();
    void ProcessCommandLineArgs(std::vector<std::string> arguments);
    // Says on standard error when "-count text" did not give the copies it names.
    void ReportCountTaken(const std::string& text);
    // The desktop session ends: the settings are saved and the questions
    // asked, but the window closes whatever the answers.
    void WMQueryEndSession();
    void QueryEndSession() override { WMQueryEndSession(); }
    // The platform asks the application to quit (the desktop session ends)
    // while the window is open: the window closes the same way, whatever the
    // answers. Nothing happens once the window has closed.
    void WMEndSession();
    // The window's font becomes the program's own family; Qt already scales its
    // size with the screen's resolution.
    void FixMainFormFontForDpi();
    static int GetScreenPixelsPerInch();
    static void ScaleFormFontForDpi(platform::TForm& form, int dpi);

    // Writes text to the diagnostic log, while it is enabled, as a message of
    // the routine that calls this, or of routine when one is given.
    static void LogText(std::string_view text, const char* routine = nullptr,
                        std::source_location where = std::source_location::current());

    // Operations other parts of the program call.
    void StatusDisplay(const std::string& text);
    void StatusDisplayWithPrefix(const std::string& text);
    void UpdateCustomPaperControls();
    void ShowOptionPanels();
    void GenericDirtyDelayRecalcClick(platform::TObject* sender);
    void RecalcPrintInfo(platform::TObject* sender);
    // What a slot's image index stands for now (see app::ClassifyCardSlot).
    app::TCardSlotKind ClassifyCardSlot(int imageIndex, int& lineIndex) const;
    void PreviewImageFileLine(platform::TStrings& lines, int line);
    // Takes the picture pane's "Cannot show" (or "read only in part") back from the status bar.
    void WithdrawStillImageError();
    // Reads a picture file into the picture pane's view; the file read last is
    // not read again. False (and an empty view) when it could not be read.
    bool LoadStillImage(const std::string& path);
    // The next LoadStillImage reads its file even when it is the last one.
    void ForgetLoadedStillImage();

    // The counts and the card slot table of the last recalculation.
    const app::TPrintInfo& PrintInfo() const { return printInfo_; }
    int RecalcCount() const { return recalcCount_; }

    // Event handlers bound to the window's components.
    void FormKeyUp(platform::TObject* sender, int& key, platform::TShiftState shift);
    void FormShow(platform::TObject* sender);
    void RichEditImageFilesStartChange(platform::TObject* sender);
    void RichEditImageFilesStartClick(platform::TObject* sender);
    void RichEditImageFilesStartKeyUp(platform::TObject* sender, int& key, platform::TShiftState shift);
    void SpeedButtonAddStartImagesClick(platform::TObject* sender);
    void FileDropperImageFilesStartDrop(platform::TObject* sender, const std::string& filename);
    void OnCardStockChanges(platform::TObject* sender);
    void ComboBoxCardStockTemplateSelect(platform::TObject* sender);
    // The template the last choice in the list could not load; empty after a load.
    std::string CardStockNotLoaded;
    void acSplitterPanelTopPrintPResize(platform::TObject* sender);
    void TimerRecalcPrintInfoTimer(platform::TObject* sender);
    void VisitFormItemClick(platform::TObject* sender);
    // Enables the web page item when the update information beside the program
    // names a page, else disables it with a hint that says why.
    void UpdateWebPageItem();
    void CheckforUpdatesItemClick(platform::TObject* sender);
    void RunUpdateCheck(const std::string& parameters);
    void ShowHint(platform::TObject* sender);

    // Handlers no component is bound to.
    void ItemContentsClick(platform::TObject* sender);
    void OnMovieSettingsChange(platform::TObject* sender);
    void GenericDirtyClick(platform::TObject* sender);
    void RichEditImageFilesEndChange(platform::TObject* sender);
    void SimpleModeItemClick(platform::TObject* sender);
    void AdvancedModeItemClick(platform::TObject* sender);
    void SpeedButtonAddEndtImagesClick(platform::TObject* sender);
    void TabSheetCoverPageShow(platform::TObject* sender);

    // The settings file, projects and card stock templates (Main_Files.cpp).
    // The settings file is ConfigFolder + "Tessaly.ini"; templates are listed
    // from TemplatesFolder, projects from ProjectsFolder and its subfolders.
    // Every load reads and checks the whole file before anything changes; a key
    // that cannot be applied is skipped and logged. Each returns false after a
    // failure, which it has told the person about.
    bool LoadConfig();
    bool SaveConfig();
    bool LoadProject(const std::string& path);
    bool SaveProject(const std::string& path);
    bool LoadCardStockTemplate(const std::string& path);
    bool SaveCardStockTemplate(const std::string& path);
    // True when the caller may go on. Asks about a changed project that has a
    // file; with evenWithoutFile also about one that was never saved.
    bool ConfirmSaveProject(bool evenWithoutFile = false);
    bool ConfirmSaveCardStockTemplate();
    void FillCardStockTemplateList();
    // The file name without folder and extension.
    static std::string TemplateDisplayName(const std::string& file);
    // The file of a template named in the template list or a project; false
    // (and a message) for a name that is not a plain file name.
    bool CardStockTemplateFile(const std::string& name, std::string& file);
    void RebuildProjectsMenu();
    // Replaces the items of menu that FillProjectMenuItems made before with one
    // item per scanner entry (Tag = entry index, Hint = full path).
    void FillProjectMenuItems(KtConfigEntryManager& scanner, platform::TMenuItem* menu,
                              const platform::TNotifyEvent& handler, int imageIndex, bool insert);
    std::string SettingsFileName() const;
    // A plain message box.
    void ShowUserMessage(const std::string& text);
    KtConfigEntryManager TemplatesScanner;
    KtConfigEntryManager ProjectsScanner;

    // Handlers of the print road, the printer choice, the files and start-up and
    // shutdown.
    void FormCloseQuery(platform::TObject* sender, bool& canClose);
    void ButtonSaveStockTemplateClick(platform::TObject* sender);
    void ButtonPrintTestPageClick(platform::TObject* sender);
    void OnPrintOptionsChange(platform::TObject* sender);
    // full: everything a job needs (printer, title, quality, copies and
    // collation, colour); otherwise only the colour.
    void ApplyPrinterSettings(bool full);
    void ComboBoxPrintQualityChange(platform::TObject* sender);
    void ComboBoxPrinterListChange(platform::TObject* sender);
    void ZQSpinEditCurrentPageViewChange(platform::TObject* sender);
    void ButtonPreviewClick(platform::TObject* sender);
    void ButtonCancelClick(platform::TObject* sender);
    void ButtonPrintClick(platform::TObject* sender);
    void ButtonPrintCurrentClick(platform::TObject* sender);
    void ButtonPrintConfigClick(platform::TObject* sender);
    void TimerDrawCurrentTimer(platform::TObject* sender);
    void PrintItemClick(platform::TObject* sender);
    void PrinttoFileItemClick(platform::TObject* sender);
    void PrinterOptionsItemClick(platform::TObject* sender);
    void ItemSetupPrinterClick(platform::TObject* sender);
    void ExitItemClick(platform::TObject* sender);
    void ItemNewProjectClick(platform::TObject* sender);
    void ItemOpenProjectClick(platform::TObject* sender);
    void ItemCloseProjectClick(platform::TObject* sender);
    void ItemSaveClick(platform::TObject* sender);
    void ItemSaveAsClick(platform::TObject* sender);
    void DynamicProjectItemLoadOnClick(platform::TObject* sender);
    void PzPreviewOrientationChanged(platform::TObject* sender);
    void PzLabelPrinterBeforeDrawLabels(platform::TObject* sender);
    // Bound to nothing: no control of the window chooses a preset template or
    // holds a second copy count.
    void ComboBoxPresetTemplatesChange(platform::TObject* sender);
    void ZQSpinEditCopies2Change(platform::TObject* sender) { OnPrintOptionsChange(sender); }

    // One card: the picture, border, cut marks (or the test outline) of card
    // labelNum (from 1) of the page being drawn, in hundredths of a millimetre.
    void DrawCard(int labelNum, const app::TCardRect& card, app::TCardSink& sink);
    int GetResizingMode() const;
    // What the picture of a card with that inner rectangle is made for: the
    // card's settings and the printer's resolution.
    app::TCardPictureOrder CardPictureOrder(const std::string& path, const app::TCardRect& inner);
    // Starts making the pictures of page's cards on worker threads (once per page).
    void OrderCardPictures(int page);
    // Forgets pictures ordered and not drawn.
    void ForgetCardPictures();

    // Pages and print jobs.
    // The document the preview shows and the jobs print.
    printengine::TPzPageList& PageList() { return PzPreview->PageList(); }
    const printengine::TPzLabelTemplateInfo* TemplateInfo() const { return templateInfo_.get(); }
    // The card stock of the "Card Stock" tab as the layout's template and the pages' paper.
    void SetCardStockDetails();
    // Lays out count cards from position 1 of the page list's current page.
    void DrawLabels(int count);
    bool DoPrintPreview(bool clear, const std::string& label);
    void DoPrintDocument();
    void SetBusy(bool busy);
    // A preview or a job is running (what keeps a second one from starting).
    bool Busy() const { return InPreviewFlag || PrintingFlag || TestModeFlag; }
    void GotoPreviewPage(int page);
    // Whether the card stock has at least one card across and down.
    bool CardStockHasCards() const;
    // Why the card stock gives no card to draw a picture on (no cards, a width
    // or height of 0, or, withMargin, a margin that leaves no room); empty when
    // it does.
    std::string CardStockProblem(bool withMargin) const;
    // Why a job would print nothing: the card stock's problem, an empty image
    // list or no card wholly on the paper. The print information says it too.
    std::string NothingToPrintReason() const;
    // The paper of the "Card Stock" tab in inches, turned as it is printed.
    printengine::TPzSize CardStockPaperInches() const;
    // Shows the outcome of a job in the status bar, where it stays until the
    // person starts something else; said on standard error too while the
    // window is not shown.
    void ShowOutcome(const std::string& text);
    // The list or the card stock an outcome speaks of changed: it no longer holds and goes.
    void WithdrawOutcome();
    const std::string& KeptStatus() const { return keptStatus_; }
    // "2 pictures could not be read, the first ..." for the pictures of the
    // last preview or job; empty when all were read whole.
    std::string PictureProblemText() const;
    void PzLabelPrinterDrawLabel(platform::TObject* sender, int labelNum, printengine::TPzValueRect& rect,
                                 printengine::TPzCanvas& canvas);
    // Shows the page list's current page in the preview.
    void ShowPreviewPage();
    int PagesSent() const { return pagesSent_; }
    // The print server's numbers of the jobs the last job routine sent, in order.
    const std::vector<int>& QueueJobs() const { return queueJobs_; }

    // Printer choice.
    void FillPrinterList();
    bool CheckPrinterSelection();
    // True when the print dialog exists afterwards (never without printers).
    bool EnsurePrintDialog();
    void PrinterSelectionChanged();
    // Chooses the printer a file names. One that is not installed here gives
    // way to the default printer; the note that says so, empty when it was taken.
    std::string TakePrinterNamed(const std::string& name);
    platform::TPrintDialog* PrintDialog() const { return printDialog_.get(); }
    // The printer wrapper every preview and job goes through.
    printengine::TPzPrinter& PzPrinter();

    // Components.
    platform::TStatusBar* StatusBar = nullptr;
    platform::TPageControl* PageControl = nullptr;
    platform::TApplicationEvents* ApplicationEvents = nullptr;

    platform::TTabSheet* TabSheetStills = nullptr;
    platform::TLabel* LabelStillImagesHelp = nullptr;
    platform::TSplitterPanel* acSplitterPanelStills = nullptr;
    platform::TPanel* acSplitterPanelStillsLeft = nullptr;
    platform::TPanel* acSplitterPanelStillsRight = nullptr;
    platform::TPanel* ImageFilePanel = nullptr;
    platform::TMemo* RichEditImageFilesStart = nullptr;
    platform::TCheckBox* CheckBoxAutoRotateStillImageStart = nullptr;
    platform::TButton* SpeedButtonAddStartImages = nullptr;
    TStillImagePane* ImageEnVectStillImage = nullptr;
    controls::TFileDropper* FileDropperImageFilesStart = nullptr;

    platform::TTabSheet* TabSheetCardLayout = nullptr;
    platform::TGroupBox* GroupBoxCardStockTemplates = nullptr;
    platform::TComboBox* ComboBoxCardStockTemplate = nullptr;
    platform::TButton* ButtonSaveStockTemplate = nullptr;
    platform::TGroupBox* GroupBoxLayoutDetails = nullptr;
    platform::TComboBox* ComboBoxUnits = nullptr;
    controls::TZQSpinEdit* ZQSpinEditCountH = nullptr;
    controls::TZQSpinEdit* ZQSpinEditCountV = nullptr;
    controls::TZQSpinEdit* ZQSpinEditOffsetX = nullptr;
    controls::TZQSpinEdit* ZQSpinEditOffsetY = nullptr;
    controls::TZQSpinEdit* ZQSpinEditLabelWidth = nullptr;
    controls::TZQSpinEdit* ZQSpinEditLabelHeight = nullptr;
    controls::TZQSpinEdit* ZQSpinEditSpaceH = nullptr;
    controls::TZQSpinEdit* ZQSpinEditSpaceV = nullptr;
    platform::TComboBox* ComboBoxLabelShape = nullptr;
    controls::TZQSpinEdit* ZQSpinEditCornerRadius = nullptr;
    platform::TMemo* MemoCardStockTips = nullptr;
    platform::TGroupBox* GroupBoxPageDetails = nullptr;
    platform::TComboBox* ComboBoxPageOrientation = nullptr;
    platform::TComboBox* ComboBoxPageSize = nullptr;
    controls::TZQSpinEdit* ZQSpinEditPageExtent = nullptr;
    controls::TZQSpinEdit* ZQSpinEditPaperWidth = nullptr;
    controls::TZQSpinEdit* ZQSpinEditPaperHeight = nullptr;
    platform::TButton* ButtonPrintTestPage1 = nullptr;

    platform::TTabSheet* TabSheetPrinterOptions = nullptr;
    platform::TPanel* acSplitterPanel_PrintLeft = nullptr;
    platform::TGroupBox* GroupBoxInformation = nullptr;
    platform::TLabel* LabelTotalFrames = nullptr;
    platform::TLabel* LabelTotalPages = nullptr;
    platform::TLabel* LabelWastedCards = nullptr;
    platform::TLabel* LabelOffPage = nullptr; // "2 columns fall off the page"; empty when none do
    platform::TGroupBox* GroupBoxPrinterSelection = nullptr;
    platform::TComboBox* ComboBoxPrintQuality = nullptr;
    platform::TComboBox* ComboBoxPrinterList = nullptr;
    platform::TGroupBox* GroupBoxImageAppearance = nullptr;
    controls::TZQSpinEdit* ZQSpinEditOverallIndent = nullptr;
    platform::TCheckBox* CheckBoxMarginAsPercent = nullptr;
    platform::TCheckBox* CheckBoxNegativeMargin = nullptr;
    controls::TZQSpinEdit* ZQSpinEditBorder = nullptr;
    platform::TComboBox* ComboBoxImageResizing = nullptr;
    platform::TGroupBox* GroupBoxPrintingOptions = nullptr;
    platform::TCheckBox* CheckBoxPrintAsOneJob = nullptr;
    platform::TCheckBox* CheckBoxCopiesAsJobs = nullptr;
    platform::TCheckBox* CheckBoxPrintCrops = nullptr;
    controls::TZQSpinEdit* ZQSpinEditCopies = nullptr;
    platform::TCheckGroupBox* acCheckGroupBoxLimitPrint = nullptr;
    controls::TZQSpinEdit* ZQSpinEditStartPrintPage = nullptr;
    controls::TZQSpinEdit* ZQSpinEditEndPrintPage = nullptr;
    platform::TSplitterPanel* acSplitterPanelMainPrintP = nullptr;
    platform::TPanel* acSplitterPanelTopPrintP = nullptr;
    platform::TPanel* acSplitterPanelBottomPrintP = nullptr;
    printengine::TPzPreview* PzPreview = nullptr;
    printengine::TPzPageNavigator* PzPageNavigator = nullptr;
    printengine::TPzLabelPrinter* PzLabelPrinter = nullptr;
    platform::TImageView* ImageEnViewTest = nullptr; // scratch view of the card drawing
    platform::TLabel* LabelPagesToPrint = nullptr;
    controls::TZQSpinEdit* ZQSpinEditCurrentPageView = nullptr;
    platform::TButton* ButtonPreview = nullptr;
    platform::TButton* ButtonCancel = nullptr;
    platform::TButton* ButtonPrintCurrent = nullptr;
    platform::TButton* ButtonPrintConfig = nullptr;
    platform::TButton* ButtonPrintTestPage2 = nullptr;
    platform::TButton* ButtonPrint = nullptr;

    platform::TTabSheet* TabSheetInternal = nullptr;
    platform::TCheckBox* CheckBoxOfferWizard = nullptr;

    platform::TMainMenu* MainMenu = nullptr;
    platform::TMenuItem* ItemFile = nullptr;
    platform::TMenuItem* PrintItem = nullptr;
    platform::TMenuItem* PrinttoFileItem = nullptr;
    platform::TMenuItem* PrinterOptionsItem = nullptr;
    platform::TMenuItem* ItemSetupPrinter = nullptr;
    platform::TMenuItem* ExitItem = nullptr;
    platform::TMenuItem* ItemRecentProjects = nullptr;
    platform::TMenuItem* ItemNewProject = nullptr;
    platform::TMenuItem* ItemOpenProject = nullptr;
    platform::TMenuItem* ItemCloseProject = nullptr;
    platform::TMenuItem* ItemSave = nullptr;
    platform::TMenuItem* ItemSaveAs = nullptr;
    platform::TMenuItem* ProjectMenuFoundProjectsSeparator = nullptr;
    platform::TMenuItem* DynamicProjectItemTemp = nullptr;
    platform::TMenuItem* ItemHelp = nullptr;
    platform::TMenuItem* VisitFormItem = nullptr;
    platform::TMenuItem* CheckforUpdatesItem = nullptr;

    // The settings, project and card stock template files: key tree, ini file, property list.
    storage::TrsStorage* rsStorage = nullptr;
    storage::TrsIniData* rsIniData = nullptr;
    storage::TrsPropSaver* rsPropSaver = nullptr;
    storage::TrsStorage* rsStorageProject = nullptr;
    storage::TrsIniData* rsIniDataProject = nullptr;
    storage::TrsPropSaver* rsPropSaverProject = nullptr;
    storage::TrsStorage* rsStorageCardStock = nullptr;
    storage::TrsIniData* rsIniDataCardStock = nullptr;
    storage::TrsPropSaver* rsPropSaverCardStock = nullptr;

    platform::TOpenDialog* OpenDialog = nullptr;
    platform::TSaveDialog* SaveDialog = nullptr;
    platform::TTimer* TimerDrawCurrent = nullptr;
    platform::TTimer* TimerRecalcPrintInfo = nullptr;

private:
    // A change handler acts only when idle.
    bool Idle() const { return ReadyFlag && !LoadingFlag && !ProjectLoadingFlag; }

    template <class C> C* Make(platform::TWinControl* parent, const std::string& name);
    platform::TLabel* Caption(platform::TWinControl* parent, const std::string& text);
    // Makes caption the one that names control, where messages name its value too.
    static void CaptionFor(platform::TLabel* caption, platform::TControl* control);
    controls::TZQSpinEdit* SpinEdit(platform::TWinControl* parent, const std::string& name, double min,
                                    double max, double value, int precision, const std::string& hint);
    platform::TComboBox* DropDownList(platform::TWinControl* parent, const std::string& name,
                                      std::initializer_list<const char*> items, int itemIndex,
                                      const std::string& hint);
    platform::TCheckBox* CheckBox(platform::TWinControl* parent, const std::string& name,
                                  const std::string& text, bool checked, const std::string& hint);
    platform::TButton* Button(platform::TWinControl* parent, const std::string& name, const std::string& text,
                              const std::string& hint);
    platform::TMenuItem* MenuItem(platform::TMenuItem* parent, const std::string& name,
                                  const std::string& caption);

    void CreateStillsTab();
    void CreateCardStockTab();
    void CreatePrintTab();
    void CreatePrintInformation(platform::TWinControl* column);
    void CreatePrintOptions(platform::TWinControl* column);
    void CreatePrintControlStrip();
    void CreateMenu();
    void CreateNonVisual();
    void BindEvents();
    // The handlers of the label printer, which is made with the pages.
    void BindPageEvents();
    // handler, called only while the window lives.
    platform::TNotifyEvent Bound(void (TXCM_MainForm::*handler)(platform::TObject*));
    void CreateFileStorages();
    // Reads a whole file into a storage and applies it through its saver; a
    // line for each value not taken as written goes into notTaken.
    bool ReadSettingsFile(storage::TrsStorage& storage, storage::TrsIniData& ini,
                          storage::TrsPropSaver& saver, const std::string& path, std::string& error,
                          std::vector<std::string>& notTaken);
    // Tells the person, in one message, which values of what (a file) were not taken as written.
    void TellValuesNotTaken(const std::string& what, const std::vector<std::string>& notTaken);
    // The range start..end read from a project, after the recalculation held it to the job.
    std::string PageRangeNote(double start, double end) const;
    // Writes a storage's saver values to a file; false with the reason in error.
    bool WriteSettingsFile(storage::TrsStorage& storage, storage::TrsIniData& ini,
                           storage::TrsPropSaver& saver, const std::string& path, std::string& error);
    // Why a file of saver, storage holding what it writes, would be too large
    // to be saved and read back, or the settings that hold the same texts;
    // empty when both are within their bound.
    std::string SavedSizeProblem(storage::TrsStorage& storage, const storage::TrsIniData& ini,
                                 storage::TrsPropSaver& saver);
    // Makes file, a storage read from a file, hold what saver would write
    // once the window had taken the file's values, without taking them: each
    // text of the file as its control would hold it, the window's own value
    // for everything else, no key the saver deletes.
    void ValuesAsTheyWouldBeSaved(storage::TrsStorage& file, storage::TrsPropSaver& saver);
    bool KeepUnreadSettingsFile(const std::string& file);
    // Puts the window's placement as the settings file gave it (none when it
    // gave none) into held, the storage the settings saver wrote to, while the
    // window was never shown and still has the placement the file gave it: it
    // was only fitted to a screen nobody saw (the offscreen platform's is
    // 800 x 800). A window that was shown, or was placed since, saves its own.
    void KeepPlacementOfAnUnseenWindow(storage::TrsStorage& held);
    void SetUpPages();

    app::TPrintInfo printInfo_;
    std::unique_ptr<platform::TPrintDialog> printDialog_;
    std::unique_ptr<printengine::TPzLabelTemplateInfo> templateInfo_;
    int pagesSent_ = 0;
    bool jobSent_ = false;
    // Sends the page list's pages as one job; false when no job went out.
    bool SendJob(const std::vector<int>& pages);
    // Sends the page list's pages one at a time as one job, each drawn,
    // printed and released before the next; false when no job went out.
    bool StreamJob(int& pagesDone);
    // Page of a job drawn in the preview, the pictures of the next page ordered ahead.
    void DrawPageForJob(int page, const std::string& logText);
    // A job that raised on its way out: logged, and aborted so the printer is free again.
    void AbandonJob(const std::exception& error);
    std::unique_ptr<app::TCardPictureQueue> cardPictures_;
    std::set<int> picturesOrdered_; // pages whose card pictures are ordered
    bool streamingJob_ = false;     // a one-job run is drawing into an open job
    int recalcCount_ = 0;
    bool recalcAfterJob_ = false;            // a recalculation asked for while a job printed
    bool busyShown_ = false;                 // SetBusy(true) holds the controls still
    std::vector<std::string> dropsAfterJob_; // files dropped on the image list meanwhile
    std::string lastStillImagePath_;         // the picture pane's file; not read twice in a row
    bool stillImageLoaded_ = false;
    std::string webPage_;         // the program's web page the Help menu opens; empty when none is known
    std::string stillImageError_; // why the picture pane could not show the line clicked last, or not whole
    std::string stillImageErrorPath_; // that line, trimmed
    // The picture of the last card drawn (null when it could not be read), for
    // the picture pane once the preview or the job is done.
    QImage lastCardPicture_;
    bool lastCardDrawn_ = false;
    void ShowLastCardPicture();
    std::vector<platform::TMenuItem*> projectItems_; // the Projects menu's items of saved projects
    bool settingsUnread_ = false; // the settings file could not be read: kept aside before it is saved over
    // The "FormPlacement" text the settings file held when it was read (none
    // when it held none), and the placement the window had after it took it.
    std::optional<std::string> placementRead_;
    std::string placementTaken_;
    std::unique_ptr<QObject> keyPreview_;

    // What the person is told about the last preview or job.
    struct TPictureProblem {
        std::string path, reason;
    };
    std::string
        keptStatus_; // a job's outcome, kept until the person starts something else or its cause changes
    std::vector<TPictureProblem> unreadable_, damaged_;
    std::set<std::string> picturesNoted_; // paths already counted in this preview or job
    std::string jobError_;                // why the last job did not go out
    std::vector<std::string> pdfFiles_;   // files "Print to PDF" wrote in this job
    int currentRun_ = 0;
    void ResetPictureProblems();
    // A new job starts: its outcome, reason, files and job numbers are forgotten.
    void ResetJobReport();
    void NotePicture(const std::string& path, const app::TCardPicture& picture);
    void LogPictureProblems() const;
    std::vector<int> queueJobs_; // the print server's numbers of the jobs of this job routine
    // After a job went out: where "Print to PDF" put it, or the server's job number.
    void NoteJobSent();
    std::string PdfFilesText() const;
    // A job that did not go out, told in a message box with the reason.
    void TellJobRefused(const std::string& what);
    // Draws the marker of cards off the paper onto the preview's page (not printed).
    void MarkCardsOffPaper();
    // The off-page text of the card stock as it is now.
    std::string OffPageText() const;
    // Cards across and down, and the columns and rows of them that fall off the paper.
    struct TCardsOff {
        int across = 0, down = 0, columns = 0, rows = 0;
    };
    TCardsOff CardsOffThePaper() const;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // false once the destructor has begun
};
