// The desktop layer on a real X server (Xvfb with openbox, started by run-under-x), with the fake
// chat app, xclip and xdotool as the other programs.

#include "E2eSupport.h"
#include "KeyPresses.h"
#include "chatapp/ClipboardUtils.h"
#include "chatapp/HotkeyManager.h"
#include "chatapp/ReplyClipboard.h"
#include "chatapp/SupportIM.h"
#include "data/ConfigManager.h"
#include "foundation/Digest.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/Hotkeys.h"
#include "platform/desktop/LastError.h"
#include "platform/desktop/X11Desktop.h"
#include "platform/win/VirtualKeys.h"
#include "platform/image/Image.h"
#include "platform/win/testing/UiTestHarness.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>

namespace fs = std::filesystem;
using e2e::FakeChatApp;
using e2e::WaitUntil;

namespace {

constexpr int kWait = 15000;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Xclip(const std::string& target) {
    return e2e::Run({"xclip", "-selection", "clipboard", "-o", "-t", target}).out;
}

// A connection of the test's own: another client on the same display.
class OtherClient {
public:
    OtherClient() : m_c(xcb_connect(nullptr, nullptr)) {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_c); }
    xcb_connection_t* Connection() const { return m_c; }

    std::vector<xcb_keysym_t> Mapping(uint8_t& perKeycode) {
        const xcb_setup_t* setup = xcb_get_setup(m_c);
        auto* reply = xcb_get_keyboard_mapping_reply(
            m_c, xcb_get_keyboard_mapping(m_c, setup->min_keycode, setup->max_keycode - setup->min_keycode + 1),
            nullptr);
        perKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        std::vector<xcb_keysym_t> out(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        std::free(reply);
        return out;
    }
    xcb_keycode_t KeycodeOf(xcb_keysym_t sym) {
        uint8_t per = 0;
        const std::vector<xcb_keysym_t> map = Mapping(per);
        for (size_t i = 0; i < map.size(); ++i) {
            if (map[i] == sym) {
                return static_cast<xcb_keycode_t>(xcb_get_setup(m_c)->min_keycode + i / per);
            }
        }
        return 0;
    }
    // Holds the combination on the root window as a hotkey program would.
    bool Grab(uint16_t modifiers, xcb_keysym_t sym) {
        xcb_generic_error_t* error =
            xcb_request_check(m_c, xcb_grab_key_checked(m_c, 1, m_root, modifiers, KeycodeOf(sym), XCB_GRAB_MODE_ASYNC,
                                                        XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    uint16_t ModifierState() {
        auto* reply = xcb_query_pointer_reply(m_c, xcb_query_pointer(m_c, m_root), nullptr);
        const uint16_t mask = reply ? reply->mask : 0;
        std::free(reply);
        return mask;
    }
    bool KeyDown(xcb_keycode_t code) {
        auto* reply = xcb_query_keymap_reply(m_c, xcb_query_keymap(m_c), nullptr);
        const bool down = reply && (reply->keys[code / 8] & (1u << (code % 8))) != 0;
        std::free(reply);
        return down;
    }

    // The server's time now, as the event of a key pressed now would carry it (toolkits stamp a
    // paste's requests with the time of the key that asked for it).
    xcb_timestamp_t Now() {
        const xcb_atom_t stamp = Atom("PARLAVOX_TEST_STAMP");
        xcb_change_property(m_c, XCB_PROP_MODE_APPEND, Window(), stamp, XCB_ATOM_STRING, 8, 0, "");
        xcb_generic_event_t* event = Await([&](xcb_generic_event_t* e) {
            return (e->response_type & ~0x80) == XCB_PROPERTY_NOTIFY &&
                   reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == stamp;
        });
        const xcb_timestamp_t time = event ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
        std::free(event);
        return time;
    }
    // One target of the clipboard as of the time given, read as a toolkit reads it; nullopt when
    // the owner refused.
    std::optional<std::string> ReadClipboard(const std::string& target, xcb_timestamp_t time) {
        const xcb_atom_t property = Atom("PARLAVOX_TEST_READ");
        xcb_delete_property(m_c, Window(), property);
        xcb_convert_selection(m_c, Window(), Atom("CLIPBOARD"), Atom(target), property, time);
        xcb_generic_event_t* event =
            Await([](xcb_generic_event_t* e) { return (e->response_type & ~0x80) == XCB_SELECTION_NOTIFY; });
        const bool refused = !event || reinterpret_cast<xcb_selection_notify_event_t*>(event)->property == XCB_NONE;
        std::free(event);
        if (refused) {
            return std::nullopt;
        }
        auto* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 1, Window(), property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 20), nullptr);
        std::string bytes;
        if (reply) {
            bytes.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<size_t>(xcb_get_property_value_length(reply)));
        }
        std::free(reply);
        return bytes;
    }

private:
    xcb_atom_t Atom(const std::string& name) {
        auto* reply = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, static_cast<uint16_t>(name.size()), name.c_str()), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return atom;
    }
    // An unmapped window that hears its own property changes: the requestor of the reads.
    xcb_window_t Window() {
        if (m_window == XCB_NONE) {
            m_window = xcb_generate_id(m_c);
            const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                              XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        }
        return m_window;
    }
    // The first event the predicate accepts (others are dropped); null after kWait.
    xcb_generic_event_t* Await(const std::function<bool(xcb_generic_event_t*)>& accept) {
        xcb_flush(m_c);
        xcb_generic_event_t* found = nullptr;
        WaitUntil(
            [&] {
                while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                    if (accept(event)) {
                        found = event;
                        return true;
                    }
                    std::free(event);
                }
                return false;
            },
            kWait);
        return found;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root;
    xcb_window_t m_window = XCB_NONE;
};

class X11Test : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "run through tests/e2e/run-under-x";
        desktop = X11Desktop::Open(display);
        ASSERT_TRUE(desktop);
        ASSERT_TRUE(desktop->WaitForWindowManager(kWait));
        SetDesktop(desktop);
        std::string pattern = (fs::temp_directory_path() / "parlavox-x11-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
    }
    void TearDown() override {
        SetDesktop(nullptr);
        desktop.reset();
        fs::remove_all(folder);
    }

    // A picture of noise, large enough to travel in pieces (INCR) both ways.
    fs::path NoisePng(const std::string& name, int side) {
        Image image;
        image.Create(side, side);
        std::mt19937 random(7);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                image.SetPixel(x, y, 0xFF000000u | (random() & 0xFFFFFF));
            }
        }
        const fs::path path = folder / name;
        image.Save(path, ImageFormat::Png);
        return path;
    }

    std::shared_ptr<X11Desktop> desktop;
    fs::path folder;
};

TEST_F(X11Test, TheFakeAppsWindowsAndProgram) {
    FakeChatApp app({"--class", "fakechat,FakeChat", "--title", "客户 - 在线咨询", "--dialog-title", "另存为..."});
    ASSERT_TRUE(app.Ready(kWait));
    const HWND main = HandleFromForeignId(app.Window());
    const HWND dialog = HandleFromForeignId(app.Dialog());
    // The window manager gives the focus to each window it takes on, the dialog last: both are
    // taken on before the main window is activated.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<HWND> managed = desktop->TopLevelWindows();
            return std::find(managed.begin(), managed.end(), main) != managed.end() &&
                   std::find(managed.begin(), managed.end(), dialog) != managed.end();
        },
        kWait));

    ASSERT_EQ(e2e::Run({"xdotool", "windowactivate", "--sync", std::to_string(app.Window())}).status, 0);
    ASSERT_TRUE(WaitUntil([&] { return desktop->ForegroundWindow() == main; }, kWait));
    EXPECT_EQ(GetForegroundWindow(), main);
    EXPECT_EQ(desktop->ClassHint(main).instance, u"fakechat");
    EXPECT_EQ(desktop->ClassHint(main).className, u"FakeChat");
    EXPECT_EQ(desktop->Title(main), u"客户 - 在线咨询");
    EXPECT_EQ(desktop->ProcessId(main), static_cast<uint32_t>(app.Pid()));
    const ProcessProgram program = desktop->Program(main);
    EXPECT_FALSE(program.wine);
    EXPECT_TRUE(fs::equivalent(ToFsPath(program.path), FAKE_CHAT_APP));
    EXPECT_TRUE(desktop->IsWindowVisible(main));
    RECT rect{};
    ASSERT_TRUE(desktop->GetWindowRect(main, &rect));
    EXPECT_GE(RectWidth(rect), 480);
    const std::vector<HWND> windows = desktop->TopLevelWindows();
    EXPECT_NE(std::find(windows.begin(), windows.end(), main), windows.end());

    EXPECT_FALSE(desktop->IsDialog(main));
    EXPECT_TRUE(desktop->IsDialog(dialog));
    EXPECT_EQ(desktop->TransientFor(dialog), main);
    EXPECT_EQ(GetAncestor(dialog, GA_ROOT), main);

    // Matched by the program's own name, the way a native chat app is listed by the service.
    ConfigManager& config = ConfigManager::GetInstance();
    config.ResetForTest();
    config.ParseSupportImJson(
        R"({"profile":{"supportim":[{"id":"FakeChat","name":"测试","exe":"fake_chat_app","class":"FakeChat","hook":10}]}})");
    const auto entry = FindSupportIMForWindow(main);
    EXPECT_EQ(entry->app->id, u"FakeChat");
    EXPECT_EQ(entry->pathStyle, FormatPathStyle::Native);
    EXPECT_EQ(FindSupportIMForWindow(dialog)->app, &config.GetNoIm()); // its save dialog
    config.ResetForTest();
}

TEST_F(X11Test, EveryTargetOfAReplyReadsBackByteForByte) {
    const fs::path picture = NoisePng("图 1.png", 400);
    std::vector<std::u16string> files;
    ASSERT_TRUE(CopyFaqToClipboard(-1, files, {FromFsPath(picture)}, u"你好 <b>&]]>#图1#再见#分段#下次"));

    // What the system put there, format by format, and the targets that stand for it.
    std::vector<ClipboardFormatData> formats;
    ASSERT_TRUE(OpenClipboard(nullptr));
    for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) {
        formats.push_back({f, GetClipboardData(f).value_or("")});
    }
    CloseClipboard();
    const std::vector<ClipboardTarget> targets = TargetsForFormats(formats);
    ASSERT_EQ(targets.size(), 14u); // eleven rich formats, text/html and the plain text twice
    const std::string offered = Xclip("TARGETS");
    for (const ClipboardTarget& target : targets) {
        EXPECT_NE(offered.find(target.name + "\n"), std::string::npos) << target.name;
        EXPECT_EQ(Xclip(target.name), target.bytes) << target.name;
    }
    EXPECT_EQ(Xclip("UTF8_STRING"), "你好 <b>&]]>再见\r\n下次");

    // A chat app reads the same through its toolkit.
    FakeChatApp app({});
    ASSERT_TRUE(app.Ready(kWait));
    app.Send({{"cmd", "read-clipboard"}});
    const nlohmann::json read = app.Next("clipboard", kWait);
    ASSERT_TRUE(read.is_object());
    std::map<std::string, std::string> seen;
    for (const auto& t : read["targets"]) {
        seen[t["name"].get<std::string>()] = t["base64"].get<std::string>();
    }
    EXPECT_EQ(seen["QQ_Unicode_RichEdit_Format"], Base64Encode(targets[0].bytes));

    // A picture large enough to go in pieces.
    const fs::path large = NoisePng("large.png", 700);
    ASSERT_GT(fs::file_size(large), 512u * 1024);
    ASSERT_TRUE(CopyImageToClipboard(FromFsPath(large)));
    EXPECT_EQ(Xclip("image/png"), ReadFile(large));
}

TEST_F(X11Test, BackupAndRestoreAroundASendKeepAPicture) {
    const fs::path picture = NoisePng("agent.png", 700);
    const std::string bytes = ReadFile(picture);
    e2e::Spawned owner({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", picture.string()});
    ASSERT_TRUE(WaitUntil(
        [&] {
            const auto names = desktop->ClipboardTargets();
            return names && std::find(names->begin(), names->end(), "image/png") != names->end();
        },
        kWait));

    CClipboardBackup backup;
    ASSERT_TRUE(backup.Backup());
    ASSERT_FALSE(backup.Entries().empty());
    EXPECT_EQ(backup.Entries()[0].format, static_cast<UINT>(CF_BITMAP));
    EXPECT_EQ(backup.Entries()[0].data, bytes); // read in pieces from xclip

    std::vector<std::u16string> files;
    ASSERT_TRUE(CopyFaqToClipboard(95, files, {}, u"您好，已为您查询"));
    EXPECT_EQ(Xclip("UTF8_STRING"), "您好，已为您查询");
    EXPECT_TRUE(owner.WaitExit(kWait)); // xclip ends once it no longer owns the clipboard

    ASSERT_TRUE(backup.Restore());
    EXPECT_EQ(Xclip("image/png"), bytes);
}

// A chat app reads a paste target by target, each request stamped with the time of its Ctrl+V, and
// the sender puts the agent's clipboard back once the first target was fetched: the requests still
// to come are answered with the reply that the clipboard held at their time.
TEST_F(X11Test, APastesLaterRequestsGetTheReplyAfterTheAgentsClipboardIsBack) {
    std::ofstream(folder / "agent.txt") << "客服的剪贴板";
    e2e::Spawned agent({"xclip", "-quiet", "-selection", "clipboard", "-i", (folder / "agent.txt").string()});
    ASSERT_TRUE(WaitUntil([&] { return Xclip("UTF8_STRING") == "客服的剪贴板"; }, kWait));
    OtherClient app;
    // The server's clock counts milliseconds; the steps of a send are far apart, so each step here
    // waits for a later millisecond than the one before.
    const auto later = [&](xcb_timestamp_t time) { return WaitUntil([&] { return app.Now() > time; }, kWait); };
    const xcb_timestamp_t beforeTheSend = app.Now();
    ASSERT_TRUE(later(beforeTheSend));

    // When the clipboard became what it holds now, as its owner tells (TIMESTAMP); 0 when refused.
    const auto owned = [&] {
        const std::optional<std::string> stamp = app.ReadClipboard("TIMESTAMP", XCB_CURRENT_TIME);
        uint32_t time = 0;
        if (stamp && stamp->size() == sizeof time) {
            std::memcpy(&time, stamp->data(), sizeof time);
        }
        return xcb_timestamp_t{time};
    };

    CClipboardBackup backup;
    ASSERT_TRUE(backup.Backup());
    std::vector<std::u16string> files;
    ASSERT_TRUE(CopyFaqToClipboard(10, files, {}, u"消息 14"));
    const xcb_timestamp_t replyOwned = owned();
    ASSERT_GT(replyOwned, beforeTheSend);
    const xcb_timestamp_t paste = app.Now();
    const std::optional<std::string> offered = app.ReadClipboard("TARGETS", paste);
    ASSERT_TRUE(offered && !offered->empty());
    ASSERT_TRUE(later(paste));
    ASSERT_TRUE(backup.Restore());
    const xcb_timestamp_t restored = owned();
    ASSERT_GT(restored, paste);

    EXPECT_EQ(app.ReadClipboard("UTF8_STRING", paste).value_or("(refused)"), "消息 14");
    EXPECT_EQ(app.ReadClipboard("UTF8_STRING", app.Now()).value_or("(refused)"), "客服的剪贴板");
    EXPECT_EQ(app.ReadClipboard("UTF8_STRING", XCB_CURRENT_TIME).value_or("(refused)"), "客服的剪贴板");
    // Then the clipboard was the other program's: nothing of ours is handed out for that time.
    EXPECT_EQ(app.ReadClipboard("UTF8_STRING", beforeTheSend).value_or("(refused)"), "(refused)");

    // A request stamped with the very millisecond an owner took the clipboard falls in that owner's
    // time: ICCCM's owner compares the time with the period it owned the selection, which starts
    // then.
    struct Case {
        const char* what;
        xcb_timestamp_t time;
        const char* expected;
    };
    for (const Case& c : {Case{"the reply's own time", replyOwned, "消息 14"},
                          Case{"just before the reply", replyOwned - 1, "(refused)"},
                          Case{"the restore's own time", restored, "客服的剪贴板"},
                          Case{"just before the restore", restored - 1, "消息 14"}}) {
        EXPECT_EQ(app.ReadClipboard("UTF8_STRING", c.time).value_or("(refused)"), c.expected) << c.what;
    }
}

class X11HotkeyTest : public X11Test {
protected:
    bool Pressed(size_t count) {
        return WaitUntil(
            [&] {
                ui.PumpUntilIdle();
                return main.Count(WM_HOTKEY) >= count;
            },
            kWait);
    }

    UiTestHarness ui;
    RecordingWindow main{u"parlavox_MainWnd"};
};

TEST_F(X11HotkeyTest, AGrabbedHotkeyIsDeliveredWhateverTheLocks) {
    ASSERT_TRUE(RegisterHotKey(main.Handle(), 5, MOD_ALT, 'Z'));
    ASSERT_EQ(e2e::Run({"xdotool", "key", "alt+z"}).status, 0);
    ASSERT_TRUE(Pressed(1));
    EXPECT_EQ(main.Messages(WM_HOTKEY)[0].wParam, 5u);
    EXPECT_EQ(main.Messages(WM_HOTKEY)[0].lParam, MAKELPARAM(MOD_ALT, 'Z'));

    OtherClient probe;
    ASSERT_EQ(e2e::Run({"xdotool", "key", "Num_Lock"}).status, 0);
    ASSERT_TRUE(WaitUntil([&] { return (probe.ModifierState() & XCB_MOD_MASK_2) != 0; }, kWait));
    ASSERT_EQ(e2e::Run({"xdotool", "key", "alt+z"}).status, 0);
    ASSERT_TRUE(Pressed(2));
    ASSERT_EQ(e2e::Run({"xdotool", "key", "Caps_Lock"}).status, 0);
    ASSERT_TRUE(WaitUntil([&] { return (probe.ModifierState() & XCB_MOD_MASK_LOCK) != 0; }, kWait));
    ASSERT_EQ(e2e::Run({"xdotool", "key", "alt+z"}).status, 0);
    ASSERT_TRUE(Pressed(3));

    // Another combination of the same key is no press of the hotkey.
    ASSERT_EQ(e2e::Run({"xdotool", "key", "ctrl+alt+z"}).status, 0);
    ASSERT_TRUE(UnregisterHotKey(main.Handle(), 5));
    ASSERT_EQ(e2e::Run({"xdotool", "key", "alt+z"}).status, 0);
    ASSERT_TRUE(RegisterHotKey(main.Handle(), 6, MOD_ALT, 'Y'));
    ASSERT_EQ(e2e::Run({"xdotool", "key", "alt+y"}).status, 0);
    ASSERT_TRUE(Pressed(4));
    EXPECT_EQ(main.Messages(WM_HOTKEY)[3].wParam, 6u); // nothing came in between
}

TEST_F(X11HotkeyTest, AHeldHotkeyPostsOncePerPressOfItsKey) {
    ASSERT_TRUE(RegisterHotKey(main.Handle(), 10, MOD_ALT, 'R'));
    const auto repeatsPast = [&](uint64_t count) {
        return WaitUntil([&] { return desktop->HotkeyRepeats() >= count; }, kWait);
    };
    ASSERT_TRUE(e2e::KeyDownWithAlt('R'));
    ASSERT_TRUE(repeatsPast(3));
    EXPECT_TRUE(desktop->HotkeyKeyHeld());
    // Alt let go and taken again while the key goes on repeating: still the same press.
    ASSERT_TRUE(e2e::SendKeys({e2e::KeyInput(VK_MENU, true)}));
    ASSERT_TRUE(repeatsPast(desktop->HotkeyRepeats() + 2));
    ASSERT_TRUE(e2e::SendKeys({e2e::KeyInput(VK_MENU, false)}));
    ASSERT_TRUE(repeatsPast(desktop->HotkeyRepeats() + 3));
    ASSERT_TRUE(e2e::KeyUpWithAlt('R'));
    OtherClient clock;
    // Once seen up the key is forgotten: the same key pressed on its own is typing.
    ASSERT_TRUE(WaitUntil([&] { return !desktop->HotkeyKeyHeld(); }, kWait));
    const xcb_keycode_t r = clock.KeycodeOf(XK_r);
    ASSERT_TRUE(e2e::SendKeys({e2e::KeyInput('R', false)}));
    ASSERT_TRUE(WaitUntil([&] { return clock.KeyDown(r); }, kWait));
    EXPECT_FALSE(desktop->HotkeyKeyHeld());
    ASSERT_TRUE(e2e::SendKeys({e2e::KeyInput('R', true)}));
    ASSERT_TRUE(WaitUntil([&] { return !clock.KeyDown(r); }, kWait));
    // A person presses again at a later time than the release (a press at the very time of the
    // release is what a repeat looks like).
    const xcb_timestamp_t released = clock.Now();
    ASSERT_TRUE(WaitUntil([&] { return clock.Now() != released; }, kWait));
    ASSERT_TRUE(e2e::PressWithAlt('R'));
    ASSERT_TRUE(Pressed(2));
    ui.PumpUntilIdle();
    EXPECT_EQ(main.Count(WM_HOTKEY), 2u);
    EXPECT_GE(desktop->HotkeyRepeats(), 8u);
}

TEST_F(X11HotkeyTest, AKeyHeldByAnotherProgramIsAConflict) {
    OtherClient other;
    ASSERT_TRUE(other.Grab(XCB_MOD_MASK_1, XK_y));
    EXPECT_FALSE(RegisterHotKey(main.Handle(), 7, MOD_ALT, 'Y'));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HOTKEY_ALREADY_REGISTERED));
    // Nothing of it is left grabbed: the other program keeps its key.
    ASSERT_EQ(e2e::Run({"xdotool", "key", "alt+y"}).status, 0);

    // The registry reports all three fixed hotkeys in one box.
    ASSERT_TRUE(other.Grab(XCB_MOD_MASK_1, XK_z));
    ASSERT_TRUE(other.Grab(XCB_MOD_MASK_1, XK_w));
    ASSERT_TRUE(other.Grab(XCB_MOD_MASK_1 | XCB_MOD_MASK_2, XK_x)); // held with NumLock only
    GlobalData::GetInstance().systemConf.mainWnd = main.Handle();
    HotkeyManager& manager = HotkeyManager::GetInstance();
    manager.ResetForTest();
    // openbox holds Alt+Space for its window menu; the global search takes another key here.
    manager.GetGlobalSearchItem()->Parse(u"Alt_83");
    manager.RegisterAll();
    const std::vector<MessageBoxRequest> boxes = ui.MessageBoxes().Requests();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, u"检测到以下快捷键与其他应用冲突\n\nAlt+Z\t聚焦底部搜索框\nAlt+W\t聚焦主窗口\nAlt+X\t"
                             u"显示/隐藏主窗口");
    EXPECT_TRUE(manager.GetGlobalSearchItem()->registered);
    manager.ResetForTest();
    GlobalData::GetInstance().systemConf.mainWnd = nullptr;
    ui.PumpUntilIdle();
    EXPECT_EQ(main.Count(WM_HOTKEY), 0u);
}

TEST_F(X11HotkeyTest, TheDefaultGlobalSearchKeyIsFreeUnderTheWindowManager) {
    // The window manager keeps Alt+Space for its window menu, once it has read its key bindings.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (!RegisterHotKey(main.Handle(), 9, MOD_ALT, VK_SPACE)) {
                return true;
            }
            UnregisterHotKey(main.Handle(), 9);
            return false;
        },
        kWait));
    GlobalData::GetInstance().systemConf.mainWnd = main.Handle();
    HotkeyManager& manager = HotkeyManager::GetInstance();
    // A new account: the registry's own default.
    manager.ResetForTest();
    ASSERT_EQ(manager.EnsureGlobalSearchItem().storedValue, kDefaultGlobalSearchHotkey);
    manager.RegisterAll();
    EXPECT_TRUE(ui.MessageBoxes().Requests().empty());
    EXPECT_TRUE(manager.GetGlobalSearchItem()->registered);
    manager.ResetForTest();
    GlobalData::GetInstance().systemConf.mainWnd = nullptr;
}

TEST_F(X11HotkeyTest, GrabsFollowAChangedKeyboardMapping) {
    ASSERT_TRUE(RegisterHotKey(main.Handle(), 8, MOD_ALT, 'Q'));
    OtherClient other;
    uint8_t per = 0;
    const std::vector<xcb_keysym_t> map = other.Mapping(per);
    const xcb_keycode_t minKeycode = xcb_get_setup(other.Connection())->min_keycode;
    const xcb_keycode_t oldCode = other.KeycodeOf(XK_q);
    xcb_keycode_t spare = 0;
    for (size_t code = map.size() / per; code-- > 0;) {
        if (std::all_of(map.begin() + code * per, map.begin() + (code + 1) * per, [](xcb_keysym_t s) { return !s; })) {
            spare = static_cast<xcb_keycode_t>(minKeycode + code);
            break;
        }
    }
    ASSERT_NE(spare, 0);
    const uint64_t before = desktop->GrabRenewals();
    // q moves to another key, as a layout switch moves keys.
    std::vector<xcb_keysym_t> moved(per, 0);
    moved[0] = XK_q;
    moved[1] = XK_Q;
    xcb_change_keyboard_mapping(other.Connection(), 1, spare, per, moved.data());
    const std::vector<xcb_keysym_t> none(per, 0);
    xcb_change_keyboard_mapping(other.Connection(), 1, oldCode, per, none.data());
    xcb_flush(other.Connection());
    ASSERT_TRUE(WaitUntil([&] { return desktop->GrabRenewals() >= before + 2; }, kWait));
    ASSERT_EQ(other.KeycodeOf(XK_q), spare);

    // Pressed by key code: xdotool may borrow a spare key for a keysym it misses, and the mapping
    // change that makes would renew the grabs while the key is down.
    const xcb_keycode_t alt = other.KeycodeOf(XK_Alt_L);
    ASSERT_NE(alt, 0);
    for (const auto& [type, code] : {std::pair{XCB_KEY_PRESS, alt}, std::pair{XCB_KEY_PRESS, spare},
                                     std::pair{XCB_KEY_RELEASE, spare}, std::pair{XCB_KEY_RELEASE, alt}}) {
        xcb_test_fake_input(other.Connection(), type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    xcb_flush(other.Connection());
    ASSERT_TRUE(Pressed(1));
    EXPECT_EQ(main.Messages(WM_HOTKEY)[0].wParam, 8u);
}

} // namespace
