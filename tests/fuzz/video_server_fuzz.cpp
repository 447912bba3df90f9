// The video server as a browser meets it: each input is sent as one request
// to a real server on a free loopback port, serving a small file directly,
// and the reply is read to the server's close.
#include <cerrno>
#include <chrono>
#include <string>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include "fuzz_support.hpp"
#include "video/video_server.hpp"

using namespace tolvia;

namespace {

std::uint16_t server_port() {
    // Never freed: the accept thread uses it until the process ends.
    static const std::uint16_t port = [] {
        auto* state = new VideoServerState;
        state->read_timeout = std::chrono::milliseconds(2000);
        constexpr std::uint16_t any_port[] = {0};
        auto started = ensure_video_server(*state, any_port);
        if (!started) fuzz::fail(started.error());
        std::string body(3000, 'v');
        std::string path = fuzz::write_scratch_file(
            "clip.mp4", reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
        if (!set_playback_source(*state, {path, std::nullopt, PlaybackMode::Direct})) fuzz::fail("no source");
        return *started;
    }();
    return port;
}

struct Socket {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint16_t port = server_port();
    Socket s;
    fuzz::check(s.fd >= 0, "no socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    fuzz::check(::connect(s.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0, "connect failed");
    timeval limit{20, 0};
    ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);

    // The server may stop reading and reply early (a head over its limit):
    // then the rest cannot be sent, which is no fault.
    bool sent_all = true;
    for (std::size_t at = 0; at < size;) {
        ssize_t n = ::send(s.fd, data + at, size - at, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            sent_all = false;
            break;
        }
        at += static_cast<std::size_t>(n);
    }
    ::shutdown(s.fd, SHUT_WR);

    // A server that closes with bytes of ours unread resets the connection,
    // and a reset may drop its reply before we read it: only a plain close
    // tells that the reply is whole.
    std::string reply;
    char buf[4096];
    bool closed = false;
    for (;;) {
        ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) fuzz::fail("the server never closed");
        closed = n == 0;
        if (n <= 0) break;
        reply.append(buf, static_cast<std::size_t>(n));
    }
    // Every whole request gets an HTTP reply.
    if (sent_all && closed) fuzz::check(reply.starts_with("HTTP/1.1 "), "a request without an HTTP reply");
    return 0;
}
