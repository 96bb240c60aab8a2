/*
 * GoogleTest cases that drive the main form through its Qt widgets: typed text, drops, pastes,
 * clicks and key releases, sent as Qt events or passed straight to the form's handlers. Each case
 * then checks the recalculation count, captions, flags and the still-image preview. The fixture
 * builds a form whose card size lets a job print and sets ReadyFlag last. Pump and WaitFor run the
 * event loop so that the form's recalculation timer can fire. SetImageLines stops that timer and
 * recalculates directly, so counts taken after it do not depend on timing.
 */
#include "app/XCM_MainFormUnit.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Runs events for at least the given time, in slices of up to 5 ms. The do-while makes one pass
// even for zero milliseconds.
void Pump(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    do
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    while (clock.elapsed() < milliseconds);
}

// Runs the event loop until the condition holds; false only when it never
// does (the guard ends a hang, a busy machine may take long).
bool WaitFor(const std::function<bool()>& condition) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > testsupport::ToolGuardMs)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Each case gets a new form under its own owner, with the card sizes and ReadyFlag set by the
// constructor.
class MainForm : public testing::Test {
protected:
    MainForm() : form(new TXCM_MainForm(&owner)) {
        // The window's own 2 x 2 cards on Letter, in inches, given a size, so a job would print.
        form->ZQSpinEditLabelWidth->SetValue(3);
        form->ZQSpinEditLabelHeight->SetValue(3);
        form->ZQSpinEditSpaceH->SetValue(3.5);
        form->ZQSpinEditSpaceV->SetValue(4);
        // Set after the spin edits, because writes made while ReadyFlag is false do not count as
        // user changes (see CardStockValuesWrittenWhileLoadingAreNoUserChange).
        form->ReadyFlag = true;
    }

    void SetImageLines(const std::string& text) {
        form->RichEditImageFilesStart->SetText(text);
        // SetText starts the wait before a recalculation; stopping it and recalculating here gives
        // one recalculation now and none later from the timer.
        form->TimerRecalcPrintInfo->SetEnabled(false);
        form->RecalcPrintInfo(form);
    }

    std::string Caption(platform::TLabel* label) { return label->GetCaption(); }

    // Puts the caret on a line of the image list and clicks there.
    void ClickImageLine(int line) {
        QPlainTextEdit* edit = form->RichEditImageFilesStart->TextEdit();
        QTextCursor cursor(edit->document()->findBlockByNumber(line));
        edit->setTextCursor(cursor);
        // The handler is called directly because the caret was placed in code, not by a mouse
        // click.
        form->RichEditImageFilesStartClick(form->RichEditImageFilesStart);
    }

    // A key released where the window's keys go first.
    void ReleaseKey(Qt::Key key) {
        // Falls back to the main window when no widget has focus, for example before the window is
        // active.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : form->Window();
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }

    platform::TComponent owner;
    TXCM_MainForm* form;
};

TEST_F(MainForm, TypingRestartsTheWaitAndRecalculatesOnceAfterTheLastChange) {
    QPlainTextEdit* edit = form->RichEditImageFilesStart->TextEdit();
    QElapsedTimer sinceLast;
    bool first = true;
    // Five inserts that build three lines, "/a.jpg", "/b.jpg" and "/c.png", so three frames are
    // expected.
    for (const char* typed : {"/a", ".jpg", "\n/b", ".jpg", "\n/c.png"}) {
        // The pauses together last longer than the 250 ms wait, and no timer
        // runs in them: a wait the changes did not start anew is over by the
        // last change, however slow the machine is.
        if (!first)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        first = false;
        sinceLast.start();
        edit->textCursor().insertText(typed);
        // Delivers the posted events of the edit without running timers, so a restarted wait
        // cannot run out during the loop.
        QApplication::sendPostedEvents();
    }
    // No recalculation yet, because no timer has had a chance to run.
    EXPECT_EQ(form->RecalcCount(), 0);
    // It comes before a timer of 1.5 s started after the last change: this
    // loop runs the timer due first first, however late it gets to them.
    int recalcsWhenLate = -1;
    QTimer late;
    late.setSingleShot(true);
    QObject::connect(&late, &QTimer::timeout, [&] { recalcsWhenLate = form->RecalcCount(); });
    late.start(1500);
    // Stops at the first recalculation or when the 1.5 s timer fires, whichever comes first.
    ASSERT_TRUE(WaitFor([&] { return form->RecalcCount() > 0 || recalcsWhenLate >= 0; }));
    EXPECT_GE(sinceLast.elapsed(), 200); // timers may fire a little early
    EXPECT_NE(recalcsWhenLate, 0) << "not recalculated in 1.5 s";
    // Waiting past another full wait shows that no second recalculation follows from an earlier,
    // unrestarted timer.
    Pump(400);
    EXPECT_EQ(form->RecalcCount(), 1);
    // The timer stops itself once it has recalculated.
    EXPECT_FALSE(form->TimerRecalcPrintInfo->GetEnabled());
    EXPECT_TRUE(form->ProjectChangedFlag);
    EXPECT_EQ(Caption(form->LabelTotalFrames), "3");
}

TEST_F(MainForm, ChangesWhileAProjectLoadsStartNoRecalculation) {
    // While a project loads, a text change still marks the project as changed, but it must not
    // start the wait.
    form->ProjectLoadingFlag = true;
    form->RichEditImageFilesStart->SetText("/a.jpg");
    EXPECT_TRUE(form->ProjectChangedFlag);
    EXPECT_FALSE(form->TimerRecalcPrintInfo->GetEnabled());
}

TEST_F(MainForm, DroppingThreeFilesAddsThreeLinesAndOneRecalculation) {
    testsupport::TempDir dir;
    QList<QUrl> urls;
    for (const char* name : {"one.jpg", "two.png", "three.jpg"}) {
        testsupport::WriteFile(dir / name, "x");
        urls << QUrl::fromLocalFile(QString::fromStdString((dir / name).string()));
    }
    form->RichEditImageFilesStart->SetText("/first.jpg");
    // Stops the timer that SetText started, so the one recalculation counted below comes from the
    // drop.
    form->TimerRecalcPrintInfo->SetEnabled(false);

    QMimeData mime;
    mime.setUrls(urls);
    QWidget* viewport = form->RichEditImageFilesStart->TextEdit()->viewport();
    // The drag enter is sent before the drop, as in a real drag.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);

    platform::TStrings* lines = form->RichEditImageFilesStart->GetLines();
    // The existing line plus the three dropped files, added after it in the order given.
    ASSERT_EQ(lines->Count(), 4);
    EXPECT_EQ(lines->Get(0), "/first.jpg");
    EXPECT_EQ(lines->Get(1), (dir / "one.jpg").string());
    EXPECT_EQ(lines->Get(3), (dir / "three.jpg").string());
    EXPECT_TRUE(form->TimerRecalcPrintInfo->GetEnabled());
    ASSERT_TRUE(WaitFor([&] { return form->RecalcCount() > 0; }));
    // Longer than the 250 ms wait, so a second recalculation would show up in the count.
    Pump(350);
    EXPECT_EQ(form->RecalcCount(), 1);
    EXPECT_EQ(Caption(form->LabelTotalFrames), "4");
}

TEST_F(MainForm, PastedFileAddressesBecomePathsThatLoad) {
    // Files copied in a file manager arrive as addresses, as a list of them or as text.
    testsupport::TempDir dir;
    std::vector<std::string> paths;
    QByteArray addresses;
    for (const char* name : {"My Pictures/a b.png",
                             "\xC3\x9C"
                             "ber.png",
                             "$5 note.png"}) {
        const std::filesystem::path path = dir / name;
        std::filesystem::create_directories(path.parent_path());
        // The widths are 8, 9 and 10, so the preview's width tells which file a line loaded.
        QImage picture(8 + static_cast<int>(paths.size()), 6, QImage::Format_RGB32);
        picture.fill(Qt::green);
        ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
        paths.push_back(path.string());
        // As file managers write them: %20 for the blank, %C3%9C for the letter, $ as it is.
        addresses += QUrl::fromLocalFile(QString::fromStdString(path.string())).toEncoded() + "\r\n";
    }
    // Checks that the addresses really carry the encodings, so the test exercises their decoding.
    ASSERT_NE(addresses.indexOf("%20"), -1);
    ASSERT_NE(addresses.indexOf("%C3%9C"), -1);
    ASSERT_NE(addresses.indexOf("/$5"), -1);
    QPlainTextEdit* edit = form->RichEditImageFilesStart->TextEdit();
    // The clipboard takes ownership of the mime data it is given.
    auto* copied = new QMimeData;
    copied->setData("text/uri-list", addresses);
    QGuiApplication::clipboard()->setMimeData(copied);
    // Pasting the address list yields one path line for each of the three files.
    edit->paste();
    auto* typed = new QMimeData;
    typed->setText(QString::fromUtf8(addresses.split('\r').at(0)).replace("file://", "file://localhost") +
                   "\n");
    QGuiApplication::clipboard()->setMimeData(typed);
    edit->paste();

    const std::vector<std::string> expected = {paths[0], paths[1], paths[2], paths[0]};
    EXPECT_EQ(form->RichEditImageFilesStart->GetLines()->ToVector(), expected);
    const platform::TImageView& view = form->ImageEnVectStillImage->View();
    for (int line = 0; line < 4; ++line) {
        ClickImageLine(line);
        EXPECT_EQ(view.GetImageWidth(), 8 + line % 3) << line;
    }
    // An empty status bar means that no line failed to show.
    EXPECT_EQ(form->StatusBar->GetSimpleText(), "");
    SetImageLines(form->RichEditImageFilesStart->GetText());
    EXPECT_EQ(Caption(form->LabelTotalFrames), "4");
}

TEST_F(MainForm, CardStockChangeSwitchesTheTemplateToCustom) {
    // A second entry, so that index 1 is a named template and index 0 is "Custom".
    form->ComboBoxCardStockTemplate->GetItems()->Add("Avery");
    form->ComboBoxCardStockTemplate->SetItemIndex(1);
    // Five images on the 2 x 2 cards need two pages.
    SetImageLines("/a.jpg\r\n/b.jpg\r\n/c.jpg\r\n/d.jpg\r\n/e.jpg");
    ASSERT_EQ(form->LabelPagesToPrint->GetCaption(), "2 pages to print.");

    // This count change alone takes the job from two pages to one and must switch the template to
    // Custom.
    form->ZQSpinEditCountH->SetValue(3);
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetItemIndex(), 0);
    EXPECT_EQ(form->ComboBoxCardStockTemplate->GetText(), "Custom");
    EXPECT_TRUE(form->CardStockChangedFlag);
    EXPECT_EQ(form->LabelPagesToPrint->GetCaption(), "1 page to print.");

    // Choosing "Custom" itself loads nothing and changes nothing.
    form->ProjectChangedFlag = false;
    // The index is set first and the select handler is then called directly, as a user's choice of
    // "Custom" would do.
    form->ComboBoxCardStockTemplate->ComboBox()->setCurrentIndex(0);
    form->ComboBoxCardStockTemplateSelect(form->ComboBoxCardStockTemplate);
    EXPECT_FALSE(form->ProjectChangedFlag);
}

TEST_F(MainForm, EveryCardStockControlSwitchesTheTemplateToCustom) {
    form->ComboBoxCardStockTemplate->GetItems()->Add("Avery");
    // The lambda resets the template and the flag before each change, so each control is judged on
    // its own.
    auto expectCustom = [&](const std::string& name, const std::function<void()>& change) {
        form->ComboBoxCardStockTemplate->SetItemIndex(1);
        form->CardStockChangedFlag = false;
        change();
        EXPECT_EQ(form->ComboBoxCardStockTemplate->GetItemIndex(), 0) << name;
        EXPECT_TRUE(form->CardStockChangedFlag) << name;
    };
    for (controls::TZQSpinEdit* edit :
         {form->ZQSpinEditCountH, form->ZQSpinEditCountV, form->ZQSpinEditOffsetX, form->ZQSpinEditOffsetY,
          form->ZQSpinEditLabelWidth, form->ZQSpinEditLabelHeight, form->ZQSpinEditSpaceH,
          form->ZQSpinEditSpaceV, form->ZQSpinEditCornerRadius, form->ZQSpinEditPageExtent,
          form->ZQSpinEditPaperWidth, form->ZQSpinEditPaperHeight})
        expectCustom(edit->GetName(), [&] { edit->SetValue(edit->GetValue() + 1); });
    for (platform::TComboBox* box : {form->ComboBoxUnits, form->ComboBoxLabelShape,
                                     form->ComboBoxPageOrientation, form->ComboBoxPageSize})
        expectCustom(box->GetName(),
                     [&] { box->ComboBox()->setCurrentIndex(box->GetItemIndex() == 0 ? 1 : 0); });
}

TEST_F(MainForm, CardStockValuesWrittenWhileLoadingAreNoUserChange) {
    form->ComboBoxCardStockTemplate->GetItems()->Add("Avery");
    form->ComboBoxCardStockTemplate->SetItemIndex(1);
    // Each flag in turn is set opposite to its present value for one write, then restored. None of
    // the three states may switch the template, set the changed flag or recalculate.
    for (bool* flag : {&form->LoadingFlag, &form->ProjectLoadingFlag, &form->ReadyFlag}) {
        const bool old = *flag;
        *flag = !old;
        form->ZQSpinEditSpaceH->SetValue(form->ZQSpinEditSpaceH->GetValue() + 1);
        *flag = old;
        EXPECT_EQ(form->ComboBoxCardStockTemplate->GetItemIndex(), 1);
        EXPECT_FALSE(form->CardStockChangedFlag);
    }
    EXPECT_EQ(form->RecalcCount(), 0);
}

TEST_F(MainForm, CustomPaperSizeEnablesTheCustomSizeControls) {
    QComboBox* paper = form->ComboBoxPageSize->ComboBox();
    EXPECT_FALSE(form->ZQSpinEditPaperWidth->GetEnabled()); // "Letter" at start
    // Choosing "*CUSTOM*" enables both custom size spin edits; choosing a named size such as A4
    // disables them again.
    paper->setCurrentIndex(paper->findText("*CUSTOM*"));
    EXPECT_TRUE(form->ZQSpinEditPaperWidth->GetEnabled());
    EXPECT_TRUE(form->ZQSpinEditPaperHeight->GetEnabled());
    paper->setCurrentIndex(paper->findText("A4"));
    EXPECT_FALSE(form->ZQSpinEditPaperWidth->GetEnabled());
    EXPECT_FALSE(form->ZQSpinEditPaperHeight->GetEnabled());
}

TEST_F(MainForm, PageKeysMoveTheViewedPageOnlyOnThePrintTab) {
    // Nine images at four cards a page make three pages.
    SetImageLines("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9"); // 3 pages of 2 x 2
    form->Show();
    // Activating the window and pumping events lets the key releases reach the form.
    form->Window()->activateWindow();
    QApplication::setActiveWindow(form->Window());
    Pump(20);
    controls::TZQSpinEdit* page = form->ZQSpinEditCurrentPageView;
    ASSERT_EQ(page->GetMaxValue(), 3);

    form->PageControl->SetActivePage(form->TabSheetStills);
    // On any other tab the page keys leave the viewed page alone.
    ReleaseKey(Qt::Key_PageDown);
    EXPECT_EQ(page->GetValue(), 1);

    form->PageControl->SetActivePage(form->TabSheetPrinterOptions);
    // PageDown and PageUp move one page and stop at 1 and 3, Home and End jump to the first and
    // last page, and any other key changes nothing.
    const std::pair<Qt::Key, double> steps[] = {
        {Qt::Key_PageDown, 2}, {Qt::Key_PageDown, 3}, {Qt::Key_PageDown, 3}, {Qt::Key_Home, 1},
        {Qt::Key_PageUp, 1},   {Qt::Key_End, 3},      {Qt::Key_PageUp, 2},   {Qt::Key_A, 2}};
    for (const auto& [key, expected] : steps) {
        ReleaseKey(key);
        EXPECT_EQ(page->GetValue(), expected) << "after key " << key;
    }
}

TEST_F(MainForm, RecalculationHoldsTheLimitedRangeToTheJobWithoutReentry) {
    SetImageLines("1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9");
    // With ReadyFlag false these writes start no recalculation, so the out-of-range 5 to 9 stays
    // in place until the direct call below.
    form->ReadyFlag = false; // a range as a loaded project may bring it
    // Raising the maximums lets the spin edits accept pages beyond the three-page job.
    form->ZQSpinEditStartPrintPage->SetMaxValue(100);
    form->ZQSpinEditEndPrintPage->SetMaxValue(100);
    form->acCheckGroupBoxLimitPrint->SetChecked(true);
    form->ZQSpinEditStartPrintPage->SetValue(5);
    form->ZQSpinEditEndPrintPage->SetValue(9);
    form->ReadyFlag = true;
    const int before = form->RecalcCount();
    form->ProjectChangedFlag = false;

    // The call clamps both ends of the range to page 3, the last page. The change events that this
    // clamping fires must not recalculate again, so the count rises by exactly one and
    // InRecalcFlag is false afterwards.
    form->RecalcPrintInfo(form);
    // The clamped spin edits fired their change events, whose recalculation did nothing.
    EXPECT_EQ(form->RecalcCount(), before + 1);
    EXPECT_TRUE(form->ProjectChangedFlag);
    EXPECT_EQ(form->ZQSpinEditStartPrintPage->GetValue(), 3);
    EXPECT_EQ(form->ZQSpinEditEndPrintPage->GetValue(), 3);
    EXPECT_EQ(form->PrintInfo().firstPage, 3);
    EXPECT_EQ(form->PrintInfo().lastPage, 3);
    EXPECT_EQ(Caption(form->LabelTotalPages), "1");
    EXPECT_EQ(Caption(form->LabelPagesToPrint), "3 pages to print.");
    EXPECT_FALSE(form->InRecalcFlag);
}

TEST_F(MainForm, NothingIsRecalculatedBeforeStartUpHasFinished) {
    // Until ReadyFlag is set, RecalcPrintInfo leaves the print info empty and the labels at zero.
    form->ReadyFlag = false;
    form->RichEditImageFilesStart->SetText("/a.jpg\r\n/b.jpg");
    form->RecalcPrintInfo(form);
    EXPECT_EQ(form->RecalcCount(), 0);
    EXPECT_EQ(form->PrintInfo().totalPages, 0);
    EXPECT_TRUE(form->PrintInfo().slotTable.empty());
    EXPECT_EQ(Caption(form->LabelTotalFrames), "0");
}

TEST_F(MainForm, AnEmptyListIsOneBlankCardOnOnePageThatNothingPrints) {
    // Only blank text, which still counts as one card on one page.
    SetImageLines(" \r\n");
    EXPECT_EQ(form->PrintInfo().cardsToPrint, 1);
    EXPECT_EQ(form->PrintInfo().totalPages, 1);
    // Receives the line of the slot; it starts at -1 so a value that is never written shows up.
    int line = -1;
    EXPECT_EQ(form->ClassifyCardSlot(0, line), app::TCardSlotKind::NoImage);
    // "PRINT NOW" refuses it, and the information says so.
    EXPECT_EQ(Caption(form->LabelTotalFrames), "0");
    EXPECT_EQ(Caption(form->LabelTotalPages), "0");
    EXPECT_EQ(Caption(form->LabelWastedCards), "0");
    EXPECT_EQ(Caption(form->LabelPagesToPrint), "0 pages to print.");
    EXPECT_EQ(Caption(form->LabelOffPage), "The image list is empty: nothing to print.");
}

TEST_F(MainForm, ClickedLineShowsItsPictureTrimmed) {
    testsupport::TempDir dir;
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const std::string path = (dir / "red.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    form->RichEditImageFilesStart->SetText("\r\n  " + path + "  \t\r\n" + (dir / "missing.jpg").string());
    const platform::TImageView& view = form->ImageEnVectStillImage->View();

    // The padding is trimmed before loading, so the 40-pixel picture shows.
    ClickImageLine(1);
    ASSERT_FALSE(view.IsEmpty());
    EXPECT_EQ(view.GetImageWidth(), 40);
    ClickImageLine(2);
    // A failed load clears the preview instead of keeping the last picture.
    EXPECT_TRUE(view.IsEmpty());
    // A picture that cannot be shown says why.
    EXPECT_EQ(form->StatusBar->GetSimpleText().rfind("Cannot show \"missing.jpg\": ", 0), 0u)
        << form->StatusBar->GetSimpleText();
    // A good line shows again after a failure.
    ClickImageLine(1);
    EXPECT_FALSE(view.IsEmpty());
    // A blank line empties the preview.
    ClickImageLine(0);
    EXPECT_TRUE(view.IsEmpty());
}

TEST_F(MainForm, ClicksAndKeysInTheListPreviewTheLineReached) {
    testsupport::TempDir dir;
    QImage picture(16, 12, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    const std::string path = (dir / "blue.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    form->RichEditImageFilesStart->SetText("\r\n" + path + "\r\n");
    form->Show();
    Pump(20);
    QPlainTextEdit* edit = form->RichEditImageFilesStart->TextEdit();
    const platform::TImageView& view = form->ImageEnVectStillImage->View();

    const QPoint second = edit->cursorRect(QTextCursor(edit->document()->findBlockByNumber(1))).center();
    // Mouse events go to the viewport, where the plain text edit takes its clicks.
    QMouseEvent press(QEvent::MouseButtonPress, second, edit->viewport()->mapToGlobal(second), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, second, edit->viewport()->mapToGlobal(second),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(edit->viewport(), &release);
    ASSERT_EQ(edit->textCursor().blockNumber(), 1);
    EXPECT_FALSE(view.IsEmpty());

    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(edit, &up);
    QKeyEvent upReleased(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(edit, &upReleased);
    ASSERT_EQ(edit->textCursor().blockNumber(), 0);
    EXPECT_TRUE(view.IsEmpty());
}

TEST(StillImagePane, LargePicturesShrinkToFitAndSmallOnesKeepTheirSize) {
    // 400 x 200 in a 100 x 100 box shrinks to 100 x 50, centred at y = 25. A 20 x 10 picture keeps
    // its size, centred at (40, 45). An empty size gives a null rectangle.
    EXPECT_EQ(TStillImagePane::FitRect(QSize(400, 200), QSize(100, 100)), QRect(0, 25, 100, 50));
    EXPECT_EQ(TStillImagePane::FitRect(QSize(20, 10), QSize(100, 100)), QRect(40, 45, 20, 10));
    EXPECT_EQ(TStillImagePane::FitRect(QSize(0, 0), QSize(100, 100)), QRect());
}

TEST_F(MainForm, HintsAndStatusTextsGoToTheStatusBar) {
    // The application hint is shown in the status bar, and an empty hint clears it.
    platform::SetApplicationHint("Copies of book to print");
    EXPECT_EQ(form->StatusBar->GetSimpleText(), "Copies of book to print");
    platform::SetApplicationHint("");
    EXPECT_EQ(form->StatusBar->GetSimpleText(), "");
    // With no prefix the text shows alone; with a prefix it shows as "prefix: text".
    form->StatusDisplayWithPrefix("Drawing");
    EXPECT_EQ(form->StatusBar->GetSimpleText(), "Drawing");
    form->StatusPrefix = "Page 2";
    form->StatusDisplayWithPrefix("Drawing");
    EXPECT_EQ(form->StatusBar->GetSimpleText(), "Page 2: Drawing");
}

TEST_F(MainForm, ShowOptionPanelsBringsBackHiddenTabs) {
    // Hides two tabs, then checks that ShowOptionPanels brings them back and shows the printing
    // options group.
    form->TabSheetStills->SetTabVisible(false);
    form->TabSheetCardLayout->SetTabVisible(false);
    form->ShowOptionPanels();
    EXPECT_TRUE(form->TabSheetStills->GetTabVisible());
    EXPECT_TRUE(form->TabSheetCardLayout->GetTabVisible());
    EXPECT_TRUE(form->GroupBoxPrintingOptions->GetVisible());
}

} // namespace
