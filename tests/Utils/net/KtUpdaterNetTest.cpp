#include "Utils/KtUpdater.h"
#include "platform/core/UserInteraction.h"
#include "tests/Utils/unit/KtTestSystem.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/TestSupport.h"

#include <QUrl>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <filesystem>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::TScriptedInteraction;
using Server = testsupport::LoopbackHttpServer;

const std::string kWebPage = "https://tessaly.example/home";

std::string VersionFile(const std::string& version, const std::string& extra = "") {
    return "<Program_Name>Tessaly</Program_Name>\r\n<Program_Version>" + version + "</Program_Version>\r\n" +
           extra;
}

// A program folder with its local update file (the last line has no line
// break on purpose), a loopback server and a recording interaction.
class UpdateCheck : public ::testing::Test {
protected:
    UpdateCheck() {
        ui = std::make_shared<TScriptedInteraction>();
        scoped.emplace(ui);
        WriteLocalFile(server.Url("/app/version.txt"));
    }

    void WriteLocalFile(const std::string& versionUrl) {
        sys.Write("prog/Tessaly.ubupdate", "<WebPage>" + kWebPage +
                                               "</WebPage>\n<Version>1.2</Version>\n"
                                               "<VersionFileRemote>" +
                                               versionUrl + "</VersionFileRemote>");
    }

    // What the Help menu does.
    bool RunCheck() {
        return KT_UbuCheckForUpdates("Tessaly", nullptr, sys.Folder("prog"), "", "-show", "a", false);
    }

    // The calls that tell the person something.
    std::vector<TScriptedInteraction::Call> Shown() const {
        std::vector<TScriptedInteraction::Call> shown;
        for (const auto& call : ui->Calls)
            if (call.Kind == "message" || call.Kind == "update")
                shown.push_back(call);
        return shown;
    }

    kttest::TestSystem sys;
    Server server;
    std::shared_ptr<TScriptedInteraction> ui;
    std::optional<platform::TScopedInteraction> scoped;
};

TEST_F(UpdateCheck, TellsTheOutcomeOfTheComparisonWordForWord) {
    struct Case {
        std::string remote;
        std::string kind;
        std::string text;
    };
    const Case cases[] = {
        {"1.2.0", "message", "Tessaly is up to date (v1.2).\r\n\r\n Update check complete."},
        {"1.3", "update",
         "A new version of Tessaly is available (v1.3).\r\n\r\n"
         "You can now visit the web page and download the latest update."},
        {"1.1.9", "update",
         "You have a newer version of Tessaly (v1.2) than what's on the web (v1.1.9).\r\n\r\n"
         "You can visit the web page and check for updates manually."},
        // Text that is no version is an error, never "version 0".
        {"v1.3", "update",
         "ATTENTION:\r\n\r\nVersion information for Tessaly in wrong format.\r\n\r\n"
         "You can visit the web page and check for updates manually."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remote);
        ui->Calls.clear();
        server.Set("/app/version.txt", Server::Text(VersionFile(c.remote)));
        EXPECT_FALSE(RunCheck());
        const auto shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].Kind, c.kind);
        EXPECT_EQ(shown[0].Text, c.text);
        EXPECT_EQ(shown[0].Caption, "Update Check for: Tessaly");
        if (c.kind == "message") {
            EXPECT_EQ(shown[0].Flags, platform::MB_OK | platform::MB_ICONINFORMATION);
        }
        // The person saw that the program was waiting for the network.
        EXPECT_EQ(ui->Calls.front().Kind, "wait");
    }
}

TEST_F(UpdateCheck, ANewVersionShowsWhatIsNewSinceTheInstalledOne) {
    // Oldest first, with CR LF lines and one bare line feed, and a marker that
    // only starts like the installed version's.
    server.Set("/app/version.txt",
               Server::Text(VersionFile("1.4", "<WhatsNewFile>notes.txt</WhatsNewFile>\r\n")));
    server.Set("/app/notes.txt", Server::Text("@1.1\r\nold\r\n@1.20 is not 1.2\r\n@1.2\r\ninstalled\r\n"
                                              "@1.3\r\nfaster\n@v1.4\r\n<b>plain</b> text"));
    EXPECT_FALSE(RunCheck());
    ASSERT_EQ(ui->UpdateResults.size(), 1u);
    const auto& result = ui->UpdateResults[0];
    EXPECT_EQ(result.WhatsNew, "@1.3\r\nfaster\r\n@v1.4\r\n<b>plain</b> text");
    EXPECT_EQ(result.WebPage, kWebPage);
    EXPECT_EQ(result.UpdaterPage, "");
    EXPECT_EQ(result.PreferredPage, "");
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/app/version.txt", "/app/notes.txt"}));

    // Newest first, from the default file name beside the version file: down to the installed version.
    ui->UpdateResults.clear();
    server.Set(
        "/app/version.txt",
        Server::Text(VersionFile("1.4", "<Override_WebPage>https://mirror.example/t</Override_WebPage>\n")));
    server.Set("/app/whatsnew.txt", Server::Text("@v1.4\nnew\n@v1.3\nfix\n@v1.2\ninstalled\n@v1.1\n"));
    EXPECT_FALSE(RunCheck());
    ASSERT_EQ(ui->UpdateResults.size(), 1u);
    EXPECT_EQ(ui->UpdateResults[0].WhatsNew, "@v1.4\r\nnew\r\n@v1.3\r\nfix\r\n");
    EXPECT_EQ(ui->UpdateResults[0].WebPage, "https://mirror.example/t");

    // No text of what is new: the default sentence.
    ui->UpdateResults.clear();
    server.Set("/app/version.txt", Server::Text(VersionFile("1.4", "<WhatsNewFile>none</WhatsNewFile>\n")));
    EXPECT_FALSE(RunCheck());
    ASSERT_EQ(ui->UpdateResults.size(), 1u);
    EXPECT_EQ(ui->UpdateResults[0].WhatsNew,
              "Please visit the Tessaly program web page for more information and to "
              "learn about the latest features.");
}

TEST_F(UpdateCheck, FollowsAChainOfOverridesAndStopsALoopAtTheLimit) {
    const std::string first = server.Url("/v1.txt");
    WriteLocalFile(first);
    server.Set("/v1.txt", Server::Text("<Override_VersionFileRemote>" + server.Url("/v2.txt") +
                                       "</Override_VersionFileRemote>\n" + VersionFile("9.9")));
    server.Set("/v2.txt", Server::Text("<Override_VersionFileRemote>" + server.Url("/v3.txt") +
                                       "</Override_VersionFileRemote>\n"));
    server.Set("/v3.txt", Server::Text("<Override_VersionFileRemote>" + server.Url("/last/v4.txt") +
                                       "</Override_VersionFileRemote>\n"));
    // The last one names itself: no further redirect.
    server.Set("/last/v4.txt",
               Server::Text(VersionFile("1.2", "<Override_VersionFileRemote>" + server.Url("/last/v4.txt") +
                                                   "</Override_VersionFileRemote>")));
    EXPECT_FALSE(RunCheck());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Text, "Tessaly is up to date (v1.2).\r\n\r\n Update check complete.");
    EXPECT_EQ(server.Requests(), (std::vector<std::string>{"/v1.txt", "/v2.txt", "/v3.txt", "/last/v4.txt"}));

    // A version file missing after the chain names both addresses.
    std::string webPage, preferred, message, remote, full, cut;
    server.Set("/last/v4.txt", Server::Text("nothing here"));
    EXPECT_EQ(KT_UbuWebCheckVersion("Tessaly", first, "1.2", webPage, preferred, message, remote, full, cut),
              -1);
    EXPECT_EQ(message, "Remote version information for Tessaly not found in " + server.Url("/last/v4.txt") +
                           " (originally " + first + " before redirect)");

    // Two files naming each other: the eleventh override is refused.
    ui->Calls.clear();
    const auto before = server.Requests().size();
    server.Set("/a.txt", Server::Text("<Override_VersionFileRemote>" + server.Url("/b.txt") +
                                      "</Override_VersionFileRemote>"));
    server.Set("/b.txt", Server::Text("<Override_VersionFileRemote>" + server.Url("/a.txt") +
                                      "</Override_VersionFileRemote>"));
    WriteLocalFile(server.Url("/a.txt"));
    EXPECT_FALSE(RunCheck());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Text,
              "ATTENTION:\r\n\r\nToo many redirect Overrides for Tessaly found in " + server.Url("/b.txt") +
                  " (originally " + server.Url("/a.txt") +
                  " before redirect)\r\n\r\nYou can visit the web page and check for updates "
                  "manually.");
    EXPECT_EQ(server.Requests().size() - before, 11u);
}

// A port on which nobody listens: taken from the system, then given back.
std::string ClosedPortUrl(const std::string& path) {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (probe < 0 || ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        ADD_FAILURE() << "no port to close";
    ::close(probe);
    return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + path;
}

// Sets the check's time limit for one test and puts the usual one back.
class ScopedCheckTimeLimit {
public:
    explicit ScopedCheckTimeLimit(std::chrono::milliseconds limit) : saved_(KT_UbuCheckTimeLimit()) {
        KT_UbuCheckTimeLimit() = limit;
    }
    ~ScopedCheckTimeLimit() { KT_UbuCheckTimeLimit() = saved_; }

private:
    std::chrono::milliseconds saved_;
};

// The message says why, so that a person can tell a mistyped address from a
// server that is down.
TEST_F(UpdateCheck, AFailingServerEndsInTimeWithAnErrorThatSaysWhy) {
    // Each failure ends the check by itself: its deadline is an hour away, and
    // the check's deadline has words of its own.
    const ScopedCheckTimeLimit limit(std::chrono::hours(1));
    struct Case {
        const char* what;
        Server::Reply reply;
        std::string reason;
    };
    const KtDownloadLimits limits;
    const Case cases[] = {
        {"not found", Server::Status(404), "the server answered with HTTP status 404"},
        {"closed", Server::Close(), "the server closed the connection without an answer"},
        {"too large without a length", Server::Unbounded(limits.maxBytes + 4096),
         "the file is larger than 999999 bytes"},
        {"stalled", Server::Stall(), "timed out"},
        {"redirected to a file", Server::Redirect("file:///etc/hostname"),
         "only http and https addresses are fetched"},
    };
    const std::string url = server.Url("/app/version.txt");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ui->Calls.clear();
        server.Set("/app/version.txt", c.reply);
        EXPECT_FALSE(RunCheck());
        const auto shown = Shown();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].Kind, "update");
        EXPECT_EQ(shown[0].Text,
                  "ATTENTION:\r\n\r\nCould not download internet version file for Tessaly at " + url + ": " +
                      c.reason + "\r\n\r\nYou can visit the web page and check for updates manually.");
    }

    ui->Calls.clear();
    const std::string closed = ClosedPortUrl("/app/version.txt");
    WriteLocalFile(closed);
    EXPECT_FALSE(RunCheck());
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Text, "ATTENTION:\r\n\r\nCould not download internet version file for Tessaly at " +
                                   closed +
                                   ": could not connect\r\n\r\nYou can visit the web page and check for "
                                   "updates manually.");
}

// A text of what is new over the download cap is read up to the cap, never
// past it, and cut there without ending inside a character.
TEST_F(UpdateCheck, AWhatsNewTextOverTheCapIsCutAtTheCap) {
    server.Set("/app/version.txt", Server::Text(VersionFile("1.4")));
    // 999998 bytes, then a two-byte character across the cap of 999999.
    const std::string news = "@1.4\nlong: " + std::string(999987, 'x') + "\xc3\xa9 and more after the cap";
    for (bool withLength : {true, false}) {
        SCOPED_TRACE(withLength ? "with a length" : "without a length");
        Server::Reply reply = Server::Text(news);
        reply.withLength = withLength;
        server.Set("/app/whatsnew.txt", reply);
        ui->UpdateResults.clear();
        EXPECT_FALSE(RunCheck());
        ASSERT_EQ(ui->UpdateResults.size(), 1u);
        // The cap falls inside the two bytes of the last character: it goes whole.
        EXPECT_EQ(ui->UpdateResults[0].WhatsNew, news.substr(0, 999998).replace(4, 1, "\r\n"));
    }
}

TEST_F(UpdateCheck, OnlyWebAddressesAreFetched) {
    // A redirect to another http address is followed, a version file naming a file: address is not.
    server.Set("/moved.txt", Server::Redirect(server.Url("/app/version.txt")));
    server.Set("/app/version.txt", Server::Text(VersionFile("1.2")));
    std::string finalUrl, message, contents;
    EXPECT_EQ(KT_UbuDownloadVersionFile("Tessaly", server.Url("/moved.txt"), finalUrl, message, contents), 1);
    EXPECT_EQ(contents, VersionFile("1.2"));

    sys.Write("secret.txt", VersionFile("1.2"));
    // Escaped as a real address of a local file is, whatever the folder's name holds.
    const std::string secret = QUrl::fromLocalFile(QString::fromStdString(sys.Path("secret.txt")))
                                   .toString(QUrl::FullyEncoded)
                                   .toStdString();
    server.Set("/app/version.txt",
               Server::Text("<Override_VersionFileRemote>" + secret + "</Override_VersionFileRemote>"));
    EXPECT_EQ(
        KT_UbuDownloadVersionFile("Tessaly", server.Url("/app/version.txt"), finalUrl, message, contents),
        -1);
    EXPECT_EQ(message, "Could not download internet version file for Tessaly at " + secret + " (originally " +
                           server.Url("/app/version.txt") +
                           " before redirect): only http and https addresses are fetched");
    EXPECT_EQ(contents, "");
}

TEST_F(UpdateCheck, AnOverridingWebPageTooLongForAnAddressIsIgnored) {
    server.Set(
        "/app/version.txt",
        Server::Text(VersionFile("1.3", "<WhatsNewFile>none</WhatsNewFile>\n<Override_WebPage>https://x/" +
                                            std::string(300000, 'x') + "</Override_WebPage>\n")));
    EXPECT_FALSE(RunCheck());
    ASSERT_EQ(ui->UpdateResults.size(), 1u);
    EXPECT_EQ(ui->UpdateResults[0].WebPage, kWebPage);
}

TEST_F(UpdateCheck, SlowOverridesEndAtTheChecksDeadlineWithAShortMessage) {
    const ScopedCheckTimeLimit limit(std::chrono::milliseconds(2000));
    // Twelve version files, each answered after 0.6 s and each naming the next
    // at an address far too long to repeat whole.
    const std::string padding = "?" + std::string(20000, 'p');
    const auto hop = [&](int i) { return "/hop" + std::to_string(i) + padding; };
    for (int i = 0; i < 12; ++i)
        server.Set(hop(i), Server::Late(Server::Text("<Override_VersionFileRemote>" + server.Url(hop(i + 1)) +
                                                     "</Override_VersionFileRemote>\n"),
                                        std::chrono::milliseconds(600)));
    WriteLocalFile(server.Url(hop(0)));
    EXPECT_FALSE(RunCheck());
    // The deadline cut the chain: all twelve would take 7.2 s.
    EXPECT_LT(server.Requests().size(), 6u);
    ASSERT_EQ(Shown().size(), 1u);
    const std::string text = Shown()[0].Text;
    EXPECT_TRUE(text.starts_with(
        "ATTENTION:\r\n\r\nCould not download internet version file for Tessaly at " + server.Url("/hop")))
        << text.substr(0, 200);
    EXPECT_NE(text.find("... before redirect): the update check took longer than 2 seconds\r\n\r\n"),
              std::string::npos)
        << text.substr(0, 1000);
    EXPECT_LT(text.size(), 1000u);
}

TEST_F(UpdateCheck, AVersionTooLongToBeOneIsRefusedQuicklyInAShortMessage) {
    // 498 KB of a version tag, and a text of what is new made of the same.
    std::string tag;
    while (tag.size() < 498000)
        tag += "9.@9.";
    server.Set("/app/version.txt", Server::Text(VersionFile(tag)));
    server.Set("/app/whatsnew.txt", Server::Text("@" + tag + tag));
    // Read in one pass: a pass per character would take hours of processor time.
    const double start = testsupport::ProcessCpuSeconds();
    EXPECT_FALSE(RunCheck());
    EXPECT_LT(testsupport::ProcessCpuSeconds() - start, 5.0);
    ASSERT_EQ(Shown().size(), 1u);
    EXPECT_EQ(Shown()[0].Text, "ATTENTION:\r\n\r\nVersion information for Tessaly in wrong format.\r\n\r\n"
                               "You can visit the web page and check for updates manually.");
    EXPECT_EQ(server.Requests(), std::vector<std::string>{"/app/version.txt"});
}

TEST_F(UpdateCheck, CancellingTheWaitEndsTheCheckWithoutAWord) {
    // Only the cancel can end the wait: the check's own deadline is an hour
    // away, and a download that timed out would say so.
    const ScopedCheckTimeLimit limit(std::chrono::hours(1));
    server.Set("/app/version.txt", Server::Stall());
    ui->CancelWaitAtCall = 3;
    EXPECT_FALSE(RunCheck());
    EXPECT_TRUE(Shown().empty());
    EXPECT_EQ(ui->WaitDepth, 0);
}

TEST_F(UpdateCheck, SilentErrorAndAnEmptyTitleShowNothing) {
    server.Set("/app/version.txt", Server::Status(404));
    EXPECT_FALSE(
        KT_UbuCheckForUpdates("Tessaly", nullptr, sys.Folder("prog"), "", "-silenterror", "a", false));
    server.Set("/app/version.txt", Server::Text(VersionFile("1.2")));
    EXPECT_FALSE(KT_UbuCheckForUpdates("Tessaly", nullptr, sys.Folder("prog"), "", "", ".", false));
    EXPECT_TRUE(Shown().empty());
    // A newer version is shown even with -silenterror.
    server.Set("/app/version.txt", Server::Text(VersionFile("2.0")));
    EXPECT_FALSE(
        KT_UbuCheckForUpdates("Tessaly", nullptr, sys.Folder("prog"), "", "-silenterror", "a", false));
    EXPECT_EQ(Shown().size(), 1u);
}

// ---- The hand-off to the updater ----

// A stub updater that writes its arguments and working folder, one per line.
void WriteStubUpdater(const std::string& path, const std::string& outFile, bool executable = true) {
    testsupport::WriteFile(path, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + outFile +
                                     ".tmp'\npwd >> '" + outFile + ".tmp'\nmv '" + outFile + ".tmp' '" +
                                     outFile + "'\n");
    chmod(path.c_str(), executable ? 0755 : 0644);
}

// The stub runs on its own: its file is there once it has ended. The guard
// ends only a stub that never does.
std::string WaitForFile(const std::string& path) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::ToolGuardMs);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return testsupport::ReadFile(path);
}

TEST_F(UpdateCheck, StartsTheUpdaterWithTheFolderToScan) {
    const std::string out = sys.Path("updater-args.txt");
    WriteStubUpdater(sys.Path("prog/UbUppdater.exe"), out);
    EXPECT_TRUE(RunCheck());
    EXPECT_EQ(WaitForFile(out),
              "-show\n-check\n-closexits\n-scandir=" + sys.Path("prog") + "\n" + sys.Path("prog") + "\n");
    EXPECT_TRUE(ui->Calls.empty());
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(UpdateCheck, FindsTheRegisteredUpdaterAndScansTheParentFolderOnRequest) {
    const std::string out = sys.Path("updater-args.txt");
    fs::create_directories(sys.Path("updater"));
    WriteStubUpdater(sys.Path("updater/zozododoz.exe"), out);
    sys.Write("etc/tessaly/registry-machine.ini",
              "[SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\ZoZododoz_is1]\nInstallLocation=" +
                  sys.Folder("updater") + "\n");
    EXPECT_EQ(KT_UbuFindUpdaterExe(sys.Folder("prog"), ""), sys.Path("updater/zozododoz.exe"));
    EXPECT_TRUE(KT_UbuCheckForUpdates("Tessaly", nullptr, "..", "", "", "a", false));
    const std::string parent = fs::path(sys.Path("prog")).parent_path().string();
    EXPECT_EQ(WaitForFile(out), "-check\n-closexits\n-scandir=" + parent + "\n" + parent + "\n");
}

TEST_F(UpdateCheck, ARelativeScanFolderIsTakenFromTheProgramsFolderNotTheCurrentOne) {
    const std::string out = sys.Path("updater-args.txt");
    WriteStubUpdater(sys.Path("UbUppdater.exe"), out);
    // The same name above the current folder must not be started.
    WriteStubUpdater(sys.Path("home/UbUppdater.exe"), sys.Path("decoy.txt"));
    fs::create_directories(sys.Path("home/current"));
    const fs::path previous = fs::current_path();
    fs::current_path(sys.Path("home/current"));
    const bool started = KT_UbuCheckForUpdates("Tessaly", nullptr, "..", "", "", "a", false);
    fs::current_path(previous);
    EXPECT_TRUE(started);
    const std::string parent = fs::path(sys.Path("prog")).parent_path().string();
    EXPECT_EQ(WaitForFile(out), "-check\n-closexits\n-scandir=" + parent + "\n" + parent + "\n");
    EXPECT_FALSE(fs::exists(sys.Path("decoy.txt")));
}

TEST_F(UpdateCheck, RunsTheBuiltInCheckWhenTheUpdaterIsMissingCannotStartOrIsNotWanted) {
    server.Set("/app/version.txt", Server::Text(VersionFile("1.2")));
    // Missing.
    EXPECT_FALSE(RunCheck());
    // Present but not a program that can be started.
    WriteStubUpdater(sys.Path("prog/UbUppdater.exe"), sys.Path("never.txt"), false);
    EXPECT_FALSE(RunCheck());
    // Present and working, but the caller forces the built-in check.
    WriteStubUpdater(sys.Path("prog/UbUppdater.exe"), sys.Path("never.txt"));
    EXPECT_FALSE(KT_UbuCheckForUpdates("Tessaly", nullptr, sys.Folder("prog"), "", "-show", "a", true));
    ASSERT_EQ(Shown().size(), 3u);
    for (const auto& call : Shown())
        EXPECT_EQ(call.Text, "Tessaly is up to date (v1.2).\r\n\r\n Update check complete.");
    EXPECT_FALSE(fs::exists(sys.Path("never.txt")));
}

} // namespace
