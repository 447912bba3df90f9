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
// standards bodies and platform vendors come the hosts that encoders, muxers
// and metadata writers put into ordinary file heads; without them nearly
// every video would be flagged: the x264 and x265 signatures, the Xiph.Org
// vendor of Vorbis and Theora in Matroska and WebM, Apple's QuickTime keys
// ("com.apple.quicktime.make" reads as a host up to ".app"), and the XMP
// namespaces of Adobe, Dublin Core, IPTC, Google's camera apps, Creative
// Commons, the Metadata Working Group and PLUS.
inline constexpr std::array<std::string_view, 19> URL_IGNORED_HOSTS = {
    "localhost",                "127.0.0.1",                "w3.org",                   "www.w3.org",
    "microsoft.com",            "www.microsoft.com",        "apple.com",                "iso.org",
    "videolan.org",             "x265.org",                 "ns.adobe.com",             "purl.org",
    "iptc.org",                 "xiph.org",                 "com.app",                  "ns.google.com",
    "creativecommons.org",      "metadataworkinggroup.com", "ns.useplus.org"};

// Besides whitespace, the characters at which the token view cuts.
inline constexpr std::array<char, 10> URL_TOKEN_DELIMITERS = {'<', '>', '"', '\'', '(',
                                                              ')', '[', ']', '{',  '}'};

// The lower-case host names that text mentions, in order of first discovery,
// each once. Looks at the text without whitespace, at that reversed, and at its
// tokens longer than 7 bytes; hosts that no text named (a word glued before
// a host found, an ignored host cut apart) are left out.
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
