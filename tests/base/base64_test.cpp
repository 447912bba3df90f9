#include <gtest/gtest.h>

#include <string>

#include "base/base64.hpp"

using namespace tolvia;

namespace {

// Six bits at a time, the slow and obvious way.
std::string reference_base64(const std::string& bytes) {
    constexpr char A[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 3; ++k)
            v = v << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k) out.push_back(k <= n ? A[(v >> (18 - 6 * k)) & 63] : '=');
    }
    return out;
}

}  // namespace

TEST(Base64, EveryShortLengthGivesExactlyItsText) {
    // Lengths around the string's inline buffer, where growing it can hand
    // back more room than was asked for.
    for (std::size_t len = 0; len <= 64; ++len) {
        std::string bytes;
        for (std::size_t i = 0; i < len; ++i) bytes.push_back(static_cast<char>(i * 37 + 250));
        std::string text = base64_encode(bytes);
        EXPECT_EQ(text.size(), base64_length(len)) << len;
        EXPECT_EQ(text, reference_base64(bytes)) << len;
    }
    EXPECT_EQ(base64_encode("foobar"), "Zm9vYmFy");
    EXPECT_EQ(base64_encode("fooba"), "Zm9vYmE=");
    EXPECT_EQ(base64_encode("foob"), "Zm9vYg==");
}
