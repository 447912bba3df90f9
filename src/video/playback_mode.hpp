#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "video/playback_source.hpp"

namespace tolvia {

// Video sample-entry codes of MP4 files and codec identifiers of Matroska
// files, matched as raw bytes anywhere in the searched windows.
inline constexpr std::array<std::string_view, 5> HEVC_TAGS = {"hvc1", "hev1", "dvh1", "dvhe",
                                                              "V_MPEGH/ISO/HEVC"};
inline constexpr std::array<std::string_view, 9> PLAYABLE_TAGS = {
    "avc1", "avc3", "av01", "vp09", "vp08", "V_MPEG4/ISO/AVC", "V_AV1", "V_VP9", "V_VP8"};

inline constexpr std::array<std::string_view, 6> NATIVE_CONTAINER_EXTENSIONS = {"mp4",  "m4v", "mov",
                                                                                "webm", "ogv", "ogg"};
inline constexpr std::array<std::string_view, 9> REMUX_CONTAINER_EXTENSIONS = {
    "ts", "m2ts", "mkv", "avi", "flv", "f4v", "mts", "3gp", "3g2"};

inline constexpr std::uint64_t TAG_HEAD_WINDOW = 2 * 1024 * 1024;
inline constexpr std::uint64_t TAG_TAIL_WINDOW = 512 * 1024;
// The tail is searched only when the file is this much longer than the head.
inline constexpr std::uint64_t TAG_TAIL_MARGIN = 64 * 1024;

bool contains_any(std::span<const std::string_view> tags, std::string_view bytes);

// True when a tag occurs in the file's first 2 MiB or, for a file more than
// 64 KiB longer than that, in its last 512 KiB. A file that cannot be read
// holds no tag.
bool file_contains_any(const std::string& path, std::span<const std::string_view> tags);

// How the server should deliver the file, by its extension and the tags it
// holds.
PlaybackMode choose_playback_mode(const std::string& path, bool force_transcode);

}  // namespace tolvia
