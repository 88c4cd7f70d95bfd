/*
 * Runs RunProgram through StartSeams whose steps record their own names, so each test can check
 * which start steps ran and in what order. It also checks the message boxes, login notices, server
 * requests and global state each start leaves behind. The fixture points XDG_RUNTIME_DIR at a
 * folder inside the test's home, so each test gets its own single-instance lock, and TearDown
 * restores the variable. GlobalData, ConfigManager and DatabaseManager are singletons that persist
 * from one start to the next, so the table-driven tests reset them before each case.
 */
#include "app/ProgramStart.h"

#include "app/AppModule.h"
#include "app/StartSeams.h"
#include "foundation/Digest.h"
#include "foundation/FileUtils.h"
#include "service/TaskManager.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "platform/win/InstanceLock.h"
#include "tests/platform_win/helpers/LockHolder.h"
#include "tests/shell/LoginTestSupport.h"
#include "tests/shell/UpgradeDriver.h"

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace logintest;
namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Remembered through RememberLogin by the tests that should log in without a login window.
constexpr const char16_t* kAgent = u"agent@standin";
constexpr const char16_t* kAgentPassword = u"parlavox-demo";

class ProgramStartTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        // An unset variable stays an empty optional, so TearDown can unset it again rather than
        // leave an empty value behind.
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
            m_savedRuntime = runtime;
        }
        // The single-instance lock file of each test stays in its own folder.
        fs::create_directories(Home() / "run");
        ::setenv("XDG_RUNTIME_DIR", (Home() / "run").c_str(), 1);
    }
    void TearDown() override {
        if (m_savedRuntime) {
            ::setenv("XDG_RUNTIME_DIR", m_savedRuntime->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        // Releases the recording window that createMainWindow may have made, before the base
        // fixture tears its own state down.
        m_mainWnd.reset();
        LoginTest::TearDown();
    }

    // Steps that record themselves in m_steps; the main window is a plain window of its class.
    StartSeams RecordingSeams() {
        // Every lambda captures this, so the seams must not be run after the fixture is gone.
        StartSeams seams;
        seams.checkUpgrade = [this] {
            m_steps.push_back("upgrade");
            return false;
        };
        seams.firstSync = [this] {
            const GlobalData& data = GlobalData::GetInstance();
            m_steps.push_back("firstSync");
            // Snapshot taken while the sync step runs, in the order firstSyncRunning,
            // awaitingSync, loggedIn; the first test expects all three set here and the first two
            // cleared after the start.
            m_syncFlags = {data.firstSyncRunning, data.awaitingSync, data.loggedIn};
            // The second value is the one syncEnds varies; a 0 there makes the start show the
            // failed-sync box.
            return SyncWindowOutcome{1, 1};
        };
        seams.createMainWindow = [this] {
            m_steps.push_back("mainWindow");
            m_mainWnd = std::make_unique<RecordingWindow>(u"parlavoxWnd", u"parlavox");
            // RunProgram keeps this handle in systemConf.mainWnd while the loop runs and clears it
            // afterwards, as the first test checks.
            return m_mainWnd->Handle();
        };
        seams.createPanels = [this] { m_steps.push_back("panels"); };
        seams.afterWindows = [this] { m_steps.push_back("afterWindows"); };
        seams.messageLoop = [this] {
            m_steps.push_back("loop");
            m_mainWndInLoop = GlobalData::GetInstance().systemConf.mainWnd;
            // The instance runs: nobody else gets the lock now.
            InstanceLockOptions quick;
            // With no wait allowed, the probe returns at once; HeldByOther proves the running
            // start owns the lock.
            quick.giveUpAfter = milliseconds(0);
            m_lockHeldInLoop =
                InstanceLock::Acquire("ParlaVox", Home(), quick).Status() == InstanceLockStatus::HeldByOther;
            // Every test expects Start to return 0, including the ones that stop early.
            return 0;
        };
        seams.teardown = [this] { m_steps.push_back("teardown"); };
        return seams;
    }

    // Tests that don't pass arguments or lock options run with none and with the default lock
    // timing.
    int Start(const StartSeams& seams, std::vector<std::string> arguments = {}, InstanceLockOptions lock = {}) {
        StartOptions options;
        options.arguments = std::move(arguments);
        options.lockOptions = std::move(lock);
        return RunProgram(options, seams);
    }

    // Returns every box recorded so far, so loops compare against a count taken before each case.
    std::vector<MessageBoxRequest> Boxes() { return m_ui.MessageBoxes().Requests(); }

    std::vector<std::string> m_steps;
    // Order: firstSyncRunning, awaitingSync, loggedIn, as read inside the first sync.
    std::array<bool, 3> m_syncFlags{};
    HWND m_mainWndInLoop = nullptr;
    bool m_lockHeldInLoop = false;
    std::unique_ptr<RecordingWindow> m_mainWnd;
    std::optional<std::string> m_savedRuntime;
};

TEST_F(ProgramStartTest, ARememberedAccountStartsThroughTheLoginToTheWindowsInOrder) {
    RememberLogin(kAgent, kAgentPassword, true);
    NoticeCloser notices;
    EXPECT_EQ(Start(RecordingSeams()), 0);

    const std::vector<std::string> expected = {"upgrade",      "firstSync", "mainWindow", "panels",
                                               "afterWindows", "loop",      "teardown"};
    EXPECT_EQ(m_steps, expected);
    EXPECT_TRUE(Boxes().empty());
    // The login reply carried no message: no notice before the loop.
    EXPECT_TRUE(notices.Seen().empty());
    GlobalData& data = GlobalData::GetInstance();
    EXPECT_TRUE(data.loggedIn);
    // The first sync runs marked as such, right after the login.
    EXPECT_EQ(m_syncFlags, (std::array<bool, 3>{true, true, true}));
    EXPECT_FALSE(data.firstSyncRunning);
    EXPECT_FALSE(data.awaitingSync);
    EXPECT_EQ(m_mainWndInLoop, m_mainWnd->Handle());
    EXPECT_EQ(data.systemConf.mainWnd, nullptr);
    EXPECT_TRUE(m_lockHeldInLoop);
    // The login and the configuration tables (the service's app table, the emoji table).
    EXPECT_EQ(Server().CountRequests("/client/login"), 1u);
    EXPECT_EQ(Server().CountRequests("/client/support/im/v2"), 1u);
    EXPECT_FALSE(data.emojis.empty());
    EXPECT_FALSE(ConfigManager::GetInstance().GetProfiles().empty());
    // The request parameters of the start went with the login.
    const standin::RecordedRequest login = Server().Requests("/client/login").at(0);
    // The login carries the program version as a header and a non-empty os header.
    EXPECT_EQ(login.Header("version"), PARLAVOX_VERSION);
    EXPECT_FALSE(login.Header("os").empty());
    // The data folders exist, and the lock is free again for the next start.
    EXPECT_TRUE(fs::is_directory(Home() / "faqdata" / "temp"));
    // Acquiring succeeds only because RunProgram released its lock before returning.
    EXPECT_TRUE(InstanceLock::Acquire("ParlaVox", Home()).Held());
}

TEST_F(ProgramStartTest, EachWayTheStartEndsRunsOnlyItsSteps) {
    struct Case {
        std::string name;
        std::u16string agentId;
        std::function<void(StartSeams&)> change;
        std::vector<std::string> steps;
        std::u16string_view box; // the error box shown, if any
    };
    // Works for any step type: Result is the std::function's result_type, so the replacement
    // returns a default SyncWindowOutcome for firstSync and plain void for createPanels.
    auto loseSessionIn = [](auto& step, const std::string& name, std::vector<std::string>& steps) {
        using Result = typename std::remove_reference_t<decltype(step)>::result_type;
        // Clears loggedIn inside the step; the start sees the lost session after the step returns.
        step = [&steps, name] {
            steps.push_back(name);
            GlobalData::GetInstance().loggedIn = false;
            // A sync that lost its session failed as well: only the lost-session box is shown.
            return Result();
        };
    };
    // The sync window closed itself after a run with this result.
    auto syncEnds = [this](int result) {
        return [this, result](StartSeams& s) {
            s.firstSync = [this, result] {
                m_steps.push_back("firstSync");
                return SyncWindowOutcome{1, result};
            };
        };
    };
    // The step lists show where each path stops: a session lost in the first sync ends before any
    // window and skips teardown, while one lost in createPanels still runs teardown but skips
    // afterWindows and the loop.
    const std::vector<Case> cases = {
        {"an agent id skips the upgrade check",
         u"A7",
         nullptr,
         {"firstSync", "mainWindow", "panels", "afterWindows", "loop", "teardown"},
         {}},
        {"the upgrade ends the start",
         u"",
         [this](StartSeams& s) {
             s.checkUpgrade = [this] {
                 m_steps.push_back("upgrade");
                 return true;
             };
         },
         {"upgrade"},
         {}},
        {"the session is lost in the first sync",
         u"",
         [&](StartSeams& s) { loseSessionIn(s.firstSync, "firstSync", m_steps); },
         {"upgrade", "firstSync"},
         kMsgSessionLost},
        {"a failed first sync is told and the windows still come",
         u"",
         syncEnds(0),
         {"upgrade", "firstSync", "mainWindow", "panels", "afterWindows", "loop", "teardown"},
         kMsgSyncFailed},
        {"the session is lost while the windows are made",
         u"",
         [&](StartSeams& s) { loseSessionIn(s.createPanels, "panels", m_steps); },
         {"upgrade", "firstSync", "mainWindow", "panels", "teardown"},
         kMsgSessionLost},
        {"no main window yet",
         u"",
         [this](StartSeams& s) {
             s.createMainWindow = [this]() -> HWND {
                 m_steps.push_back("mainWindow");
                 return nullptr;
             };
         },
         {"upgrade", "firstSync", "mainWindow"},
         {}},
    };
    RememberLogin(kAgent, kAgentPassword, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_steps.clear();
        Server().ClearRequests();
        // Each case starts with the database closed, configuration reset and no login, as a fresh
        // start would.
        DatabaseManager::GetInstance().Close();
        ConfigManager::GetInstance().ResetForTest();
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = false;
        data.agentId = c.agentId;
        const size_t boxesBefore = Boxes().size();
        StartSeams seams = RecordingSeams();
        if (c.change) {
            c.change(seams);
        }
        EXPECT_EQ(Start(seams), 0);
        // Cleared so the agent id set for this case does not reach the next case or test.
        data.agentId.clear();
        EXPECT_EQ(m_steps, c.steps);
        const std::vector<MessageBoxRequest> boxes = Boxes();
        // Exactly one new box when the case names one, none otherwise.
        ASSERT_EQ(boxes.size(), boxesBefore + (c.box.empty() ? 0 : 1));
        if (!c.box.empty()) {
            EXPECT_EQ(boxes.back().text, c.box);
            EXPECT_EQ(boxes.back().caption, kProductCaption);
            EXPECT_TRUE(boxes.back().style & MB_ICONERROR);
            EXPECT_TRUE(boxes.back().style & MB_SYSTEMMODAL);
        }
        // The tables are read after the upgrade check only.
        EXPECT_EQ(Server().CountRequests("/client/support/im/v2"),
                  c.steps == std::vector<std::string>{"upgrade"} ? 0u : 1u);
    }
}

TEST_F(ProgramStartTest, TheLoginReplysMessageIsShownWithoutOwnerBeforeTheLoop) {
    RememberLogin(Utf8ToUtf16(kNoticeAccount), Utf8ToUtf16(kNoticePassword), true);
    NoticeCloser notices;
    // Records the notice as a step, so its place between afterWindows and the loop is checked.
    notices.onOpen = [this](CLoginMsgWnd&) { m_steps.push_back("notice"); };
    EXPECT_EQ(Start(RecordingSeams()), 0);
    const std::vector<std::string> expected = {"upgrade",      "firstSync", "mainWindow", "panels",
                                               "afterWindows", "notice",    "loop",       "teardown"};
    EXPECT_EQ(m_steps, expected);
    ASSERT_EQ(notices.Seen().size(), 1u);
    EXPECT_EQ(notices.Seen()[0].text, Utf8ToUtf16(kNoticeText));
    EXPECT_EQ(notices.Seen()[0].mark, u"msg_warn_label");
    // The notice has no owner window even though the main window exists at that point.
    EXPECT_EQ(notices.Seen()[0].owner, nullptr);
}

TEST_F(ProgramStartTest, ClosingTheLoginWindowEndsTheStartWithoutAMessage) {
    // Closes the login window when it opens and records its title; this test remembers no login,
    // so the login window is shown.
    WindowCloser closer(u"parlavox_LoginWnd");
    EXPECT_EQ(Start(RecordingSeams()), 0);
    EXPECT_EQ(closer.Titles(), std::vector<std::u16string>{u"登录"});
    EXPECT_TRUE(m_steps.empty());
    EXPECT_TRUE(Boxes().empty());
    EXPECT_FALSE(GlobalData::GetInstance().loggedIn);
    // Closing the window sends no login and runs no start step.
    EXPECT_EQ(Server().CountRequests("/client/login"), 0u);
}

TEST_F(ProgramStartTest, ProblemsBeforeTheLoginAreShownAndOnlyAMissingSkinEndsTheStart) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::u16string boxStart;
        bool loginWindow;
    };
    const std::vector<Case> cases = {
        {"no skin archive",
         [this] {
             // A program folder without the skin archive; the start stops with a box before any
             // login window.
             fs::create_directories(Home() / "bare-program");
             ::setenv("PARLAVOX_PROGRAM_DIR", (Home() / "bare-program").c_str(), 1);
         },
         u"窗口资源初始化失败", false},
        {"a data folder in the way of a file", [this] { std::ofstream(Home() / "faqdata") << "x"; },
         u"目录创建失败。请您手动创建以下目录：", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::setenv("PARLAVOX_PROGRAM_DIR", PARLAVOX_TEST_PROGRAM_DIR, 1);
        std::error_code ec;
        // Removes a leftover file or folder; the error code absorbs a missing path.
        fs::remove_all(Home() / "faqdata", ec);
        c.arrange();
        GlobalData::GetInstance().systemConf = SystemConf();
        const size_t boxesBefore = Boxes().size();
        WindowCloser closer(u"parlavox_LoginWnd");
        EXPECT_EQ(Start(RecordingSeams()), 0);
        const std::vector<MessageBoxRequest> boxes = Boxes();
        ASSERT_EQ(boxes.size(), boxesBefore + 1);
        // rfind at position 0 is a prefix test: the directory box goes on to list the folder.
        EXPECT_EQ(boxes.back().text.rfind(c.boxStart, 0), 0u) << Utf16ToUtf8(boxes.back().text);
        EXPECT_EQ(boxes.back().caption, kProductCaption);
        EXPECT_EQ(closer.Titles().size(), c.loginWindow ? 1u : 0u);
        EXPECT_TRUE(m_steps.empty());
    }
    ::setenv("PARLAVOX_PROGRAM_DIR", PARLAVOX_TEST_PROGRAM_DIR, 1);
}

TEST_F(ProgramStartTest, ASecondStartFindsTheFirstRunningAndLeavesIt) {
    // Another holder owns the lock in the same folder SetUp gave XDG_RUNTIME_DIR.
    LockHolder first("ParlaVox", Home() / "run");
    ASSERT_TRUE(first.Locked());
    WindowCloser closer(u"parlavox_LoginWnd");
    EXPECT_EQ(Start(RecordingSeams()), 0);
    const std::vector<MessageBoxRequest> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"Verbika客服聊天助手已经在运行了");
    EXPECT_EQ(boxes[0].caption, kProductCaption);
    EXPECT_TRUE(boxes[0].style & MB_SYSTEMMODAL);
    // The second start ends at the lock, before any login window.
    EXPECT_TRUE(closer.Titles().empty());
    EXPECT_TRUE(m_steps.empty());
    // The first one still holds its lock and ends normally.
    EXPECT_EQ(first.End(), 0);
}

TEST_F(ProgramStartTest, ARestartWaitsForTheProcessItReplaces) {
    LockHolder predecessor("ParlaVox", Home() / "run");
    ASSERT_TRUE(predecessor.Locked());
    // The old process ends 2.4 s after the new one started: later than the usual retry window.
    milliseconds now{1000};
    int sleeps = 0;
    InstanceLockOptions lock;
    lock.now = [&] { return now; };
    lock.sleep = [&](milliseconds d) {
        now += d;
        if (++sleeps == 12) {
            predecessor.End();
        }
    };
    WindowCloser closer(u"parlavox_LoginWnd");
    // The argument names the predecessor's pid, so the start waits for that process rather than
    // reporting another instance.
    EXPECT_EQ(Start(RecordingSeams(), {"--restart-after=" + std::to_string(predecessor.Pid())}, lock), 0);
    // At least twelve sleeps shows the start kept waiting until the predecessor ended, then went
    // on to the login window.
    EXPECT_GE(sleeps, 12);
    EXPECT_TRUE(Boxes().empty());
    EXPECT_EQ(closer.Titles(), std::vector<std::u16string>{u"登录"});
}

TEST_F(ProgramStartTest, ARestartGivesUpOnAProcessThatNeverEnds) {
    LockHolder stuck("ParlaVox", Home() / "run");
    ASSERT_TRUE(stuck.Locked());
    milliseconds now{0};
    InstanceLockOptions lock;
    // A 5000 ms allowance for the predecessor, which never ends here.
    lock.predecessorWait = milliseconds(5000);
    lock.now = [&] { return now; };
    lock.sleep = [&](milliseconds d) { now += d; };
    EXPECT_EQ(Start(RecordingSeams(), {"--restart-after=" + std::to_string(stuck.Pid())}, lock), 0);
    // The wait is bounded: the predecessor's allowance, then the usual retry window.
    EXPECT_LE(now, milliseconds(5000 + 1600 + 200));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, u"Verbika客服聊天助手已经在运行了");
    EXPECT_EQ(stuck.End(), 0);
}

TEST_F(ProgramStartTest, TheUpgradeAtStartEndsItOnlyForAnInstallOrAForcedUpdate) {
    using json = nlohmann::json;
    // The served installer and its MD5, so a record can announce a matching or a wrong digest.
    const std::string script = standin::StandinService::UpgradeInstallerScript();
    const std::string md5 = Md5Hex(script);
    const std::string url = Server().BaseUrl() + standin::kUpgradeInstallerPath;
    // force "1" marks a forced update and "0" an optional one.
    auto record = [&](const std::string& digest, const std::string& force) {
        return json{{"upgrade", true},     {"newestVersion", "3.2.0"}, {"newestUrl", url},
                    {"newestMd5", digest}, {"newestMessage", ""},      {"newestForce", force}};
    };
    auto click = [](std::u16string_view name) {
        // Clicks the named control and returns true, which ends the driver's work on the window.
        return [name](CUpgradeWnd& wnd) {
            ClickControl(wnd, name);
            return true;
        };
    };
    // Download, then install once the install button shows.
    auto downloadAndInstall = [](CUpgradeWnd& wnd) {
        // Returns false until the install button shows, clicking download only while it is enabled
        // so a running download is not started twice.
        if (ControlVisible(wnd, u"installbtn")) {
            ClickControl(wnd, u"installbtn");
            return true;
        }
        if (wnd.GetPaintManager().FindControl(u"downloadbtn")->IsEnabled()) {
            ClickControl(wnd, u"downloadbtn");
        }
        return false;
    };
    const std::vector<std::string> wholeStart = {"upgrade",      "firstSync", "mainWindow", "panels",
                                                 "afterWindows", "loop",      "teardown"};
    const std::vector<std::string> ended = {"upgrade"};
    struct Case {
        std::string name;
        // A null record removes the upgrade entry from the login service's data.
        json record; // null: no newer version
        bool downloaded;
        std::string installerFault; // "404": the installer cannot be fetched
        UpgradeDriver::Step step;
        bool window;
        bool installShownAtOnce;
        bool installerRan;
        std::vector<std::string> steps;
    };
    // Declining an optional update or announcing no digest lets the whole start run; any forced
    // outcome and any install end it after the upgrade step.
    const std::vector<Case> cases = {
        {"no newer version", nullptr, false, "", nullptr, false, false, false, wholeStart},
        {"no digest announced", record("", "1"), false, "", nullptr, false, false, false, wholeStart},
        {"an optional update declined", record(md5, "0"), false, "", click(u"cancelbtn"), true, false, false,
         wholeStart},
        {"a forced update closed by the window manager", record(md5, "1"), false, "",
         [](CUpgradeWnd& wnd) {
             ::PostMessage(wnd.GetHWND(), WM_CLOSE, 0, 0);
             return true;
         },
         true, false, false, ended},
        {"a forced update whose download fails", record(md5, "1"), false, "404", click(u"downloadbtn"), true, false,
         false, ended},
        {"a forced update whose file does not match", record(std::string(32, 'f'), "1"), false, "",
         click(u"downloadbtn"), true, false, false, ended},
        {"an optional update downloaded and installed", record(md5, "0"), false, "", downloadAndInstall, true, false,
         true, ended},
        {"an installer downloaded before", record(md5, "0"), true, "", click(u"installbtn"), true, true, true, ended},
    };
    RememberLogin(kAgent, kAgentPassword, true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_steps.clear();
        Server().ClearRequests();
        Server().ClearFaults();
        DatabaseManager::GetInstance().Close();
        ConfigManager::GetInstance().ResetForTest();
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = false;
        data.upgradeInfo = UpgradeInfo();
        LoginServiceEnvironment::Get().Service().EditData([&](json& d) {
            if (c.record.is_null()) {
                d.erase("upgrade");
            } else {
                d["upgrade"] = c.record;
            }
        });
        if (!c.installerFault.empty()) {
            // The fault string is a status code, turned into a fault on the installer path.
            Server().SetFault(standin::kUpgradeInstallerPath, standin::Fault::Status(std::stoi(c.installerFault)));
        }
        const fs::path setup = ToFsPath(data.systemConf.GetSetupExePath());
        // Marker file the installer script writes when it starts.
        const fs::path started = setup.string() + ".started";
        std::error_code ec;
        fs::remove(setup, ec);
        fs::remove(started, ec);
        // An installer already present makes the window offer install at once instead of download.
        if (c.downloaded) {
            fs::create_directories(setup.parent_path());
            std::ofstream(setup, std::ios::binary) << script;
        }
        std::optional<UpgradeDriver> driver;
        if (c.step) {
            driver.emplace(c.step);
        }
        StartSeams seams = RecordingSeams();
        // Uses the real check in place of the recording stub.
        seams.checkUpgrade = [this] {
            m_steps.push_back("upgrade");
            return RunUpgradeCheck();
        };
        EXPECT_EQ(Start(seams), 0);
        // Lets a started download finish before the case is checked and the next one begins.
        TaskManager::GetInstance().WaitTransfers();
        EXPECT_EQ(m_steps, c.steps);
        EXPECT_EQ(Server().CountRequests("/client/upgrade/check"), 1u);
        const std::optional<UpgradeSeen> seen = driver ? driver->Seen() : std::nullopt;
        ASSERT_EQ(seen.has_value(), c.window);
        if (seen) {
            // Only reached for cases with a window, and each of those has a record.
            const bool forced = c.record.value("newestForce", "") == "1";
            EXPECT_EQ(seen->version, u"新版本 3.2.0");
            EXPECT_EQ(seen->message, u"修复一些已知问题");
            EXPECT_EQ(seen->install, c.installShownAtOnce);
            EXPECT_EQ(seen->download, !c.installShownAtOnce);
            // A forced update shows neither cancel nor close.
            EXPECT_EQ(seen->cancel, !forced);
            EXPECT_EQ(seen->close, !forced);
        }
        // The installer records its own start; it runs apart from us.
        if (c.installerRan) {
            // The installer runs apart from the test, so the marker is awaited.
            EXPECT_TRUE(PumpUntil([&] { return fs::exists(started); }));
        } else {
            EXPECT_FALSE(fs::exists(started));
        }
    }
    // Leaves the service with no upgrade entry and no faults for later tests.
    LoginServiceEnvironment::Get().Service().EditData([](json& d) { d.erase("upgrade"); });
    Server().ClearFaults();
}

} // namespace
