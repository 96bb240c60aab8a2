// The file dropper on a real drop site: synthetic drops of file URLs are taken
// off the edit and handed on; other drops still reach the edit.
#include "controls/Dropper.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QUrl>
#include <memory>

using namespace controls;
using platform::TObject;
using platform::TWinControl;

namespace {

// Each test starts with three files in a temporary folder, a shown plain-text edit wrapped as the
// drop site, and a dropper attached to it that refuses folders and records every OnDrop call.
class DropperTest : public testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"one.jpg", "two.jpg", "three.jpg"})
            testsupport::WriteFile(dir / name, "x");
        // Held in a unique_ptr so ADropSiteFreedFirstIsForgotten can free the site while the
        // dropper lives on.
        site = std::make_unique<TWinControl>(nullptr, new QPlainTextEdit);
        Edit()->resize(200, 100);
        Edit()->show();
        dropper.OnDrop = [this](TObject*, const std::string& name) {
            // Index and total are read inside the handler, while the drop is being handed on.
            calls.push_back({name, dropper.GetMultiDropIndex(), dropper.GetMultiDropTotal()});
        };
        dropper.SetAllowDir(false);
        dropper.SetDropSite(site.get());
        // Loaded comes after the site is set, and the first test expects the dropper attached once
        // both have run.
        dropper.Loaded();
    }

    QPlainTextEdit* Edit() const { return static_cast<QPlainTextEdit*>(site->Widget()); }

    // Drags the data over the edit's viewport and drops it; true when the drop was taken.
    bool DropOn(QMimeData& mime) {
        QWidget* viewport = Edit()->viewport();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        // isAccepted tells whether the drop was taken; the tests that only check where the drop
        // went ignore it.
        return drop.isAccepted();
    }

    QList<QUrl> Urls(std::initializer_list<const char*> names) const {
        QList<QUrl> urls;
        for (const char* name : names)
            urls << QUrl::fromLocalFile(QString::fromStdString((dir / name).string()));
        return urls;
    }
    // As a file manager offers them: the URL list and the same URLs as text.
    static void SetUrls(QMimeData& mime, const QList<QUrl>& urls) {
        mime.setUrls(urls);
        QStringList lines;
        for (const QUrl& url : urls)
            lines << url.toString();
        // With the URLs also present as text, the edit would paste them if the dropper let the
        // drop through, which is what the empty-text checks catch.
        mime.setText(lines.join('\n'));
    }

    // One recorded OnDrop call; the defaulted == lets whole vectors of calls be compared.
    struct Call {
        std::string name;
        int index, total;
        bool operator==(const Call&) const = default;
    };

    testsupport::TempDir dir;
    std::unique_ptr<TWinControl> site;
    TFileDropper dropper{nullptr};
    std::vector<Call> calls;
};

TEST_F(DropperTest, ThreeDroppedFilesGiveThreeCallsInOrder) {
    ASSERT_TRUE(dropper.Attached());
    EXPECT_TRUE(Edit()->viewport()->acceptDrops());
    QMimeData mime;
    // The files are listed out of name order, so the calls show the dropper keeps the order of the
    // drop rather than sorting it.
    SetUrls(mime, Urls({"two.jpg", "one.jpg", "three.jpg"}));
    EXPECT_TRUE(DropOn(mime));
    const std::vector<Call> expected{{(dir / "two.jpg").string(), 0, 3},
                                     {(dir / "one.jpg").string(), 1, 3},
                                     {(dir / "three.jpg").string(), 2, 3}};
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(Edit()->toPlainText(), "") << "the edit must not paste the URLs";
}

TEST_F(DropperTest, OnlyLocalFilesAreHandedOnAndTheDropIsStillTaken) {
    QMimeData mime;
    QList<QUrl> urls = Urls({"one.jpg"});
    // The remote URL comes first, yet the local file is called with index 0 and total 1, so
    // skipped entries are not counted.
    urls.prepend(QUrl("https://example.invalid/remote.jpg"));
    SetUrls(mime, urls);
    EXPECT_TRUE(DropOn(mime));
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (Call{(dir / "one.jpg").string(), 0, 1}));
    EXPECT_EQ(Edit()->toPlainText(), "");
}

TEST_F(DropperTest, PlainTextStillReachesTheEdit) {
    QMimeData mime;
    mime.setText("typed words");
    DropOn(mime);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(Edit()->toPlainText(), "typed words");
}

TEST_F(DropperTest, DetachingHandsDropsBackToTheEdit) {
    dropper.Uninitialize();
    EXPECT_FALSE(dropper.Attached());
    EXPECT_EQ(dropper.GetDropSite(), nullptr);
    QMimeData mime;
    SetUrls(mime, Urls({"one.jpg"}));
    DropOn(mime);
    EXPECT_TRUE(calls.empty());
    // The URL text set by SetUrls is what the edit pastes once the dropper is gone.
    EXPECT_NE(Edit()->toPlainText(), "") << "the edit has the drop again";
    // Reattaching takes drops again.
    dropper.SetDropSite(site.get());
    // After Uninitialize, setting the site again and calling Reinitialize attaches the dropper
    // anew.
    dropper.Reinitialize();
    SetUrls(mime, Urls({"one.jpg"}));
    DropOn(mime);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(DropperTest, ADropSiteFreedFirstIsForgotten) {
    // Freed before the dropper, the site must leave the dropper holding no pointer to it.
    site.reset();
    EXPECT_EQ(dropper.GetDropSite(), nullptr);
    EXPECT_FALSE(dropper.Attached());
}

} // namespace
