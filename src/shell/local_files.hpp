#pragma once
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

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

// The content type of a local file, by its extension.
std::string_view local_content_type(std::string_view path);

}  // namespace tolvia
