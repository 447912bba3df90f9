/*
 * Blocks on a child's output pipe and a client connection at once, so a peer that hangs up is
 * noticed while its output is still being waited for.
 */
#include "platform/output_or_hangup.hpp"

#include <poll.h>
#include <sys/socket.h>
#include <cerrno>

namespace tolvia {

OutputWait wait_for_output_or_hangup(int output_fd, TcpStream& conn) {
    for (;;) {
        // POLLRDHUP reports that the peer has shut down its sending side.
        pollfd fds[2] = {{output_fd, POLLIN, 0}, {conn.fd(), POLLIN | POLLRDHUP, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return OutputWait::Ready;  // the read that follows reports the failure
        }
        // Checked before the pipe, so a gone peer wins even when output is also ready.
        if (fds[1].revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) return OutputWait::PeerGone;
        if (fds[1].revents & POLLIN) {
            char drop[512];
            // Drains stray bytes without blocking so that POLLIN does not fire again at once; 0
            // means an orderly close.
            ssize_t n = ::recv(conn.fd(), drop, sizeof drop, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
                return OutputWait::PeerGone;
        }
        if (fds[0].revents) return OutputWait::Ready;
    }
}

}  // namespace tolvia
