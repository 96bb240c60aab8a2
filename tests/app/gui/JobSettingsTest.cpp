// A job keeps the settings it started with, and what the window says while and
// after it runs: the controls held still during a job, the status bar's whole
// text, the picture pane after a preview, paging keys in a line edit, and the
// log lines of a page drawn.
#include "app/XCM_MainFormUnit.h"
#include "tests/app/gui/CardStockSetup.h"

#include "DebugLibrary/KtDebug.h"
#include "platform/widgets/AppEvnts.h"
#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/printengine/printer/PrintCapture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace platform;

namespace {

// The 2 x 4 A4 card stock printing to "Print to PDF" in a folder of its own.
struct JobSettings : testing::Test {
    // Each test prints into its own pdfDir through TESSALY_PDF_DIR, which the destructor clears
    // again; ReadyFlag is set directly because this form is never passed through StartUp.
    JobSettings() {
        setenv("TESSALY_PDF_DIR", pdfDir.Path().c_str(), 1);
        form = new TXCM_MainForm(&owner);
        SetTwoByFourA4Stock(*form);
        form->ZQSpinEditCopies->SetValue(1);
        ChoosePdfPrinter(*form);
        form->ReadyFlag = true;
    }
    ~JobSettings() override { unsetenv("TESSALY_PDF_DIR"); }

    // A picture is written only once per index: a later call with the same i returns the existing
    // file, and any other width and height passed then are ignored.
    std::string Picture(int i, int width = 60, int height = 40) {
        const std::string path = (dir / ("p" + std::to_string(i) + ".png")).string();
        if (!std::filesystem::exists(path))
            testsupport::WriteFile(path,
                                   imagesamples::EncodePng(imagesamples::Quadrants(width, height), false));
        return path;
    }
    // SetText starts the recalculation timer, as the edit test below shows; stopping it and
    // recalculating at once makes the page counts current before the test goes on.
    void SetList(const std::string& list) {
        form->RichEditImageFilesStart->SetText(list);
        form->TimerRecalcPrintInfo->SetEnabled(false);
        form->RecalcPrintInfo(form);
    }
    void SetPictures(int count) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += Picture(i) + "\n";
        SetList(list);
    }
    std::string Pdf(const std::string& title) const { return (pdfDir / (title + ".pdf")).string(); }
    std::string Status() const { return form->StatusBar->GetSimpleText(); }
    // A fixed twenty rounds of event processing let events that post further events, such as
    // showing, layout and focus, settle without waiting on a clock.
    void Pump() {
        for (int n = 0; n < 20; ++n)
            QApplication::processEvents();
    }
    // The window is shown and made the active window so focus and tooltip events behave as for a
    // person, then the printer options tab is brought to the front.
    void ShowOnPrintTab() {
        form->Show();
        form->Window()->activateWindow();
        QApplication::setActiveWindow(form->Window());
        form->PageControl->SetActivePage(form->TabSheetPrinterOptions);
        Pump();
    }

    testsupport::TempDir dir, pdfDir;
    TComponent owner;
    TXCM_MainForm* form;
};

// A left press and release at the widget's centre, sent synchronously with sendEvent, so the click
// is handled before Click returns.
void Click(QWidget* widget) {
    const QPointF at = QRectF(widget->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

} // namespace

TEST_F(JobSettings, NothingThatChangesTheJobCanBeTouchedWhileItPrints) {
    // 20 pictures at 8 cards a sheet give 8 + 8 + 4, three pages.
    SetPictures(20); // 3 pages of 8 cards
    form->CheckBoxPrintAsOneJob->SetChecked(true);
    ShowOnPrintTab();

    const std::vector<std::pair<const char*, TControl*>> controls = {
        {"Margin", form->ZQSpinEditOverallIndent},
        {"As percentage", form->CheckBoxMarginAsPercent},
        {"Image border", form->ZQSpinEditBorder},
        {"Resizing", form->ComboBoxImageResizing},
        {"All pages as one job", form->CheckBoxPrintAsOneJob},
        {"Each copy as dif job", form->CheckBoxCopiesAsJobs},
        {"Print cut marks", form->CheckBoxPrintCrops},
        {"Copies", form->ZQSpinEditCopies},
        {"Only print some pages", form->acCheckGroupBoxLimitPrint},
        {"Quality", form->ComboBoxPrintQuality},
        {"Printer", form->ComboBoxPrinterList},
        {"Currently viewing page", form->ZQSpinEditCurrentPageView},
        {"Card Stock Template", form->ComboBoxCardStockTemplate},
        {"UNITS", form->ComboBoxUnits},
        {"Count Horiz.", form->ZQSpinEditCountH},
        {"Label Width", form->ZQSpinEditLabelWidth},
        {"Paper Size", form->ComboBoxPageSize},
        {"Orientation", form->ComboBoxPageOrientation},
        {"image list", form->RichEditImageFilesStart},
        {"Auto-rotate", form->CheckBoxAutoRotateStillImageStart},
    };
    const std::vector<std::pair<const char*, TMenuItem*>> items = {{"File, Print", form->PrintItem},
                                                                   {"Setup Printers", form->ItemSetupPrinter},
                                                                   {"Projects", form->ItemRecentProjects}};
    std::vector<std::string> usable;
    bool looked = false;
    // While the first card lets the window's events run, the person tries.
    QTimer::singleShot(0, [&] {
        looked = true;
        for (const auto& [name, control] : controls)
            if (control->Widget()->isEnabled())
                usable.push_back(name);
        for (const auto& [name, item] : items)
            if (item->Action()->isEnabled())
                usable.push_back(name);
        // A click on the disabled check box must leave it unchecked, as the check after the job
        // confirms.
        Click(form->CheckBoxPrintCrops->Widget());
        // A change the program makes meanwhile waits for the job's end, and
        // so does a file dropped on the list.
        form->ZQSpinEditCopies->SetValue(4);
        form->FileDropperImageFilesStartDrop(form->FileDropperImageFilesStart, Picture(20));
    });
    // DoPrintDocument returns only when the job is done, which every check after it relies on.
    form->DoPrintDocument();

    ASSERT_TRUE(looked);
    EXPECT_TRUE(usable.empty()) << "usable while printing: " << testing::PrintToString(usable);
    EXPECT_FALSE(form->CheckBoxPrintCrops->GetChecked());
    // The job printed the three pages it started with, not four copies of them.
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf("Tessaly Job")).size(), 3u);
    EXPECT_EQ(Status().rfind("Finished Printing 3 Pages.", 0), 0u) << Status();
    // Then the file dropped joins the list and the copies count: 21 pictures x 4.
    EXPECT_EQ(form->RichEditImageFilesStart->GetLines()->Get(20), Picture(20));
    EXPECT_EQ(form->LabelTotalFrames->GetCaption(), "84");

    // Everything comes back as it was, including what stays off by itself.
    for (const auto& [name, control] : controls)
        EXPECT_TRUE(control->Widget()->isEnabled()) << name;
    for (const auto& [name, item] : items)
        EXPECT_TRUE(item->Action()->isEnabled()) << name;
    EXPECT_FALSE(form->ZQSpinEditStartPrintPage->Widget()->isEnabled());
    EXPECT_FALSE(form->ZQSpinEditPaperWidth->Widget()->isEnabled());
}

TEST_F(JobSettings, AnEditOfTheListStillWaitingIsPartOfTheJob) {
    SetPictures(8);
    // Typed just before "PRINT NOW": the recalculation has not run yet.
    form->RichEditImageFilesStart->SetText(form->RichEditImageFilesStart->GetText() + Picture(8) + "\n");
    ASSERT_TRUE(form->TimerRecalcPrintInfo->GetEnabled());
    form->CheckBoxPrintAsOneJob->SetChecked(true);
    form->DoPrintDocument();
    // 9 pictures at 8 a sheet make 2 pages, so the job must have run the waiting recalculation
    // itself; 1 page would mean it used the old count.
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf("Tessaly Job")).size(), 2u);
}

TEST_F(JobSettings, TheStatusBarShowsItsWholeTextAsATooltipAndNeverWidensTheWindow) {
    ShowOnPrintTab();
    const int width = form->Window()->width();
    // 300 extra characters make the text far wider than the window, which the width check then
    // tests against.
    const std::string text = "Finished Printing 1 Pages. Saved as \"" + Pdf("Tessaly Job") + "\". " +
                             std::string(300, 'x') + " the end.";
    form->StatusDisplay(text);
    Pump();
    EXPECT_EQ(form->Window()->width(), width);

    QWidget* bar = form->StatusBar->Widget();
    const QPoint at = bar->rect().center();
    // A ToolTip help event at the bar's centre, the same event a hovering pointer produces.
    QHelpEvent help(QEvent::ToolTip, at, bar->mapToGlobal(at));
    QApplication::sendEvent(bar, &help);
    Pump();
    EXPECT_TRUE(QToolTip::isVisible());
    // The tooltip must carry the whole text, not the part the bar has room for.
    EXPECT_EQ(QToolTip::text().toStdString(), text);
    QToolTip::hideText();
}

TEST_F(JobSettings, WhereAPdfWentComesBeforeThePicturesThatCouldNotBeRead) {
    const std::string missing = (dir / "missing.jpg").string();
    SetList(Picture(0) + "\n" + missing + "\n");
    form->CheckBoxPrintAsOneJob->SetChecked(true);
    form->DoPrintDocument();
    // The PDF's path comes first, then the count of unreadable pictures, each given by its file
    // name only and the reason.
    EXPECT_EQ(Status(), "Finished Printing 1 Pages. Saved as \"" + Pdf("Tessaly Job") +
                            "\". 1 picture could not be read: \"missing.jpg\": file not found.");
}

TEST_F(JobSettings, APictureShownClearsTheErrorOfOneThatCouldNotBe) {
    // Three lines: a file that does not exist, a real picture, and an empty line.
    SetList((dir / "missing.jpg").string() + "\n" + Picture(0) + "\n\n");
    TStrings& lines = *form->RichEditImageFilesStart->GetLines();
    form->PreviewImageFileLine(lines, 0);
    // rfind with position 0 succeeds only when the status begins with this text.
    EXPECT_EQ(Status().rfind("Cannot show \"missing.jpg\"", 0), 0u) << Status();
    form->PreviewImageFileLine(lines, 1);
    EXPECT_EQ(Status(), "");
    EXPECT_FALSE(form->ImageEnVectStillImage->View().IsEmpty());

    // A blank line empties the pane, and the error with it; other texts stay.
    form->PreviewImageFileLine(lines, 0);
    form->PreviewImageFileLine(lines, 2);
    EXPECT_EQ(Status(), "");
    form->StatusDisplay("Previewed Page #1.");
    // Showing a picture clears only an error about pictures, so the status set just before
    // remains.
    form->PreviewImageFileLine(lines, 1);
    EXPECT_EQ(Status(), "Previewed Page #1.");
}

TEST_F(JobSettings, PageUpAndDownPageThePreviewFromALineEditWhileHomeAndEndKeepTheCaret) {
    SetPictures(20); // 3 pages
    ShowOnPrintTab();
    QLineEdit* edit = form->ZQSpinEditCurrentPageView->Edit();
    edit->setFocus();
    Pump();
    // The keys are sent straight to the edit; this check makes sure it is also the focus widget,
    // as when a person types.
    ASSERT_EQ(QApplication::focusWidget(), edit);
    const auto press = [edit](Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(edit, &down);
        QApplication::sendEvent(edit, &up);
    };
    // Each pair is a key and the page expected after it: from page 1, PageDown goes to 2 and 3,
    // Home leaves 3, PageUp goes to 2, End leaves 2, PageUp goes to 1.
    const std::pair<Qt::Key, double> steps[] = {{Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 3},
                                                {Qt::Key_Home, 3},     {Qt::Key_PageUp, 2},
                                                {Qt::Key_End, 2},      {Qt::Key_PageUp, 1}};
    for (const auto& [key, page] : steps) {
        press(key);
        EXPECT_EQ(form->ZQSpinEditCurrentPageView->GetValue(), page) << "after key " << key;
    }
    // Home and End moved the caret instead.
    edit->setCursorPosition(1);
    // With the caret at position 1, Home must move it to 0, showing the key reached the line edit
    // itself.
    press(Qt::Key_Home);
    EXPECT_EQ(edit->cursorPosition(), 0);
}

TEST_F(JobSettings, ThePicturePaneShowsTheLastCardAsItWasDrawn) {
    // Portrait cards: the landscape picture is turned for them.
    form->ZQSpinEditLabelWidth->SetValue(60);
    form->ZQSpinEditLabelHeight->SetValue(90);
    // A 95 mm vertical pitch keeps the space no smaller than the 90 mm card height, and 2 down
    // keeps the sheet's two rows within the A4 height.
    form->ZQSpinEditSpaceV->SetValue(95);
    form->ZQSpinEditCountV->SetValue(2);
    SetList(Picture(0, 60, 40) + "\n");
    ASSERT_TRUE(form->CheckBoxAutoRotateStillImageStart->GetChecked());
    form->ButtonPreviewClick(form);
    const QImage& shown = form->ImageEnVectStillImage->View().Bitmap();
    ASSERT_FALSE(shown.isNull());
    // The 60 x 40 picture, turned for a portrait card, is now taller than wide.
    EXPECT_GT(shown.height(), shown.width());
    // The test view holds a bitmap of the same size as the one shown in the pane.
    EXPECT_EQ(form->ImageEnViewTest->Bitmap().size(), shown.size());

    // A click on the line shows the file as it is.
    form->PreviewImageFileLine(*form->RichEditImageFilesStart->GetLines(), 0);
    // The file itself is shown at its own size, unturned.
    EXPECT_EQ(form->ImageEnVectStillImage->View().Bitmap().size(), QSize(60, 40));

    // After a job too.
    form->DoPrintDocument();
    EXPECT_GT(form->ImageEnVectStillImage->View().Bitmap().height(),
              form->ImageEnVectStillImage->View().Bitmap().width());
}

namespace {

// The log of a preview, written in the csv style to a file.
struct JobSettingsLog : JobSettings {
    void SetUp() override {
        // The library is reset so no output left by an earlier test writes here, then a csv output
        // to logFile is added.
        KtDebug::ResetLibrary();
        ASSERT_NE(KtDebug::CreateOutput("csv", "", logFile.string(), false, false), nullptr);
        KtDebug::SetEnabled(true);
    }
    void TearDown() override { KtDebug::ResetLibrary(); }
    std::string Read() {
        // Outputs are removed before reading, so the file is read only after the library has
        // stopped writing to it.
        KtDebug::RemoveAllOutputs();
        std::ifstream in(logFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::filesystem::path logFile = dir / "log.csv";
};

} // namespace

TEST_F(JobSettingsLog, APreviewLogsEveryStageUnderTheWindowsRoutine) {
    form->CheckBoxPrintCrops->SetChecked(true);
    SetList(Picture(0) + "\n");
    form->ButtonPreviewClick(form);
    const std::string log = Read();
    const auto lineWith = [&log](const std::string& text) {
        const std::size_t at = log.find(text);
        if (at == std::string::npos)
            return std::string();
        // For a match on the first line rfind gives npos, and adding 1 wraps it to 0, the start of
        // the log.
        const std::size_t begin = log.rfind('\n', at) + 1;
        return log.substr(begin, log.find('\n', at) - begin);
    };
    // Each pair holds text from one log line and the routine name that must appear on that same
    // line.
    const std::pair<std::string, std::string> expected[] = {
        {"SetCardStockDetails 2 .", "TXCM_MainForm::SetCardStockDetails"},
        {"SetCardStockDetails 9 .", "TXCM_MainForm::SetCardStockDetails"},
        {"SetCardStockDetails 11.", "TXCM_MainForm::SetCardStockDetails"},
        {"In TXCM_MainForm::DoPrintPreview STARTING", "TXCM_MainForm::DoPrintPreview"},
        {"Calling DoPrintPreview from TXCM_MainForm::ButtonPreviewClick",
         "TXCM_MainForm::ButtonPreviewClick"},
        {" in PzLabelPrinterDrawLabel stage 1: 1", "TXCM_MainForm::PzLabelPrinterDrawLabel"},
        {" in PzLabelPrinterDrawLabel stage 8.", "TXCM_MainForm::PzLabelPrinterDrawLabel"},
        {" in PzLabelPrinterDrawLabel stage 15.", "TXCM_MainForm::PzLabelPrinterDrawLabel"},
        {" in PzLabelPrinterDrawLabel stage DONE.", "TXCM_MainForm::PzLabelPrinterDrawLabel"},
    };
    for (const auto& [text, routine] : expected) {
        const std::string line = lineWith(text);
        EXPECT_NE(line, "") << text << "\nin:\n" << log;
        EXPECT_NE(line.find(routine), std::string::npos) << line;
    }
    // Stage 15 comes after the card's last drawing stage and before its end.
    EXPECT_LT(log.find("stage 14."), log.find("stage 15."));
    EXPECT_LT(log.find("stage 15."), log.find("stage DONE."));
}

namespace {

// Searches nested layouts depth-first; a null layout, as for a parent without one, gives false.
bool InLayout(const QLayout* layout, const QWidget* widget) {
    for (int i = 0; layout && i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && InLayout(item->layout(), widget)))
            return true;
    }
    return false;
}

// Every visible widget a layout places on the tab gets at least the room its
// contents ask for (those given a fixed size excepted).
std::vector<std::string> CrampedWidgets(QWidget* tab) {
    std::vector<std::string> cramped;
    for (QWidget* widget : tab->findChildren<QWidget*>()) {
        // Hidden and top-level widgets, widgets of fixed size (minimum equal to maximum) and those
        // not placed by their parent's layout are skipped.
        if (!widget->isVisible() || widget->isWindow() || widget->minimumSize() == widget->maximumSize() ||
            !widget->parentWidget() || !InLayout(widget->parentWidget()->layout(), widget))
            continue;
        const QSize least = widget->minimumSizeHint();
        // An invalid hint means the widget asks for no minimum, so it is never counted as cramped.
        if (least.isValid() && (widget->width() < least.width() || widget->height() < least.height()))
            cramped.push_back(widget->metaObject()->className() + std::string(" ") +
                              widget->objectName().toStdString() + " " + std::to_string(widget->width()) +
                              "x" + std::to_string(widget->height()) + " < " + std::to_string(least.width()) +
                              "x" + std::to_string(least.height()));
    }
    return cramped;
}

} // namespace

TEST_F(JobSettings, EveryTabFitsTheSmallestWindow) {
    // 200 pages of 2 x 4 cards, and a limited range to show its page edits.
    std::string list;
    // 1600 pictures at 8 a sheet make 200 pages; the files need not exist, since only the counts
    // and labels are checked before the job.
    for (int i = 0; i < 1600; ++i)
        list += "/pictures/" + std::to_string(i) + ".jpg\n";
    SetList(list);
    form->acCheckGroupBoxLimitPrint->SetChecked(true);
    // The font is fixed before showing so the sizes measured below use the final font.
    form->FixMainFormFontForDpi();
    form->Show();
    QMainWindow* window = form->Window();
    window->resize(window->minimumSize());
    Pump();
    // The layout must allow the window to shrink to exactly its minimum size.
    ASSERT_EQ(window->size(), window->minimumSize());
    // Where a person may want to look at them (scripts and notes name the folder).
    const char* shots = std::getenv("TESSALY_SHOTS_DIR");
    // The first three tabs are checked in turn, each after its own layout pass.
    for (int i = 0; i < 3; ++i) {
        form->PageControl->SetActivePageIndex(i);
        Pump();
        QWidget* tab = form->PageControl->GetActivePage()->Widget();
        EXPECT_EQ(CrampedWidgets(tab), std::vector<std::string>()) << "tab " << i;
        if (shots)
            window->grab().save(
                QString("%1/tab%2-%3x%4.png").arg(shots).arg(i).arg(window->width()).arg(window->height()));
    }
    // "200 pages to print." on one line.
    QWidget* pages = form->LabelPagesToPrint->Widget();
    EXPECT_EQ(form->LabelPagesToPrint->GetCaption(), "200 pages to print.");
    // At most one line spacing plus 2 pixels high, so the caption has not wrapped; the width check
    // makes sure it is not cut off either.
    EXPECT_LE(pages->height(), pages->fontMetrics().lineSpacing() + 2);
    EXPECT_GE(pages->width(), pages->fontMetrics().horizontalAdvance(pages->property("text").toString()));

    // The outcome of a job with a picture that cannot be read, printed to a PDF.
    SetList(Picture(0) + "\n" + (dir / "missing.jpg").string() + "\n");
    form->CheckBoxPrintAsOneJob->SetChecked(true);
    form->DoPrintDocument();
    Pump();
    // The long outcome text of the job must not have made the window grow.
    EXPECT_EQ(window->size(), window->minimumSize());
    if (shots)
        window->grab().save(
            QString("%1/outcome-%2x%3.png").arg(shots).arg(window->width()).arg(window->height()));
}
