/*
 * Shows one login notice as a small topmost window. The constructor keeps the text, kind and
 * owner. InitWindow fills the label, shows the single mark that matches the kind and records the
 * window as the open notice. Both the cancel button and Enter close it with IDCANCEL. The
 * file-level pointer is set in InitWindow and cleared only by that same window's destructor.
 * ShownText and VisibleMark read back what the layout actually displays.
 */
#include "shell/LoginMsgWnd.h"

#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/win/VirtualKeys.h"

namespace {

// Set by InitWindow and cleared by the destructor only while it still points at the dying window;
// null before any notice has been initialised.
CLoginMsgWnd* g_openNotice = nullptr;

// Mark controls in the order of the index InitWindow computes: information, warning, error.
constexpr const char16_t* kMarks[] = {u"msg_info_label", u"msg_warn_label", u"msg_error_label"};

} // namespace

CLoginMsgWnd::CLoginMsgWnd(std::u16string text, int kind, HWND owner)
    : m_text(std::move(text)), m_kind(kind), m_owner(owner) {}

CLoginMsgWnd::~CLoginMsgWnd() {
    if (g_openNotice == this) {
        g_openNotice = nullptr;
    }
}

CLoginMsgWnd* CLoginMsgWnd::OpenNotice() {
    return g_openNotice;
}

void CLoginMsgWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    g_openNotice = this;
    // An empty text leaves whatever the skin's label already holds.
    if (auto* label = m_pm.FindControl<CLabelUI>(u"msg_label"); label && !m_text.empty()) {
        label->SetText(m_text);
    }
    // Maps kind to a mark index: kInformation (1) gives 0 and kWarning (2) gives 1. Every other
    // value gives 2, the error mark, whether it is kError (3) or an unknown 7.
    const int shown = m_kind == kInformation ? 0 : m_kind == kWarning ? 1 : 2;
    for (int i = 0; i < 3; ++i) {
        if (CControlUI* mark = m_pm.FindControl(kMarks[i])) {
            mark->SetVisible(i == shown);
        }
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}

void CLoginMsgWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"cancel_btn") {
        Answer();
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

LRESULT CLoginMsgWnd::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_RETURN) {
        Answer();
        return TRUE;
    }
    return CustomWindowImplBase::ResponseDefaultKeyEvent(wParam);
}

void CLoginMsgWnd::Answer() {
    Close(IDCANCEL);
}

std::u16string CLoginMsgWnd::ShownText() const {
    const auto* label = m_pm.FindControl<CLabelUI>(u"msg_label");
    return label ? label->GetText() : std::u16string();
}

std::u16string CLoginMsgWnd::VisibleMark() const {
    // Returns the first visible mark in kMarks order, or an empty text when no mark is visible or
    // none exists in the layout.
    for (const char16_t* name : kMarks) {
        if (const CControlUI* mark = m_pm.FindControl(name); mark && mark->IsVisible()) {
            return name;
        }
    }
    return {};
}
