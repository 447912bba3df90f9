#pragma once
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "shell/invocation.hpp"
#include "shell/shell_config.hpp"

namespace tolvia {

struct Shell;

// A value for the page, or the message its promise rejects with.
using ServiceResult = std::expected<nlohmann::json, std::string>;

// One page service call that passed the allowed-call check.
struct ServiceCall {
    std::string command;
    nlohmann::json args;
    std::function<void(ServiceResult)> reply;  // once, on the main loop
};

// A service the page may call; `init` runs when the shell is built, in
// registration order.
struct PageService {
    std::string name;
    std::function<void(Shell&)> init;
    std::function<void(Shell&, ServiceCall)> call;
};

PageService process_service();
PageService updater_service(const UpdateConfig& config);
PageService fs_service();
PageService dialog_service();
PageService opener_service();

// The shell as the entry assembles it.
class ShellBuilder {
public:
    static ShellBuilder with_defaults();
    ShellBuilder& register_service(PageService service);
    ShellBuilder& register_invoke_handler(std::function<bool(Invocation)> handler);
    // Builds the window and runs the event loop until it closes. The error
    // names a start-up failure.
    std::expected<void, std::string> build_and_run(const ShellConfig& config,
                                                   std::vector<std::string> args) &&;

private:
    std::vector<PageService> services_;
    std::function<bool(Invocation)> handler_;
};

}  // namespace tolvia
