/*
 * Checks and repairs UTF-8. valid_sequence measures the well-formed sequence at one position, or
 * the invalid stretch to skip there. lossy_utf8 copies the valid runs and puts one U+FFFD in place
 * of each invalid stretch, while is_valid_utf8 stops at the first invalid one.
 */
#include "lib/lossy_utf8.hpp"

#include <cstdint>

namespace tolvia {
namespace {

// Length of the valid sequence at s[i], or 0 when none starts there; on 0,
// *skip is the length of the maximal invalid subpart to replace.
size_t valid_sequence(std::string_view s, size_t i, size_t* skip) {
    auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    uint8_t c = b(i);
    *skip = 1;
    if (c < 0x80) return 1;
    size_t need;
    // The second byte's range is narrowed per lead byte: E0 needs A0..BF and F0 needs 90..BF to
    // shut out overlong forms, ED tops at 9F to shut out surrogates, and F4 tops at 8F to stay at
    // or below U+10FFFF.
    uint8_t lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) { need = 2; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) need = 2;
    else if (c == 0xED) { need = 2; hi = 0x9F; }
    else if (c >= 0xEE && c <= 0xEF) need = 2;
    else if (c == 0xF0) { need = 3; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else if (c == 0xF4) { need = 3; hi = 0x8F; }
    else return 0;
    for (size_t k = 1; k <= need; ++k) {
        // A sequence cut off by the end of input is skipped as one stretch: "A" E2 82 gives need
        // 2, k 2 reaches size 3, skip 2, so the output is "A" and a single U+FFFD.
        if (i + k >= s.size()) { *skip = k; return 0; }
        uint8_t t = b(i + k);
        uint8_t l = k == 1 ? lo : 0x80, h = k == 1 ? hi : 0xBF;
        if (t < l || t > h) { *skip = k; return 0; }
    }
    return need + 1;
}

} // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    size_t i = 0, run = 0;
    while (i < bytes.size()) {
        // Fast path over ASCII.
        if (static_cast<uint8_t>(bytes[i]) < 0x80) { ++i; continue; }
        size_t skip;
        size_t n = valid_sequence(bytes, i, &skip);
        if (n) { i += n; continue; }
        // The valid bytes since the last replacement are copied in one append, not byte by byte.
        out.append(bytes.substr(run, i - run));
        out.append("\xEF\xBF\xBD");
        i += skip;
        run = i;
    }
    // Run still 0 means nothing was replaced, so the input comes back as it is and out stays
    // unused.
    if (run == 0) return std::string(bytes);
    out.append(bytes.substr(run));
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    size_t i = 0, skip;
    while (i < bytes.size()) {
        size_t n = valid_sequence(bytes, i, &skip);
        if (!n) return false;
        i += n;
    }
    return true;
}

} // namespace tolvia
