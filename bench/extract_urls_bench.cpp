// extract_urls over 2 MiB heads, decoded as the caution scan decodes a file
// head: random bytes and text dense with addresses beside one `grep -c` pass
// for the same prefixes and endings over the same bytes; then heads made to
// cost the most (many short runs, few gaps, many distinct hosts), each of
// which must come back within 0.3 s. Medians of 7 rounds, with the load.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "base/lossy_utf8.hpp"
#include "caution/url_extract.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t HEAD = 2u << 20;
constexpr int ROUNDS = 7;

static double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

static double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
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

// A head of unit repeated, ending in tail.
static std::string repeated(std::string_view unit, std::string_view tail) {
    std::string s;
    while (s.size() + unit.size() + tail.size() <= HEAD) s += unit;
    return s += tail;
}

// A head of format filled in with 0, 1, 2... (up to six times each), as
// long as it stays within 2 MiB.
static std::string numbered(const char* format) {
    std::string s;
    char word[128];
    for (int i = 0;; ++i) {
        int n = std::snprintf(word, sizeof word, format, i, i + 1, i + 2, i + 3, i + 4, i + 5);
        if (s.size() + static_cast<size_t>(n) > HEAD) return s;
        s += word;
    }
}

static double load() {
    double l[1] = {0};
    return getloadavg(l, 1) == 1 ? l[0] : -1;
}

// Median seconds of decoding and extracting the head; hosts: how many it gave.
static double extract_time(const std::string& bytes, size_t& hosts) {
    std::vector<double> times;
    for (int round = 0; round < ROUNDS; ++round) {
        auto t = Clock::now();
        hosts = tolvia::extract_urls(tolvia::lossy_utf8(bytes)).size();
        times.push_back(seconds_since(t));
    }
    return median(times);
}

static void against_grep(const char* name, const std::string& bytes, const fs::path& dir) {
    fs::path file = dir / "head.bin";
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    std::string grep =
        "grep -a -c -i -E 'https?://|www\\.|\\.(com|net|cn|cc|xyz|top|vip|tv|org|info|app|live|me|club|icu)' "
        "'" +
        file.string() + "' > /dev/null";
    size_t hosts = 0;
    double ours = extract_time(bytes, hosts);
    std::vector<double> times;
    for (int round = 0; round < ROUNDS; ++round) {
        auto t = Clock::now();
        if (std::system(grep.c_str()) < 0) return;
        times.push_back(seconds_since(t));
    }
    double ref = median(times);
    std::printf(
        "%-28s decode + extract_urls %7.1f ms (%zu hosts), grep -c %6.1f ms, ratio %.2f (goal <= 5), load "
        "%.1f\n",
        name, ours * 1e3, hosts, ref * 1e3, ours / ref, load());
}

static void bounded(const char* name, const std::string& bytes) {
    size_t hosts = 0;
    double t = extract_time(bytes, hosts);
    std::printf("%-28s decode + extract_urls %7.1f ms (%zu hosts), goal <= 300 ms, load %.1f\n", name,
                t * 1e3, hosts, load());
}

int main() {
    fs::path dir = fs::temp_directory_path() / ("tolvia-bench-urls-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    against_grep("random bytes", random_bytes(HEAD), dir);
    against_grep("dense addresses", dense_text(HEAD), dir);
    fs::remove_all(dir);
    bounded("short runs, one host", repeated("#.cn", "#abcdefgh.com#"));
    bounded("mirrored short runs", repeated("nc.#", "#moc.hgfedcba#"));
    std::string dotted = "#";
    for (int i = 0; i < 31; ++i) dotted += "a.";
    bounded("dotted stretches", repeated(dotted, "#abcdefgh.com#"));
    bounded("short runs and spaces", repeated("#.cn ", "#abcdefgh.com#"));
    bounded("glued endings", repeated("a.comb", "#abcdefgh.com#"));
    bounded("distinct hosts", numbered("h%07d.com/ "));
    bounded("hosts glued to hosts", numbered("x%d.comwww.y%d.com/ "));
    bounded("chains of www", numbered("www.%d.www.%d.www.%d.www.%d.www.%d.www.%d.com# "));
    return 0;
}
