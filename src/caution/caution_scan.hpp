#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "base/app_handle.hpp"

namespace tolvia {

struct CautionScanResult {
    std::vector<std::string> urls;  // lower-case host names, in order of discovery
    bool from_downloader = false;
};

// Never fails: anything that cannot be read gives the empty result.
CautionScanResult scan_video_caution(const AppHandle& app, const std::string& path);

// The hosts that the text of one frame names (its OCR passes and whole
// readings, as recognise_image_text gives them), in order of discovery: those
// in the words of each pass, read apart, then those that the whole readings of
// two pictures of the frame both name.
std::vector<std::string> frame_text_hosts(std::string_view text);

// Compact JSON: {"urls":[...],"fromDownloader":bool}.
std::string serialize_caution_result(const CautionScanResult& result);

}  // namespace tolvia
