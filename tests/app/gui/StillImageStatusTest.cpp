// The picture pane's "Cannot show" in the status bar speaks of a line of the
// image list: it stays while a line names that file, and goes with the last one.
#include "app/XCM_MainFormUnit.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <gtest/gtest.h>

namespace {

class StillImageStatus : public testing::Test {
protected:
    StillImageStatus() : form(new TXCM_MainForm(&owner)) {
        form->ReadyFlag = true;
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::green);
        picture.save(QString::fromStdString(shown));
    }

    QPlainTextEdit* Edit() { return form->RichEditImageFilesStart->TextEdit(); }

    // Puts the caret on a line and clicks there, as a person does.
    void Click(int line) {
        Edit()->setTextCursor(QTextCursor(Edit()->document()->findBlockByNumber(line)));
        form->RichEditImageFilesStartClick(form->RichEditImageFilesStart);
    }

    // Edits as typing does: a line removed with its line break, or a line's text replaced.
    void DeleteLine(int line) {
        QTextCursor cursor(Edit()->document()->findBlockByNumber(line));
        if (!cursor.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor))
            cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    void ReplaceLine(int line, const std::string& text) {
        QTextCursor cursor(Edit()->document()->findBlockByNumber(line));
        cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        cursor.insertText(QString::fromStdString(text));
    }

    std::string Status() { return form->StatusBar->GetSimpleText(); }
    bool SaysCannotShow() { return Status().rfind("Cannot show \"a.jpg\": ", 0) == 0; }

    testsupport::TempDir dir;
    const std::string missing = (dir / "a.jpg").string();
    const std::string shown = (dir / "b.png").string();
    platform::TComponent owner;
    TXCM_MainForm* form;
};

TEST_F(StillImageStatus, TheMessageGoesWithItsLine) {
    form->RichEditImageFilesStart->SetText(missing + "\n" + shown + "\n");
    Click(0);
    ASSERT_TRUE(SaysCannotShow()) << Status();
    DeleteLine(0);
    EXPECT_FALSE(SaysCannotShow()) << Status();

    // The case as a person met it: the list emptied, then a click into it.
    form->RichEditImageFilesStart->SetText(missing);
    Click(0);
    ASSERT_TRUE(SaysCannotShow()) << Status();
    DeleteLine(0);
    ASSERT_TRUE(Edit()->toPlainText().isEmpty());
    Click(0);
    EXPECT_EQ(Status(), "");

    // The line mended to name another file is gone too.
    form->RichEditImageFilesStart->SetText(missing + "\n" + shown);
    Click(0);
    ASSERT_TRUE(SaysCannotShow());
    ReplaceLine(0, (dir / "c.jpg").string());
    EXPECT_FALSE(SaysCannotShow()) << Status();
}

TEST_F(StillImageStatus, TheMessageStaysWhileALineNamesTheFile) {
    form->RichEditImageFilesStart->SetText(missing + "\n" + shown + "\n  " + missing + "\t\n");
    Click(0);
    ASSERT_TRUE(SaysCannotShow()) << Status();
    ReplaceLine(1, shown + "x"); // another line
    EXPECT_TRUE(SaysCannotShow()) << Status();
    DeleteLine(0); // the file is still named, blanks around it
    EXPECT_TRUE(SaysCannotShow()) << Status();
    DeleteLine(1);
    EXPECT_FALSE(SaysCannotShow()) << Status();
}

} // namespace
