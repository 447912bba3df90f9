/*
 * Runs pushed work on one background thread in arrival order, and passes work from any thread to
 * the main loop through a mailbox that asks for at most one wake-up until it is drained. The
 * queue's mutex, condition variable and stopping flag are shared by push, the destructor and the
 * worker loop.
 */
#include "shell/command_queue.hpp"

namespace tolvia {

CommandQueue::CommandQueue() : thread_([this] { loop(); }) {}

CommandQueue::~CommandQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ready_.notify_one();
    thread_.join();
}

void CommandQueue::push(std::function<void()> work) {
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
    }
    ready_.notify_one();
}

void CommandQueue::loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            // The queue is only empty here when stopping, so the destructor waits for every item
            // already queued to run before the thread ends.
            if (queue_.empty()) return;
            work = std::move(queue_.front());
            queue_.pop_front();
        }
        // One failing item must not end the thread, nor the items after it.
        try {
            work();
        } catch (...) {
        }
    }
}

void MainLoopMailbox::post(std::function<void()> work) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(work));
        wake = !scheduled_;
        scheduled_ = true;
    }
    if (wake) wake_();
}

void MainLoopMailbox::drain() {
    std::deque<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        batch.swap(queue_);
        scheduled_ = false;
    }
    for (auto& work : batch) work();
}

}  // namespace tolvia
