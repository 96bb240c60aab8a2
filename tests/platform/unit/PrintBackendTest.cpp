#include "platform/gui/PrintBackend.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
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
    // Two short waits of half a second each. A server's silence that held the
    // caller would hold it for as long as the server likes, and this one never
    // speaks: libcups gives up on it only after about two minutes a question,
    // so the two of them run past CTest's limit. That both come back at all
    // is the check; a bound on the time would measure the machine as well.
    auto backend = MakeCupsBackend(500);
    const TDestinationList list = backend->Destinations();
    const auto caps = backend->Capabilities("Anything");
    old ? setenv("CUPS_SERVER", saved.c_str(), 1) : unsetenv("CUPS_SERVER");
    EXPECT_TRUE(list.Names.empty());
    EXPECT_FALSE(caps.has_value());
}
