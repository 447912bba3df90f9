/*
 * Checks lossy_utf8 and is_valid_utf8 against reference_lossy, a byte-by-byte decoder written from
 * the table of well-formed sequences. Three kinds of input must give the same output and validity
 * as the reference: random mixes of valid, truncated and invalid pieces, large random buffers, and
 * one fault moved through long text.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "base/lossy_utf8.hpp"

namespace tolvia {
namespace {

// The decoding as the Unicode standard's table of well-formed sequences reads,
// one sequence at a time: each maximal invalid subpart becomes one U+FFFD.
std::string reference_lossy(std::string_view s, bool* valid) {
    std::string out;
    *valid = true;
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        // need is the number of continuation bytes the lead byte requires. lo and hi bound only
        // the first continuation byte and are narrowed after E0, ED, F0 and F4. The value 99 marks
        // a byte that can start no sequence.
        size_t need = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (c < 0x80)
            need = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            need = 1;
        else if (c == 0xE0)
            need = 2, lo = 0xA0;
        else if (c == 0xED)
            need = 2, hi = 0x9F;
        else if (c >= 0xE1 && c <= 0xEF)
            need = 2;
        else if (c == 0xF0)
            need = 3, lo = 0x90;
        else if (c == 0xF4)
            need = 3, hi = 0x8F;
        else if (c >= 0xF1 && c <= 0xF3)
            need = 3;
        else
            need = 99;
        // After the loop, k counts the bytes examined. It is need + 1 for a whole sequence, and
        // fewer when a byte is out of range or the text ends.
        size_t k = 1;
        if (need != 99)
            for (; k <= need && i + k < s.size(); ++k) {
                auto t = static_cast<unsigned char>(s[i + k]);
                if (t < (k == 1 ? lo : 0x80) || t > (k == 1 ? hi : 0xBF)) break;
            }
        // Otherwise the k bytes form one maximal invalid subpart. For "\xE2\x82" at the end of the
        // text, k stops at 2 instead of 3, so both bytes become a single mark.
        if (need != 99 && k == need + 1) {
            out.append(s.substr(i, k));
        } else {
            out += "\xEF\xBF\xBD";
            *valid = false;
        }
        // A byte that starts no sequence leaves k at 1, so the scan always moves forward.
        i += k;
    }
    return out;
}

TEST(LossyUtf8, AgreesWithTheSequenceBySequenceDecoding) {
    // Pieces that land invalid and multi-byte sequences at every offset of a
    // word, cut short at the end, and after ASCII runs of every length.
    static const char* const PIECES[] = {"a",
                                         "Zq",
                                         "abcdefg",
                                         "0123456789abcdef",
                                         "\xC3\xA9",
                                         "\xE4\xB8\xAD",
                                         "\xF0\x9F\x98\x80",
                                         "\xEF\xBF\xBD",
                                         "\xC3",
                                         "\xE4\xB8",
                                         "\xF0\x9F\x98",
                                         "\x80",
                                         "\xBF",
                                         "\xC0\xAF",
                                         "\xC1",
                                         "\xE0\x80\x80",
                                         "\xE0\xA0\x80",
                                         "\xED\xA0\x80",
                                         "\xED\x9F\xBF",
                                         "\xF0\x8F\xBF\xBF",
                                         "\xF4\x8F\xBF\xBF",
                                         "\xF4\x90\x80\x80",
                                         "\xF5",
                                         "\xFF",
                                         "\xFE\xFE",
                                         "\xE2\x80",
                                         "\xF1\x80\x80\x80"};
    // Fixed seeds make any failing input reproducible, and the failure message prints that input.
    std::mt19937 rng(99);
    std::uniform_int_distribution<size_t> pick(0, std::size(PIECES) - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20000; ++round) {
        std::string s;
        // Piece counts cycle from 0 to 89, and every third round appends up to 39 random bytes.
        size_t pieces = static_cast<size_t>(round % 90);
        for (size_t p = 0; p < pieces; ++p) s += PIECES[pick(rng)];
        if (round % 3 == 0)
            for (int b = round % 40; b > 0; --b) s += static_cast<char>(byte(rng));
        bool valid;
        std::string want = reference_lossy(s, &valid);
        ASSERT_EQ(lossy_utf8(s), want) << testing::PrintToString(s);
        ASSERT_EQ(is_valid_utf8(s), valid) << testing::PrintToString(s);
    }
}

TEST(LossyUtf8, DecodesLargeMixedBuffers) {
    std::mt19937_64 rng(5);
    for (int kind = 0; kind < 3; ++kind) {
        // Each buffer is 65,536 bytes of ASCII. Kind 0 randomises every byte, kind 1 every 97th
        // byte, and kind 2 only the last four.
        std::string s(1 << 16, 'x');
        for (size_t i = 0; i < s.size(); ++i)
            if (kind == 0 || (kind == 1 && i % 97 == 0) || (kind == 2 && i > s.size() - 5))
                s[i] = static_cast<char>(rng());
        bool valid;
        EXPECT_EQ(lossy_utf8(s), reference_lossy(s, &valid)) << kind;
    }
}

TEST(LossyUtf8, FindsOneFaultAtEveryPlaceOfLongText) {
    // Well-formed text is copied whole up to its first fault, wherever that is.
    std::string good;
    while (good.size() < 300) good += "ab\u00e9\u4e2d\U0001F600cdefgh";
    // Each unit is 17 bytes, so good holds 18 units, 306 bytes. The fault goes at every offset
    // from 0 to 306, including inside multi-byte sequences, which then break as well.
    for (std::string_view fault : {"\xFF", "\xE4\xB8", "\x80"})
        for (size_t at = 0; at <= good.size(); ++at) {
            std::string s = good.substr(0, at) + std::string(fault) + good.substr(at);
            bool valid;
            ASSERT_EQ(lossy_utf8(s), reference_lossy(s, &valid)) << at;
            ASSERT_EQ(is_valid_utf8(s), valid) << at;
        }
    // Sequences across every place of the word and block seams.
    for (size_t shift = 0; shift < 64; ++shift) {
        // Prefixes of 0 to 63 ASCII bytes shift every sequence through every alignment, and valid
        // text must come back unchanged.
        std::string s = std::string(shift, 'x') + good;
        EXPECT_EQ(lossy_utf8(s), s) << shift;
        EXPECT_TRUE(is_valid_utf8(s)) << shift;
    }
}

}  // namespace
}  // namespace tolvia
