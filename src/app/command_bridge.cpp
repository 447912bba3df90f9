#include "app/command_bridge.hpp"

#include <fmt/format.h>
#include <charconv>
#include <cmath>
#include <expected>
#include <new>
#include <memory>
#include <optional>

#include "base/json_text.hpp"
#include "catalogue/media_catalogue.hpp"
#include "caution/caution_scan.hpp"
#include "preview/image_preview.hpp"
#include "video/playback.hpp"

namespace tolvia {
namespace {

using Payload = std::variant<nlohmann::json, std::vector<std::uint8_t>>;
template <class T>
using Decoded = std::expected<T, std::string>;

std::string invalid_args(std::string_view key, std::string_view command, std::string_view reason) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// Text quoted the way Rust's Debug formatting quotes it.
std::string debug_quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f)
                    out += fmt::format("\\u{{{:x}}}", c);
                else
                    out.push_back(static_cast<char>(c));
        }
    }
    return out + "\"";
}

// The shortest digits that read back as the same double, laid out as the
// JSON reader's messages show a number: plainly while it has at most 16
// digits before the point and fewer than five zeros after it (a whole number
// keeps ".0"), otherwise as d.ddde<exponent>, no "+" and no leading zeros.
std::string float_text(double v) {
    if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : v < 0 ? "-inf" : "inf";
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view s(buf, static_cast<size_t>(end - buf));
    std::string out;
    if (s.front() == '-') out.push_back('-'), s.remove_prefix(1);
    size_t e = s.find('e');
    std::string digits(1, s[0]);
    if (e > 1) digits.append(s.substr(2, e - 2));
    std::string_view exp_text = s.substr(e + 1);
    bool negative = exp_text.front() == '-';
    int exp10 = 0;
    std::from_chars(exp_text.data() + 1, exp_text.data() + exp_text.size(), exp10);
    if (negative) exp10 = -exp10;
    // The value is 0.<digits> times ten to the power point.
    const int length = static_cast<int>(digits.size());
    const int point = exp10 + 1;
    if (point >= length && point <= 16) {
        out.append(digits).append(static_cast<size_t>(point - length), '0').append(".0");
    } else if (point > 0 && point <= 16) {
        out.append(digits, 0, static_cast<size_t>(point)).append(".").append(digits, static_cast<size_t>(point));
    } else if (point > -5 && point <= 0) {
        out.append("0.").append(static_cast<size_t>(-point), '0').append(digits);
    } else {
        out.push_back(digits[0]);
        if (length > 1) out.append(".").append(digits, 1);
        out.append(fmt::format("e{}", point - 1));
    }
    return out;
}

std::string json_write(const nlohmann::json& j) {
    return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
}

void send_message(const Invocation& inv, const std::string& message) {
    // A message with bytes that are not UTF-8 still reaches the page.
    inv.respond({false, json_message_text(message)});
}

// Sends the JSON text produced by write, or the writer's error as a failure.
template <class Write>
void send_value(const Invocation& inv, Write write) {
    std::string text;
    try {
        text = write();
    } catch (const std::exception& e) {
        send_message(inv, e.what());
        return;
    }
    inv.respond({true, std::move(text)});
}

// The value under key: null when the object has none, an error for a raw payload.
Decoded<const nlohmann::json*> find_argument(const Payload& payload, std::string_view command,
                                             std::string_view key) {
    if (!std::holds_alternative<nlohmann::json>(payload))
        return std::unexpected(invalid_args(
            key, command,
            fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload",
                        command, key)));
    const auto& obj = std::get<nlohmann::json>(payload);
    auto it = obj.is_object() ? obj.find(key) : obj.end();
    return it == obj.end() ? nullptr : &*it;
}

Decoded<std::string> decode_text(const Payload& payload, std::string_view command, std::string_view key) {
    auto found = find_argument(payload, command, key);
    if (!found) return std::unexpected(found.error());
    const nlohmann::json* it = *found;
    if (!it)
        return std::unexpected(
            invalid_args(key, command, fmt::format("command {} missing required key {}", command, key)));
    if (!it->is_string())
        return std::unexpected(invalid_args(
            key, command, fmt::format("invalid type: {}, expected a string", describe_unexpected_json(*it))));
    return it->get<std::string>();
}

Decoded<std::optional<bool>> decode_optional_bool(const Payload& payload, std::string_view command,
                                                  std::string_view key) {
    auto found = find_argument(payload, command, key);
    if (!found) return std::unexpected(found.error());
    const nlohmann::json* it = *found;
    if (!it || it->is_null()) return std::optional<bool>{};
    if (!it->is_boolean())
        return std::unexpected(
            invalid_args(key, command,
                         fmt::format("invalid type: {}, expected a boolean", describe_unexpected_json(*it))));
    return std::optional<bool>{it->get<bool>()};
}

void run_get_startup_path(const Invocation& inv) {
    auto path = get_startup_path();
    send_value(inv, [&] { return json_write(path ? nlohmann::json(*path) : nlohmann::json(nullptr)); });
}

void run_list_sibling_media(const Invocation& inv) {
    auto path = decode_text(inv.payload, inv.name, "path");
    if (!path) return send_message(inv, path.error());
    auto list = list_sibling_media(*path);
    if (!list) return send_message(inv, list.error());
    send_value(inv, [&] { return json_write(nlohmann::json(*list)); });
}

void run_scan_video_caution(const Invocation& inv) {
    auto path = decode_text(inv.payload, inv.name, "path");
    if (!path) return send_message(inv, path.error());
    auto result = scan_video_caution(inv.app, *path);
    send_value(inv, [&] { return serialize_caution_result(result); });
}

void run_decode_image_preview(const Invocation& inv) {
    auto path = decode_text(inv.payload, inv.name, "path");
    if (!path) return send_message(inv, path.error());
    auto png = decode_image_preview_png(*path);
    if (!png) return send_message(inv, png.error());
    // The reply is the PNG's data URL; the shell writes that text only when
    // it is short, and otherwise hands the page the bytes themselves.
    auto file = std::make_shared<PngFile>(std::move(*png));
    inv.respond({true, "", ReplyFile{"image/png", file->pieces, file}});
}

void run_prepare_video_playback(const Invocation& inv) {
    auto path = decode_text(inv.payload, inv.name, "path");
    if (!path) return send_message(inv, path.error());
    auto force = decode_optional_bool(inv.payload, inv.name, "forceTranscode");
    if (!force) return send_message(inv, force.error());
    auto info = prepare_video_playback(inv.app, *path, *force);
    if (!info) return send_message(inv, info.error());
    send_value(inv, [&] { return serialize_playback_info(*info); });
}

// Runs a command so that the page gets exactly one answer, also when the
// body throws (a picture too big for the memory left, say): then the answer
// is a message saying what went wrong.
void answer_once(Invocation& inv, void (*run)(const Invocation&)) {
    bool answered = false;
    auto deliver = std::move(inv.respond);
    inv.respond = [&answered, &deliver](CommandReply reply) {
        if (answered) return;
        answered = true;
        deliver(std::move(reply));
    };
    std::string failure = "内部错误";
    try {
        run(inv);
    } catch (const std::bad_alloc&) {
        failure = "内存不足，无法完成该操作";
    } catch (const std::exception& e) {
        failure = fmt::format("内部错误: {}", e.what());
    } catch (...) {
        // failure says no more than that
    }
    if (answered) return;
    try {
        send_message(inv, failure);
    } catch (...) {
        // Not even the message could be built: the shell answers for us.
    }
}

}  // namespace

std::string describe_unexpected_json(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::null: return "null";
        case nlohmann::json::value_t::boolean: return fmt::format("boolean `{}`", value.get<bool>());
        case nlohmann::json::value_t::number_integer:
            return fmt::format("integer `{}`", value.get<std::int64_t>());
        case nlohmann::json::value_t::number_unsigned:
            return fmt::format("integer `{}`", value.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float:
            return fmt::format("floating point `{}`", float_text(value.get<double>()));
        case nlohmann::json::value_t::string: return "string " + debug_quoted(value.get<std::string>());
        case nlohmann::json::value_t::array: return "sequence";
        case nlohmann::json::value_t::object: return "map";
        default: return "unknown value";
    }
}

bool invoke_handler(Invocation inv) {
    using Run = void (*)(const Invocation&);
    const std::string& n = inv.name;
    Run run = nullptr;
    // Candidates by length first, then an exact byte comparison.
    switch (n.size()) {
        case 16:
            if (n == "get_startup_path") run = run_get_startup_path;
            break;
        case 18:
            if (n == "list_sibling_media") run = run_list_sibling_media;
            else if (n == "scan_video_caution") run = run_scan_video_caution;
            break;
        case 20:
            if (n == "decode_image_preview") run = run_decode_image_preview;
            break;
        case 22:
            if (n == "prepare_video_playback") run = run_prepare_video_playback;
            break;
        default: break;
    }
    if (!run) return false;
    answer_once(inv, run);
    return true;
}

bool invoke_handler_shim(Invocation invocation) {
    return invoke_handler(std::move(invocation));
}

}  // namespace tolvia
