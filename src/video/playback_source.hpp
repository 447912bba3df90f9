#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace tolvia {

// How the video server delivers the current video.
enum class PlaybackMode : std::uint8_t {
    Direct = 0,     // the file's own bytes, with byte ranges
    Remux = 1,      // FFmpeg's fragmented MP4, video copied, audio converted
    Transcode = 2,  // FFmpeg's fragmented MP4, video and audio converted
};

// The one video the server delivers.
struct PlaybackSource {
    std::string path;                   // exactly as the page sent it
    std::optional<std::string> ffmpeg;  // none only for a Direct source
    PlaybackMode mode = PlaybackMode::Direct;
};

}  // namespace tolvia
