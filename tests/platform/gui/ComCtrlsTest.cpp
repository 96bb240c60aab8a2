/*
 * Exercises the page control, status bar, up-down and track bar wrappers through both their typed
 * setters and the text property interface (SetPropFromText and GetPropAsText), checking each
 * result on the underlying Qt widget. The Pages fixture builds a page control with three tab
 * sheets, a button on the last sheet, and a counter on OnChange. With that counter the tests tell
 * page changes made by code from those made through the tab bar. Other tests delete parts of the
 * fixture early, to show that sheets and page control can be freed in either order.
 */
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Forms.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// The main window's page control: three tabs, a Cancel button on the last.
struct Pages {
    // Every object below is created with this owner; one test deletes some of them before the
    // fixture ends.
    TComponent owner;
    TPageControl* pages = new TPageControl(&owner);
    TTabSheet* stills = new TTabSheet(&owner);
    TTabSheet* stock = new TTabSheet(&owner);
    TTabSheet* print = new TTabSheet(&owner);
    TButton* cancel = new TButton(&owner);
    int changes = 0;

    Pages() {
        pages->SetName("PageControl");
        stills->SetName("TabSheetStills");
        stock->SetName("TabSheetCardLayout");
        print->SetName("TabSheetPrinterOptions");
        stills->SetText("Still Images");
        for (TTabSheet* sheet : {stills, stock, print})
            sheet->SetPageControl(pages);
        // Still Images was set before its sheet joined the page control, these two after, so the
        // tab text check covers both orders.
        stock->SetText("Card Stock");
        print->SetText("Print");
        cancel->SetParent(print);
        // Counts only page changes the page control reports; the tests expect none from setting
        // ActivePage in code.
        pages->OnChange = [this](TObject*) { ++changes; };
    }
};

} // namespace

TEST(PageControl, ActivePageByNameAndIndexFiresNoEvent) {
    Pages p;
    ASSERT_EQ(p.pages->PageCount(), 3);
    EXPECT_EQ(p.pages->TabWidget()->tabText(1).toStdString(), "Card Stock");
    EXPECT_EQ(p.pages->GetActivePage(), p.stills);
    // The page is chosen by the sheet's component name, not by its tab text.
    SetPropFromText(*p.pages, "ActivePage", "TabSheetPrinterOptions");
    EXPECT_EQ(p.pages->GetActivePage(), p.print);
    EXPECT_EQ(GetPropAsText(*p.pages, "ActivePage"), "TabSheetPrinterOptions");
    EXPECT_EQ(GetPropAsText(*p.pages, "ActivePageIndex"), "2");
    // An unknown sheet name throws and, as the next check shows, fires no OnChange.
    EXPECT_THROW(SetPropFromText(*p.pages, "ActivePage", "NoSuchSheet"), EConvertError);
    EXPECT_EQ(p.changes, 0);
    // Moving the Qt tab bar stands in for a user click, and it is the only change counted.
    p.pages->TabWidget()->tabBar()->setCurrentIndex(1); // as a click on the tab
    EXPECT_EQ(p.changes, 1);
    EXPECT_EQ(p.pages->GetActivePageIndex(), 1);
}

TEST(PageControl, DisabledForTheBusyStateLocksOnlyTheTabs) {
    Pages p;
    p.pages->SetActivePage(p.print);
    p.pages->Show();
    SetPropFromText(*p.pages, "Enabled", "False");
    EXPECT_EQ(GetPropAsText(*p.pages, "Enabled"), "False");
    EXPECT_FALSE(p.pages->TabWidget()->tabBar()->isEnabled());
    // Disabling the page control locks the tab bar only; the shown sheet and the Cancel button on
    // it stay enabled.
    EXPECT_TRUE(p.cancel->Widget()->isEnabled()) << "Cancel must stay usable while printing";
    EXPECT_TRUE(p.print->Widget()->isEnabled());
    // Ctrl+Tab would switch pages on an enabled tab widget, so it also probes the keyboard path
    // while locked.
    QKeyEvent ctrlTab(QEvent::KeyPress, Qt::Key_Tab, Qt::ControlModifier);
    QCoreApplication::sendEvent(p.pages->TabWidget(), &ctrlTab);
    EXPECT_EQ(p.pages->GetActivePage(), p.print) << "no page change by keyboard either";
    p.pages->SetEnabled(true);
    EXPECT_TRUE(p.pages->TabWidget()->tabBar()->isEnabled());
    QCoreApplication::sendEvent(p.pages->TabWidget(), &ctrlTab);
    EXPECT_NE(p.pages->GetActivePage(), p.print);
}

TEST(PageControl, HiddenTabsAndSheetsFreedInAnyOrder) {
    Pages p;
    // A hidden tab stays in the tab widget, so page indexes do not shift.
    SetPropFromText(*p.stock, "TabVisible", "False");
    EXPECT_FALSE(p.pages->TabWidget()->isTabVisible(1));
    // Deleting a sheet removes its page, and the sheets after it move down: Card Stock goes from
    // index 1 to 0.
    delete p.stills;
    EXPECT_EQ(p.pages->PageCount(), 2);
    EXPECT_EQ(p.stock->GetPageIndex(), 0);
    EXPECT_EQ(p.pages->TabWidget()->count(), 2);
    // After the page control is freed, the remaining sheet must detach and take setters without
    // reaching the freed control.
    delete p.pages;
    EXPECT_EQ(p.print->GetPageControl(), nullptr);
    p.print->SetText("Print"); // no dangling page control
    p.print->SetTabVisible(false);
}

TEST(StatusBar, SitsAtTheFootOfItsFormAndShowsSimpleText) {
    TForm form(nullptr);
    auto* bar = new TStatusBar(&form);
    bar->SetName("StatusBar");
    bar->SetParent(&form);
    // Parenting the status bar to a form installs it as the form's QMainWindow status bar.
    EXPECT_EQ(form.Window()->statusBar(), bar->StatusBar());
    SetPropFromText(*bar, "SimpleText", "Print Cards Now");
    EXPECT_EQ(bar->GetSimpleText(), "Print Cards Now");
    // AddPanel returns the index used to address the panel's text.
    int panel = bar->AddPanel(100);
    bar->SetPanelText(panel, "3 pages");
    EXPECT_EQ(bar->GetPanelText(panel), "3 pages");
    // Deleting the bar also takes it out of the form's control list.
    delete bar;
    EXPECT_EQ(form.ControlCount(), 0);
}

TEST(UpDown, ClicksStepWithinTheRangeAndWrap) {
    TUpDown upDown(nullptr);
    upDown.SetMin(0);
    upDown.SetMax(2);
    upDown.SetPosition(1);
    std::vector<TUDBtnType> clicks;
    upDown.OnClick = [&](TObject*, TUDBtnType b) { clicks.push_back(b); };
    // From 1 with Max 2 the first Next reaches 2 and the second stays there; after Wrap is on,
    // Next at 2 goes to Min 0 and Prev at 0 goes back to 2.
    upDown.Click(TUDBtnType::btNext);
    upDown.Click(TUDBtnType::btNext);
    EXPECT_EQ(upDown.GetPosition(), 2) << "held at Max without Wrap";
    upDown.SetWrap(true);
    upDown.Click(TUDBtnType::btNext);
    EXPECT_EQ(upDown.GetPosition(), 0);
    upDown.Click(TUDBtnType::btPrev);
    EXPECT_EQ(upDown.GetPosition(), 2);
    // OnClick fires for each of the four clicks, including the one that left the position at Max.
    EXPECT_EQ(clicks.size(), 4u);
    EXPECT_EQ(clicks.back(), TUDBtnType::btPrev);
}

TEST(TrackBar, PositionByNameFiresOnChange) {
    TTrackBar bar(nullptr);
    // Max is raised first so that 500 lies inside the range when Position is set.
    SetPropFromText(bar, "Max", "1000");
    int changes = 0;
    bar.OnChange = [&](TObject*) { ++changes; };
    SetPropFromText(bar, "Position", "500");
    EXPECT_EQ(bar.GetPosition(), 500);
    EXPECT_EQ(changes, 1);
    // The enum name given as text maps to the QSlider's orientation.
    SetPropFromText(bar, "Orientation", "trVertical");
    EXPECT_EQ(bar.Slider()->orientation(), Qt::Vertical);
}
