/*
 * Reads files through a descriptor owned by OwnedFd and opened close-on-exec. read_file_head makes
 * one read call, repeated only when interrupted, and read_whole_file reads in 64 KiB chunks until
 * end of file.
 */
#include "platform/file_read.hpp"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/owned_fd.hpp"

namespace tolvia {

std::optional<std::string> read_file_head(const std::string& path, size_t max_bytes) {
    OwnedFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!f.is_open()) return std::nullopt;
    std::string buffer(max_bytes, '\0');
    ssize_t got;
    do { got = ::read(f.get(), buffer.data(), buffer.size()); } while (got < 0 && errno == EINTR);
    if (got < 0) return std::nullopt;
    // The buffer shrinks to the bytes actually read, which may be fewer than max_bytes even before
    // the file ends.
    buffer.resize(static_cast<size_t>(got));
    return buffer;
}

std::optional<std::string> read_whole_file(const std::string& path) {
    OwnedFd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!f.is_open()) return std::nullopt;
    std::string out;
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(f.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        // A zero-byte read marks end of file; an empty file gives an empty string, not none.
        if (got == 0) return out;
        out.append(chunk, static_cast<size_t>(got));
    }
}

}  // namespace tolvia
