#pragma once
// Large command replies reach the page over the app scheme instead of the
// script-message reply, which carries tens of megabytes slowly. A reply is
// cut into parts, each served once under a random name of its own, so the
// page fetches them side by side; a reply that is a base64 data URL is
// served as the bytes it names.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <glib.h>

namespace tolvia {

// Replies of at least this many bytes of JSON text are handed over.
inline constexpr std::size_t HANDOVER_MIN_BYTES = 1 << 20;
// Path under the app origin where the parts are served.
inline constexpr std::string_view HANDOVER_PATH = "/.reply/";

// A reply ready to be handed over: the bytes of a data URL with its media
// type, or the JSON text itself (type empty).
struct HandoverBody {
    std::string type;
    bool data_url = false;
    std::string bytes;
};

// Takes a large reply's JSON text apart for the handover; none when it is too
// small. A JSON string holding a base64 data URL becomes the URL's bytes.
std::optional<HandoverBody> handover_body(std::string& json);

// One part of a handed-over reply, waiting to be fetched.
struct HandoverPart {
    GBytes* bytes = nullptr;
    std::string type;
};

// The parts waiting for the page, by name. Used on the main loop only.
class HandoverStore {
public:
    HandoverStore() = default;
    HandoverStore(const HandoverStore&) = delete;
    HandoverStore& operator=(const HandoverStore&) = delete;
    ~HandoverStore() { clear(); }

    // Stores the body in parts under fresh random names and returns the
    // description the page reads: {"type", "dataUrl", "size", "parts": [URLs]}.
    // None when no random names can be made.
    std::optional<std::string> add(HandoverBody body);
    // Hands a part over once: it is forgotten as it is taken.
    std::optional<HandoverPart> take(std::string_view name);
    // Drops every part (a new document cannot ask for the old one's).
    void clear();
    std::size_t waiting() const { return parts_.size(); }

private:
    std::map<std::string, HandoverPart, std::less<>> parts_;
};

}  // namespace tolvia
