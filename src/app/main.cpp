// The program's entry: start-up in its fixed order, then the window's event
// loop until the window closes.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string_view>

#include <fmt/format.h>

#include "app/command_bridge.hpp"
#include "platform/command_line.hpp"
#include "platform/stack_thread.hpp"
#include "shell/shell.hpp"
#include "shell/shell_config.hpp"

namespace tolvia {
namespace {

[[noreturn]] void fail(std::string_view message) {
    fmt::print(stderr, "tolvia: {}\n", message);
    std::fflush(stderr);
    std::exit(101);
}

}  // namespace

[[noreturn]] void run() {
    // Lets the page's video play without a gesture; replaces any inherited value.
    if (setenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--autoplay-policy=no-user-gesture-required", 1) != 0)
        fail("cannot set WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS");

    ShellBuilder builder = ShellBuilder::with_defaults();
    builder.register_service(process_service())
        .register_service(updater_service(UPDATE_CONFIG))
        .register_service(fs_service())
        .register_service(dialog_service())
        .register_service(opener_service());
    builder.register_invoke_handler(invoke_handler_shim);

    std::optional<ShellConfig> config;
    if (!run_on_thread_with_stack(8u << 20, [&] { config = assemble_shell_config(); }))
        fail("unable to create thread with 8MiB stack");

    auto args = process_arguments();
    if (!args.empty()) args.erase(args.begin());
    if (auto ran = std::move(builder).build_and_run(*config, std::move(args)); !ran) fail(ran.error());
    std::fflush(stdout);
    // Running commands (and their FFmpeg children) are left to end with the process.
    std::_Exit(0);
}

}  // namespace tolvia

int main() {
    tolvia::run();
}
