/*
 * Decides how the video server delivers a file, by its extension and by codec tags found as raw
 * bytes near the start and end of the file. choose_playback_mode asks file_contains_any, which
 * reads a head window and sometimes a tail window through ReadOnlyFile and searches them with
 * contains_any.
 */
#include "video/playback_mode.hpp"

#include <algorithm>
#include <optional>

#include "base/file_name.hpp"
#include "platform/read_only_file.hpp"

namespace tolvia {
namespace {

// Reads len bytes at offset completely; none on a read error or an early end.
std::optional<std::string> read_exactly(const ReadOnlyFile& file, std::uint64_t offset, std::size_t len) {
    std::string buf(len, '\0');
    std::size_t done = 0;
    while (done < len) {
        auto got = file.read_at(offset + done, buf.data() + done, len - done);
        // A zero-byte read before len bytes have arrived means the file ended early.
        if (!got || *got == 0) return std::nullopt;
        done += *got;
    }
    return buf;
}

// Reads from offset to the end of the file.
std::optional<std::string> read_to_end(const ReadOnlyFile& file, std::uint64_t offset) {
    std::string buf;
    char chunk[65536];
    for (;;) {
        auto got = file.read_at(offset + buf.size(), chunk, sizeof chunk);
        if (!got) return std::nullopt;
        if (*got == 0) return buf;
        buf.append(chunk, *got);
    }
}

template <std::size_t N>
bool is_one_of(const std::string& ext, const std::array<std::string_view, N>& table) {
    return std::find(table.begin(), table.end(), ext) != table.end();
}

}  // namespace

bool contains_any(std::span<const std::string_view> tags, std::string_view bytes) {
    return std::any_of(tags.begin(), tags.end(),
                       [&](std::string_view tag) { return bytes.find(tag) != std::string_view::npos; });
}

bool file_contains_any(const std::string& path, std::span<const std::string_view> tags) {
    auto file = ReadOnlyFile::open(path);
    if (!file) return false;
    auto size = file->size();
    if (!size) return false;
    // Example: a 3 MiB file reads 2 MiB of head. Its 1 MiB remainder exceeds the margin, so the
    // last 512 KiB, from 2.5 MiB on, are read too. A file of 2 MiB plus 32 KiB gets no tail
    // search.
    std::uint64_t head_len = std::min(*size, TAG_HEAD_WINDOW);
    auto head = read_exactly(*file, 0, static_cast<std::size_t>(head_len));
    if (!head) return false;
    if (contains_any(tags, *head)) return true;
    if (*size - head_len <= TAG_TAIL_MARGIN) return false;
    // For a file shorter than 2.5 MiB, the tail window overlaps the head.
    std::uint64_t tail_start = *size > TAG_TAIL_WINDOW ? *size - TAG_TAIL_WINDOW : 0;
    auto tail = read_to_end(*file, tail_start);
    return tail && contains_any(tags, *tail);
}

PlaybackMode choose_playback_mode(const std::string& path, bool force_transcode) {
    if (force_transcode) return PlaybackMode::Transcode;
    auto ext = file_extension_lower(path);
    // A file without an extension is transcoded.
    if (!ext) return PlaybackMode::Transcode;
    if (is_one_of(*ext, NATIVE_CONTAINER_EXTENSIONS)) {
        // A native container without HEVC tags plays as is. One with HEVC still plays directly
        // when a playable tag is also present; otherwise it is transcoded.
        if (!file_contains_any(path, HEVC_TAGS)) return PlaybackMode::Direct;
        return file_contains_any(path, PLAYABLE_TAGS) ? PlaybackMode::Direct : PlaybackMode::Transcode;
    }
    if (is_one_of(*ext, REMUX_CONTAINER_EXTENSIONS))
        return file_contains_any(path, PLAYABLE_TAGS) ? PlaybackMode::Remux : PlaybackMode::Transcode;
    return PlaybackMode::Transcode;
}

}  // namespace tolvia
