/*
 * Turns a file the page chose into what the player needs. It checks the file, makes sure the
 * server runs, picks a delivery mode, finds FFmpeg and probes the length, then stores the source
 * with the server and returns a URL on its port. serialize_playback_info writes that result as
 * JSON.
 */
#include "video/playback.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.hpp"
#include "platform/ffmpeg_locator.hpp"
#include "platform/file_test.hpp"
#include "video/duration_probe.hpp"
#include "video/playback_mode.hpp"
#include "video/video_server.hpp"

namespace tolvia {

std::expected<PlaybackInfo, std::string> prepare_video_playback(const AppHandle& app, const std::string& path,
                                                                std::optional<bool> force_transcode) {
    if (!is_existing_file(path)) return std::unexpected(std::string("文件不存在"));
    if (auto started = ensure_video_server(); !started) return std::unexpected(started.error());

    PlaybackMode mode = choose_playback_mode(path, force_transcode.value_or(false));
    std::optional<std::string> ffmpeg;
    double duration = 0;
    // FFmpeg is needed only to stream: a Direct file plays without it, and its duration then stays
    // 0.
    if (auto found = find_ffmpeg(app)) {
        ffmpeg = *found;
        duration = probe_duration(*ffmpeg, path);
    } else if (mode != PlaybackMode::Direct) {
        return std::unexpected(found.error());
    }

    auto stored = set_playback_source({path, ffmpeg, mode});
    if (!stored) return std::unexpected(stored.error());
    // v is the generation that set_playback_source just made, so each stored source gets a URL
    // different from the one before.
    return PlaybackInfo{fmt::format("http://127.0.0.1:{}/stream?v={}", stored->port, stored->generation),
                        mode != PlaybackMode::Direct, duration};
}

std::string serialize_playback_info(const PlaybackInfo& info) {
    // nlohmann::json quotes and escapes the URL; json_number_text writes a non-finite duration as
    // null.
    return fmt::format(R"({{"url":{},"transcode":{},"duration":{}}})", nlohmann::json(info.url).dump(),
                       info.transcode ? "true" : "false", json_number_text(info.duration));
}

}  // namespace tolvia
