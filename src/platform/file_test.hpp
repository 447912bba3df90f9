#pragma once
#include <string>

namespace tolvia {

// True when path names an existing regular file, links followed. A path that
// holds a NUL byte names no file: the system would see only the text before it.
bool is_existing_file(const std::string& path);

// As is_existing_file, and this process may also open the file for reading.
bool is_readable_file(const std::string& path);

}  // namespace tolvia
