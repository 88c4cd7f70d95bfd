/*
 * Opens the secondary dialogs modally, one at a time. If a window of the same class is open (for
 * web pages, the same class and title), it is brought to the front instead. The contact, terms and
 * privacy pages open in a 600 by 600 web window.
 */
#include "shell/LaterWindows.h"

#include "foundation/Endpoints.h"
#include "foundation/UiTexts.h"
#include "platform/dui/WindowStyles.h"
#include "shell/GuideWnd.h"
#include "shell/RegWnd.h"
#include "shell/RegisterWebWnd.h"
#include "shell/SettingWnd.h"

#include <memory>

namespace {

// Forwards args to T's constructor; a failed Create returns without showing anything.
template <class T, class... Args>
void RunSingleDialog(std::u16string_view cppClassName, std::u16string_view title, Args&&... args) {
    if (const HWND open = FindWindow(WindowClassNameOf(cppClassName))) {
        SetForegroundWindow(open);
        return;
    }
    auto* window = WindowImplBase::New<T>(std::forward<Args>(args)...);
    if (!window->Create(nullptr, title, UI_WNDSTYLE_DIALOG, 0)) {
        return;
    }
    window->CenterWindow();
    window->ShowModal();
}

} // namespace

bool RunSignUpWindow() {
    if (const HWND open = FindWindow(WindowClassNameOf(u"CRegWnd"))) {
        SetForegroundWindow(open);
        return false;
    }
    // Shared with the callback given to CRegWnd and read after ShowModal returns: true only if the
    // window called it.
    auto guideLogin = std::make_shared<bool>(false);
    auto* window = WindowImplBase::New<CRegWnd>([guideLogin] { *guideLogin = true; });
    if (!window->Create(nullptr, kTitleReg, UI_WNDSTYLE_DIALOG, 0)) {
        return false;
    }
    window->CenterWindow();
    window->ShowModal();
    return *guideLogin;
}

// Returns 1 when an open window was brought forward, and 2 otherwise, also when Create failed.
int ShowWebWnd(std::u16string_view title, std::u16string_view address, int width, int height) {
    if (const HWND open = FindWindow(kClassRegisterWebWnd, title)) {
        SetForegroundWindow(open);
        return 1;
    }
    auto* window = WindowImplBase::New<CRegisterWebWnd>(std::u16string(title), std::u16string(address), width, height);
    if (!window->Create(nullptr, title, UI_WNDSTYLE_DIALOG, 0)) {
        return 2;
    }
    window->CenterWindow();
    window->ShowModal();
    return 2;
}

void ShowContactUsPage() {
    ShowWebWnd(kTitleContact, WebSiteUrl(kPageContact), 600, 600);
}

void OnContactClick() {
    ShowContactUsPage();
}

void ShowTermsPage() {
    ShowWebWnd(kTitleTerms, WebSiteUrl(kPageTerm), 600, 600);
}

void ShowPrivacyPage() {
    ShowWebWnd(kTitlePrivacy, WebSiteUrl(kPagePrivacy), 600, 600);
}

void RunGuideWindow() {
    RunSingleDialog<CGuideWnd>(u"CGuideWnd", kTitleGuide);
}

void OpenSettingWindow(int page) {
    RunSingleDialog<CSettingWnd>(u"CSettingWnd", kTitleSetting, page);
}
