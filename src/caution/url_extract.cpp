#include "caution/url_extract.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "caution/invented_hosts.hpp"
#include "base/byte_masks.hpp"

namespace tolvia {
namespace {

constexpr size_t npos = std::string_view::npos;

enum : unsigned char { CANDIDATE = 1, JUNK = 2, HOST = 4, DELIMITER = 8, SPACE_LEAD = 16 };

constexpr std::array<unsigned char, 256> make_classes() {
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 256; ++c) {
        bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (alnum) t[c] = CANDIDATE | HOST;
    }
    for (char c : std::string_view("%&-./:=?_")) t[static_cast<unsigned char>(c)] |= CANDIDATE;
    for (char c : std::string_view("),./:]")) t[static_cast<unsigned char>(c)] |= JUNK;
    for (char c : std::string_view("-.")) t[static_cast<unsigned char>(c)] |= HOST;
    for (char c : URL_TOKEN_DELIMITERS) t[static_cast<unsigned char>(c)] |= DELIMITER;
    // The first bytes of White_Space characters.
    for (int c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xC2, 0xE1, 0xE2, 0xE3}) t[c] |= SPACE_LEAD;
    return t;
}
constexpr auto CLASSES = make_classes();

constexpr bool has(char c, unsigned char cls) {
    return CLASSES[static_cast<unsigned char>(c)] & cls;
}
bool is_letter(char c) {
    return static_cast<unsigned char>((c | 0x20) - 'a') < 26;
}
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

// Whether text[at, at + word.size()) lies before end and equals the lower-case
// word, ignoring ASCII case.
bool matches_at(std::string_view text, size_t at, size_t end, std::string_view word) {
    if (at + word.size() > end) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (lower(text[at + i]) != word[i]) return false;
    return true;
}

// Byte length of the character at i; a byte that starts no well-formed
// sequence counts as a character of its own.
size_t char_len(std::string_view s, size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80                 ? 1
               : b >= 0xC2 && b <= 0xDF ? 2
               : b >= 0xE0 && b <= 0xEF ? 3
               : b >= 0xF0 && b <= 0xF4 ? 4
                                        : 1;
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// Byte length of the White_Space character at i, or 0.
size_t whitespace_len(std::string_view s, size_t i) {
    auto at = [&](size_t k) -> unsigned char {
        return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0;
    };
    unsigned char b = at(0);
    if ((b >= 0x09 && b <= 0x0D) || b == 0x20) return 1;
    if (b == 0xC2) return at(1) == 0x85 || at(1) == 0xA0 ? 2 : 0;
    if (b == 0xE1) return at(1) == 0x9A && at(2) == 0x80 ? 3 : 0;  // U+1680
    if (b == 0xE2) {
        if (at(1) == 0x80) {
            unsigned char c = at(2);
            return (c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF ? 3 : 0;
        }
        return at(1) == 0x81 && at(2) == 0x9F ? 3 : 0;  // U+205F
    }
    if (b == 0xE3) return at(1) == 0x80 && at(2) == 0x80 ? 3 : 0;  // U+3000
    return 0;
}

// The four bytes at p, in text order in a little-endian word; bytes past
// the text's end are 0.
uint32_t word_at(std::string_view t, size_t p) {
    uint32_t w = 0;
    if (p + 4 <= t.size())
        std::memcpy(&w, t.data() + p, 4);
    else
        for (size_t i = p; i < t.size(); ++i)
            w |= static_cast<uint32_t>(static_cast<unsigned char>(t[i])) << (8 * (i - p));
    return w;
}

// The ending names without their dot as words of their letters, each with
// the mask of its length.
struct NameWord {
    uint32_t letters, mask;
};
constexpr std::array<NameWord, URL_TLDS.size() + 1> make_name_words() {
    // The last entry fits no word: its mask keeps a byte that it wants as
    // 0, which folding never leaves.
    std::array<NameWord, URL_TLDS.size() + 1> t{};
    t[URL_TLDS.size()] = {0, 0x20};
    for (size_t k = 0; k < URL_TLDS.size(); ++k) {
        std::string_view name = URL_TLDS[k].substr(1);
        for (size_t i = 0; i < name.size(); ++i) {
            t[k].letters |= static_cast<uint32_t>(name[i]) << (8 * i);
            t[k].mask |= 0xFFu << (8 * i);
        }
    }
    return t;
}
constexpr auto NAME_WORDS = make_name_words();

// Setting bit 5 of a byte lower-cases an ASCII letter and turns nothing else
// into a letter, so words so folded compare with lower-case names exactly.
constexpr uint32_t FOLD = 0x20202020;

// No two names begin with the same two letters, so the low five bits of the
// first two folded bytes pick the one ending that may fit; NO_ENDING where none.
constexpr uint8_t NO_ENDING = 0xFF;
constexpr std::array<uint8_t, 32 * 32> make_endings_by_pair() {
    std::array<uint8_t, 32 * 32> t{};
    t.fill(NO_ENDING);
    for (size_t k = 0; k < URL_TLDS.size(); ++k) {
        uint8_t& slot = t[(URL_TLDS[k][1] & 31) * 32 + (URL_TLDS[k][2] & 31)];
        if (slot != NO_ENDING) throw "two endings begin with the same two letters";
        slot = static_cast<uint8_t>(k);
    }
    return t;
}
constexpr auto ENDINGS_BY_PAIR = make_endings_by_pair();

// The ending whose name the bytes of w begin with, ignoring ASCII case, or -1.
// One table look-up and one comparison, whatever the bytes: dense text makes
// any branch on them a guess.
[[gnu::always_inline]] inline int ending_named(uint32_t w) {
    w |= FOLD;
    uint8_t k = ENDINGS_BY_PAIR[(w & 31) * 32 + (w >> 8 & 31)];
    // The table's last entries stand for NO_ENDING: a mask and letters no word fits.
    const NameWord& name = NAME_WORDS[std::min<size_t>(k, URL_TLDS.size())];
    return (w & name.mask) == name.letters ? k : -1;
}

#ifdef __SSE2__
template <class... Lanes>
__m128i any_of_lanes(__m128i first, Lanes... rest) {
    ((first = _mm_or_si128(first, rest)), ...);
    return first;
}
__m128i letter_lanes(__m128i v) {
    return Bytes64::lanes_in(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
}
#endif

// Which bytes of a text are of one class (candidate or host characters),
// worked out 64 at a time, and only for the blocks a scan looks at.
class ClassBits {
public:
    ClassBits(std::string_view t, unsigned char cls) : t_(t), cls_(cls) {}

    // The first position from i on whose byte is not of the class, or the end.
    size_t next_outside(size_t i) {
        while (i < t_.size()) {
            size_t k = i / 64;
            if (uint64_t outside = ~word(k) >> (i % 64))
                return std::min(t_.size(), i + std::countr_zero(outside));
            i = (k + 1) * 64;
        }
        return t_.size();
    }

    // The first position from i on whose byte is of the class, or the end.
    size_t next_inside(size_t i) {
        while (i < t_.size()) {
            size_t k = i / 64;
            if (uint64_t inside = word(k) >> (i % 64))
                return std::min(t_.size(), i + std::countr_zero(inside));
            i = (k + 1) * 64;
        }
        return t_.size();
    }

    // The start of the run of class bytes that ends right before i, not
    // looking before lo.
    size_t run_start(size_t i, size_t lo) {
        while (i > lo) {
            size_t k = (i - 1) / 64;
            if (uint64_t outside = ~word(k) << (63 - (i - 1) % 64))
                return std::max(lo, i - static_cast<size_t>(std::countl_zero(outside)));
            i = k * 64;
        }
        return lo;
    }

    // The bits of the 64 bytes from 64k on.
    uint64_t bits(size_t k) { return word(k); }

private:
    // Words are worked out a chunk at a time: the scans' look-ups hop
    // around, and a test per word would be a guess each time.
    static constexpr size_t CHUNK = 8;

    [[gnu::always_inline]] uint64_t word(size_t k) {
        size_t c = k / CHUNK;
        if (c / 64 >= have_.size() || !(have_[c / 64] >> (c % 64) & 1)) [[unlikely]]
            fill(c);
        return words_[k];
    }

    [[gnu::noinline]] void fill(size_t c) {
        if (words_.empty()) {
            words_.resize((t_.size() / 64 / CHUNK + 1) * CHUNK);
            have_.resize(words_.size() / CHUNK / 64 + 1);
        }
        size_t i = c * CHUNK;
#ifdef __SSE2__
        // The words whose 64 bytes the text holds, all at once where the
        // processor allows.
        if (has_byte_shuffle()) {
            size_t whole = std::min((c + 1) * CHUNK, t_.size() / 64);
            if (whole > i) class_bits(nibbles(), t_.data() + 64 * i, &words_[i], whole - i);
            i = std::max(i, whole);
        }
#endif
        for (; i < (c + 1) * CHUNK; ++i) words_[i] = compute(i);
        have_[c / 64] |= 1ull << (c % 64);
    }

    uint64_t compute(size_t k) const {
        size_t base = k * 64;
#ifdef __SSE2__
        if (base + 64 <= t_.size()) {
            Bytes64 b(t_.data() + base);
            if (cls_ == CANDIDATE)
                return b.where([](__m128i v) {
                    return any_of_lanes(letter_lanes(v), Bytes64::lanes_in(v, '%', '&'), Bytes64::lanes_in(v, '-', ':'),
                                        Bytes64::lanes_is(v, '='), Bytes64::lanes_is(v, '?'), Bytes64::lanes_is(v, '_'));
                });
            if (cls_ == HOST)
                return b.where([](__m128i v) {
                    return any_of_lanes(letter_lanes(v), Bytes64::lanes_in(v, '0', '9'), Bytes64::lanes_in(v, '-', '.'));
                });
            return b.where([](__m128i v) {
                return any_of_lanes(Bytes64::lanes_is(v, '"'), Bytes64::lanes_in(v, '\'', ')'), Bytes64::lanes_is(v, '<'),
                                    Bytes64::lanes_is(v, '>'), Bytes64::lanes_is(v, '['), Bytes64::lanes_is(v, ']'),
                                    Bytes64::lanes_is(v, '{'), Bytes64::lanes_is(v, '}'));
            });
        }
#endif
        uint64_t m = 0;
        for (size_t i = base; i < t_.size(); ++i) m |= static_cast<uint64_t>(has(t_[i], cls_)) << (i - base);
        return m;
    }

#ifdef __SSE2__
    const NibbleClass& nibbles() const {
        static constexpr NibbleClass CANDIDATES([](unsigned char c) { return has(static_cast<char>(c), CANDIDATE); });
        static constexpr NibbleClass HOSTS([](unsigned char c) { return has(static_cast<char>(c), HOST); });
        static constexpr NibbleClass DELIMITERS([](unsigned char c) { return has(static_cast<char>(c), DELIMITER); });
        return cls_ == CANDIDATE ? CANDIDATES : cls_ == HOST ? HOSTS : DELIMITERS;
    }
#endif

    std::string_view t_;
    unsigned char cls_;
    std::vector<uint64_t> words_, have_;
};

// Where an offer stands in the order in which the steps would make it: view
// by view (whitespace-free, mirrored, tokens), token by token in the token
// view, prefix or ending by table order, then from left to right. Packed in
// two words, as every offer compares keys; positions stay far below 2^58.
struct OfferKey {
    uint64_t major = 0, minor = 0;  // pass and token; list and position

    OfferKey() = default;
    OfferKey(size_t pass, size_t token) : major(uint64_t{pass} << 62 | token) {}

    // This key for an occurrence of a prefix or ending list at pos.
    OfferKey at(size_t list, size_t pos) const {
        OfferKey k = *this;
        k.minor = uint64_t{list} << 58 | pos;
        return k;
    }
    size_t pass() const { return major >> 62; }
    bool operator<(const OfferKey& o) const { return major < o.major || (major == o.major && minor < o.minor); }
};

// The hosts found so far, beside a hash table of every host already judged
// (kept or turned down), so that a head dense with addresses neither walks
// the list nor builds a string for each candidate: the judged hosts' bytes
// stand one after another in one buffer, each padded with zeros to whole
// 16-byte blocks so that a comparison takes a block at a time, and each slot
// of the table holds the host's length and part of its hash, so that most
// probes read nothing else. A pass offers its hosts in the order of the
// text; each new host keeps the first place at which the steps' own order
// would have offered it, and the new hosts join the list in that order.
class HostTable {
public:
    static constexpr uint32_t NO_HOST = UINT32_MAX;

    explicit HostTable(std::vector<std::string>& hosts) : hosts_(hosts) {
        // Listed hosts are judged already; one that no offer can equal needs no place.
        for (const auto& h : hosts)
            if (h.size() >= MIN_HOST && h.size() <= MAX_HOST) {
                Padded bytes(h.data(), h.size(), h.size(), false);
                find_or_add(bytes, h.size(), {});
            }
        for (uint32_t id : fresh_) firsts_[id] = {};
        fresh_.clear();
    }

    // Offers the host that stands at p in the text, in the text's own case;
    // returns its id, or NO_HOST when its length rules it out. readable:
    // how many bytes from p on the text has.
    uint32_t offer(const char* p, size_t len, size_t readable, const OfferKey& key) {
        if (len < MIN_HOST || len > MAX_HOST) return NO_HOST;
        uint32_t id = find_or_add(Padded(p, len, readable, true), len, key);
        touch(id, key);
        return id;
    }

    // Offers again the host with that id. A host not waiting to join the
    // list has the least key, which no offer goes before.
    void touch(uint32_t id, const OfferKey& key) {
        OfferKey& first = firsts_[id];
        if (key < first) first = key;
    }

    // Appends the hosts first kept since the last call, in the order of
    // their first offers; when asked, those that no text named stay out,
    // judged among all the listed hosts before any string is made.
    void end_pass(bool leave_out_invented = false) {
        // Sorted beside their keys: looking each key up in firsts_ at every
        // comparison would hop around memory.
        std::vector<std::pair<OfferKey, uint32_t>> order;
        order.reserve(fresh_.size());
        for (uint32_t id : fresh_) order.push_back({firsts_[id], id});
        std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string_view> listed(hosts_.begin(), hosts_.end());
        size_t before = listed.size();
        for (const auto& [key, id] : order) listed.push_back(host(id));
        std::vector<bool> invented =
            leave_out_invented ? invented_hosts(listed) : std::vector<bool>(listed.size());
        for (size_t k = before; k < listed.size(); ++k) {
            firsts_[order[k - before].second] = {};
            if (!invented[k]) hosts_.push_back(std::string(listed[k]));
        }
        fresh_.clear();
    }

private:
    static constexpr size_t MIN_HOST = 5, MAX_HOST = 80, BLOCK = 16, SHORT = 2 * BLOCK;

    // A host of at most MAX_HOST bytes, lower-cased when asked, with zeros
    // after it up to the end of its last block, and at least SHORT bytes
    // long: most hosts are that short, and then each step works on a fixed
    // size, with no branch that depends on the length.
    struct Padded {
        alignas(BLOCK) char bytes[MAX_HOST];

        Padded(const char* p, size_t len, size_t readable, bool fold) {
            // One fixed-size copy when the text has the bytes, which are
            // then masked off.
            if (readable >= MAX_HOST)
                std::memcpy(bytes, p, MAX_HOST);
            else
                std::memcpy(bytes, p, len);
            fold_block(0, len, fold);
            fold_block(BLOCK, len, fold);
            for (size_t k = SHORT; k < len; k += BLOCK) fold_block(k, len, fold);
        }

        void fold_block(size_t k, size_t len, bool fold) {
#ifdef __SSE2__
            const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
            __m128i v = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + k));
            __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('A'));
            __m128i upper = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(25)), d);
            if (fold) v = _mm_or_si128(v, _mm_and_si128(upper, _mm_set1_epi8(0x20)));
            // len - k as a signed byte: below 0 (no byte inside) when k is past len.
            __m128i inside = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(len - k)), index);
            _mm_store_si128(reinterpret_cast<__m128i*>(bytes + k), _mm_and_si128(v, inside));
#else
            for (size_t i = k; i < k + BLOCK; ++i) bytes[i] = i >= len ? 0 : fold ? lower(bytes[i]) : bytes[i];
#endif
        }
    };

    // The blocks that a padded host of len bytes takes.
    static size_t blocks(size_t len) { return std::max(SHORT, len + BLOCK - 1) / BLOCK; }

    // The hash of a padded host of len bytes: a sum of its eight-byte words,
    // each times a constant of its place, mixed.
    static uint64_t hash(const char* padded, size_t len) {
        constexpr uint64_t K[MAX_HOST / 8] = {0x9E3779B97F4A7C15ull, 0xBF58476D1CE4E5B9ull, 0x94D049BB133111EBull,
                                              0xD6E8FEB86659FD93ull, 0xA0761D6478BD642Full, 0xE7037ED1A0B428DBull,
                                              0x8EBC6AF09C88C6E3ull, 0x589965CC75374CC3ull, 0x1D8E4E27C47D124Full,
                                              0xC2B2AE3D27D4EB4Full};
        uint64_t h = 0, w;
        // Zero words add nothing, so the short hosts' words are all taken.
        for (size_t i = 0; i < SHORT; i += 8) {
            std::memcpy(&w, padded + i, 8);
            h += w * K[i / 8];
        }
        for (size_t i = SHORT; i < len; i += 8) {
            std::memcpy(&w, padded + i, 8);
            h += w * K[i / 8];
        }
        h ^= h >> 32;
        h *= 0xD6E8FEB86659FD93ull;
        return h ^ (h >> 29);
    }

    // The tests of a lower-case host of the right length.
    static bool acceptable(std::string_view host) {
        // The ending first: most hosts turned down lack one.
        if (!ends_with_ending(host)) return false;
        size_t n = host.size();
        for (auto ignored : URL_IGNORED_HOSTS) {
            // The place of the dot before the entry tells most hosts apart
            // before any byte of the entry is compared.
            size_t m = ignored.size();
            if (n >= m && (n == m || host[n - m - 1] == '.') && host.substr(n - m) == ignored) return false;
        }
        return true;
    }

    // Whether host ends with an entry of URL_TLDS: a dot, then a name of
    // two to four letters that the word after the dot names in full.
    static bool ends_with_ending(std::string_view host) {
        size_t n = host.size();
        for (size_t len = 3; len <= 5 && len <= n; ++len) {
            size_t dot = n - len;
            if (host[dot] != '.') continue;
            // The name must fill the host's rest, which is at most four bytes.
            if (int k = ending_named(word_at(host, dot + 1)); k >= 0 && URL_TLDS[static_cast<size_t>(k)].size() == len)
                return true;
        }
        return false;
    }

    const char* stored(uint32_t id) const { return bytes_.data() + BLOCK * entries_[id].block; }
    std::string_view host(uint32_t id) const { return {stored(id), entries_[id].len}; }

    // Whether the stored host id has the bytes of host, padding included.
    bool same(uint32_t id, const Padded& host, size_t len) const {
        const char* s = stored(id);
#ifdef __SSE2__
        auto equal = [&](size_t k) {
            __m128i a = _mm_load_si128(reinterpret_cast<const __m128i*>(host.bytes + k));
            __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k));
            return _mm_movemask_epi8(_mm_cmpeq_epi8(a, b));
        };
        if ((equal(0) & equal(BLOCK)) != 0xFFFF) return false;
        for (size_t k = SHORT; k < len; k += BLOCK)
            if (equal(k) != 0xFFFF) return false;
        return true;
#else
        return std::memcmp(s, host.bytes, len) == 0;
#endif
    }

    // A slot holds the high bits of its host's hash and the host's length
    // above the host's id plus one; 0 marks an empty slot.
    static uint64_t slot_key(uint64_t h, size_t len) { return h >> 40 << 40 | uint64_t{len} << 32; }

    uint32_t find_or_add(const Padded& host, size_t len, const OfferKey& key) {
        if (2 * (entries_.size() + 1) > slots_.size()) grow();
        uint64_t h = hash(host.bytes, len), want = slot_key(h, len);
        size_t mask = slots_.size() - 1;
        for (size_t i = h & mask;; i = (i + 1) & mask) {
            uint64_t slot = slots_[i];
            if (slot == 0) {
                auto id = static_cast<uint32_t>(entries_.size());
                entries_.push_back({static_cast<uint32_t>(bytes_.size() / BLOCK), static_cast<uint32_t>(len)});
                bytes_.append(host.bytes, blocks(len) * BLOCK);
                bool kept = acceptable(this->host(id));
                firsts_.push_back(kept ? key : OfferKey{});
                if (kept) fresh_.push_back(id);
                slots_[i] = want | (id + 1);
                return id;
            }
            if ((slot & ~0xFFFFFFFFull) == want && same(static_cast<uint32_t>(slot - 1), host, len))
                return static_cast<uint32_t>(slot - 1);
        }
    }

    void grow() {
        slots_.assign(std::max<size_t>(64, 2 * slots_.size()), 0);
        size_t mask = slots_.size() - 1;
        for (uint32_t id = 0; id < entries_.size(); ++id) {
            uint64_t h = hash(stored(id), entries_[id].len);
            size_t i = h & mask;
            while (slots_[i] != 0) i = (i + 1) & mask;
            slots_[i] = slot_key(h, entries_[id].len) | (id + 1);
        }
    }

    struct Entry {
        uint32_t block;  // where its bytes start in bytes_, in blocks
        uint32_t len;
    };

    std::vector<std::string>& hosts_;
    std::string bytes_;
    std::vector<Entry> entries_;
    std::vector<OfferKey> firsts_;  // by id: the first offer of a host waiting to join the list
    std::vector<uint64_t> slots_;
    std::vector<uint32_t> fresh_;
};

constexpr size_t PREFIX_LISTS = URL_PREFIXES.size();

// Byte length of the prefix or ending of an occurrence list.
constexpr std::array<uint8_t, PREFIX_LISTS + URL_TLDS.size()> LIST_LENGTHS = [] {
    std::array<uint8_t, PREFIX_LISTS + URL_TLDS.size()> t{};
    for (size_t k = 0; k < PREFIX_LISTS; ++k) t[k] = static_cast<uint8_t>(URL_PREFIXES[k].size());
    for (size_t k = 0; k < URL_TLDS.size(); ++k)
        t[PREFIX_LISTS + k] = static_cast<uint8_t>(URL_TLDS[k].size());
    return t;
}();

// The endings' lengths, and 0 after them for where no ending cuts.
constexpr std::array<uint8_t, URL_TLDS.size() + 1> CUT_LENGTHS = [] {
    std::array<uint8_t, URL_TLDS.size() + 1> t{};
    for (size_t k = 0; k < URL_TLDS.size(); ++k) t[k] = static_cast<uint8_t>(URL_TLDS[k].size());
    return t;
}();

// Where whitespace stood in a text that it was taken out of: bit i is set
// when whitespace stood right before byte i.
using GapBits = std::vector<uint64_t>;

// One pass of the prefix scan and the domain-ending scan over a text, made
// in a single sweep from left to right, one run of candidate characters at a
// time: every candidate lies inside one run, so the run's occurrences, cuts
// and candidates are worked out together, and each offer carries the place
// the scan's own order gives it. The cost stays linear however the text is made.
//
// Swept over the whitespace-free text with the places of its whitespace, the
// pass gives the token view as well. Whitespace and the delimiters cut
// tokens, and none of them is a candidate or host character, so a token's
// candidates lie in the runs of the text cut at whitespace. A run that no
// whitespace cuts is the same in both, and gives the same candidates again;
// only the runs that whitespace cuts are gone through a second time, part by
// part, with what the first time found in them.
class ViewScan {
public:
    ViewScan(std::string_view text, size_t pass, const GapBits* gaps = nullptr)
        : t_(text),
          pass_(pass),
          gaps_(gaps),
          candidates_(text, CANDIDATE),
          hosts_(text, HOST),
          delimiters_(text, DELIMITER) {}

    bool found_reversed_endings() const { return found_reversed_; }

    void sweep(HostTable& table) {
        table_ = &table;
        size_t n = t_.size(), base = 0;
        // Blocks that have 8 bytes readable on either side need no bounds checks.
        for (; base + 64 <= n; base += 64) {
            Bytes64 b(t_.data() + base);
            uint64_t colons = b.is(':');
            bool inner = base >= 8 && base + 72 <= n;
            for (uint64_t marks = b.is('.') | colons; marks; marks &= marks - 1) {
                int bit = std::countr_zero(marks);
                size_t p = base + static_cast<size_t>(bit);
                if (colons >> bit & 1)
                    inner ? colon<true>(p) : colon<false>(p);
                else
                    inner ? dot<true>(p) : dot<false>(p);
            }
        }
        for (; base < n; ++base) {
            if (t_[base] == ':') colon<false>(base);
            if (t_[base] == '.') dot<false>(base);
        }
        finish_run();
    }

private:
    static constexpr size_t TOKEN_PASS = 2;

    struct Occurrence {
        size_t pos;
        uint8_t list;  // the prefix or ending, by table order, prefixes first
        // Set as the whitespace-free view offers it: its candidate [start,
        // end), and the first ending from start on, by its index.
        uint32_t ending;
        size_t start, end;
    };
    // Where the host of a candidate stands in the text; h is npos when the
    // candidate gives none.
    struct Span {
        size_t h = npos, end = 0;
        bool operator==(const Span&) const = default;
    };
    // A recent start, where its candidate ends, the host span cut from it and that host's id.
    struct Recent {
        size_t start = npos, end = 0;
        Span span;
        uint32_t id = HostTable::NO_HOST;
    };
    // A recent host's place and its id.
    struct SpanId {
        Span span;
        uint32_t id = HostTable::NO_HOST;
    };
    struct Ending {
        size_t pos;
        uint8_t k;
        size_t cut;  // where a candidate starting after the ending before is cut; 0 for none
        // The end of the first ending after this one that the part's end or
        // a byte other than a letter follows; 0 for none.
        size_t complete;
    };

    // Occurrences [occ, occ_end) of the run, and their endings [ending, ending_end).
    struct Stretch {
        size_t occ, occ_end, ending, ending_end;
    };

    // Occurrences come in the order of their positions, run after run.
    [[gnu::always_inline]] void add(size_t list, size_t at) {
        if (!(at < run_end_)) [[unlikely]] {
            finish_run();
            run_end_ = candidates_.next_outside(at);
        }
        run_.push_back({at, static_cast<uint8_t>(list), 0, 0, 0});
        if (list >= PREFIX_LISTS)
            run_endings_.push_back({at, static_cast<uint8_t>(list - PREFIX_LISTS), 0, 0});
    }

    template <bool Inner>
    uint32_t word4(size_t p) const {
        if (!Inner) return word_at(t_, p);
        uint32_t w;
        std::memcpy(&w, t_.data() + p, 4);
        return w;
    }

    // "https://" or "http://" ending at the "://" at p.
    template <bool Inner>
    [[gnu::always_inline]] void colon(size_t p) {
        if (Inner) {
            uint64_t w;
            std::memcpy(&w, t_.data() + p - 5, 8);
            constexpr uint64_t HTTPS = 0x2F2F3A7370747468ull, HTTP = 0x002F2F3A70747468ull;
            if ((w | 0x2020202020ull) == HTTPS)
                add(0, p - 5);
            else if (((w >> 8) | 0x20202020ull) == HTTP)
                add(1, p - 4);
            return;
        }
        if (p + 2 < t_.size() && t_[p + 1] == '/' && t_[p + 2] == '/') {
            if (p >= 5 && matches_at(t_, p - 5, p, "https"))
                add(0, p - 5);
            else if (p >= 4 && matches_at(t_, p - 4, p, "http"))
                add(1, p - 4);
        }
    }

    // "www." and the endings at the dot at p.
    template <bool Inner>
    [[gnu::always_inline]] void dot(size_t p) {
        if (p >= 3 && (word4<Inner>(p - 3) | 0x00202020) == ('w' | 'w' << 8 | 'w' << 16 | '.' << 24))
            add(2, p - 3);
        if (int k = ending_named(p + 1 < t_.size() ? word4<Inner>(p + 1) : 0); k >= 0)
            add(PREFIX_LISTS + static_cast<size_t>(k), p);
        // The mirrored text holds an ending where a name stands reversed
        // right before a dot; it counts in a run long enough for a candidate.
        if (!found_reversed_ && p > 0) {
            uint32_t w = 0;
            if (p >= 4)
                w = __builtin_bswap32(word4<Inner>(p - 4));
            else
                for (size_t i = 0; i < p; ++i)
                    w |= static_cast<uint32_t>(static_cast<unsigned char>(t_[p - 1 - i])) << (8 * i);
            found_reversed_ =
                ending_named(w) >= 0 && candidates_.next_outside(p) - candidates_.run_start(p, 0) >= 8;
        }
    }

    // Offers the candidates of the run gathered so far. A run without an
    // ending gives no host, which must end with one.
    void finish_run() {
        if (!run_endings_.empty()) {
            size_t lo = candidates_.run_start(run_.front().pos, 0);
            offer_run(lo, run_end_);
            if (gaps_) offer_token_parts(lo);
        }
        run_.clear();
        run_endings_.clear();
    }

    // The run [lo, run_end_) as the token view has it: cut at each place
    // where whitespace stood inside it. The first part ends sooner than the
    // run, and each later part starts later; the last part gives anew only
    // the candidates of a walk back that whitespace stopped. The run's own
    // occurrences and endings serve, in place: a part is the stretch of them
    // that starts in it, and the whitespace-free view's cuts, no longer
    // needed, make room for the part's.
    void offer_token_parts(size_t lo) {
        Stretch part{};
        size_t a = lo;
        for (size_t g = next_gap(lo + 1, run_end_); g < run_end_; g = next_gap(g + 1, run_end_)) {
            extend_to(part, g);
            offer_token_part(part, a, g, OfferKey(TOKEN_PASS, a == lo ? token_start(lo) : a), false);
            part = {part.occ_end, part.occ_end, part.ending_end, part.ending_end};
            a = g;
        }
        if (a > lo) {
            extend_to(part, run_end_);
            offer_token_part(part, a, run_end_, OfferKey(TOKEN_PASS, a), true);
        }
    }

    // Takes into the stretch the occurrences (and their endings) that start before b.
    void extend_to(Stretch& part, size_t b) const {
        for (; part.occ_end < run_.size() && run_[part.occ_end].pos < b; ++part.occ_end)
            part.ending_end += run_[part.occ_end].list >= PREFIX_LISTS;
    }

    // The first place in [i, end) where whitespace stood, or end. Looking
    // no further than the run's end keeps a text of many short runs and
    // little whitespace linear.
    size_t next_gap(size_t i, size_t end) const {
        const GapBits& g = *gaps_;
        while (i < end) {
            size_t k = i / 64;
            if (uint64_t m = g[k] >> (i % 64)) return std::min(end, i + std::countr_zero(m));
            i = (k + 1) * 64;
        }
        return end;
    }

    // Where the token that holds position i starts: right after the last
    // delimiter before i, or where whitespace last stood, at i or before.
    size_t token_start(size_t i) {
        const GapBits& g = *gaps_;
        for (size_t k = i / 64 + 1; k-- > 0;) {
            // Bit j: whitespace stood before byte 64k + j, or a delimiter is the byte before it.
            uint64_t cuts = g[k] | delimiters_.bits(k) << 1 | (k > 0 ? delimiters_.bits(k - 1) >> 63 : 0);
            if (k == i / 64) cuts &= ~0ull >> (63 - i % 64);
            if (cuts) return 64 * k + 63 - static_cast<size_t>(std::countl_zero(cuts));
        }
        return 0;
    }

    // Offers the candidates of the run [a, b), and notes for each
    // occurrence where its candidate starts and ends, which the token view
    // takes up.
    void offer_run(size_t a, size_t b) {
        start_offers({0, run_.size(), 0, run_endings_.size()}, a, b);
        OfferKey key(pass_, 0);
        size_t walked_to = npos, walked_start = 0, walked_ending = 0;
        // The first ending at or after the occurrence (the next one, as no
        // two stand at one place), which cuts a candidate that starts there.
        size_t next_ending = 0;
        for (Occurrence& o : run_) {
            size_t s = o.pos, ending = next_ending;
            if (o.list >= PREFIX_LISTS) {
                // Walk back over host characters; a walk that reaches the
                // ending before continues exactly as that one did.
                size_t lo = walked_to == npos ? a : walked_to;
                s = hosts_.run_start(o.pos, lo);
                if (s == lo && walked_to != npos) {
                    s = walked_start;
                    ending = walked_ending;
                }
                walked_to = o.pos;
                walked_start = s;
                walked_ending = ending;
                ++next_ending;
            }
            o.start = s;
            o.ending = static_cast<uint32_t>(ending);
            o.end = offer_from(recent_, s, ending, key.at(o.list, o.pos)).end;
        }
    }

    // Offers the candidates of the token part [a, b) of the run, whose
    // occurrences and endings the stretch holds, those that run on past b
    // (and so belong to no token) aside. A walk back stops at a where the
    // whitespace-free view's went further, and nowhere else. A candidate
    // from the same start as there is the same when it ended before b
    // there, or when the part ends with the run (ends_run): its host is in
    // the table already, at an earlier place.
    void offer_token_part(const Stretch& part, size_t a, size_t b, OfferKey key, bool ends_run) {
        if (part.ending == part.ending_end) return;
        start_offers(part, a, b);
        // Unless an ending stands right before b, glued to a letter behind
        // it: it ends a host in the token that it ended in no candidate of
        // the whitespace-free view. Only the part's last ending can.
        const Ending& last = run_endings_[part.ending_end - 1];
        bool ends_before_letter = b < t_.size() && last.pos + CUT_LENGTHS[last.k] == b && is_letter(t_[b]);
        for (size_t i = part.occ; i < part.occ_end; ++i) {
            const Occurrence& o = run_[i];
            if (o.pos + LIST_LENGTHS[o.list] > b) [[unlikely]]
                continue;
            bool stopped_at_a = o.start < a;
            if (!stopped_at_a && (ends_run || (o.end < b && !ends_before_letter))) continue;
            // The first ending from a on is the stretch's first.
            size_t s = stopped_at_a ? a : o.start, ending = stopped_at_a ? part.ending : o.ending;
            offer_from(token_recent_, s, ending, key.at(o.list, o.pos), &recent_[s % recent_.size()]);
        }
    }

    // Makes the stretch of [a, b) the one whose candidates are offered.
    void start_offers(const Stretch& part, size_t a, size_t b) {
        part_ = part;
        part_trim_ = b;
        while (part_trim_ > a && has(t_[part_trim_ - 1], JUNK)) --part_trim_;
        find_cuts(b);
    }

    // Offers the host of the candidate from s, whose first ending from s on
    // is the one given, unless recent holds it already; returns its entry
    // there. bare: the whitespace-free view's entry for s, whose host the
    // table has already.
    const Recent& offer_from(std::array<Recent, 64>& recent, size_t s, size_t ending, const OfferKey& at,
                             const Recent* bare = nullptr) {
        Recent& r = recent[s % recent.size()];
        if (r.start == s) {
            if (r.id != HostTable::NO_HOST) table_->touch(r.id, at);
            return r;
        }
        r.start = s;
        r.end = candidate_end(s, ending);
        r.id = HostTable::NO_HOST;
        bool same_start = bare && bare->start == s;
        if (same_start && bare->end == r.end) return r;
        r.span = host_span(s, r.end);
        if (same_start && bare->span == r.span) return r;
        if (r.span.h != npos) r.id = offer_span(r.span, at);
        return r;
    }

    // Offers the host that stands at span. Candidates from different
    // starts often share their host's place ("https://www." and "www."
    // before one host), which then needs no look-up in the table.
    uint32_t offer_span(const Span& span, const OfferKey& at) {
        SpanId& m = span_ids_[span.h % span_ids_.size()];
        if (m.span == span) {
            if (m.id != HostTable::NO_HOST) table_->touch(m.id, at);
        } else {
            m.span = span;
            m.id = table_->offer(t_.data() + span.h, span.end - span.h, t_.size() - span.h, at);
        }
        return m.id;
    }

    // For each ending of the part, the cut of a candidate that starts after
    // the ending before it: right after the first occurrence of the first
    // ending (in table order) whose first occurrence from there on is
    // followed by a letter, unless a later ending is followed by the part's
    // end or by a byte other than a letter: then the letters after the first
    // cut go on with the host, which ends right after the nearest such
    // ending. Worked out from the part's right end b. An ending that runs on
    // past b is in no token: it neither cuts nor ends a host there, and
    // where it is the first of its kind, that kind cuts nothing without it.
    void find_cuts(size_t b) {
        // Without a branch on the bytes: the endings' followers in dense
        // text are a guess. The entry past the endings stands for no cut.
        size_t first_cut[URL_TLDS.size() + 1];  // read only where set: no clearing needed
        first_cut[URL_TLDS.size()] = 0;
        uint32_t cutting = 0;  // endings whose first occurrence is followed by a letter
        size_t complete = 0;
        for (size_t j = part_.ending_end; j-- > part_.ending;) {
            Ending& e = run_endings_[j];
            size_t after = e.pos + CUT_LENGTHS[e.k];
            e.complete = complete;
            // b > 0, as the ending starts before it.
            uint32_t letter = (after < b) & is_letter(t_[std::min(after, b - 1)]);
            complete = after <= b && !letter ? after : complete;
            first_cut[e.k] = e.complete ? e.complete : after;
            cutting = (cutting & ~(1u << e.k)) | letter << e.k;
            e.cut = first_cut[std::countr_zero(cutting | 1u << URL_TLDS.size())];
        }
    }

    // Where the candidate cut from position s in the part ends; ending: the
    // first ending at or after s, by its index.
    size_t candidate_end(size_t s, size_t ending) const {
        if (ending < part_.ending_end && run_endings_[ending].cut) return run_endings_[ending].cut;
        return std::max(s, part_trim_);
    }

    // Where the host of the candidate [s, end) stands; none when the
    // candidate is too short or its host too long.
    Span host_span(size_t s, size_t end) {
        if (end - s < 8) return {};

        // The candidate has 8 bytes, room for any prefix.
        uint64_t w;
        std::memcpy(&w, t_.data() + s, 8);
        constexpr uint64_t HTTPS = 0x2F2F3A7370747468ull, HTTP = 0x002F2F3A70747468ull, WWW = 0x2E777777ull;
        size_t a = s + ((w | 0x2020202020ull) == HTTPS                          ? 8
                        : ((w & 0x00FFFFFFFFFFFFFFull) | 0x20202020ull) == HTTP ? 7
                        : ((w & 0xFFFFFFFFull) | 0x202020ull) == WWW            ? 4
                                                                                : 0);
        if (!(chain_lo_ != npos && a >= chain_lo_ && a <= chain_end_ && (a - chain_lo_) % 4 == 0)) {
            chain_lo_ = chain_end_ = a;
            while (chain_end_ + 4 <= t_.size() && (word_at(t_, chain_end_) | 0x202020u) == WWW) chain_end_ += 4;
        }
        size_t h = a + 4 * std::min((chain_end_ - a) / 4, (end - a) / 4);
        // Only hosts of at most 80 bytes count, so the '/' is looked for no further.
        size_t limit = std::min(end, h + 81);
        size_t slash = find_slash(h, limit);
        if (slash == limit && limit < end) return {};
        return {h, slash};
    }

    // The first '/' in [from, to), or to. The host is short, so a block of
    // 16 bytes mostly holds it whole, where a call would branch on its length.
    size_t find_slash(size_t from, size_t to) const {
#ifdef __SSE2__
        if (to + 16 <= t_.size()) {
            for (size_t i = from; i < to; i += 16) {
                __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t_.data() + i));
                if (int m = _mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('/'))))
                    return std::min(to, i + static_cast<size_t>(std::countr_zero(static_cast<unsigned>(m))));
            }
            return to;
        }
#endif
        const void* slash = std::memchr(t_.data() + from, '/', to - from);
        return slash ? static_cast<size_t>(static_cast<const char*>(slash) - t_.data()) : to;
    }

    std::string_view t_;
    size_t pass_;
    const GapBits* gaps_;
    ClassBits candidates_, hosts_, delimiters_;
    HostTable* table_ = nullptr;
    bool found_reversed_ = false;
    // The run being gathered: its occurrences in order, and their endings.
    std::vector<Occurrence> run_;
    std::vector<Ending> run_endings_;
    Stretch part_{};  // what is being offered
    size_t run_end_ = 0, part_trim_ = 0;
    // The hosts of recent starts, which the occurrences of a part share; the
    // token view's parts have their own, as their candidates differ.
    std::array<Recent, 64> recent_, token_recent_;
    std::array<SpanId, 64> span_ids_;
    size_t chain_lo_ = npos, chain_end_ = 0;
};
// Each character's bytes reversed where they stand, then the whole: the
// characters end up in reverse order, each in its own byte order, with no
// second buffer to fill.
void reverse_chars_in_place(std::string& s) {
    for (size_t i = 0; i < s.size();) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        size_t n = char_len(s, i);
        if (n >= 2) std::swap(s[i], s[i + n - 1]);
        if (n == 4) std::swap(s[i + 1], s[i + 2]);
        i += n;
    }
    std::reverse(s.begin(), s.end());
}

// The bytes of s from last to first, eight at a time.
std::string reverse_bytes(std::string_view s) {
    std::string out(s.size(), '\0');
    size_t n = s.size(), i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        w = __builtin_bswap64(w);
        std::memcpy(out.data() + n - i - 8, &w, 8);
    }
    for (; i < n; ++i) out[n - 1 - i] = s[i];
    return out;
}

// Whitespace characters are whole characters whose first byte never lies
// inside another character, so they are looked for byte by byte, 64 bytes at
// a time: only the bytes that can begin one are examined closely, and the
// ASCII ones not even those. gaps, when given, gets the places where
// whitespace stood.
std::string strip_whitespace(std::string_view text, GapBits* gaps) {
    if (gaps) gaps->assign(text.size() / 64 + 2, 0);
    constexpr size_t SHORT_COPY = 32;
    std::string out;
    // The room past the text lets a short piece be copied at a fixed size.
    out.resize_and_overwrite(text.size() + SHORT_COPY, [&](char* o, size_t) {
        size_t w = 0, from = 0, n = text.size();
        // Most pieces between whitespace are short: those are copied with
        // two fixed moves rather than a call whose branches follow the length.
        auto copy = [&](size_t end) {
            size_t len = end - from;
            if (len <= SHORT_COPY && from + SHORT_COPY <= n)
                std::memcpy(o + w, text.data() + from, SHORT_COPY);
            else
                std::memcpy(o + w, text.data() + from, len);
            w += len;
        };
        auto cut = [&](size_t i, size_t len) {
            copy(i);
            from = i + len;
            if (gaps) (*gaps)[w / 64] |= 1ull << (w % 64);
        };
        auto cut_at = [&](size_t i) {
            if (size_t len = i >= from ? whitespace_len(text, i) : 0) cut(i, len);
        };
        size_t base = 0;
        for (; base + 64 <= n; base += 64) {
            Bytes64 b(text.data() + base);
            uint64_t ascii = b.in(0x09, 0x0D) | b.is(0x20);
            for (uint64_t leads = ascii | b.is(0xC2) | b.in(0xE1, 0xE3); leads; leads &= leads - 1) {
                int bit = std::countr_zero(leads);
                if (ascii >> bit & 1)
                    cut(base + static_cast<size_t>(bit), 1);
                else
                    cut_at(base + static_cast<size_t>(bit));
            }
        }
        for (size_t i = base; i < n; ++i)
            if (has(text[i], SPACE_LEAD)) cut_at(i);
        copy(n);
        return w;
    });
    return out;
}

}  // namespace

std::string_view cut_url_candidate(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && has(text[n], CANDIDATE)) ++n;
    while (n > 0 && has(text[n - 1], JUNK)) --n;
    std::string_view run = text.substr(0, n);
    std::string low = ascii_lower(run);
    std::string_view l = low;
    auto letter_after = [&](size_t end) { return end < run.size() && is_letter(run[end]); };
    for (auto tld : URL_TLDS) {
        size_t q = l.find(tld);
        if (q == npos || !letter_after(q + tld.size())) continue;
        // The letters after the ending go on with the host when a later
        // ending ends it: the host then ends right after the nearest one.
        size_t end = npos;
        for (auto later : URL_TLDS)
            for (size_t r = l.find(later, q + 1); r != npos && r + later.size() < end;
                 r = l.find(later, r + 1))
                if (!letter_after(r + later.size())) {
                    end = r + later.size();
                    break;
                }
        return run.substr(0, end == npos ? q + tld.size() : end);
    }
    return run;
}

std::string url_host(std::string_view candidate) {
    std::string low = ascii_lower(candidate);
    std::string_view rest = low;
    for (auto prefix : URL_PREFIXES)
        if (rest.starts_with(prefix)) {
            rest.remove_prefix(prefix.size());
            break;
        }
    rest = rest.substr(0, rest.find('/'));
    while (rest.starts_with("www.")) rest.remove_prefix(4);
    return std::string(rest);
}

void accept_url_host(std::vector<std::string>& hosts, std::string_view candidate) {
    if (candidate.size() < 8) return;
    std::string host = url_host(candidate);
    HostTable table(hosts);
    table.offer(host.data(), host.size(), host.size(), {});
    table.end_pass();
}

void find_urls(std::string_view text, std::vector<std::string>& hosts) {
    HostTable table(hosts);
    ViewScan(text, 0).sweep(table);
    table.end_pass();
}

std::string strip_whitespace(std::string_view text) {
    return strip_whitespace(text, nullptr);
}

std::string reverse_chars(std::string_view text) {
    std::string out(text);
    reverse_chars_in_place(out);
    return out;
}

// Whether the whitespace-free text may hold an ending, forwards or
// reversed, in a run of candidate characters long enough for a candidate;
// false only when it surely holds none, and then no view gives a host. Each
// stretch of bytes around dots is judged once, as the whitespace-free text
// has it; binary heads keep such stretches few and short.
bool may_hold_hosts(std::string_view t) {
    // Bytes that can belong to a dot's run once whitespace is gone: the
    // candidate characters and every byte of a whitespace character.
    auto joins = [](char ch) {
        auto c = static_cast<unsigned char>(ch);
        return has(ch, CANDIDATE) || has(ch, SPACE_LEAD) || (c >= 0x80 && c <= 0xBF);
    };
    constexpr size_t LONGEST = 129;  // a longer stretch is not judged here
    size_t n = t.size();
    for (const char* d = static_cast<const char*>(std::memchr(t.data(), '.', n)); d;) {
        size_t p = static_cast<size_t>(d - t.data()), lo = p, hi = p + 1;
        while (lo > 0 && joins(t[lo - 1]))
            if (hi - --lo > LONGEST) return true;
        while (hi < n && joins(t[hi]))
            if (++hi - lo > LONGEST) return true;
        // The stretch without its whitespace: no whitespace character
        // crosses its edges.
        char kept[LONGEST];
        bool dot[LONGEST];
        size_t k = 0;
        for (size_t i = lo; i < hi;) {
            if (size_t w = whitespace_len(t, i)) {
                i += w;
                continue;
            }
            dot[k] = t[i] == '.';
            kept[k++] = t[i++];
        }
        for (size_t at = 0; at < k; ++at) {
            if (!dot[at]) continue;
            uint32_t after = 0, before = 0;
            for (size_t i = 0; i < 4 && at + 1 + i < k; ++i)
                after |= static_cast<uint32_t>(static_cast<unsigned char>(kept[at + 1 + i])) << (8 * i);
            for (size_t i = 0; i < 4 && i < at; ++i)
                before |= static_cast<uint32_t>(static_cast<unsigned char>(kept[at - 1 - i])) << (8 * i);
            if (ending_named(after) < 0 && ending_named(before) < 0) continue;
            size_t a = at, b = at + 1;
            while (a > 0 && has(kept[a - 1], CANDIDATE)) --a;
            while (b < k && has(kept[b], CANDIDATE)) ++b;
            if (b - a >= 8) return true;
        }
        d = hi < n ? static_cast<const char*>(std::memchr(t.data() + hi, '.', n - hi)) : nullptr;
    }
    return false;
}

std::vector<std::string> extract_urls(std::string_view text) {
    std::vector<std::string> hosts;
    if (!may_hold_hosts(text)) return hosts;
    HostTable table(hosts);
    // Every host ends with an ending, which the whitespace-free text then
    // holds, forwards for itself and the tokens, reversed for the mirrored
    // text: a view without one gives nothing and is not scanned.
    GapBits gaps;
    std::string bare = strip_whitespace(text, &gaps);
    ViewScan bare_scan(bare, 0, &gaps);
    bare_scan.sweep(table);
    if (bare_scan.found_reversed_endings()) {
        // Byte order and character order agree on where every ASCII byte of
        // the mirrored text stands, and the scan reads only ASCII bytes, so
        // a plain byte reversal serves.
        std::string mirrored = reverse_bytes(bare);
        ViewScan(mirrored, 1).sweep(table);
    }
    table.end_pass(true);
    return hosts;
}

}  // namespace tolvia
