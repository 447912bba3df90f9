// Web-address extraction on a file head as the caution scan reads it: bytes
// decoded as lossy UTF-8, then every host found. Run with a time limit per
// input: a slow input is a fault too.
#include <algorithm>
#include <set>
#include <string>

#include "base/lossy_utf8.hpp"
#include "caution/url_extract.hpp"
#include "fuzz_support.hpp"

using namespace tolvia;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = lossy_utf8({reinterpret_cast<const char*>(data), size});
    std::vector<std::string> hosts = extract_urls(text);
    std::set<std::string> seen;
    for (const std::string& host : hosts) {
        fuzz::check(!host.empty(), "an empty host");
        fuzz::check(seen.insert(host).second, "a host listed twice");
        fuzz::check(std::none_of(host.begin(), host.end(), [](char c) { return c >= 'A' && c <= 'Z'; }),
                    "a host with upper-case letters");
        fuzz::check(is_valid_utf8(host), "a host that is not UTF-8");
        for (std::string_view ignored : URL_IGNORED_HOSTS)
            fuzz::check(host != ignored && !host.ends_with(std::string(".") + std::string(ignored)),
                        "an ignored host or one of its subdomains");
    }
    return 0;
}
