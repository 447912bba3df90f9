#include "base/base64.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>

#include "base/parallel_work.hpp"

namespace tolvia {
namespace {

constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Two output characters for every 12 input bits: one look-up per half of a
// three-byte group.
struct PairTable {
    std::array<char, 4096 * 2> chars{};
    constexpr PairTable() {
        for (unsigned v = 0; v < 4096; ++v) {
            chars[v * 2] = ALPHABET[v >> 6];
            chars[v * 2 + 1] = ALPHABET[v & 63];
        }
    }
};
constexpr PairTable PAIRS;

inline char* encode_group(const std::uint8_t* in, char* out) {
    std::uint32_t v = (std::uint32_t{in[0]} << 16) | (std::uint32_t{in[1]} << 8) | in[2];
    std::memcpy(out, &PAIRS.chars[(v >> 12) * 2], 2);
    std::memcpy(out + 2, &PAIRS.chars[(v & 0xfff) * 2], 2);
    return out + 4;
}

char* encode_tail(const std::uint8_t* in, std::size_t n, char* out) {
    std::uint8_t g[3] = {in[0], n > 1 ? in[1] : std::uint8_t{0}, 0};
    encode_group(g, out);
    if (n < 2) out[2] = '=';
    out[3] = '=';
    return out + 4;
}

// Encodes the input bytes [begin, end) (begin a multiple of 3) of the joined
// pieces, whose start offsets are in starts.
void encode_range(std::span<const std::span<const std::uint8_t>> pieces,
                  const std::vector<std::size_t>& starts, std::size_t begin, std::size_t end, char* out) {
    std::size_t k =
        static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), begin) - starts.begin()) - 1;
    std::uint8_t carry[3];
    std::size_t carried = 0;
    std::size_t pos = begin;
    while (pos < end) {
        while (pos >= starts[k] + pieces[k].size()) ++k;
        const std::uint8_t* p = pieces[k].data() + (pos - starts[k]);
        std::size_t avail = std::min(starts[k] + pieces[k].size(), end) - pos;
        pos += avail;
        while (carried > 0 && avail > 0) {
            carry[carried++] = *p++;
            --avail;
            if (carried == 3) {
                out = encode_group(carry, out);
                carried = 0;
            }
        }
        std::size_t groups = avail / 3;
        for (std::size_t g = 0; g < groups; ++g) out = encode_group(p + g * 3, out);
        p += groups * 3;
        avail -= groups * 3;
        for (; avail > 0; --avail) carry[carried++] = *p++;
    }
    if (carried > 0) encode_tail(carry, carried, out);
}

}  // namespace

void base64_encode_pieces(std::span<const std::span<const std::uint8_t>> pieces, char* out) {
    std::vector<std::size_t> starts;
    starts.reserve(pieces.size() + 1);
    std::size_t total = 0;
    for (auto piece : pieces) {
        starts.push_back(total);
        total += piece.size();
    }
    starts.push_back(total);
    if (total == 0) return;

    // Slices of whole groups, big enough that a thread's start costs little.
    constexpr std::size_t SLICE = 3 << 20;
    std::size_t slices = (total + SLICE - 1) / SLICE;
    std::atomic<std::size_t> next{0};
    unsigned workers = static_cast<unsigned>(std::min<std::size_t>(worker_limit(), slices));
    run_workers(workers, [&](unsigned) {
        for (std::size_t s; (s = next.fetch_add(1)) < slices;) {
            std::size_t begin = s * SLICE;
            std::size_t end = std::min(total, begin + SLICE);
            encode_range(pieces, starts, begin, end, out + begin / 3 * 4);
        }
    });
}

std::string base64_encode(std::string_view bytes) {
    std::string text;
    std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The size asked for, not the one handed to the callback: when the
    // inline buffer grows, this library passes the new capacity instead.
    const std::size_t length = base64_length(bytes.size());
    text.resize_and_overwrite(length, [&](char* out, std::size_t) {
        base64_encode_pieces(std::span(&piece, 1), out);
        return length;
    });
    return text;
}

namespace {

constexpr std::array<std::uint8_t, 256> BASE64_VALUES = [] {
    std::array<std::uint8_t, 256> v{};
    v.fill(255);
    constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < alphabet.size(); ++i) v[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    return v;
}();

}  // namespace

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

std::optional<std::string> base64_decode_canonical(std::string_view text) {
    auto size = canonical_base64_size(text);
    if (!size) return std::nullopt;
    std::string out(text);
    decode_base64_in_place(out, 0, *size);
    return out;
}

}  // namespace tolvia
