// Card pictures are read once: those of the page on show serve a print that
// starts with that page (as a project loaded on the command line previews page
// 1 and then prints), unless what the picture is made from changed; and every
// picture held counts in the memory budget until its last copy goes.
#include "app/CardPictures.h"
#include "app/XCM_MainFormUnit.h"

#include "platform/gui/Printers.h"
#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

using namespace platform;
namespace fs = std::filesystem;

namespace {

app::TCardRect Millimetres(double width, double height) {
    return {1000, 1000, 1000 + width * 100, 1000 + height * 100};
}

app::TCardPictureOrder OrderOf(const std::string& path) {
    app::TCardPictureOrder order;
    order.path = path;
    order.inner = Millimetres(20, 15);
    order.resizingMode = app::rmCrop;
    order.ppiX = order.ppiY = 300;
    return order;
}

// Writes a picture whose file differs in size from the last one written there.
void WritePicture(const std::string& path, int width) {
    testsupport::WriteFile(path, imagesamples::EncodeJpeg(imagesamples::Quadrants(width, 300)));
}

} // namespace

TEST(CardPictureQueue, AKeptPictureServesAnEqualOrderUntilItsFileOrCardChanges) {
    testsupport::TempDir dir;
    const std::string path = (dir / "a.jpg").string();
    WritePicture(path, 400);
    const app::TCardPictureOrder order = OrderOf(path);
    app::TCardPictureOrder otherPlace = order; // the same card elsewhere on the page
    otherPlace.inner.L += 5000;
    otherPlace.inner.R += 5000;

    struct TCase {
        const char* name;
        app::TCardPictureOrder next; // what the print orders
        bool changeFile;
        bool readAgain;
    };
    app::TCardPictureOrder larger = order, turned = order, finer = order, shrunk = order;
    larger.inner.R += 100;
    turned.autoRotate = true;
    finer.ppiX = finer.ppiY = 600;
    shrunk.resizingMode = app::rmShrink;
    const TCase cases[] = {
        {"same card", order, false, false},
        {"same size elsewhere", otherPlace, false, false},
        {"file rewritten", order, true, true},
        {"larger card", larger, false, true},
        {"auto-rotate", turned, false, true},
        {"finer device", finer, false, true},
        {"shrunk instead of cut", shrunk, false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        WritePicture(path, 400);
        app::TCardPictureQueue queue(2);
        // The preview.
        queue.Order(order);
        const app::TCardPicture shown = queue.Take(order, true);
        ASSERT_TRUE(shown.loaded) << shown.error;
        queue.Clear();
        EXPECT_EQ(queue.Kept(), 1);
        if (c.changeFile)
            WritePicture(path, 440);
        // The print.
        const std::int64_t before = app::CardPicturesDecoded();
        queue.Order(c.next);
        queue.DropKept();
        const app::TCardPicture printed = queue.Take(c.next);
        ASSERT_TRUE(printed.loaded) << printed.error;
        EXPECT_EQ(app::CardPicturesDecoded() - before, c.readAgain ? 1 : 0);
        EXPECT_EQ(printed.image.cacheKey() == shown.image.cacheKey(), !c.readAgain);
        EXPECT_EQ(printed.width, c.changeFile ? 440 : 400);
        // Taken by the print, nothing stays behind.
        EXPECT_EQ(queue.Kept(), 0);
        EXPECT_EQ(queue.Outstanding(), 0);
    }
}

TEST(CardPictureQueue, KeptPicturesStayThroughAnotherPreviewAndGoWhenNoOrderTakesThemUp) {
    testsupport::TempDir dir;
    const std::string a = (dir / "a.jpg").string(), b = (dir / "b.jpg").string();
    WritePicture(a, 400);
    WritePicture(b, 420);
    app::TCardPictureQueue queue(2);
    const std::int64_t before = app::CardPicturesDecoded();
    // Page 1 previewed twice, with a copy of a on it: a and b read once.
    for (int round = 0; round < 2; ++round) {
        for (const std::string& path : {a, a, b})
            queue.Order(OrderOf(path));
        queue.DropKept();
        for (const std::string& path : {a, a, b})
            EXPECT_TRUE(queue.Take(OrderOf(path), true).loaded);
        queue.Clear();
        EXPECT_EQ(queue.Kept(), 2);
    }
    EXPECT_EQ(app::CardPicturesDecoded() - before, 2);
    // Another page previewed: what page 1 kept goes.
    queue.Order(OrderOf(b));
    queue.DropKept();
    EXPECT_EQ(queue.Kept(), 0);
    EXPECT_EQ(queue.Outstanding(), 1);
}

TEST(CardPictureBudget, CountsAFinishedPictureUntilItsLastCopyGoes) {
    testsupport::TempDir dir;
    const std::string path = (dir / "a.jpg").string();
    WritePicture(path, 400);
    app::TPictureMemoryBudget& budget = app::CardPictureBudget();
    const std::int64_t before = budget.InUse();
    app::TCardPicture picture = app::MakeCardPicture(OrderOf(path));
    ASSERT_TRUE(picture.loaded) << picture.error;
    const std::int64_t bytes = picture.image.sizeInBytes();
    EXPECT_GT(bytes, 0);
    EXPECT_EQ(budget.InUse() - before, bytes);
    {
        const QImage copy = picture.image; // as a page or the PDF spool holds it
        picture = {};
        EXPECT_EQ(budget.InUse() - before, bytes);
        // Its pixels are still there: the red top left quadrant.
        EXPECT_GT(qRed(copy.pixel(5, 5)), 200);
        EXPECT_LT(qGreen(copy.pixel(5, 5)), 50);
    }
    EXPECT_EQ(budget.InUse(), before);
}

TEST(CardPictureBudget, PicturesHeldOverTheLimitSlowMakingButNeverStopIt) {
    testsupport::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 6; ++i) {
        paths.push_back((dir / ("p" + std::to_string(i) + ".jpg")).string());
        WritePicture(paths.back(), 400 + i);
    }
    app::TPictureMemoryBudget& budget = app::CardPictureBudget();
    const std::int64_t limit = budget.Limit();
    budget.SetLimit(1); // every picture alone is over it
    std::vector<app::TCardPicture> held;
    {
        app::TCardPictureQueue queue(3);
        for (const std::string& path : paths)
            queue.Order(OrderOf(path));
        // Taken in the order a page draws them, while the workers go on with the rest.
        for (const std::string& path : paths)
            held.push_back(queue.Take(OrderOf(path)));
    }
    budget.SetLimit(limit);
    for (const app::TCardPicture& picture : held)
        EXPECT_TRUE(picture.loaded) << picture.error;
    EXPECT_GE(budget.InUse(), static_cast<std::int64_t>(held.size()));
}

// A form printing to PDF, its configuration folder and pictures of its own.
class PreviewThenPrint : public testing::Test {
protected:
    PreviewThenPrint() {
        setenv("TESSALY_PDF_DIR", pdfDir_.Path().c_str(), 1);
        form_ = new TXCM_MainForm(&owner_);
        form_->StartUp((dir_ / "config").string() + "/");
        form_->ComboBoxUnits->SetItemIndex(2);
        form_->ComboBoxPageSize->SetItemIndex(1);
        form_->ZQSpinEditCountH->SetValue(2);
        form_->ZQSpinEditCountV->SetValue(2);
        form_->ZQSpinEditLabelWidth->SetValue(90);
        form_->ZQSpinEditLabelHeight->SetValue(60);
        form_->ZQSpinEditSpaceH->SetValue(95);
        form_->ZQSpinEditSpaceV->SetValue(65);
        form_->ZQSpinEditOffsetX->SetValue(10);
        form_->ZQSpinEditOffsetY->SetValue(10);
        form_->ZQSpinEditCopies->SetValue(1);
        form_->CheckBoxPrintAsOneJob->SetChecked(true);
        form_->CheckBoxCopiesAsJobs->SetChecked(false);
        form_->ComboBoxImageResizing->SetItemIndex(app::rmCrop);
        form_->ComboBoxPrintQuality->SetItemIndex(1);
        const auto& names = Printer().Printers();
        const auto pdf = std::find(names.begin(), names.end(), PrintToPdfName) - names.begin();
        form_->ComboBoxPrinterList->SetItemIndex(static_cast<int>(pdf) + 1);
        // Six pictures: page 1 shows four, page 2 two.
        std::string list;
        for (int i = 0; i < 6; ++i) {
            const std::string path = (dir_ / ("p" + std::to_string(i) + ".jpg")).string();
            WritePicture(path, 400 + 10 * i);
            list += path + "\n";
        }
        form_->RichEditImageFilesStart->SetText(list);
        form_->RecalcPrintInfo(form_);
    }
    ~PreviewThenPrint() override { unsetenv("TESSALY_PDF_DIR"); }

    int PdfFiles() const {
        int files = 0;
        for (const auto& entry : fs::directory_iterator(pdfDir_.Path()))
            files += entry.path().extension() == ".pdf";
        return files;
    }

    testsupport::TempDir dir_, pdfDir_;
    TComponent owner_;
    TXCM_MainForm* form_ = nullptr;
};

TEST_F(PreviewThenPrint, AProjectOnTheCommandLineReadsEachPictureOnce) {
    const std::string project = (dir_ / "Cards.ini").string();
    ASSERT_TRUE(form_->SaveProject(project));
    const std::int64_t before = app::CardPicturesDecoded();
    // Loading the project previews page 1; the print then draws pages 1 and 2.
    form_->ProcessCommandLineArgs({"-project", project, "-print"});
    ASSERT_EQ(form_->PagesSent(), 2) << form_->StatusBar->GetSimpleText();
    EXPECT_EQ(form_->CommandLineExitCode, 0);
    EXPECT_EQ(app::CardPicturesDecoded() - before, 6);
    EXPECT_EQ(PdfFiles(), 1);
}

TEST_F(PreviewThenPrint, AChangeAfterThePreviewReadsThePicturesItChangesAgain) {
    struct TCase {
        const char* name;
        std::function<void(TXCM_MainForm&)> change;
        int decoded; // by preview and print together
    };
    const std::string first = (dir_ / "p0.jpg").string();
    const TCase cases[] = {
        {"nothing", [](TXCM_MainForm&) {}, 6},
        // The first picture's file is written again.
        {"a file", [&](TXCM_MainForm&) { WritePicture(first, 500); }, 7},
        // Every card is larger: every picture is made again.
        {"the card size", [](TXCM_MainForm& form) { form.ZQSpinEditLabelWidth->SetValue(91); }, 10},
        {"the resizing", [](TXCM_MainForm& form) { form.ComboBoxImageResizing->SetItemIndex(app::rmShrink); },
         10},
        // The test page replaces the preview's page: what it kept goes.
        {"a test page", [](TXCM_MainForm& form) { form.ButtonPrintTestPageClick(&form); }, 10},
        // Page 2 on show: page 1's pictures are not kept, page 2's serve no page printed first.
        {"the page on show",
         [](TXCM_MainForm& form) {
             form.CurrentPage = 2;
             form.ButtonPreviewClick(&form);
         },
         12},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        form_->ReadyFlag = true;
        form_->CurrentPage = 1;
        const std::int64_t before = app::CardPicturesDecoded();
        form_->ButtonPreviewClick(form_);
        EXPECT_EQ(form_->LastDrawnPage, 1);
        c.change(*form_);
        form_->RecalcPrintInfo(form_);
        form_->ButtonPrintClick(form_);
        ASSERT_EQ(form_->PagesSent(), 2) << form_->StatusBar->GetSimpleText();
        EXPECT_EQ(app::CardPicturesDecoded() - before, c.decoded);
    }
}
