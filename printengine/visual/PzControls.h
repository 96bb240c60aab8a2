#pragma once
// Bases of the engine's windowed components: they report the engine's version
// through a published About and show a silver ground inside a sunken border.

#include "platform/gui/Color.h"
#include "platform/widgets/Controls.h"
#include "platform/widgets/StdCtrls.h"
#include "printengine/PzConst.h"
#include "printengine/PzTypes.h"

#include <string>

class QScrollArea;
class QScrollBar;

namespace printengine {

enum class TBorderStyle { bsNone, bsSingle };

// Fills the widget with the colour, or lets the parent's ground show through.
void ApplyGround(QWidget* widget, platform::TColor color, bool parentColor);
// The sunken edge of a single border along the inside of rect: dark above and
// left, light below and right.
void PaintClientEdge(QPainter& painter, const QRect& rect);

// BorderStyle (bsSingle), Color (clSilver) and ParentColor (false) of a
// windowed component Self, which applies them in its LookChanged().
template <class Self> class TPzWindowLook {
public:
    TBorderStyle GetBorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value) {
        if (value == borderStyle_)
            return;
        borderStyle_ = value;
        static_cast<Self&>(*this).LookChanged();
    }
    platform::TColor GetColor() const { return color_; }
    // A colour of its own ends ParentColor.
    void SetColor(platform::TColor value) {
        color_ = value;
        parentColor_ = false;
        static_cast<Self&>(*this).CMColorChanged();
    }
    // True: the control shows its parent's ground instead of its own colour.
    bool GetParentColor() const { return parentColor_; }
    void SetParentColor(bool value) {
        parentColor_ = value;
        static_cast<Self&>(*this).CMColorChanged();
    }

private:
    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
    platform::TColor color_ = platform::clSilver;
    bool parentColor_ = false;
};

class TPzCustomWinControl : public platform::TCustomControl {
public:
    using TCustomControl::TCustomControl;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

// A painted control with the engine's look. A descendant that paints calls
// this Paint last, so the border lies over its drawing.
class TPzWinControl : public TPzCustomWinControl,
                      public TPzVersionInfo<TPzWinControl>,
                      public TPzWindowLook<TPzWinControl> {
public:
    explicit TPzWinControl(platform::TComponent* owner);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    void Paint(QPainter& painter) override;
    void LookChanged();
    // Color or ParentColor changed.
    virtual void CMColorChanged() { LookChanged(); }
};

class TPzCustomPageControl;

// One scroll bar of a scrolling control. Range is the extent of the scrolled
// area in pixels; the bar shows while Range exceeds the client size, and
// Position runs from 0 to Range minus the client size.
class TControlScrollBar {
public:
    TControlScrollBar(TPzCustomPageControl& control, Qt::Orientation orientation)
        : control_(control), orientation_(orientation) {}

    int GetRange() const { return range_; }
    void SetRange(int value);
    int GetPosition() const;
    // Clamped to 0..Range minus the client size.
    void SetPosition(int value);
    // Pixels of one line step (8 unless set).
    int GetIncrement() const;
    void SetIncrement(int value);
    bool IsScrollBarVisible() const;

private:
    QScrollBar* Bar() const;

    TPzCustomPageControl& control_;
    Qt::Orientation orientation_;
    int range_ = 0;
};

// A control whose child controls lie on a scrolled area: children are placed
// in scrolled coordinates; the control's own mouse handlers get client
// coordinates (those of the visible part) and its key handlers every key.
class TPzCustomPageControl : public platform::TCustomControl {
public:
    explicit TPzCustomPageControl(platform::TComponent* owner);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // The scrolled area: where child controls go.
    QWidget* ClientWidget() const override;
    QScrollArea* ScrollArea() const;
    TControlScrollBar& HorzScrollBar() { return horz_; }
    TControlScrollBar& VertScrollBar() { return vert_; }
    // The visible part, without border and scroll bars.
    int GetClientWidth() const;
    int GetClientHeight() const;

    // Lays the scrolled area out again; a descendant that handles Resize calls it.
    void Resize() override;

protected:
    // Room for a border around the scrolled area.
    void SetFrameWidth(int pixels);

private:
    friend class TControlScrollBar;
    void UpdateArea();

    int frameWidth_ = 0;
    QPointer<QScrollArea> scrollArea_;
    QPointer<QWidget> host_;
    TControlScrollBar horz_{*this, Qt::Horizontal};
    TControlScrollBar vert_{*this, Qt::Vertical};
};

// The scrolling control with the engine's look (double-buffered, as every
// window here is).
class TPzScrollingWinControl : public TPzCustomPageControl,
                               public TPzVersionInfo<TPzScrollingWinControl>,
                               public TPzWindowLook<TPzScrollingWinControl> {
public:
    explicit TPzScrollingWinControl(platform::TComponent* owner);
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    void Paint(QPainter& painter) override;
    void LookChanged();
    // Color or ParentColor changed.
    virtual void CMColorChanged() { LookChanged(); }
};

class TPzCanvas;

// A scrolling control that draws through a recording canvas it does not own.
class TPzCanvasWinControl : public TPzScrollingWinControl {
public:
    using TPzScrollingWinControl::TPzScrollingWinControl;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }

    // Null until the descendant names its canvas.
    TPzCanvas* GetPzCanvas() const { return canvas_; }

protected:
    void SetPzCanvas(TPzCanvas* canvas) { canvas_ = canvas; }

private:
    TPzCanvas* canvas_ = nullptr;
};

// The base of the controls that show pages (the preview, the thumbnails).
class TPzScrollingPageControl : public TPzCanvasWinControl {
public:
    using TPzCanvasWinControl::TPzCanvasWinControl;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

// The base of components that print a grid of cells onto pages.
class TPzCustomGridPrint : public TPzComponent {
public:
    using TPzComponent::TPzComponent;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

class TPzCustomComboBox : public platform::TComboBox {
public:
    using TComboBox::TComboBox;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

class TPzComboBox : public TPzCustomComboBox, public TPzVersionInfo<TPzComboBox> {
public:
    using TPzCustomComboBox::TPzCustomComboBox;
    static const platform::TClassInfo& StaticClassInfo();
    const platform::TClassInfo& ClassType() const override { return StaticClassInfo(); }
};

} // namespace printengine
