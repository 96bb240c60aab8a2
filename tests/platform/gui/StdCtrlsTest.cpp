/*
 * Tests the Qt-backed standard controls. It checks which OnChange, OnSelect and OnClick events
 * fire for code and for simulated user input, and published properties read and written by name
 * with SetPropFromText and GetPropAsText. Further tests cover memo Lines kept in step with the
 * widget's text, combo box style and item rules, teardown through owners and parents, and local
 * file addresses turned into paths. ControlsForm builds one of each control on a group box with
 * event counters, and SendKey delivers a key press and release straight to a widget.
 */
#include "platform/widgets/StdCtrls.h"
#include "platform/widgets/Forms.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// sendEvent delivers synchronously to the target, so the events need no focus or event loop; text
// is what the widget inserts for the key.
void SendKey(QWidget* target, int key, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &release);
}

// One control of each kind on a group, named as the program names its own, and
// a count of every event they fire.
struct ControlsForm {
    // Declared first so it exists when the controls below are created with it as owner; freeing it
    // frees them.
    TComponent owner;
    TGroupBox* group = new TGroupBox(&owner);
    TEdit* edit = new TEdit(&owner);
    TMemo* memo = new TMemo(&owner);
    TComboBox* list = new TComboBox(&owner);      // drop-down list
    TComboBox* template_ = new TComboBox(&owner); // editable, with OnSelect
    TCheckBox* check = new TCheckBox(&owner);
    TButton* button = new TButton(&owner);
    TLabel* label = new TLabel(&owner);
    // One counter per handler, raised by the lambdas set in the constructor and read in a fixed
    // order by Counts.
    int editChanges = 0, memoChanges = 0, listChanges = 0, templateChanges = 0, templateSelects = 0,
        checkClicks = 0, buttonClicks = 0;

    ControlsForm() {
        edit->SetName("EditFile");
        memo->SetName("RichEditImageFilesStart");
        list->SetName("ComboBoxUnits");
        template_->SetName("ComboBoxCardStockTemplate");
        check->SetName("CheckBoxPrintCrops");
        button->SetName("ButtonPrint");
        label->SetName("LabelTotalPages");
        for (TControl* c :
             std::initializer_list<TControl*>{edit, memo, list, template_, check, button, label})
            c->SetParent(group);
        // Only the list is made a drop-down list; its items are set after the style.
        list->SetStyle(TComboBoxStyle::csDropDownList);
        list->GetItems()->SetCommaText("Pixels,Millimeters,Inches");
        template_->GetItems()->SetCommaText("Custom,Avery,Business");
        // Each handler captures this, so every count belongs to the form that set it.
        edit->OnChange = [this](TObject*) { ++editChanges; };
        memo->OnChange = [this](TObject*) { ++memoChanges; };
        list->OnChange = [this](TObject*) { ++listChanges; };
        template_->OnChange = [this](TObject*) { ++templateChanges; };
        template_->OnSelect = [this](TObject*) { ++templateSelects; };
        check->OnClick = [this](TObject*) { ++checkClicks; };
        button->OnClick = [this](TObject*) { ++buttonClicks; };
    }
    std::vector<int> Counts() const {
        return {editChanges,     memoChanges, listChanges, templateChanges,
                templateSelects, checkClicks, buttonClicks};
    }
};

} // namespace

TEST(StdCtrls, EventsFireOnUserAndCodeChangesAsTheClassLibraryFiresThem) {
    // Counts in the order edit, memo, list, template change, template select,
    // check, button. The program's handlers guard themselves with flags, so
    // which changes fire matters as much as which do not.
    struct Case {
        const char* what;
        std::function<void(ControlsForm&)> act;
        std::vector<int> counts;
    };
    const std::vector<Case> cases = {
        {"code sets an edit's text", [](ControlsForm& f) { f.edit->SetText("a"); }, {1, 0, 0, 0, 0, 0, 0}},
        {"code sets an edit's text unchanged",
         [](ControlsForm& f) { f.edit->SetText(""); },
         {0, 0, 0, 0, 0, 0, 0}},
        {"user types into an edit",
         [](ControlsForm& f) { SendKey(f.edit->LineEdit(), Qt::Key_X, "x"); },
         {1, 0, 0, 0, 0, 0, 0}},
        {"code sets a memo's text",
         [](ControlsForm& f) { f.memo->SetText("a\r\nb"); },
         {0, 1, 0, 0, 0, 0, 0}},
        {"code assigns a memo's lines at once",
         [](ControlsForm& f) { SetPropFromText(*f.memo, "Lines", "a\r\nb\r\nc\r\n"); },
         {0, 1, 0, 0, 0, 0, 0}},
        {"code adds a memo line",
         [](ControlsForm& f) { f.memo->GetLines()->Add("x"); },
         {0, 1, 0, 0, 0, 0, 0}},
        {"user types into a memo",
         [](ControlsForm& f) { SendKey(f.memo->TextEdit(), Qt::Key_X, "x"); },
         {0, 1, 0, 0, 0, 0, 0}},
        {"code sets a list's item index",
         [](ControlsForm& f) { f.list->SetItemIndex(2); },
         {0, 0, 0, 0, 0, 0, 0}},
        {"code sets a list's text",
         [](ControlsForm& f) { f.list->SetText("Inches"); },
         {0, 0, 0, 0, 0, 0, 0}},
        {"code changes a list's items",
         [](ControlsForm& f) {
             // Choosing an item, deleting it, inserting and clearing are all code changes, and
             // none of them fires OnChange.
             f.list->SetItemIndex(0);
             f.list->GetItems()->Delete(0);
             f.list->GetItems()->Insert(0, "Twips");
             f.list->GetItems()->Clear();
         },
         {0, 0, 0, 0, 0, 0, 0}},
        {"user picks a list item",
         [](ControlsForm& f) { SendKey(f.list->ComboBox(), Qt::Key_Down); },
         {0, 0, 1, 0, 0, 0, 0}},
        {"code sets an editable box's text and index",
         [](ControlsForm& f) {
             // Neither a text nor an index set by code fires OnChange or OnSelect on the editable
             // box.
             f.template_->SetText("Mine");
             f.template_->SetItemIndex(1);
         },
         {0, 0, 0, 0, 0, 0, 0}},
        {"user picks an item of a box with OnSelect: OnSelect, not OnChange",
         [](ControlsForm& f) { SendKey(f.template_->ComboBox(), Qt::Key_Down); },
         {0, 0, 0, 0, 1, 0, 0}},
        {"user types into an editable box",
         [](ControlsForm& f) { SendKey(f.template_->ComboBox()->lineEdit(), Qt::Key_X, "x"); },
         {0, 0, 0, 1, 0, 0, 0}},
        {"code ticks a check box", [](ControlsForm& f) { f.check->SetChecked(true); }, {0, 0, 0, 0, 0, 1, 0}},
        {"code sets a check box unchanged",
         [](ControlsForm& f) { f.check->SetChecked(false); },
         {0, 0, 0, 0, 0, 0, 0}},
        {"user clicks a check box",
         [](ControlsForm& f) { f.check->CheckBox()->click(); },
         {0, 0, 0, 0, 0, 1, 0}},
        {"code loads a check box by name",
         [](ControlsForm& f) { SetPropFromText(*f.check, "Checked", "True"); },
         {0, 0, 0, 0, 0, 1, 0}},
        {"a button is clicked", [](ControlsForm& f) { f.button->Click(); }, {0, 0, 0, 0, 0, 0, 1}},
    };
    // A fresh form per case keeps the counts of one action from adding to the next; the group is
    // shown before acting.
    for (const Case& c : cases) {
        ControlsForm f;
        f.group->Show();
        c.act(f);
        EXPECT_EQ(f.Counts(), c.counts) << c.what;
    }
}

TEST(StdCtrls, PublishedPropertiesReadAndWriteByName) {
    ControlsForm f;
    SetPropFromText(*f.edit, "Text", "C:/cards");
    EXPECT_EQ(f.edit->GetText(), "C:/cards");
    SetPropFromText(*f.list, "ItemIndex", "1");
    // ItemIndex 1 selects the second of the comma-text items.
    EXPECT_EQ(f.list->GetText(), "Millimeters");
    EXPECT_EQ(GetPropAsText(*f.list, "ItemIndex"), "1");
    SetPropFromText(*f.template_, "Text", "Business Cards 10");
    EXPECT_EQ(GetPropAsText(*f.template_, "Text"), "Business Cards 10");
    // A text that is no item leaves the editable box with no chosen item, -1.
    EXPECT_EQ(f.template_->GetItemIndex(), -1);
    SetPropFromText(*f.check, "Checked", "True");
    EXPECT_EQ(GetPropAsText(*f.check, "Checked"), "True");
    SetPropFromText(*f.label, "Caption", "12");
    EXPECT_EQ(f.label->GetCaption(), "12");
    SetPropFromText(*f.button, "Caption", "PRINT NOW");
    EXPECT_EQ(f.button->GetText(), "PRINT NOW");
    // A speed button with no owner; clicking its Qt button fires OnClick.
    TSpeedButton save(nullptr);
    int saves = 0;
    save.OnClick = [&](TObject*) { ++saves; };
    save.Button()->click();
    EXPECT_EQ(saves, 1);
    SetPropFromText(save, "Hint", "Save the current card stock template");
    // A speed button takes no keyboard focus, also after a property is set by name.
    EXPECT_EQ(save.Widget()->focusPolicy(), Qt::NoFocus);
    SetPropFromText(*f.memo, "Lines", "/p/a.jpg\r\n/p/b.jpg\r\n");
    // Lines reads back with CR LF after each line, the last included.
    EXPECT_EQ(GetPropAsText(*f.memo, "Lines"), "/p/a.jpg\r\n/p/b.jpg\r\n");
    // Enabled and Hint behave the same on every control kind; the control's name in the message
    // tells which one failed.
    for (TControl* c : std::initializer_list<TControl*>{f.edit, f.memo, f.list, f.check, f.button, f.label}) {
        SetPropFromText(*c, "Enabled", "False");
        SetPropFromText(*c, "Hint", "tip");
        EXPECT_EQ(GetPropAsText(*c, "Enabled"), "False") << c->GetName();
        EXPECT_EQ(GetPropAsText(*c, "Hint"), "tip") << c->GetName();
    }
}

TEST(StdCtrls, MemoLinesFollowTheText) {
    // The image list: lines read from what the user typed, and edits through
    // Lines show in the widget; a final line break adds no line.
    TMemo memo(nullptr);
    TStrings& lines = *memo.GetLines();
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_EQ(memo.TextEdit()->lineWrapMode(), QPlainTextEdit::NoWrap);
    lines.Add("a");
    lines.Add("b");
    // Each Add leaves its line ending in a newline in the widget.
    EXPECT_EQ(memo.TextEdit()->toPlainText().toStdString(), "a\nb\n");
    memo.TextEdit()->setPlainText("one\ntwo\n\nfour");
    // The empty line between two breaks counts: three LFs give four lines.
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "four");
    lines.Add("five");
    // The memo's GetText joins lines with CR LF and adds none after the last, unlike Lines'
    // GetText below.
    EXPECT_EQ(memo.GetText(), "one\r\ntwo\r\n\r\nfour\r\nfive");
    // From one, two, "", four, five: Delete(4) and Delete(0) leave two, "", four; Put(1) makes
    // two, three, four; Insert(0) gives zero, two, three, four.
    lines.Delete(4);
    lines.Delete(0);
    lines.Put(1, "three");
    lines.Insert(0, "zero");
    EXPECT_EQ(lines.GetText(), "zero\r\ntwo\r\nthree\r\nfour\r\n");
    // A line break inside an inserted line becomes a space, so one item stays one line.
    lines.Insert(4, "line\nbreak");
    EXPECT_EQ(lines[4], "line break");
    // Index 5 is one past the last of five lines; out-of-range Get and Delete throw
    // EStringListError.
    EXPECT_THROW(lines.Get(5), EStringListError);
    EXPECT_THROW(lines.Delete(-1), EStringListError);
    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
}

TEST(StdCtrls, ComboBoxStyleSwitchKeepsTheChosenItem) {
    // The printer list is made editable to take a saved name, then a drop-down
    // list again that selects the item of that name.
    TComboBox box(nullptr);
    // The quoted item keeps its inner space, so there are three items.
    box.GetItems()->SetCommaText("\"DEFAULT PRINTER\",Office,Lab");
    EXPECT_EQ(box.GetItemIndex(), -1) << "adding items chooses none";
    box.SetStyle(TComboBoxStyle::csDropDownList);
    box.SetItemIndex(2);
    // Switching to editable keeps the chosen item's text.
    box.SetStyle(TComboBoxStyle::csDropDown);
    EXPECT_EQ(box.GetText(), "Lab");
    box.SetText("Office");
    // Setting the text of item 1 keeps index 2, the item chosen before.
    EXPECT_EQ(box.GetItemIndex(), 2) << "typing a text chooses no item";
    std::string remembered = box.GetText();
    box.SetStyle(TComboBoxStyle::csDropDownList);
    // IndexOf finds Office at 1, and the drop-down list selects it.
    box.SetItemIndex(box.GetItems()->IndexOf(remembered));
    EXPECT_EQ(box.GetText(), "Office");
    box.SetText("office");
    // A text that differs from an item only in case leaves index 1.
    EXPECT_EQ(box.GetItemIndex(), 1);
    box.SetText("Gone");
    EXPECT_EQ(box.GetItemIndex(), 1) << "a drop-down list ignores a text that is no item";
    // Deleting the chosen item leaves none chosen, and an index of 7, past the two items left,
    // leaves -1.
    box.GetItems()->Delete(1);
    EXPECT_EQ(box.GetItemIndex(), -1) << "deleting the chosen item chooses none";
    box.SetItemIndex(7);
    EXPECT_EQ(box.GetItemIndex(), -1);
}

TEST(StdCtrls, FormWithControlsIsFreedCleanly) {
    // Owned by the form, placed on a group box: freed once each (ASan).
    auto* form = new TForm(nullptr);
    auto* group = new TGroupBox(form);
    group->SetParent(form);
    auto* box = new TComboBox(form);
    box->SetParent(group);
    box->GetItems()->Add("x");
    auto* memo = new TMemo(form);
    memo->SetParent(group);
    memo->GetLines()->Add("y");
    auto* early = new TEdit(form);
    early->SetParent(group);
    // A control freed by hand leaves its parent's list, so the group counts only the combo box and
    // memo.
    delete early;
    EXPECT_EQ(group->ControlCount(), 2);
    // QPointer becomes null when its widget is destroyed, which shows that freeing the form also
    // freed the child widgets.
    QPointer<QWidget> boxWidget = box->Widget();
    delete form;
    EXPECT_TRUE(boxWidget.isNull());
}

TEST(StdCtrls, ContainerFreedBeforeItsChildrenLeavesNoDanglingLink) {
    // A group created after the controls placed on it is freed first.
    TComponent owner;
    auto* label = new TLabel(&owner);
    auto* group = new TGroupBox(&owner);
    label->SetParent(group);
    delete group;
    // Freeing the parent clears both the label's parent link and its widget pointer, so the later
    // SetCaption has no widget to reach.
    EXPECT_EQ(label->GetParent(), nullptr);
    EXPECT_EQ(label->Widget(), nullptr) << "its widget went with the group's";
    label->SetCaption("harmless");
}

TEST(StdCtrls, TypingAnItemsNameIntoAnEditableBoxChoosesNoItem) {
    // Typing a template's name loads nothing, also when the edit loses focus or
    // Enter is pressed; only picking from the list does.
    ControlsForm f;
    f.group->Show();
    QLineEdit* edit = f.template_->ComboBox()->lineEdit();
    edit->setFocus();
    // Each key press with code 0 and one character of text inserts that character: five letters
    // give five OnChange calls.
    for (QChar c : QString("Avery")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(edit, &press);
    }
    SendKey(edit, Qt::Key_Return);
    // Emitted by hand, as the edit would emit it on losing focus.
    emit edit->editingFinished();
    EXPECT_EQ(f.template_->GetText(), "Avery");
    EXPECT_EQ(f.template_->GetItemIndex(), -1);
    EXPECT_EQ(f.templateSelects, 0);
    EXPECT_EQ(f.templateChanges, 5);
}

TEST(StdCtrls, MemoPassesKeysAndClicksToItsEvents) {
    // The image list previews the line under the caret after every click and key.
    TMemo memo(nullptr);
    memo.SetText("/p/a.jpg\r\n/p/b.jpg");
    std::vector<int> keysUp;
    int clicks = 0;
    // key is passed by reference; a handler may set it to 0 to consume the key.
    memo.OnKeyUp = [&](TObject*, int& key, TShiftState) { keysUp.push_back(key); };
    memo.OnKeyDown = [&](TObject*, int& key, TShiftState) {
        if (key == VK_DELETE)
            key = 0; // consumed: the memo never sees it
    };
    memo.OnClick = [&](TObject*) { ++clicks; };
    memo.Show();
    SendKey(memo.TextEdit(), Qt::Key_Down);
    EXPECT_EQ(memo.CaretLine(), 1);
    SendKey(memo.TextEdit(), Qt::Key_Delete);
    EXPECT_EQ(memo.GetLines()->Get(1), "/p/b.jpg");
    // OnKeyUp still hears Delete, with its VK code, though the press was consumed.
    EXPECT_EQ(keysUp, (std::vector<int>{VK_DOWN, VK_DELETE}));
    QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, at, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, at, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(memo.TextEdit()->viewport(), &press);
    QCoreApplication::sendEvent(memo.TextEdit()->viewport(), &release);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(memo.CaretLine(), 0);
}

TEST(StdCtrls, LocalFileAddressesBecomeTheFilesPaths) {
    const struct {
        const char* text;
        std::string path; // what the line becomes
    } cases[] = {
        {"file:///home/me/My%20Pictures/%C3%9Cber%20$1.jpg", "/home/me/My Pictures/\xC3\x9C"
                                                             "ber $1.jpg"},
        {"file://localhost/pics/a.png", "/pics/a.png"},
        {"FILE://LocalHost/pics/a.png", "/pics/a.png"},
        {"file:/pics/a.png", "/pics/a.png"},
        {"  file:///pics/a.png \t", "/pics/a.png"},
        {"file:///pics/raw \xC3\x9C.png", "/pics/raw \xC3\x9C.png"}, // written unescaped
        {"file:///pics/%FF%41.png", "/pics/\xFF"
                                    "A.png"},        // not UTF-8: the bytes
        {"file:///pics/100%.png", "/pics/100%.png"}, // no escape
        // Stay as they are.
        {"file://server/pics/a.png", "file://server/pics/a.png"},
        {"file://localhost", "file://localhost"},
        {"file:pics/a.png", "file:pics/a.png"},
        {"file:///pics/two%0Alines.png", "file:///pics/two%0Alines.png"},
        {"https://example.org/a.png", "https://example.org/a.png"},
        {"/pics/file:///a.png", "/pics/file:///a.png"},
        {"", ""},
    };
    // Addresses for this host, written as empty or localhost in any case, become percent-decoded
    // paths with surrounding blanks trimmed. Decoded bytes that are not UTF-8 stay raw, and a %
    // not followed by two hex digits stays as it is. Other hosts, a missing or relative path, an
    // escaped line break and other schemes are left unchanged.
    for (const auto& c : cases)
        EXPECT_EQ(FileAddressesAsPaths(c.text), c.path) << c.text;
    // Text is converted line by line, each line keeping its CR LF or LF ending.
    EXPECT_EQ(FileAddressesAsPaths("file:///a.png\r\nhttp://h/b.png\nfile:///c%20d.png\n"),
              "/a.png\r\nhttp://h/b.png\n/c d.png\n");
}

TEST(StdCtrls, AMemoPastesFileAddressesAsPathsOnlyWhenAskedTo) {
    TComponent owner;
    auto* memo = new TMemo(&owner);
    QPlainTextEdit* edit = memo->TextEdit();
    // Puts the data on the system clipboard and pastes it at the memo's caret.
    const auto paste = [&](QMimeData* data) {
        QGuiApplication::clipboard()->setMimeData(data);
        edit->paste();
    };
    // Files copied in a file manager: a list of addresses and nothing else.
    const auto copiedFiles = [] {
        auto* data = new QMimeData;
        // A uri-list with a comment line and CR LF endings.
        data->setData("text/uri-list", "# two files\r\nfile:///pics/a%20b.png\r\nfile://other/c.png\r\n");
        return data;
    };
    paste(copiedFiles());
    // Without the option, the local address is pasted as an address and not as a path.
    EXPECT_EQ(memo->GetLines()->Get(1).rfind("file:///pics/a", 0), 0u) << memo->GetText();

    memo->SetText("");
    memo->SetFileAddressesAsPaths(true);
    EXPECT_TRUE(memo->GetFileAddressesAsPaths());
    paste(copiedFiles());
    // With the option, the comment line is dropped, the local address becomes a decoded path and
    // the other host's address stays; each line ends in CR LF.
    EXPECT_EQ(memo->GetText(), "/pics/a b.png\r\nfile://other/c.png\r\n");
    auto* text = new QMimeData;
    // Ordinary pasted text is converted too: the address line becomes a path and the other line
    // passes through.
    text->setText("file:///pics/d.png\nnot an address");
    paste(text);
    EXPECT_EQ(memo->GetLines()->ToVector(), (std::vector<std::string>{"/pics/a b.png", "file://other/c.png",
                                                                      "/pics/d.png", "not an address"}));
}
