#pragma once
#include <cstdint>

#ifdef __SSE2__
#include <emmintrin.h>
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

}  // namespace tolvia
