#include "shell/reply_handover.hpp"

#include <sys/random.h>
#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/base64.hpp"
#include "shell/shell_config.hpp"

namespace tolvia {
namespace {

// Parts of about this size: enough of them to keep several fetches going,
// few enough that each is cheap to ask for.
constexpr std::size_t PART_BYTES = 4 << 20;
constexpr std::size_t MAX_PARTS = 16;

std::optional<std::string> random_name() {
    std::uint8_t bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::nullopt;
    std::string name;
    for (auto b : bytes) name += fmt::format("{:02x}", b);
    return name;
}

}  // namespace


std::optional<HandoverBody> handover_body(std::string& json) {
    if (json.size() < HANDOVER_MIN_BYTES) return std::nullopt;
    // A JSON string with nothing escaped in it is its own text between the
    // quotes; a base64 data URL there is handed over as its bytes.
    constexpr std::string_view DATA = "data:", BASE64 = ";base64";
    std::string_view text(json);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
        std::string_view inner = text.substr(1, text.size() - 2);
        auto comma = inner.find(',');
        if (inner.starts_with(DATA) && comma != std::string_view::npos &&
            inner.substr(0, comma).ends_with(BASE64) &&
            // Base64 holds neither; the media type must not either.
            inner.substr(0, comma).find_first_of("\"\\") == std::string_view::npos) {
            std::string type(inner.substr(DATA.size(), comma - DATA.size() - BASE64.size()));
            // Decoded where the text was: no second buffer of the reply's size.
            if (auto size = canonical_base64_size(inner.substr(comma + 1))) {
                decode_base64_in_place(json, 1 + comma + 1, *size);
                return HandoverBody{std::move(type), true, std::exchange(json, std::string())};
            }
        }
    }
    return HandoverBody{"", false, std::exchange(json, std::string())};
}

std::optional<std::string> HandoverStore::add(HandoverBody body) {
    const std::size_t size = body.bytes.size();
    const std::size_t count = std::clamp<std::size_t>((size + PART_BYTES - 1) / PART_BYTES, 1, MAX_PARTS);
    auto* owned = new std::string(std::move(body.bytes));
    GBytes* whole = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    nlohmann::json urls = nlohmann::json::array();
    std::vector<std::string> names;
    bool named = true;
    for (std::size_t i = 0; i < count && named; ++i) {
        auto name = random_name();
        if (!name || parts_.contains(*name)) {
            named = false;
            break;
        }
        std::size_t from = size * i / count, to = size * (i + 1) / count;
        parts_.emplace(*name, HandoverPart{g_bytes_new_from_bytes(whole, from, to - from), body.type});
        urls.push_back(fmt::format("{}{}{}", APP_ORIGIN, HANDOVER_PATH, *name));
        names.push_back(std::move(*name));
    }
    g_bytes_unref(whole);
    if (!named) {
        for (auto& name : names)
            if (auto part = take(name)) g_bytes_unref(part->bytes);
        return std::nullopt;
    }
    return nlohmann::json{{"type", body.type}, {"dataUrl", body.data_url}, {"size", size}, {"parts", urls}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<HandoverPart> HandoverStore::take(std::string_view name) {
    auto it = parts_.find(name);
    if (it == parts_.end()) return std::nullopt;
    HandoverPart part = std::move(it->second);
    parts_.erase(it);
    return part;
}

void HandoverStore::clear() {
    for (auto& [name, part] : parts_) g_bytes_unref(part.bytes);
    parts_.clear();
}

}  // namespace tolvia
