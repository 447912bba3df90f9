#pragma once
#include <string>
#include <string_view>

namespace tolvia {

// Bytes as UTF-8 text, every ill-formed sequence replaced by U+FFFD (one per
// maximal invalid subpart, as the Unicode standard recommends).
std::string lossy_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}  // namespace tolvia
