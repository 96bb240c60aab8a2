#pragma once
// The number input of the main window: a one-line edit whose text is the value,
// with up and down buttons, a drag button that opens a popup slider, and a thin
// gauge along its bottom edge that shows and picks the value.
//
// The value is the text, read with strtod's rules and written with "%0.*f", both
// in the C locale whatever the user's regional settings. Setting it clamps to
// MinValue..MaxValue (no clamp when they are equal) and raises OnChange; a value
// that is not finite is refused and leaves the control as it was.

#include "controls/SpinEditRules.h"
#include "platform/gui/Color.h"
#include "platform/widgets/Controls.h"

#include <QLineEdit>
#include <QPointer>
#include <QSlider>
#include <QToolButton>

class QMenu;
class QObject;
class QToolButton;

namespace controls {

enum class TTrackBarOrientation { trHorizontal, trVertical };
// The up/down button that was clicked (btNext is up).
enum class TUDBtnType { btNext, btPrev };

class TZQSpinEdit;

// The edit window: a line edit that hands its events to the spin edit.
class TZQSpinEditWidget : public QLineEdit {
public:
    explicit TZQSpinEditWidget(TZQSpinEdit* owner);
    void Detach() { owner_ = nullptr; }

    // The context menu the edit shows, with cut and paste (named "edit-cut" and
    // "edit-paste") disabled unless allowed.
    QMenu* CreateContextMenu();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool PasteAllowed() const;

    TZQSpinEdit* owner_;
};

// The popup slider; it tells where its thumb and its channel are.
class TZQTrackBar : public QSlider {
public:
    TZQTrackBar();
    QRect ThumbRect() const;
    QRect ChannelRect() const;
};

// The popup window: no caption, no frame, above other windows, never activated.
class TZQPopupForm : public platform::TWinControl {
public:
    explicit TZQPopupForm(TComponent* owner);
    TZQTrackBar* TrackBar() const { return trackBar_; }
    // Keeps the slider filling the window inside its 4-pixel border.
    void SetWindowSize(int width, int height);

private:
    TZQTrackBar* trackBar_;
};

class TZQSpinEdit : public platform::TWinControl {
public:
    // The bar along the bottom edge.
    class TAGauge : public platform::TCustomControl {
    public:
        explicit TAGauge(TZQSpinEdit* spinEdit);

        void Paint(QPainter& painter) override;
        void MouseDown(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;
        void MouseMove(platform::TShiftState shift, int x, int y) override;
        void MouseUp(platform::TMouseButton button, platform::TShiftState shift, int x, int y) override;

        platform::TColor GaugeBeginColor = platform::clHighlight;
        platform::TColor GaugeEndColor = platform::clRed;
        double IncrementGauge = 0;
        double GaugeAroundCenter = 0;

    private:
        void PickAt(int x);

        TZQSpinEdit* spinEdit_;
        bool captured_ = false;
    };

    explicit TZQSpinEdit(TComponent* owner);
    ~TZQSpinEdit() override;

    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Reading may rewrite the text: an empty text or "-" becomes "0", and a text
    // naming no finite number becomes MinValue.
    double GetValue() const;
    void SetValue(double value);
    double CheckValue(double value) const;

    double GetIncrement() const { return increment_; }
    void SetIncrement(double value);
    double GetIncrementGauge() const { return gauge_->IncrementGauge; }
    void SetIncrementGauge(double value);
    double GetMaxValue() const { return maxValue_; }
    void SetMaxValue(double value);
    double GetMinValue() const { return minValue_; }
    void SetMinValue(double value);
    double GetGaugeMaxValue() const { return gaugeMaxValue_; }
    void SetGaugeMaxValue(double value);
    double GetGaugeMinValue() const { return gaugeMinValue_; }
    void SetGaugeMinValue(double value);
    double GetGaugeAroundCenter() const { return gauge_->GaugeAroundCenter; }
    void SetGaugeAroundCenter(double value);
    std::string GetTextValue() const;
    void SetTextValue(const std::string& value);
    platform::TColor GetGaugeBeginColor() const { return gauge_->GaugeBeginColor; }
    void SetGaugeBeginColor(platform::TColor value);
    platform::TColor GetGaugeEndColor() const { return gauge_->GaugeEndColor; }
    void SetGaugeEndColor(platform::TColor value);
    int GetTrackBarWidth() const { return trackBarWidth_; }
    void SetTrackBarWidth(int value);
    int GetPrecision() const { return precision_; }
    void SetPrecision(int value);
    int GetGaugeHeight() const { return gaugeHeight_; }
    void SetGaugeHeight(int value);
    TTrackBarOrientation GetTrackBarOrientation() const { return orientation_; }
    void SetTrackBarOrientation(TTrackBarOrientation value);
    bool GetTrackBarEnabled() const { return trackBarEnabled_; }
    void SetTrackBarEnabled(bool value);
    // Cut and paste are allowed only with EditorEnabled on and ReadOnly off.
    bool GetEditorEnabled() const { return editorEnabled_; }
    void SetEditorEnabled(bool value) { editorEnabled_ = value; }
    bool GetAutoSelect() const { return autoSelect_; }
    void SetAutoSelect(bool value) { autoSelect_ = value; }
    bool GetReadOnly() const;
    void SetReadOnly(bool value);

    std::string GetText() const override { return GetTextValue(); }
    void SetText(const std::string& value) override { SetTextValue(value); }
    void SetBounds(int left, int top, int width, int height) override;

    // Height below which the control is not made.
    int GetMinHeight() const;
    // One click of the up or down button (also the arrow keys).
    void UpDownClick(TUDBtnType button);
    // Places the slider's thumb at the value and shows the popup.
    void UpdateFormView();
    // The text's room: the edit less the buttons at the right and the gauge
    // below (applied on every layout).
    void SetEditRect();

    TZQSpinEditWidget* Edit() const { return static_cast<TZQSpinEditWidget*>(Widget()); }
    TAGauge* Gauge() const { return gauge_; }
    TZQPopupForm* Popup() const { return popup_; }
    QToolButton* UpButton() const { return upButton_.data(); }
    QToolButton* DownButton() const { return downButton_.data(); }
    QToolButton* DragButton() const { return dragButton_.data(); }

    platform::TNotifyEvent OnChange;

    // The drag button's mouse, in the drag button's coordinates.
    void SpeedButtonMouseDown(Qt::MouseButton button, QPoint position);
    void SpeedButtonMouseMove(QPoint position);
    void SpeedButtonMouseUp(Qt::MouseButton button);

private:
    friend class TZQSpinEditWidget;
    // Writes x as text and tells of the change (steps shared by SetValue and SetPrecision).
    void WriteValue(double x);
    void Change();
    void KeyDown(int& key, platform::TShiftState shift);
    void CMEnter(bool byMouse);
    void CMExit();
    // The value the text shows, without rewriting the text (for painting).
    double PeekValue() const;
    bool PopupShowing() const;
    void SelectAllUnlessClicking();
    void LayoutParts();
    void SetButtonHandle();
    void OnFormShow();
    bool PasteAllowed() const;

    double increment_ = 1.0;
    double minValue_ = 0;
    double maxValue_ = 100;
    double gaugeMinValue_ = 0;
    double gaugeMaxValue_ = 0;
    int trackBarWidth_ = 150;
    int precision_ = 2;
    int gaugeHeight_ = 5;
    TTrackBarOrientation orientation_ = TTrackBarOrientation::trHorizontal;
    bool trackBarEnabled_ = true;
    bool editorEnabled_ = false;
    bool autoSelect_ = true;
    bool leftButtonOnEdit_ = false;

    // Children of the edit's widget, which Qt may free before this control.
    QPointer<QWidget> buttonPanel_;
    QPointer<QToolButton> upButton_;
    QPointer<QToolButton> downButton_;
    QPointer<QToolButton> dragButton_;
    TAGauge* gauge_ = nullptr;
    TZQPopupForm* popup_ = nullptr;
    int popupThickness_ = 0;
    QPoint pressedPoint_;
    QPointer<QObject> dragFilter_;
    QMetaObject::Connection textConnection_;
};

// The drag button's glyphs, drawn here: "DropDown" (9 by 8, a downward
// triangle above a bar) and "DropLeft" (9 by 9, a triangle beside a bar).
QPixmap DropGlyph(TTrackBarOrientation orientation);

} // namespace controls
