// The built program started as a person would start it, with a fresh home
// folder and no display: the configuration folder it sets up, the settings it
// keeps between runs, and unattended printing from the command line.
#include "tests/app/process/ProgramCards.h"

#include <QStandardPaths>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace processtest;
using testsupport::ReadFile;

namespace {

// The value of a key in an ini text ("" when it is not there).
std::string KeyValue(const std::string& text, const std::string& key) {
    // Only a key that follows a line break matches, so a key on the very first line of the text is
    // not seen, and the leading newline keeps a key such as "Value" from matching the end of
    // "Copies.Value".
    const std::string start = "\n" + key + "=";
    const std::size_t at = text.find(start);
    if (at == std::string::npos)
        return "";
    const std::size_t from = at + start.size();
    // The value runs up to the next CR or LF. With "[S]\r\nA=1\r\n" and key "A", start is "\nA=",
    // found at 4, so from is 7 and the line end is at 8, giving "1". With no line end after it,
    // npos minus from makes substr take the rest of the text.
    return text.substr(from, text.find_first_of("\r\n", from) - from);
}

// A folder that is missing or not a folder gives no files, where directory_iterator alone would
// throw.
std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    if (fs::is_directory(folder))
        for (const auto& entry : fs::directory_iterator(folder))
            files.push_back(entry.path());
    return files;
}

} // namespace

// Both runs use one installation, so the second starts from what the first saved.
TEST(Program, FirstRunSetsUpItsFolderAndTheNextRunKeepsWhatItSaved) {
    TInstallation installation;
    const TRun first = installation.Run({"-count", "3", "-exit"});
    ASSERT_TRUE(first.Finished && first.ExitCode == 0) << Shown(first);

    EXPECT_TRUE(fs::is_regular_file(installation.SettingsFile()));
    EXPECT_TRUE(fs::is_directory(installation.ConfigFolder() / "Projects"));
    std::vector<std::string> templates;
    // The first start copies the installed templates into the configuration folder; the counts
    // must match.
    for (const fs::path& file : FilesIn(installation.ConfigFolder() / "CardStockTemplates"))
        templates.push_back(file.filename().string());
    EXPECT_GE(templates.size(), 4u);
    EXPECT_EQ(templates.size(), FilesIn(installation.Bin() / "CardStockTemplates").size());
    const std::string log = ReadFile(installation.Log());
    EXPECT_NE(log.find("Setting ini file: " + installation.SettingsFile().string()), std::string::npos)
        << log;

    const std::string saved = ReadFile(installation.SettingsFile());
    // The count from the command line is saved in the form the spin box writes, so -count 3 is
    // kept as "3.0".
    EXPECT_EQ(KeyValue(saved, "ZQSpinEditCopies.Value"), "3.0") << saved;
    // The first start chose a real card stock, not "Custom".
    EXPECT_EQ(KeyValue(saved, "ComboBoxCardStockTemplate.Text"), "\"Business Cards 2 x 5 - Letter\"");

    // A run that did not read the settings would write the window's one copy back.
    const TRun second = installation.Run({"-exit"});
    ASSERT_TRUE(second.Finished && second.ExitCode == 0) << Shown(second);
    EXPECT_EQ(KeyValue(ReadFile(installation.SettingsFile()), "ZQSpinEditCopies.Value"), "3.0");
    // The second run appends to the log beside the program as well.
    EXPECT_FALSE(ReadFile(installation.Log()).empty());
}

// Without -exit and with no display, the program must still end on its own. Exit code 0 and the
// saved copies show it closed as usual.
TEST(Program, ARunWithoutADisplayEndsAfterItsCommandLine) {
    TInstallation installation;
    const TRun run = installation.Run({"-count", "4"});
    ASSERT_TRUE(run.Finished) << Shown(run);
    EXPECT_EQ(run.ExitCode, 0) << Shown(run);
    EXPECT_NE(run.Stderr.find("there is no display"), std::string::npos) << run.Stderr;
    // It closed as a window closes: the settings are saved.
    EXPECT_EQ(KeyValue(ReadFile(installation.SettingsFile()), "ZQSpinEditCopies.Value"), "4.0");
}

// The saved template name, quotes included, is replaced by one that is not installed.
TEST(Program, ASavedTemplateThatIsGoneGivesWayToAnInstalledOne) {
    TInstallation installation;
    ASSERT_EQ(installation.Run({"-exit"}).ExitCode, 0);
    std::string settings = ReadFile(installation.SettingsFile());
    const std::string key = "ComboBoxCardStockTemplate.Text=";
    const std::size_t at = settings.find(key) + key.size();
    // The value runs from just after "=" to the line end, so the quotes go too; the new text puts
    // them back.
    settings.replace(at, settings.find_first_of("\r\n", at) - at, "\"Gone Stock\"");
    testsupport::WriteFile(installation.SettingsFile(), settings);

    // Two runs: the first falls back from the missing name, and the second starts from the
    // installed name the first saved, which must hold as well.
    for (int run = 0; run < 2; ++run) {
        const TRun second = installation.Run({"-exit"});
        ASSERT_TRUE(second.Finished && second.ExitCode == 0) << Shown(second);
        // The fallback is quiet: nothing about a card stock template goes to standard error.
        EXPECT_EQ(second.Stderr.find("card stock template"), std::string::npos) << second.Stderr;
        std::string name = KeyValue(ReadFile(installation.SettingsFile()), "ComboBoxCardStockTemplate.Text");
        ASSERT_GE(name.size(), 2u);
        // The quotes are dropped from the saved name, and the installed template file of that
        // name, plus ".ini", must exist.
        name = name.substr(1, name.size() - 2);
        EXPECT_TRUE(fs::is_regular_file(installation.ConfigFolder() / "CardStockTemplates" / (name + ".ini")))
            << name;
    }
}

// Options are matched without regard to case.
TEST(Program, PrintsAProjectUnattendedWhateverTheOptionsCase) {
    const QStringList spellings[] = {
        {"-project", "", "-count", "2", "-print", "-exit"},
        {"-PROJECT", "", "-COUNT", "2", "-PRINT", "-EXIT"},
        {"-Project", "", "-Count", "2", "-Print", "-Exit"},
    };
    // Each spelling gets its own installation, so a PDF or settings left by one spelling cannot
    // make the next pass. The list is copied so that item 1 can take that installation's project
    // path.
    for (QStringList arguments : spellings) {
        TInstallation installation;
        arguments[1] = QString::fromStdString(WriteDeckProject(installation, "Print to PDF").string());
        const fs::path out = installation / "pdf";
        fs::create_directories(out);
        const TRun run = installation.Run(arguments, {{"TESSALY_PDF_DIR", out.string()}});
        ASSERT_TRUE(run.Finished && run.ExitCode == 0) << arguments.join(' ').toStdString() << "\n"
                                                       << Shown(run);
        const std::vector<fs::path> pdfs = FilesIn(out);
        ASSERT_EQ(pdfs.size(), 1u) << arguments.join(' ').toStdString();
        EXPECT_EQ(CardColoursOnFirstPage(pdfs[0]), EveryPictureTwice) << arguments.join(' ').toStdString();
        // The copies came from the command line, and the window closed saved them.
        EXPECT_EQ(KeyValue(ReadFile(installation.SettingsFile()), "ZQSpinEditCopies.Value"), "2.0");
    }
}

// Only a single dash marks an option. With "/project" or "--project" the path is not taken as a
// project, so the image list the window saves at close lacks the deck's first picture.
TEST(Program, OptionsWithASlashOrTwoDashesAreIgnored) {
    struct Case {
        const char* option;
        bool loads;
    };
    for (const Case c : {Case{"-project", true}, Case{"/project", false}, Case{"--project", false}}) {
        TInstallation installation;
        const fs::path project = WriteDeckProject(installation, "Print to PDF");
        const TRun run = installation.Run({c.option, QString::fromStdString(project.string()), "-exit"});
        ASSERT_TRUE(run.Finished && run.ExitCode == 0) << c.option << "\n" << Shown(run);
        // The image list of a loaded project is what the closing window saved.
        const std::string images =
            KeyValue(ReadFile(installation.SettingsFile()), "RichEditImageFilesStart.Lines");
        EXPECT_EQ(images.find("picture0.png") != std::string::npos, c.loads) << c.option << ": " << images;
    }
}

// One installation serves every case, and each run is checked against its own value. Zero,
// negative and non-numeric counts give one copy, and 50 is held to 20. The final 7 shows that a
// valid count is taken after a clamped one.
TEST(Program, CountGivesOneToTwentyCopies) {
    TInstallation installation;
    const std::pair<const char*, const char*> cases[] = {
        {"0", "1.0"}, {"-3", "1.0"}, {"many", "1.0"}, {"50", "20.0"}, {"7", "7.0"}};
    for (const auto& [count, copies] : cases) {
        const TRun run = installation.Run({"-count", count, "-exit"});
        ASSERT_TRUE(run.Finished && run.ExitCode == 0) << count << "\n" << Shown(run);
        EXPECT_EQ(KeyValue(ReadFile(installation.SettingsFile()), "ZQSpinEditCopies.Value"), copies) << count;
    }
}

// The first run loads the deck, so the settings hold pictures that a failed load could fall back
// on.
TEST(Program, AProjectThatCannotBeLoadedPrintsNothingAndSaysSo) {
    TInstallation installation;
    // The last run left a deck in the settings: it must not be printed in the project's place.
    const fs::path project = WriteDeckProject(installation, "Print to PDF");
    ASSERT_EQ(installation.Run({"-project", QString::fromStdString(project.string()), "-exit"}).ExitCode, 0);
    const fs::path out = installation / "pdf";
    fs::create_directories(out);
    const std::string missing = (installation / "Missing.ini").string();
    const TRun run =
        installation.Run({"-project", QString::fromStdString(missing), "-preview", "-print", "-exit"},
                         {{"TESSALY_PDF_DIR", out.string()}});
    ASSERT_TRUE(run.Finished) << Shown(run);
    // Exit code 2 marks a project that could not be loaded, even with -preview and -print given.
    EXPECT_EQ(run.ExitCode, 2);
    // The message box nobody can see is on standard error and in the log.
    const std::string box = "Error loading project file \"" + missing + "\", file does not exist.";
    EXPECT_NE(run.Stderr.find(box), std::string::npos) << run.Stderr;
    EXPECT_NE(ReadFile(installation.Log()).find(box), std::string::npos);
    EXPECT_TRUE(FilesIn(out).empty());
}

// Only the first occurrence of the stock name in the deck's project is replaced.
TEST(Program, AProjectWhoseCardStockCannotBeLoadedPrintsNothing) {
    TInstallation installation;
    const fs::path deck = WriteDeckProject(installation, "Print to PDF");
    std::string text = ReadFile(deck);
    const std::string stock = "Business Cards 2 x 5 - Letter";
    text.replace(text.find(stock), stock.size(), "Gone Stock");
    const fs::path project = installation / "Gone.ini";
    testsupport::WriteFile(project, text);
    const fs::path out = installation / "pdf";
    fs::create_directories(out);
    const TRun run =
        installation.Run({"-project", QString::fromStdString(project.string()), "-print", "-exit"},
                         {{"TESSALY_PDF_DIR", out.string()}});
    ASSERT_TRUE(run.Finished) << Shown(run);
    // A card stock that cannot be loaded also gives exit code 2, and no PDF is written.
    EXPECT_EQ(run.ExitCode, 2) << Shown(run);
    EXPECT_NE(run.Stderr.find("the card stock template \"Gone Stock\""), std::string::npos) << run.Stderr;
    EXPECT_TRUE(FilesIn(out).empty());
}

// Exit code 3 marks a print job that could not be written.
TEST(Program, AJobThePrinterDoesNotTakeGivesAnExitCode) {
    TInstallation installation;
    const fs::path project = WriteDeckProject(installation, "Print to PDF");
    // The PDF folder lies below a file: nothing can be written there.
    testsupport::WriteFile(installation / "blocked", "");
    const TRun run =
        installation.Run({"-project", QString::fromStdString(project.string()), "-print", "-exit"},
                         {{"TESSALY_PDF_DIR", (installation / "blocked" / "pdf").string()}});
    ASSERT_TRUE(run.Finished) << Shown(run);
    EXPECT_EQ(run.ExitCode, 3) << Shown(run);
    EXPECT_NE(run.Stderr.find("printing failed"), std::string::npos) << run.Stderr;
}

// The run is wrapped as unshare, then sh running the script. The program's own exit code and
// output are written to files inside the namespace.
TEST(Program, NoRoomForAJobsPicturesFailsItSaysWhyAndLeavesNothing) {
    // The temporary folder is a tiny file system of its own, in a mount
    // namespace of the run: room for the pages Qt writes, not for the pictures.
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is not installed";
    TInstallation installation;
    std::string lines;
    // Each picture is 1200 x 800 x 3 = 2,880,000 bytes of pixels, far beyond the 512 KiB tmpfs.
    for (int i = 0; i < 3; ++i) {
        // Noise: its JPEG is about as large as its pixels.
        QImage picture(1200, 800, QImage::Format_RGB888);
        // A fixed seed for each picture makes the noise the same on every run.
        std::uint32_t seed = 12345u + static_cast<std::uint32_t>(i);
        for (int y = 0; y < picture.height(); ++y) {
            uchar* row = picture.scanLine(y);
            for (int x = 0; x < 3 * picture.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top byte of each 32-bit step is used for one colour byte.
                row[x] = static_cast<uchar>(seed >> 24);
            }
        }
        const fs::path path = installation / ("noise" + std::to_string(i) + ".png");
        ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
        // Each path ends with the line separator the project format uses within the image list.
        lines += path.string() + "$0D$0A";
    }
    const fs::path project = installation / "Noise.ini";
    testsupport::WriteFile(project, "[XCM_Project]\r\n"
                                    "ComboBoxCardStockTemplate.Text=\"Business Cards 2 x 5 - Letter\"\r\n"
                                    "RichEditImageFilesStart.Lines=text:\"" +
                                        lines + "\"\r\nComboBoxPrinterList.Text=\"Print to PDF\"\r\n");
    const fs::path temporary = installation / "tmp", pdf = installation / "pdf", out = installation / "out";
    for (const fs::path& folder : {temporary, pdf, out})
        fs::create_directories(folder);
    // $1 is the mount point and $2 the output folder; after shift 2 the rest is the program's
    // command line. The tmpfs is seen only inside the namespace, so the listing of what is left in
    // it must be taken there. Exit 97 marks a mount that failed.
    const char* script = R"(tmp=$1; out=$2; shift 2
mount -t tmpfs -o size=512k tmpfs "$tmp" || exit 97
"$@" 2>"$out/err"; echo $? >"$out/rc"
ls -A "$tmp" >"$out/left"
)";
    // As root, a new mount namespace alone is enough; otherwise -U maps the user to root so that
    // -m may mount. The "sh" after the script becomes $0. LC_ALL=C keeps the error text in
    // English, and TMPDIR points the program's temporaries at the tmpfs.
    const TRun run = installation.RunCommand(
        unshare,
        {::geteuid() == 0 ? "-m" : "-Urm", "sh", "-c", script, "sh",
         QString::fromStdString(temporary.string()), QString::fromStdString(out.string()),
         QString::fromStdString((installation.Bin() / "tessaly").string()), "-project",
         QString::fromStdString(project.string()), "-print", "-exit"},
        {{"LC_ALL", "C"}, {"TMPDIR", temporary.string()}, {"TESSALY_PDF_DIR", pdf.string()}}, 180);
    ASSERT_TRUE(run.Finished) << Shown(run);
    // Exit 97 from the script, or an unshare message, means the sandbox could not be set up, so
    // the test is skipped rather than failed.
    if (run.ExitCode == 97 || (run.ExitCode != 0 && run.Stderr.find("unshare") != std::string::npos))
        GTEST_SKIP() << "no tmpfs can be mounted here: " << run.Stderr;
    // This is the script's own exit code, from its last command; the program's code is in "rc".
    ASSERT_EQ(run.ExitCode, 0) << Shown(run);
    const std::string err = ReadFile(out / "err");
    EXPECT_EQ(ReadFile(out / "rc"), "3\n") << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    // Neither a half-made PDF nor a file of the job stays behind (Qt keeps a
    // runtime folder of its own there).
    EXPECT_TRUE(FilesIn(pdf).empty());
    // Any entry left in the tmpfs whose name holds "tessaly" fails the test.
    EXPECT_EQ(ReadFile(out / "left").find("tessaly"), std::string::npos) << ReadFile(out / "left");
}

// The run before is read from the settings. A project that holds a page range must print that
// range whether the previous run had one, printed less, or was the same project.
TEST(Program, AProjectsPageRangeIsTheOneItHoldsWhateverRanBefore) {
    for (const char* tool : {"pdfinfo", "pdftoppm"})
        if (const std::string missing = testsupport::ToolMissing(tool); !missing.empty())
            GTEST_SKIP() << missing;
    TInstallation installation;
    // 24 pictures of hues 15 degrees apart: three pages of the 2 x 4 card stock on A4.
    std::vector<QColor> hues;
    std::string lines;
    // There are 24 hues, at 0 to 345 degrees. The 2 x 4 stock puts 8 cards on a page, so 24
    // pictures make 3 pages.
    for (int i = 0; i < 24; ++i) {
        hues.push_back(QColor::fromHsv(i * 15, 255, 220));
        QImage picture(120, 80, QImage::Format_RGB888);
        picture.fill(hues.back());
        const fs::path path = installation / ("hue" + std::to_string(i) + ".png");
        ASSERT_TRUE(picture.save(QString::fromStdString(path.string()), "PNG"));
        lines += path.string() + "$0D$0A";
    }
    // range is placed before the image list. It is empty for the one-picture project, which then
    // names no range at all.
    auto project = [&](const std::string& name, const std::string& images, const std::string& range) {
        const fs::path file = installation / name;
        testsupport::WriteFile(file, "[XCM_Project]\r\n"
                                     "ComboBoxCardStockTemplate.Text=\"Business Cards 2 x 4 - A4\"\r\n"
                                     "ZQSpinEditCopies.Value=1.0\r\n"
                                     "CheckBoxCopiesAsJobs.Checked=\"False\"\r\n" +
                                         range + "RichEditImageFilesStart.Lines=text:\"" + images +
                                         "\"\r\nComboBoxPrinterList.Text=\"Print to PDF\"\r\n");
        return QString::fromStdString(file.string());
    };
    const QString pages2to3 = project("Pages 2 to 3.ini", lines,
                                      "acCheckGroupBoxLimitPrint.Checked=\"True\"\r\n"
                                      "ZQSpinEditStartPrintPage.Value=2.0\r\n"
                                      "ZQSpinEditEndPrintPage.Value=3.0\r\n");
    // Only the first path is kept, without its separator.
    const QString onePicture = project("One picture.ini", lines.substr(0, lines.find("$0D$0A")), "");

    // The picture on the first and on the last card of a page, as its index.
    auto picturesOf = [&](const fs::path& pdf, int page) {
        // Pages are rendered at 20 pixels per inch to find each card's colour.
        const int ppi = 20;
        const QImage image = testsupport::RenderPdfPage(pdf, page, ppi);
        std::vector<int> found;
        // Slots 0 and 7 are the first and last cards on a page.
        for (const int slot : {0, 7}) {
            // Cards of 85 x 55 mm every 95 x 60 mm, the first 15 mm from the left and 31 mm from the top.
            const double x = 15 + (slot % 2) * 95 + 42.5, y = 31 + (slot / 2) * 60 + 27.5;
            const QColor c =
                image.pixelColor(static_cast<int>(x / 25.4 * ppi), static_cast<int>(y / 25.4 * ppi));
            found.push_back(NearestColour(c, hues, 1 << 30));
        }
        return found;
    };

    int run = 0;
    // Each call prints into a fresh folder pdfN, so the count of files there belongs to this run
    // alone.
    auto print = [&](const QString& file, int pages) {
        const fs::path out = installation / ("pdf" + std::to_string(++run));
        fs::create_directories(out);
        const TRun done =
            installation.Run({"-project", file, "-print", "-exit"}, {{"TESSALY_PDF_DIR", out.string()}});
        EXPECT_TRUE(done.Finished && done.ExitCode == 0) << Shown(done);
        EXPECT_EQ(done.Stderr.find("not taken"), std::string::npos) << done.Stderr;
        EXPECT_NE(done.Stderr.find("Finished Printing " + std::to_string(pages) + " Pages"),
                  std::string::npos)
            << done.Stderr;
        const std::vector<fs::path> pdfs = FilesIn(out);
        // With no single PDF, an empty path is returned, and the caller skips the page checks.
        if (pdfs.size() != 1u) {
            ADD_FAILURE() << pdfs.size() << " files";
            return fs::path();
        }
        const std::string info = testsupport::RunTool("pdfinfo", {QString::fromStdString(pdfs[0].string())});
        // The padded label and the trailing newline keep a count of 2 from matching 20.
        EXPECT_NE(info.find("Pages:           " + std::to_string(pages) + "\n"), std::string::npos) << info;
        return pdfs[0];
    };

    // First on a fresh home, then after a run of one page, then after itself.
    for (const char* when : {"first run", "after a one-picture project", "after itself"}) {
        SCOPED_TRACE(when);
        if (std::string(when) == "after a one-picture project")
            print(onePicture, 1);
        const fs::path pdf = print(pages2to3, 2);
        if (pdf.empty())
            continue;
        // The PDF's pages 1 and 2 are the project's pages 2 and 3. They hold cards 8 to 15 and 16
        // to 23.
        EXPECT_EQ(picturesOf(pdf, 1), (std::vector<int>{8, 15}));
        EXPECT_EQ(picturesOf(pdf, 2), (std::vector<int>{16, 23}));
    }
}
