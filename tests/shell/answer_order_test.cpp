/*
 * Checks that AnswerOrder sends answers in the order they were added: each one runs at once while
 * nothing before it waits, and one that keeps its Sent callback holds back every later one until
 * that callback is called.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/answer_order.hpp"

using namespace tolvia;

TEST(AnswerOrder, AnAnswerThatWaitsHoldsBackTheLaterOnesUntilItIsSent) {
    AnswerOrder order;
    std::vector<std::string> sent;
    AnswerOrder::Sent receipt;
    auto at_once = [&](std::string name) {
        return [&sent, name](AnswerOrder::Sent done) {
            sent.push_back(name);
            done();
        };
    };
    order.add(at_once("a"));
    order.add([&](AnswerOrder::Sent done) { receipt = done; });  // waits for the page
    order.add(at_once("c"));
    order.add(at_once("d"));
    EXPECT_EQ(sent, (std::vector<std::string>{"a"}));
    // Here waiting() is 2, counting c and d, which are queued behind the held answer and not yet
    // run.
    EXPECT_EQ(order.waiting(), 2u);
    sent.push_back("b");
    receipt();
    receipt();  // a second call changes nothing
    EXPECT_EQ(sent, (std::vector<std::string>{"a", "b", "c", "d"}));
    order.add(at_once("e"));
    EXPECT_EQ(sent.back(), "e");
    EXPECT_EQ(order.waiting(), 0u);
}
