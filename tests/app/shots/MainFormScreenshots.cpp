// Pictures of each tab at the window's default size, for looking at the layout.
// Runs only when TESSALY_SCREENSHOT_DIR names a folder to write them into.
#include "app/XCM_MainFormUnit.h"
#include "tests/app/gui/CardStockSetup.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <cstdlib>
#include <gtest/gtest.h>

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
        for (int n = 0; n < 10; ++n)
            QApplication::processEvents();
        const QString name = QString("%1/tab%2.png").arg(folder).arg(i);
        EXPECT_TRUE(window->grab().save(name));
    }
}

// The "Print" tab with a previewed page of cards; under an X server the whole
// screen is taken as well (import -window root).
TEST(MainFormScreenshots, PrintTabWithAPreviewedPage) {
    const char* folder = std::getenv("TESSALY_SCREENSHOT_DIR");
    if (!folder)
        GTEST_SKIP() << "TESSALY_SCREENSHOT_DIR is not set";
    platform::TComponent owner;
    auto* form = new TXCM_MainForm(&owner);
    testsupport::TempDir dir;
    std::string list;
    const Qt::GlobalColor colours[] = {Qt::red, Qt::darkGreen, Qt::blue, Qt::darkYellow, Qt::magenta};
    for (int i = 0; i < 5; ++i) {
        QImage picture(300, 200, QImage::Format_RGB32);
        picture.fill(colours[i]);
        QPainter(&picture).fillRect(100, 60, 100, 80, Qt::white);
        const std::string path = (dir / ("card" + std::to_string(i) + ".png")).string();
        ASSERT_TRUE(picture.save(QString::fromStdString(path)));
        list += path + "\n";
    }
    SetTwoByFourA4Stock(*form);
    form->CheckBoxPrintCrops->SetChecked(true);
    form->ReadyFlag = true;
    form->RichEditImageFilesStart->SetText(list);
    form->RecalcPrintInfo(form);
    form->PageControl->SetActivePageIndex(2);
    form->Show();
    for (int n = 0; n < 10; ++n)
        QApplication::processEvents();
    form->ButtonPreviewClick(form);
    form->PzPreview->FitWholePage();
    for (int n = 0; n < 20; ++n)
        QApplication::processEvents();
    EXPECT_TRUE(form->Window()->grab().save(QString("%1/print-tab.png").arg(folder)));
    if (QGuiApplication::platformName() == "xcb")
        QProcess::execute("import", {"-window", "root", QString("%1/print-root.png").arg(folder)});
}
