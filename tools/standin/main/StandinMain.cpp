// The stand-in service as a program, for the demo: serves a data folder over HTTPS on loopback
// until it is interrupted.

#include "tools/standin/StandinAiModel.h"
#include "tools/standin/StandinCertificates.h"
#include "tools/standin/StandinService.h"
#include "tools/standin/StandinWebSite.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    fs::path data;
    int port = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--data") == 0) {
            data = argv[i + 1];
        } else if (std::strcmp(argv[i], "--port") == 0) {
            port = std::atoi(argv[i + 1]);
        }
    }
    if (data.empty()) {
        std::fprintf(stderr, "usage: %s --data <folder> [--port <port>]\n", argv[0]);
        return 2;
    }
    std::error_code ec;
    fs::create_directories(data / "certs", ec);
    standin::CertificateFiles certificates;
    std::string error;
    if (!standin::MakeCertificateAuthority(data / "certs", certificates, &error)) {
        std::fprintf(stderr, "cannot make the certificates: %s\n", error.c_str());
        return 1;
    }

    // Wait for the end signal on this thread; the server's threads must not take it.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    standin::StandinServer server({certificates.serverCert, certificates.serverKey, "127.0.0.1", port});
    standin::StandinService service(server, data);
    if (!server.Start()) {
        std::fprintf(stderr, "cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    // The AI model endpoint of the reply generator lives on an origin of its own, as the real one does.
    standin::StandinServer modelServer({certificates.serverCert, certificates.serverKey, "127.0.0.1", 0});
    standin::StandinAiModel model(modelServer);
    if (!modelServer.Start()) {
        std::fprintf(stderr, "cannot start the AI model endpoint\n");
        return 1;
    }
    service.SetAiModelUrl(model.Url());
    // The public web site is a host of its own, as it is beside the real service.
    standin::StandinServer webSite({certificates.serverCert, certificates.serverKey, "127.0.0.1", 0});
    standin::InstallWebSitePages(webSite);
    if (!webSite.Start()) {
        std::fprintf(stderr, "cannot listen for the web site on 127.0.0.1\n");
        return 1;
    }
    // A request that breaks the interface is a fault of the program: the demo reads these lines.
    for (standin::StandinServer* host : {&server, &modelServer, &webSite}) {
        host->SetBreachObserver([](const standin::Breach& breach) {
            std::fprintf(stderr, "breach: %s %s: %s\n", breach.method.c_str(), breach.path.c_str(),
                         breach.reason.c_str());
        });
    }
    std::printf("PARLAVOX_SERVICE_BASE=%s\nPARLAVOX_CA_BUNDLE=%s\nPARLAVOX_WEB_SITE_BASE=%s\n", server.BaseUrl().c_str(),
                certificates.caCert.c_str(), webSite.BaseUrl().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    webSite.Stop();
    modelServer.Stop();
    server.Stop();
    return 0;
}
