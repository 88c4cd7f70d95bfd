/*
 * Edits the hotkey of one reply. The base dialog records keys, which the main window forwards as
 * message 2045, and reads the changed text. Save first checks that a new key combination can be
 * registered, then sends the change to the service. The service's answer returns to this window as
 * WM_FAQ_HOTKEY_CHANGED. On success the hotkey manager moves the text to this reply and registers
 * reply hotkeys again, the owner hears of each reply whose hotkey changed, the top-used views are
 * updated, and the dialog closes with 1. OpenFaqHotKeyWnd opens at most one such dialog at a time.
 */
#include "editors/FaqHotKeyWnd.h"

#include "chatapp/ChatAppMessages.h"
#include "chatapp/FaqSender.h"
#include "chatapp/HotkeyItem.h"
#include "chatapp/HotkeyManager.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

#include <algorithm>

namespace {
// From the main window: a registered reply hotkey was pressed while this dialog was in front.
constexpr UINT kHotkeyKeyMessage = 2045;
} // namespace

CFaqHotKeyWnd::CFaqHotKeyWnd(HWND owner, int replyId, std::u16string currentText, EditorServices services)
    : CHotkeyDialogBase(std::move(currentText)), m_owner(owner), m_replyId(replyId), m_services(std::move(services)) {}

CFaqHotKeyWnd::~CFaqHotKeyWnd() = default;

void CFaqHotKeyWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    // Each entry pairs a shown label with the stored modifier value; the first stands for no
    // modifier and stores an empty value.
    InitHotkeyControls({{u"功能键（无）", u""}, {u"Ctrl", u"Ctrl"}, {u"Ctrl + Shift", u"Ctrl_Shift"}});
    BindClick(m_pm, u"save_btn", [this] { Save(); });
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void CFaqHotKeyWnd::Save() {
    std::u16string text;
    // While a request is pending, or when nothing changed, Save does nothing; the pending flag
    // keeps a second click from sending twice.
    if (m_pending || !ReadChangedHotkey(text)) {
        return;
    }
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    // A key another program holds is found before anything is sent; a text another reply holds is
    // ours to move.
    if (!text.empty() && !hotkeys.FindByText(text)) {
        // The check registers the combination on the main window, the same window OnSaved assigns
        // to; a failure means the combination is held elsewhere.
        m_newHotkey->window = GlobalData::GetInstance().systemConf.mainWnd;
        if (!m_newHotkey->Register()) {
            ShowStatus(kHotkeyTaken);
            return;
        }
        // The trial registration is undone and the object reset, so it is not later taken for a
        // live registration.
        m_newHotkey->Unregister();
        m_newHotkey->id = 0;
        m_newHotkey->registered = false;
    }
    if (!m_services.queueTask) {
        Logger::GetInstance().Warn("(Faq Hotkey Wnd) no task queue: the hotkey stays as it was");
        return;
    }
    // The sent text is kept for OnSaved, which moves the hotkey from m_currentText to it.
    m_sentText = text;
    m_pending = true;
    m_services.queueTask(MakeEditTask(10, 1, kApiAnswerHotkeyUpdate,
                                      {{"id", std::to_string(m_replyId)}, {"hotkey", Utf16ToUtf8(text)}}, m_hWnd));
}

void CFaqHotKeyWnd::OnSaved() {
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    // Returns the reply that held the text before. A value above 0 that is not this reply means a
    // second reply lost its hotkey, and the owner is told about that one too.
    const int previous =
        hotkeys.AssignReplyHotkey(m_currentText, m_sentText, m_replyId, GlobalData::GetInstance().systemConf.mainWnd);
    hotkeys.RegisterReplyHotkeys();
    if (m_owner) {
        ::PostMessage(m_owner, WM_FAQ_HOTKEY_CHANGED, static_cast<WPARAM>(m_replyId), 0);
        if (previous > 0 && previous != m_replyId) {
            ::PostMessage(m_owner, WM_FAQ_HOTKEY_CHANGED, static_cast<WPARAM>(previous), 0);
        }
    }
    FaqSender& sender = FaqSender::GetInstance();
    // For a reply in the top-used list, the faq sort and global search windows are only sent
    // WM_TOPUSED_CHANGED. Otherwise the top-used list itself is refreshed, with the previous
    // holder's id passed along.
    if (std::find(sender.topUsedList.begin(), sender.topUsedList.end(), m_replyId) != sender.topUsedList.end()) {
        if (const HWND faqSort = GlobalData::GetInstance().faqSortWindow.load()) {
            ::PostMessage(faqSort, WM_TOPUSED_CHANGED, 0, 0);
        }
        if (const HWND search = sender.globalSearchWindow.load()) {
            ::PostMessage(search, WM_TOPUSED_CHANGED, 0, 0);
        }
    } else {
        sender.RefreshTopUsed(2, previous);
    }
    // Closes with 1 only after the change has been applied locally.
    Close(1);
}

LRESULT CFaqHotKeyWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        if (uMsg == WM_FAQ_HOTKEY_CHANGED) {
            bHandled = TRUE;
            // The reply payload is taken whether the save succeeded or not; with no payload the
            // status shows empty text.
            const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
            // Cleared before either branch, so a refused save can be tried again.
            m_pending = false;
            // wParam 1 means success; any other value shows the service's message.
            if (wParam == 1) {
                OnSaved();
            } else {
                ShowStatus(reply ? reply->message : std::u16string());
            }
            return 0;
        }
        if (uMsg == kHotkeyKeyMessage) {
            bHandled = TRUE;
            log.Info("CFaqHotKeyWnd::OnEventHotKey    chkey = " + std::to_string(wParam));
            // The key code in wParam goes to the base dialog's recorder.
            RecordKey(static_cast<unsigned>(wParam));
            return 0;
        }
    } catch (const std::exception& e) {
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CFaqHotKeyWnd::HandleCustomMessage");
    }
    return CHotkeyDialogBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

int OpenFaqHotKeyWnd(HWND owner, int replyId, const std::u16string& currentText) {
    // A dialog that is already open is brought to the front, and this call returns -1 without
    // opening a second one.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CFaqHotKeyWnd"))) {
        SetForegroundWindow(open);
        return -1;
    }
    auto* window = WindowImplBase::New<CFaqHotKeyWnd>(owner, replyId, currentText);
    // A failed create also returns -1.
    if (!window->Create(owner, kTitleHotKey, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    // Returns the modal code, which is 1 after a successful save.
    return static_cast<int>(window->ShowModal());
}
