/*
 * Shows the chooser of import ways. Each of the three ways has a button, an icon and a tip, and
 * all three are bound to one choice. That choice posts the way's message to the owner and closes
 * the window with result 1; the close button closes it with 2. The opener keeps a single chooser
 * by class name and runs it modally.
 */
#include "bulk/dialogs/UploadModeWnd.h"

#include "editors/EditorSupport.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"

void CUploadModeWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    const std::pair<const char16_t*, UINT> ways[] = {
        {u"select_excel", WM_IMPORT_MODE_EXCEL}, {u"select_zip", WM_IMPORT_MODE_PACKAGE}, {u"select_ai", WM_IMPORT_MODE_AI}};
    for (const auto& [stem, message] : ways) {
        for (const char16_t* suffix : {u"_btn", u"_icon_btn", u"_tip_btn"}) {
            // The message is copied into the capture by name because a structured binding cannot
            // be captured directly before C++20.
            BindClick(m_pm, std::u16string(stem) + suffix, [this, message = message] { Choose(message); });
        }
    }
    if (CControlUI* ai = m_pm.FindControl(u"select_ai_layout")) {
        ai->SetVisible(true);
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CUploadModeWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

void CUploadModeWnd::Choose(UINT message) {
    if (m_owner) {
        ::PostMessage(m_owner, message, 0, 0);
    }
    Close(1);
}

int OpenUploadModeWnd(HWND owner) {
    if (HWND existing = ::FindWindow(WindowClassNameOf(u"CUploadModeWnd"))) {
        ::SetForegroundWindow(existing);
        // The result is -1 both here and when creation fails.
        return -1;
    }
    auto* window = WindowImplBase::New<CUploadModeWnd>(owner);
    if (!window->Create(nullptr, u"导入话术", UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
