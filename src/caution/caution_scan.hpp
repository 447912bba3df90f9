#pragma once
#include <string>
#include <vector>

#include "base/app_handle.hpp"

namespace tolvia {

struct CautionScanResult {
    std::vector<std::string> urls;  // lower-case host names, in order of discovery
    bool from_downloader = false;
};

// Never fails: anything that cannot be read gives the empty result.
CautionScanResult scan_video_caution(const AppHandle& app, const std::string& path);

// Compact JSON: {"urls":[...],"fromDownloader":bool}.
std::string serialize_caution_result(const CautionScanResult& result);

}  // namespace tolvia
