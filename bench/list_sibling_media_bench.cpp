// Lists a folder of 100,000 files with list_sibling_media beside
// `find DIR -maxdepth 1 -type f | sort -f`, measured in the same run. Both are
// timed as whole processes: ours is this program started again with --list.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "bench_stats.hpp"
#include "catalogue/media_catalogue.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--list") {
        auto list = tolvia::list_sibling_media(argv[2]);
        std::printf("%zu\n", list ? list->size() : 0);
        return list ? 0 : 1;
    }
    const std::string self = fs::canonical("/proc/self/exe").string();
    int count = argc > 1 ? std::atoi(argv[1]) : 100000;
    fs::path dir = fs::temp_directory_path() / "tolvia-bench-listing";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const char* exts[] = {"jpg", "PNG", "mp4", "txt", "Mkv", "doc", "heic", "JPEG", "log", "tif"};
    const char* stems[] = {"IMG_", "Photo ", "clip-", "Notes_", "vacation", "DSC"};
    for (int i = 0; i < count; ++i) {
        std::string name =
            std::string(stems[i % 6]) + std::to_string((i * 7919) % count) + "." + exts[i % 10];
        int fd = ::open((dir / name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0) ::close(fd);
    }
    std::string first = (dir / "IMG_0.jpg").string();

    // Alternating rounds, so load from elsewhere on the machine hits both alike.
    constexpr int ROUNDS = 7;
    std::vector<double> ours, find;
    size_t listed = 0;
    const std::string load = bench::load_average();
    for (int round = 0; round < ROUNDS; ++round) {
        auto t = Clock::now();
        FILE* child = popen(("'" + self + "' --list '" + first + "'").c_str(), "r");
        if (!child || std::fscanf(child, "%zu", &listed) != 1 || pclose(child) != 0) return 1;
        ours.push_back(seconds_since(t));

        t = Clock::now();
        std::string cmd = "find '" + dir.string() + "' -maxdepth 1 -type f | sort -f > /dev/null";
        if (std::system(cmd.c_str()) != 0) return 1;
        find.push_back(seconds_since(t));
    }
    // Every tenth name is .txt, .doc or .log: seven in ten are media.
    const size_t expected = static_cast<size_t>(count) / 10 * 7;
    const auto o = bench::spread(ours), f = bench::spread(find);
    std::printf("%s; medians (min … max) of %d alternating rounds\n", load.c_str(), ROUNDS);
    std::printf("list_sibling_media: %d files, %zu listed (%s): %s s\n", count, listed,
                listed == expected ? "right" : "WRONG", bench::show(o).c_str());
    std::printf("find | sort -f:     %s s\n", bench::show(f).c_str());
    std::printf("ratio (ours / find|sort), medians: %.2f (goal <= 1.0)\n", o.median / f.median);
    if (listed != expected) return 1;
    fs::remove_all(dir);
    return 0;
}
