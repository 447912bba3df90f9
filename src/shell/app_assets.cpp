/*
 * Serves the embedded, Brotli-packed app files. A request path is percent-decoded and matched
 * against asset keys through a fallback chain, names map to content types by their lowercased
 * extension, and an asset is unpacked into a buffer of its recorded size. Lookup is a linear scan
 * of the span, and keys are compared with a leading slash.
 */
#include "shell/app_assets.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <brotli/decode.h>

#include "base/ascii_case.hpp"
#include "base/percent_decode.hpp"

namespace tolvia {
namespace {

std::string lower_extension(std::string_view name) {
    auto slash = name.rfind('/');
    auto dot = name.rfind('.');
    // The dot must come after the last slash, so "v1.2/readme" has no extension and "pic.PNG"
    // gives "png".
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
    return ascii_lowered(name.substr(dot + 1));
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> CONTENT_TYPES = {{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"json", "application/json"},
    {"svg", "image/svg+xml"},
    {"png", "image/png"},
    {"jpg", "image/jpeg"},
    {"jpeg", "image/jpeg"},
    {"gif", "image/gif"},
    {"webp", "image/webp"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
}};

}  // namespace

const EmbeddedAsset* resolve_app_asset(std::string_view request_path, std::span<const EmbeddedAsset> assets) {
    auto find = [&](const std::string& name) -> const EmbeddedAsset* {
        std::string key = "/" + name;
        auto it = std::ranges::find_if(assets, [&](const EmbeddedAsset& a) { return a.key == key; });
        return it == assets.end() ? nullptr : &*it;
    };
    // Decoded first, so "/a%20b.css" looks up the key "/a b.css".
    std::string path = percent_decode(request_path);
    if (path.empty() || path == "/") return find("index.html");
    std::string name = path.front() == '/' ? path.substr(1) : path;
    // Order matters: "docs" tries "/docs", "/docs.html", "/docs/index.html", then "/index.html",
    // so any unmatched path gets index.html.
    for (const std::string& candidate :
         {name, name + ".html", name + "/index.html", std::string("index.html")})
        if (auto* asset = find(candidate)) return asset;
    return nullptr;
}

std::string_view content_type_for_name(std::string_view name) {
    std::string ext = lower_extension(name);
    for (auto [e, type] : CONTENT_TYPES)
        if (e == ext) return type;
    // Names with no extension, or one not in the table, get this type.
    return "application/octet-stream";
}

bool is_html_name(std::string_view name) {
    return content_type_for_name(name) == "text/html";
}

std::expected<std::string, std::string> unpack_asset(const EmbeddedAsset& asset) {
    std::string out(asset.unpacked_size, '\0');
    size_t size = out.size();
    auto result = BrotliDecoderDecompress(asset.packed.size(), asset.packed.data(), &size,
                                          reinterpret_cast<uint8_t*>(out.data()));
    // A short output also counts as damage, since the buffer was sized to the recorded unpacked
    // size.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || size != asset.unpacked_size)
        return std::unexpected("the embedded asset " + std::string(asset.key) + " is damaged");
    return out;
}

}  // namespace tolvia
