#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "caution/invented_hosts.hpp"
#include "caution/url_extract.hpp"

namespace tolvia {
namespace {

using Hosts = std::vector<std::string>;
using namespace std::string_literals;

struct ExtractCase {
    const char* name;
    std::string text;
    Hosts hosts;
};

class ExtractUrls : public testing::TestWithParam<ExtractCase> {};

TEST_P(ExtractUrls, FindsTheHosts) {
    EXPECT_EQ(extract_urls(GetParam().text), GetParam().hosts);
}

const std::string LABEL_76(76, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractUrls,
    testing::Values(
        ExtractCase{"empty", "", {}}, ExtractCase{"whitespace_only", " \t\r\n\u3000\u00a0\u2028", {}},
        ExtractCase{"no_dot", "nothing here to see, move along", {}},
        ExtractCase{"broken_by_spaces", "www. example .com", {"example.com"}},
        ExtractCase{"broken_by_unicode_spaces", "www.\u3000exam\u2009ple\u00a0.com", {"example.com"}},
        ExtractCase{"after_chinese", "请访问abcd.com获取", {"abcd.com"}},
        ExtractCase{"listed_once", "https://www.example.com www.example.com example.com", {"example.com"}},
        ExtractCase{"prefix_scan_first", "other.net https://example.com", {"example.com", "other.net"}},
        ExtractCase{"mirrored", "moc.elpmaxe.www", {"example.com"}},
        ExtractCase{"capitals", "HTTPS://WWW.EXAMPLE.COM/PATH", {"example.com"}},
        ExtractCase{"glued_letters", "example.comtoday", {"example.com"}},
        ExtractCase{"glued_digits", "example.com2024", {}},
        ExtractCase{"digits_after_space", "example.com 2024", {"example.com"}},
        ExtractCase{"port", "http://example.com:8080/x", {}},
        ExtractCase{"query_without_slash", "example.com?q=abc", {}},
        ExtractCase{
            "query_ending_in_tld", "example.com?go=other.net", {"example.com?go=other.net", "other.net"}},
        ExtractCase{"query_after_slash", "example.com/?q=abc", {"example.com"}},
        ExtractCase{"host_of_80_bytes", LABEL_76 + ".com", {LABEL_76 + ".com"}},
        ExtractCase{"host_of_81_bytes", LABEL_76 + "a.com", {}}, ExtractCase{"five_bytes_bare", "a.com", {}},
        ExtractCase{"five_bytes_with_path", "a.com/path", {"a.com"}},
        ExtractCase{"trailing_junk", "example.com.:/", {"example.com"}},
        ExtractCase{"foreign_ending", "example.de/x example.org.uk", {}},
        ExtractCase{"ignored_subdomain", "cdn.microsoft.com/x", {}},
        ExtractCase{"same_letters_after_a_hyphen", "not-microsoft.com", {"not-microsoft.com"}},
        ExtractCase{"encoder_signatures",
                    "x264 - core 164 - H.264/MPEG-4 AVC codec - Copyleft 2003-2022 - "
                    "http://www.videolan.org/x264.html - options: cabac=1 "
                    "x265 (build 199) - 3.5:[Linux][GCC 12.2.0][64 bit] 8bit - H.265/HEVC codec - "
                    "Copyright 2013-2018 (c) Multicoreware, Inc - http://x265.org - options:",
                    {}},
        ExtractCase{
            "xmp_namespaces",
            "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:Iptc4xmpCore=\"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/\">",
            {}},
        ExtractCase{"dotted_numeric", "192.168.1.1/admin 127.0.0.1", {}},
        ExtractCase{"short_token", "abc.com 1", {}},
        ExtractCase{"long_endings", "shop.club/news.info/my.live/x", {"news.info", "my.live", "shop.club"}},
        // ".com" is whole only once whitespace is gone: the token has
        // "aaaaa.cn" from ".cn", after "bbbb.net" from ".net"; "zz" glued
        // to "bbbb.net" goes.
        ExtractCase{"ending_across_whitespace",
                    "zz bbbb.net/aaaaa.cnx.co mq",
                    {"aaaaa.cnx.com", "bbbb.net", "aaaaa.cn"}},
        // A first label that begins with an ending.
        ExtractCase{"label_begins_with_com", "www.comment-host.net", {"comment-host.net"}},
        ExtractCase{"label_begins_with_net", "www.network-tv.cc today", {"network-tv.cc"}},
        ExtractCase{"label_begins_with_net_glued", "www.netflix-free.xyz/watch", {"netflix-free.xyz"}},
        ExtractCase{"label_begins_with_cn", "WWW.CNBC.COM", {"cnbc.com"}},
        ExtractCase{"label_begins_with_org", "www.orgasmic.tv www.orgasmic.io", {"orgasmic.tv"}},
        ExtractCase{"same_host_between_spaces", "see comment-host.net now", {"comment-host.net"}},
        ExtractCase{"glued_word_after_host", "www.x.comseemore", {"x.com"}},
        // Words glued before a host by the whitespace-free view, or by OCR.
        ExtractCase{"glued_before_www", "more at www.tagged-in-head.com", {"tagged-in-head.com"}},
        ExtractCase{"junk_before_www", "oooooo000owww.hdzy99.cc", {"hdzy99.cc"}},
        ExtractCase{"downloaded_from", "Downloaded from www.x.com", {"x.com"}},
        // Letters before a host found on its own make a glued host, however
        // the text was spaced.
        ExtractCase{"letters_before_a_found_host", "visit example.com or notexample.com", {"example.com"}},
        ExtractCase{"subdomain_beside_its_domain",
                    "cdn.example.com/a example.com/b",
                    {"cdn.example.com", "example.com"}},
        ExtractCase{"only_ignored_hosts", "see w3.org and apple.com", {}},
        ExtractCase{"only_ignored_host_glued", "see w3.org now", {}},
        ExtractCase{"ignored_hosts_misread", "localhost 127.0.0.1 www.w3.org 127.0.0uwwww3.org", {}},
        ExtractCase{"letters_glued_to_an_ignored_host", "notmicrosoft.com", {}},
        // A transport stream's packet header inside the x264 signature.
        ExtractCase{"signature_split_apart", "http://www.videolaG\x01\0\x1dideolan.org/x264.html"s, {}},
        ExtractCase{
            "domain_of_an_ignored_subdomain", "adobe.com/x google.com/y", {"adobe.com", "google.com"}},
        ExtractCase{"quicktime_keys",
                    "\0\0\0\x20mdtacom.apple.quicktime.make\0\0\0\x21mdtacom.apple.quicktime.model"s,
                    {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Hosts that separate OCR passes read: the tail of an address one pass read
// without its first letters goes; hosts that merely share an ending stay.
TEST(WithoutPartialReads, DropsTheTailsOfHostsReadWhole) {
    using Hosts = std::vector<std::string>;
    const std::pair<Hosts, Hosts> cases[] = {
        {{"mple-watermark.com", "example-watermark.com"}, {"example-watermark.com"}},
        {{"example-watermark.com", "e-watermark.com", "x.com"}, {"example-watermark.com", "x.com"}},
        {{"cdn.example.com", "example.com"}, {"cdn.example.com", "example.com"}},
        {{"my-example.com", "example.com"}, {"my-example.com", "example.com"}},
        {{"site9.net", "9.net"}, {"site9.net"}},
        {{"a.com", "b.com"}, {"a.com", "b.com"}},
        {{}, {}},
    };
    for (const auto& [hosts, kept] : cases) EXPECT_EQ(without_partial_reads(hosts), kept) << hosts.size();
}

TEST(CutUrlCandidate, CutsTheLeadingRun) {
    const std::pair<std::string, std::string> cases[] = {
        {"example.com/path),", "example.com/path"},
        {"EXAMPLE.COMtoday", "EXAMPLE.COM"},
        // A glued word after a whole host is cut off; letters that a later
        // ending closes go on with the host.
        {"www.x.comseemore", "www.x.com"},
        {"shop.cnbeta.com", "shop.cnbeta.com"},
        {"www.comment-host.net", "www.comment-host.net"},
        {"www.network-tv.cc/x", "www.network-tv.cc"},
        {"www.cnbc.comnow", "www.cnbc.com"},  // the first ending that ends a host counts
        {"a.comb.comc.com/", "a.comb.comc.com"},
        {"www.comment-host.netseemore", "www.com"},  // no ending ends a host after ".com"
        {"www.orgasmic.io", "www.org"},
        {"a.b/c#frag", "a.b/c"},
        {"./:", ""},
        {"中文", ""},
    };
    for (const auto& [text, want] : cases) EXPECT_EQ(cut_url_candidate(text), want) << text;
}

TEST(UrlHost, ReducesToTheHost) {
    EXPECT_EQ(url_host("HTTPS://www.WWW.Example.com:80/x/y"), "example.com:80");
    EXPECT_EQ(url_host("www.https://a.com"), "https:");
    EXPECT_EQ(url_host("http://"), "");
}

TEST(ReverseChars, KeepsEachCharacterWhole) {
    EXPECT_EQ(reverse_chars("ab中c\u00e9"), "\u00e9c中ba");
    EXPECT_EQ(strip_whitespace("a b\u3000c\u200bd"), "abc\u200bd");  // U+200B is no White_Space
}

// The tests of a candidate's host as the steps read, one after another.
void reference_accept(Hosts& hosts, std::string_view candidate) {
    if (candidate.size() < 8) return;
    std::string host = url_host(candidate);
    if (host.size() < 5 || host.size() > 80) return;
    for (auto ignored : URL_IGNORED_HOSTS)
        if (host == ignored || host.ends_with("." + std::string(ignored))) return;
    if (std::none_of(URL_TLDS.begin(), URL_TLDS.end(), [&](auto tld) { return host.ends_with(tld); })) return;
    if (std::find(hosts.begin(), hosts.end(), host) == hosts.end()) hosts.push_back(host);
}

// The scan as the steps read, cutting and reducing each candidate afresh.
void reference_find_urls(std::string_view text, Hosts& hosts) {
    std::string low(text);
    for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto is_host = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.'; };
    for (auto prefix : URL_PREFIXES)
        for (size_t p = low.find(prefix); p != std::string::npos; p = low.find(prefix, p + prefix.size()))
            reference_accept(hosts, cut_url_candidate(text.substr(p)));
    for (auto tld : URL_TLDS)
        for (size_t p = low.find(tld); p != std::string::npos; p = low.find(tld, p + tld.size())) {
            size_t s = p;
            while (s > 0 && is_host(text[s - 1])) --s;
            reference_accept(hosts, cut_url_candidate(text.substr(s)));
        }
}

std::string random_text(std::mt19937& rng, size_t pieces) {
    static const char* const PARTS[] = {
        "www.", "WWW.", "http://", "https://", ".com", ".cn", ".Net", ".cc", ".club", ".me", "/",
        ":",    "?",    "=",       ".",        "-",    "a",   "b",    "Z",   "x",     "9",   "0",
        " ",    "中",   ")",       "]",        "%",    "_",   "#",    "cnb", "org",   "www", "\xff"};
    std::uniform_int_distribution<size_t> pick(0, std::size(PARTS) - 1);
    std::string s;
    for (size_t i = 0; i < pieces; ++i) s += PARTS[pick(rng)];
    return s;
}

TEST(FindUrls, AgreesWithTheStepByStepScan) {
    std::mt19937 rng(20240601);
    for (int round = 0; round < 4000; ++round) {
        std::string text = random_text(rng, 1 + round % 60);
        Hosts fast, slow;
        find_urls(text, fast);
        reference_find_urls(text, slow);
        ASSERT_EQ(fast, slow) << text;
    }
}

TEST(FindUrls, AddsOnlyNewHostsToTheGivenList) {
    // Hosts listed already count as found, byte for byte: a capital letter
    // or an over-long entry matches no host the scan gives.
    const Hosts start = {"a.com", "EXAMPLE.COM", "bbbb.cn", std::string(90, 'z') + ".com", "x", ""};
    Hosts hosts = start;
    find_urls("see example.com/ bbbb.cn/ a.com/ and a.com/ again", hosts);
    EXPECT_EQ(hosts, (Hosts{"a.com", "EXAMPLE.COM", "bbbb.cn", std::string(90, 'z') + ".com", "x", "",
                            "example.com"}));
    std::mt19937 rng(99);
    for (int round = 0; round < 1500; ++round) {
        std::string text = random_text(rng, 1 + round % 40) + " bbbb.cn example.com a.com/";
        Hosts fast = start, slow = start;
        find_urls(text, fast);
        reference_find_urls(text, slow);
        ASSERT_EQ(fast, slow) << text;
    }
}

TEST(FindUrls, LongRunsOfAddressCharactersAgree) {
    const std::string units[] = {"a.com", "www.", "ab.cn/", "x.comb.", "https://www.", "a-b.cc:"};
    for (const auto& unit : units) {
        std::string text;
        while (text.size() < 5000) text += unit;
        text += "example.com";
        Hosts fast, slow;
        find_urls(text, fast);
        reference_find_urls(text, slow);
        EXPECT_EQ(fast, slow) << unit;
    }
}

// Code point and byte length of the character at i; a byte that starts no
// well-formed sequence is a character of its own, and no code point.
std::pair<char32_t, size_t> char_at(std::string_view s, size_t i) {
    auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    size_t n = c < 0x80                 ? 1
               : c >= 0xC2 && c <= 0xDF ? 2
               : c >= 0xE0 && c <= 0xEF ? 3
               : c >= 0xF0 && c <= 0xF4 ? 4
                                        : 1;
    constexpr char32_t NOT_A_CHARACTER = 0x110000;
    if (n == 1) return {c < 0x80 ? c : NOT_A_CHARACTER, 1};
    if (i + n > s.size()) return {NOT_A_CHARACTER, 1};
    char32_t cp = c & (0xFF >> (n + 1));
    for (size_t k = 1; k < n; ++k) {
        if ((b(k) & 0xC0) != 0x80) return {NOT_A_CHARACTER, 1};
        cp = (cp << 6) | (b(k) & 0x3F);
    }
    return {cp, n};
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// extract_urls as its steps read: the three views built character by
// character, then the step-by-step scan on each.
Hosts reference_extract_urls(std::string_view text) {
    std::vector<std::string_view> chars;
    std::string bare;
    std::vector<std::string> tokens(1);
    for (size_t i = 0; i < text.size();) {
        auto [cp, n] = char_at(text, i);
        std::string_view ch = text.substr(i, n);
        bool delimiter = n == 1 && std::string_view("<>\"'()[]{}").find(ch[0]) != std::string_view::npos;
        if (!is_white_space(cp)) {
            chars.push_back(ch);
            bare += ch;
        }
        if (is_white_space(cp) || delimiter)
            tokens.emplace_back();
        else
            tokens.back() += ch;
        i += n;
    }
    std::string mirrored;
    for (size_t k = chars.size(); k-- > 0;) mirrored += chars[k];
    Hosts hosts;
    reference_find_urls(bare, hosts);
    reference_find_urls(mirrored, hosts);
    for (const auto& token : tokens)
        if (token.size() > 7) reference_find_urls(token, hosts);
    // A host that is another listed host, or an ignored one, with letters,
    // digits or anything ending in "www." glued before it goes; so does the
    // end of an ignored host cut inside its first label.
    Hosts known = hosts, kept;
    known.insert(known.end(), URL_IGNORED_HOSTS.begin(), URL_IGNORED_HOSTS.end());
    auto glued = [](std::string_view host, std::string_view other) {
        if (other.size() >= host.size() || !host.ends_with(other)) return false;
        std::string_view glue = host.substr(0, host.size() - other.size());
        return std::isalnum(static_cast<unsigned char>(glue.back())) || glue.ends_with("www.");
    };
    auto split_off = [](std::string_view host, std::string_view ignored) {
        if (ignored.size() <= host.size() || !ignored.ends_with(host)) return false;
        size_t cut = ignored.size() - host.size();
        return std::isalnum(static_cast<unsigned char>(ignored[cut - 1])) && ignored.find('.') >= cut;
    };
    for (const auto& host : hosts) {
        bool invented =
            std::any_of(known.begin(), known.end(), [&](const auto& other) { return glued(host, other); }) ||
            std::any_of(URL_IGNORED_HOSTS.begin(), URL_IGNORED_HOSTS.end(),
                        [&](auto ignored) { return split_off(host, ignored); });
        if (!invented) kept.push_back(host);
    }
    return kept;
}

// Texts of address pieces mixed with whitespace of every kind, the token
// delimiters, non-ASCII letters, ill-formed bytes and long runs.
std::string random_mixed_text(std::mt19937& rng, size_t pieces) {
    static const char* const PARTS[] = {
        "www.",      "WwW.",       "http://", "HTTPS://", ".com",   ".cn",      ".NET",      ".cc",
        ".xyz",      ".top",       ".vip",    ".tv",      ".org",   ".info",    ".app",      ".live",
        ".me",       ".club",      ".icu",    "moc.",     "nc.",    "//:sptth", "//:ptth",   ".www",
        "ten.",      "/",          ":",       "?",        "=",      ".",        "-",         "_",
        "%",         "&",          "#",       ";",        ",",      ")",        "]",         "a",
        "bc",        "Zq",         "x",       "9",        "0",      "videolan", "microsoft", "localhost",
        "127.0.0.1", "cnb",        "www",     "example",  "\t",     "\n",       "\v",        "\f",
        "\r",        " ",          "\u0085",  "\u00a0",   "\u1680", "\u2000",   "\u2005",    "\u200a",
        "\u200b",    "\u2028",     "\u2029",  "\u202f",   "\u205f", "\u3000",   "\u3001",    "<",
        ">",         "\"",         "'",       "(",        "[",      "{",        "}",         "中",
        "\u00e9",    "\U0001F600", "\xff",    "\xe2\x80", "\xe3",   "\xc2",     "\x80",      "\xef\xbf\xbd"};
    std::uniform_int_distribution<size_t> pick(0, std::size(PARTS) - 1);
    std::uniform_int_distribution<int> repeat(1, 40);
    std::string s;
    for (size_t i = 0; i < pieces; ++i) {
        const char* part = PARTS[pick(rng)];
        // Now and then a long run of one piece.
        for (int r = i % 17 == 0 ? repeat(rng) : 1; r > 0; --r) s += part;
    }
    return s;
}

TEST(ExtractUrls, AgreesWithTheStepByStepViews) {
    std::mt19937 rng(777);
    for (int round = 0; round < 6000; ++round) {
        std::string text = random_mixed_text(rng, 1 + round % 120);
        ASSERT_EQ(extract_urls(text), reference_extract_urls(text)) << testing::PrintToString(text);
    }
}

TEST(ExtractUrls, AgreesWhereWhitespaceCutsLongRuns) {
    // Runs of address characters that only whitespace breaks, so that the
    // whitespace-free text joins many tokens into one run, with now and then a
    // character that ends a run but no token, or a delimiter that ends both.
    static const char* const PARTS[] = {"www.", "http://", "https://", ".com", ".cn", ".cc", ".club",
                                        ".me",  ".tv",     "ab",       "x",    "9",   "-",   "/",
                                        ":",    "?",       ".",        "com",  "cn",  "ww",  "w"};
    static const char* const BREAKS[] = {" ", "\u3000", "\n", " \t", "中", ",", "(", "]", "#"};
    std::mt19937 rng(4242);
    std::uniform_int_distribution<size_t> part(0, std::size(PARTS) - 1), cut(0, std::size(BREAKS) - 1);
    std::uniform_int_distribution<int> often(0, 9);
    for (int round = 0; round < 4000; ++round) {
        std::string text;
        for (int i = 0, n = 2 + round % 90; i < n; ++i) {
            text += PARTS[part(rng)];
            if (int r = often(rng); r < 3) text += BREAKS[r == 0 ? cut(rng) : 0];
        }
        ASSERT_EQ(extract_urls(text), reference_extract_urls(text)) << testing::PrintToString(text);
    }
}

TEST(ExtractUrls, AgreesWhereTokensAreCut) {
    // Every character that cuts tokens, put between pieces of addresses and
    // inside their prefixes and endings, next to tokens of 7 and 8 bytes
    // that digits glue to their neighbours once whitespace is gone, forwards
    // and mirrored. A token that keeps what the whitespace-free text cut off,
    // or loses what it holds, changes the hosts or their order.
    static const char* const CUTS[] = {
        "\t",     "\n",     "\v",     "\f",     "\r",     " ",       "\u0085", "\u00a0", "\u1680",
        "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008",
        "\u2009", "\u200a", "\u2028", "\u2029", "\u202f", "\u205f", "\u3000", "<",       ">",
        "\"",     "'",       "(",       ")",       "[",       "]",       "{",       "}"};
    static const char* const PIECES[] = {
        "ab.com/", "abc.com/", "abc.com", "abcd.com", "a.cn/x", "ab.cn/x", "www.", "http://", "https://", ".com",
        ".cn",     ".club",    "moc.",    "nc.ba",    "//:ptth", "9",      "77",   "x",       "/",        ":",
        "ww",      "w.",       "ht",      "tp://",    "https:", "//",      ".c",   "om",      "-",        "."};
    std::mt19937 rng(8080);
    std::uniform_int_distribution<size_t> cut(0, std::size(CUTS) - 1), piece(0, std::size(PIECES) - 1);
    std::uniform_int_distribution<int> often(0, 3);
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        const char* cutter = CUTS[round % std::size(CUTS)];
        for (int i = 0, n = 1 + round % 30; i < n; ++i) {
            text += PIECES[piece(rng)];
            if (int r = often(rng); r < 2) text += r == 0 ? cutter : CUTS[cut(rng)];
        }
        ASSERT_EQ(extract_urls(text), reference_extract_urls(text)) << testing::PrintToString(text);
    }
}

TEST(ExtractUrls, AgreesOnLongTextsDenseWithAddresses) {
    // Kilobytes in which nearly every word is part of an address: many hosts
    // to tell apart, long ones among them that differ only in case or far
    // from their start, and every kind of whitespace between the pieces.
    static const char* const PARTS[] = {
        "https://www.", "http://",  "www.",     "WWW.",      ".com",    ".COM",   ".cn",     ".net",
        ".xyz",         ".tv",      ".Club",    "moc.",      "ten.",    "/path?q=1", "site",  "SITE",
        "-",            "88",       "visit",    "download",  "免费",    "看片",   "(",       ")",
        " ",            "\n",       "\u3000",   "\u00a0",    "\u2009",  ":",      "/",       ".",
        "abcdefghijklmnopqrstuvwxyz0123456789", "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", "abcdefghijklmnop"};
    std::mt19937 rng(5150);
    std::uniform_int_distribution<size_t> pick(0, std::size(PARTS) - 1);
    std::uniform_int_distribution<size_t> size(500, 6000);
    for (int round = 0; round < 60; ++round) {
        std::string text;
        for (size_t n = size(rng); text.size() < n;) text += PARTS[pick(rng)];
        ASSERT_EQ(extract_urls(text), reference_extract_urls(text)) << testing::PrintToString(text);
    }
}

TEST(ExtractUrls, AgreesOnDecodedBinaryHeads) {
    // File heads are mostly binary, with addresses here and there.
    std::mt19937 rng(31);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 300; ++round) {
        std::string text;
        while (text.size() < 3000) {
            if (byte(rng) < 8)
                text += random_mixed_text(rng, 6);
            else
                text += static_cast<char>(byte(rng));
        }
        ASSERT_EQ(extract_urls(text), reference_extract_urls(text)) << testing::PrintToString(text);
    }
}

TEST(ExtractUrls, EveryByteNextToAnAddressAgrees) {
    // Each byte value inside, before and after an address, at offsets that
    // put it in every place of a 64-byte block.
    for (int b = 0; b < 256; ++b)
        for (size_t pad : {0, 29, 61}) {
            std::string c(1, static_cast<char>(b));
            // The last part holds hosts only the tokens give, whose order
            // tells whether the byte cuts tokens.
            std::string text = std::string(pad, '~') + "http://ab" + c + "cd.com/x " + c + "www.ef.net" + c +
                               "g" + std::string(70, '~') + "moc.hi" + c + "jk.www" + std::string(pad, '~') +
                               "q bbbb.net" + c + "aaaa.com 7" + std::string(70, '~');
            ASSERT_EQ(extract_urls(text), reference_extract_urls(text)) << b << " " << pad;
        }
}

TEST(ExtractUrls, TwoMebibytesOfOneRunStayLinear) {
    // Step by step this head would take many minutes; it must come back at once.
    std::string text;
    while (text.size() < (2u << 20)) text += "www.a.com";
    text += "/ zz.example.com";
    EXPECT_EQ(extract_urls(text), (Hosts{"a.com", "zz.example.com"}));
    std::string mirrored(text.rbegin(), text.rend());
    EXPECT_EQ(extract_urls(mirrored), (Hosts{"a.com", "zz.example.com"}));
    // Runs whose endings never cut, one run or many tokens, mirrored or not:
    // as the steps give on a short piece, and at once on a long one.
    for (std::string unit : {"x.cn1", "x.cn1 ", "b.a.tv:", "1nc.x", " www.moc"}) {
        auto repeat = [&](size_t size) {
            std::string run;
            while (run.size() < size) run += unit;
            return run;
        };
        EXPECT_EQ(extract_urls(repeat(3000)), reference_extract_urls(repeat(3000))) << unit;
        EXPECT_EQ(extract_urls(repeat(2u << 20)), extract_urls(repeat(3000))) << unit;
    }
}

TEST(ExtractUrls, TwoMebibytesOfAdversarialHeadsStayLinear) {
    // Heads made of many short runs and little whitespace, mirrored or not,
    // with one real host: each run, and each stretch of dots, must be looked
    // at for a bounded time, not to the end of the text. The suite's time
    // limit for this test catches a scan that is quadratic again.
    std::string dotted = "#";
    for (int i = 0; i < 31; ++i) dotted += "a.";
    const std::pair<std::string, std::string> heads[] = {
        {"#.cn", "#abcdefgh.com#"}, {";.com", "#abcdefgh.com#"}, {"@.tv", "#abcdefgh.com#"},
        {"!.me", "#abcdefgh.com#"}, {"nc.#", "#moc.hgfedcba#"},  {"#.cn#.cn ", "#abcdefgh.com#"},
        {dotted, "#abcdefgh.com#"}, {"x.cn%", "#abcdefgh.com#"},
    };
    for (const auto& [unit, tail] : heads) {
        auto head = [&](size_t size) {
            std::string text;
            while (text.size() + unit.size() + tail.size() <= size) text += unit;
            return text + tail;
        };
        EXPECT_EQ(extract_urls(head(4000)), reference_extract_urls(head(4000))) << unit;
        EXPECT_EQ(extract_urls(head(2u << 20)), Hosts{"abcdefgh.com"}) << unit;
    }
}

}  // namespace
}  // namespace tolvia
