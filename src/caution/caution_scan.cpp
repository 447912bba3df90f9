#include "caution/caution_scan.hpp"

#include <nlohmann/json.hpp>

namespace tolvia {

CautionScanResult scan_video_caution(const AppHandle&, const std::string&) { return {}; }

std::string serialize_caution_result(const CautionScanResult& result) {
    nlohmann::ordered_json j;
    j["urls"] = result.urls;
    j["fromDownloader"] = result.from_downloader;
    return j.dump();
}

} // namespace tolvia
