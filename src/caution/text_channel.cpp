/*
 * Hands a text from one thread to another through a TextChannelState that both ends share, guarded
 * by its mutex. text_channel makes the pair. send stores the text and wakes the waiter, and
 * recv_text_timeout waits for the text, takes it out and clears the slot. Closing either end, by
 * moving over it or destroying it, marks that side gone.
 */
#include "caution/text_channel.hpp"

#include <condition_variable>
#include <mutex>

namespace tolvia {

struct TextChannelState {
    std::mutex mutex;
    std::condition_variable arrived;
    std::optional<std::string> text;
    bool sender_gone = false;
    bool receiver_gone = false;
};

TextSender& TextSender::operator=(TextSender&& o) noexcept {
    if (this != &o) {
        // The end being replaced is closed first, so its peer sees it gone before this end takes
        // over the other state.
        close();
        state_ = std::move(o.state_);
    }
    return *this;
}

TextSender::~TextSender() {
    close();
}

void TextSender::close() {
    if (!state_) return;
    {
        std::lock_guard lock(state_->mutex);
        state_->sender_gone = true;
    }
    // Wakes a waiting receiver, which then finds no text and returns none.
    state_->arrived.notify_all();
    state_.reset();
}

bool TextSender::send(std::string text) {
    if (!state_) return false;
    {
        std::lock_guard lock(state_->mutex);
        // At most one text waits at a time: a second send before a receive fails.
        if (state_->receiver_gone || state_->text) return false;
        state_->text = std::move(text);
    }
    state_->arrived.notify_all();
    return true;
}

TextReceiver& TextReceiver::operator=(TextReceiver&& o) noexcept {
    if (this != &o) {
        close();
        state_ = std::move(o.state_);
    }
    return *this;
}

TextReceiver::~TextReceiver() {
    close();
}

void TextReceiver::close() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    state_->text.reset();
}

std::pair<TextSender, TextReceiver> text_channel() {
    auto state = std::make_shared<TextChannelState>();
    return {TextSender(state), TextReceiver(state)};
}

std::optional<std::string> recv_text_timeout(TextReceiver& receiver, std::chrono::nanoseconds wait) {
    auto state = receiver.state();
    if (!state) return std::nullopt;
    std::unique_lock lock(state->mutex);
    // The predicate covers spurious wakeups, so the wait ends only on a text, a closed sender or
    // the timeout.
    state->arrived.wait_for(lock, wait, [&] { return state->text.has_value() || state->sender_gone; });
    if (!state->text) return std::nullopt;
    std::optional<std::string> text = std::move(state->text);
    state->text.reset();
    return text;
}

}  // namespace tolvia
