// The settings window as a real window on an X server (Xvfb with openbox, started by run-under-x; Qt
// on xcb): its pages turned by clicks of xdotool, and its two popups, which hide when a real click
// elsewhere takes the focus from them.

#include "E2eSupport.h"

#include "app/SettingSeams.h"
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/testing/UiTestHarness.h"
#include "shell/SettingServices.h"
#include "shell/SettingWnd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

using e2e::WaitUntil;
namespace fs = std::filesystem;

constexpr int kWait = 15000;

// The X window of one of ours ("" while it has none).
std::string XidOf(HWND hwnd) {
    const uint64_t id = NativeWindowId(hwnd);
    return id ? std::to_string(id) : std::string();
}

class SettingX11Test : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        std::string pattern = (fs::temp_directory_path() / "parlavox-settings-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_home = pattern;
        m_desktop = X11Desktop::Open(display);
        ASSERT_TRUE(m_desktop);
        ::setenv("PARLAVOX_HOME", m_home.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_home / "config").c_str(), 1);
        fs::create_directories(m_home / "logs");
        Logger::GetInstance().SetLogsFolder(m_home / "logs");
        Logger::GetInstance().SetLevel(1);
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        // The X server goes in real time.
        m_ui.Clock().Uninstall();
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = false;
        data.dpiScale = 100;
        data.InitDefaultColors();
        ConfigManager::GetInstance().ResetForTest();
        InstallSettingServices({});

        m_wnd = WindowImplBase::New<CSettingWnd>(0);
        ASSERT_NE(m_wnd->Create(nullptr, kTitleSetting, UI_WNDSTYLE_DIALOG, 0), nullptr);
        ::SetWindowPos(m_wnd->GetHWND(), nullptr, 60, 60, 0, 0, SWP_NOZORDER | SWP_NOSIZE | SWP_SHOWWINDOW);
        // The window manager places the window a moment after it is mapped; a click before would
        // land beside the place the test reckons with.
        ASSERT_TRUE(WaitUntil(
            [&] {
                m_ui.PumpUntilIdle();
                m_xid = XidOf(m_wnd->GetHWND());
                return !m_xid.empty() &&
                       e2e::Run({"xdotool", "getwindowgeometry", m_xid}).out.find("Position: 60,60") !=
                           std::string::npos;
            },
            kWait));
        // The agent's first click goes to a window in front.
        ASSERT_EQ(e2e::Run({"xdotool", "windowactivate", "--sync", m_xid}).status, 0);
        ASSERT_TRUE(HasTheFocus(m_wnd->GetHWND()));
        m_wnd->GetPaintManager().UpdateLayout();
    }
    void TearDown() override {
        if (m_wnd && ::IsWindow(m_wnd->GetHWND())) {
            DestroyWindow(m_wnd->GetHWND());
        }
        m_ui.PumpUntilIdle();
        GetSettingServices() = SettingServices{};
        CPaintManagerUI::ClearResourceZip();
        m_desktop.reset();
        Logger::GetInstance().SetLevel(0);
        ::unsetenv("XDG_CONFIG_HOME");
        ::unsetenv("PARLAVOX_HOME");
        std::error_code ec;
        fs::remove_all(m_home, ec);
    }

    // A real click at the middle of a control of a window of ours.
    void ClickOn(HWND window, const std::string& xid, std::u16string_view control) {
        CPaintManagerUI& pm = WindowImplBase::FromHandle(window)->GetPaintManager();
        // A page just turned to is laid out on the next paint; its places are needed now.
        pm.UpdateLayout();
        CControlUI* found = pm.FindControl(control);
        ASSERT_TRUE(found) << Utf16ToUtf8(control);
        const RECT& rc = found->GetPos();
        ClickAt(xid, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    void ClickAt(const std::string& xid, int x, int y) {
        ASSERT_EQ(
            e2e::Run({"xdotool", "mousemove", "--window", xid, std::to_string(x), std::to_string(y), "click", "1"})
                .status,
            0);
    }
    // The window manager gives a window the focus, as when the agent clicks into it.
    void Activate(const std::string& xid) {
        ASSERT_EQ(e2e::Run({"xdotool", "windowactivate", "--sync", xid}).status, 0);
    }
    // The window is shown, ours says it is active, and the X server's focus is on it: the window
    // manager focuses a new window a moment after it is mapped, and a focus change before that
    // would be undone by it.
    bool HasTheFocus(HWND window) {
        return PumpUntil([&] {
            if (!::IsWindowVisible(window) || ::GetActiveOwnWindow() != window) {
                return false;
            }
            const std::string xid = XidOf(window);
            const std::string focus = e2e::Run({"xdotool", "getwindowfocus"}).out;
            return !xid.empty() && focus.substr(0, focus.find('\n')) == xid;
        });
    }
    // The popup is hidden, ours says so, and the window manager has taken it off the screen: its
    // frame stays up a moment after the window is unmapped, and a click there meanwhile is lost.
    bool Hidden(HWND popup) {
        const HWND x = HandleFromForeignId(NativeWindowId(popup));
        return PumpUntil([&] {
            const std::vector<HWND> managed = m_desktop->TopLevelWindows();
            return !::IsWindowVisible(popup) && std::find(managed.begin(), managed.end(), x) == managed.end();
        });
    }
    bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = kWait) {
        return WaitUntil(
            [&] {
                m_ui.PumpUntilIdle();
                return condition();
            },
            timeoutMs);
    }
    CControlUI* Find(std::u16string_view name) { return m_wnd->GetPaintManager().FindControl(name); }
    // Another program's window beside the settings window, for the agent to click into.
    std::string ChatWindow() {
        if (!m_chat) {
            m_chat = std::make_unique<e2e::FakeChatApp>(std::vector<std::string>{"--title", "聊天窗口"});
            EXPECT_TRUE(m_chat->Ready(kWait));
            const std::string xid = std::to_string(m_chat->Window());
            e2e::Run({"xdotool", "windowmove", "--sync", xid, "800", "80"});
        }
        return std::to_string(m_chat->Window());
    }

    UiTestHarness m_ui;
    std::shared_ptr<X11Desktop> m_desktop;
    fs::path m_home;
    CSettingWnd* m_wnd = nullptr;
    std::string m_xid;
    std::unique_ptr<e2e::FakeChatApp> m_chat;
};

TEST_F(SettingX11Test, ClicksTurnEveryPage) {
    const std::u16string_view options[] = {u"AccountOption", u"CommonOption",   u"UIOption",
                                           u"FollowOption",  u"ImExportOption", u"FaqOption",
                                           u"AIOption",      u"AdvancedOption", u"AboutOption"};
    for (const int page : {3, 1, 8, 4, 6, 2, 7, 5, 0}) {
        ClickOn(m_wnd->GetHWND(), m_xid, options[page]);
        EXPECT_TRUE(PumpUntil([&] { return m_wnd->GetPage() == page; })) << Utf16ToUtf8(options[page]);
        EXPECT_TRUE(dynamic_cast<COptionUI*>(Find(options[page]))->IsSelected());
    }
}

TEST_F(SettingX11Test, ThePopupsHideWhenAClickElsewhereTakesTheFocus) {
    ClickOn(m_wnd->GetHWND(), m_xid, u"UIOption");
    ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetPage() == 2; }));
    const std::string chat = ChatWindow();

    // The side-tab order popup comes up under the clicked button with the focus; the agent clicks
    // back into the settings window and it goes without a choice.
    ClickOn(m_wnd->GetHWND(), m_xid, u"TopTagFirst");
    ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetTagOrderWnd() != nullptr; }));
    const HWND tagOrder = m_wnd->GetTagOrderWnd();
    ASSERT_TRUE(HasTheFocus(tagOrder)) << "the tag order popup did not come up with the focus";
    // A spot of the settings window that holds no control: the page list below its last page.
    ClickAt(m_xid, 70, 500);
    EXPECT_TRUE(Hidden(tagOrder)) << "the popup stayed when its owner took the focus";
    EXPECT_EQ(Find(u"TopTagFirst")->GetText(), u"公共");

    // Again for the second position: the same popup, and a choice made in it by a click.
    ClickOn(m_wnd->GetHWND(), m_xid, u"TopTagSecond");
    ASSERT_TRUE(HasTheFocus(tagOrder)) << "the popup did not come back";
    EXPECT_EQ(m_wnd->GetTagOrderWnd(), tagOrder);
    ClickOn(tagOrder, XidOf(tagOrder), u"TopTagGroup");
    EXPECT_TRUE(PumpUntil([&] { return Find(u"TopTagSecond")->GetText() == u"部门"; }));
    EXPECT_EQ(Find(u"TopTagThird")->GetText(), u"个人");
    EXPECT_TRUE(Hidden(tagOrder));

    // The colour picker of a scope goes when another program takes the focus.
    ClickOn(m_wnd->GetHWND(), m_xid, u"CateColorPri");
    ASSERT_TRUE(PumpUntil([&] { return m_wnd->GetColorWnd() != nullptr; }));
    const HWND picker = m_wnd->GetColorWnd();
    ASSERT_TRUE(HasTheFocus(picker)) << "the colour picker did not come up with the focus";
    ClickAt(chat, 30, 30);
    EXPECT_TRUE(Hidden(picker)) << "the picker stayed when another program took the focus";
}

} // namespace
