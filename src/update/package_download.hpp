#pragma once
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "update/https_get.hpp"

namespace tolvia {

// The download's progress, reported in this order.
struct DownloadProgress {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::size_t chunk_length)> progress;  // one per received chunk
    std::function<void()> finished;
};

// A downloaded package whose signature held, in a private folder of its own.
struct VerifiedPackage {
    std::string folder;
    std::string path;
};

// The file name a package is saved under: the last segment of the URL's path,
// percent-decoded and reduced to letters, digits and "._-+" (anything else
// becomes "_"), with no leading dot; "package" when nothing is left.
std::string package_file_name(std::string_view url);

// Downloads the package into a new private folder (mode 0700) under the
// system's temporary folder, checks its minisign signature against the key
// (both are base64 texts of minisign files) and returns where it lies. Any
// failure removes what was written.
std::expected<VerifiedPackage, std::string> download_verified_package(const std::string& url,
                                                                      std::string_view signature,
                                                                      std::string_view pubkey,
                                                                      const TlsTrust& trust,
                                                                      const DownloadProgress& events);

// Removes the package and its folder.
void discard_package(const VerifiedPackage& package);

}  // namespace tolvia
