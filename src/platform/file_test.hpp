#pragma once
#include <string>

namespace tolvia {

// True when path names an existing regular file, links followed.
bool is_existing_file(const std::string& path);

}  // namespace tolvia
