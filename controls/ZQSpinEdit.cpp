/*
 * Implements a numeric spin edit on top of a line edit whose text is the only store of the value:
 * GetValue parses the text each time, and SetValue clamps and writes formatted text back.
 * TZQSpinEditWidget passes keys, focus and mouse events to its owner TZQSpinEdit, and it blocks
 * cut, paste and text drops when PasteAllowed is false. A child panel holds auto-repeating up and
 * down buttons and a drag button. Through DragButtonFilter, pressing that button shows a floating
 * slider (TZQPopupForm) and dragging it sets the value. TAGauge paints a coloured bar for the
 * value along the bottom. Each text change repaints the gauge and fires OnChange.
 */
#include "controls/ZQSpinEdit.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolButton>
#include <algorithm>
#include <cmath>

namespace controls {

using namespace platform;

namespace {

// Pixel widths of the up/down buttons and the drag button inside the panel that LayoutParts
// places.
constexpr int UpDownWidth = 13;
constexpr int DragButtonWidth = 13;
// The edit's frame, which the buttons and the gauge sit inside.
constexpr int EditBorder = 2;
// Margin between the popup window's edge and the slider inside it; used both for sizing and for
// lining the thumb up with the mouse.
constexpr int PopupBorder = 4;

// Besides the platform's standard sequences, catches Shift+Insert, Shift+Delete, Ctrl+V and Ctrl+X
// with no other of Shift, Ctrl or Alt held.
bool IsCutOrPaste(const QKeyEvent* e) {
    if (e->matches(QKeySequence::Paste) || e->matches(QKeySequence::Cut))
        return true;
    const auto mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::ShiftModifier && (e->key() == Qt::Key_Insert || e->key() == Qt::Key_Delete))
        return true;
    return mods == Qt::ControlModifier && (e->key() == Qt::Key_V || e->key() == Qt::Key_X);
}

// Hands the drag button's mouse to the spin edit.
class DragButtonFilter : public QObject {
public:
    DragButtonFilter(TZQSpinEdit* spinEdit, QObject* parent) : QObject(parent), spinEdit_(spinEdit) {}
    // Called from the spin edit's destructor; after it, every event passes on as if no filter were
    // installed.
    void Detach() { spinEdit_ = nullptr; }

protected:
    // Returning true keeps the button itself from seeing the mouse, so it never clicks; its
    // pressed look is set by OnFormShow and cleared by SpeedButtonMouseUp.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!spinEdit_)
            return QObject::eventFilter(watched, event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* e = static_cast<QMouseEvent*>(event);
            spinEdit_->SpeedButtonMouseDown(e->button(), e->position().toPoint());
            return true;
        }
        case QEvent::MouseMove:
            spinEdit_->SpeedButtonMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
            return true;
        case QEvent::MouseButtonRelease:
            spinEdit_->SpeedButtonMouseUp(static_cast<QMouseEvent*>(event)->button());
            return true;
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    TZQSpinEdit* spinEdit_;
};

} // namespace

// Horizontal: a 9x8 image whose rows 0..4 are 9, 7, 5, 3 and 1 pixels wide, pointing down, with
// rows 5 and 6 empty and a bar in row 7. Vertical: a 9x9 image with the same triangle on its side,
// tip at the left, and a two-column bar at columns 7 and 8.
QPixmap DropGlyph(TTrackBarOrientation orientation) {
    const bool down = orientation == TTrackBarOrientation::trHorizontal;
    QImage image(9, down ? 8 : 9, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const QRgb ink = qRgb(0, 0, 0);
    // A triangle of five rows (or columns) narrowing to its tip, a gap, then a bar.
    for (int step = 0; step < 5; ++step)
        for (int across = step; across < 9 - step; ++across) {
            if (down)
                image.setPixel(across, step, ink);
            else
                image.setPixel(4 - step, across, ink);
        }
    for (int across = 0; across < 9; ++across) {
        if (down)
            image.setPixel(across, 7, ink);
        else {
            image.setPixel(7, across, ink);
            image.setPixel(8, across, ink);
        }
    }
    return QPixmap::fromImage(image);
}

// TZQSpinEditWidget

TZQSpinEditWidget::TZQSpinEditWidget(TZQSpinEdit* owner) : owner_(owner) {}

bool TZQSpinEditWidget::PasteAllowed() const {
    // Once the owner has detached, nothing may be pasted.
    return owner_ && owner_->PasteAllowed();
}

QMenu* TZQSpinEditWidget::CreateContextMenu() {
    // The caller owns the returned menu.
    QMenu* menu = createStandardContextMenu();
    // The standard menu names its entries only by their (translated) captions.
    for (QAction* action : menu->actions()) {
        if (action->text().startsWith(QLineEdit::tr("Cu&t")))
            action->setObjectName("edit-cut");
        else if (action->text().startsWith(QLineEdit::tr("&Paste")))
            action->setObjectName("edit-paste");
        else
            continue;
        // Only the cut and paste entries are tagged and possibly disabled; copy, select all and
        // the others stay as the standard menu made them.
        if (!PasteAllowed())
            action->setEnabled(false);
    }
    return menu;
}

// Keys go through three stages: cut and paste are dropped when not allowed; the virtual key goes
// to KeyDown, which may zero it; and a single ASCII character goes to OnKeyPress, whose handler
// may zero it. A zeroed key never reaches the line edit.
void TZQSpinEditWidget::keyPressEvent(QKeyEvent* e) {
    if (!owner_)
        return QLineEdit::keyPressEvent(e);
    if (IsCutOrPaste(e) && !PasteAllowed()) {
        e->accept();
        return;
    }
    if (int key = VirtualKeyFromQt(e->key())) {
        owner_->KeyDown(key, ShiftStateFromQt(e->modifiers()));
        // The owner's handlers can end in the owner's destruction, which detaches this widget, so
        // owner_ is checked again before going on.
        if (!owner_)
            return;
        if (!key) {
            e->accept();
            return;
        }
    }
    const QString text = e->text();
    // Only plain ASCII characters are offered to OnKeyPress; other text reaches the line edit
    // untouched.
    if (owner_->OnKeyPress && text.size() == 1 && text[0].unicode() < 0x80) {
        char c = static_cast<char>(text[0].unicode());
        owner_->OnKeyPress(owner_, c);
        if (!c) {
            e->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(e);
}

// Unlike key presses, a release always reaches the line edit.
void TZQSpinEditWidget::keyReleaseEvent(QKeyEvent* e) {
    if (owner_ && owner_->OnKeyUp)
        if (int key = VirtualKeyFromQt(e->key()))
            owner_->OnKeyUp(owner_, key, ShiftStateFromQt(e->modifiers()));
    QLineEdit::keyReleaseEvent(e);
}

// Focus that only moves to a menu or another window and back is no enter or exit.
static bool IsRealFocusChange(const QFocusEvent* e) {
    return e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason;
}

// The focus reason tells CMEnter whether the focus came from a click, in which case it does not
// select the text.
void TZQSpinEditWidget::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (owner_ && IsRealFocusChange(e))
        owner_->CMEnter(e->reason() == Qt::MouseFocusReason);
}

void TZQSpinEditWidget::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (owner_ && IsRealFocusChange(e))
        owner_->CMExit();
}

void TZQSpinEditWidget::mousePressEvent(QMouseEvent* e) {
    // Kept while the left button is held on the text, so SelectAllUnlessClicking does not replace
    // a selection being made by mouse.
    if (owner_ && e->button() == Qt::LeftButton)
        owner_->leftButtonOnEdit_ = true;
    // The middle button pastes the selection on X11.
    if (e->button() == Qt::MiddleButton && !PasteAllowed()) {
        e->accept();
        return;
    }
    QLineEdit::mousePressEvent(e);
}

void TZQSpinEditWidget::mouseReleaseEvent(QMouseEvent* e) {
    if (owner_ && e->button() == Qt::LeftButton)
        owner_->leftButtonOnEdit_ = false;
    // The release is swallowed too, so no middle-button paste happens on either half of the click.
    if (e->button() == Qt::MiddleButton && !PasteAllowed()) {
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void TZQSpinEditWidget::contextMenuEvent(QContextMenuEvent* e) {
    // The menu is shown without blocking and deletes itself when closed.
    QMenu* menu = CreateContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(e->globalPos());
}

// Refusing the drag at enter and move keeps the drop cursor off, and dropEvent refuses as well in
// case the state changed on the way.
void TZQSpinEditWidget::dragEnterEvent(QDragEnterEvent* e) {
    if (!PasteAllowed())
        return e->ignore();
    QLineEdit::dragEnterEvent(e);
}

void TZQSpinEditWidget::dragMoveEvent(QDragMoveEvent* e) {
    if (!PasteAllowed())
        return e->ignore();
    QLineEdit::dragMoveEvent(e);
}

void TZQSpinEditWidget::dropEvent(QDropEvent* e) {
    if (!PasteAllowed())
        return e->ignore();
    QLineEdit::dropEvent(e);
}

void TZQSpinEditWidget::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    // The buttons and the gauge are children of this widget, so each resize places them again.
    if (owner_)
        owner_->LayoutParts();
}

// TZQTrackBar

TZQTrackBar::TZQTrackBar() : QSlider(Qt::Horizontal) {
    // The slider works in SliderMax steps, with a tick every 50, so 20 intervals, whatever the
    // spin edit's bounds.
    setRange(0, SliderMax);
    setTickInterval(50);
    setTickPosition(QSlider::TicksAbove); // the same as TicksLeft for a vertical slider
    // The edit keeps the keyboard while the slider is used.
    setFocusPolicy(Qt::NoFocus);
}

QRect TZQTrackBar::ThumbRect() const {
    // Both rectangles come from the style in the slider's own coordinates; callers map them to the
    // screen themselves.
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
}

QRect TZQTrackBar::ChannelRect() const {
    QStyleOptionSlider option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
}

// TZQPopupForm

TZQPopupForm::TZQPopupForm(TComponent* owner)
    : TWinControl(owner, new QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                                  Qt::WindowDoesNotAcceptFocus)) {
    widget_->setAttribute(Qt::WA_ShowWithoutActivating);
    widget_->setAutoFillBackground(true);
    trackBar_ = new TZQTrackBar;
    trackBar_->setParent(widget_);
    SetVisible(false);
}

void TZQPopupForm::SetWindowSize(int width, int height) {
    widget_->resize(width, height);
    // The slider fills the window minus PopupBorder on each side; max(0) keeps a tiny window from
    // giving negative sizes.
    trackBar_->setGeometry(PopupBorder, PopupBorder, std::max(0, width - 2 * PopupBorder),
                           std::max(0, height - 2 * PopupBorder));
}

// TZQSpinEdit::TAGauge

TZQSpinEdit::TAGauge::TAGauge(TZQSpinEdit* spinEdit) : TCustomControl(spinEdit), spinEdit_(spinEdit) {
    widget_->setFocusPolicy(Qt::NoFocus);
    // Paint fills every pixel from its own image, so Qt need not clear the background first.
    widget_->setAttribute(Qt::WA_OpaquePaintEvent); // the picture covers every pixel
    widget_->setCursor(Qt::ArrowCursor);
    SetParent(spinEdit);
}

void TZQSpinEdit::TAGauge::Paint(QPainter& painter) {
    const int width = widget_->width();
    const int height = widget_->height();
    if (width <= 0 || height <= 0)
        return;
    // PeekValue is used here because GetValue may rewrite the text. That would fire textChanged,
    // and through Change the gauge would be repainted during its own paint.
    const TGaugePicture picture =
        PaintGauge(spinEdit_->PeekValue(),
                   GaugeRangeOf(spinEdit_->gaugeMinValue_, spinEdit_->gaugeMaxValue_, spinEdit_->minValue_,
                                spinEdit_->maxValue_),
                   GaugeAroundCenter, width, GaugeBeginColor, GaugeEndColor);
    // Composed off screen and copied in one go, so the bar never flickers.
    QImage image(width, height, QImage::Format_RGB32);
    const QWidget* edit = spinEdit_->Widget();
    image.fill(edit ? edit->palette().color(QPalette::Base) : QColor(Qt::white));
    QPainter p(&image);
    if (picture.Filled)
        p.fillRect(QRect(picture.BarLeft, 0, picture.BarRight - picture.BarLeft, height),
                   ToQColor(picture.BarColor));
    if (picture.HasCentre) {
        p.setPen(QPen(Qt::black, 0)); // the window frame colour
        p.drawLine(picture.CentreX, 0, picture.CentreX, height - 1);
    }
    // The one-pixel frame in the button face colour is why GaugeValueAt leaves two columns out of
    // the pickable width.
    p.setPen(QPen(ToQColor(clBtnFace), 0));
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width - 1, height - 1);
    p.end();
    painter.drawImage(0, 0, image);
}

void TZQSpinEdit::TAGauge::PickAt(int x) {
    const TGaugeRange range = GaugeRangeOf(spinEdit_->gaugeMinValue_, spinEdit_->gaugeMaxValue_,
                                           spinEdit_->minValue_, spinEdit_->maxValue_);
    // A gauge with no range or no width ignores the mouse; SetValue then clamps the picked value
    // to the spin edit's bounds.
    if (auto value = GaugeValueAt(x, GetWidth(), range, IncrementGauge))
        spinEdit_->SetValue(*value);
}

void TZQSpinEdit::TAGauge::MouseDown(TMouseButton button, TShiftState, int x, int) {
    if (button != TMouseButton::mbLeft)
        return;
    captured_ = true; // the widget keeps the mouse while the button is held
    PickAt(x);
    spinEdit_->SetFocus();
    // Deselecting keeps the changing value from showing as selected while the mouse drags; MouseUp
    // selects it again if AutoSelect allows.
    if (auto* edit = spinEdit_->Edit())
        edit->deselect();
}

void TZQSpinEdit::TAGauge::MouseMove(TShiftState, int x, int) {
    // Moves without a press on the gauge change nothing.
    if (captured_)
        PickAt(x);
}

void TZQSpinEdit::TAGauge::MouseUp(TMouseButton button, TShiftState, int x, int) {
    if (button != TMouseButton::mbLeft || !captured_)
        return;
    PickAt(x);
    captured_ = false;
    spinEdit_->SelectAllUnlessClicking();
}

// TZQSpinEdit

const TClassInfo& TZQSpinEdit::StaticClassInfo() {
    using P = Published<TZQSpinEdit>;
    using S = TZQSpinEdit;
    // Publishes the properties by name for the component streaming; each one goes through its
    // getter and setter, so the checks in the setters apply.
    static const TClassInfo info{
        "TZQSpinEdit",
        &TWinControl::StaticClassInfo(),
        {
            P::Float("Increment", &S::GetIncrement, &S::SetIncrement),
            P::Float("IncrementGauge", &S::GetIncrementGauge, &S::SetIncrementGauge),
            P::Float("MaxValue", &S::GetMaxValue, &S::SetMaxValue),
            P::Float("MinValue", &S::GetMinValue, &S::SetMinValue),
            P::Float("GaugeMaxValue", &S::GetGaugeMaxValue, &S::SetGaugeMaxValue),
            P::Float("GaugeMinValue", &S::GetGaugeMinValue, &S::SetGaugeMinValue),
            P::Float("GaugeAroundCenter", &S::GetGaugeAroundCenter, &S::SetGaugeAroundCenter),
            P::String("TextValue", &S::GetTextValue, &S::SetTextValue),
            P::Float("Value", &S::GetValue, &S::SetValue),
            P::Integer("GaugeBeginColor", &S::GetGaugeBeginColor, &S::SetGaugeBeginColor),
            P::Integer("GaugeEndColor", &S::GetGaugeEndColor, &S::SetGaugeEndColor),
            P::Integer("TrackBarWidth", &S::GetTrackBarWidth, &S::SetTrackBarWidth),
            P::Integer("Precision", &S::GetPrecision, &S::SetPrecision),
            P::Integer("GaugeHeight", &S::GetGaugeHeight, &S::SetGaugeHeight),
            P::Enumeration<TTrackBarOrientation>("TrackBarOrientation", {"trHorizontal", "trVertical"},
                                                 &S::GetTrackBarOrientation, &S::SetTrackBarOrientation),
            P::Boolean("TrackBarEnabled", &S::GetTrackBarEnabled, &S::SetTrackBarEnabled),
            P::Boolean("EditorEnabled", &S::GetEditorEnabled, &S::SetEditorEnabled),
            P::Boolean("AutoSelect", &S::GetAutoSelect, &S::SetAutoSelect),
            P::Boolean("ReadOnly", &S::GetReadOnly, &S::SetReadOnly),
        }};
    return info;
}

// The order matters: the edit exists before its children, and the popup and drag button exist
// before SetButtonHandle uses them. Sizing comes after the text connection. SetValue(0) finds the
// text empty, so GetValue writes "0" itself and SetValue returns early; that change still reaches
// Change.
TZQSpinEdit::TZQSpinEdit(TComponent* owner) : TWinControl(owner, nullptr) {
    auto* edit = new TZQSpinEditWidget(this);
    widget_ = edit;
    edit->setCursor(Qt::ArrowCursor);

    buttonPanel_ = new QWidget(edit);
    buttonPanel_->setAutoFillBackground(true);
    buttonPanel_->setCursor(Qt::ArrowCursor);
    QPalette face = buttonPanel_->palette();
    face.setColor(QPalette::Window, ToQColor(clBtnFace));
    buttonPanel_->setPalette(face);

    auto makeButton = [this](Qt::ArrowType arrow) {
        auto* button = new QToolButton(buttonPanel_);
        button->setFocusPolicy(Qt::NoFocus);
        if (arrow != Qt::NoArrow) {
            button->setArrowType(arrow);
            button->setAutoRepeat(true);
        }
        return button;
    };
    upButton_ = makeButton(Qt::UpArrow);
    downButton_ = makeButton(Qt::DownArrow);
    dragButton_ = makeButton(Qt::NoArrow);
    // The edit is the context object, so these connections go away with it; auto-repeat fires
    // clicked again and again while a button is held.
    QObject::connect(upButton_, &QToolButton::clicked, edit, [this] { UpDownClick(TUDBtnType::btNext); });
    QObject::connect(downButton_, &QToolButton::clicked, edit, [this] { UpDownClick(TUDBtnType::btPrev); });
    dragFilter_ = new DragButtonFilter(this, dragButton_);
    dragButton_->installEventFilter(dragFilter_);

    gauge_ = new TAGauge(this);
    popup_ = new TZQPopupForm(this);
    // The slider's own thickness inside the popup's border.
    popupThickness_ = popup_->TrackBar()->sizeHint().height() + 2 * PopupBorder;
    SetButtonHandle();

    // Fires for typing and for every setText, including those in GetValue and WriteValue.
    textConnection_ = QObject::connect(edit, &QLineEdit::textChanged, [this] { Change(); });
    edit->setMinimumHeight(GetMinHeight());
    SetBounds(0, 0, 121, GetMinHeight());
    SetValue(0);
    increment_ = 1.0;
}

TZQSpinEdit::~TZQSpinEdit() {
    // Disconnected and detached first, so no text change or event during teardown calls back into
    // this object.
    QObject::disconnect(textConnection_);
    if (auto* edit = Edit())
        edit->Detach();
    if (dragFilter_)
        static_cast<DragButtonFilter*>(dragFilter_.data())->Detach();
    // The gauge leaves this control's list of children while that list still exists.
    delete gauge_;
    gauge_ = nullptr;
}

// Though const, this rewrites the edit's text: empty or "-" becomes "0", and text with no finite
// value becomes MinValue. A value outside the bounds is returned as typed; CMExit and SetValue do
// the clamping.
double TZQSpinEdit::GetValue() const {
    TZQSpinEditWidget* edit = Edit();
    if (!edit)
        return 0;
    const std::string text = edit->text().toStdString();
    if (text.empty() || text == "-") {
        edit->setText("0");
        return 0;
    }
    if (auto value = ReadSpinNumber(text))
        return *value;
    // No finite number: the lower bound takes its place.
    edit->setText(QString::fromStdString(FormatFloatGeneral(minValue_, 15)));
    return minValue_;
}

double TZQSpinEdit::PeekValue() const {
    const TZQSpinEditWidget* edit = Edit();
    if (!edit)
        return 0;
    const std::string text = edit->text().toStdString();
    if (text.empty() || text == "-")
        return 0;
    // The same reading as GetValue, except that the text is never changed.
    return ReadSpinNumber(text).value_or(minValue_);
}

void TZQSpinEdit::SetValue(double value) {
    // Checking against the current value first means setting an equal value does nothing at all,
    // not even OnChange.
    if (!std::isfinite(value) || GetValue() == value)
        return;
    WriteValue(CheckValue(value));
}

void TZQSpinEdit::WriteValue(double x) {
    if (auto* edit = Edit())
        edit->setText(QString::fromStdString(FormatSpinNumber(x, precision_)));
    gauge_->Repaint();
    // Keeps the popup slider in step with each value set while it is showing.
    if (PopupShowing())
        UpdateFormView();
    if (OnChange)
        OnChange(this);
}

double TZQSpinEdit::CheckValue(double value) const {
    return ClampToBounds(value, minValue_, maxValue_);
}

void TZQSpinEdit::Change() {
    if (gauge_)
        gauge_->Repaint();
    if (OnChange)
        OnChange(this);
}

// NaN and infinities are dropped; negative and zero values are kept.
void TZQSpinEdit::SetIncrement(double value) {
    if (std::isfinite(value))
        increment_ = value;
}

void TZQSpinEdit::SetIncrementGauge(double value) {
    if (std::isfinite(value))
        gauge_->IncrementGauge = value;
}

void TZQSpinEdit::SetMaxValue(double value) {
    if (!std::isfinite(value) || value == maxValue_)
        return;
    maxValue_ = value;
    // Lowering the maximum pulls the value down with it. Example: value 15, new maximum 10 gives
    // 10. MinValue is not adjusted.
    if (GetValue() > value)
        SetValue(value);
    gauge_->Repaint();
}

void TZQSpinEdit::SetMinValue(double value) {
    if (!std::isfinite(value) || value == minValue_)
        return;
    minValue_ = value;
    // Written as a negation so that any reading not at least the new minimum is raised to it.
    if (!(GetValue() >= value))
        SetValue(value);
    gauge_->Repaint();
}

void TZQSpinEdit::SetGaugeMaxValue(double value) {
    if (!std::isfinite(value) || value == gaugeMaxValue_)
        return;
    gaugeMaxValue_ = value;
    gauge_->Repaint();
}

void TZQSpinEdit::SetGaugeMinValue(double value) {
    if (!std::isfinite(value) || value == gaugeMinValue_)
        return;
    gaugeMinValue_ = value;
    gauge_->Repaint();
}

void TZQSpinEdit::SetGaugeAroundCenter(double value) {
    if (!std::isfinite(value) || value == gauge_->GaugeAroundCenter)
        return;
    gauge_->GaugeAroundCenter = value;
    gauge_->Repaint();
}

std::string TZQSpinEdit::GetTextValue() const {
    const auto* edit = Edit();
    return edit ? edit->text().toStdString() : std::string();
}

void TZQSpinEdit::SetTextValue(const std::string& value) {
    if (auto* edit = Edit())
        edit->setText(QString::fromStdString(value));
}

void TZQSpinEdit::SetGaugeBeginColor(TColor value) {
    if (value == gauge_->GaugeBeginColor)
        return;
    gauge_->GaugeBeginColor = value;
    gauge_->Invalidate();
}

void TZQSpinEdit::SetGaugeEndColor(TColor value) {
    if (value == gauge_->GaugeEndColor)
        return;
    gauge_->GaugeEndColor = value;
    gauge_->Invalidate();
}

void TZQSpinEdit::SetTrackBarWidth(int value) {
    // The width only reaches the popup the next time SetButtonHandle or UpdateFormView resizes it.
    trackBarWidth_ = std::clamp(value, 50, 300);
}

void TZQSpinEdit::SetPrecision(int value) {
    // Rewrites the current value at the new number of decimals.
    value = std::clamp(value, 0, 6);
    if (value == precision_)
        return;
    precision_ = value;
    WriteValue(GetValue());
}

void TZQSpinEdit::SetGaugeHeight(int value) {
    if (value == gaugeHeight_)
        return;
    gaugeHeight_ = value;
    // The minimum height depends on the gauge height, so it is set again, and SetBounds enforces
    // it and lays the parts out anew.
    if (auto* edit = Edit())
        edit->setMinimumHeight(GetMinHeight());
    SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
}

void TZQSpinEdit::SetTrackBarOrientation(TTrackBarOrientation value) {
    if (value == orientation_)
        return;
    orientation_ = value;
    SetButtonHandle();
}

void TZQSpinEdit::SetTrackBarEnabled(bool value) {
    if (value == trackBarEnabled_)
        return;
    trackBarEnabled_ = value;
    // Hiding the drag button also narrows the panel in LayoutParts, giving the text more room.
    if (dragButton_)
        dragButton_->setVisible(value);
    SetBounds(GetLeft(), GetTop(), GetWidth(), GetHeight());
    SetEditRect();
    Invalidate();
}

bool TZQSpinEdit::GetReadOnly() const {
    return Edit() && Edit()->isReadOnly();
}

void TZQSpinEdit::SetReadOnly(bool value) {
    if (auto* edit = Edit())
        edit->setReadOnly(value);
}

bool TZQSpinEdit::PasteAllowed() const {
    // Gates paste, cut, text drops and middle-click pastes alike.
    return editorEnabled_ && !GetReadOnly();
}

void TZQSpinEdit::SetBounds(int left, int top, int width, int height) {
    // Any height below GetMinHeight is raised to it, so the text, the buttons and the gauge always
    // fit.
    TWinControl::SetBounds(left, top, width, std::max(height, GetMinHeight()));
    LayoutParts();
}

int TZQSpinEdit::GetMinHeight() const {
    const QWidget* edit = Widget();
    const int h = edit ? QFontMetrics(edit->font()).height() : 0;
    const int s = QFontMetrics(QApplication::font()).height();
    // Frame, text height, a quarter of the smaller of the edit's and the application's font
    // heights, and the gauge. Example: both fonts 16 high, gauge 6: 4 + 16 + 4 + 6 + 3 = 33.
    return 4 + h + std::min(h, s) / 4 + std::max(0, gaugeHeight_) + 3;
}

// Example: width 121, height 33, gauge 6, slider on. The panel is 13 + 14 + 2 = 29 wide, sits at x
// 90 and is 23 high. The buttons share 21 rows, 10 up and 11 down. The gauge sits at y 24, 117
// wide and 8 high.
void TZQSpinEdit::LayoutParts() {
    QWidget* edit = Widget();
    // Called from resizeEvent, which can run while the constructor is still making these parts.
    if (!edit || !buttonPanel_ || !upButton_ || !downButton_ || !dragButton_ || !gauge_)
        return;
    const int width = edit->width();
    const int height = edit->height();
    const int gaugeHeight = std::max(0, gaugeHeight_);
    const int panelWidth = UpDownWidth + (trackBarEnabled_ ? DragButtonWidth + 1 : 0) + 2;
    const int panelHeight = std::max(0, height - gaugeHeight - 2 * EditBorder);
    buttonPanel_->setGeometry(width - EditBorder - panelWidth, EditBorder, panelWidth, panelHeight);
    const int buttonHeight = std::max(0, panelHeight - 2);
    upButton_->setGeometry(1, 1, UpDownWidth, buttonHeight / 2);
    downButton_->setGeometry(1, 1 + buttonHeight / 2, UpDownWidth, buttonHeight - buttonHeight / 2);
    dragButton_->setGeometry(2 + UpDownWidth, 1, DragButtonWidth, buttonHeight);
    gauge_->SetBounds(EditBorder, height - gaugeHeight - EditBorder - 1, width - 2 * EditBorder,
                      gaugeHeight + 2);
    SetEditRect();
}

void TZQSpinEdit::SetEditRect() {
    auto* edit = Edit();
    if (!edit || !buttonPanel_)
        return;
    // Text stays clear of the buttons and the gauge.
    edit->setTextMargins(0, 0, buttonPanel_->width(), std::max(0, gaugeHeight_) + 1);
}

// The slider, the glyph and the popup's size all follow the orientation; a vertical popup swaps
// width and thickness.
void TZQSpinEdit::SetButtonHandle() {
    const bool horizontal = orientation_ == TTrackBarOrientation::trHorizontal;
    popup_->TrackBar()->setOrientation(horizontal ? Qt::Horizontal : Qt::Vertical);
    if (dragButton_) {
        dragButton_->setIcon(QIcon(DropGlyph(orientation_)));
        dragButton_->setIconSize(horizontal ? QSize(9, 8) : QSize(9, 9));
    }
    if (horizontal)
        popup_->SetWindowSize(trackBarWidth_, popupThickness_);
    else
        popup_->SetWindowSize(popupThickness_, trackBarWidth_);
}

void TZQSpinEdit::UpDownClick(TUDBtnType button) {
    // Focus first, so the selection that follows is made in the focused edit.
    if (CanFocus())
        SetFocus();
    // The step starts from the text as it stands, and StepUp and StepDown stop at the bound
    // instead of passing it.
    const double value = GetValue();
    if (button == TUDBtnType::btNext)
        SetValue(StepUp(value, increment_, maxValue_));
    else
        SetValue(StepDown(value, increment_, minValue_));
    SelectAllUnlessClicking();
    gauge_->Invalidate();
}

void TZQSpinEdit::KeyDown(int& key, TShiftState shift) {
    if (key == VK_UP || key == VK_DOWN) {
        // Up and Down step the value and are zeroed, so the edit neither moves its caret nor
        // passes them to OnKeyDown.
        UpDownClick(key == VK_UP ? TUDBtnType::btNext : TUDBtnType::btPrev);
        key = 0;
    }
    if (key && OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TZQSpinEdit::SelectAllUnlessClicking() {
    // Skipped while the left button is down on the text, so a mouse selection in progress is left
    // alone.
    if (autoSelect_ && !leftButtonOnEdit_)
        if (auto* edit = Edit())
            edit->selectAll();
}

void TZQSpinEdit::CMEnter(bool byMouse) {
    // Entry by keyboard selects the text; a click leaves the caret where the user put it.
    if (!byMouse)
        SelectAllUnlessClicking();
    if (OnEnter)
        OnEnter(this);
}

void TZQSpinEdit::CMExit() {
    // A typed value outside the bounds is clamped only when focus really leaves. Example: typed
    // 150 with maximum 100 gives 100.
    const double value = GetValue();
    const double clamped = CheckValue(value);
    if (clamped != value)
        SetValue(clamped);
    if (OnExit)
        OnExit(this);
}

bool TZQSpinEdit::PopupShowing() const {
    return popup_ && popup_->Widget() && popup_->Widget()->isVisible();
}

// Runs both when the drag starts and on each value set while the popup shows. The slider goes to
// the value first, and the window is shown, and its thumb lined up with the press, only on its
// first call.
void TZQSpinEdit::UpdateFormView() {
    TZQTrackBar* bar = popup_->TrackBar();
    // A vertical slider already has its minimum at the bottom.
    bar->setValue(SliderPosition(GetValue(), minValue_, maxValue_));
    if (orientation_ == TTrackBarOrientation::trHorizontal)
        popup_->SetWindowSize(trackBarWidth_, popupThickness_);
    else
        popup_->SetWindowSize(popupThickness_, trackBarWidth_);
    // The popup takes no focus, but the edit is focused here so keys and the later select-all go
    // to it.
    if (CanFocus())
        SetFocus();
    if (auto* edit = Edit())
        edit->deselect();
    if (!PopupShowing()) {
        popup_->SetVisible(true);
        OnFormShow();
    }
}

// Example: press at screen x 500, thumb at 40 with width 10: the window moves to 500 - 40 - 5 - 4
// = 451. The thumb's middle then lies under the press, since the slider starts PopupBorder inside
// the window.
void TZQSpinEdit::OnFormShow() {
    QWidget* window = popup_->Widget();
    const QRect thumb = popup_->TrackBar()->ThumbRect();
    // The thumb's middle goes under the point where the drag button was pressed.
    if (orientation_ == TTrackBarOrientation::trHorizontal)
        window->move(pressedPoint_.x() - thumb.left() - thumb.width() / 2 - PopupBorder, window->y());
    else
        window->move(window->x(), pressedPoint_.y() - thumb.top() - thumb.height() / 2 - PopupBorder);
    if (dragButton_)
        dragButton_->setDown(true);
}

void TZQSpinEdit::SpeedButtonMouseDown(Qt::MouseButton button, QPoint position) {
    if (button != Qt::LeftButton || !dragButton_)
        return;
    // Saved in screen coordinates, because the popup is a separate top-level window.
    pressedPoint_ = dragButton_->mapToGlobal(position);
    const QPoint corner = orientation_ == TTrackBarOrientation::trHorizontal
                              ? QPoint(0, dragButton_->height())
                              : QPoint(dragButton_->width(), dragButton_->height());
    // Horizontal: the popup opens below the button's lower left corner; vertical: at its lower
    // right corner. OnFormShow then slides it along the slider's axis.
    popup_->Widget()->move(dragButton_->mapToGlobal(corner));
    UpdateFormView();
}

void TZQSpinEdit::SpeedButtonMouseMove(QPoint position) {
    if (!PopupShowing() || !dragButton_)
        return;
    const TZQTrackBar* bar = popup_->TrackBar();
    const QPoint mouse = dragButton_->mapToGlobal(position);
    const QRect thumb = bar->ThumbRect();
    const QRect channel(bar->mapToGlobal(bar->ChannelRect().topLeft()), bar->ChannelRect().size());
    // Measured from where the thumb's middle sits at the minimum, so the thumb
    // stays under the mouse instead of jumping by half its size.
    int offset, travel;
    if (orientation_ == TTrackBarOrientation::trHorizontal) {
        travel = channel.width() - thumb.width();
        offset = mouse.x() - channel.left() - thumb.width() / 2;
    } else {
        travel = channel.height() - thumb.height();
        // A vertical offset is counted upward from the bottom of the channel, since the slider's
        // minimum is at the bottom.
        offset = channel.top() + channel.height() - thumb.height() / 2 - mouse.y();
    }
    // Example: channel 200 wide, thumb 10 wide, so travel is 190; a mouse 100 pixels past the
    // channel's left edge gives offset 95, the middle of the range.
    if (auto value = SliderValueAt(offset, travel, minValue_, maxValue_, gauge_->IncrementGauge))
        SetValue(*value);
}

void TZQSpinEdit::SpeedButtonMouseUp(Qt::MouseButton button) {
    if (button != Qt::LeftButton)
        return;
    // Hiding the popup ends the drag; moves that follow are ignored by SpeedButtonMouseMove
    // because the popup is no longer showing.
    popup_->SetVisible(false);
    if (dragButton_)
        dragButton_->setDown(false);
    SelectAllUnlessClicking();
}

} // namespace controls
