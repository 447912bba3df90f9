#pragma once
#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "update/https_get.hpp"

namespace tolvia {

// The manifest's platform entries this build installs, in order of choice:
// operating system, processor and package kind, then the first two alone.
inline constexpr std::array<std::string_view, 2> UPDATE_PLATFORMS = {"linux-x86_64-deb", "linux-x86_64"};

// A manifest is a few lines; anything past this is not one.
inline constexpr std::size_t MANIFEST_LIMIT = 1 << 20;

// A release newer than the running program, as its manifest describes it.
struct ReleaseOffer {
    std::string version;
    std::optional<std::string> notes, date;
    std::string package_url;
    std::string signature;   // base64 of the package's minisign signature file
    nlohmann::json manifest;  // as received
};

// The offer in a manifest's text, or none when its release is not newer
// than current_version.
std::expected<std::optional<ReleaseOffer>, std::string> read_release_manifest(std::string_view text,
                                                                              std::string_view current_version);

// Fetches the manifest from the endpoint: 204 means no update, any other
// status than a success is an error.
std::expected<std::optional<ReleaseOffer>, std::string> check_for_release(const std::string& endpoint,
                                                                          const TlsTrust& trust,
                                                                          std::string_view current_version);

}  // namespace tolvia
