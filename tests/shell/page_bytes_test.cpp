/*
 * Tests seal_bytes, which gathers a HandoverBody's pieces into one sealed memory file that can be
 * read but not written, shrunk or sealed further. It also tests page_extension_dir, which finds
 * the extension folder from the program's own path. The first test checks the token length, the
 * size, the byte order after release, and that every change to the released descriptor fails.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "shell/page_bytes.hpp"

using namespace tolvia;
namespace fs = std::filesystem;

namespace {

// The shared vector owns the texts, so the spans into them stay valid for as long as the body
// holds it.
HandoverBody body_of(std::vector<std::string> texts) {
    auto owned = std::make_shared<std::vector<std::string>>(std::move(texts));
    HandoverBody body{"image/png", true, {}, owned};
    for (auto& t : *owned) body.pieces.emplace_back(reinterpret_cast<const std::uint8_t*>(t.data()), t.size());
    return body;
}

}  // namespace

TEST(PageBytes, TheMemoryFileHoldsThePiecesInOrderAndTakesNoChange) {
    std::string big(3 << 20, 'x');
    big[12345] = 'y';
    // The empty piece adds no bytes, so the size is 4 + 3145728 + 3. The y at 12345 shows whether
    // the middle of the big piece kept its place.
    auto sealed = seal_bytes(body_of({"\x89PNG", "", big, "end"}));
    ASSERT_TRUE(sealed);
    EXPECT_EQ(sealed->token().size(), 32u);
    EXPECT_EQ(sealed->size(), 4 + big.size() + 3);
    // After release the caller owns the descriptor and must close it; size() is still read from
    // the sealed object afterwards.
    int fd = sealed->release();
    std::string back(sealed->size() + 1, '\0');
    EXPECT_EQ(pread(fd, back.data(), back.size(), 0), static_cast<ssize_t>(sealed->size()));
    back.resize(sealed->size());
    EXPECT_EQ(back, "\x89PNG" + big + "end");
    // The page's copy stays what was written: no write, no shrinking, no new seals.
    EXPECT_EQ(pwrite(fd, "z", 1, 0), -1);
    EXPECT_EQ(ftruncate(fd, 1), -1);
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, F_SEAL_FUTURE_WRITE), -1);
    close(fd);
}

TEST(PageBytes, TheExtensionFolderIsFoundBesideABuildOrUnderTheInstalledPrefix) {
    fs::path root = fs::temp_directory_path() / fs::path("tolvia-page-bytes-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "build" / "web-extensions");
    fs::create_directories(root / "usr" / "bin");
    fs::create_directories(root / "usr" / PAGE_EXTENSION_SUBDIR);
    fs::create_directories(root / "opt" / "bin");
    fs::create_directories(root / "copy");
    struct Case {
        fs::path program;
        std::optional<fs::path> found;
    } cases[] = {
        {root / "build" / "tolvia", root / "build" / "web-extensions"},
        {root / "usr" / "bin" / "tolvia", root / "usr" / PAGE_EXTENSION_SUBDIR},
        {root / "opt" / "bin" / "tolvia", std::nullopt},  // a prefix without the extension
        {root / "copy" / "tolvia", std::nullopt},         // a lone copy of the program
    };
    // Going by the cases, a program beside a web-extensions folder uses that folder. One in a bin
    // folder uses PAGE_EXTENSION_SUBDIR under the parent prefix, only if it exists. Otherwise
    // nothing is found.
    for (const auto& c : cases) {
        auto found = page_extension_dir(c.program.string());
        EXPECT_EQ(found.has_value(), c.found.has_value()) << c.program;
        if (found && c.found) {
            EXPECT_EQ(fs::path(*found), *c.found) << c.program;
        }
    }
    fs::remove_all(root);
}
