#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace tolvia {

struct TextChannelState;

// The sending end of a channel that carries one text. Dropping it without
// sending wakes the receiver with nothing.
class TextSender {
public:
    explicit TextSender(std::shared_ptr<TextChannelState> state) : state_(std::move(state)) {}
    TextSender(TextSender&&) noexcept = default;
    TextSender& operator=(TextSender&&) noexcept;
    TextSender(const TextSender&) = delete;
    TextSender& operator=(const TextSender&) = delete;
    ~TextSender();

    // False, with the text discarded, when the receiving end is gone.
    bool send(std::string text);

private:
    void close();
    std::shared_ptr<TextChannelState> state_;
};

// The receiving end; dropping it makes every later send fail.
class TextReceiver {
public:
    explicit TextReceiver(std::shared_ptr<TextChannelState> state) : state_(std::move(state)) {}
    TextReceiver(TextReceiver&&) noexcept = default;
    TextReceiver& operator=(TextReceiver&&) noexcept;
    TextReceiver(const TextReceiver&) = delete;
    TextReceiver& operator=(const TextReceiver&) = delete;
    ~TextReceiver();

    std::shared_ptr<TextChannelState> state() const { return state_; }

private:
    void close();
    std::shared_ptr<TextChannelState> state_;
};

std::pair<TextSender, TextReceiver> text_channel();

// The text, once it arrives within wait; none when the time passes or the
// sending end went without sending.
std::optional<std::string> recv_text_timeout(TextReceiver& receiver, std::chrono::nanoseconds wait);

}  // namespace tolvia
