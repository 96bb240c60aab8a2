#pragma once
// The standard controls over their Qt widgets: label, edit, memo, combo box,
// check box, button and group box.
//
// Events fire as the class library fires them, because handlers guard
// themselves with flags instead of being detached: an edit's and a memo's
// OnChange fire also when code sets the text, a check box's OnClick also when
// code sets Checked; a combo box's OnChange and OnSelect fire only when the user
// picks an item or types, never when code sets ItemIndex, Text or Items. No
// event fires when a value is set to what it already is.

#include "platform/core/StringList.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/TextDocumentStrings.h"

#include <memory>
#include <string_view>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace platform {

class TLabel : public TControl {
public:
    explicit TLabel(TComponent* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QLabel* Label() const;
    std::string GetText() const override;
    void SetText(const std::string& value) override;
    std::string GetCaption() const { return GetText(); }
    void SetCaption(const std::string& value) { SetText(value); }
    bool GetWordWrap() const;
    void SetWordWrap(bool value);
};

class TEdit : public TWinControl {
public:
    explicit TEdit(TComponent* owner);
    ~TEdit() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QLineEdit* LineEdit() const;
    std::string GetText() const override;
    void SetText(const std::string& value) override;
    bool GetReadOnly() const;
    void SetReadOnly(bool value);

    // Any change of the text, by the user or by code.
    TNotifyEvent OnChange;

private:
    std::unique_ptr<QObject> signals_;
};

// A multi-line plain text box without word wrap.
class TMemo : public TWinControl {
public:
    explicit TMemo(TComponent* owner);
    ~TMemo() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QPlainTextEdit* TextEdit() const;
    TStrings* GetLines() const { return lines_.get(); }
    // The lines joined with CR LF.
    std::string GetText() const override;
    // Accepts CR LF, CR or LF as line breaks.
    void SetText(const std::string& value) override;
    bool GetReadOnly() const;
    void SetReadOnly(bool value);
    bool GetWordWrap() const;
    void SetWordWrap(bool value);
    // Line of the caret, from 0.
    int CaretLine() const;
    // Files copied in a file manager arrive as their addresses: with this on,
    // pasted lines that are local file addresses go in as the files' paths,
    // and so does a list of addresses (text/uri-list); see FileAddressesAsPaths.
    bool GetFileAddressesAsPaths() const;
    void SetFileAddressesAsPaths(bool value);

    // Any change of the text, by the user or by code (Lines included).
    TNotifyEvent OnChange;

private:
    std::unique_ptr<TTextDocumentStrings> lines_;
    std::unique_ptr<QObject> signals_;
};

// Lines of text (LF or CR LF between them) in which every line that is a local
// file address, "file:///path", "file:/path" or "file://localhost/path" (any
// case, blanks around it), becomes the file's path: its percent escapes undone
// to bytes, as a dropped file's name is, UTF-8 or not. Addresses of other hosts,
// other schemes and a line whose path would hold a line break or NUL stay as
// they are.
std::string FileAddressesAsPaths(std::string_view text);

enum class TComboBoxStyle { csDropDown, csSimple, csDropDownList };

class TComboBox;

// A combo box's items, kept in the widget. Objects travel with their items.
class TComboBoxStrings : public TStrings {
public:
    explicit TComboBoxStrings(TComboBox& box) : box_(box) {}

    int Count() const override;
    std::string Get(int index) const override;
    void Put(int index, const std::string& text) override;
    TObject* GetObject(int index) const override;
    void PutObject(int index, TObject* object) override;
    void Insert(int index, const std::string& text) override;
    void Delete(int index) override;
    void Clear() override;

private:
    void CheckIndex(int index) const;
    TComboBox& box_;
};

class TComboBox : public TWinControl {
public:
    explicit TComboBox(TComponent* owner);
    ~TComboBox() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QComboBox* ComboBox() const;

    // csDropDown: the text can be typed; csDropDownList: only items can be
    // chosen. Switching keeps the item index; a typed text that is no item is
    // lost when the box becomes a drop-down list.
    TComboBoxStyle GetStyle() const { return style_; }
    void SetStyle(TComboBoxStyle value);
    TStrings* GetItems() const { return items_.get(); }
    // -1 when no item is chosen.
    int GetItemIndex() const;
    void SetItemIndex(int value);
    // The typed text, or the chosen item's text in a drop-down list.
    std::string GetText() const override;
    // A drop-down list chooses the item of that text (ASCII case folded) and
    // ignores a text that is no item.
    void SetText(const std::string& value) override;
    int GetDropDownCount() const;
    void SetDropDownCount(int value);

    // The user typed or picked an item. When OnSelect is assigned, picking an
    // item fires OnSelect instead of OnChange (OnClick fires first).
    TNotifyEvent OnChange;
    TNotifyEvent OnSelect;

private:
    friend class TComboBoxStrings;
    class TProgrammatic;
    void UserIndexChanged();
    void UserEdited();

    TComboBoxStyle style_ = TComboBoxStyle::csDropDown;
    std::unique_ptr<TComboBoxStrings> items_;
    std::unique_ptr<QObject> signals_;
    int programmatic_ = 0; // code is changing the widget: no events
};

class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);
    ~TCheckBox() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QCheckBox* CheckBox() const;
    std::string GetText() const override;
    void SetText(const std::string& value) override;
    bool GetChecked() const;
    // Fires OnClick when the state changes.
    void SetChecked(bool value);

private:
    std::unique_ptr<QObject> signals_;
};

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);
    ~TButton() override;

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QAbstractButton* Button() const;
    std::string GetText() const override;
    void SetText(const std::string& value) override;
    // Fires OnClick as a press would.
    void Click();

protected:
    TButton(TComponent* owner, QAbstractButton* button);

private:
    std::unique_ptr<QObject> signals_;
};

// A flat button that takes no focus, for a tool strip.
class TSpeedButton : public TButton {
public:
    explicit TSpeedButton(TComponent* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

class TGroupBox : public TWinControl {
public:
    explicit TGroupBox(TComponent* owner);

    static const TClassInfo& StaticClassInfo();
    const TClassInfo& ClassType() const override { return StaticClassInfo(); }

    QGroupBox* GroupBox() const;
    std::string GetText() const override;
    void SetText(const std::string& value) override;

protected:
    TGroupBox(TComponent* owner, QGroupBox* box);
};

// Passes a widget's key, focus, resize and click events to a control's On...
// events (OnKeyDown may consume a key by setting it to 0). For controls over
// stock Qt widgets; `target` is the widget that receives them (a memo's viewport
// for clicks). The forwarding ends when `scope` goes, which the control frees
// before its widget, so events sent while the widget dies reach no half-freed control.
void ForwardControlEvents(TWinControl* control, QWidget* target, bool clicks, QObject* scope);

} // namespace platform
