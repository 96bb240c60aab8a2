/*
 * Tests the windowed base controls. It checks their version and about text, and that a write to
 * About through the class's property info is ignored. It checks the default silver fill and sunken
 * border in grabbed pixels. For the scrolling control it checks scroll bar visibility and
 * clamping, how children move when scrolled, and that mouse and key events reach its handlers in
 * client coordinates and virtual key codes.
 */
#include "printengine/visual/PzControls.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace printengine;

TEST(PzControls, WindowedBasesReportTheVersionAndIgnoreWritesToAbout) {
    TPzWinControl control(nullptr);
    TPzComboBox combo(nullptr);
    EXPECT_EQ(control.GetVersion(), 2.96L);
    EXPECT_EQ(combo.GetVersion(), 2.96L);
    EXPECT_EQ(control.GetAbout(), "TPzWinControl v2.96.6");
    EXPECT_EQ(combo.GetAbout(), "TPzComboBox v2.96.6");
    const platform::TPropInfo* about = combo.ClassType().FindProperty("About");
    ASSERT_NE(about, nullptr);
    // Writing through the published property info still leaves the about text as it was.
    about->Set(combo, std::string("changed"));
    EXPECT_EQ(combo.GetAbout(), "TPzComboBox v2.96.6");
    // The combo box is still a combo box.
    combo.GetItems()->Add("A4");
    combo.SetItemIndex(0);
    EXPECT_EQ(combo.GetText(), "A4");
}

TEST(PzControls, SilverGroundWithASunkenBorderByDefault) {
    TPzWinControl control(nullptr);
    EXPECT_EQ(control.GetColor(), platform::clSilver);
    EXPECT_FALSE(control.GetParentColor());
    EXPECT_EQ(control.GetBorderStyle(), TBorderStyle::bsSingle);
    control.SetBounds(0, 0, 20, 10);
    QImage shot = control.Widget()->grab().toImage();
    // The middle pixel is silver, the top edge dark grey and the bottom edge white, the shading of
    // a sunken border.
    EXPECT_EQ(shot.pixelColor(10, 5), QColor(192, 192, 192));
    EXPECT_EQ(shot.pixelColor(10, 0), QColor(128, 128, 128));
    ASSERT_EQ(shot.size(), QSize(20, 10));
    EXPECT_EQ(shot.pixelColor(10, 9), QColor(255, 255, 255));

    // With no border, the new fill colour reaches the edge rows too.
    control.SetBorderStyle(TBorderStyle::bsNone);
    control.SetColor(platform::clRed);
    shot = control.Widget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 0), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(10, 5), QColor(255, 0, 0));
}

TEST(PzScrollingWinControl, ScrollBarsFollowTheRangeAndChildrenScroll) {
    TPzScrollingWinControl control(nullptr);
    EXPECT_EQ(control.GetAbout(), "TPzScrollingWinControl v2.96.6");
    control.SetBounds(0, 0, 204, 104);
    // The single border takes two pixels on each side.
    EXPECT_EQ(control.GetClientWidth(), 200);
    EXPECT_EQ(control.GetClientHeight(), 100);
    EXPECT_FALSE(control.HorzScrollBar().IsScrollBarVisible());

    platform::TCustomControl child(nullptr);
    child.SetParent(&control);
    child.SetBounds(0, 0, 150, 600);
    // A range of 600 over a 100-pixel client area needs a vertical bar, and the 150-wide child
    // must still fit so that no horizontal bar appears.
    control.VertScrollBar().SetRange(600);
    EXPECT_TRUE(control.VertScrollBar().IsScrollBarVisible());
    EXPECT_FALSE(control.HorzScrollBar().IsScrollBarVisible());
    int client = control.GetClientHeight();
    // Positions are clamped to 0 through range minus client height: 10000 gives 600 - client, and
    // -5 gives 0.
    control.VertScrollBar().SetPosition(10000);
    EXPECT_EQ(control.VertScrollBar().GetPosition(), 600 - client);
    control.VertScrollBar().SetPosition(-5);
    EXPECT_EQ(control.VertScrollBar().GetPosition(), 0);
    control.VertScrollBar().SetPosition(120);
    QWidget* viewport = control.ScrollArea()->viewport();
    // At position 120, the child's origin sits 120 pixels above the viewport's top.
    EXPECT_EQ(child.Widget()->mapTo(viewport, QPoint(0, 0)), QPoint(0, -120));
    EXPECT_EQ(control.VertScrollBar().GetIncrement(), 8);

    control.SetBorderStyle(TBorderStyle::bsNone);
    // Without the border, the client width plus the vertical bar's width is the full 204.
    EXPECT_EQ(control.GetClientWidth() + control.ScrollArea()->verticalScrollBar()->width(), 204);
    child.SetParent(nullptr);
}

TEST(PzScrollingWinControl, OwnHandlersGetClientCoordinatesAndKeys) {
    TPzScrollingWinControl control(nullptr);
    control.SetBounds(0, 0, 104, 104);
    control.VertScrollBar().SetRange(500);
    control.VertScrollBar().SetPosition(50);
    int x = -1, y = -1;
    control.OnMouseDown = [&](platform::TObject*, platform::TMouseButton, platform::TShiftState, int mx,
                              int my) {
        x = mx;
        y = my;
    };
    // The press is sent to the client widget, and the handler gets the point measured from the
    // visible top, not from the scrolled content.
    QWidget* host = control.ClientWidget();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(30, 70), host->mapToGlobal(QPointF(30, 70)),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(host, &press);
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 20); // 70 on the scrolled area is 20 below the visible top

    int key = 0;
    control.OnKeyDown = [&](platform::TObject*, int& k, platform::TShiftState) { key = k; };
    control.SetFocus();
    // PageDown reaches OnKeyDown as the VK_NEXT key code.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
    QCoreApplication::sendEvent(control.Widget(), &down);
    EXPECT_EQ(key, platform::VK_NEXT);
}
