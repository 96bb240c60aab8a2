// Printed cards look like their photos, however the pictures are prepared on
// the way: each card of a page printed to PDF, rendered with poppler, against
// what it must show worked out here from the full-size file (turned, cut to
// the card's shape and scaled smoothly). A cut in the wrong place, a turn the
// wrong way, a picture on the wrong card or a blurred one differs by far more
// than resampling and JPEG compression do.
#include "app/CardDrawing.h"
#include "app/XCM_MainFormUnit.h"
#include "tests/app/gui/CardStockSetup.h"

#include "platform/gui/Printers.h"
#include "tests/platform/unit/ImageDecodersSamples.h"
#include "tests/support/PdfPages.h"
#include "tests/support/PixelCompare.h"
#include "tests/support/TestSupport.h"

#include <QPainter>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <numbers>
#include <vector>

using namespace platform;

namespace {

constexpr int UnitsPerInch = 2540; // hundredths of a millimetre

// Resampling, reading at a reduced scale and the printed picture's own JPEG
// compression stay within these (mean at most 2.1 levels, 98.7 % close, detail
// 0.87 to 0.94); a crop moved by 2 % of the photo (mean 4.9 to 14, at most
// 96.4 % close), a turn the wrong way (mean 59) or a photo printed from a
// quarter of its size (detail under 0.74) do not.
constexpr double MaxMeanLevels = 2.5;
constexpr int CloseLevels = 24;
constexpr double MinCloseShare = 0.98;
constexpr double MinDetail = 0.77, MaxDetail = 1.1;
// Pixels left out along each card's edge, where the card's own edge falls half a pixel either way.
constexpr int Rim = 3;

// A photo-like picture: smooth gradients, a ring and a bar with hard edges,
// fine and coarse ripples, and blocks of distinct colours near the corners and
// edges, so that a shift, a turn or a blur shows. `kind` varies the colours so
// that two photos cannot stand in for each other.
QImage Photo(int width, int height, int kind) {
    QImage image(width, height, QImage::Format_RGB888);
    const double tau = 2 * std::numbers::pi;
    std::vector<double> fineX(width), fineY(height), coarseX(width), coarseY(height);
    for (int x = 0; x < width; ++x) {
        fineX[x] = std::sin(tau * x / 11);
        coarseX[x] = std::sin(tau * x / 43 + kind);
    }
    for (int y = 0; y < height; ++y) {
        fineY[y] = std::sin(tau * y / 13);
        coarseY[y] = std::sin(tau * y / 37);
    }
    for (int y = 0; y < height; ++y) {
        uchar* line = image.scanLine(y);
        const double v = double(y) / height;
        for (int x = 0; x < width; ++x) {
            const double u = double(x) / width;
            const double ripple = 8 * fineX[x] * fineY[y] + 14 * coarseX[x] * coarseY[y];
            const double base[3] = {40 + 150 * u + 30 * v, 60 + 140 * v, 170 - 60 * u - 40 * v};
            const double rgb[3] = {base[kind % 3] + ripple, base[(kind + 1) % 3] - ripple,
                                   base[(kind + 2) % 3] + ripple / 2};
            for (int c = 0; c < 3; ++c)
                line[3 * x + c] = static_cast<uchar>(std::clamp(std::lround(rgb[c]), 0L, 255L));
        }
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colours[] = {Qt::red,   Qt::yellow,   Qt::blue,      QColor(255, 140, 0),
                              Qt::black, Qt::darkCyan, Qt::darkGreen, Qt::magenta};
    const QPointF places[] = {{0.03, 0.08}, {0.45, 0.04}, {0.87, 0.08}, {0.88, 0.45},
                              {0.87, 0.82}, {0.45, 0.86}, {0.03, 0.82}, {0.02, 0.45}};
    for (int i = 0; i < 8; ++i)
        painter.fillRect(QRectF(places[i].x() * width, places[i].y() * height, 0.1 * width, 0.1 * height),
                         colours[(i + kind) % 8]);
    const double side = std::min(width, height);
    painter.setPen(QPen(QColor(20, 20, 30), side / 60));
    painter.drawEllipse(QPointF(0.42 * width, 0.55 * height), 0.22 * side, 0.22 * side);
    painter.setPen(QPen(QColor(250, 240, 200), side / 40));
    painter.drawLine(QPointF(0.2 * width, 0.25 * height), QPointF(0.75 * width, 0.7 * height));
    return image;
}

// The app's quarter turn: pixel (x, y) goes to (y, width - 1 - x).
QImage Turned(const QImage& picture) {
    const QImage source = picture.convertToFormat(QImage::Format_RGB888);
    const int w = source.width(), h = source.height();
    QImage turned(h, w, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y) {
        const uchar* from = source.constScanLine(y);
        for (int x = 0; x < w; ++x)
            std::copy_n(from + 3 * x, 3, turned.scanLine(w - 1 - x) + 3 * y);
    }
    return turned;
}

// Hundredths of a millimetre as pixels at ppi.
double ToCheck(long double units, int ppi) {
    return static_cast<double>(units * ppi / UnitsPerInch);
}

QRect CheckPixels(const app::TCardRect& r, int ppi) {
    return QRect(QPoint(static_cast<int>(std::lround(ToCheck(r.L, ppi))),
                        static_cast<int>(std::lround(ToCheck(r.T, ppi)))),
                 QPoint(static_cast<int>(std::lround(ToCheck(r.R, ppi))) - 1,
                        static_cast<int>(std::lround(ToCheck(r.B, ppi))) - 1));
}

// Where a picture landed within `card` on the page: from each of the card's
// edges to the first pixel that is not paper white, a third of the way along.
// The photos have nothing that white.
QRect FindPicture(const QImage& page, const QRect& card) {
    const auto paper = [&page](int x, int y) {
        const QRgb p = page.pixel(x, y);
        return std::min({qRed(p), qGreen(p), qBlue(p)}) >= 250;
    };
    const int x = card.left() + card.width() / 3, y = card.top() + card.height() / 3;
    int l = card.left(), r = card.right(), t = card.top(), b = card.bottom();
    while (l < r && paper(l, y))
        ++l;
    while (r > l && paper(r, y))
        --r;
    while (t < b && paper(x, t))
        ++t;
    while (b > t && paper(x, b))
        --b;
    return QRect(QPoint(l, t), QPoint(r, b));
}

// Paper white over `area` with `picture` scaled smoothly into `at`.
QImage ExpectedArea(const QImage& picture, const QRect& at, const QRect& area) {
    QImage expected(area.size(), QImage::Format_RGB888);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    painter.drawImage(at.topLeft() - area.topLeft(),
                      picture.scaled(at.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return expected;
}

struct Stock {
    int across, down;
    double width, height, spaceH, spaceV, offsetX, offsetY; // millimetres
};
// The usual 2 x 4 stock, where the photos are drawn about their own size, and
// small cards, where each photo is drawn at under half its size.
const Stock Large{2, 4, 90, 60, 95, 65, 10, 10};
const Stock Small{3, 2, 30, 20, 35, 25, 15, 15};

struct Job {
    const char* name;
    const Stock& stock;
    int resizing; // ComboBoxImageResizing item
    bool autoRotate;
    std::vector<int> photos; // one per card, in the order the cards are placed
    // What the page is checked at.
    int ppi;
};

// Photos 0 and 1 are landscape 4:3 and portrait 3:4 (cut top and bottom on a
// 3:2 card, the portrait one once turned), photo 2 is 2:1 (cut left and right).
// Photo 3 is a camera's 4:3 with more pixels than a large card takes at 600 ppi,
// so it is read at a reduced scale there too.
const QSize PhotoSizes[] = {{1800, 1350}, {1350, 1800}, {2000, 1000}, {3600, 2700}};

struct CardPrintFidelity : testing::Test {
    CardPrintFidelity() {
        setenv("TESSALY_PDF_DIR", pdfDir.Path().c_str(), 1);
        for (int i = 0; i < 4; ++i) {
            const std::string path = (dir / ("photo" + std::to_string(i) + ".jpg")).string();
            testsupport::WriteFile(
                path, imagesamples::EncodeJpeg(Photo(PhotoSizes[i].width(), PhotoSizes[i].height(), i),
                                               {.Quality = 92}));
            photos.push_back(path);
        }
        form = new TXCM_MainForm(&owner);
        SetTwoByFourA4Stock(*form);
        form->ComboBoxPageOrientation->SetItemIndex(0);
        form->ZQSpinEditCopies->SetValue(1);
        form->ZQSpinEditOverallIndent->SetValue(4);
        form->CheckBoxMarginAsPercent->SetChecked(true);
        form->ZQSpinEditBorder->SetValue(0);
        form->CheckBoxPrintCrops->SetChecked(false);
        form->CheckBoxPrintAsOneJob->SetChecked(true);
        ChoosePdfPrinter(*form);
        form->ReadyFlag = true;
    }
    ~CardPrintFidelity() override { unsetenv("TESSALY_PDF_DIR"); }

    // Prints the job's one page through "PRINT NOW" and returns it at the job's ppi.
    QImage Print(const Job& job) {
        const Stock& s = job.stock;
        form->ZQSpinEditCountH->SetValue(s.across);
        form->ZQSpinEditCountV->SetValue(s.down);
        form->ZQSpinEditLabelWidth->SetValue(s.width);
        form->ZQSpinEditLabelHeight->SetValue(s.height);
        form->ZQSpinEditSpaceH->SetValue(s.spaceH);
        form->ZQSpinEditSpaceV->SetValue(s.spaceV);
        form->ZQSpinEditOffsetX->SetValue(s.offsetX);
        form->ZQSpinEditOffsetY->SetValue(s.offsetY);
        form->ComboBoxImageResizing->SetItemIndex(job.resizing);
        form->CheckBoxAutoRotateStillImageStart->SetChecked(job.autoRotate);
        std::string list;
        for (int photo : job.photos)
            list += photos[static_cast<size_t>(photo)] + "\n";
        form->RichEditImageFilesStart->SetText(list);
        form->RecalcPrintInfo(form);
        const std::filesystem::path pdf = pdfDir / "Tessaly Job.pdf";
        std::filesystem::remove(pdf);
        form->ButtonPrintClick(form);
        EXPECT_EQ(form->StatusBar->GetSimpleText(),
                  "Finished Printing 1 Pages. Saved as \"" + pdf.string() + "\".");
        // Only the part of the page from its corner to the last card is rendered.
        const int cards = static_cast<int>(job.photos.size());
        const double right = s.offsetX + (std::min(cards, s.across) - 1) * s.spaceH + s.width;
        const double bottom = s.offsetY + ((cards - 1) / s.across) * s.spaceV + s.height;
        const QString width = QString::number(std::lround(ToCheck(right * 100, job.ppi)) + 10);
        const QString height = QString::number(std::lround(ToCheck(bottom * 100, job.ppi)) + 10);
        return testsupport::RenderPdfPage(pdf, 1, job.ppi, {"-x", "0", "-y", "0", "-W", width, "-H", height})
            .convertToFormat(QImage::Format_RGB888);
    }

    struct CardPicture {
        QImage picture;
        app::TCardRect draw;
    };
    // What card `index` of the job must show, from the photo's file as it is, and where.
    CardPicture Expected(const Job& job, int index, const app::TCardRect& card) const {
        QImage picture(
            QString::fromStdString(photos[static_cast<size_t>(job.photos[static_cast<size_t>(index)])]));
        app::TCardFitInput input;
        input.card = card;
        input.margin = static_cast<int>(form->ZQSpinEditOverallIndent->GetValue());
        input.marginAsPercent = true;
        if (job.autoRotate && app::NeedsTurn(picture.width(), picture.height(),
                                             app::InnerRect(card, input.margin, input.marginAsPercent)))
            picture = Turned(picture);
        input.pictureLoaded = true;
        input.pictureWidth = picture.width();
        input.pictureHeight = picture.height();
        input.resizingMode = job.resizing;
        const app::TCardFit fit = app::FitCard(input);
        if (fit.crop)
            picture = picture.copy(fit.cropX1, fit.cropY1, fit.cropX2 - fit.cropX1, fit.cropY2 - fit.cropY1);
        return {picture, fit.draw};
    }

    // Checks where every card's picture landed and what it shows.
    void CheckJob(const Job& job) {
        SCOPED_TRACE(job.name);
        const QImage page = Print(job);
        ASSERT_FALSE(page.isNull()) << "pdftoppm rendered nothing";
        const Stock& s = job.stock;
        for (int i = 0; i < static_cast<int>(job.photos.size()); ++i) {
            const long double left = (s.offsetX + i % s.across * s.spaceH) * 100;
            const long double top = (s.offsetY + i / s.across * s.spaceV) * 100;
            const app::TCardRect card{left, top, left + s.width * 100, top + s.height * 100};
            const CardPicture want = Expected(job, i, card);
            const QRect cardArea = CheckPixels(card, job.ppi);
            // The printer rounds a picture's edges to its pixels and the renderer to
            // its own, each outwards or to the nearest: within one and a half of where they belong.
            const QRect found = FindPicture(page, cardArea);
            const double edges[4][2] = {{double(found.left()), ToCheck(want.draw.L, job.ppi)},
                                        {double(found.right() + 1), ToCheck(want.draw.R, job.ppi)},
                                        {double(found.top()), ToCheck(want.draw.T, job.ppi)},
                                        {double(found.bottom() + 1), ToCheck(want.draw.B, job.ppi)}};
            for (const auto& [got, belongs] : edges)
                EXPECT_NEAR(got, belongs, 1.5)
                    << "card " << i + 1 << ": the picture's edges are at " << found.left() << ", "
                    << found.top() << " to " << found.right() + 1 << ", " << found.bottom() + 1 << " pixels";
            const QRect area = cardArea.adjusted(Rim, Rim, -Rim, -Rim);
            const testsupport::TPixelDifference d = testsupport::ComparePixels(
                page, area.topLeft(), ExpectedArea(want.picture, found, area), CloseLevels);
            if (std::getenv("TESSALY_FIDELITY_FIGURES"))
                std::printf("%s, card %d: %s\n", job.name, i + 1, d.Text().c_str());
            EXPECT_TRUE(d.meanLevels <= MaxMeanLevels && d.closeShare >= MinCloseShare &&
                        d.detailRatio >= MinDetail && d.detailRatio <= MaxDetail)
                << "card " << i + 1 << " (photo " << job.photos[static_cast<size_t>(i)] << "): " << d.Text()
                << "; allowed mean " << MaxMeanLevels << ", " << MinCloseShare * 100 << " % within "
                << CloseLevels << ", detail " << MinDetail << " to " << MaxDetail;
        }
    }

    testsupport::TempDir dir, pdfDir;
    std::vector<std::string> photos;
    TComponent owner;
    TXCM_MainForm* form;
};

} // namespace

TEST_F(CardPrintFidelity, CutAndTurnedPhotosMatchOnLargeAndSmallCards) {
    CheckJob({"large cards, cut", Large, app::rmCrop, true, {0, 1, 2, 3}, 300});
    CheckJob({"small cards, cut", Small, app::rmCrop, true, {0, 1, 2, 2, 0, 1}, 300});
}

TEST_F(CardPrintFidelity, StretchedAndShrunkPhotosMatch) {
    CheckJob({"large cards, stretched", Large, app::rmStretch, false, {1}, 300});
    CheckJob({"small cards, shrunk", Small, app::rmShrink, false, {1, 2, 0}, 300});
}
