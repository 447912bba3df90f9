#include "caution/invented_hosts.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "caution/url_extract.hpp"

namespace tolvia {
namespace {

// The shortest host the extraction gives, and so the shortest a glued one
// can end with; ignored hosts are no shorter.
constexpr size_t SHORTEST = 5;

bool is_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z');
}

// A hash of the bytes [from, to) built from the last byte to the first, so
// that every tail of a host is hashed in one walk back over it.
constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
uint64_t step(uint64_t tail, char c) {
    return tail * MULTIPLIER + static_cast<unsigned char>(c) + 1;
}
uint64_t mix(uint64_t h, size_t len) {
    h ^= len * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

// The known hosts (the listed ones and the ignored ones) by the hash of
// their bytes: a bitmap small enough to stay in the cache turns most tails
// away before the table is probed, and a slot holds only part of the hash
// and the host's number, as a head dense with addresses lists many.
class KnownHosts {
public:
    explicit KnownHosts(const std::vector<std::string>& hosts) {
        hosts_.reserve(hosts.size() + URL_IGNORED_HOSTS.size());
        for (const auto& h : hosts) hosts_.push_back(h);
        for (auto h : URL_IGNORED_HOSTS) hosts_.push_back(h);
        size_t size = std::bit_ceil(std::max<size_t>(64, 2 * hosts_.size()));
        slots_.assign(size, {0, 0});
        bits_.assign(std::min<size_t>(size * 4, size_t{1} << 21) / 64, 0);
        for (size_t k = 0; k < hosts_.size(); ++k) add(k);
    }

    // Whether a known host has the bytes of tail, whose hash is h.
    bool has(std::string_view tail, uint64_t h) const {
        if (!(lengths_ >> std::min<size_t>(tail.size(), 127) & 1)) return false;
        uint64_t key = mix(h, tail.size());
        size_t bit = key % (bits_.size() * 64);
        if (!(bits_[bit / 64] >> (bit % 64) & 1)) return false;
        for (size_t i = key & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (slot.number == 0) return false;
            if (slot.tag == static_cast<uint32_t>(key >> 32) && hosts_[slot.number - 1] == tail) return true;
        }
    }

private:
    struct Slot {
        uint32_t tag;     // the key's high half
        uint32_t number;  // the host's place in hosts_, plus one; 0 for an empty slot
    };

    void add(size_t k) {
        std::string_view host = hosts_[k];
        if (host.size() < SHORTEST) return;
        uint64_t h = 0;
        for (size_t i = host.size(); i-- > 0;) h = step(h, host[i]);
        uint64_t key = mix(h, host.size());
        size_t bit = key % (bits_.size() * 64);
        bits_[bit / 64] |= uint64_t{1} << (bit % 64);
        if (host.size() < 128) lengths_ |= uint128{1} << host.size();
        size_t i = key & (slots_.size() - 1);
        while (slots_[i].number != 0) i = (i + 1) & (slots_.size() - 1);
        slots_[i] = {static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(k + 1)};
    }

    __extension__ using uint128 = unsigned __int128;
    std::vector<std::string_view> hosts_;
    std::vector<Slot> slots_;
    std::vector<uint64_t> bits_;
    uint128 lengths_ = 0;  // bit n: a known host has n bytes
};

// Whether an ignored host ends with host, with letters or digits of its
// first label before it.
bool split_off(std::string_view host) {
    for (std::string_view ignored : URL_IGNORED_HOSTS) {
        if (ignored.size() <= host.size() || !ignored.ends_with(host)) continue;
        size_t cut = ignored.size() - host.size();
        if (is_alnum(ignored[cut - 1]) && ignored.find('.') >= cut) return true;
    }
    return false;
}

// Whether host ends with a known host that something is glued to.
bool glued(std::string_view host, const KnownHosts& known) {
    uint64_t h = 0;
    for (size_t i = host.size(); i-- > 1;) {
        h = step(h, host[i]);
        size_t len = host.size() - i;
        if (len < SHORTEST) continue;
        bool glue = is_alnum(host[i - 1]) || (i >= 4 && host.substr(i - 4, 4) == "www.");
        if (glue && known.has(host.substr(i), h)) return true;
    }
    return false;
}

}  // namespace

void drop_invented_hosts(std::vector<std::string>& hosts) {
    if (hosts.empty()) return;
    std::vector<bool> drop(hosts.size());
    {
        KnownHosts known(hosts);
        for (size_t k = 0; k < hosts.size(); ++k) drop[k] = glued(hosts[k], known) || split_off(hosts[k]);
    }
    size_t w = 0;
    for (size_t k = 0; k < hosts.size(); ++k)
        if (!drop[k]) {
            if (w != k) hosts[w] = std::move(hosts[k]);
            ++w;
        }
    hosts.resize(w);
}

}  // namespace tolvia
