/*
 * Tests OwnedFd's ownership rules and ReadOnlyFile's refusals. A descriptor moved between owners
 * is closed once, by whoever holds it last. Opening refuses names with a NUL, folders and
 * non-regular files, each reported as the matching errno text or code.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/os_error.hpp"
#include "platform/owned_fd.hpp"
#include "platform/read_only_file.hpp"
#include "support/fixtures.hpp"

using namespace tolvia;

namespace {

// A descriptor counts as closed only when fcntl fails with EBADF; any other failure still reads as
// open.
bool is_open(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

TEST(OwnedFd, ClosesOnceWhenItsLastOwnerGoes) {
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int second = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    {
        OwnedFd a(first);
        OwnedFd b(std::move(a));
        EXPECT_FALSE(a.is_open());
        EXPECT_EQ(b.get(), first);
        OwnedFd c(second);
        c = std::move(b);  // the descriptor c held goes now
        EXPECT_FALSE(is_open(second));
        EXPECT_TRUE(is_open(first));
    }
    EXPECT_FALSE(is_open(first));
    OwnedFd none;
    EXPECT_EQ(none.reset(), 0);
}

TEST(ReadOnlyFile, OpensRegularFilesOnlyAndANulNamesNone) {
    test::TempDir dir;
    const std::string file = dir.write("a.bin", "12345");
    auto opened = ReadOnlyFile::open(file);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    EXPECT_EQ(opened->size(), 5u);
    // The system would read the name only up to the NUL and open a.bin.
    auto cut = ReadOnlyFile::open(file + std::string(1, '\0') + ".png");
    ASSERT_FALSE(cut.has_value());
    EXPECT_EQ(cut.error(), os_error_text(ENOENT));
    EXPECT_EQ(ReadOnlyFile::open(dir.mkdir("folder")).error(), os_error_text(EISDIR));
    // open_regular reports the raw errno, not its text: /dev/null exists but is not a regular
    // file, so it is refused with EINVAL.
    EXPECT_EQ(ReadOnlyFile::open_regular("/dev/null").error(), EINVAL);
}
