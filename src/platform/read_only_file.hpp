#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>

namespace tolvia {

// A file opened for reading (close-on-exec), closed when the object goes.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    explicit ReadOnlyFile(int fd) : fd_(fd) {}
    ReadOnlyFile(ReadOnlyFile&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
    ReadOnlyFile& operator=(ReadOnlyFile&& o) noexcept;
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
    ~ReadOnlyFile();

    // Opens a regular file only (checked on the opened descriptor, so a FIFO,
    // a device or a folder is refused without blocking). Symbolic links are
    // followed; the error is the system's text.
    static std::expected<ReadOnlyFile, std::string> open(const std::string& path);

    // Size of the open file.
    std::expected<std::uint64_t, std::string> size() const;
    // Reads up to len bytes at offset; 0 at end of file. Interrupted reads are
    // repeated.
    std::expected<std::size_t, std::string> read_at(std::uint64_t offset, void* buf, std::size_t len) const;

    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

}  // namespace tolvia
