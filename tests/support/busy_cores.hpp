#pragma once
// Header only: the benchmarks use it too, without the test support library.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace tolvia::test {

// A spinning thread on every core for as long as the object lives, `longest`
// at most (a run that never ends it still ends).
class BusyCores {
public:
    explicit BusyCores(std::chrono::steady_clock::duration longest) {
        auto until = std::chrono::steady_clock::now() + longest;
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            spinners_.emplace_back([this, until] {
                while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {}
            });
    }
    ~BusyCores() {
        stop_ = true;
        for (auto& t : spinners_) t.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

}  // namespace tolvia::test
