#pragma once
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/app_handle.hpp"

namespace tolvia {

inline constexpr std::string_view FFMPEG_NOT_FOUND = "未找到 FFmpeg，无法播放该视频格式。请重新安装Tolvia。";

// Where the FFmpeg executable is: beside the program, in `binaries` folders at
// and above it, in the shell's resource directory, then on PATH. Searched anew
// on every call.
std::expected<std::string, std::string> find_ffmpeg(const AppHandle& app);

// The same search with the executable's path given (none: unknown).
std::expected<std::string, std::string> find_ffmpeg_from(const std::optional<std::string>& exe_path,
                                                         const AppHandle& app);

// The first PATH directory joined with name that names an existing file.
std::optional<std::string> find_in_path(std::string_view name);

}  // namespace tolvia
