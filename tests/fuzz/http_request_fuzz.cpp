// The video server's readings of a request head, on any bytes the server may
// have read: the request line and method, the Range header, the start offset
// and the Host check.
#include <cmath>
#include <cstdint>
#include <limits>

#include "base/lossy_utf8.hpp"
#include "fuzz_support.hpp"
#include "video/http_request.hpp"

using namespace tolvia;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The server reads the head as UTF-8 text, damaged sequences replaced.
    std::string request = lossy_utf8({reinterpret_cast<const char*>(data), size});
    std::string_view line = request_line(request);
    fuzz::check(line.find('\n') == std::string_view::npos, "request line holds a line feed");
    (void)request_method(line);

    double t = parse_start_offset(line);
    fuzz::check(std::isfinite(t) && t >= 0 && !std::signbit(t), "start offset is not a finite time >= +0");

    constexpr std::uint64_t sizes[] = {0, 1, 4096, std::uint64_t{1} << 53,
                                       std::numeric_limits<std::uint64_t>::max()};
    for (std::uint64_t file_size : sizes) {
        auto range = parse_byte_range(request, file_size);
        fuzz::check(!range || (range->start <= range->end && range->end < file_size),
                    "byte range outside the file");
    }
    (void)host_is_loopback(request, 47821);
    return 0;
}
