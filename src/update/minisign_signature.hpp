#pragma once
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

namespace tolvia {

// A minisign public key (Ed25519) with the id its signatures name.
struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key{};
};

// A minisign signature. Minisign signs either the file itself (the legacy
// "Ed") or its BLAKE2b-512 hash ("ED", its default); the global signature
// covers the file's signature and the trusted comment.
struct MinisignSignature {
    bool prehashed = false;
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, crypto_sign_BYTES> global_signature{};
};

// Both take the base64 text of the whole file minisign writes (its comment
// line, then the key or signature lines).
std::expected<MinisignKey, std::string> parse_minisign_key(std::string_view base64_file);
std::expected<MinisignSignature, std::string> parse_minisign_signature(std::string_view base64_file);

// The checks that need no byte of the signed file: the key id and the
// trusted comment's global signature.
std::expected<void, std::string> check_signature_envelope(const MinisignSignature& sig, const MinisignKey& key);

// The signature over what it signs: the file's bytes, or for a prehashed
// signature the file's BLAKE2b-512 hash.
std::expected<void, std::string> check_signed_content(const MinisignSignature& sig, const MinisignKey& key,
                                                      std::span<const std::uint8_t> signed_content);

// BLAKE2b-512, fed piece by piece while the file arrives.
class FileHash {
public:
    FileHash();
    void add(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> finish();

private:
    crypto_generichash_state state_;
};

}  // namespace tolvia
