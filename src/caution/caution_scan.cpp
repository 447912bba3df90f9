#include "caution/caution_scan.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <string_view>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/ascii_case.hpp"
#include "base/lossy_utf8.hpp"
#include "caution/frame_text.hpp"
#include "caution/invented_hosts.hpp"
#include "caution/text_channel.hpp"
#include "caution/url_extract.hpp"
#include "platform/detached_thread.hpp"
#include "platform/ffmpeg_locator.hpp"
#include "platform/file_read.hpp"
#include "platform/file_test.hpp"
#include "platform/ocr.hpp"
#include "platform/process.hpp"
#include "platform/scratch_folder.hpp"

namespace tolvia {
namespace {

constexpr size_t CAUTION_HEAD_BYTES = 2 * 1024 * 1024;
constexpr std::array<double, 1> OCR_SEEK_SECONDS = {1.0};
constexpr std::string_view OCR_FRAME_FILTER = "scale=960:-1,eq=contrast=1.6:brightness=0.08,format=gray";
constexpr std::string_view OCR_FRAME_FILTER_MIRRORED =
    "hflip,scale=960:-1,eq=contrast=1.6:brightness=0.08,format=gray";
constexpr auto OCR_WAIT = std::chrono::seconds(2) + std::chrono::nanoseconds(800'000'000);
constexpr std::array<std::string_view, 8> DOWNLOADER_KEYWORDS = {"迅雷",         "网盘",  "xunlei", "thunder",
                                                                 "baidunetdisk", "quark", "alipan", "aliyun"};

struct FrameVariant {
    char letter;
    std::string_view filter;
};
constexpr std::array<FrameVariant, 2> FRAME_VARIANTS = {
    {{'n', OCR_FRAME_FILTER}, {'r', OCR_FRAME_FILTER_MIRRORED}}};

void add_new(std::vector<std::string>& hosts, const std::vector<std::string>& found) {
    for (const auto& h : found)
        if (std::find(hosts.begin(), hosts.end(), h) == hosts.end()) hosts.push_back(h);
}

std::vector<std::string> head_hosts(const std::string& path) {
    auto head = read_file_head(path, CAUTION_HEAD_BYTES);
    if (!head) return {};
    return extract_urls(lossy_utf8(*head));
}

// Grabs one frame as a small grey picture; true when FFmpeg succeeded and the
// picture is there.
bool grab_frame(const std::string& ffmpeg, const std::string& video, double seconds, std::string_view filter,
                const std::string& frame) {
    std::vector<std::string> args = {
        "-hide_banner", "-loglevel", "error",     "-an", "-ss", fmt::format("{:.2f}", seconds),
        "-i",           video,       "-frames:v", "1",   "-vf", std::string(filter),
        "-y",           frame};
    auto run = run_process(ffmpeg, args, ChildStream::Null, ChildStream::Null);
    return run && run->exit_code == 0 && is_existing_file(frame);
}

// The frame's text, or nothing when recognition takes longer than OCR_WAIT;
// a worker that finishes later finds no receiver.
std::string frame_text(const std::string& frame) {
    auto [sender, receiver] = text_channel();
    start_detached_thread(
        [sender = std::move(sender), frame]() mutable { ocr_worker(std::move(sender), frame); },
        "tolvia-ocr");
    return recv_text_timeout(receiver, OCR_WAIT).value_or(std::string());
}

std::vector<std::string> frame_hosts(const std::string& ffmpeg, const std::string& video) {
    std::vector<std::string> hosts;
    // A folder of our own each scan: FFmpeg follows links when it overwrites a
    // frame, so a folder someone else made first must never be written into.
    auto created = create_private_folder("tolvia-ocr-" + process_id_text() + "-");
    if (!created) return hosts;
    const std::string& folder = *created;
    struct Grab {
        std::string frame;
        double seconds;
        std::string_view filter;
        bool done = false;
    };
    std::vector<Grab> grabs;
    for (size_t i = 0; i < OCR_SEEK_SECONDS.size(); ++i)
        for (const auto& variant : FRAME_VARIANTS)
            grabs.push_back({fmt::format("{}/f{}-{}.png", folder, i, variant.letter), OCR_SEEK_SECONDS[i],
                             variant.filter});
    // Every frame is grabbed at once, while the engines load: each FFmpeg
    // spends most of its time seeking and decoding on its own. A grab whose
    // thread cannot start runs here.
    std::vector<std::thread> threads;
    auto run = [&ffmpeg, &video](Grab& g) { g.done = grab_frame(ffmpeg, video, g.seconds, g.filter, g.frame); };
    for (size_t k = 1; k < grabs.size(); ++k) {
        try {
            threads.emplace_back(run, std::ref(grabs[k]));
        } catch (...) { break; }
    }
    for (size_t k = threads.size() + 1; k < grabs.size(); ++k) run(grabs[k]);
    run(grabs[0]);
    for (auto& t : threads) t.join();
    for (const auto& g : grabs) {
        if (!g.done) continue;
        add_new(hosts, frame_text_hosts(frame_text(g.frame)));
        remove_file(g.frame);
    }
    remove_empty_folder(folder);
    return without_partial_reads(std::move(hosts));
}

// The parts of text between separators.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> parts;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t end = std::min(text.find(separator, at), text.size());
        parts.push_back(text.substr(at, end - at));
        at = end + separator.size();
    }
    return parts;
}

bool from_downloader(std::string_view path) {
    std::string low = ascii_lowered(path);
    return std::any_of(DOWNLOADER_KEYWORDS.begin(), DOWNLOADER_KEYWORDS.end(),
                       [&](auto keyword) { return low.find(keyword) != std::string::npos; });
}

}  // namespace

std::vector<std::string> frame_text_hosts(std::string_view text) {
    std::vector<std::string> hosts;
    // How many pictures' whole readings name each host.
    std::vector<std::pair<std::string, int>> unsure;
    for (std::string_view pass : split(text, OCR_PASS_SEPARATOR)) {
        auto parts = split(pass, OCR_WHOLE_READING_SEPARATOR);
        // Each pass read apart: a word one pass glued before an address must
        // not cost the host that another pass read whole.
        add_new(hosts, extract_urls(parts[0]));
        if (parts.size() < 2) continue;
        for (const auto& host : extract_urls(parts[1])) {
            auto it = std::find_if(unsure.begin(), unsure.end(), [&](const auto& u) { return u.first == host; });
            if (it == unsure.end())
                unsure.emplace_back(host, 1);
            else
                ++it->second;
        }
    }
    // A host that the words of little confidence of two pictures name alike
    // was written there: texture and strokes do not read as one address twice.
    for (const auto& [host, pictures] : unsure)
        if (pictures >= 2) add_new(hosts, {host});
    return hosts;
}

CautionScanResult scan_video_caution(const AppHandle& app, const std::string& path) {
    if (!is_existing_file(path)) return {};
    CautionScanResult result;
    auto ffmpeg = find_ffmpeg(app);
    // The engines load while the head is read and the first frame grabbed.
    if (ffmpeg) prepare_text_recognition();
    result.urls = head_hosts(path);
    if (ffmpeg) add_new(result.urls, frame_hosts(*ffmpeg, path));
    result.from_downloader = from_downloader(path);
    return result;
}

std::string serialize_caution_result(const CautionScanResult& result) {
    nlohmann::ordered_json j;
    j["urls"] = result.urls;
    j["fromDownloader"] = result.from_downloader;
    return j.dump();
}

}  // namespace tolvia
