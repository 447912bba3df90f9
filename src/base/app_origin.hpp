#pragma once
#include <string_view>

namespace tolvia {

// The origin the shell serves the page from; the video server answers only
// requests that come from it.
inline constexpr std::string_view APP_SCHEME = "tolvia";
inline constexpr std::string_view APP_ORIGIN = "tolvia://localhost";

}  // namespace tolvia
