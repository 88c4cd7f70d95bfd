/*
 * Exercises the web page window against three HTTPS servers on loopback, under Qt's web engine on
 * X. A global environment starts the servers once for the whole run, pointing the web site setting
 * at the first and the CA bundle setting at its CA, and resets both afterwards. Each fixture test
 * opens a window on a page address, then polls with real-time pumping until the page's title or
 * the window's size shows the expected outcome. Opening an address in the outside browser goes to
 * a recording shell backend, so the tests can read those calls instead of launching anything.
 */
#include "shell/RegisterWebWnd.h"

#include "foundation/AppSettings.h"
#include "foundation/Endpoints.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/web/WebEngineBrowser.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/Shell.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/HttpTransport.h"
#include "shell/LaterWindows.h"
#include "tests/service_transport/StandinBreaches.h"
#include "tools/standin/StandinCertificates.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/StandinWebSite.h"

#include <QSslCertificate>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Three hosts on loopback: the web site (trusted through the CA setting), another origin with a
// trusted certificate, and one whose certificate signs itself.
class WebSites : public ::testing::Environment {
public:
    // Dereferences the instance registered below, so it is only usable once gtest has run this
    // environment's SetUp, which it does before any test.
    static WebSites& Get() { return *s_instance; }
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "parlavox-web-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        std::string error;
        ASSERT_TRUE(standin::MakeCertificateAuthority(m_folder, m_trusted, &error)) << error;
        ASSERT_TRUE(standin::MakeSelfSignedCertificate(m_folder, m_selfSigned, &error)) << error;
        // The order fixes the indices Site(), OtherOrigin() and BadCertificate() read back: 0 and
        // 1 share the CA-signed certificate, 2 has the self-signed one.
        for (auto* files : {&m_trusted, &m_trusted, &m_selfSigned}) {
            auto server = std::make_unique<standin::StandinServer>(
                standin::StandinServer::Options{files->serverCert, files->serverKey});
            standin::InstallWebSitePages(*server);
            // Any breach the server notices fails the test that caused it.
            standintest::FailOnBreaches(*server);
            ASSERT_TRUE(server->Start());
            m_servers.push_back(std::move(server));
        }
        // Only Site() becomes the web site, so OtherOrigin() is another origin even though its
        // certificate is just as trusted.
        AppSettings::Set(settings::kWebSiteBase, Site().BaseUrl());
        AppSettings::Set(settings::kCaBundle, m_trusted.caCert.string());
    }
    // Stops every server before its certificate folder is removed.
    void TearDown() override {
        for (auto& server : m_servers) {
            server->Stop();
        }
        m_servers.clear();
        AppSettings::Reset(settings::kWebSiteBase);
        AppSettings::Reset(settings::kCaBundle);
        std::error_code ec;
        fs::remove_all(m_folder, ec);
    }

    standin::StandinServer& Site() { return *m_servers[0]; }
    standin::StandinServer& OtherOrigin() { return *m_servers[1]; }
    standin::StandinServer& BadCertificate() { return *m_servers[2]; }
    const standin::CertificateFiles& Trusted() const { return m_trusted; }
    const standin::CertificateFiles& SelfSigned() const { return m_selfSigned; }

    static inline WebSites* s_instance = nullptr;

private:
    fs::path m_folder;
    standin::CertificateFiles m_trusted;
    standin::CertificateFiles m_selfSigned;
    std::vector<std::unique_ptr<standin::StandinServer>> m_servers;
};

// gtest owns the environment passed in; the same expression stores it in s_instance so Get() can
// reach it.
[[maybe_unused]] const auto* const g_sites = ::testing::AddGlobalTestEnvironment(WebSites::s_instance = new WebSites);

std::u16string Address(standin::StandinServer& server, const std::string& path) {
    return Utf8ToUtf16(server.BaseUrl() + path);
}

// Reads every certificate in the PEM file, in file order, and turns each into its DER bytes held
// in a std::string; a file with none gives an empty chain.
std::vector<std::string> DerChain(const fs::path& pem) {
    std::vector<std::string> chain;
    for (const QSslCertificate& certificate : QSslCertificate::fromPath(QString::fromStdString(pem.string()))) {
        const QByteArray der = certificate.toDer();
        chain.emplace_back(der.constData(), static_cast<size_t>(der.size()));
    }
    return chain;
}

class WebPageX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        InstallWebEngineBrowser();
        m_shell = std::make_shared<RecordingShellBackend>();
        m_scopedShell = std::make_unique<ScopedShellBackend>(m_shell);
    }
    // Pumping after DestroyAllWindows lets the windows finish closing while the browser factory
    // and shell backend they may use are still installed.
    void TearDown() override {
        DestroyAllWindows();
        m_ui.PumpUntilIdle();
        SetWebBrowserEngineFactory(nullptr);
        m_scopedShell.reset();
        CPaintManagerUI::ClearResourceZip();
    }

    // Returns nullptr if the window cannot be created; otherwise it is centred, shown and pumped
    // once, so its size starts at the 600 by 600 given here.
    CRegisterWebWnd* Open(const std::u16string& address, std::u16string title = u"测试页") {
        auto* wnd = WindowImplBase::New<CRegisterWebWnd>(std::move(title), address, 600, 600);
        if (!wnd->Create(nullptr, wnd->GetTitle(), UI_WNDSTYLE_DIALOG, 0)) {
            return nullptr;
        }
        wnd->CenterWindow();
        ::ShowWindow(wnd->GetHWND(), SW_SHOW);
        m_ui.PumpUntilIdle();
        return wnd;
    }
    // Pumps until the condition holds; the browser works on its own threads, in real time.
    bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(60)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            m_ui.PumpUntilIdle();
            if (done()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    // Outer size from GetWindowRect, frame included.
    static SIZE Size(HWND hwnd) {
        RECT rc{};
        ::GetWindowRect(hwnd, &rc);
        return {RectWidth(rc), RectHeight(rc)};
    }

    UiTestHarness m_ui;
    std::shared_ptr<RecordingShellBackend> m_shell;
    std::unique_ptr<ScopedShellBackend> m_scopedShell;
};

TEST(WebCertificates, AChainCountsOnlyWhenTheBundleVouchesForItAndItNamesTheHost) {
    WebSites& sites = WebSites::Get();
    const std::string bundle = sites.Trusted().caCert.string();
    std::string why;
    EXPECT_TRUE(VerifyChainWithBundle(DerChain(sites.Trusted().serverCert), bundle, "127.0.0.1", &why)) << why;
    EXPECT_TRUE(VerifyChainWithBundle(DerChain(sites.Trusted().serverCert), bundle, "localhost", &why)) << why;
    EXPECT_FALSE(VerifyChainWithBundle(DerChain(sites.Trusted().serverCert), bundle, "www.example.com"));
    EXPECT_FALSE(VerifyChainWithBundle(DerChain(sites.SelfSigned().serverCert), bundle, "127.0.0.1"));
    EXPECT_FALSE(VerifyChainWithBundle(DerChain(sites.Trusted().serverCert), "/nonexistent.pem", "127.0.0.1"));
    EXPECT_FALSE(VerifyChainWithBundle({}, bundle, "127.0.0.1"));
    // An origin keeps scheme, host and port only; the host is lower-cased and the default port 443
    // is dropped.
    EXPECT_EQ(OriginOf(u"https://127.0.0.1:8443/a/b.html?x=1"), u"https://127.0.0.1:8443");
    EXPECT_EQ(OriginOf(u"https://WWW.Example.com:443/"), u"https://www.example.com");
}

TEST_F(WebPageX11Test, APageResizesTheWindowAndItStaysCentred) {
    CRegisterWebWnd* wnd = Open(Address(WebSites::Get().Site(), "/test/resize.html"));
    ASSERT_NE(wnd, nullptr);
    const HWND hwnd = wnd->GetHWND();
    EXPECT_EQ(Size(hwnd).cx, 600);
    // The page sets its title to "resized" after asking for a new size, so the size wait below
    // follows the request.
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetPageTitle() == u"resized"; })) << Utf16ToUtf8(wnd->GetPageTitle());
    EXPECT_TRUE(wnd->IsLoaded());
    EXPECT_FALSE(wnd->GetPaintManager().FindControl(u"loading")->IsVisible());
    EXPECT_TRUE(wnd->GetPaintManager().FindControl(u"webbrowser")->IsVisible());
    ASSERT_TRUE(WaitUntil([&] { return Size(hwnd).cx == 800 && Size(hwnd).cy == 500; }));
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    const RECT work = GetPrimaryWorkArea();
    // Centred within 2 pixels of the work area's middle, allowing for rounding of odd sizes.
    EXPECT_NEAR((rc.left + rc.right) / 2, (work.left + work.right) / 2, 2);
    EXPECT_NEAR((rc.top + rc.bottom) / 2, (work.top + work.bottom) / 2, 2);
}

TEST_F(WebPageX11Test, APageCannotResizeTheWindowBeyondTheWorkArea) {
    // A request of 30000 by 20000 is clamped to exactly the work area, and the window then sits at
    // its top-left corner.
    CRegisterWebWnd* wnd = Open(Address(WebSites::Get().Site(), "/test/resize.html?w=30000&h=20000"));
    ASSERT_NE(wnd, nullptr);
    const HWND hwnd = wnd->GetHWND();
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetPageTitle() == u"resized"; })) << Utf16ToUtf8(wnd->GetPageTitle());
    const RECT work = GetPrimaryWorkArea();
    ASSERT_TRUE(WaitUntil([&] { return Size(hwnd).cx == RectWidth(work) && Size(hwnd).cy == RectHeight(work); }))
        << Size(hwnd).cx << "x" << Size(hwnd).cy;
    RECT rc{};
    ::GetWindowRect(hwnd, &rc);
    EXPECT_EQ(rc.left, work.left);
    EXPECT_EQ(rc.top, work.top);
}

// The page calls the start-login method with one argument; the error it catches becomes the title,
// and no account is taken.
TEST_F(WebPageX11Test, StartLoginWithOneArgumentFailsAndTheWindowStays) {
    CRegisterWebWnd* wnd = Open(Address(WebSites::Get().Site(), "/test/startlogin.html"));
    ASSERT_NE(wnd, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return wnd->GetPageTitle().starts_with(u"error:"); }))
        << Utf16ToUtf8(wnd->GetPageTitle());
    EXPECT_EQ(wnd->GetPageTitle(), u"error:DISP_E_BADPARAMCOUNT");
    m_ui.PumpUntilIdle();
    EXPECT_TRUE(::IsWindow(wnd->GetHWND()));
    EXPECT_TRUE(wnd->GetAccount().empty());
}

// The page calls onclose in lower case; ShowModal gives back the code 2 it passes.
TEST_F(WebPageX11Test, OnCloseInLowerCaseClosesTheWindowWithTheCode) {
    CRegisterWebWnd* wnd = Open(Address(WebSites::Get().Site(), "/test/onclose.html"));
    ASSERT_NE(wnd, nullptr);
    const HWND hwnd = wnd->GetHWND();
    // A guard: a page that never calls would otherwise leave the modal loop running.
    std::jthread guard([hwnd](std::stop_token stop) {
        // The predicate never holds, so the wait ends only on a stop request or after 60 seconds;
        // in the second case WM_CLOSE is posted with 99, which makes the expectation of 2 below
        // fail instead of the test hanging.
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock hold(lock);
        if (!wake.wait_for(hold, stop, std::chrono::seconds(60), [] { return false; })) {
            if (!stop.stop_requested()) {
                ::PostMessage(hwnd, WM_CLOSE, 99, 0);
            }
        }
    });
    // Blocks in the modal loop until the window closes.
    const UINT code = wnd->ShowModal();
    guard.request_stop();
    EXPECT_EQ(code, 2u);
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(WebPageX11Test, OnlyPagesOfTheWebSiteGetTheBridge) {
    WebSites& sites = WebSites::Get();
    // The web site's own page finds it.
    CRegisterWebWnd* own = Open(Address(sites.Site(), "/test/probe.html"));
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return own->GetPageTitle() == u"bridge"; })) << Utf16ToUtf8(own->GetPageTitle());
    // Only a page with the bridge can resize the window, here to 640 wide; the other origin stays
    // at 600.
    ASSERT_TRUE(WaitUntil([&] { return Size(own->GetHWND()).cx == 640; }));
    ::DestroyWindow(own->GetHWND());

    // Another origin, its certificate trusted: the page loads without the bridge.
    CRegisterWebWnd* other = Open(Address(sites.OtherOrigin(), "/test/probe.html"));
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return other->GetPageTitle() == u"no-bridge"; })) << Utf16ToUtf8(other->GetPageTitle());
    EXPECT_EQ(Size(other->GetHWND()).cx, 600);
    ::DestroyWindow(other->GetHWND());

    // A certificate no configured CA vouches for: the page never loads.
    const size_t before = sites.BadCertificate().CountRequests("/test/probe.html");
    CRegisterWebWnd* bad = Open(Address(sites.BadCertificate(), "/test/probe.html"));
    ASSERT_NE(bad, nullptr);
    bool failed = false;
    // Forwards both events to the window so it behaves as usual, and records whether any document
    // completed with a failure.
    struct FailWatch : CWebBrowserEventHandler {
        bool* failed;
        CRegisterWebWnd* wnd;
        void DocumentComplete(std::u16string_view url, bool ok) override {
            wnd->DocumentComplete(url, ok);
            *failed = *failed || !ok;
        }
        void TitleChange(std::u16string_view title) override { wnd->TitleChange(title); }
    } watch;
    watch.failed = &failed;
    watch.wnd = bad;
    bad->GetPaintManager().FindControl<CWebBrowserUI>(u"webbrowser")->SetWebBrowserEventHandler(&watch);
    // Either outcome ends the wait; the expectations then require the failure and the loading
    // control still shown.
    ASSERT_TRUE(WaitUntil([&] { return failed || bad->IsLoaded(); }));
    EXPECT_FALSE(bad->IsLoaded());
    EXPECT_NE(bad->GetPageTitle(), u"bridge");
    EXPECT_EQ(sites.BadCertificate().CountRequests("/test/probe.html"), before);
    EXPECT_EQ(Size(bad->GetHWND()).cx, 600);
    EXPECT_TRUE(bad->GetPaintManager().FindControl(u"loading")->IsVisible());
    // The window's own handler goes back before the window is destroyed, so the control holds no
    // pointer to the local watcher.
    bad->GetPaintManager().FindControl<CWebBrowserUI>(u"webbrowser")->SetWebBrowserEventHandler(bad);
    ::DestroyWindow(bad->GetHWND());

    // A page of the web site that goes on to another origin: that page opens in the browser, and
    // the log line that says so keeps the secrets of its address out (the program start connects
    // the service's rule).
    InstallServiceHooks();
    std::vector<std::string> lines;
    // Captures every log line while the page leaves for the other origin.
    SetPlatformLogSink([&lines](PlatformLogLevel, std::string_view line) { lines.emplace_back(line); });
    // The address carries a session id in its path parameters and a token in its query, both of
    // which must be masked as *** in the log.
    const std::string away = sites.OtherOrigin().BaseUrl() + "/test/probe.html;jsessionid=web-session?token=web-secret";
    CRegisterWebWnd* leaving = Open(Address(sites.Site(), "/test/away.html?to=" + UrlEncode(away)));
    ASSERT_NE(leaving, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !m_shell->Calls().empty(); }));
    // The shell receives the full address, secrets included; only the log masks them.
    EXPECT_EQ(m_shell->Calls().at(0).args.at(0), away);
    SetPlatformLogSink(nullptr);
    const auto opened = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("opens in the browser") != std::string::npos;
    });
    ASSERT_NE(opened, lines.end());
    EXPECT_NE(opened->find("/test/probe.html;jsessionid=***?token=***"), std::string::npos) << *opened;
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find("web-secret"), std::string::npos) << line;
        EXPECT_EQ(line.find("web-session"), std::string::npos) << line;
    }
    m_ui.PumpUntilIdle();
    // The window itself stays on the web site's origin after handing the address to the browser.
    EXPECT_EQ(OriginOf(leaving->GetPaintManager().FindControl<CWebBrowserUI>(u"webbrowser")->GetURL()),
              Utf8ToUtf16(sites.Site().BaseUrl()));
}

TEST_F(WebPageX11Test, TheContactPageOpenedTwiceGivesOneWindow) {
    int second = 0;
    size_t windows = 0;
    // On each timer tick the hidden window looks for an open contact page; the first time it finds
    // one it stops the timer, asks for the contact page a second time, counts the windows of that
    // class and closes the first with code 2.
    RecordingWindow script(u"parlavox_TestContactScript", std::u16string(),
                           [&](HWND hwnd, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                               if (message != WM_TIMER) {
                                   return std::nullopt;
                               }
                               const HWND open = FindWindow(kClassRegisterWebWnd, kTitleContact);
                               if (!open) {
                                   return std::nullopt;
                               }
                               KillTimer(hwnd, 1);
                               // The second request is expected to give 1 and leave one window of
                               // the class instead of opening another.
                               second = ShowWebWnd(kTitleContact, WebSiteUrl(kPageContact), 600, 600);
                               windows = FindAllWindows(kClassRegisterWebWnd).size();
                               PostMessage(open, WM_CLOSE, 2, 0);
                               return std::nullopt;
                           });
    // Ticks every 10 ms while the contact page's loop runs.
    SetTimer(script.Handle(), 1, 10);
    // The expectations read values the timer sets, so they rely on this call running a message
    // loop until the contact window closes.
    ShowContactUsPage();
    EXPECT_EQ(second, 1);
    EXPECT_EQ(windows, 1u);
}

} // namespace
