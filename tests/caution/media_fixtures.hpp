#pragma once
#include <cstdlib>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "support/fixtures.hpp"

namespace tolvia::test {

inline constexpr const char* LATIN_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* LATIN_BOLD_FONT = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
inline constexpr const char* CJK_FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc";
inline constexpr const char* CJK_BOLD_FONT = "/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc";

// A drawtext filter writing text at (x, y) in white, 40 px.
inline std::string caption(std::string_view text, int x, int y, const char* font = LATIN_FONT) {
    return fmt::format("drawtext=fontfile={}:text='{}':fontsize=40:fontcolor=white:x={}:y={}", font, text, x,
                       y);
}

// Makes a 2 s, 960x540 black video through FFmpeg with the given filter chain
// and extra output options; true when it was written.
inline bool make_video(const std::string& out, const std::string& filters, const std::string& options = "") {
    std::string vf = filters.empty() ? "" : fmt::format("-vf \"{}\"", filters);
    return run_command(
        fmt::format("ffmpeg -v error -y -f lavfi -i color=c=black:s=960x540:d=2:r=10 {} "
                    "-c:v libx264 -preset ultrafast -pix_fmt yuv420p {} '{}'",
                    vf, options, out));
}

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace tolvia::test
