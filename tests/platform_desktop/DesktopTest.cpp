/*
 * Checks that the platform/win window calls reach an installed SimulatedDesktop for windows of
 * other programs, and fail once it is removed. Ancestor lookups follow transient-for links,
 * hotkeys registered through the desktop arrive as WM_HOTKEY on the message queue, atoms are
 * interned by name, and the key table maps virtual keys to X keysyms. Each fixture installs a
 * fresh desktop in its constructor and removes it in its destructor.
 */
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Hotkeys.h"
#include "platform/desktop/KeyTable.h"
#include "platform/desktop/LastError.h"
#include "platform/desktop/SimulatedDesktop.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

class DesktopTest : public ::testing::Test {
protected:
    DesktopTest() : m_desktop(std::make_shared<SimulatedDesktop>()) { SetDesktop(m_desktop); }
    ~DesktopTest() override { SetDesktop(nullptr); }

    std::shared_ptr<SimulatedDesktop> m_desktop;
};

TEST_F(DesktopTest, InstalledForFoundationAndForeignHandles) {
    SimulatedDesktop::Window chat;
    chat.classHint = {u"wechat.exe", u"WeChatMainWndForPC"};
    chat.title = u"微信";
    chat.pid = 42;
    chat.rect = {10, 20, 810, 620};
    const HWND hwnd = m_desktop->AddWindow(chat);
    m_desktop->SetForeground(hwnd);

    EXPECT_EQ(GetDesktopWindows()->ClassName(hwnd), u"WeChatMainWndForPC");
    EXPECT_EQ(GetDesktopWindows()->ProcessId(hwnd), 42u);
    // platform/win's calls on a foreign handle reach the desktop.
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(GetClassName(hwnd), u"WeChatMainWndForPC");
    EXPECT_EQ(GetWindowText(hwnd), u"微信");
    RECT rect{};
    EXPECT_TRUE(GetWindowRect(hwnd, &rect));
    EXPECT_EQ(rect, (RECT{10, 20, 810, 620}));
    EXPECT_EQ(GetForegroundWindow(), hwnd);

    // With no desktop the handle is no longer a window, lookups return empty values and
    // RegisterHotKey fails with ERROR_NOT_SUPPORTED.
    SetDesktop(nullptr);
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(GetDesktopWindows()->ClassName(hwnd), u"");
    EXPECT_EQ(GetForegroundWindow(), nullptr);
    EXPECT_FALSE(RegisterHotKey(nullptr, 1, MOD_ALT, 'Z'));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
}

TEST_F(DesktopTest, RootAncestorFollowsTheTransientChain) {
    const HWND main = m_desktop->AddWindow({});
    SimulatedDesktop::Window child;
    child.transientFor = main;
    const HWND chat = m_desktop->AddWindow(child);
    child.transientFor = chat;
    const HWND popup = m_desktop->AddWindow(child);
    // GA_ROOT and GA_ROOTOWNER both climb the transient chain to its top, while GA_PARENT gives
    // null because transient windows have no parent; an unknown foreign id gives null.
    EXPECT_EQ(GetAncestor(popup, GA_ROOT), main);
    EXPECT_EQ(GetAncestor(chat, GA_ROOTOWNER), main);
    EXPECT_EQ(GetAncestor(main, GA_ROOT), main);
    EXPECT_EQ(GetAncestor(popup, GA_PARENT), nullptr);
    EXPECT_EQ(GetAncestor(HandleFromForeignId(0x77), GA_ROOT), nullptr);

    // A broken program's loop of transient windows still gives an answer.
    SimulatedDesktop::Window looped;
    const HWND a = m_desktop->AddWindow(looped);
    looped.transientFor = a;
    const HWND b = m_desktop->AddWindow(looped);
    m_desktop->RemoveWindow(a);
    SimulatedDesktop::Window again;
    again.transientFor = b;
    const HWND c = m_desktop->AddWindow(again);
    // c points to b and b to the removed a, so the climb stops at b.
    EXPECT_EQ(GetAncestor(c, GA_ROOT), b); // b's parent is gone
}

TEST_F(DesktopTest, HotkeysReachTheirWindowAsWmHotkey) {
    UiTestHarness ui;
    RecordingWindow main(u"parlavox_MainWnd");
    ASSERT_TRUE(RegisterHotKey(main.Handle(), 7, MOD_ALT, 'Z'));
    ASSERT_TRUE(RegisterHotKey(main.Handle(), 8, MOD_CONTROL | MOD_SHIFT, VK_F1));
    // A press returns whether a registration matched; WM_HOTKEY is posted, so the pump is needed
    // before the messages are read, and they arrive in press order.
    EXPECT_TRUE(m_desktop->PressHotkey(MOD_CONTROL | MOD_SHIFT, VK_F1));
    EXPECT_TRUE(m_desktop->PressHotkey(MOD_ALT, 'Z'));
    EXPECT_FALSE(m_desktop->PressHotkey(MOD_ALT, 'Y'));
    ui.PumpUntilIdle();
    const auto got = main.Messages(WM_HOTKEY);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].wParam, 8u);
    // lParam holds the modifiers in the low word and the virtual key in the high word.
    EXPECT_EQ(got[0].lParam, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, VK_F1));
    EXPECT_EQ(got[1].wParam, 7u);

    // Held by this process or by another program: refused as Windows refuses it.
    EXPECT_FALSE(RegisterHotKey(main.Handle(), 9, MOD_ALT, 'Z'));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    m_desktop->HoldHotkey(MOD_ALT, 'X');
    EXPECT_FALSE(RegisterHotKey(main.Handle(), 9, MOD_ALT, 'X'));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    // 0xFF is a key the table cannot map, so it is refused with ERROR_INVALID_PARAMETER rather
    // than as already registered.
    EXPECT_FALSE(RegisterHotKey(main.Handle(), 9, MOD_ALT, 0xFF)); // no such key
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    EXPECT_TRUE(UnregisterHotKey(main.Handle(), 7));
    EXPECT_FALSE(UnregisterHotKey(main.Handle(), 7));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_NOT_REGISTERED));
    // Unregistering id 7 freed Alt+Z, so id 9 can take it.
    EXPECT_TRUE(RegisterHotKey(main.Handle(), 9, MOD_ALT, 'Z'));
}

TEST(Atoms, SameNameSameAtomNeverIdZero) {
    const ATOM first = GlobalAddAtom(u"ParlaVoxHotKeyFocusMini");
    // Interned atoms are above 0xC000 and one name always gives one atom; an empty name gives 0.
    EXPECT_GT(first, 0xC000);
    EXPECT_EQ(GlobalAddAtom(u"ParlaVoxHotKeyFocusMini"), first);
    EXPECT_NE(GlobalAddAtom(u"ParlaVoxHotKeyFocusSide"), first);
    EXPECT_EQ(GlobalAddAtom(u""), 0);
}

TEST(KeyTable, VirtualKeysToKeysyms) {
    struct Case {
        UINT vk;
        std::vector<uint32_t> keysyms;
    };
    // Letters map to lower-case keysyms; some keys have both a main and a keypad keysym, in that
    // order, and VK_LWIN has none.
    const std::vector<Case> cases = {
        {'A', {XK_a}},
        {'7', {XK_7}},
        {VK_SPACE, {XK_space}},
        {VK_NUMPAD0 + 2, {XK_KP_2}},
        {VK_DECIMAL, {XK_KP_Decimal}},
        {VK_F10, {XK_F10}},
        {VK_OEM_3, {XK_grave}},
        {VK_DOWN, {XK_Down, XK_KP_Down}},
        {0x0C, {XK_Clear, XK_KP_Begin}},
        {VK_LWIN, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeysymsOfVirtualKey(c.vk), c.keysyms) << c.vk;
    }
}

} // namespace
