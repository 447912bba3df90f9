#include "platform/file_test.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvia {

bool is_existing_file(const std::string& path) {
    if (path.find('\0') != std::string::npos) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_readable_file(const std::string& path) {
    if (!is_existing_file(path)) return false;
    // Without blocking, should the name have become a FIFO meanwhile.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    struct stat st {};
    bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    return regular;
}

}  // namespace tolvia
