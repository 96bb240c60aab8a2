#include "printengine/visual/PzControls.h"

#include <QImage>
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
    EXPECT_EQ(shot.pixelColor(10, 5), QColor(192, 192, 192));
    EXPECT_EQ(shot.pixelColor(10, 0), QColor(128, 128, 128));
    ASSERT_EQ(shot.size(), QSize(20, 10));
    EXPECT_EQ(shot.pixelColor(10, 9), QColor(255, 255, 255));

    control.SetBorderStyle(TBorderStyle::bsNone);
    control.SetColor(platform::clRed);
    shot = control.Widget()->grab().toImage();
    EXPECT_EQ(shot.pixelColor(10, 0), QColor(255, 0, 0));
    EXPECT_EQ(shot.pixelColor(10, 5), QColor(255, 0, 0));
}
