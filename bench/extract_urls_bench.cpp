// extract_urls over 2 MiB of random bytes and over 2 MiB of text dense with
// addresses (decoded as the caution scan decodes a file head), beside one
// `grep -c` pass for the same prefixes and endings over the same bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <unistd.h>

#include "caution/url_extract.hpp"
#include "lib/lossy_utf8.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

static std::string random_bytes(size_t n) {
    std::mt19937_64 rng(7);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

static std::string dense_text(size_t n) {
    const char* words[] = {"visit", "https://www.", "http://", "www.", "download", "免费", "\u3000",
                           " ",     "/path?q=1",    "site",    "-",    "88",       ".com", ".cn",
                           ".net",  ".xyz",         ".tv",     "(",    ")",        "\n",   "看片"};
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::string s;
    while (s.size() < n) s += words[pick(rng)];
    s.resize(n);
    return s;
}

static void measure(const char* name, const std::string& bytes, const fs::path& dir) {
    fs::path file = dir / "head.bin";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string grep =
        "grep -a -c -i -E 'https?://|www\\.|\\.(com|net|cn|cc|xyz|top|vip|tv|org|info|app|live|me|club|icu)' "
        "'" +
        file.string() + "' > /dev/null";
    double ours = 1e9, decode_and_ours = 1e9, ref = 1e9;
    size_t hosts = 0;
    for (int round = 0; round < 7; ++round) {
        auto t = Clock::now();
        std::string text = tolvia::lossy_utf8(bytes);
        auto mid = Clock::now();
        hosts = tolvia::extract_urls(text).size();
        ours = std::min(ours, seconds_since(mid));
        decode_and_ours = std::min(decode_and_ours, seconds_since(t));
        t = Clock::now();
        if (std::system(grep.c_str()) < 0) return;
        ref = std::min(ref, seconds_since(t));
    }
    std::printf("%s: extract_urls %.1f ms (with the decode %.1f ms, %zu hosts), grep -c %.1f ms\n", name,
                ours * 1e3, decode_and_ours * 1e3, hosts, ref * 1e3);
    std::printf("%s: ratio (decode + extract_urls / grep -c): %.2f (goal <= 5)\n", name,
                decode_and_ours / ref);
}

int main() {
    fs::path dir = fs::temp_directory_path() / ("tolvia-bench-urls-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    measure("random bytes", random_bytes(2u << 20), dir);
    measure("dense addresses", dense_text(2u << 20), dir);
    fs::remove_all(dir);
    return 0;
}
