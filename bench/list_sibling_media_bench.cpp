// Lists a folder of 100,000 files with list_sibling_media beside
// `find DIR -maxdepth 1 -type f | sort -f`, measured in the same run.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "lib/media_catalogue.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

int main(int argc, char** argv) {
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

    double ours = 1e9, find = 1e9;
    size_t listed = 0;
    for (int round = 0; round < 5; ++round) {
        auto t = Clock::now();
        auto list = tolvia::list_sibling_media(first);
        ours = std::min(ours, seconds_since(t));
        listed = list ? list->size() : 0;

        t = Clock::now();
        std::string cmd = "find '" + dir.string() + "' -maxdepth 1 -type f | sort -f > /dev/null";
        if (std::system(cmd.c_str()) != 0) return 1;
        find = std::min(find, seconds_since(t));
    }
    std::printf("list_sibling_media: %d files, %zu listed, best of 5: %.3f s\n", count, listed, ours);
    std::printf("find | sort -f:     best of 5: %.3f s\n", find);
    std::printf("ratio (ours / find|sort): %.2f (goal <= 1.0)\n", ours / find);
    fs::remove_all(dir);
    return 0;
}
