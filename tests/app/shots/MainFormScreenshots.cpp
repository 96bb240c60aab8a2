// Pictures of the main window for a person to look at: each tab at the default
// size, the "Print" tab with a previewed page of cards (under an X server the
// whole screen as well), and the same tab after a job of large photos went to
// "Print to PDF", and the Help menu opened. Not a test: scripts/screenshots.sh runs it.
//
// Usage: app_screenshots <folder>
#include "app/XCM_MainFormUnit.h"
#include "tests/app/gui/CardStockSetup.h"

#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QHelpEvent>
#include <QImage>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <cstdio>
#include <cstdlib>

namespace {

bool Save(QWidget* window, const QString& path) {
    const bool saved = window->grab().save(path);
    std::fprintf(saved ? stdout : stderr, "%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
    return saved;
}

bool EachTabAtTheDefaultSize(const QString& folder) {
    platform::TComponent owner;
    auto* form = new TXCM_MainForm(&owner);
    form->ReadyFlag = true;
    testsupport::TempDir dir;
    QImage picture(1200, 800, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QPainter(&picture).fillRect(100, 100, 1000, 600, Qt::yellow);
    const std::string path = (dir / "wide.png").string();
    if (!picture.save(QString::fromStdString(path)))
        return false;
    form->RichEditImageFilesStart->SetText(path + "\r\n/pictures/two.jpg");
    form->RecalcPrintInfo(form);
    form->PreviewImageFileLine(*form->RichEditImageFilesStart->GetLines(), 0);
    form->Show();
    bool saved = true;
    for (int i = 0; i < 3; ++i) {
        form->PageControl->SetActivePageIndex(i);
        for (int n = 0; n < 10; ++n)
            QApplication::processEvents();
        saved &= Save(form->Window(), QString("%1/tab%2.png").arg(folder).arg(i));
    }
    return saved;
}

// The window shown on the "Print" tab with the files of list, its first page previewed.
void ShowPreviewOnThePrintTab(TXCM_MainForm& form, const std::string& list) {
    form.ReadyFlag = true;
    form.RichEditImageFilesStart->SetText(list);
    form.RecalcPrintInfo(&form);
    form.PageControl->SetActivePageIndex(2);
    form.Show();
    for (int n = 0; n < 10; ++n)
        QApplication::processEvents();
    form.ButtonPreviewClick(&form);
    form.PzPreview->FitWholePage();
}

bool PrintTabWithAPreviewedPage(const QString& folder) {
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
        if (!picture.save(QString::fromStdString(path)))
            return false;
        list += path + "\n";
    }
    SetTwoByFourA4Stock(*form);
    form->CheckBoxPrintCrops->SetChecked(true);
    ShowPreviewOnThePrintTab(*form, list);
    for (int n = 0; n < 20; ++n)
        QApplication::processEvents();
    const bool saved = Save(form->Window(), QString("%1/print-tab.png").arg(folder));
    if (QGuiApplication::platformName() == "xcb") {
        // The whole screen, as the window manager shows it, when ImageMagick's
        // import is there to take it; listed like the others either way.
        const QString root = QString("%1/print-root.png").arg(folder);
        if (QStandardPaths::findExecutable("import").isEmpty()) {
            std::fprintf(stderr, "could not write %s: ImageMagick's import is not installed\n",
                         qPrintable(root));
        } else {
            const bool taken =
                QProcess::execute("import", {"-window", "root", root}) == 0 && QFileInfo::exists(root);
            std::fprintf(taken ? stdout : stderr, "%s %s\n", taken ? "wrote" : "could not write",
                         qPrintable(root));
        }
    }
    return saved;
}

// Photos as a camera makes them, large and full of detail, printed as one job:
// afterwards the "Print" tab's preview shows the page viewed before, and the
// picture pane the last card's picture.
bool PrintTabAfterAJob(const QString& folder) {
    platform::TComponent owner;
    auto* form = new TXCM_MainForm(&owner);
    testsupport::TempDir dir;
    setenv("TESSALY_PDF_DIR", dir.Path().c_str(), 1);
    std::string list;
    for (int i = 0; i < 10; ++i) {
        QImage picture(3000, 2000, QImage::Format_RGB32);
        QPainter painter(&picture);
        painter.fillRect(picture.rect(), QColor::fromHsv(i * 36, 160, 230));
        painter.setPen(QPen(Qt::black, 3));
        for (int x = 0; x < 3000; x += 60)
            painter.drawLine(x, 0, x, 2000);
        for (int y = 0; y < 2000; y += 60)
            painter.drawLine(0, y, 3000, y);
        QFont font = painter.font();
        font.setPixelSize(400);
        painter.setFont(font);
        painter.drawText(picture.rect(), Qt::AlignCenter, QString("Card %1").arg(i + 1));
        painter.end();
        const std::string path = (dir / ("photo" + std::to_string(i) + ".jpg")).string();
        if (!picture.save(QString::fromStdString(path), "JPEG", 90))
            return false;
        list += path + "\n";
    }
    SetTwoByFourA4Stock(*form);
    ChoosePdfPrinter(*form);
    form->ComboBoxImageResizing->SetItemIndex(1);
    ShowPreviewOnThePrintTab(*form, list);
    form->ButtonPrintClick(form);
    // The page viewed before the job is drawn again on the preview's timer.
    for (int n = 0; n < 50; ++n) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(20);
    }
    std::fprintf(stdout, "after the job: %s\n", form->StatusBar->GetSimpleText().c_str());
    bool saved = Save(form->Window(), QString("%1/print-tab-after-job.png").arg(folder));
    form->PageControl->SetActivePageIndex(0);
    for (int n = 0; n < 10; ++n)
        QApplication::processEvents();
    saved &= Save(form->Window(), QString("%1/pictures-tab-after-job.png").arg(folder));
    return saved;
}

// The Help menu opened, once with a web page named beside the program and
// once without (its item disabled, its tooltip saying why). The menu is a
// window of its own: only under an X server is it in the picture of the screen.
bool HelpMenuOpened(const QString& folder) {
    if (QGuiApplication::platformName() != "xcb")
        return true;
    bool saved = true;
    for (const bool known : {true, false}) {
        platform::TComponent owner;
        auto* form = new TXCM_MainForm(&owner);
        testsupport::TempDir dir;
        if (known)
            testsupport::WriteFile(dir / "Tessaly.ubupdate", "<WebPage>https://tessaly.example/</WebPage>\n");
        form->ProgramFolder = dir.Path().string() + "/";
        form->Show();
        QMenuBar* bar = form->Window()->findChild<QMenuBar*>();
        QMenu* help = form->ItemHelp->Action()->menu();
        if (!bar || !help)
            return false;
        bar->setActiveAction(form->ItemHelp->Action());
        for (int n = 0; n < 20; ++n)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        const QRect item = help->actionGeometry(form->VisitFormItem->Action());
        QCursor::setPos(help->mapToGlobal(item.center()));
        QHelpEvent tip(QEvent::ToolTip, item.center(), help->mapToGlobal(item.center()));
        QApplication::sendEvent(help, &tip);
        for (int n = 0; n < 20; ++n) {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        const QRect area = form->Window()->frameGeometry().united(help->geometry()).adjusted(0, 0, 300, 40);
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0).copy(area);
        const QString path = QString("%1/help-menu-%2.png").arg(folder, known ? "web-page" : "no-web-page");
        const bool ok = screen.save(path);
        std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "could not write", qPrintable(path));
        saved &= ok;
        help->close();
    }
    return saved;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const bool tabs = EachTabAtTheDefaultSize(folder);
    const bool print = PrintTabWithAPreviewedPage(folder);
    const bool job = PrintTabAfterAJob(folder);
    const bool help = HelpMenuOpened(folder);
    return tabs && print && job && help ? 0 : 1;
}
