#pragma once
#include <cstddef>
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
#include <tmmintrin.h>
#endif

namespace tolvia {

// Byte classes of the 64 bytes at p (all readable) as masks: bit k stands
// for p[k]. Scanners test whole blocks at once with these.
struct Bytes64 {
#ifdef __SSE2__
    __m128i v[4];
    explicit Bytes64(const char* p) {
        for (int k = 0; k < 4; ++k) v[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
    }
    // Bytes from lo to hi, both included; with fold, bytes that are so once
    // 0x20 is added in (ASCII letters of either case against a lower-case range).
    uint64_t in(uint8_t lo, uint8_t hi, bool fold = false) const {
        uint64_t m = 0;
        for (int k = 0; k < 4; ++k) {
            __m128i b = fold ? _mm_or_si128(v[k], _mm_set1_epi8(0x20)) : v[k];
            __m128i d = _mm_sub_epi8(b, _mm_set1_epi8(static_cast<char>(lo)));
            __m128i fits = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
            m |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(fits))) << (16 * k);
        }
        return m;
    }
    // The bytes for which test, given 16 bytes, sets its lanes: a test that
    // joins several classes in lanes needs one mask extraction, not one each.
    template <class Test>
    uint64_t where(Test test) const {
        uint64_t m = 0;
        for (int k = 0; k < 4; ++k)
            m |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(test(v[k])))) << (16 * k);
        return m;
    }
    // The lanes of b from lo to hi, both included.
    static __m128i lanes_in(__m128i b, uint8_t lo, uint8_t hi) {
        __m128i d = _mm_sub_epi8(b, _mm_set1_epi8(static_cast<char>(lo)));
        return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(static_cast<char>(hi - lo))), d);
    }
    static __m128i lanes_is(__m128i b, uint8_t c) {
        return _mm_cmpeq_epi8(b, _mm_set1_epi8(static_cast<char>(c)));
    }
    // Bytes equal to c.
    uint64_t is(uint8_t c) const {
        uint64_t m = 0;
        for (int k = 0; k < 4; ++k) {
            __m128i fits = _mm_cmpeq_epi8(v[k], _mm_set1_epi8(static_cast<char>(c)));
            m |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(fits))) << (16 * k);
        }
        return m;
    }
#else
    const char* p;
    explicit Bytes64(const char* at) : p(at) {}
    uint64_t in(uint8_t lo, uint8_t hi, bool fold = false) const {
        uint64_t m = 0;
        for (int k = 0; k < 64; ++k) {
            auto b = static_cast<uint8_t>(p[k] | (fold ? 0x20 : 0));
            m |= static_cast<uint64_t>(b >= lo && b <= hi) << k;
        }
        return m;
    }
    uint64_t is(uint8_t c) const {
        return in(c, c);
    }
#endif
    uint64_t letters() const {
        return in('a', 'z', true);
    }
};

// A class of ASCII bytes as two tables looked up by a byte's low and high
// half: a byte is in the class when its two entries share a bit. Each high
// half below 8 has a bit of its own, so any class of ASCII bytes fits, and
// bytes from 0x80 on are in none.
struct NibbleClass {
    alignas(16) uint8_t low[16]{}, high[16]{};

    template <class In>
    constexpr explicit NibbleClass(In in) {
        for (int h = 0; h < 8; ++h) {
            high[h] = static_cast<uint8_t>(1 << h);
            for (int l = 0; l < 16; ++l)
                if (in(static_cast<unsigned char>(16 * h + l))) low[l] |= static_cast<uint8_t>(1 << h);
        }
    }
};

#ifdef __SSE2__
// Whether the processor looks up 16 table entries in one step (SSSE3),
// which class_bits64 needs; asked once.
inline bool has_byte_shuffle() {
    static const bool yes = __builtin_cpu_supports("ssse3");
    return yes;
}

// The bits of the words 64-byte blocks at p (all readable) that are in the
// class, into out: bit k of out[i] stands for p[64 i + k]. Two look-ups per
// 16 bytes, however many ranges the class holds. Only where
// has_byte_shuffle().
[[gnu::target("ssse3")]] inline void class_bits(const NibbleClass& c, const char* p, uint64_t* out, size_t words) {
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(c.low));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(c.high));
    const __m128i halves = _mm_set1_epi8(0x0F);
    for (size_t i = 0; i < words; ++i, p += 64) {
        uint64_t m = 0;
        for (int k = 0; k < 4; ++k) {
            __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k));
            __m128i lo = _mm_shuffle_epi8(low, _mm_and_si128(v, halves));
            __m128i hi = _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(v, 4), halves));
            __m128i none = _mm_cmpeq_epi8(_mm_and_si128(lo, hi), _mm_setzero_si128());
            m |= static_cast<uint64_t>(static_cast<uint16_t>(~_mm_movemask_epi8(none))) << (16 * k);
        }
        out[i] = m;
    }
}
#endif

}  // namespace tolvia
