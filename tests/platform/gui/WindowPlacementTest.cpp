/*
 * Checks that GetWindowPlacement reports a form's normal rectangle as edges with a show command.
 * It also checks that SetWindowPlacement gives another form the same rectangle and maximized state
 * without showing it.
 */
#include "platform/widgets/WindowPlacement.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(WindowPlacement, NormalRectangleAndStateRoundTrip) {
    TForm form(nullptr);
    form.Widget()->setGeometry(40, 50, 700, 580);
    TWindowPlacement p = GetWindowPlacement(form);
    EXPECT_EQ(p.ShowCmd, SW_SHOWNORMAL);
    // Right and bottom are left plus width and top plus height: 40+700=740, 50+580=630.
    EXPECT_EQ(std::vector<int>({p.Left, p.Top, p.Right, p.Bottom}), std::vector<int>({40, 50, 740, 630}));

    TForm other(nullptr);
    p.ShowCmd = SW_SHOWMAXIMIZED;
    SetWindowPlacement(other, p);
    EXPECT_EQ(other.GetWindowState(), TWindowState::wsMaximized);
    EXPECT_FALSE(other.Widget()->isVisible()) << "restoring does not show a hidden form";
    TWindowPlacement back = GetWindowPlacement(other);
    EXPECT_EQ(back.ShowCmd, SW_SHOWMAXIMIZED);
    EXPECT_EQ(std::vector<int>({back.Left, back.Top, back.Right, back.Bottom}),
              std::vector<int>({40, 50, 740, 630}));
}
