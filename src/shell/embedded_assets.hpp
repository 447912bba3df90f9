#pragma once
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace tolvia {

// One file of the page's build, stored brotli-compressed in the program.
struct EmbeddedAsset {
    std::string_view key;  // "/index.html", "/assets/index-xxxx.js"...
    std::span<const unsigned char> packed;
    std::size_t unpacked_size;
};

// Every file of the page's build output, sorted by key.
extern const std::span<const EmbeddedAsset> EMBEDDED_ASSETS;

// The asset's original bytes.
std::expected<std::string, std::string> unpack_asset(const EmbeddedAsset& asset);

}  // namespace tolvia
