#pragma once

// The stand-in AI model endpoint on an origin of its own (a second server beside the stand-in
// service, with the same test CA), for the tests of the AI reply generator.
#include "StandinFixture.h"
#include "tests/service_transport/StandinBreaches.h"

#include "tools/standin/StandinAiModel.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace aimodel {

// The model server, made once: a second origin beside the service.
struct ModelOrigin {
    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<standin::StandinAiModel> model;
};
inline ModelOrigin& Model() {
    static ModelOrigin origin;
    return origin;
}

// Holds the model's requests until released, so a test can act while one is under way.
class ModelGate {
public:
    void Install(standin::StandinServer& server) {
        server.SetInterceptor([this](const standin::RecordedRequest& request, httplib::Response&) {
            if (request.path != standin::StandinAiModel::kPath) {
                return false;
            }
            std::unique_lock lock(m_lock);
            ++m_entered;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            return false;
        });
    }
    int Entered() {
        std::lock_guard lock(m_lock);
        return m_entered;
    }
    void Open() {
        std::lock_guard lock(m_lock);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_lock;
    std::condition_variable m_changed;
    int m_entered = 0;
    bool m_open = false;
};

// Starts the model server once per test program; the stand-in service is told its address per test.
inline bool StartModelOrigin() {
    ModelOrigin& origin = Model();
    if (!origin.server) {
        const standin::CertificateFiles& certs = StandinEnvironment::Get().Certificates();
        origin.server = std::make_unique<standin::StandinServer>(
            standin::StandinServer::Options{certs.serverCert, certs.serverKey, "127.0.0.1", 0});
        origin.model = std::make_unique<standin::StandinAiModel>(*origin.server);
        standintest::FailOnBreaches(*origin.server);
        if (!origin.server->Start()) {
            origin.server.reset();
            return false;
        }
    }
    return true;
}

} // namespace aimodel
