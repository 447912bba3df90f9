// The preview's PNG as the command hands it to the page (decode_image_preview_png,
// no text) beside vips (PNG at compression 1 with every filter tried),
// measured in the same run, on all
// processors and on two (the last two, or those named by TOLVIA_BENCH_CPUS,
// e.g. "2,3"). Both sides are timed as whole processes writing their PNG to a
// file: ours is this program started again with --decode, which also reports
// its peak resident memory. Rounds alternate the two sides.
#include <fmt/format.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <tiffio.h>
#include <sched.h>
#include <unistd.h>

#include "base/processors.hpp"
#include "bench_stats.hpp"
#include "preview/image_preview.hpp"
#include "preview/png_encoder.hpp"

using namespace tolvia;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Rounds per row; a failed round ends its row after that round.
constexpr int ROUNDS = 5;

// Reads a kB figure from /proc/self/status by its line prefix, "VmHWM:" for peak resident and
// "VmRSS:" for current; atol skips the spaces after the key and stops at " kB", and a missing key
// gives 0.
long rss_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

// Photo-like content: smooth gradients and waves with sensor-like noise.
template <class T>
std::vector<T> photo(std::uint32_t w, std::uint32_t h, double full) {
    // Interleaved RGB, three samples per pixel, row by row; w is widened to size_t before
    // multiplying.
    std::vector<T> px(std::size_t{w} * h * 3);
    // Fixed seeds give the same picture on every run.
    std::mt19937 rng(42);
    // The noise's standard deviation is a ninetieth of full scale: about 2.8 levels at 8 bits and
    // about 728 at 16 bits.
    std::normal_distribution<double> noise(0.0, full / 90.0);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (unsigned c = 0; c < 3; ++c) {
                // The sine adds up to ±0.25 and the cosine up to ±0.2 scaled by y/h, so base stays
                // between 0 and 0.9 of full scale and only the noise can reach the clamp.
                double base = 0.45 + 0.25 * std::sin(x * 0.0021 * (c + 1) + y * 0.0013) +
                              0.2 * std::cos((x + y) * 0.0007 + c) * (double(y) / h);
                double v = base * full + noise(rng);
                px[(std::size_t{y} * w + x) * 3 + c] = static_cast<T>(std::clamp(v, 0.0, full));
            }
    return px;
}

template <class T>
bool write_tiff(const std::string& path, std::uint32_t w, std::uint32_t h, const std::vector<T>& px) {
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    // 8 or 16 bits per sample, following T, with the three samples stored together per pixel.
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, int(sizeof(T) * 8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    const std::size_t row = std::size_t{w} * 3;
    bool ok = true;
    for (std::uint32_t y = 0; y < h && ok; y += 64) {
        // The last strip may be shorter: 4000 rows make 62 full strips of 64 (3968 rows) and one
        // of 32.
        std::uint32_t rows = std::min(64u, h - y);
        // Strip number y / 64, of rows × row × sizeof(T) bytes; const_cast because libtiff takes a
        // non-const buffer. Writing stops at the first strip that fails.
        ok = TIFFWriteEncodedStrip(tif, y / 64, const_cast<T*>(px.data() + y * row),
                                   static_cast<tmsize_t>(rows * row * sizeof(T))) >= 0;
    }
    // Closed even after a failed strip.
    TIFFClose(tif);
    return ok;
}

bool write_png(const std::string& path, std::uint32_t w, std::uint32_t h,
               const std::vector<std::uint8_t>& px) {
    // A shared_ptr with an empty owner that only points into px, so px must outlive the encode.
    std::shared_ptr<const std::uint8_t> view(std::shared_ptr<void>(), px.data());
    auto png = encode_png(DecodedPicture{w, h, SampleLayout::Rgb, SampleType::U8, view});
    if (!png) return false;
    std::ofstream out(path, std::ios::binary);
    for (auto piece : png->pieces)
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    return bool(out);
}

// Child mode: decode once, write the PNG to a file, print peak and idle
// resident kB.
int decode_to_file(const std::string& path, const std::string& out) {
    // Resident size before decoding, so the parent can subtract what the bare process holds.
    long idle = rss_kb("VmRSS:");
    auto png = decode_image_preview_png(path);
    if (!png) {
        std::fprintf(stderr, "decode failed: %s\n", png.error().c_str());
        return 1;
    }
    std::ofstream file(out, std::ios::binary);
    for (auto piece : png->pieces)
        file.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    // Prints "peak idle" in kB on stdout, which the parent sends to rss.txt.
    std::printf("%ld %ld\n", rss_kb("VmHWM:"), idle);
    return file ? 0 : 1;
}

double seconds_of(const std::string& cmd) {
    auto t0 = Clock::now();
    // -1 on a nonzero exit, so the caller's test t > 0 treats the run as failed.
    if (std::system(cmd.c_str()) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The last two processors this process may run on, unless TOLVIA_BENCH_CPUS
// names others.
std::string two_processors() {
    // A non-empty TOLVIA_BENCH_CPUS is returned exactly as given.
    if (const char* chosen = std::getenv("TOLVIA_BENCH_CPUS"); chosen && *chosen) return chosen;
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return {};
    std::vector<int> ids;
    for (int i = 0; i < CPU_SETSIZE; ++i)
        if (CPU_ISSET(i, &set)) ids.push_back(i);
    // Fewer than three allowed processors gives "", which skips the two-processor rows.
    if (ids.size() < 3) return {};
    // For example, with processors 0 to 7 allowed this gives "6,7".
    return fmt::format("{},{}", ids[ids.size() - 2], ids.back());
}

// peak_kb is the largest peak over the rounds, idle_kb the last round's idle figure, and png the
// size of the last PNG ours wrote.
struct Row {
    std::vector<double> ours, vips;
    long peak_kb = 0, idle_kb = 0;
    std::size_t png = 0;
    bool ok = true;
};

Row run_row(const std::string& self, const std::string& path, const fs::path& dir, const std::string& pin) {
    Row r;
    // Both sides overwrite the same two files each round, so after the row they hold the last
    // round's pictures, which same_pixels compares.
    const std::string our_png = (dir / "ours.png").string(), png = (dir / "vips.png").string();
    for (int i = 0; i < ROUNDS && r.ok; ++i) {
        // pin is "" or "taskset -c a,b ", put in front of both sides so they run on the same
        // processors.
        const std::string ours = fmt::format("{}'{}' --decode '{}' '{}' > '{}'", pin, self, path, our_png,
                                             (dir / "rss.txt").string());
        const double t = seconds_of(ours);
        long peak = 0, idle = 0;
        std::ifstream rss(dir / "rss.txt");
        // A round fails when the child failed or its two figures could not be read; vips still
        // runs once in that round.
        r.ok = t > 0 && bool(rss >> peak >> idle);
        r.ours.push_back(t);
        r.peak_kb = std::max(r.peak_kb, peak);
        r.idle_kb = idle;
        const double v =
            seconds_of(fmt::format("{0}vips copy '{1}' '{2}[compression=1,filter=all]'", pin, path, png));
        r.ok = r.ok && v > 0;
        r.vips.push_back(v);
    }
    std::error_code ec;
    // The error_code form keeps a missing PNG from throwing.
    r.png = fs::file_size(our_png, ec);
    return r;
}

// The timed work was right: our PNG holds the same pixels as
// vips' (ImageMagick counts the differing pixels; the HEIC decoders may round
// differently, so a one-level difference is allowed there).
bool same_pixels(const fs::path& dir, bool lossy) {
    // -metric AE writes the count of differing pixels to stderr, captured in ae.txt; -fuzz 1% lets
    // close colours count as equal for HEIC. compare also exits nonzero when the pictures differ,
    // which gives false here.
    const std::string cmd = fmt::format("compare -metric AE {} '{}' '{}' null: 2>'{}'", lossy ? "-fuzz 1%" : "",
                                        (dir / "ours.png").string(), (dir / "vips.png").string(),
                                        (dir / "ae.txt").string());
    if (std::system(cmd.c_str()) != 0) return false;
    std::ifstream ae(dir / "ae.txt");
    // Starting at -1 makes an unreadable figure count as different.
    double differing = -1;
    ae >> differing;
    return differing == 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Child mode is handled before anything else is set up.
    if (argc == 4 && std::string(argv[1]) == "--decode") return decode_to_file(argv[2], argv[3]);
    const std::string self = fs::canonical("/proc/self/exe").string();

    // mkdtemp replaces the XXXXXX in place, so the template must be a writable string.
    std::string tmpl = (fs::temp_directory_path() / "tolvia-preview-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const fs::path dir = tmpl;

    // pixels_bytes is the decoded picture's size for the memory budget: 6000 × 4000 × 3 =
    // 72,000,000 bytes for RGB8, twice that for RGB16, and 4 bytes a pixel for HEIC; goal_all and
    // goal_two cap the ratio to vips.
    struct Subject {
        std::string label, path;
        double pixels_bytes;
        double goal_all, goal_two;
    };
    std::vector<Subject> subjects;
    {
        // Each source picture lives only in its own block, so it is freed before the next one is
        // made.
        auto px = photo<std::uint8_t>(6000, 4000, 255);
        if (write_tiff((dir / "rgb8.tif").string(), 6000, 4000, px))
            subjects.push_back(
                {"6000x4000 RGB8 TIFF", (dir / "rgb8.tif").string(), 6000.0 * 4000 * 3, 0.25, 0.5});
    }
    {
        auto px = photo<std::uint16_t>(6000, 4000, 65535);
        if (write_tiff((dir / "rgb16.tif").string(), 6000, 4000, px))
            subjects.push_back(
                {"6000x4000 RGB16 TIFF", (dir / "rgb16.tif").string(), 6000.0 * 4000 * 6, 0.25, 0.5});
    }
    {
        auto px = photo<std::uint8_t>(4032, 3024, 255);
        std::string png = (dir / "src.png").string(), heic = (dir / "photo.heic").string();
        // The HEIC is encoded from a PNG written by encode_png; when heif-enc fails, the HEIC
        // subject is left out and counts as no failure.
        if (write_png(png, 4032, 3024, px) &&
            std::system(fmt::format("heif-enc -q 85 -o '{}' '{}' >/dev/null 2>&1", heic, png).c_str()) == 0)
            subjects.push_back({"4032x3024 HEIC", heic, 4032.0 * 3024 * 4, 0.7, 0.7});
        else
            std::printf("(no HEIC: heif-enc failed)\n");
    }

    const unsigned cpus = usable_processors();
    const std::string two = two_processors();
    std::printf("processors: %u (two-processor rows on %s); medians (min … max) of %d alternating rounds,\n"
                "whole processes each; vips copy ...png[compression=1,filter=all]\n",
                cpus, two.empty() ? "none" : two.c_str(), ROUNDS);
    bool all_right = true;
    for (const auto& s : subjects) {
        // Each subject runs twice: unpinned on all processors, then pinned to two; the second pass
        // is skipped when no two were chosen.
        for (const std::string& pin : {std::string(), two.empty() ? std::string() : "taskset -c " + two + " "}) {
            if (!pin.empty() && two.empty()) continue;
            const unsigned n = pin.empty() ? cpus : 2;
            const std::string load = bench::load_average();
            Row r = run_row(self, s.path, dir, pin);
            // Pixels are compared only after a successful row, and a failed row also clears
            // all_right.
            const bool right = r.ok && same_pixels(dir, s.label.find("HEIC") != std::string::npos);
            all_right = all_right && right;
            if (!r.ok) {
                std::printf("%s on %u: failed\n", s.label.c_str(), n);
                continue;
            }
            const auto o = bench::spread(r.ours), v = bench::spread(r.vips);
            // The goal the text road had: pixels, PNG and the data URL's text
            // beside them. The text is no longer made, so the rest is scratch.
            const double png = static_cast<double>(r.png), text = (png + 2) / 3 * 4 + 22;
            const double budget = (s.pixels_bytes + png + text) * 1.10;
            // Bytes the decode added above the idle process.
            const double used = static_cast<double>(r.peak_kb - r.idle_kb) * 1024.0;
            // Pinned rows have n = 2 and use the two-processor goal.
            const double goal = n <= 2 ? s.goal_two : s.goal_all;
            std::printf("%-22s %2u cpus (%s), pixels %s:\n", s.label.c_str(), n, load.c_str(),
                        right ? "same as vips'" : "DIFFERENT from vips'");
            std::printf("%-22s ours %s s, vips %s s, ratio of medians %.3f (goal <= %.2f %s)\n", "",
                        bench::show(o).c_str(), bench::show(v).c_str(), o.median / v.median, goal,
                        o.median / v.median <= goal ? "met" : "MISSED");
            std::printf(
                "%-22s peak RSS %.1f MB (%.1f MB above the idle process, %.1f MB above pixels+PNG); "
                "pixels+PNG+text+10%% = %.1f MB (%s)\n",
                "", static_cast<double>(r.peak_kb) / 1024.0, used / 1048576.0,
                (used - s.pixels_bytes - png) / 1048576.0, budget / 1048576.0, used <= budget ? "met" : "MISSED");
        }
    }
    fs::remove_all(dir);
    return all_right ? 0 : 1;
}
