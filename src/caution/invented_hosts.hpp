#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvia {

// For each host of a text's list, whether no text named it: it is another
// listed host, or an ignored one, with something glued before it (letters
// or digits right before it, or anything ending in "www.": text read without
// its whitespace joins the word before an address onto it), or it is an
// ignored host cut inside its first label (a container's packet headers
// split the signatures that encoders write). A subdomain, with a plain dot
// before the other host, was named.
std::vector<bool> invented_hosts(std::span<const std::string_view> hosts);

// Hosts read apart (the passes of OCR over frames) without those that were
// read only in part: one that another host ends with, right after a letter or
// digit ("mple-watermark.com" beside "example-watermark.com"), is the tail of
// an address whose first letters that pass lost. Order kept.
std::vector<std::string> without_partial_reads(std::vector<std::string> hosts);

}  // namespace tolvia
