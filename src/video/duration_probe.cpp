/*
 * Reads a media file's length from the text FFmpeg prints when it is given only an input.
 * probe_duration runs FFmpeg and hands its captured standard error to parse_probe_duration, which
 * turns the first "Duration: HH:MM:SS.ss" field into seconds.
 */
#include "video/duration_probe.hpp"

#include "base/ascii_case.hpp"
#include "base/decimal_parse.hpp"
#include "base/lossy_utf8.hpp"
#include "base/white_space.hpp"
#include "platform/process.hpp"

namespace tolvia {

double parse_probe_duration(std::string_view ffmpeg_stderr) {
    std::string text = lossy_utf8(ffmpeg_stderr);
    constexpr std::string_view key = "Duration:";
    std::size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    std::size_t pos = at + key.size();
    while (std::size_t n = white_space_length(text, pos)) pos += n;
    std::string_view rest = std::string_view(text).substr(pos);
    // The field ends at a line break, space or comma, as in "Duration: 00:01:30.50, start: 0.000".
    std::string_view token = rest.substr(0, rest.find_first_of("\n\r ,"));

    if (ascii_iequals(token, "n/a")) return 0;
    double parts[3];
    for (double& part : parts) {
        std::size_t colon = token.find(':');
        // Hours and minutes must each end in a colon, and the seconds take the rest. For example,
        // "00:01:30.50" gives 0*3600 + 1*60 + 30.5 = 90.5.
        if (colon == std::string_view::npos && &part != &parts[2]) return 0;
        auto value = parse_decimal_float(token.substr(0, colon));
        if (!value) return 0;
        part = *value;
        token = colon == std::string_view::npos ? std::string_view{} : token.substr(colon + 1);
    }
    return parts[0] * 3600 + parts[1] * 60 + parts[2];
}

double probe_duration(const std::string& ffmpeg, const std::string& path) {
    auto run = run_process(ffmpeg, {"-hide_banner", "-i", path}, ChildStream::Capture, ChildStream::Capture);
    if (!run) return 0;
    // The exit status is not looked at; only the captured standard error is parsed.
    return parse_probe_duration(run->err);
}

}  // namespace tolvia
