#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/app_handle.hpp"

namespace tolvia {

// A file that answers a call as a base64 data URL of it, given as its bytes so
// that a large one is never written out as text: the pieces in order, kept
// alive by `owner`.
struct ReplyFile {
    std::string type;  // the media type, e.g. "image/png"
    std::vector<std::span<const std::uint8_t>> pieces;
    std::shared_ptr<const void> owner;
};

// One reply to the page's pending call: the JSON text of the value on success,
// or the JSON text of the message string on failure. A success may be a file
// instead, with json left empty.
struct CommandReply {
    bool ok = false;
    std::string json;
    std::optional<ReplyFile> file = std::nullopt;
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
