/*
 * Turns the update server's release manifest into an offer when it names a newer version.
 * check_for_release fetches the manifest into a string capped at MANIFEST_LIMIT, treats 204 as no
 * update and hands the text to read_release_manifest. That function parses the JSON and validates
 * both versions. It then picks the first platform entry in UPDATE_PLATFORMS order and requires an
 * https URL and a signature. Only after that does it compare the versions with version_precedence.
 */
#include "update/release_check.hpp"

#include <fmt/format.h>

#include "update/semantic_version.hpp"

namespace tolvia {
namespace {

std::optional<std::string> optional_text(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    // A missing key and a value of another type both count as absent.
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

std::expected<std::optional<ReleaseOffer>, std::string> read_release_manifest(std::string_view text,
                                                                              std::string_view current_version) {
    // Exceptions are turned off, so bad JSON yields a discarded value instead of throwing.
    auto manifest = nlohmann::json::parse(text, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return std::unexpected("the update server's reply is not a release manifest");
    auto version_text = optional_text(manifest, "version");
    if (!version_text) return std::unexpected("the release manifest names no version");
    auto version = parse_semantic_version(*version_text);
    if (!version) return std::unexpected("the release manifest's version " + version.error());
    auto current = parse_semantic_version(current_version);
    if (!current) return std::unexpected("this program's version " + current.error());

    auto platforms = manifest.find("platforms");
    if (platforms == manifest.end() || !platforms->is_object())
        return std::unexpected("the release manifest lists no platforms");
    const nlohmann::json* entry = nullptr;
    // The first name present wins: a manifest listing both takes "linux-x86_64-deb".
    for (auto name : UPDATE_PLATFORMS)
        if (auto it = platforms->find(std::string(name)); it != platforms->end()) {
            entry = &*it;
            break;
        }
    if (!entry)
        return std::unexpected(
            fmt::format("the release has no package for {} or {}", UPDATE_PLATFORMS[0], UPDATE_PLATFORMS[1]));
    auto url = entry->is_object() ? optional_text(*entry, "url") : std::nullopt;
    auto signature = entry->is_object() ? optional_text(*entry, "signature") : std::nullopt;
    if (!url || !signature) return std::unexpected("the release's package entry lacks its url or signature");
    if (!is_https_url(*url)) return std::unexpected("the release's package is not offered over https: " + *url);

    // The checks above come before this comparison, so a malformed manifest is reported even when
    // its release is not newer. An equal version gives no offer, and neither does a pre-release of
    // the running version, e.g. "1.4.0-rc.1" against "1.4.0".
    if (version_precedence(*version, *current) != std::strong_ordering::greater) return std::nullopt;
    // Designated initialisers run in order, so notes and date are read from manifest before it is
    // moved into the last field.
    return ReleaseOffer{
        .version = *version_text,
        .notes = optional_text(manifest, "notes"),
        .date = optional_text(manifest, "pub_date"),
        .package_url = *url,
        .signature = *signature,
        .manifest = std::move(manifest),
    };
}

std::expected<std::optional<ReleaseOffer>, std::string> check_for_release(const std::string& endpoint,
                                                                          const TlsTrust& trust,
                                                                          std::string_view current_version) {
    std::string body;
    BodySink sink{
        .start = [](std::optional<std::uint64_t> length) -> std::expected<void, std::string> {
            // A declared length over 1,048,576 bytes stops the transfer before any chunk arrives.
            // The chunk check still caps a body sent without a length.
            if (length && *length > MANIFEST_LIMIT) return std::unexpected("the release manifest is too large");
            return {};
        },
        .chunk = [&body](std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
            if (body.size() + bytes.size() > MANIFEST_LIMIT)
                return std::unexpected("the release manifest is too large");
            body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            return {};
        },
    };
    auto status = https_get(endpoint, trust, sink);
    if (!status) return std::unexpected(status.error());
    // A 204 means no update and its body is not parsed; any other success status must carry a
    // manifest.
    if (*status == 204) return std::nullopt;
    return read_release_manifest(body, current_version);
}

}  // namespace tolvia
