#include "platform/command_line.hpp"

#include <fstream>
#include <iterator>

namespace tolvia {

std::vector<std::string> process_arguments() {
    // /proc/self/cmdline holds the arguments as NUL-terminated strings, so no
    // global copy of argv is needed.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos) end = all.size();
        args.emplace_back(all, start, end - start);
        start = end + 1;
    }
    return args;
}

}  // namespace tolvia
