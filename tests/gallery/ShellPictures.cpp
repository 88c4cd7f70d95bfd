/*
 * Creates the sign-up, captcha and guide windows for the gallery in fixed states. Make creates,
 * centres and shows a dialog. Each maker then fills controls by name or sends the window the
 * message its own flow sends to reach a later step. The three sign-up pictures share one first
 * step with a running code countdown, and step 2 and the finished guide are reached from it by
 * message.
 */
#include "tests/gallery/ShellPictures.h"

#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"
#include "shell/CaptchaWnd.h"
#include "shell/GuideWnd.h"
#include "shell/RegWnd.h"

namespace shellpictures {

namespace {

// Returns null when Create fails; unlike pictures::MakeDialog it also shows the window.
template <class T, class... Args> T* Make(std::u16string_view title, Args&&... args) {
    auto* window = WindowImplBase::New<T>(std::forward<Args>(args)...);
    if (!window->Create(nullptr, title, UI_WNDSTYLE_DIALOG, 0)) {
        return nullptr;
    }
    window->CenterWindow();
    ::ShowWindow(window->GetHWND(), SW_SHOW);
    return window;
}

// It defaults to CControlUI for controls that are only passed on, such as the next button.
template <class T = CControlUI> T* Find(CPaintManagerUI& pm, std::u16string_view name) {
    return pm.FindControl<T>(name);
}

// Step 1 while the SMS code counts down, the terms ticked.
CRegWnd* SignUpWithCode() {
    auto* window = Make<CRegWnd>(kTitleReg);
    if (!window) {
        return nullptr;
    }
    CPaintManagerUI& pm = window->GetPaintManager();
    Find<CEditUI>(pm, u"reg_mobile_edit")->SetText(u"13912345678");
    Find<CEditUI>(pm, u"reg_code_edit")->SetText(u"246810");
    // The code button shows the countdown text for 52 seconds left and is disabled, as while a
    // code is pending.
    Find<CButtonUI>(pm, u"reg_code_btn")->SetText(CRegWnd::FormatCountdown(52));
    Find<CButtonUI>(pm, u"reg_code_btn")->SetEnabled(false);
    Find<CCheckBoxUI>(pm, u"reg_term_check")->SetCheck(true, false);
    return window;
}

} // namespace

Made RegWndStep1() {
    CRegWnd* window = SignUpWithCode();
    if (!window) {
        return {};
    }
    Find<CLabelUI>(window->GetPaintManager(), u"statusInfo")->SetText(u"验证码有误，请重新输入");
    return {window->GetHWND(), &window->GetPaintManager()};
}

Made RegWndStep2() {
    CRegWnd* window = SignUpWithCode();
    if (!window) {
        return {};
    }
    ::SendMessage(window->GetHWND(), WM_REGISTER_STEP2_OK, 0, 0);
    // Step 2's fields are filled after the message switches the form to them; the two passwords
    // differ so that the mismatch notice matches the form.
    CPaintManagerUI& pm = window->GetPaintManager();
    Find<CEditUI>(pm, u"reg_company_edit")->SetText(u"星河贸易有限公司");
    Find<CEditUI>(pm, u"reg_name_edit")->SetText(u"李雷");
    Find<CEditUI>(pm, u"reg_pwd_edit")->SetText(u"Pa55-word");
    Find<CEditUI>(pm, u"reg_pwd2_edit")->SetText(u"Pa55-wrod");
    Find<CEditUI>(pm, u"reg_email_edit")->SetText(u"lilei@example.com");
    Find<CLabelUI>(pm, u"statusInfo")->SetText(u"两次输入的密码不一致，请重新输入");
    return {window->GetHWND(), &pm};
}

Made RegWndGuide() {
    CRegWnd* window = SignUpWithCode();
    if (!window) {
        return {};
    }
    ::SendMessage(window->GetHWND(), WM_REGISTER_FINISH_OK, 0, 0);
    // After the finish message, the guide's account label shows the mobile number typed in step 1.
    Find<CLabelUI>(window->GetPaintManager(), u"guide_account")->SetText(u"13912345678");
    return {window->GetHWND(), &window->GetPaintManager()};
}

Made CaptchaWnd() {
    // The questions are seeded with a fixed 11 before the window is made.
    CCaptchaWnd::SeedQuestions(11);
    auto* window = Make<CCaptchaWnd>(kTitleCaptcha, nullptr);
    if (!window) {
        return {};
    }
    Find<CEditUI>(window->GetPaintManager(), u"captcha_edit")->SetText(u"1");
    return {window->GetHWND(), &window->GetPaintManager()};
}

Made GuideWnd(int page) {
    auto* window = Make<CGuideWnd>(kTitleGuide);
    if (!window) {
        return {};
    }
    CPaintManagerUI& pm = window->GetPaintManager();
    // Page counts from 1: page 1 sends no click, and page 3 sends two clicks on nextbtn.
    for (int i = 1; i < page; ++i) {
        pm.SendNotify(Find(pm, u"nextbtn"), DUI_MSGTYPE_CLICK);
    }
    return {window->GetHWND(), &pm};
}

} // namespace shellpictures
