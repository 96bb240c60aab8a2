// A dropped file whose name is not UTF-8 (a file manager sends its bytes
// percent-encoded) reaches the handler with the bytes of its name.
#include "controls/Dropper.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QPlainTextEdit>

using namespace controls;

TEST(DropperRawNames, ADroppedNameThatIsNotUtf8KeepsItsBytes) {
    testsupport::TempDir dir;
    // The expected name is this path string itself, so the check compares the handler's argument
    // byte for byte with the name the file was written under.
    const std::string raw = (dir / "\xFF\xFE card.jpg").string();
    testsupport::WriteFile(raw, "x");
    platform::TWinControl site(nullptr, new QPlainTextEdit);
    TFileDropper dropper(nullptr);
    std::vector<std::string> names;
    dropper.OnDrop = [&](platform::TObject*, const std::string& name) { names.push_back(name); };
    dropper.SetDropSite(&site);
    dropper.Loaded();

    QMimeData mime;
    // The folder part is percent-encoded with '/' left as is, and the file name's bytes are
    // written as escapes, so the handler gets the raw name only if the dropper turns those escapes
    // back into the same bytes.
    mime.setData("text/uri-list", "file://" +
                                      QByteArray::fromStdString(dir.Path().string()).toPercentEncoding("/") +
                                      "/%FF%FE%20card.jpg\r\n");
    site.Widget()->resize(200, 100);
    site.Widget()->show();
    // QPlainTextEdit is a scroll area, so the drag events are sent to its viewport rather than to
    // the edit itself.
    QWidget* viewport = static_cast<QPlainTextEdit*>(site.Widget())->viewport();
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &drop);
    EXPECT_EQ(names, std::vector<std::string>{raw});
}
