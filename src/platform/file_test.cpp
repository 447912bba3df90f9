#include "platform/file_test.hpp"

#include <sys/stat.h>

namespace tolvia {

bool is_existing_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace tolvia
