#pragma once

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Owned data that travels with a posted or sent message. The sender moves it in; the receiving
// handler takes it (TakeMessageData / TakeMessageValue) while the message is being handled. Data
// the handler leaves behind, and data of a message whose window is gone, is destroyed by the
// layer, so nothing a worker hands to a window can leak or be freed twice.

class MessageData {
public:
    virtual ~MessageData() = default;
};

// Wraps any movable value (a list of paths, a text, a record) as message data.
template <class T> class MessageValue final : public MessageData {
public:
    explicit MessageValue(T v) : value(std::move(v)) {}
    T value;
};

template <class T> std::unique_ptr<MessageData> MakeMessageData(T value) {
    if constexpr (std::is_base_of_v<MessageData, std::decay_t<T>>) {
        return std::make_unique<std::decay_t<T>>(std::move(value));
    } else {
        return std::make_unique<MessageValue<std::decay_t<T>>>(std::move(value));
    }
}

namespace message_data_detail {
// The data slot of the message the calling thread is handling now (innermost dispatch), or null.
std::unique_ptr<MessageData>* CurrentSlot();
} // namespace message_data_detail

// The data of the message being handled, when it is a T (a MessageData subclass); null when the
// message carries none or something else, which then stays for the layer to destroy.
template <class T> std::unique_ptr<T> TakeMessageData() {
    static_assert(std::is_base_of_v<MessageData, T>, "records passed as message data derive from MessageData");
    std::unique_ptr<MessageData>* slot = message_data_detail::CurrentSlot();
    if (!slot || !*slot) {
        return nullptr;
    }
    if (auto* typed = dynamic_cast<T*>(slot->get())) {
        slot->release();
        return std::unique_ptr<T>(typed);
    }
    return nullptr;
}

// The value of the message being handled, when it was made with MakeMessageData from a T.
template <class T> std::optional<T> TakeMessageValue() {
    std::unique_ptr<MessageData>* slot = message_data_detail::CurrentSlot();
    if (!slot || !*slot) {
        return std::nullopt;
    }
    if (auto* typed = dynamic_cast<MessageValue<T>*>(slot->get())) {
        std::optional<T> out(std::move(typed->value));
        slot->reset();
        return out;
    }
    return std::nullopt;
}

// Looks without taking; the pointer is valid until the handler returns.
template <class T> const T* PeekMessageValue() {
    std::unique_ptr<MessageData>* slot = message_data_detail::CurrentSlot();
    if (!slot || !*slot) {
        return nullptr;
    }
    if (auto* typed = dynamic_cast<MessageValue<T>*>(slot->get())) {
        return &typed->value;
    }
    return nullptr;
}
