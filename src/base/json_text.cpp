/*
 * Turns doubles and messages into JSON text: numbers through std::to_chars, messages through
 * nlohmann::json with invalid UTF-8 replaced.
 */
#include "base/json_text.hpp"

#include <charconv>
#include <cmath>

#include <nlohmann/json.hpp>

namespace tolvia {

std::string json_number_text(double value) {
    if (!std::isfinite(value)) return "null";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, end);
    // 3.0 prints as "3" and becomes "3.0"; "1e+20" already has an exponent and stays.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

std::string json_message_text(std::string_view message) {
    return nlohmann::json(message).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace tolvia
