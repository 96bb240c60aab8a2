/*
 * Checks, with Qt events sent straight to widgets, two things about hints. TApplicationEvents
 * reports the hint of the control under the mouse, falling back to the nearest hinted parent. A
 * tooltip request reaches a control's widget only once SetShowHint(true) has been called. Enter,
 * Leave and ToolTipShown build the events that the two tests feed in.
 */
#include "platform/widgets/AppEvnts.h"
#include "platform/widgets/ExtCtrls.h"

#include <QApplication>
#include <QComboBox>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// sendEvent delivers the enter event at once, so no real mouse or event loop is needed.
void Enter(QWidget* w) {
    QEnterEvent e(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QCoreApplication::sendEvent(w, &e);
}

void Leave(QWidget* w) {
    QEvent e(QEvent::Leave);
    QCoreApplication::sendEvent(w, &e);
}

// Sees whether a tooltip request got past the application's filters.
class TToolTipProbe : public QObject {
public:
    bool reached = false;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ToolTip)
            reached = true;
        // Returning true swallows the request, so it only records that the request arrived and no
        // tooltip is ever shown.
        return true;
    }
};

// Application-wide filters run before filters on the widget, so the probe sees the request only if
// the application's own filtering let it through.
bool ToolTipShown(QWidget* w) {
    TToolTipProbe probe;
    w->installEventFilter(&probe);
    QHelpEvent e(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
    QCoreApplication::sendEvent(w, &e);
    w->removeEventFilter(&probe);
    return probe.reached;
}

} // namespace

TEST(Hints, TheControlUnderTheMouseGivesTheApplicationHint) {
    TComponent owner;
    TApplicationEvents events(&owner);
    std::vector<std::string> hints;
    // Each OnHint call records the application hint current at that moment.
    events.OnHint = [&](TObject*) { hints.push_back(ApplicationHint()); };
    auto* group = new TGroupBox(&owner);
    group->SetHint("Print only specific pages");
    auto* box = new TComboBox(&owner);
    box->SetParent(group);
    box->SetHint("Select the printer to use");
    auto* plain = new TPanel(&owner);
    plain->SetParent(group);
    auto* bare = new TPanel(&owner); // no hint anywhere above it

    Enter(box->ComboBox()->lineEdit()); // a widget inside the control
    Enter(plain->Widget());             // no hint of its own: its parent's
    Leave(plain->Widget());
    Enter(bare->Widget());
    // The combo's inner line edit counts as the combo, the hintless panel takes the group's hint,
    // and a control with no hinted ancestor gives an empty hint.
    EXPECT_EQ(hints,
              (std::vector<std::string>{"Select the printer to use", "Print only specific pages", ""}));
}

TEST(Hints, TooltipsShowOnlyWithShowHint) {
    TCheckBox margin(nullptr);
    margin.SetHint("Margin is specified as a percentage of card size");
    // Setting a hint alone is not enough: the request is held back until ShowHint is on.
    EXPECT_FALSE(ToolTipShown(margin.Widget()));
    margin.SetShowHint(true);
    EXPECT_TRUE(ToolTipShown(margin.Widget()));
}
