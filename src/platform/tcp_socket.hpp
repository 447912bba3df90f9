#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "platform/owned_fd.hpp"
#include "platform/read_only_file.hpp"

namespace tolvia {

// One accepted TCP connection, closed when the object goes. Writes never raise
// SIGPIPE.
class TcpStream {
public:
    TcpStream() = default;
    explicit TcpStream(OwnedFd fd) : fd_(std::move(fd)) {}

    bool set_nodelay();
    // Ends both directions at once; a read or write blocked on it in another
    // thread returns. The descriptor stays open until the object goes.
    void shut_down() const;
    // Receive time limit of each read; zero removes it.
    bool set_read_timeout(std::chrono::milliseconds limit);
    // Reads up to len bytes; 0 when the peer has finished sending. A time-out
    // is an error.
    std::expected<std::size_t, std::string> read(void* buf, std::size_t len);
    // Writes every byte; interrupted writes are repeated, a write that takes
    // nothing or fails is an error.
    bool write_all(std::string_view bytes);
    // Sends up to count bytes of file from offset, stopping early at end of
    // file. The result is the number of bytes sent, or an error when reading
    // or writing failed. Uses sendfile(2) where the file allows it.
    std::expected<std::uint64_t, std::string> send_file(const ReadOnlyFile& file, std::uint64_t offset,
                                                        std::uint64_t count);

    int fd() const { return fd_.get(); }

private:
    OwnedFd fd_;
};

// Why accepting a connection failed.
struct AcceptError {
    std::string text;
    // Out of descriptors or memory: another accept at once fails the same way.
    bool resources_exhausted = false;
};

// A listening socket on 127.0.0.1.
class TcpListener {
public:
    TcpListener() = default;

    // Binds and listens on 127.0.0.1:port (0: a free port of the system's
    // choice).
    static std::expected<TcpListener, std::string> bind_loopback(std::uint16_t port);
    std::expected<std::uint16_t, std::string> local_port() const;
    std::expected<TcpStream, AcceptError> accept();

private:
    OwnedFd fd_;
};

// Writing to a socket whose peer has gone must not end the process; children
// still start with the default action.
void ignore_sigpipe();

}  // namespace tolvia
