/*
 * Serves HTTP/1.1 on a free loopback port from one background thread, handling one connection at a
 * time. For each connection it reads until the blank line ending the headers, records the path and
 * looks up its reply under the mutex. It then waits out any delay and either closes, stalls or
 * sends a status line, headers and body. The loop ends when stop_ is set by the destructor or the
 * deadline passes. Set and Requests share replies_ and requests_ with the thread through mutex_.
 */
#include "tests/support/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Every wait rechecks stop_ at this interval, which keeps the destructor's join short.
constexpr int kPollMs = 20;
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

// Waits for the socket to become readable; false on stop, timeout or error.
bool WaitReadable(int fd, const std::atomic<bool>& stop, std::chrono::steady_clock::time_point until) {
    while (!stop && std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, kPollMs);
        if (ready < 0)
            return false;
        if (ready > 0)
            return true;
    }
    return false;
}

bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a client that has hung up produce an error return instead of a
        // SIGPIPE that would end the test program.
        ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

const char* Reason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    default:
        // Any other status gets this generic reason phrase.
        return "Status";
    }
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer(std::chrono::seconds lifetime)
    : deadline_(std::chrono::steady_clock::now() + lifetime) {
    // A proxy set in the environment must not carry loopback requests away.
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    setenv("NO_PROXY", "127.0.0.1,localhost", 1);
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        throw std::runtime_error("no socket for the test server");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose the port, and getsockname then reads back which one it chose.
    address.sin_port = 0; // a free port
    socklen_t length = sizeof(address);
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener_);
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    }
    port_ = ntohs(address.sin_port);
    // The thread starts last, once listener_ and port_ are set.
    thread_ = std::thread([this] { Serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    // The flag is set before the join so that every loop in the thread can end. The listener is
    // closed only after the join, so the thread never uses a closed descriptor.
    stop_ = true;
    thread_.join();
    close(listener_);
}

void LoopbackHttpServer::Set(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    // Setting the same path again replaces its earlier reply.
    replies_[path] = std::move(reply);
}

std::string LoopbackHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackHttpServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void LoopbackHttpServer::Serve() {
    while (!stop_ && std::chrono::steady_clock::now() < deadline_) {
        // Each wait lasts at most 200 ms, after which the loop rechecks the stop flag and the
        // deadline.
        if (!WaitReadable(listener_, stop_,
                          std::chrono::steady_clock::now() + std::chrono::milliseconds(200)))
            continue;
        int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0)
            continue;
        // Connections are answered one after another, so a delayed or stalling reply holds back
        // every later connection.
        Answer(connection);
        close(connection);
    }
}

void LoopbackHttpServer::Answer(int connection) {
    // Every client sends its request at once: only the server's lifetime
    // bounds the wait, as a guard against one that never does.
    std::string request;
    // Reading stops at the end of the headers or at 64 KiB, whichever comes first.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes) {
        if (!WaitReadable(connection, stop_, deadline_))
            return;
        char buffer[4096];
        ssize_t n = recv(connection, buffer, sizeof(buffer), 0);
        if (n <= 0)
            return;
        request.append(buffer, static_cast<size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const size_t pathStart = request.find(' ') + 1;
    // For "GET /a HTTP/1.1", pathStart is 4 and the path is "/a".
    const std::string path = request.substr(pathStart, request.find(' ', pathStart) - pathStart);
    Reply reply = Status(404);
    {
        std::lock_guard lock(mutex_);
        // Every path is recorded, including paths that have no reply set.
        requests_.push_back(path);
        if (auto found = replies_.find(path); found != replies_.end())
            reply = found->second;
    }
    const auto answerAt = std::chrono::steady_clock::now() + reply.delay;
    // The delay can never run past the server's deadline.
    while (!stop_ && std::chrono::steady_clock::now() < std::min(answerAt, deadline_))
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    switch (reply.kind) {
    case Reply::Kind::Close:
        // Returning here sends no bytes at all, and Serve then closes the connection.
        return;
    case Reply::Kind::Stall: {
        // Holds the connection until the client closes it or the server stops.
        char byte;
        while (WaitReadable(connection, stop_, deadline_))
            if (recv(connection, &byte, 1, 0) <= 0)
                return;
        return;
    }
    case Reply::Kind::Body:
        break;
    }
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + Reason(reply.status) +
                       "\r\nConnection: close\r\nContent-Type: text/plain\r\n";
    // Without Content-Length, the client learns where the body ends only from the shutdown below.
    if (reply.withLength)
        head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
    for (const std::string& header : reply.headers)
        head += header + "\r\n";
    head += "\r\n";
    if (SendAll(connection, head))
        SendAll(connection, reply.body);
    // Shutting down the write side marks the end of the response before Serve closes the socket.
    shutdown(connection, SHUT_WR);
}

} // namespace testsupport
