#pragma once
// What the update tests share: keys and certificates made at test time, the
// real minisign program to sign with, and a real HTTPS server on 127.0.0.1.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "support/fixtures.hpp"

namespace tolvia::test {

// A folder with a certificate authority, server certificates and a minisign
// key pair (see make_release_keys.sh).
struct ReleaseKeys {
    TempDir dir;
    ReleaseKeys();
    std::string at(std::string_view name) const { return dir.at(name); }
    std::string pubkey() const;  // base64 of the public key file, as the program holds it
};

// The base64 text of the minisign signature of a file, made by the minisign
// program with a key folder's secret key.
std::string minisign_signature(const ReleaseKeys& keys, const std::string& file, bool legacy = false,
                               std::string_view trusted_comment = "release");

std::string base64_of(std::string_view bytes);
std::string read_file(const std::string& path);

// tests/update/release_server.py serving the routes file <folder>/routes.json.
class ReleaseServer {
public:
    ReleaseServer(const ReleaseKeys& keys, const std::string& folder, std::string_view cert = "server");
    ~ReleaseServer();
    ReleaseServer(const ReleaseServer&) = delete;
    ReleaseServer& operator=(const ReleaseServer&) = delete;

    void set_routes(const nlohmann::json& routes) const;
    std::string url(std::string_view path) const;

private:
    std::string folder_;
    int pid_ = -1;
    int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on.
int closed_port();

}  // namespace tolvia::test
