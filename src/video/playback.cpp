#include "video/playback.hpp"

#include <nlohmann/json.hpp>

namespace tolvia {

std::expected<PlaybackInfo, std::string> prepare_video_playback(const AppHandle&, const std::string&,
                                                                std::optional<bool>) {
    return std::unexpected("此版本不支持视频播放");
}

std::string serialize_playback_info(const PlaybackInfo& info) {
    nlohmann::ordered_json j;
    j["url"] = info.url;
    j["transcode"] = info.transcode;
    j["duration"] = info.duration;
    return j.dump();
}

} // namespace tolvia
