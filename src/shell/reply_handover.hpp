#pragma once
// Large command replies reach the page over the app scheme instead of the
// script-message reply, which carries tens of megabytes slowly. A reply is
// cut into parts, each served once under a random name of its own, so the
// page fetches them side by side; a reply that is a base64 data URL is
// served as the bytes it names.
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

}  // namespace tolvia
