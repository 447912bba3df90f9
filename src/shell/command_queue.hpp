#pragma once
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace tolvia {

// One thread that runs queued work one item at a time in arrival order, so
// that a long command does not hold up the window's main loop.
class CommandQueue {
public:
    CommandQueue();
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    void push(std::function<void()> work);

private:
    void loop();

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread thread_;
};

// Hands results from any thread to the main loop in the order they were
// posted. `wake` is called (from the posting thread) when the main loop must
// run `drain`.
class MainLoopMailbox {
public:
    explicit MainLoopMailbox(std::function<void()> wake) : wake_(std::move(wake)) {}
    void post(std::function<void()> work);
    // Runs everything posted so far, in order; called on the main loop.
    void drain();

private:
    std::mutex mutex_;
    std::deque<std::function<void()>> queue_;
    bool scheduled_ = false;
    std::function<void()> wake_;
};

}  // namespace tolvia
