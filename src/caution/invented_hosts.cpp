#include "caution/invented_hosts.hpp"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/ascii_case.hpp"
#include "caution/url_extract.hpp"

namespace tolvia {
namespace {

// The shortest host the extraction gives, and so the shortest a glued one
// can end with; ignored hosts are no shorter.
constexpr size_t SHORTEST = 5;

// A hash of a host built from its last byte to its first, so that every
// tail of a host is hashed in one walk back over it. Its high bits depend on
// every byte; they pick the bit and the slot.
constexpr uint64_t MULTIPLIER = 0x9E3779B97F4A7C15ull;
uint64_t step(uint64_t tail, char c) {
    return tail * MULTIPLIER + static_cast<unsigned char>(c) + 1;
}

// The known hosts (the listed ones and the ignored ones) by the hash of
// their bytes. The first four bytes of a tail, its length, and a bitmap small
// enough to stay in the cache turn most tails away before the table is
// probed. A head dense with addresses lists many hosts: a slot holds only
// part of the hash and the host's number, and the hosts go into the table in
// the order of their slots, so that filling it does not hop around memory.
class KnownHosts {
public:
    explicit KnownHosts(std::span<const std::string_view> hosts) {
        hosts_.reserve(hosts.size() + URL_IGNORED_HOSTS.size());
        for (const auto& h : hosts) hosts_.push_back(h);
        for (auto h : URL_IGNORED_HOSTS) hosts_.push_back(h);
        size_t size = std::bit_ceil(std::max<size_t>(1024, 2 * hosts_.size()));
        shift_ = 64 - static_cast<unsigned>(std::countr_zero(size));
        slots_.assign(size, {0, 0});
        bits_.assign(BITS / 64, 0);
        // The keys, bucketed by the top bits of their slots.
        constexpr unsigned BUCKET_BITS = 10;
        std::vector<uint32_t> starts((1u << BUCKET_BITS) + 1, 0);
        std::vector<uint64_t> keys(hosts_.size());
        for (size_t k = 0; k < hosts_.size(); ++k) {
            if (hosts_[k].size() < SHORTEST) continue;
            keys[k] = key_of(hosts_[k]);
            note(hosts_[k], keys[k]);
            ++starts[(keys[k] >> (64 - BUCKET_BITS)) + 1];
        }
        for (size_t b = 1; b < starts.size(); ++b) starts[b] += starts[b - 1];
        std::vector<uint32_t> order(starts.back());
        for (size_t k = 0; k < hosts_.size(); ++k)
            if (hosts_[k].size() >= SHORTEST)
                order[starts[keys[k] >> (64 - BUCKET_BITS)]++] = static_cast<uint32_t>(k);
        for (uint32_t k : order) {
            size_t i = keys[k] >> shift_;
            while (slots_[i].number != 0) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = {static_cast<uint32_t>(keys[k]), k + 1};
        }
    }

    // Whether a known host has the bytes of tail, whose hash is h.
    bool has(std::string_view tail, uint64_t h) const {
        size_t start = first_four(tail);
        if (!(starts_[start / 64] >> (start % 64) & 1)) return false;
        if (!(lengths_ >> std::min<size_t>(tail.size(), 127) & 1)) return false;
        size_t bit = bit_of(h);
        if (!(bits_[bit / 64] >> (bit % 64) & 1)) return false;
        for (size_t i = h >> shift_;; i = (i + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[i];
            if (slot.number == 0) return false;
            if (slot.tag == static_cast<uint32_t>(h) && hosts_[slot.number - 1] == tail) return true;
        }
    }

private:
    struct Slot {
        uint32_t tag;     // the key's low half
        uint32_t number;  // the host's place in hosts_, plus one; 0 for an empty slot
    };

    static uint64_t key_of(std::string_view host) {
        uint64_t h = 0;
        for (size_t i = host.size(); i-- > 0;) h = step(h, host[i]);
        return h;
    }

    static constexpr unsigned BIT_BITS = 21;
    static constexpr size_t BITS = size_t{1} << BIT_BITS;  // 256 KiB
    static size_t bit_of(uint64_t key) { return key >> (64 - BIT_BITS); }

    // Notes the host in the filters that come before the table.
    void note(std::string_view host, uint64_t key) {
        size_t bit = bit_of(key);
        bits_[bit / 64] |= uint64_t{1} << (bit % 64);
        size_t start = first_four(host);
        starts_[start / 64] |= uint64_t{1} << (start % 64);
        if (host.size() < 128) lengths_ |= uint128{1} << host.size();
    }

    // A number for the first four bytes of s (at least five long), which
    // picks a bit of starts_.
    static size_t first_four(std::string_view s) {
        uint32_t w;
        std::memcpy(&w, s.data(), 4);
        return (w * 0x9E3779B1u) >> (32 - 16);
    }

    __extension__ using uint128 = unsigned __int128;
    std::vector<std::string_view> hosts_;
    std::vector<Slot> slots_;
    unsigned shift_;
    std::vector<uint64_t> bits_;
    uint128 lengths_ = 0;               // bit n: a known host has n bytes
    uint64_t starts_[65536 / 64] = {};  // bit b: a known host begins with four bytes that pick b
};

// Whether an ignored host ends with host, with letters or digits of its
// first label before it.
bool split_off(std::string_view host) {
    for (std::string_view ignored : URL_IGNORED_HOSTS) {
        if (ignored.size() <= host.size() || !ignored.ends_with(host)) continue;
        size_t cut = ignored.size() - host.size();
        if (ascii_alnum(ignored[cut - 1]) && ignored.find('.') >= cut) return true;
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
        bool glue = ascii_alnum(host[i - 1]) || (i >= 4 && host.substr(i - 4, 4) == "www.");
        if (glue && known.has(host.substr(i), h)) return true;
    }
    return false;
}

}  // namespace

std::vector<bool> invented_hosts(std::span<const std::string_view> hosts) {
    std::vector<bool> invented(hosts.size());
    if (hosts.empty()) return invented;
    KnownHosts known(hosts);
    for (size_t k = 0; k < hosts.size(); ++k) invented[k] = glued(hosts[k], known) || split_off(hosts[k]);
    return invented;
}

std::vector<std::string> without_partial_reads(std::vector<std::string> hosts) {
    auto partial = [&](const std::string& h) {
        return std::any_of(hosts.begin(), hosts.end(), [&](const std::string& g) {
            return g.size() > h.size() && g.ends_with(h) && ascii_alnum(g[g.size() - h.size() - 1]);
        });
    };
    std::vector<std::string> kept;
    for (const auto& h : hosts)
        if (!partial(h)) kept.push_back(h);
    return kept;
}

}  // namespace tolvia
