// Pictures of each tab at the window's default size, for looking at the layout.
// Runs only when TESSALY_SCREENSHOT_DIR names a folder to write them into.
#include "app/XCM_MainFormUnit.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <cstdlib>
#include <gtest/gtest.h>

// Saves a picture of each of the first three tabs of the shown main form into the folder named by
// TESSALY_SCREENSHOT_DIR, and skips when that is unset. Before it shows the form, it gives the
// form a real wide picture plus a second line, recalculates and previews the first line, so the
// tabs show filled-in content.
TEST(MainFormScreenshots, EachTabAtTheDefaultSize) {
    const char* folder = std::getenv("TESSALY_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "TESSALY_SCREENSHOT_DIR is not set";
    platform::TComponent owner;
    auto* form = new TXCM_MainForm(&owner);
    form->ReadyFlag = true;
    testsupport::TempDir dir;
    QImage picture(1200, 800, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // A yellow block with a 100-pixel dark cyan margin on each side, so the preview's scaling and
    // placement can be judged by eye.
    QPainter(&picture).fillRect(100, 100, 1000, 600, Qt::yellow);
    const std::string path = (dir / "wide.png").string();
    ASSERT_TRUE(picture.save(QString::fromStdString(path)));
    form->RichEditImageFilesStart->SetText(path + "\r\n/pictures/two.jpg");
    form->RecalcPrintInfo(form);
    form->PreviewImageFileLine(*form->RichEditImageFilesStart->GetLines(), 0);
    form->Show();
    QMainWindow* window = form->Window();
    for (int i = 0; i < 3; ++i) {
        form->PageControl->SetActivePageIndex(i);
        // Several passes let the tab switch, layout and repaint finish before the grab.
        for (int n = 0; n < 10; ++n)
            QApplication::processEvents();
        const QString name = QString("%1/tab%2.png").arg(folder).arg(i);
        EXPECT_TRUE(window->grab().save(name));
    }
}
