#pragma once
#include <cstddef>
#include <string_view>

namespace tolvia {

// Byte length of the Unicode White_Space character that starts at pos of a
// UTF-8 text; 0 when there is none there.
std::size_t white_space_length(std::string_view text, std::size_t pos);

// text without white space at either end.
std::string_view trim_white_space(std::string_view text);

// The index-th (from 0) run of non-white-space characters; empty when absent.
std::string_view white_space_token(std::string_view text, std::size_t index);

}  // namespace tolvia
