/*
 * Implements the page control with its tab sheets, the status bar, the track bar and the up/down
 * buttons on top of Qt widgets. A sheet and its page control are linked both ways: the sheet's
 * pageControl_ and the control's pages_ list. AddPage and RemovePage keep the two in step, and
 * SetParent calls them. Page indices follow the order of pages_, while tab indices come from the
 * QTabWidget and are looked up by widget. The programmatic_ counter is raised around every tab
 * change made by code, so OnChange reports only changes the user makes. The status bar switches
 * between one simple label and its panel labels; the up/down control keeps Position itself, with
 * no Qt value behind it.
 */
#include "platform/widgets/ComCtrls.h"

#include "platform/widgets/AppEvnts.h"
#include "platform/widgets/Forms.h"

#include <QKeyEvent>
#include <QLabel>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace platform {

// TTabSheet

const TClassInfo& TTabSheet::StaticClassInfo() {
    using P = Published<TTabSheet>;
    // Caption goes through TControl's virtual GetText and SetText, so calls through these member
    // pointers reach TTabSheet's overrides and caption_.
    static const TClassInfo info{
        "TTabSheet",
        &TWinControl::StaticClassInfo(),
        {
            P::String("Caption", &TControl::GetText, &TControl::SetText),
            P::Boolean("TabVisible", &TTabSheet::GetTabVisible, &TTabSheet::SetTabVisible),
        }};
    return info;
}

// The plain QWidget becomes the tab's page. Registering it lets hint and tooltip lookups find this
// sheet.
TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner, new QWidget) {
    RegisterControlWidget(this, Widget());
}

TTabSheet::~TTabSheet() {
    // Owned components first, while this sheet is still a page.
    DestroyComponents();
    // Without this, the page control's pages_ would keep a pointer to a freed sheet.
    if (pageControl_)
        pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* pageControl) {
    // A sheet's page control is simply its parent; SetParent does all the bookkeeping.
    SetParent(pageControl);
}

// The order is: leave the old page control, reparent, then join the new one. The pageControl_ !=
// pageControl checks make setting the same parent again leave pages_ alone, so no page is listed
// twice. For example, moving a sheet from A to B removes A's tab, reparents the widget, then
// appends a tab to B. Moving it to a parent that is not a page control only removes it from A.
void TTabSheet::SetParent(TWinControl* parent) {
    auto* pageControl = dynamic_cast<TPageControl*>(parent);
    if (pageControl_ && pageControl_ != pageControl)
        pageControl_->RemovePage(this);
    TWinControl::SetParent(parent);
    if (pageControl && pageControl_ != pageControl)
        pageControl->AddPage(this);
}

std::string TTabSheet::GetText() const {
    // The caption is kept here rather than in the widget, because the tab shows it and the page
    // widget does not.
    return caption_;
}

// The caption is stored even when the sheet is on no page control, so a later AddPage can use it.
// The Qt tab index is found by widget, not by GetPageIndex.
void TTabSheet::SetText(const std::string& value) {
    caption_ = value;
    if (pageControl_ && pageControl_->TabWidget())
        pageControl_->TabWidget()->setTabText(pageControl_->TabIndexOf(this), QString::fromStdString(value));
}

void TTabSheet::SetTabVisible(bool value) {
    // Stored for a later AddPage in the same way as the caption.
    tabVisible_ = value;
    if (pageControl_ && pageControl_->TabWidget())
        pageControl_->TabWidget()->setTabVisible(pageControl_->TabIndexOf(this), value);
}

// This is the position in pages_, which follows the order of AddPage calls and is not read from
// the tab widget.
int TTabSheet::GetPageIndex() const {
    if (!pageControl_)
        return -1;
    auto& pages = pageControl_->pages_;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

// TPageControl

// Keeps Ctrl+Tab from changing pages while the tabs are locked.
class TPageControl::TTabWidget : public QTabWidget {
protected:
    // While SetEnabled(false) has disabled the tab bar, QTabWidget's handler is skipped, because
    // it would switch pages on Ctrl+Tab. QWidget's handler passes the key on as unhandled.
    void keyPressEvent(QKeyEvent* event) override {
        if (!tabBar()->isEnabled()) {
            QWidget::keyPressEvent(event);
            return;
        }
        QTabWidget::keyPressEvent(event);
    }
};

const TClassInfo& TPageControl::StaticClassInfo() {
    using P = Published<TPageControl>;
    // ActivePage and ActivePageIndex are two views of the same Qt current widget.
    static const TClassInfo info{
        "TPageControl",
        &TWinControl::StaticClassInfo(),
        {
            P::Class<TTabSheet>("ActivePage", &TTabSheet::StaticClassInfo, &TPageControl::GetActivePage,
                                &TPageControl::SetActivePage),
            P::Integer("ActivePageIndex", &TPageControl::GetActivePageIndex,
                       &TPageControl::SetActivePageIndex),
            P::Boolean("Enabled", &TPageControl::GetEnabled, &TPageControl::SetEnabled),
        }};
    return info;
}

TPageControl::TPageControl(TComponent* owner)
    : TWinControl(owner, new TTabWidget), signals_(std::make_unique<QObject>()) {
    RegisterControlWidget(this, Widget());
    QObject::connect(TabWidget(), &QTabWidget::currentChanged, signals_.get(), [this] {
        // A nonzero programmatic_ means the change came from AddPage, RemovePage or
        // SetActivePageIndex. For example, adding the first tab makes it current and emits
        // currentChanged, but OnChange stays silent.
        if (!programmatic_ && OnChange)
            OnChange(this);
    });
}

TPageControl::~TPageControl() {
    // Owned sheets go first; the others lose their pages with this control's widget.
    DestroyComponents();
    // Sheets this control does not own outlive it. Clearing their back-pointer keeps their setters
    // and destructor from calling into the freed control.
    for (TTabSheet* page : pages_)
        page->pageControl_ = nullptr;
}

QTabWidget* TPageControl::TabWidget() const {
    // The cast holds because the constructor always passes a TTabWidget.
    return static_cast<QTabWidget*>(Widget());
}

int TPageControl::TabIndexOf(const TTabSheet* page) const {
    // Returns -1 when either widget is missing or the page has no tab.
    return TabWidget() && page->Widget() ? TabWidget()->indexOf(page->Widget()) : -1;
}

void TPageControl::AddPage(TTabSheet* page) {
    // The link is recorded even for a sheet without a widget, but such a sheet gets no tab.
    pages_.push_back(page);
    page->pageControl_ = this;
    if (!TabWidget() || !page->Widget())
        return;
    // Adding a tab can change the current tab, as it does for the first one, so the change is
    // marked as made by code.
    ++programmatic_;
    int index = TabWidget()->addTab(page->Widget(), QString::fromStdString(page->caption_));
    TabWidget()->setTabVisible(index, page->tabVisible_);
    --programmatic_;
}

void TPageControl::RemovePage(TTabSheet* page) {
    // The tab is found by widget, so unlinking first does not affect the lookup. removeTab can
    // move the current tab, hence the guard.
    pages_.erase(std::remove(pages_.begin(), pages_.end(), page), pages_.end());
    page->pageControl_ = nullptr;
    int index = TabIndexOf(page);
    if (index >= 0) {
        ++programmatic_;
        TabWidget()->removeTab(index);
        --programmatic_;
    }
}

TTabSheet* TPageControl::GetActivePage() const {
    int index = GetActivePageIndex();
    // The Qt current widget is mapped back through pages_, so a page without a tab never counts as
    // active.
    return index >= 0 ? pages_[static_cast<size_t>(index)] : nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page) {
    // A null page or a sheet of another page control is ignored.
    if (page && page->pageControl_ == this)
        SetActivePageIndex(page->GetPageIndex());
}

int TPageControl::GetActivePageIndex() const {
    if (!TabWidget())
        return -1;
    // With no tabs there is no current widget, and the result is -1.
    QWidget* current = TabWidget()->currentWidget();
    for (size_t i = 0; i < pages_.size(); ++i)
        if (current && pages_[i]->Widget() == current)
            return static_cast<int>(i);
    return -1;
}

void TPageControl::SetActivePageIndex(int index) {
    // An out-of-range index is ignored. With three pages, index 3 or -1 changes nothing.
    if (!TabWidget() || index < 0 || index >= PageCount() || !pages_[static_cast<size_t>(index)]->Widget())
        return;
    ++programmatic_;
    TabWidget()->setCurrentWidget(pages_[static_cast<size_t>(index)]->Widget());
    --programmatic_;
}

void TPageControl::SetEnabled(bool value) {
    // Only the tab bar is disabled, so the controls on the pages stay usable. enabled_ is what
    // GetEnabled reports.
    enabled_ = value;
    if (TabWidget())
        TabWidget()->tabBar()->setEnabled(value);
}

// TStatusBar

const TClassInfo& TStatusBar::StaticClassInfo() {
    using P = Published<TStatusBar>;
    // SimpleText is read from and written to the simple label.
    static const TClassInfo info{
        "TStatusBar",
        &TWinControl::StaticClassInfo(),
        {
            P::Boolean("SimplePanel", &TStatusBar::GetSimplePanel, &TStatusBar::SetSimplePanel),
            P::String("SimpleText", &TStatusBar::GetSimpleText, &TStatusBar::SetSimpleText),
        }};
    return info;
}

TStatusBar::TStatusBar(TComponent* owner) : TWinControl(owner, new QStatusBar) {
    RegisterControlWidget(this, Widget());
    // The simple label gets stretch 1 so it spans the bar. Plain text keeps markup in hints from
    // being rendered.
    simple_ = new QLabel;
    simple_->setTextFormat(Qt::PlainText);
    StatusBar()->addWidget(simple_, 1);
    // This calls ShowPanels. With no panels yet, the simple label still shows.
    SetSimplePanel(false);
}

TStatusBar::~TStatusBar() = default;

QStatusBar* TStatusBar::StatusBar() const {
    return static_cast<QStatusBar*>(Widget());
}

void TStatusBar::SetParent(TWinControl* parent) {
    TWinControl::SetParent(parent);
    // The base class reparents first; the form's window then takes the bar as its status bar.
    if (auto* form = dynamic_cast<TForm*>(parent); form && form->Window() && StatusBar())
        form->Window()->setStatusBar(StatusBar());
}

void TStatusBar::SetSimplePanel(bool value) {
    simplePanel_ = value;
    ShowPanels();
}

// The simple text shows in simple mode, and when there are no panels to show.
void TStatusBar::ShowPanels() {
    if (!StatusBar())
        return;
    // For example, with SimplePanel off and two panels, the simple label hides and both panels
    // show. With no panels, the simple label shows either way.
    bool simple = simplePanel_ || panels_.empty();
    simple_->setVisible(simple);
    for (QLabel* panel : panels_)
        panel->setVisible(!simple);
}

std::string TStatusBar::GetSimpleText() const {
    // The text is read back from the label, so it matches what is shown.
    return StatusBar() ? simple_->text().toStdString() : std::string();
}

void TStatusBar::SetSimpleText(const std::string& value) {
    if (StatusBar())
        simple_->setText(QString::fromStdString(value));
}

// A width of 0 or less gives stretch 1, so the panel shares the spare room. A positive width is
// fixed, with stretch 0. The first panel returns 0.
int TStatusBar::AddPanel(int width) {
    if (!StatusBar())
        return -1;
    auto* panel = new QLabel;
    panel->setTextFormat(Qt::PlainText);
    if (width > 0)
        panel->setFixedWidth(width);
    StatusBar()->addWidget(panel, width > 0 ? 0 : 1);
    panels_.push_back(panel);
    // Adding the first panel hides the simple text unless SimplePanel is on.
    ShowPanels();
    return PanelCount() - 1;
}

std::string TStatusBar::GetPanelText(int index) const {
    if (!StatusBar())
        return {};
    // A bad index makes at() throw std::out_of_range.
    return panels_.at(static_cast<size_t>(index))->text().toStdString();
}

void TStatusBar::SetPanelText(int index, const std::string& value) {
    if (StatusBar())
        panels_.at(static_cast<size_t>(index))->setText(QString::fromStdString(value));
}

// TTrackBar

const TClassInfo& TTrackBar::StaticClassInfo() {
    using P = Published<TTrackBar>;
    // Orientation is streamed by the names trHorizontal and trVertical.
    static const TClassInfo info{
        "TTrackBar",
        &TWinControl::StaticClassInfo(),
        {
            P::Integer("Min", &TTrackBar::GetMin, &TTrackBar::SetMin),
            P::Integer("Max", &TTrackBar::GetMax, &TTrackBar::SetMax),
            P::Integer("Position", &TTrackBar::GetPosition, &TTrackBar::SetPosition),
            P::Integer("Frequency", &TTrackBar::GetFrequency, &TTrackBar::SetFrequency),
            P::Enumeration<TTrackBarOrientation>("Orientation", {"trHorizontal", "trVertical"},
                                                 &TTrackBar::GetOrientation, &TTrackBar::SetOrientation),
        }};
    return info;
}

TTrackBar::TTrackBar(TComponent* owner)
    : TWinControl(owner, new QSlider(Qt::Horizontal)), signals_(std::make_unique<QObject>()) {
    RegisterControlWidget(this, Widget());
    ForwardControlEvents(this, Widget(), false, signals_.get());
    // The defaults, range 0..10 with a tick every step, are set before valueChanged is connected,
    // so setup fires no OnChange.
    Slider()->setRange(0, 10);
    SetFrequency(1);
    // valueChanged is emitted for user drags, for setValue, and when SetMin or SetMax clamps the
    // value, so OnChange follows every Position change.
    QObject::connect(Slider(), &QSlider::valueChanged, signals_.get(), [this] {
        if (OnChange)
            OnChange(this);
    });
}

TTrackBar::~TTrackBar() = default;

QSlider* TTrackBar::Slider() const {
    return static_cast<QSlider*>(Widget());
}
int TTrackBar::GetMin() const {
    return Slider() ? Slider()->minimum() : 0;
}
int TTrackBar::GetMax() const {
    return Slider() ? Slider()->maximum() : 0;
}
int TTrackBar::GetPosition() const {
    return Slider() ? Slider()->value() : 0;
}
int TTrackBar::GetFrequency() const {
    return Slider() ? Slider()->tickInterval() : 0;
}

void TTrackBar::SetMin(int value) {
    if (Slider())
        Slider()->setMinimum(value);
}

void TTrackBar::SetMax(int value) {
    if (Slider())
        Slider()->setMaximum(value);
}

void TTrackBar::SetPosition(int value) {
    // QSlider clamps the value into Min..Max.
    if (Slider())
        Slider()->setValue(value);
}

void TTrackBar::SetFrequency(int value) {
    if (!Slider())
        return;
    Slider()->setTickInterval(value);
    // A frequency of 0 or less hides the ticks.
    Slider()->setTickPosition(value > 0 ? QSlider::TicksAbove : QSlider::NoTicks);
}

TTrackBarOrientation TTrackBar::GetOrientation() const {
    return Slider() && Slider()->orientation() == Qt::Vertical ? TTrackBarOrientation::trVertical
                                                               : TTrackBarOrientation::trHorizontal;
}

void TTrackBar::SetOrientation(TTrackBarOrientation value) {
    if (Slider())
        Slider()->setOrientation(value == TTrackBarOrientation::trVertical ? Qt::Vertical : Qt::Horizontal);
}

// TUpDown

const TClassInfo& TUpDown::StaticClassInfo() {
    using P = Published<TUpDown>;
    static const TClassInfo info{"TUpDown",
                                 &TWinControl::StaticClassInfo(),
                                 {
                                     P::Integer("Min", &TUpDown::GetMin, &TUpDown::SetMin),
                                     P::Integer("Max", &TUpDown::GetMax, &TUpDown::SetMax),
                                     P::Integer("Position", &TUpDown::GetPosition, &TUpDown::SetPosition),
                                     P::Integer("Increment", &TUpDown::GetIncrement, &TUpDown::SetIncrement),
                                     P::Boolean("Wrap", &TUpDown::GetWrap, &TUpDown::SetWrap),
                                 }};
    return info;
}

TUpDown::TUpDown(TComponent* owner) : TWinControl(owner, new QWidget), signals_(std::make_unique<QObject>()) {
    RegisterControlWidget(this, Widget());
    // The layout stacks the two buttons with no gaps; they expand to fill the widget.
    auto* layout = new QVBoxLayout(Widget());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto addButton = [&](Qt::ArrowType arrow, TUDBtnType type) {
        auto* button = new QToolButton;
        button->setArrowType(arrow);
        // Auto-repeat keeps emitting clicked while a button is held, so Position keeps stepping.
        button->setAutoRepeat(true);
        // The buttons never take focus, so focus stays where it was.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        layout->addWidget(button);
        // signals_ as context drops these connections when the control is destroyed.
        QObject::connect(button, &QToolButton::clicked, signals_.get(), [this, type] { Click(type); });
    };
    addButton(Qt::UpArrow, TUDBtnType::btNext);
    addButton(Qt::DownArrow, TUDBtnType::btPrev);
}

TUpDown::~TUpDown() = default;

void TUpDown::SetPosition(int value) {
    // The bounds are ordered first, as std::clamp needs low <= high. With Min 10 and Max 0,
    // setting 15 gives 10.
    position_ = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
}

void TUpDown::Click(TUDBtnType button) {
    // Example: Min 0, Max 100, Increment 5, Position 98, btNext gives 103, which becomes 100, or 0
    // with Wrap.
    int next = button == TUDBtnType::btNext ? position_ + increment_ : position_ - increment_;
    if (next > max_)
        next = wrap_ ? min_ : max_;
    else if (next < min_)
        next = wrap_ ? max_ : min_;
    position_ = next;
    if (OnClick)
        OnClick(this, button);
}

} // namespace platform
