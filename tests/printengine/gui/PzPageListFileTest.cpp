// Pages saved by a preview and loaded into another draw exactly as before, and
// a load that fails or is refused leaves the preview as it was.

#include "printengine/visual/PzPreview.h"

#include "platform/core/UserInteraction.h"
#include "platform/gui/Printers.h"
#include "platform/widgets/ExtCtrls.h"
#include "printengine/visual/PzRichText.h"
#include "tests/platform/unit/PrintFakeBackend.h"
#include "tests/printengine/PageListSample.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

using namespace printengine;

namespace {

// Pixels per inch for every image here, so an inch band from 1.0 to 1.15 covers rows from 150 up
// to about 172.
constexpr int Ppi = 150;

// Draws one page onto white at Ppi in both directions, and sizes the image as the page size in
// inches times Ppi; because both sides use the same Ppi, two images can be compared pixel for
// pixel.
QImage Render(TPzPage& page) {
    const TPzSize size = page.PageSize();
    QImage image(platform::Round32(size.Width * Ppi), platform::Round32(size.Height * Ppi),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    platform::TCanvas canvas(&painter, Ppi, Ppi, platform::TCanvasKind::Screen);
    page.DrawToCanvas(canvas, Ppi, Ppi, false);
    return image;
}

// Pages are numbered from 1, so page n lands at index n - 1.
std::vector<QImage> RenderAll(TPzPreview& preview) {
    std::vector<QImage> pages;
    for (int n = 1; n <= preview.GetNumPages(); ++n)
        pages.push_back(Render(*preview.GetPage(n)));
    return pages;
}

// Pixels that are not white in a band of rows (inches).
int Inked(const QImage& image, long double top, long double bottom) {
    int inked = 0;
    // The bottom row is excluded, and every column of the band is counted.
    for (int y = platform::Round32(top * Ppi); y < platform::Round32(bottom * Ppi); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += image.pixel(x, y) != qRgb(255, 255, 255);
    return inked;
}

// Members are set up in declaration order, so the fake printer is installed before the preview
// exists and the scripted interaction is active before anything can show a message.
struct PzPageListFileTest : testing::Test {
    // SetPrinterObject hands back the printer it replaces, and the destructor puts it back.
    std::unique_ptr<platform::TPrinter> previous = platform::SetPrinterObject(
        std::make_unique<platform::TPrinter>(std::make_shared<testsupport::TFakePrintBackend>()));
    std::shared_ptr<platform::TScriptedInteraction> script =
        std::make_shared<platform::TScriptedInteraction>();
    platform::TScopedInteraction scope{script};
    platform::TPanel host{nullptr};
    TPzPreview preview{nullptr};
    std::unique_ptr<platform::TRichEdit> memo;
    testsupport::TempDir dir;
    std::string file = (dir / "pages.pzp").string();

    // The rich text services are installed before CreateTRichEdit, and the memo holds its text
    // before FillSample puts it on the sample pages.
    PzPageListFileTest() {
        host.SetBounds(0, 0, 800, 600);
        preview.SetParent(&host);
        SetRtfHostParent(&host);
        InstallPzRichTextServices();
        memo.reset(CreateTRichEdit());
        InsertRtfText(*memo,
                      "{\\rtf1 {\\b Rich} text in {\\i two} paragraphs\\par and {\\ul the second}\\par}");
        testsupport::FillSample(preview.PageList(), memo.get());
    }
    // The destructor body runs before the members are destroyed, so the services are cleared and
    // the old printer restored while the preview and memo still exist.
    ~PzPageListFileTest() override {
        SetPzMemoServices(nullptr);
        SetRtfHostParent(nullptr);
        platform::SetPrinterObject(std::move(previous));
    }
};

} // namespace

TEST_F(PzPageListFileTest, SavedPagesLoadedIntoAFreshPreviewDrawPixelForPixelAsBefore) {
    // Drawn before saving, so the loaded pages are measured against the originals.
    const std::vector<QImage> before = RenderAll(preview);
    // Not a comparison of two blank pages: rich text, header and footer are drawn.
    EXPECT_GT(Inked(before[1], 1.0L, 1.15L), 200) << "rich text above the objects";
    EXPECT_GT(Inked(before[0], 0.5L, 0.75L), 200) << "header";
    // The band lies 0.8 to 1.2 inches above an edge 8.26 inches down, that is from about 7.06 to
    // 7.46 inches.
    EXPECT_GT(Inked(before[2], 8.26L - 1.2L, 8.26L - 0.8L), 50) << "footer";

    ASSERT_TRUE(preview.SaveToFile(file));
    EXPECT_EQ(TPzPreview::GetFileVersion(file), 2.96L);

    TPzPreview fresh(nullptr);
    fresh.SetParent(&host);
    int supplied = 0;
    // Each request for a rich text control while loading comes here; the handler is set before
    // LoadFromFile and counts every request.
    fresh.OnNeedRichEdit = [&](platform::TObject* sender, platform::TComponent*& control) {
        EXPECT_EQ(sender, &fresh);
        ++supplied;
        control = CreateTRichEdit();
    };
    ASSERT_TRUE(fresh.LoadFromFile(file));
    EXPECT_EQ(supplied, 1) << "the program's own control holds the loaded rich text";
    ASSERT_EQ(fresh.GetNumPages(), 3);
    EXPECT_EQ(fresh.GetCurrentPageNum(), 1);
    // Margins are compared by their text form.
    EXPECT_EQ(fresh.GetMarginValues(), preview.GetMarginValues());
    for (int n = 1; n <= 3; ++n) {
        const QImage after = Render(*fresh.GetPage(n));
        EXPECT_EQ(after.size(), before[n - 1].size()) << "page " << n;
        EXPECT_TRUE(after == before[n - 1]) << "page " << n << " draws differently";
    }
    // A successful save and load shows no message.
    EXPECT_TRUE(script->Calls.empty());
}

TEST_F(PzPageListFileTest, AFailedOrRefusedLoadLeavesThePreviewAsItWas) {
    ASSERT_TRUE(preview.SaveToFile(file));
    const std::string whole = testsupport::ReadFile(file);
    const std::vector<QImage> before = RenderAll(preview);
    // Page 2 differs from the page 1 that a successful load makes current, so a load that went
    // part way would show.
    preview.SetCurrentPageNum(2);
    // Page pointers are kept so that unchanged can require the very same page objects, not equal
    // copies.
    std::vector<const TPzPage*> pages;
    for (int n = 1; n <= preview.GetNumPages(); ++n)
        pages.push_back(preview.GetPage(n));
    // An ASSERT inside the lambda leaves only the lambda, and SCOPED_TRACE tags each failure with
    // the case.
    auto unchanged = [&](const char* what) {
        SCOPED_TRACE(what);
        ASSERT_EQ(preview.GetNumPages(), 3);
        EXPECT_EQ(preview.GetCurrentPageNum(), 2);
        for (int n = 1; n <= 3; ++n) {
            EXPECT_EQ(preview.GetPage(n), pages[n - 1]);
            EXPECT_TRUE(Render(*preview.GetPage(n)) == before[n - 1]) << "page " << n;
        }
        // A failed load must not leave the preview inside an update batch.
        EXPECT_FALSE(preview.GetIsUpdating());
    };

    const std::string cut = (dir / "cut.pzp").string();
    // Keeps the first two thirds of the saved bytes, for example 600 of 900.
    testsupport::WriteFile(cut, whole.substr(0, whole.size() * 2 / 3));
    EXPECT_FALSE(preview.LoadFromFile(cut));
    ASSERT_EQ(script->Calls.size(), 1u) << "a failed load is said";
    unchanged("cut file");

    testsupport::WriteFile(cut, "not a page list at all");
    EXPECT_FALSE(preview.LoadFromFile(cut));
    // A file that is not a page list reads as version 0.
    EXPECT_EQ(TPzPreview::GetFileVersion(cut), 0);
    unchanged("other file");

    long double asked = 0;
    // The handler sees the version read from the file before anything is loaded, and refuses by
    // setting load to false.
    preview.BeforeLoad = [&asked](platform::TObject*, long double version, bool& load) {
        asked = version;
        load = false;
    };
    // Counted here so the refusal can be shown to add no message.
    const size_t said = script->Calls.size();
    EXPECT_FALSE(preview.LoadFromFile(file));
    EXPECT_EQ(asked, 2.96L);
    EXPECT_EQ(script->Calls.size(), said) << "a refusal is the handler's own choice, not an error";
    unchanged("refused");
}
