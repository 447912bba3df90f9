// The whole caution scan of a 1080p 30 s video beside what it must do at
// least: two bare frame grabs and the recognition of each grabbed frame (the
// same reading the scan does, on engines already loaded), measured in the same
// run. Run it on two cores (taskset -c 6,7) to see the scan where cores are few.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_stats.hpp"
#include "caution/caution_scan.hpp"
#include "platform/file_read.hpp"
#include "platform/ocr.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Wall-clock seconds from t to now on the steady clock, so a clock adjustment during a round
// cannot skew it.
static double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// True only when the shell command exits with status 0; std::system runs it through the shell, so
// the single quotes inside the command string are what protect paths and filters.
static bool run(const std::string& command) {
    return std::system(command.c_str()) == 0;
}

int main() {
    // The process id in the folder name keeps two runs at once from sharing one scratch folder.
    fs::path dir = fs::temp_directory_path() / ("tolvia-bench-scan-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string video = (dir / "clip.mp4").string();
    // Failing to encode the 30-second, 25 fps test clip ends the program with status 1 before
    // anything is timed.
    if (!run("ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:d=30:r=25 -vf \"drawtext=fontfile="
             "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf:text='www.kanpian88.com':fontsize=64:"
             "fontcolor=white:box=1:boxcolor=black@0.8:boxborderw=16:x=80:y=80\" -c:v libx264 -preset "
             "veryfast "
             "-pix_fmt yuv420p '" +
             video + "'"))
        return 1;

    // Two grab filters: the second mirrors the frame first, so the reference reads both the
    // straight and the mirrored picture, each scaled to 960 wide, contrast-raised and grey.
    const char* filters[] = {"scale=960:-1,eq=contrast=1.6:brightness=0.08,format=gray",
                             "hflip,scale=960:-1,eq=contrast=1.6:brightness=0.08,format=gray"};
    // For each filter, one frame grab at 1.00 s into a PNG and one recognition of it, with the
    // result discarded; a grab that left no readable file is not recognised.
    auto reference = [&] {
        for (int v = 0; v < 2; ++v) {
            std::string frame = (dir / ("ref-" + std::to_string(v) + ".png")).string();
            run("ffmpeg -hide_banner -loglevel error -an -ss 1.00 -i '" + video + "' -frames:v 1 -vf '" +
                filters[v] + "' -y '" + frame + "' < /dev/null");
            if (auto bytes = tolvia::read_whole_file(frame)) tolvia::recognise_image_text(*bytes);
        }
    };

    // A scan counts as right only when its urls are exactly one entry, the expected host; an extra
    // host or none makes it wrong.
    const auto found = [](const tolvia::CautionScanResult& r) {
        return r.urls == std::vector<std::string>{"kanpian88.com"};
    };
    const std::string load = bench::load_average();
    auto t = Clock::now();
    // The first scan is timed on its own as "cold" and kept out of the spread of the later ones.
    auto first = tolvia::scan_video_caution({}, video);
    double cold = seconds_since(t);
    int right = found(first) ? 1 : 0;
    std::vector<double> scans, refs;
    constexpr int ROUNDS = 5;
    // Each round times a scan and then the reference, so both sides meet similar machine state;
    // ROUNDS + 1 = 6 scans are checked in all.
    for (int round = 0; round < ROUNDS; ++round) {
        t = Clock::now();
        auto again = tolvia::scan_video_caution({}, video);
        scans.push_back(seconds_since(t));
        right += found(again) ? 1 : 0;
        t = Clock::now();
        reference();
        refs.push_back(seconds_since(t));
    }
    const auto sc = bench::spread(scans), rf = bench::spread(refs);
    std::printf("%s; first scan: %s\n", load.c_str(), tolvia::serialize_caution_result(first).c_str());
    std::printf("scans that found the address: %d of %d%s\n", right, ROUNDS + 1, right == ROUNDS + 1 ? "" : " (FAILED)");
    std::printf("first scan (engines loaded): %.3f s; later scans, medians (min … max) of %d: %s s\n", cold, ROUNDS,
                bench::show(sc).c_str());
    std::printf("2 ffmpeg grabs + 2 tesseract runs, alternating: %s s\n", bench::show(rf).c_str());
    // Both ratios divide by the reference median; a ratio near 1 means the scan costs little
    // beyond its grabs and recognitions.
    std::printf("ratio (first scan / reference): %.2f; (later scans / reference), medians: %.2f (goal <= 1.1)\n",
                cold / rf.median, sc.median / rf.median);
    // Exit 1 when any of the six scans missed the host, after removing the folder.
    if (right != ROUNDS + 1) {
        fs::remove_all(dir);
        return 1;
    }
    fs::remove_all(dir);
    return 0;
}
