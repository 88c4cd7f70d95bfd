/*
 * Test support for sender tests: it puts the simulated desktop into a state where one chat window
 * is in front, matched to a supported-app profile and followed. It also turns the events that
 * desktop recorded into short strings that tests compare. The SenderFixture constructor resets the
 * config, follow, FAQ-sender and UI-automation singletons and forces the DPI globals; the
 * destructor restores them. Chat() (or ResetClock()) should run right before the steps under test,
 * because it clears the recorded events and restarts the clock that Summary() measures from.
 */
#pragma once

#include "ChatAppTestSupport.h"
#include "chatapp/DropSend.h"
#include "chatapp/FaqSender.h"
#include "chatapp/FollowManager.h"
#include "chatapp/ImStrategies.h"
#include "chatapp/SendQueue.h"
#include "data/ConfigManager.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/KeyTable.h"
#include "platform/desktop/Clipboard.h"
#include "platform/desktop/UiAutomation.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/testing/UiTestHarness.h"
#include "tests/fixtures/ImageFixtures.h"

#include <map>
#include <string>
#include <vector>

namespace chatapptest {

// Ctrl and Enter get words; any other code is printed as the character with that value, so 'V'
// (0x56) prints as "V".
inline std::string KeyName(UINT vk) {
    switch (vk) {
    case VK_CONTROL:
        return "ctrl";
    case VK_RETURN:
        return "enter";
    default:
        return std::string(1, static_cast<char>(vk));
    }
}

inline std::string BaseName(const std::u16string& path) {
    return Utf16ToUtf8(GetFileName(path));
}

// What a chat app makes of a paste: its files, its plain text, or a picture.
inline std::string DescribePaste(const std::vector<ClipboardTarget>& content) {
    // A name seen twice keeps its last bytes. The checks below go files, then text, then picture,
    // so a paste carrying both a uri-list and UTF8_STRING is described as files.
    std::map<std::string, std::string> targets;
    for (const ClipboardTarget& target : content) {
        targets[target.name] = target.bytes;
    }
    if (targets.contains("text/uri-list")) {
        std::string files;
        // Base names are joined by commas with no spaces, e.g. "files a.png,b.txt".
        for (const std::u16string& path : PathsOfDropFiles(UriListToDropFiles(targets["text/uri-list"]))) {
            files += (files.empty() ? "" : ",") + BaseName(path);
        }
        return "files " + files;
    }
    if (targets.contains("UTF8_STRING")) {
        return "text " + targets["UTF8_STRING"];
    }
    if (targets.contains("image/png")) {
        return "image";
    }
    // Rich formats alone (a picture in the chat app's own format, without text).
    return content.empty() ? "nothing" : "rich " + content.front().name;
}

// The send steps on the simulated desktop of a sender test, with the chat window, its profile in
// the supported-app table and the follow data that makes it the target.
class SenderFixture : public DesktopFixture {
protected:
    // Singletons are reset so state from an earlier test cannot leak in. The DPI pair is saved
    // before being forced to adaptDpi true and scale 100, so the destructor can put the old values
    // back.
    SenderFixture() {
        ConfigManager::GetInstance().ResetForTest();
        FollowManager::GetInstance().ResetForTest();
        FaqSender::GetInstance().ResetForTest();
        UiaTable::GetInstance().Reset();
        SetFirstDropPending(true);
        GlobalData& data = GlobalData::GetInstance();
        m_adaptDpi = data.adaptDpi;
        m_dpiScale = data.dpiScale;
        data.adaptDpi = true;
        data.dpiScale = 100;
        data.loggedIn = true;
        Setting().winMode = 1;
        Setting().showFloat = false;
        m_start = GetTickCount64();
    }
    // Resets the same singletons, drops the UI automation factory, restores DPI and logs out, then
    // pumps the UI so queued work finishes before the next test starts.
    ~SenderFixture() override {
        FaqSender::GetInstance().ResetForTest();
        FollowManager::GetInstance().ResetForTest();
        ConfigManager::GetInstance().ResetForTest();
        UiaTable::GetInstance().Reset();
        SetUiAutomationFactory(nullptr);
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = m_adaptDpi;
        data.dpiScale = m_dpiScale;
        data.loggedIn = false;
        ui.PumpUntilIdle();
    }

    static SystemSetting& Setting() { return ConfigManager::GetInstance().GetSystemSetting(); }

    // A chat window of the app (added to the table with its JSON fields) in front and followed.
    HWND Chat(const std::string& profileFields, RECT rect = {100, 100, 900, 700}) {
        ConfigManager& config = ConfigManager::GetInstance();
        // profileFields is spliced in after the class member's trailing comma, so it must be one
        // or more JSON members with no leading comma, e.g. "\"exe\":\"x.exe\"".
        config.ParseSupportImJson(R"({"profile":{"supportim":[{"name":"测试","class":"ChatWindow",)" + profileFields +
                                  "}]}}");
        // Abort rather than go on, since back() below would be called on an empty list.
        if (config.GetProfiles().empty()) {
            ADD_FAILURE() << "profile not read: " << profileFields;
            std::abort();
        }
        // The profile just parsed is taken to be the last one in the list.
        SupportIM* app = config.GetProfiles().back().get();
        SimulatedDesktop::Window window;
        window.classHint = {u"chat", u"ChatWindow"};
        window.title = u"客户";
        window.pid = 4242;
        window.rect = rect;
        const HWND hwnd = desktop->AddWindow(window);
        desktop->SetForeground(hwnd);
        // One entry links the profile to the window, with hwnd and topHwnd the same. Making it
        // current and front is what marks this window as the send target.
        auto entry = std::make_unique<FollowEntry>();
        entry->app = app;
        entry->hwnd = hwnd;
        entry->topHwnd = hwnd;
        FollowManager& follow = FollowManager::GetInstance();
        follow.currentEntry = follow.Insert(std::move(entry));
        follow.frontWindow = hwnd;
        chatWindow = hwnd;
        // Setup events are cleared, so Summary() and Keys() start from here.
        ResetClock();
        return hwnd;
    }
    // A window of a different process that is neither in front nor followed; events sent to it get
    // "@other" in Summary().
    HWND Other() {
        SimulatedDesktop::Window window;
        window.classHint = {u"editor", u"Editor"};
        window.title = u"记事本";
        window.pid = 777;
        window.rect = {0, 0, 400, 300};
        return desktop->AddWindow(window);
    }
    void ResetClock() {
        desktop->ClearEvents();
        m_start = GetTickCount64();
    }
    // Writes a 24×24 PNG into the test folder. A nonzero size pads the file out to that many
    // bytes.
    std::u16string Image(const std::string& name, uintmax_t size = 0) {
        const std::filesystem::path path = Folder() / name;
        fixtures::SaveQuadrants(path, 24, 24, ImageFormat::Png);
        if (size > 0) {
            fixtures::PadFileTo(path, size);
        }
        return FromFsPath(path);
    }
    std::u16string Doc(const std::string& name) { return FromFsPath(File(name, "document " + name)); }

    // The steps a chat app sees, with their times from the start of the test.
    std::vector<std::string> Summary() const {
        std::vector<std::string> lines;
        for (const SimulatedDesktop::Event& e : desktop->Events()) {
            std::string what;
            switch (e.kind) {
            case SimulatedDesktop::Event::Activate:
                // A nonzero code means the activation was granted.
                what = e.code ? "activate" : "activate refused";
                break;
            case SimulatedDesktop::Event::ButtonDown:
                what = "click " + std::to_string(e.point.x) + "," + std::to_string(e.point.y);
                break;
            case SimulatedDesktop::Event::PostMessage:
                // Posted messages other than WM_LBUTTONDOWN leave what empty and are skipped
                // below.
                if (e.code == WM_LBUTTONDOWN) {
                    what = "posted click " + std::to_string(GET_X_LPARAM(e.lParam)) + "," +
                           std::to_string(GET_Y_LPARAM(e.lParam));
                }
                break;
            case SimulatedDesktop::Event::Paste:
                // A nonzero code marks a paste delivered as a message instead of as keys.
                what = "paste " + DescribePaste(e.content) + (e.code ? " (message)" : "");
                break;
            case SimulatedDesktop::Event::Enter:
                what = std::string(e.modifiers & MOD_CONTROL ? "ctrl+enter" : "enter") + (e.code ? " (message)" : "");
                break;
            case SimulatedDesktop::Event::Drop: {
                std::string files;
                for (const std::u16string& f : e.files) {
                    files += (files.empty() ? "" : ",") + BaseName(f);
                }
                what = "drop " + files;
                break;
            }
            case SimulatedDesktop::Event::DropRefused:
                what = "drop refused";
                break;
            default:
                break;
            }
            // Key events and any unlisted kinds produce no line.
            if (what.empty()) {
                continue;
            }
            // Times are relative to m_start, e.g. a paste 250 ms after ResetClock() reads "250
            // paste text hi".
            std::string line = std::to_string(e.time - m_start) + " " + what;
            // Only marked when a chat window is set and the event names a window.
            if (chatWindow && e.window && e.window != chatWindow) {
                line += " @other";
            }
            // Consecutive identical lines are collapsed, so two enters in the same millisecond
            // show once.
            if (lines.empty() || lines.back() != line) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    // The keys injected, in order ("+ctrl", "-ctrl"), with the window they went to.
    std::vector<std::string> Keys() const {
        std::vector<std::string> keys;
        for (const SimulatedDesktop::Event& e : desktop->Events()) {
            if (e.kind == SimulatedDesktop::Event::KeyDown || e.kind == SimulatedDesktop::Event::KeyUp) {
                // Down events print "+", up events "-"; events to every window are listed, in
                // recorded order.
                keys.push_back((e.kind == SimulatedDesktop::Event::KeyDown ? "+" : "-") + KeyName(e.code));
            }
        }
        return keys;
    }
    std::vector<MessageBoxRequest> Boxes() { return ui.MessageBoxes().Requests(); }

    UiTestHarness ui;
    // The window the summary calls the chat window; others are marked "@other".
    HWND chatWindow = nullptr;

private:
    // Tick-count origin for Summary() times.
    uint64_t m_start = 0;
    // Saved DPI globals, written back in the destructor.
    bool m_adaptDpi = true;
    int m_dpiScale = 100;
};

} // namespace chatapptest
