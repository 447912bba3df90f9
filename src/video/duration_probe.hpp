#pragma once
#include <string>
#include <string_view>

namespace tolvia {

// The duration in seconds that FFmpeg printed on its standard error after the
// first "Duration:"; 0 when there is none or it does not parse.
double parse_probe_duration(std::string_view ffmpeg_stderr);

// Runs `ffmpeg -hide_banner -i path` and reads the duration from what it
// prints; 0 when FFmpeg cannot be started.
double probe_duration(const std::string& ffmpeg, const std::string& path);

}  // namespace tolvia
