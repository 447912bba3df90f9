#pragma once
#include <string>

#include <nlohmann/json.hpp>

#include "shell/invocation.hpp"

namespace tolvia {

// True when the command was one of ours and has been answered exactly once;
// false (nothing replied) for any other name.
bool invoke_handler(Invocation invocation);

// The one call the shell makes; forwards unchanged.
bool invoke_handler_shim(Invocation invocation);

// How a JSON deserialiser names a value it did not expect:
// `string "abc"`, `integer `5``, `null`, `map`...
std::string describe_unexpected_json(const nlohmann::json& value);

}  // namespace tolvia
