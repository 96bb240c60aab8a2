// The built program's print jobs on "Print to PDF": a custom paper reaches the
// PDF as it was measured, and jobs killed part-way leave nothing behind once
// the program starts again, never a half PDF under a final name, while a job of
// another instance running at the same time goes on untouched.
#include "tests/app/process/ProgramCards.h"
#include "tests/printengine/printer/PrintCapture.h"

#include <gtest/gtest.h>

// qpdf without its old pointer type.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>

#include <chrono>
#include <csignal>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace processtest;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// Pictures of noise (forty unless asked), each a name of its own, on business
// cards, ten to a page: every one is read and compressed, so forty take a
// second or so and make a PDF of some 40 MB, as a job of photographs does.
fs::path WriteLongJob(const TInstallation& installation, int count = 40) {
    QImage noise(1200, 800, QImage::Format_RGB888);
    quint32 state = 2463534242u;
    for (int y = 0; y < noise.height(); ++y) {
        uchar* line = noise.scanLine(y);
        for (int x = 0; x < noise.width() * 3; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            line[x] = static_cast<uchar>(state);
        }
    }
    const fs::path first = installation / "noise0.png";
    noise.save(Q(first), "PNG", 100);
    std::vector<fs::path> pictures{first};
    for (int i = 1; i < count; ++i) {
        pictures.push_back(installation / ("noise" + std::to_string(i) + ".png"));
        fs::create_hard_link(first, pictures.back());
    }
    return WriteProject(installation, "Long.ini", "Business Cards 2 x 5 - Letter", pictures, "Print to PDF");
}

// Where a run's jobs go: its temporary folder, its PDF folder; Qt's runtime
// folder stays out of the temporary folder.
struct TFolders {
    fs::path Temp, Pdf, Runtime;
    std::map<std::string, std::string> Environment() const {
        return {{"TMPDIR", Temp.string()},
                {"TESSALY_PDF_DIR", Pdf.string()},
                {"XDG_RUNTIME_DIR", Runtime.string()}};
    }
};

bool AnyNamed(const fs::path& folder, const std::string& prefix, const std::set<std::string>& besides = {}) {
    for (const std::string& name : NamesIn(folder))
        if (name.rfind(prefix, 0) == 0 && !besides.count(name))
            return true;
    return false;
}

std::set<std::string> NameSet(const fs::path& folder) {
    const std::vector<std::string> names = NamesIn(folder);
    return {names.begin(), names.end()};
}

std::size_t PdfCount(const fs::path& folder) {
    std::size_t count = 0;
    for (const std::string& name : NamesIn(folder))
        count += name.size() > 4 && name[0] != '.' && name.compare(name.size() - 4, 4, ".pdf") == 0;
    return count;
}

// The moment a job is killed: as soon as its job file appears, once its
// second page is being drawn, as soon as its copy appears in the PDF folder,
// or as soon as its PDF has its name.
enum class TMoment { WhenJobFileMade, DrawingPageTwo, DuringCopy, WhenNamed };

// Starts the long job and kills it (SIGKILL) at the moment; whether it was
// killed (false: it ended first).
bool KillJobAt(const TInstallation& installation, const fs::path& project, const TFolders& folders,
               TMoment moment) {
    // What an earlier run left is not this job's: neither its files, which
    // this job's start removes, nor its log.
    const std::set<std::string> oldTemp = NameSet(folders.Temp), oldPdf = NameSet(folders.Pdf);
    const std::size_t named = PdfCount(folders.Pdf);
    std::error_code ignored;
    fs::remove(installation.Log(), ignored);
    QProcess process;
    installation.Start(process, Q(installation.Bin() / "tessaly"),
                       {"-project", Q(project), "-print", "-exit"}, folders.Environment());
    if (!process.waitForStarted(testsupport::ToolGuardMs))
        return false;
    const auto started = std::chrono::steady_clock::now();
    while (!process.waitForFinished(1) && process.state() != QProcess::NotRunning) {
        bool kill =
            std::chrono::steady_clock::now() - started > std::chrono::milliseconds(testsupport::ToolGuardMs);
        switch (moment) {
        case TMoment::WhenJobFileMade:
            kill = kill || AnyNamed(folders.Temp, "tessaly-job-", oldTemp);
            break;
        case TMoment::DrawingPageTwo:
            kill = kill || ReadFile(installation.Log()).find("Printing Page #2.") != std::string::npos;
            break;
        case TMoment::DuringCopy:
            kill = kill || AnyNamed(folders.Pdf, ".tessaly-pdf-", oldPdf);
            break;
        case TMoment::WhenNamed:
            kill = kill || PdfCount(folders.Pdf) > named;
            break;
        }
        if (kill) {
            ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
            process.waitForFinished(testsupport::ToolGuardMs);
            return process.exitStatus() == QProcess::CrashExit;
        }
    }
    return false;
}

// Whether the process is stopped (by a signal), as the system shows it.
bool Stopped(qint64 pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'T';
}

// Why a PDF is not whole with its pages, or "".
std::string Damage(const fs::path& pdf, std::size_t pages = 4) {
    try {
        QPDF read;
        read.setSuppressWarnings(true);
        read.setAttemptRecovery(false);
        read.processFile(pdf.string().c_str());
        if (read.getAllPages().size() != pages)
            return "it has " + std::to_string(read.getAllPages().size()) + " pages, not " +
                   std::to_string(pages);
        for (QPDFObjectHandle& object : read.getAllObjects())
            if (object.isStream())
                object.getRawStreamData();
        if (read.anyWarnings())
            return "qpdf warns about it";
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// What is of the program in a folder: names with "tessaly" in them.
std::vector<std::string> OfTheProgram(const fs::path& folder) {
    std::vector<std::string> found;
    for (const std::string& name : NamesIn(folder)) {
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (lower.find("tessaly") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

// A folder on another disk than the installation's (the shared memory disk),
// removed with everything in it.
class TOtherDiskFolder {
public:
    explicit TOtherDiskFolder(const fs::path& near) {
        struct stat here {
        }, there{};
        std::string pattern = "/dev/shm/tessaly-test-XXXXXX";
        if (::stat(near.c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
            here.st_dev == there.st_dev || !mkdtemp(pattern.data()))
            return;
        path_ = pattern;
    }
    ~TOtherDiskFolder() {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

} // namespace

TEST(ProgramPrintJobs, ACustomPaperOfFourBySixInchesIsAPageOf288By432Points) {
    if (const std::string missing = testsupport::ToolMissing("pdfinfo"); !missing.empty())
        GTEST_SKIP() << missing;
    TInstallation installation;
    ASSERT_EQ(installation.Run({"-exit"}).ExitCode, 0);
    WriteFile(installation.ConfigFolder() / "CardStockTemplates" / "Postcard 4 x 6 in.ini",
              "[XCM_CardStock]\r\n"
              "ComboBoxLabelShape.ItemIndex=0\r\n"
              "ComboBoxPageOrientation.ItemIndex=0\r\n"
              "ComboBoxPageSize.ItemIndex=8\r\n"
              "ComboBoxUnits.ItemIndex=4\r\n"
              "ZQSpinEditCornerRadius.Value=0.0\r\n"
              "ZQSpinEditCountH.Value=1.0\r\n"
              "ZQSpinEditCountV.Value=1.0\r\n"
              "ZQSpinEditLabelHeight.Value=5.0\r\n"
              "ZQSpinEditLabelWidth.Value=3.0\r\n"
              "ZQSpinEditOffsetX.Value=0.5\r\n"
              "ZQSpinEditOffsetY.Value=0.5\r\n"
              "ZQSpinEditPageExtent.Value=0.0\r\n"
              "ZQSpinEditPaperHeight.Value=6.0\r\n"
              "ZQSpinEditPaperWidth.Value=4.0\r\n"
              "ZQSpinEditSpaceH.Value=0.0\r\n"
              "ZQSpinEditSpaceV.Value=0.0\r\n");
    QImage picture(300, 500, QImage::Format_RGB888);
    picture.fill(DeckColours[0]);
    const fs::path file = installation / "card.png";
    picture.save(Q(file), "PNG");
    const fs::path project =
        WriteProject(installation, "Postcard.ini", "Postcard 4 x 6 in", {file}, "Print to PDF");
    const fs::path out = installation / "pdf";
    fs::create_directories(out);

    const TRun run =
        installation.Run({"-project", Q(project), "-print", "-exit"}, {{"TESSALY_PDF_DIR", out.string()}});
    ASSERT_TRUE(run.Finished && run.ExitCode == 0) << Shown(run);
    ASSERT_EQ(NamesIn(out).size(), 1u);
    const auto sizes = testsupport::PdfPageSizes(out / NamesIn(out)[0]);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_NEAR(sizes[0].first, 288, 0.01);
    EXPECT_NEAR(sizes[0].second, 432, 0.01);
}

TEST(ProgramPrintJobs, JobsKilledPartWayLeaveNothingOnceTheProgramStartsAgain) {
    TInstallation installation;
    ASSERT_EQ(installation.Run({"-exit"}).ExitCode, 0);
    const fs::path project = WriteLongJob(installation);
    // The temporary folder on the installation's disk, and on another disk,
    // where a finished job is copied into the PDF folder.
    TOtherDiskFolder otherDisk(installation / "");
    const fs::path runtime = installation / "runtime";
    std::vector<TFolders> setups{{installation / "temp", installation / "pdf", runtime}};
    if (!otherDisk.Path().empty())
        setups.push_back({otherDisk.Path(), installation / "pdf from another disk", runtime});
    else
        std::cerr
            << "No second disk (/dev/shm): only jobs with the temporary folder beside the PDFs are killed."
            << std::endl;
    for (const TFolders& folders : setups) {
        fs::create_directories(folders.Temp);
        fs::create_directories(folders.Pdf);
    }
    fs::create_directories(runtime);
    fs::permissions(runtime, fs::perms::owner_all);

    for (const TFolders& folders : setups) {
        const bool otherDiskSetup = folders.Temp == otherDisk.Path();
        SCOPED_TRACE(otherDiskSetup ? "temporary folder on another disk"
                                    : "temporary folder beside the PDFs");
        // Each kill leaves files, which the start of the next job removes.
        KillJobAt(installation, project, folders, TMoment::WhenNamed);
        if (otherDiskSetup) {
            EXPECT_TRUE(KillJobAt(installation, project, folders, TMoment::DuringCopy));
            EXPECT_TRUE(AnyNamed(folders.Pdf, ".tessaly-pdf-"))
                << testing::PrintToString(NamesIn(folders.Pdf));
        }
        KillJobAt(installation, project, folders, TMoment::WhenJobFileMade);
        EXPECT_TRUE(KillJobAt(installation, project, folders, TMoment::DrawingPageTwo));
        // What the last kill left: the fault this shows.
        EXPECT_FALSE(OfTheProgram(folders.Temp).empty()) << testing::PrintToString(NamesIn(folders.Temp));
    }
    // What no running job marks is left over, however new: the program starts
    // again at once. A job of another instance runs all the while.
    for (const TFolders& folders : setups) {
        const std::map<std::string, std::string> environment = folders.Environment();
        QProcess running;
        installation.Start(running, Q(installation.Bin() / "tessaly"),
                           {"-project", Q(project), "-print", "-exit"}, environment);
        ASSERT_TRUE(running.waitForStarted(testsupport::ToolGuardMs));
        const std::size_t before = PdfCount(folders.Pdf);
        const TRun start = installation.Run({"-exit"}, environment);
        EXPECT_TRUE(start.Finished && start.ExitCode == 0) << Shown(start);
        ASSERT_TRUE(running.waitForFinished(testsupport::ToolGuardMs));
        EXPECT_EQ(running.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(running.exitCode(), 0) << running.readAllStandardError().toStdString();
        EXPECT_EQ(PdfCount(folders.Pdf), before + 1);

        EXPECT_TRUE(OfTheProgram(folders.Temp).empty()) << testing::PrintToString(NamesIn(folders.Temp));
        for (const std::string& name : NamesIn(folders.Pdf)) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(name[0] != '.' && name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0);
            EXPECT_TRUE(fs::is_regular_file(folders.Pdf / name));
            EXPECT_EQ(Damage(folders.Pdf / name), "");
        }
    }
}

TEST(ProgramPrintJobs, AJobStoppedPartWayOutlivesAStartThatCannotSeeItsProcess) {
    if (const std::string missing = testsupport::ToolMissing("unshare"); !missing.empty())
        GTEST_SKIP() << missing;
    // A start in a process namespace of its own, which sees none of the
    // processes here, sharing their folders.
    QStringList unshare{"--pid", "--fork", "--mount-proc"};
    if (::geteuid() != 0)
        unshare = QStringList{"--user", "--map-root-user"} + unshare;
    TInstallation installation;
    const TRun probe = installation.RunCommand("unshare", unshare + QStringList{"sh", "-c", "echo $$"});
    if (!probe.Finished || probe.ExitCode != 0 || probe.Stdout != "1\n")
        GTEST_SKIP() << "unshare " << unshare.join(' ').toStdString()
                     << " is refused here, so no start in another process namespace can be made: "
                     << Shown(probe);

    ASSERT_EQ(installation.Run({"-exit"}).ExitCode, 0);
    const fs::path project = WriteLongJob(installation, 80);
    const fs::path runtime = installation / "runtime";
    const TFolders folders{installation / "temp", installation / "pdf", runtime};
    for (const fs::path& folder : {folders.Temp, folders.Pdf, runtime})
        fs::create_directories(folder);
    fs::permissions(runtime, fs::perms::owner_all);
    const std::map<std::string, std::string> environment = folders.Environment();

    // The job is stopped once its second page is drawn: its first is in the job's files.
    QProcess job;
    installation.Start(job, Q(installation.Bin() / "tessaly"), {"-project", Q(project), "-print", "-exit"},
                       environment);
    ASSERT_TRUE(job.waitForStarted(testsupport::ToolGuardMs));
    const qint64 pid = job.processId();
    while (ReadFile(installation.Log()).find("Printing Page #2.") == std::string::npos)
        ASSERT_FALSE(job.waitForFinished(1)) << "the job ended before its second page";
    ::kill(static_cast<pid_t>(pid), SIGSTOP);
    while (!Stopped(pid))
        ASSERT_FALSE(job.waitForFinished(1)) << "the job ended before it was stopped";
    // Its files as old as a killed job's, and what a killed job left just now.
    std::vector<fs::path> held;
    for (const std::string& name : NamesIn(folders.Temp)) {
        held.push_back(folders.Temp / name);
        fs::last_write_time(held.back(), fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    const std::vector<fs::path> dead = {folders.Temp / "tessaly-job-Dead00.pdf",
                                        folders.Temp / "tessaly-job-Dead00.pdf.pictures"};
    for (const fs::path& file : dead)
        WriteFile(file, "%PDF-1.4 part of a killed job");

    const TRun start = installation.RunCommand(
        "unshare",
        unshare + QStringList{"sh", "-c", "echo $$; exec \"$0\" -exit", Q(installation.Bin() / "tessaly")},
        environment);
    EXPECT_TRUE(start.Finished && start.ExitCode == 0 && start.Stdout == "1\n") << Shown(start);
    for (const fs::path& file : dead)
        EXPECT_FALSE(fs::exists(file)) << file;
    for (const fs::path& file : held)
        EXPECT_TRUE(fs::exists(file)) << file;

    ::kill(static_cast<pid_t>(pid), SIGCONT);
    ASSERT_TRUE(job.waitForFinished(testsupport::ToolGuardMs));
    const std::string said = job.readAllStandardError().toStdString();
    EXPECT_EQ(job.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(job.exitCode(), 0) << said;
    ASSERT_EQ(PdfCount(folders.Pdf), 1u) << testing::PrintToString(NamesIn(folders.Pdf));
    EXPECT_EQ(Damage(folders.Pdf / "Tessaly Job.pdf", 8), "");
}
