#include "app/SettingSeams.h"

#include "editors/AiHotKeyWnd.h"
#include "editors/ColorWnd.h"
#include "foundation/UiTexts.h"
#include "kbwindow/PhraseWnd.h"
#include "kbwindow/ShortCutWnd.h"
#include "platform/win/Window.h"
#include "shell/SettingServices.h"
#include "shell/UpgradeCheck.h"

namespace {

HWND PrepareColorPicker(HWND existing, HWND owner, int scope) {
    CColorWnd* picker = nullptr;
    if (existing && ::IsWindow(existing)) {
        picker = dynamic_cast<CColorWnd*>(WindowImplBase::FromHandle(existing));
    }
    if (!picker) {
        picker = WindowImplBase::New<CColorWnd>(owner);
        // A top-most tool window from the start: a style changed on a shown window maps it anew on
        // X, and the window manager may then leave it without the focus.
        if (!picker->Create(owner, kTitleColor, kColorWndStyle, WS_EX_TOOLWINDOW | WS_EX_TOPMOST)) {
            return nullptr;
        }
    }
    picker->SetScope(scope);
    return picker->GetHWND();
}

} // namespace

void InstallSettingServices(std::function<void(const FaqDialogRequest&)> openDialog) {
    SettingServices& services = GetSettingServices();
    services.openDialog = std::move(openDialog);
    services.openShortCut = [](HWND owner) { OpenShortCutWnd(owner); };
    services.openPhrase = [](HWND searchBox, HWND owner) { OpenPhraseWnd(searchBox, owner); };
    services.openAiHotKey = [](HWND owner, HWND globalSearch) { OpenAiHotKeyWnd(owner, globalSearch); };
    services.colorPicker = &PrepareColorPicker;
    services.checkUpgrade = &CheckUpgradeFromSettings;
}
