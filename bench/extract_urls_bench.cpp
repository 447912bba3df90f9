// extract_urls over 2 MiB file heads, decoded as the caution scan decodes a
// head: random bytes, text dense with addresses, plain text without hosts and
// the head of a real video, each beside one `grep -c` pass for the same
// prefixes and endings over the same file; then heads made to cost the most
// (many short runs, few gaps, many distinct hosts). Both sides are timed the
// same way, as whole processes started through popen: this program run again
// on the file (read, decode, extract, print the hosts) and grep. Rounds
// alternate between the two; each row gives medians (min … max) of 7 rounds,
// the load when it started, and whether every timed run found the hosts it
// must (a count fixed by construction or measured once and kept here). Beside
// them, where the time goes, measured in this process: decoding alone, and
// extract_urls alone.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench_stats.hpp"
#include "caution/url_extract.hpp"
#include "base/lossy_utf8.hpp"
#include "platform/file_read.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t HEAD = 2u << 20;
constexpr int ROUNDS = 7;
constexpr double GOAL_SECONDS = 0.3, GOAL_RANDOM_RATIO = 2.0;

static std::string random_bytes() {
    std::mt19937_64 rng(7);
    std::string s(HEAD, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

static std::string dense_text() {
    const char* words[] = {"visit", "https://www.", "http://", "www.", "download", "免费", "\u3000",
                           " ",     "/path?q=1",    "site",    "-",    "88",       ".com", ".cn",
                           ".net",  ".xyz",         ".tv",     "(",    ")",        "\n",   "看片"};
    std::mt19937 rng(11);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::string s;
    while (s.size() < HEAD) s += words[pick(rng)];
    s.resize(HEAD);
    return s;
}

// Sentences of Latin filler with commas and full stops; no word begins with
// an ending's name nor ends with one reversed, so no view holds a host.
static std::string plain_text() {
    const char* words[] = {"ipsum",  "dolor",      "sit",      "amet",   "adipiscing", "elit",
                           "sed",     "do",     "eiusmod",    "tempor",   "ut",     "labore",     "et",
                           "dolore",  "magna",  "aliqua",     "enim",     "ad",     "minim",      "veniam",
                           "quis",    "nostrud", "exercitation", "ullamco", "laboris", "nisi",     "aliquip",
                           "ex",      "ea",     "duis",       "aute",     "irure",  "in",         "voluptate",
                           "velit",   "esse",   "fugiat",     "nulla",    "pariatur", "excepteur", "sint"};
    std::mt19937 rng(13);
    std::uniform_int_distribution<size_t> pick(0, std::size(words) - 1);
    std::uniform_int_distribution<int> mark(0, 11);
    std::string s;
    bool capital = true;
    while (s.size() < HEAD) {
        std::string w = words[pick(rng)];
        if (capital) w[0] = static_cast<char>(w[0] - 'a' + 'A');
        s += w;
        int m = mark(rng);
        s += m == 0 ? ". " : m == 1 ? ", " : m == 2 ? ".\n" : " ";
        capital = m == 0 || m == 2;
    }
    s.resize(HEAD);
    return s;
}

// The first 2 MiB of a video that FFmpeg encodes with x264, whose head then
// holds the encoder's signature and, in its metadata, one address.
static std::string video_head(const fs::path& dir) {
    fs::path video = dir / "clip.mp4";
    std::string command =
        "ffmpeg -v error -y -f lavfi -i testsrc2=s=1280x720:d=20:r=25 -c:v libx264 -preset veryfast "
        "-pix_fmt yuv420p -movflags +faststart -metadata comment='more at www.kanpian88.com' '" +
        video.string() + "'";
    if (std::system(command.c_str()) != 0) return {};
    auto head = tolvia::read_file_head(video.string(), HEAD);
    return head ? *head : std::string();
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

// Runs command and returns its seconds; output: what it printed.
static double timed(const std::string& command, std::string& output) {
    output.clear();
    auto t = Clock::now();
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) output.append(buf, n);
    if (pclose(p) == -1) return -1;
    return std::chrono::duration<double>(Clock::now() - t).count();
}

struct Row {
    const char* name;
    std::string bytes;
    size_t hosts;          // how many hosts the head must give
    bool against_grep;     // whether grep is timed beside it
    std::string must_hold; // a host that must be among them, if any
};

static std::string self;  // this program's path

// The slowest row's median, and the random bytes' ratio to grep.
static double slowest = 0, random_ratio = 0;
static const char* slowest_row = "";

// Times one row; false when a timed run gave other hosts than the row's.
static bool run_row(const Row& row, const fs::path& dir) {
    fs::path file = dir / "head.bin";
    std::ofstream(file, std::ios::binary).write(row.bytes.data(), static_cast<std::streamsize>(row.bytes.size()));
    const std::string ours = "'" + self + "' --extract '" + file.string() + "'";
    const std::string grep =
        "grep -a -c -i -E 'https?://|www\\.|\\.(com|net|cn|cc|xyz|top|vip|tv|org|info|app|live|me|club|icu)' '" +
        file.string() + "'";
    const std::string load = bench::load_average();
    std::vector<double> our_times, grep_times, decode_times, extract_times;
    bool right = true;
    size_t got = 0;
    std::string out;
    for (int round = 0; round < ROUNDS; ++round) {
        our_times.push_back(timed(ours, out));
        // The child prints the count, then one host a line.
        got = std::strtoull(out.c_str(), nullptr, 10);
        right = right && got == row.hosts &&
                (row.must_hold.empty() || out.find("\n" + row.must_hold + "\n") != std::string::npos);
        if (row.against_grep) grep_times.push_back(timed(grep, out));
        auto t = Clock::now();
        std::string text = tolvia::lossy_utf8(row.bytes);
        decode_times.push_back(std::chrono::duration<double>(Clock::now() - t).count());
        t = Clock::now();
        right = right && tolvia::extract_urls(text).size() == row.hosts;
        extract_times.push_back(std::chrono::duration<double>(Clock::now() - t).count());
    }
    const auto t = bench::spread(our_times);
    if (t.median > slowest) {
        slowest = t.median;
        slowest_row = row.name;
    }
    std::printf("%-22s ours %s ms (%zu hosts%s, goal <= %.0f ms)", row.name,
                bench::show({t.median * 1e3, t.min * 1e3, t.max * 1e3}, 1).c_str(), got,
                right ? "" : ", NOT AS EXPECTED", GOAL_SECONDS * 1e3);
    if (row.against_grep) {
        const auto g = bench::spread(grep_times);
        std::printf(", grep -c %s ms, ratio %.2f", bench::show({g.median * 1e3, g.min * 1e3, g.max * 1e3}, 1).c_str(),
                    t.median / g.median);
        if (std::string_view(row.name) == "random bytes") {
            random_ratio = t.median / g.median;
            std::printf(" (goal <= %.1f)", GOAL_RANDOM_RATIO);
        }
    }
    std::printf("; in-process decode %.1f ms, extract_urls %.1f ms; %s\n", bench::spread(decode_times).median * 1e3,
                bench::spread(extract_times).median * 1e3, load.c_str());
    return right;
}

int main(int argc, char** argv) {
    self = fs::canonical("/proc/self/exe").string();
    if (argc == 3 && std::string_view(argv[1]) == "--extract") {
        // The timed side: read, decode and extract as the caution scan does.
        auto head = tolvia::read_file_head(argv[2], HEAD);
        if (!head) return 1;
        auto hosts = tolvia::extract_urls(tolvia::lossy_utf8(*head));
        std::string out = std::to_string(hosts.size()) + "\n";
        for (const auto& h : hosts) out += h + "\n";
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    fs::path dir = fs::temp_directory_path() / ("tolvia-bench-urls-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string video = video_head(dir);
    if (video.size() != HEAD) {
        std::fprintf(stderr, "could not make the video head\n");
        return 1;
    }
    std::string dotted = "#";
    for (int i = 0; i < 31; ++i) dotted += "a.";
    // The counts of the dense text and of the built heads were measured once
    // with the extraction as it stood before; the others follow from how the
    // head is made.
    const Row rows[] = {
        {"random bytes", random_bytes(), 0, true, ""},
        {"dense addresses", dense_text(), 408, true, ""},
        {"plain text, no host", plain_text(), 0, true, ""},
        {"real video head", video, 1, true, "kanpian88.com"},
        {"short runs, one host", repeated("#.cn", "#abcdefgh.com#"), 1, false, "abcdefgh.com"},
        {"mirrored short runs", repeated("nc.#", "#moc.hgfedcba#"), 1, false, "abcdefgh.com"},
        {"dotted stretches", repeated(dotted, "#abcdefgh.com#"), 1, false, "abcdefgh.com"},
        {"short runs and spaces", repeated("#.cn ", "#abcdefgh.com#"), 1, false, "abcdefgh.com"},
        {"glued endings", repeated("a.comb", "#abcdefgh.com#"), 1, false, "abcdefgh.com"},
        {"one long run", repeated("www.a.com", "/ zz.example.com"), 2, false, "zz.example.com"},
        {"distinct hosts", numbered("h%07d.com/ "), 149796, false, "h0149795.com"},
        {"hosts glued to hosts", numbered("x%d.comwww.y%d.com/ "), 81514, false, ""},
        {"chains of www", numbered("www.%d.www.%d.www.%d.www.%d.www.%d.www.%d.com# "), 155, false, ""},
    };
    bool right = true;
    for (const Row& row : rows) right = run_row(row, dir) && right;
    fs::remove_all(dir);
    std::printf("goal any 2 MiB <= %.0f ms: %s (slowest: %s, %.1f ms); goal random bytes <= %.1f x grep -c: %s (%.2f)\n",
                GOAL_SECONDS * 1e3, slowest <= GOAL_SECONDS ? "met" : "NOT MET", slowest_row, slowest * 1e3,
                GOAL_RANDOM_RATIO, random_ratio <= GOAL_RANDOM_RATIO ? "met" : "NOT MET", random_ratio);
    return right ? 0 : 1;
}
