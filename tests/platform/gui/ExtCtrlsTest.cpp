#include "platform/widgets/ExtCtrls.h"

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

// Runs the event loop until `done` is true or the time is up.
void RunUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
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
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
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
    RunUntil([&] { return firedAt >= 0; }, 2000);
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
    RunUntil([&] { return bottom->GetHeight() == 114; }, 1000);
    EXPECT_EQ(bottom->GetHeight(), 114);
    int resizes = 0;
    top->OnResize = [&](TObject*) { ++resizes; };
    splitter->SetHeight(500);
    RunUntil([&] { return top->GetHeight() > 300; }, 1000);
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
    RunUntil([&] { return top->GetHeight() == 200; }, 1000);
    const int fits = bottom->GetHeight();
    EXPECT_LT(fits, 306) << "held to what the first pane leaves";
    EXPECT_EQ(splitter->GetSplitterPos(), fits) << "what the pane has while shown";

    splitter->SetHeight(700);
    RunUntil([&] { return bottom->GetHeight() == 306; }, 1000);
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
