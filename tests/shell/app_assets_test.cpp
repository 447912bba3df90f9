/*
 * Tests how embedded app files are looked up by request path, how a content type follows a name's
 * extension, and how an entry of the store built into the program is unpacked. The lookup cases
 * use a small table that carries only keys, and the unpacking test uses the real EMBEDDED_ASSETS.
 */
#include <gtest/gtest.h>

#include <array>

#include "shell/app_assets.hpp"

using namespace tolvia;

namespace {

// The packed bytes are empty and the sizes zero, since the lookup tests read only the keys.
constexpr std::array<EmbeddedAsset, 5> ASSETS = {{
    {"/about.html", {}, 0},
    {"/assets/app.js", {}, 0},
    {"/docs/index.html", {}, 0},
    {"/index.html", {}, 0},
    {"/a b.svg", {}, 0},
}};

std::string_view served(std::string_view path) {
    const EmbeddedAsset* a = resolve_app_asset(path, ASSETS);
    return a ? a->key : "(none)";
}

}  // namespace

TEST(AppAssets, RequestPathsResolveInTheFixedOrder) {
    struct Case {
        std::string_view path, key;
    };
    // Going by these cases, a path finds its exact key, the key with .html added, or its
    // /index.html, and a missing leading slash is allowed. %20 decodes to a space. Anything else
    // falls back to /index.html, including a case difference or a broken escape.
    for (auto [path, key] : std::array<Case, 10>{{
             {"", "/index.html"},
             {"/", "/index.html"},
             {"/assets/app.js", "/assets/app.js"},
             {"/about", "/about.html"},
             {"/docs", "/docs/index.html"},
             {"/a%20b.svg", "/a b.svg"},
             {"/no/such/name", "/index.html"},
             {"/assets/APP.js", "/index.html"},  // names match exactly
             {"/%2", "/index.html"},             // a broken escape is just text
             {"assets/app.js", "/assets/app.js"},
         }})
        EXPECT_EQ(served(path), key) << path;
    // With no /index.html to fall back on, an unmatched path gives nullptr.
    std::array<EmbeddedAsset, 1> without_index = {{{"/other.js", {}, 0}}};
    EXPECT_EQ(resolve_app_asset("/missing", without_index), nullptr);
}

TEST(AppAssets, ContentTypesFollowTheExtension) {
    EXPECT_EQ(content_type_for_name("/index.html"), "text/html");
    EXPECT_EQ(content_type_for_name("/assets/index-D7RKfXXq.js"), "text/javascript");
    EXPECT_EQ(content_type_for_name("/assets/index-CAkOOuRq.CSS"), "text/css");
    EXPECT_EQ(content_type_for_name("/tolvia.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for_name("/v1.0/README"), "application/octet-stream");
}

TEST(AppAssets, TheEmbeddedPageUnpacks) {
    const EmbeddedAsset* index = resolve_app_asset("/", EMBEDDED_ASSETS);
    ASSERT_NE(index, nullptr);
    auto text = unpack_asset(*index);
    ASSERT_TRUE(text.has_value()) << text.error();
    EXPECT_NE(text->find("<div id=\"root\"></div>"), std::string::npos);
    EXPECT_LT(index->packed.size(), index->unpacked_size);
    // A damaged store is reported, not served.
    std::array<unsigned char, 4> junk = {1, 2, 3, 4};
    // Four bytes that cannot unpack to the claimed 10 give an error instead of a value.
    EXPECT_FALSE(unpack_asset({"/x.html", junk, 10}).has_value());
}
