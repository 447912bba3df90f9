#include "platform/owned_fd.hpp"

#include <unistd.h>

namespace tolvia {

int OwnedFd::reset() noexcept {
    // Not retried on EINTR: on Linux the descriptor is gone either way.
    return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0;
}

}  // namespace tolvia
