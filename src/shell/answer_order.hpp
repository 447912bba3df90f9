#pragma once
// Command answers reach the page in the order the commands ran. Most are sent
// at once; a large kept preview waits for the page extension's receipt, and
// the answers after it wait too, so none overtakes an earlier one.
#include <deque>
#include <functional>

namespace tolvia {

class AnswerOrder {
public:
    // Called once the answer has been sent; later calls do nothing.
    using Sent = std::function<void()>;
    using Answer = std::function<void(Sent)>;

    // Runs the answer now, or after the ones given before it have been sent.
    void add(Answer answer);
    std::size_t waiting() const { return waiting_.size(); }

private:
    void run();
    std::deque<Answer> waiting_;
    bool sending_ = false;  // an answer runs or waits for its receipt
    bool running_ = false;  // inside run(), which picks up whatever comes next
};

}  // namespace tolvia
