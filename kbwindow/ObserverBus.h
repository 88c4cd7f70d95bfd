#pragma once

#include "platform/win/WinTypes.h"

#include <cstddef>
#include <map>

// The observer bus: a receiver registers with an observer and gets every event the observer
// broadcasts, synchronously on the broadcasting thread (the UI thread). The program has one
// observer; the knowledge-base window is its one receiver and TREE_SYNC_PERIOD its one event.
// Neither side owns the other: a receiver leaves the observer before it goes.

// A knowledge sync finished: receivers rebuild what they show.
inline constexpr int TREE_SYNC_PERIOD = 2525;

struct FaqCateParam {
    int reserved = 0;
    int key = 0;
    HWND sender = nullptr;
    int unused = 0;
};

template <typename R, typename P> class ReceiverImpl;

template <typename R, typename P> class ObserverImpl {
public:
    virtual ~ObserverImpl() { m_receivers.clear(); }

    // A receiver added twice has two entries.
    virtual void AddReceiver(ReceiverImpl<R, P>* receiver) {
        if (!receiver) {
            return;
        }
        m_receivers[m_count] = receiver;
        receiver->AddObserver(this);
        ++m_count;
    }
    // The first entry holding the receiver goes.
    virtual void RemoveReceiver(ReceiverImpl<R, P>* receiver) {
        if (!receiver) {
            return;
        }
        for (auto it = m_receivers.begin(); it != m_receivers.end(); ++it) {
            if (it->second == receiver) {
                m_receivers.erase(it);
                return;
            }
        }
    }
    // Every receiver in the order it was added.
    virtual R Broadcast(P param) {
        // A receiver may leave while it receives; the copy keeps the walk valid.
        const std::map<int, ReceiverImpl<R, P>*> receivers = m_receivers;
        for (const auto& [key, receiver] : receivers) {
            receiver->Receive(param);
        }
        return R();
    }
    virtual R Notify(P param) {
        const std::map<int, ReceiverImpl<R, P>*> receivers = m_receivers;
        for (const auto& [key, receiver] : receivers) {
            receiver->Respond(param, this);
        }
        return R();
    }

    size_t ReceiverCount() const { return m_receivers.size(); }

private:
    std::map<int, ReceiverImpl<R, P>*> m_receivers;
    int m_count = 0;
};

template <typename R, typename P> class ReceiverImpl {
public:
    // The observers are not told: a receiver removes itself from them first.
    virtual ~ReceiverImpl() { m_observers.clear(); }

    virtual void AddObserver(ObserverImpl<R, P>* observer) {
        m_observers[m_count] = observer;
        ++m_count;
    }
    virtual void RemoveObserver() {
        for (const auto& [key, observer] : m_observers) {
            observer->RemoveReceiver(this);
        }
    }
    virtual R Receive(P /*param*/) { return R(); }
    virtual R Respond(P /*param*/, ObserverImpl<R, P>* /*observer*/) { return R(); }

private:
    std::map<int, ObserverImpl<R, P>*> m_observers;
    int m_count = 0;
};

using FaqObserver = ObserverImpl<int, FaqCateParam>;
using FaqReceiver = ReceiverImpl<int, FaqCateParam>;

// The one observer of the process.
FaqObserver& GetFaqObserver();
