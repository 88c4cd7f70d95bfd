#include "shell/UpgradeWnd.h"

#include "chatapp/ChatAppMessages.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/win/Window.h"
#include "service/TaskManager.h"
#include "shell/UpgradeCheck.h"

#include <filesystem>
#include <system_error>

CUpgradeWnd::CUpgradeWnd(int* exitFlagSlot) : m_exitFlagSlot(exitFlagSlot) {
    SetExitFlag(0);
}

void CUpgradeWnd::SetExitFlag(int flag) {
    m_exitFlag = flag;
    if (m_exitFlagSlot) {
        *m_exitFlagSlot = flag;
    }
}

void CUpgradeWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    const UpgradeInfo& info = GlobalData::GetInstance().upgradeInfo;
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleUpgrade);
    }
    if (auto* version = m_pm.FindControl<CLabelUI>(u"new_ver")) {
        version->SetText(std::u16string(kUpgradeVersionPrefix) + Utf8ToUtf16(info.newestVersion));
    }
    if (auto* notes = m_pm.FindControl<CLabelUI>(u"new_ver_msg")) {
        notes->SetText(info.newestMessage.empty() ? std::u16string(kUpgradeDefaultMessage)
                                                  : Utf8ToUtf16(info.newestMessage));
    }
    m_downloadBtn = m_pm.FindControl(u"downloadbtn");
    m_installBtn = m_pm.FindControl(u"installbtn");
    m_cancelBtn = m_pm.FindControl(u"cancelbtn");
    // An installer of this version downloaded by an earlier run is used again.
    ShowInstall(IsUpgradeFileValid());
    if (info.newestForce == "1") {
        SetExitFlag(1);
        if (m_cancelBtn) {
            m_cancelBtn->SetVisible(false);
        }
        if (CControlUI* close = m_pm.FindControl(u"closebtn")) {
            close->SetVisible(false);
        }
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
}

void CUpgradeWnd::ShowInstall(bool install) {
    if (m_downloadBtn) {
        m_downloadBtn->SetVisible(!install);
    }
    if (m_installBtn) {
        m_installBtn->SetVisible(install);
    }
}

void CUpgradeWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        if (msg.pSender == m_downloadBtn) {
            OnDownload();
            return;
        }
        if (msg.pSender == m_installBtn) {
            OnInstall();
            return;
        }
        if (msg.pSender == m_cancelBtn) {
            Close(2);
            return;
        }
    }
    CustomWindowImplBase::Notify(msg);
}

void CUpgradeWnd::OnDownload() {
    if (m_downloadBtn) {
        m_downloadBtn->SetText(kUpgradeDownloading);
        m_downloadBtn->SetEnabled(false);
    }
    // A second click while a download runs only changes the button: the running one ends with
    // WM_DOWNLOAD_UPGRADE_END to whichever upgrade window is open then.
    const std::string url = GlobalData::GetInstance().upgradeInfo.newestUrl;
    if (TaskManager::GetInstance().StartUpgradeDownload(Utf8ToUtf16(url))) {
        Logger::GetInstance().Info("(Upgrade Wnd) new thread (download upgrade)");
    }
}

void CUpgradeWnd::OnInstall() {
    const std::u16string setup = GlobalData::GetInstance().systemConf.GetSetupExePath();
    // The file may have changed since the window checked it: it is checked again right before it
    // runs, and a file that no longer matches goes the way of a failed download.
    if (!IsUpgradeFileValid()) {
        Logger::GetInstance().Warn("(Upgrade Wnd) the installer does not match its digest; deleted");
        std::error_code ec;
        std::filesystem::remove(ToFsPath(setup), ec);
        Close(2);
        return;
    }
    if (!StartUpgradeInstaller()) {
        Logger::GetInstance().Error("(Upgrade Wnd) the installer could not be started: " + Utf16ToUtf8(setup));
        ShowMessageBox(m_hWnd, kUpgradeStartFailed, kProductCaption, MB_SYSTEMMODAL | MB_ICONERROR);
        Close(2);
        return;
    }
    SetExitFlag(1);
    Close(1);
    // At start there is no main window yet; the start ends by the exit flag instead.
    if (const HWND main = GlobalData::GetInstance().systemConf.mainWnd) {
        ::PostMessage(main, WM_EXIT_APP, 0, 0);
    }
}

LRESULT CUpgradeWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        if (uMsg == WM_DOWNLOAD_UPGRADE_END) {
            bHandled = TRUE;
            log.Info("(Upgrade Wnd) RECV MSG : WM_DOWNLOAD_UPGRADE_END");
            if (IsUpgradeFileValid()) {
                ShowInstall(true);
            } else {
                // For a forced update the exit flag is 1 already: the program ends.
                std::error_code ec;
                std::filesystem::remove(ToFsPath(GlobalData::GetInstance().systemConf.GetSetupExePath()), ec);
                Close(2);
            }
            return 0;
        }
    } catch (const std::exception& e) {
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CUpgradeWnd::HandleCustomMessage");
        return 0;
    } catch (...) {
        log.LogMsgException(nullptr, uMsg, wParam, lParam, "CUpgradeWnd::HandleCustomMessage");
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
