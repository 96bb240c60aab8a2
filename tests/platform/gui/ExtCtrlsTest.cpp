#include "platform/widgets/ExtCtrls.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGroupBox>
#include <QSplitter>
#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;

namespace {

// Runs the event loop until `done` is true. The guard ends only a hang: a
// busy machine may take long, never too long.
void RunUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < testsupport::ToolGuardMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Whether the two panes fill the panel at this height: it has been laid out at
// it, wherever it put the bar.
bool PanesFill(TSplitterPanel* panel, TControl* first, TControl* second, int height) {
    QSplitter* s = panel->Splitter();
    return s->height() == height && first->GetHeight() + s->handleWidth() + second->GetHeight() == height;
}

} // namespace

TEST(Timer, HandlerThatDisablesItFiresOnce) {
    TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(20);
    int fired = 0;
    timer.OnTimer = [&](TObject*) {
        ++fired;
        timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    RunUntil([&] { return fired > 0; });
    ASSERT_EQ(fired, 1);
    // Had it gone on, it would fire again before a wait of 300 ms started
    // now ends: due earlier, it runs first, however late the loop gets there.
    bool waited = false;
    QTimer wait;
    wait.setSingleShot(true);
    QObject::connect(&wait, &QTimer::timeout, [&] { waited = true; });
    wait.start(300);
    RunUntil([&] { return waited || fired > 1; });
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(timer.GetEnabled());
}

TEST(Timer, DisablingAndEnablingStartsTheWaitAnew) {
    // The recalculation waits for the last of several quick changes.
    TTimer timer(nullptr);
    timer.SetEnabled(false);
    timer.SetInterval(100);
    QElapsedTimer clock;
    qint64 firedAt = -1;
    timer.OnTimer = [&](TObject*) {
        firedAt = clock.elapsed();
        timer.SetEnabled(false);
    };
    timer.SetEnabled(true);
    clock.start();
    // No events run while we sleep past the first wait, so only the restart
    // below can decide when the timer fires, however loaded the machine is.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    timer.SetEnabled(false);
    timer.SetEnabled(true);
    timer.SetEnabled(true); // already on: the wait goes on
    RunUntil([&] { return firedAt >= 0; });
    ASSERT_GE(firedAt, 0);
    EXPECT_GE(firedAt, 200);
}

TEST(SplitterPanel, PositionSetBeforeShowingIsTheSecondPanesSizeAndStays) {
    TComponent owner;
    auto* splitter = new TSplitterPanel(&owner);
    splitter->SetName("acSplitterPanelStills");
    auto* top = new TPanel(&owner);
    auto* bottom = new TPanel(&owner);
    top->SetParent(splitter);
    bottom->SetParent(splitter);
    SetPropFromText(*splitter, "SplitterPos", "114");
    EXPECT_EQ(splitter->GetSplitterPos(), 114) << "kept until the panel has a size";
    splitter->SetBounds(0, 0, 300, 400);
    splitter->Show();
    RunUntil([&] { return PanesFill(splitter, top, bottom, 400); });
    EXPECT_EQ(bottom->GetHeight(), 114);
    int resizes = 0;
    top->OnResize = [&](TObject*) { ++resizes; };
    splitter->SetHeight(500);
    RunUntil([&] { return PanesFill(splitter, top, bottom, 500); });
    EXPECT_EQ(bottom->GetHeight(), 114) << "the first pane takes the growth";
    EXPECT_GT(resizes, 0);
    EXPECT_EQ(GetPropAsText(*splitter, "SplitterPos"), "114");
    splitter->SetSplitterPos(200);
    EXPECT_EQ(bottom->GetHeight(), 200);
    splitter->SetLocked(true);
    EXPECT_FALSE(splitter->Splitter()->handle(1)->isEnabled());
}

TEST(SplitterPanel, APositionOutlivesALayoutTooSmallForIt) {
    // The window is laid out at its first size before it gets the one it kept.
    TComponent owner;
    auto* splitter = new TSplitterPanel(&owner);
    auto* top = new TPanel(&owner);
    auto* bottom = new TPanel(&owner);
    top->SetParent(splitter);
    bottom->SetParent(splitter);
    top->Widget()->setMinimumHeight(200);
    splitter->SetSplitterPos(306);
    splitter->SetBounds(0, 0, 300, 400);
    splitter->Show();
    RunUntil([&] { return PanesFill(splitter, top, bottom, 400); });
    const int fits = bottom->GetHeight();
    EXPECT_LT(fits, 306) << "held to what the first pane leaves";
    EXPECT_EQ(splitter->GetSplitterPos(), fits) << "what the pane has while shown";

    splitter->SetHeight(700);
    RunUntil([&] { return PanesFill(splitter, top, bottom, 700); });
    EXPECT_EQ(bottom->GetHeight(), 306);
    EXPECT_EQ(splitter->GetSplitterPos(), 306);

    // Out of sight, a layout at another size changes nothing asked for.
    splitter->Hide();
    splitter->SetHeight(350);
    EXPECT_EQ(splitter->GetSplitterPos(), 306);
}

TEST(CheckGroupBox, ContentsAreEnabledExactlyWhileTicked) {
    TComponent owner;
    auto* group = new TCheckGroupBox(&owner);
    group->SetName("acCheckGroupBoxLimitPrint");
    auto* start = new TPanel(&owner);
    start->SetParent(group);
    int clicks = 0;
    group->OnCheckBoxClick = [&](TObject*) { ++clicks; };
    EXPECT_FALSE(group->GetChecked());
    EXPECT_FALSE(start->Widget()->isEnabled()) << "placed on an unticked box";
    SetPropFromText(*group, "Checked", "True");
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(start->GetEnabled());
    EXPECT_TRUE(start->Widget()->isEnabled());
    group->SetChecked(true);
    EXPECT_EQ(clicks, 1) << "no change, no event";
    group->SetChecked(false);
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(start->GetEnabled());
    EXPECT_FALSE(start->Widget()->isEnabled());
    group->SetEnabled(true);
    EXPECT_TRUE(group->GroupBox()->isEnabled()) << "the box itself stays usable";
}
