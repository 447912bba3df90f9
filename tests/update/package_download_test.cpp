/*
 * Tests download_verified_package against a local ReleaseServer that serves a fixed random
 * package. Each test points TMPDIR at its own empty folder, so the private folder a download
 * makes, and anything left after a refusal, can be seen with nothing_left. Recorded turns the
 * progress callbacks into a short event text, which shows how far each download got before it was
 * accepted or refused.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <sys/stat.h>

#include "release_fixture.hpp"
#include "update/package_download.hpp"

using namespace tolvia;
using namespace tolvia::test;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// What a download reported, as one text: "S<length or ->", "P" per chunk, "F".
struct Recorded {
    std::string events;
    std::uint64_t bytes = 0;
    DownloadProgress progress() {
        return {
            .started = [this](std::optional<std::uint64_t> n) { events += "S" + (n ? std::to_string(*n) : "-"); },
            .progress =
                [this](std::size_t n) {
                    // A run of chunks collapses to one P, so the text does not depend on how the
                    // server splits the body, while bytes still totals every chunk.
                    if (!events.ends_with('P')) events += "P";
                    bytes += n;
                },
            .finished = [this] { events += "F"; },
        };
    }
};

class PackageDownload : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys = new ReleaseKeys;
        other_keys = new ReleaseKeys;
        site = new TempDir;
        server = new ReleaseServer(*keys, site->str());
        // 300 * 1024 = 307200 bytes from a generator seeded with 7, so every run serves the same
        // package. other.deb drops the first byte, which makes it a different file of 307199
        // bytes.
        std::string bytes(300 * 1024, '\0');
        std::mt19937 random(7);
        for (char& c : bytes) c = static_cast<char>(random());
        package = site->write("tolvia_0.3.0_amd64.deb", bytes);
        site->write("other.deb", bytes.substr(1));
    }
    static void TearDownTestSuite() {
        delete server;
        delete site;
        delete other_keys;
        delete keys;
    }
    void SetUp() override {
        // Packages go to the system's temporary folder: here, one the test watches.
        packages = site->mkdir("tmp-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        setenv("TMPDIR", packages.c_str(), 1);
        // Routes as the tests below use them: the package in 16384-byte chunks, without a length,
        // cut after 100000 bytes, under a percent-encoded ../ path, and a 404.
        server->set_routes({{"/tolvia_0.3.0_amd64.deb", {{"file", "tolvia_0.3.0_amd64.deb"}, {"chunk", 16384}}},
                            {"/unsized.deb", {{"file", "tolvia_0.3.0_amd64.deb"}, {"nolength", true}}},
                            {"/cut.deb", {{"file", "tolvia_0.3.0_amd64.deb"}, {"truncate", 100000}}},
                            {"/a/..%2F..%2Fx.deb", {{"file", "tolvia_0.3.0_amd64.deb"}}},
                            {"/gone.deb", {{"status", 404}}}});
    }
    void TearDown() override { unsetenv("TMPDIR"); }

    auto download(const std::string& url, const std::string& signature, Recorded& r) {
        // Only the fixture's ca.pem is trusted, and the fixture's own public key is used.
        return download_verified_package(url, signature, keys->pubkey(), {keys->at("ca.pem")}, r.progress());
    }
    bool nothing_left() const { return fs::is_empty(packages); }

    static ReleaseKeys *keys, *other_keys;
    static TempDir* site;
    static ReleaseServer* server;
    static std::string package;
    std::string packages;
};
ReleaseKeys *PackageDownload::keys, *PackageDownload::other_keys;
TempDir* PackageDownload::site;
ReleaseServer* PackageDownload::server;
std::string PackageDownload::package;

}  // namespace

TEST_F(PackageDownload, BothSignatureKindsOfMinisignAreAcceptedAndThePackageLiesInAPrivateFolder) {
    for (bool legacy : {false, true}) {
        Recorded r;
        auto got = download(server->url("/tolvia_0.3.0_amd64.deb"), minisign_signature(*keys, package, legacy), r);
        ASSERT_TRUE(got) << legacy << ": " << got.error();
        // S with the full length 307200, then at least one chunk, then F. Both signature kinds
        // give the same events.
        EXPECT_EQ(r.events, "S307200PF");
        EXPECT_EQ(r.bytes, 307200u);
        EXPECT_EQ(fs::path(got->path).filename(), "tolvia_0.3.0_amd64.deb");
        EXPECT_EQ(fs::path(got->path).parent_path(), got->folder);
        EXPECT_EQ(fs::path(got->folder).parent_path(), packages);
        struct stat st{};
        ASSERT_EQ(::stat(got->folder.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        EXPECT_EQ(read_file(got->path), read_file(package));
        discard_package(*got);
        EXPECT_TRUE(nothing_left());
    }
}

TEST_F(PackageDownload, ADownloadWithoutALengthStartsWithNone) {
    Recorded r;
    auto got = download(server->url("/unsized.deb"), minisign_signature(*keys, package), r);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(r.events, "S-PF");
    discard_package(*got);
}

TEST_F(PackageDownload, TheNameComesFromTheLastSegmentOnly) {
    Recorded r;
    // The route's encoded ../ segments count as separators, so only x.deb remains and the file
    // still lands directly in the private folder.
    auto got = download(server->url("/a/..%2F..%2Fx.deb"), minisign_signature(*keys, package), r);
    ASSERT_TRUE(got) << got.error();
    EXPECT_EQ(got->path, got->folder + "/x.deb");
    discard_package(*got);

    struct Case {
        const char* url;
        const char* name;
    } cases[] = {
        {"https://h/releases/tolvia_0.3.0_amd64.deb", "tolvia_0.3.0_amd64.deb"},
        {"https://h/d/tolvia.deb?token=a/b#frag", "tolvia.deb"},
        {"https://h/..%2F..%2Fx.deb", "x.deb"},
        {"https://h/a%5C..%5Cx.deb", "x.deb"},
        {"https://h/.hidden.deb", "hidden.deb"},
        {"https://h/..", "package"},
        {"https://h/", "package"},
        {"https://h", "package"},
        {"https://h/t%C3%B6lvia%20x%00y;rm%20-rf.deb", "t__lvia_x_y_rm_-rf.deb"},
        {"https://h/%2e%2e", "package"},
    };
    // Traced from the table: the query and fragment are dropped, %2F and %5C act as separators,
    // and a leading dot is removed. A name of .. or nothing becomes package. Each other byte
    // outside letters, digits, dot, dash and underscore becomes _, so the two bytes of %C3%B6 give
    // __, and %20, %00 and ; give one _ each.
    for (const auto& c : cases) EXPECT_EQ(package_file_name(c.url), c.name) << c.url;
    // A 300-character stem is cut to 124 characters, keeping the .deb ending, for 128 in all.
    EXPECT_EQ(package_file_name("https://h/" + std::string(300, 'a') + ".deb"), std::string(124, 'a') + ".deb");
}

TEST_F(PackageDownload, BadPackagesAndSignaturesAreRefusedAndLeaveNothing) {
    const std::string good = minisign_signature(*keys, package);
    std::string sig_text = read_file(package + ".minisig");
    std::string tampered = sig_text;
    // The 24 characters are exactly the replaced prefix. Changing its last letter leaves the
    // signature lines intact but no longer matches the global signature over the trusted comment.
    tampered.replace(tampered.find("trusted comment: release"), 24, "trusted comment: releasf");
    // Searching back from size - 2 skips the final newline, so this cuts off the last line of the
    // signature file, its global signature.
    std::string three_lines = sig_text.substr(0, sig_text.rfind('\n', sig_text.size() - 2));
    struct Case {
        const char* what;
        std::string url;
        std::string signature;
        const char* message;
        const char* events;
    } cases[] = {
        {"a package that is not https", "http://127.0.0.1:1/x.deb", good, "not offered over https", ""},
        {"a download cut short", server->url("/cut.deb"), good, "ended before all of it arrived", "S307200P"},
        {"a missing package", server->url("/gone.deb"), good, "status 404", ""},
        {"the signature of another file", server->url("/tolvia_0.3.0_amd64.deb"),
         minisign_signature(*keys, site->at("other.deb")), "does not match its signature", "S307200PF"},
        {"the legacy signature of another file", server->url("/tolvia_0.3.0_amd64.deb"),
         minisign_signature(*keys, site->at("other.deb"), true), "does not match its signature", "S307200PF"},
        {"a signature by another key", server->url("/tolvia_0.3.0_amd64.deb"),
         minisign_signature(*other_keys, package), "signed by another key", ""},
        {"a tampered trusted comment", server->url("/tolvia_0.3.0_amd64.deb"), base64_of(tampered),
         "trusted comment does not match", ""},
        {"a signature that is not base64", server->url("/tolvia_0.3.0_amd64.deb"), "not base64!",
         "not a minisign signature", ""},
        {"a signature of plain text", server->url("/tolvia_0.3.0_amd64.deb"), base64_of("hello"),
         "not a minisign signature", ""},
        {"a signature without its global signature", server->url("/tolvia_0.3.0_amd64.deb"), base64_of(three_lines),
         "not a minisign signature", ""},
        {"a public key in place of the signature", server->url("/tolvia_0.3.0_amd64.deb"), keys->pubkey(),
         "not a minisign signature", ""},
    };
    for (const auto& c : cases) {
        Recorded r;
        auto got = download(c.url, c.signature, r);
        ASSERT_FALSE(got) << c.what;
        EXPECT_NE(got.error().find(c.message), std::string::npos) << c.what << ": " << got.error();
        // An empty text means the refusal came before any download began: a non-https URL, an
        // unreadable signature, another key, or a bad trusted comment. Only a signature of another
        // file lets the download finish first, and the cut download never reaches F.
        EXPECT_EQ(r.events, c.events) << c.what;
        EXPECT_TRUE(nothing_left()) << c.what;
    }
}

TEST_F(PackageDownload, AKeyThatIsNoMinisignKeyIsRefused) {
    Recorded r;
    // A short string, a comment line followed by a too-short key line, and an empty key.
    for (std::string key : {std::string("abc"), base64_of("untrusted comment: x\nRWQ\n"), std::string()}) {
        auto got = download_verified_package(server->url("/tolvia_0.3.0_amd64.deb"), minisign_signature(*keys, package),
                                             key, {keys->at("ca.pem")}, r.progress());
        ASSERT_FALSE(got);
        EXPECT_NE(got.error().find("not a minisign public key"), std::string::npos) << got.error();
    }
    EXPECT_TRUE(nothing_left());
}
