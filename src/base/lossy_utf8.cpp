#include "base/lossy_utf8.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "base/byte_masks.hpp"

namespace tolvia {
namespace {

// U+FFFD as stored little-endian in the low three bytes of a word.
constexpr uint32_t REPLACEMENT_WORD = 0xBDBFEF;
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// What a byte asks of the bytes after it when it starts a sequence: how many
// continuation bytes, and the range the first of them must lie in. A byte that
// starts no sequence asks for 4 and accepts no first byte.
struct Lead {
    uint8_t need, lo, hi;
};

constexpr std::array<Lead, 256> make_leads() {
    std::array<Lead, 256> t{};
    for (int c = 0; c < 256; ++c) {
        Lead l{4, 1, 0};
        if (c < 0x80)
            l = {0, 1, 0};
        else if (c >= 0xC2 && c <= 0xDF)
            l = {1, 0x80, 0xBF};
        else if (c == 0xE0)
            l = {2, 0xA0, 0xBF};
        else if (c == 0xED)
            l = {2, 0x80, 0x9F};
        else if (c >= 0xE1 && c <= 0xEF)
            l = {2, 0x80, 0xBF};
        else if (c == 0xF0)
            l = {3, 0x90, 0xBF};
        else if (c >= 0xF1 && c <= 0xF3)
            l = {3, 0x80, 0xBF};
        else if (c == 0xF4)
            l = {3, 0x80, 0x8F};
        t[c] = l;
    }
    return t;
}
constexpr auto LEADS = make_leads();

// Length of the valid sequence at s[i], or 0 when none starts there; on 0,
// *skip is the length of the maximal invalid subpart to replace.
size_t valid_sequence(std::string_view s, size_t i, size_t* skip) {
    const Lead& l = LEADS[static_cast<uint8_t>(s[i])];
    *skip = 1;
    if (l.need == 0) return 1;
    if (l.need == 4) return 0;
    for (size_t k = 1; k <= l.need; ++k) {
        if (i + k >= s.size()) {
            *skip = k;
            return 0;
        }
        auto t = static_cast<uint8_t>(s[i + k]);
        uint8_t lo = k == 1 ? l.lo : 0x80, hi = k == 1 ? l.hi : 0xBF;
        if (t < lo || t > hi) {
            *skip = k;
            return 0;
        }
    }
    return l.need + 1u;
}

// How the 64 bytes at p (67 readable) decode, given which of the first three
// are taken by a sequence begun before them. Every byte that is not a
// continuation byte starts a sequence, so each byte's part depends only on
// the three before and after it, and whole blocks are classified at once.
struct BlockParts {
    uint64_t copied;    // bytes that give themselves
    uint64_t replaced;  // bytes that start an ill-formed sequence: U+FFFD
    // Bytes of the next block taken by a sequence begun in this one.
    uint64_t carry_kept, carry_dropped;
};
BlockParts classify_block(const char* p, uint64_t kept_in, uint64_t dropped_in) {
    Bytes64 b0(p), b1(p + 1), b2(p + 2), b3(p + 3);
    // An ASCII block, the common one of text, gives itself.
    uint64_t high = b0.in(0x80, 0xFF);
    if (!(high | kept_in | dropped_in)) return {~0ull, 0, 0, 0};
    uint64_t lead2 = b0.in(0xC2, 0xDF), lead3 = b0.in(0xE0, 0xEF), lead4 = b0.in(0xF0, 0xF4), e0 = b0.is(0xE0),
             ed = b0.is(0xED), f0 = b0.is(0xF0), f4 = b0.is(0xF4);
    uint64_t ascii = ~high;
    uint64_t next1 = b1.in(0x80, 0xBF), next2 = b2.in(0x80, 0xBF), next3 = b3.in(0x80, 0xBF);
    // The first continuation byte fits the lead's own range.
    uint64_t fit3 = lead3 & ((e0 & b1.in(0xA0, 0xBF)) | (ed & b1.in(0x80, 0x9F)) | (~(e0 | ed) & next1));
    uint64_t fit4 = lead4 & ((f0 & b1.in(0x90, 0xBF)) | (f4 & b1.in(0x80, 0x8F)) | (~(f0 | f4) & next1));
    uint64_t valid2 = lead2 & next1, valid3 = fit3 & next2, fit4b = fit4 & next2, valid4 = fit4b & next3;
    uint64_t cut3 = fit3 & ~next2, cut4a = fit4 & ~next2, cut4b = fit4b & ~next3;
    // Bytes after a lead that its sequence takes, shifted into place; what
    // passes the block's end goes to the next.
    auto spread = [](uint64_t m, int by, uint64_t& carry) {
        carry |= m >> (64 - by);
        return m << by;
    };
    BlockParts r{0, 0, 0, 0};
    uint64_t kept = kept_in | spread(valid2 | valid3 | valid4, 1, r.carry_kept) |
                    spread(valid3 | valid4, 2, r.carry_kept) | spread(valid4, 3, r.carry_kept);
    uint64_t dropped =
        dropped_in | spread(cut3 | cut4a | cut4b, 1, r.carry_dropped) | spread(cut4b, 2, r.carry_dropped);
    r.copied = ascii | valid2 | valid3 | valid4 | kept;
    r.replaced = ~(r.copied | dropped);
    return r;
}

// Whole blocks are classified while 16 bytes beyond them are readable (3 to
// classify the last bytes, up to 15 read past a copied run's end).
constexpr size_t BLOCK_SLACK = 16;

// Where the well-formed start of the text ends: the first block that holds an
// ill-formed sequence, or where the blocks end, and how many bytes after it a
// sequence begun before it takes.
struct WellFormedPrefix {
    size_t end;
    uint64_t kept;
};
WellFormedPrefix well_formed_blocks(std::string_view s) {
    WellFormedPrefix r{0, 0};
    for (; r.end + 64 + BLOCK_SLACK <= s.size(); r.end += 64) {
        BlockParts parts = classify_block(s.data() + r.end, r.kept, 0);
        if (parts.replaced) break;
        r.kept = parts.carry_kept;
    }
    return r;
}

// Whether s from i on is well formed, the first taken bytes belonging to a
// sequence already checked.
bool well_formed_from(std::string_view s, size_t i, uint64_t taken) {
    i += static_cast<size_t>(std::popcount(taken));
    size_t skip;
    while (i < s.size()) {
        size_t n = valid_sequence(s, i, &skip);
        if (!n) return false;
        i += n;
    }
    return true;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    // Well-formed text, the common case, is copied whole.
    auto [start, carried] = well_formed_blocks(bytes);
    if (start + 64 + BLOCK_SLACK > bytes.size() && well_formed_from(bytes, start, carried))
        return std::string(bytes);
    size_t n = bytes.size();
    std::string out;
    // Each byte gives at most three (a lone invalid byte becomes U+FFFD); the
    // slack lets runs be copied in whole words.
    out.resize_and_overwrite(start + 3 * (n - start) + BLOCK_SLACK, [&](char* base, size_t) {
        std::memcpy(base, bytes.data(), start);
        const char* in = bytes.data();
        char* o = base + start;
        size_t i = start;
        uint64_t kept = carried, dropped = 0;
        for (; i + 64 + BLOCK_SLACK <= n; i += 64) {
            BlockParts parts = classify_block(in + i, kept, dropped);
            kept = parts.carry_kept;
            dropped = parts.carry_dropped;
            if (parts.copied == ~0ull) {
                std::memcpy(o, in + i, 64);
                o += 64;
                continue;
            }
            // Runs of copied bytes go 16 at a time; each other byte gives
            // U+FFFD or nothing.
            uint64_t other = ~parts.copied;
            size_t from = 0;
            auto copy_run = [&](size_t to) {
                std::memcpy(o, in + i + from, 16);
                for (size_t k = from + 16; k < to; k += 16) std::memcpy(o + (k - from), in + i + k, 16);
                o += to - from;
            };
            while (other) {
                auto at = static_cast<size_t>(std::countr_zero(other));
                copy_run(at);
                std::memcpy(o, &REPLACEMENT_WORD, 4);
                o += 3 * ((parts.replaced >> at) & 1);
                from = at + 1;
                other &= other - 1;
            }
            copy_run(64);
        }
        // The bytes that the last block's sequences take, then the last few
        // bytes, whose sequences may be cut short.
        for (; kept | dropped; kept >>= 1, dropped >>= 1, ++i)
            if (kept & 1) *o++ = in[i];
        while (i < n) {
            size_t skip;
            size_t len = valid_sequence(bytes, i, &skip);
            if (len) {
                std::memcpy(o, in + i, len);
                o += len;
                i += len;
            } else {
                std::memcpy(o, REPLACEMENT.data(), 3);
                o += 3;
                i += skip;
            }
        }
        return static_cast<size_t>(o - base);
    });
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    auto [end, kept] = well_formed_blocks(bytes);
    return end + 64 + BLOCK_SLACK > bytes.size() && well_formed_from(bytes, end, kept);
}

}  // namespace tolvia
