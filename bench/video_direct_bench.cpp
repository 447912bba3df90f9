// Direct-mode serving of the video server beside nginx serving the same file
// on 127.0.0.1, both measured with wrk in the same run, both closing every
// connection after its reply (nginx with sendfile and tcp_nopush off):
//   1. the whole 1 GiB file on 8 connections (goal: >= 0.9x nginx's MB/s)
//   2. random 64 KiB ranges on 8 connections (goal: >= 0.5x nginx's requests/s)
// Figures are medians (with min and max) of alternating rounds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <fmt/format.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_stats.hpp"
#include "platform/tcp_socket.hpp"
#include "video/video_server.hpp"

namespace fs = std::filesystem;

namespace {

// Both figures stay 0 when wrk exits with an error, so a failed run enters that round's figures as
// zero.
struct WrkResult {
    double requests_per_s = 0;
    double mb_per_s = 0;
};

// Runs wrk and reads "Requests/sec" and "Transfer/sec" from its report.
WrkResult run_wrk(std::uint16_t port, const fs::path& script, int seconds) {
    // The report file sits beside the Lua script in the temporary folder and is overwritten by
    // every run, so what is parsed below is always the latest report.
    fs::path out = script.parent_path() / "wrk.out";
    std::string cmd = fmt::format(
        "wrk -t8 -c8 -d{}s --timeout 30s -H 'Connection: close' -s '{}' http://127.0.0.1:{}/big.bin > '{}' "
        "2>&1",
        seconds, script.string(), port, out.string());
    WrkResult r;
    if (std::system(cmd.c_str()) != 0) return r;
    std::ifstream in(out);
    std::string word;
    while (in >> word) {
        if (word == "Requests/sec:") in >> r.requests_per_s;
        // Transfer/sec carries a unit suffix and is normalised to MB: "1.20GB" becomes 1228.8,
        // "512.00KB" becomes 0.5, and a figure with none of the three suffixes is treated as bytes
        // and divided by 1048576.
        if (word == "Transfer/sec:") {
            std::string v;
            in >> v;
            double n = std::atof(v.c_str());
            if (v.ends_with("GB"))
                n *= 1024;
            else if (v.ends_with("KB"))
                n /= 1024;
            else if (!v.ends_with("MB"))
                n /= 1024 * 1024;
            r.mb_per_s = n;
        }
    }
    return r;
}

pid_t start_nginx(const fs::path& dir, std::uint16_t port) {
    // nginx's pid, logs and temp paths all point into dir, so it needs no system paths.
    // keepalive_timeout 0 closes each connection after its reply, like the Connection: close
    // header wrk sends. The temporary ofstream is flushed and closed at the end of this statement,
    // before the fork.
    std::ofstream(dir / "nginx.conf") << fmt::format(R"(
worker_processes auto;
daemon off;
error_log {0}/error.log;
pid {0}/nginx.pid;
events {{ worker_connections 4096; }}
http {{
    access_log off;
    sendfile off;
    tcp_nopush off;
    tcp_nodelay on;
    keepalive_timeout 0;
    client_body_temp_path {0}/tmp;
    proxy_temp_path {0}/tmp;
    fastcgi_temp_path {0}/tmp;
    uwsgi_temp_path {0}/tmp;
    scgi_temp_path {0}/tmp;
    server {{
        listen 127.0.0.1:{1};
        root {0};
        location / {{ default_type video/mp4; }}
    }}
}}
)",
                                                     dir.string(), port);
    // With daemon off, the forked child becomes the nginx master itself, so this pid is what
    // SIGTERM and waitpid later act on; _exit(127) leaves at once if exec fails.
    pid_t pid = fork();
    if (pid == 0) {
        std::string prefix = dir.string(), conf = (dir / "nginx.conf").string();
        execlp("nginx", "nginx", "-p", prefix.c_str(), "-c", conf.c_str(), (char*)nullptr);
        _exit(127);
    }
    // A fixed half-second wait for nginx to start listening, with no check that it did; a slow
    // start makes the first rounds report zeros.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    // "ranges" runs only the range part (for profiling).
    bool ranges_only = argc > 1 && std::string(argv[1]) == "ranges";
    // mkdtemp rewrites the XXXXXX in tmpl's own buffer, so dir gets the unique name it created.
    std::string tmpl = (fs::temp_directory_path() / "tolvia-bench-direct-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    fs::path dir = tmpl;
    fs::create_directories(dir / "tmp");
    // nginx's workers may run as another user: let them read the folder.
    fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    // 1 << 30 bytes; each block is 1 << 17 eight-byte words, 1 MiB, so 1024 writes fill the file
    // exactly.
    const std::uint64_t size = 1ull << 30;
    {
        std::ofstream big(dir / "big.bin", std::ios::binary);
        // The fixed seed gives the same file content on every run.
        std::mt19937_64 rng(7);
        std::vector<std::uint64_t> block(1 << 17);
        for (std::uint64_t done = 0; done < size; done += block.size() * 8) {
            for (auto& w : block) w = rng();
            big.write(reinterpret_cast<const char*>(block.data()),
                      static_cast<std::streamsize>(block.size() * 8));
        }
    }
    // This script only sets the method, so every request fetches the whole file.
    std::ofstream(dir / "whole.lua") << "wrk.method = 'GET'\n";
    // start is drawn from 0 to size - 65536, so the inclusive range start..start+65535 is always
    // 65536 bytes and never runs past the end of the file.
    std::ofstream(dir / "ranges.lua") << fmt::format(
        "math.randomseed(7)\n"
        "request = function()\n"
        "  local start = math.random(0, {} - 65536)\n"
        "  return wrk.format('GET', nil, {{['Range'] = 'bytes=' .. start .. '-' .. (start + 65535)}})\n"
        "end\n",
        size);

    // Static, so the server state is not destroyed when main returns.
    static tolvia::VideoServerState state;
    // A single port 0 lets the server take any free port; the one chosen comes back in ours.
    constexpr std::uint16_t any_port[] = {0};
    auto ours = tolvia::ensure_video_server(state, any_port);
    if (!ours) return 1;
    tolvia::set_playback_source(state,
                                {(dir / "big.bin").string(), std::nullopt, tolvia::PlaybackMode::Direct});

    std::uint16_t nginx_port;
    {
        // Binding port 0 on loopback yields a free port number; the listener closes at the end of
        // this block so nginx can bind that port.
        auto probe = tolvia::TcpListener::bind_loopback(0);
        nginx_port = *probe->local_port();
    }
    pid_t nginx = start_nginx(dir, nginx_port);

    // Warm the page cache, then alternate the two servers round by round, so
    // load from elsewhere on the machine hits both alike.
    run_wrk(*ours, dir / "whole.lua", 2);
    constexpr int ROUNDS = 5;
    const std::string load = bench::load_average();
    std::vector<double> ng_whole, our_whole, ng_ranges, our_ranges;
    for (int round = 0; round < ROUNDS; ++round) {
        if (!ranges_only) {
            ng_whole.push_back(run_wrk(nginx_port, dir / "whole.lua", 4).mb_per_s);
            our_whole.push_back(run_wrk(*ours, dir / "whole.lua", 4).mb_per_s);
        }
        ng_ranges.push_back(run_wrk(nginx_port, dir / "ranges.lua", 3).requests_per_s);
        our_ranges.push_back(run_wrk(*ours, dir / "ranges.lua", 3).requests_per_s);
    }
    // The master is stopped and reaped before its folder is removed.
    kill(nginx, SIGTERM);
    waitpid(nginx, nullptr, 0);
    fs::remove_all(dir);

    std::printf("%s; medians (min … max) of %d alternating rounds\n", load.c_str(), ROUNDS);
    const auto ow = bench::spread(our_whole), nw = bench::spread(ng_whole);
    const auto orr = bench::spread(our_ranges), nr = bench::spread(ng_ranges);
    if (!ranges_only) {
        std::printf("whole 1 GiB file, 8 connections: ours %s MB/s, nginx %s MB/s\n", bench::show(ow, 0).c_str(),
                    bench::show(nw, 0).c_str());
        // When nginx's median is 0 (its runs failed), the ratio prints 0.00 instead of dividing by
        // zero.
        std::printf("  ratio (ours / nginx): %.2f (goal >= 0.9)\n", nw.median > 0 ? ow.median / nw.median : 0.0);
    }
    std::printf("64 KiB ranges, 8 connections: ours %s req/s, nginx %s req/s\n", bench::show(orr, 0).c_str(),
                bench::show(nr, 0).c_str());
    std::printf("  ratio (ours / nginx): %.2f (goal >= 0.5)\n", nr.median > 0 ? orr.median / nr.median : 0.0);
    return 0;
}
