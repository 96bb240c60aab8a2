// The built program and the files it is given or finds: settings damaged in
// their content, files that are not projects or card stock templates, card
// stock that puts no card on the paper, pictures that cannot be read, a first
// copy of the default folders cut short, out of room or made by two starts at
// once, what saves cut short leave behind, and arguments that are not UTF-8.
#include "tests/app/process/ProgramCards.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <fstream>
#include <unistd.h>

using namespace processtest;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The configuration folder's copy of the card stock templates, which the tests compare with the
// folder shipped beside the program.
fs::path Templates(const TInstallation& installation) {
    return installation.ConfigFolder() / "CardStockTemplates";
}

} // namespace

TEST(ProgramFiles, PicturesThatCannotBeReadArePrintedBlankAndTheRunEndsWithFour) {
    TInstallation installation;
    const fs::path project = WriteDeckProject(installation, "Print to PDF");
    // picture1.png is overwritten after the deck was written, so the project still names it but it
    // holds no image.
    WriteFile(installation / "picture1.png", "this is no picture");
    const fs::path out = installation / "pdf";
    fs::create_directories(out);
    // TESSALY_PDF_DIR sends the PDF output into out, so the files listed there count what was
    // printed.
    const TRun run =
        installation.Run({"-project", Q(project), "-print", "-exit"}, {{"TESSALY_PDF_DIR", out.string()}});
    ASSERT_TRUE(run.Finished) << Shown(run);
    EXPECT_EQ(run.ExitCode, 4) << Shown(run);
    EXPECT_TRUE(Has(run.Stderr, "printed, but not every picture: 1 picture could not be read")) << run.Stderr;
    EXPECT_TRUE(Has(run.Stderr, "picture1.png")) << run.Stderr;
    // The unreadable picture still lets exactly one PDF be written.
    EXPECT_EQ(NamesIn(out).size(), 1u);

    // All read: 0.
    const fs::path clean = WriteDeckProject(installation, "Print to PDF");
    const TRun good =
        installation.Run({"-project", Q(clean), "-print", "-exit"}, {{"TESSALY_PDF_DIR", out.string()}});
    EXPECT_EQ(good.ExitCode, 0) << Shown(good);
}

TEST(ProgramFiles, SettingsDamagedInTheirContentAreKeptAsBadAndSaid) {
    // (UTF-16 text is read as such, so it is not among them.)
    const std::string section = "[XCM_MainForm.rsPropSaver]\r\nZQSpinEditCopies.Value=3.0\r\n";
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The random bytes are built with an explicit length of 11 because they hold a NUL, at which a
    // plain C string would end.
    const Case cases[] = {
        {"a changed header", "{" + section.substr(1)},
        {"a doubled byte-order mark", "\xEF\xBB\xBF\xEF\xBB\xBF" + section},
        {"random bytes", std::string("\x93\x01\xF7\x00\x42 \x8A\x8B\xCC\x10\x7F", 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TInstallation installation;
        fs::create_directories(installation.ConfigFolder());
        WriteFile(installation.SettingsFile(), c.bytes);
        const TRun run = installation.Run({"-count", "2", "-exit"});
        ASSERT_TRUE(run.Finished && run.ExitCode == 0) << Shown(run);
        // The damaged file is expected to be kept beside the settings under the same name plus
        // ".bad".
        const std::string bad = installation.SettingsFile().string() + ".bad";
        EXPECT_TRUE(Has(run.Stderr, "The settings file \"" + installation.SettingsFile().string() +
                                        "\" could not be read"))
            << run.Stderr;
        EXPECT_TRUE(Has(run.Stderr, "\"" + bad + "\"")) << run.Stderr;
        // The kept copy must hold exactly the bytes that were written.
        EXPECT_EQ(ReadFile(bad), c.bytes);
        EXPECT_TRUE(Has(ReadFile(installation.SettingsFile()), "ZQSpinEditCopies.Value=2.0"));
        EXPECT_TRUE(Has(ReadFile(installation.Log()), "could not be read"));
    }

    // Nothing in it at all is no damage.
    TInstallation installation;
    fs::create_directories(installation.ConfigFolder());
    // A byte-order mark followed by blank lines only is treated as an empty file: no message and
    // no .bad copy.
    WriteFile(installation.SettingsFile(), "\xEF\xBB\xBF\r\n  \r\n");
    const TRun run = installation.Run({"-exit"});
    ASSERT_TRUE(run.Finished && run.ExitCode == 0) << Shown(run);
    EXPECT_FALSE(Has(run.Stderr, "could not be read")) << run.Stderr;
    EXPECT_FALSE(fs::exists(installation.SettingsFile().string() + ".bad"));
}

TEST(ProgramFiles, AFileThatIsNotAProjectOrTemplateIsRefusedAndNothingPrints) {
    TInstallation installation;
    // The last run left a deck in the settings: nothing of it may be printed instead.
    const fs::path deck = WriteDeckProject(installation, "Print to PDF");
    // This first run leaves the deck in the settings, which the refused runs below must not print
    // instead.
    ASSERT_EQ(installation.Run({"-project", Q(deck), "-exit"}).ExitCode, 0);
    const std::string settingsBefore = ReadFile(installation.SettingsFile());
    // UTF-16LE by hand: an FF FE mark, then each ASCII character followed by a zero byte; its
    // header still names no project.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("[Not a project]\r\nZQSpinEditCopies.Value=3.0\r\n"))
        utf16 += std::string{c, '\0'};
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case must end with exit code 2, write no PDF and leave the settings byte for byte as
    // before.
    const Case cases[] = {
        {"empty.ini", ""},
        {"random.ini", std::string("\x93\x01\xF7\x00\x42 \x8A\x8B", 8)},
        {"utf16.ini", utf16},
        {"other.ini", "[Something Else]\r\nZQSpinEditCopies.Value=3.0\r\n"},
    };
    const fs::path out = installation / "pdf";
    fs::create_directories(out);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = installation / c.name;
        WriteFile(file, c.bytes);
        const TRun run =
            installation.Run({"-project", Q(file), "-print", "-exit"}, {{"TESSALY_PDF_DIR", out.string()}});
        ASSERT_TRUE(run.Finished) << Shown(run);
        EXPECT_EQ(run.ExitCode, 2) << Shown(run);
        EXPECT_TRUE(Has(run.Stderr, "\"" + file.string() + "\" is not a project file")) << run.Stderr;
        EXPECT_TRUE(NamesIn(out).empty());
        EXPECT_EQ(ReadFile(installation.SettingsFile()), settingsBefore);
    }

    // A project naming a card stock template that is no template.
    WriteFile(Templates(installation) / "Odd.ini", "[XCM_Project]\r\nZQSpinEditCopies.Value=3.0\r\n");
    std::string text = ReadFile(deck);
    const std::string stock = "Business Cards 2 x 5 - Letter";
    // A copy of the deck names "Odd" in place of the stock it was written with.
    text.replace(text.find(stock), stock.size(), "Odd");
    WriteFile(installation / "OddStock.ini", text);
    const TRun run = installation.Run({"-project", Q(installation / "OddStock.ini"), "-print", "-exit"},
                                      {{"TESSALY_PDF_DIR", out.string()}});
    EXPECT_EQ(run.ExitCode, 2) << Shown(run);
    EXPECT_TRUE(Has(run.Stderr, "\"" + (Templates(installation) / "Odd.ini").string() +
                                    "\" is not a card stock template file"))
        << run.Stderr;
    EXPECT_TRUE(NamesIn(out).empty());
}

TEST(ProgramFiles, CardStockThatPutsNoCardOnThePaperPrintsNothingAndEndsWithThree) {
    TInstallation installation;
    // The first start fills the templates folder, and the Letter template is read from there
    // below.
    ASSERT_EQ(installation.Run({"-exit"}).ExitCode, 0);
    const std::string letter = ReadFile(Templates(installation) / "Business Cards 2 x 5 - Letter.ini");
    // Returns the Letter template with the whole line of key, up to its line end, set to
    // key=value; the EXPECT reports a key that is missing.
    auto withValue = [&](const std::string& key, const std::string& value) {
        std::string text = letter;
        const std::size_t at = text.find(key + "=");
        EXPECT_NE(at, std::string::npos) << key;
        text.replace(at, text.find_first_of("\r\n", at) - at, key + "=" + value);
        return text;
    };
    const fs::path deck = WriteDeckProject(installation, "Print to PDF");
    const std::string project = ReadFile(deck);
    // Writes a copy of the deck that names stock in place of the Letter stock, as "<stock>
    // job.ini", and returns its path.
    auto projectOn = [&](const std::string& stock) {
        std::string text = project;
        const std::string name = "Business Cards 2 x 5 - Letter";
        text.replace(text.find(name), name.size(), stock);
        const fs::path file = installation / (stock + " job.ini");
        WriteFile(file, text);
        return file;
    };
    const fs::path out = installation / "pdf";
    fs::create_directories(out);

    // An offset of 1e12 or a card height of 1e9 puts no card inside Letter, so the run ends with 3
    // and writes no PDF.
    for (const auto& [key, value] :
         {std::pair{"ZQSpinEditOffsetX.Value", "1e12"}, std::pair{"ZQSpinEditLabelHeight.Value", "1e9"}}) {
        SCOPED_TRACE(key);
        WriteFile(Templates(installation) / "Off.ini", withValue(key, value));
        const TRun run = installation.Run({"-project", Q(projectOn("Off")), "-print", "-exit"},
                                          {{"TESSALY_PDF_DIR", out.string()}});
        ASSERT_TRUE(run.Finished) << Shown(run);
        EXPECT_EQ(run.ExitCode, 3) << Shown(run);
        EXPECT_TRUE(Has(run.Stderr, "No card lies wholly on the paper")) << run.Stderr;
        EXPECT_TRUE(NamesIn(out).empty());
    }

    // Indices outside their lists are refused one by one; the rest applies and prints.
    std::string odd = withValue("ComboBoxUnits.ItemIndex", "99");
    const std::size_t at = odd.find("ComboBoxPageSize.ItemIndex=");
    ASSERT_NE(at, std::string::npos);
    odd.replace(at, odd.find_first_of("\r\n", at) - at, "ComboBoxPageSize.ItemIndex=-1");
    WriteFile(Templates(installation) / "OddLists.ini", odd);
    const TRun run = installation.Run({"-project", Q(projectOn("OddLists")), "-print", "-exit"},
                                      {{"TESSALY_PDF_DIR", out.string()}});
    ASSERT_TRUE(run.Finished) << Shown(run);
    EXPECT_EQ(run.ExitCode, 0) << Shown(run);
    EXPECT_TRUE(Has(run.Stderr, "UNITS: 99 is not one of its 6 choices; it stays \"Inches (in)\"."))
        << run.Stderr;
    EXPECT_TRUE(Has(run.Stderr, "Paper Size: -1 is not one of its 18 choices; it stays \"Letter\"."))
        << run.Stderr;
    ASSERT_EQ(NamesIn(out).size(), 1u);
    // The project prints one copy, so the three pictures fill the first three cards in list order
    // and the other seven are blank.
    EXPECT_EQ(CardColoursOnFirstPage(out / NamesIn(out)[0]),
              (std::vector<int>{0, 1, 2, -1, -1, -1, -1, -1, -1, -1}));
}

TEST(ProgramFiles, ADefaultFolderCopyCutShortIsMadeWholeAtTheNextStart) {
    TInstallation installation;
    // What a copy killed after its first file leaves.
    const fs::path partial = installation.ConfigFolder() / ".CardStockTemplates.copying";
    fs::create_directories(partial);
    const std::vector<std::string> shipped = NamesIn(installation.Bin() / "CardStockTemplates");
    ASSERT_GE(shipped.size(), 2u);
    // The first shipped file is copied whole, and the second is left half written under a dotted
    // temporary name.
    fs::copy_file(installation.Bin() / "CardStockTemplates" / shipped[0], partial / shipped[0]);
    WriteFile(partial / ("." + shipped[1] + ".a1B2c3"), "[XCM_CardSt");

    const TRun run = installation.Run({"-exit"});
    ASSERT_TRUE(run.Finished && run.ExitCode == 0) << Shown(run);
    // The next start must yield exactly the shipped names and contents and remove the staging
    // folder.
    EXPECT_EQ(NamesIn(Templates(installation)), shipped);
    for (const std::string& name : shipped)
        EXPECT_EQ(ReadFile(Templates(installation) / name),
                  ReadFile(installation.Bin() / "CardStockTemplates" / name));
    EXPECT_FALSE(fs::exists(partial));

    // What the person removed from a whole folder stays removed.
    fs::remove(Templates(installation) / shipped[0]);
    ASSERT_EQ(installation.Run({"-exit"}).ExitCode, 0);
    EXPECT_FALSE(fs::exists(Templates(installation) / shipped[0]));
}

TEST(ProgramFiles, TwoFirstStartsTogetherBothGetEveryShippedTemplate) {
    // Two clicks on the program: both copy the default folders into an empty
    // configuration folder at the same moment. Copies that ran into each other
    // spoilt one of the first three rounds every time; 30 rounds take seconds.
    constexpr int rounds = 30;
    TInstallation installation;
    const fs::path shipped = installation.Bin() / "CardStockTemplates";
    const std::vector<std::string> names = NamesIn(shipped);
    ASSERT_GE(names.size(), 2u);
    // Rounds stop after the first one that fails, so a single fault is not reported thirty times.
    for (int round = 1; round <= rounds && !::testing::Test::HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Wiping Home gives each round an empty configuration folder, so both starts make the
        // first copy.
        fs::remove_all(installation.Home());
        fs::create_directories(installation.Home());
        QProcess runs[2];
        // Both processes are started before either is waited on, so their copies overlap.
        for (QProcess& run : runs)
            installation.Start(run, Q(installation.Bin() / "tessaly"), {"-exit"});
        for (QProcess& run : runs) {
            ASSERT_TRUE(run.waitForFinished(testsupport::ToolGuardMs)) << "a start did not end";
            const std::string said = run.readAllStandardError().toStdString();
            EXPECT_EQ(run.exitStatus(), QProcess::NormalExit) << said;
            EXPECT_EQ(run.exitCode(), 0) << said;
            EXPECT_FALSE(Has(said, "could not be copied")) << said;
        }
        ASSERT_EQ(NamesIn(Templates(installation)), names);
        for (const std::string& name : names)
            EXPECT_EQ(ReadFile(Templates(installation) / name), ReadFile(shipped / name)) << name;
        EXPECT_TRUE(fs::is_directory(installation.ConfigFolder() / "Projects"));
        // Exactly these three entries must remain, with no staging folder or temporary file left
        // beside them.
        EXPECT_EQ(NamesIn(installation.ConfigFolder()),
                  (std::vector<std::string>{"CardStockTemplates", "Projects", "Tessaly.ini"}));
    }
}

TEST(ProgramFiles, ADefaultFolderCopyOutOfRoomIsSaidAndMadeAtTheNextStart) {
    // The documents folder is a tiny file system of its own, in a mount
    // namespace of the run: room for the settings, not for every template.
    const bool root = ::geteuid() == 0;
    const QString unshare = QStandardPaths::findExecutable("unshare");
    if (unshare.isEmpty())
        GTEST_SKIP() << "unshare is not installed";
    TInstallation installation;
    const fs::path documents = installation.Home() / "Documents";
    fs::create_directories(documents);
    const fs::path out = installation / "out";
    fs::create_directories(out);
    // The positional arguments are the documents folder, the output folder and the log, then the
    // program and its arguments. The first run gets 16 KB, and its stderr, exit code, log and
    // listing are saved; after a remount to 4 MB the second run's output is saved the same way.
    const char* script = R"(docs=$1; out=$2; log=$3; shift 3
mount -t tmpfs -o size=16k tmpfs "$docs" || exit 97
"$@" 2>"$out/err1"; echo $? >"$out/rc1"
cp "$log" "$out/log1"
ls -A "$docs/Quorvane/Tessaly" >"$out/ls1"
mount -t tmpfs -o remount,size=4m tmpfs "$docs" || exit 98
"$@" 2>"$out/err2"; echo $? >"$out/rc2"
ls -A "$docs/Quorvane/Tessaly/CardStockTemplates" >"$out/ls2"
)";
    // The "sh" after the script becomes $0, so the documents folder is $1.
    QStringList arguments{root ? "-m" : "-Urm",
                          "sh",
                          "-c",
                          script,
                          "sh",
                          Q(documents),
                          Q(out),
                          Q(installation.Log()),
                          Q(installation.Bin() / "tessaly"),
                          "-exit"};
    // LC_ALL=C keeps the system's error text in English, so "No space left on device" can be
    // matched.
    const TRun run = installation.RunCommand(unshare, arguments, {{"LC_ALL", "C"}});
    ASSERT_TRUE(run.Finished) << Shown(run);
    // Exit 97 means the mount failed; an error naming unshare means the namespace could not be
    // made. Both skip the test rather than fail it.
    if (run.ExitCode == 97 || (run.ExitCode != 0 && Has(run.Stderr, "unshare")))
        GTEST_SKIP() << "no tmpfs can be mounted here: " << run.Stderr;
    ASSERT_EQ(run.ExitCode, 0) << Shown(run);

    const std::string err1 = ReadFile(out / "err1");
    EXPECT_TRUE(Has(err1, "The default folder \"CardStockTemplates\" could not be copied")) << err1;
    EXPECT_TRUE(Has(err1, "No space left on device")) << err1;
    EXPECT_TRUE(Has(err1, "tried again at the next start")) << err1;
    EXPECT_TRUE(Has(ReadFile(out / "log1"), "The default folder \"CardStockTemplates\" could not be copied"));
    // No half folder takes the place of the whole one.
    EXPECT_FALSE(Has(ReadFile(out / "ls1"), "CardStockTemplates")) << ReadFile(out / "ls1");
    // With room, the next start makes the folder whole.
    std::string listed = ReadFile(out / "ls2");
    std::vector<std::string> names;
    // Splits the listing at each newline. "a\nb\n" gives "a" and "b", because after the last
    // newline at equals the size and the loop ends; an empty listing gives no names.
    for (std::size_t at = 0; at < listed.size();) {
        const std::size_t end = listed.find('\n', at);
        names.push_back(listed.substr(at, end - at));
        at = end == std::string::npos ? listed.size() : end + 1;
    }
    EXPECT_EQ(names, NamesIn(installation.Bin() / "CardStockTemplates"));
    EXPECT_EQ(ReadFile(out / "rc2"), "0\n");
    EXPECT_FALSE(Has(ReadFile(out / "err2"), "could not be copied")) << ReadFile(out / "err2");
}

TEST(ProgramFiles, AStartRemovesWhatSavesCutShortLeftUnlessSomeoneHoldsIt) {
    TInstallation installation;
    ASSERT_EQ(installation.Run({"-exit"}).ExitCode, 0);
    // Leftovers carrying the save prefix in the configuration folder, the templates folder and a
    // project subfolder; other does not carry the prefix.
    const fs::path stale = installation.ConfigFolder() / ".tessaly-save-Xy12Zw";
    const fs::path staleTemplate = Templates(installation) / ".tessaly-save-aaaaaa";
    const fs::path staleProject = installation.ConfigFolder() / "Projects" / "sub" / ".tessaly-save-Q1w2E3";
    const fs::path held = installation.ConfigFolder() / ".tessaly-save-Held00";
    const fs::path other = installation.ConfigFolder() / ".notes.txt.abcdef";
    for (const fs::path& file : {stale, staleTemplate, staleProject, held, other}) {
        WriteFile(file, "part of a save");
        // Every file is dated an hour back, so none is new, and only the held file must survive.
        fs::last_write_time(file, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    // The open stream keeps held open through the run, and the run must leave that file in place.
    std::ifstream holding(held); // a save in progress in another instance
    ASSERT_TRUE(holding.is_open());

    const TRun run = installation.Run({"-exit"});
    ASSERT_TRUE(run.Finished && run.ExitCode == 0) << Shown(run);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_FALSE(fs::exists(staleTemplate));
    EXPECT_FALSE(fs::exists(staleProject));
    EXPECT_TRUE(fs::exists(held));
    EXPECT_TRUE(fs::exists(other));
    // The log must report the removal of what the cut-short saves left behind.
    EXPECT_TRUE(Has(ReadFile(installation.Log()), "left by a save that was cut short"));
}

TEST(ProgramFiles, ArgumentsAreTakenAsTheBytesGivenAndABadCountIsSaid) {
    TInstallation installation;
    const fs::path deck = WriteDeckProject(installation, "Print to PDF");
    const std::string name = "\xFF\xFE project.ini"; // not UTF-8
    fs::copy_file(deck, installation / name);
    // The name goes through sh so the program gets raw bytes: printf '\377\376' gives the same two
    // bytes as the name, $0 is the program, and $1 is the installation path with a trailing
    // separator.
    const TRun run = installation.RunCommand(
        "sh", {"-c", R"(exec "$0" -project "$1$(printf '\377\376') project.ini" -exit)",
               Q(installation.Bin() / "tessaly"), Q(installation / "")});
    ASSERT_TRUE(run.Finished && run.ExitCode == 0) << Shown(run);
    EXPECT_FALSE(Has(run.Stderr, "does not exist")) << run.Stderr;
    // The picture from the project reaching the settings shows the project was found and opened.
    EXPECT_TRUE(Has(ReadFile(installation.SettingsFile()), "picture0.png"));

    struct Case {
        const char* count;
        const char* said; // "" when nothing is said
    };
    // Values below 1, and those that are not plain decimal numbers, fall back to 1 copy, while 50
    // is capped at 20; the valid 7 must produce no message.
    for (const Case& c : {Case{"-5", "\"-count -5\" is outside 1 to 20; 1 copy taken."},
                          Case{"abc", "\"-count abc\" is not a whole number; 1 copy taken."},
                          Case{"", "\"-count \" is not a whole number; 1 copy taken."},
                          Case{"0x14", "\"-count 0x14\" is not a whole number; 1 copy taken."},
                          Case{"50", "\"-count 50\" is outside 1 to 20; 20 copies taken."}, Case{"7", ""}}) {
        SCOPED_TRACE(c.count);
        const TRun counted = installation.Run({"-count", c.count, "-exit"});
        ASSERT_TRUE(counted.Finished && counted.ExitCode == 0) << Shown(counted);
        // An empty said string means no message may mention -count at all.
        if (*c.said)
            EXPECT_TRUE(Has(counted.Stderr, c.said)) << counted.Stderr;
        else
            EXPECT_FALSE(Has(counted.Stderr, "-count")) << counted.Stderr;
    }
}
