#include <gtest/gtest.h>

#include <random>
#include <set>

#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "shell/reply_handover.hpp"

using namespace tolvia;

namespace {

std::string noise(std::size_t n) {
    std::mt19937 gen(7);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

}  // namespace

TEST(ReplyHandover, Base64OnlyInItsOneForm) {
    for (std::size_t n : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 64, 1000, 1001, 1002}) {
        std::string bytes = noise(n);
        EXPECT_EQ(base64_decode_canonical(base64_encode(bytes)), bytes) << n;
    }
    // No padding, unused bits set, white space, other alphabets, stray padding.
    for (std::string_view other : {"QQ", "QR==", "QUJ=", "QU I=", "QU\nI=", "QUJ-", "QUJ_", "Q===", "QQ==QQ==", "=QUJ"})
        EXPECT_FALSE(base64_decode_canonical(other).has_value()) << other;
}

TEST(ReplyHandover, OnlyLargeRepliesAndDataUrlsAsTheirBytes) {
    const std::string png = noise(HANDOVER_MIN_BYTES);
    const std::string url = "data:image/png;base64," + base64_encode(png);
    struct Case {
        std::string json;
        bool handed_over;
        bool data_url;
        std::string type;
    } cases[] = {
        {in_quotes("data:image/png;base64,QUJD"), false, false, ""},  // too small
        {in_quotes(url), true, true, "image/png"},
        {in_quotes("data:image/svg+xml;charset=utf-8;base64," + base64_encode(png)), true, true,
         "image/svg+xml;charset=utf-8"},
        // Text a page cannot build again from the bytes stays text.
        {in_quotes(url.substr(0, url.size() - 1)), true, false, ""},
        {in_quotes(url + "\\n"), true, false, ""},
        {in_quotes("data:image/png," + base64_encode(png)), true, false, ""},
        {nlohmann::json{{"url", url}}.dump(), true, false, ""},
        {nlohmann::json::array({url}).dump(), true, false, ""},
    };
    for (auto& c : cases) {
        std::string json = c.json;
        auto body = handover_body(json);
        ASSERT_EQ(body.has_value(), c.handed_over) << c.json.substr(0, 40);
        if (!body) {
            EXPECT_EQ(json, c.json) << "a short reply is left as it was";
            continue;
        }
        EXPECT_EQ(body->data_url, c.data_url) << c.json.substr(0, 40);
        EXPECT_EQ(body->type, c.type);
        EXPECT_EQ(body->bytes, c.data_url ? png : c.json);
    }
}

TEST(ReplyHandover, PartsAreServedOnceUnderFreshNames) {
    HandoverStore store;
    const std::string bytes = noise(9 << 20);
    auto description = store.add(HandoverBody{"image/png", true, bytes});
    ASSERT_TRUE(description.has_value());
    auto d = nlohmann::json::parse(*description);
    EXPECT_EQ(d["type"], "image/png");
    EXPECT_EQ(d["dataUrl"], true);
    EXPECT_EQ(d["size"], bytes.size());
    ASSERT_GT(d["parts"].size(), 1u) << "a large reply comes in several parts";

    std::string joined;
    std::set<std::string> names;
    for (auto& url : d["parts"]) {
        const std::string prefix = "tolvia://localhost" + std::string(HANDOVER_PATH);
        std::string name = url.get<std::string>().substr(prefix.size());
        ASSERT_EQ(url.get<std::string>().substr(0, prefix.size()), prefix);
        EXPECT_EQ(name.size(), 32u) << "128 random bits";
        EXPECT_TRUE(names.insert(name).second);
        auto part = store.take(name);
        ASSERT_TRUE(part.has_value());
        EXPECT_EQ(part->type, "image/png");
        gsize n = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(part->bytes, &n));
        joined.append(data, n);
        g_bytes_unref(part->bytes);
        EXPECT_FALSE(store.take(name).has_value()) << "a part is served once";
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(store.waiting(), 0u);

    // A new document drops what the old one did not fetch.
    auto again = nlohmann::json::parse(*store.add(HandoverBody{"", false, "[1]"}));
    ASSERT_EQ(again["parts"].size(), 1u);
    store.clear();
    const std::string url = again["parts"][0];
    EXPECT_FALSE(store.take(url.substr(url.rfind('/') + 1)).has_value());
}
