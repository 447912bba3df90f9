#include "shell/reply_handover.hpp"

#include <sys/random.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>
#include <memory>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/shell_config.hpp"

namespace tolvia {
namespace {

// Parts of about this size: enough of them to keep several fetches going,
// few enough that each is cheap to ask for.
constexpr std::size_t PART_BYTES = 4 << 20;
constexpr std::size_t MAX_PARTS = 16;

constexpr std::array<std::uint8_t, 256> BASE64_VALUES = [] {
    std::array<std::uint8_t, 256> v{};
    v.fill(255);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) v[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return v;
}();

std::optional<std::string> random_name() {
    std::uint8_t bytes[16];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return std::nullopt;
    std::string name;
    for (auto b : bytes) name += fmt::format("{:02x}", b);
    return name;
}

}  // namespace

namespace {

// The length of the bytes of base64 text in its one padded form (standard
// alphabet, no white space, unused bits zero); none for any other text.
std::optional<std::size_t> canonical_base64_size(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::size_t end = text.size();
    if (end > 0 && text[end - 1] == '=') --end;
    if (end > 0 && text[end - 1] == '=') --end;
    if (end % 4 == 1) return std::nullopt;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen characters at a time, by their ranges (every base64 character
    // is below 128, so the signed comparisons hold).
    auto in = [](__m128i v, char lo, char hi) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(static_cast<char>(lo - 1))),
                             _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(hi + 1)), v));
    };
    for (; i + 16 <= end; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
        __m128i ok = _mm_or_si128(_mm_or_si128(in(v, 'A', 'Z'), in(v, 'a', 'z')),
                                  _mm_or_si128(in(v, '0', '9'), _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('+')),
                                                                             _mm_cmpeq_epi8(v, _mm_set1_epi8('/')))));
        if (_mm_movemask_epi8(ok) != 0xffff) return std::nullopt;
    }
#endif
    std::uint8_t bad = 0;
    for (unsigned char ch : text.substr(i, end - i)) bad |= BASE64_VALUES[ch];
    if (bad & 0xc0) return std::nullopt;
    // Bits past the last byte must be zero, or the text is not the one
    // encoding of its bytes.
    const auto last = static_cast<unsigned char>(end ? text[end - 1] : 'A');
    if (end % 4 == 2 && (BASE64_VALUES[last] & 0x0f) != 0) return std::nullopt;
    if (end % 4 == 3 && (BASE64_VALUES[last] & 0x03) != 0) return std::nullopt;
    return end / 4 * 3 + (end % 4 ? end % 4 - 1 : 0);
}

// Decodes checked base64 text from `from` to the end of s into s's start,
// in place: each group of four characters becomes three bytes at or before
// where it was read, so nothing is overwritten before it is read.
void decode_base64_in_place(std::string& s, std::size_t from, std::size_t size) {
    auto* p = reinterpret_cast<unsigned char*>(s.data());
    std::size_t r = from, w = 0;
    const std::size_t whole = size / 3 * 3;
    // Eight characters a time, read before their six bytes are written (as
    // eight, the last two written over by the next round).
    for (; w + 6 <= whole; r += 8, w += 6) {
        std::uint64_t a = std::uint64_t{BASE64_VALUES[p[r]]} << 18 | std::uint64_t{BASE64_VALUES[p[r + 1]]} << 12 |
                          std::uint64_t{BASE64_VALUES[p[r + 2]]} << 6 | BASE64_VALUES[p[r + 3]];
        std::uint64_t b = std::uint64_t{BASE64_VALUES[p[r + 4]]} << 18 | std::uint64_t{BASE64_VALUES[p[r + 5]]} << 12 |
                          std::uint64_t{BASE64_VALUES[p[r + 6]]} << 6 | BASE64_VALUES[p[r + 7]];
        std::uint64_t v = __builtin_bswap64((a << 24 | b) << 16);
        std::memcpy(p + w, &v, 8);
    }
    for (; w < whole; r += 4) {
        std::uint32_t v = std::uint32_t{BASE64_VALUES[p[r]]} << 18 | std::uint32_t{BASE64_VALUES[p[r + 1]]} << 12 |
                          std::uint32_t{BASE64_VALUES[p[r + 2]]} << 6 | BASE64_VALUES[p[r + 3]];
        p[w++] = static_cast<unsigned char>(v >> 16);
        p[w++] = static_cast<unsigned char>(v >> 8);
        p[w++] = static_cast<unsigned char>(v);
    }
    if (w < size) {
        std::uint32_t v = std::uint32_t{BASE64_VALUES[p[r]]} << 18 | std::uint32_t{BASE64_VALUES[p[r + 1]]} << 12 |
                          (size - w == 2 ? std::uint32_t{BASE64_VALUES[p[r + 2]]} << 6 : 0);
        p[w++] = static_cast<unsigned char>(v >> 16);
        if (w < size) p[w++] = static_cast<unsigned char>(v >> 8);
    }
    s.resize(size);
}

}  // namespace

std::optional<std::string> base64_decode_canonical(std::string_view text) {
    auto size = canonical_base64_size(text);
    if (!size) return std::nullopt;
    std::string out(text);
    decode_base64_in_place(out, 0, *size);
    return out;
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
