/*
 * Builds the main window in code and wires it: the constructor creates the Still Images, Card
 * Stock and Print tabs, a hidden tab, the menu and the non-visual components, then binds handlers
 * through Bound. Bound checks a shared alive flag that the destructor clears, so no handler runs
 * while controls are freed. Image list edits restart a timer that recalculates the print
 * information once nothing is being drawn, while card stock edits recalculate at once. Two
 * application event filters catch the session's quit and the key releases that page the print
 * preview.
 */
#include "app/XCM_MainFormUnit.h"

#include "DebugLibrary/KtDebug.h"
#include "Utils/KtUpdater.h"
#include "Utils/widgets/KtUpdateDialog.h"
#include "app/ScopeGuards.h"
#include "platform/core/SysUtils.h"
#include "platform/core/UserInteraction.h"

#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

#include <filesystem>

using namespace platform;
using controls::TZQSpinEdit;

namespace {

// Shown word-wrapped above the image list on the Still Images tab; each "\n\n" pair leaves a blank
// line between paragraphs.
const char* const StillImagesHelp =
    "Specify the images to print here.\n\nDrag and drop files from into the text box below to add iimages to "
    "print; you can cut and paste text inside the box to re-order items.\n\nEach image file should be on its "
    "own "
    "line and specify a full file path. Select an image below to see a preview.";

// Joined into the read-only tips memo beside the layout fields, one entry per line; each empty
// string becomes a blank line between two tips.
const char* const CardStockTips[] = {"First choose the UNITS measurement to use.",
                                     "",
                                     "You will normally be printing out pages in Portrait ",
                                     "mode, so Horizontal (X) measurements refer to ",
                                     "the paper when held at that orientation.",
                                     "",
                                     "You can choose a custom page size to the right ",
                                     "(Ignore the Page Extent parameter).",
                                     "",
                                     "Offset refers to the distance from the left (X) or ",
                                     "upper (Y) edges to the first card or label.",
                                     "",
                                     "Width and Height refer to the actual width and ",
                                     "height of the each card or label.",
                                     "",
                                     "Spacing refers to the size of the label PLUS the ",
                                     "gap between labels; it can be measured as the ",
                                     "distance between the edges of two neighboring ",
                                     "labels/card and will always be larger than the ",
                                     "width(height).",
                                     "",
                                     "Shape and Corner Radius are only useful for ",
                                     "visualizing printing area of irregular labels.",
                                     "",
                                     "Print a Test Page using the button at right to test ",
                                     "your settings."};

// Shared as the hint of the limit-print group and of both page range spin edits.
const char* const LimitPrintHint = "Print only specific pages, useful if some pages print out wrong";

// Index of "*CUSTOM*" in the paper size list.
constexpr int CustomPaperItem = 8;

// Width of the column of options on the "Print" tab, and the height of the
// strip of print controls under the preview.
constexpr int PrintLeftWidth = 355;
// Used both as the bottom panel's fixed height and as the splitter's position, and that splitter
// is locked, so the strip keeps this height whatever the window's size.
constexpr int PrintControlStripHeight = 123;

// Installs the grid on the control's client widget, so widgets added to it are laid out inside
// that control; the controls themselves are still parented through Make.
QGridLayout* GridOn(TWinControl* control, int margin = 6) {
    auto* grid = new QGridLayout(control->ClientWidget());
    grid->setContentsMargins(margin, margin, margin, margin);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);
    return grid;
}

// Sets the column as the client widget's layout; CreatePrintTab and CreatePrintOptions later fetch
// that layout back and cast it to QVBoxLayout, so it must be the one set there.
QVBoxLayout* ColumnOn(TWinControl* control, int margin = 0) {
    auto* column = new QVBoxLayout(control->ClientWidget());
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(4);
    return column;
}

// Compares Qt key codes, as a key press carries them; FormKeyUp compares the translated VK_ codes
// instead.
bool IsPagingKey(int key) {
    return key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Home || key == Qt::Key_End;
}

// Controls that use the paging keys themselves: lists, spin edits, text.
bool UsesPagingKeys(const QWidget* widget) {
    // qobject_cast of a null widget gives null, so when nothing has focus no control claims the
    // keys and the preview may page.
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget) ||
           qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget);
}

// A line edit of its own, not the editor inside a list or a spin box: it has
// no use for Page Up and Page Down.
bool IsPlainLineEdit(const QWidget* widget) {
    // A widget with no parent gives a null parent, which no cast matches, so a top-level line edit
    // counts as plain.
    const QWidget* parent = widget ? widget->parentWidget() : nullptr;
    return qobject_cast<const QLineEdit*>(widget) && !qobject_cast<const QComboBox*>(parent) &&
           !qobject_cast<const QAbstractSpinBox*>(parent);
}

// Sees the quit the platform asks of the application (the desktop session
// ends) before the toolkit asks the windows to close.
class TQuitFilter : public QObject {
public:
    // Parented to the object passed, which owns it and deletes it with itself; onQuit is kept and
    // called for each quit the filter sees.
    TQuitFilter(QObject* parent, std::function<void()> onQuit)
        : QObject(parent), onQuit_(std::move(onQuit)) {}

protected:
    // Always returns false, so the quit goes on to the application after onQuit has run; Quit
    // events sent to any other object are ignored.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
            onQuit_();
        return false;
    }

private:
    std::function<void()> onQuit_;
};

// Sees every key release of the window before its controls do; the release is
// reported once, at the widget that receives it first, and never consumed.
// Paging keys never reach a closed drop-down list, where they would pick
// another item and so change a setting.
class TKeyPreviewFilter : public QObject {
public:
    // Has no Qt parent: the form owns it through keyPreview_ and takes it off the application in
    // its destructor before it is freed.
    explicit TKeyPreviewFilter(TXCM_MainForm* form) : form_(form) {}

protected:
    // Returning true swallows the press: all four paging keys for a read-only list of this window,
    // only Page Up and Page Down for an editable one. The release still follows, so FormKeyUp can
    // page the preview.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            auto* combo = qobject_cast<QComboBox*>(watched);
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Home and End still move the caret in a list one can type into.
            return combo && combo->window() == form_->Window() && IsPagingKey(key) &&
                   (!combo->isEditable() || key == Qt::Key_PageUp || key == Qt::Key_PageDown);
        }
        // Everything other than a key press or release passes untouched.
        if (event->type() != QEvent::KeyRelease)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* window = form_->Window();
        // Releases in other windows, such as dialogs, or at objects that are not widgets, are no
        // keys of this window.
        if (!widget || !window || widget->window() != window)
            return false;
        QWidget* focus = QApplication::focusWidget();
        // The receiver answered for is the focus widget, or the window itself when focus lies
        // outside it.
        QWidget* first = focus && focus->window() == window ? focus : window;
        if (widget != first)
            return false;
        auto* keyEvent = static_cast<QKeyEvent*>(event);
        // A key with no virtual-key equivalent translates to 0 and is dropped; FormKeyUp takes the
        // key by reference, but any change it makes is not read back.
        int key = VirtualKeyFromQt(keyEvent->key());
        if (key != 0)
            form_->FormKeyUp(form_, key, ShiftStateFromQt(keyEvent->modifiers()));
        return false;
    }

private:
    TXCM_MainForm* form_;
};

} // namespace

// A function-local static built on the first call; it names the class and chains to TForm's class
// information as its base.
const TClassInfo& TXCM_MainForm::StaticClassInfo() {
    static const TClassInfo info{"TXCM_MainForm", &TForm::StaticClassInfo(), {}};
    return info;
}

// Order matters: the tabs and the menu create every control before CreateNonVisual points the file
// dropper at the image list, and BindEvents attaches handlers to all of them.
TXCM_MainForm::TXCM_MainForm(TComponent* owner) : TForm(owner) {
    SetName("XCM_MainForm");
    SetCaption("Tessaly");
    StatusBar = Make<TStatusBar>(this, "StatusBar");
    StatusBar->SetSimplePanel(true);
    // A long text is cut at the window's edge, never widens the window, and is
    // read whole in the bar's tooltip.
    StatusBar->SetShowHint(true);
    for (QLabel* text : StatusBar->Widget()->findChildren<QLabel*>())
        text->setSizePolicy(QSizePolicy::Ignored, text->sizePolicy().verticalPolicy());

    PageControl = Make<TPageControl>(this, "PageControl");
    auto* client = new QVBoxLayout(ClientWidget());
    client->setContentsMargins(2, 2, 2, 0);
    client->addWidget(PageControl->Widget());

    CreateStillsTab();
    CreateCardStockTab();
    CreatePrintTab();
    // Kept hidden; it only gives CheckBoxOfferWizard, which starts checked, a place among the
    // form's controls.
    TabSheetInternal = Make<TTabSheet>(PageControl, "TabSheetInternal");
    TabSheetInternal->SetText("Internal");
    TabSheetInternal->SetTabVisible(false);
    CheckBoxOfferWizard = CheckBox(TabSheetInternal, "CheckBoxOfferWizard", "Offer Wizard", true, "");
    // Still Images is the tab shown first, although the Print tab was made last.
    PageControl->SetActivePage(TabSheetStills);

    CreateMenu();
    CreateNonVisual();
    CreateFileStorages();
    BindEvents();
    // The paper list starts at Letter (item 7), not the custom item 8, so this disables the custom
    // width and height edits from the start.
    UpdateCustomPaperControls();
    SetUpPages();
    BindPageEvents();
    FillPrinterList();

    // The window's client area of 684 x 522 below the menu, which is also its least size.
    QMainWindow* window = Window();
    // Polished first so the menu bar's size hint reflects the style and font in use before it is
    // added to the height.
    window->ensurePolished();
    const QSize size(684, 522 + window->menuBar()->sizeHint().height());
    window->setMinimumSize(size);
    window->resize(size);
}

// Clearing the shared flag first turns every bound handler into a no-op while the base class frees
// the controls; the key filter is taken off the application before keyPreview_ frees it, so no
// event reaches a deleted filter.
TXCM_MainForm::~TXCM_MainForm() {
    *alive_ = false;
    if (keyPreview_)
        qApp->removeEventFilter(keyPreview_.get());
}

// Every control is owned by the form as its component owner and shown inside parent; an empty name
// leaves the control unnamed.
template <class C> C* TXCM_MainForm::Make(TWinControl* parent, const std::string& name) {
    auto* control = new C(this);
    if (!name.empty())
        control->SetName(name);
    control->SetParent(parent);
    return control;
}

TLabel* TXCM_MainForm::Caption(TWinControl* parent, const std::string& text) {
    auto* label = Make<TLabel>(parent, "");
    label->SetCaption(text);
    return label;
}

// Makes the label the control's buddy, so a mnemonic in the caption moves focus to that control.
void TXCM_MainForm::CaptionFor(TLabel* caption, TControl* control) {
    caption->Label()->setBuddy(control->Widget());
}

// Every spin edit steps by 1 whatever its precision and starts at least 70 wide; some callers
// change the width afterwards, such as the custom paper and page range edits to 60 and the page
// view to a fixed 64.
TZQSpinEdit* TXCM_MainForm::SpinEdit(TWinControl* parent, const std::string& name, double min, double max,
                                     double value, int precision, const std::string& hint) {
    auto* edit = Make<TZQSpinEdit>(parent, name);
    edit->SetPrecision(precision);
    edit->SetMinValue(min);
    edit->SetMaxValue(max);
    edit->SetValue(value);
    edit->SetIncrement(1);
    edit->SetEditorEnabled(false);
    edit->SetHint(hint);
    edit->Widget()->setMinimumWidth(70);
    return edit;
}

// An itemIndex of -1 leaves nothing chosen, as the printer list starts.
TComboBox* TXCM_MainForm::DropDownList(TWinControl* parent, const std::string& name,
                                       std::initializer_list<const char*> items, int itemIndex,
                                       const std::string& hint) {
    auto* box = Make<TComboBox>(parent, name);
    box->SetStyle(TComboBoxStyle::csDropDownList);
    for (const char* item : items)
        box->GetItems()->Add(item);
    box->SetItemIndex(itemIndex);
    box->SetHint(hint);
    // The layout gives the width; the list opens as wide as its items.
    box->ComboBox()->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // Eight characters is the least width the layout may give the closed list.
    box->ComboBox()->setMinimumContentsLength(8);
    return box;
}

TCheckBox* TXCM_MainForm::CheckBox(TWinControl* parent, const std::string& name, const std::string& text,
                                   bool checked, const std::string& hint) {
    auto* box = Make<TCheckBox>(parent, name);
    box->SetText(text);
    box->SetChecked(checked);
    box->SetHint(hint);
    return box;
}

TButton* TXCM_MainForm::Button(TWinControl* parent, const std::string& name, const std::string& text,
                               const std::string& hint) {
    auto* button = Make<TButton>(parent, name);
    button->SetText(text);
    button->SetHint(hint);
    return button;
}

// Owned by the form and appended after the parent's existing items, so the order of calls is the
// order of the menu.
TMenuItem* TXCM_MainForm::MenuItem(TMenuItem* parent, const std::string& name, const std::string& caption) {
    auto* item = new TMenuItem(this);
    if (!name.empty())
        item->SetName(name);
    item->SetCaption(caption);
    parent->Add(item);
    return item;
}

// Builds the Still Images tab: the help text above a splitter whose one panel holds the image list
// with the auto-rotate box and whose other panel holds the picture pane.
void TXCM_MainForm::CreateStillsTab() {
    TabSheetStills = Make<TTabSheet>(PageControl, "TabSheetStills");
    TabSheetStills->SetText("Still Images");
    QVBoxLayout* tab = ColumnOn(TabSheetStills, 6);

    LabelStillImagesHelp = Caption(TabSheetStills, StillImagesHelp);
    LabelStillImagesHelp->SetWordWrap(true);
    tab->addWidget(LabelStillImagesHelp->Widget());

    acSplitterPanelStills = Make<TSplitterPanel>(TabSheetStills, "acSplitterPanelStills");
    tab->addWidget(acSplitterPanelStills->Widget(), 1);
    acSplitterPanelStillsLeft = Make<TPanel>(acSplitterPanelStills, "acSplitterPanelStillsLeft");
    acSplitterPanelStillsLeft->Widget()->setMinimumHeight(200);
    acSplitterPanelStillsRight = Make<TPanel>(acSplitterPanelStills, "acSplitterPanelStillsRight");
    acSplitterPanelStillsRight->Widget()->setMinimumWidth(30);
    // Neither panel can be dragged shut, so the list keeps at least 200 in height and the pane at
    // least 30 in width.
    acSplitterPanelStills->Splitter()->setChildrenCollapsible(false);
    acSplitterPanelStills->SetSplitterPos(114);

    ColumnOn(acSplitterPanelStillsLeft)
        ->addWidget((ImageFilePanel = Make<TPanel>(acSplitterPanelStillsLeft, "ImageFilePanel"))->Widget());
    QVBoxLayout* files = ColumnOn(ImageFilePanel);
    RichEditImageFilesStart = Make<TMemo>(ImageFilePanel, "RichEditImageFilesStart");
    RichEditImageFilesStart->SetWordWrap(false);
    // Files copied in a file manager paste as their paths, as dropped ones arrive.
    RichEditImageFilesStart->SetFileAddressesAsPaths(true);
    RichEditImageFilesStart->TextEdit()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    files->addWidget(RichEditImageFilesStart->Widget(), 1);
    auto* row = new QHBoxLayout;
    CheckBoxAutoRotateStillImageStart =
        CheckBox(ImageFilePanel, "CheckBoxAutoRotateStillImageStart", "Auto-rotate", true, "");
    row->addWidget(CheckBoxAutoRotateStillImageStart->Widget());
    row->addStretch(1);
    SpeedButtonAddStartImages = Button(ImageFilePanel, "SpeedButtonAddStartImages", "+", "");
    SpeedButtonAddStartImages->SetVisible(false);
    row->addWidget(SpeedButtonAddStartImages->Widget());
    files->addLayout(row);

    // The pane shows either a file picked from the list or, through ShowLastCardPicture, the last
    // card drawn.
    ImageEnVectStillImage = Make<TStillImagePane>(acSplitterPanelStillsRight, "ImageEnVectStillImage");
    ColumnOn(acSplitterPanelStillsRight)->addWidget(ImageEnVectStillImage->Widget());
}

// Lays out the Card Stock tab on a grid: the template row across both columns, the layout details
// in column 0 over rows 1 and 2, the page details in row 1 and the test page button at the bottom
// of row 2 in column 1.
void TXCM_MainForm::CreateCardStockTab() {
    TabSheetCardLayout = Make<TTabSheet>(PageControl, "TabSheetCardLayout");
    TabSheetCardLayout->SetText("Card Stock");
    QGridLayout* tab = GridOn(TabSheetCardLayout);

    GroupBoxCardStockTemplates = Make<TGroupBox>(TabSheetCardLayout, "GroupBoxCardStockTemplates");
    GroupBoxCardStockTemplates->SetText(" Predefined Card Stock Template Files ");
    tab->addWidget(GroupBoxCardStockTemplates->Widget(), 0, 0, 1, 2);
    QGridLayout* templates = GridOn(GroupBoxCardStockTemplates);
    TLabel* templateCaption = Caption(GroupBoxCardStockTemplates, "Card Stock Template:");
    templates->addWidget(templateCaption->Widget(), 0, 0);
    ComboBoxCardStockTemplate = Make<TComboBox>(GroupBoxCardStockTemplates, "ComboBoxCardStockTemplate");
    CaptionFor(templateCaption, ComboBoxCardStockTemplate);
    // The one editable list of the tab; item 0, "Custom", means the fields hold no template, and
    // OnCardStockChanges sets it back there after any field edit.
    ComboBoxCardStockTemplate->SetStyle(TComboBoxStyle::csDropDown);
    ComboBoxCardStockTemplate->SetHint("Saved Card Stock Template Filename");
    ComboBoxCardStockTemplate->GetItems()->Add("Custom");
    ComboBoxCardStockTemplate->SetItemIndex(0);
    templates->addWidget(ComboBoxCardStockTemplate->Widget(), 0, 1);
    templates->setColumnStretch(1, 1);
    ButtonSaveStockTemplate = Button(GroupBoxCardStockTemplates, "ButtonSaveStockTemplate", "Save",
                                     "Save the current card stock template");
    templates->addWidget(ButtonSaveStockTemplate->Widget(), 0, 2);

    GroupBoxLayoutDetails = Make<TGroupBox>(TabSheetCardLayout, "GroupBoxLayoutDetails");
    GroupBoxLayoutDetails->SetText(" Layout Details ");
    tab->addWidget(GroupBoxLayoutDetails->Widget(), 1, 0, 2, 1);
    QGridLayout* layout = GridOn(GroupBoxLayoutDetails);
    TWinControl* g = GroupBoxLayoutDetails;
    int r = 0;
    // Each call takes the next row r, caption in column 0 and control in column 1, so r ends as
    // the count of rows, used below for the stretch row and the span of the tips.
    auto add = [&](const char* label, TControl* control) {
        TLabel* caption = Caption(g, label);
        CaptionFor(caption, control);
        layout->addWidget(caption->Widget(), r, 0);
        layout->addWidget(control->Widget(), r++, 1);
    };
    // Starts at item 4, "Inches (in)".
    add("UNITS:", ComboBoxUnits = DropDownList(g, "ComboBoxUnits",
                                               {"Pzs (1/100 mm)", "Pixels", "Millimeters (mm)",
                                                "Centimeters (cm)", "Inches (in)", "Twips (1/1440 in)"},
                                               4, "Measurement used for all values on this tab"));
    add("Count Horiz.:",
        ZQSpinEditCountH = SpinEdit(g, "ZQSpinEditCountH", 0, 100, 2, 0, "How many columns of cards"));
    add("Count Vert.:",
        ZQSpinEditCountV = SpinEdit(g, "ZQSpinEditCountV", 0, 100, 2, 0, "How many rows of cards"));
    add("Offset X:", ZQSpinEditOffsetX =
                         SpinEdit(g, "ZQSpinEditOffsetX", 0, 999, 0, 2, "Left offset margin of first card"));
    add("Offset Y:", ZQSpinEditOffsetY =
                         SpinEdit(g, "ZQSpinEditOffsetY", 0, 999, 0, 2, "Top offset margin of first card"));
    add("Label Width:", ZQSpinEditLabelWidth =
                            SpinEdit(g, "ZQSpinEditLabelWidth", 0, 999, 0, 2, "Actual width of each label"));
    add("Label Height:", ZQSpinEditLabelHeight = SpinEdit(g, "ZQSpinEditLabelHeight", 0, 999, 0, 2,
                                                          "Actual height of each label"));
    add("Spacing Horiz.:", ZQSpinEditSpaceH = SpinEdit(g, "ZQSpinEditSpaceH", 0, 999, 0, 2,
                                                       "Horizontal spacing between labels"));
    add("Spacing Vert.:",
        ZQSpinEditSpaceV = SpinEdit(g, "ZQSpinEditSpaceV", 0, 999, 0, 2, "Vertical spacing between labels"));
    add("Shape:",
        ComboBoxLabelShape = DropDownList(g, "ComboBoxLabelShape", {"Rectangle", "Round Rect.", "Ellipse"}, 0,
                                          "Shape of labels (rectangle is normal)"));
    add("Corner Radius:", ZQSpinEditCornerRadius = SpinEdit(g, "ZQSpinEditCornerRadius", 0, 999, 0, 2,
                                                            "Corner radius (for preview display only)"));
    // The empty row after the last field takes the spare height, keeping the fields together at
    // the top.
    layout->setRowStretch(r, 1);

    MemoCardStockTips = Make<TMemo>(g, "MemoCardStockTips");
    MemoCardStockTips->SetReadOnly(true);
    // Wrapped, so no tip is cut at the right edge whatever the font.
    MemoCardStockTips->SetWordWrap(true);
    QPlainTextEdit* tips = MemoCardStockTips->TextEdit();
    QFont small = tips->font();
    // Nine tenths of the memo's own point size.
    small.setPointSizeF(small.pointSizeF() * 0.9);
    tips->setFont(small);
    tips->setFrameShape(QFrame::NoFrame);
    // No frame and no filled background on the memo or its viewport, so the tips show on the group
    // box's own colour.
    tips->viewport()->setAutoFillBackground(false);
    tips->setBackgroundRole(QPalette::Window);
    tips->setAutoFillBackground(false);
    std::string text;
    for (const char* line : CardStockTips)
        text += std::string(line) + "\r\n";
    MemoCardStockTips->SetText(text);
    // Spans the r rows of fields plus the stretch row in column 2, which takes the spare width.
    layout->addWidget(MemoCardStockTips->Widget(), 0, 2, r + 1, 1);
    layout->setColumnStretch(2, 1);

    GroupBoxPageDetails = Make<TGroupBox>(TabSheetCardLayout, "GroupBoxPageDetails");
    GroupBoxPageDetails->SetText(" Page Details ");
    GroupBoxPageDetails->Widget()->setMaximumWidth(200);
    tab->addWidget(GroupBoxPageDetails->Widget(), 1, 1);
    QGridLayout* page = GridOn(GroupBoxPageDetails);
    g = GroupBoxPageDetails;
    r = 0;
    // Two rows per field, the caption above the control and both across all three columns, so the
    // group stays within its 200 width.
    auto addAbove = [&](const char* label, TControl* control) {
        TLabel* caption = Caption(g, label);
        CaptionFor(caption, control);
        page->addWidget(caption->Widget(), r++, 0, 1, 3);
        page->addWidget(control->Widget(), r++, 0, 1, 3);
    };
    addAbove("Orientation:",
             (ComboBoxPageOrientation = DropDownList(g, "ComboBoxPageOrientation", {"Portrait", "Landscape"},
                                                     0, "Page orientation (portrait is normal)")));
    ComboBoxPageSize = DropDownList(g, "ComboBoxPageSize",
                                    {"A3", "A4", "A5", "A6", "B5", "C5", "Legal", "Letter", "*CUSTOM*", "B4",
                                     "Envelope_09", "Envelope_10", "Envelope_11", "Envelope_12",
                                     "Envelope_14", "Tabloid", "Ledger", "Executive"},
                                    7, "Size of card stock paper");
    // The list holds 18 sizes, so all of them show without scrolling.
    ComboBoxPageSize->SetDropDownCount(20);
    addAbove("Paper Size:", ComboBoxPageSize);
    addAbove("Page Extent:", (ZQSpinEditPageExtent =
                                  SpinEdit(g, "ZQSpinEditPageExtent", 0, 999, 0, 2, "Override page height")));
    // Width, "x" and height share the next row in columns 0, 1 and 2, which is why the two edits
    // are narrowed to 60.
    page->addWidget(Caption(g, "Custom Paper Size:")->Widget(), r++, 0, 1, 3);
    ZQSpinEditPaperWidth = SpinEdit(g, "ZQSpinEditPaperWidth", 0, 999, 0, 2, "Custom Paper Width");
    ZQSpinEditPaperHeight = SpinEdit(g, "ZQSpinEditPaperHeight", 0, 999, 0, 2, "Custom Paper Height");
    // The gauge and track bar are taken off both edits so each fits a third of the narrow group.
    for (TZQSpinEdit* edit : {ZQSpinEditPaperWidth, ZQSpinEditPaperHeight}) {
        edit->SetGaugeHeight(0);
        edit->SetTrackBarEnabled(false);
        edit->Widget()->setMinimumWidth(60);
    }
    page->addWidget(ZQSpinEditPaperWidth->Widget(), r, 0);
    page->addWidget(Caption(g, "x")->Widget(), r, 1);
    page->addWidget(ZQSpinEditPaperHeight->Widget(), r++, 2);
    page->setRowStretch(r, 1);

    ButtonPrintTestPage1 = Button(TabSheetCardLayout, "ButtonPrintTestPage1", "Print Test Page",
                                  "Print a test page showing card boundries");
    ButtonPrintTestPage1->Widget()->setMaximumWidth(200);
    tab->addWidget(ButtonPrintTestPage1->Widget(), 2, 1, Qt::AlignBottom);
    // Column 0 and row 1 take the spare space, so the layout details grow and the page details and
    // test button keep their size.
    tab->setColumnStretch(0, 1);
    tab->setRowStretch(1, 1);
}

// Builds the Print tab: a fixed-width column of options on the left, and on the right a locked
// splitter with the preview and its navigator over the strip of print controls.
void TXCM_MainForm::CreatePrintTab() {
    TabSheetPrinterOptions = Make<TTabSheet>(PageControl, "TabSheetPrinterOptions");
    TabSheetPrinterOptions->SetText("Print");
    auto* tab = new QHBoxLayout(TabSheetPrinterOptions->ClientWidget());
    tab->setContentsMargins(4, 4, 4, 4);
    tab->setSpacing(6);

    acSplitterPanel_PrintLeft = Make<TPanel>(TabSheetPrinterOptions, "acSplitterPanel_PrintLeft");
    acSplitterPanel_PrintLeft->Widget()->setFixedWidth(PrintLeftWidth);
    tab->addWidget(acSplitterPanel_PrintLeft->Widget());
    CreatePrintInformation(acSplitterPanel_PrintLeft);
    CreatePrintOptions(acSplitterPanel_PrintLeft);
    // The layout fetched here is the column CreatePrintInformation set on the panel; the stretch
    // added last keeps the groups at the top.
    static_cast<QVBoxLayout*>(acSplitterPanel_PrintLeft->ClientWidget()->layout())->addStretch(1);

    acSplitterPanelMainPrintP = Make<TSplitterPanel>(TabSheetPrinterOptions, "acSplitterPanelMainPrintP");
    tab->addWidget(acSplitterPanelMainPrintP->Widget(), 1);
    acSplitterPanelTopPrintP = Make<TPanel>(acSplitterPanelMainPrintP, "acSplitterPanelTopPrintP");
    acSplitterPanelBottomPrintP = Make<TPanel>(acSplitterPanelMainPrintP, "acSplitterPanelBottomPrintP");
    acSplitterPanelBottomPrintP->Widget()->setFixedHeight(PrintControlStripHeight);
    acSplitterPanelMainPrintP->SetSplitterPos(PrintControlStripHeight);
    // Locked at the strip's height, so only the preview above it grows with the window.
    acSplitterPanelMainPrintP->SetLocked(true);

    QVBoxLayout* top = ColumnOn(acSplitterPanelTopPrintP);
    top->setSpacing(0);
    PzPreview = Make<printengine::TPzPreview>(acSplitterPanelTopPrintP, "PzPreview");
    PzPreview->SetZoom(12);
    top->addWidget(PzPreview->Widget(), 1);
    PzPageNavigator = Make<printengine::TPzPageNavigator>(acSplitterPanelTopPrintP, "PzPageNavigator");
    using printengine::PzNavButton;
    using printengine::TPzNavigateBtn;
    // The flags are ORed into one set; only zoom and fit buttons are shown, no page buttons, since
    // the spin edit below picks the page.
    PzPageNavigator->SetVisibleButtons(
        PzNavButton(TPzNavigateBtn::pzZoomIn) | PzNavButton(TPzNavigateBtn::pzZoomOut) |
        PzNavButton(TPzNavigateBtn::pzActualSize) | PzNavButton(TPzNavigateBtn::pzFitWidth) |
        PzNavButton(TPzNavigateBtn::pzFitHeight) | PzNavButton(TPzNavigateBtn::pzFitWholePage));
    PzPageNavigator->SetPreview(PzPreview);
    PzPageNavigator->SetButtonHeight(26);
    PzPageNavigator->SetButtonWidth(26);
    // Four more than the buttons' height, so the row of buttons is never cut.
    PzPageNavigator->Widget()->setFixedHeight(PzPageNavigator->GetButtonHeight() + 4);
    top->addWidget(PzPageNavigator->Widget());

    CreatePrintControlStrip();
}

// Builds the information group, three counts side by side over a red line for cards that fall off
// the paper, and the printer group with quality and printer lists.
void TXCM_MainForm::CreatePrintInformation(TWinControl* column) {
    QVBoxLayout* left = ColumnOn(column);
    GroupBoxInformation = Make<TGroupBox>(column, "GroupBoxInformation");
    GroupBoxInformation->SetText(" Information ");
    left->addWidget(GroupBoxInformation->Widget());
    QGridLayout* info = GridOn(GroupBoxInformation, 4);
    TWinControl* g = GroupBoxInformation;
    int c = 0;
    // Each call fills column c: the title in row 0 and a bold number at 1.6 times the font,
    // starting at "0", in row 1; c ends at 3, the span of the off-page label below.
    auto add = [&](const char* caption, const char* name, const std::string& hint) {
        TLabel* title = Caption(g, caption);
        title->SetHint(hint);
        info->addWidget(title->Widget(), 0, c, Qt::AlignHCenter);
        TLabel* number = Make<TLabel>(g, name);
        number->SetCaption("0");
        QFont font = number->Widget()->font();
        font.setBold(true);
        font.setPointSizeF(font.pointSizeF() * 1.6);
        number->Widget()->setFont(font);
        info->addWidget(number->Widget(), 1, c++, Qt::AlignHCenter);
        return number;
    };
    LabelTotalFrames = add("Cards to Print", "LabelTotalFrames", "");
    LabelTotalPages = add("Pages to Print", "LabelTotalPages", "");
    LabelWastedCards =
        add("Cards Wasted", "LabelWastedCards", "Spaces on the last sheed that are left blank");
    LabelOffPage = Make<TLabel>(g, "LabelOffPage");
    LabelOffPage->SetCaption("");
    LabelOffPage->Widget()->setStyleSheet("QLabel { color: #c00000; font-weight: bold; }");
    LabelOffPage->Label()->setAlignment(Qt::AlignCenter);
    // Why nothing prints can be longer than the column is wide.
    LabelOffPage->SetWordWrap(true);
    // Spans every column the counts use, under them.
    info->addWidget(LabelOffPage->Widget(), 2, 0, 1, c);

    GroupBoxPrinterSelection = Make<TGroupBox>(column, "GroupBoxPrinterSelection");
    GroupBoxPrinterSelection->SetText(" Printer Selection ");
    left->addWidget(GroupBoxPrinterSelection->Widget());
    QGridLayout* printer = GridOn(GroupBoxPrinterSelection, 4);
    g = GroupBoxPrinterSelection;
    TLabel* qualityCaption = Caption(g, "Quality:");
    printer->addWidget(qualityCaption->Widget(), 0, 0);
    // Starts at item 2, "Medium Quality".
    ComboBoxPrintQuality = DropDownList(g, "ComboBoxPrintQuality",
                                        {"Draft Quality", "Low Quality", "Medium Quality", "High Quality"}, 2,
                                        "Select printer quality");
    CaptionFor(qualityCaption, ComboBoxPrintQuality);
    printer->addWidget(ComboBoxPrintQuality->Widget(), 0, 1);
    TLabel* printerCaption = Caption(g, "Printer:");
    printer->addWidget(printerCaption->Widget(), 1, 0);
    // Starts empty with nothing chosen.
    ComboBoxPrinterList = DropDownList(g, "ComboBoxPrinterList", {}, -1, "Select the printer to use");
    CaptionFor(printerCaption, ComboBoxPrinterList);
    printer->addWidget(ComboBoxPrinterList->Widget(), 1, 1);
    printer->setColumnStretch(1, 1);
}

// Adds the image appearance and printing options groups under the information groups, in the same
// column layout.
void TXCM_MainForm::CreatePrintOptions(TWinControl* column) {
    // The column layout set by CreatePrintInformation, which must run first.
    auto* left = static_cast<QVBoxLayout*>(column->ClientWidget()->layout());
    GroupBoxImageAppearance = Make<TGroupBox>(column, "GroupBoxImageAppearance");
    GroupBoxImageAppearance->SetText(" Image Appearance ");
    left->addWidget(GroupBoxImageAppearance->Widget());
    QGridLayout* look = GridOn(GroupBoxImageAppearance, 4);
    TWinControl* g = GroupBoxImageAppearance;
    TLabel* marginCaption = Caption(g, "Margin:");
    look->addWidget(marginCaption->Widget(), 0, 0);
    // Runs 0 to 50 with two decimals and starts at 10; with "As percentage" checked it is read as
    // a share of the card's size.
    ZQSpinEditOverallIndent =
        SpinEdit(g, "ZQSpinEditOverallIndent", 0, 50, 10, 2, "Indent a little on all sides");
    CaptionFor(marginCaption, ZQSpinEditOverallIndent);
    look->addWidget(ZQSpinEditOverallIndent->Widget(), 0, 1);
    CheckBoxMarginAsPercent = CheckBox(g, "CheckBoxMarginAsPercent", "As percentage", true,
                                       "Margin is specified as a percentage of card size");
    CheckBoxMarginAsPercent->SetShowHint(true);
    look->addWidget(CheckBoxMarginAsPercent->Widget(), 0, 2);
    CheckBoxNegativeMargin = CheckBox(g, "CheckBoxNegativeMargin", "Negative bleed", false,
                                      "Negative margin bleeds outside card boundary");
    CheckBoxNegativeMargin->SetShowHint(true);
    // Built, bound and hinted, but hidden from the start.
    CheckBoxNegativeMargin->SetVisible(false);
    look->addWidget(CheckBoxNegativeMargin->Widget(), 0, 3);
    TLabel* borderCaption = Caption(g, "Image border:");
    look->addWidget(borderCaption->Widget(), 1, 0);
    // A whole number from 0 to 50, starting at 1.
    ZQSpinEditBorder = SpinEdit(g, "ZQSpinEditBorder", 0, 50, 1, 0, "Draw a black line border around images");
    CaptionFor(borderCaption, ZQSpinEditBorder);
    look->addWidget(ZQSpinEditBorder->Widget(), 1, 1);
    TLabel* resizingCaption = Caption(g, "Resizing and aspect ratio:");
    look->addWidget(resizingCaption->Widget(), 2, 0, 1, 4);
    // Starts at item 2, "Stretch to full size".
    ComboBoxImageResizing =
        DropDownList(g, "ComboBoxImageResizing",
                     {"Preserve aspect + Shrink", "Preserve aspect + Crop", "Stretch to full size"}, 2,
                     "How to resize image");
    CaptionFor(resizingCaption, ComboBoxImageResizing);
    look->addWidget(ComboBoxImageResizing->Widget(), 3, 0, 1, 4);
    look->setColumnStretch(2, 1);

    GroupBoxPrintingOptions = Make<TGroupBox>(column, "GroupBoxPrintingOptions");
    GroupBoxPrintingOptions->SetText(" Printing Options ");
    left->addWidget(GroupBoxPrintingOptions->Widget());
    QGridLayout* options = GridOn(GroupBoxPrintingOptions, 4);
    g = GroupBoxPrintingOptions;
    CheckBoxPrintAsOneJob = CheckBox(g, "CheckBoxPrintAsOneJob", "All pages as one job", true,
                                     "Send whole pages to printer in reverse order (for face up printers)");
    options->addWidget(CheckBoxPrintAsOneJob->Widget(), 0, 0);
    CheckBoxCopiesAsJobs = CheckBox(g, "CheckBoxCopiesAsJobs", "Each copy as dif job", true,
                                    "Dont combine copies onto the same sheets");
    options->addWidget(CheckBoxCopiesAsJobs->Widget(), 1, 0);
    CheckBoxPrintCrops = CheckBox(g, "CheckBoxPrintCrops", "Print cut marks", false,
                                  "Print faint cut/crop marks for cutting with a paper cutter");
    options->addWidget(CheckBoxPrintCrops->Widget(), 2, 0);
    auto* copies = new QHBoxLayout;
    TLabel* copiesCaption = Caption(g, "Copies:");
    copies->addWidget(copiesCaption->Widget());
    // Runs 1 to 20 and is shown with two decimals.
    ZQSpinEditCopies = SpinEdit(g, "ZQSpinEditCopies", 1, 20, 1, 2, "Copies of book to print");
    CaptionFor(copiesCaption, ZQSpinEditCopies);
    copies->addWidget(ZQSpinEditCopies->Widget(), 1);
    options->addLayout(copies, 3, 0);

    acCheckGroupBoxLimitPrint = Make<TCheckGroupBox>(g, "acCheckGroupBoxLimitPrint");
    acCheckGroupBoxLimitPrint->SetText("Only print some pages ");
    acCheckGroupBoxLimitPrint->SetHint(LimitPrintHint);
    acCheckGroupBoxLimitPrint->SetChecked(false);
    // The limit group spans the four rows of the check boxes and copies, in column 1, which takes
    // the spare width.
    options->addWidget(acCheckGroupBoxLimitPrint->Widget(), 0, 1, 4, 1);
    QGridLayout* range = GridOn(acCheckGroupBoxLimitPrint, 4);
    TWinControl* limit = acCheckGroupBoxLimitPrint;
    // Each caption beside its page, so the group fits the column at the window's least height.
    TLabel* startCaption = Caption(limit, "Start at Page:");
    range->addWidget(startCaption->Widget(), 0, 0);
    // Start runs 1 to 100 from 1; end runs 0 to 100 from 0, and ApplyPageRange reads an end of 0
    // as the last page.
    ZQSpinEditStartPrintPage = SpinEdit(limit, "ZQSpinEditStartPrintPage", 1, 100, 1, 0, LimitPrintHint);
    CaptionFor(startCaption, ZQSpinEditStartPrintPage);
    range->addWidget(ZQSpinEditStartPrintPage->Widget(), 0, 1);
    TLabel* endCaption = Caption(limit, "End at Page:");
    range->addWidget(endCaption->Widget(), 1, 0);
    ZQSpinEditEndPrintPage = SpinEdit(limit, "ZQSpinEditEndPrintPage", 0, 100, 0, 0, LimitPrintHint);
    CaptionFor(endCaption, ZQSpinEditEndPrintPage);
    range->addWidget(ZQSpinEditEndPrintPage->Widget(), 1, 1);
    for (TZQSpinEdit* edit : {ZQSpinEditStartPrintPage, ZQSpinEditEndPrintPage})
        edit->Widget()->setMinimumWidth(60);
    range->setColumnStretch(1, 1);
    range->setRowStretch(2, 1);
    // Disabled to match the group, which starts unchecked.
    ZQSpinEditStartPrintPage->SetEnabled(false);
    ZQSpinEditEndPrintPage->SetEnabled(false);
    options->setColumnStretch(1, 1);
}

// Fills the bottom strip: the pages-to-print line, the page being viewed, then the row of buttons.
void TXCM_MainForm::CreatePrintControlStrip() {
    TWinControl* strip = acSplitterPanelBottomPrintP;
    QVBoxLayout* column = ColumnOn(strip, 2);
    column->setSpacing(2);
    // The count of pages and the page viewed each on a line of its own: side by
    // side they do not fit beside the column of options, and the count wrapped.
    LabelPagesToPrint = Make<TLabel>(strip, "LabelPagesToPrint");
    LabelPagesToPrint->SetCaption("");
    QFont bold = LabelPagesToPrint->Widget()->font();
    bold.setBold(true);
    LabelPagesToPrint->Widget()->setFont(bold);
    column->addWidget(LabelPagesToPrint->Widget());
    auto* row = new QHBoxLayout;
    row->addWidget(Caption(strip, "Currently viewing page:")->Widget());
    // Pages 1 to 100 at first, whole numbers only; FormKeyUp reads its least and most values as
    // the first and last page.
    ZQSpinEditCurrentPageView = SpinEdit(strip, "ZQSpinEditCurrentPageView", 1, 100, 1, 0, "");
    ZQSpinEditCurrentPageView->Widget()->setFixedWidth(64);
    row->addWidget(ZQSpinEditCurrentPageView->Widget());
    row->addStretch(1);
    column->addLayout(row);

    auto* buttons = new QHBoxLayout;
    // PREVIEW and CANCEL share one place; one of them is shown at a time.
    auto* previewPlace = new QGridLayout;
    ButtonPreview = Button(strip, "ButtonPreview", "PREVIEW", "Update print preview display");
    ButtonCancel = Button(strip, "ButtonCancel", "CANCEL", "Cancel Printing");
    ButtonCancel->SetVisible(false);
    previewPlace->addWidget(ButtonPreview->Widget(), 0, 0);
    previewPlace->addWidget(ButtonCancel->Widget(), 0, 0);
    buttons->addLayout(previewPlace, 1);
    auto* small = new QVBoxLayout;
    small->setSpacing(2);
    ButtonPrintCurrent = Button(strip, "ButtonPrintCurrent", "Current Page", "Print current page of cards");
    ButtonPrintConfig = Button(strip, "ButtonPrintConfig", "Setup Printers", "Print a test page");
    ButtonPrintTestPage2 = Button(strip, "ButtonPrintTestPage2", "Test Page", "Print a test page");
    // The three small buttons stack at 85 percent of the font, between the two big ones.
    for (TButton* button : {ButtonPrintCurrent, ButtonPrintConfig, ButtonPrintTestPage2}) {
        QFont font = button->Widget()->font();
        font.setPointSizeF(font.pointSizeF() * 0.85);
        button->Widget()->setFont(font);
        small->addWidget(button->Widget());
    }
    buttons->addLayout(small);
    ButtonPrint = Button(strip, "ButtonPrint", "PRINT NOW", "Print Cards Now");
    buttons->addWidget(ButtonPrint->Widget(), 1);
    // Bold and expanding, so PREVIEW, CANCEL and PRINT NOW take the height of the strip and share
    // its spare width.
    for (TButton* big : {ButtonPreview, ButtonCancel, ButtonPrint}) {
        QFont font = big->Widget()->font();
        font.setBold(true);
        big->Widget()->setFont(font);
        big->Widget()->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    column->addLayout(buttons, 1);
}

// Builds the File, Projects and Help menus; items named N1 to N4 and
// ProjectMenuFoundProjectsSeparator carry the caption "-".
void TXCM_MainForm::CreateMenu() {
    MainMenu = new TMainMenu(this);
    MainMenu->SetName("MainMenu");
    TMenuItem* root = MainMenu->Items();
    ItemFile = MenuItem(root, "ItemFile", "&File");
    PrintItem = MenuItem(ItemFile, "PrintItem", "&Print");
    PrinttoFileItem = MenuItem(ItemFile, "PrinttoFileItem", "Print to File");
    // Print to File and Printer Options are created and bound but start hidden.
    PrinttoFileItem->SetVisible(false);
    MenuItem(ItemFile, "N1", "-");
    PrinterOptionsItem = MenuItem(ItemFile, "PrinterOptionsItem", "Printer &Options");
    PrinterOptionsItem->SetVisible(false);
    ItemSetupPrinter = MenuItem(ItemFile, "ItemSetupPrinter", "&Setup Printers..");
    MenuItem(ItemFile, "N2", "-");
    ExitItem = MenuItem(ItemFile, "ExitItem", "&Exit");

    ItemRecentProjects = MenuItem(root, "ItemRecentProjects", "&Projects");
    ItemNewProject = MenuItem(ItemRecentProjects, "ItemNewProject", "&New Project");
    ItemOpenProject = MenuItem(ItemRecentProjects, "ItemOpenProject", "&Open Project..");
    MenuItem(ItemRecentProjects, "N3", "-");
    ItemCloseProject = MenuItem(ItemRecentProjects, "ItemCloseProject", "&Close Project");
    MenuItem(ItemRecentProjects, "N4", "-");
    ItemSave = MenuItem(ItemRecentProjects, "ItemSave", "&Save Project..");
    ItemSaveAs = MenuItem(ItemRecentProjects, "ItemSaveAs", "Save Project &As..");
    ProjectMenuFoundProjectsSeparator =
        MenuItem(ItemRecentProjects, "ProjectMenuFoundProjectsSeparator", "-");
    // A placeholder item after the separator that heads the found projects, bound to
    // DynamicProjectItemLoadOnClick.
    DynamicProjectItemTemp = MenuItem(ItemRecentProjects, "DynamicProjectItemTemp", "DynamicProjectItemTemp");

    ItemHelp = MenuItem(root, "ItemHelp", "&Help");
    VisitFormItem = MenuItem(ItemHelp, "VisitFormItem", "&Visit Forum to discuss this program");
    CheckforUpdatesItem = MenuItem(ItemHelp, "CheckforUpdatesItem", "Check for &Updates online");
    // The web page item follows the update information as it is when the menu
    // opens. A disabled item is never highlighted, so its hint says why as a tooltip.
    QMenu* help = ItemHelp->Action()->menu();
    help->setToolTipsVisible(true);
    // Re-read each time the Help menu opens, so a file added or changed beside the program shows
    // without a restart.
    QObject::connect(help, &QMenu::aboutToShow, help, [this] { UpdateWebPageItem(); });
    // The state before the menu is ever opened, so the item's hint is right from the start.
    UpdateWebPageItem();
}

// Creates the components that have no place in the layout: application events, the file dropper, a
// spare image view, the file dialogs and two timers.
void TXCM_MainForm::CreateNonVisual() {
    ApplicationEvents = new TApplicationEvents(this);
    ApplicationEvents->SetName("ApplicationEvents");

    FileDropperImageFilesStart = new controls::TFileDropper(this);
    FileDropperImageFilesStart->SetName("FileDropperImageFilesStart");
    FileDropperImageFilesStart->SetAllowDir(false);
    FileDropperImageFilesStart->SetRecurseAllSubFolders(false);
    FileDropperImageFilesStart->SetRecurseOneSubFolder(true);
    FileDropperImageFilesStart->SetOnlyDirs(false);
    FileDropperImageFilesStart->SetOnlyLeafs(true);
    // Drops are taken on the image list; one level of subfolders of a dropped folder is searched,
    // and only files, not folders, are passed on.
    FileDropperImageFilesStart->SetDropSite(RichEditImageFilesStart);
    FileDropperImageFilesStart->Loaded();

    ImageEnViewTest = new TImageView(this);
    ImageEnViewTest->SetName("ImageEnViewTest");

    OpenDialog = new TOpenDialog(this);
    OpenDialog->SetName("OpenDialog");
    SaveDialog = new TSaveDialog(this);
    SaveDialog->SetName("SaveDialog");

    // Both timers start disabled; a change turns one on, and its tick does the work, the draw
    // timer at interval 100 and the recalculation timer at 250.
    TimerDrawCurrent = new TTimer(this);
    TimerDrawCurrent->SetName("TimerDrawCurrent");
    TimerDrawCurrent->SetEnabled(false);
    TimerDrawCurrent->SetInterval(100);
    TimerRecalcPrintInfo = new TTimer(this);
    TimerRecalcPrintInfo->SetName("TimerRecalcPrintInfo");
    TimerRecalcPrintInfo->SetEnabled(false);
    TimerRecalcPrintInfo->SetInterval(250);
}

// The lambda holds its own copy of the shared flag, so the flag is still readable after the form
// has been destroyed.
TNotifyEvent TXCM_MainForm::Bound(void (TXCM_MainForm::*handler)(TObject*)) {
    // Controls may still report a resize or a change while the base class frees
    // them; by then the window is gone, and the handlers must not run.
    return [this, alive = alive_, handler](TObject* sender) {
        if (*alive)
            (this->*handler)(sender);
    };
}

// Attaches every handler; Bound wraps only handlers of one sender, so those with other signatures,
// such as the close query, quit, key up and drop, repeat the same alive check by hand.
void TXCM_MainForm::BindEvents() {
    std::shared_ptr<bool> alive = alive_;
    auto on = [this](void (TXCM_MainForm::*handler)(TObject*)) { return Bound(handler); };

    OnCloseQuery = [this, alive](TObject* sender, bool& canClose) {
        if (*alive)
            FormCloseQuery(sender, canClose);
    };
    OnShow = on(&TXCM_MainForm::FormShow);
    // Goes with the window.
    qApp->installEventFilter(new TQuitFilter(Window(), [this, alive] {
        if (*alive)
            WMEndSession();
    }));
    // Kept so the destructor can take this filter off the application again.
    keyPreview_ = std::make_unique<TKeyPreviewFilter>(this);
    qApp->installEventFilter(keyPreview_.get());
    ApplicationEvents->OnHint = on(&TXCM_MainForm::ShowHint);

    RichEditImageFilesStart->OnChange = on(&TXCM_MainForm::RichEditImageFilesStartChange);
    RichEditImageFilesStart->OnClick = on(&TXCM_MainForm::RichEditImageFilesStartClick);
    RichEditImageFilesStart->OnKeyUp = [this, alive](TObject* sender, int& key, TShiftState shift) {
        if (*alive)
            RichEditImageFilesStartKeyUp(sender, key, shift);
    };
    CheckBoxAutoRotateStillImageStart->OnClick = on(&TXCM_MainForm::GenericDirtyDelayRecalcClick);
    SpeedButtonAddStartImages->OnClick = on(&TXCM_MainForm::SpeedButtonAddStartImagesClick);
    FileDropperImageFilesStart->OnDrop = [this, alive](TObject* sender, const std::string& filename) {
        if (*alive)
            FileDropperImageFilesStartDrop(sender, filename);
    };

    // Every edit of the layout or the paper goes to OnCardStockChanges, which recalculates at
    // once.
    for (TZQSpinEdit* edit :
         {ZQSpinEditCountH, ZQSpinEditCountV, ZQSpinEditOffsetX, ZQSpinEditOffsetY, ZQSpinEditLabelWidth,
          ZQSpinEditLabelHeight, ZQSpinEditSpaceH, ZQSpinEditSpaceV, ZQSpinEditCornerRadius,
          ZQSpinEditPageExtent, ZQSpinEditPaperWidth, ZQSpinEditPaperHeight})
        edit->OnChange = on(&TXCM_MainForm::OnCardStockChanges);
    for (TComboBox* box : {ComboBoxUnits, ComboBoxLabelShape, ComboBoxPageOrientation, ComboBoxPageSize})
        box->OnChange = on(&TXCM_MainForm::OnCardStockChanges);
    // The template list answers a selection, not OnChange, so typing into it loads nothing.
    ComboBoxCardStockTemplate->OnSelect = on(&TXCM_MainForm::ComboBoxCardStockTemplateSelect);
    ButtonSaveStockTemplate->OnClick = on(&TXCM_MainForm::ButtonSaveStockTemplateClick);
    ButtonPrintTestPage1->OnClick = on(&TXCM_MainForm::ButtonPrintTestPageClick);
    ButtonPrintTestPage2->OnClick = on(&TXCM_MainForm::ButtonPrintTestPageClick);

    CheckBoxPrintCrops->OnClick = on(&TXCM_MainForm::OnPrintOptionsChange);
    CheckBoxPrintAsOneJob->OnClick = on(&TXCM_MainForm::OnPrintOptionsChange);
    acCheckGroupBoxLimitPrint->OnCheckBoxClick = on(&TXCM_MainForm::OnPrintOptionsChange);
    for (TZQSpinEdit* edit : {ZQSpinEditCopies, ZQSpinEditStartPrintPage, ZQSpinEditEndPrintPage,
                              ZQSpinEditOverallIndent, ZQSpinEditBorder})
        edit->OnChange = on(&TXCM_MainForm::OnPrintOptionsChange);
    ComboBoxImageResizing->OnChange = on(&TXCM_MainForm::OnPrintOptionsChange);
    // The margin's unit changes where pictures go, so the preview is out of date.
    CheckBoxMarginAsPercent->OnClick = on(&TXCM_MainForm::OnPrintOptionsChange);
    // Copies as jobs changes the counts only, so it recalculates directly instead of going through
    // the options handler.
    CheckBoxCopiesAsJobs->OnClick = on(&TXCM_MainForm::RecalcPrintInfo);
    ComboBoxPrintQuality->OnChange = on(&TXCM_MainForm::ComboBoxPrintQualityChange);
    ComboBoxPrinterList->OnChange = on(&TXCM_MainForm::ComboBoxPrinterListChange);
    ZQSpinEditCurrentPageView->OnChange = on(&TXCM_MainForm::ZQSpinEditCurrentPageViewChange);
    ButtonPreview->OnClick = on(&TXCM_MainForm::ButtonPreviewClick);
    ButtonCancel->OnClick = on(&TXCM_MainForm::ButtonCancelClick);
    ButtonPrint->OnClick = on(&TXCM_MainForm::ButtonPrintClick);
    ButtonPrintCurrent->OnClick = on(&TXCM_MainForm::ButtonPrintCurrentClick);
    ButtonPrintConfig->OnClick = on(&TXCM_MainForm::ButtonPrintConfigClick);
    PzPreview->OnOrientationChanged = on(&TXCM_MainForm::PzPreviewOrientationChanged);
    // Each resize of the preview's panel fits the whole page again.
    acSplitterPanelTopPrintP->OnResize = on(&TXCM_MainForm::acSplitterPanelTopPrintPResize);

    TimerRecalcPrintInfo->OnTimer = on(&TXCM_MainForm::TimerRecalcPrintInfoTimer);
    TimerDrawCurrent->OnTimer = on(&TXCM_MainForm::TimerDrawCurrentTimer);

    PrintItem->OnClick = on(&TXCM_MainForm::PrintItemClick);
    PrinttoFileItem->OnClick = on(&TXCM_MainForm::PrinttoFileItemClick);
    PrinterOptionsItem->OnClick = on(&TXCM_MainForm::PrinterOptionsItemClick);
    ItemSetupPrinter->OnClick = on(&TXCM_MainForm::ItemSetupPrinterClick);
    ExitItem->OnClick = on(&TXCM_MainForm::ExitItemClick);
    ItemNewProject->OnClick = on(&TXCM_MainForm::ItemNewProjectClick);
    ItemOpenProject->OnClick = on(&TXCM_MainForm::ItemOpenProjectClick);
    ItemCloseProject->OnClick = on(&TXCM_MainForm::ItemCloseProjectClick);
    ItemSave->OnClick = on(&TXCM_MainForm::ItemSaveClick);
    ItemSaveAs->OnClick = on(&TXCM_MainForm::ItemSaveAsClick);
    DynamicProjectItemTemp->OnClick = on(&TXCM_MainForm::DynamicProjectItemLoadOnClick);
    VisitFormItem->OnClick = on(&TXCM_MainForm::VisitFormItemClick);
    CheckforUpdatesItem->OnClick = on(&TXCM_MainForm::CheckforUpdatesItemClick);
}

// It dereferences PzLabelPrinter, so the constructor calls it after SetUpPages.
void TXCM_MainForm::BindPageEvents() {
    PzLabelPrinter->BeforeDrawLabels = Bound(&TXCM_MainForm::PzLabelPrinterBeforeDrawLabels);
}

// Image list

void TXCM_MainForm::GenericDirtyDelayRecalcClick(TObject*) {
    // While ProjectLoadingFlag is set the flags are still raised, but no recalculation is
    // scheduled.
    ProjectChangedFlag = true;
    NeedsRedrawFlag = true;
    if (!ProjectLoadingFlag) {
        // Off and on again: the wait starts anew with every change.
        TimerRecalcPrintInfo->SetEnabled(false);
        TimerRecalcPrintInfo->SetEnabled(true);
    }
}

void TXCM_MainForm::RichEditImageFilesStartChange(TObject* sender) {
    // A "Cannot show" speaks of a line: it goes with the last line naming that file.
    if (!stillImageError_.empty()) {
        TStrings& lines = *RichEditImageFilesStart->GetLines();
        bool named = false;
        // Stops at the first line that, trimmed, equals the message's file; if none does, the
        // message is withdrawn.
        for (int i = 0; i < lines.Count() && !named; ++i)
            named = Trim(lines.Get(i)) == stillImageErrorPath_;
        if (!named)
            WithdrawStillImageError();
    }
    WithdrawOutcome();
    // Every edit of the list marks the project and restarts the recalculation wait.
    GenericDirtyDelayRecalcClick(sender);
}

void TXCM_MainForm::RichEditImageFilesEndChange(TObject* sender) {
    GenericDirtyDelayRecalcClick(sender);
}

void TXCM_MainForm::TimerRecalcPrintInfoTimer(TObject*) {
    // Not in the middle of a page: the timer fires again once it is drawn.
    if (Busy())
        return;
    RecalcPrintInfo(this);
    // Disabled only after a recalculation ran, so a busy tick leaves the timer running and the
    // next tick tries again.
    TimerRecalcPrintInfo->SetEnabled(false);
}

void TXCM_MainForm::FileDropperImageFilesStartDrop(TObject* sender, const std::string& filename) {
    // Files reach the list even while it is disabled: they join it once the job has ended.
    if (busyShown_) {
        // Kept in the order dropped.
        dropsAfterJob_.push_back(filename);
        return;
    }
    // Added as a new last line of the list.
    RichEditImageFilesStart->GetLines()->Add(filename);
    GenericDirtyDelayRecalcClick(sender);
}

// Previews the line holding the start of the selection, which is the caret when nothing is
// selected; the document's blocks are the text's lines, so the block number indexes GetLines.
void TXCM_MainForm::RichEditImageFilesStartClick(TObject*) {
    QPlainTextEdit* edit = RichEditImageFilesStart->TextEdit();
    const int start = edit->textCursor().selectionStart();
    PreviewImageFileLine(*RichEditImageFilesStart->GetLines(),
                         edit->document()->findBlock(start).blockNumber());
}

// Caret moves by keyboard preview their new line just as a click does.
void TXCM_MainForm::RichEditImageFilesStartKeyUp(TObject* sender, int&, TShiftState) {
    RichEditImageFilesStartClick(sender);
}

// A line outside the list is ignored; a blank line clears the pane and leaves no message.
void TXCM_MainForm::PreviewImageFileLine(TStrings& lines, int line) {
    if (line < 0 || line >= lines.Count())
        return;
    // Trimmed as printing trims it, so the preview shows what will print.
    const std::string path = Trim(lines.Get(line));
    const bool shown = LoadStillImage(path);
    // The pane shows another picture (or none): an earlier message no longer holds.
    WithdrawStillImageError();
    if (path.empty())
        return;
    // What printing says of the file, said of the pane: not read, or read only in part.
    const TImageView& view = ImageEnVectStillImage->View();
    // Only the file's name goes in the message, so the status bar keeps it short.
    const std::string name = std::filesystem::path(path).filename().string();
    if (!shown)
        stillImageError_ = "Cannot show \"" + name + "\": " + view.GetLoadError();
    else if (!view.GetLoadWarning().empty())
        stillImageError_ = "\"" + name + "\" was read only in part: " + view.GetLoadWarning();
    else
        return;
    // The path is kept so list edits can tell whether a line still names this file.
    stillImageErrorPath_ = path;
    StatusDisplay(stillImageError_);
}

void TXCM_MainForm::WithdrawStillImageError() {
    // The kept status comes back only when the bar still shows this message; a later status text
    // is left alone.
    if (!stillImageError_.empty() && StatusBar->GetSimpleText() == stillImageError_)
        StatusDisplay(keptStatus_);
    stillImageError_.clear();
    stillImageErrorPath_.clear();
}

bool TXCM_MainForm::LoadStillImage(const std::string& path) {
    // The same path as the last good read returns true without reading again: two clicks on one
    // line read the file once.
    if (stillImageLoaded_ && path == lastStillImagePath_)
        return true;
    // Only a picture really read is remembered, so a file that appears or is
    // mended later is read then.
    ForgetLoadedStillImage();
    TImageView& view = ImageEnVectStillImage->View();
    // An empty path clears the view and counts as not shown.
    if (path.empty()) {
        view.Clear();
        return false;
    }
    if (!view.LoadFromFile(path, -1)) {
        // The reason is logged only with debugging on; PreviewImageFileLine puts it in the status
        // bar.
        if (KtDebug::IsEnabled())
            debugout() << "Cannot read " << path << ": " << view.GetLoadError();
        return false;
    }
    lastStillImagePath_ = path;
    stillImageLoaded_ = true;
    return true;
}

// Shows the picture of the last card drawn, once: after this it is dropped until another card is
// drawn.
void TXCM_MainForm::ShowLastCardPicture() {
    if (!lastCardDrawn_)
        return;
    // The card's own picture, turned and cut as it was drawn: nothing is read again.
    ImageEnViewTest->AssignBitmap(lastCardPicture_);
    // Passed through the spare view ImageEnViewTest on its way to the pane.
    ImageEnVectStillImage->View().AssignBitmap(ImageEnViewTest->Bitmap());
    // A click on its line shows the file itself.
    ForgetLoadedStillImage();
    lastCardPicture_ = QImage();
    lastCardDrawn_ = false;
}

void TXCM_MainForm::ForgetLoadedStillImage() {
    lastStillImagePath_.clear();
    stillImageLoaded_ = false;
}

void TXCM_MainForm::SpeedButtonAddStartImagesClick(TObject*) {}

void TXCM_MainForm::SpeedButtonAddEndtImagesClick(TObject*) {}

// Card stock

void TXCM_MainForm::OnCardStockChanges(TObject* sender) {
    // Does nothing unless idle and outside a recalculation, since this handler recalculates
    // itself.
    if (!Idle() || InRecalcFlag)
        return;
    WithdrawOutcome();
    // Any field edit leaves the template list at item 0, "Custom", and marks the card stock as
    // changed, which ComboBoxCardStockTemplateSelect reads when a load fails.
    ComboBoxCardStockTemplate->SetItemIndex(0);
    CardStockChangedFlag = true;
    RecalcPrintInfo(this);
    UpdateCustomPaperControls();
    // A new sheet is shown whole at once, and its cards are drawn again.
    const bool paper = sender == ComboBoxPageSize || sender == ComboBoxPageOrientation ||
                       sender == ZQSpinEditPaperWidth || sender == ZQSpinEditPaperHeight;
    // A change of paper size, orientation or custom paper size, when not busy, refits the preview
    // to the new sheet.
    if (paper && !Busy()) {
        SetCardStockDetails();
        PzPreview->FitWholePage();
        // Only when a page was drawn before, numbered from 1, is it drawn again by the timer.
        if (LastDrawnPage >= 1)
            TimerDrawCurrent->SetEnabled(true);
    }
}

// Enables the custom width and height only for "*CUSTOM*", item 8; for example, choosing A4 (item
// 1) disables them.
void TXCM_MainForm::UpdateCustomPaperControls() {
    const bool custom = ComboBoxPageSize->GetItemIndex() == CustomPaperItem;
    // Already matching: nothing to set.
    if (custom == ZQSpinEditPaperWidth->GetEnabled())
        return;
    ZQSpinEditPaperWidth->SetEnabled(custom);
    ZQSpinEditPaperHeight->SetEnabled(custom);
}

// Loads the chosen template into the card stock fields; "Custom" loads nothing and only clears the
// record of a failed load.
void TXCM_MainForm::ComboBoxCardStockTemplateSelect(TObject*) {
    if (!Idle())
        return;
    const std::string name = ComboBoxCardStockTemplate->GetText();
    CardStockNotLoaded.clear();
    if (name == "Custom")
        return;
    std::string file;
    // The name must resolve to a file and that file must load; either failing falls through.
    if (CardStockTemplateFile(name, file) && LoadCardStockTemplate(file)) {
        ProjectChangedFlag = true;
        WithdrawOutcome();
        return;
    }
    // Not loaded (the question cancelled, or the file missing or unreadable):
    // the list names what the fields still hold, so a project saved now
    // records the card stock it shows.
    CardStockNotLoaded = name;
    // Edited fields or no template loaded give "Custom"; otherwise the list shows the last loaded
    // template's name again.
    const std::string held = CardStockChangedFlag || CardStockTemplatePath.empty()
                                 ? std::string("Custom")
                                 : TemplateDisplayName(CardStockTemplatePath);
    const int index = ComboBoxCardStockTemplate->GetItems()->IndexOf(held);
    // LoadingFlag is on while the list is set back and restored afterwards, even if an exception
    // passes; a name no longer listed gives -1, and item 0 is chosen instead.
    app::TFlagGuard loading(LoadingFlag, true);
    ComboBoxCardStockTemplate->SetItemIndex(std::max(index, 0));
}

// "Print" tab

void TXCM_MainForm::FormKeyUp(TObject*, int& key, TShiftState) {
    // While a page is drawn or printed the job chooses the page.
    if (PageControl->GetActivePage() != TabSheetPrinterOptions || Busy())
        return;
    // Keys a control uses itself do not page the preview as well; Home and End
    // stay with a line edit's caret.
    const QWidget* focus = QApplication::focusWidget();
    // VK_PRIOR and VK_NEXT are Page Up and Page Down; in a plain line edit those two page the
    // preview, while Home and End stay with the caret.
    const bool pageUpOrDown = key == VK_PRIOR || key == VK_NEXT;
    if (UsesPagingKeys(focus) && !(pageUpOrDown && IsPlainLineEdit(focus)))
        return;
    TZQSpinEdit* page = ZQSpinEditCurrentPageView;
    // Example with pages 1 to 5 on page 3: Page Up gives 2, Page Down 4, End 5 and Home 1; on page
    // 1 Page Up stays at 1.
    const double cur = static_cast<double>(Trunc(page->GetValue()));
    const double lo = page->GetMinValue();
    const double hi = page->GetMaxValue();
    double value = cur;
    switch (key) {
    case VK_PRIOR:
        value = cur > lo ? cur - 1 : cur;
        break;
    case VK_NEXT:
        value = cur < hi ? cur + 1 : cur;
        break;
    case VK_END:
        value = hi;
        break;
    case VK_HOME:
        value = lo;
        break;
    default:
        break;
    }
    // Any other key sets the same value back.
    page->SetValue(value);
}

void TXCM_MainForm::acSplitterPanelTopPrintPResize(TObject*) {
    PzPreview->FitWholePage();
}

// Shows the two option tabs and the three option groups; when no tab is active or the active one
// is hidden, the Print tab is chosen.
void TXCM_MainForm::ShowOptionPanels() {
    TabSheetCardLayout->SetTabVisible(true);
    TabSheetStills->SetTabVisible(true);
    GroupBoxPrintingOptions->SetVisible(true);
    GroupBoxImageAppearance->SetVisible(true);
    acCheckGroupBoxLimitPrint->SetVisible(true);
    TTabSheet* active = PageControl->GetActivePage();
    if (!active || !active->GetTabVisible())
        PageControl->SetActivePage(TabSheetPrinterOptions);
}

void TXCM_MainForm::SimpleModeItemClick(TObject*) {
    ShowOptionPanels();
}

void TXCM_MainForm::AdvancedModeItemClick(TObject*) {
    ShowOptionPanels();
}

// Log

void TXCM_MainForm::LogText(std::string_view text, const char* routine, std::source_location where) {
    if (!KtDebug::IsEnabled())
        return;
    const std::string name = routine ? routine : KtDebugQualifiedFunctionName(where.function_name());
    KtDebugs(where.file_name(), static_cast<int>(where.line()), KtDebug::TimeStampText(), "", name.c_str(),
             "", KtMessageKind::Message)()
        << text;
}

// Status bar and hints

void TXCM_MainForm::StatusDisplay(const std::string& text) {
    // Also the bar's tooltip, and also logged when debugging is on.
    StatusBar->SetSimpleText(text);
    // The whole of a text too long for the bar.
    StatusBar->Widget()->setToolTip(QString::fromStdString(text));
    if (KtDebug::IsEnabled())
        debugout() << text;
}

void TXCM_MainForm::StatusDisplayWithPrefix(const std::string& text) {
    // With a prefix "P", the text "t" shows as "P: t"; without one, as given.
    StatusDisplay(StatusPrefix.empty() ? text : StatusPrefix + ": " + text);
}

void TXCM_MainForm::ShowHint(TObject*) {
    // A job's outcome comes back once no hint is shown.
    const std::string hint = ApplicationHint();
    // The kept status shows only while the hint is empty; any hint replaces it for the moment.
    StatusDisplay(hint.empty() && !keptStatus_.empty() ? keptStatus_ : hint);
}

// Help menu

namespace {

// The program's web page as the update information file beside the program
// names it; empty, with why, when there is none that a browser may be given.
std::string ProgramWebPage(const std::string& folder, std::string& why) {
    std::string page, version, versionFile;
    if (!KT_UbuReadLocalUpdateInfo(folder, page, version, versionFile)) {
        why = "No web page is known for this program: no update information file (*.ubupdate) beside it "
              "names one.";
        return "";
    }
    if (!platform::IsWebPageAddress(page)) {
        why = "No web page is known for this program: its update information names \"" + page +
              "\", which is no http or https address.";
        return "";
    }
    return page;
}

} // namespace

// Also sets the action's tooltip, since the Help menu shows tooltips and a disabled item gives no
// hint in the status bar.
void TXCM_MainForm::UpdateWebPageItem() {
    std::string why;
    webPage_ = ProgramWebPage(ProgramFolder, why);
    const std::string hint = webPage_.empty() ? why : "Open the program's web page " + webPage_;
    VisitFormItem->SetEnabled(!webPage_.empty());
    VisitFormItem->SetHint(hint);
    VisitFormItem->Action()->setToolTip(QString::fromStdString(hint));
}

void TXCM_MainForm::VisitFormItemClick(TObject*) {
    // Read again at the click, so the outcome matches the file as it is now; with no page the
    // reason goes to the status bar.
    UpdateWebPageItem();
    if (webPage_.empty())
        StatusDisplay(VisitFormItem->GetHint());
    else if (!platform::UserInteraction().OpenWebPage(webPage_))
        StatusDisplay("The web page could not be opened: " + webPage_);
}

void TXCM_MainForm::CheckforUpdatesItemClick(TObject*) {
    RunUpdateCheck("-show");
}

// The static flag is shared by every form; Done clears it when the function leaves, even on an
// exception.
void TXCM_MainForm::RunUpdateCheck(const std::string& parameters) {
    // The check lets events run while it waits for the network: a second click must not start another.
    static bool running = false;
    if (running)
        return;
    running = true;
    struct Done {
        ~Done() { running = false; }
    } done;
    KT_UbuInstallResultDialog();
    KT_UbuCheckForUpdates("Tessaly", this, ProgramFolder, "", parameters, "a", false);
}

void TXCM_MainForm::ItemContentsClick(TObject*) {
    // ProgramFolder is joined to the file name as it stands, so it must end in a path separator.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(ProgramFolder + "Tessaly.chm")));
}

void TXCM_MainForm::ExitItemClick(TObject*) {
    // The flag is raised before Close, which goes through the close query.
    UserQuitFlag = true;
    Close();
}

// Handlers kept for the window's published set

void TXCM_MainForm::FormShow(TObject*) {}

// Does nothing unless idle; recalculates at once, then marks the project changed.
void TXCM_MainForm::OnMovieSettingsChange(TObject*) {
    if (!Idle())
        return;
    RecalcPrintInfo(this);
    ProjectChangedFlag = true;
}

// Marks the project changed and in need of a redraw, but schedules no recalculation, unlike
// GenericDirtyDelayRecalcClick.
void TXCM_MainForm::GenericDirtyClick(TObject*) {
    ProjectChangedFlag = true;
    NeedsRedrawFlag = true;
}

void TXCM_MainForm::TabSheetCoverPageShow(TObject*) {}
