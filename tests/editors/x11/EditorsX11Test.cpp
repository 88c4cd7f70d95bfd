// The editing dialogs as real windows on an X server (Xvfb with openbox, started by run-under-x; Qt
// on xcb), opened by the real knowledge-base window against the stand-in: a category added from the
// tag bar's right-click menu by typing its name, and a reply's hotkey pressed while the hotkey dialog is
// in front, which the dialog records and no chat app receives.

#include "E2eSupport.h"
#include "KeyPresses.h"
#include "EditorTestSupport.h"

#include "chatapp/FaqSender.h"
#include "chatapp/HotkeyManager.h"
#include "editors/EditorDialogs.h"
#include "foundation/Endpoints.h"
#include "foundation/Logger.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Input.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/VirtualKeys.h"
#include "shell/MainWnd.h"

#include <QTimer>

#include <cstdlib>
#include <fstream>
#include <set>

namespace {

using e2e::FakeChatApp;
using e2e::WaitUntil;
using editortest::EditorTest;
namespace fs = std::filesystem;

constexpr int kWait = 15000;

// The X window of one of ours, found by its title as another program finds it.
std::string XidOf(HWND hwnd) {
    const std::string title = Utf16ToUtf8(GetWindowText(hwnd));
    const e2e::RunResult found = e2e::Run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"}, 2000);
    return found.status == 0 ? found.out.substr(0, found.out.find('\n')) : std::string();
}

// Where a control's middle is, in its window.
std::pair<std::string, std::string> Middle(const CControlUI& control) {
    const RECT& rc = control.GetPos();
    return {std::to_string((rc.left + rc.right) / 2), std::to_string((rc.top + rc.bottom) / 2)};
}

void Xdo(std::vector<std::string> args) {
    args.insert(args.begin(), "xdotool");
    ASSERT_EQ(e2e::Run(args).status, 0) << args[1];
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

class EditorsX11Test : public EditorTest {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        EditorTest::SetUp();
        fs::create_directories(m_home / "logs");
        Logger::GetInstance().SetLogsFolder(m_home / "logs");
        desktop = X11Desktop::Open(display);
        ASSERT_TRUE(desktop);
        ASSERT_TRUE(desktop->WaitForWindowManager(kWait));
        SetDesktop(desktop);
        // The X server, the dialogs' modal runs and the stand-in all go in real time.
        Ui().Clock().Uninstall();
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = false;
        data.dpiScale = 100;
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        setting.cateMode = 1;
        setting.firstRunAtStart = false;
        FaqSortServices services;
        services.queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
        services.openDialog = [](const FaqDialogRequest& request) { OpenEditorDialog(request); };
        window = CreateFaqSortWnd(std::move(services));
        ASSERT_TRUE(window);
        SetWindowPos(window->GetHWND(), nullptr, 40, 40, 360, 640, SWP_NOZORDER | SWP_SHOWWINDOW);
        Ui().PumpUntilIdle();
        ASSERT_TRUE(WaitUntil(
            [&] {
                Ui().PumpUntilIdle();
                return e2e::Run({"xdotool", "getwindowgeometry", XidOf(window->GetHWND())}).status == 0;
            },
            kWait));
    }
    void TearDown() override {
        stepTimer.stop();
        if (window && IsWindow(window->GetHWND())) {
            DestroyWindow(window->GetHWND());
        }
        Ui().PumpUntilIdle();
        FaqSender::GetInstance().Queue().WaitIdle();
        FaqSender::GetInstance().ResetForTest();
        HotkeyManager::GetInstance().ResetForTest();
        GlobalData::GetInstance().systemConf.mainWnd = nullptr;
        GlobalData::GetInstance().adaptDpi = true;
        EditorTest::TearDown();
        SetDesktop(nullptr);
        desktop.reset();
    }

    // A dialog runs modally inside the handler that opened it: what the agent does there is done by
    // a timer of the UI thread, once, when the dialog has shown.
    void WhenShown(std::u16string_view cppClass, std::function<void(HWND)> act) {
        stepTimer.disconnect();
        stepTimer.setInterval(50);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(2 * kWait);
        QObject::connect(&stepTimer, &QTimer::timeout, [this, cls = std::u16string(cppClass), act, deadline] {
            const HWND dialog = Shown(cls);
            if (std::chrono::steady_clock::now() > deadline) {
                // Whatever went wrong, the modal run ends and the test reports it.
                stepTimer.stop();
                if (WindowImplBase* stuck = WindowImplBase::FromHandle(dialog)) {
                    stuck->Close(2);
                }
                return;
            }
            // Shown, mapped, and its X window no longer replaced (a change of its flags makes a new one).
            const std::string xid = dialog ? XidOf(dialog) : std::string();
            const bool settled = !xid.empty() && xid == lastXid &&
                                 e2e::Run({"xdotool", "getwindowgeometry", xid}).status == 0;
            lastXid = xid;
            if (!settled || !acted.insert(dialog).second) {
                return;
            }
            act(dialog);
        });
        stepTimer.start();
    }

    // The program's log so far, for the failure messages.
    std::string Log() {
        std::ifstream in(m_home / "logs" / "log.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::shared_ptr<X11Desktop> desktop;
    CFaqSortWnd* window = nullptr;
    QTimer stepTimer;
    std::set<HWND> acted;
    std::string lastXid;
};

TEST_F(EditorsX11Test, ACategoryTypedIntoTheEditorOpenedFromTheTagBarsMenuIsSentAndShowsAsANewTag) {
    window->GetPaintManager().UpdateLayout();
    CTagUIContainer* bar = window->GetCurrentTagBar();
    ASSERT_TRUE(bar);
    // The bar's own area beside its last tag: its menu offers the new category of the scope shown.
    const TagItem* last = nullptr;
    for (const auto& shown : bar->Tags()) {
        if (shown->option && shown->option->IsVisible()) {
            last = shown.get();
        }
    }
    ASSERT_TRUE(last) << "the scope's tags are shown";
    const int scope = last->scope;
    const RECT& lastRect = last->option->GetPos();
    const std::string clickX = std::to_string(std::min(bar->GetPos().right - 3, static_cast<int>(lastRect.right) + 12));
    const std::string clickY = std::to_string((lastRect.top + lastRect.bottom) / 2);
    bool typed = false;
    WhenShown(u"CAddFaqCateWnd", [&](HWND dialog) {
        auto* editor = WindowImplBase::FromHandle(dialog);
        ASSERT_TRUE(editor);
        CControlUI* edit = editor->GetPaintManager().FindControl(u"cate_edit");
        CControlUI* save = editor->GetPaintManager().FindControl(u"save_cate_btn");
        ASSERT_TRUE(edit && save);
        const auto [ex, ey] = Middle(*edit);
        Xdo({"windowactivate", "--sync", XidOf(dialog)});
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == dialog; }, kWait));
        Xdo({"mousemove", "--window", XidOf(dialog), ex, ey, "click", "1"});
        Xdo({"type", "--delay", "20", "VIP kehu"});
        // Saved once the name has arrived in the edit, as the agent sees it before clicking.
        auto* watch = new QTimer();
        const auto started = std::chrono::steady_clock::now();
        QObject::connect(watch, &QTimer::timeout, [&, watch, dialog, save, started] {
            auto* shown = WindowImplBase::FromHandle(dialog);
            CControlUI* name = shown ? shown->GetPaintManager().FindControl(u"cate_edit") : nullptr;
            const bool arrived = name && name->GetText() == u"VIP kehu";
            if (arrived || std::chrono::steady_clock::now() - started > std::chrono::milliseconds(kWait)) {
                watch->stop();
                watch->deleteLater();
                if (arrived) {
                    const auto [sx, sy] = Middle(*save);
                    Xdo({"mousemove", "--window", XidOf(dialog), sx, sy, "click", "1"});
                    typed = true;
                }
            }
        });
        watch->start(20);
    });

    Ui().Menus().Choose(TREE_ITEM_CATE_ADD);
    const std::string kb = XidOf(window->GetHWND());
    Xdo({"mousemove", "--window", kb, clickX, clickY, "click", "3"});
    ASSERT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            return !Server().Requests(Utf16ToUtf8(kApiCategoryAdd)).empty() && !Shown(u"CAddFaqCateWnd");
        },
        kWait))
        << (typed ? "the dialog was filled but nothing was sent" : "the name did not arrive in the category editor") << "; menus "
        << Ui().Menus().Tracked().size() << "\n" << Log();

    const auto sent = FieldsOf(Utf16ToUtf8(kApiCategoryAdd));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].at("name"), "VIP kehu");
    EXPECT_EQ(sent[0].at("type"), std::to_string(scope));
    ASSERT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            const CTagUIContainer* shown = window->GetCurrentTagBar();
            return shown && std::any_of(shown->Tags().begin(), shown->Tags().end(),
                                        [](const auto& t) { return t->text == u"VIP kehu"; });
        },
        kWait))
        << "the new category's tag did not show after the refresh";
}

TEST_F(EditorsX11Test, AReplyHotkeyPressedWhileTheHotkeyDialogIsInFrontIsRecordedAndSendsNothing) {
    FakeChatApp app({"--class", "fakechat,FakeChat", "--title", "客户 - 在线咨询"});
    ASSERT_TRUE(app.Ready(kWait));
    Xdo({"windowactivate", "--sync", std::to_string(app.Window())});

    auto* main = WindowImplBase::New<CMainWnd>();
    ASSERT_TRUE(main->Create(nullptr, u"parlavox", UI_WNDSTYLE_FRAME, 0));
    main->SetFaqSortWnd(window);
    GlobalData::GetInstance().systemConf.mainWnd = main->GetHWND();
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    hotkeys.SetReplyLookup([](int id) { return GlobalData::GetInstance().faqConf.FindFaq(id) != nullptr; });
    hotkeys.LoadReplyHotkeys({ReplyHotkeyEntry{1, 10, u"Alt_81"}});
    hotkeys.RegisterReplyHotkeys();
    ASSERT_TRUE(hotkeys.FindByReplyId(10)->registered);

    std::u16string recorded;
    WhenShown(u"CFaqHotKeyWnd", [&](HWND dialog) {
        Xdo({"windowactivate", "--sync", XidOf(dialog)});
        ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == dialog; }, kWait))
            << "the dialog did not come to the front";
        // Alt+Q with keys the keyboard has: no mapping change while the grab is held.
        ASSERT_TRUE(e2e::PressWithAlt('Q'));
        // The dialog ends once it shows the key (or the wait gives up).
        auto* watch = new QTimer();
        const auto started = std::chrono::steady_clock::now();
        QObject::connect(watch, &QTimer::timeout, [&, watch, dialog, started] {
            auto* editor = WindowImplBase::FromHandle(dialog);
            auto* button = editor ? editor->GetPaintManager().FindControl<CButtonUI>(u"hotkey_btn") : nullptr;
            const bool shown = button && button->GetTag() == 'Q';
            if (shown || std::chrono::steady_clock::now() - started > std::chrono::milliseconds(kWait)) {
                recorded = button ? button->GetText() : u"";
                watch->stop();
                watch->deleteLater();
                if (editor) {
                    editor->Close(2);
                }
            }
        });
        watch->start(20);
    });
    FaqDialogRequest request;
    request.message = WM_SHOW_FAQ_HOTKEY;
    request.owner = window->GetHWND();
    request.id = 11;
    OpenEditorDialog(request);

    EXPECT_EQ(recorded, u"Q") << Log();
    EXPECT_TRUE(WaitUntil(
        [&] {
            Ui().PumpUntilIdle();
            return FaqSender::GetInstance().Queue().Pending() == 0 && !FaqSender::GetInstance().Queue().Running();
        },
        kWait));
    for (const nlohmann::json& report : app.Collect(600)) {
        EXPECT_NE(report.value("event", ""), "paste") << report.dump();
    }
    DestroyWindow(main->GetHWND());
}

} // namespace
