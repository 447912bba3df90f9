#pragma once
// Large command replies reach the page over the app scheme instead of the
// script-message reply, which carries tens of megabytes slowly. A reply is
// cut into parts, each served once under a random name of its own, so the
// page fetches them side by side; a reply that is a base64 data URL is
// served as the bytes it names. A data URL the page asks to keep is held
// whole at one address instead, which the page's pictures load directly and
// may read again until the page lets it go.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glib.h>

#include "shell/invocation.hpp"

namespace tolvia {

// Replies of at least this many bytes of JSON text are handed over.
inline constexpr std::size_t HANDOVER_MIN_BYTES = 1 << 20;
// Path under the app origin where the parts are served.
inline constexpr std::string_view HANDOVER_PATH = "/.reply/";
// Path under the app origin where held replies are served.
inline constexpr std::string_view HELD_PATH = "/.held/";
// Held replies together keep at most this many bytes: past it the one used
// longest ago goes, so a page that forgets to let go cannot grow memory
// without end.
inline constexpr std::size_t HELD_MAX_BYTES = std::size_t{512} << 20;

// A reply ready to be handed over: the bytes of a data URL with its media
// type, or the JSON text itself (type empty); the pieces in order, kept
// alive by `owner`.
struct HandoverBody {
    std::string type;
    bool data_url = false;
    std::vector<std::span<const std::uint8_t>> pieces;
    std::shared_ptr<const void> owner;
};

std::size_t body_size(const HandoverBody& body);

// 32 random hexadecimal digits, which nobody can guess; none when the system
// has no randomness to give.
std::optional<std::string> random_name();

// Takes a large reply's JSON text apart for the handover; none when it is too
// small. A JSON string holding a base64 data URL becomes the URL's bytes.
std::optional<HandoverBody> handover_body(std::string& json);

// A reply given as a file: its bytes for the handover when the text of its
// data URL would be large; otherwise none, and json becomes the JSON string
// of that data URL.
std::optional<HandoverBody> handover_file(ReplyFile file, std::string& json);

struct UnrefBytes {
    void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using HeldBytes = std::unique_ptr<GBytes, UnrefBytes>;

// One part of a handed-over reply, waiting to be fetched: its bytes in
// pieces, which are served one after another.
struct HandoverPart {
    std::vector<HeldBytes> pieces;
    std::string type;
};

// The parts waiting for the page, by name. Used on the main loop only.
class HandoverStore {
public:
    HandoverStore() = default;
    HandoverStore(const HandoverStore&) = delete;
    HandoverStore& operator=(const HandoverStore&) = delete;

    // Stores the body in parts under fresh random names and returns the
    // description the page reads: {"type", "dataUrl", "size", "parts": [URLs]}.
    // None when no random names can be made. The bytes are not copied.
    std::optional<std::string> add(HandoverBody body);
    // Hands a part over once: it is forgotten as it is taken.
    std::optional<HandoverPart> take(std::string_view name);
    // Drops every part (a new document cannot ask for the old one's).
    void clear() { parts_.clear(); }
    std::size_t waiting() const { return parts_.size(); }

private:
    std::map<std::string, HandoverPart, std::less<>> parts_;
};

// Data URL replies the page keeps, by name, within HELD_MAX_BYTES. Used on
// the main loop only.
class HeldReplies {
public:
    explicit HeldReplies(std::size_t max_bytes = HELD_MAX_BYTES) : max_bytes_(max_bytes) {}
    HeldReplies(const HeldReplies&) = delete;
    HeldReplies& operator=(const HeldReplies&) = delete;

    // Holds the body under a fresh random name, making room first, and
    // returns the description the page reads: {"type", "size", "url"}. None
    // when no random name can be made. The bytes are not copied.
    std::optional<std::string> add(HandoverBody body);
    // The bytes held under the name, to be served again and again.
    std::optional<HandoverPart> read(std::string_view name);
    // Lets a reply go: by its name, or by the address it was given.
    void release(std::string_view name_or_url);
    void clear();
    std::size_t held() const { return held_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    struct Held {
        HandoverPart part;
        std::size_t size = 0;
        std::uint64_t used = 0;  // when it was last added or read
    };
    std::size_t max_bytes_;
    std::size_t bytes_ = 0;
    std::uint64_t clock_ = 0;
    std::map<std::string, Held, std::less<>> held_;
};

}  // namespace tolvia
