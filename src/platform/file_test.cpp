#include "platform/file_test.hpp"

#include <sys/stat.h>

#include "platform/read_only_file.hpp"

namespace tolvia {

bool is_existing_file(const std::string& path) {
    if (path.find('\0') != std::string::npos) return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_readable_file(const std::string& path) {
    if (!is_existing_file(path)) return false;
    // Without blocking, should the name have become a FIFO meanwhile.
    return ReadOnlyFile::open_regular(path).has_value();
}

}  // namespace tolvia
