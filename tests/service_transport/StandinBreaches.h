#pragma once

#include "tools/standin/StandinServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

// The stand-in refuses (400) every request that breaks the service's interface. The fixtures hand
// their servers to FailOnBreaches, so such a request fails the test that sent it, with the reason,
// whichever thread of the program sent it.
namespace standintest {

inline std::atomic<int>& ExpectedBreachScopes() {
    static std::atomic<int> scopes{0};
    return scopes;
}

inline void FailOnBreaches(standin::StandinServer& server) {
    server.SetBreachObserver([](const standin::Breach& breach) {
        if (ExpectedBreachScopes().load() == 0) {
            ADD_FAILURE() << "the stand-in refused " << breach.method << " " << breach.path << ": " << breach.reason;
        }
    });
}

// While it lives, a refused request is what the test wants: the breach is kept for Take instead of
// failing the test.
class ExpectedBreaches {
public:
    explicit ExpectedBreaches(standin::StandinServer& server) : m_server(server) {
        m_server.TakeBreaches();
        ++ExpectedBreachScopes();
    }
    ~ExpectedBreaches() {
        m_server.TakeBreaches();
        --ExpectedBreachScopes();
    }
    ExpectedBreaches(const ExpectedBreaches&) = delete;
    ExpectedBreaches& operator=(const ExpectedBreaches&) = delete;

    std::vector<standin::Breach> Take() { return m_server.TakeBreaches(); }

private:
    standin::StandinServer& m_server;
};

} // namespace standintest
