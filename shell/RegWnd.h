#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>

class CButtonUI;
class CCheckBoxUI;
class CEditUI;
class CLabelUI;
class COptionUI;
class CTabLayoutUI;

// Sign-up of a new company in three service steps: an SMS code for the mobile number (after the
// captcha), its check, then the company with its contact, password and optional e-mail address
// and referral code. The guide page that follows logs in as "admin@" + the mobile number.
class CRegWnd : public CustomWindowImplBase {
public:
    // onGuideLogin: the opener that waits under this window for the new account (the login
    // window); it is told when the guide's login button was pressed, after the remembered login
    // names the new account, and logs in itself once this window has closed.
    explicit CRegWnd(std::function<void()> onGuideLogin = {}) : m_onGuideLogin(std::move(onGuideLogin)) {}

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CRegWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CRegWnd"); }
    void InitWindow() override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // The whole text must be an address of the form name@host.domain (letters, digits, "_", "-").
    static bool IsEmailAddress(std::u16string_view text);
    // 11 digits beginning with "1".
    static bool IsSignUpMobile(std::u16string_view text);
    // The countdown as the SMS-code button shows it: "60s后重新获取".
    static std::u16string FormatCountdown(int seconds);

    int GetCountdown() const { return m_countdown; }

private:
    void OnGetSmsCode();
    void RequestSmsCode();
    void OnTimer();
    void OnNext();
    void ShowStep2();
    void OnFinish();
    void OnGuideLogin();
    void OnStep1Failed(std::u16string_view serviceMessage);
    void ResetCodeButton();
    void SetStatus(std::u16string_view text);
    // Reads "reg_mobile_edit"; a refusal goes to the status line and the result is false.
    bool ReadMobile();
    void Queue(int kind, std::u16string_view path, std::map<std::string, std::string> fields);

    CLabelUI* m_status = nullptr;
    CControlUI* m_mask = nullptr;
    CTabLayoutUI* m_tabs = nullptr;
    COptionUI* m_step1 = nullptr;
    COptionUI* m_step2 = nullptr;
    CEditUI* m_mobileEdit = nullptr;
    CEditUI* m_codeEdit = nullptr;
    CButtonUI* m_codeButton = nullptr;
    CButtonUI* m_nextButton = nullptr;
    CCheckBoxUI* m_termCheck = nullptr;
    CEditUI* m_companyEdit = nullptr;
    CEditUI* m_nameEdit = nullptr;
    CEditUI* m_pwdEdit = nullptr;
    CEditUI* m_pwd2Edit = nullptr;
    CEditUI* m_emailEdit = nullptr;
    CEditUI* m_referEdit = nullptr;
    CButtonUI* m_finishButton = nullptr;
    CControlUI* m_regLayout = nullptr;
    CControlUI* m_guideLayout = nullptr;
    CLabelUI* m_guideAccount = nullptr;

    std::function<void()> m_onGuideLogin;
    int m_countdown = 0;
    std::u16string m_mobile;
    std::u16string m_password;
    // From the replies of the first two steps (they travel in the reply messages).
    std::u16string m_smsId;
    std::u16string m_sessionId;
};
