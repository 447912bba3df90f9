#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

#include "platform/owned_fd.hpp"

namespace tolvia {

// A file opened for reading (close-on-exec), closed when the object goes.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    explicit ReadOnlyFile(OwnedFd fd) : fd_(std::move(fd)) {}

    // Opens a regular file only (checked on the opened descriptor, so a FIFO,
    // a device or a folder is refused without blocking). Symbolic links are
    // followed; a name with a NUL byte names no file. The error is the
    // system's text.
    static std::expected<ReadOnlyFile, std::string> open(const std::string& path);
    // The same with the error as its errno value, for a caller that answers
    // each cause its own way.
    static std::expected<ReadOnlyFile, int> open_regular(const std::string& path);

    // Size of the open file.
    std::expected<std::uint64_t, std::string> size() const;
    // Reads up to len bytes at offset; 0 at end of file. Interrupted reads are
    // repeated.
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset, void* buf, std::size_t len) const;

    int fd() const { return fd_.get(); }

private:
    OwnedFd fd_;
};

}  // namespace tolvia
