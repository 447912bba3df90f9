#pragma once
#include <expected>
#include <string>

namespace tolvia {

// Opens a file with the desktop's default application for its type (for a
// Debian package, the desktop's package installer). Fails with a message,
// starting nothing, when no application handles the type.
std::expected<void, std::string> open_with_default_application(const std::string& path);

}  // namespace tolvia
