// The window shows a photo as its file's orientation tag says a viewer shows
// it: on the preview's page (with auto-rotate on and off, in every resizing)
// and in the picture pane, both for a line clicked in the list and for the
// last card drawn. And what the pane says of a file it cannot show whole is
// what the preview says of it.
#include "app/XCM_MainFormUnit.h"
#include "tests/app/gui/CardStockSetup.h"
#include "tests/app/process/OrientationCards.h"

#include "platform/gui/Canvas.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace platform;

namespace {

constexpr int Ppi = 40;

// The 2 x 4 stock of 90 x 60 mm cards on A4, edge to edge pictures.
struct CardPicturesOrientation : testing::Test {
    CardPicturesOrientation() {
        form = new TXCM_MainForm(&owner);
        SetTwoByFourA4Stock(*form);
        form->ComboBoxPageOrientation->SetItemIndex(0);
        form->ZQSpinEditCopies->SetValue(1);
        form->ZQSpinEditOverallIndent->SetValue(0);
        form->ZQSpinEditBorder->SetValue(0);
        form->CheckBoxPrintCrops->SetChecked(false);
        form->ReadyFlag = true;
    }

    void SetList(const std::string& text) {
        form->RichEditImageFilesStart->SetText(text);
        form->RecalcPrintInfo(form);
    }

    // Puts the caret on a line and clicks there, as a person does.
    void Click(int line) {
        QPlainTextEdit* edit = form->RichEditImageFilesStart->TextEdit();
        edit->setTextCursor(QTextCursor(edit->document()->findBlockByNumber(line)));
        form->RichEditImageFilesStartClick(form->RichEditImageFilesStart);
    }

    // The preview's page as its pixels at Ppi.
    QImage PreviewPage() {
        QImage image(static_cast<int>(210 / 25.4 * Ppi), static_cast<int>(297 / 25.4 * Ppi),
                     QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        TCanvas canvas(&painter, Ppi, Ppi, TCanvasKind::Bitmap);
        form->PageList().CurrentPagePtr()->DrawToCanvas(canvas, Ppi, Ppi, false);
        return image;
    }

    static QRectF CardPixels(int slot) {
        const double mm = Ppi / 25.4;
        return QRectF((10 + slot % 2 * 95) * mm, (10 + slot / 2 * 65) * mm, 90 * mm, 60 * mm);
    }

    // With TESSALY_SHOTS_DIR set, the window shown on the "Still Images" tab is
    // saved there as name.png, for a person to look at.
    void Shot(const char* name) {
        const char* shots = std::getenv("TESSALY_SHOTS_DIR");
        if (!shots)
            return;
        form->Show();
        form->PageControl->SetActivePage(form->TabSheetStills);
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        form->Window()->grab().save(QString("%1/%2.png").arg(shots, name));
    }

    std::string Status() { return form->StatusBar->GetSimpleText(); }
    const QImage& Pane() { return form->ImageEnVectStillImage->View().Bitmap(); }

    testsupport::TempDir dir;
    TComponent owner;
    TXCM_MainForm* form;
};

} // namespace

TEST_F(CardPicturesOrientation, ThePreviewAndThePaneShowTaggedPhotosAsAViewerDoes) {
    const std::vector<orientationcards::TPhoto> photos = orientationcards::WritePhotos(dir.Path());
    std::string list;
    for (const auto& photo : photos)
        list += photo.path + "\n";
    SetList(list);

    // A line clicked: the photo upright, at its size as seen.
    for (std::size_t i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(photos[i].path);
        Click(static_cast<int>(i));
        EXPECT_EQ(Pane().size(), orientationcards::SeenSize(photos[i].portrait));
        const orientationcards::TCardView upright{{orientationcards::Red, orientationcards::Green,
                                                   orientationcards::Blue, orientationcards::Yellow},
                                                  {}};
        EXPECT_EQ(orientationcards::QuadrantsWrong(Pane(), QRectF(Pane().rect()), upright), "");
        if (photos[i].tag == 6 && photos[i].portrait)
            Shot("pane-tagged-6");
    }

    const char* modes[] = {"shrink", "cut", "stretch"};
    for (const bool autoRotate : {true, false})
        for (int resizing = 0; resizing < 3; ++resizing) {
            SCOPED_TRACE(testing::Message() << modes[resizing] << (autoRotate ? ", auto-rotate" : ""));
            form->CheckBoxAutoRotateStillImageStart->SetChecked(autoRotate);
            form->ComboBoxImageResizing->SetItemIndex(resizing);
            form->ButtonPreviewClick(form);
            const QImage page = PreviewPage();
            for (std::size_t i = 0; i < photos.size(); ++i) {
                const orientationcards::TCardView want = orientationcards::Expected(
                    photos[i], CardPixels(static_cast<int>(i)), autoRotate, resizing);
                EXPECT_EQ(orientationcards::QuadrantsWrong(page, want.picture, want), "")
                    << "card " << i + 1 << ", " << (photos[i].portrait ? "portrait" : "landscape")
                    << " photo tagged " << photos[i].tag;
            }
            // The pane then shows the last card's picture, as that card shows it.
            const orientationcards::TCardView last =
                orientationcards::Expected(photos.back(), CardPixels(7), autoRotate, resizing);
            EXPECT_EQ(orientationcards::QuadrantsWrong(Pane(), QRectF(Pane().rect()), last), "")
                << "the pane";
        }
}

TEST_F(CardPicturesOrientation, ThePaneAndThePreviewGiveAFileTheSameReason) {
    std::filesystem::create_directory(dir / "holiday");
    testsupport::WriteFile(dir / "notes.txt", "not a picture");
    struct TCase {
        std::string name;
        std::string reason;
    };
    const TCase cases[] = {
        {"holiday", "not a regular file"},
        // A path pasted with a quote left on it names no file.
        {"beach.jpg'", "file not found"},
        {"notes.txt", "unknown picture file type"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetList((dir / c.name).string() + "\n");
        Click(0);
        EXPECT_EQ(Status(), "Cannot show \"" + c.name + "\": " + c.reason);
        form->ButtonPreviewClick(form);
        EXPECT_EQ(Status(), "1 picture could not be read: \"" + c.name + "\": " + c.reason + ".");
    }
}

TEST_F(CardPicturesOrientation, APhotoCutShortIsSaidToBeShownInPartAsPrintingSaysIt) {
    const std::string jpeg = imagesamples::EncodeJpeg(imagesamples::Quadrants(120, 80));
    const std::string cut = (dir / "cut.jpg").string();
    const std::string whole = (dir / "whole.jpg").string();
    testsupport::WriteFile(cut, jpeg.substr(0, jpeg.size() * 2 / 3));
    testsupport::WriteFile(whole, jpeg);
    SetList(cut + "\n" + whole + "\n");

    Click(0);
    EXPECT_EQ(Pane().size(), QSize(120, 80)); // what arrived, the rest grey
    EXPECT_EQ(Status(), "\"cut.jpg\" was read only in part: Premature end of JPEG file");
    Shot("pane-cut-short");
    // A whole picture clicked next: the word goes with the picture it spoke of.
    Click(1);
    EXPECT_EQ(Status(), "");
    // The file read again when it is clicked again says it again.
    Click(0);
    EXPECT_EQ(Status(), "\"cut.jpg\" was read only in part: Premature end of JPEG file");

    form->ButtonPreviewClick(form);
    EXPECT_EQ(Status(), "1 picture was read only in part: \"cut.jpg\": Premature end of JPEG file.");
}
