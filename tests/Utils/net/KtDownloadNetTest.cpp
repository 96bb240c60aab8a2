#include "Utils/KtDownload.h"
#include "tests/support/LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

namespace {

using Server = testsupport::LoopbackHttpServer;

TEST(KtDownloadToMemory, TakesTheBodyAsSentUpToTheCap) {
    Server server;
    KtDownloadLimits limits;
    limits.maxBytes = 100;
    struct Case {
        const char* what;
        Server::Reply reply;
        bool ok;
        std::string body;
    };
    Server::Reply gzipped = Server::Text(std::string("\x1f\x8b\x08\x00", 4));
    gzipped.headers.push_back("Content-Encoding: gzip");
    const Case cases[] = {
        {"exactly the cap, no length", Server::Unbounded(100), true, std::string(100, 'x')},
        {"one byte over, no length", Server::Unbounded(101), false, ""},
        {"one byte over, with length", Server::Text(std::string(101, 'x')), false, ""},
        {"an empty body", Server::Text(""), true, ""},
        {"a server error", Server::Status(500), false, ""},
        {"encoded bytes stay encoded", gzipped, true, std::string("\x1f\x8b\x08\x00", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        server.Set("/f", c.reply);
        const KtDownloadResult result = KT_DownloadToMemory(server.Url("/f"), limits);
        EXPECT_EQ(result.ok, c.ok) << result.error;
        EXPECT_EQ(result.body, c.body);
        EXPECT_FALSE(result.cancelled);
    }
}

TEST(KtDownloadToMemory, FollowsBoundedRedirectsBetweenWebAddressesOnly) {
    Server server;
    server.Set("/f", Server::Text("found"));
    server.Set("/r1", Server::Redirect(server.Url("/f")));
    server.Set("/loop", Server::Redirect(server.Url("/loop")));
    server.Set("/ftp", Server::Redirect("ftp://127.0.0.1/f"));
    KtDownloadResult result = KT_DownloadToMemory(server.Url("/r1"), {});
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.body, "found");
    EXPECT_EQ(result.effectiveUrl, server.Url("/f"));

    const auto before = server.Requests().size();
    EXPECT_FALSE(KT_DownloadToMemory(server.Url("/loop"), {}).ok);
    EXPECT_EQ(server.Requests().size() - before, KtDownloadLimits().maxRedirects + 1);
    EXPECT_FALSE(KT_DownloadToMemory(server.Url("/ftp"), {}).ok);
    EXPECT_FALSE(KT_DownloadToMemory("file:///etc/hostname", {}).ok);
}

// The deadline alone can end a stalled transfer here: its own limits are far
// past the test's time-out, so a deadline not kept hangs the test.
TEST(KtDownloadToMemory, KeepsToADeadlineBeforeItsOwnLimits) {
    using Clock = std::chrono::steady_clock;
    Server server;
    server.Set("/stall", Server::Stall());
    server.Set("/f", Server::Text("found"));
    KtDownloadLimits limits;
    limits.connectTimeoutMs = limits.totalTimeoutMs = 3600 * 1000;
    limits.lowSpeedSeconds = 3600;
    limits.deadline = Clock::now() + std::chrono::milliseconds(300);
    KtDownloadResult result = KT_DownloadToMemory(server.Url("/stall"), limits);
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(result.timedOut);
    EXPECT_EQ(result.error, "timed out");
    // It ended for the deadline, so the deadline is spent: less than a millisecond is left.
    EXPECT_LT(limits.deadline - Clock::now(), std::chrono::milliseconds(1));

    // A deadline spent, at its edge or long ago, sends nothing.
    const Clock::time_point spent[] = {limits.deadline, Clock::now() + std::chrono::microseconds(999),
                                       Clock::now(), Clock::now() - std::chrono::hours(1)};
    for (const Clock::time_point deadline : spent) {
        limits.deadline = deadline;
        result = KT_DownloadToMemory(server.Url("/after"), limits);
        EXPECT_FALSE(result.ok);
        EXPECT_TRUE(result.timedOut);
        EXPECT_EQ(result.error, "timed out");
    }
    // The server takes one connection after another: once it has answered
    // this one, it has seen every request sent before it.
    EXPECT_TRUE(KT_DownloadToMemory(server.Url("/f"), {}).ok);
    const auto requests = server.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back(), "/f");
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "/after"), 0);
}

} // namespace
