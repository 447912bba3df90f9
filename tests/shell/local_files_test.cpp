#include <gtest/gtest.h>

#include <array>

#include "shell/local_files.hpp"

using namespace tolvia;

TEST(LocalFiles, RequestPathsDecodeToTheLocalPath) {
    EXPECT_EQ(local_path_from_request("/%2Fhome%2Fme%2F%E5%9B%BE%20(1).jpg").value(), "/home/me/图 (1).jpg");
    EXPECT_EQ(local_path_from_request("/%2Ftmp%2Fa..b%2F..c").value(), "/tmp/a..b/..c");
    EXPECT_EQ(local_path_from_request("/%2Ftmp%2Fback%5Cslash").value(), "/tmp/back\\slash");
    for (auto refused : {"/%2Ftmp%2F..%2Fetc%2Fpasswd", "/..%2Fx", "/%2Ftmp%2F..", "/%2Ftmp/../x", ""})
        EXPECT_FALSE(local_path_from_request(refused).has_value()) << refused;
}

TEST(LocalFiles, RangeHeaders) {
    struct Case {
        std::optional<std::string_view> header;
        std::uint64_t size;
        RangeAnswer answer;
        std::uint64_t first, last;
    };
    for (auto c : std::array<Case, 13>{{
             {std::nullopt, 100, RangeAnswer::Whole, 0, 0},
             {"bytes=0-9", 100, RangeAnswer::Part, 0, 9},
             {"bytes=10-", 100, RangeAnswer::Part, 10, 99},
             {"bytes=-10", 100, RangeAnswer::Part, 90, 99},
             {"bytes=-1000", 100, RangeAnswer::Part, 0, 99},
             {"bytes=90-1000", 100, RangeAnswer::Part, 90, 99},
             {"bytes=100-", 100, RangeAnswer::Unsatisfiable, 0, 0},
             {"bytes=-0", 100, RangeAnswer::Unsatisfiable, 0, 0},
             {"bytes=0-", 0, RangeAnswer::Unsatisfiable, 0, 0},
             {"bytes=5-2", 100, RangeAnswer::Whole, 0, 0},
             {"bytes=0-1,5-6", 100, RangeAnswer::Whole, 0, 0},
             {"items=0-1", 100, RangeAnswer::Whole, 0, 0},
             {"bytes=x-1", 100, RangeAnswer::Whole, 0, 0},
         }}) {
        auto r = parse_range_header(c.header, c.size);
        EXPECT_EQ(r.answer, c.answer) << c.header.value_or("(none)");
        if (c.answer == RangeAnswer::Part) {
            EXPECT_EQ(r.range.first, c.first) << *c.header;
            EXPECT_EQ(r.range.last, c.last) << *c.header;
        }
    }
}

TEST(LocalFiles, ContentTypeFromTheFile) {
    EXPECT_EQ(local_content_type("/p/a.JPG"), "image/jpeg");
    EXPECT_EQ(local_content_type("/p/a.heic"), "image/heic");
    EXPECT_EQ(local_content_type("/p/a.svg"), "image/svg+xml");
    EXPECT_EQ(local_content_type("/p/noext"), "application/octet-stream");
}
