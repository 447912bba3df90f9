#include "platform/read_only_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

#include "platform/os_error.hpp"

namespace tolvia {

std::expected<ReadOnlyFile, int> ReadOnlyFile::open_regular(const std::string& path) {
    // The system would read the name only up to the NUL: another file.
    if (path.find('\0') != std::string::npos) return std::unexpected(ENOENT);
    // Without blocking, so that a FIFO put in the file's place cannot hold us
    // in open() until some writer appears; a terminal never becomes ours.
    int fd;
    do fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return std::unexpected(errno);
    ReadOnlyFile file{OwnedFd(fd)};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::unexpected(errno);
    if (!S_ISREG(st.st_mode)) return std::unexpected(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return std::unexpected(errno);
    return file;
}

std::expected<ReadOnlyFile, std::string> ReadOnlyFile::open(const std::string& path) {
    auto file = open_regular(path);
    if (!file) return std::unexpected(os_error_text(file.error()));
    return std::move(*file);
}

std::expected<std::uint64_t, std::string> ReadOnlyFile::size() const {
    struct stat st {};
    if (::fstat(fd(), &st) != 0) return std::unexpected(os_error_text(errno));
    return static_cast<std::uint64_t>(st.st_size);
}

std::expected<std::size_t, std::string> ReadOnlyFile::read_at(std::uint64_t offset, void* buf,
                                                              std::size_t len) const {
    for (;;) {
        ssize_t n = ::pread(fd(), buf, len, static_cast<off_t>(offset));
        if (n >= 0) return static_cast<std::size_t>(n);
        if (errno != EINTR) return std::unexpected(os_error_text(errno));
    }
}

}  // namespace tolvia
