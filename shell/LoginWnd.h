#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/LoginUserConf.h"
#include "foundation/UiTexts.h"
#include "service/ApiResult.h"
#include "service/HttpTransport.h"

#include <string>
#include <string_view>
#include <thread>

class CButtonUI;
class CCheckBoxUI;
class CEditUI;

// What one login attempt sends: built on the UI thread, owned by the login thread.
struct LoginThreadArgs {
    std::string account;   // normalised, UTF-8
    std::string time;      // Unix seconds
    std::string token;     // the signature of the time text
    std::string pwdDigest; // lowercase hexadecimal MD5 of the UTF-8 password

    static LoginThreadArgs Make(std::u16string_view account, std::u16string_view password);
    FieldMap BuildParams() const;
};

// The first window of every start: account and password, the remembered login, the login request
// on a worker thread and, after a successful reply, everything the rest of the program needs before
// any other window exists (account folder, database, settings, caches). The program start goes on
// only when the logged-in flag of GlobalData is set afterwards.
class CLoginWnd : public CustomWindowImplBase {
public:
    CLoginWnd();
    ~CLoginWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CLoginWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CLoginWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT ResponseDefaultKeyEvent(WPARAM wParam) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // Shows the login notice text of GlobalData in the notice window, modally; an open notice
    // window is only brought to the front. The owner may be null.
    static void ShowLoginMsgWnd(HWND owner);
    // The account as the service knows it: line feeds and tabs removed, blanks trimmed, lower case,
    // "admin@" in front when it names no company.
    static std::u16string GetAccountInput(std::u16string_view typed);
    // Blanks trimmed first, then line feeds and tabs removed (inner blanks stay).
    static std::u16string GetPasswordInput(std::u16string_view typed);

    // A login request is on its way (the form is disabled).
    bool IsLoginRunning() const { return m_loginRunning; }

private:
    void OnLogin();
    // The remembered login into the form; with automatic login on, the login starts.
    void TakeRememberedLogin();
    void OnCloseClick();
    bool OnAccountEvent(TNotifyUI& msg);
    void OnRegister();
    void OnForgetPassword();
    void OnSaveInfoChanged();
    void OnAutoLoginChanged();
    void OnLoginReply(bool success);
    void OnLoginSuccess();
    // Account settings, remembered login, account parts; false keeps the window open.
    bool PrepareAccountFiles();
    void SaveLoginSettings();
    void EnableForm(bool enable);
    // Stores the text as the login notice and shows it once the current handler has returned.
    void SetLoginNotice(std::u16string_view text);
    void JoinLoginThread();

    static void LoginThreadProc(HWND window, LoginThreadArgs args);

    CButtonUI* m_loginButton = nullptr;
    CButtonUI* m_registerButton = nullptr;
    CEditUI* m_accountEdit = nullptr;
    CEditUI* m_passwordEdit = nullptr;
    CCheckBoxUI* m_saveInfo = nullptr;
    CCheckBoxUI* m_autoLogin = nullptr;
    std::jthread m_loginThread;
    bool m_loginRunning = false;
};
