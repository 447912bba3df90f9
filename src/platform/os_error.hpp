#pragma once
#include <string>

namespace tolvia {

// The system's text for an errno value in the form the page shows:
// "No such file or directory (os error 2)".
std::string os_error_text(int err);

}  // namespace tolvia
