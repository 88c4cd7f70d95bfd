#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <string>

// The upgrade window: the announced version and its notes, the installer download in the
// background, and the install that ends the program. It shows the upgrade record that GlobalData
// holds. Its exit flag is 1 when the program must end: the installer was started, or the update is
// forced (then closing the window any way ends the program at start).
class CUpgradeWnd : public CustomWindowImplBase {
public:
    // The exit flag is mirrored into *exitFlagSlot when given: the toolkit frees the window object
    // when its window goes, before the opener could read the field.
    explicit CUpgradeWnd(int* exitFlagSlot = nullptr);

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CUpgradeWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CUpgradeWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    int GetExitFlag() const { return m_exitFlag; }

    void OnDownload();
    void OnInstall();

private:
    void SetExitFlag(int flag);
    // The download button or the install button, never both.
    void ShowInstall(bool install);

    CControlUI* m_downloadBtn = nullptr;
    CControlUI* m_installBtn = nullptr;
    CControlUI* m_cancelBtn = nullptr;
    int m_exitFlag = 0;
    int* m_exitFlagSlot = nullptr;
};
