#pragma once
#include <utility>

namespace tolvia {

// The one owner of an open file descriptor: closed when the owner goes, moved
// and never copied.
class OwnedFd {
public:
    OwnedFd() = default;
    explicit OwnedFd(int fd) noexcept : fd_(fd) {}
    OwnedFd(OwnedFd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    OwnedFd& operator=(OwnedFd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = std::exchange(o.fd_, -1);
        }
        return *this;
    }
    OwnedFd(const OwnedFd&) = delete;
    OwnedFd& operator=(const OwnedFd&) = delete;
    ~OwnedFd() { reset(); }

    int get() const { return fd_; }
    bool is_open() const { return fd_ >= 0; }
    // Closes the descriptor now. The result is close(2)'s (0 when none was
    // open), for a caller that must know its writes reached the file.
    int reset() noexcept;

private:
    int fd_ = -1;
};

}  // namespace tolvia
