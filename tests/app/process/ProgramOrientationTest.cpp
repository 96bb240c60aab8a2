// The built program prints photos as their files' orientation tags say a
// viewer shows them, whatever auto-rotate and the resizing do with them after;
// and it names a file it cannot read by the same reason the window gives.
#include "tests/app/process/OrientationCards.h"
#include "tests/app/process/ProgramRun.h"
#include "tests/support/PdfPages.h"

#include <gtest/gtest.h>

using namespace processtest;

namespace {

// Pixels per inch at which the printed page is rendered and the card rectangles are measured, so a
// 3.5 x 2 in card is 140 x 80 pixels.
constexpr int Ppi = 40;

// A project printing the files on business cards (2 x 5 of 3.5 x 2 in, from
// 0.75 in left and 0.5 in down) edge to edge, without border or cut marks.
fs::path WriteProject(const TInstallation& installation, const std::vector<std::string>& files,
                      bool autoRotate, int resizing) {
    // Each file name is followed by $0D$0A, so the whole list fits in the single quoted
    // RichEditImageFilesStart.Lines value.
    std::string lines;
    for (const std::string& file : files)
        lines += file + "$0D$0A";
    // Every call writes the same Tagged.ini, so each project must be run before the next call
    // replaces it; the test loops do this because Run returns only after the program ends.
    const fs::path project = installation / "Tagged.ini";
    testsupport::WriteFile(project,
                           std::string("[XCM_Project]\r\n"
                                       "ComboBoxCardStockTemplate.Text=\"Business Cards 2 x 5 - Letter\"\r\n"
                                       "ComboBoxPrinterList.Text=\"Print to PDF\"\r\n"
                                       "CheckBoxAutoRotateStillImageStart.Checked=\"") +
                               (autoRotate ? "True" : "False") +
                               "\"\r\n"
                               "ComboBoxImageResizing.ItemIndex=" +
                               std::to_string(resizing) +
                               "\r\n"
                               "ZQSpinEditOverallIndent.Value=0.0\r\n"
                               "ZQSpinEditBorder.Value=0.0\r\n"
                               "CheckBoxPrintCrops.Checked=\"False\"\r\n"
                               "ZQSpinEditCopies.Value=1.0\r\n"
                               "RichEditImageFilesStart.Lines=text:\"" +
                               lines + "\"\r\n");
    return project;
}

// Slot numbers go row by row, two cards to a row: slot 3 is column 3 % 2 = 1, row 3 / 2 = 1, so x
// = (0.75 + 3.5) * 40 = 170, y = (0.5 + 2.0) * 40 = 100, size 140 x 80.
QRectF CardPixels(int slot) {
    return QRectF((0.75 + slot % 2 * 3.5) * Ppi, (0.5 + slot / 2 * 2.0) * Ppi, 3.5 * Ppi, 2.0 * Ppi);
}

} // namespace

TEST(ProgramOrientation, TaggedPhotosPrintAsAViewerShowsThemInEveryResizingWithAndWithoutAutoRotate) {
    // Skips rather than fails when pdftoppm is missing, reporting the reason ToolMissing gives.
    if (const std::string missing = testsupport::ToolMissing("pdftoppm"); !missing.empty())
        GTEST_SKIP() << missing;
    TInstallation installation;
    const std::vector<orientationcards::TPhoto> photos =
        orientationcards::WritePhotos(installation / "photos");
    std::vector<std::string> files;
    for (const auto& photo : photos)
        files.push_back(photo.path);
    // Indexed by the resizing value, so the names must stay in the order of
    // ComboBoxImageResizing.ItemIndex 0, 1 and 2.
    const char* modes[] = {"shrink", "cut", "stretch"};
    for (const bool autoRotate : {true, false})
        for (int resizing = 0; resizing < 3; ++resizing) {
            SCOPED_TRACE(testing::Message() << modes[resizing] << (autoRotate ? ", auto-rotate" : ""));
            // Each of the six runs gets its own PDF folder; std::to_string(true) is "1", so
            // auto-rotate with stretch writes to pdf-12.
            const fs::path out =
                installation / ("pdf-" + std::to_string(autoRotate) + std::to_string(resizing));
            fs::create_directories(out);
            // TESSALY_PDF_DIR sends the program's PDF into this run's folder, where "Tessaly
            // Job.pdf" is then read.
            const TRun run = installation.Run(
                {"-project", Q(WriteProject(installation, files, autoRotate, resizing)), "-print", "-exit"},
                {{"TESSALY_PDF_DIR", out.string()}});
            ASSERT_EQ(run.ExitCode, 0) << Shown(run);
            const QImage page = testsupport::RenderPdfPage(out / "Tessaly Job.pdf", 1, Ppi);
            ASSERT_FALSE(page.isNull());
            // Photo i is expected in card slot i; only page 1 is rendered, so every photo has to
            // fit within that page's ten slots.
            for (std::size_t i = 0; i < photos.size(); ++i) {
                const auto& photo = photos[i];
                const orientationcards::TCardView want =
                    orientationcards::Expected(photo, CardPixels(static_cast<int>(i)), autoRotate, resizing);
                // An empty string means the rendered card matches the expected view; any other
                // text says what is wrong and is shown with the photo's shape and tag.
                EXPECT_EQ(orientationcards::QuadrantsWrong(page, want.picture, want), "")
                    << (photo.portrait ? "portrait" : "landscape") << " photo tagged " << photo.tag;
            }
        }
}

// A folder is not a regular file, and the quoted path names no file, so each must be reported with
// its own reason.
TEST(ProgramOrientation, AFileThatCannotBeReadIsNamedByWhatItIs) {
    TInstallation installation;
    const fs::path folder = installation / "holiday";
    fs::create_directories(folder);
    // A path pasted with a quote left on it, which names no file.
    const std::string quoted = (installation / "beach.jpg'").string();
    const fs::path out = installation / "pdf";
    fs::create_directories(out);
    const TRun run = installation.Run(
        {"-project", Q(WriteProject(installation, {folder.string(), quoted}, false, 2)), "-print", "-exit"},
        {{"TESSALY_PDF_DIR", out.string()}});
    // Exit code 4 is what this test expects when listed files cannot be read.
    EXPECT_EQ(run.ExitCode, 4) << Shown(run);
    // Each reason is expected on stderr as "not read: <path>: <reason>".
    EXPECT_NE(run.Stderr.find("not read: " + folder.string() + ": not a regular file"), std::string::npos)
        << run.Stderr;
    EXPECT_NE(run.Stderr.find("not read: " + quoted + ": file not found"), std::string::npos) << run.Stderr;
}
