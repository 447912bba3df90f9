// The caution scan on a set of short videos with addresses burned in the way
// site watermarks are (and a few with none), each scanned as the program scans
// it. Prints, per video, the hosts found of those expected and every host
// nobody wrote, then the totals. With --busy a spinning thread runs on every
// core while the scans run; --in DIR makes the videos there once and keeps them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "caution/caution_scan.hpp"
#include "caution/url_extract.hpp"
#include "support/busy_cores.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Font files the texts are drawn with; drawtext loads each by this path when the video is encoded.
constexpr const char* SANS = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* SANS_BOLD = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr const char* SERIF = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
constexpr const char* NIMBUS = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
constexpr const char* NIMBUS_BOLD = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Bold.otf";
constexpr const char* CJK = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
constexpr const char* CJK_BOLD = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";

// One drawtext layer; x and y are drawtext expressions, so they may use w, h, tw, th and t, as in
// "(w-tw)/2" or "w-t*600".
struct Text {
    const char* font;
    const char* text;
    int size;
    const char* look;  // drawtext options: colour, border, box
    const char* x;
    const char* y;
};

// One test video: a lavfi source and frame size, the texts burned in, an optional filter under
// them, and the hosts the scan must report, compared as scan_video_caution lists them.
struct Case {
    const char* name;
    const char* source;  // lavfi source, without its size and length
    const char* size;
    std::vector<Text> texts;
    const char* under;  // filters on the picture before the texts ("" for none), or "hflip" to mirror it all
    // Empty for the negative cases, where every reported host counts against them; when it holds
    // several hosts, as in "two-hosts", each found host is looked up on its own, so their order
    // does not matter.
    std::vector<std::string> expected;
};

// A light, busy picture: soft colour fields under a grid, with grain.
constexpr const char* LIGHT_BUSY =
    "gradients=c0=0xf4e8c8:c1=0xc8e4f4:c2=0xffffff:c3=0xe0d0a0:nb_colors=4:speed=0.02:seed=7";
// lavfi sources with options of their own; make_video joins the size and rate to these with ":",
// while the bare names below get "=".
constexpr const char* SKY = "gradients=c0=0x5a9bd5:c1=0x7fb2e0:speed=0.01:seed=7";
constexpr const char* SCENE = "testsrc2";
constexpr const char* DARK = "mandelbrot";

// Built once on the first call and kept in a function-local static, so main's repeated cases()
// calls see the same vector and videos[i] lines up with cases()[i].
const std::vector<Case>& cases() {
    // The "ticker" text slides left 600 pixels a second: x = w - t*600 puts it at 1920 at t = 0
    // and at 1920 - 1200 = 720 at the end of the 2-second clip.
    static const std::vector<Case> all = {
        {"boxed",
         SCENE,
         "1920x1080",
         {{SANS, "www.kanpian88.com", 56, "fontcolor=white:box=1:boxcolor=black@0.75:boxborderw=14", "80",
           "80"}},
         "",
         {"kanpian88.com"}},
        {"outline-on-light",
         LIGHT_BUSY,
         "1920x1080",
         {{SANS_BOLD, "www.yingshi365.net", 60, "fontcolor=white:borderw=3:bordercolor=black", "(w-tw)/2",
           "h-180"}},
         "drawgrid=w=96:h=96:t=3:c=0x707070@0.5,noise=alls=24:allf=t",
         {"yingshi365.net"}},
        {"small-30px",
         DARK,
         "1920x1080",
         {{SANS, "www.tiny-mark.tv", 30, "fontcolor=white:shadowx=2:shadowy=2", "40", "40"}},
         "",
         {"tiny-mark.tv"}},
        {"mirrored",
         SCENE,
         "1920x1080",
         {{SANS_BOLD, "www.fanxiang.cc", 64, "fontcolor=white:borderw=2:bordercolor=black", "200", "300"}},
         "hflip",
         {"fanxiang.cc"}},
        {"grey-bar",
         SCENE,
         "1920x1080",
         {{SANS, "www.colorbars-ad.net", 44, "fontcolor=white:box=1:boxcolor=0x383838:boxborderw=2", "6",
           "h-70"}},
         "",
         {"colorbars-ad.net"}},
        {"white-on-sky",
         SKY,
         "1920x1080",
         {{SANS_BOLD, "www.skyblue-tv.com", 64, "fontcolor=white", "(w-tw)/2", "160"}},
         "",
         {"skyblue-tv.com"}},
        {"phone-corner-faint",
         SCENE,
         "1280x720",
         {{SANS_BOLD, "www.phonevid.cn", 34, "fontcolor=white@0.55", "w-tw-24", "h-th-24"}},
         "",
         {"phonevid.cn"}},
        {"vertical",
         SCENE,
         "1080x1920",
         {{SANS_BOLD, "www.shupin.top", 60, "fontcolor=white:borderw=2:bordercolor=black", "(w-tw)/2",
           "h*0.62"}},
         "",
         {"shupin.top"}},
        {"chinese-around",
         DARK,
         "1920x1080",
         {{CJK, "永久免费 www.dianying8.com 最新电影", 52, "fontcolor=white", "120", "h-160"}},
         "",
         {"dianying8.com"}},
        {"chinese-glued",
         SCENE,
         "1920x1080",
         {{CJK_BOLD, "高清影院www.gaoqing5.org", 50, "fontcolor=yellow:borderw=2:bordercolor=black", "60",
           "60"}},
         "",
         {"gaoqing5.org"}},
        {"two-hosts",
         SCENE,
         "1920x1080",
         {{SANS, "www.first-site.com", 44, "fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=8", "60",
           "60"},
          {SANS, "m.second-site.net", 44, "fontcolor=white:box=1:boxcolor=black@0.6:boxborderw=8", "w-tw-60",
           "h-th-60"}},
         "",
         {"first-site.com", "m.second-site.net"}},
        {"yellow-outline",
         SCENE,
         "1920x1080",
         {{NIMBUS_BOLD, "www.huangse.xyz", 58, "fontcolor=yellow:borderw=3:bordercolor=black", "w-tw-80",
           "90"}},
         "",
         {"huangse.xyz"}},
        {"scheme-path",
         DARK,
         "1920x1080",
         {{NIMBUS, "https://kan.jiayuan-tv.com/v/8861", 46, "fontcolor=white", "100", "h/2"}},
         "",
         {"kan.jiayuan-tv.com"}},
        {"serif",
         LIGHT_BUSY,
         "1920x1080",
         {{SERIF, "www.serifmark.info", 54, "fontcolor=0x202020", "120", "200"}},
         "",
         {"serifmark.info"}},
        {"big-faint-centre",
         SCENE,
         "1920x1080",
         {{SANS_BOLD, "www.datu.cc", 110, "fontcolor=white@0.45", "(w-tw)/2", "(h-th)/2"}},
         "",
         {"datu.cc"}},
        {"ticker",
         DARK,
         "1920x1080",
         {{SANS, "最新地址 www.gundong.vip 收藏不迷路", 40,
           "fontcolor=white:box=1:boxcolor=0x202020:boxborderw=10", "w-t*600", "h-90"}},
         "",
         {"gundong.vip"}},
        {"red-on-white",
         "color=c=white",
         "1920x1080",
         {{SANS_BOLD, "www.hongzi.net", 64, "fontcolor=red", "(w-tw)/2", "(h-th)/2"}},
         "",
         {"hongzi.net"}},
        {"negative-local",
         SCENE,
         "1920x1080",
         {{SANS, "localhost 127.0.0.1 www.w3.org", 52,
           "fontcolor=white:box=1:boxcolor=black@0.7:boxborderw=10", "100", "120"}},
         "",
         {}},
        {"negative-words",
         DARK,
         "1920x1080",
         {{SERIF, "Chapter One: The Beginning", 64, "fontcolor=white", "(w-tw)/2", "200"},
          {SANS, "It was a quiet morning in the old city.", 40, "fontcolor=white", "(w-tw)/2", "h-140"}},
         "",
         {}},
        {"negative-chinese",
         SCENE,
         "1920x1080",
         {{CJK, "我们明天再见吧", 56, "fontcolor=white:borderw=2:bordercolor=black", "(w-tw)/2", "h-200"},
          {SANS, "See you tomorrow.", 44, "fontcolor=white:borderw=2:bordercolor=black", "(w-tw)/2",
           "h-120"}},
         "",
         {}},
        {"negative-busy",
         LIGHT_BUSY,
         "1920x1080",
         {},
         "drawgrid=w=64:h=64:t=2:c=0x505050@0.6,noise=alls=30:allf=t",
         {}},
    };
    return all;
}

// True only when the shell command exits with status 0.
bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

// Writes the video of c into dir; false when FFmpeg failed.
bool make_video(const fs::path& dir, const Case& c, const std::string& video) {
    std::string chain;
    for (size_t i = 0; i < c.texts.size(); ++i) {
        const Text& t = c.texts[i];
        fs::path text_file = dir / (std::string(c.name) + "-" + std::to_string(i) + ".txt");
        std::ofstream(text_file) << t.text;
        // Layers are joined with commas into one chain and drawn in order, so a later text lies
        // over an earlier one.
        if (!chain.empty()) chain += ",";
        chain += "drawtext=fontfile=" + std::string(t.font) + ":textfile=" + text_file.string() +
                 ":fontsize=" + std::to_string(t.size) + ":" + t.look + ":x=" + t.x + ":y=" + t.y;
    }
    // "hflip" goes after the texts, mirroring picture and writing together; any other under filter
    // goes in front, so grid and noise lie beneath the text, as in
    // "drawgrid=...,noise=...,drawtext=...".
    if (std::string_view(c.under) == "hflip")
        chain += ",hflip";  // mirror writing: the text drawn, then the picture turned over
    else if (*c.under)
        chain = chain.empty() ? c.under : std::string(c.under) + "," + chain;
    // The chain is passed through -filter_script:v from a file, so its parentheses, commas and CJK
    // text need no shell quoting; an empty chain becomes the pass-through filter "null" so the
    // script always names a filter.
    fs::path script = dir / (std::string(c.name) + ".filter");
    std::ofstream(script) << (chain.empty() ? "null" : chain);
    // For example "gradients=c0=...:seed=7" gets ":" and then "s=1920x1080:r=10", "color=c=white"
    // gets ":", and "testsrc2" gets "=".
    std::string source = std::string(c.source) + (std::string_view(c.source).contains('=') ? ":" : "=");
    // Each clip lasts 2 seconds at 10 frames a second, so 20 frames; stdin from /dev/null keeps
    // FFmpeg from reading the terminal.
    return run("ffmpeg -v error -y -f lavfi -i '" + source + "s=" + c.size +
               ":r=10' -t 2 -filter_script:v '" + script.string() +
               "' -c:v libx264 -preset veryfast -pix_fmt yuv420p '" + video + "' < /dev/null");
}

// A host nobody wrote that ends in a written or an ignored host: letters the
// reading ran into the real address.
bool glued(const std::string& host, const std::vector<std::string>& expected) {
    // Strictly longer than a real host and ending in it, with no dot needed at the seam: for
    // "datu.cc" both "xdatu.cc" and "a.datu.cc" count, while "datu.cc" itself is counted as found
    // before this is asked.
    auto ends_in = [&](std::string_view real) { return host.size() > real.size() && host.ends_with(real); };
    return std::any_of(expected.begin(), expected.end(), ends_in) ||
           std::any_of(tolvia::URL_IGNORED_HOSTS.begin(), tolvia::URL_IGNORED_HOSTS.end(), ends_in);
}

// Hosts separated by single spaces with none trailing; an empty vector gives "".
std::string joined(const std::vector<std::string>& hosts) {
    std::string s;
    for (const auto& h : hosts) s += (s.empty() ? "" : " ") + h;
    return s;
}

}  // namespace

// Flags may come in any order; a final "--in" with no folder after it is ignored, so the videos go
// to a temporary folder.
int main(int argc, char** argv) {
    bool busy = false;
    fs::path dir, kept;
    for (int i = 1; i < argc; ++i) {
        busy |= std::string_view(argv[i]) == "--busy";
        if (std::string_view(argv[i]) == "--in" && i + 1 < argc) kept = argv[++i];
    }
    // With --in the given folder is used and kept; without it, a per-process temporary folder is
    // removed at the end.
    dir = kept.empty() ? fs::temp_directory_path() / ("tolvia-bench-cases-" + std::to_string(::getpid()))
                       : kept;
    fs::create_directories(dir);
    std::vector<std::string> videos;
    for (const auto& c : cases()) {
        std::string video = (dir / (std::string(c.name) + ".mp4")).string();
        // A video is remade unless it already exists and --in was given; any encoding failure ends
        // the run with 1 before a single scan.
        if (!(fs::exists(video) && !kept.empty()) && !make_video(dir, c, video)) {
            std::fprintf(stderr, "could not make %s\n", c.name);
            return 1;
        }
        videos.push_back(video);
    }

    int right = 0, right_but_glued = 0, found_total = 0, expected_total = 0, false_on_negatives = 0;
    double slowest = 0;
    {
        // The optional BusyCores lives only inside this block, so it covers every scan and ends
        // its life before the totals are printed.
        std::optional<tolvia::test::BusyCores> spin;
        if (busy) spin.emplace(std::chrono::minutes(10));
        for (size_t i = 0; i < cases().size(); ++i) {
            const Case& c = cases()[i];
            auto t = Clock::now();
            // Each video is scanned with default options ({}), as the program scans it, and only
            // the scan is timed; slowest keeps the largest time.
            auto result = tolvia::scan_video_caution({}, videos[i]);
            double seconds = std::chrono::duration<double>(Clock::now() - t).count();
            slowest = std::max(slowest, seconds);
            std::vector<std::string> wrong, glued_hosts;
            int found = 0;
            // Each reported host is either expected and counted in found, or sorted into
            // glued_hosts or wrong.
            for (const auto& h : result.urls) {
                if (std::find(c.expected.begin(), c.expected.end(), h) != c.expected.end())
                    ++found;
                else
                    (glued(h, c.expected) ? glued_hosts : wrong).push_back(h);
            }
            // A video is exactly right when all expected hosts are found and nothing else is; with
            // no false but some glued hosts it counts in right_but_glued instead. For a negative,
            // expected is empty, so all_found holds and only an empty result is right.
            bool all_found = found == static_cast<int>(c.expected.size());
            right += all_found && wrong.empty() && glued_hosts.empty();
            right_but_glued += all_found && wrong.empty() && !glued_hosts.empty();
            found_total += found;
            expected_total += static_cast<int>(c.expected.size());
            // Only negatives add to false_on_negatives, glued hosts included; on the other videos
            // extra hosts show only in their own line.
            if (c.expected.empty()) false_on_negatives += static_cast<int>(wrong.size() + glued_hosts.size());
            std::printf("%-20s %d/%zu  %5.2f s  false: [%s]  glued: [%s]\n", c.name, found, c.expected.size(),
                        seconds, joined(wrong).c_str(), joined(glued_hosts).c_str());
        }
    }
    // The exit status is 0 whatever these counts are; only a failed encoding gives 1.
    std::printf(
        "%s: %d/%zu videos exactly right (%d more right but for glued hosts); hosts found %d/%d; "
        "false hosts on negatives %d; slowest scan %.2f s\n",
        busy ? "busy" : "quiet", right, cases().size(), right_but_glued, found_total, expected_total,
        false_on_negatives, slowest);
    // A folder given with --in stays, with its videos, for the next run.
    if (kept.empty()) fs::remove_all(dir);
    return 0;
}
