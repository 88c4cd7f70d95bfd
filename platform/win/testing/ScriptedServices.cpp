/*
 * Test doubles for the layer's message box, menu, file dialog, system information and tray
 * services. Each keeps its state behind its own mutex. The test queues answers or sets values; the
 * code under test calls the override, which records the request and takes the oldest queued
 * answer, or a fixed default when the queue is empty. The script callbacks (onShow, onTrack,
 * keyState) run with the lock released.
 */
#include "platform/win/testing/ScriptedServices.h"

#include "platform/win/Window.h"

namespace {

// Picks the button an unscripted box answers. Only the type bits of the style count, so
// MB_YESNOCANCEL | MB_ICONWARNING gives IDYES, and MB_OK, MB_OKCANCEL or any type not listed give
// IDOK.
int FirstButtonOf(UINT style) {
    switch (style & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

} // namespace

void ScriptedMessageBoxes::Answer(int answer) {
    std::lock_guard lock(m_lock);
    m_answers.push_back(answer);
}

std::vector<MessageBoxRequest> ScriptedMessageBoxes::Requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

size_t ScriptedMessageBoxes::PendingAnswers() const {
    std::lock_guard lock(m_lock);
    return m_answers.size();
}

// The request is recorded and the lock dropped before onShow runs. The script may then call Answer
// or Requests from inside it without deadlocking on the non-recursive mutex, and an answer it
// queues there is the one this box returns.
int ScriptedMessageBoxes::Show(const MessageBoxRequest& request) {
    {
        std::lock_guard lock(m_lock);
        m_requests.push_back(request);
    }
    if (onShow) {
        onShow(request);
    }
    std::lock_guard lock(m_lock);
    if (m_answers.empty()) {
        return FirstButtonOf(request.style);
    }
    // Queued answers are used in order, one per box, whatever the box's style.
    const int answer = m_answers.front();
    m_answers.pop_front();
    return answer;
}

void ScriptedMenus::Choose(UINT id) {
    std::lock_guard lock(m_lock);
    m_choices.push_back(id);
}

std::vector<TrackedMenu> ScriptedMenus::Tracked() const {
    std::lock_guard lock(m_lock);
    return m_tracked;
}

UINT ScriptedMenus::Track(const MenuTrackRequest& request) {
    TrackedMenu tracked;
    // The items are copied now, while the menu exists; with no menu the record holds an empty item
    // list.
    if (request.menu) {
        tracked.items = request.menu->Items();
    }
    tracked.flags = request.flags;
    tracked.at = request.at;
    tracked.exclude = request.exclude;
    tracked.owner = request.owner;
    {
        std::lock_guard lock(m_lock);
        m_tracked.push_back(tracked);
    }
    if (onTrack) {
        onTrack(tracked);
    }
    // As in Show, the lock is taken again only after onTrack, so a Choose made there decides this
    // very menu.
    std::lock_guard lock(m_lock);
    if (m_choices.empty()) {
        return 0;
    }
    const UINT id = m_choices.front();
    m_choices.pop_front();
    return id;
}

void ScriptedFileDialogs::Answer(std::vector<std::u16string> paths) {
    std::lock_guard lock(m_lock);
    // An error code of 0 marks a normal answer; an empty path list here reads as a cancel.
    m_answers.push_back({std::move(paths), 0});
}

void ScriptedFileDialogs::Fail(uint32_t errorCode) {
    std::lock_guard lock(m_lock);
    // A failure carries no paths, only its code.
    m_answers.push_back({{}, errorCode});
}

std::vector<FileDialogRequest> ScriptedFileDialogs::Requests() const {
    std::lock_guard lock(m_lock);
    return m_requests;
}

FileDialogResult ScriptedFileDialogs::Run(const FileDialogRequest& request) {
    // There is no callback here, so the lock is held throughout; an unscripted dialog returns a
    // default-constructed result.
    std::lock_guard lock(m_lock);
    m_requests.push_back(request);
    if (m_answers.empty()) {
        return {};
    }
    FileDialogResult result = std::move(m_answers.front());
    m_answers.pop_front();
    return result;
}

// The default primary screen has a work area 40 pixels shorter than the screen, at 96 DPI.
ScriptedSystemInfo::ScriptedSystemInfo() {
    m_screen.geometry = {0, 0, 1920, 1080};
    m_screen.workArea = {0, 0, 1920, 1040};
    m_screen.dpi = 96;
}

void ScriptedSystemInfo::SetKeyDown(unsigned virtualKey, bool down) {
    std::lock_guard lock(m_lock);
    if (down) {
        m_down.insert(virtualKey);
    } else {
        m_down.erase(virtualKey);
    }
}

void ScriptedSystemInfo::SetCursorPos(POINT point) {
    std::lock_guard lock(m_lock);
    m_cursor = point;
}

void ScriptedSystemInfo::SetDoubleClickTime(UINT milliseconds) {
    std::lock_guard lock(m_lock);
    m_doubleClick = milliseconds;
}

void ScriptedSystemInfo::SetScreen(const ScreenInfo& screen) {
    std::lock_guard lock(m_lock);
    m_screen = screen;
}

size_t ScriptedSystemInfo::KeyQueries() const {
    std::lock_guard lock(m_lock);
    return m_keyQueries;
}

bool ScriptedSystemInfo::IsKeyDown(unsigned virtualKey) {
    {
        std::lock_guard lock(m_lock);
        ++m_keyQueries;
    }
    // keyState runs outside the lock and may return nullopt to defer to the keys set with
    // SetKeyDown; a key never set reads as up.
    if (keyState) {
        if (const std::optional<bool> down = keyState(virtualKey)) {
            return *down;
        }
    }
    std::lock_guard lock(m_lock);
    return m_down.count(virtualKey) > 0;
}

POINT ScriptedSystemInfo::CursorPos() {
    std::lock_guard lock(m_lock);
    return m_cursor;
}

UINT ScriptedSystemInfo::DoubleClickTime() {
    std::lock_guard lock(m_lock);
    return m_doubleClick;
}

ScreenInfo ScriptedSystemInfo::PrimaryScreen() {
    std::lock_guard lock(m_lock);
    return m_screen;
}

void ScriptedTray::SetAvailable(bool available) {
    std::lock_guard lock(m_lock);
    m_available = available;
}

std::optional<NOTIFYICONDATA> ScriptedTray::Icon(HWND owner, UINT id) const {
    std::lock_guard lock(m_lock);
    auto it = m_icons.find({owner, id});
    // Returns a copy, so a later Modify leaves what the test holds unchanged.
    return it == m_icons.end() ? std::nullopt : std::optional<NOTIFYICONDATA>(it->second);
}

size_t ScriptedTray::IconCount() const {
    std::lock_guard lock(m_lock);
    return m_icons.size();
}

// The callback message is read under the lock but posted after the lock is released, with the icon
// id in wParam and the mouse message in lParam. Returns false for an unknown icon or when
// PostMessage fails.
bool ScriptedTray::Click(HWND owner, UINT id, UINT mouseMessage) {
    UINT callback = 0;
    {
        std::lock_guard lock(m_lock);
        auto it = m_icons.find({owner, id});
        if (it == m_icons.end()) {
            return false;
        }
        callback = it->second.uCallbackMessage;
    }
    return PostMessage(owner, callback, id, static_cast<LPARAM>(mouseMessage)) != FALSE;
}

bool ScriptedTray::IsAvailable() {
    std::lock_guard lock(m_lock);
    return m_available;
}

bool ScriptedTray::Add(const NOTIFYICONDATA& data) {
    std::lock_guard lock(m_lock);
    // An icon is keyed by owner window and id. Adding the same pair twice, or any icon while no
    // tray is available, fails and leaves the stored data as it was.
    if (!m_available || m_icons.count({data.hWnd, data.uID})) {
        return false;
    }
    m_icons[{data.hWnd, data.uID}] = data;
    return true;
}

bool ScriptedTray::Modify(const NOTIFYICONDATA& data) {
    std::lock_guard lock(m_lock);
    auto it = m_icons.find({data.hWnd, data.uID});
    if (it == m_icons.end()) {
        return false;
    }
    NOTIFYICONDATA& icon = it->second;
    // Only fields whose NIF_ flag is set in the new data are copied: with just NIF_TIP set, the
    // icon file and the callback message stay as they were.
    if (data.uFlags & NIF_TIP) {
        icon.tip = data.tip;
    }
    if (data.uFlags & NIF_ICON) {
        icon.iconFile = data.iconFile;
    }
    if (data.uFlags & NIF_MESSAGE) {
        icon.uCallbackMessage = data.uCallbackMessage;
    }
    return true;
}

bool ScriptedTray::Remove(HWND owner, UINT id) {
    std::lock_guard lock(m_lock);
    // True only when an icon with that owner and id was present.
    return m_icons.erase({owner, id}) > 0;
}
