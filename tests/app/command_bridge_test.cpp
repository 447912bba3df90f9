/*
 * Tests the command bridge by passing named invocations through invoke_handler_shim and collecting
 * every reply its callback receives. call builds each invocation and records whether the name was
 * recognised. message_of and single_reply turn the collected replies into text for the checks.
 * Tests that must drop root or cap memory make their call in a forked child through in_child,
 * which hands back only text over a pipe. write_one_row_tiff builds a sparse picture file whose
 * preview is too large for a bounded address space.
 */
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app/command_bridge.hpp"
#include "support/fixtures.hpp"

using namespace tolvia;
using nlohmann::json;

namespace {

// What one invocation produced: whether the shim accepted the name, and each reply sent to the
// callback in the order it was sent.
struct Outcome {
    bool recognised = false;
    std::vector<CommandReply> replies;
};

// The default payload is an empty JSON object, so commands that take no arguments can be called
// with just a name.
Outcome call(const std::string& name,
             std::variant<json, std::vector<std::uint8_t>> payload = json::object()) {
    Outcome o;
    // The callback captures o by reference and appends each reply. The checks read o.replies only
    // after the shim returns, so they see just the replies sent during the call.
    Invocation inv{name, std::move(payload), AppHandle{}, [&o](CommandReply r) { o.replies.push_back(r); }};
    o.recognised = invoke_handler_shim(std::move(inv));
    return o;
}

// Expects exactly one failed reply and reads its JSON body as a string. With no replies it returns
// an empty string rather than indexing an empty vector.
std::string message_of(const Outcome& o) {
    EXPECT_EQ(o.replies.size(), 1u);
    if (o.replies.empty()) return {};
    EXPECT_FALSE(o.replies[0].ok);
    return json::parse(o.replies[0].json).get<std::string>();
}

// Runs fn in a forked child and gives what it wrote to the pipe, or a note on
// how the child ended when it did not exit cleanly.
template <class Fn>
std::string in_child(Fn fn) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    pid_t child = ::fork();
    if (child < 0) return "no child";
    if (child == 0) {
        ::close(out[0]);
        // Nothing may go back into the test runner from the child.
        std::string text;
        try {
            text = fn();
        } catch (const std::exception& e) {
            text = std::string("threw ") + e.what();
        } catch (...) {
            text = "threw";
        }
        // The child's exit status reports a short write as code 3, so the parent can tell a lost
        // result from an empty one.
        ssize_t written = ::write(out[1], text.data(), text.size());
        ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
    }
    ::close(out[1]);
    std::string text;
    char buf[4096];
    // End of file comes only when the child's write end closes at exit, because the parent closed
    // its own copy just above.
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child ended by a signal, for example one that could not survive its memory limit, is
    // reported by signal number in place of any partial output.
    if (WIFSIGNALED(status)) return "child ended by signal " + std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "child exit " + std::to_string(WEXITSTATUS(status));
    return text;
}

// Condenses the outcome into one line: "ok " or "failed " followed by the raw JSON of the only
// reply, or a count such as "2 replies" otherwise.
std::string single_reply(const Outcome& o) {
    if (o.replies.size() != 1) return std::to_string(o.replies.size()) + " replies";
    return (o.replies[0].ok ? "ok " : "failed ") + o.replies[0].json;
}

// A grey TIFF one row high and width pixels wide, uncompressed; the row is a
// hole in a sparse file, so it costs no disk.
void write_one_row_tiff(const std::string& path, std::uint32_t width) {
    // Little-endian header; the directory offset written next is 8, the first byte after these
    // four bytes and the offset itself.
    std::string f = "II*";
    f.push_back('\0');
    // Writes the low byte first, matching the little-endian header.
    auto u16 = [&](std::uint32_t v) { f.push_back(char(v & 0xff)), f.push_back(char(v >> 8 & 0xff)); };
    auto u32 = [&](std::uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    // Pixel data starts here. The header and directory take 4 + 4 + 2 + 9 × 12 + 4 = 122 bytes, so
    // they end well before this offset.
    const std::uint32_t data_at = 4096;
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    } entries[] = {{256, 4, width}, {257, 4, 1}, {258, 3, 8},       {259, 3, 1}, {262, 3, 1},
                   {273, 4, data_at}, {277, 3, 1}, {278, 4, 1}, {279, 4, width}};
    u32(8);
    u16(std::size(entries));
    for (auto e : entries) {
        // Each directory entry is 12 bytes: tag, type, a count of 1, then four bytes of value. A
        // type 3 value is written as 16 bits padded with two zero bytes, and any other type as 32
        // bits.
        u16(e.tag), u16(e.type), u32(1);
        if (e.type == 3)
            u16(e.value), u16(0);
        else
            u32(e.value);
    }
    // A zero next-directory offset makes this the file's only directory.
    u32(0);
    std::ofstream(path, std::ios::binary) << f;
    // Growing the file leaves a hole from byte 122 up to 4096 + width. With width 64 << 20 the
    // file reads as 67,112,960 bytes but uses almost no disk.
    std::filesystem::resize_file(path, data_at + std::uint64_t{width});
}

}  // namespace

TEST(CommandBridge, UnrecognisedNamesGetNoReply) {
    // Each name is one character or one letter's case away from a real command name, or is empty.
    // Only an exact match is recognised, so none of these may reply.
    for (const char* name :
         {"get_startup_paths", "Get_startup_path", "list_sibling_mediA", "scan_video_cautioN", "",
          "decode_image_previeW", "prepare_video_playbacK", "x"}) {
        auto o = call(name);
        EXPECT_FALSE(o.recognised) << name;
        EXPECT_TRUE(o.replies.empty()) << name;
    }
}

TEST(CommandBridge, EveryCommandRepliesExactlyOnce) {
    tolvia::test::TempDir d;
    auto pic = d.write("a.jpg");
    for (const char* name : {"get_startup_path", "list_sibling_media", "scan_video_caution",
                             "decode_image_preview", "prepare_video_playback"}) {
        // A missing file keeps the video command from starting the video
        // server on its fixed ports, which only the video suite may bind.
        bool video = std::string_view(name) == "prepare_video_playback";
        // Every command gets the same existing jpg, except the video command, which gets a missing
        // file.
        auto o = call(name, json{{"path", video ? d.at("missing.mp4") : pic}});
        EXPECT_TRUE(o.recognised) << name;
        EXPECT_EQ(o.replies.size(), 1u) << name;
    }
}

TEST(CommandBridge, DecodingFailures) {
    using Bytes = std::vector<std::uint8_t>;
    struct Case {
        std::string name;
        std::variant<json, Bytes> payload;
        std::string message;
    };
    // Each message names the failing key and command, then the kind of JSON value it met and what
    // it expected. A bytes payload is refused whenever the command needs a key.
    const Case cases[] = {
        {"list_sibling_media", json::object(),
         "invalid args `path` for command `list_sibling_media`: command list_sibling_media missing required "
         "key path"},
        {"decode_image_preview", json{{"path", nullptr}},
         "invalid args `path` for command `decode_image_preview`: invalid type: null, expected a string"},
        {"list_sibling_media", json{{"path", 5}},
         "invalid args `path` for command `list_sibling_media`: invalid type: integer `5`, expected a "
         "string"},
        {"list_sibling_media", json{{"path", -2}},
         "invalid args `path` for command `list_sibling_media`: invalid type: integer `-2`, expected a "
         "string"},
        {"list_sibling_media", json{{"path", 1.5}},
         "invalid args `path` for command `list_sibling_media`: invalid type: floating point `1.5`, expected "
         "a string"},
        {"list_sibling_media", json{{"path", true}},
         "invalid args `path` for command `list_sibling_media`: invalid type: boolean `true`, expected a "
         "string"},
        {"list_sibling_media", json{{"path", json::array()}},
         "invalid args `path` for command `list_sibling_media`: invalid type: sequence, expected a string"},
        {"list_sibling_media", json{{"path", json::object()}},
         "invalid args `path` for command `list_sibling_media`: invalid type: map, expected a string"},
        {"scan_video_caution", json::object(),
         "invalid args `path` for command `scan_video_caution`: command scan_video_caution missing required "
         "key path"},
        {"list_sibling_media", Bytes{1, 2},
         "invalid args `path` for command `list_sibling_media`: command list_sibling_media expected a value "
         "for key "
         "path but the IPC call used a bytes payload"},
        {"prepare_video_playback", json{{"path", "/x.mp4"}, {"forceTranscode", "abc"}},
         "invalid args `forceTranscode` for command `prepare_video_playback`: invalid type: string \"abc\", "
         "expected "
         "a boolean"},
        {"prepare_video_playback", json{{"path", "/x.mp4"}, {"forceTranscode", 1}},
         "invalid args `forceTranscode` for command `prepare_video_playback`: invalid type: integer `1`, "
         "expected a "
         "boolean"},
        // path comes first: its failure stops decoding before forceTranscode.
        {"prepare_video_playback", json{{"forceTranscode", "abc"}},
         "invalid args `path` for command `prepare_video_playback`: command prepare_video_playback missing "
         "required "
         "key path"},
        {"list_sibling_media", json{{"path", "a\"b\\c"}}, "路径不是有效文件"},
    };
    // The last case is a well-formed string holding a quote and a backslash. It decodes, so the
    // message is the command body's own, not a decoding error.
    for (const auto& c : cases) {
        auto o = call(c.name, c.payload);
        EXPECT_TRUE(o.recognised);
        EXPECT_EQ(message_of(o), c.message) << c.name;
    }
}

TEST(CommandBridge, TypeMismatchQuotesTextLikeADeserialiser) {
    // The quote, the backslash and the newline are each escaped with a backslash inside the quoted
    // text.
    EXPECT_EQ(describe_unexpected_json(json("a\"b\\c\n")), "string \"a\\\"b\\\\c\\n\"");
    // Numbers as serde_json's messages print them: the shortest digits that
    // read back the same, plain or with an exponent.
    struct Case {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},
        {1.5, "1.5"},
        {-2.5, "-2.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.1, "0.1"},
        {123.456, "123.456"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e16"},
        {123456789012345678901.0, "1.2345678901234568e20"},
        {18446744073709551616.0, "1.8446744073709552e19"},
        {1e300, "1e300"},
        {-1.5e300, "-1.5e300"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0.00001, "0.00001"},
        {0.000001, "1e-6"},
        {1.5e-7, "1.5e-7"},
        {5e-324, "5e-324"},
        {1.7976931348623157e308, "1.7976931348623157e308"},
    };
    // The cases fix where the format switches. Whole values keep a trailing ".0"; 1e15 still
    // prints as plain digits while 1e16 takes an exponent; 0.00001 stays plain while 0.000001
    // becomes 1e-6.
    for (auto c : cases)
        EXPECT_EQ(describe_unexpected_json(json(c.value)), std::string("floating point `") + c.text + "`")
            << c.text;
}

TEST(CommandBridge, ForceTranscodeAbsentOrNullIsNotGiven) {
    // Both reach the body (whose message, not a decoding error, comes back).
    for (const json& payload :
         {json{{"path", "/nowhere.mp4"}}, json{{"path", "/nowhere.mp4"}, {"forceTranscode", nullptr}},
          json{{"path", "/nowhere.mp4"}, {"forceTranscode", true}}}) {
        // All three payloads decode, including forceTranscode true. The file does not exist, so
        // each gets one failed reply whose message is not a decoding error.
        auto o = call("prepare_video_playback", payload);
        std::string m = message_of(o);
        EXPECT_EQ(m.find("invalid args"), std::string::npos) << m;
    }
}

TEST(CommandBridge, RepliesWithValues) {
    tolvia::test::TempDir d;
    auto b = d.write("b.png");
    auto a = d.write("a.jpg");
    // The unknown key extra is ignored. The reply lists a.jpg before b.png even though b.png was
    // the path given.
    auto o = call("list_sibling_media", json{{"path", b}, {"extra", 1}});
    ASSERT_EQ(o.replies.size(), 1u);
    EXPECT_TRUE(o.replies[0].ok);
    EXPECT_EQ(json::parse(o.replies[0].json), (json{a, b}));

    // get_startup_path ignores its payload, even a bytes payload. The test program's arguments
    // name no media file, so its value is JSON null.
    auto s = call("get_startup_path", std::vector<std::uint8_t>{9});
    ASSERT_EQ(s.replies.size(), 1u);
    EXPECT_TRUE(s.replies[0].ok);
    EXPECT_EQ(s.replies[0].json, "null");

    // A missing file is not a scan failure: the reply is ok and lists no URLs.
    auto scan = call("scan_video_caution", json{{"path", d.at("missing.mp4")}});
    ASSERT_EQ(scan.replies.size(), 1u);
    EXPECT_TRUE(scan.replies[0].ok);
    EXPECT_EQ(scan.replies[0].json, R"({"urls":[],"fromDownloader":false})");
}

TEST(CommandBridge, APathHoldingNulNamesNoFile) {
    // The system would see only the text before the NUL, an existing file;
    // every check after it would see the whole text.
    tolvia::test::TempDir d;
    d.write("a.png");
    d.write("v.mp4", "not a video, but it names https://www.example.com/x");
    // Builds a path whose text before the NUL names an existing file in the folder.
    auto nul = [&](std::string_view file, std::string_view rest) {
        return d.at(file) + std::string(1, '\0') + std::string(rest);
    };
    struct Case {
        std::string name, path;
        bool ok;
        std::string json;
    } cases[] = {
        {"list_sibling_media", nul("a.png", ".jpg"), false, json("路径不是有效文件").dump()},
        {"list_sibling_media", nul("a.png", "/b.jpg"), false, json("路径不是有效文件").dump()},
        {"decode_image_preview", nul("a.png", ".tif"), false, json("文件不存在").dump()},
        {"prepare_video_playback", nul("v.mp4", ".wmv"), false, json("文件不存在").dump()},
        {"scan_video_caution", nul("v.mp4", ".wmv"), true, R"({"urls":[],"fromDownloader":false})"},
    };
    // list_sibling_media treats each such path as an invalid file, and decode_image_preview and
    // prepare_video_playback treat it as a missing one. scan_video_caution answers ok with no
    // URLs, even though v.mp4 contains a URL.
    for (const auto& c : cases) {
        auto o = call(c.name, json{{"path", c.path}});
        ASSERT_EQ(o.replies.size(), 1u) << c.name;
        EXPECT_EQ(o.replies[0].ok, c.ok) << c.name;
        EXPECT_EQ(o.replies[0].json, c.json) << c.name;
    }
}

TEST(CommandBridge, AFileThatCannotBeReadIsNoFileToPreview) {
    tolvia::test::TempDir d;
    // Others must be able to search the folder so the unprivileged child can reach the file, whose
    // own permissions are then cleared.
    std::filesystem::permissions(d.path(), std::filesystem::perms(0755));
    const std::string locked = d.write("locked.tif", "II*\0");
    ASSERT_EQ(::chmod(locked.c_str(), 0), 0);
    // Root reads every file, so the call is made by a child that has given
    // up root for an ordinary user.
    auto text = in_child([&]() -> std::string {
        // The group is changed before the user, because once the user is no longer root it cannot
        // change its group. A failure returns a text that the check below will not accept.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return "still root";
        return single_reply(call("decode_image_preview", json{{"path", locked}}));
    });
    // An unreadable file gets the same message as a missing one.
    EXPECT_EQ(text, "failed " + json("文件不存在").dump());
}

#if defined(__SANITIZE_ADDRESS__)
// GCC marks an address-sanitized build with __SANITIZE_ADDRESS__, and Clang reports it through
// __has_feature. The nested #if keeps __has_feature out of any expression where it is undefined.
#define TOLVIA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOLVIA_ADDRESS_SANITIZER 1
#endif
#endif

TEST(CommandBridge, ACommandThatRunsOutOfMemoryIsStillAnsweredOnce) {
#ifdef TOLVIA_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer ends the process when memory runs out";
#endif
    // A picture whose preview needs far more memory than the process may
    // take: the call gets one answer and the process goes on.
    tolvia::test::TempDir d;
    // 64 << 20 is 67,108,864 pixels in the single row, at one byte each.
    const std::uint32_t width = 64u << 20;
    const std::string tiff = d.at("one row.tif");
    write_one_row_tiff(tiff, width);
    auto text = in_child([&]() -> std::string {
        std::ifstream statm("/proc/self/statm");
        std::uint64_t pages = 0;
        statm >> pages;
        // The first field of statm is the process's current virtual size in pages. The limit
        // allows that much plus 3 × width, 192 MiB more, for the whole call.
        const std::uint64_t limit = pages * ::sysconf(_SC_PAGESIZE) + 3ull * width;
        const rlimit bound{limit, limit};
        if (::setrlimit(RLIMIT_AS, &bound) != 0) return "no limit";
        return single_reply(call("decode_image_preview", json{{"path", tiff}}));
    });
    // Either outcome passes, as long as the child comes back with exactly one reply. The failure
    // output is cut to 200 characters.
    EXPECT_TRUE(text.starts_with("ok ") || text.starts_with("failed \"")) << text.substr(0, 200);
}
