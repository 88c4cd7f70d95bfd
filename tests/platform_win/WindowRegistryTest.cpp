/*
 * Checks the registry that maps our window handles to class, title, owner and an attached QWidget.
 * The registry tests cover lookup by class and title in creation order, lookup from another
 * thread, bounded closing of every window of a class, creation refused in WM_CREATE, and owned
 * windows going with their owner. The WindowFlags fixture attaches a widget to a recording window.
 * Its tests check that extended styles, z-order, showing, activation, centring and closing through
 * the Win32-style calls are mirrored on that widget.
 */
#include "platform/win/PlatformLog.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <string>
#include <thread>
#include <vector>

namespace {

TEST(WindowRegistry, WindowsAreFoundByClassAndTitleInCreationOrder) {
    UiTestHarness ui;
    RecordingWindow a(u"parlavox_UploadFileWnd", u"导入话术（Excel）");
    RecordingWindow b(u"parlavox_UploadFileWnd", u"导入话术（专用格式）");
    RecordingWindow c(u"parlavox_SettingWnd", u"设置");

    // With no title, the first match in creation order is returned.
    EXPECT_EQ(FindWindow(u"parlavox_UploadFileWnd"), a.Handle());
    EXPECT_EQ(FindWindow(u"parlavox_UploadFileWnd", u"导入话术（专用格式）"), b.Handle());
    // When a title is given, it must match as well as the class.
    EXPECT_EQ(FindWindow(u"parlavox_UploadFileWnd", u"设置"), nullptr);
    EXPECT_EQ(FindWindow(u"parlavox_GuideWnd"), nullptr);
    EXPECT_EQ(FindAllWindows(u"parlavox_UploadFileWnd"), (std::vector<HWND>{a.Handle(), b.Handle()}));
    // FindWindowEx searches after the given window in creation order, and returns null after the
    // last match.
    EXPECT_EQ(FindWindowEx(nullptr, a.Handle(), u"parlavox_UploadFileWnd"), b.Handle());
    EXPECT_EQ(FindWindowEx(nullptr, b.Handle(), u"parlavox_UploadFileWnd"), nullptr);

    SetWindowText(c.Handle(), u"设置 - 关于");
    EXPECT_EQ(GetWindowText(c.Handle()), u"设置 - 关于");
    EXPECT_EQ(GetClassName(c.Handle()), u"parlavox_SettingWnd");
    EXPECT_TRUE(IsOwnWindowHandle(c.Handle()));

    // The download thread looks for its window from outside the UI thread.
    HWND fromWorker = nullptr;
    // The temporary jthread is joined at once, so fromWorker is written before it is checked.
    std::jthread([&] { fromWorker = FindWindow(u"parlavox_SettingWnd", u"设置 - 关于"); }).join();
    EXPECT_EQ(fromWorker, c.Handle());

    DestroyWindow(a.Handle());
    // Once a is destroyed it is gone from the registry, and b becomes the first match.
    EXPECT_EQ(FindWindow(u"parlavox_UploadFileWnd"), b.Handle());
}

TEST(WindowRegistry, CloseAllEndsAfterTheBoundWhenAWindowRefuses) {
    UiTestHarness ui;
    std::vector<std::string> log;
    SetPlatformLogSink([&](PlatformLogLevel level, std::string_view line) {
        if (level == PlatformLogLevel::Warn) {
            log.emplace_back(line);
        }
    });
    // Returning 0 for WM_CLOSE refuses the close. nullopt leaves the message to the
    // RecordingWindow's own handling, which lets the polite windows close after a single WM_CLOSE.
    auto refuse = [](HWND, UINT message, WPARAM, LPARAM) {
        return message == WM_CLOSE ? std::optional<LRESULT>(0) : std::nullopt;
    };
    RecordingWindow polite1(u"parlavox_PhraseWnd");
    RecordingWindow stubborn(u"parlavox_PhraseWnd", {}, refuse);
    RecordingWindow polite2(u"parlavox_PhraseWnd");
    RecordingWindow bystander(u"parlavox_EmojiWnd");

    // The refusing window gets WM_CLOSE three times, the bound given as the third argument. It is
    // then destroyed anyway, with one WM_DESTROY and one warning that names the class. The window
    // of another class is untouched.
    EXPECT_EQ(CloseAllWindowsOfClass(u"parlavox_PhraseWnd", {}, 3), 3);
    // The sink is cleared while the captured log still exists.
    SetPlatformLogSink(nullptr);

    EXPECT_FALSE(IsWindow(polite1.Handle()));
    EXPECT_FALSE(IsWindow(stubborn.Handle()));
    EXPECT_FALSE(IsWindow(polite2.Handle()));
    EXPECT_TRUE(IsWindow(bystander.Handle()));
    EXPECT_EQ(polite1.Count(WM_CLOSE), 1u);
    EXPECT_EQ(stubborn.Count(WM_CLOSE), 3u);
    EXPECT_EQ(stubborn.Count(WM_DESTROY), 1u);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("parlavox_PhraseWnd"), std::string::npos);
    // No window of the class is left, so nothing is closed.
    EXPECT_EQ(CloseAllWindowsOfClass(u"parlavox_PhraseWnd"), 0);
}

TEST(WindowRegistry, CloseAllHonoursTheTitle) {
    UiTestHarness ui;
    RecordingWindow keep(u"parlavox_ViewImageWnd", u"其他");
    RecordingWindow close(u"parlavox_ViewImageWnd", u"查看图片");
    // Only the window whose title matches is closed.
    EXPECT_EQ(CloseAllWindowsOfClass(u"parlavox_ViewImageWnd", u"查看图片"), 1);
    EXPECT_TRUE(IsWindow(keep.Handle()));
    EXPECT_FALSE(IsWindow(close.Handle()));
}

TEST(WindowRegistry, CreationCanBeRefusedAndOwnedWindowsGoWithTheirOwner) {
    UiTestHarness ui;
    WindowCreateInfo info;
    info.className = u"parlavox_RefuseWnd";
    int destroyed = 0;
    // Returning -1 from WM_CREATE refuses creation. The call returns null, WM_DESTROY is still
    // delivered once, and the class is never findable.
    const HWND refused = CreateWindowHandle(info, [&](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        if (message == WM_CREATE) {
            return -1;
        }
        destroyed += message == WM_DESTROY;
        return DefWindowProc(hwnd, message, w, l);
    });
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(FindWindow(u"parlavox_RefuseWnd"), nullptr);

    RecordingWindow owner(u"parlavox_FaqListWnd");
    // The fourth argument makes owner the owner. Destroying the owner destroys this window too.
    RecordingWindow owned(u"parlavox_ViewImageWnd", {}, {}, owner.Handle());
    EXPECT_EQ(GetWindowOwner(owned.Handle()), owner.Handle());
    DestroyWindow(owner.Handle());
    EXPECT_FALSE(IsWindow(owned.Handle()));
}

class WindowFlags : public ::testing::Test {
protected:
    void SetUp() override {
        // A widget attached after the window is created becomes the one GetWindowWidget returns. A
        // null here fails every test of the fixture.
        AttachWindowWidget(m_window.Handle(), std::make_unique<QWidget>());
        m_widget = GetWindowWidget(m_window.Handle());
        ASSERT_NE(m_widget, nullptr);
    }

    // m_ui is declared first, so the harness exists before the window is created and is destroyed
    // after it.
    UiTestHarness m_ui;
    RecordingWindow m_window{u"parlavox_FaqListWnd", u"知识库"};
    QWidget* m_widget = nullptr;
};

TEST_F(WindowFlags, StylesReachTheWidget) {
    const HWND hwnd = m_window.Handle();
    EXPECT_EQ(WindowFromWidget(m_widget), hwnd);
    EXPECT_EQ(m_widget->windowTitle(), QStringLiteral("知识库"));

    // Dropping WS_EX_APPWINDOW and adding WS_EX_TOOLWINDOW turns the widget's window type into
    // Qt::Tool.
    SetWindowLong(hwnd, GWL_EXSTYLE, (GetWindowLong(hwnd, GWL_EXSTYLE) & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
    EXPECT_EQ(m_widget->windowFlags() & Qt::WindowType_Mask, Qt::Tool);

    // HWND_TOPMOST sets both WS_EX_TOPMOST and the stay-on-top hint. SWP_SHOWWINDOW shows the
    // window, and SWP_NOACTIVATE keeps the show from counting as an activation.
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    EXPECT_TRUE(m_widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_TRUE(m_widget->isVisible());
    EXPECT_FALSE(WasActivatedOnShow(hwnd));

    // Clearing topmost removes only the hint, and the tool type survives.
    SetWindowPos(hwnd, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE);
    EXPECT_FALSE(m_widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(m_widget->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
}

TEST_F(WindowFlags, ShowingWithoutActivationLeavesTheActiveWindowAlone) {
    RecordingWindow main(u"parlavoxWnd");
    // A plain SW_SHOW activates the window.
    ShowWindow(main.Handle(), SW_SHOW);
    EXPECT_EQ(GetActiveOwnWindow(), main.Handle());
    EXPECT_TRUE(WasActivatedOnShow(main.Handle()));

    // SW_SHOWNOACTIVATE shows the widget while the main window stays active.
    ShowWindow(m_window.Handle(), SW_SHOWNOACTIVATE);
    EXPECT_TRUE(m_widget->isVisible());
    EXPECT_EQ(GetActiveOwnWindow(), main.Handle());
    EXPECT_FALSE(WasActivatedOnShow(m_window.Handle()));

    EXPECT_TRUE(ShowWindow(m_window.Handle(), SW_HIDE));
    EXPECT_FALSE(m_widget->isVisible());
    // SetForegroundWindow on a hidden window shows it again and makes it the active one.
    EXPECT_TRUE(SetForegroundWindow(m_window.Handle()));
    EXPECT_TRUE(IsWindowVisible(m_window.Handle()));
    EXPECT_EQ(GetActiveOwnWindow(), m_window.Handle());
}

TEST_F(WindowFlags, CentringUsesTheWorkAreaOrTheVisibleOwner) {
    MoveWindow(m_window.Handle(), 5, 5, 200, 100);
    ASSERT_TRUE(CenterWindow(m_window.Handle()));
    RECT r;
    GetWindowRect(m_window.Handle(), &r);
    // Work area of the scripted screen: 1920 x 1040.
    EXPECT_EQ(r, (RECT{860, 470, 1060, 570}));
    EXPECT_EQ(m_widget->geometry(), QRect(860, 470, 200, 100));

    RecordingWindow owner(u"parlavox_SettingWnd");
    MoveWindow(owner.Handle(), 100, 100, 600, 400);
    ShowWindow(owner.Handle(), SW_SHOW);
    RecordingWindow dialog(u"parlavox_TagOrderWnd", {}, {}, owner.Handle());
    MoveWindow(dialog.Handle(), 0, 0, 200, 100);
    CenterWindow(dialog.Handle());
    GetWindowRect(dialog.Handle(), &r);
    // With a visible owner at 100,100 sized 600 x 400, the centre is 400,300. The 200 x 100 dialog
    // therefore lands at 300,250 to 500,350.
    EXPECT_EQ(r, (RECT{300, 250, 500, 350}));
}

TEST_F(WindowFlags, ClosingTheWidgetAsksTheWindowProcedure) {
    bool refuse = true;
    RecordingWindow guarded(u"parlavox_GuardWnd", {}, [&](HWND, UINT message, WPARAM, LPARAM) {
        return message == WM_CLOSE && refuse ? std::optional<LRESULT>(0) : std::nullopt;
    });
    AttachWindowWidget(guarded.Handle(), std::make_unique<QWidget>());
    ShowWindow(guarded.Handle(), SW_SHOW);
    QWidget* widget = GetWindowWidget(guarded.Handle());
    // Closing the widget sends WM_CLOSE first. A refusal makes close() return false and keeps the
    // window alive.
    EXPECT_FALSE(widget->close());
    EXPECT_TRUE(IsWindow(guarded.Handle()));
    EXPECT_EQ(guarded.Count(WM_CLOSE), 1u);

    refuse = false;
    // Once the close is allowed, the same call destroys the window.
    widget->close();
    EXPECT_FALSE(IsWindow(guarded.Handle()));
    m_ui.PumpUntilIdle(); // the widget is deleted on the next turn of the loop
}

} // namespace
