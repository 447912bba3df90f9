#include "shell/reply_handover.hpp"

#include <sys/random.h>
#include <algorithm>
#include <utility>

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

HandoverBody text_body(std::string type, bool data_url, std::string text) {
    auto owned = std::make_shared<std::string>(std::move(text));
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(owned->data()), owned->size());
    return HandoverBody{std::move(type), data_url, {bytes}, std::move(owned)};
}

// A piece as bytes that keep the body's owner alive for as long as any
// part of them waits or is being read.
HeldBytes piece_bytes(std::span<const std::uint8_t> piece, const std::shared_ptr<const void>& owner) {
    auto* keep = new std::shared_ptr<const void>(owner);
    return HeldBytes(g_bytes_new_with_free_func(
        piece.data(), piece.size(), [](gpointer p) { delete static_cast<std::shared_ptr<const void>*>(p); }, keep));
}

}  // namespace

std::optional<std::string> random_name() {
    std::uint8_t bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::nullopt;
    std::string name;
    for (auto b : bytes) name += fmt::format("{:02x}", b);
    return name;
}

std::size_t body_size(const HandoverBody& body) {
    std::size_t size = 0;
    for (auto piece : body.pieces) size += piece.size();
    return size;
}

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
                return text_body(std::move(type), true, std::exchange(json, std::string()));
            }
        }
    }
    return text_body("", false, std::exchange(json, std::string()));
}

std::optional<HandoverBody> handover_file(ReplyFile file, std::string& json) {
    HandoverBody body{std::move(file.type), true, std::move(file.pieces), std::move(file.owner)};
    const std::size_t size = body_size(body);
    const std::string head = fmt::format("data:{};base64,", body.type);
    // The quoted text it would be: a large one is never written.
    if (head.size() + base64_length(size) + 2 >= HANDOVER_MIN_BYTES) return body;
    std::string url = head;
    url.resize(head.size() + base64_length(size));
    base64_encode_pieces(body.pieces, url.data() + head.size());
    json = nlohmann::json(url).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return std::nullopt;
}

std::optional<std::string> HandoverStore::add(HandoverBody body) {
    const std::size_t size = body_size(body);
    const std::size_t count = std::clamp<std::size_t>((size + PART_BYTES - 1) / PART_BYTES, 1, MAX_PARTS);
    // Each part is a run of slices of the pieces, none of them copied.
    std::vector<HeldBytes> whole;
    for (auto piece : body.pieces) whole.push_back(piece_bytes(piece, body.owner));
    std::vector<HandoverPart> parts(count);
    std::size_t piece = 0, start = 0;  // the piece where the next part begins, and where that piece begins
    for (std::size_t i = 0; i < count; ++i) {
        parts[i].type = body.type;
        const std::size_t from = size * i / count, to = size * (i + 1) / count;
        for (std::size_t at = from; at < to;) {
            const std::size_t length = g_bytes_get_size(whole[piece].get());
            const std::size_t end = start + length;
            if (at >= end) {
                ++piece;
                start = end;
                continue;
            }
            const std::size_t take = std::min(end, to) - at;
            parts[i].pieces.emplace_back(g_bytes_new_from_bytes(whole[piece].get(), at - start, take));
            at += take;
        }
    }
    nlohmann::json urls = nlohmann::json::array();
    std::vector<std::string> names;
    for (auto& part : parts) {
        auto name = random_name();
        if (!name || parts_.contains(*name)) {
            for (auto& made : names) parts_.erase(made);
            return std::nullopt;
        }
        parts_.emplace(*name, std::move(part));
        urls.push_back(fmt::format("{}{}{}", APP_ORIGIN, HANDOVER_PATH, *name));
        names.push_back(std::move(*name));
    }
    return nlohmann::json{{"type", body.type}, {"dataUrl", body.data_url}, {"size", size}, {"parts", urls}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::string> HeldReplies::add(HandoverBody body) {
    const std::size_t size = body_size(body);
    auto name = random_name();
    if (!name || held_.contains(*name)) return std::nullopt;
    // Room first: the ones used longest ago go until this one fits.
    while (!held_.empty() && bytes_ + size > max_bytes_) {
        auto oldest = std::ranges::min_element(held_, {}, [](const auto& entry) { return entry.second.used; });
        bytes_ -= oldest->second.size;
        held_.erase(oldest);
    }
    HandoverPart part{{}, body.type};
    for (auto piece : body.pieces) part.pieces.push_back(piece_bytes(piece, body.owner));
    held_.emplace(*name, Held{std::move(part), size, ++clock_});
    bytes_ += size;
    return nlohmann::json{{"type", body.type}, {"size", size}, {"url", fmt::format("{}{}{}", APP_ORIGIN, HELD_PATH, *name)}}
        .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<HandoverPart> HeldReplies::read(std::string_view name) {
    auto it = held_.find(name);
    if (it == held_.end()) return std::nullopt;
    it->second.used = ++clock_;
    HandoverPart part{{}, it->second.part.type};
    for (auto& piece : it->second.part.pieces) part.pieces.emplace_back(g_bytes_ref(piece.get()));
    return part;
}

void HeldReplies::release(std::string_view name_or_url) {
    const std::string prefix = fmt::format("{}{}", APP_ORIGIN, HELD_PATH);
    std::string_view name = name_or_url;
    if (name.starts_with(prefix)) name.remove_prefix(prefix.size());
    auto it = held_.find(name);
    if (it == held_.end()) return;
    bytes_ -= it->second.size;
    held_.erase(it);
}

void HeldReplies::clear() {
    held_.clear();
    bytes_ = 0;
}

std::optional<HandoverPart> HandoverStore::take(std::string_view name) {
    auto it = parts_.find(name);
    if (it == parts_.end()) return std::nullopt;
    HandoverPart part = std::move(it->second);
    parts_.erase(it);
    return part;
}

}  // namespace tolvia
