// A print job's pictures compressed off the drawing thread: the PDF that comes
// out shows each picture where it was drawn, as a JPEG at the picture's own
// pixels, once however often it was drawn.
#include "platform/gui/PdfPictures.h"
#include "platform/gui/Canvas.h"
#include "tests/support/PdfPages.h"
#include "tests/support/TestSupport.h"

#include <QImage>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <gtest/gtest.h>
// qpdf without its old pointer type.
#define POINTERHOLDER_TRANSITION 4
#include <cstdlib>
#include <qpdf/QPDF.hh>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

QImage Halves(int width, int height, QRgb left, QRgb right) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? left : right);
    return image;
}

bool Near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
           std::abs(qBlue(a) - qBlue(b)) < 24;
}

// A PDF file of 6 x 3 inch pages at 100 pixels an inch, drawn through a
// printer canvas whose pictures go to spool; finished when it goes.
class TPdfDrawing {
public:
    TPdfDrawing(const std::filesystem::path& file, std::shared_ptr<TPdfPictureSpool> spool)
        : writer_(QString::fromStdString(file.string())) {
        writer_.setResolution(100);
        writer_.setPageLayout(QPageLayout(QPageSize(QSizeF(6, 3), QPageSize::Inch), QPageLayout::Portrait,
                                          QMarginsF(0, 0, 0, 0)));
        painter_.begin(&writer_);
        canvas_ = std::make_unique<TCanvas>(&painter_, 100, 100, TCanvasKind::Printer);
        canvas_->SetPdfPictureSpool(std::move(spool));
    }
    TCanvas& Canvas() { return *canvas_; }
    void NewPage() { writer_.newPage(); }

private:
    QPdfWriter writer_;
    QPainter painter_;
    std::unique_ptr<TCanvas> canvas_;
};

// pdfimages -list: "width height encoding object" for each picture drawn.
std::vector<std::string> PicturesIn(const std::filesystem::path& pdf) {
    std::vector<std::string> pictures;
    std::istringstream lines(
        testsupport::RunTool("pdfimages", {"-list", QString::fromStdString(pdf.string())}));
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n) {
        std::istringstream fields(line);
        std::string page, number, type, width, height, colour, components, bits, encoding, interpolate,
            object;
        if (n >= 2 && fields >> page >> number >> type >> width >> height >> colour >> components >> bits >>
                          encoding >> interpolate >> object)
            pictures.push_back(width + " " + height + " " + encoding + " " + object);
    }
    return pictures;
}

} // namespace

TEST(PdfPictures, PicturesAreCompressedAsideAndPutInPlace) {
    for (const char* tool : {"pdfimages", "pdftoppm"})
        if (const std::string missing = testsupport::ToolMissing(tool); !missing.empty())
            GTEST_SKIP() << missing;
    testsupport::TempDir dir;
    const std::filesystem::path pdf = dir / "pictures.pdf";
    const QImage redBlue = Halves(240, 120, qRgb(255, 0, 0), qRgb(0, 0, 255));
    const QImage greenYellow = Halves(100, 200, qRgb(0, 255, 0), qRgb(255, 255, 0));
    const auto spool = std::make_shared<TPdfPictureSpool>();
    {
        TPdfDrawing drawing(pdf, spool);
        TCanvas& canvas = drawing.Canvas();
        // The same picture twice (copies of a card), another, and a part of one,
        // which Qt compresses itself as before.
        canvas.StretchDIBits(0, 0, 200, 100, 0, 0, 240, 120, redBlue, SRCCOPY);
        canvas.StretchDIBits(0, 150, 200, 100, 0, 0, 240, 120, redBlue, SRCCOPY);
        canvas.StretchDIBits(300, 0, 100, 200, 0, 0, 100, 200, greenYellow, SRCCOPY);
        canvas.StretchDIBits(450, 0, 100, 100, 60, 0, 120, 120, redBlue, SRCCOPY);
    }
    spool->EmbedInto(pdf.string());

    std::vector<std::string> pictures = PicturesIn(pdf);
    // Four drawn, three stored: the copy is the same object.
    ASSERT_EQ(pictures.size(), 4u);
    EXPECT_EQ(pictures[0], pictures[1]);
    std::sort(pictures.begin(), pictures.end());
    pictures.erase(std::unique(pictures.begin(), pictures.end()), pictures.end());
    ASSERT_EQ(pictures.size(), 3u);
    for (const auto& [picture, size] :
         {std::pair{pictures[0], "100 200 jpeg"}, std::pair{pictures[1], "120 120 jpeg"},
          std::pair{pictures[2], "240 120 jpeg"}})
        EXPECT_EQ(picture.rfind(size, 0), 0u) << picture;

    const QImage page = testsupport::RenderPdfPage(pdf, 1, 100);
    ASSERT_EQ(page.size(), QSize(600, 300));
    const std::pair<QPoint, QRgb> expected[] = {
        {{50, 50}, qRgb(255, 0, 0)},   {{150, 50}, qRgb(0, 0, 255)},  {{50, 200}, qRgb(255, 0, 0)},
        {{150, 200}, qRgb(0, 0, 255)}, {{325, 100}, qRgb(0, 255, 0)}, {{375, 100}, qRgb(255, 255, 0)},
        {{475, 50}, qRgb(255, 0, 0)},  {{530, 50}, qRgb(0, 0, 255)},  {{250, 250}, qRgb(255, 255, 255)},
    };
    for (const auto& [at, colour] : expected)
        EXPECT_TRUE(Near(page.pixel(at), colour))
            << at.x() << "," << at.y() << " is " << std::hex << page.pixel(at);
}

TEST(PdfPictures, AFileThatCannotTakeThePicturesIsLeftAsItWas) {
    testsupport::TempDir dir;
    const std::filesystem::path notPdf = dir / "job.pdf";
    testsupport::WriteFile(notPdf.string(), "not a PDF at all");
    TPdfPictureSpool spool;
    spool.StandIn(Halves(16, 16, qRgb(0, 0, 0), qRgb(255, 255, 255)));
    EXPECT_THROW(spool.EmbedInto(notPdf.string()), std::runtime_error);
    EXPECT_EQ(testsupport::ReadFile(notPdf), "not a PDF at all");
    EXPECT_FALSE(std::filesystem::exists(dir / "job.pdf.pictures"));
    // Nothing drawn: nothing to do, whatever the file.
    TPdfPictureSpool empty;
    EXPECT_NO_THROW(empty.EmbedInto(notPdf.string()));
}

// A picture compressed ahead is the same JPEG the spool makes, stands in the
// page as a small likeness, goes into the PDF as itself, and prints at its own
// pixels even where a printer draws only a part of it.
TEST(PdfPictures, APictureCompressedAheadGoesInAsItself) {
    for (const char* tool : {"pdfimages", "pdftoppm"})
        if (const std::string missing = testsupport::ToolMissing(tool); !missing.empty())
            GTEST_SKIP() << missing;
    const QImage redBlue = Halves(2400, 1200, qRgb(255, 0, 0), qRgb(0, 0, 255));
    std::string error;
    // From 24-bit rows, as a job's pictures come from the decoder.
    const QImage likeness = CompressedPicture(redBlue.convertToFormat(QImage::Format_RGB888), error);
    ASSERT_FALSE(likeness.isNull()) << error;
    EXPECT_EQ(likeness.format(), QImage::Format_RGB32);
    EXPECT_EQ(likeness.size(), QSize(600, 300)); // reduced by 4: 512 or more on the longer side
    EXPECT_TRUE(Near(likeness.pixel(100, 150), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(likeness.pixel(500, 150), qRgb(0, 0, 255)));
    // From 32-bit rows, as a turned picture comes, the same likeness.
    const QImage fromRgb32 = CompressedPicture(redBlue, error);
    ASSERT_FALSE(fromRgb32.isNull()) << error;
    EXPECT_EQ(fromRgb32.convertToFormat(QImage::Format_RGB32),
              likeness.convertToFormat(QImage::Format_RGB32));
    const std::shared_ptr<const TCompressedPicture> compressed = CompressedPictureOf(QImage(likeness));
    ASSERT_TRUE(compressed);
    EXPECT_EQ(QSize(compressed->width, compressed->height), redBlue.size());
    // Other images, a deep copy of the likeness among them, stand for nothing.
    EXPECT_FALSE(CompressedPictureOf(likeness.copy()));
    EXPECT_FALSE(CompressedPictureOf(redBlue));

    testsupport::TempDir dir;
    const std::filesystem::path pdf = dir / "ahead.pdf", spooled = dir / "spooled.pdf";
    const auto draw = [](const std::filesystem::path& file, const QImage& picture, bool alsoInPart) {
        const auto spool = std::make_shared<TPdfPictureSpool>();
        {
            TPdfDrawing drawing(file, spool);
            TCanvas& canvas = drawing.Canvas();
            canvas.StretchDIBits(0, 0, 200, 100, 0, 0, picture.width(), picture.height(), picture, SRCCOPY);
            if (alsoInPart) // the right half of the likeness: the blue half of the picture
                canvas.StretchDIBits(300, 0, 100, 100, picture.width() / 2, 0, picture.width() / 2,
                                     picture.height(), picture, SRCCOPY);
        }
        spool->EmbedInto(file.string());
    };
    draw(pdf, likeness, true);
    draw(spooled, redBlue, false);

    const std::vector<std::string> pictures = PicturesIn(pdf);
    ASSERT_EQ(pictures.size(), 2u);
    EXPECT_EQ(pictures[0].rfind("2400 1200 jpeg", 0), 0u) << pictures[0];
    // The part was drawn from the picture's own pixels, not from its likeness.
    EXPECT_EQ(pictures[1].rfind("1200 1200 ", 0), 0u) << pictures[1];
    // The spool compressing the 32-bit picture itself writes the very same JPEG.
    const auto bytesOf = [](const std::filesystem::path& file) {
        testsupport::TempDir out;
        QProcess pdfimages;
        pdfimages.start("pdfimages", {"-j", "-f", "1", "-l", "1", QString::fromStdString(file.string()),
                                      QString::fromStdString((out / "p").string())});
        const bool ran = pdfimages.waitForStarted(testsupport::ToolGuardMs) &&
                         pdfimages.waitForFinished(testsupport::ToolGuardMs) &&
                         pdfimages.exitStatus() == QProcess::NormalExit && pdfimages.exitCode() == 0;
        EXPECT_TRUE(ran) << "pdfimages -j: " << pdfimages.readAllStandardError().toStdString();
        return ran ? testsupport::ReadFile(out / "p-000.jpg") : std::string();
    };
    EXPECT_EQ(bytesOf(pdf), compressed->jpeg);
    EXPECT_EQ(bytesOf(spooled), compressed->jpeg);

    const QImage page = testsupport::RenderPdfPage(pdf, 1, 100);
    ASSERT_EQ(page.size(), QSize(600, 300));
    for (const auto& [at, colour] :
         {std::pair{QPoint(50, 50), qRgb(255, 0, 0)}, std::pair{QPoint(150, 50), qRgb(0, 0, 255)},
          std::pair{QPoint(350, 50), qRgb(0, 0, 255)}})
        EXPECT_TRUE(Near(page.pixel(at), colour))
            << at.x() << "," << at.y() << " is " << std::hex << page.pixel(at);
}

namespace {

// The files the spools of this process keep in the temporary folder.
std::set<std::string> SpoolFiles() {
    std::set<std::string> files;
    const std::string mine = "tessaly-pictures-" + std::to_string(getpid()) + "-";
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (entry.path().filename().string().rfind(mine, 0) == 0)
            files.insert(entry.path().string());
    return files;
}

// Two pages: a picture compressed ahead twice, one the spool compresses, and
// the first picture again on the second page.
void DrawTwoPages(const std::filesystem::path& file, TPdfPictureSpool& spool, const QImage& ahead,
                  const QImage& plain) {
    TPdfDrawing drawing(file, std::shared_ptr<TPdfPictureSpool>(&spool, [](TPdfPictureSpool*) {}));
    TCanvas& canvas = drawing.Canvas();
    canvas.StretchDIBits(0, 0, 200, 100, 0, 0, ahead.width(), ahead.height(), ahead, SRCCOPY);
    canvas.StretchDIBits(0, 150, 200, 100, 0, 0, ahead.width(), ahead.height(), ahead, SRCCOPY);
    canvas.StretchDIBits(300, 0, 100, 200, 0, 0, plain.width(), plain.height(), plain, SRCCOPY);
    drawing.NewPage();
    canvas.StretchDIBits(0, 0, 200, 100, 0, 0, ahead.width(), ahead.height(), ahead, SRCCOPY);
}

} // namespace

// The finished file is a PDF file that reads without repair: every picture a
// JPEG stream of its own length (one no page shows too), no stand-in left, Qt's pages, fonts and
// information as Qt wrote them; the spool's own file becomes it, readable as
// the person's files are, and a job that does not finish leaves no file behind.
TEST(PdfPictures, TheFinishedFileIsWholeAndNothingIsLeftBehind) {
    const std::set<std::string> before = SpoolFiles();
    testsupport::TempDir dir;
    std::string error;
    const QImage ahead = CompressedPicture(Halves(1200, 600, qRgb(255, 0, 0), qRgb(0, 0, 255)), error);
    ASSERT_FALSE(ahead.isNull()) << error;
    const QImage plain = Halves(100, 200, qRgb(0, 255, 0), qRgb(255, 255, 0));
    const std::filesystem::path pdf = dir / "job.pdf";
    {
        TPdfPictureSpool spool;
        DrawTwoPages(pdf, spool, ahead, plain);
        // A picture the spool took whose stand-in no page shows.
        spool.StandIn(Halves(50, 40, qRgb(0, 0, 0), qRgb(255, 255, 255)));
        spool.EmbedInto(pdf.string());
    }
    EXPECT_EQ(SpoolFiles(), before);

    QPDF read;
    read.setSuppressWarnings(true);
    read.setAttemptRecovery(false);
    ASSERT_NO_THROW(read.processFile(pdf.string().c_str()));
    EXPECT_FALSE(read.anyWarnings());
    EXPECT_EQ(read.getAllPages().size(), 2u);
    EXPECT_TRUE(read.getTrailer().getKey("/Info").getKey("/Creator").isString());
    std::vector<std::pair<long long, long long>> pictures;
    for (QPDFObjectHandle& object : read.getAllObjects()) {
        if (!object.isStream() || !object.getDict().getKey("/Subtype").isNameAndEquals("/Image"))
            continue;
        QPDFObjectHandle dict = object.getDict();
        ASSERT_TRUE(dict.getKey("/Filter").isNameAndEquals("/DCTDecode"));
        const std::shared_ptr<Buffer> jpeg = object.getRawStreamData();
        ASSERT_GE(jpeg->getSize(), 4u);
        EXPECT_EQ(jpeg->getBuffer()[0], 0xFF);
        EXPECT_EQ(jpeg->getBuffer()[1], 0xD8);
        EXPECT_EQ(jpeg->getBuffer()[jpeg->getSize() - 2], 0xFF);
        EXPECT_EQ(jpeg->getBuffer()[jpeg->getSize() - 1], 0xD9);
        pictures.emplace_back(dict.getKey("/Width").getIntValue(), dict.getKey("/Height").getIntValue());
    }
    std::sort(pictures.begin(), pictures.end());
    EXPECT_EQ(pictures, (std::vector<std::pair<long long, long long>>{{50, 40}, {100, 200}, {1200, 600}}));
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(std::filesystem::status(pdf).permissions(), static_cast<std::filesystem::perms>(0666 & ~mask));
    const QImage second = testsupport::RenderPdfPage(pdf, 2, 100);
    ASSERT_EQ(second.size(), QSize(600, 300));
    EXPECT_TRUE(Near(second.pixel(50, 50), qRgb(255, 0, 0)));
    EXPECT_TRUE(Near(second.pixel(150, 50), qRgb(0, 0, 255)));

    // Drawn, and never finished.
    {
        TPdfPictureSpool spool;
        DrawTwoPages(dir / "abandoned.pdf", spool, ahead, plain);
    }
    EXPECT_EQ(SpoolFiles(), before);
    EXPECT_FALSE(std::filesystem::exists(dir / "abandoned.pdf.pictures"));
}

// Without a temporary folder the pictures have nowhere to go: the job fails
// with the reason, and the file Qt wrote stays as it was.
TEST(PdfPictures, NoRoomForThePicturesFailsTheJobAndKeepsTheFile) {
    testsupport::TempDir dir;
    const std::filesystem::path pdf = dir / "job.pdf";
    std::string error;
    const QImage ahead = CompressedPicture(Halves(600, 300, qRgb(255, 0, 0), qRgb(0, 0, 255)), error);
    ASSERT_FALSE(ahead.isNull()) << error;
    const char* const kept = std::getenv("TMPDIR");
    const std::string saved = kept ? kept : "";
    setenv("TMPDIR", (dir / "no such folder").c_str(), 1);
    std::string qt;
    try {
        TPdfPictureSpool spool;
        DrawTwoPages(pdf, spool, ahead, Halves(40, 40, qRgb(0, 0, 0), qRgb(255, 255, 255)));
        qt = testsupport::ReadFile(pdf);
        spool.EmbedInto(pdf.string());
        ADD_FAILURE() << "the pictures went somewhere";
    } catch (const std::runtime_error& failure) {
        EXPECT_NE(std::string(failure.what()).find("cannot make a file for the pictures"), std::string::npos)
            << failure.what();
    }
    if (kept)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
    EXPECT_FALSE(qt.empty());
    EXPECT_EQ(testsupport::ReadFile(pdf), qt);
}
