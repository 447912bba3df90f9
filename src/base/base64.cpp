#include "base/base64.hpp"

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

}  // namespace tolvia
