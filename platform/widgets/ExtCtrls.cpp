/*
 * Implements the panel, timer, splitter panel and check group box over Qt objects. Controls that
 * react to Qt signals connect them with a private signals_ QObject as the context, so those
 * connections end when the component frees that object. TSplitterPanel keeps the wanted size of
 * its second pane in pos_ and reapplies it through ApplyPos on every resize of its
 * TSplitterWidget. That widget loses its back pointer through Detach when the panel is destroyed.
 * TTimer restarts its QTimer through Update on every real change of Enabled or Interval.
 */
#include "platform/widgets/ExtCtrls.h"

#include "platform/widgets/AppEvnts.h"

#include <QFrame>
#include <QGroupBox>
#include <QSplitter>
#include <QTimer>

namespace platform {

// TPanel

const TClassInfo& TPanel::StaticClassInfo() {
    static const TClassInfo info{"TPanel", &TWinControl::StaticClassInfo(), {}};
    return info;
}

// Both helpers run after the base constructor has stored the frame, so Widget() is set, and
// signals_ is the context object handed to the forwarded connections.
TPanel::TPanel(TComponent* owner) : TWinControl(owner, new QFrame), signals_(std::make_unique<QObject>()) {
    RegisterControlWidget(this, Widget());
    ForwardControlEvents(this, Widget(), true, signals_.get());
}

TPanel::~TPanel() = default;

QFrame* TPanel::Frame() const {
    return static_cast<QFrame*>(Widget());
}

// TTimer

const TClassInfo& TTimer::StaticClassInfo() {
    using P = Published<TTimer>;
    static const TClassInfo info{"TTimer",
                                 &TComponent::StaticClassInfo(),
                                 {
                                     P::Boolean("Enabled", &TTimer::GetEnabled, &TTimer::SetEnabled),
                                     P::Integer("Interval", &TTimer::GetInterval, &TTimer::SetInterval),
                                 }};
    return info;
}

TTimer::TTimer(TComponent* owner) : TComponent(owner), timer_(std::make_unique<QTimer>()) {
    // The timer itself is the connection context, so the lambda goes away with timer_. The handler
    // runs only while enabled_ holds and OnTimer is set.
    QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] {
        if (enabled_ && OnTimer)
            OnTimer(this);
    });
    // Starts the timer at once with the defaults (enabled, 1000 ms), so a new timer fires without
    // any setter call.
    Update();
}

TTimer::~TTimer() {
    timer_->stop();
}

void TTimer::SetEnabled(bool value) {
    // An unchanged value returns early, so a running wait is not restarted.
    if (value == enabled_)
        return;
    enabled_ = value;
    Update();
}

void TTimer::SetInterval(int milliseconds) {
    if (milliseconds == interval_)
        return;
    interval_ = milliseconds;
    Update();
}

void TTimer::Update() {
    // Stopping first makes every change restart the wait from zero. An interval of 0 or less
    // leaves the timer stopped even while it is enabled.
    timer_->stop();
    if (enabled_ && interval_ > 0)
        timer_->start(interval_);
}

// TSplitterPanel

// Tells its panel when it has been laid out at a new size.
class TSplitterPanel::TSplitterWidget : public QSplitter {
public:
    TSplitterWidget(TSplitterPanel* panel, Qt::Orientation orientation)
        : QSplitter(orientation), panel_(panel) {}
    void Detach() { panel_ = nullptr; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        // The first pane takes what the panel gains or loses.
        if (count() >= 2) {
            // Stretch 1 on the first pane and 0 on the second makes the first pane take a size
            // change, so the second keeps its pixel size.
            setStretchFactor(0, 1);
            setStretchFactor(1, 0);
        }
        QSplitter::resizeEvent(event);
        // After the base layout the panel is marked as laid out at a real size and its wanted
        // position is applied. panel_ is null once the panel has been destroyed.
        if (panel_) {
            panel_->sized_ = true;
            panel_->ApplyPos();
        }
    }

private:
    TSplitterPanel* panel_;
};

const TClassInfo& TSplitterPanel::StaticClassInfo() {
    using P = Published<TSplitterPanel>;
    static const TClassInfo info{
        "TSplitterPanel",
        &TWinControl::StaticClassInfo(),
        {
            P::Integer("SplitterPos", &TSplitterPanel::GetSplitterPos, &TSplitterPanel::SetSplitterPos),
            P::Boolean("Locked", &TSplitterPanel::GetLocked, &TSplitterPanel::SetLocked),
        }};
    return info;
}

TSplitterPanel::TSplitterPanel(TComponent* owner, Qt::Orientation orientation)
    : TWinControl(owner, new TSplitterWidget(this, orientation)), signals_(std::make_unique<QObject>()) {
    QSplitter* s = Splitter();
    // Panes cannot be dragged down to nothing.
    s->setChildrenCollapsible(false);
    RegisterControlWidget(this, s);
    ForwardControlEvents(this, s, false, signals_.get());
    // A drag stores the second pane's new size in pos_, so later layouts keep what the user chose.
    QObject::connect(s, &QSplitter::splitterMoved, signals_.get(), [this] {
        if (Splitter() && Splitter()->count() >= 2)
            pos_ = Splitter()->sizes().at(1);
    });
}

TSplitterPanel::~TSplitterPanel() {
    // Detach stops later resize events of the widget from reaching the freed panel. dynamic_cast
    // yields null once Qt has freed the widget.
    if (auto* s = dynamic_cast<TSplitterWidget*>(Widget()))
        s->Detach();
}

QSplitter* TSplitterPanel::Splitter() const {
    return static_cast<QSplitter*>(Widget());
}

int TSplitterPanel::GetSplitterPos() const {
    // A panel laid out out of sight (a hidden window, a tab not on top) may not
    // have the window's size yet: it answers what it was asked for.
    QSplitter* s = Splitter();
    // The live size is reported only with two panes, after a real layout, and while the splitter
    // is visible. Otherwise the value comes from pos_, with -1 reported as 0.
    if (s && s->count() >= 2 && sized_ && s->isVisible())
        return s->sizes().at(1);
    return std::max(pos_, 0);
}

void TSplitterPanel::SetSplitterPos(int pixels) {
    pos_ = std::max(pixels, 0);
    ApplyPos();
}

void TSplitterPanel::SetLocked(bool value) {
    locked_ = value;
    ApplyPos();
}

// Sizes the panes whenever the panel is laid out: the second pane gets the
// position asked for, or what the first pane's minimum leaves of the panel.
// The position itself stays, so a layout at a passing size (the window before
// it has its kept size) loses nothing.
void TSplitterPanel::ApplyPos() {
    QSplitter* s = Splitter();
    if (!s || s->count() < 2)
        return;
    // Handles from index 1 on are the bars between panes, and a locked panel disables each of
    // them.
    for (int i = 1; i < s->count(); ++i)
        s->handle(i)->setEnabled(!locked_);
    const QList<int> sizes = s->sizes();
    const int total = sizes.at(0) + sizes.at(1);
    // Nothing is resized before the first real layout, while the panes have no size, or while no
    // position has been set.
    if (!sized_ || total <= 0 || pos_ < 0)
        return;
    // Example: panes of 300 and 200 with pos_ 150 give setSizes({350, 150}). A pos_ of 700 is held
    // to the total of 500, and pos_ itself stays 700. setSizes runs only when the second pane
    // differs.
    const int second = std::min(pos_, total);
    if (sizes.at(1) != second)
        s->setSizes({total - second, second});
}

// TCheckGroupBox

const TClassInfo& TCheckGroupBox::StaticClassInfo() {
    using P = Published<TCheckGroupBox>;
    static const TClassInfo info{
        "TCheckGroupBox",
        &TGroupBox::StaticClassInfo(),
        {
            P::Boolean("Checked", &TCheckGroupBox::GetChecked, &TCheckGroupBox::SetChecked),
        }};
    return info;
}

TCheckGroupBox::TCheckGroupBox(TComponent* owner)
    : TGroupBox(owner, new QGroupBox), signals_(std::make_unique<QObject>()) {
    // The box starts checkable and unticked.
    GroupBox()->setCheckable(true);
    GroupBox()->setChecked(false);
    // toggled fires for a click and for SetChecked alike, so both enable or disable the contents
    // before OnCheckBoxClick runs.
    QObject::connect(GroupBox(), &QGroupBox::toggled, signals_.get(), [this] {
        EnableContents();
        if (OnCheckBoxClick)
            OnCheckBoxClick(this);
    });
}

TCheckGroupBox::~TCheckGroupBox() = default;

bool TCheckGroupBox::GetChecked() const {
    // After Qt has freed the box this reads as unticked, and SetChecked does nothing.
    return GroupBox() && GroupBox()->isChecked();
}

void TCheckGroupBox::SetChecked(bool value) {
    if (GroupBox())
        GroupBox()->setChecked(value);
}

void TCheckGroupBox::EnableContents() {
    bool checked = GetChecked();
    // Each child control takes the tick state as its enabled state.
    for (int i = 0; i < ControlCount(); ++i)
        Controls(i)->SetEnabled(checked);
}

} // namespace platform
