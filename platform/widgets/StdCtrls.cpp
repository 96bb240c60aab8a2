/*
 * Implements the standard controls over stock Qt widgets. Each constructor creates its widget,
 * registers it, installs a TEventForwarder whose Qt parent is the control's signals_ object, and
 * connects widget signals to the control's events with signals_ as the context, so deleting
 * signals_ ends both the forwarding and the connections. Most getters and setters test the widget
 * pointer first and give an empty or default value when it is null. The combo box counts
 * code-driven changes in programmatic_ through TProgrammatic guards, and its UserIndexChanged and
 * UserEdited handlers drop widget signals raised while that count is nonzero. The memo's TMemoEdit
 * can pass pasted text through FileAddressesAsPaths.
 */
#include "platform/widgets/StdCtrls.h"

#include "platform/core/SysUtils.h"
#include "platform/gui/QtText.h"
#include "platform/widgets/AppEvnts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QToolButton>

#include <cctype>
#include <optional>

namespace platform {

namespace {

QString ToQ(const std::string& s) {
    return QStringFromBytes(s); // a file name that is not UTF-8 keeps its bytes
}

// Key, focus and click events of a stock widget, handed to its control.
class TEventForwarder : public QObject {
public:
    TEventForwarder(TWinControl* control, bool clicks, QObject* parent)
        : QObject(parent), control_(control), clicks_(clicks) {}

    // Returning true swallows the event before the widget sees it; every branch returns false
    // except a key consumed by a handler.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* e = static_cast<QKeyEvent*>(event);
            int key = VirtualKeyFromQt(e->key());
            if (key && control_->OnKeyDown) {
                control_->OnKeyDown(control_, key, ShiftStateFromQt(e->modifiers()));
                // OnKeyDown gets the key by reference; a handler that sets it to 0 consumes the
                // press, so the widget does not get it and OnKeyPress does not fire.
                if (!key)
                    return true;
            }
            QString text = e->text();
            // Only a single ASCII character reaches OnKeyPress: an arrow key (empty text) or "é"
            // (code 0xE9) skips it.
            if (text.size() == 1 && text[0].unicode() < 0x80 && control_->OnKeyPress) {
                char c = static_cast<char>(text[0].unicode());
                control_->OnKeyPress(control_, c);
                // A handler that sets the character to 0 consumes the press.
                if (!c)
                    return true;
            }
            return false;
        }
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(event);
            int key = VirtualKeyFromQt(e->key());
            if (key && control_->OnKeyUp)
                control_->OnKeyUp(control_, key, ShiftStateFromQt(e->modifiers()));
            return false;
        }
        // Resize, focus and click notifications let the event go on, so the widget still lays
        // itself out and shows focus.
        case QEvent::Resize:
            if (control_->OnResize)
                control_->OnResize(control_);
            return false;
        case QEvent::FocusIn:
            if (control_->OnEnter)
                control_->OnEnter(control_);
            return false;
        case QEvent::FocusOut:
            if (control_->OnExit)
                control_->OnExit(control_);
            return false;
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            auto* w = qobject_cast<QWidget*>(watched);
            // A click needs a left-button release inside the widget's own rectangle: pressing on a
            // button and releasing after dragging off it fires no OnClick.
            if (clicks_ && w && e->button() == Qt::LeftButton &&
                w->rect().contains(e->position().toPoint()) && control_->OnClick)
                control_->OnClick(control_);
            return false;
        }
        default:
            return false;
        }
    }

private:
    TWinControl* control_;
    bool clicks_;
};

} // namespace

void ForwardControlEvents(TWinControl* control, QWidget* target, bool clicks, QObject* scope) {
    // The forwarder is owned by scope through Qt parenting, not by target; deleting scope deletes
    // the filter, which also removes it from target.
    target->installEventFilter(new TEventForwarder(control, clicks, scope));
}

// TLabel

const TClassInfo& TLabel::StaticClassInfo() {
    using P = Published<TLabel>;
    // Built once, on the first call; the label publishes Caption and WordWrap on top of TControl's
    // properties.
    static const TClassInfo info{"TLabel",
                                 &TControl::StaticClassInfo(),
                                 {
                                     P::String("Caption", &TLabel::GetCaption, &TLabel::SetCaption),
                                     P::Boolean("WordWrap", &TLabel::GetWordWrap, &TLabel::SetWordWrap),
                                 }};
    return info;
}

TLabel::TLabel(TComponent* owner) : TControl(owner, new QLabel) {
    // Plain text format makes a caption such as "<b>x</b>" show its tags literally instead of
    // being read as rich text.
    Label()->setTextFormat(Qt::PlainText);
    RegisterControlWidget(this, Widget());
}

QLabel* TLabel::Label() const {
    return static_cast<QLabel*>(Widget());
}

std::string TLabel::GetText() const {
    return Label() ? BytesFromQString(Label()->text()) : std::string();
}

void TLabel::SetText(const std::string& value) {
    if (Label())
        Label()->setText(ToQ(value));
}

bool TLabel::GetWordWrap() const {
    return Label() && Label()->wordWrap();
}

void TLabel::SetWordWrap(bool value) {
    if (Label())
        Label()->setWordWrap(value);
}

// TEdit

const TClassInfo& TEdit::StaticClassInfo() {
    using P = Published<TEdit>;
    static const TClassInfo info{"TEdit",
                                 &TWinControl::StaticClassInfo(),
                                 {
                                     P::String("Text", &TEdit::GetText, &TEdit::SetText),
                                     P::Boolean("ReadOnly", &TEdit::GetReadOnly, &TEdit::SetReadOnly),
                                 }};
    return info;
}

// signals_ is created in the initializer list so that it exists before the body uses it as the
// forwarder's parent and as the connection context.
TEdit::TEdit(TComponent* owner) : TWinControl(owner, new QLineEdit), signals_(std::make_unique<QObject>()) {
    RegisterControlWidget(this, Widget());
    ForwardControlEvents(this, Widget(), true, signals_.get());
    // textChanged is raised by setText as well as by typing, which is why OnChange also fires when
    // code sets Text.
    QObject::connect(LineEdit(), &QLineEdit::textChanged, signals_.get(), [this] {
        if (OnChange)
            OnChange(this);
    });
}

TEdit::~TEdit() = default;

QLineEdit* TEdit::LineEdit() const {
    return static_cast<QLineEdit*>(Widget());
}

std::string TEdit::GetText() const {
    return LineEdit() ? BytesFromQString(LineEdit()->text()) : std::string();
}

void TEdit::SetText(const std::string& value) {
    if (LineEdit())
        LineEdit()->setText(ToQ(value));
}

bool TEdit::GetReadOnly() const {
    return LineEdit() && LineEdit()->isReadOnly();
}

void TEdit::SetReadOnly(bool value) {
    if (LineEdit())
        LineEdit()->setReadOnly(value);
}

namespace {

// Throws rather than returning null because the Lines callbacks need a document to work on.
QPlainTextEdit* EditOf(const TMemo& memo) {
    QPlainTextEdit* edit = memo.TextEdit();
    if (!edit)
        throw EStringListError("The memo's window is gone");
    return edit;
}

// Valid indexes run from 0 to count - 1: with 3 items, index 3 throws "List index out of bounds
// (3)".
void CheckLineIndex(int index, int count) {
    if (index < 0 || index >= count)
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

} // namespace

// TMemo

namespace {

// The path a local file address names, or nothing for any other text.
std::optional<std::string> LocalFilePath(std::string_view line) {
    while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ')
        line.remove_prefix(1);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ')
        line.remove_suffix(1);
    constexpr std::string_view scheme = "file:";
    // A line that is only "file:" is rejected; SameText lets "FILE:/x" through as well.
    if (line.size() <= scheme.size() || !SameText(line.substr(0, scheme.size()), scheme))
        return std::nullopt;
    std::string_view rest = line.substr(scheme.size());
    if (rest.starts_with("//")) {
        const size_t slash = rest.find('/', 2);
        if (slash == std::string_view::npos)
            return std::nullopt;
        const std::string_view host = rest.substr(2, slash - 2);
        if (!host.empty() && !SameText(host, "localhost"))
            return std::nullopt; // a file of another machine
        rest = rest.substr(slash);
    }
    // A relative form such as "file:tmp/a" is no local file address.
    if (!rest.starts_with('/'))
        return std::nullopt;
    // "%" and two hex digits is that byte; any other "%" is itself.
    const auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // The two-position bound makes sure both digits exist: "/a%20b" gives "/a b", "/100%" and
        // "/%zz" stay as they are, and each pair becomes one byte from 0 to 255.
        if (rest[i] == '%' && i + 2 < rest.size() && hex(rest[i + 1]) && hex(rest[i + 2])) {
            path += static_cast<char>(std::stoi(std::string(rest.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    if (path.find_first_of(std::string_view("\0\n\r", 3)) != std::string::npos)
        return std::nullopt; // no name of a line of its own
    return path;
}

// What is pasted: a list of addresses, as files copied in a file manager come,
// else the text.
QString PastedText(const QMimeData& source) {
    // Without a URI list the paste is the source's plain text.
    if (!source.hasFormat(QStringLiteral("text/uri-list")))
        return source.text();
    QString text;
    for (const QByteArray& line : source.data(QStringLiteral("text/uri-list")).split('\n')) {
        const QByteArray address = line.trimmed();
        if (!address.isEmpty() && !address.startsWith('#')) // '#' starts a comment
            text +=
                QStringFromBytes(std::string_view(address.constData(), static_cast<size_t>(address.size()))) +
                QChar('\n');
    }
    return text;
}

// The memo's editor, turning pasted file addresses into paths when asked to.
class TMemoEdit : public QPlainTextEdit {
public:
    bool fileAddressesAsPaths = false;

protected:
    // With the option on, a source holding only a URI list is accepted, for pasting and for
    // dropping.
    bool canInsertFromMimeData(const QMimeData* source) const override {
        return (fileAddressesAsPaths && source->hasFormat(QStringLiteral("text/uri-list"))) ||
               QPlainTextEdit::canInsertFromMimeData(source);
    }
    // With the option off, pasting behaves exactly as in QPlainTextEdit.
    void insertFromMimeData(const QMimeData* source) override {
        if (!fileAddressesAsPaths) {
            QPlainTextEdit::insertFromMimeData(source);
            return;
        }
        QString text = PastedText(*source);
        // CR LF is replaced before lone CR; the other order would turn "a\r\nb" into "a\n\nb" with
        // an extra empty line.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
        // insertText replaces any selection; the text goes through bytes because
        // FileAddressesAsPaths works on byte strings.
        textCursor().insertText(QStringFromBytes(FileAddressesAsPaths(BytesFromQString(text))));
        ensureCursorVisible();
    }
};

} // namespace

std::string FileAddressesAsPaths(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (true) {
        // For the last line end is npos, and substr then takes the rest of the text.
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        const bool crlf = line.ends_with('\r');
        if (crlf)
            line.remove_suffix(1);
        if (const std::optional<std::string> path = LocalFilePath(line))
            out += *path;
        else
            out += line;
        if (end == std::string_view::npos)
            return out;
        out += crlf ? "\r\n" : "\n";
        text.remove_prefix(end + 1);
    }
}

const TClassInfo& TMemo::StaticClassInfo() {
    using P = Published<TMemo>;
    static const TClassInfo info{"TMemo",
                                 &TWinControl::StaticClassInfo(),
                                 {
                                     P::StringList("Lines", &TMemo::GetLines),
                                     P::Boolean("ReadOnly", &TMemo::GetReadOnly, &TMemo::SetReadOnly),
                                     P::Boolean("WordWrap", &TMemo::GetWordWrap, &TMemo::SetWordWrap),
                                 }};
    return info;
}

// Lines reads the document through EditOf, which throws once the widget is gone, and writes
// through SetText, so a whole-text assignment gets SetText's line-break handling and equality
// check.
TMemo::TMemo(TComponent* owner)
    : TWinControl(owner, new TMemoEdit),
      lines_(std::make_unique<TTextDocumentStrings>([this] { return EditOf(*this)->document(); },
                                                    [this](const std::string& text) { SetText(text); })),
      signals_(std::make_unique<QObject>()) {
    QPlainTextEdit* edit = TextEdit();
    // Wrapping starts off; SetWordWrap turns it on.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    RegisterControlWidget(this, edit);
    ForwardControlEvents(this, edit, false, signals_.get());
    // QPlainTextEdit receives mouse events on its viewport, so clicks are forwarded from there
    // while keys and focus come from the editor itself.
    ForwardControlEvents(this, edit->viewport(), true, signals_.get());
    // setPlainText raises textChanged too, so OnChange fires when code sets the text, but only
    // when SetText finds it different.
    QObject::connect(edit, &QPlainTextEdit::textChanged, signals_.get(), [this] {
        if (OnChange)
            OnChange(this);
    });
}

TMemo::~TMemo() = default;

QPlainTextEdit* TMemo::TextEdit() const {
    return static_cast<QPlainTextEdit*>(Widget());
}

std::string TMemo::GetText() const {
    if (!TextEdit())
        return {};
    QString text = TextEdit()->toPlainText();
    // The document separates paragraphs with LF; "a\nb" comes back as "a\r\nb".
    text.replace(QChar('\n'), QStringLiteral("\r\n"));
    return BytesFromQString(text);
}

void TMemo::SetText(const std::string& value) {
    QPlainTextEdit* edit = TextEdit();
    if (!edit)
        return;
    QString text = ToQ(value);
    // "a\r\nb\rc" becomes "a\nb\nc" before it is compared and stored.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QChar('\r'), QChar('\n'));
    // Skipping equal text keeps OnChange silent when the value does not change.
    if (text == edit->toPlainText())
        return;
    edit->setPlainText(text);
}

bool TMemo::GetReadOnly() const {
    return TextEdit() && TextEdit()->isReadOnly();
}

void TMemo::SetReadOnly(bool value) {
    if (TextEdit())
        TextEdit()->setReadOnly(value);
}

bool TMemo::GetWordWrap() const {
    // Any wrap mode other than NoWrap counts as wrapping.
    return TextEdit() && TextEdit()->lineWrapMode() != QPlainTextEdit::NoWrap;
}

void TMemo::SetWordWrap(bool value) {
    if (TextEdit())
        TextEdit()->setLineWrapMode(value ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
}

bool TMemo::GetFileAddressesAsPaths() const {
    // The constructor makes a TMemoEdit, so the cast fails only when the widget is gone and
    // TextEdit returns null.
    const auto* edit = dynamic_cast<const TMemoEdit*>(TextEdit());
    return edit && edit->fileAddressesAsPaths;
}

void TMemo::SetFileAddressesAsPaths(bool value) {
    if (auto* edit = dynamic_cast<TMemoEdit*>(TextEdit()))
        edit->fileAddressesAsPaths = value;
}

int TMemo::CaretLine() const {
    // blockNumber counts paragraphs, so with wrapping on a paragraph that wraps onto several rows
    // is still one line.
    return TextEdit() ? TextEdit()->textCursor().blockNumber() : 0;
}

// TComboBox

// Code changes the widget: the widget's signals are not the user's.
class TComboBox::TProgrammatic {
public:
    // A counter rather than a flag lets guards nest; copying is deleted so each increment is
    // matched by exactly one decrement.
    explicit TProgrammatic(TComboBox& box) : box_(box) { ++box_.programmatic_; }
    ~TProgrammatic() { --box_.programmatic_; }
    TProgrammatic(const TProgrammatic&) = delete;
    TProgrammatic& operator=(const TProgrammatic&) = delete;

private:
    TComboBox& box_;
};

namespace {

QComboBox* WidgetOf(const TComboBox& box) {
    QComboBox* w = box.ComboBox();
    if (!w)
        throw EStringListError("The combo box's window is gone");
    return w;
}

} // namespace

void TComboBoxStrings::CheckIndex(int index) const {
    CheckLineIndex(index, Count());
}

int TComboBoxStrings::Count() const {
    return WidgetOf(box_)->count();
}

std::string TComboBoxStrings::Get(int index) const {
    CheckIndex(index);
    return BytesFromQString(WidgetOf(box_)->itemText(index));
}

void TComboBoxStrings::Put(int index, const std::string& text) {
    CheckIndex(index);
    TComboBox::TProgrammatic guard(box_);
    WidgetOf(box_)->setItemText(index, ToQ(text));
}

TObject* TComboBoxStrings::GetObject(int index) const {
    CheckIndex(index);
    // The item data holds a raw pointer; nothing here frees the object when its item is deleted or
    // the list cleared.
    return static_cast<TObject*>(WidgetOf(box_)->itemData(index).value<void*>());
}

void TComboBoxStrings::PutObject(int index, TObject* object) {
    CheckIndex(index);
    WidgetOf(box_)->setItemData(index, QVariant::fromValue(static_cast<void*>(object)));
}

void TComboBoxStrings::Insert(int index, const std::string& text) {
    // Unlike the other index checks, Count itself is allowed, and appends.
    if (index < 0 || index > Count())
        throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
    QComboBox* w = WidgetOf(box_);
    TComboBox::TProgrammatic guard(box_);
    int current = w->currentIndex();
    // Example: an empty editable box showing typed "abc"; insertItem makes item 0 current and
    // shows its text, so the index is set back to -1 and "abc" restored.
    QString editText = w->isEditable() ? w->currentText() : QString();
    w->insertItem(index, ToQ(text));
    // Qt chooses the first item of an empty list; the class library chooses none.
    if (current < 0 && w->currentIndex() >= 0) {
        w->setCurrentIndex(-1);
        if (w->isEditable())
            w->setEditText(editText);
    }
}

void TComboBoxStrings::Delete(int index) {
    CheckIndex(index);
    QComboBox* w = WidgetOf(box_);
    TComboBox::TProgrammatic guard(box_);
    // Without the reset Qt would choose a neighbouring item after removing the current one.
    bool wasCurrent = w->currentIndex() == index;
    w->removeItem(index);
    // Deleting the chosen item leaves none chosen.
    if (wasCurrent)
        w->setCurrentIndex(-1);
}

void TComboBoxStrings::Clear() {
    TComboBox::TProgrammatic guard(box_);
    WidgetOf(box_)->clear();
}

const TClassInfo& TComboBox::StaticClassInfo() {
    using P = Published<TComboBox>;
    static const TClassInfo info{
        "TComboBox",
        &TWinControl::StaticClassInfo(),
        {
            P::Enumeration<TComboBoxStyle>("Style", {"csDropDown", "csSimple", "csDropDownList"},
                                           &TComboBox::GetStyle, &TComboBox::SetStyle),
            P::StringList("Items", &TComboBox::GetItems),
            P::Integer("ItemIndex", &TComboBox::GetItemIndex, &TComboBox::SetItemIndex),
            P::String("Text", &TComboBox::GetText, &TComboBox::SetText),
            P::Integer("DropDownCount", &TComboBox::GetDropDownCount, &TComboBox::SetDropDownCount),
        }};
    return info;
}

TComboBox::TComboBox(TComponent* owner)
    : TWinControl(owner, new QComboBox), items_(std::make_unique<TComboBoxStrings>(*this)),
      signals_(std::make_unique<QObject>()) {
    QComboBox* w = ComboBox();
    RegisterControlWidget(this, w);
    ForwardControlEvents(this, w, false, signals_.get());
    // Eight rows is the default DropDownCount.
    w->setMaxVisibleItems(8);
    // The QComboBox starts non-editable, so this call takes the editable path and sets up the line
    // edit.
    SetStyle(TComboBoxStyle::csDropDown);
    // Connected after the setup so that only later index changes reach UserIndexChanged.
    QObject::connect(w, &QComboBox::currentIndexChanged, signals_.get(), [this] { UserIndexChanged(); });
}

TComboBox::~TComboBox() = default;

QComboBox* TComboBox::ComboBox() const {
    return static_cast<QComboBox*>(Widget());
}

void TComboBox::SetStyle(TComboBoxStyle value) {
    QComboBox* w = ComboBox();
    if (!w)
        return;
    // The guard covers setEditable and setCurrentIndex, which may move the index and raise
    // currentIndexChanged.
    TProgrammatic guard(*this);
    style_ = value;
    bool editable = value != TComboBoxStyle::csDropDownList;
    // csDropDown and csSimple are both editable, so switching between them only records style_.
    if (editable == w->isEditable())
        return;
    int index = w->currentIndex();
    w->setEditable(editable);
    if (editable) {
        // A typed text stays a text: Enter adds no item, and neither leaving the
        // edit nor completion chooses the item of that name (which would look
        // like the user picking it).
        w->setInsertPolicy(QComboBox::NoInsert);
        w->setCompleter(nullptr);
        // Done on each switch to editable, on the line edit the box has at that time.
        QObject::disconnect(w->lineEdit(), &QLineEdit::editingFinished, w, nullptr);
        // textEdited is raised only by typing, not by setEditText, so code setting Text does not
        // reach UserEdited.
        QObject::connect(w->lineEdit(), &QLineEdit::textEdited, signals_.get(), [this] { UserEdited(); });
    }
    // Puts back the index that setEditable may have changed: item 2 stays item 2.
    w->setCurrentIndex(index);
}

int TComboBox::GetItemIndex() const {
    return ComboBox() ? ComboBox()->currentIndex() : -1;
}

void TComboBox::SetItemIndex(int value) {
    QComboBox* w = ComboBox();
    if (!w)
        return;
    // An index out of range chooses nothing instead of throwing: with 3 items, 5 becomes -1.
    if (value < -1 || value >= w->count())
        value = -1;
    TProgrammatic guard(*this);
    w->setCurrentIndex(value);
    // An editable box with no item chosen also shows no text.
    if (value < 0 && w->isEditable())
        w->setEditText(QString());
}

std::string TComboBox::GetText() const {
    return ComboBox() ? BytesFromQString(ComboBox()->currentText()) : std::string();
}

void TComboBox::SetText(const std::string& value) {
    QComboBox* w = ComboBox();
    if (!w)
        return;
    TProgrammatic guard(*this);
    if (w->isEditable()) {
        w->setEditText(ToQ(value));
        return;
    }
    // A text that names no item leaves the current choice unchanged.
    int index = items_->IndexOf(value);
    if (index >= 0)
        w->setCurrentIndex(index);
}

int TComboBox::GetDropDownCount() const {
    return ComboBox() ? ComboBox()->maxVisibleItems() : 0;
}

void TComboBox::SetDropDownCount(int value) {
    // A count of zero or less is ignored.
    if (ComboBox() && value > 0)
        ComboBox()->setMaxVisibleItems(value);
}

void TComboBox::UserIndexChanged() {
    // Besides code changes, a move to no item (-1) fires nothing; OnClick comes before OnSelect or
    // OnChange.
    if (programmatic_ || GetItemIndex() < 0)
        return;
    if (OnClick)
        OnClick(this);
    if (OnSelect)
        OnSelect(this);
    else if (OnChange)
        OnChange(this);
}

void TComboBox::UserEdited() {
    if (!programmatic_ && OnChange)
        OnChange(this);
}

// TCheckBox

const TClassInfo& TCheckBox::StaticClassInfo() {
    using P = Published<TCheckBox>;
    static const TClassInfo info{"TCheckBox",
                                 &TWinControl::StaticClassInfo(),
                                 {
                                     P::String("Caption", &TControl::GetText, &TControl::SetText),
                                     P::Boolean("Checked", &TCheckBox::GetChecked, &TCheckBox::SetChecked),
                                 }};
    return info;
}

TCheckBox::TCheckBox(TComponent* owner)
    : TWinControl(owner, new QCheckBox), signals_(std::make_unique<QObject>()) {
    RegisterControlWidget(this, Widget());
    ForwardControlEvents(this, Widget(), false, signals_.get());
    // toggled is raised only when the state changes, by the user or by setChecked, so setting
    // Checked to its current value fires nothing.
    QObject::connect(CheckBox(), &QCheckBox::toggled, signals_.get(), [this] {
        if (OnClick)
            OnClick(this);
    });
}

TCheckBox::~TCheckBox() = default;

QCheckBox* TCheckBox::CheckBox() const {
    return static_cast<QCheckBox*>(Widget());
}

std::string TCheckBox::GetText() const {
    return CheckBox() ? BytesFromQString(CheckBox()->text()) : std::string();
}

void TCheckBox::SetText(const std::string& value) {
    if (CheckBox())
        CheckBox()->setText(ToQ(value));
}

bool TCheckBox::GetChecked() const {
    return CheckBox() && CheckBox()->isChecked();
}

void TCheckBox::SetChecked(bool value) {
    if (CheckBox())
        CheckBox()->setChecked(value);
}

// TButton

const TClassInfo& TButton::StaticClassInfo() {
    using P = Published<TButton>;
    static const TClassInfo info{"TButton",
                                 &TWinControl::StaticClassInfo(),
                                 {
                                     P::String("Caption", &TControl::GetText, &TControl::SetText),
                                 }};
    return info;
}

// Delegates so that a subclass such as TSpeedButton can supply its own button widget.
TButton::TButton(TComponent* owner) : TButton(owner, new QPushButton) {}

TButton::TButton(TComponent* owner, QAbstractButton* button)
    : TWinControl(owner, button), signals_(std::make_unique<QObject>()) {
    RegisterControlWidget(this, button);
    ForwardControlEvents(this, button, false, signals_.get());
    // clicked leads into Click, the same path a call from code takes.
    QObject::connect(button, &QAbstractButton::clicked, signals_.get(), [this] { Click(); });
}

TButton::~TButton() = default;

QAbstractButton* TButton::Button() const {
    return static_cast<QAbstractButton*>(Widget());
}

std::string TButton::GetText() const {
    return Button() ? BytesFromQString(Button()->text()) : std::string();
}

void TButton::SetText(const std::string& value) {
    if (Button())
        Button()->setText(ToQ(value));
}

void TButton::Click() {
    if (OnClick)
        OnClick(this);
}

// TSpeedButton

const TClassInfo& TSpeedButton::StaticClassInfo() {
    // Publishes no properties of its own; it inherits TButton's.
    static const TClassInfo info{"TSpeedButton", &TButton::StaticClassInfo(), {}};
    return info;
}

namespace {

QToolButton* NewSpeedButton() {
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    // NoFocus leaves keyboard focus where it was when the button is clicked.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

TSpeedButton::TSpeedButton(TComponent* owner) : TButton(owner, NewSpeedButton()) {}

// TGroupBox

const TClassInfo& TGroupBox::StaticClassInfo() {
    using P = Published<TGroupBox>;
    static const TClassInfo info{"TGroupBox",
                                 &TWinControl::StaticClassInfo(),
                                 {
                                     P::String("Caption", &TControl::GetText, &TControl::SetText),
                                 }};
    return info;
}

TGroupBox::TGroupBox(TComponent* owner) : TGroupBox(owner, new QGroupBox) {}

// A group box installs no event forwarder and connects no signals, so none of its events fire from
// the widget.
TGroupBox::TGroupBox(TComponent* owner, QGroupBox* box) : TWinControl(owner, box) {
    RegisterControlWidget(this, box);
}

QGroupBox* TGroupBox::GroupBox() const {
    return static_cast<QGroupBox*>(Widget());
}

std::string TGroupBox::GetText() const {
    return GroupBox() ? BytesFromQString(GroupBox()->title()) : std::string();
}

void TGroupBox::SetText(const std::string& value) {
    if (GroupBox())
        GroupBox()->setTitle(ToQ(value));
}

} // namespace platform
