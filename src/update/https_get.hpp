#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace tolvia {

// How a request's server is trusted. The shipped program always uses the
// system's certificate store; a test build names its own authority.
struct TlsTrust {
    std::string ca_file;  // empty: the system's certificate store
};

// What a GET hands on while the body arrives.
struct BodySink {
    // Once, before the first chunk (also for an empty body): the announced
    // length, when there is one. An error stops the transfer with it.
    std::function<std::expected<void, std::string>(std::optional<std::uint64_t>)> start;
    // Each received chunk, in order. An error stops the transfer with it.
    std::function<std::expected<void, std::string>(std::span<const std::uint8_t>)> chunk;
};

// A GET over HTTPS only (a redirect is followed only to https), with the
// server's certificate and name verified. The body reaches the sink only
// when the final status is a success (2xx); the result is that status, and
// any other status is an error. A transfer that stalls ends with an error.
std::expected<long, std::string> https_get(const std::string& url, const TlsTrust& trust, BodySink& sink);

// Whether a URL names the https scheme (compared without regard to case).
bool is_https_url(std::string_view url);

}  // namespace tolvia
