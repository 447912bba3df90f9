#pragma once
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "shell/embedded_assets.hpp"

namespace tolvia {

// The asset that answers a request path of the app origin (still
// percent-encoded, as the view hands it over): "" and "/" give index.html;
// otherwise the name, the name + ".html", the name + "/index.html", then
// index.html. None when not even index.html exists.
const EmbeddedAsset* resolve_app_asset(std::string_view request_path, std::span<const EmbeddedAsset> assets);

// The content type of a served name, by its extension.
std::string_view content_type_for_name(std::string_view name);

bool is_html_name(std::string_view name);

}  // namespace tolvia
