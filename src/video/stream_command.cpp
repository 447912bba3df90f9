/*
 * Builds FFmpeg's argument list for a live stream in this order: input options, optional seek,
 * input, stream mapping, codec options, then fragmented-MP4 output to standard output.
 */
#include "video/stream_command.hpp"

#include <fmt/format.h>

namespace tolvia {

std::vector<std::string> stream_ffmpeg_args(PlaybackMode mode, const std::string& path, double start_offset) {
    std::vector<std::string> args;
    auto add = [&](const auto& group) { args.insert(args.end(), group.begin(), group.end()); };
    add(STREAM_INPUT_ARGS);
    if (start_offset > STREAM_SEEK_MIN) {
        args.push_back("-ss");
        // Placed before -i, so it seeks in the input; 12.5 is written "12.500".
        args.push_back(fmt::format("{:.3f}", start_offset));
    }
    args.push_back("-i");
    args.push_back(path);
    add(STREAM_MAP_ARGS);
    if (mode == PlaybackMode::Remux)
        add(REMUX_CODEC_ARGS);
    else
        add(TRANSCODE_CODEC_ARGS);
    add(FRAGMENTED_MP4_OUTPUT_ARGS);
    return args;
}

}  // namespace tolvia
