#pragma once
// A small HTTP server on 127.0.0.1 for tests of downloads. It answers each
// path with a fixed reply, including the faulty ones a download must survive,
// and stops by itself when the object goes or its lifetime runs out.

#include "tests/support/TestSupport.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class LoopbackHttpServer {
public:
    struct Reply {
        enum class Kind { Body, Close, Stall };
        Kind kind = Kind::Body;
        int status = 200;
        std::string body;
        // Without a length the body ends when the connection closes.
        bool withLength = true;
        std::vector<std::string> headers;
        // How long the server waits after the request before it answers.
        std::chrono::milliseconds delay{0};
    };

    static Reply Text(const std::string& body) { return Reply{Reply::Kind::Body, 200, body, true, {}}; }
    static Reply Status(int status) { return Reply{Reply::Kind::Body, status, "no such file", true, {}}; }
    static Reply Redirect(const std::string& location) {
        return Reply{Reply::Kind::Body, 302, "", true, {"Location: " + location}};
    }
    // Takes the connection and closes it without a word.
    static Reply Close() { return Reply{Reply::Kind::Close, 0, "", true, {}}; }
    // Takes the request and then sends nothing until the client gives up.
    static Reply Stall() { return Reply{Reply::Kind::Stall, 0, "", true, {}}; }
    // The same reply, given only after a wait.
    static Reply Late(Reply reply, std::chrono::milliseconds delay) {
        reply.delay = delay;
        return reply;
    }
    static Reply Unbounded(std::size_t bytes) {
        return Reply{Reply::Kind::Body, 200, std::string(bytes, 'x'), false, {}};
    }

    // The lifetime guards against a test that never ends, so it is no shorter than CTest's limit.
    explicit LoopbackHttpServer(std::chrono::seconds lifetime = std::chrono::seconds(ToolGuardMs / 1000));
    ~LoopbackHttpServer();
    LoopbackHttpServer(const LoopbackHttpServer&) = delete;
    LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

    // Paths not set answer 404.
    void Set(const std::string& path, Reply reply);
    // "http://127.0.0.1:<port>" followed by path.
    std::string Url(const std::string& path) const;
    // The paths asked for so far, in order.
    std::vector<std::string> Requests() const;

private:
    void Serve();
    void Answer(int connection);

    int listener_ = -1;
    int port_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

} // namespace testsupport
