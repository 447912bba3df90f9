#pragma once
#include <optional>
#include <string>

namespace tolvia {

// What one read request of up to max_bytes from the start of the file returns
// (the read is not repeated to fill the buffer); none when the file cannot be
// opened or read.
std::optional<std::string> read_file_head(const std::string& path, size_t max_bytes);

// The whole file; none when it cannot be opened or read.
std::optional<std::string> read_whole_file(const std::string& path);

}  // namespace tolvia
