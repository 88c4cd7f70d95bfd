// The whole program on a real X server (Xvfb with openbox, started by run-under-x; Qt on xcb)
// against the stand-in, driven as an agent drives it: xdotool clicks on the windows' controls,
// text typed into their boxes, a reply's global hotkey pressed in front of the fake chat app, the
// tray icon's menu in a notification area of our own (tray_host). What the program sent is read
// from the stand-in's record.

#include "ChatAppReports.h"
#include "E2eSupport.h"
#include "KeyPresses.h"

#include "app/ProgramStart.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/HotkeyManager.h"
#include "chatapp/SendQueue.h"
#include "foundation/AppSettings.h"
#include "foundation/Digest.h"
#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/RichEditUI.h"
#include "platform/win/MessageBox.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/Shell.h"
#include "platform/win/TrayIcon.h"
#include "shell/CaptchaWnd.h"
#include "editors/AddFaqItemWnd.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/LocalFileListItemUI.h"
#include "media/dialogs/ProgressWnd.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/ProgressUI.h"
#include "platform/dui/WindowImage.h"
#include "service/TaskManager.h"
#include "shell/MainWnd.h"
#include "tests/fixtures/ImageFixtures.h"
#include "tests/shell/LoginTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

using namespace logintest;
using e2e::WaitUntil;
using x11test::IsReturn;
using x11test::PastedText;
namespace fs = std::filesystem;

// The question of the tray's 切换账号.
constexpr std::u16string_view kAskLogout = u"您确定要退出，更换其他帐号登录吗？";

// How long one step of the agent may wait for the program.
constexpr int kStepWait = 30000;

std::string Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    const e2e::RunResult result = e2e::Run(args);
    EXPECT_EQ(result.status, 0) << args[1];
    return result.out;
}

// The X window of one of ours ("" while it has none).
std::string XidOf(HWND hwnd) {
    const uint64_t id = hwnd ? NativeWindowId(hwnd) : 0;
    return id ? std::to_string(id) : std::string();
}

// The first visible window of a class of ours.
HWND Shown(std::u16string_view cppClass) {
    for (const HWND hwnd : FindAllWindows(WindowClassNameOf(cppClass))) {
        if (IsWindowVisible(hwnd)) {
            return hwnd;
        }
    }
    return nullptr;
}

template <class T = CControlUI> T* ControlOf(std::u16string_view cppClass, std::u16string_view name) {
    WindowImplBase* window = WindowImplBase::FromHandle(Shown(cppClass));
    return window ? window->GetPaintManager().FindControl<T>(name) : nullptr;
}

// What the agent does, in order: each step acts once the program is ready for it, on the UI thread
// and in whichever loop runs then (the modal windows' loops included). A step that waits in vain
// fails the test and ends the program.
class Agent {
public:
    struct Step {
        std::string name;
        std::function<bool()> ready;
        std::function<void()> act;
        // What the program showed instead, for the failure.
        std::function<std::string()> seen;
    };

    explicit Agent(std::vector<Step> steps) : m_steps(std::move(steps)) {
        m_since = std::chrono::steady_clock::now();
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Tick(); });
        m_timer.start(20);
    }
    bool Finished() const { return m_next == m_steps.size(); }
    std::string Waiting() const { return Finished() ? std::string("nothing") : m_steps[m_next].name; }

private:
    void Tick() {
        if (m_busy || Finished()) {
            return;
        }
        m_busy = true;
        Step& step = m_steps[m_next];
        if (step.ready()) {
            ++m_next;
            m_since = std::chrono::steady_clock::now();
            if (step.act) {
                step.act();
            }
        } else if (std::chrono::steady_clock::now() - m_since > std::chrono::milliseconds(kStepWait)) {
            ADD_FAILURE() << "the agent waited in vain for: " << step.name
                          << (step.seen ? "; seen: " + step.seen() : "");
            m_next = m_steps.size();
            RequestProgramExit();
        }
        if (Finished()) {
            m_timer.stop();
        }
        m_busy = false;
    }

    std::vector<Step> m_steps;
    size_t m_next = 0;
    bool m_busy = false;
    std::chrono::steady_clock::time_point m_since;
    QTimer m_timer;
};

class ProgramX11Test : public LoginTest {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        LoginTest::SetUp();
        if (const char* runtime = std::getenv("XDG_RUNTIME_DIR")) {
            m_savedRuntime = runtime;
        }
        fs::create_directories(Home() / "run");
        fs::permissions(Home() / "run", fs::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", (Home() / "run").c_str(), 1);
        Logger::GetInstance().SetLevel(1);
        m_desktop = X11Desktop::Open(display);
        ASSERT_TRUE(m_desktop);
        ASSERT_TRUE(m_desktop->WaitForWindowManager(kStepWait));
        SetDesktop(m_desktop);
        // The X server, the stand-in and the program's timers all go in real time.
        m_ui.Clock().Uninstall();
        m_ui.System().SetScreen({{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 96});
        m_shell = std::make_shared<RecordingShellBackend>();
        m_shellScope = std::make_unique<ScopedShellBackend>(m_shell);
        HotkeyManager::GetInstance().ResetForTest();
        FollowManager::GetInstance().ResetForTest();
        FaqSender::GetInstance().ResetForTest();
    }

    void TearDown() override {
        m_agent.reset();
        FaqSender::GetInstance().Queue().WaitIdle();
        FaqSender::GetInstance().ResetForTest();
        HotkeyManager::GetInstance().ResetForTest();
        FollowManager::GetInstance().ResetForTest();
        m_shellScope.reset();
        LoginTest::TearDown();
        // The services the test put in place of the scripted ones go with the harness's.
        m_keptBoxes.reset();
        m_keptMenus.reset();
        m_keptTray.reset();
        m_tray.reset();
        SetDesktop(nullptr);
        m_desktop.reset();
        std::error_code ec;
        fs::remove(LoginServiceEnvironment::Get().Service().DataFolder() / "supportim.json", ec);
        LoginServiceEnvironment::Get().Service().SetDownloadsThroughStorage(false);
        fs::remove_all(LoginServiceEnvironment::Get().Service().DataFolder() / "files", ec);
        if (m_savedRuntime) {
            ::setenv("XDG_RUNTIME_DIR", m_savedRuntime->c_str(), 1);
        } else {
            ::unsetenv("XDG_RUNTIME_DIR");
        }
    }

    // The real start with the agent's steps; it ends as the program ends (or after a few minutes
    // in any case).
    int Run(std::vector<Agent::Step> steps) {
        m_agent = std::make_unique<Agent>(std::move(steps));
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "the program did not end";
            RequestProgramExit();
        });
        guard.start(4 * kStepWait);
        const int result = RunProgram(StartOptions{});
        m_ui.PumpUntilIdle();
        EXPECT_TRUE(m_agent->Finished()) << "the agent still waited for: " << m_agent->Waiting();
        return result;
    }

    // The window is on the screen where the program placed it: shown, viewable on the X server and
    // at the place ours reckons with (the window manager places a window a moment after it is
    // mapped, and a click before would land beside the control). The knowledge-base window docked
    // beside a chat app is a tool window the manager leaves alone.
    bool OnScreen(HWND hwnd) {
        if (!hwnd || !IsWindowVisible(hwnd)) {
            return false;
        }
        const std::string xid = XidOf(hwnd);
        if (xid.empty() || !m_desktop->IsWindowVisible(HandleFromForeignId(NativeWindowId(hwnd)))) {
            return false;
        }
        const e2e::RunResult geometry = e2e::Run({"xdotool", "getwindowgeometry", "--shell", xid});
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        return geometry.status == 0 &&
               geometry.out.find("X=" + std::to_string(rect.left) + "\n") != std::string::npos &&
               geometry.out.find("Y=" + std::to_string(rect.top) + "\n") != std::string::npos;
    }
    bool OnScreen(std::u16string_view cppClass) { return OnScreen(Shown(cppClass)); }

    // A real click in the middle of a control of a window of ours.
    static void Click(std::u16string_view cppClass, std::u16string_view name, const char* button = "1") {
        const HWND hwnd = Shown(cppClass);
        WindowImplBase* window = WindowImplBase::FromHandle(hwnd);
        ASSERT_TRUE(window) << Utf16ToUtf8(cppClass);
        window->GetPaintManager().UpdateLayout();
        CControlUI* control = window->GetPaintManager().FindControl(name);
        ASSERT_TRUE(control) << Utf16ToUtf8(name);
        const RECT& rc = control->GetPos();
        Xdo({"mousemove", "--window", XidOf(hwnd), std::to_string((rc.left + rc.right) / 2),
             std::to_string((rc.top + rc.bottom) / 2), "click", button});
    }
    // The text box has the keyboard: ours and the X server's focus are on it.
    static bool Typing(std::u16string_view cppClass, std::u16string_view name) {
        const HWND hwnd = Shown(cppClass);
        WindowImplBase* window = WindowImplBase::FromHandle(hwnd);
        if (!window || window->GetPaintManager().GetFocus() != window->GetPaintManager().FindControl(name)) {
            return false;
        }
        const std::string focus = e2e::Run({"xdotool", "getwindowfocus"}).out;
        return focus.substr(0, focus.find('\n')) == XidOf(hwnd);
    }
    // The steps of typing a text into a box of a window: a click into it, the text once it has the
    // keyboard, and the text seen in the box. Chinese comes as an agent without an input method
    // enters it: copied from another program and pasted with Ctrl+V.
    std::vector<Agent::Step> TypeInto(std::u16string_view cppClass, std::u16string_view name, const std::string& text) {
        const std::u16string cls(cppClass);
        const std::u16string box(name);
        const std::string what = Utf16ToUtf8(box);
        const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return c > 0 && c < 0x7f; });
        auto owner = std::make_shared<std::unique_ptr<e2e::Spawned>>();
        std::vector<Agent::Step> steps = {
            {"the window of " + what, [cls] { return Shown(cls) != nullptr; }, [cls, box] { Click(cls, box); }},
            {"the keyboard in " + what, [cls, box] { return Typing(cls, box); },
             [this, text, ascii, owner] {
                 if (ascii) {
                     Xdo({"type", "--delay", "30", text});
                     return;
                 }
                 const fs::path file = Home() / "copied.txt";
                 std::ofstream(file, std::ios::binary) << text;
                 *owner = std::make_unique<e2e::Spawned>(std::vector<std::string>{
                     "xclip", "-quiet", "-selection", "clipboard", "-t", "UTF8_STRING", "-i", file.string()});
             }},
        };
        if (!ascii) {
            steps.push_back({"the copied text on the clipboard",
                             [this] {
                                 const auto names = m_desktop->ClipboardTargets();
                                 return names && std::find(names->begin(), names->end(), "UTF8_STRING") != names->end();
                             },
                             [] {
                                 Xdo({"key", "--clearmodifiers", "ctrl+v"});
                             }});
        }
        steps.push_back({"the text in " + what,
                         [cls, box, text] {
                             const auto* edit = ControlOf<CEditUI>(cls, box);
                             return edit && edit->GetText() == Utf8ToUtf16(text);
                         },
                         [owner] { owner->reset(); },
                         [cls, box] {
                             const auto* edit = ControlOf<CEditUI>(cls, box);
                             return edit ? "\"" + Utf16ToUtf8(edit->GetText()) + "\"" : std::string("no box");
                         }});
        return steps;
    }

    // What the agent saw of the program's windows, for a failure.
    std::string WindowsSeen() {
        std::string boxes;
        for (const MessageBoxRequest& box : m_ui.MessageBoxes().Requests()) {
            boxes += " [" + Utf16ToUtf8(box.text) + "]";
        }
        std::string place = "none";
        if (const HWND faq = Shown(u"CFaqSortWnd")) {
            RECT rect{};
            GetWindowRect(faq, &rect);
            place = std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(RectWidth(rect)) +
                    "x" + std::to_string(RectHeight(rect)) +
                    ", on X: " + e2e::Run({"xdotool", "getwindowgeometry", "--shell", XidOf(faq)}).out + " viewable " +
                    std::to_string(m_desktop->IsWindowVisible(HandleFromForeignId(NativeWindowId(faq)))) + " windows " +
                    std::to_string(FindAllWindows(WindowClassNameOf(u"CFaqSortWnd")).size()) + " xwininfo " +
                    e2e::Run({"xwininfo", "-id", XidOf(faq)}).out;
        }
        return std::string("main window ") + (GlobalData::GetInstance().systemConf.mainWnd ? "made" : "not made") +
               ", guide " + (Shown(u"CGuideWnd") ? "shown" : "gone") + ", knowledge-base window " +
               (OnScreen(u"CFaqSortWnd") ? "on screen" : "not on screen") + " at " + place + ", boxes" + boxes + "; " +
               LogTail();
    }
    // The program's last log lines, for a failure.
    std::string LogTail() const {
        const std::string log = Read(Home() / "logs" / "log.log");
        return "the log ends with:\n" + log.substr(log.size() > 3000 ? log.size() - 3000 : 0);
    }

    // The agent's chat app, which the service's table of supported apps names.
    std::unique_ptr<e2e::FakeChatApp> StartChatApp() {
        std::ofstream(LoginServiceEnvironment::Get().Service().DataFolder() / "supportim.json")
            << R"({"profile":{"supportim":[{"id":"FakeChat","name":"测试","exe":"fake_chat_app","class":"FakeChat",)"
               R"("hook":10,"click":0}]}})";
        auto app = std::make_unique<e2e::FakeChatApp>(
            std::vector<std::string>{"--class", "fakechat,FakeChat", "--title", "客户 - 在线咨询"});
        EXPECT_TRUE(app->Ready(kStepWait));
        Xdo({"windowsize", "--sync", std::to_string(app->Window()), "700", "500"});
        Xdo({"windowmove", "--sync", std::to_string(app->Window()), "40", "60"});
        return app;
    }
    // The way to a reply's hotkey: the guide closed, the knowledge-base window up with the reply's
    // hotkey taken, the chat app brought to the front and followed; then press (the agent's keys).
    std::vector<Agent::Step> StepsToTheReplyHotkey(const e2e::FakeChatApp& app, int reply,
                                                   std::function<void()> press) {
        const HWND chat = HandleFromForeignId(app.Window());
        return {
            {"the guide window",
             [this] { return OnScreen(u"CGuideWnd"); },
             [] { Click(u"CGuideWnd", u"closebtn"); },
             {}},
            {"the knowledge-base window and the reply's hotkey",
             [this, reply] {
                 const HotkeyItem* hotkey = HotkeyManager::GetInstance().FindByReplyId(reply);
                 return Shown(u"CGuideWnd") == nullptr && OnScreen(u"CFaqSortWnd") && hotkey && hotkey->registered;
             },
             [window = app.Window()] {
                 Xdo({"windowactivate", "--sync", std::to_string(window)});
             },
             [this, reply] {
                 const HotkeyItem* hotkey = HotkeyManager::GetInstance().FindByReplyId(reply);
                 return std::string("guide ") + (Shown(u"CGuideWnd") ? "shown" : "gone") + ", window " +
                        (OnScreen(u"CFaqSortWnd") ? "on screen" : "not on screen") + ", hotkey " +
                        (hotkey ? (hotkey->registered ? "registered" : "not registered") : "none") + "; " + LogTail();
             }},
            {"the chat app in front, followed",
             [this, chat] {
                 const FollowEntry* entry = FollowManager::GetInstance().Find(chat);
                 return m_desktop->ForegroundWindow() == chat && entry && entry->app && entry->app->id == u"FakeChat";
             },
             std::move(press),
             {}},
        };
    }
    // A notification area on the X server, and the program's tray icon in it (the scripted tray
    // of the harness goes).
    void StartTray() {
        const fs::path log = Home() / "tray.log";
        m_tray = std::make_unique<e2e::Spawned>(
            std::vector<std::string>{"sh", "-c", "exec \"$0\" >\"$1\" 2>&1", TRAY_HOST, log.string()});
        ASSERT_TRUE(WaitUntil([&] { return Read(log).find("tray ready") != std::string::npos; }, kStepWait));
        m_keptTray = SetTrayService(nullptr);
        ASSERT_TRUE(WaitUntil(
            [&] {
                m_ui.PumpUntilIdle();
                return GetTrayService().IsAvailable();
            },
            kStepWait));
    }
    bool TrayIconDocked() { return Read(Home() / "tray.log").find("docked") != std::string::npos; }
    // A right click on the program's icon, the first one of the notification area.
    static void RightClickTrayIcon() {
        const std::string bar = Xdo({"search", "--name", "^系统托盘$"});
        const std::string geometry = Xdo({"getwindowgeometry", "--shell", bar.substr(0, bar.find('\n'))});
        std::smatch x;
        std::smatch y;
        ASSERT_TRUE(std::regex_search(geometry, x, std::regex("X=(-?\\d+)")));
        ASSERT_TRUE(std::regex_search(geometry, y, std::regex("Y=(-?\\d+)")));
        Xdo({"mousemove", "--sync", std::to_string(std::stoi(x[1]) + 18), std::to_string(std::stoi(y[1]) + 18), "click",
             "3"});
    }
    // The open popup menu's item of that text, when the menu is up.
    static QAction* MenuItem(const QString& text) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible()) {
            return nullptr;
        }
        for (QAction* action : menu->actions()) {
            if (action->text() == text && !menu->actionGeometry(action).isEmpty()) {
                return action;
            }
        }
        return nullptr;
    }
    static void ClickMenuItem(const QString& text) {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QAction* item = MenuItem(text);
        ASSERT_TRUE(menu && item);
        const QPoint at = menu->mapToGlobal(menu->actionGeometry(item).center());
        Xdo({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y())});
        Xdo({"click", "1"});
    }
    // The open message box of that text, once the window manager has placed it and given it the
    // focus (a click is placed in the box's own window, wherever the manager put it).
    QMessageBox* BoxOnScreen(std::u16string_view text) {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->text() != QString::fromStdU16String(std::u16string(text))) {
            return nullptr;
        }
        if (!m_desktop->IsWindowVisible(HandleFromForeignId(box->winId()))) {
            return nullptr;
        }
        const std::string focus = e2e::Run({"xdotool", "getwindowfocus"}).out;
        return focus.substr(0, focus.find('\n')) == std::to_string(box->winId()) ? box : nullptr;
    }
    static void ClickBoxButton(QMessageBox* box, QMessageBox::StandardButton which) {
        QAbstractButton* button = box->button(which);
        ASSERT_TRUE(button);
        const QPoint at = button->mapTo(box, button->rect().center());
        Xdo({"mousemove", "--window", std::to_string(box->winId()), std::to_string(at.x()), std::to_string(at.y()),
             "click", "1"});
    }

    std::shared_ptr<X11Desktop> m_desktop;
    std::shared_ptr<RecordingShellBackend> m_shell;
    std::unique_ptr<ScopedShellBackend> m_shellScope;
    std::unique_ptr<Agent> m_agent;
    std::unique_ptr<MessageBoxService> m_keptBoxes;
    std::unique_ptr<MenuService> m_keptMenus;
    std::unique_ptr<TrayService> m_keptTray;
    std::optional<std::string> m_savedRuntime;
    std::unique_ptr<e2e::Spawned> m_tray;
    bool m_loggedInWindow = false;
};

void Append(std::vector<Agent::Step>& steps, std::vector<Agent::Step> more) {
    for (Agent::Step& step : more) {
        steps.push_back(std::move(step));
    }
}

TEST_F(ProgramX11Test, ASignUpFromTheLoginWindowEndsWithTheNewAccountsKnowledgeBaseWindow) {
    // Nobody is remembered: the agent signs up from the login window.
    RememberLogin(u"", u"", false);
    const std::string mobile = "13900001234";
    const std::u16string account = u"admin@" + Utf8ToUtf16(mobile);
    const std::string password = "Pa55-new";
    CCaptchaWnd::SeedQuestions(20240601);
    const std::u16string reg = u"CRegWnd";
    std::vector<Agent::Step> steps = {
        {"the login window", [this] { return OnScreen(u"CLoginWnd"); }, [] { Click(u"CLoginWnd", u"registerbtn"); }},
        {"the sign-up window", [this, reg] { return OnScreen(reg); }, {}},
    };
    Append(steps, TypeInto(reg, u"reg_mobile_edit", mobile));
    Append(steps, {
                      {"the code button", [] { return true; }, [reg] { Click(reg, u"reg_code_btn"); }},
                      {"the captcha", [this] { return OnScreen(u"CCaptchaWnd"); }, {}},
                  });
    // The agent reads the question and types its answer; the right answer closes the captcha and
    // asks the service for the SMS code.
    Append(
        steps,
        {{"the captcha's box", [] { return Shown(u"CCaptchaWnd") != nullptr; },
          [] { Click(u"CCaptchaWnd", u"captcha_edit"); }},
         {"the keyboard in the captcha", [] { return Typing(u"CCaptchaWnd", u"captcha_edit"); },
          [] {
              Xdo({"type", "--delay", "30", std::to_string(SolveCaptcha(CCaptchaWnd::OpenCaptcha()->GetQuestion()))});
          }},
         {"the SMS code sent",
          [] { return Shown(u"CCaptchaWnd") == nullptr && Server().CountRequests("/client/register/step1") > 0; },
          {}}});
    Append(steps, TypeInto(reg, u"reg_code_edit", standin::kSignUpSmsCode));
    Append(steps, {
                      {"the terms box", [] { return true; }, [reg] { Click(reg, u"reg_term_check"); }},
                      {"the terms ticked", [reg] { return ControlOf<CCheckBoxUI>(reg, u"reg_term_check")->GetCheck(); },
                       [reg] { Click(reg, u"reg_next_btn"); }},
                      {"the second step", [reg] { return ControlOf(reg, u"reg_finish_btn")->IsVisible(); }, {}},
                  });
    Append(steps, TypeInto(reg, u"reg_company_edit", "星河贸易"));
    Append(steps, TypeInto(reg, u"reg_name_edit", "李雷"));
    Append(steps, TypeInto(reg, u"reg_pwd_edit", password));
    Append(steps, TypeInto(reg, u"reg_pwd2_edit", password));
    Append(steps, {
                      {"the finish button", [] { return true; }, [reg] { Click(reg, u"reg_finish_btn"); }},
                      {"the guide page", [reg] { return ControlOf(reg, u"guide_layout")->IsVisible(); },
                       [reg] { Click(reg, u"guide_login_btn"); }},
                      // The first sync of the new account, then its windows; the first run's guide
                      // comes last and the agent closes it.
                      {"the guide window", [this] { return OnScreen(u"CGuideWnd"); },
                       [] { Click(u"CGuideWnd", u"closebtn"); }},
                      {"the knowledge-base window",
                       [this] {
                           return GlobalData::GetInstance().systemConf.mainWnd && Shown(u"CGuideWnd") == nullptr &&
                                  OnScreen(u"CFaqSortWnd");
                       },
                       [this, account] {
                           GlobalData& data = GlobalData::GetInstance();
                           EXPECT_TRUE(data.loggedIn);
                           EXPECT_EQ(data.account, account);
                           // Its first sync filled its database and caches.
                           EXPECT_FALSE(data.faqConf.replyMap.empty());
                           m_loggedInWindow = true;
                           RequestProgramExit();
                       },
                       [this] { return WindowsSeen(); }},
                  });
    EXPECT_EQ(Run(std::move(steps)), 0);
    ASSERT_TRUE(m_loggedInWindow) << "the road did not end with the new account's window";
    ASSERT_EQ(Server().CountRequests("/client/register/finish"), 1u);
    ASSERT_EQ(Server().CountRequests("/client/login"), 1u);
    EXPECT_EQ(Server().Requests("/client/login")[0].Field("userId"), Utf16ToUtf8(account));
    EXPECT_EQ(Server().Requests("/client/login")[0].Field("pwd"), Md5Hex(password));
    EXPECT_EQ(Server().Requests("/client/register/finish")[0].Field("companyName"), "星河贸易");
    EXPECT_TRUE(m_ui.MessageBoxes().Requests().empty());
    // The next start logs in as the new account by itself.
    EXPECT_EQ(ConfigManager::GetInstance().GetLastLogin().account, account);
    EXPECT_TRUE(ConfigManager::GetInstance().GetLastLogin().autologin);
}

TEST_F(ProgramX11Test, AReplySentRightBeforeTheSwitchOfAccountReachesTheServiceAsACount) {
    RememberLogin(u"agent@standin", u"parlavox-demo", true);
    const std::unique_ptr<e2e::FakeChatApp> app = StartChatApp();
    ASSERT_NO_FATAL_FAILURE(StartTray());
    // The service gives reply 1 the hotkey Alt+1.
    constexpr int kReply = 1;
    nlohmann::json pasted;
    std::vector<Agent::Step> steps = StepsToTheReplyHotkey(*app, kReply, [] { EXPECT_TRUE(e2e::PressWithAlt('1')); });
    steps.insert(
        steps.end(),
        {
            {"the reply in the chat app",
             [&] {
                 // A short look: the agent's timer keeps the program going meanwhile.
                 pasted = app->Next("paste", 10);
                 return pasted.is_object();
             },
             // At once the agent switches the account from the tray icon's menu.
             [this] {
                 m_keptMenus = SetMenuService(nullptr);
                 m_keptBoxes = SetMessageBoxService(nullptr);
                 RightClickTrayIcon();
             },
             [&] {
                 std::string events = "the chat app reported:";
                 for (const nlohmann::json& report : app->Collect(100)) {
                     events += " " + report.value("event", std::string("?"));
                 }
                 return events + "; app window " + std::to_string(app->Window()) + "; " + LogTail();
             }},
            {"the tray menu", [] { return MenuItem(QString::fromStdU16String(std::u16string(kTraySwitchAccount))); },
             [] { ClickMenuItem(QString::fromStdU16String(std::u16string(kTraySwitchAccount))); }},
            {"the question of the switch", [this] { return BoxOnScreen(kAskLogout) != nullptr; },
             [this] { ClickBoxButton(BoxOnScreen(kAskLogout), QMessageBox::Yes); },
             [] {
                 auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                 if (!box) {
                     return std::string("no box; modal ") +
                            (QApplication::activeModalWidget()
                                 ? QApplication::activeModalWidget()->metaObject()->className()
                                 : "none");
                 }
                 const QPoint origin = box->mapToGlobal(QPoint(0, 0));
                 return box->text().toStdString() + " at " + std::to_string(origin.x()) + "," +
                        std::to_string(origin.y()) + "; X: " +
                        e2e::Run({"xdotool", "getwindowgeometry", "--shell", std::to_string(box->winId())}).out;
             }},
        });
    // The icon is docked before the agent needs it.
    steps.insert(steps.begin() + 1, Agent::Step{"the tray icon", [this] { return TrayIconDocked(); }, {}});
    EXPECT_EQ(Run(std::move(steps)), 0);
    ASSERT_TRUE(pasted.is_object()) << "the reply never reached the chat app";
    const KnowledgeNode* reply = GlobalData::GetInstance().faqConf.FindFaq(kReply);
    ASSERT_TRUE(reply);
    EXPECT_EQ(PastedText(pasted), Utf16ToUtf8(reply->AnswerOrName));
    // The switch restarts the program into the login window after the count went out.
    EXPECT_EQ(m_shell->Calls().size(), 1u);
    ASSERT_EQ(Server().CountRequests("/client/click/stat/faq"), 1u);
    EXPECT_EQ(Server().Requests("/client/click/stat/faq")[0].Field("ids"), std::to_string(kReply) + "_1");
    EXPECT_FALSE(fs::exists(UserFolder("agent@standin") / "sendcounts.json"));
}

TEST_F(ProgramX11Test, AReplyHotkeyHeldThroughItsKeysRepeatsSendsOncePerPress) {
    RememberLogin(u"agent@standin", u"parlavox-demo", true);
    const std::unique_ptr<e2e::FakeChatApp> app = StartChatApp();
    // The service gives reply 1 the hotkey Alt+1.
    constexpr int kReply = 1;
    std::vector<nlohmann::json> pastes;
    size_t pastesOfTheHeldKey = 0;
    uint64_t repeatsWithAlt = 0;
    const auto sendsDone = [] {
        return FaqSender::GetInstance().Queue().Pending() == 0 && !FaqSender::GetInstance().Queue().Running();
    };
    // Every paste the app reported so far (a short look: the agent's timer keeps the program going).
    const auto takePastes = [&](int quietMs) {
        for (nlohmann::json& report : app->Collect(quietMs)) {
            if (report.value("event", "") == "paste") {
                pastes.push_back(std::move(report));
            }
        }
    };
    std::vector<Agent::Step> steps = StepsToTheReplyHotkey(*app, kReply, [] { EXPECT_TRUE(e2e::KeyDownWithAlt('1')); });
    steps.insert(steps.end(),
                 {
                     // The agent holds the keys while the X server repeats the key, lets go of Alt first and
                     // holds the key a while longer.
                     {"the key repeated", [this] { return m_desktop->HotkeyRepeats() >= 3; },
                      [&] {
                          repeatsWithAlt = m_desktop->HotkeyRepeats();
                          EXPECT_TRUE(e2e::SendKeys({e2e::KeyInput(VK_MENU, true)}));
                      },
                      [&] { return "repeats " + std::to_string(m_desktop->HotkeyRepeats()) + "; " + LogTail(); }},
                     {"the key repeated without Alt", [&] { return m_desktop->HotkeyRepeats() >= repeatsWithAlt + 3; },
                      [] { EXPECT_TRUE(e2e::SendKeys({e2e::KeyInput('1', true)})); },
                      [&] { return "repeats " + std::to_string(m_desktop->HotkeyRepeats()) + "; " + LogTail(); }},
                     {"the reply in the chat app",
                      [&] {
                          takePastes(10);
                          return !pastes.empty();
                      },
                      {},
                      [this] { return LogTail(); }},
                     {"the sends of the held key done", sendsDone,
                      [&] {
                          takePastes(500);
                          pastesOfTheHeldKey = pastes.size();
                          EXPECT_TRUE(e2e::PressWithAlt('1'));
                      }},
                     {"the reply again",
                      [&] {
                          takePastes(10);
                          return pastes.size() > pastesOfTheHeldKey;
                      },
                      {},
                      [this] { return LogTail(); }},
                     {"the sends of the second press done", sendsDone,
                      [&] {
                          takePastes(500);
                          RequestProgramExit();
                      }},
                 });
    EXPECT_EQ(Run(std::move(steps)), 0);
    EXPECT_EQ(pastesOfTheHeldKey, 1u) << "pastes of the held key";
    EXPECT_EQ(pastes.size(), 2u);
    const KnowledgeNode* reply = GlobalData::GetInstance().faqConf.FindFaq(kReply);
    ASSERT_TRUE(reply);
    for (const nlohmann::json& paste : pastes) {
        EXPECT_EQ(PastedText(paste), Utf16ToUtf8(reply->AnswerOrName));
    }
}

TEST_F(ProgramX11Test, AReplyHotkeyHeldPastTheWaitSendsNothingAndSaysSo) {
    RememberLogin(u"agent@standin", u"parlavox-demo", true);
    const std::unique_ptr<e2e::FakeChatApp> app = StartChatApp();
    // The service gives reply 1 the hotkey Alt+1.
    constexpr int kReply = 1;
    std::chrono::steady_clock::time_point pressed;
    std::vector<nlohmann::json> whileHeld;
    std::vector<nlohmann::json> afterwards;
    const auto sendsDone = [] {
        return FaqSender::GetInstance().Queue().Pending() == 0 && !FaqSender::GetInstance().Queue().Running();
    };
    const auto told = [this] {
        const std::vector<MessageBoxRequest> boxes = m_ui.MessageBoxes().Requests();
        return std::any_of(boxes.begin(), boxes.end(),
                           [](const MessageBoxRequest& box) { return box.text == kTextHotkeyKeyHeld; });
    };
    const auto pasted = [](const std::vector<nlohmann::json>& reports) {
        return std::count_if(reports.begin(), reports.end(),
                             [](const nlohmann::json& report) { return report.value("event", "") == "paste"; });
    };
    const auto returns = [](const std::vector<nlohmann::json>& reports) {
        return std::count_if(reports.begin(), reports.end(),
                             [](const nlohmann::json& report) { return IsReturn(report); });
    };
    std::vector<Agent::Step> steps = StepsToTheReplyHotkey(*app, kReply, [&] {
        pressed = std::chrono::steady_clock::now();
        EXPECT_TRUE(e2e::KeyDownWithAlt('1'));
    });
    steps.insert(steps.end(), {
                                  // The agent holds the keys for six seconds and more, until the sender has given up:
                                  // the send thread may start its wait late on a busy machine.
                                  {"the box that tells the send stopped, the keys held six seconds and more",
                                   [&] {
                                       return std::chrono::steady_clock::now() - pressed >= std::chrono::seconds(6) &&
                                              told() && sendsDone();
                                   },
                                   [&] {
                                       EXPECT_TRUE(e2e::KeyUpWithAlt('1'));
                                       whileHeld = app->Collect(500);
                                       // The next press, let go at once, sends as ever.
                                       EXPECT_TRUE(e2e::PressWithAlt('1'));
                                   },
                                   [this] { return LogTail(); }},
                                  {"the reply after a press let go",
                                   [&] {
                                       for (nlohmann::json& report : app->Collect(10)) {
                                           afterwards.push_back(std::move(report));
                                       }
                                       return returns(afterwards) > 0 && sendsDone();
                                   },
                                   [] { RequestProgramExit(); }, [this] { return LogTail(); }},
                              });
    EXPECT_EQ(Run(std::move(steps)), 0);
    EXPECT_EQ(pasted(whileHeld), 0) << "pastes while the key was held";
    EXPECT_EQ(returns(whileHeld), 0) << "Enter while the key was held";
    EXPECT_EQ(pasted(afterwards), 1);
    EXPECT_EQ(returns(afterwards), 1);
    const std::string log = Read(Home() / "logs" / "log.log");
    EXPECT_NE(log.find("the hotkey's key still held after 5000 ms; the send stops"), std::string::npos);
    // Only the second press counts: the end of the session reports it alone.
    ASSERT_EQ(Server().CountRequests("/client/click/stat/faq"), 1u);
    EXPECT_EQ(Server().Requests("/client/click/stat/faq")[0].Field("ids"), std::to_string(kReply) + "_1");
    ASSERT_EQ(Server().CountRequests("/client/click/stat/im"), 1u);
    EXPECT_EQ(Server().Requests("/client/click/stat/im")[0].Field("ids"), "FakeChat_1");
}

// The first reply row of the knowledge-base window's list.
CFaqListItemUI* FirstReplyRow() {
    auto* window = dynamic_cast<CFaqSortWnd*>(WindowImplBase::FromHandle(Shown(u"CFaqSortWnd")));
    CListUI* list = window ? window->GetCurrentList() : nullptr;
    for (int i = 0; list && i < list->GetCount(); ++i) {
        if (auto* row = dynamic_cast<CFaqListItemUI*>(list->GetItemAt(i)); row && row->IsVisible()) {
            return row;
        }
    }
    return nullptr;
}

TEST_F(ProgramX11Test, APictureOfANewReplyGoesToTheStorageWithoutTheSession) {
    RememberLogin(u"agent@standin", u"parlavox-demo", true);
    m_keptMenus = SetMenuService(nullptr);
    const fs::path picture = fixtures::SaveQuadrants(Home() / "shot.png", 40, 40, ImageFormat::Png);
    std::unique_ptr<e2e::Spawned> clipboard;
    const std::u16string editor = u"CAddFaqItemWnd";
    const QString newReply = QString::fromStdU16String(std::u16string(kTitleNewFaq));
    std::vector<Agent::Step> steps = {
        {"the guide window", [this] { return OnScreen(u"CGuideWnd"); }, [] { Click(u"CGuideWnd", u"closebtn"); }},
        // A right click on a reply row: its menu's 新建话术 opens the reply editor.
        {"a reply row in the knowledge-base window",
         [this] { return Shown(u"CGuideWnd") == nullptr && OnScreen(u"CFaqSortWnd") && FirstReplyRow(); },
         [] {
             const RECT& rc = FirstReplyRow()->GetPos();
             Xdo({"mousemove", "--window", XidOf(Shown(u"CFaqSortWnd")), std::to_string((rc.left + rc.right) / 2),
                  std::to_string((rc.top + rc.bottom) / 2), "click", "3"});
         },
         [this] { return WindowsSeen(); }},
        {"the row's menu", [newReply] { return MenuItem(newReply) && MenuItem(newReply)->isEnabled(); },
         [newReply] { ClickMenuItem(newReply); }},
        {"the reply editor", [this, editor] { return OnScreen(editor); }, {}},
    };
    Append(steps, TypeInto(editor, u"faqquestionedit", "截图"));
    // A screenshot copied in another program, pasted into the answer.
    Append(steps,
           {
               {"the answer box", [] { return true; }, [editor] { Click(editor, u"faqansweredit"); }},
               {"the keyboard in the answer box", [editor] { return Typing(editor, u"faqansweredit"); },
                [&] {
                    clipboard = std::make_unique<e2e::Spawned>(std::vector<std::string>{
                        "xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", picture.string()});
                }},
               {"the screenshot on the clipboard",
                [this] {
                    const auto names = m_desktop->ClipboardTargets();
                    return names && std::find(names->begin(), names->end(), "image/png") != names->end();
                },
                [] {
                    Xdo({"key", "--clearmodifiers", "ctrl+v"});
                }},
               {"the picture in the answer",
                [editor] {
                    const auto* box = ControlOf<CRichEditUI>(editor, u"faqansweredit");
                    return box && box->GetImageCount() == 1;
                },
                [editor] { Click(editor, u"saveFaqItemBtn"); }},
               {"the reply saved",
                [editor] { return Shown(editor) == nullptr && Server().CountRequests("/client/answer/add") == 1; },
                [] { RequestProgramExit(); }},
           });
    EXPECT_EQ(Run(std::move(steps)), 0);
    clipboard.reset();
    EXPECT_TRUE(m_ui.MessageBoxes().Requests().empty());
    // The picture went to the storage that the upload policy names, another host than the
    // service's: the policy's signature authorises it, the session stays at the service.
    const std::vector<standin::RecordedRequest> uploads = Server().Requests("/oss");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].Header("Host").find("localhost"), std::string::npos) << uploads[0].Header("Host");
    for (const char* header : {"token", "userId", "companyId"}) {
        EXPECT_FALSE(uploads[0].HasHeader(header)) << header;
    }
    EXPECT_EQ(uploads[0].files.at(0).content, Read(picture));
    // The reply names the stored picture.
    ASSERT_EQ(Server().CountRequests("/client/answer/add"), 1u);
    const standin::RecordedRequest add = Server().Requests("/client/answer/add")[0];
    EXPECT_EQ(add.Field("answer"), "#图1#");
    EXPECT_EQ(add.Field("img"), uploads[0].Field("key"));
    // The service's own requests carried the session.
    EXPECT_FALSE(add.Header("token").empty());
}

// The row of a document in the knowledge-base window's document panel, when it is shown.
CLocalFileListItemUI* DocumentRow(std::u16string_view name) {
    auto* window = dynamic_cast<CFaqSortWnd*>(WindowImplBase::FromHandle(Shown(u"CFaqSortWnd")));
    CListUI* list = window ? window->GetDocumentList() : nullptr;
    for (int i = 0; list && list->IsVisible() && i < list->GetCount(); ++i) {
        auto* row = dynamic_cast<CLocalFileListItemUI*>(list->GetItemAt(i));
        if (row && row->IsVisible() && row->GetNameLabel() && row->GetNameLabel()->GetText() == name) {
            return row;
        }
    }
    return nullptr;
}

// A double click on the row of the document panel, as the agent opens a document; the row's key.
std::u16string DoubleClickDocumentRow(std::u16string_view name) {
    CLocalFileListItemUI* row = DocumentRow(name);
    const RECT& rc = row->GetNameLabel()->GetPos();
    Xdo({"mousemove", "--window", XidOf(Shown(u"CFaqSortWnd")), std::to_string((rc.left + rc.right) / 2),
         std::to_string((rc.top + rc.bottom) / 2), "click", "--repeat", "2", "--delay", "80", "1"});
    return row->GetKey();
}

// The service keeps its files in an object storage on another origin and answers each download
// with a redirect there; the login reply names the contact picture there too. The picture of a
// reply comes with the first sync, the agent downloads a cloud document from the document panel,
// and the storage never sees the session.
TEST_F(ProgramX11Test, AReplyPictureAndACloudDocumentComeThroughTheStorageWithoutTheSession) {
    RememberLogin(u"agent@standin", u"parlavox-demo", true);
    standin::StandinService& service = LoginServiceEnvironment::Get().Service();
    service.SetDownloadsThroughStorage(true);
    const fs::path files = service.DataFolder() / "files";
    fs::create_directories(files / "faqdata" / "images");
    fs::create_directories(files / "cloud");
    fs::create_directories(files / "contact");
    const std::string picture =
        Read(fixtures::SaveQuadrants(files / "faqdata" / "images" / "hello.png", 24, 24, ImageFormat::Png));
    const std::string contact =
        Read(fixtures::SaveQuadrants(files / standin::kStorageContactPicture, 16, 16, ImageFormat::Png));
    const std::string document = "%PDF-1.4 说明书 " + std::string(5000, 'd');
    std::ofstream(files / "cloud" / "manual.pdf", std::ios::binary) << document;
    const std::u16string documentName = u"【云】说明书.pdf";
    const std::u16string progressWnd = u"CProgressWnd";
    std::u16string imagesFolder;
    std::u16string documentPath;
    auto progressState = [progressWnd] {
        auto* window = dynamic_cast<CProgressWnd*>(WindowImplBase::FromHandle(Shown(progressWnd)));
        return window ? window->GetState() : -1;
    };
    std::vector<Agent::Step> steps = {
        {"the guide window", [this] { return OnScreen(u"CGuideWnd"); }, [] { Click(u"CGuideWnd", u"closebtn"); }},
        // The first sync's picture pass fetches the reply's picture and the contact picture.
        {"the knowledge-base window and the reply's picture",
         [this] {
             return Shown(u"CGuideWnd") == nullptr && OnScreen(u"CFaqSortWnd") &&
                    GlobalData::GetInstance().downloadedImages.Contains(u"faqdata/images/hello.png") &&
                    !TaskManager::GetInstance().DownloadImageThreadRunning();
         },
         [&] {
             imagesFolder = GlobalData::GetInstance().systemConf.GetImagesPath();
             Click(u"CFaqSortWnd", u"side_file_option");
         },
         [this] { return WindowsSeen(); }},
        {"the cloud document in the document panel",
         [this, documentName] { return OnScreen(u"CFaqSortWnd") && DocumentRow(documentName); },
         [&] { documentPath = DoubleClickDocumentRow(documentName); }, [this] { return WindowsSeen(); }},
        {"the download window",
         [this, progressWnd, progressState] { return OnScreen(progressWnd) && progressState() == 0; },
         [progressWnd] { Click(progressWnd, u"download_btn"); }, [this] { return WindowsSeen(); }},
        {"the document downloaded", [&] { return progressState() == 2; },
         [progressWnd] { Click(progressWnd, u"download_btn"); }, [this] { return LogTail(); }},
        {"the download window closed", [progressWnd] { return Shown(progressWnd) == nullptr; },
         [] { RequestProgramExit(); }},
    };
    EXPECT_EQ(Run(std::move(steps)), 0);
    EXPECT_TRUE(m_ui.MessageBoxes().Requests().empty());

    // Both arrived whole, and the contact picture with them.
    ASSERT_FALSE(imagesFolder.empty());
    EXPECT_EQ(Read(ToFsPath(imagesFolder + MakeCacheFileName(u"faqdata/images/hello.png"))), picture);
    const std::string contactUrl = service.StorageFileUrl(std::string("files/") + standin::kStorageContactPicture);
    EXPECT_EQ(Read(ToFsPath(imagesFolder + MakeCacheFileName(Utf8ToUtf16(contactUrl)))), contact);
    ASSERT_FALSE(documentPath.empty());
    EXPECT_EQ(Read(ToFsPath(documentPath)), document);

    // The service was asked with the session and answered with the storage's links; the storage
    // served every file and never saw the session.
    for (const char* path : {"/client/answer/image", "/client/cloud"}) {
        ASSERT_FALSE(Server().Requests(path).empty()) << path;
        for (const standin::RecordedRequest& request : Server().Requests(path)) {
            EXPECT_EQ(request.Header("token"), standin::kSampleToken) << path;
        }
    }
    std::set<std::string> served;
    for (const standin::RecordedRequest& request : service.StorageRequests()) {
        served.insert(request.QueryParam("key"));
        for (const char* header : {"token", "userId", "companyId"}) {
            EXPECT_FALSE(request.HasHeader(header)) << header << " reached the storage with " << request.query;
        }
    }
    for (const std::string& key : std::vector<std::string>{"files/faqdata/images/hello.png", "files/cloud/manual.pdf",
                                                           std::string("files/") + standin::kStorageContactPicture}) {
        EXPECT_EQ(served.count(key), 1u) << key;
    }
    // The storage's links went to the log without their signatures, and the session not at all.
    const std::string log = Read(Home() / "logs" / "log.log");
    const std::string signature = contactUrl.substr(contactUrl.find("Signature=") + 10);
    EXPECT_NE(log.find("Signature=***"), std::string::npos);
    EXPECT_EQ(log.find(signature), std::string::npos) << "the contact picture's signature reached the log";
    EXPECT_EQ(log.find(standin::kSampleToken), std::string::npos) << "the token reached the log";
}

// The same service, but its storage refuses the signed link as expired (403 with its XML error):
// the download window sums up a failure and the document's row is red and empty, never a full
// green bar for the storage's error page.
TEST_F(ProgramX11Test, ACloudDocumentTheStorageRefusesLeavesItsRowRed) {
    RememberLogin(u"agent@standin", u"parlavox-demo", true);
    standin::StandinService& service = LoginServiceEnvironment::Get().Service();
    service.SetDownloadsThroughStorage(true);
    const fs::path files = service.DataFolder() / "files";
    fs::create_directories(files / "cloud");
    std::ofstream(files / "cloud" / "manual.pdf", std::ios::binary) << "%PDF-1.4 " << std::string(5000, 'd');
    Server().SetFault(standin::kStorageFilePath,
                      standin::Fault::Status(403).WithBody(
                          R"(<?xml version="1.0" encoding="UTF-8"?>)"
                          "<Error><Code>AccessDenied</Code><Message>Request has expired.</Message></Error>",
                          "application/xml"));
    const std::u16string documentName = u"【云】说明书.pdf";
    const std::u16string progressWnd = u"CProgressWnd";
    auto progressWindow = [progressWnd] {
        return dynamic_cast<CProgressWnd*>(WindowImplBase::FromHandle(Shown(progressWnd)));
    };
    auto progressState = [progressWindow] {
        CProgressWnd* window = progressWindow();
        return window ? window->GetState() : -1;
    };
    std::u16string documentPath;
    struct Seen {
        std::u16string tip;
        int value = -1;
        ARGB fore = 0;
        ARGB background = 0;
    } seen;
    std::vector<Agent::Step> steps = {
        {"the guide window", [this] { return OnScreen(u"CGuideWnd"); }, [] { Click(u"CGuideWnd", u"closebtn"); }},
        {"the knowledge-base window", [this] { return Shown(u"CGuideWnd") == nullptr && OnScreen(u"CFaqSortWnd"); },
         [] { Click(u"CFaqSortWnd", u"side_file_option"); }, [this] { return WindowsSeen(); }},
        {"the cloud document in the document panel",
         [this, documentName] { return OnScreen(u"CFaqSortWnd") && DocumentRow(documentName); },
         [&] { documentPath = DoubleClickDocumentRow(documentName); }, [this] { return WindowsSeen(); }},
        {"the download window",
         [this, progressWnd, progressState] { return OnScreen(progressWnd) && progressState() == 0; },
         [progressWnd] { Click(progressWnd, u"download_btn"); }, [this] { return WindowsSeen(); }},
        {"the download refused", [&] { return progressState() == 2; },
         [&] {
             CProgressWnd* window = progressWindow();
             window->GetPaintManager().UpdateLayout();
             const CProgressUI* bar = window->GetRow(0)->progressBar;
             seen = {window->GetTipText(), bar->GetValue(), bar->GetForeColor(), bar->GetBkColor()};
             if (const std::string folder = AppSettings::Get(settings::kWindowShots); !folder.empty()) {
                 fs::create_directories(folder);
                 EXPECT_TRUE(SaveWindowImage(window->GetHWND(),
                                             FromFsPath(fs::path(folder) / "ProgressWnd-refused-by-the-storage.png")));
             }
             Click(progressWnd, u"download_btn");
         },
         [this] { return LogTail(); }},
        {"the download window closed", [progressWnd] { return Shown(progressWnd) == nullptr; },
         [] { RequestProgramExit(); }},
    };
    EXPECT_EQ(Run(std::move(steps)), 0);
    EXPECT_TRUE(m_ui.MessageBoxes().Requests().empty());

    EXPECT_EQ(seen.tip, u"云文档下载完成（下载成功 0，下载失败 1）");
    EXPECT_EQ(seen.value, 0) << "the storage's error page counted as the document";
    EXPECT_EQ(seen.fore, 0xFFFA5151u);
    EXPECT_EQ(seen.background, 0xFFFA5151u);
    ASSERT_FALSE(documentPath.empty());
    EXPECT_FALSE(fs::exists(ToFsPath(documentPath)));
    // The service sent the agent to the storage, which refused the link it was given.
    ASSERT_FALSE(Server().Requests("/client/cloud").empty());
    size_t refused = 0;
    for (const standin::RecordedRequest& request : service.StorageRequests()) {
        refused += request.QueryParam("key") == "files/cloud/manual.pdf";
    }
    EXPECT_GT(refused, 0u);
}

} // namespace
