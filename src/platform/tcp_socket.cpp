/*
 * Wraps loopback TCP sockets: a listener hands out TcpStreams, each owning its descriptor through
 * OwnedFd. send_file streams a ReadOnlyFile over a stream with sendfile, falling back to pread
 * plus write_all on the same stream.
 */
#include "platform/tcp_socket.hpp"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/os_error.hpp"

namespace tolvia {
namespace {

// Largest count handed to one sendfile call (the kernel's own cap is ~2 GiB).
constexpr std::uint64_t SENDFILE_CHUNK = 1u << 30;
// Size of the read buffer used only on the fallback path.
constexpr std::size_t COPY_BUFFER = 65536;

}  // namespace

bool TcpStream::set_nodelay() {
    int on = 1;
    // Turns off Nagle's algorithm so that small writes leave at once instead of waiting to be
    // merged.
    return ::setsockopt(fd_.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

void TcpStream::shut_down() const {
    ::shutdown(fd_.get(), SHUT_RDWR);
}

// For example, 1500 ms gives tv_sec 1 and tv_usec 500000.
bool TcpStream::set_read_timeout(std::chrono::milliseconds limit) {
    timeval tv{};
    auto ms = limit.count();
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    return ::setsockopt(fd_.get(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0;
}

std::expected<std::size_t, std::string> TcpStream::read(void* buf, std::size_t len) {
    for (;;) {
        // Once a receive time limit has expired, recv fails with EAGAIN or EWOULDBLOCK, which is
        // returned as error text.
        ssize_t n = ::recv(fd_.get(), buf, len, 0);
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(os_error_text(errno));
    }
}

bool TcpStream::write_all(std::string_view bytes) {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a gone peer into an EPIPE error instead of a signal. A zero return
        // counts as failure so the loop cannot spin.
        ssize_t n = ::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::expected<std::uint64_t, std::string> TcpStream::send_file(const ReadOnlyFile& file, std::uint64_t offset,
                                                               std::uint64_t count) {
    std::uint64_t sent = 0;
    bool use_sendfile = true;
    std::vector<char> buf;
    while (sent < count) {
        std::uint64_t want = count - sent;
        if (use_sendfile) {
            // sendfile advances this local copy only, not the file's position, so the offset is
            // recomputed from offset plus sent on every turn.
            off_t off = static_cast<off_t>(offset + sent);
            ssize_t n = ::sendfile(fd_.get(), file.fd(), &off,
                                   static_cast<std::size_t>(std::min(want, SENDFILE_CHUNK)));
            if (n > 0) {
                sent += static_cast<std::uint64_t>(n);
                continue;
            }
            if (n == 0) break;  // end of file
            if (errno == EINTR) continue;
            // A file system without sendfile support: plain reads and writes.
            if ((errno == EINVAL || errno == ENOSYS) && sent == 0) {
                use_sendfile = false;
                continue;
            }
            return std::unexpected(os_error_text(errno));
        }
        // The buffer is allocated once, and only when the fallback path is taken.
        if (buf.empty()) buf.resize(COPY_BUFFER);
        auto got = file.read_at(offset + sent, buf.data(),
                                static_cast<std::size_t>(std::min<std::uint64_t>(want, buf.size())));
        if (!got) return std::unexpected(got.error());
        // End of file ends the loop early, so the result can be less than count.
        if (*got == 0) break;
        if (!write_all({buf.data(), *got})) return std::unexpected(std::string("write failed"));
        sent += *got;
    }
    return sent;
}

std::expected<TcpListener, std::string> TcpListener::bind_loopback(std::uint16_t port) {
    TcpListener l;
    // SOCK_CLOEXEC keeps the listener out of spawned children. The SO_REUSEADDR result below is
    // not checked.
    l.fd_ = OwnedFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!l.fd_.is_open()) return std::unexpected(os_error_text(errno));
    // Lets a restarted program take its port back while old connections sit in
    // TIME_WAIT; a port another program listens on still fails to bind.
    int on = 1;
    ::setsockopt(l.fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    // Only connections from this machine can reach the port.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(l.fd_.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(l.fd_.get(), SOMAXCONN) != 0)
        return std::unexpected(os_error_text(errno));
    return l;
}

// After binding port 0, this reports the port the system chose.
std::expected<std::uint16_t, std::string> TcpListener::local_port() const {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        return std::unexpected(os_error_text(errno));
    return ntohs(addr.sin_port);
}

std::expected<TcpStream, AcceptError> TcpListener::accept() {
    // The peer's address is not requested. The accepted socket is close-on-exec.
    int fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        int e = errno;
        return std::unexpected(
            AcceptError{os_error_text(e), e == EMFILE || e == ENFILE || e == ENOMEM || e == ENOBUFS});
    }
    return TcpStream(OwnedFd(fd));
}

void ignore_sigpipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace tolvia
