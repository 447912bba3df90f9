// The command bridge's reading of the page's arguments. The first byte picks
// the command, the second whether the arguments come as a JSON object or as
// raw bytes, the rest is the JSON text (a text that is no JSON becomes the
// "path"). Every one of our commands is answered exactly once, with JSON.
//
// Fuzzed paths stay in a scratch folder ('/' becomes '_'): the picture and
// listing commands find a few files there, the video commands a folder that
// does not exist, so that no run binds the program's fixed ports or starts
// FFmpeg.
#include <cstring>
#include <array>
#include <fstream>
#include <string>

#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "app/command_bridge.hpp"
#include "fuzz_support.hpp"

using namespace tolvia;

namespace {

constexpr std::array<std::string_view, 6> NAMES = {"get_startup_path",     "list_sibling_media",
                                                   "scan_video_caution",   "decode_image_preview",
                                                   "prepare_video_playback", "open_external_link"};

// A 2x2 8-bit grey TIFF, uncompressed.
constexpr unsigned char SMALL_TIFF[] = {
    'I', 'I', 42, 0, 8, 0, 0, 0, 8, 0,                                // header, IFD at 8, 8 entries
    0x00, 0x01, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,                         // width 2
    0x01, 0x01, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,                         // height 2
    0x02, 0x01, 3, 0, 1, 0, 0, 0, 8, 0, 0, 0,                         // 8 bits
    0x03, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                         // no compression
    0x06, 0x01, 3, 0, 1, 0, 0, 0, 1, 0, 0, 0,                         // black is zero
    0x11, 0x01, 4, 0, 1, 0, 0, 0, 110, 0, 0, 0,                       // strip at 110
    0x16, 0x01, 3, 0, 1, 0, 0, 0, 2, 0, 0, 0,                         // 2 rows a strip
    0x17, 0x01, 4, 0, 1, 0, 0, 0, 4, 0, 0, 0,                         // 4 bytes a strip
    0, 0, 0, 0,                                                       // no next IFD
    0x00, 0x55, 0xAA, 0xFF};

const std::string& pictures_folder() {
    static const std::string folder = [] {
        std::string dir = fuzz::scratch_folder() + "/pictures";
        ::mkdir(dir.c_str(), 0700);
        std::ofstream(dir + "/small.tif", std::ios::binary)
            .write(reinterpret_cast<const char*>(SMALL_TIFF), sizeof SMALL_TIFF);
        std::ofstream(dir + "/photo.jpg") << "not really a JPEG";
        std::ofstream(dir + "/clip.mp4") << "not really a video";
        std::ofstream(dir + "/notes.txt") << "text";
        ::mkdir((dir + "/folder.tif").c_str(), 0700);
        return dir;
    }();
    return folder;
}

void confine_path(nlohmann::json& args, std::string_view command) {
    if (!args.is_object()) return;
    auto it = args.find("path");
    if (it == args.end() || !it->is_string()) return;
    std::string name = it->get<std::string>();
    for (char& c : name)
        if (c == '/') c = '_';
    bool video = command == "scan_video_caution" || command == "prepare_video_playback";
    *it = (video ? fuzz::scratch_folder() + "/no-such-folder" : pictures_folder()) + "/" + name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::string_view command = NAMES[data[0] % NAMES.size()];
    bool raw = data[1] & 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);

    Invocation inv;
    inv.name = std::string(command);
    if (raw) {
        inv.payload = std::vector<std::uint8_t>(data + 2, data + size);
    } else {
        nlohmann::json args = nlohmann::json::parse(rest, nullptr, false);
        if (args.is_discarded()) args = nlohmann::json{{"path", std::string(rest)}};
        confine_path(args, command);
        inv.payload = std::move(args);
    }
    int replies = 0;
    CommandReply reply;
    inv.respond = [&](CommandReply r) {
        ++replies;
        reply = std::move(r);
    };

    bool ours = invoke_handler(std::move(inv));
    fuzz::check(ours == (command != "open_external_link"), "a command taken or refused wrongly");
    fuzz::check(replies == (ours ? 1 : 0), "a command not answered exactly once");
    if (!ours) return 0;
    if (reply.file) {
        // A file in place of the text: only a success, and a whole PNG of it.
        fuzz::check(reply.ok && reply.json.empty(), "a file beside text or a failure");
        fuzz::check(reply.file->type == "image/png" && !reply.file->pieces.empty() && reply.file->owner,
                    "a file that is no PNG held by its owner");
        const auto head = reply.file->pieces.front();
        fuzz::check(head.size() >= 8 && std::memcmp(head.data(), "\x89PNG\r\n\x1a\n", 8) == 0,
                    "a file that does not start as a PNG");
        return 0;
    }
    auto value = nlohmann::json::parse(reply.json, nullptr, false);
    fuzz::check(!value.is_discarded(), "a reply that is not JSON");
    if (!reply.ok) fuzz::check(value.is_string(), "a failure whose reply is not a message");
    return 0;
}
