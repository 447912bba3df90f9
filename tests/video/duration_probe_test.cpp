#include <cmath>

#include <gtest/gtest.h>

#include "base/json_text.hpp"
#include "platform/ffmpeg_locator.hpp"
#include "video/duration_probe.hpp"
#include "video_support.hpp"

using namespace tolvia;

TEST(ParseProbeDuration, Cases) {
    struct Case {
        std::string text;
        double expected;
    };
    const Case cases[] = {
        {"Input #0\n  Duration: 00:01:23.45, start: 0.0", 83.45},
        {"  Duration: N/A, bitrate: N/A", 0},
        {"  Duration: n/A\n", 0},
        {"Duration: 01:00:00.00", 3600},
        {"Duration: 1:30, start", 0},
        {"Duration:\n00:00:05.00\n", 5},
        {"Duration:\r\n\t 00:00:05.00", 5},
        {"Duration:\xC2\xA0"
         "00:00:07.5,",
         7.5},  // no-break space is white space
        {"Duration: 00:00:02.00\nDuration: 00:00:09.00", 2},
        {"Duration: 00:00:02.00:99:zz,", 2},  // pieces after the third are ignored
        {"Duration: 00:0x:02.00,", 0},
        {"Duration: 00:00:02.00\tx,", 0},  // a tab does not end the token
        {"Duration: +1:-1:1e1,", 3550},
        {"Duration: 00:00:inf,", 0},
        {"Duration: ", 0},
        {"no duration here", 0},
        {"Duration \xFF: 00:00:01.00", 0},
        {"\xFF\xFE Duration: 00:00:03.25,", 3.25},
    };
    for (const auto& c : cases) EXPECT_DOUBLE_EQ(parse_probe_duration(c.text), c.expected) << c.text;

    // Pieces beyond the range of a double: one that rounds to 0 adds nothing,
    // one too large makes the duration infinite, which the reply writes as null.
    const std::string zeros(400, '0');
    EXPECT_EQ(parse_probe_duration("Duration: 00:00:0." + zeros + "1e5, start"), 0.0);
    EXPECT_EQ(parse_probe_duration("Duration: 00:0." + zeros + "1e3:10.5, start"), 10.5);
    EXPECT_TRUE(std::isinf(parse_probe_duration("Duration: 1" + zeros + "e-5:00:00, start")));
    EXPECT_EQ(json_number_text(parse_probe_duration("Duration: 00:00:1" + zeros + "e-5,")), "null");
}

TEST(ProbeDuration, RealFfmpegAndAMissingOne) {
    auto ffmpeg = find_in_path("ffmpeg");
    ASSERT_TRUE(ffmpeg);
    EXPECT_NEAR(probe_duration(*ffmpeg, test::fixture("h264.mp4")), 2.0, 0.1);
    EXPECT_EQ(probe_duration(*ffmpeg, "/nonexistent/clip.mp4"), 0);
    EXPECT_EQ(probe_duration("/nonexistent/ffmpeg", test::fixture("h264.mp4")), 0);
}
