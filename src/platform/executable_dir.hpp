#pragma once
#include <optional>
#include <string>

namespace tolvia {

// Full path of the running program's executable, as the system reports it.
std::optional<std::string> executable_path();

}  // namespace tolvia
