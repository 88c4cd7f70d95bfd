#include "StandinFixture.h"

#include "tests/service_transport/StandinBreaches.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

namespace fs = std::filesystem;

namespace {
// Short seconds keep the time-out rules quick to check: 60 s become 600 ms.
constexpr auto kTestSecond = std::chrono::milliseconds(10);

// Registration runs during static initialisation. The same expression stores the pointer in
// s_instance so that Get() works, and the test framework owns and deletes the environment.
[[maybe_unused]] const auto* const g_registered =
    ::testing::AddGlobalTestEnvironment(StandinEnvironment::s_instance = new StandinEnvironment);
} // namespace

std::string StandinEnvironment::UnresolvableHost() {
    // Seventy letters exceed the 63-character limit that DNS puts on a single label.
    return std::string(70, 'a') + ".test";
}

void StandinEnvironment::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "parlavox-standin-XXXXXX").string();
    // mkdtemp rewrites the trailing XXXXXX inside pattern's own buffer, so pattern holds the real
    // folder name afterwards. On failure the assertion returns from SetUp.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    fs::create_directories(m_folder / "certs");
    fs::create_directories(m_folder / "data" / "files");
    fs::create_directories(m_folder / "logs");
    std::string error;
    // The extra name puts UnresolvableHost into the server certificate, so a connection that
    // reaches the server under that name still verifies.
    ASSERT_TRUE(standin::MakeCertificateAuthority(m_folder / "certs", m_certificates, &error, {UnresolvableHost()}))
        << error;
    m_server = std::make_unique<standin::StandinServer>(
        standin::StandinServer::Options{m_certificates.serverCert, m_certificates.serverKey});
    m_service = std::make_unique<standin::StandinService>(*m_server, m_folder / "data");
    standintest::FailOnBreaches(*m_server);
    ASSERT_TRUE(m_server->Start());

    AppSettings::Set(settings::kServiceBase, m_server->BaseUrl());
    AppSettings::Set(settings::kCaBundle, m_certificates.caCert.string());
    Logger::GetInstance().SetLogsFolder(m_folder / "logs");
    SetTransportSecondLength(kTestSecond);
    InstallServiceHooks();

    LoginUserConf& user = GlobalData::GetInstance().loginUser;
    user.SetRequestParam("version", "9.9.9.9");
    user.SetRequestParam("os", "Debian GNU/Linux 12");
    user.SetRequestParam("diskid", "00:11:22:33:44:55");
    user.SetRequestParam("agentId", "A7");
    user.SetRequestParam("token", standin::kSampleToken);
    user.SetRequestParam("userId", "1001");
    user.SetRequestParam("companyId", "88");
}

// The service was built on *m_server, so it is destroyed before the server. The folder is removed
// with an error_code, so a leftover file cannot throw here.
void StandinEnvironment::TearDown() {
    m_server->Stop();
    m_service.reset();
    m_server.reset();
    AppSettings::Reset(settings::kServiceBase);
    AppSettings::Reset(settings::kCaBundle);
    std::error_code ec;
    fs::remove_all(m_folder, ec);
}

std::string StandinEnvironment::Log() const {
    std::ifstream in(m_folder / "logs" / "log.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void StandinEnvironment::ClearLog() const {
    std::error_code ec;
    fs::remove(m_folder / "logs" / "log.log", ec);
}

// Each test starts with no faults, no recorded requests and an empty log, so counts and log
// searches see only that test's own traffic.
void StandinTest::SetUp() {
    Server().ClearFaults();
    Server().ClearRequests();
    StandinEnvironment::Get().ClearLog();
    Logger::GetInstance().SetLevel(1);
    GlobalData& data = GlobalData::GetInstance();
    data.loggedIn = false;
    data.lastHttpStatus = 0;
    data.systemConf.mainWnd = nullptr;
    SetTransferObserver([this](const TransferAttempt& attempt) {
        std::lock_guard lock(m_lock);
        m_attempts.push_back(attempt);
    });
}

void StandinTest::TearDown() {
    // The observer captures this, so it is removed before the fixture goes away. The second length
    // is restored because some tests change it.
    SetTransferObserver(nullptr);
    SetHttpThreadStopper(nullptr);
    SetTransportSecondLength(kTestSecond);
    Logger::GetInstance().SetLevel(0);
    GlobalData::GetInstance().systemConf.mainWnd = nullptr;
}

std::vector<TransferAttempt> StandinTest::Attempts() const {
    std::lock_guard lock(m_lock);
    return m_attempts;
}

// Binding to port 0 lets the system pick a free loopback port. getsockname reads that port back,
// and closing the socket leaves nothing listening on it.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}
