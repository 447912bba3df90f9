#pragma once
#include <expected>
#include <optional>
#include <string>

#include "base/app_handle.hpp"

namespace tolvia {

struct PlaybackInfo {
    std::string url;
    bool transcode = false;  // true when the server streams FFmpeg's output
    double duration = 0.0;   // seconds; 0 when it cannot be read
};

std::expected<PlaybackInfo, std::string> prepare_video_playback(const AppHandle& app, const std::string& path,
                                                                std::optional<bool> force_transcode);

// Compact JSON with the keys url, transcode, duration.
std::string serialize_playback_info(const PlaybackInfo& info);

}  // namespace tolvia
