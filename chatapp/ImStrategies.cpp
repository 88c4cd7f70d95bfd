#include "chatapp/ImStrategies.h"

#include "chatapp/InputSimulation.h"
#include "data/ConfigManager.h"
#include "foundation/Constants.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/desktop/Desktop.h"
#include "platform/win/Clock.h"

#include <cstdio>

namespace {

void Log(const std::string& line) {
    Logger::GetInstance().Info(line);
}

std::string Num(int64_t value) {
    return std::to_string(value);
}

std::u16string NumW(int64_t value) {
    return AsciiToUtf16(std::to_string(value));
}

bool SendCtrl() {
    const SendContext* context = CurrentSendContext();
    return context && context->sendCtrl;
}

void SleepFor(int milliseconds, const char* what) {
    Log(std::string("sleep for ") + what + ", begin");
    Sleep(static_cast<DWORD>(milliseconds));
    Log(std::string("sleep for ") + what + ", end");
}

int Paste(HWND input, int pasteMode) {
    if (pasteMode == 1) {
        return static_cast<int>(PressCtrlV());
    }
    if (pasteMode == 3) {
        return static_cast<int>(PressCtrlV53kf(input));
    }
    return 0;
}

int Enter(HWND input, bool send, int ctrlMode, int pastePause) {
    if (!send) {
        return 0;
    }
    if (pastePause > 0) {
        Sleep(static_cast<DWORD>(pastePause));
    }
    return static_cast<int>(SendCtrl() && ctrlMode == 2 ? PressEnter53kf(input) : PressEnter());
}

struct ElementSearch {
    int propertyId = 0;
    std::u16string_view value;
};

ElementSearch SearchOf(std::u16string_view appId) {
    if (appId == kAppDingTalk) {
        return {UIA_ClassNamePropertyId, u"im_chat::InputRichTextEdit"};
    }
    if (appId == kAppXiaohongshuQianfan) {
        return {UIA_AutomationIdPropertyId, u"jarvis-reply-textarea"};
    }
    return {};
}

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

} // namespace

// --- The dispatcher and the general sequence ---

int Copy2IMAction(HWND input, bool send, int pasteMode, int ctrlMode, int click, bool isFirst, int hook, int focusPause,
                  int clickPause, int pastePause, std::u16string_view appId) {
    InjectedKeysReleaser release;
    if (hook == 23) {
        return Copy2IMActionWeChat(input, send, focusPause);
    }
    if (hook == 46) {
        return Copy2IMActionWeixin(input, send, focusPause, pastePause);
    }
    if (hook == 21 && (appId == kAppAliWorkbench || appId == kAppAliWorkbenchEn)) {
        return Copy2IMActionQianNiu(input, click, send, focusPause, clickPause);
    }
    if (appId == kAppDingTalk || appId == kAppXiaohongshuQianfan) {
        return Copy2IMActionUIAutomation(input, send, pasteMode, ctrlMode, click, isFirst, focusPause, clickPause,
                                         pastePause, appId);
    }
    Log("Copy2IMAction, click_mode=" + Num(click) + ", auto_replay=" + Num(send ? 1 : 0) +
        ", paste_mode=" + Num(pasteMode) + ", ctrl_mode=" + Num(ctrlMode) + ", click_mode=" + Num(click) +
        ", follow_id=" + Utf16ToUtf8(appId) + ", focus_delay=" + Num(focusPause) + ", click_delay=" + Num(clickPause) +
        ", paste_delay=" + Num(pastePause));
    if (isFirst) {
        FocusIM(input, focusPause);
        if (const DWORD error = ClickIM(input, click, clickPause)) {
            return static_cast<int>(error);
        }
    }
    if (const int error = Paste(input, pasteMode)) {
        return error;
    }
    return Enter(input, send, ctrlMode, pastePause);
}

int Copy2IMActionWeChat(HWND input, bool send, int focusPause) {
    InjectedKeysReleaser release;
    Log("Copy2IMActionWeChat, auto_replay=" + Num(send ? 1 : 0));
    AttachIM(input);
    BringToFront(input);
    if (focusPause > 0) {
        SleepFor(focusPause, "attach");
    }
    int error = static_cast<int>(PasteByKeyboardState(input));
    if (error == 0 && send) {
        error = static_cast<int>(PressEnter());
    }
    DetachIM(input);
    return error;
}

int Copy2IMActionWeixin(HWND input, bool send, int focusPause, int pastePause) {
    InjectedKeysReleaser release;
    Log("Copy2IMActionWeixin, auto_replay=" + Num(send ? 1 : 0) + ", nFocusDelay=" + Num(focusPause) +
        ", nPasteDelay=" + Num(pastePause));
    BringToFront(input);
    if (focusPause > 0) {
        SleepFor(focusPause, "attach");
    }
    if (const int error = static_cast<int>(PressCtrlV())) {
        return error;
    }
    if (pastePause > 0) {
        Sleep(static_cast<DWORD>(pastePause));
    }
    return send ? static_cast<int>(PressEnter()) : 0;
}

int Copy2IMActionQianNiu(HWND input, int click, bool send, int focusPause, int clickPause) {
    InjectedKeysReleaser release;
    Logger::GetInstance().InfoW(u"Copy2IMActionQianNiu, auto_replay=" + NumW(send ? 1 : 0) + u", click_mode=" +
                                NumW(click) + u", click_mode_user=" +
                                NumW(ConfigManager::GetInstance().GetSystemSetting().sendModeQn) + u", focus_delay=" +
                                NumW(focusPause) + u", click_delay=" + NumW(clickPause));
    AttachIM(input);
    BringToFront(input);
    if (focusPause > 0) {
        SleepFor(focusPause, "attach");
    }
    int error = 0;
    if (click == 2) {
        error = static_cast<int>(ClickIMBySendInput(input));
        DetachIM(input);
        if (clickPause > 0) {
            SleepFor(clickPause, "detach");
        }
        AttachIM(input);
        if (clickPause > 0) {
            SleepFor(clickPause, "attach");
        }
    } else if (click > 0) {
        ClickIMByPost(input);
    }
    if (error == 0) {
        error = static_cast<int>(PressCtrlVQianNiu());
    }
    if (error == 0 && send) {
        error = static_cast<int>(PressEnterQianNiu());
    }
    DetachIM(input);
    return error;
}

void WaitForForeground(HWND input, int pause, int minimumSleep) {
    if (GetForegroundWindow() == input) {
        Log("success to set foreground window");
        return;
    }
    const int sleep = pause > 0 ? pause : minimumSleep;
    for (int round = 2; round <= 5; ++round) {
        if (sleep > 0) {
            Sleep(static_cast<DWORD>(sleep));
        }
        if (GetForegroundWindow() == input) {
            Log("success to set foreground window, wait round " + Num(round));
            return;
        }
        Log("foreground window is not the one, still wait round " + Num(round));
    }
}

int Copy2IMActionUIAutomation(HWND input, bool send, int pasteMode, int ctrlMode, int click, bool isFirst,
                              int focusPause, int clickPause, int pastePause, std::u16string_view appId) {
    InjectedKeysReleaser release;
    Logger::GetInstance().InfoW(u"Copy2IMActionUIAutomation, click_mode=" + NumW(click) + u", auto_replay=" +
                                NumW(send ? 1 : 0) + u", paste_mode=" + NumW(pasteMode) + u", ctrl_mode=" +
                                NumW(ctrlMode) + u", click_mode=" + NumW(click) + u", follow_id=" +
                                std::u16string(appId) + u", focus_delay=" + NumW(focusPause) + u", click_delay=" +
                                NumW(clickPause) + u", paste_delay=" + NumW(pastePause));
    if (isFirst) {
        AttachIM(input);
        BringToFront(input);
        if (focusPause > 0) {
            Log("sleep after focus, begin");
            Sleep(static_cast<DWORD>(focusPause));
            Log("sleep after focus, end");
        }
        WaitForForeground(input, focusPause, 0);
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const bool usable = com == S_OK || com == S_FALSE || com == RPC_E_CHANGED_MODE;
        if (!usable) {
            Log("CoInitializeEx failed, return code is " + Hex(com));
        }
        const bool focused = usable && FocusInputElement(input, appId, focusPause, 0);
        DWORD error = 0;
        if (click > 0 && !focused) {
            if (click == 2) {
                error = ClickIMBySendInput(input);
                DetachIM(input);
                if (clickPause > 0) {
                    Log("sleep after click & detach, begin");
                    Sleep(static_cast<DWORD>(clickPause));
                    Log("sleep after click & detach, end");
                }
            } else {
                DetachIM(input);
                ClickIMByPost(input);
            }
        } else {
            DetachIM(input);
        }
        if (com == S_OK || com == S_FALSE) {
            CoUninitialize();
        }
        if (error) {
            return static_cast<int>(error);
        }
    }
    if (const int error = Paste(input, pasteMode)) {
        return error;
    }
    return Enter(input, send, ctrlMode, pastePause);
}

// --- UI Automation ---

UiaTable& UiaTable::GetInstance() {
    static UiaTable table;
    return table;
}

void UiaTable::Add(HWND window) {
    std::lock_guard guard(m_lock);
    if (!m_targets.contains(window)) {
        UiaTarget target;
        target.window = window;
        m_targets.emplace(window, std::move(target));
    }
}

bool UiaTable::Contains(HWND window) const {
    std::lock_guard guard(m_lock);
    return m_targets.contains(window);
}

int UiaTable::AttemptsLeft(HWND window) const {
    std::lock_guard guard(m_lock);
    auto it = m_targets.find(window);
    return it == m_targets.end() ? 0 : it->second.attemptsLeft;
}

void UiaTable::Reset() {
    std::lock_guard guard(m_lock);
    m_targets.clear();
    m_automation.reset();
    m_automationTried = false;
}

std::unique_ptr<IUIAutomationElement> FindFirstElementByProperty(IUIAutomation& automation, IUIAutomationElement& root,
                                                                 int propertyId, std::u16string_view value) {
    std::unique_ptr<IUIAutomationElement> found;
    if (FAILED(automation.FindFirst(&root, propertyId, value, &found))) {
        return nullptr;
    }
    Logger::GetInstance().InfoW(u"==========> Found First Element <========== property-id:" + NumW(propertyId) +
                                u" property-text:" + std::u16string(value));
    return found;
}

bool FocusInputElement(HWND input, std::u16string_view appId, int focusPause, int sleepMinimum) {
    UiaTable& table = UiaTable::GetInstance();
    // The automation object is created once, outside the lock (it may ask the desktop).
    bool create = false;
    {
        std::lock_guard guard(table.m_lock);
        auto it = table.m_targets.find(input);
        if (it == table.m_targets.end()) {
            return false;
        }
        if (!it->second.input && !table.m_automation && !table.m_automationTried) {
            table.m_automationTried = true;
            create = true;
        }
    }
    if (create) {
        std::unique_ptr<IUIAutomation> made;
        const HRESULT hr = CreateUiAutomation(&made);
        if (FAILED(hr)) {
            Log("fail to init ui automation CLSID, return code is " + Hex(hr));
            made.reset();
        }
        std::lock_guard guard(table.m_lock);
        table.m_automation = std::move(made);
    }
    std::shared_ptr<IUIAutomation> automation;
    std::shared_ptr<IUIAutomationElement> root;
    std::shared_ptr<IUIAutomationElement> element;
    {
        std::lock_guard guard(table.m_lock);
        auto it = table.m_targets.find(input);
        if (it == table.m_targets.end()) {
            return false;
        }
        UiaTarget& target = it->second;
        if (!target.input && !target.searching && table.m_automation && target.attemptsLeft > 0) {
            --target.attemptsLeft;
            target.searching = true;
            automation = table.m_automation;
            root = target.root;
        }
        element = target.input;
    }
    if (automation) {
        // Asked without the table's lock: the follow check goes on adding windows meanwhile.
        if (!root) {
            std::unique_ptr<IUIAutomationElement> found;
            const HRESULT hr = automation->ElementFromHandle(input, &found);
            if (FAILED(hr) || !found) {
                Log("fail to init ui automation root, return code is " + Hex(hr));
                found.reset();
            }
            root = std::move(found);
        }
        if (root) {
            const ElementSearch search = SearchOf(appId);
            if (search.propertyId != 0) {
                element = FindFirstElementByProperty(*automation, *root, search.propertyId, search.value);
            }
        }
        std::lock_guard guard(table.m_lock);
        if (auto it = table.m_targets.find(input); it != table.m_targets.end()) {
            it->second.root = root;
            it->second.input = element;
            it->second.searching = false;
        }
    }
    if (!element) {
        Log("ui automation element is not exist");
        return false;
    }
    BOOL flag = FALSE;
    HRESULT hr = element->get_CurrentIsOffscreen(&flag);
    if (FAILED(hr) || flag) {
        Log(std::string("ui automation element, ") + (FAILED(hr) ? "fail to check offscreen (" + Hex(hr) + "), " : "") +
            (SUCCEEDED(hr) && flag ? "offscreen" : ""));
        return false;
    }
    hr = element->get_CurrentIsEnabled(&flag);
    if (FAILED(hr) || !flag) {
        Log(std::string("ui automation element, ") + (FAILED(hr) ? "fail to check enabled (" + Hex(hr) + "), " : "") +
            (SUCCEEDED(hr) && !flag ? "not enabled" : ""));
        return false;
    }
    if (SUCCEEDED(element->get_CurrentHasKeyboardFocus(&flag)) && flag) {
        Log("ui automation element already has keyboard focus");
        return true;
    }
    hr = element->SetFocus();
    if (FAILED(hr)) {
        Log("fail to set ui automation element focus, return code is " + Hex(hr));
        return false;
    }
    int pause = focusPause;
    if (sleepMinimum > 0 && pause <= 0) {
        pause = sleepMinimum;
    }
    if (pause > 0) {
        Sleep(static_cast<DWORD>(pause));
    }
    flag = FALSE;
    if (SUCCEEDED(element->get_CurrentHasKeyboardFocus(&flag)) && flag) {
        Log("success to set ui automation element focus and verified");
        return true;
    }
    Log("set ui automation element focus succeeded but not verified");
    return false;
}
