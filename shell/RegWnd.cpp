/*
 * Runs a two-step sign-up dialog whose requests go through TaskManager with this window as the
 * reply target. Step 1 validates the mobile number and opens a captcha; WM_CAPTCHA_OK queues an
 * SMS request (kind 40) and starts a 60-second countdown on the code button, and the reply's text
 * is kept as m_smsId. Next queues the code check (kind 41); on success the session id is kept and
 * the second tab opens. Finish validates the company form and queues kind 42 with that session id
 * in the query. Success shows a guide layout, whose login button can pre-fill the new admin
 * account.
 */
#include "shell/RegWnd.h"

#include "data/ConfigManager.h"
#include "foundation/Ciphers.h"
#include "foundation/Digest.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Shell.h"
#include "service/HttpTask.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"
#include "shell/CaptchaWnd.h"
#include "shell/LaterWindows.h"
#include "shell/LoginWnd.h"
#include "shell/ShellMessages.h"

#include <regex>

namespace {

constexpr ARGB kStatusRed = 0xFFFF0000;
constexpr std::u16string_view kCaptionProduct = u"Verbika客服聊天助手";
constexpr std::u16string_view kGetCode = u"获取验证码";
constexpr std::u16string_view kCountdownSuffix = u"s后重新获取";
constexpr std::u16string_view kEnterMobile = u"请输入手机号码";
constexpr std::u16string_view kBadMobile = u"手机号码格式错误，请输入11位手机号码";
constexpr std::u16string_view kEnterCode = u"请输入短信验证码";
constexpr std::u16string_view kCodeInvalid = u"短信验证码无效，请重新获取";
constexpr std::u16string_view kTickTerms = u"请勾选《服务条款》和《隐私政策》";
constexpr std::u16string_view kCodeFailed = u"验证码获取失败，请稍候再试";
constexpr std::u16string_view kAlreadyRegistered = u"该手机号已经注册过";
constexpr std::u16string_view kCodeWrong = u"验证码有误，请重新输入";
constexpr std::u16string_view kEnterCompany = u"请输入公司名";
constexpr std::u16string_view kEnterName = u"请输入姓名";
constexpr std::u16string_view kEnterPassword = u"请输入登录密码";
constexpr std::u16string_view kEnterPassword2 = u"请输入确认密码";
constexpr std::u16string_view kPasswordsDiffer = u"两次输入的密码不一致，请重新输入";
constexpr std::u16string_view kBadEmail = u"电子邮箱格式错误，请重新输入";
constexpr std::u16string_view kSignUpFailed = u"注册失败，请稍候再试";
// Sent both as "appOS" in the SMS request and as "agentId" in the finish request.
constexpr std::u16string_view kAppOs = u"pc2";

// The handler is attached only when the control exists and onClick is non-empty. The control,
// possibly null, is returned so callers can keep it. The handler copies onClick, reacts only to
// clicks, and returns true for every notification.
template <class T> T* Bind(CPaintManagerUI& pm, std::u16string_view name, std::function<void()> onClick = {}) {
    T* control = pm.FindControl<T>(name);
    if (control && onClick) {
        control->OnNotify += [onClick](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                onClick();
            }
            return true;
        };
    }
    return control;
}

// A null edit gives an empty string, so an optional field missing from the skin is still sent, as
// "".
std::string Text(const CEditUI* edit) {
    return edit ? Utf16ToUtf8(edit->GetText()) : std::string();
}

} // namespace

bool CRegWnd::IsEmailAddress(std::u16string_view text) {
    static const std::regex pattern("^[a-zA-Z0-9_-]+@[a-zA-Z0-9_-]+(\\.[a-zA-Z0-9_-]+)+$");
    for (const char16_t c : text) {
        if (c >= 0x80) {
            return false;
        }
    }
    return std::regex_match(Utf16ToUtf8(text), pattern);
}

bool CRegWnd::IsSignUpMobile(std::u16string_view text) {
    // The shared check looks at the length and the first digit only; a number with letters in it
    // would go to the service and cost an SMS request.
    if (!IsMobileNumber(text)) {
        return false;
    }
    for (const char16_t c : text) {
        if (c < u'0' || c > u'9') {
            return false;
        }
    }
    return true;
}

// The digits are ASCII, so copying them byte by byte into char16_t is exact: 59 becomes "59"
// followed by kCountdownSuffix.
std::u16string CRegWnd::FormatCountdown(int seconds) {
    const std::string number = std::to_string(seconds);
    return std::u16string(number.begin(), number.end()) + std::u16string(kCountdownSuffix);
}

// Every control is looked up by its skin name and may be null, which is why each later use is
// checked. Step 2 opens from a selection change only when the option has become selected. The
// window is made topmost last.
void CRegWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        caption->SetText(std::u16string(kTitleReg) + std::u16string(kCaptionProduct));
    }
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    m_mask = m_pm.FindControl(u"mask");
    m_tabs = m_pm.FindControl<CTabLayoutUI>(u"switchtabs");
    m_step1 = m_pm.FindControl<COptionUI>(u"step1_option");
    m_step2 = m_pm.FindControl<COptionUI>(u"step2_option");
    m_mobileEdit = m_pm.FindControl<CEditUI>(u"reg_mobile_edit");
    m_codeEdit = m_pm.FindControl<CEditUI>(u"reg_code_edit");
    m_termCheck = m_pm.FindControl<CCheckBoxUI>(u"reg_term_check");
    m_companyEdit = m_pm.FindControl<CEditUI>(u"reg_company_edit");
    m_nameEdit = m_pm.FindControl<CEditUI>(u"reg_name_edit");
    m_pwdEdit = m_pm.FindControl<CEditUI>(u"reg_pwd_edit");
    m_pwd2Edit = m_pm.FindControl<CEditUI>(u"reg_pwd2_edit");
    m_emailEdit = m_pm.FindControl<CEditUI>(u"reg_email_edit");
    m_referEdit = m_pm.FindControl<CEditUI>(u"reg_tg_edit");
    m_regLayout = m_pm.FindControl(u"reg_layout");
    m_guideLayout = m_pm.FindControl(u"guide_layout");
    m_guideAccount = m_pm.FindControl<CLabelUI>(u"guide_account");
    m_codeButton = Bind<CButtonUI>(m_pm, u"reg_code_btn", [this] { OnGetSmsCode(); });
    m_nextButton = Bind<CButtonUI>(m_pm, u"reg_next_btn", [this] { OnNext(); });
    m_finishButton = Bind<CButtonUI>(m_pm, u"reg_finish_btn", [this] { OnFinish(); });
    Bind<CControlUI>(m_pm, u"reg_term_btn", [] { ShowTermsPage(); });
    Bind<CControlUI>(m_pm, u"reg_privacy_btn", [] { ShowPrivacyPage(); });
    Bind<CControlUI>(m_pm, u"reg_contact_btn", [] { OnContactClick(); });
    Bind<CControlUI>(m_pm, u"guide_contact_btn", [] { OnContactClick(); });
    Bind<CControlUI>(m_pm, u"reg_cancel_btn", [this] { Close(IDCANCEL); });
    Bind<CControlUI>(m_pm, u"guide_login_btn", [this] { OnGuideLogin(); });
    Bind<CControlUI>(m_pm, u"guide_video_btn", [] { ShellOpenTarget(Utf16ToUtf8(WebSiteUrl(kPageManual))); });
    if (m_step2) {
        m_step2->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && m_step2->IsSelected()) {
                ShowStep2();
            }
            return true;
        };
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// The countdown timer is killed first, so no tick reaches a closing window.
LRESULT CRegWnd::OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    ::KillTimer(m_hWnd, TIMER_SMS_CODE);
    return CustomWindowImplBase::OnClose(uMsg, wParam, lParam, bHandled);
}

// Every status message is shown in red; passing an empty string clears the line.
void CRegWnd::SetStatus(std::u16string_view text) {
    if (m_status) {
        m_status->SetTextColor(kStatusRed);
        m_status->SetText(text);
    }
}

// m_mobile keeps the number for both requests and for the guide account and login name later. An
// empty field and a malformed number get different messages.
bool CRegWnd::ReadMobile() {
    m_mobile = m_mobileEdit ? m_mobileEdit->GetText() : std::u16string();
    if (m_mobile.empty()) {
        SetStatus(kEnterMobile);
        return false;
    }
    if (!IsSignUpMobile(m_mobile)) {
        SetStatus(kBadMobile);
        return false;
    }
    return true;
}

// "time" and "token" are added last, so they overwrite any fields of those names passed in, and
// the token is signed from the same time text. replyWindow makes the task's result messages come
// back to this window.
void CRegWnd::Queue(int kind, std::u16string_view path, std::map<std::string, std::string> fields) {
    const std::string time = GetUnixTimeText();
    fields["time"] = time;
    fields["token"] = SignWithAppToken(time);
    auto task = std::make_unique<HttpTask>(kind, 0, -1, Utf16ToUtf8(ServiceUrl(path)), std::move(fields));
    task->replyWindow = m_hWnd;
    TaskManager::GetInstance().AddTask(std::move(task));
}

void CRegWnd::OnGetSmsCode() {
    SetStatus(u"");
    // The old SMS id is dropped on every attempt, so a code requested for an earlier number no
    // longer passes Next.
    m_smsId.clear();
    if (!ReadMobile()) {
        return;
    }
    // An open captcha is brought to the front instead of opening a second one.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CCaptchaWnd"))) {
        SetForegroundWindow(open);
        return;
    }
    auto* captcha = WindowImplBase::New<CCaptchaWnd>(m_hWnd);
    if (!captcha->Create(m_hWnd, kTitleCaptcha, UI_WNDSTYLE_DIALOG, 0)) {
        return;
    }
    // The mask covers this window while the modal captcha runs.
    if (m_mask) {
        m_mask->SetVisible(true);
    }
    captcha->CenterWindow();
    captcha->ShowModal();
    // This window may be gone when the agent closed it from the task bar meanwhile.
    if (::IsWindow(m_hWnd) && m_mask) {
        m_mask->SetVisible(false);
    }
}

// Runs on WM_CAPTCHA_OK. The button shows 60 followed by the suffix, is disabled, and counts down
// once per second through OnTimer.
void CRegWnd::RequestSmsCode() {
    Queue(40, kApiRegisterStep1, {{"mobile", Utf16ToUtf8(m_mobile)}, {"appOS", Utf16ToUtf8(kAppOs)}});
    m_countdown = 60;
    if (m_codeButton) {
        m_codeButton->SetText(FormatCountdown(m_countdown));
        m_codeButton->SetEnabled(false);
    }
    ::SetTimer(m_hWnd, TIMER_SMS_CODE, 1000);
}

// Ends the countdown early or at zero: the timer is killed and the button is re-enabled with its
// original text.
void CRegWnd::ResetCodeButton() {
    ::KillTimer(m_hWnd, TIMER_SMS_CODE);
    m_countdown = 0;
    if (m_codeButton) {
        m_codeButton->SetText(kGetCode);
        m_codeButton->SetEnabled(true);
    }
}

void CRegWnd::OnTimer() {
    Logger::GetInstance().Info("(Reg Wnd) RECV MSG : WM_TIMER (TIMER_SMS_CODE)");
    // Decrement, show, then test: the 60th tick shows 0 for a moment before ResetCodeButton
    // restores the button.
    --m_countdown;
    if (m_codeButton) {
        m_codeButton->SetText(FormatCountdown(m_countdown));
    }
    if (m_countdown < 1) {
        ResetCodeButton();
    }
}

void CRegWnd::OnStep1Failed(std::u16string_view serviceMessage) {
    // The service message is formatted with kCodeFailed as the fallback. Only a message starting
    // with kAlreadyRegistered re-enables the button at once; any other failure lets the countdown
    // run out.
    const std::u16string text = FormatOperationError(serviceMessage, kCodeFailed);
    SetStatus(text);
    if (text.starts_with(kAlreadyRegistered)) {
        ResetCodeButton();
    }
}

void CRegWnd::OnNext() {
    // Next is disabled while the request is pending, so a second click cannot queue a second
    // check. stop puts it back together with the error text.
    if (m_nextButton) {
        m_nextButton->SetEnabled(false);
    }
    SetStatus(u"");
    auto stop = [this](std::u16string_view text) {
        SetStatus(text);
        if (m_nextButton) {
            m_nextButton->SetEnabled(true);
        }
    };
    // ReadMobile has already set its own status text, so only the button is re-enabled here.
    if (!ReadMobile()) {
        if (m_nextButton) {
            m_nextButton->SetEnabled(true);
        }
        return;
    }
    const std::u16string code = m_codeEdit ? m_codeEdit->GetText() : std::u16string();
    if (code.empty()) {
        return stop(kEnterCode);
    }
    // m_smsId is filled only by WM_REGISTER_STEP1_OK, so a code typed before that reply arrives is
    // refused.
    if (m_smsId.empty()) {
        return stop(kCodeInvalid);
    }
    if (!m_termCheck || !m_termCheck->GetCheck()) {
        return stop(kTickTerms);
    }
    // Next stays disabled after queuing: WM_REGISTER_STEP2_NG re-enables it, and success hides it
    // in ShowStep2.
    Queue(41, kApiRegisterStep2,
          {{"mobile", Utf16ToUtf8(m_mobile)}, {"smsId", Utf16ToUtf8(m_smsId)}, {"code", Utf16ToUtf8(code)}});
}

// Reached from WM_REGISTER_STEP2_OK and from selecting the step-2 option. It swaps Next for
// Finish, moves the tab to index 1 and disables the step-1 option, so the agent cannot go back.
void CRegWnd::ShowStep2() {
    if (m_nextButton) {
        m_nextButton->SetVisible(false);
    }
    if (m_finishButton) {
        m_finishButton->SetVisible(true);
    }
    if (m_step2) {
        m_step2->SetEnabled(true);
        if (!m_step2->IsSelected()) {
            m_step2->Selected(true, false);
        }
    }
    if (m_tabs) {
        m_tabs->SelectItem(1, false);
    }
    if (m_step1) {
        m_step1->SetEnabled(false);
    }
    SetStatus(u"");
}

// Checks run in field order, and the first empty or invalid field is the one reported. Email is
// optional, but when it is given it must pass IsEmailAddress.
void CRegWnd::OnFinish() {
    if (m_finishButton) {
        m_finishButton->SetEnabled(false);
    }
    SetStatus(u"");
    auto stop = [this](std::u16string_view text) {
        SetStatus(text);
        if (m_finishButton) {
            m_finishButton->SetEnabled(true);
        }
    };
    const std::u16string company = m_companyEdit ? m_companyEdit->GetText() : std::u16string();
    const std::u16string name = m_nameEdit ? m_nameEdit->GetText() : std::u16string();
    // Stored in the member because OnGuideLogin later encrypts it as the saved login password.
    m_password = m_pwdEdit ? m_pwdEdit->GetText() : std::u16string();
    const std::u16string password2 = m_pwd2Edit ? m_pwd2Edit->GetText() : std::u16string();
    const std::u16string email = m_emailEdit ? m_emailEdit->GetText() : std::u16string();
    if (company.empty()) {
        return stop(kEnterCompany);
    }
    if (name.empty()) {
        return stop(kEnterName);
    }
    if (m_password.empty()) {
        return stop(kEnterPassword);
    }
    if (password2.empty()) {
        return stop(kEnterPassword2);
    }
    // A mistyped password would lock the new company's administrator out at the first login.
    if (password2 != m_password) {
        return stop(kPasswordsDiffer);
    }
    if (!email.empty() && !IsEmailAddress(email)) {
        return stop(kBadEmail);
    }
    // The session id comes only from WM_REGISTER_STEP2_OK; without it the finish request is not
    // sent.
    if (m_sessionId.empty()) {
        return stop(kSignUpFailed);
    }
    // The session id travels in the path as a JSESSIONID query parameter rather than as a form
    // field.
    const std::u16string path = std::u16string(kApiRegisterFinish) + u"?JSESSIONID=" + m_sessionId;
    Queue(42, path,
          {{"companyName", Utf16ToUtf8(company)},
           {"linkMan", Utf16ToUtf8(name)},
           {"pwd", Utf16ToUtf8(m_password)},
           {"email", Utf16ToUtf8(email)},
           {"agentId", Utf16ToUtf8(kAppOs)},
           {"referCode", Text(m_referEdit)}});
}

void CRegWnd::OnGuideLogin() {
    // The saved login name is "admin@" followed by the mobile digits, with the password encrypted
    // and both auto-login and remember-info turned on.
    const auto rememberNewAccount = [this] {
        LastLoginConfig& last = ConfigManager::GetInstance().GetLastLogin();
        last.autologin = true;
        last.saveinfo = true;
        last.account = u"admin@" + m_mobile;
        last.password = EncryptPassword(m_password);
        GlobalData::GetInstance().accountUser = u"admin";
    };
    // Three cases: a callback set by the opener, an existing login window, or a new modal login
    // window. The account is pre-filled only in the first and third cases.
    if (m_onGuideLogin) {
        // The login window that opened this one is only hidden meanwhile: bringing it back as it
        // was would end the start with nobody logged in. It logs in with the new account instead.
        rememberNewAccount();
        m_onGuideLogin();
        Close(IDOK);
        return;
    }
    // An already open login window is only brought forward; the saved account is left untouched.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CLoginWnd"))) {
        SetForegroundWindow(open);
        Close(IDOK);
        return;
    }
    rememberNewAccount();
    // Hidden, not closed, while the login runs: a close handled by the login's modal loop would
    // free this window under its own click handler.
    ::ShowWindow(m_hWnd, SW_HIDE);
    auto* login = WindowImplBase::New<CLoginWnd>();
    if (login->Create(nullptr, kTitleLogin, UI_WNDSTYLE_DIALOG, 0)) {
        login->CenterWindow();
        login->ShowModal();
    }
    // Close runs after the modal login loop has returned, whether or not Create succeeded.
    Close(IDOK);
}

LRESULT CRegWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // bHandled starts TRUE for the handled cases. Timer ids other than the countdown, unknown
    // messages and exceptions end with bHandled FALSE and a return of 0.
    bHandled = TRUE;
    try {
        switch (uMsg) {
        case WM_TIMER:
            if (wParam == TIMER_SMS_CODE) {
                // The inner catch keeps a failing tick from reaching the outer handler, so the
                // timer message still counts as handled.
                try {
                    OnTimer();
                } catch (const std::exception& e) {
                    Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CRegWnd::OnTimer");
                }
                return 0;
            }
            break;
        case WM_CAPTCHA_OK:
            RequestSmsCode();
            return 0;
        case WM_REGISTER_STEP1_OK:
            // Without a payload, m_smsId stays empty and Next reports kCodeInvalid.
            if (auto reply = TakeMessageData<TextReply>()) {
                m_smsId = reply->text;
            }
            return 0;
        case WM_REGISTER_STEP1_NG: {
            const auto reply = TakeMessageData<TaskReply>();
            OnStep1Failed(reply ? reply->message : std::u16string());
            return 0;
        }
        case WM_REGISTER_STEP2_OK:
            if (auto reply = TakeMessageData<TextReply>()) {
                m_sessionId = reply->text;
            }
            ::KillTimer(m_hWnd, TIMER_SMS_CODE);
            ShowStep2();
            return 0;
        case WM_REGISTER_STEP2_NG: {
            const auto reply = TakeMessageData<TaskReply>();
            // An empty or missing service message falls back to kCodeWrong.
            SetStatus(reply && !reply->message.empty() ? reply->message : std::u16string(kCodeWrong));
            if (m_nextButton) {
                m_nextButton->SetEnabled(true);
            }
            return 0;
        }
        case WM_REGISTER_FINISH_OK:
            // The form is hidden and the guide is shown with the registered mobile number as the
            // account.
            if (m_regLayout) {
                m_regLayout->SetVisible(false);
            }
            if (m_guideLayout) {
                m_guideLayout->SetVisible(true);
            }
            if (m_guideAccount) {
                m_guideAccount->SetText(m_mobile);
            }
            return 0;
        case WM_REGISTER_FINISH_NG: {
            const auto reply = TakeMessageData<TaskReply>();
            // Failure text is formatted with kSignUpFailed as the fallback, and Finish is
            // re-enabled so the agent can retry.
            SetStatus(FormatOperationError(reply ? reply->message : std::u16string(), kSignUpFailed));
            if (m_finishButton) {
                m_finishButton->SetEnabled(true);
            }
            return 0;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CRegWnd::HandleCustomMessage");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CRegWnd::HandleCustomMessage");
    }
    bHandled = FALSE;
    return 0;
}
