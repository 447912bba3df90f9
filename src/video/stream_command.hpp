#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "video/playback_source.hpp"

namespace tolvia {

inline constexpr double STREAM_SEEK_MIN = 0.05;

inline constexpr std::array<std::string_view, 9> STREAM_INPUT_ARGS = {
    "-hide_banner", "-loglevel", "error", "-hwaccel", "auto", "-probesize", "10M", "-analyzeduration", "10M"};
inline constexpr std::array<std::string_view, 5> STREAM_MAP_ARGS = {"-map", "0:v:0", "-map", "0:a:0?", "-sn"};
inline constexpr std::array<std::string_view, 8> REMUX_CODEC_ARGS = {"-c:v", "copy", "-c:a", "aac",
                                                                     "-ac",  "2",    "-b:a", "160k"};
// A key frame at least every 2 s: each fragment starts at one, and x264's own
// interval (250 frames) made fragments of 10 s whose audio came only after all
// their video, megabytes of it at 1080p, which the webview never got past.
inline constexpr std::array<std::string_view, 16> TRANSCODE_CODEC_ARGS = {
    "-c:v", "libx264", "-preset", "ultrafast", "-tune", "zerolatency", "-force_key_frames", "expr:gte(t,n_forced*2)",
    "-pix_fmt", "yuv420p", "-c:a", "aac", "-ac", "2", "-b:a", "160k"};
inline constexpr std::array<std::string_view, 7> FRAGMENTED_MP4_OUTPUT_ARGS = {
    "-avoid_negative_ts",
    "make_zero",
    "-f",
    "mp4",
    "-movflags",
    "frag_keyframe+empty_moov+default_base_moof",
    "pipe:1"};

// FFmpeg's arguments (without the program) for a live stream of path in a
// streaming mode, seeking in the input when start_offset is above
// STREAM_SEEK_MIN.
std::vector<std::string> stream_ffmpeg_args(PlaybackMode mode, const std::string& path, double start_offset);

}  // namespace tolvia
