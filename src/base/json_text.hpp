#pragma once
#include <string>
#include <string_view>

namespace tolvia {

// The shortest decimal that reads back as the same double, with ".0" on a
// whole number; not finite gives "null".
std::string json_number_text(double value);

// The message as a JSON string. Bytes that are not UTF-8 become U+FFFD, so
// any message still reaches the page.
std::string json_message_text(std::string_view message);

}  // namespace tolvia
