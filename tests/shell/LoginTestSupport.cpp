#include "LoginTestSupport.h"

#include "foundation/AppSettings.h"
#include "foundation/Ciphers.h"
#include "foundation/Logger.h"
#include "foundation/SkinArchive.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "platform/dui/PaintManagerUI.h"
#include "service/HttpTransport.h"
#include "tests/service_transport/StandinBreaches.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace logintest {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

// Registered during static initialisation, and s_instance is set in the same expression, so Get()
// works in every test; gtest owns and deletes the registered environment.
[[maybe_unused]] const auto* const g_registered =
    ::testing::AddGlobalTestEnvironment(LoginServiceEnvironment::s_instance = new LoginServiceEnvironment);

// Starts from a copy of the sample's first account, so groups and permissions are the sample's
// unless changed; Account("1003", …) gives the token "standin-session-1003", which the
// account-switch test expects.
json Account(const std::string& id, const std::string& fullName, const std::string& password) {
    json account = standin::StandinService::SampleData()["accounts"][0];
    account["password"] = password;
    account["token"] = "standin-session-" + id;
    account["user"]["id"] = id;
    account["user"]["fullName"] = fullName;
    return account;
}

} // namespace

void LoginServiceEnvironment::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "parlavox-login-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so pattern then names the folder it made.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_folder = pattern;
    fs::create_directories(m_folder / "certs");
    fs::create_directories(m_folder / "data");
    std::string error;
    // The CA certificate made here later becomes the client's CA bundle, which is how the client
    // accepts the loopback server's certificate.
    ASSERT_TRUE(standin::MakeCertificateAuthority(m_folder / "certs", m_certificates, &error)) << error;

    json data = standin::StandinService::SampleData();
    json refused = Account("1002", kRefusedAccount, kRefusedPassword);
    // The refusal and notice texts are the ones the window tests expect to see shown for these two
    // accounts.
    refused["refusal"] = kRefusedText;
    data["accounts"].push_back(refused);
    json noticed = Account("1003", kNoticeAccount, kNoticePassword);
    noticed["notice"] = kNoticeText;
    // A member without rights.
    noticed["user"]["groups"][0]["role"]["permissions"] = json::array();
    data["accounts"].push_back(noticed);
    // Written before the service is built over the data folder below, so the service is given a
    // file that already holds the two extra accounts.
    std::ofstream(m_folder / "data" / "service.json") << data.dump();

    m_server = std::make_unique<standin::StandinServer>(
        standin::StandinServer::Options{m_certificates.serverCert, m_certificates.serverKey});
    m_service = std::make_unique<standin::StandinService>(*m_server, m_folder / "data");
    standintest::FailOnBreaches(*m_server);
    ASSERT_TRUE(m_server->Start());
    // What the program's start puts into every request (the same values, for the tests that run
    // the start itself).
    LoginUserConf& user = GlobalData::GetInstance().loginUser;
    user.SetRequestParam("version", PARLAVOX_VERSION);
    user.SetRequestParam("os", Utf16ToUtf8(GetOsVersionText()));
    user.SetRequestParam("diskid", Utf16ToUtf8(GetMacAddress()));
    // Tests that point the service base elsewhere, such as the no-service case, set it back to
    // this value afterwards.
    AppSettings::Set(settings::kServiceBase, m_server->BaseUrl());
    AppSettings::Set(settings::kCaBundle, m_certificates.caCert.string());
    InstallServiceHooks();
}

void LoginServiceEnvironment::TearDown() {
    // The service was built over *m_server, so the server is stopped before either goes, and the
    // service is released before the server it refers to.
    m_server->Stop();
    m_service.reset();
    m_server.reset();
    AppSettings::Reset(settings::kServiceBase);
    AppSettings::Reset(settings::kCaBundle);
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing during teardown.
    fs::remove_all(m_folder, ec);
}

NoticeCloser::NoticeCloser() {
    // The callback captures its own copy of the shared list, so the list lives as long as the
    // callback; this is captured only to reach onOpen.
    auto seen = m_seen;
    m_window = std::make_unique<RecordingWindow>(
        u"parlavox_TestNoticeCloser", std::u16string(), [this, seen](HWND, UINT message, WPARAM, LPARAM) {
            // Each tick handles whatever notice is open: it records the text, mark and owner, runs
            // onOpen, then closes the notice with IDCANCEL. The timer keeps running, so every
            // later notice is closed as well.
            if (message == WM_TIMER) {
                if (CLoginMsgWnd* notice = CLoginMsgWnd::OpenNotice(); notice && ::IsWindow(notice->GetHWND())) {
                    seen->push_back({notice->ShownText(), notice->VisibleMark(), notice->GetOwner()});
                    if (onOpen) {
                        onOpen(*notice);
                    }
                    notice->Close(IDCANCEL);
                }
            }
            return std::nullopt;
        });
    // Timer id 1, every 10 ms; the id is the one the callback ignores.
    SetTimer(m_window->Handle(), 1, 10);
}

WindowCloser::WindowCloser(std::u16string className) {
    auto titles = m_titles;
    m_window = std::make_unique<RecordingWindow>(
        u"parlavox_TestWindowCloser", std::u16string(),
        [titles, className](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_TIMER) {
                if (const HWND found = FindWindow(className)) {
                    titles->push_back(GetWindowText(found));
                    // The window is sent WM_CLOSE rather than destroyed, so it closes through its
                    // own handler; the timer then stops, so only the first window found is closed
                    // and its title kept.
                    PostMessage(found, WM_CLOSE);
                    KillTimer(hwnd, 1);
                }
            }
            return std::nullopt;
        });
    SetTimer(m_window->Handle(), 1, 10);
}

void LoginTest::SetUp() {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string pattern = (fs::temp_directory_path() / "parlavox-home-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Every file the program writes during the test goes below this folder through PARLAVOX_HOME,
    // which keeps tests from seeing each other's settings or databases.
    m_home = pattern;
    ::setenv("PARLAVOX_HOME", m_home.c_str(), 1);
    ::setenv("PARLAVOX_PROGRAM_DIR", PARLAVOX_TEST_PROGRAM_DIR, 1);
    Logger::GetInstance().SetLogsFolder(m_home / "logs");
    Logger::GetInstance().SetLevel(0);

    // The global data outlives each test, so each field a login sets is put back to its start
    // value here.
    GlobalData& data = GlobalData::GetInstance();
    data.systemConf = SystemConf();
    data.loggedIn = false;
    data.awaitingSync = false;
    data.firstSyncRunning = false;
    data.account.clear();
    data.accountUser.clear();
    data.accountCompany.clear();
    data.agentId.clear();
    data.loginUser.loginInfo = LoginInfo();
    data.loginUser.groupList.clear();
    ConfigManager::GetInstance().ResetForTest();
    DatabaseManager::GetInstance().SetReadOnlyForTest(false);
    ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));

    // The server is shared by all tests, so its faults and recorded requests are cleared to keep
    // counts and faults to this test alone.
    Server().ClearFaults();
    Server().ClearRequests();
}

void LoginTest::TearDown() {
    // Windows are destroyed and their messages pumped before the database is closed, so nothing
    // still running touches the database.
    DestroyAllWindows();
    m_ui.PumpUntilIdle();
    DatabaseManager& database = DatabaseManager::GetInstance();
    database.Close();
    database.SetReadOnlyForTest(false);
    database.ClearGroupColumnsAdded();
    // Pairs with the skin archive opened in SetUp.
    CPaintManagerUI::ClearResourceZip();
    GlobalData& data = GlobalData::GetInstance();
    data.loggedIn = false;
    data.awaitingSync = false;
    Logger::GetInstance().SetLevel(0);
    ::unsetenv("PARLAVOX_HOME");
    std::error_code ec;
    fs::remove_all(m_home, ec);
}

std::string LoginTest::Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string LoginTest::EverythingWritten() const {
    std::string all;
    std::error_code ec;
    // With the error_code form, a missing or unreadable home gives an empty result instead of
    // throwing.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(m_home, ec)) {
        const std::string name = entry.path().filename().string();
        // The databases are enciphered as a whole; the settings and logs are text.
        if (entry.is_regular_file() && name.find(".edb") == std::string::npos) {
            all += Read(entry.path());
        }
    }
    return all;
}

void LoginTest::RememberLogin(const std::u16string& account, const std::u16string& password, bool autologin) {
    ConfigManager& config = ConfigManager::GetInstance();
    LastLoginConfig& last = config.GetLastLogin();
    last.account = account;
    // An empty password stores no password and clears saveinfo; RememberLogin(kAgent, u"", true)
    // therefore leaves automatic login on with nothing to log in with.
    last.password = password.empty() ? std::u16string() : EncryptPassword(password);
    last.saveinfo = !password.empty();
    last.autologin = autologin;
    config.SaveLastLoginConfig();
    // Read back as the program start reads it.
    config.ResetForTest();
    config.LoadLastLoginConfig();
}

bool LoginTest::PumpUntil(const std::function<bool()>& done) {
    // Ten seconds in all, with the condition checked after each pump, so a condition that already
    // holds returns after one pump.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        m_ui.PumpUntilIdle();
        if (done()) {
            return true;
        }
        // The login thread's reply comes over the loopback; nothing in virtual time is awaited.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

} // namespace logintest
