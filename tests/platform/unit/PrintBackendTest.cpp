#include "platform/gui/PrintBackend.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

using namespace platform;

namespace {

// A print server that takes connections and never says a word.
class TSilentServer {
public:
    TSilentServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 16);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~TSilentServer() { close(fd_); }
    std::string Address() const { return "127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

} // namespace

TEST(PrintBackend, ASilentServerCostsOnlyTheShortWait) {
    TSilentServer server;
    const char* old = std::getenv("CUPS_SERVER");
    const std::string saved = old ? old : "";
    setenv("CUPS_SERVER", server.Address().c_str(), 1);
    auto backend = MakeCupsBackend(500);
    const auto start = std::chrono::steady_clock::now();
    const TDestinationList list = backend->Destinations();
    const auto caps = backend->Capabilities("Anything");
    const auto waited = std::chrono::steady_clock::now() - start;
    old ? setenv("CUPS_SERVER", saved.c_str(), 1) : unsetenv("CUPS_SERVER");
    EXPECT_TRUE(list.Names.empty());
    EXPECT_FALSE(caps.has_value());
    // Two short waits of half a second each; a server's silence that held the
    // caller would hold it for as long as the server likes. The bound leaves a
    // busy machine room to wake the caller late.
    EXPECT_LT(waited, std::chrono::seconds(10));
}
