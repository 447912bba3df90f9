#pragma once
#include "base/ascii_case.hpp"

namespace tolvia {

// The other half of ASCII case folding, whatever the locale says: a pattern
// that matches a name in either case needs both forms of each letter.
constexpr bool ascii_letter(char c) {
    return ascii_lower(c) >= 'a' && ascii_lower(c) <= 'z';
}

constexpr char ascii_upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

}  // namespace tolvia
