// A form of real controls saved by a property saver to an ini file and
// restored by name into a second form, with its window placement.

#include "storage/widgets/PropSaverWindow.h"
#include "storage/IniData.h"

#include "controls/ZQSpinEdit.h"
#include "platform/widgets/ComCtrls.h"
#include "platform/widgets/Dialogs.h"
#include "platform/widgets/ExtCtrls.h"
#include "platform/widgets/Forms.h"
#include "platform/widgets/StdCtrls.h"
#include "tests/support/TestSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QToolButton> // ZQSpinEdit.h holds QPointer<QToolButton> members
#include <gtest/gtest.h>

using namespace storage;
using namespace platform;
using controls::TZQSpinEdit;

namespace {

// Creates a control owned by the form and names it, since the saver finds controls by these names,
// then parents it to the form.
template <class C> C* Place(TForm* form, const std::string& name) {
    auto* c = new C(form);
    c->SetName(name);
    c->SetParent(form);
    return c;
}

// The main window's controls that the settings and project files name.
struct CardForm {
    // Each control named in the saver's list below exists except PzPreview, whose line refers to
    // no component.
    CardForm() : form(new TForm(nullptr)) {
        form->SetName("XCM_MainForm");
        copies = Place<TZQSpinEdit>(form, "ZQSpinEditCopies");
        copies->SetMinValue(1);
        copies->SetMaxValue(20);
        crops = Place<TCheckBox>(form, "CheckBoxPrintCrops");
        units = Place<TComboBox>(form, "ComboBoxUnits");
        units->SetStyle(TComboBoxStyle::csDropDownList);
        // Six items make ItemIndex 4 a valid entry to save and restore.
        for (const char* u : {"Units", "Pixels", "Millimeters", "Centimeters", "Inches", "Twips"})
            units->GetItems()->Add(u);
        printer = Place<TComboBox>(form, "ComboBoxPrinterList");
        images = Place<TMemo>(form, "RichEditImageFilesStart");
        pages = Place<TPageControl>(form, "PageControl");
        for (const char* name : {"TabSheetStills", "TabSheetCardStock"}) {
            auto* sheet = new TTabSheet(form);
            sheet->SetName(name);
            sheet->SetPageControl(pages);
        }
        splitter = Place<TSplitterPanel>(form, "acSplitterPanelStills");
        limit = Place<TCheckGroupBox>(form, "acCheckGroupBoxLimitPrint");
        dialog = new TOpenDialog(form);
        dialog->SetName("OpenDialog");

        saver = new TrsPropSaver(form);
        saver->SetName("rsPropSaver");
        saver->SetRootSection("XCM_MainForm.rsPropSaver");
        // Each line is "Component.Property", and the root section becomes the ini section header.
        for (const char* line :
             {"ZQSpinEditCopies.Value", "CheckBoxPrintCrops.Checked", "ComboBoxUnits.ItemIndex",
              "ComboBoxPrinterList.Text", "RichEditImageFilesStart.Lines", "PageControl.ActivePage",
              "acSplitterPanelStills.SplitterPos", "acCheckGroupBoxLimitPrint.Checked",
              "OpenDialog.InitialDir", "PzPreview.Zoom"})
            saver->Properties().Add(line);
        // The ini file name is set only in SaveTo and LoadFrom, so one CardForm can work with any
        // file.
        saver->SetStorage(&storage);
        storage.SetStorageData(&ini);
        ini.SetFileDir(TrsStreamFileDir::fdCustom);
        ini.SetOptions(0);
    }
    ~CardForm() { delete form; }
    // A copy would share the form pointer and delete it a second time.
    CardForm(const CardForm&) = delete;

    void SaveTo(const std::string& file) {
        ini.SetFileName(file);
        saver->SaveValues();
        storage.Save();
    }
    void LoadFrom(const std::string& file) {
        ini.SetFileName(file);
        storage.Load();
        saver->LoadValues();
    }

    TrsStorage storage;
    TrsIniData ini;
    TForm* form;
    TZQSpinEdit* copies;
    TCheckBox* crops;
    TComboBox* units;
    TComboBox* printer;
    TMemo* images;
    TPageControl* pages;
    TSplitterPanel* splitter;
    TCheckGroupBox* limit;
    TOpenDialog* dialog;
    TrsPropSaver* saver;
};

class PropSaverWindow : public ::testing::Test {
protected:
    // Keeps what SetFormWindow returns and installs the saver's form-window handling. TearDown
    // puts the previous one back for later tests.
    void SetUp() override {
        old_ = SetFormWindow(nullptr);
        rsInstallFormWindow();
    }
    void TearDown() override { SetFormWindow(old_); }
    testsupport::TempDir dir_;
    TrsFormWindow* old_ = nullptr;
};

} // namespace

// The saved text shows the stored forms. The active page is stored by sheet name, the memo's CR LF
// as $0D$0A, the check box as "True" and the spin value as 3.0. FormPlacement is written although
// it is not in the property list.
TEST_F(PropSaverWindow, ControlsSavedToIniTextAndRestoredByName) {
    const std::string file = (dir_ / "Tessaly.ini").string();
    {
        CardForm a;
        a.copies->SetValue(3);
        a.crops->SetChecked(true);
        a.units->SetItemIndex(4);
        a.printer->SetText("Office Laser");
        a.images->GetLines()->SetText("/pics/one.jpg\r\n/pics/two.jpg\r\n");
        a.pages->SetActivePageIndex(1);
        a.splitter->SetSplitterPos(120);
        a.limit->SetChecked(true);
        a.dialog->SetInitialDir("/home/me/Pictures");
        // This key names a component the form lacks, and Save removes it, as checked below.
        a.storage.WriteString("\\XCM_MainForm.rsPropSaver\\PzPreview.Zoom", "100");
        a.SaveTo(file);
    }
    const std::string text = testsupport::ReadFile(file);
    for (const char* expected :
         {"[XCM_MainForm.rsPropSaver]", "ZQSpinEditCopies.Value=3.0", "CheckBoxPrintCrops.Checked=\"True\"",
          "ComboBoxUnits.ItemIndex=4", "PageControl.ActivePage=\"TabSheetCardStock\"",
          "RichEditImageFilesStart.Lines=text:\"/pics/one.jpg$0D$0A/pics/two.jpg$0D$0A\"",
          "acSplitterPanelStills.SplitterPos=120", "OpenDialog.InitialDir=\"/home/me/Pictures\"",
          "FormPlacement="})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
    EXPECT_EQ(text.find("PzPreview"), std::string::npos) << "a missing component's key is deleted on save";

    CardForm b;
    // The check box starts unchecked, so only the load can make it true.
    b.crops->SetChecked(false);
    b.LoadFrom(file);
    EXPECT_EQ(b.copies->GetValue(), 3);
    EXPECT_TRUE(b.crops->GetChecked());
    EXPECT_EQ(b.units->GetItemIndex(), 4);
    EXPECT_EQ(b.printer->GetText(), "Office Laser");
    EXPECT_EQ(b.images->GetLines()->GetText(), "/pics/one.jpg\r\n/pics/two.jpg\r\n");
    EXPECT_EQ(b.pages->GetActivePageIndex(), 1);
    EXPECT_EQ(b.splitter->GetSplitterPos(), 120);
    EXPECT_TRUE(b.limit->GetChecked());
    EXPECT_EQ(b.dialog->GetInitialDir(), "/home/me/Pictures");
}

// The file holds 99, which is above the spin edit's maximum of 20, and "Maybe" for the check box.
// It has no key for the combo box, which keeps the 2 set here.
TEST_F(PropSaverWindow, MissingKeysLeaveControlsAndSettersKeepTheirRules) {
    const std::string file = (dir_ / "Project.ini").string();
    testsupport::WriteFile(file, "[XCM_MainForm.rsPropSaver]\r\nZQSpinEditCopies.Value=99\r\n"
                                 "CheckBoxPrintCrops.Checked=\"Maybe\"\r\n");
    CardForm f;
    f.units->SetItemIndex(2);
    f.crops->SetChecked(true);
    f.LoadFrom(file);
    EXPECT_EQ(f.copies->GetValue(), 20) << "the spin edit clamps what the file holds";
    EXPECT_EQ(f.units->GetItemIndex(), 2);
    EXPECT_TRUE(f.crops->GetChecked()) << "a name the Boolean does not have changes nothing";
}

TEST_F(PropSaverWindow, MaximisedWindowKeepsItsNormalGeometry) {
    const std::string file = (dir_ / "Tessaly.ini").string();
    {
        CardForm a;
        a.form->Widget()->setGeometry(40, 50, 500, 400);
        a.form->SetWindowState(TWindowState::wsMaximized);
        a.SaveTo(file);
        // The last four numbers are the normal, unmaximised bounds as left, top, right, bottom: 40
        // + 500 = 540 and 50 + 400 = 450.
        EXPECT_EQ(a.saver->GetFormPlacement(), "0,3,-1,-1,-1,-1,40,50,540,450");
    }
    CardForm b;
    b.LoadFrom(file);
    EXPECT_EQ(b.form->GetWindowState(), TWindowState::wsMaximized);
    EXPECT_FALSE(b.form->Widget()->isVisible()) << "restoring does not show the form";
    b.form->SetWindowState(TWindowState::wsNormal);
    // Leaving the maximised state brings back the restored normal geometry.
    EXPECT_EQ(b.form->Widget()->geometry(), QRect(40, 50, 500, 400));
}

TEST_F(PropSaverWindow, PlacementStaysOnAScreenWithARealSize) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    CardForm f;
    f.form->Widget()->setGeometry(10, 20, 300, 200);
    // The stored rectangle is far off screen, 700 × 580 at 90000. It is moved inside the primary
    // screen's available area and shrunk only if that area is smaller.
    f.saver->SetFormPlacement("0,1,-1,-1,-1,-1,90000,90000,90700,90580");
    QRect g = f.form->Widget()->geometry();
    EXPECT_TRUE(area.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height();
    EXPECT_EQ(g.size(), QSize(700, 580).boundedTo(area.size()));

    // Edges close to the integer limits are still placed on screen.
    f.saver->SetFormPlacement("0,1,-1,-1,-1,-1,2147483000,-2147483000,2147483647,-2147482000");
    EXPECT_TRUE(area.contains(f.form->Widget()->geometry())) << "edges at the ends of the integer range";

    f.form->Widget()->setGeometry(10, 20, 300, 200);
    // This rectangle has zero width and negative height (bottom 10 above top 40). Its position is
    // used, but its size is not.
    f.saver->SetFormPlacement("0,1,-1,-1,-1,-1,30,40,30,10");
    g = f.form->Widget()->geometry();
    EXPECT_EQ(g.size(), QSize(300, 200)) << "no zero or negative size: the window keeps its own";
    EXPECT_EQ(g.topLeft(), QPoint(30, 40));

    // Without pfpState in the options, the stored state is not applied.
    f.saver->SetFormPlacementOptions(pfpPlacement | pfpSize);
    f.form->SetWindowState(TWindowState::wsMaximized);
    f.saver->SetFormPlacement("0,1,-1,-1,-1,-1,30,40,330,240");
    EXPECT_EQ(f.form->GetWindowState(), TWindowState::wsMaximized) << "without pfpState the state stays";
}

TEST_F(PropSaverWindow, AutomaticLoadOnShowAndSaveOnClose) {
    CardForm f;
    f.storage.WriteString("\\XCM_MainForm.rsPropSaver\\ComboBoxPrinterList.Text", "From storage");
    int shown = 0, asked = 0;
    bool allowClose = false;
    f.form->OnShow = [&](TObject*) { ++shown; };
    f.form->OnCloseQuery = [&](TObject*, bool& canClose) {
        ++asked;
        canClose = allowClose;
    };
    // wlOnShow loads when the form is shown and wsOnClose saves when a close is allowed. The saver
    // calls the form's own handlers as well.
    f.saver->SetWhenLoad(TrsPropSaverLoad::wlOnShow);
    f.saver->SetWhenSave(TrsPropSaverSave::wsOnClose);
    f.form->Show();
    EXPECT_EQ(f.printer->GetText(), "From storage");
    EXPECT_EQ(shown, 1) << "the form's own handler still runs";

    f.printer->SetText("Changed");
    f.form->Close();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(f.storage.ReadString("\\XCM_MainForm.rsPropSaver\\ComboBoxPrinterList.Text", ""),
              "From storage")
        << "a refused close saves nothing";
    allowClose = true;
    f.form->Close();
    EXPECT_EQ(f.storage.ReadString("\\XCM_MainForm.rsPropSaver\\ComboBoxPrinterList.Text", ""), "Changed");

    f.saver->SetWhenSave(TrsPropSaverSave::wsManual);
    // After switching to manual, the form's OnCloseQuery is the test's own lambda again, so
    // calling it directly raises the count to 3.
    f.form->OnCloseQuery(nullptr, allowClose);
    EXPECT_EQ(asked, 3) << "back to manual: the form has its own handler again";
    delete f.saver; // the taken-over show event outlives the saver harmlessly
    f.saver = nullptr;
    // OnShow still reaches the test's handler after the saver is gone.
    f.form->OnShow(f.form);
    EXPECT_EQ(shown, 2);
}
