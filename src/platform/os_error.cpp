#include "platform/os_error.hpp"

#include <fmt/format.h>
#include <cstring>

namespace tolvia {

std::string os_error_text(int err) {
    char buf[256];
    // GNU strerror_r may return a static string instead of filling buf.
    const char* msg = strerror_r(err, buf, sizeof buf);
    std::string text = msg ? msg : "Unknown error";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return fmt::format("{} (os error {})", text, err);
}

}  // namespace tolvia
