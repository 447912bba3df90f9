#include "caution/url_extract.hpp"

#include <algorithm>
#include <cstring>
#include <unordered_set>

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

bool has(char c, unsigned char cls) { return CLASSES[static_cast<unsigned char>(c)] & cls; }
bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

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
    size_t n = b < 0x80 ? 1 : b >= 0xC2 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF4 ? 4 : 1;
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

// Where the cut of step 3 falls in run (the trimmed candidate run), given the
// first occurrence of each ending in it (npos for none); npos when it stays whole.
template <class FirstOccurrence>
size_t ending_cut(std::string_view run, FirstOccurrence first) {
    for (size_t k = 0; k < URL_TLDS.size(); ++k) {
        size_t q = first(k);
        if (q == npos) continue;
        size_t end = q + URL_TLDS[k].size();
        if (end < run.size() && is_letter(run[end])) return end;
    }
    return npos;
}

// The caller's host list with a set beside it, so that a head dense with
// addresses does not walk the whole list for every candidate.
struct HostList {
    std::vector<std::string>& hosts;
    std::unordered_set<std::string> seen{hosts.begin(), hosts.end()};
};

// The tests of a host already reduced and lower-cased; appends it when new.
void add_reduced_host(HostList& list, std::string host) {
    if (host.size() < 5 || host.size() > 80) return;
    for (auto ignored : URL_IGNORED_HOSTS) {
        if (host == ignored) return;
        if (host.size() > ignored.size() && host.ends_with(ignored) &&
            host[host.size() - ignored.size() - 1] == '.')
            return;
    }
    if (std::none_of(URL_TLDS.begin(), URL_TLDS.end(), [&](auto t) { return host.ends_with(t); })) return;
    if (!list.seen.insert(host).second) return;
    list.hosts.push_back(std::move(host));
}

// One find_urls pass over a text. Gives the same hosts as cutting and reducing
// each candidate afresh, but remembers the candidate run, the ending positions
// and the "www." chain it last worked out, so that a long run of address
// characters (a crafted or corrupt file head) costs linear, not quadratic, time.
class UrlScanner {
public:
    explicit UrlScanner(std::string_view text) : t_(text) { index(); }

    void run(HostList& hosts) {
        for (const auto* list : {&https_, &http_, &www_})
            for (size_t p : *list) candidate(p, hosts);
        for (size_t k = 0; k < URL_TLDS.size(); ++k) {
            size_t prev = npos, prev_start = 0;
            for (size_t p : endings_[k]) {
                // Walk back over host characters; a walk that reaches the
                // previous ending continues exactly as that one did.
                size_t lo = prev == npos ? 0 : prev;
                size_t j = p;
                while (j > lo && has(t_[j - 1], HOST)) --j;
                size_t start = (j == lo && prev != npos) ? prev_start : j;
                prev = p;
                prev_start = start;
                candidate(start, hosts);
            }
        }
    }

private:
    // Every occurrence of the prefixes and endings. None of them can overlap
    // itself, so all occurrences are the non-overlapping ones.
    void index() {
        const char* base = t_.data();
        size_t n = t_.size();
        for (const char* d = static_cast<const char*>(std::memchr(base, '.', n)); d;
             d = static_cast<const char*>(std::memchr(d + 1, '.', n - static_cast<size_t>(d - base) - 1))) {
            size_t p = static_cast<size_t>(d - base);
            for (size_t k = 0; k < URL_TLDS.size(); ++k)
                if (matches_at(t_, p, n, URL_TLDS[k])) endings_[k].push_back(p);
            if (p >= 3 && matches_at(t_, p - 3, n, "www.")) www_.push_back(p - 3);
        }
        for (size_t c = t_.find("://"); c != npos; c = t_.find("://", c + 1)) {
            if (c >= 5 && matches_at(t_, c - 5, n, "https")) https_.push_back(c - 5);
            if (c >= 4 && matches_at(t_, c - 4, n, "http")) http_.push_back(c - 4);
        }
    }

    // The candidate cut from position s, reduced to its host and offered.
    void candidate(size_t s, HostList& hosts) {
        if (!(run_lo_ != npos && s >= run_lo_ && s < run_end_)) {
            run_lo_ = run_end_ = s;
            while (run_end_ < t_.size() && has(t_[run_end_], CANDIDATE)) ++run_end_;
            run_trim_ = run_end_;
            while (run_trim_ > run_lo_ && has(t_[run_trim_ - 1], JUNK)) --run_trim_;
        }
        if (run_trim_ <= s) return;
        size_t end = run_trim_;
        // Candidates come in rising order within each scan, so a cursor per
        // ending finds the first occurrence at or after s; a new scan rewinds.
        if (s < last_start_) cursors_.fill(0);
        last_start_ = s;
        size_t cut = ending_cut(t_.substr(s, end - s), [&](size_t k) {
            const auto& occ = endings_[k];
            size_t& c = cursors_[k];
            while (c < occ.size() && occ[c] < s) ++c;
            if (c == occ.size() || occ[c] + URL_TLDS[k].size() > end) return npos;
            return occ[c] - s;
        });
        if (cut != npos) end = s + cut;
        if (end - s < 8) return;

        size_t a = s;
        for (auto prefix : URL_PREFIXES)
            if (matches_at(t_, a, end, prefix)) {
                a += prefix.size();
                break;
            }
        if (!(chain_lo_ != npos && a >= chain_lo_ && a <= chain_end_ && (a - chain_lo_) % 4 == 0)) {
            chain_lo_ = chain_end_ = a;
            while (matches_at(t_, chain_end_, t_.size(), "www.")) chain_end_ += 4;
        }
        size_t h = a + 4 * std::min((chain_end_ - a) / 4, (end - a) / 4);
        // Only hosts of at most 80 bytes count, so the '/' is looked for no further.
        size_t limit = std::min(end, h + 81);
        const void* slash = std::memchr(t_.data() + h, '/', limit - h);
        if (!slash && limit < end) return;
        size_t host_end = slash ? static_cast<size_t>(static_cast<const char*>(slash) - t_.data()) : limit;
        add_reduced_host(hosts, ascii_lower(t_.substr(h, host_end - h)));
    }

    std::string_view t_;
    std::array<std::vector<size_t>, URL_TLDS.size()> endings_;
    std::vector<size_t> https_, http_, www_;
    size_t run_lo_ = npos, run_end_ = 0, run_trim_ = 0;
    size_t chain_lo_ = npos, chain_end_ = 0;
    std::array<size_t, URL_TLDS.size()> cursors_{};
    size_t last_start_ = 0;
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

} // namespace

std::string_view cut_url_candidate(std::string_view text) {
    size_t n = 0;
    while (n < text.size() && has(text[n], CANDIDATE)) ++n;
    while (n > 0 && has(text[n - 1], JUNK)) --n;
    std::string_view run = text.substr(0, n);
    std::string low = ascii_lower(run);
    size_t cut = ending_cut(run, [&](size_t k) { return std::string_view(low).find(URL_TLDS[k]); });
    return cut == npos ? run : run.substr(0, cut);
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
    HostList list{hosts};
    add_reduced_host(list, url_host(candidate));
}

void find_urls(std::string_view text, std::vector<std::string>& hosts) {
    HostList list{hosts};
    UrlScanner(text).run(list);
}

// Whitespace and delimiters are whole characters whose first byte never lies
// inside another character, so they are looked for byte by byte: only the bytes
// that can begin one are examined closely.
std::string strip_whitespace(std::string_view text) {
    std::string out(text.size(), '\0');
    size_t w = 0, from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (!has(text[i], SPACE_LEAD)) continue;
        size_t n = whitespace_len(text, i);
        if (!n) continue;
        std::memcpy(out.data() + w, text.data() + from, i - from);
        w += i - from;
        i += n - 1;
        from = i + 1;
    }
    std::memcpy(out.data() + w, text.data() + from, text.size() - from);
    out.resize(w + text.size() - from);
    return out;
}

std::string reverse_chars(std::string_view text) {
    std::string out(text);
    reverse_chars_in_place(out);
    return out;
}

std::vector<std::string> extract_urls(std::string_view text) {
    std::vector<std::string> hosts;
    HostList list{hosts};
    std::string bare = strip_whitespace(text);
    UrlScanner(bare).run(list);
    reverse_chars_in_place(bare);
    UrlScanner(bare).run(list);

    size_t start = 0;
    auto token_ends = [&](size_t end) {
        if (end - start > 7) UrlScanner(text.substr(start, end - start)).run(list);
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (!has(text[i], SPACE_LEAD | DELIMITER)) continue;
        size_t cut = has(text[i], DELIMITER) ? 1 : whitespace_len(text, i);
        if (!cut) continue;
        token_ends(i);
        i += cut - 1;
        start = i + 1;
    }
    token_ends(text.size());
    return hosts;
}

} // namespace tolvia
