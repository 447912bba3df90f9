#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/read_only_file.hpp"

namespace tolvia {

// The local path named by an asset-scheme request path ("/" + the path as a
// URI component). Fails for a path with a parent-directory step.
std::expected<std::string, std::string> local_path_from_request(std::string_view request_path);

// One byte range of a file of `size` bytes, both ends included.
struct ByteRange {
    std::uint64_t first, last;
};
enum class RangeAnswer { Whole, Part, Unsatisfiable };
struct RangeRequest {
    RangeAnswer answer = RangeAnswer::Whole;
    ByteRange range{};
};

// Reads a Range header ("bytes=a-b", "bytes=a-", "bytes=-n"). No header, a
// header of another unit, a malformed one or several ranges: the whole file.
RangeRequest parse_range_header(std::optional<std::string_view> header, std::uint64_t size);

// A local file opened to be served, with its size when it was opened.
struct ServedFile {
    ReadOnlyFile file;
    std::uint64_t size = 0;
};
enum class ServedFileRefusal {
    Missing,  // no such file (404)
    Refused,  // not a regular file, or not readable (403)
};

// Opens path for serving: regular files only, checked on the opened
// descriptor, and opened without blocking, so that a FIFO or a device in the
// picture's place is refused at once.
std::expected<ServedFile, ServedFileRefusal> open_served_file(const std::string& path);

// The content type of a local file, by its extension.
std::string_view local_content_type(std::string_view path);

}  // namespace tolvia
