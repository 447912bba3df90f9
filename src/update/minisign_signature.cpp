/*
 * Parses the base64-wrapped minisign key and signature files and verifies releases with libsodium
 * in two stages. A parse decodes the outer base64 to text, splits it into lines, checks the
 * comment prefixes and decodes the inner base64 lines into fixed-size arrays.
 * check_signature_envelope needs only the parsed pieces. check_signed_content needs the file's
 * bytes or, for a prehashed signature, the digest FileHash builds while they arrive.
 */
#include "update/minisign_signature.hpp"

#include <cstring>
#include <optional>
#include <vector>

namespace tolvia {
namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

bool sodium_ready() {
    // The static is set on the first call only. sodium_init returns 0, or 1 when already
    // initialised, and -1 on failure, so the result of that first call is kept for every later
    // call.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<std::vector<std::uint8_t>> from_base64(std::string_view text) {
    // Four base64 characters give at most three bytes, and the extra three cover a final group
    // without padding. The vector is cut to the decoded length afterwards.
    std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    // Decoding must consume the whole text: characters left unparsed, with end short of the text's
    // end, make it fail instead of being ignored.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    out.resize(length);
    return out;
}

// The lines of a file's text, without their line ends.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        // Strips a carriage return so CRLF files parse as well. A trailing newline adds no empty
        // last line: "a\nb\n" gives "a" and "b".
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

std::optional<std::string> decoded_text(std::string_view base64_file) {
    auto bytes = from_base64(base64_file);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace

std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view base64_file) {
    const std::string bad = "the update key is not a minisign public key";
    auto text = decoded_text(base64_file);
    if (!text) return std::unexpected(bad);
    auto lines = lines_of(*text);
    if (lines.size() < 2 || !lines[0].starts_with(UNTRUSTED_PREFIX)) return std::unexpected(bad);
    auto raw = from_base64(lines[1]);
    MinisignKey key;
    // The key line decodes to 42 bytes: the tag "Ed", the 8-byte key id and the 32-byte Ed25519
    // key, hence the copies from offsets 2 and 10.
    if (!raw || raw->size() != 2 + key.key_id.size() + key.public_key.size() || (*raw)[0] != 'E' ||
        (*raw)[1] != 'd')
        return std::unexpected(bad);
    std::memcpy(key.key_id.data(), raw->data() + 2, key.key_id.size());
    std::memcpy(key.public_key.data(), raw->data() + 10, key.public_key.size());
    return key;
}

std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64_file) {
    const std::string bad = "the release signature is not a minisign signature";
    auto text = decoded_text(base64_file);
    if (!text) return std::unexpected(bad);
    auto lines = lines_of(*text);
    // The expected lines are the untrusted comment, the signature, the trusted comment and the
    // global signature; any further lines are ignored.
    if (lines.size() < 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX))
        return std::unexpected(bad);
    MinisignSignature sig;
    auto raw = from_base64(lines[1]);
    // The signature line decodes to 74 bytes: a two-byte tag ("Ed" or "ED"), the 8-byte key id and
    // the 64-byte signature.
    if (!raw || raw->size() != 2 + sig.key_id.size() + sig.signature.size() || (*raw)[0] != 'E' ||
        ((*raw)[1] != 'd' && (*raw)[1] != 'D'))
        return std::unexpected(bad);
    sig.prehashed = (*raw)[1] == 'D';
    std::memcpy(sig.key_id.data(), raw->data() + 2, sig.key_id.size());
    std::memcpy(sig.signature.data(), raw->data() + 10, sig.signature.size());
    // The prefix is dropped because the global signature covers only the comment's text after it.
    sig.trusted_comment = lines[2].substr(TRUSTED_PREFIX.size());
    auto global = from_base64(lines[3]);
    if (!global || global->size() != sig.global_signature.size()) return std::unexpected(bad);
    std::memcpy(sig.global_signature.data(), global->data(), global->size());
    return sig;
}

std::expected<void, std::string> check_signature_envelope(const MinisignSignature& sig, const MinisignKey& key) {
    if (!sodium_ready()) return std::unexpected("the signature check is not available");
    if (sig.key_id != key.key_id) return std::unexpected("the release is signed by another key");
    // The global signature is checked over the 64 signature bytes followed directly by the trusted
    // comment, so a changed comment or a swapped signature both fail here.
    std::vector<std::uint8_t> covered(sig.signature.begin(), sig.signature.end());
    covered.insert(covered.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), covered.data(), covered.size(),
                                    key.public_key.data()) != 0)
        return std::unexpected("the release signature's trusted comment does not match it");
    return {};
}

std::expected<void, std::string> check_signed_content(const MinisignSignature& sig, const MinisignKey& key,
                                                      std::span<const std::uint8_t> signed_content) {
    if (!sodium_ready()) return std::unexpected("the signature check is not available");
    if (crypto_sign_verify_detached(sig.signature.data(), signed_content.data(), signed_content.size(),
                                    key.public_key.data()) != 0)
        return std::unexpected("the package does not match its signature");
    return {};
}

FileHash::FileHash() {
    sodium_ready();
    // No key and a 64-byte output make this BLAKE2b-512; the call above sets up libsodium before
    // the state is made.
    crypto_generichash_init(&state_, nullptr, 0, crypto_generichash_BYTES_MAX);
}

void FileHash::add(std::span<const std::uint8_t> bytes) {
    crypto_generichash_update(&state_, bytes.data(), bytes.size());
}

// Every add call must come before this one, which finalises the state.
std::array<std::uint8_t, crypto_generichash_BYTES_MAX> FileHash::finish() {
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash_final(&state_, digest.data(), digest.size());
    return digest;
}

}  // namespace tolvia
