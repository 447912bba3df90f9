#pragma once
#include <string>
#include <vector>

namespace tolvia {

// Removes from hosts, keeping the order of the rest, every host that no text
// named: one that is another listed host, or an ignored one, with something
// glued before it (letters or digits right before it, or anything ending in
// "www.": text read without its whitespace joins the word before an address
// onto it), and one that is an ignored host cut inside its first label (a
// container's packet headers split the signatures that encoders write). A
// subdomain, with a plain dot before the other host, stays.
void drop_invented_hosts(std::vector<std::string>& hosts);

}  // namespace tolvia
