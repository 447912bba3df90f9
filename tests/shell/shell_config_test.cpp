/*
 * Pins the shell's fixed settings and guards: the exact content security policy text, the update
 * settings, which page calls are allowed, which URLs the opener passes, the exact-path grants of
 * SavePathGate, and how CommandQueue orders items and handles failures. Each queue test builds its
 * queue inside an inner block, so leaving the block waits for every pushed item before anything is
 * checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <vector>

#include "shell/command_queue.hpp"
#include "shell/save_path_gate.hpp"
#include "shell/shell_config.hpp"

using namespace tolvia;

TEST(ShellConfig, ThePolicyHasItsFiveDirectivesInOrder) {
    const std::string loopback =
        "http://127.0.0.1:47821 http://127.0.0.1:47822 http://127.0.0.1:47823 http://127.0.0.1:47824 "
        "http://127.0.0.1:47825";
    // Five directives joined by "; ". The same five loopback origins go into both media-src and
    // connect-src, and connect-src ends with the three release origins of UPDATE_CONFIG, so
    // changing either list changes this text.
    EXPECT_EQ(CONTENT_SECURITY_POLICY,
              "default-src 'self'; img-src 'self' asset: http://asset.localhost https://asset.localhost "
              "data: blob:; "
              "media-src 'self' asset: http://asset.localhost https://asset.localhost blob: " +
                  loopback + "; style-src 'self' 'unsafe-inline'; connect-src 'self' " + loopback + " " +
                  std::string(UPDATE_CONFIG.release_origins[0]) + " " +
                  std::string(UPDATE_CONFIG.release_origins[1]) + " " +
                  std::string(UPDATE_CONFIG.release_origins[2]));
    EXPECT_EQ(assemble_shell_config().content_security_policy, CONTENT_SECURITY_POLICY);
    // The key is checked only by its text length and the endpoint only by its scheme, not by their
    // values.
    EXPECT_EQ(UPDATE_CONFIG.pubkey.size(), 152u);
    EXPECT_TRUE(UPDATE_CONFIG.endpoint.starts_with("https://"));
}

// A call passes only when the window label, the app-origin flag and the service and method pair
// all match; each refusal below changes just one of them.
TEST(ShellConfig, OnlyListedCallsOfTheMainWindowAtTheAppOriginAreAllowed) {
    EXPECT_TRUE(page_service_allowed("main", true, "fs", "write_file"));
    EXPECT_TRUE(page_service_allowed("main", true, "window", "start_dragging"));
    EXPECT_TRUE(page_service_allowed("main", true, "updater", "check"));
    EXPECT_FALSE(page_service_allowed("main", false, "fs", "write_file"));
    EXPECT_FALSE(page_service_allowed("other", true, "fs", "write_file"));
    EXPECT_FALSE(page_service_allowed("main", true, "fs", "read_file"));
    EXPECT_FALSE(page_service_allowed("main", true, "fs", "remove"));
    EXPECT_FALSE(page_service_allowed("main", true, "shell", "execute"));
    EXPECT_FALSE(page_service_allowed("main", true, "window", "close"));
}

// Scheme matching ignores case, as the upper-case https URL shows. "http:/x" fails, so a known
// scheme alone is not enough.
TEST(ShellConfig, TheOpenerTakesFourSchemes) {
    for (auto url : {"https://example.com/", "http://x", "mailto:a@b.c", "tel:+123", "HTTPS://EXAMPLE.COM"})
        EXPECT_TRUE(opener_url_allowed(url)) << url;
    for (auto url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x", "http:/x", "", "smb://h/s"})
        EXPECT_FALSE(opener_url_allowed(url)) << url;
}

TEST(SavePathGate, OnlyGrantedPathsMayBeWritten) {
    SavePathGate gate;
    EXPECT_FALSE(gate.allows("/home/me/out.png"));
    gate.grant("/home/me/out.png");
    EXPECT_TRUE(gate.allows("/home/me/out.png"));
    // Grants compare the text as given: an equivalent path with "./" and a longer name that starts
    // with the granted one are both refused.
    EXPECT_FALSE(gate.allows("/home/me/./out.png"));
    EXPECT_FALSE(gate.allows("/home/me/out.png.bak"));
}

TEST(CommandQueue, RunsOneAtATimeInArrivalOrderAndRepliesInOrder) {
    std::mutex m;
    std::vector<int> ran, replied;
    // running counts the items inside their body at the same time, and most keeps its peak, so a
    // most above 1 would mean two items overlapped.
    int running = 0, most = 0;
    std::vector<std::function<void()>> woken;
    MainLoopMailbox mailbox([&] {
        std::lock_guard l(m);
        woken.emplace_back();
    });
    {
        CommandQueue queue;
        for (int i = 0; i < 20; ++i)
            queue.push([&, i] {
                {
                    std::lock_guard l(m);
                    most = std::max(most, ++running);
                    ran.push_back(i);
                }
                // Sleeps of 0, 200 and 400 microseconds (by i % 3) would let a parallel runner
                // finish items out of order.
                std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 3)));
                {
                    std::lock_guard l(m);
                    --running;
                }
                mailbox.post([&, i] { replied.push_back(i); });
            });
    }  // waits for the queue to drain
    mailbox.drain();
    std::vector<int> order(20);
    for (int i = 0; i < 20; ++i) order[i] = i;
    EXPECT_EQ(ran, order);
    EXPECT_EQ(replied, order);
    EXPECT_EQ(most, 1);
    EXPECT_GE(woken.size(), 1u);
}

// A standard exception and a thrown int are both absorbed. Item 3 records nothing, so the expected
// order is 1, 2, 4.
TEST(CommandQueue, AThrowingItemLeavesTheItemsAfterItRunning) {
    std::vector<int> ran;
    {
        CommandQueue queue;
        queue.push([&] { ran.push_back(1); });
        queue.push([&] {
            ran.push_back(2);
            throw std::bad_alloc();
        });
        queue.push([] { throw 7; });
        queue.push([&] { ran.push_back(4); });
    }  // waits for the queue to drain
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 4}));
}
