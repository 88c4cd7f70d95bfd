/*
 * Fills the global upgrade record with a sample release, forced or optional, then creates, centres
 * and shows the upgrade window that reads it, returning the same pair type the shell pictures use.
 */
#include "tests/gallery/UpgradePictures.h"

#include "foundation/GlobalData.h"
#include "foundation/UiTexts.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"
#include "shell/UpgradeWnd.h"

namespace upgradepictures {

shellpictures::Made UpgradeWnd(bool forced) {
    UpgradeInfo& info = GlobalData::GetInstance().upgradeInfo;
    // The record is reset first so nothing from an earlier call carries over; the force flag is
    // the string 1 or 0.
    info = UpgradeInfo();
    info.upgrade = true;
    info.newestVersion = "3.2.0";
    info.newestUrl = "https://api.verbika.com/client/upgrade/installer";
    info.newestMd5 = "0123456789abcdef0123456789abcdef";
    info.newestForce = forced ? "1" : "0";
    info.newestMessage = forced ? "本次为重要安全更新，请立即升级。\n1. 修复登录会话在网络切换后失效的问题\n"
                                  "2. 加强安装包校验"
                                : "1. 知识库支持按拼音首字母快速搜索\n2. 云文档上传支持断点续传\n"
                                  "3. 优化高分辨率屏幕下的显示效果\n4. 修复部分聊天软件中无法自动发送的问题\n"
                                  "5. 修复设置页面偶尔无法保存的问题";
    auto* window = WindowImplBase::New<CUpgradeWnd>();
    if (!window->Create(nullptr, kTitleUpgrade, UI_WNDSTYLE_DIALOG, 0)) {
        return {};
    }
    window->CenterWindow();
    ::ShowWindow(window->GetHWND(), SW_SHOW);
    return {window->GetHWND(), &window->GetPaintManager()};
}

} // namespace upgradepictures
