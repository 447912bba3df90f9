// The lossy UTF-8 decoder: its output is always well-formed, leaves
// well-formed text as it is, and is its own fixed point.
#include <string>

#include "base/lossy_utf8.hpp"
#include "fuzz_support.hpp"

using namespace tolvia;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string text = lossy_utf8(bytes);
    fuzz::check(is_valid_utf8(text), "output is not UTF-8");
    if (is_valid_utf8(bytes))
        fuzz::check(text == bytes, "well-formed text was changed");
    else
        fuzz::check(text.find("\xEF\xBF\xBD") != std::string::npos, "damaged text without a U+FFFD");
    fuzz::check(lossy_utf8(text) == text, "decoding twice changed the text");
    return 0;
}
