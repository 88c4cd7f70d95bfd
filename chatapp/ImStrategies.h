#pragma once

#include "platform/desktop/UiAutomation.h"
#include "platform/win/WinTypes.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>

// How a chat app is made to take the message the sender put on the clipboard: one general
// sequence (focus, click, paste, Enter) and the strategies of the apps that need their own.
// Each returns 0, or the error that stopped it (kErrorTargetNotInFront when the chat window was no
// longer in front, kErrorHotkeyKeyHeld, kErrorPasteNotTaken before an Enter: see InputSimulation.h);
// keys it pressed are released whatever happens.

int Copy2IMAction(HWND input, bool send, int pasteMode, int ctrlMode, int click, bool isFirst, int hook, int focusPause,
                  int clickPause, int pastePause, std::u16string_view appId);
int Copy2IMActionWeChat(HWND input, bool send, int focusPause);
int Copy2IMActionWeixin(HWND input, bool send, int focusPause, int pastePause);
int Copy2IMActionQianNiu(HWND input, int click, bool send, int focusPause, int clickPause);
int Copy2IMActionUIAutomation(HWND input, bool send, int pasteMode, int ctrlMode, int click, bool isFirst,
                              int focusPause, int clickPause, int pastePause, std::u16string_view appId);

// The input element of a chat window whose app is reached through UI Automation ("DingTalk" and
// "xiaohongshuqianfan"). The follow check adds windows (UI thread); the sending thread searches and
// focuses (one send at a time). Entries stay for the life of the process. The lock guards the
// table only: the app is asked without it (it may be slow to answer), so the elements are shared.
struct UiaTarget {
    HWND window = nullptr;
    int attemptsLeft = 10;
    std::shared_ptr<IUIAutomationElement> root;
    std::shared_ptr<IUIAutomationElement> input;
    bool searching = false; // a lookup for this window is under way
};

class UiaTable {
public:
    static UiaTable& GetInstance();

    // Adds the window with 10 attempts when it is not in the table yet.
    void Add(HWND window);
    bool Contains(HWND window) const;
    int AttemptsLeft(HWND window) const;
    // Drops every entry and the automation object (tests, and the end of the main window).
    void Reset();

private:
    friend bool FocusInputElement(HWND input, std::u16string_view appId, int focusPause, int sleepMinimum);
    mutable std::mutex m_lock;
    std::shared_ptr<IUIAutomation> m_automation;
    bool m_automationTried = false;
    std::map<HWND, UiaTarget> m_targets;
};

// Whether the input element of the window has the keyboard focus afterwards; sleepMinimum raises a
// focus pause of 0 or less (0: no minimum).
bool FocusInputElement(HWND input, std::u16string_view appId, int focusPause, int sleepMinimum);
std::unique_ptr<IUIAutomationElement> FindFirstElementByProperty(IUIAutomation& automation, IUIAutomationElement& root,
                                                                 int propertyId, std::u16string_view value);
// The wait of a UI Automation send for its window to come to the front: rounds 2 to 5, each after
// a sleep of the pause (at least minimumSleep).
void WaitForForeground(HWND input, int pause, int minimumSleep);
