#pragma once

#include "foundation/AppSettings.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "service/HttpTransport.h"
#include "tools/standin/StandinCertificates.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/StandinService.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

// One stand-in service for the whole test program, on loopback with a CA made at start; the
// transport trusts that CA through its setting. The request parameters are those of the stand-in's
// sample account (they can be set once per process).
class StandinEnvironment : public ::testing::Environment {
public:
    static StandinEnvironment& Get() { return *s_instance; }

    void SetUp() override;
    void TearDown() override;

    standin::StandinServer& Server() { return *m_server; }
    standin::StandinService& Service() { return *m_service; }
    const std::filesystem::path& Folder() const { return m_folder; }
    const standin::CertificateFiles& Certificates() const { return m_certificates; }
    // A host name that the system cannot resolve without asking the network (its first label is
    // longer than DNS allows), named in the server certificate for the name-lookup fallback.
    static std::string UnresolvableHost();

    std::string Url(const std::string& path) const { return m_server->BaseUrl() + path; }
    std::string Log() const;
    void ClearLog() const;

    static inline StandinEnvironment* s_instance = nullptr;

private:
    std::filesystem::path m_folder;
    standin::CertificateFiles m_certificates;
    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<standin::StandinService> m_service;
};

// Puts the shared state back between tests.
class StandinTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static standin::StandinServer& Server() { return StandinEnvironment::Get().Server(); }
    static standin::StandinService& Service() { return StandinEnvironment::Get().Service(); }
    static std::string Url(const std::string& path) { return StandinEnvironment::Get().Url(path); }
    static std::string Log() { return StandinEnvironment::Get().Log(); }

    // Every attempt of every transfer while the test runs.
    std::vector<TransferAttempt> Attempts() const;

private:
    mutable std::mutex m_lock;
    std::vector<TransferAttempt> m_attempts;
};

// A local port that nothing listens on.
int ClosedPort();
