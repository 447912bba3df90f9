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

std::string joined(const std::vector<std::span<const std::uint8_t>>& pieces) {
    std::string out;
    for (auto piece : pieces) out.append(reinterpret_cast<const char*>(piece.data()), piece.size());
    return out;
}

std::string part_bytes(const HandoverPart& part) {
    std::string out;
    for (auto& piece : part.pieces) {
        gsize n = 0;
        auto* data = static_cast<const char*>(g_bytes_get_data(piece.get(), &n));
        out.append(data, n);
    }
    return out;
}

// The text as a file of one piece, owned by the file.
ReplyFile file_of(std::string type, std::string bytes) {
    auto owned = std::make_shared<std::string>(std::move(bytes));
    return ReplyFile{std::move(type), {{reinterpret_cast<const std::uint8_t*>(owned->data()), owned->size()}}, owned};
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
        EXPECT_EQ(joined(body->pieces), c.data_url ? png : c.json);
    }
}

TEST(ReplyHandover, PartsAreServedOnceUnderFreshNames) {
    HandoverStore store;
    std::string unused;
    const std::string bytes = noise(9 << 20);
    auto description = store.add(*handover_file(file_of("image/png", bytes), unused));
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
        joined += part_bytes(*part);
        EXPECT_FALSE(store.take(name).has_value()) << "a part is served once";
    }
    EXPECT_EQ(joined, bytes);
    EXPECT_EQ(store.waiting(), 0u);

    // A new document drops what the old one did not fetch.
    std::string small = "[1]";
    auto again = nlohmann::json::parse(*store.add(*handover_body(small.append(HANDOVER_MIN_BYTES, ' '))));
    ASSERT_EQ(again["parts"].size(), 1u);
    store.clear();
    const std::string url = again["parts"][0];
    EXPECT_FALSE(store.take(url.substr(url.rfind('/') + 1)).has_value());
}

// A file reply is written as its data URL's JSON text only while that text is
// short; a longer one keeps its bytes, never turned into text.
TEST(ReplyHandover, AFileIsTextOnlyWhileItsDataUrlIsShort) {
    const std::string prefix = "data:image/png;base64,";
    // The largest file whose quoted data URL stays below the handover size.
    const std::size_t largest = (HANDOVER_MIN_BYTES - prefix.size() - 3) / 4 * 3;
    for (std::size_t n : {std::size_t{0}, std::size_t{5}, largest, largest + 3, std::size_t{3} << 20}) {
        const std::string bytes = noise(n);
        std::string json;
        auto body = handover_file(file_of("image/png", bytes), json);
        const bool large = prefix.size() + base64_length(n) + 2 >= HANDOVER_MIN_BYTES;
        ASSERT_EQ(body.has_value(), large) << n;
        if (body) {
            EXPECT_TRUE(json.empty()) << "no text beside the bytes";
            EXPECT_TRUE(body->data_url);
            EXPECT_EQ(body->type, "image/png");
            EXPECT_EQ(joined(body->pieces), bytes);
        } else {
            EXPECT_EQ(nlohmann::json::parse(json).get<std::string>(), prefix + base64_encode(bytes)) << n;
        }
    }
}

// Parts cut across pieces of any size (empty ones too) join to the bytes in
// their order, none copied, and what owns the pieces lives exactly as long as
// a part still waits or is being read.
TEST(ReplyHandover, PartsCutAcrossPiecesAndKeepTheirOwnerAlive) {
    const std::string bytes = noise((9 << 20) + 7);
    auto owned = std::make_shared<std::string>(bytes);
    std::weak_ptr<std::string> watch = owned;
    ReplyFile file{"image/png", {}, owned};
    const auto* p = reinterpret_cast<const std::uint8_t*>(owned->data());
    std::mt19937 gen(3);
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t n = std::min<std::size_t>(gen() % (3 << 20), bytes.size() - at);
        file.pieces.emplace_back(p + at, n);
        at += n;
    }
    owned.reset();
    std::string json;
    HandoverStore store;
    auto description = nlohmann::json::parse(*store.add(*handover_file(std::move(file), json)));
    EXPECT_EQ(description["size"], bytes.size());
    EXPECT_FALSE(watch.expired()) << "the parts hold the pieces";
    std::vector<HandoverPart> taken;
    std::string whole;
    for (auto& url : description["parts"]) {
        const std::string name = url.get<std::string>().substr(url.get<std::string>().rfind('/') + 1);
        taken.push_back(*store.take(name));
        whole += part_bytes(taken.back());
        for (auto& piece : taken.back().pieces) {
            const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(piece.get(), nullptr));
            EXPECT_TRUE(data >= p && data < p + bytes.size()) << "a slice of the pieces, not a copy";
        }
    }
    EXPECT_EQ(whole, bytes);
    EXPECT_FALSE(watch.expired()) << "a part taken but not yet read keeps them";
    taken.clear();
    EXPECT_TRUE(watch.expired()) << "nothing left holds the pieces";
}

namespace {

// A held reply's owner, to watch when its bytes are let go.
struct HeldFile {
    std::string bytes;
    std::weak_ptr<std::string> watch;
    HandoverBody body;
};

HeldFile held_file(std::size_t n, unsigned seed) {
    HeldFile f;
    f.bytes = noise(n);
    f.bytes[0] = static_cast<char>(seed);
    auto owned = std::make_shared<std::string>(f.bytes);
    f.watch = owned;
    const auto* p = reinterpret_cast<const std::uint8_t*>(owned->data());
    // Two pieces, as the encoder gives its bands.
    f.body = HandoverBody{"image/png", true, {{p, n / 2}, {p + n / 2, n - n / 2}}, std::move(owned)};
    return f;
}

std::string name_in(const std::string& description) {
    const std::string url = nlohmann::json::parse(description)["url"];
    return url.substr(url.rfind('/') + 1);
}

}  // namespace

// A held reply is served whole, as often as asked, until it is let go: by its
// address, by its name, by a new document, or to make room for newer ones.
TEST(HeldReplies, ServedAgainUntilLetGo) {
    HeldReplies held;
    auto f = held_file(3 << 20, 1);
    auto description = held.add(std::move(f.body));
    ASSERT_TRUE(description.has_value());
    auto d = nlohmann::json::parse(*description);
    EXPECT_EQ(d["type"], "image/png");
    EXPECT_EQ(d["size"], f.bytes.size());
    const std::string url = d["url"];
    const std::string prefix = "tolvia://localhost" + std::string(HELD_PATH);
    ASSERT_EQ(url.substr(0, prefix.size()), prefix);
    EXPECT_EQ(url.size(), prefix.size() + 32) << "128 random bits";
    for (int i = 0; i < 2; ++i) {
        auto part = held.read(name_in(*description));
        ASSERT_TRUE(part.has_value());
        EXPECT_EQ(part->type, "image/png");
        EXPECT_EQ(part_bytes(*part), f.bytes);
    }
    EXPECT_FALSE(held.read(std::string(32, '0')).has_value()) << "a made-up name finds nothing";
    EXPECT_EQ(held.bytes(), f.bytes.size());

    // A read under way keeps the bytes after they are let go, and only it.
    auto reading = held.read(name_in(*description));
    held.release(url);
    held.release(url);
    EXPECT_FALSE(held.read(name_in(*description)).has_value());
    EXPECT_EQ(held.bytes(), 0u);
    EXPECT_FALSE(f.watch.expired());
    reading.reset();
    EXPECT_TRUE(f.watch.expired());

    auto g = held_file(1 << 20, 2);
    auto by_name = name_in(*held.add(std::move(g.body)));
    held.release(by_name);
    EXPECT_EQ(held.held(), 0u);
    auto h = held_file(1 << 20, 3);
    auto cleared = name_in(*held.add(std::move(h.body)));
    held.clear();
    EXPECT_FALSE(held.read(cleared).has_value());
    EXPECT_TRUE(h.watch.expired());
}

TEST(HeldReplies, TheOneUsedLongestAgoMakesRoom) {
    HeldReplies held(10 << 20);
    auto a = held_file(4 << 20, 1), b = held_file(4 << 20, 2), c = held_file(4 << 20, 3);
    auto na = name_in(*held.add(std::move(a.body)));
    auto nb = name_in(*held.add(std::move(b.body)));
    ASSERT_TRUE(held.read(na).has_value());  // a is newer in use than b now
    auto nc = name_in(*held.add(std::move(c.body)));
    EXPECT_TRUE(b.watch.expired()) << "b went to make room";
    EXPECT_FALSE(held.read(nb).has_value());
    EXPECT_EQ(part_bytes(*held.read(na)), a.bytes);
    EXPECT_EQ(part_bytes(*held.read(nc)), c.bytes);
    EXPECT_EQ(held.bytes(), 8u << 20);
    // One larger than the whole room is still held, alone.
    auto big = held_file(11 << 20, 4);
    auto nbig = name_in(*held.add(std::move(big.body)));
    EXPECT_EQ(held.held(), 1u);
    EXPECT_EQ(part_bytes(*held.read(nbig)), big.bytes);
}
