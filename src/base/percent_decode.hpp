#pragma once
#include <string>
#include <string_view>

namespace tolvia {

// %XX escapes turned into their bytes; a malformed escape stays as it is.
std::string percent_decode(std::string_view text);

}  // namespace tolvia
