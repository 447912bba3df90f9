/*
 * Runs queued answers one at a time, each after the previous one's Sent callback; a nested run()
 * returns at once, leaving the outer loop to go on.
 */
#include "shell/answer_order.hpp"

#include <memory>
#include <utility>

namespace tolvia {

void AnswerOrder::add(Answer answer) {
    waiting_.push_back(std::move(answer));
    run();
}

void AnswerOrder::run() {
    if (running_) return;
    running_ = true;
    while (!sending_ && !waiting_.empty()) {
        Answer answer = std::move(waiting_.front());
        waiting_.pop_front();
        sending_ = true;
        // A per-answer flag makes repeat Sent calls do nothing.
        auto mine = std::make_shared<bool>(false);
        answer([this, mine] {
            if (*mine) return;
            *mine = true;
            sending_ = false;
            run();
        });
    }
    running_ = false;
}

}  // namespace tolvia
