/*
 * Reads the /proc/self/exe link; a result that fills the whole 4096-byte buffer may be cut short,
 * so it yields none.
 */
#include "platform/executable_dir.hpp"

#include <unistd.h>

namespace tolvia {

std::optional<std::string> executable_path() {
    std::string buf(4096, '\0');
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return std::nullopt;
    buf.resize(static_cast<size_t>(n));
    return buf;
}

}  // namespace tolvia
