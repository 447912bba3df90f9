#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace tolvia {

// An optional single "+" then one or more ASCII digits, fitting in 64 bits.
std::optional<std::uint64_t> parse_decimal_count(std::string_view text);

// An optional sign, digits with an optional decimal point (at least one digit
// in all), an optional exponent (e or E, optional sign, digits), and nothing
// else. Too large a value reads as infinity. No "inf" or "nan".
std::optional<double> parse_decimal_float(std::string_view text);

}  // namespace tolvia
