// The spin edit on Qt's offscreen platform: change events, clamping, the
// buttons and keys, refused pastes, the gauge and the popup slider.
#include "controls/ZQSpinEdit.h"

#include "platform/core/TypInfo.h"
#include "platform/widgets/Menus.h"
#include "tests/platform/gui/ContextMenuSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <clocale>
#include <cmath>
#include <limits>
#include <memory>

using namespace controls;
using platform::TObject;
using platform::TWinControl;

namespace {

// A shown, active window holding the spin edit and a second edit to move the focus to.
class SpinEditTest : public testing::Test {
protected:
    // The spin edit is both owned and parented by the host, which is why TearDown frees it first.
    void SetUp() override {
        host = std::make_unique<TWinControl>(nullptr, new QWidget);
        host->Widget()->resize(300, 100);
        spin = new TZQSpinEdit(host.get());
        spin->SetParent(host.get());
        spin->SetBounds(10, 10, 150, 30);
        other = new QLineEdit(host->Widget());
        other->move(10, 60);
        host->Widget()->show();
        // Activating the window and processing events lets focus move inside it on the offscreen
        // platform, as the hasFocus checks and FocusElsewhere expect.
        host->Widget()->activateWindow();
        QApplication::setActiveWindow(host->Widget());
        QApplication::processEvents();
        // The handler is set last, so nothing done during setup is counted; every call also checks
        // that the sender is the spin edit.
        spin->OnChange = [this](TObject* sender) {
            EXPECT_EQ(sender, spin);
            ++changes;
        };
    }

    void TearDown() override {
        // Freed before its parent: a TWinControl frees its list of children
        // before its owned components, so a child it both owns and parents
        // would reach into that freed list.
        delete spin;
        host.reset();
    }

    QLineEdit* Edit() const { return spin->Edit(); }

    // Sends a press and a release straight to the edit; text is the character the key would type,
    // such as "5" for Key_5.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
        QApplication::sendEvent(Edit(), &press);
        QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
        QApplication::sendEvent(Edit(), &release);
    }

    // at is local to target and also mapped to global coordinates; button is the one that changed,
    // held the buttons down after the event.
    static void Mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons held) {
        QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    // Processing events delivers the focus-out, so the spin edit's leave handling has run when
    // this returns.
    void FocusElsewhere() {
        other->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
    }

    std::unique_ptr<TWinControl> host;
    TZQSpinEdit* spin = nullptr;
    QLineEdit* other = nullptr;
    int changes = 0;
};

TEST_F(SpinEditTest, StartsAsTheControlIsMade) {
    EXPECT_EQ(spin->GetTextValue(), "0");
    EXPECT_EQ(spin->GetValue(), 0);
    EXPECT_EQ(spin->GetMinValue(), 0);
    EXPECT_EQ(spin->GetMaxValue(), 100);
    EXPECT_EQ(spin->GetIncrement(), 1.0);
    EXPECT_EQ(spin->GetPrecision(), 2);
    // 150 is also the width the popup slider opens with in PopupSliderFollowsTheDragButton.
    EXPECT_EQ(spin->GetTrackBarWidth(), 150);
    EXPECT_FALSE(spin->GetEditorEnabled());
    EXPECT_EQ(Edit()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(spin->Popup()->Widget()->isVisible());
}

TEST_F(SpinEditTest, ValueIsAPublishedFloatWhoseSetterClampsAndNotifies) {
    // The lookup with "value" finds the property the other calls name "Value", so property names
    // match without regard to case.
    const platform::TPropInfo& info = platform::GetPropInfo(*spin, "value");
    EXPECT_EQ(info.Kind, platform::TPropKind::Float);
    platform::SetPropFromText(*spin, "Value", "250");
    // 250 is clamped to MaxValue 100 and written with the default precision of 2; the rewrite
    // counts as two changes.
    EXPECT_EQ(spin->GetTextValue(), "100.00");
    EXPECT_EQ(changes, 2);
    // The property's text is the number itself, not the edit's formatted text.
    EXPECT_EQ(platform::GetPropAsText(*spin, "Value"), "100");
    platform::SetPropFromText(*spin, "TrackBarOrientation", "trVertical");
    EXPECT_EQ(spin->GetTrackBarOrientation(), TTrackBarOrientation::trVertical);
}

TEST_F(SpinEditTest, OnChangeCountsFollowTheTextChange) {
    struct Step {
        const char* what;
        int precision;
        double value;
        const char* text;
        int changes;
    };
    // Steps run in order on the same control, so each starts from the state the one before left:
    // the second 5 is already shown and gives no change, and the second 2.4 at precision 0 leaves
    // the text at "2" yet still counts once.
    const Step steps[] = {
        {"the text changes: twice", 2, 5, "5.00", 2},
        {"the value already read: none", 2, 5, "5.00", 0},
        {"clamped to MaxValue", 2, 150, "100.00", 2},
        {"below MinValue", 2, -3, "0.00", 2},
        {"precision 0 shows 2", 0, 2.4, "2", 2},
        {"again 2.4: the text stays, once", 0, 2.4, "2", 1},
        {"not finite: refused", 0, std::numeric_limits<double>::quiet_NaN(), "2", 0},
        {"infinite: refused", 0, std::numeric_limits<double>::infinity(), "2", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        spin->SetPrecision(s.precision);
        changes = 0;
        spin->SetValue(s.value);
        EXPECT_EQ(spin->GetTextValue(), s.text);
        EXPECT_EQ(changes, s.changes);
    }
}

TEST_F(SpinEditTest, SettersHoldTheirRangesAndRewriteTheText) {
    // Width is held between 50 and 300: 10 becomes 50 and 999 becomes 300.
    spin->SetTrackBarWidth(10);
    EXPECT_EQ(spin->GetTrackBarWidth(), 50);
    spin->SetTrackBarWidth(999);
    EXPECT_EQ(spin->GetTrackBarWidth(), 300);
    spin->SetValue(1.25);
    changes = 0;
    // Precision is capped at 6, and changing it rewrites the text of the current value 1.25, with
    // two changes.
    spin->SetPrecision(9);
    EXPECT_EQ(spin->GetPrecision(), 6);
    EXPECT_EQ(spin->GetTextValue(), "1.250000");
    EXPECT_EQ(changes, 2);
    // A negative precision writes no decimals: 1.25 shows as "1".
    spin->SetPrecision(-1);
    EXPECT_EQ(spin->GetTextValue(), "1");
    // A gauge height of 9 is raised to 11, and the control's height then stays at least its
    // minimum.
    spin->SetGaugeHeight(9);
    EXPECT_EQ(spin->Gauge()->GetHeight(), 11);
    EXPECT_GE(spin->GetHeight(), spin->GetMinHeight());
    // Bounds and steps that are not finite are refused.
    spin->SetMaxValue(std::numeric_limits<double>::infinity());
    spin->SetMinValue(std::numeric_limits<double>::quiet_NaN());
    spin->SetIncrement(std::numeric_limits<double>::infinity());
    EXPECT_EQ(spin->GetMaxValue(), 100);
    EXPECT_EQ(spin->GetMinValue(), 0);
    EXPECT_EQ(spin->GetIncrement(), 1);
}

// With MinValue equal to MaxValue no clamping happens at all, so values far outside 3 are kept.
TEST_F(SpinEditTest, EqualBoundsClampNothing) {
    spin->SetMaxValue(3);
    spin->SetMinValue(3);
    spin->SetValue(-40);
    EXPECT_EQ(spin->GetValue(), -40);
    spin->SetValue(1e6);
    EXPECT_EQ(spin->GetValue(), 1e6);
}

TEST_F(SpinEditTest, MovingABoundPastTheValueMovesTheValue) {
    spin->SetValue(50);
    changes = 0;
    // Lowering MaxValue to 20, below the value 50, pulls the value down and rewrites the text, two
    // changes.
    spin->SetMaxValue(20);
    EXPECT_EQ(spin->GetTextValue(), "20.00");
    EXPECT_EQ(changes, 2);
    spin->SetMaxValue(1000); // raising a bound leaves the value alone
    EXPECT_EQ(spin->GetTextValue(), "20.00");
    changes = 0;
    // Raising MinValue to 30, above the value 20, pushes it up the same way.
    spin->SetMinValue(30);
    EXPECT_EQ(spin->GetTextValue(), "30.00");
    EXPECT_EQ(changes, 2);
}

TEST_F(SpinEditTest, ReadingRepairsAnEmptyOrUnreadableText) {
    struct Case {
        const char* text;
        double value;
        const char* after;
        int changes;
    };
    spin->SetMinValue(3);
    // SetTextValue stores the text as given and GetValue does the reading. Empty text and a lone
    // "-" read as 0 and are rewritten as "0" even with MinValue 3; a leading number is read and
    // the rest left as typed, so " 12abc" gives 12 and "abc" gives 0, neither rewritten;
    // non-finite results such as "inf", "nan" and the overflowing "1e999" become MinValue and are
    // rewritten as "3", each rewrite counting once.
    const Case cases[] = {
        {"", 0, "0", 1},    {"-", 0, "0", 1},   {" 12abc", 12, " 12abc", 0}, {"abc", 0, "abc", 0},
        {"inf", 3, "3", 1}, {"nan", 3, "3", 1}, {"1e999", 3, "3", 1},        {"1.5e1", 15, "1.5e1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        spin->SetTextValue(c.text);
        // Counting starts after the text is set, so only repairs made by the read show up.
        changes = 0;
        EXPECT_EQ(spin->GetValue(), c.value);
        EXPECT_EQ(spin->GetTextValue(), c.after);
        EXPECT_EQ(changes, c.changes);
    }
}

TEST_F(SpinEditTest, NumberTextIgnoresTheUsersLocale) {
    // Skipped when the system cannot switch to a German locale, which uses a comma as its decimal
    // mark.
    if (!std::setlocale(LC_ALL, "de_DE.utf8"))
        GTEST_SKIP() << "no German locale installed";
    spin->SetValue(1.5);
    EXPECT_EQ(spin->GetTextValue(), "1.50");
    spin->SetTextValue("2,5");
    // Reading stops at the comma, so "2,5" gives 2 instead of 2.5.
    EXPECT_EQ(spin->GetValue(), 2);
    // Switches back to the C locale so later tests do not run under the German one.
    std::setlocale(LC_ALL, "C");
}

TEST_F(SpinEditTest, ButtonsAndArrowKeysStepWithinTheBounds) {
    // From 98.5 one step of 1 reaches 99.5, the next is clamped to 100, and a step at the bound
    // changes nothing and fires no OnChange.
    spin->SetValue(98.5);
    spin->UpButton()->click();
    EXPECT_EQ(spin->GetValue(), 99.5);
    spin->UpButton()->click();
    EXPECT_EQ(spin->GetValue(), 100);
    changes = 0;
    spin->UpButton()->click();
    EXPECT_EQ(spin->GetValue(), 100);
    EXPECT_EQ(changes, 0);
    // Clicking a button leaves the focus in the edit, so the arrow keys below reach it.
    EXPECT_TRUE(Edit()->hasFocus());

    Key(Qt::Key_Down);
    EXPECT_EQ(spin->GetValue(), 99);
    spin->SetValue(1);
    spin->DownButton()->click();
    EXPECT_EQ(spin->GetValue(), 0);
    Key(Qt::Key_Up);
    EXPECT_EQ(spin->GetValue(), 1);
    // Two steps down from 1 stop at MinValue 0.
    Key(Qt::Key_Down);
    Key(Qt::Key_Down);
    EXPECT_EQ(spin->GetValue(), 0);
}

TEST_F(SpinEditTest, ArrowKeysAreConsumedAndOtherKeysReachOnKeyDown) {
    std::vector<int> seen;
    spin->OnKeyDown = [&](TObject*, int& key, platform::TShiftState) { seen.push_back(key); };
    Key(Qt::Key_Up);
    Key(Qt::Key_Home);
    // The Up arrow is used for stepping and never reaches OnKeyDown, while Home arrives converted
    // to VK_HOME.
    EXPECT_EQ(seen, std::vector<int>{platform::VK_HOME});
}

TEST_F(SpinEditTest, LeavingTheControlClampsATypedValue) {
    spin->SetMaxValue(10);
    spin->SetFocus();
    QApplication::processEvents();
    ASSERT_TRUE(Edit()->hasFocus());
    Edit()->selectAll();
    Key(Qt::Key_5, Qt::NoModifier, "5");
    Key(Qt::Key_0, Qt::NoModifier, "0");
    // While the edit has focus the typed 50 stays above MaxValue 10; the clamp waits for the focus
    // to leave.
    EXPECT_EQ(spin->GetTextValue(), "50");
    int exits = 0;
    spin->OnExit = [&](TObject*) { ++exits; };
    changes = 0;
    FocusElsewhere();
    EXPECT_EQ(spin->GetTextValue(), "10.00");
    // Leaving rewrites the text as "10.00", two changes, and OnExit still runs once.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(exits, 1);

    // In range, or without bounds, leaving changes nothing.
    spin->SetMinValue(10);
    spin->SetFocus();
    // MinValue now equals MaxValue 10, and equal bounds clamp nothing, so 70 is left as typed.
    spin->SetTextValue("70");
    changes = 0;
    FocusElsewhere();
    EXPECT_EQ(spin->GetTextValue(), "70");
    EXPECT_EQ(changes, 0);
}

TEST_F(SpinEditTest, PasteAndCutAreRefusedUnlessTheEditorIsEnabled) {
    spin->SetFocus();
    spin->SetTextValue("12");
    QApplication::clipboard()->setText("42");

    // Tries every paste route: Ctrl+V, Shift+Insert, a middle click at the end of the text and a
    // dropped text.
    auto tryEveryPaste = [&] {
        Edit()->selectAll();
        Key(Qt::Key_V, Qt::ControlModifier, "\x16");
        Edit()->selectAll();
        Key(Qt::Key_Insert, Qt::ShiftModifier);
        Edit()->end(false);
        Mouse(Edit(), QEvent::MouseButtonPress, {5, 5}, Qt::MiddleButton, Qt::MiddleButton);
        Mouse(Edit(), QEvent::MouseButtonRelease, {5, 5}, Qt::MiddleButton, Qt::NoButton);
        QMimeData mime;
        mime.setText("77");
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Edit(), &drop);
    };
    tryEveryPaste();
    EXPECT_EQ(spin->GetTextValue(), "12");
    Edit()->selectAll();
    // Cut is refused the same way, by Ctrl+X and by Shift+Delete.
    Key(Qt::Key_X, Qt::ControlModifier, "\x18");
    Key(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(spin->GetTextValue(), "12");

    // The caller owns the menu CreateContextMenu returns, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(spin->Edit()->CreateContextMenu());
    int checked = 0;
    for (QAction* action : menu->actions())
        if (action->objectName() == "edit-cut" || action->objectName() == "edit-paste") {
            EXPECT_FALSE(action->isEnabled()) << action->objectName().toStdString();
            ++checked;
        }
    // Requiring both entries keeps the loop from passing because it found nothing.
    EXPECT_EQ(checked, 2);

    // Read-only refuses it even with the editor enabled.
    spin->SetEditorEnabled(true);
    spin->SetReadOnly(true);
    Edit()->selectAll();
    Key(Qt::Key_V, Qt::ControlModifier, "\x16");
    EXPECT_EQ(spin->GetTextValue(), "12");

    spin->SetReadOnly(false);
    Edit()->selectAll();
    Key(Qt::Key_V, Qt::ControlModifier, "\x16");
    // Editable and writable, the same paste replaces the selected "12" with the clipboard's "42".
    EXPECT_EQ(spin->GetTextValue(), "42");
    menu.reset(spin->Edit()->CreateContextMenu());
    for (QAction* action : menu->actions())
        if (action->objectName() == "edit-paste") {
            EXPECT_TRUE(action->isEnabled());
        }
}

TEST_F(SpinEditTest, DraggingOnTheGaugePicksValues) {
    QWidget* gauge = spin->Gauge()->Widget();
    // 102 pixels wide leaves 100 to pick in, one per unit from 0 to 100.
    spin->SetBounds(10, 10, 106, 30);
    // The test stops here if the layout gives the gauge another width, since the picks below
    // assume one unit per pixel.
    ASSERT_EQ(gauge->width(), 102);

    spin->SetValue(5);
    Mouse(gauge, QEvent::MouseMove, {20, 2}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(spin->GetValue(), 5) << "moving without the button picks nothing";
    Mouse(gauge, QEvent::MouseButtonPress, {30, 2}, Qt::LeftButton, Qt::LeftButton);
    // A press picks at once and moves focus to the edit; in this layout x maps straight to the
    // value, 30 giving 30.
    EXPECT_EQ(spin->GetValue(), 30);
    EXPECT_TRUE(Edit()->hasFocus());
    Mouse(gauge, QEvent::MouseMove, {60, 2}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(spin->GetValue(), 60);
    // Points past either end clamp: x 500 gives MaxValue 100 and x -40 gives MinValue 0.
    Mouse(gauge, QEvent::MouseMove, {500, 2}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(spin->GetValue(), 100);
    Mouse(gauge, QEvent::MouseMove, {-40, 2}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(spin->GetValue(), 0);
    // The release also picks, at 80, and selects the edit's whole text; afterwards a move with no
    // button held picks nothing.
    Mouse(gauge, QEvent::MouseButtonRelease, {80, 2}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(spin->GetValue(), 80);
    EXPECT_EQ(Edit()->selectedText(), Edit()->text());
    Mouse(gauge, QEvent::MouseMove, {10, 2}, Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(spin->GetValue(), 80);

    spin->SetIncrementGauge(25);
    // With IncrementGauge 25 a pick at 60 snaps to a multiple of 25, here 50.
    Mouse(gauge, QEvent::MouseButtonPress, {60, 2}, Qt::LeftButton, Qt::LeftButton);
    Mouse(gauge, QEvent::MouseButtonRelease, {60, 2}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(spin->GetValue(), 50);
}

TEST_F(SpinEditTest, GaugeOfNoWidthPicksNothing) {
    QWidget* gauge = spin->Gauge()->Widget();
    spin->SetBounds(10, 10, 5, 30);
    spin->SetValue(40);
    // At this width the gauge has no room to pick in, so the press and release leave the value at
    // 40.
    Mouse(gauge, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton);
    Mouse(gauge, QEvent::MouseButtonRelease, {1, 1}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(spin->GetValue(), 40);
    gauge->grab(); // and paints without trouble
}

TEST_F(SpinEditTest, GaugePaintsTheBarInTheMixedColour) {
    spin->SetBounds(10, 10, 106, 30);
    spin->SetGaugeBeginColor(platform::RGB(0, 0, 0));
    spin->SetGaugeEndColor(platform::RGB(0, 0, 255));
    // (0, 0, 128) is half of the end colour's 255 blue, 127.5, rounded; the value 50 lies halfway
    // from 0 to 100.
    spin->SetValue(50);
    QWidget* gauge = spin->Gauge()->Widget();
    const QImage image = gauge->grab().toImage();
    const int middle = image.height() / 2;
    // W = 101: the bar ends at round(50 * 101 / 100 + 1) = 52 (halves away from zero).
    EXPECT_EQ(image.pixelColor(10, middle), QColor(0, 0, 128));
    EXPECT_EQ(image.pixelColor(51, middle), QColor(0, 0, 128));
    // Past the bar's end the gauge shows the edit's Base colour, and at its corner the button face
    // colour.
    EXPECT_EQ(image.pixelColor(52, middle), Edit()->palette().color(QPalette::Base));
    EXPECT_EQ(image.pixelColor(0, 0), platform::ToQColor(platform::clBtnFace));

    // Centred on 25, the bar runs from the centre line instead of from the left, so x 10 is left
    // empty; its colour, 85 blue, is a third of 255, as 50 lies a third of the way from 25 to 100.
    spin->SetGaugeAroundCenter(25);
    const QImage centred = gauge->grab().toImage();
    EXPECT_EQ(centred.pixelColor(10, middle), Edit()->palette().color(QPalette::Base));
    EXPECT_EQ(centred.pixelColor(26, middle), QColor(Qt::black)); // the centre line at round(26.25)
    EXPECT_EQ(centred.pixelColor(27, middle), QColor(0, 0, 85));
}

TEST_F(SpinEditTest, PopupSliderFollowsTheDragButton) {
    QToolButton* drag = spin->DragButton();
    QWidget* popup = spin->Popup()->Widget();
    TZQTrackBar* bar = spin->Popup()->TrackBar();
    spin->SetValue(50);
    // Pressing the drag button opens the popup and keeps the button down until release.
    Mouse(drag, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(popup->isVisible());
    EXPECT_TRUE(drag->isDown());
    // The slider counts ten positions per unit here, 500 for the value 50.
    EXPECT_EQ(bar->value(), 500);
    EXPECT_EQ(popup->width(), 150);
    // The popup is a frameless window kept on top that does not take the focus.
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(popup->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // The thumb's middle lies under the pressed point.
    const QRect thumb = bar->ThumbRect();
    const QPoint thumbMiddle = bar->mapToGlobal(thumb.center());
    EXPECT_NEAR(thumbMiddle.x(), drag->mapToGlobal(QPoint(5, 5)).x(), 1);

    // A move to the pressed point itself leaves the thumb, and the value, where they are.
    Mouse(drag, QEvent::MouseMove, {5, 5}, Qt::NoButton, Qt::LeftButton);
    EXPECT_NEAR(spin->GetValue(), 50, 1.5);
    // Moving right raises the value, moving far left takes it to MinValue.
    Mouse(drag, QEvent::MouseMove, {25, 5}, Qt::NoButton, Qt::LeftButton);
    const double raised = spin->GetValue();
    EXPECT_GT(raised, 50);
    // The slider follows the new value through the same SliderPosition mapping over 0 to 100.
    EXPECT_EQ(bar->value(), SliderPosition(raised, 0, 100));
    Mouse(drag, QEvent::MouseMove, {-400, 5}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(spin->GetValue(), 0);
    Mouse(drag, QEvent::MouseMove, {400, 5}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(spin->GetValue(), 100);

    // Releasing closes the popup and lets the button up.
    Mouse(drag, QEvent::MouseButtonRelease, {400, 5}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_FALSE(drag->isDown());
}

TEST_F(SpinEditTest, VerticalSliderHasItsMinimumAtTheBottom) {
    spin->SetTrackBarOrientation(TTrackBarOrientation::trVertical);
    QToolButton* drag = spin->DragButton();
    QWidget* popup = spin->Popup()->Widget();
    spin->SetValue(20);
    Mouse(drag, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(popup->isVisible());
    // Vertical, the popup's height takes the track bar width of 150.
    EXPECT_EQ(popup->height(), 150);
    EXPECT_EQ(spin->Popup()->TrackBar()->value(), 200);
    // Moving up raises the value and moving far down reaches MinValue, so the minimum lies at the
    // bottom.
    Mouse(drag, QEvent::MouseMove, {5, -20}, Qt::NoButton, Qt::LeftButton);
    EXPECT_GT(spin->GetValue(), 20);
    Mouse(drag, QEvent::MouseMove, {5, 600}, Qt::NoButton, Qt::LeftButton);
    EXPECT_EQ(spin->GetValue(), 0);
    Mouse(drag, QEvent::MouseButtonRelease, {5, 600}, Qt::LeftButton, Qt::NoButton);
    EXPECT_FALSE(popup->isVisible());
}

TEST_F(SpinEditTest, HidingTheDragButtonGivesItsRoomToTheText) {
    const QMargins with = Edit()->textMargins();
    spin->SetTrackBarEnabled(false);
    EXPECT_TRUE(spin->DragButton()->isHidden());
    EXPECT_LT(Edit()->textMargins().right(), with.right());
    // Even a requested height of 2 leaves the control at least its minimum height.
    spin->SetBounds(10, 10, 150, 2);
    EXPECT_GE(spin->GetHeight(), spin->GetMinHeight());
}

} // namespace

// The spin edit has no owner and only a parent; deleting the parent's widget destroys the Qt
// children, the calls after that must still run, GetValue then reads 0 rather than the 3 just set,
// and delete must still succeed.
TEST(SpinEditLifetime, SurvivesQtFreeingItsWindowFirst) {
    TWinControl host(nullptr, new QWidget);
    auto* spin = new TZQSpinEdit(nullptr);
    spin->SetParent(&host);
    delete host.Widget(); // frees the edit, its buttons and the gauge's window
    spin->SetTrackBarEnabled(false);
    spin->SetTrackBarOrientation(TTrackBarOrientation::trVertical);
    spin->SetValue(3);
    spin->UpdateFormView();
    EXPECT_EQ(spin->GetValue(), 0);
    delete spin;
}

TEST_F(SpinEditTest, APopupMenuReplacesTheEditsOwnMenuAndItsEntryRuns) {
    // The menu is owned by the host and named so the PopupMenu property can find it from text.
    auto* menu = new platform::TPopupMenu(host.get());
    menu->SetName("SpinMenu");
    auto* half = new platform::TMenuItem(menu);
    half->SetCaption("Half way");
    half->OnClick = [&](TObject*) { spin->SetValue(50); };
    menu->Items()->Add(half);

    platform::SetPropFromText(*spin, "PopupMenu", "SpinMenu");
    EXPECT_EQ(spin->GetPopupMenu(), menu);
    EXPECT_EQ(platform::GetPropAsText(*spin, "PopupMenu"), "SpinMenu");
    spin->SetFocus();
    ASSERT_TRUE(testsupport::RightClick(*spin));
    ASSERT_TRUE(menu->Menu()->isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), menu->Menu()) << "not the edit's own menu";
    // Choosing the entry runs its OnClick, which sets 50.
    testsupport::ChooseFirstEntry(menu->Menu());
    EXPECT_EQ(spin->GetValue(), 50);

    // Without one the edit shows its own menu again.
    platform::SetPropFromText(*spin, "PopupMenu", "");
    ASSERT_TRUE(testsupport::RightClick(*spin));
    QWidget* own = QApplication::activePopupWidget();
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, menu->Menu());
    // Closed so the edit's own menu does not stay open after the test.
    own->close();
}
