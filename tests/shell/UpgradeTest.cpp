/*
 * Tests the upgrade flow end to end against the standin service: the check that reads the upgrade
 * record, digest matching of the installer file, which buttons the upgrade window shows, which
 * download requests carry the session token, what happens when a download fails, how install
 * starts the file, and the check started from settings. Announce puts a record into the service's
 * data so that CheckUpgrade fetches it over HTTP. Hold parses a record straight into GlobalData,
 * the way a successful check would, so window tests need no request. Window tests open CUpgradeWnd
 * without a modal loop through Open and pump the UI. Where a result only comes out of ShowModal,
 * UpgradeDriver clicks the buttons from a timer.
 */
#include "shell/UpgradeCheck.h"

#include "LoginTestSupport.h"
#include "tests/service_transport/StandinSession.h"
#include "UpgradeDriver.h"
#include "chatapp/ChatAppMessages.h"
#include "foundation/Digest.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Shell.h"
#include "service/ServiceOrigin.h"
#include "service/TaskManager.h"
#include "shell/UpgradeWnd.h"

#include <httplib.h>

#include <filesystem>
#include <fstream>

namespace {

using namespace logintest;
namespace fs = std::filesystem;
using json = nlohmann::json;

// Each test starts with no held upgrade record and a started sample session, and TearDown undoes
// both along with the service's upgrade entry.
class UpgradeTest : public LoginTest {
protected:
    // The held record is cleared before the session starts, so no record from an earlier test
    // reaches a window or a validity check.
    void SetUp() override {
        LoginTest::SetUp();
        GlobalData::GetInstance().upgradeInfo = UpgradeInfo();
        standintest::StartSampleSession();
    }
    void TearDown() override {
        // Transfers are waited for first, so a download still in flight finishes before the
        // service data and held record it may read are cleared.
        TaskManager::GetInstance().WaitTransfers();
        Service().EditData([](json& data) { data.erase("upgrade"); });
        GlobalData& data = GlobalData::GetInstance();
        data.upgradeInfo = UpgradeInfo();
        // The install test points mainWnd at a window that lives only inside that test, so the
        // pointer is cleared here.
        data.systemConf.mainWnd = nullptr;
        standintest::EndSampleSession();
        LoginTest::TearDown();
    }

    static standin::StandinService& Service() { return LoginServiceEnvironment::Get().Service(); }
    static std::string InstallerUrl(const std::string& host = "127.0.0.1") {
        return "https://" + host + ":" + std::to_string(Server().Port()) + standin::kUpgradeInstallerPath;
    }
    // This is the digest of exactly the bytes the service serves as the installer. Any change to
    // them, even one trailing newline, gives a different value.
    static std::string InstallerMd5() { return Md5Hex(standin::StandinService::UpgradeInstallerScript()); }
    // The force flag is a string ("0" or "1"), not a bool, as the record's fields are typed. The
    // defaults give a whole, valid record.
    static json Record(const std::string& md5, const std::string& force = "0",
                       const std::string& url = InstallerUrl()) {
        return {{"upgrade", true},  {"newestVersion", "3.2.0"},        {"newestUrl", url},
                {"newestMd5", md5}, {"newestMessage", "修复若干问题"}, {"newestForce", force}};
    }
    static void Announce(const json& record) {
        // The record goes into the service's data, so only a real check over HTTP reads it.
        Service().EditData([&](json& data) { data["upgrade"] = record; });
    }
    static void Hold(const json& record) {
        // The record is wrapped in a code-1 envelope and parsed by ReadApiResult, so the held
        // UpgradeInfo matches what a successful check would have stored.
        GlobalData::GetInstance().upgradeInfo =
            ReadApiResult<UpgradeInfo>(json{{"code", 1}, {"items", record}}.dump()).items;
    }
    static fs::path SetupPath() { return ToFsPath(GlobalData::GetInstance().systemConf.GetSetupExePath()); }
    static void WriteSetup(const std::string& bytes) {
        // The parent directory may not exist yet on a fresh profile.
        fs::create_directories(SetupPath().parent_path());
        // It is written in binary mode, so the bytes on disk, and so the digest, are exactly the
        // given string.
        std::ofstream(SetupPath(), std::ios::binary) << bytes;
    }

    // The window on the held record, not modal, as the tests look at it.
    CUpgradeWnd* Open() {
        // The window writes its exit flag through this pointer, and the tests read m_exitFlag
        // after opening or closing it.
        auto* wnd = WindowImplBase::New<CUpgradeWnd>(&m_exitFlag);
        EXPECT_NE(wnd->Create(nullptr, kTitleUpgrade, UI_WNDSTYLE_DIALOG, 0), nullptr);
        m_hwnd = wnd->GetHWND();
        // Pumping lets the window build its controls from the held record before the test looks at
        // them.
        m_ui.PumpUntilIdle();
        return wnd;
    }
    // Closing is judged by the saved handle rather than through the window object.
    bool Closed() const { return !::IsWindow(m_hwnd); }

    // -1 is neither 0 nor 1, so a window that never set its flag shows up in the checks.
    int m_exitFlag = -1;
    HWND m_hwnd = nullptr;
};

TEST_F(UpgradeTest, TheCheckReadsTheRecordByItsTypesOnBothPaths) {
    struct Case {
        std::string name;
        json record; // null: the stand-in has none
        int code;
        bool upgrade;
        std::string version;
        bool valid;
    };
    // A value of the wrong JSON type fails the whole read with code -1 and default items, rather
    // than being coerced. A record whose digest is empty or left out still reads as upgrade true,
    // but it is not valid.
    const std::vector<Case> cases = {
        {"no newer version", nullptr, 1, false, "", false},
        {"a whole record", Record(InstallerMd5()), 1, true, "3.2.0", true},
        {"an empty digest is no upgrade to offer", Record(""), 1, true, "3.2.0", false},
        {"keys left out stay empty", {{"upgrade", true}, {"newestVersion", "3.2.0"}}, 1, true, "3.2.0", false},
        {"a text where the flag belongs", {{"upgrade", "true"}}, -1, false, "", false},
        {"a number where a text belongs", {{"upgrade", true}, {"newestVersion", 3}}, -1, false, "", false},
    };
    // Every case is run against both endpoints, so each must parse the record the same way.
    for (const std::u16string_view path : {kApiUpgradeCheck, kApiUpgradeLatest}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " on " + Utf16ToUtf8(path));
            if (c.record.is_null()) {
                Service().EditData([](json& data) { data.erase("upgrade"); });
            } else {
                Announce(c.record);
            }
            const ApiResult<UpgradeInfo> result = CheckUpgrade(path);
            EXPECT_EQ(result.code, c.code);
            EXPECT_EQ(result.items.upgrade, c.upgrade);
            EXPECT_EQ(result.items.newestVersion, c.version);
            EXPECT_EQ(result.items.IsValid(), c.valid);
            if (c.code == -1) {
                // A type failure is reported with a message that contains "302".
                EXPECT_NE(result.message.find("302"), std::string::npos) << result.message;
            }
        }
    }
    // The session went with the check; a transport failure answers the HTTP status.
    EXPECT_EQ(Server().Requests("/client/upgrade/check").back().Header("token"), standin::kSampleToken);
    // With the fault in place the code is the HTTP status itself (502). That keeps a transport
    // failure apart from the -1 of a malformed record.
    Server().SetFault("/client/upgrade/check", standin::Fault::Status(502));
    EXPECT_EQ(CheckUpgrade(kApiUpgradeCheck).code, 502);
}

TEST_F(UpgradeTest, TheInstallerMatchesItsDigestWhateverTheLetterCase) {
    struct Case {
        std::string name;
        std::optional<std::string> file; // none: no file
        std::string md5;
        bool valid;
    };
    const std::string script = standin::StandinService::UpgradeInstallerScript();
    std::string upper = InstallerMd5();
    // An upper-case copy of the same digest, to show that matching ignores letter case.
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    // A digest of 31 characters or an empty one never matches, even with the right file on disk.
    const std::vector<Case> cases = {
        {"no file", std::nullopt, InstallerMd5(), false},
        {"the right file", script, InstallerMd5(), true},
        {"the right file in upper case", script, upper, true},
        {"another file", script + "\n", InstallerMd5(), false},
        {"no digest held", script, "", false},
        {"a digest cut short", script, InstallerMd5().substr(0, 31), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        // Passing error_code lets a missing file pass without an exception, so every case starts
        // from no file.
        fs::remove(SetupPath(), ec);
        if (c.file) {
            WriteSetup(*c.file);
        }
        Hold(Record(c.md5));
        EXPECT_EQ(IsUpgradeFileValid(), c.valid);
    }
}

// A forced record ("1") hides cancel and close and sets the exit flag to 1. An empty message is
// shown as kUpgradeDefaultMessage. A matching file already on disk swaps the download button for
// install.
TEST_F(UpgradeTest, TheWindowShowsTheRecordAndTheButtonsItAllows) {
    struct Case {
        std::string name;
        bool downloaded;
        std::string force;
        std::string message;
        bool download, install, cancel, close;
        int exitFlag;
        std::u16string shownMessage;
    };
    const std::vector<Case> cases = {
        {"optional", false, "0", "修复若干问题", true, false, true, true, 0, u"修复若干问题"},
        {"already downloaded", true, "0", "修复若干问题", false, true, true, true, 0, u"修复若干问题"},
        {"forced", false, "1", "", true, false, false, false, 1, std::u16string(kUpgradeDefaultMessage)},
        {"forced and downloaded", true, "1", "x", false, true, false, false, 1, u"x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(SetupPath(), ec);
        if (c.downloaded) {
            WriteSetup(standin::StandinService::UpgradeInstallerScript());
        }
        json record = Record(InstallerMd5(), c.force);
        record["newestMessage"] = c.message;
        Hold(record);
        CUpgradeWnd* wnd = Open();
        CPaintManagerUI& pm = wnd->GetPaintManager();
        EXPECT_EQ(pm.FindControl(u"new_ver")->GetText(), u"新版本 3.2.0");
        EXPECT_EQ(pm.FindControl(u"new_ver_msg")->GetText(), c.shownMessage);
        EXPECT_EQ(ControlVisible(*wnd, u"downloadbtn"), c.download);
        EXPECT_EQ(ControlVisible(*wnd, u"installbtn"), c.install);
        EXPECT_EQ(ControlVisible(*wnd, u"cancelbtn"), c.cancel);
        EXPECT_EQ(ControlVisible(*wnd, u"closebtn"), c.close);
        EXPECT_EQ(m_exitFlag, c.exitFlag);
        ::DestroyWindow(m_hwnd);
        // Pumping after DestroyWindow lets the teardown finish before the next case opens a new
        // window on the same path.
        m_ui.PumpUntilIdle();
    }
}

TEST_F(UpgradeTest, TheSessionGoesWithTheDownloadOnlyToTheServicesOwnOrigin) {
    struct Case {
        std::string name;
        std::string url;
        bool session; // the session went with the request that served the file
    };
    // "localhost" reaches the same stand-in under another origin; "?hop=1" on the service's origin
    // answers a redirect to it.
    const std::vector<Case> cases = {
        {"the service's origin", InstallerUrl(), true},
        {"another origin", InstallerUrl("localhost"), false},
        {"a redirect from the service's origin to another", InstallerUrl() + "?hop=1", false},
    };
    // The interceptor answers only the installer path with hop=1, sending a 302 to the localhost
    // address. Returning false lets every other request reach the normal handler.
    Server().SetInterceptor([](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path != standin::kUpgradeInstallerPath || request.QueryParam("hop") != "1") {
            return false;
        }
        response.status = 302;
        response.set_header("Location", InstallerUrl("localhost"));
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        fs::remove(SetupPath(), ec);
        // Clearing the requests means only this case's download requests are counted below.
        Server().ClearRequests();
        Hold(Record(InstallerMd5(), "0", c.url));
        CUpgradeWnd* wnd = Open();
        ClickControl(*wnd, u"downloadbtn");
        // While the download runs, the button shows kUpgradeDownloading and is disabled, so a
        // second click cannot start another one.
        EXPECT_EQ(wnd->GetPaintManager().FindControl(u"downloadbtn")->GetText(), kUpgradeDownloading);
        EXPECT_FALSE(wnd->GetPaintManager().FindControl(u"downloadbtn")->IsEnabled());
        // ASSERT stops the case if install never appears, before the request counts are read.
        ASSERT_TRUE(PumpUntil([&] { return ControlVisible(*wnd, u"installbtn"); }));
        EXPECT_FALSE(ControlVisible(*wnd, u"downloadbtn"));
        std::vector<standin::RecordedRequest> served;
        for (const standin::RecordedRequest& request : Server().Requests(standin::kUpgradeInstallerPath)) {
            // A request without hop is the one that served the file. The hop=1 request is only the
            // service-origin leg of the redirect.
            if (request.QueryParam("hop").empty()) {
                served.push_back(request);
            } else {
                // Asked on the service's origin: the session may go there.
                EXPECT_EQ(request.Header("token"), standin::kSampleToken);
            }
        }
        // Exactly one request must have served the file, whichever way it was reached.
        ASSERT_EQ(served.size(), 1u);
        EXPECT_EQ(served[0].HasHeader("token"), c.session);
        ::DestroyWindow(m_hwnd);
        m_ui.PumpUntilIdle();
    }
    // The interceptor is removed so later tests are not redirected.
    Server().SetInterceptor(nullptr);
}

TEST_F(UpgradeTest, OnlyHttpsOnTheServicesHostAndPortIsItsOrigin) {
    const std::string base = Server().BaseUrl();
    const std::string port = std::to_string(Server().Port());
    const std::vector<std::pair<std::string, bool>> cases = {
        {base + "/client/upgrade/installer", true},
        {"HTTPS://127.0.0.1:" + port + "/setup", true},
        {"http://127.0.0.1:" + port + "/setup", false},
        {"https://127.0.0.1/setup", false},
        {"https://127.0.0.1:" + std::to_string(Server().Port() + 1) + "/setup", false},
        {"https://localhost:" + port + "/setup", false},
        {"https://127.0.0.1:" + port + "@cdn.example.com/setup", false},
        {"https://user@127.0.0.1:" + port + "/setup", false},
        {"not an address", false},
        {"", false},
    };
    for (const auto& [url, expected] : cases) {
        EXPECT_EQ(IsServiceOrigin(url), expected) << url;
        // SessionHeadersFor gives the token exactly for the URLs IsServiceOrigin accepts, so the
        // two must agree on every case.
        EXPECT_EQ(SessionHeadersFor(url).count("token") == 1, expected) << url;
    }
}

TEST_F(UpgradeTest, ADownloadThatDoesNotMatchClosesTheWindowAndLeavesNoFile) {
    struct Case {
        std::string name;
        std::string md5;
        std::optional<standin::Fault> fault;
    };
    // One case downloads the right bytes under a wrong digest of 32 'a' characters. The other gets
    // a 404.
    const std::vector<Case> cases = {
        {"another digest", std::string(32, 'a'), std::nullopt},
        {"the download fails", InstallerMd5(), standin::Fault::Status(404)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Faults are cleared each time, so the 404 set for one case does not carry into the next.
        Server().ClearFaults();
        if (c.fault) {
            Server().SetFault(standin::kUpgradeInstallerPath, *c.fault);
        }
        Hold(Record(c.md5));
        CUpgradeWnd* wnd = Open();
        ClickControl(*wnd, u"downloadbtn");
        // On either failure the window closes by itself, with no click.
        ASSERT_TRUE(PumpUntil([&] { return Closed(); }));
        EXPECT_FALSE(fs::exists(SetupPath()));
        // The record is not forced, so the window keeps exit flag 0 when it closes.
        EXPECT_EQ(m_exitFlag, 0);
    }
}

TEST_F(UpgradeTest, InstallChecksTheFileAgainAndStartsItFromItsPathAlone) {
    struct Case {
        std::string name;
        std::string fileAfterOpen; // what the file holds when install is clicked
        bool starts;               // what the recording shell answers
        bool started;              // a start was asked for
        int code;
        int exitFlag;
        bool exitPosted;
        bool box;
        bool fileLeft;
    };
    const std::string script = standin::StandinService::UpgradeInstallerScript();
    // A file changed after opening is never started: the window returns 2 and the file is removed.
    // A start that fails also returns 2, shows kUpgradeStartFailed and keeps the file. Only a
    // start that succeeds posts WM_EXIT_APP and sets the exit flag to 1.
    const std::vector<Case> cases = {
        {"the right file", script, true, true, 1, 1, true, false, true},
        {"changed since the window opened", script + "tampered", true, false, 2, 0, false, false, false},
        {"the start fails", script, false, true, 2, 0, false, true, true},
    };
    // This window stands in mainWnd's place, and its count of WM_EXIT_APP shows whether install
    // asked the app to quit.
    RecordingWindow main(u"parlavoxWnd", u"parlavox");
    GlobalData::GetInstance().systemConf.mainWnd = main.Handle();
    // The upper-case digest is held, so install's second check must also ignore letter case.
    std::string upper = InstallerMd5();
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The recording backend logs each start or open and answers a start with c.starts.
        auto shell = std::make_shared<RecordingShellBackend>();
        shell->SetStartResult(c.starts);
        ScopedShellBackend scoped(shell);
        // Message boxes and WM_EXIT_APP messages pile up across cases, so each case compares
        // against the counts taken before it.
        const size_t boxes = m_ui.MessageBoxes().Requests().size();
        const size_t exits = main.Count(WM_EXIT_APP);
        WriteSetup(script);
        // The execute bit is removed here so the check below can show that install sets it again
        // before starting.
        fs::permissions(SetupPath(), fs::perms::owner_exec, fs::perm_options::remove);
        Hold(Record(upper));
        CUpgradeWnd* wnd = Open();
        ASSERT_TRUE(ControlVisible(*wnd, u"installbtn"));
        // The file is rewritten after the window chose its buttons from the first file, so the
        // install click must check the digest again.
        WriteSetup(c.fileAfterOpen);
        int code = -1;
        // The result code the window closed with reaches the modal loop only; the button runs
        // inside it here.
        ::PostMessage(m_hwnd, WM_NULL, 0, 0);
        // The step clicks install on the first timer tick and answers true, which stops the timer.
        UpgradeDriver driver([&](CUpgradeWnd& open) {
            ClickControl(open, u"installbtn");
            return true;
        });
        // ShowModal returns the code the install click closed the window with.
        code = static_cast<int>(wnd->ShowModal());
        m_ui.PumpUntilIdle();
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(m_exitFlag, c.exitFlag);
        const std::vector<RecordingShellBackend::Call> calls = shell->Calls();
        // Never a shell, never the desktop's opener.
        ASSERT_EQ(calls.size(), c.started ? 1u : 0u);
        if (c.started) {
            EXPECT_EQ(calls[0].kind, RecordingShellBackend::Call::Kind::Start);
            // The only argument is the absolute setup path, with no interpreter or extra words.
            EXPECT_EQ(calls[0].args, std::vector<std::string>{fs::absolute(SetupPath()).string()});
            EXPECT_TRUE((fs::status(SetupPath()).permissions() & fs::perms::owner_exec) != fs::perms::none);
        }
        EXPECT_EQ(main.Count(WM_EXIT_APP), exits + (c.exitPosted ? 1 : 0));
        const std::vector<MessageBoxRequest> shown = m_ui.MessageBoxes().Requests();
        ASSERT_EQ(shown.size(), boxes + (c.box ? 1 : 0));
        if (c.box) {
            EXPECT_EQ(shown.back().text, kUpgradeStartFailed);
            EXPECT_EQ(shown.back().caption, kProductCaption);
        }
        // Only the changed file is deleted. A file that failed to start is kept.
        EXPECT_EQ(fs::exists(SetupPath()), c.fileLeft);
    }
}

// Each settings check opens the home page once and asks /client/upgrade/latest once. A valid newer
// record then opens the window. Otherwise a box shows kUpgradeUpToDate or the formatted failure
// text.
TEST_F(UpgradeTest, TheSettingsCheckOpensTheSiteAndAnswersWithTheWindowOrABox) {
    struct Case {
        std::string name;
        json record;
        std::optional<standin::Fault> fault;
        bool window;
        std::u16string box;
    };
    const std::vector<Case> cases = {
        {"no newer version", nullptr, std::nullopt, false, std::u16string(kUpgradeUpToDate)},
        {"a record without digest", Record(""), std::nullopt, false, std::u16string(kUpgradeUpToDate)},
        {"a newer version", Record(InstallerMd5()), std::nullopt, true, u""},
        // The transport's text for the failure, as the same check gives it again below.
        {"the check fails", Record(InstallerMd5()), standin::Fault::Status(500), false, u"?"},
    };
    // The box must be owned by this window, which the check was given.
    RecordingWindow owner(u"parlavox_SettingWnd", u"设置");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server().ClearFaults();
        Server().ClearRequests();
        if (c.fault) {
            Server().SetFault("/client/upgrade/latest", *c.fault);
        }
        if (c.record.is_null()) {
            Service().EditData([](json& data) { data.erase("upgrade"); });
        } else {
            Announce(c.record);
        }
        auto shell = std::make_shared<RecordingShellBackend>();
        ScopedShellBackend scoped(shell);
        const size_t boxes = m_ui.MessageBoxes().Requests().size();
        // The driver cancels the window if it appears, and its Seen() shows whether it appeared at
        // all.
        UpgradeDriver driver([](CUpgradeWnd& open) {
            ClickControl(open, u"cancelbtn");
            return true;
        });
        CheckUpgradeFromSettings(owner.Handle());
        m_ui.PumpUntilIdle();
        ASSERT_EQ(shell->Calls().size(), 1u);
        EXPECT_EQ(shell->Calls()[0].kind, RecordingShellBackend::Call::Kind::Open);
        EXPECT_EQ(shell->Calls()[0].args, std::vector<std::string>{Utf16ToUtf8(HomePageUrl())});
        // The opened URL must carry "?from=pc2" at its end.
        EXPECT_EQ(Utf16ToUtf8(HomePageUrl()).ends_with("?from=pc2"), true);
        EXPECT_EQ(Server().CountRequests("/client/upgrade/latest"), 1u);
        EXPECT_EQ(driver.Seen().has_value(), c.window);
        const std::vector<MessageBoxRequest> shown = m_ui.MessageBoxes().Requests();
        ASSERT_EQ(shown.size(), boxes + (c.box.empty() ? 0 : 1));
        if (!c.box.empty()) {
            const std::u16string expected =
                c.box == u"?"
                    ? FormatOperationError(Utf8ToUtf16(CheckUpgrade(kApiUpgradeLatest).message), kUpgradeCheckFailed)
                    : c.box;
            EXPECT_EQ(shown.back().text, expected);
            EXPECT_EQ(shown.back().owner, owner.Handle());
            EXPECT_TRUE(shown.back().style & MB_SYSTEMMODAL);
            EXPECT_TRUE(shown.back().style & MB_ICONINFORMATION);
        }
    }
}

// With an upgrade window already open, the settings check opens no site, sends no request, and
// only makes that window the active one.
TEST_F(UpgradeTest, TheSettingsCheckOnlyBringsAnOpenUpgradeWindowForward) {
    Hold(Record(InstallerMd5()));
    Open();
    auto shell = std::make_shared<RecordingShellBackend>();
    ScopedShellBackend scoped(shell);
    Server().ClearRequests();
    // A null owner is passed, since no box is expected here.
    CheckUpgradeFromSettings(nullptr);
    EXPECT_TRUE(shell->Calls().empty());
    EXPECT_EQ(Server().CountRequests("/client/upgrade/latest"), 0u);
    EXPECT_EQ(GetActiveOwnWindow(), m_hwnd);
}

} // namespace
