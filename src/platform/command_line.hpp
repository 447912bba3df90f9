#pragma once
#include <string>
#include <vector>

namespace tolvia {

// The process arguments, the program path first, as raw bytes.
std::vector<std::string> process_arguments();

}  // namespace tolvia
