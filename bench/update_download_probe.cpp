// One download and verification of a release package as the update service
// does it, for bench/update_download.sh:
//   update_download_probe URL SIGNATURE_FILE PUBKEY_FILE CA_FILE
// The package goes to a private folder under TMPDIR and is removed afterwards.
#include <cstdio>
#include <fstream>
#include <sstream>

#include <sodium.h>

#include "update/package_download.hpp"

namespace {

std::string base64_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string bytes = s.str();
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s URL SIGNATURE_FILE PUBKEY_FILE CA_FILE\n", argv[0]);
        return 2;
    }
    std::size_t chunks = 0;
    tolvia::DownloadProgress events{
        .started = [](std::optional<std::uint64_t>) {},
        .progress = [&chunks](std::size_t) { ++chunks; },
        .finished = [] {},
    };
    auto package = tolvia::download_verified_package(argv[1], base64_file(argv[2]), base64_file(argv[3]),
                                                     {argv[4]}, events);
    if (!package) {
        std::fprintf(stderr, "%s\n", package.error().c_str());
        return 1;
    }
    tolvia::discard_package(*package);
    return 0;
}
