#pragma once

#include "platform/tcp_socket.hpp"

namespace tolvia {

enum class OutputWait { Ready, PeerGone };

// Waits until output_fd (a child's output pipe) can be read or has ended, or
// until the peer of conn has gone: closed, reset, or finished sending (a
// client of a one-request connection has nothing more to send). Bytes the peer
// sends meanwhile are read and dropped.
OutputWait wait_for_output_or_hangup(int output_fd, TcpStream& conn);

}  // namespace tolvia
