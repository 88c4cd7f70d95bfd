/*
 * Two modal popups let the editor's user choose where a picture or a file to insert comes from.
 * Each popup binds its choice buttons in InitWindow, and a click runs Choose, which posts the
 * choice to the owner window and closes the popup with 1. The close box closes it with 2 and posts
 * nothing. The file popup also shows and saves the addaslocalfile setting through its check box,
 * and relabels itself for kinds 1 and 2. RunOver creates, centres and runs a popup modally.
 */
#include "editors/AddFaqSourceWnds.h"

#include "data/ConfigManager.h"
#include "editors/EditorMessages.h"
#include "editors/EditorSupport.h"
#include "foundation/Logger.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"

namespace {

// A button, its icon and its tip share one handler, so a click on any of them makes the same
// choice.
void BindChoice(CPaintManagerUI& pm, std::initializer_list<std::u16string_view> names, std::function<void()> onClick) {
    for (const std::u16string_view name : names) {
        BindClick(pm, name, onClick);
    }
}

// The popup is the editor's child window, run modally and centred over it.
// Above the editor, which is top-most itself.
void MakeTopMost(HWND hwnd) {
    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

// Returns -1 without showing anything when the window can't be created; otherwise the modal
// result, which Close sets to 1 after a choice and to 2 from the close box.
template <class T> int RunOver(T* popup, HWND editor, std::u16string_view title) {
    if (!popup->Create(editor, title, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    popup->CenterWindow();
    return static_cast<int>(popup->ShowModal());
}

} // namespace

void CAddFaqImageWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    BindChoice(m_pm, {u"select_local_image_btn", u"select_local_image_icon_btn", u"select_local_image_tip_btn"},
               [this] { Choose(0); });
    BindChoice(m_pm, {u"select_cloud_image_btn", u"select_cloud_image_icon_btn", u"select_cloud_image_tip_btn"},
               [this] { Choose(1); });
    MakeTopMost(m_hWnd);
}

void CAddFaqImageWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

// The choice goes out as wParam (0 or 1) before the popup closes; without an owner the popup still
// closes with 1.
void CAddFaqImageWnd::Choose(int choice) {
    if (m_owner) {
        ::PostMessage(m_owner, WM_ADDFAQ_IMAGE, static_cast<WPARAM>(choice), 0);
    }
    Close(1);
}

void CAddFaqFileWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    auto* check = m_pm.FindControl<CCheckBoxUI>(u"add_file_to_pvx_check");
    if (check) {
        check->SetCheck(ConfigManager::GetInstance().GetSystemSetting().addaslocalfile, false);
        // Each change of the box writes the setting and saves all configuration at once, so it
        // holds even if the popup is then closed without a choice.
        check->OnNotify += [check](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
                ConfigManager& config = ConfigManager::GetInstance();
                config.GetSystemSetting().addaslocalfile = check->GetCheck();
                config.SaveAll();
            }
            return true;
        };
    }
    BindChoice(m_pm, {u"select_file_btn", u"select_file_icon_btn"}, [this] { Choose(0); });
    BindChoice(m_pm, {u"select_pvx_file_btn", u"select_pvx_file_icon_btn", u"select_pvx_file_tip_btn"},
               [this] { Choose(1); });
    // Kind 0 keeps the skin's caption and button text; kinds 1 and 2 replace both.
    if (m_kind == 1 || m_kind == 2) {
        if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
            caption->SetText(m_kind == 1 ? u"插入视频" : u"插入音频");
        }
        if (auto* button = m_pm.FindControl<CButtonUI>(u"select_file_btn")) {
            button->SetText(m_kind == 1 ? u"选择电脑视频" : u"选择电脑音频");
        }
    }
    MakeTopMost(m_hWnd);
}

void CAddFaqFileWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

// lParam repeats the kind so the owner knows which insert to start; for example, a local-file
// choice for audio posts wParam 0 and lParam 2.
void CAddFaqFileWnd::Choose(int choice) {
    if (m_owner) {
        ::PostMessage(m_owner, WM_ADDFAQ_FILE, static_cast<WPARAM>(choice), static_cast<LPARAM>(m_kind));
    }
    Close(1);
}

int RunAddFaqImageWnd(HWND editor) {
    return RunOver(WindowImplBase::New<CAddFaqImageWnd>(editor), editor, u"插入图片");
}

int RunAddFaqFileWnd(HWND editor, int kind) {
    // The title passed here is the same for every kind; InitWindow changes the shown caption for
    // kinds 1 and 2.
    return RunOver(WindowImplBase::New<CAddFaqFileWnd>(editor, kind), editor, u"插入文档");
}
