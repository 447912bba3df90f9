#pragma once
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace tolvia {

inline constexpr std::array<std::string_view, 3> URL_PREFIXES = {"https://", "http://", "www."};

inline constexpr std::array<std::string_view, 15> URL_TLDS = {".com", ".net",  ".cn", ".cc",   ".xyz",
                                                              ".top", ".vip",  ".tv", ".org",  ".info",
                                                              ".app", ".live", ".me", ".club", ".icu"};

// Hosts never reported, nor any subdomain of them. After the local addresses,
// standards bodies and platform vendors come the hosts that encoders and
// metadata editors write into every file head (x264/x265 signatures, XMP
// namespaces): without them nearly every ordinary video would be flagged.
inline constexpr std::array<std::string_view, 13> URL_IGNORED_HOSTS = {
    "localhost",         "127.0.0.1", "w3.org",  "www.w3.org",   "microsoft.com",
    "www.microsoft.com", "apple.com", "iso.org", "videolan.org", "x265.org",
    "ns.adobe.com",      "purl.org",  "iptc.org"};

// Besides whitespace, the characters at which the token view cuts.
inline constexpr std::array<char, 10> URL_TOKEN_DELIMITERS = {'<', '>', '"', '\'', '(',
                                                              ')', '[', ']', '{',  '}'};

// The lower-case host names that text mentions, in order of first discovery,
// each once. Looks at the text without whitespace, at that reversed, and at its
// tokens longer than 7 bytes; a host that is another one found, or an ignored
// one, with a word glued before it is left out.
std::vector<std::string> extract_urls(std::string_view text);

// Appends to hosts every new host that the prefix scan and the domain-ending
// scan find in text.
void find_urls(std::string_view text, std::vector<std::string>& hosts);

// The address-like run at the start of text, in the text's own case, cut
// after an ending that letters follow unless a later ending closes them into
// the host.
std::string_view cut_url_candidate(std::string_view text);

// Appends the host of candidate when it passes every test.
void accept_url_host(std::vector<std::string>& hosts, std::string_view candidate);

// The host part of candidate: lower case, no scheme, no leading "www.",
// nothing from the first '/' on.
std::string url_host(std::string_view candidate);

// text without its Unicode White_Space characters.
std::string strip_whitespace(std::string_view text);

// text with its characters (not bytes) from last to first.
std::string reverse_chars(std::string_view text);

}  // namespace tolvia
