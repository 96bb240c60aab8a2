// What the person is told after a preview or a job: the outcome that stays in
// the status bar, cancelled and refused jobs, pictures that could not be read,
// card stocks that give nothing to print or reach past the paper, copies as
// jobs of their own, and the preview shown again after a job.
#include "app/XCM_MainFormUnit.h"
#include "tests/app/gui/CardStockSetup.h"

#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"
#include "platform/widgets/Forms.h"
#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/printengine/printer/PrintCapture.h"
#include "tests/support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform;

namespace {

int PicturesOn(printengine::TPzPage* page) {
    int pictures = 0;
    for (int i = 0; page && i < page->GetCount(); ++i)
        pictures += page->GetPzObject(i)->ObjectID() == 13;
    return pictures;
}

int LinesOn(printengine::TPzPage* page) {
    int lines = 0;
    for (int i = 0; page && i < page->GetCount(); ++i)
        lines += page->GetPzObject(i)->ObjectID() == 1;
    return lines;
}

// The 2 x 4 A4 card stock printing to "Print to PDF" in a folder of its own,
// with small PNG pictures made by the test.
struct CardOutcome : testing::Test {
    CardOutcome() {
        setenv("TESSALY_PDF_DIR", pdfDir.Path().c_str(), 1);
        form = new TXCM_MainForm(&owner);
        SetTwoByFourA4Stock(*form);
        form->ZQSpinEditCopies->SetValue(1);
        form->ZQSpinEditBorder->SetValue(0);
        form->CheckBoxPrintCrops->SetChecked(true);
        ChoosePdfPrinter(*form);
        form->ReadyFlag = true;
        SetPictures(10);
    }
    ~CardOutcome() override { unsetenv("TESSALY_PDF_DIR"); }

    std::string Picture(int i) {
        const std::string path = (dir / ("p" + std::to_string(i) + ".png")).string();
        if (!std::filesystem::exists(path))
            testsupport::WriteFile(path, imagesamples::EncodePng(imagesamples::Quadrants(60, 40), false));
        return path;
    }
    void SetPictures(int count) {
        std::string list;
        for (int i = 0; i < count; ++i)
            list += Picture(i) + "\n";
        SetList(list);
    }
    void SetList(const std::string& list) {
        form->RichEditImageFilesStart->SetText(list);
        form->TimerRecalcPrintInfo->SetEnabled(false);
        form->RecalcPrintInfo(form);
    }
    std::string Pdf(const std::string& title) const { return (pdfDir / (title + ".pdf")).string(); }
    std::string Status() const { return form->StatusBar->GetSimpleText(); }
    void Pump() {
        for (int n = 0; n < 20; ++n)
            QApplication::processEvents();
    }

    testsupport::TempDir dir, pdfDir;
    TComponent owner;
    TXCM_MainForm* form;
};

} // namespace

TEST_F(CardOutcome, TheOutcomeStaysAndThePageViewedBeforeIsShownAgain) {
    form->Show();
    form->CheckBoxPrintAsOneJob->SetChecked(true);
    form->GotoPreviewPage(2);
    form->TimerDrawCurrentTimer(form);
    ASSERT_EQ(PicturesOn(form->PageList().CurrentPagePtr()), 2);

    form->DoPrintDocument();
    const std::string outcome = "Finished Printing 2 Pages. Saved as \"" + Pdf("Tessaly Job") + "\".";
    EXPECT_EQ(Status(), outcome);
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf("Tessaly Job")).size(), 2u);
    // The redraw after the job brings page 2 back and leaves the outcome in view.
    EXPECT_TRUE(form->TimerDrawCurrent->GetEnabled());
    form->TimerDrawCurrentTimer(form);
    EXPECT_EQ(form->CurrentPage, 2);
    EXPECT_EQ(PicturesOn(form->PageList().CurrentPagePtr()), 2);
    EXPECT_EQ(Status(), outcome);
    Pump();
    EXPECT_EQ(Status(), outcome);

    // A hint covers it while the mouse is on a control, then it comes back.
    SetApplicationHint("Print Cards Now");
    EXPECT_EQ(Status(), "Print Cards Now");
    SetApplicationHint("");
    EXPECT_EQ(Status(), outcome);

    // The person turning the page starts something else.
    form->ZQSpinEditCurrentPageView->SetValue(1);
    form->TimerDrawCurrentTimer(form);
    EXPECT_EQ(Status(), "Previewed Page #1.");
    EXPECT_EQ(form->KeptStatus(), "");
}

TEST_F(CardOutcome, CancelIsReportedAsCancelledInBothJobModes) {
    for (const bool oneJob : {true, false}) {
        SCOPED_TRACE(oneJob);
        std::filesystem::remove_all(pdfDir.Path());
        std::filesystem::create_directories(pdfDir.Path());
        form->CheckBoxPrintAsOneJob->SetChecked(oneJob);
        // Pressed while the first card lets the window's events run.
        QTimer::singleShot(0, [this] { form->ButtonCancelClick(form); });
        form->DoPrintDocument();
        // The page drawn so far still goes out, and nothing after it.
        const std::string first = Pdf(oneJob ? "Tessaly Job" : "Tessaly_P001");
        EXPECT_EQ(Status(), "Printing cancelled after 1 pages. Saved as \"" + first + "\".");
        EXPECT_EQ(testsupport::PdfPageSizes(first).size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(Pdf("Tessaly_P002")));
        EXPECT_FALSE(form->Busy());
    }
}

TEST_F(CardOutcome, APdfThatCannotBeWrittenIsToldInABoxAndTheStatus) {
    // The output "folder" lies under a plain file, so nothing can be written there.
    testsupport::WriteFile(dir / "file", "x");
    setenv("TESSALY_PDF_DIR", (dir / "file" / "out").c_str(), 1);
    auto scripted = std::make_shared<TScriptedInteraction>();
    TScopedInteraction interaction(scripted);
    form->CheckBoxPrintAsOneJob->SetChecked(true);
    form->DoPrintDocument();
    EXPECT_EQ(Status(), "Printing stopped: the printer did not take the job. Finished Printing 0 Pages.");
    ASSERT_EQ(scripted->Calls.size(), 1u);
    EXPECT_EQ(scripted->Calls[0].Kind, "message");
    EXPECT_EQ(
        scripted->Calls[0].Text.rfind("Printing stopped: the printer did not take the job after 0 pages.\n\n"
                                      "Cannot write",
                                      0),
        0u)
        << scripted->Calls[0].Text;
    EXPECT_NE(scripted->Calls[0].Text.find((dir / "file" / "out").string()), std::string::npos);
    EXPECT_TRUE(scripted->Calls[0].Flags & MB_ICONERROR);
}

TEST_F(CardOutcome, PicturesThatCannotBeReadAreNamedAfterAPreviewAndAJob) {
    const std::string missing = (dir / "missing.jpg").string();
    const std::string corrupt = (dir / "corrupt.png").string();
    const std::string cut = (dir / "cut.jpg").string();
    testsupport::WriteFile(corrupt, "this is not a picture");
    const std::string jpeg = imagesamples::EncodeJpeg(imagesamples::Quadrants(120, 80));
    testsupport::WriteFile(cut, jpeg.substr(0, jpeg.size() * 2 / 3));
    SetList(missing + "\n" + Picture(0) + "\n" + corrupt + "\n" + cut + "\n" + missing + "\n");

    const std::string problems =
        "2 pictures could not be read, the first \"missing.jpg\": file not found. 1 picture was read only "
        "in part: \"cut.jpg\": Premature end of JPEG file.";
    form->ButtonPreviewClick(form);
    EXPECT_EQ(Status(), problems);
    // The cards stay, empty, with their cut marks: five cards, two pictures.
    EXPECT_EQ(PicturesOn(form->PageList().CurrentPagePtr()), 2);
    EXPECT_EQ(LinesOn(form->PageList().CurrentPagePtr()), 5 * 8);

    form->CheckBoxPrintAsOneJob->SetChecked(true);
    testing::internal::CaptureStderr();
    form->DoPrintDocument();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Status(), "Finished Printing 1 Pages. Saved as \"" + Pdf("Tessaly Job") + "\". " + problems);
    EXPECT_EQ(form->StatusBar->Widget()->toolTip().toStdString(), Status());
    // Without a shown window every picture is said on standard error.
    for (const std::string& path : {missing, corrupt, cut})
        EXPECT_NE(said.find(path), std::string::npos) << path;

    // All pictures read: nothing more than the outcome.
    SetPictures(3);
    form->ButtonPreviewClick(form);
    EXPECT_EQ(Status(), "");
}

TEST_F(CardOutcome, WhatAPreviewFoundStaysWhileHintsComeAndGo) {
    form->Show();
    // The second page holds the one picture that cannot be read.
    std::string list;
    for (int i = 0; i < 9; ++i)
        list += Picture(i) + "\n";
    SetList(list + (dir / "missing.jpg").string() + "\n");
    const std::string problem = "1 picture could not be read: \"missing.jpg\": file not found.";
    // The mouse on "PREVIEW", then off it: the button hides and shows again while it draws.
    const auto hoverAndLeave = [] {
        SetApplicationHint("Update print preview display");
        SetApplicationHint("");
    };

    form->GotoPreviewPage(2);
    // The mouse rests on "PREVIEW": the button swapped for "CANCEL" while it draws
    // gets the hints of both from Qt.
    form->PageControl->SetActivePage(form->TabSheetPrinterOptions);
    QWidget* button = form->ButtonPreview->Widget();
    Pump();
    QCursor::setPos(button->mapToGlobal(button->rect().center()));
    Pump();
    form->ButtonPreviewClick(form);
    Pump();
    SetApplicationHint("");
    EXPECT_EQ(Status(), problem);
    hoverAndLeave();
    EXPECT_EQ(Status(), problem);

    form->ZQSpinEditCurrentPageView->SetValue(1);
    form->TimerDrawCurrentTimer(form);
    hoverAndLeave();
    EXPECT_EQ(Status(), "");
    form->ZQSpinEditCurrentPageView->SetValue(2);
    form->TimerDrawCurrentTimer(form);
    hoverAndLeave();
    EXPECT_EQ(Status(), "Previewed Page #2. " + problem);

    // A preview that finds nothing wrong leaves nothing behind.
    SetPictures(10);
    form->ButtonPreviewClick(form);
    hoverAndLeave();
    EXPECT_EQ(Status(), "");
}

TEST_F(CardOutcome, CurrentPageSendsNoBlankSheetBeforeThePreviewIsDrawn) {
    form->ButtonPrintCurrentClick(form);
    EXPECT_EQ(Status(), "The preview shows no cards: nothing printed. Press PREVIEW first.");
    EXPECT_FALSE(std::filesystem::exists(Pdf("Tessaly")));

    form->ButtonPreviewClick(form);
    form->ButtonPrintCurrentClick(form);
    EXPECT_EQ(Status(), "Saved as \"" + Pdf("Tessaly") + "\".");
    EXPECT_EQ(testsupport::PdfPageSizes(Pdf("Tessaly")).size(), 1u);
}

TEST_F(CardOutcome, NothingPrintsThatHasNoCardsAndTheStatusSaysWhy) {
    struct Case {
        const char* what;
        std::function<void(TXCM_MainForm&)> set;
        std::string status;
        bool previewDraws; // the preview still shows the layout
    } cases[] = {
        {"no columns", [](TXCM_MainForm& f) { f.ZQSpinEditCountH->SetValue(0); },
         "The card stock holds no cards: nothing to preview or print.", false},
        {"width 0", [](TXCM_MainForm& f) { f.ZQSpinEditLabelWidth->SetValue(0); },
         "The label width is 0: nothing to preview or print.", false},
        {"height 0", [](TXCM_MainForm& f) { f.ZQSpinEditLabelHeight->SetValue(0); },
         "The label height is 0: nothing to preview or print.", false},
        {"margin fills the card",
         [](TXCM_MainForm& f) {
             f.CheckBoxMarginAsPercent->SetChecked(false);
             f.ZQSpinEditOverallIndent->SetValue(50); // 5 mm on each side of an 8 mm card
             f.ZQSpinEditLabelWidth->SetValue(8);
         },
         "The margin leaves no room for a picture on the cards: nothing to preview or print.", false},
        {"empty image list", [](TXCM_MainForm& f) { f.RichEditImageFilesStart->SetText(" \n\n"); },
         "The image list is empty: nothing to print.", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TComponent caseOwner;
        form = new TXCM_MainForm(&caseOwner);
        SetTwoByFourA4Stock(*form);
        form->CheckBoxPrintCrops->SetChecked(true);
        form->ReadyFlag = true;
        SetPictures(3);
        c.set(*form);
        form->TimerRecalcPrintInfo->SetEnabled(false);
        form->RecalcPrintInfo(form);
        for (const bool oneJob : {true, false}) {
            form->CheckBoxPrintAsOneJob->SetChecked(oneJob);
            form->DoPrintDocument();
            EXPECT_EQ(Status(), c.status);
            EXPECT_EQ(form->PagesSent(), 0);
        }
        EXPECT_TRUE(std::filesystem::is_empty(pdfDir.Path()));
        form->ButtonPreviewClick(form);
        EXPECT_EQ(Status(), c.status);
        EXPECT_EQ(LinesOn(form->PageList().CurrentPagePtr()) > 0, c.previewDraws);
        EXPECT_EQ(PicturesOn(form->PageList().CurrentPagePtr()), 0);
        form = nullptr;
    }
}

TEST_F(CardOutcome, CardsOffThePaperAreFlaggedInTheInformationAndThePreview) {
    // A4 is 210 mm wide: a third column of 90 mm cards 95 mm apart ends at 280 mm.
    form->ZQSpinEditCountH->SetValue(3);
    EXPECT_EQ(form->LabelOffPage->GetCaption(), "1 column falls off the page");
    form->ZQSpinEditCountV->SetValue(5); // the fifth row ends at 330 mm of 297
    EXPECT_EQ(form->LabelOffPage->GetCaption(), "1 column and 1 row fall off the page");
    form->ComboBoxPageOrientation->SetItemIndex(1); // 297 x 210: columns fit, rows 4 and 5 do not
    form->OnCardStockChanges(form->ComboBoxPageOrientation);
    EXPECT_EQ(form->LabelOffPage->GetCaption(), "2 rows fall off the page");

    form->ButtonPreviewClick(form);
    printengine::TPzPage* page = form->PageList().CurrentPagePtr();
    ASSERT_TRUE(page);
    int markers = 0;
    for (int i = 0; i < page->GetCount(); ++i) {
        printengine::TPzBaseObject* object = page->GetPzObject(i);
        if (object->ObjectID() == 0) {
            ++markers;
            EXPECT_FALSE(object->GetPrintable());
        }
    }
    EXPECT_EQ(markers, 1);

    form->ComboBoxPageOrientation->SetItemIndex(0);
    form->OnCardStockChanges(form->ComboBoxPageOrientation);
    form->ZQSpinEditCountH->SetValue(2);
    form->ZQSpinEditCountV->SetValue(4);
    EXPECT_EQ(form->LabelOffPage->GetCaption(), "");
    form->ButtonPreviewClick(form);
    page = form->PageList().CurrentPagePtr();
    for (int i = 0; i < page->GetCount(); ++i)
        EXPECT_NE(page->GetPzObject(i)->ObjectID(), 0);
}

TEST_F(CardOutcome, EachCopyAsItsOwnJobPrintsTheRangeOncePerCopy) {
    SetPictures(3);
    form->ZQSpinEditCopies->SetValue(2);
    struct Case {
        bool asJobs, oneJob;
        std::vector<std::string> files; // each one page
    } cases[] = {
        {true, true, {"Tessaly Job", "Tessaly Job (2)"}},
        {true, false, {"Tessaly_P001", "Tessaly_P001 (2)"}},
        {false, true, {"Tessaly Job"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.asJobs << c.oneJob);
        std::filesystem::remove_all(pdfDir.Path());
        std::filesystem::create_directories(pdfDir.Path());
        form->CheckBoxCopiesAsJobs->SetChecked(c.asJobs);
        form->RecalcPrintInfo(form);
        form->CheckBoxPrintAsOneJob->SetChecked(c.oneJob);
        // Six cards either way, on sheets of one copy each when asked.
        EXPECT_EQ(form->LabelTotalFrames->GetCaption(), "6");
        EXPECT_EQ(form->LabelTotalPages->GetCaption(), c.asJobs ? "2" : "1");
        EXPECT_EQ(form->LabelWastedCards->GetCaption(), c.asJobs ? "10" : "2");
        EXPECT_EQ(form->LabelPagesToPrint->GetCaption(), c.asJobs ? "2 pages to print." : "1 page to print.");
        form->DoPrintDocument();
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(pdfDir.Path()), {}),
                  static_cast<long>(c.files.size()));
        for (const std::string& file : c.files) {
            EXPECT_EQ(testsupport::PdfPageSizes(Pdf(file)).size(), 1u) << file;
            // Card 4 (second row, right) holds a picture only when copies share the sheet.
            const QImage sheet = testsupport::RenderPdfPage(Pdf(file), 1, 50);
            const QColor card4 =
                sheet.pixelColor(static_cast<int>(150 / 25.4 * 50), static_cast<int>(100 / 25.4 * 50));
            EXPECT_EQ(card4.lightness() > 240, c.asJobs) << file;
        }
        const std::string pages = c.asJobs ? "2" : "1";
        EXPECT_EQ(Status().rfind("Finished Printing " + pages + " Pages.", 0), 0u) << Status();
    }
}

TEST_F(CardOutcome, PagingKeysNeverChangeASetting) {
    SetPictures(20); // 3 pages
    form->Show();
    form->Window()->activateWindow();
    QApplication::setActiveWindow(form->Window());
    form->PageControl->SetActivePage(form->TabSheetPrinterOptions);
    Pump();
    const int printer = form->ComboBoxPrinterList->GetItemIndex();
    const int quality = form->ComboBoxPrintQuality->GetItemIndex();
    auto press = [](QWidget* target, Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QApplication::sendEvent(target, &up);
    };
    for (TComboBox* box : {form->ComboBoxPrinterList, form->ComboBoxPrintQuality}) {
        box->Widget()->setFocus();
        Pump();
        for (Qt::Key key : {Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown})
            press(QApplication::focusWidget(), key);
    }
    EXPECT_EQ(form->ComboBoxPrinterList->GetItemIndex(), printer);
    EXPECT_EQ(form->ComboBoxPrintQuality->GetItemIndex(), quality);
    EXPECT_EQ(form->ZQSpinEditCurrentPageView->GetValue(), 1);
    // Arrow keys still choose in a list.
    form->ComboBoxPrintQuality->Widget()->setFocus();
    press(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(form->ComboBoxPrintQuality->GetItemIndex(), quality - 1);

    // Elsewhere they page the preview.
    form->ButtonPrint->Widget()->setFocus();
    Pump();
    press(QApplication::focusWidget(), Qt::Key_PageDown);
    EXPECT_EQ(form->ZQSpinEditCurrentPageView->GetValue(), 2);
    press(QApplication::focusWidget(), Qt::Key_End);
    EXPECT_EQ(form->ZQSpinEditCurrentPageView->GetValue(), 3);
}

TEST_F(CardOutcome, ANewSheetIsFittedAtOnce) {
    form->Show();
    form->PageControl->SetActivePage(form->TabSheetPrinterOptions);
    Pump();
    form->ButtonPreviewClick(form);
    form->PzPreview->SetZoom(150);
    // As the person picks it: the list raises its change.
    form->ComboBoxPageOrientation->SetItemIndex(1);
    form->OnCardStockChanges(form->ComboBoxPageOrientation);
    // The sheet turns at once and the whole of it is shown; its cards are drawn again.
    const printengine::TPzSize size =
        form->PageList().GetPageSize(printengine::TPzMeasurement::pzMillimeters);
    EXPECT_NEAR(static_cast<double>(size.Width), 297, 0.5);
    const int fitted = form->PzPreview->GetZoom();
    EXPECT_NE(fitted, 150);
    form->PzPreview->FitWholePage();
    EXPECT_EQ(form->PzPreview->GetZoom(), fitted);
    EXPECT_TRUE(form->NeedsRedrawFlag);
    EXPECT_TRUE(form->TimerDrawCurrent->GetEnabled());
    form->TimerDrawCurrentTimer(form);
    EXPECT_FALSE(form->NeedsRedrawFlag);
    EXPECT_EQ(PicturesOn(form->PageList().CurrentPagePtr()), 8);
}

TEST_F(CardOutcome, MenuSeparatorsShowNoTextAndRoundCardsKeepTheirCutMarks) {
    int separators = 0;
    for (QAction* action : form->ItemFile->Action()->menu()->actions())
        if (action->isSeparator()) {
            ++separators;
            EXPECT_TRUE(action->text().isEmpty());
        }
    EXPECT_EQ(separators, 2);

    form->ComboBoxLabelShape->SetItemIndex(2); // ellipse: its clip leaves out the card's corners
    form->CheckBoxPrintAsOneJob->SetChecked(true);
    form->DoPrintDocument();
    const QImage page = testsupport::RenderPdfPage(Pdf("Tessaly Job"), 1, 100);
    ASSERT_FALSE(page.isNull());
    // A grey tick along the first card's top edge, from its corner at 10 mm.
    bool grey = false;
    for (double x = 10.1; x < 13; x += 0.1)
        for (int dy = -1; dy <= 1; ++dy) {
            const QColor p = page.pixelColor(static_cast<int>(x / 25.4 * 100), 39 + dy);
            grey |= p.lightness() < 240 && std::abs(p.red() - p.blue()) < 20;
        }
    EXPECT_TRUE(grey);
}

TEST_F(CardOutcome, EveryChangeOfWhereCardsGoMarksThePreviewForRedrawing) {
    const std::pair<const char*, std::function<void(TXCM_MainForm&)>> changes[] = {
        {"margin as percentage", [](TXCM_MainForm& f) { f.CheckBoxMarginAsPercent->SetChecked(false); }},
        {"margin", [](TXCM_MainForm& f) { f.ZQSpinEditOverallIndent->SetValue(20); }},
        {"border", [](TXCM_MainForm& f) { f.ZQSpinEditBorder->SetValue(3); }},
        {"cut marks", [](TXCM_MainForm& f) { f.CheckBoxPrintCrops->SetChecked(false); }},
        {"resizing",
         [](TXCM_MainForm& f) {
             f.ComboBoxImageResizing->SetItemIndex(0);
             f.OnPrintOptionsChange(f.ComboBoxImageResizing);
         }},
        {"auto-rotate", [](TXCM_MainForm& f) { f.CheckBoxAutoRotateStillImageStart->SetChecked(false); }},
        {"card width", [](TXCM_MainForm& f) { f.ZQSpinEditLabelWidth->SetValue(80); }},
        {"copies as jobs", [](TXCM_MainForm& f) { f.CheckBoxCopiesAsJobs->SetChecked(false); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        form->ButtonPreviewClick(form);
        ASSERT_FALSE(form->NeedsRedrawFlag);
        change(*form);
        EXPECT_TRUE(form->NeedsRedrawFlag);
    }
}
