#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace tolvia {

// A semantic version: major.minor.patch, an optional pre-release and build
// metadata. The metadata is kept out: it takes no part in precedence.
struct SemanticVersion {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre_release;  // dot-separated identifiers, in order
};

std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

// Precedence: the three numbers, then a version with a pre-release before the
// same version without one; identifiers compare numerically when both are
// numbers, numbers before words, words by their ASCII bytes, and a shorter
// list of equal identifiers first.
std::strong_ordering version_precedence(const SemanticVersion& a, const SemanticVersion& b);

}  // namespace tolvia
