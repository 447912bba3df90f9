/*
 * Checks small text helpers: strict decimal parsing of counts and floats, JSON text for numbers
 * and messages, percent-decoding that keeps malformed escapes as written, and Unicode white-space
 * detection, trimming and token splitting.
 */
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "base/decimal_parse.hpp"
#include "base/json_text.hpp"
#include "base/percent_decode.hpp"
#include "base/white_space.hpp"

using namespace tolvia;

TEST(DecimalParse, CountsAndFloats) {
    EXPECT_EQ(parse_decimal_count("+12"), 12u);
    EXPECT_EQ(parse_decimal_count("007"), 7u);
    EXPECT_EQ(parse_decimal_count("18446744073709551615"), UINT64_MAX);
    // Each of these is refused: an empty text, a sign alone, a minus sign, surrounding spaces, a
    // hex prefix, a fraction, and one past UINT64_MAX.
    for (const char* bad : {"", "+", "-", "-1", "1 ", " 1", "0x1", "18446744073709551616", "1.0"})
        EXPECT_EQ(parse_decimal_count(bad), std::nullopt) << bad;

    EXPECT_EQ(parse_decimal_float("-1.5e+1"), -15.0);
    EXPECT_EQ(parse_decimal_float("1E-1"), 0.1);
    // Beyond the range of a double, the value decides, not the exponent's sign.
    const double inf = std::numeric_limits<double>::infinity();
    const std::string zeros(400, '0');
    struct Case {
        std::string text;
        double value;
    };
    // The true value decides the result. "1" followed by 400 zeros and e-5 is 1e395, so it gives
    // infinity despite the negative exponent. "0." followed by 400 zeros and 1e5 is 1e-396, so it
    // gives zero.
    const Case beyond[] = {
        {"1e-999", 0.0},
        {"1e999", inf},
        {"-1e999", -inf},
        {"0." + zeros + "1e5", 0.0},
        {"1" + zeros + "e-5", inf},
        {"-1" + zeros + "e-5", -inf},
        {"000" + zeros + ".0001e-330", 0.0},
        {"1e99999999999999999999999", inf},
        {"1" + zeros + "e-99999999999999999999999", 0.0},
        {"1" + zeros + "e-88", inf},
        {"0." + zeros + "1e99999999999999999999", inf},
        {"4e-320", 4e-320},  // a subnormal is still a value
    };
    for (const auto& c : beyond) EXPECT_EQ(parse_decimal_float(c.text), c.value) << c.text.substr(0, 20);
    for (const char* bad : {"", ".", "+", "e5", "1e", "1e+", "inf", "NaN", "1.2.3", " 1", "0x10", "1,5"})
        EXPECT_EQ(parse_decimal_float(bad), std::nullopt) << bad;
}

TEST(JsonText, NumbersAndMessages) {
    // Finite whole values keep a trailing ".0", other finite values print their shortest digits
    // that read back the same, and NaN or infinity become null.
    EXPECT_EQ(json_number_text(0), "0.0");
    EXPECT_EQ(json_number_text(-0.0), "-0.0");
    EXPECT_EQ(json_number_text(3600), "3600.0");
    EXPECT_EQ(json_number_text(83.45), "83.45");
    EXPECT_EQ(json_number_text(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(json_number_text(std::nan("")), "null");
    EXPECT_EQ(json_number_text(INFINITY), "null");

    EXPECT_EQ(json_message_text("a \"b\"\n"), "\"a \\\"b\\\"\\n\"");
    // Bytes that are not UTF-8 still give a string the page can read.
    EXPECT_EQ(json_message_text("x\xFFy"), "\"x\xEF\xBF\xBDy\"");
}

TEST(PercentDecode, KeepsMalformedEscapes) {
    // Hex digits of either case decode. The decoded bytes are joined unchanged, so three escapes
    // make one UTF-8 character.
    EXPECT_EQ(percent_decode("%2Ftmp%2fa%20b"), "/tmp/a b");
    EXPECT_EQ(percent_decode("100%"), "100%");
    EXPECT_EQ(percent_decode("%zz%4"), "%zz%4");
    EXPECT_EQ(percent_decode("%E4%B8%AD"), "中");
}

TEST(WhiteSpace, UnicodeWhiteSpaceProperty) {
    // white_space_length gives the byte length of a white-space character at the given offset, or
    // 0 when there is none.
    EXPECT_EQ(white_space_length("\xE2\x80\xA8", 0), 3u);  // line separator
    EXPECT_EQ(white_space_length("\xC2\x85", 0), 2u);
    EXPECT_EQ(white_space_length("\x0B", 0), 1u);
    EXPECT_EQ(white_space_length("\xE2\x80\x8B", 0), 0u);  // zero-width space is not
    EXPECT_EQ(white_space_length("\xEF\xBF\xBD", 0), 0u);
    EXPECT_EQ(trim_white_space("\xE3\x80\x80 a b\t\xC2\xA0"), "a b");
    // Tokens are counted from 0. The text holds "a" and "bc", so index 1 gives "bc"; "a" has no
    // token 1 and gives an empty string.
    EXPECT_EQ(white_space_token("  a \xC2\xA0 bc ", 1), "bc");
    EXPECT_EQ(white_space_token("a", 1), "");
}
