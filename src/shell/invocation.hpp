#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/app_handle.hpp"

namespace tolvia {

// One reply to the page's pending call: the JSON text of the value on success,
// or the JSON text of the message string on failure.
struct CommandReply {
    bool ok = false;
    std::string json;
};

// A command as the shell hands it over: the name, the arguments (a JSON object
// or raw bytes), the calling application and a one-shot responder.
struct Invocation {
    std::string name;
    std::variant<nlohmann::json, std::vector<std::uint8_t>> payload;
    AppHandle app;
    std::function<void(CommandReply)> respond;
};

// Whoever answers the commands: true when the command was one of its own and
// has been answered exactly once; false (nothing replied) for any other name.
using InvokeHandler = std::function<bool(Invocation)>;

}  // namespace tolvia
