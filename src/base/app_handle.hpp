#pragma once
#include <optional>
#include <string>

namespace tolvia {

// What the native commands need of the shell's application: its resource
// directory (the data folder of an installed program; none from the build tree).
struct AppHandle {
    std::optional<std::string> resource_dir;
};

}  // namespace tolvia
