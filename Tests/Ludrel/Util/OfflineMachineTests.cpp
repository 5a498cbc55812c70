// Test programs run on a machine offline but for itself: a connection to this machine works, one
// that would leave it fails and fails the test that made it.

#include <arpa/inet.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

sockaddr_in address(const char* ip, uint16_t port) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &out.sin_addr);
    return out;
}

int connectTo(int type, const sockaddr_in& to) {
    const int fd = ::socket(AF_INET, type, 0);
    const int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    const int error = errno;
    ::close(fd);
    errno = error;
    return result;
}

}  // namespace

TEST(OfflineMachine, OnlyConnectionsToThisMachineAreMade) {
    // A server of the test's own, on the loopback address.
    const int server = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in bound = address("127.0.0.1", 0);
    ASSERT_EQ(::bind(server, reinterpret_cast<const sockaddr*>(&bound), sizeof bound), 0);
    ASSERT_EQ(::listen(server, 1), 0);
    socklen_t length = sizeof bound;
    ::getsockname(server, reinterpret_cast<sockaddr*>(&bound), &length);
    EXPECT_EQ(connectTo(SOCK_STREAM, bound), 0);
    ::close(server);

    const struct {
        const char* what;
        int type;
        sockaddr_in to;
    } away[] = {
        {"a web server elsewhere", SOCK_STREAM, address("192.0.2.10", 443)},
        {"the machine's name server, which would ask one elsewhere", SOCK_DGRAM, address("127.0.0.53", 53)},
    };
    for (const auto& a : away) {
        int result = 0, error = 0;
        EXPECT_NONFATAL_FAILURE(
            {
                result = connectTo(a.type, a.to);
                error = errno;
            },
            "would leave the machine");
        EXPECT_EQ(result, -1) << a.what;
        EXPECT_EQ(error, ENETUNREACH) << a.what;
    }
}
