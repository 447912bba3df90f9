// The real shell with one extra command, "bench_reply", that answers with a
// PNG data URL of the asked size, and "bench_stall", the longest time the
// main loop went without running since the last call. Everything else goes
// to the program's own handler.
#include <atomic>
#include <chrono>
#include <cstdlib>

#include <glib.h>

#include "app/command_bridge.hpp"
#include "platform/command_line.hpp"
#include "shell/shell.hpp"

namespace {

std::atomic<long long> last_tick_us{0}, worst_gap_us{0};

long long now_us() {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

gboolean tick(gpointer) {
    long long now = now_us(), last = last_tick_us.exchange(now);
    if (last && now - last > worst_gap_us) worst_gap_us = now - last;
    return G_SOURCE_CONTINUE;
}

bool bench_handler(tolvia::Invocation inv) {
    auto* args = std::get_if<nlohmann::json>(&inv.payload);
    if (inv.name == "bench_reply") {
        std::size_t bytes = args && args->contains("bytes") ? (*args)["bytes"].get<std::size_t>() : 60u << 20;
        std::string url = "data:image/png;base64,";
        url.resize(bytes, 'A');
        inv.respond({true, nlohmann::json(url).dump()});
        return true;
    }
    if (inv.name == "bench_stall") {
        inv.respond({true, std::to_string(static_cast<double>(worst_gap_us.exchange(0)) / 1000.0)});
        return true;
    }
    return tolvia::invoke_handler_shim(std::move(inv));
}

}  // namespace

int main() {
    g_timeout_add(5, tick, nullptr);
    auto builder = tolvia::ShellBuilder::with_defaults();
    builder.register_invoke_handler(bench_handler);
    auto args = tolvia::process_arguments();
    if (!args.empty()) args.erase(args.begin());
    auto ran = std::move(builder).build_and_run(tolvia::assemble_shell_config(), std::move(args));
    std::_Exit(ran ? 0 : 101);
}
