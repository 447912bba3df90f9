/*
 * Checks semantic-version parsing and precedence. It covers ordering by numbers, then pre-release
 * identifiers, then the neutral role of build metadata, and the refusal of malformed texts with a
 * fixed error phrase.
 */
#include <gtest/gtest.h>

#include "update/semantic_version.hpp"

using namespace tolvia;

namespace {

// .value() throws if either text fails to parse, so this helper is only for valid versions.
std::strong_ordering order(const char* a, const char* b) {
    return version_precedence(parse_semantic_version(a).value(), parse_semantic_version(b).value());
}

}  // namespace

TEST(SemanticVersion, PrecedenceFollowsTheNumbersThenThePreRelease) {
    // Each version is lower than the next.
    const char* ascending[] = {"0.2.1",         "0.2.2-alpha", "0.2.2-alpha.1", "0.2.2-alpha.beta", "0.2.2-beta",
                               "0.2.2-beta.2",  "0.2.2-beta.11", "0.2.2-rc.1",  "0.2.2",            "0.2.3-0",
                               "0.2.3",         "0.2.10",        "0.10.0",      "1.0.0",            "18446744073709551615.0.0"};
    // Compares each neighbouring pair both ways. The 15 versions give 14 pairs and 28 checks.
    for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
        EXPECT_EQ(order(ascending[i], ascending[i + 1]), std::strong_ordering::less) << ascending[i];
        EXPECT_EQ(order(ascending[i + 1], ascending[i]), std::strong_ordering::greater) << ascending[i];
    }
}

TEST(SemanticVersion, BuildMetadataTakesNoPart) {
    EXPECT_EQ(order("0.2.2+build.7", "0.2.2"), std::strong_ordering::equal);
    EXPECT_EQ(order("0.2.3-rc.1+a", "0.2.3-rc.1+b"), std::strong_ordering::equal);
}

// The last text is one above the largest 64-bit unsigned value, which the ascending list accepts
// as a major version.
TEST(SemanticVersion, TextsThatAreNoVersionAreRefused) {
    for (auto text : {"", "1", "1.2", "1.2.3.4", "v1.2.3", "01.2.3", "1.02.3", "1.2.3-", "1.2.3-01", "1.2.3-a..b",
                      "1.2.3+", "1.2.3-a_b", " 1.2.3", "1.2.3 ", "-1.2.3", "1.2.x", "18446744073709551616.0.0"}) {
        auto parsed = parse_semantic_version(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_NE(parsed.error().find("is not a semantic version"), std::string::npos);
    }
}
