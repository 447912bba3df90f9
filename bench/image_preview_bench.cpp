// decode_image_preview beside vips (PNG at compression 1 with every filter
// tried) followed by base64 of its file, measured in the same run, on all
// processors and on two. Each of our runs is a fresh child process so that
// its peak resident memory is its own.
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
#include <unistd.h>

#include "lib/image_preview.hpp"
#include "lib/png_encoder.hpp"
#include "platform/processors.hpp"

using namespace tolvia;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RUNS = 3;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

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
    std::vector<T> px(std::size_t{w} * h * 3);
    std::mt19937 rng(42);
    std::normal_distribution<double> noise(0.0, full / 90.0);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (unsigned c = 0; c < 3; ++c) {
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
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, int(sizeof(T) * 8));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 64);
    const std::size_t row = std::size_t{w} * 3;
    bool ok = true;
    for (std::uint32_t y = 0; y < h && ok; y += 64) {
        std::uint32_t rows = std::min(64u, h - y);
        ok = TIFFWriteEncodedStrip(tif, y / 64, const_cast<T*>(px.data() + y * row),
                                   static_cast<tmsize_t>(rows * row * sizeof(T))) >= 0;
    }
    TIFFClose(tif);
    return ok;
}

bool write_png(const std::string& path, std::uint32_t w, std::uint32_t h,
               const std::vector<std::uint8_t>& px) {
    std::shared_ptr<const std::uint8_t> view(std::shared_ptr<void>(), px.data());
    auto png = encode_png(DecodedPicture{w, h, SampleLayout::Rgb, SampleType::U8, view});
    if (!png) return false;
    std::ofstream out(path, std::ios::binary);
    for (auto piece : png->pieces)
        out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
    return bool(out);
}

// Child mode: decode once, print seconds, peak and idle resident kB, text length.
int measure(const std::string& path) {
    long idle = rss_kb("VmRSS:");
    auto t0 = Clock::now();
    auto url = decode_image_preview(path);
    double s = std::chrono::duration<double>(Clock::now() - t0).count();
    if (!url) {
        std::fprintf(stderr, "decode failed: %s\n", url.error().c_str());
        return 1;
    }
    std::printf("%.6f %ld %ld %zu\n", s, rss_kb("VmHWM:"), idle, url->size());
    return 0;
}

struct Ours {
    double seconds = 0;
    long peak_kb = 0, idle_kb = 0;
    std::size_t text = 0;
};

Ours run_ours(const std::string& self, const std::string& path, const std::string& pin) {
    std::vector<double> times;
    Ours o;
    for (int i = 0; i < RUNS; ++i) {
        std::string cmd = fmt::format("{}'{}' --measure '{}'", pin, self, path);
        FILE* p = popen(cmd.c_str(), "r");
        if (!p) break;
        Ours one;
        int got = std::fscanf(p, "%lf %ld %ld %zu", &one.seconds, &one.peak_kb, &one.idle_kb, &one.text);
        if (pclose(p) != 0 || got != 4) return {};
        times.push_back(one.seconds);
        o.peak_kb = std::max(o.peak_kb, one.peak_kb);
        o.idle_kb = one.idle_kb;
        o.text = one.text;
    }
    if (times.empty()) return {};
    o.seconds = median(times);
    return o;
}

double run_vips(const std::string& path, const std::string& out, const std::string& pin) {
    std::vector<double> times;
    for (int i = 0; i < RUNS; ++i) {
        std::string cmd =
            fmt::format("{}vips copy '{}' '{}[compression=1,filter=all]' && {}base64 -w0 '{}' >/dev/null",
                        pin, path, out, pin, out);
        auto t0 = Clock::now();
        if (std::system(cmd.c_str()) != 0) return -1;
        times.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    }
    return median(times);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--measure") return measure(argv[2]);
    const std::string self = fs::canonical("/proc/self/exe").string();

    std::string tmpl = (fs::temp_directory_path() / "tolvia-preview-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const fs::path dir = tmpl;

    struct Subject {
        std::string label, path;
        double pixels_bytes;
        double goal_all, goal_two;
    };
    std::vector<Subject> subjects;
    {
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
        if (write_png(png, 4032, 3024, px) &&
            std::system(fmt::format("heif-enc -q 85 -o '{}' '{}' >/dev/null 2>&1", heic, png).c_str()) == 0)
            subjects.push_back({"4032x3024 HEIC", heic, 4032.0 * 3024 * 4, 0.7, 0.7});
        else
            std::printf("(no HEIC: heif-enc failed)\n");
    }

    const unsigned cpus = usable_processors();
    std::printf("processors: %u; medians of %d runs; vips %s\n", cpus, RUNS,
                "copy ...png[compression=1,filter=all] + base64 -w0");
    for (const auto& s : subjects) {
        for (const std::string& pin : {std::string(), std::string("taskset -c 0,1 ")}) {
            if (!pin.empty() && cpus < 3) continue;
            const unsigned n = pin.empty() ? cpus : 2;
            Ours o = run_ours(self, s.path, pin);
            double v = run_vips(s.path, (dir / "vips.png").string(), pin);
            if (o.seconds <= 0 || v <= 0) {
                std::printf("%s on %u: failed\n", s.label.c_str(), n);
                continue;
            }
            const double text = static_cast<double>(o.text);
            const double png = (text - 22) / 4 * 3;
            const double budget = (s.pixels_bytes + png + text) * 1.10;
            const double used = static_cast<double>(o.peak_kb - o.idle_kb) * 1024.0;
            const double goal = n <= 2 ? s.goal_two : s.goal_all;
            std::printf("%-22s %2u cpus: ours %.3f s, vips %.3f s, ratio %.3f (goal <= %.2f %s)\n",
                        s.label.c_str(), n, o.seconds, v, o.seconds / v, goal,
                        o.seconds / v <= goal ? "met" : "MISSED");
            std::printf(
                "%-22s          peak RSS %.1f MB (%.1f MB above the idle process); pixels+PNG+text+10%% = "
                "%.1f MB (%s)\n",
                "", static_cast<double>(o.peak_kb) / 1024.0, used / 1048576.0, budget / 1048576.0,
                used <= budget ? "met" : "MISSED");
        }
    }
    fs::remove_all(dir);
    return 0;
}
