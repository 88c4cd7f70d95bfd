// The whole program in-process against the stand-in: the login with the remembered account, the
// first sync, the windows and the timers of the main window, and each way it ends (exit, logout,
// session end). Shell requests (the restart) are recorded instead of run.

#include "app/ProgramStart.h"

#include "chatapp/ChatAppMessages.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/HotkeyManager.h"
#include "chatapp/SupportIM.h"
#include "foundation/AppSettings.h"
#include "foundation/AtomicFile.h"
#include "foundation/Digest.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/PanelMessages.h"
#include "platform/desktop/KeyTable.h"
#include "platform/win/VirtualKeys.h"
#include "foundation/UiTexts.h"
#include "platform/desktop/SimulatedDesktop.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/win/MessageBox.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/Restart.h"
#include "platform/win/Shell.h"
#include "platform/win/UiApplication.h"
#include "service/SyncGate.h"
#include "service/TaskManager.h"
#include "shell/CaptchaWnd.h"
#include "shell/MainWnd.h"
#include "shell/ShellMessages.h"
#include "tests/fixtures/UnansweredPort.h"
#include "tests/shell/LoginTestSupport.h"

#include <QThreadPool>
#include <QTimer>
#include <gmock/gmock.h>

#include <dirent.h>

#include <csignal>

#include <algorithm>
#include <thread>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <future>
#include <set>
#include <map>
#include <mutex>
#include <optional>
#include <regex>
#include <utility>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace logintest;
namespace fs = std::filesystem;

constexpr const char16_t* kAgent = u"agent@standin";
constexpr const char16_t* kAgentPassword = u"parlavox-demo";

// A window of the program as a watcher saw it.
struct SeenWindow {
    HWND hwnd = nullptr;
    std::u16string className;
    std::u16string title;
};

// Every window class of the program.
std::vector<std::u16string> ProgramClasses() {
    std::vector<std::u16string> names;
    for (std::u16string_view cppName : kRuleWindows) {
        names.push_back(WindowClassNameOf(cppName));
    }
    for (std::u16string_view special : {u"CFaqSortWnd", u"CMiniChatDialog", u"CRegisterWebWnd", u"CMainWnd"}) {
        names.push_back(WindowClassNameOf(special));
    }
    return names;
}

std::vector<HWND> OpenProgramWindows() {
    std::vector<HWND> open;
    for (const std::u16string& name : ProgramClasses()) {
        for (HWND hwnd : FindAllWindows(name)) {
            open.push_back(hwnd);
        }
    }
    return open;
}

// The threads of the process now.
// The process's threads by kernel id. Compared as sets: a thread of an earlier test may end
// during a run, which a count would take for a joined thread of the program.
std::set<std::string> ThreadIds() {
    std::set<std::string> ids;
    if (DIR* dir = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.') {
                ids.insert(entry->d_name);
            }
        }
        ::closedir(dir);
    }
    return ids;
}

// Threads now running that were not running at `before`.
std::vector<std::string> ThreadsStartedSince(const std::set<std::string>& before) {
    std::vector<std::string> started;
    for (const std::string& id : ThreadIds()) {
        if (!before.count(id)) {
            started.push_back(id);
        }
    }
    return started;
}

class ProgramRunTest : public LoginTest {
protected:
    void SetUp() override {
        LoginTest::SetUp();
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
            m_savedRuntime = runtime;
        }
        fs::create_directories(Home() / "run");
        ::setenv("XDG_RUNTIME_DIR", (Home() / "run").c_str(), 1);
        SetDesktop(m_desktop);
        m_shell = std::make_shared<RecordingShellBackend>();
        m_shellScope = std::make_unique<ScopedShellBackend>(m_shell);
        HotkeyManager::GetInstance().ResetForTest();
        FollowManager::GetInstance().ResetForTest();
        m_ui.Tray().SetAvailable(true);
        // The watcher notes every window of the program as it appears, during every loop.
        m_watcher = std::make_unique<RecordingWindow>(u"parlavox_TestWatcher", std::u16string(),
                                                      [this](HWND, UINT message, WPARAM, LPARAM) {
                                                          if (message == WM_TIMER) {
                                                              Watch();
                                                          }
                                                          return std::optional<LRESULT>();
                                                      });
        SetTimer(m_watcher->Handle(), 1, 10);
    }

    void TearDown() override {
        Server().SetInterceptor(nullptr);
        m_watcher.reset();
        m_shellScope.reset();
        SetDesktop(nullptr);
        HotkeyManager::GetInstance().ResetForTest();
        FollowManager::GetInstance().ResetForTest();
        if (m_savedRuntime) {
            ::setenv("XDG_RUNTIME_DIR", m_savedRuntime->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
        LoginTest::TearDown();
    }

    void Watch() {
        for (const std::u16string& name : ProgramClasses()) {
            for (HWND hwnd : FindAllWindows(name)) {
                if (std::none_of(m_seen.begin(), m_seen.end(),
                                 [hwnd](const SeenWindow& w) { return w.hwnd == hwnd; })) {
                    m_seen.push_back({hwnd, name, GetWindowText(hwnd)});
                    std::lock_guard lock(m_seenLock);
                    m_seenClasses.insert(name);
                    m_seenChanged.notify_all();
                }
            }
        }
    }
    // The stand-in answers requests of these paths only once the watcher has seen a window of the
    // class: a window that the service's answer closes is seen however fast the answer is.
    void AnswerAfterSeen(std::map<std::string, std::u16string> gates) {
        Server().SetInterceptor([this, gates](const standin::RecordedRequest& request, httplib::Response&) {
            const auto gate = gates.find(request.path);
            if (gate != gates.end()) {
                std::unique_lock lock(m_seenLock);
                m_seenChanged.wait_for(lock, std::chrono::seconds(10),
                                       [&] { return m_seenClasses.count(gate->second) > 0; });
            }
            return false;
        });
    }
    // The windows seen, in the order they were made (handles grow).
    std::vector<std::pair<std::u16string, std::u16string>> SeenInOrder() {
        std::vector<SeenWindow> seen = m_seen;
        std::sort(seen.begin(), seen.end(), [](const SeenWindow& a, const SeenWindow& b) {
            return reinterpret_cast<uintptr_t>(a.hwnd) < reinterpret_cast<uintptr_t>(b.hwnd);
        });
        std::vector<std::pair<std::u16string, std::u16string>> out;
        for (const SeenWindow& w : seen) {
            out.emplace_back(w.className, w.title);
        }
        return out;
    }

    // The real start; inLoop runs right before the message loop (the windows are up) and arranges
    // how the program ends. A guard ends it after an hour of virtual time in any case.
    int Run(const std::function<void(CMainWnd&)>& inLoop, std::vector<std::string> arguments = {}) {
        StartSeams seams;
        seams.messageLoop = [&] {
            Watch();
            CMainWnd* mainWnd = CMainWnd::GetInstance();
            EXPECT_NE(mainWnd, nullptr);
            if (mainWnd) {
                m_mainWnd = mainWnd->GetHWND();
                inLoop(*mainWnd);
            }
            RecordingWindow guard(u"parlavox_TestGuard", std::u16string(), [](HWND hwnd, UINT message, WPARAM, LPARAM) {
                if (message == WM_TIMER) {
                    KillTimer(hwnd, 1);
                    ADD_FAILURE() << "the program did not end";
                    PostMessage(GlobalData::GetInstance().systemConf.mainWnd, WM_EXIT_APP, 0, 0);
                }
                return std::optional<LRESULT>();
            });
            SetTimer(guard.Handle(), 1, 3'600'000);
            return RunMainMessageLoop();
        };
        StartOptions options;
        options.arguments = std::move(arguments);
        const int result = RunProgram(options, seams);
        m_ui.PumpUntilIdle();
        return result;
    }

    // The "[TIMER][name] what" lines of the log, in order.
    std::vector<std::string> TimerLines(const std::string& what) const {
        std::vector<std::string> names;
        std::istringstream log(Read(Home() / "logs" / "log.log"));
        std::string line;
        const std::string tail = "] " + what;
        while (std::getline(log, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            const size_t open = line.find("[TIMER][");
            if (open != std::string::npos && line.size() >= tail.size() &&
                line.compare(line.size() - tail.size(), tail.size(), tail) == 0) {
                const size_t start = open + 8;
                names.push_back(line.substr(start, line.size() - tail.size() - start));
            }
        }
        return names;
    }

    // As a restarted process finds things: no database open, the settings not read, nobody logged in.
    static void ForgetTheLastRun() {
        DatabaseManager::GetInstance().Close();
        ConfigManager::GetInstance().ResetForTest();
        GlobalData::GetInstance().loggedIn = false;
    }

    std::vector<MessageBoxRequest> Boxes() { return m_ui.MessageBoxes().Requests(); }

    // A window of the stand-in's chat app in front, followed as the follow check makes it: the
    // sends go there.
    HWND ChatInFront() {
        SimulatedDesktop::Window chat;
        chat.classHint = {u"standinchat", u"StandinChatWindow"};
        chat.title = u"客户";
        chat.pid = 4242;
        chat.program.path = u"/usr/bin/standinchat";
        chat.rect = {100, 100, 900, 700};
        const HWND hwnd = m_desktop->AddWindow(chat);
        m_desktop->SetForeground(hwnd);
        FollowManager& follow = FollowManager::GetInstance();
        follow.currentEntry = follow.Insert(FindSupportIMForWindow(hwnd));
        follow.frontWindow = hwnd;
        return hwnd;
    }

    std::shared_ptr<SimulatedDesktop> m_desktop = std::make_shared<SimulatedDesktop>();
    std::shared_ptr<RecordingShellBackend> m_shell;
    std::unique_ptr<ScopedShellBackend> m_shellScope;
    std::unique_ptr<RecordingWindow> m_watcher;
    std::vector<SeenWindow> m_seen;
    std::mutex m_seenLock;
    std::condition_variable m_seenChanged;
    std::set<std::u16string> m_seenClasses;
    HWND m_mainWnd = nullptr;
    std::shared_ptr<RecordingWindow> m_keep;
    std::optional<std::string> m_savedRuntime;
};

TEST_F(ProgramRunTest, ARememberedAccountLogsInSyncsAndMakesTheWindowsAndTimersInOrder) {
    RememberLogin(kAgent, kAgentPassword, true);
    AnswerAfterSeen({{"/client/login", u"parlavox_LoginWnd"}, {"/client/category/sync", u"parlavox_SyncFaqInfoWnd"}});
    WindowCloser guide(u"parlavox_GuideWnd");
    bool checked = false;
    Run([&](CMainWnd& mainWnd) {
        checked = true;
        GlobalData& data = GlobalData::GetInstance();
        EXPECT_TRUE(data.loggedIn);
        // The first sync filled the database and the caches, and stored its dates.
        EXPECT_FALSE(data.faqConf.replyMap.empty());
        EXPECT_FALSE(ConfigManager::GetInstance().GetSystemSetting().publicupdatedate.empty());
        EXPECT_FALSE(data.firstSyncRunning);
        EXPECT_FALSE(data.awaitingSync);
        // The tray icon of the main window.
        const std::optional<NOTIFYICONDATA> icon = m_ui.Tray().Icon(mainWnd.GetHWND(), CMainWnd::kTrayIconId);
        ASSERT_TRUE(icon.has_value());
        EXPECT_EQ(icon->tip, kProductCaption);
        EXPECT_TRUE(mainWnd.TrayIconInstalled());
        // Standby (the default window mode): the knowledge-base window stands at the screen's right
        // edge; the search box, the floating button and the global search window are hidden.
        EXPECT_TRUE(IsWindowVisible(FindWindow(u"parlavox_FaqListWnd")));
        EXPECT_FALSE(IsWindowVisible(FindWindow(u"parlavox_MiniChatWnd")));
        EXPECT_FALSE(IsWindowVisible(FindWindow(u"parlavox_FloatWnd")));
        EXPECT_FALSE(IsWindowVisible(FindWindow(u"parlavox_GlobalSearchWnd")));
        // The hotkeys went to the main window.
        ASSERT_NE(HotkeyManager::GetInstance().GetFocusMiniItem(), nullptr);
        EXPECT_TRUE(HotkeyManager::GetInstance().GetFocusMiniItem()->registered);
        EXPECT_EQ(HotkeyManager::GetInstance().GetFocusMiniItem()->window, mainWnd.GetHWND());
        PostMessage(mainWnd.GetHWND(), WM_EXIT_APP, 0, 0);
    });
    ASSERT_TRUE(checked);

    const std::vector<std::pair<std::u16string, std::u16string>> expected = {
        {u"parlavox_LoginWnd", u"登录"},
        {u"parlavox_SyncFaqInfoWnd", u"同步知识库"},
        {u"parlavoxWnd", u"parlavox"},
        {u"parlavox_MiniChatWnd", u"迷你搜索窗口"},
        {u"parlavox_SearchListWnd", u"搜索结果"}, // the search box's result popup
        {u"parlavox_FaqListWnd", u"知识库"},
        {u"parlavox_FloatWnd", u"悬浮窗"},
        {u"parlavox_GlobalSearchWnd", u"全局搜索窗口"},
        {u"parlavox_GuideWnd", u"使用向导"},
    };
    EXPECT_EQ(SeenInOrder(), expected);
    EXPECT_EQ(guide.Titles(), std::vector<std::u16string>{u"使用向导"});
    EXPECT_TRUE(Boxes().empty());
    // The timers as they were set, and as the exit stopped them.
    const std::vector<std::string> created = {"clean invalid follow wnd",
                                              "hide main wnd",
                                              "follow check",
                                              "sync knowledge",
                                              "send stat",
                                              "fix thumbnail",
                                              "upload log",
                                              "download image"};
    EXPECT_EQ(TimerLines("create"), created);
    const std::vector<std::string> destroyed = {
        "clean invalid follow wnd", "follow check", "sync knowledge", "send stat", "fix thumbnail",
        "download image",           "upload log"};
    EXPECT_EQ(TimerLines("destroy"), destroyed);
    // The guide is shown once: the flag went into the account's settings.
    EXPECT_FALSE(ConfigManager::GetInstance().GetSystemSetting().firstRun);
    EXPECT_EQ(Server().CountRequests("/client/login"), 1u);
}

TEST_F(ProgramRunTest, TheTrayExitClosesEveryWindowAndStopsEveryTimerAndThread) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    QThreadPool::globalInstance()->waitForDone();
    const std::set<std::string> threadsBefore = ThreadIds();
    std::unique_ptr<RecordingWindow> dialog;
    std::unique_ptr<RecordingWindow> viewer;
    Run([&](CMainWnd& mainWnd) {
        // A dialog of the close list and a window of the program that is not on it.
        dialog = std::make_unique<RecordingWindow>(u"parlavox_AddFaqItemWnd", u"新建话术");
        viewer = std::make_unique<RecordingWindow>(u"parlavox_ViewImageWnd", u"查看图片");
        // Once the periodic sync of the five-minute timer has run (every timer has fired by then;
        // the image download, the log upload and the thumbnail repair have started): "退出" from
        // the tray.
        m_ui.Menus().Choose(IDM_EXIT_APP);
        const HWND main = mainWnd.GetHWND();
        auto trigger = std::make_shared<RecordingWindow>(
            u"parlavox_TestTrigger", std::u16string(), [this, main](HWND hwnd, UINT message, WPARAM, LPARAM) {
                if (message == WM_TIMER && Server().CountRequests("/client/sync/check") >= 2 &&
                    !GlobalData::GetInstance().periodicSyncRunning) {
                    KillTimer(hwnd, 1);
                    m_ui.Tray().Click(main, CMainWnd::kTrayIconId, WM_RBUTTONUP);
                }
                return std::optional<LRESULT>();
            });
        SetTimer(trigger->Handle(), 1, 1000);
        m_keep = trigger;
    });
    m_keep.reset();
    // The tray menu of a logged-in agent.
    const std::vector<TrackedMenu> menus = m_ui.Menus().Tracked();
    ASSERT_EQ(menus.size(), 1u);
    std::vector<std::u16string> items;
    for (const MenuItem& item : menus[0].items) {
        items.push_back(item.text);
    }
    // Standby (window mode 2) without the floating button: the mode item leads to follow mode.
    const std::vector<std::u16string> expectedItems = {u"切换账号", u"切换为自动吸附", u"设置",
                                                       u"帮助",     u"联系客服",       u"退出"};
    EXPECT_EQ(items, expectedItems);

    EXPECT_TRUE(OpenProgramWindows().empty());
    EXPECT_FALSE(IsWindow(dialog->Handle()));
    EXPECT_FALSE(IsWindow(viewer->Handle()));
    EXPECT_EQ(m_ui.Tray().IconCount(), 0u);
    EXPECT_EQ(GlobalData::GetInstance().systemConf.mainWnd, nullptr);
    EXPECT_EQ(CMainWnd::GetInstance(), nullptr);
    // No timer of the program is left (the watcher's own is the only one).
    m_watcher.reset();
    EXPECT_EQ(NextTimerDue(), 0u);
    // Every thread the program started has been joined.
    TaskManager& tasks = TaskManager::GetInstance();
    EXPECT_FALSE(tasks.HttpThreadRunning());
    EXPECT_FALSE(tasks.DownloadImageThreadRunning());
    EXPECT_FALSE(SyncGate::GetInstance().Busy());
    // Qt draws large pictures (the guide's pages) with the idle workers of its own pool, which
    // would otherwise linger for half a minute; they are no threads of the program's.
    QThreadPool::globalInstance()->waitForDone();
    // A joined worker of that pool may still be on its way out of the kernel's list.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!ThreadsStartedSince(threadsBefore).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_THAT(ThreadsStartedSince(threadsBefore), testing::IsEmpty());
    // The periodic sync ran once, and the exit saved the settings.
    EXPECT_GE(Server().CountRequests("/client/sync/check"), 2u);
    EXPECT_NE(Read(UserFolder("agent@standin") / "conf.dat").find("firstRun"), std::string::npos);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProgramRunTest, HotkeysTrayClicksAndSendCountsReachTheirPanelsAndTheService) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    int replyId = 0;
    HWND faqWnd = nullptr;
    HWND globalSearch = nullptr;
    bool floatShownBefore = false;
    Run([&](CMainWnd& mainWnd) {
        GlobalData& data = GlobalData::GetInstance();
        faqWnd = FindWindow(u"parlavox_FaqListWnd");
        globalSearch = FindWindow(u"parlavox_GlobalSearchWnd");
        // Sends counted since the last report.
        FaqSender& sender = FaqSender::GetInstance();
        sender.CountIdSend(7, sender.replySendCounts);
        sender.CountIdSend(7, sender.replySendCounts);
        sender.CountImSend(u"wechat");
        // A reply hotkey of the service's list, and another program in front.
        replyId = data.faqConf.replyMap.begin()->first;
        HotkeyManager::GetInstance().LoadReplyHotkeys({{1, replyId, u"Alt_49"}});
        HotkeyManager::GetInstance().RegisterReplyHotkeys();
        SimulatedDesktop::Window notepad;
        notepad.classHint = {u"notepad", u"Notepad"};
        notepad.title = u"记事本";
        m_desktop->SetForeground(m_desktop->AddWindow(notepad));
        // Float mode, as the agent left it.
        mainWnd.HideFollowWnd();
        mainWnd.ShowFloatWnd();
        floatShownBefore = IsWindowVisible(FindWindow(u"parlavox_FloatWnd"));

        const HWND main = mainWnd.GetHWND();
        auto step = std::make_shared<int>(0);
        auto trigger = std::make_shared<RecordingWindow>(
            u"parlavox_TestTrigger", std::u16string(), [this, main, step](HWND hwnd, UINT message, WPARAM, LPARAM) {
                if (message != WM_TIMER) {
                    return std::optional<LRESULT>();
                }
                GlobalData& data = GlobalData::GetInstance();
                switch ((*step)++) {
                case 0:
                    m_desktop->PressHotkey(MOD_ALT, '1');
                    m_desktop->PressHotkey(MOD_CONTROL | MOD_ALT, VK_SPACE); // the global search by default
                    m_ui.Tray().Click(main, CMainWnd::kTrayIconId, WM_LBUTTONDBLCLK);
                    break;
                case 1:
                    // Hotkeys of a session that has ended do nothing.
                    data.loggedIn = false;
                    m_desktop->PressHotkey(MOD_ALT, '1');
                    break;
                case 2:
                    data.loggedIn = true;
                    break;
                default:
                    // The five-minute report of the send counts has reached the service.
                    if (Server().CountRequests("/client/click/stat/im") > 0) {
                        KillTimer(hwnd, 1);
                        PostMessage(main, WM_EXIT_APP, 0, 0);
                    }
                    break;
                }
                return std::optional<LRESULT>();
            });
        SetTimer(trigger->Handle(), 1, 1000);
        m_keep = trigger;
    });
    m_keep.reset();
    std::vector<WPARAM> sent;
    for (const PostedMessageRecord& post : m_ui.Posted(WM_SEND_FAQ_HOTKEY)) {
        EXPECT_EQ(post.hwnd, faqWnd);
        sent.push_back(post.wParam);
    }
    EXPECT_EQ(sent, std::vector<WPARAM>{static_cast<WPARAM>(replyId)});
    const std::vector<PostedMessageRecord> shows = m_ui.Posted(WM_SHOW_GLOBAL_SEARCH);
    ASSERT_FALSE(shows.empty());
    EXPECT_EQ(shows[0].hwnd, globalSearch);
    EXPECT_EQ(shows[0].wParam, 1u);
    EXPECT_EQ(shows[0].lParam, 1);
    // The double click in float mode went back to standby: the button hid, float mode ended.
    EXPECT_TRUE(floatShownBefore);
    EXPECT_FALSE(ConfigManager::GetInstance().GetSystemSetting().showFloat);
    EXPECT_EQ(ConfigManager::GetInstance().GetSystemSetting().winMode, 2);
    // One report per counter map that held counts; the hotkey's send is among them.
    std::map<int, int> replyCounts{{7, 2}};
    ++replyCounts[replyId];
    std::string replyIds;
    for (const auto& [id, count] : replyCounts) {
        replyIds += (replyIds.empty() ? "" : ",") + std::to_string(id) + "_" + std::to_string(count);
    }
    ASSERT_EQ(Server().CountRequests("/client/click/stat/faq"), 1u);
    EXPECT_EQ(Server().Requests("/client/click/stat/faq")[0].Field("ids"), replyIds);
    ASSERT_EQ(Server().CountRequests("/client/click/stat/im"), 1u);
    EXPECT_EQ(Server().Requests("/client/click/stat/im")[0].Field("ids"), "wechat_1");
    EXPECT_EQ(Server().CountRequests("/client/click/stat/cloud"), 0u);
}

TEST_F(ProgramRunTest, ATerminationRequestEndsTheProgramAsTheTrayExitOrEndsTheStartBeforeIt) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    Run([](CMainWnd&) { RequestProgramExit(); });
    EXPECT_TRUE(OpenProgramWindows().empty());
    // Saved as the tray's exit saves: the guide has been seen.
    EXPECT_NE(Read(UserFolder("agent@standin") / "conf.dat").find("firstRun = 0"), std::string::npos);

    // At the login window of a machine that remembers nobody: the start ends there.
    Server().ClearRequests();
    ForgetTheLastRun();
    RememberLogin(u"", u"", false);
    RecordingWindow requester(u"parlavox_TestRequester", std::u16string(), [](HWND hwnd, UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER && FindWindow(u"parlavox_LoginWnd")) {
            KillTimer(hwnd, 1);
            RequestProgramExit();
        }
        return std::optional<LRESULT>();
    });
    SetTimer(requester.Handle(), 1, 10);
    Run([](CMainWnd&) { ADD_FAILURE() << "the start went on after the request"; });
    EXPECT_TRUE(OpenProgramWindows().empty());
    EXPECT_EQ(Server().CountRequests("/client/login"), 0u);
    EXPECT_TRUE(Boxes().empty());
}

TEST_F(ProgramRunTest, ASignalWhileABoxIsOpenEndsTheProgram) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    // Qt's own box with its own loop, as the agent meets it; the signal arrives while it is up.
    std::unique_ptr<MessageBoxService> scripted = SetMessageBoxService(nullptr);
    SetTerminationHandler(&RequestProgramExit);
    int answer = 0;
    RecordingWindow boxOpener(
        u"parlavox_TestBoxOpener", std::u16string(), [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
            if (message == WM_TIMER) {
                KillTimer(hwnd, 1);
                QTimer::singleShot(50, [] { ::raise(SIGTERM); });
                answer = MessageBox(GlobalData::GetInstance().systemConf.mainWnd, u"检测到以下快捷键与其他应用冲突",
                                    u"Verbika客服聊天助手", MB_YESNO | MB_ICONWARNING);
            }
            return std::optional<LRESULT>();
        });
    Run([&](CMainWnd&) { SetTimer(boxOpener.Handle(), 1, 10); });
    SetTerminationHandler({});
    SetMessageBoxService(std::move(scripted));
    EXPECT_EQ(answer, IDCANCEL);
    EXPECT_TRUE(OpenProgramWindows().empty());
    EXPECT_NE(Read(UserFolder("agent@standin") / "conf.dat").find("firstRun = 0"), std::string::npos);
}

TEST_F(ProgramRunTest, AManualSyncInFollowModeRefreshesTheFollowButtons) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    std::u16string tipAfter;
    std::shared_ptr<RecordingWindow> trigger;
    Run([&](CMainWnd& mainWnd) {
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        setting.showFloat = false;
        setting.winMode = 1;
        CFaqSortWnd* faqSort = mainWnd.GetFaqSortWnd();
        ASSERT_NE(faqSort, nullptr);
        // The buttons still show the mode before the change.
        auto* follow = faqSort->GetPaintManager().FindControl(u"follow_btn");
        ASSERT_NE(follow, nullptr);
        follow->SetToolTip(u"吸附");
        m_ui.MessageBoxes().Answer(IDOK);
        const HWND main = mainWnd.GetHWND();
        // The command runs after its menu would have closed; the trigger looks again once the sync
        // window has come and gone.
        bool sent = false;
        bool syncSeen = false;
        trigger = std::make_shared<RecordingWindow>(
            u"parlavox_TestTrigger", std::u16string(),
            [&, faqSort, follow, main, sent, syncSeen](HWND hwnd, UINT message, WPARAM, LPARAM) mutable {
                if (message != WM_TIMER) {
                    return std::optional<LRESULT>();
                }
                if (!sent) {
                    sent = true;
                    SendMessage(faqSort->GetHWND(), WM_COMMAND, MENU_MANUAL_SYNC, 0);
                } else if (GlobalData::GetInstance().manualSyncRunning) {
                    syncSeen = true;
                } else if (syncSeen) {
                    KillTimer(hwnd, 1);
                    tipAfter = follow->GetToolTip();
                    PostMessage(main, WM_COMMAND, IDM_EXIT_APP, 0);
                }
                return std::optional<LRESULT>();
            });
        SetTimer(trigger->Handle(), 1, 100);
    });
    trigger.reset();
    EXPECT_EQ(tipAfter, u"取消吸附");
}

TEST_F(ProgramRunTest, AManualSyncWindowClosedBeforeItsEndRestartsThePictureDownloadUnlessTheProgramEnds) {
    // The manual sync stops the picture download; a sync window the agent closes early starts it
    // again, one that the exit or the session end closes starts nothing on the program's way out.
    struct Case {
        std::string name;
        std::function<void(HWND main, HWND sync)> end;
        bool downloadAgain;
    };
    const std::vector<Case> cases = {
        {"Alt+F4 on the sync window", [](HWND, HWND sync) { PostMessage(sync, WM_CLOSE, 0, 0); }, true},
        {"退出", [](HWND main, HWND) { PostMessage(main, WM_COMMAND, IDM_EXIT_APP, 0); }, false},
        {"a session the service ended",
         [](HWND main, HWND) {
             // What the transport does on a 401.
             GlobalData::GetInstance().loggedIn = false;
             PostMessage(main, WM_KICK_OFF, 0, 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ForgetTheLastRun();
        RememberLogin(kAgent, kAgentPassword, true);
        WindowCloser guide(u"parlavox_GuideWnd");
        // The manual run's first category page waits at the stand-in until the run is over.
        struct Hold {
            std::mutex lock;
            std::condition_variable changed;
            bool held = false;
            bool released = false;
        };
        auto hold = std::make_shared<Hold>();
        std::shared_ptr<RecordingWindow> trigger;
        Run([&](CMainWnd& mainWnd) {
            Server().SetInterceptor([hold](const standin::RecordedRequest& request, httplib::Response&) {
                if (request.path == "/client/category/sync") {
                    std::unique_lock lock(hold->lock);
                    hold->held = true;
                    hold->changed.wait(lock, [&] { return hold->released; });
                }
                return false;
            });
            const HWND faqSort = mainWnd.GetFaqSortWnd()->GetHWND();
            const HWND main = mainWnd.GetHWND();
            // The command runs after its menu would have closed: the trigger starts the sync, ends
            // it once its first page waits, and (when the program goes on) exits once it is over.
            auto step = std::make_shared<int>(0);
            trigger = std::make_shared<RecordingWindow>(
                u"parlavox_TestTrigger", std::u16string(),
                [&c, hold, faqSort, main, step](HWND hwnd, UINT message, WPARAM, LPARAM) {
                    if (message != WM_TIMER) {
                        return std::optional<LRESULT>();
                    }
                    const HWND sync = FindWindow(WindowClassNameOf(u"CSyncFaqInfoWnd"));
                    bool held = false;
                    {
                        std::lock_guard lock(hold->lock);
                        held = hold->held;
                    }
                    if (*step == 0) {
                        *step = 1;
                        SendMessage(faqSort, WM_COMMAND, MENU_MANUAL_SYNC, 0);
                    } else if (*step == 1 && held && sync) {
                        *step = 2;
                        c.end(main, sync);
                    } else if (*step == 2 && !sync && !GlobalData::GetInstance().manualSyncRunning) {
                        KillTimer(hwnd, 1);
                        if (c.downloadAgain) {
                            PostMessage(main, WM_COMMAND, IDM_EXIT_APP, 0);
                        }
                    }
                    return std::optional<LRESULT>();
                });
            SetTimer(trigger->Handle(), 1, 100);
        });
        {
            std::lock_guard lock(hold->lock);
            hold->released = true;
            hold->changed.notify_all();
        }
        trigger.reset();
        Server().SetInterceptor(nullptr);
        EXPECT_TRUE(OpenProgramWindows().empty());
        const std::string log = Read(Home() / "logs" / "log.log");
        // This run's manual sync (the log may hold earlier runs).
        const size_t early = log.find("(Faq Wnd) manual sync window ended early", log.rfind("command : manual sync"));
        ASSERT_NE(early, std::string::npos);
        // The download stopped for the run logged its end before the sync window opened; a new one
        // logs its start from its own thread, before the program's end joins it.
        const bool downloadAgain = log.find("(download image)", early) != std::string::npos;
        EXPECT_EQ(downloadAgain, c.downloadAgain) << log.substr(early);
    }
}

TEST_F(ProgramRunTest, LogoutRestartsIntoTheLoginWindowWithoutAutomaticLogin) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    Run([&](CMainWnd& mainWnd) {
        // "No" first: nothing changes; then "Yes".
        m_ui.MessageBoxes().Answer(IDNO);
        m_ui.MessageBoxes().Answer(IDYES);
        PostMessage(mainWnd.GetHWND(), WM_COMMAND, IDM_LOGOUT, 0);
        PostMessage(mainWnd.GetHWND(), WM_SETTING_LOGOUT, 0, 0);
    });
    const std::vector<MessageBoxRequest> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, u"您确定要退出，更换其他帐号登录吗？");
    EXPECT_EQ(boxes[0].style & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    // The program file started anew, naming this process for the new one to wait for.
    const std::vector<RecordingShellBackend::Call> calls = m_shell->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, RecordingShellBackend::Call::Kind::Start);
    ASSERT_EQ(calls[0].args.size(), 2u);
    EXPECT_EQ(calls[0].args[0], GetProgramFilePath().string());
    EXPECT_EQ(PredecessorPidFromArguments({calls[0].args[1]}), CurrentProcessId());
    EXPECT_TRUE(OpenProgramWindows().empty());
    // The machine settings keep the account and the password, without automatic login.
    EXPECT_NE(Read(Home() / "users" / "conf.dat").find("0::agent@standin::"), std::string::npos);

    // The new process: the login window waits for the agent.
    m_seen.clear();
    Server().ClearRequests();
    ForgetTheLastRun();
    WindowCloser login(u"parlavox_LoginWnd");
    Run([](CMainWnd&) { ADD_FAILURE() << "no login was made"; });
    EXPECT_EQ(login.Titles(), std::vector<std::u16string>{u"登录"});
    EXPECT_EQ(Server().CountRequests("/client/login"), 0u);
}

TEST_F(ProgramRunTest, ASessionEndedByTheServiceShowsWhyAndRestarts) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    std::unique_ptr<RecordingWindow> dialog;
    std::vector<std::u16string> openWhenTold;
    m_ui.MessageBoxes().onShow = [&](const MessageBoxRequest&) {
        for (HWND hwnd : OpenProgramWindows()) {
            openWhenTold.push_back(GetClassName(hwnd));
        }
        // Another thread saw the refusal too: its session end comes while the agent reads.
        PostMessage(m_mainWnd, WM_KICK_OFF, 0, 0);
    };
    Run([&](CMainWnd& mainWnd) {
        dialog = std::make_unique<RecordingWindow>(u"parlavox_AddFaqCateWnd", u"新建分类");
        // The next call to the service answers 401: the periodic sync's first request.
        Server().SetFault("/client/sync/check", standin::Fault::Status(401));
        PostMessage(FindWindow(u"parlavox_FaqListWnd"), WM_PERIOD_SYNC, 0, 0);
        (void)mainWnd;
    });
    const std::vector<MessageBoxRequest> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kMsgSessionLost);
    EXPECT_EQ(boxes[0].owner, m_mainWnd);
    EXPECT_TRUE(boxes[0].style & MB_ICONERROR);
    // The dialog was closed before the agent was told; the main window and its panels remained.
    EXPECT_FALSE(IsWindow(dialog->Handle()));
    EXPECT_FALSE(openWhenTold.empty());
    for (const std::u16string& name : openWhenTold) {
        EXPECT_TRUE(name == u"parlavoxWnd" || name == u"parlavox_FaqListWnd" || name == u"parlavox_MiniChatWnd" ||
                    name == u"parlavox_SearchListWnd" || name == u"parlavox_FloatWnd" ||
                    name == u"parlavox_GlobalSearchWnd")
            << Utf16ToUtf8(name);
    }
    // One restart, however many session ends were asked for.
    ASSERT_EQ(m_shell->Calls().size(), 1u);
    EXPECT_EQ(m_shell->Calls()[0].kind, RecordingShellBackend::Call::Kind::Start);
    EXPECT_NE(Read(Home() / "users" / "conf.dat").find("0::agent@standin::"), std::string::npos);
    EXPECT_TRUE(OpenProgramWindows().empty());
    EXPECT_EQ(GlobalData::GetInstance().lastHttpStatus, 0);
}

TEST_F(ProgramRunTest, ASessionEndedWhileTheGuideIsOpenIsToldOnce) {
    RememberLogin(kAgent, kAgentPassword, true);
    RecordingWindow ender(u"parlavox_TestEnder", std::u16string(), [](HWND hwnd, UINT message, WPARAM, LPARAM) {
        if (message == WM_TIMER && FindWindow(u"parlavox_GuideWnd")) {
            KillTimer(hwnd, 1);
            // What the transport does on a 401.
            GlobalData::GetInstance().loggedIn = false;
            PostMessage(GlobalData::GetInstance().systemConf.mainWnd, WM_KICK_OFF, 0, 0);
        }
        return std::optional<LRESULT>();
    });
    SetTimer(ender.Handle(), 1, 10);
    Run([](CMainWnd&) { ADD_FAILURE() << "no message loop after the session end"; });
    const std::vector<MessageBoxRequest> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kMsgSessionLost);
    EXPECT_EQ(m_shell->Calls().size(), 1u);
    EXPECT_TRUE(OpenProgramWindows().empty());
}

// The requests the stand-in received, by path, in order.
std::vector<std::string> RequestPaths(standin::StandinServer& server) {
    std::vector<std::string> paths;
    for (const standin::RecordedRequest& request : server.Requests()) {
        paths.push_back(request.path);
    }
    return paths;
}

TEST_F(ProgramRunTest, AReplySentRightBeforeTheLogoutIsReportedBeforeTheProgramEnds) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    int replyId = 0;
    Run([&](CMainWnd& mainWnd) {
        replyId = GlobalData::GetInstance().faqConf.replyMap.begin()->first;
        ChatInFront();
        // A reply sent by its hotkey, then "切换账号" at once: the five-minute report never comes.
        PostMessage(FindWindow(u"parlavox_FaqListWnd"), WM_SEND_FAQ_HOTKEY, static_cast<WPARAM>(replyId), 0);
        m_ui.MessageBoxes().Answer(IDYES);
        PostMessage(mainWnd.GetHWND(), WM_COMMAND, IDM_LOGOUT, 0);
    });
    ASSERT_EQ(m_shell->Calls().size(), 1u); // the restart into the login window
    ASSERT_EQ(Server().CountRequests("/client/click/stat/faq"), 1u);
    EXPECT_EQ(Server().Requests("/client/click/stat/faq")[0].Field("ids"), std::to_string(replyId) + "_1");
    EXPECT_EQ(Server().CountRequests("/client/click/stat/cloud"), 0u);
    EXPECT_EQ(Server().CountRequests("/client/click/stat/emoticon"), 0u);
    EXPECT_FALSE(fs::exists(UserFolder("agent@standin") / "sendcounts.json"));
}

TEST_F(ProgramRunTest, SendCountsOfASessionTheServiceEndedAreReportedAtTheNextLoginOfTheAccount) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    int replyId = 0;
    Run([&](CMainWnd&) {
        replyId = GlobalData::GetInstance().faqConf.replyMap.begin()->first;
        ChatInFront();
        const HWND faqWnd = FindWindow(u"parlavox_FaqListWnd");
        PostMessage(faqWnd, WM_SEND_FAQ_HOTKEY, static_cast<WPARAM>(replyId), 0);
        PostMessage(faqWnd, WM_SEND_FAQ_HOTKEY, static_cast<WPARAM>(replyId), 0);
        FaqSender::GetInstance().CountImSend(u"wechat");
        // The service refuses the session at the next sync.
        Server().SetFault("/client/sync/check", standin::Fault::Status(401));
        PostMessage(faqWnd, WM_PERIOD_SYNC, 0, 0);
    });
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, kMsgSessionLost);
    // Nothing could be reported by a refused session; the counts wait in the account's folder.
    EXPECT_EQ(Server().CountRequests("/client/click/stat/faq"), 0u);
    EXPECT_EQ(Server().CountRequests("/client/click/stat/im"), 0u);
    EXPECT_TRUE(fs::exists(UserFolder("agent@standin") / "sendcounts.json"));

    // The restarted program: the agent logs in with the same account.
    Server().ClearFaults();
    Server().ClearRequests();
    ForgetTheLastRun();
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guideAgain(u"parlavox_GuideWnd");
    Run([](CMainWnd& mainWnd) { PostMessage(mainWnd.GetHWND(), WM_EXIT_APP, 0, 0); });
    ASSERT_EQ(Server().CountRequests("/client/click/stat/faq"), 1u);
    EXPECT_EQ(Server().Requests("/client/click/stat/faq")[0].Field("ids"), std::to_string(replyId) + "_2");
    ASSERT_EQ(Server().CountRequests("/client/click/stat/im"), 1u);
    EXPECT_EQ(Server().Requests("/client/click/stat/im")[0].Field("ids"), "StandinChat_2,wechat_1");
    // Reported before the first sync, which brings the counts back from the service.
    const std::vector<std::string> paths = RequestPaths(Server());
    const auto report = std::find(paths.begin(), paths.end(), "/client/click/stat/faq");
    const auto sync = std::find(paths.begin(), paths.end(), "/client/category/sync");
    EXPECT_LT(report - paths.begin(), sync - paths.begin());
    EXPECT_FALSE(fs::exists(UserFolder("agent@standin") / "sendcounts.json"));
}

TEST_F(ProgramRunTest, SendCountsThatCannotReachTheServiceAtTheExitAreKeptForTheNextLogin) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    Run([&](CMainWnd& mainWnd) {
        FaqSender::GetInstance().CountIdSend(31, FaqSender::GetInstance().documentSendCounts);
        // The service cannot be reached at the exit.
        AppSettings::Set(settings::kServiceBase, "https://127.0.0.1:1");
        PostMessage(mainWnd.GetHWND(), WM_COMMAND, IDM_EXIT_APP, 0);
    });
    AppSettings::Set(settings::kServiceBase, Server().BaseUrl());
    EXPECT_EQ(Server().CountRequests("/client/click/stat/cloud"), 0u);
    EXPECT_NE(Read(UserFolder("agent@standin") / "sendcounts.json").find("31"), std::string::npos);

    Server().ClearRequests();
    ForgetTheLastRun();
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guideAgain(u"parlavox_GuideWnd");
    Run([](CMainWnd& mainWnd) { PostMessage(mainWnd.GetHWND(), WM_EXIT_APP, 0, 0); });
    ASSERT_EQ(Server().CountRequests("/client/click/stat/cloud"), 1u);
    EXPECT_EQ(Server().Requests("/client/click/stat/cloud")[0].Field("ids"), "31_1");
    EXPECT_FALSE(fs::exists(UserFolder("agent@standin") / "sendcounts.json"));
}

// The ends a session has: the tray's "退出", "切换账号", a termination signal, and the service
// refusing the session (what the transport does on a 401).
enum class SessionEnd { Exit, Logout, Signal, Refused };

std::string NameOf(const testing::TestParamInfo<SessionEnd>& info) {
    static const char* const names[] = {"Exit", "Logout", "Signal", "Refused"};
    return names[static_cast<int>(info.param)];
}

// Send counts through every end of a session, and the login of the same account after it.
class SendCountsAtTheEnd : public ProgramRunTest, public testing::WithParamInterface<SessionEnd> {
protected:
    void SetUp() override {
        ProgramRunTest::SetUp();
        SetTerminationHandler(&RequestProgramExit);
    }
    void TearDown() override {
        SetTerminationHandler({});
        TaskManager::GetInstance().SetClickStatWaitObserver(nullptr);
        TaskManager::GetInstance().SetTaskStartObserver(nullptr);
        AtomicFileWriter::InjectWriteFailureAfter(-1);
        AppSettings::Set(settings::kServiceBase, Server().BaseUrl());
        Server().ClearFaults();
        ProgramRunTest::TearDown();
    }

    // Asks for the end of the session; any thread.
    void EndTheSession(HWND mainWnd) {
        switch (GetParam()) {
        case SessionEnd::Exit:
            PostMessage(mainWnd, WM_COMMAND, IDM_EXIT_APP, 0);
            break;
        case SessionEnd::Logout:
            m_ui.MessageBoxes().Answer(IDYES);
            PostMessage(mainWnd, WM_COMMAND, IDM_LOGOUT, 0);
            break;
        case SessionEnd::Signal:
            ::raise(SIGTERM);
            break;
        case SessionEnd::Refused:
            GlobalData::GetInstance().loggedIn = false;
            PostMessage(mainWnd, WM_KICK_OFF, 0, 0);
            break;
        }
    }

    // The counts an earlier session kept, as the login found them and could not report them.
    void KeptFromAnEarlierSession(const std::string& json) {
        std::ofstream(UserFolder("agent@standin") / "sendcounts.json") << json;
    }

    // The next login of the account, ended at once; the reports it made.
    std::map<std::string, std::vector<std::string>> NextLogin() {
        Server().ClearFaults();
        Server().SetInterceptor(nullptr);
        Server().ClearRequests();
        ForgetTheLastRun();
        RememberLogin(kAgent, kAgentPassword, true);
        WindowCloser guide(u"parlavox_GuideWnd");
        Run([](CMainWnd& mainWnd) { PostMessage(mainWnd.GetHWND(), WM_EXIT_APP, 0, 0); });
        return Reports();
    }
    using Reported = std::map<std::string, std::vector<std::string>>;
    // The ids of each statistics report the stand-in got, by the last part of its path.
    Reported Reports() {
        Reported reports;
        for (const standin::RecordedRequest& request : Server().Requests()) {
            if (request.path.starts_with("/client/click/stat/")) {
                reports[request.path.substr(19)].push_back(request.Field("ids"));
            }
        }
        return reports;
    }
};

TEST_P(SendCountsAtTheEnd, AReportUnderWayWhenTheSessionEndsIsMadeAtTheNextLogin) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    fixtures::UnansweredPort unreachable;
    // The end waits for the report, and the network is down for good: the handshake fails.
    TaskManager::GetInstance().SetClickStatWaitObserver([&] { unreachable.Release(); });
    Run([&](CMainWnd& mainWnd) {
        FaqSender& sender = FaqSender::GetInstance();
        sender.CountIdSend(7, sender.replySendCounts);
        sender.CountIdSend(7, sender.replySendCounts);
        // The network goes down; the five-minute report is on its way when the session ends.
        AppSettings::Set(settings::kServiceBase, unreachable.BaseUrl());
        UploadFaqClickStat();
        // The task thread's pause runs on the test's clock.
        for (int i = 0; i < 1000 && !unreachable.WaitTaken(1, std::chrono::milliseconds(10)); ++i) {
            m_ui.Clock().AdvanceBy(10);
        }
        ASSERT_EQ(unreachable.Taken(), 1);
        EndTheSession(mainWnd.GetHWND());
    });
    AppSettings::Set(settings::kServiceBase, Server().BaseUrl());
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(NextLogin(), (Reported{{"faq", {"7_2"}}}));
    EXPECT_FALSE(fs::exists(UserFolder("agent@standin") / "sendcounts.json"));
}

TEST_P(SendCountsAtTheEnd, AReportThatOutlivesTheEndAndFailsIsMadeAtTheNextLogin) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    // The task thread takes the five-minute report off the queue and is held there until the end
    // has given up waiting for it and closes the program's windows; then the report goes on, too
    // late: stopped before it went out.
    std::promise<void> takenOff;
    std::future<void> tookOff = takenOff.get_future();
    std::promise<void> goOn;
    std::shared_future<void> wentOn = goOn.get_future().share();
    TaskManager::GetInstance().SetTaskStartObserver([&, first = true](const HttpTask& task) mutable {
        if (task.kind == kClickStatTaskKind && std::exchange(first, false)) {
            takenOff.set_value();
            EXPECT_EQ(wentOn.wait_for(std::chrono::seconds(60)), std::future_status::ready);
        }
    });
    std::unique_ptr<RecordingWindow> dialog;
    Run([&](CMainWnd& mainWnd) {
        FaqSender& sender = FaqSender::GetInstance();
        sender.CountIdSend(7, sender.replySendCounts);
        sender.CountIdSend(7, sender.replySendCounts);
        UploadFaqClickStat();
        // The task thread's pause runs on the test's clock.
        for (int i = 0; i < 1000 && tookOff.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready; ++i) {
            m_ui.Clock().AdvanceBy(10);
        }
        ASSERT_EQ(tookOff.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        // A document sent since: the end finds no time left to report it and keeps it first.
        sender.CountIdSend(31, sender.documentSendCounts);
        dialog = std::make_unique<RecordingWindow>(u"parlavox_AddFaqItemWnd", u"新建话术",
                                                   [&, closed = false](HWND, UINT message, WPARAM, LPARAM) mutable {
                                                       if (message == WM_CLOSE && !std::exchange(closed, true)) {
                                                           goOn.set_value();
                                                       }
                                                       return std::optional<LRESULT>();
                                                   });
        EndTheSession(mainWnd.GetHWND());
    });
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(NextLogin(), (Reported{{"cloud", {"31_1"}}, {"faq", {"7_2"}}}));
    EXPECT_FALSE(fs::exists(UserFolder("agent@standin") / "sendcounts.json"));
}

TEST_P(SendCountsAtTheEnd, AReportTheServiceRefusesIsMadeAtTheNextLogin) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    Run([&](CMainWnd& mainWnd) {
        FaqSender& sender = FaqSender::GetInstance();
        sender.CountIdSend(7, sender.replySendCounts);
        // The session was replaced or has expired; no request has found out yet.
        Server().SetFault("/client/click/stat/faq", standin::Fault::Status(401));
        if (GetParam() == SessionEnd::Refused) {
            // The five-minute report finds out: the session ends there.
            UploadFaqClickStat();
        } else {
            EndTheSession(mainWnd.GetHWND());
        }
    });
    EXPECT_EQ(Reports(), (Reported{{"faq", {"7_1"}}})); // refused, not counted
    EXPECT_EQ(NextLogin(), (Reported{{"faq", {"7_1"}}}));
}

TEST_P(SendCountsAtTheEnd, CountsKeptFromAnEarlierSessionStayWithThoseOfThisOne) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    Run([&](CMainWnd& mainWnd) {
        // One of them of the same report as this session's.
        KeptFromAnEarlierSession(R"({"/client/click/stat/cloud":{"31":1},"/client/click/stat/faq":{"5":1}})");
        FaqSender& sender = FaqSender::GetInstance();
        sender.CountIdSend(7, sender.replySendCounts);
        // The service cannot be reached at the end.
        AppSettings::Set(settings::kServiceBase, "https://127.0.0.1:1");
        EndTheSession(mainWnd.GetHWND());
    });
    AppSettings::Set(settings::kServiceBase, Server().BaseUrl());
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(NextLogin(), (Reported{{"cloud", {"31_1"}}, {"faq", {"5_1,7_1"}}}));
}

TEST_P(SendCountsAtTheEnd, KeptCountsOnceReportedAreNotReportedAgainWhenWhatIsLeftCannotBeKept) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    Run([&](CMainWnd& mainWnd) {
        KeptFromAnEarlierSession(R"({"/client/click/stat/cloud":{"31":1}})");
        FaqSender& sender = FaqSender::GetInstance();
        sender.CountIdSend(7, sender.replySendCounts);
        // The service counts the kept report, then refuses the session; the disk is full by then.
        Server().SetInterceptor([](const standin::RecordedRequest& request, httplib::Response&) {
            if (request.path == "/client/click/stat/cloud") {
                AtomicFileWriter::InjectWriteFailureAfter(0);
            }
            return false;
        });
        Server().SetFault("/client/click/stat/faq", standin::Fault::Status(401));
        EndTheSession(mainWnd.GetHWND());
    });
    AtomicFileWriter::InjectWriteFailureAfter(-1);
    Reported reported = Reports();
    for (const auto& [path, ids] : NextLogin()) {
        reported[path].insert(reported[path].end(), ids.begin(), ids.end());
    }
    // Counted once by the service, whichever session reported it.
    EXPECT_EQ(reported["cloud"], std::vector<std::string>{"31_1"});
}

TEST_P(SendCountsAtTheEnd, ASendThatWasStoppedIsNotReported) {
    RememberLogin(kAgent, kAgentPassword, true);
    WindowCloser guide(u"parlavox_GuideWnd");
    Run([&](CMainWnd& mainWnd) {
        const HWND chat = ChatInFront();
        // Another program takes the front as the chat window is activated: nothing is typed.
        SimulatedDesktop::Window notepad;
        notepad.classHint = {u"notepad", u"Notepad"};
        notepad.title = u"记事本";
        const HWND other = m_desktop->AddWindow(notepad);
        m_desktop->SetEventObserver([this, chat, other](const SimulatedDesktop::Event& e) {
            if (e.kind == SimulatedDesktop::Event::Activate && e.window == chat) {
                m_desktop->SetForeground(other);
            }
        });
        // The agent reads why, and ends the session.
        const HWND main = mainWnd.GetHWND();
        m_ui.MessageBoxes().onShow = [this, main](const MessageBoxRequest& box) {
            if (box.text == kTextTargetNotInFront) {
                EndTheSession(main);
            }
        };
        const int replyId = GlobalData::GetInstance().faqConf.replyMap.begin()->first;
        PostMessage(FindWindow(u"parlavox_FaqListWnd"), WM_SEND_FAQ_HOTKEY, static_cast<WPARAM>(replyId), 0);
    });
    m_desktop->SetEventObserver(nullptr);
    m_ui.MessageBoxes().onShow = nullptr;
    ASSERT_FALSE(Boxes().empty());
    EXPECT_EQ(Boxes()[0].text, kTextTargetNotInFront);
    EXPECT_TRUE(m_desktop->Events(SimulatedDesktop::Event::Paste).empty());
    EXPECT_TRUE(Reports().empty());
    EXPECT_TRUE(NextLogin().empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, SendCountsAtTheEnd,
                         testing::Values(SessionEnd::Exit, SessionEnd::Logout, SessionEnd::Signal, SessionEnd::Refused),
                         NameOf);

// A control of a live window of the program, found by its window class.
template <class T = CControlUI> T* ControlOf(std::u16string_view className, std::u16string_view name) {
    WindowImplBase* window = WindowImplBase::FromHandle(FindWindow(className));
    return window ? window->GetPaintManager().FindControl<T>(name) : nullptr;
}

void ClickIn(std::u16string_view className, std::u16string_view name) {
    WindowImplBase* window = WindowImplBase::FromHandle(FindWindow(className));
    ASSERT_NE(window, nullptr) << Utf16ToUtf8(className);
    CControlUI* control = window->GetPaintManager().FindControl(name);
    ASSERT_NE(control, nullptr) << Utf16ToUtf8(name);
    window->GetPaintManager().SendNotify(control, DUI_MSGTYPE_CLICK);
}

TEST_F(ProgramRunTest, ASignUpFromTheLoginWindowEndsLoggedInAsTheNewAccountWithItsWindows) {
    // Nobody is remembered: the agent signs up from the login window.
    RememberLogin(u"", u"", false);
    const std::u16string mobile = u"13900001234";
    const std::u16string account = u"admin@" + mobile;
    WindowCloser guide(u"parlavox_GuideWnd");
    CCaptchaWnd::SeedQuestions(20240601);
    // The agent's steps, each as soon as the window before it allows. Each click runs the next
    // window's modal loop inside this handler, where the timer goes on firing.
    auto step = std::make_shared<int>(0);
    RecordingWindow agent(
        u"parlavox_TestAgent", std::u16string(), [this, step, mobile](HWND hwnd, UINT message, WPARAM, LPARAM) {
            if (message != WM_TIMER) {
                return std::optional<LRESULT>();
            }
            const std::u16string regWnd = u"parlavox_RegWnd";
            switch (*step) {
            case 0:
                if (IsWindowVisible(FindWindow(u"parlavox_LoginWnd"))) {
                    ++*step;
                    ClickIn(u"parlavox_LoginWnd", u"registerbtn");
                }
                break;
            case 1:
                if (auto* edit = ControlOf<CEditUI>(regWnd, u"reg_mobile_edit")) {
                    ++*step;
                    edit->SetText(mobile);
                    ClickIn(regWnd, u"reg_code_btn");
                }
                break;
            case 2:
                if (CCaptchaWnd* captcha = CCaptchaWnd::OpenCaptcha(); captcha && IsWindow(captcha->GetHWND())) {
                    ++*step;
                    auto* edit = captcha->GetPaintManager().FindControl<CEditUI>(u"captcha_edit");
                    edit->SetText(Utf8ToUtf16(std::to_string(SolveCaptcha(captcha->GetQuestion()))));
                    captcha->GetPaintManager().SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
                }
                break;
            case 3:
                // The code's id comes with the answer to the first step; until then the window says
                // the code is not valid yet.
                if (Server().CountRequests("/client/register/step1") > 0) {
                    ControlOf<CEditUI>(regWnd, u"reg_code_edit")->SetText(Utf8ToUtf16(standin::kSignUpSmsCode));
                    ControlOf<CCheckBoxUI>(regWnd, u"reg_term_check")->SetCheck(true);
                    ClickIn(regWnd, u"reg_next_btn");
                    if (ControlOf<CLabelUI>(regWnd, u"statusInfo")->GetText().empty()) {
                        ++*step;
                    }
                }
                break;
            case 4:
                if (ControlOf(regWnd, u"reg_finish_btn")->IsVisible()) {
                    ++*step;
                    ControlOf<CEditUI>(regWnd, u"reg_company_edit")->SetText(u"星河贸易");
                    ControlOf<CEditUI>(regWnd, u"reg_name_edit")->SetText(u"李雷");
                    ControlOf<CEditUI>(regWnd, u"reg_pwd_edit")->SetText(u"Pa55-新密码");
                    ControlOf<CEditUI>(regWnd, u"reg_pwd2_edit")->SetText(u"Pa55-新密码");
                    ClickIn(regWnd, u"reg_finish_btn");
                }
                break;
            case 5:
                if (ControlOf(regWnd, u"guide_layout")->IsVisible()) {
                    ++*step;
                    KillTimer(hwnd, 1);
                    ClickIn(regWnd, u"guide_login_btn");
                }
                break;
            default:
                break;
            }
            return std::optional<LRESULT>();
        });
    SetTimer(agent.Handle(), 1, 10);
    bool windows = false;
    Run([&](CMainWnd& mainWnd) {
        windows = true;
        GlobalData& data = GlobalData::GetInstance();
        EXPECT_TRUE(data.loggedIn);
        EXPECT_EQ(data.account, account);
        // The first sync of the new account filled its database and caches.
        EXPECT_FALSE(data.faqConf.replyMap.empty());
        EXPECT_FALSE(ConfigManager::GetInstance().GetSystemSetting().publicupdatedate.empty());
        // Its knowledge-base window stands at the screen's edge.
        EXPECT_TRUE(IsWindowVisible(FindWindow(u"parlavox_FaqListWnd")));
        PostMessage(mainWnd.GetHWND(), WM_EXIT_APP, 0, 0);
    });
    EXPECT_EQ(*step, 6);
    ASSERT_TRUE(windows) << "the start ended without a login";
    ASSERT_EQ(Server().CountRequests("/client/register/finish"), 1u);
    ASSERT_EQ(Server().CountRequests("/client/login"), 1u);
    EXPECT_EQ(Server().Requests("/client/login")[0].Field("userId"), Utf16ToUtf8(account));
    EXPECT_EQ(Server().Requests("/client/login")[0].Field("pwd"), Md5Hex("Pa55-新密码"));
    // One login window served the whole road; the first run's guide came last.
    std::vector<std::u16string> made;
    for (const auto& [className, title] : SeenInOrder()) {
        made.push_back(className);
    }
    const std::vector<std::u16string> expected = {
        u"parlavox_LoginWnd", u"parlavox_RegWnd",          u"parlavox_CaptchaWnd",    u"parlavox_SyncFaqInfoWnd",
        u"parlavoxWnd",       u"parlavox_MiniChatWnd",     u"parlavox_SearchListWnd", u"parlavox_FaqListWnd",
        u"parlavox_FloatWnd", u"parlavox_GlobalSearchWnd", u"parlavox_GuideWnd"};
    EXPECT_EQ(made, expected);
    EXPECT_EQ(guide.Titles(), std::vector<std::u16string>{u"使用向导"});
    EXPECT_TRUE(OpenProgramWindows().empty());
    EXPECT_TRUE(Boxes().empty());
    // The next start logs in as the new account by itself.
    const LastLoginConfig& last = ConfigManager::GetInstance().GetLastLogin();
    EXPECT_EQ(last.account, account);
    EXPECT_TRUE(last.autologin);
    EXPECT_TRUE(UserFolder(Utf16ToUtf8(account)).has_filename() && fs::exists(UserFolder(Utf16ToUtf8(account))));
}

struct FirstSyncFailureCase {
    std::string name;
    standin::Fault fault; // on the reply pages of the first sync
    bool sessionLost;
};

void PrintTo(const FirstSyncFailureCase& c, std::ostream* out) {
    *out << c.name;
}

class FirstSyncFailure : public ProgramRunTest, public ::testing::WithParamInterface<FirstSyncFailureCase> {};

TEST_P(FirstSyncFailure, IsToldAfterTheSyncWindowAndALostSessionEndsTheStart) {
    const FirstSyncFailureCase& c = GetParam();
    RememberLogin(kAgent, kAgentPassword, true);
    AnswerAfterSeen({{"/client/login", u"parlavox_LoginWnd"}, {"/client/category/sync", u"parlavox_SyncFaqInfoWnd"}});
    WindowCloser guide(u"parlavox_GuideWnd");
    Server().SetFault("/client/answer/sync", c.fault);
    bool windows = false;
    Run([&](CMainWnd& mainWnd) {
        windows = true;
        // Told before the windows came.
        EXPECT_EQ(Boxes().size(), 1u);
        PostMessage(mainWnd.GetHWND(), WM_EXIT_APP, 0, 0);
    });
    const std::vector<MessageBoxRequest> boxes = Boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, c.sessionLost ? kMsgSessionLost : kMsgSyncFailed);
    EXPECT_EQ(boxes[0].caption, kProductCaption);
    EXPECT_TRUE(boxes[0].style & MB_ICONERROR);
    EXPECT_TRUE(boxes[0].style & MB_SYSTEMMODAL);
    EXPECT_EQ(windows, !c.sessionLost);
    EXPECT_EQ(GlobalData::GetInstance().loggedIn, !c.sessionLost);
    // The dates stay unset, so the next sync asks for everything again.
    EXPECT_TRUE(ConfigManager::GetInstance().GetSystemSetting().publicupdatedate.empty());
    EXPECT_TRUE(OpenProgramWindows().empty());
    if (c.sessionLost) {
        EXPECT_TRUE(m_shell->Calls().empty());
        const std::vector<std::pair<std::u16string, std::u16string>> expected = {
            {u"parlavox_LoginWnd", u"登录"}, {u"parlavox_SyncFaqInfoWnd", u"同步知识库"}};
        EXPECT_EQ(SeenInOrder(), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, FirstSyncFailure,
                         ::testing::Values(FirstSyncFailureCase{"lost session", standin::Fault::Status(401), true},
                                           FirstSyncFailureCase{"server error", standin::Fault::Status(500), false},
                                           FirstSyncFailureCase{"cut reply", standin::Fault::CutBody(), false}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace
