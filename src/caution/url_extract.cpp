// The host names a text mentions. extract_urls first asks whether any view
// of the text can give a host at all (a file head mostly cannot, and then that
// look is all it costs); then it scans the text without whitespace, that
// text mirrored, and the tokens, all into one list, and leaves out the hosts
// that no text named. A scan (UrlScan) offers the candidates of the prefix
// scan and the domain-ending scan in their order, and keeps the work on each
// bounded, so that any text costs time in proportion to its length.
#include "caution/url_extract.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "base/ascii_case.hpp"
#include "caution/invented_hosts.hpp"
#include "base/white_space.hpp"

namespace tolvia {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr size_t SHORTEST_CANDIDATE = 8, SHORTEST_TOKEN = 8, SHORTEST_HOST = 5, LONGEST_HOST = 80;

// The character classes of the steps, by byte.
enum : uint8_t { CANDIDATE = 1, HOST = 2, JUNK = 4, DELIMITER = 8, PREFIX_START = 16, SPACE_START = 32 };
constexpr std::array<uint8_t, 256> CLASSES = [] {
    std::array<uint8_t, 256> t{};
    auto mark = [&](std::string_view chars, uint8_t cls) {
        for (char c : chars) t[static_cast<unsigned char>(c)] |= cls;
    };
    for (int c = 0; c < 256; ++c)
        if (ascii_alnum(static_cast<char>(c))) t[c] = CANDIDATE | HOST;
    mark("%&-./:=?_", CANDIDATE);
    mark("-.", HOST);
    mark("),./:]", JUNK);
    mark({URL_TOKEN_DELIMITERS.data(), URL_TOKEN_DELIMITERS.size()}, DELIMITER);
    // The bytes a whitespace character can begin with: the ASCII ones, and
    // the first bytes of the others (white_space_length also takes U+0085
    // and U+00A0 in their long form after 0xE0).
    for (int c : {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0xC2, 0xE0, 0xE1, 0xE2, 0xE3}) t[c] |= SPACE_START;
    for (std::string_view prefix : URL_PREFIXES) {
        const char first[] = {prefix[0], static_cast<char>(prefix[0] - 'a' + 'A')};
        mark({first, 2}, PREFIX_START);
    }
    return t;
}();

bool is(char c, uint8_t cls) {
    return CLASSES[static_cast<unsigned char>(c)] & cls;
}

bool is_letter(char c) {
    char l = ascii_lower(c);
    return l >= 'a' && l <= 'z';
}

// For each byte, the entries of URL_TLDS whose name (the letters after the
// dot) begins with it, in either case, as bits.
constexpr std::array<uint16_t, 256> ENDINGS_BY_FIRST_LETTER = [] {
    std::array<uint16_t, 256> t{};
    for (size_t k = 0; k < URL_TLDS.size(); ++k) {
        char first = URL_TLDS[k][1];
        t[static_cast<unsigned char>(first)] |= static_cast<uint16_t>(1u << k);
        t[static_cast<unsigned char>(first - 'a' + 'A')] |= static_cast<uint16_t>(1u << k);
    }
    return t;
}();

// The entry of URL_TLDS whose name letter(0), letter(1)... spell, ignoring
// ASCII case, when there are that many; -1 for none. No name begins another,
// so at most one fits.
template <class Letter>
int ending_named(Letter letter, size_t available) {
    if (available == 0) return -1;
    for (unsigned m = ENDINGS_BY_FIRST_LETTER[static_cast<unsigned char>(letter(0))]; m; m &= m - 1) {
        auto k = static_cast<size_t>(std::countr_zero(m));
        std::string_view name = URL_TLDS[k].substr(1);
        if (name.size() > available) continue;
        size_t i = 1;
        while (i < name.size() && ascii_lower(letter(i)) == name[i]) ++i;
        if (i == name.size()) return static_cast<int>(k);
    }
    return -1;
}

// The entry of URL_TLDS that text holds from the dot at pos on, or -1.
int ending_at(std::string_view text, size_t pos) {
    return ending_named([&](size_t i) { return text[pos + 1 + i]; }, text.size() - pos - 1);
}

// Whether the letters before the dot at pos, read from last to first, name
// an entry of URL_TLDS: then the text reversed holds that ending there.
bool ending_reversed_at(std::string_view text, size_t pos) {
    return ending_named([&](size_t i) { return text[pos - 1 - i]; }, pos) >= 0;
}

// Whether a whitespace character can begin with this byte. Most bytes of a
// binary head cannot, and need no closer look.
bool may_begin_white_space(char ch) {
    return is(ch, SPACE_START);
}

size_t white_space_at(std::string_view text, size_t i) {
    return may_begin_white_space(text[i]) ? white_space_length(text, i) : 0;
}

// Byte length of the character at i; a byte that starts no well-formed
// sequence counts as a character of its own.
size_t char_length(std::string_view s, size_t i) {
    auto b = static_cast<unsigned char>(s[i]);
    size_t n = b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 1;
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
    return n;
}

// For each entry of URL_TLDS, the entries of URL_IGNORED_HOSTS that end
// with it, as bits: a host that ends with that entry can match only those.
constexpr std::array<uint32_t, URL_TLDS.size()> IGNORED_BY_ENDING = [] {
    static_assert(URL_IGNORED_HOSTS.size() <= 32);
    std::array<uint32_t, URL_TLDS.size()> t{};
    for (size_t k = 0; k < URL_TLDS.size(); ++k)
        for (size_t n = 0; n < URL_IGNORED_HOSTS.size(); ++n)
            if (URL_IGNORED_HOSTS[n].ends_with(URL_TLDS[k])) t[k] |= uint32_t{1} << n;
    return t;
}();

// The tests of accept_url_host that follow the reduction to the host.
bool acceptable(std::string_view host) {
    if (host.size() < SHORTEST_HOST || host.size() > LONGEST_HOST) return false;
    // An entry of URL_TLDS holds one dot, at its start: the host's part from its last dot is the one it may end with.
    size_t dot = host.rfind('.');
    int k = dot == npos ? -1 : ending_at(host, dot);
    if (k < 0 || URL_TLDS[static_cast<size_t>(k)].size() != host.size() - dot) return false;
    // The byte before an ignored host's place tells most hosts apart before any other is compared.
    for (uint32_t m = IGNORED_BY_ENDING[static_cast<size_t>(k)]; m; m &= m - 1) {
        std::string_view ignored = URL_IGNORED_HOSTS[static_cast<size_t>(std::countr_zero(m))];
        size_t at = host.size() - ignored.size();
        if (host.size() >= ignored.size() && (at == 0 || host[at - 1] == '.') && host.ends_with(ignored)) return false;
    }
    return true;
}

// The hosts listed (those given, then those found), in order, beside a set
// of them. A dense head can name a hundred thousand hosts before the
// invented ones go, each offered several times, so the set is a plain
// open-addressing table whose slot holds part of the hash and the host's
// place in the list (eight bytes, so that a probe mostly hits the cache),
// and the found hosts' texts are kept in large blocks, which never move,
// rather than in a string each.
class HostList {
public:
    explicit HostList(const std::vector<std::string>& given) {
        for (const std::string& host : given) list(host);
        given_ = hosts_.size();
    }

    void add(std::string_view host) {
        // Kept first, so that the table is searched once; given back when listed already.
        std::string_view kept = keep(host);
        if (!list(kept)) used_ -= kept.size();
    }

    std::span<const std::string_view> found() const { return std::span(hosts_).subspan(given_); }

private:
    static constexpr size_t BLOCK = 64 * 1024;

    std::string_view keep(std::string_view host) {
        if (BLOCK - used_ < host.size()) {
            blocks_.push_back(std::make_unique<char[]>(BLOCK));
            used_ = 0;
        }
        char* at = blocks_.back().get() + used_;
        std::memcpy(at, host.data(), host.size());
        used_ += host.size();
        return {at, host.size()};
    }

    struct Slot {
        uint32_t tag;     // the hash's low half
        uint32_t number;  // the host's place in hosts_, plus one; 0 for an empty slot
    };

    // The hash's high bits pick the slot.
    size_t home(size_t hash) const { return (hash >> 32) & (slots_.size() - 1); }

    // Lists host unless it is listed already; whether it was new.
    bool list(std::string_view host) {
        // A later view offers the hosts of a dense stretch again, mostly in
        // the order in which they were listed (or in two such orders, those
        // the prefix scan and the domain-ending scan listed): the hosts after
        // the last two offered again are tried first, which spares a probe
        // far into the table.
        for (size_t& next : next_)
            if (next < hosts_.size() && hosts_[next] == host) {
                ++next;
                return false;
            }
        if (2 * (hosts_.size() + 1) > slots_.size()) grow();
        size_t hash = std::hash<std::string_view>{}(host);
        auto tag = static_cast<uint32_t>(hash);
        for (size_t i = home(hash);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.number == 0) {
                hosts_.push_back(host);
                slot = {tag, static_cast<uint32_t>(hosts_.size())};
                return true;
            }
            if (slot.tag == tag && hosts_[slot.number - 1] == host) {
                next_[older_] = slot.number;
                older_ ^= 1;
                return false;
            }
        }
    }

    void grow() {
        slots_.assign(std::max<size_t>(1024, 2 * slots_.size()), {0, 0});
        for (size_t k = 0; k < hosts_.size(); ++k) {
            size_t hash = std::hash<std::string_view>{}(hosts_[k]);
            size_t i = home(hash);
            while (slots_[i].number != 0) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = {static_cast<uint32_t>(hash), static_cast<uint32_t>(k + 1)};
        }
    }

    std::vector<std::unique_ptr<char[]>> blocks_;
    size_t used_ = BLOCK;
    std::vector<std::string_view> hosts_;
    size_t given_ = 0;
    // The places in hosts_ after the last two hosts offered again, and
    // which of them was set first.
    std::array<size_t, 2> next_{};
    size_t older_ = 0;
    std::vector<Slot> slots_;
};

// The prefix scan and the domain-ending scan of find_urls, offering the
// candidates in the steps' order. Only a run of candidate characters that
// holds an ending can give a host, which ends with one; such runs are found
// from their dots, so that text without addresses costs little more than a
// look for its dots. Cutting each candidate afresh would walk a long run
// once per occurrence in it, so each run's endings are noted first with
// what every candidate that meets them needs; each candidate then takes a
// bounded number of steps. The buffers are kept from one text to the next
// (the token view scans many).
class UrlScan {
public:
    explicit UrlScan(HostList& list) : list_(list) {}

    void scan(std::string_view text) {
        text_ = text;
        endings_.clear();
        for (auto& occurrences : of_prefix_) occurrences.clear();
        for (auto& occurrences : of_ending_) occurrences.clear();
        www_from_ = www_to_ = npos;
        // Room for an ending at every dot that starts one, made at once: a
        // dense head notes a hundred thousand, and a buffer that grows to
        // hold them would be copied and newly paged in at every step.
        size_t ending_dots = 0;
        for (size_t dot = text.find('.'); dot != npos; dot = text.find('.', dot + 1))
            ending_dots += ending_at(text, dot) >= 0;
        endings_.reserve(ending_dots);
        for (size_t dot = text.find('.'); dot != npos;) {
            if (ending_at(text, dot) < 0) {
                dot = text.find('.', dot + 1);
                continue;
            }
            size_t lo = dot, hi = dot + 1;
            while (lo > 0 && is(text[lo - 1], CANDIDATE)) --lo;
            while (hi < text.size() && is(text[hi], CANDIDATE)) ++hi;
            // A shorter run holds no candidate long enough.
            if (hi - lo >= SHORTEST_CANDIDATE) add_run(lo, hi);
            dot = text.find('.', hi);
        }
        // Prefixes and endings are made of candidate characters, so each
        // occurrence lies in one run, and none of them overlaps another of
        // its kind: these are the occurrences that the searches of the steps
        // find, in their order, less those in runs that give no host.
        for (const auto& occurrences : of_prefix_)
            for (const auto& [p, j] : occurrences) offer(p, j);
        for (const auto& occurrences : of_ending_)
            for (size_t j : occurrences) offer(endings_[j].walk_start, endings_[j].first_from_walk);
    }

private:
    struct Ending {
        size_t pos;              // of its dot
        size_t kind;             // its entry in URL_TLDS
        size_t run_start;        // where its run of candidate characters starts
        size_t walk_start;       // where the walk back over host characters from it stops
        size_t first_from_walk;  // the first ending from there on, by its index
        size_t cut;              // where the candidate ends whose first ending this is
        size_t last_start;       // the last start offered whose first ending this is
    };

    size_t end_of(const Ending& e) const { return e.pos + URL_TLDS[e.kind].size(); }

    // Notes the prefixes and endings of the run of candidate characters
    // [lo, hi). A candidate that starts in the run is the run from there,
    // less its trailing junk, cut by cut_url_candidate's rule, which looks
    // only at the endings from the start on: so the cut depends only on the
    // first of them, and is worked out for each ending at once, from the
    // run's end back to its start.
    void add_run(size_t lo, size_t hi) {
        size_t first = endings_.size(), walk = lo, walk_first = first;
        for (size_t i = lo; i < hi; ++i) {
            if (size_t k = prefix_at(i); k < URL_PREFIXES.size()) of_prefix_[k].push_back({i, endings_.size()});
            if (!is(text_[i], HOST)) {
                walk = i + 1;
                walk_first = endings_.size();
            } else if (int k = text_[i] == '.' ? ending_at(text_, i) : -1; k >= 0) {
                auto kind = static_cast<size_t>(k);
                of_ending_[kind].push_back(endings_.size());
                endings_.push_back({i, kind, lo, walk, walk_first, 0, npos});
            }
        }
        // Trailing junk never ends an ending, so every ending lies before
        // the trimmed end, and whether a letter follows it does not change.
        size_t trimmed = hi;
        while (trimmed > lo && is(text_[trimmed - 1], JUNK)) --trimmed;
        // For each entry, where its first occurrence from the ending at
        // hand on cuts a candidate: npos when no letter follows it (or it has
        // none), else right after it, or right after the nearest later
        // ending that no letter follows, which closes the letters into the host.
        std::array<size_t, URL_TLDS.size()> cut_by;
        cut_by.fill(npos);
        uint32_t cutting = 0;  // the entries whose cut_by is not npos, as bits
        size_t closing = npos;
        for (size_t j = endings_.size(); j-- > first;) {
            Ending& e = endings_[j];
            size_t end = end_of(e);
            bool glued = end < hi && is_letter(text_[end]);
            cut_by[e.kind] = !glued ? npos : closing != npos ? closing : end;
            cutting = glued ? cutting | uint32_t{1} << e.kind : cutting & ~(uint32_t{1} << e.kind);
            // The first entry in table order that cuts; none: the whole run.
            e.cut = cutting ? cut_by[static_cast<size_t>(std::countr_zero(cutting))] : trimmed;
            if (!glued) closing = end;
        }
    }

    // Cuts the candidate that starts at s, whose first ending from s on is
    // the j-th, reduces it to its host as url_host does and adds the host to
    // the list when it passes.
    void offer(size_t s, size_t j) {
        // An ending past the candidate's run: the candidate has none, and no host.
        if (j == endings_.size() || endings_[j].run_start > s) return;
        // A start gives one candidate, whichever list offers it. Repeats
        // mostly come together (a host's "www." and its ending, the endings
        // of one walk back), which one start noted at the first ending catches.
        if (endings_[j].last_start == s) return;
        endings_[j].last_start = s;
        size_t end = endings_[j].cut;
        if (end - s < SHORTEST_CANDIDATE) return;
        size_t k = prefix_at(s), a = k < URL_PREFIXES.size() ? s + URL_PREFIXES[k].size() : s;
        // Further "www." as far as they fit in the candidate; they hold no '/'.
        size_t h = a + 4 * std::min((www_end(a) - a) / 4, (end - a) / 4);
        // A longer host is turned down, so the '/' is looked for no further.
        size_t stop = std::min(end, h + LONGEST_HOST + 1);
        const void* slash = std::memchr(text_.data() + h, '/', stop - h);
        size_t host_end = slash ? static_cast<size_t>(static_cast<const char*>(slash) - text_.data()) : stop;
        if (host_end - h < SHORTEST_HOST || host_end - h > LONGEST_HOST) return;
        host_.assign(text_.substr(h, host_end - h));
        for (char& c : host_) c = ascii_lower(c);
        if (acceptable(host_)) list_.add(host_);
    }

    // The first entry of URL_PREFIXES that the text holds from i on, or
    // URL_PREFIXES.size(). Their first letters rule out most places.
    size_t prefix_at(size_t i) const {
        if (!is(text_[i], PREFIX_START)) return URL_PREFIXES.size();
        for (size_t k = 0; k < URL_PREFIXES.size(); ++k)
            if (ascii_iequals(text_.substr(i, URL_PREFIXES[k].size()), URL_PREFIXES[k])) return k;
        return URL_PREFIXES.size();
    }

    bool www_at(size_t i) const { return ascii_iequals(text_.substr(i, 4), "www."); }

    // Where "www." repeated from a ends. Each list of occurrences is gone
    // through along the text, so the repetition walked last answers for
    // the occurrences inside it, and a long one is walked once, not once for
    // each of them.
    size_t www_end(size_t a) {
        if (!www_at(a)) return a;
        if (!(www_from_ != npos && a >= www_from_ && a < www_to_ && (a - www_from_) % 4 == 0)) {
            www_from_ = www_to_ = a;
            while (www_at(www_to_)) www_to_ += 4;
        }
        return www_to_;
    }

    HostList& list_;
    std::string_view text_;
    std::vector<Ending> endings_;
    // The occurrences of each prefix, each with the first ending from it on, by index.
    std::array<std::vector<std::pair<size_t, size_t>>, URL_PREFIXES.size()> of_prefix_;
    std::array<std::vector<size_t>, URL_TLDS.size()> of_ending_;      // the endings of each entry, by index
    size_t www_from_ = npos, www_to_ = npos;
    std::string host_;
};

// Whether text holds an ending (forwards), or an ending reversed (the
// letters before a dot, read from last to first), inside a run of candidate
// characters long enough for a candidate. A walk that finds a long run ends
// the search, so each is walked once.
bool holds_an_ending(std::string_view text, bool forwards, bool reversed) {
    for (size_t dot = text.find('.'); dot != npos; dot = text.find('.', dot + 1)) {
        if (!(forwards && ending_at(text, dot) >= 0) && !(reversed && ending_reversed_at(text, dot))) continue;
        size_t a = dot, b = dot + 1;
        while (a > 0 && is(text[a - 1], CANDIDATE)) --a;
        while (b < text.size() && is(text[b], CANDIDATE)) ++b;
        if (b - a >= SHORTEST_CANDIDATE) return true;
    }
    return false;
}

// Whether a byte can stand between the candidate characters of one run of
// the whitespace-free text: a candidate character itself, or a byte of a
// whitespace character (the first bytes those can have, or a continuation).
bool joins(char ch) {
    auto c = static_cast<unsigned char>(ch);
    return is(ch, CANDIDATE) || may_begin_white_space(ch) || (c >= 0x80 && c <= 0xBF);
}

// Whether some view of text may give a host; false only when none can. A
// host needs an ending in a long enough run of the whitespace-free text, and
// that run, with the whitespace that stood in it, lies in one stretch of
// joining bytes around a dot. Each stretch is judged once, without building
// the whitespace-free text; one too long to judge here counts as a yes.
// Most file heads have few dots and short stretches: this is their whole cost.
bool may_hold_hosts(std::string_view text) {
    constexpr size_t LONGEST_STRETCH = 129;
    for (size_t dot = text.find('.'); dot != npos;) {
        size_t lo = dot, hi = dot + 1;
        while (lo > 0 && joins(text[lo - 1]))
            if (hi - --lo > LONGEST_STRETCH) return true;
        while (hi < text.size() && joins(text[hi]))
            if (++hi - lo > LONGEST_STRETCH) return true;
        if (holds_an_ending(strip_whitespace(text.substr(lo, hi - lo)), true, true)) return true;
        dot = text.find('.', hi);
    }
    return false;
}

// Byte length of the whitespace character that ends right before i, or 0.
size_t white_space_before(std::string_view text, size_t i) {
    for (size_t n = 1; n <= 3 && n <= i; ++n)
        if (white_space_at(text, i - n) == n) return n;
    return 0;
}

// Whether taking out the whitespace at the token edge [a, b) (the token's
// first and last byte, with the whitespace before or after it) joins a
// candidate character of the token to one beyond.
bool joined_beyond(std::string_view text, size_t a, size_t b) {
    if (is(text[a], CANDIDATE)) {
        size_t i = a;
        while (size_t n = white_space_before(text, i)) i -= n;
        if (i < a && i > 0 && is(text[i - 1], CANDIDATE)) return true;
    }
    if (is(text[b - 1], CANDIDATE)) {
        size_t i = b;
        while (size_t n = i < text.size() ? white_space_at(text, i) : 0) i += n;
        if (i > b && i < text.size() && is(text[i], CANDIDATE)) return true;
    }
    return false;
}

// Scans, in order, each token of text longer than 7 bytes that holds an
// ending: the tokens are the pieces between whitespace characters and token
// delimiters, and only those with an ending can give a host, so they are
// found from their dots. Whitespace and delimiters are no candidate
// characters, so a token's runs of them are runs of the whitespace-free text
// as well, unless taking out the whitespace beside the token joins its first
// or last run to another: a token whose runs all stand unchanged there gives
// the hosts that the whitespace-free view has judged already, and is not
// scanned again.
void scan_tokens(std::string_view text, UrlScan& scan) {
    auto cuts_at = [&](size_t i) -> size_t {
        return is(text[i], DELIMITER) ? 1 : white_space_at(text, i);
    };
    for (size_t dot = text.find('.'); dot != npos;) {
        if (ending_at(text, dot) < 0) {
            dot = text.find('.', dot + 1);
            continue;
        }
        // Back to the cut before the dot, found at its first byte, and on to the one after.
        size_t a = dot, b = dot;
        while (a > 0 && cuts_at(a - 1) == 0) --a;
        if (a > 0) a += cuts_at(a - 1) - 1;
        while (b < text.size() && cuts_at(b) == 0) ++b;
        if (b - a >= SHORTEST_TOKEN && joined_beyond(text, a, b)) scan.scan(text.substr(a, b - a));
        dot = text.find('.', b);
    }
}

}  // namespace

std::string_view cut_url_candidate(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && is(text[n], CANDIDATE)) ++n;
    while (n > 0 && is(text[n - 1], JUNK)) --n;
    std::string_view run = text.substr(0, n);
    std::string low = ascii_lowered(run);
    std::string_view l = low;
    auto letter_after = [&](size_t end) { return end < run.size() && is_letter(run[end]); };
    for (auto tld : URL_TLDS) {
        size_t q = l.find(tld);
        if (q == npos || !letter_after(q + tld.size())) continue;
        // The letters after the ending go on with the host when a later
        // ending ends it: the host then ends right after the nearest one.
        size_t end = npos;
        for (auto later : URL_TLDS)
            for (size_t r = l.find(later, q + 1); r != npos && r + later.size() < end; r = l.find(later, r + 1))
                if (!letter_after(r + later.size())) {
                    end = r + later.size();
                    break;
                }
        return run.substr(0, end == npos ? q + tld.size() : end);
    }
    return run;
}

std::string url_host(std::string_view candidate) {
    std::string low = ascii_lowered(candidate);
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
    if (candidate.size() < SHORTEST_CANDIDATE) return;
    std::string host = url_host(candidate);
    if (acceptable(host) && std::ranges::find(hosts, host) == hosts.end()) hosts.push_back(host);
}

void find_urls(std::string_view text, std::vector<std::string>& hosts) {
    HostList list(hosts);
    UrlScan(list).scan(text);
    hosts.insert(hosts.end(), list.found().begin(), list.found().end());
}

std::string strip_whitespace(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t kept = 0;  // where the piece not yet copied starts
    for (size_t i = 0; i < text.size();) {
        size_t n = may_begin_white_space(text[i]) ? white_space_length(text, i) : 0;
        if (n == 0) {
            ++i;
            continue;
        }
        out.append(text.substr(kept, i - kept));
        kept = i += n;
    }
    out.append(text.substr(kept));
    return out;
}

std::string reverse_chars(std::string_view text) {
    std::string out(text.size(), '\0');
    for (size_t i = 0, left = text.size(); i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out[--left] = text[i++];
            continue;
        }
        size_t n = char_length(text, i);
        left -= n;
        std::memcpy(out.data() + left, text.data() + i, n);
        i += n;
    }
    return out;
}

std::vector<std::string> extract_urls(std::string_view text) {
    if (!may_hold_hosts(text)) return {};
    HostList list({});
    UrlScan scan(list);
    std::string bare = strip_whitespace(text);
    scan.scan(bare);
    // The mirrored text holds an ending only where this one holds one reversed.
    if (holds_an_ending(bare, false, true)) scan.scan(reverse_chars(bare));
    scan_tokens(text, scan);
    // Hosts that no text named (a word glued before a host found, an
    // ignored host cut apart) stay out.
    std::span<const std::string_view> found = list.found();
    std::vector<bool> invented = invented_hosts(found);
    std::vector<std::string> hosts;
    hosts.reserve(static_cast<size_t>(std::ranges::count(invented, false)));
    for (size_t k = 0; k < found.size(); ++k)
        if (!invented[k]) hosts.emplace_back(found[k]);
    return hosts;
}

}  // namespace tolvia
