/*
 * Tests check_for_release against a local ReleaseServer, with the running version fixed at 0.2.2.
 * check_body writes a reply body and routes /latest.json to it with a chosen status and with or
 * without a length, so each case is a single call. The result is an expected holding an optional
 * offer: an error text, no offer, or an offer carrying the version, notes, date, package URL,
 * signature and the whole manifest. A second server, under another host name, shares the same keys
 * and folder for the certificate checks.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "release_fixture.hpp"
#include "update/release_check.hpp"

using namespace tolvia;
using namespace tolvia::test;
using nlohmann::json;

namespace {

// A well-formed manifest with fixed notes and date around the given platforms; only the version
// varies between cases.
json manifest(json platforms, std::string version = "0.3.0") {
    return {{"version", version}, {"notes", "Faster"}, {"pub_date", "2026-12-01T10:00:00Z"}, {"platforms", platforms}};
}

// One platform entry. The signature text is opaque here and is only carried into the offer.
json entry(std::string url = "https://127.0.0.1/tolvia_0.3.0_amd64.deb") {
    return {{"url", url}, {"signature", "c2ln"}};
}

class ReleaseCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        keys = new ReleaseKeys;
        site = new TempDir;
        server = new ReleaseServer(*keys, site->str());
        // Same keys and files, but named otherhost; the client refuses its certificate, as a case
        // below shows.
        other_host = new ReleaseServer(*keys, site->str(), "otherhost");
    }
    static void TearDownTestSuite() {
        delete other_host;
        delete server;
        delete site;
        delete keys;
    }
    // Serves body at /latest.json with the given status and checks it.
    auto check_body(const std::string& body, int status = 200, bool length = true) {
        site->write("latest.json", body);
        // Each call replaces the served file and the routes, so cases do not leak into one
        // another.
        server->set_routes({{"/latest.json", {{"file", "latest.json"}, {"status", status}, {"nolength", !length}}}});
        return check_for_release(server->url("/latest.json"), trust(), "0.2.2");
    }
    TlsTrust trust() const { return {keys->at("ca.pem")}; }

    static ReleaseKeys* keys;
    static TempDir* site;
    static ReleaseServer* server;
    static ReleaseServer* other_host;
};
ReleaseKeys* ReleaseCheck::keys;
TempDir* ReleaseCheck::site;
ReleaseServer* ReleaseCheck::server;
ReleaseServer* ReleaseCheck::other_host;

}  // namespace

TEST_F(ReleaseCheck, ANewerReleaseIsOfferedWithItsPackageForThisPlatform) {
    // The deb entry wins over the plain linux entry, and the windows entry is ignored. The offer
    // keeps the whole manifest unchanged.
    json both = manifest({{"windows-x86_64", entry("https://x/a.exe")},
                          {"linux-x86_64", entry("https://x/plain.tar.gz")},
                          {"linux-x86_64-deb", entry("https://x/tolvia.deb")}});
    auto offer = check_body(both.dump());
    ASSERT_TRUE(offer) << offer.error();
    ASSERT_TRUE(*offer);
    EXPECT_EQ((*offer)->version, "0.3.0");
    EXPECT_EQ((*offer)->notes, "Faster");
    EXPECT_EQ((*offer)->date, "2026-12-01T10:00:00Z");
    EXPECT_EQ((*offer)->package_url, "https://x/tolvia.deb");
    EXPECT_EQ((*offer)->signature, "c2ln");
    EXPECT_EQ((*offer)->manifest, both);

    // Without a deb entry, the plain linux-x86_64 entry is used.
    auto fallback = check_body(manifest({{"linux-x86_64", entry("https://x/plain.tar.gz")}}).dump());
    ASSERT_TRUE(fallback && *fallback);
    EXPECT_EQ((*fallback)->package_url, "https://x/plain.tar.gz");

    // Without notes or date, the offer has none.
    auto bare = check_body(json{{"version", "1.0.0"}, {"platforms", {{"linux-x86_64-deb", entry()}}}}.dump());
    ASSERT_TRUE(bare && *bare);
    EXPECT_FALSE((*bare)->notes);
    EXPECT_FALSE((*bare)->date);
}

TEST_F(ReleaseCheck, NoUpdateFor204OrAReleaseThatIsNotNewer) {
    auto empty = check_body("", 204);
    ASSERT_TRUE(empty) << empty.error();
    EXPECT_FALSE(*empty);
    // Equal versions, the same version with build metadata, a prerelease of the same version, and
    // lower versions are not offered: build metadata is ignored, and 0.2.2-rc.1 ranks below 0.2.2.
    for (auto version : {"0.2.2", "0.2.2+build.9", "0.2.2-rc.1", "0.2.1", "0.1.99"}) {
        auto same = check_body(manifest({{"linux-x86_64-deb", entry()}}, version).dump());
        ASSERT_TRUE(same) << version << ": " << same.error();
        EXPECT_FALSE(*same) << version;
    }
    // 0.2.3 is above 0.2.2, so even its prerelease is newer and is offered.
    auto pre = check_body(manifest({{"linux-x86_64-deb", entry()}}, "0.2.3-beta.1").dump());
    ASSERT_TRUE(pre && *pre);
}

TEST_F(ReleaseCheck, BadRepliesAreClearErrors) {
    const json good_entry = {{"linux-x86_64-deb", entry()}};
    struct Case {
        const char* what;
        std::string body;
        int status;
        bool length;
        const char* message;
    } cases[] = {
        {"404", "not here", 404, true, "status 404"},
        {"500", "", 500, true, "status 500"},
        {"a redirect with no place", "", 302, true, "status 302"},
        {"not JSON", "<html>hello</html>", 200, true, "not a release manifest"},
        {"a JSON list", "[1,2]", 200, true, "not a release manifest"},
        {"no version", json{{"platforms", good_entry}}.dump(), 200, true, "names no version"},
        {"a version that is a number", json{{"version", 3}, {"platforms", good_entry}}.dump(), 200, true,
         "names no version"},
        {"a version that is not semantic", manifest(good_entry, "0.3").dump(), 200, true,
         "\"0.3\" is not a semantic version"},
        {"no platforms", json{{"version", "0.3.0"}}.dump(), 200, true, "lists no platforms"},
        {"no entry for this platform", manifest({{"windows-x86_64-nsis", entry()}}).dump(), 200, true,
         "no package for linux-x86_64-deb or linux-x86_64"},
        {"an entry without a signature", manifest({{"linux-x86_64-deb", {{"url", "https://x/a.deb"}}}}).dump(),
         200, true, "lacks its url or signature"},
        {"a package that is not https", manifest({{"linux-x86_64-deb", entry("http://x/a.deb")}}).dump(), 200,
         true, "not offered over https: http://x/a.deb"},
        {"a manifest over 1 MiB", std::string(MANIFEST_LIMIT + 1, ' ') + "{}", 200, true, "too large"},
        {"a manifest over 1 MiB, unannounced", std::string(MANIFEST_LIMIT + 1, ' ') + "{}", 200, false,
         "too large"},
    };
    // Each bad reply must fail with its case's text. The oversized bodies are spaces followed by
    // {}, which is valid JSON, so only their size past MANIFEST_LIMIT refuses them, whether or not
    // the length is announced.
    for (const auto& c : cases) {
        auto result = check_body(c.body, c.status, c.length);
        ASSERT_FALSE(result) << c.what;
        EXPECT_NE(result.error().find(c.message), std::string::npos) << c.what << ": " << result.error();
    }
}

TEST_F(ReleaseCheck, OnlyVerifiedHttpsIsUsed) {
    site->write("latest.json", manifest({{"linux-x86_64-deb", entry()}}).dump());
    json routes = {{"/latest.json", {{"file", "latest.json"}}},
                   {"/to-http", {{"status", 302}, {"location", "http://127.0.0.1:1/latest.json"}}},
                   {"/to-https", {{"status", 301}, {"location", server->url("/latest.json")}}}};
    // Both servers get the same routes, so the other-host case differs only in its certificate.
    server->set_routes(routes);
    other_host->set_routes(routes);
    struct Case {
        const char* what;
        std::string endpoint;
        TlsTrust trust;
        const char* message;
    } cases[] = {
        // Refused before any request: nothing listens there.
        {"a plain-HTTP endpoint", "http://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json", trust(),
         "only https addresses"},
        {"an unreachable endpoint", "https://127.0.0.1:" + std::to_string(closed_port()) + "/latest.json", trust(),
         "cannot reach the update server"},
        {"an unknown authority", server->url("/latest.json"), TlsTrust{}, "certificate is not trusted"},
        {"a certificate for another host", other_host->url("/latest.json"), trust(), "certificate is not trusted"},
        {"a redirect to http", server->url("/to-http"), trust(), "not https"},
    };
    // Each case differs in one point: the scheme, a port nothing listens on, an empty trust list,
    // the host name, or a redirect to plain http.
    for (const auto& c : cases) {
        auto result = check_for_release(c.endpoint, c.trust, "0.2.2");
        ASSERT_FALSE(result) << c.what;
        EXPECT_NE(result.error().find(c.message), std::string::npos) << c.what << ": " << result.error();
    }
    // A redirect to https on the same server is followed, and the manifest there, version 0.3.0,
    // is newer than 0.2.2.
    auto redirected = check_for_release(server->url("/to-https"), trust(), "0.2.2");
    ASSERT_TRUE(redirected) << redirected.error();
    EXPECT_TRUE(*redirected);
}
