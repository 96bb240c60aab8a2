#include "platform/widgets/AppEvnts.h"

#include "platform/widgets/Controls.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace platform {

namespace {

constexpr const char* ControlProperty = "tessalyControl";

std::string& CurrentHint() {
    static std::string hint;
    return hint;
}

std::vector<TApplicationEvents*>& EventObjects() {
    static std::vector<TApplicationEvents*> list;
    return list;
}

// The hint of a widget: the first non-empty one at or above it. A control's
// hint is its widget's tooltip, so plain widgets inside a control count too.
std::string HintOfWidget(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (!w->toolTip().isEmpty())
            return w->toolTip().toStdString();
        if (w->isWindow())
            break;
    }
    return {};
}

// Watches every widget of the application for the mouse entering and leaving
// and for tooltip requests.
class THintFilter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Enter:
            if (auto* w = qobject_cast<QWidget*>(watched))
                SetApplicationHint(HintOfWidget(w));
            break;
        case QEvent::Leave:
            // Qt sends the leave before the enter of the widget now under the
            // mouse; the parent's hint holds when the mouse went back to it.
            if (auto* w = qobject_cast<QWidget*>(watched))
                SetApplicationHint(w->isWindow() ? std::string() : HintOfWidget(w->parentWidget()));
            break;
        case QEvent::ToolTip:
            if (auto* w = qobject_cast<QWidget*>(watched)) {
                TControl* control = ControlOfWidget(w);
                if (control && !control->GetShowHint())
                    return true;
            }
            break;
        default:
            break;
        }
        return false;
    }
};

void EnsureHintFilter() {
    static THintFilter* filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new THintFilter;
    // Goes with the application object.
    filter->setParent(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
}

} // namespace

const TClassInfo& TApplicationEvents::StaticClassInfo() {
    static const TClassInfo info{"TApplicationEvents", &TComponent::StaticClassInfo(), {}};
    return info;
}

TApplicationEvents::TApplicationEvents(TComponent* owner) : TComponent(owner) {
    EventObjects().push_back(this);
    EnsureHintFilter();
}

TApplicationEvents::~TApplicationEvents() {
    auto& list = EventObjects();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

const std::string& ApplicationHint() {
    return CurrentHint();
}

void SetApplicationHint(const std::string& hint) {
    if (hint == CurrentHint())
        return;
    CurrentHint() = hint;
    // A handler may free event objects; work on a copy and skip the gone ones.
    std::vector<TApplicationEvents*> targets = EventObjects();
    for (TApplicationEvents* events : targets) {
        auto& live = EventObjects();
        if (std::find(live.begin(), live.end(), events) != live.end() && events->OnHint)
            events->OnHint(events);
    }
}

void RegisterControlWidget(TControl* control, QWidget* widget) {
    if (!widget)
        return;
    widget->setProperty(ControlProperty, QVariant::fromValue(static_cast<void*>(control)));
    EnsureHintFilter();
}

TControl* ControlOfWidget(QWidget* widget) {
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        QVariant v = w->property(ControlProperty);
        if (v.isValid())
            return static_cast<TControl*>(v.value<void*>());
        if (w->isWindow())
            break;
    }
    return nullptr;
}

} // namespace platform
