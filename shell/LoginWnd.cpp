/*
 * Runs the login form. InitWindow binds the control handlers and loads the remembered login.
 * OnLogin normalises the input, disables the form and starts a worker thread, which posts the
 * reply back as WM_LOGIN_OK or WM_LOGIN_NG. OnLoginReply stores the reply in GlobalData's login
 * record. A failure shows its message and re-enables the form. A success prepares the folder and
 * database, saves settings, reloads caches, sets the logged-in flag and closes with IDOK.
 * m_loginRunning, changed only by EnableForm, blocks a second request until a reply is handled.
 */
#include "shell/LoginWnd.h"

#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "foundation/Ciphers.h"
#include "foundation/Digest.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Shell.h"
#include "platform/win/VirtualKeys.h"
#include "service/SslSupport.h"
#include "service/TypedCalls.h"
#include "shell/LaterWindows.h"
#include "shell/LoginMsgWnd.h"
#include "shell/LoginReply.h"
#include "shell/SendCountReport.h"
#include "shell/ShellMessages.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace {

// The kNotice texts reach the notice window through SetLoginNotice; the kBox texts go to
// system-modal message boxes instead.
constexpr std::u16string_view kNoticeEmptyAccount = u"请输入用户名。";
constexpr std::u16string_view kNoticeEmptyPassword = u"请输入密码。";
constexpr std::u16string_view kNoticeDatabaseOpen = u"无法加载登录用户话术，请稍候再试";
constexpr std::u16string_view kNoticeReadOnly = u"无法读写知识库文件。请取消以下文件的只读属性：\n";
constexpr std::u16string_view kNoticeNoPermission =
    u"没有修改知识库文件的权限。\n\n请退出本软件后，以管理员身份重新运行本软件。";
constexpr std::u16string_view kBoxFolderFailed = u"目录创建失败。请您手动创建以下目录：\n\n";
constexpr std::u16string_view kBoxCopyFailed = u"无法创建话术文件，请将Windows系统区域设置修改为中文(简体，中国)。";
constexpr std::u16string_view kBoxTemplateMissing = u"无法创建话术文件（缺少模板），建议重新安装。";
constexpr std::u16string_view kTitleLoginNotice = u"提示";

using LoginReply = ApiResult<LoginInfo>;

// Removes every line feed and tab anywhere in the text, not only at the ends.
std::u16string RemoveLineFeedsAndTabs(std::u16string text) {
    std::erase_if(text, [](char16_t c) { return c == u'\n' || c == u'\t'; });
    return text;
}

// The template goes in under a temporary name, so a copy cut short never passes for a database.
bool CopyTemplateDatabase(const std::u16string& source, const std::u16string& target) {
    const std::filesystem::path to = ToFsPath(target);
    std::filesystem::path part = to;
    part += ".part";
    std::error_code ec;
    // A leftover part file from an earlier attempt is removed first. The error_code overloads keep
    // every filesystem step from throwing.
    std::filesystem::remove(part, ec);
    // On a failed copy the partial file is removed, so nothing half-written stays next to the
    // target.
    if (!std::filesystem::copy_file(ToFsPath(source), part, std::filesystem::copy_options::overwrite_existing, ec)) {
        std::filesystem::remove(part, ec);
        return false;
    }
    // Only a complete copy is renamed onto the target name. A failed rename also removes the part
    // file and reports false.
    std::filesystem::rename(part, to, ec);
    if (ec) {
        std::filesystem::remove(part, ec);
        return false;
    }
    return true;
}

} // namespace

// The token signs the same time text that is sent, so both come from one GetUnixTimeText call. Of
// the password, only its MD5 digest is kept in the arguments.
LoginThreadArgs LoginThreadArgs::Make(std::u16string_view account, std::u16string_view password) {
    LoginThreadArgs args;
    args.account = Utf16ToUtf8(account);
    args.time = GetUnixTimeText();
    args.token = SignWithAppToken(args.time);
    args.pwdDigest = Md5Hex(Utf16ToUtf8(password));
    return args;
}

// The parameter names the login service reads: userId carries the normalised account and pwd
// carries the digest.
FieldMap LoginThreadArgs::BuildParams() const {
    return {{"userId", account}, {"token", token}, {"time", time}, {"pwd", pwdDigest}};
}

CLoginWnd::CLoginWnd() = default;

// Joins a login thread that is still running before the object goes away.
CLoginWnd::~CLoginWnd() {
    JoinLoginThread();
}

void CLoginWnd::JoinLoginThread() {
    if (m_loginThread.joinable()) {
        m_loginThread.join();
    }
}

// Example: " Bob\t" loses the tab, then the blank, giving "Bob". That becomes "bob" and, having no
// '@', "admin@bob". "Sales@Acme" only becomes "sales@acme". Input of blanks and tabs alone returns
// empty, which OnLogin reports as a missing account.
std::u16string CLoginWnd::GetAccountInput(std::u16string_view typed) {
    std::u16string account = TrimW(RemoveLineFeedsAndTabs(std::u16string(typed)), u" ");
    if (account.empty()) {
        return account;
    }
    account = ToLowerW(account);
    if (account.find(u'@') == std::u16string::npos) {
        account = u"admin@" + account;
    }
    return account;
}

// Example: "\t pw" has no leading blank for the trim to remove, because a tab comes first. The tab
// is then removed, leaving " pw".
std::u16string CLoginWnd::GetPasswordInput(std::u16string_view typed) {
    return RemoveLineFeedsAndTabs(TrimW(typed, u" "));
}

void CLoginWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_loginButton = m_pm.FindControl<CButtonUI>(u"loginbtn");
    m_registerButton = m_pm.FindControl<CButtonUI>(u"registerbtn");
    m_accountEdit = m_pm.FindControl<CEditUI>(u"username");
    m_passwordEdit = m_pm.FindControl<CEditUI>(u"password");
    m_saveInfo = m_pm.FindControl<CCheckBoxUI>(u"saveinfo");
    m_autoLogin = m_pm.FindControl<CCheckBoxUI>(u"autologin");
    // Without any one of the six controls no handler is bound and no remembered login is taken,
    // leaving an inert form.
    if (!m_loginButton || !m_registerButton || !m_accountEdit || !m_passwordEdit || !m_saveInfo || !m_autoLogin) {
        Logger::GetInstance().Error("login window layout lacks its controls");
        return;
    }
    // Wraps a handler so it runs only on clicks; the wrapper returns true for every notification
    // type.
    auto onClick = [](auto handler) {
        return [handler](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                handler();
            }
            return true;
        };
    };
    m_loginButton->OnNotify += onClick([this] { OnLogin(); });
    m_registerButton->OnNotify += onClick([this] { OnRegister(); });
    if (CControlUI* close = m_pm.FindControl(u"closebtn")) {
        close->OnNotify += onClick([this] { OnCloseClick(); });
    }
    if (CControlUI* forget = m_pm.FindControl(u"forgetbtn")) {
        forget->OnNotify += onClick([this] { OnForgetPassword(); });
    }
    if (CControlUI* contact = m_pm.FindControl(u"contactbtn")) {
        contact->OnNotify += onClick([] { OnContactClick(); });
    }
    // Enter in the account field moves focus to the password field once something has been typed.
    m_accountEdit->OnNotify += [this](TNotifyUI& msg) { return OnAccountEvent(msg); };
    m_accountEdit->SetSelAllOnFocus(true);
    auto onSelect = [](auto handler) {
        return [handler](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
                handler();
            }
            return true;
        };
    };
    m_saveInfo->OnNotify += onSelect([this] { OnSaveInfoChanged(); });
    m_autoLogin->OnNotify += onSelect([this] { OnAutoLoginChanged(); });

    // Runs last, after every handler is bound, because with automatic login on it starts the login
    // right here.
    TakeRememberedLogin();
    m_pm.SetFocus(m_accountEdit);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void CLoginWnd::TakeRememberedLogin() {
    const LastLoginConfig& last = ConfigManager::GetInstance().GetLastLogin();
    // A remembered account fills both fields and both checkboxes. Automatic login also forces
    // save-info on.
    if (!last.account.empty()) {
        m_accountEdit->SetText(last.account);
        m_passwordEdit->SetText(DecryptPassword(last.password));
        // On a machine that remembers nobody both stay off until the agent asks for them.
        m_saveInfo->SetCheck(last.saveinfo, false);
        m_autoLogin->SetCheck(last.autologin, false);
        if (last.autologin) {
            m_saveInfo->SetCheck(true, false);
        }
    }
    // Reads the checkbox rather than the config, so with no remembered account the control's
    // current state decides.
    if (m_autoLogin->GetCheck()) {
        OnLogin();
    }
}

void CLoginWnd::Notify(TNotifyUI& msg) {
    // The close button is bound to OnCloseClick, which closes only an idle form.
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

LRESULT CLoginWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM /*lParam*/, BOOL& bHandled) {
    // Enter and Escape key-downs are routed to ResponseDefaultKeyEvent; every other message is
    // left unhandled here.
    if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        bHandled = TRUE;
        return ResponseDefaultKeyEvent(wParam);
    }
    return FALSE;
}

LRESULT CLoginWnd::ResponseDefaultKeyEvent(WPARAM wParam) {
    if (wParam == VK_RETURN) {
        // Enter while a login runs would start a second request over the first.
        if (!m_loginRunning) {
            OnLogin();
        }
        return TRUE;
    }
    // Escape and all other keys take the base class behaviour.
    return CustomWindowImplBase::ResponseDefaultKeyEvent(wParam);
}

LRESULT CLoginWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // An exception while handling a login message is logged, and the message then falls through to
    // the base handler.
    try {
        switch (uMsg) {
        case WM_LOGIN_OK:
        case WM_LOGIN_NG:
            bHandled = TRUE;
            OnLoginReply(uMsg == WM_LOGIN_OK);
            return 0;
        case WM_SHOW_LOGIN_MSG:
            bHandled = TRUE;
            ShowLoginMsgWnd(m_hWnd);
            return 0;
        default:
            break;
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CLoginWnd::HandleCustomMessage");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CLoginWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

void CLoginWnd::OnLogin() {
    // Returns silently while a request is running, so a second click or the automatic login cannot
    // overlap the first.
    if (!m_accountEdit || !m_passwordEdit || m_loginRunning) {
        return;
    }
    const std::u16string account = GetAccountInput(m_accountEdit->GetText());
    const std::u16string password = GetPasswordInput(m_passwordEdit->GetText());
    // The normalised texts are written back, so the form shows "admin@bob" and SaveLoginSettings
    // later encrypts exactly the password that was sent.
    m_accountEdit->SetText(account);
    m_passwordEdit->SetText(password);
    if (account.empty()) {
        SetLoginNotice(kNoticeEmptyAccount);
        m_pm.SetFocus(m_accountEdit);
        return;
    }
    if (password.empty()) {
        SetLoginNotice(kNoticeEmptyPassword);
        m_pm.SetFocus(m_passwordEdit);
        return;
    }
    // Account and encrypted password are remembered before the request. After a success,
    // SaveLoginSettings rewrites the password, emptying it unless a checkbox asks to keep it.
    LastLoginConfig& last = ConfigManager::GetInstance().GetLastLogin();
    last.account = account;
    last.password = EncryptPassword(password);

    LoginThreadArgs args = LoginThreadArgs::Make(account, password);
    // A finished earlier thread is joined before its jthread is replaced; OnLoginReply has
    // normally joined it already.
    JoinLoginThread();
    EnableForm(false);
    // The thread gets the window handle and the arguments by value, never this, and reports only
    // through a posted message.
    m_loginThread =
        std::jthread([window = m_hWnd, args = std::move(args)]() mutable { LoginThreadProc(window, std::move(args)); });
}

void CLoginWnd::LoginThreadProc(HWND window, LoginThreadArgs args) {
    const std::string url = Utf16ToUtf8(ServiceUrl(kApiLogin));
    LoginReply reply = HttpPostResult<LoginInfo>(url, args.BuildParams());
    // Code 1 is the service's success. An empty fullName turns it into a failure reply carrying
    // the unreadable-reply text.
    if (reply.code == 1 && reply.items.user.fullName.empty()) {
        // The account name names the account's folder and files; a reply without one is unusable.
        Logger::GetInstance().Error("HTTP POST " + RedactUrlForLog(url) + " login reply without an account name");
        reply = LoginReply(std::string(kReplyUnreadableText));
    }
    // The reply travels with the message through MakeMessageData, and OnLoginReply takes it back
    // with TakeMessageValue.
    const UINT message = reply.code == 1 ? WM_LOGIN_OK : WM_LOGIN_NG;
    ::PostMessage(window, message, 0, 0, MakeMessageData(std::move(reply)));
}

void CLoginWnd::OnLoginReply(bool success) {
    JoinLoginThread();
    // A message without a readable reply becomes an unreadable-reply failure, even when it arrived
    // as WM_LOGIN_OK.
    std::optional<LoginReply> reply = TakeMessageValue<LoginReply>();
    if (!reply) {
        reply = LoginReply(std::string(kReplyUnreadableText));
        success = false;
    }
    // The reply replaces the login record whatever its code; its message is the notice.
    LoginUserConf& login = GlobalData::GetInstance().loginUser;
    login.loginInfo = std::move(reply->items);
    login.loginInfo.message = Utf8ToUtf16(reply->message);
    if (!success) {
        ::PostMessage(m_hWnd, WM_SHOW_LOGIN_MSG, 0, 0);
        EnableForm(true);
        return;
    }
    // BuildGroupList runs only on success, over the freshly stored items.
    login.BuildGroupList();
    OnLoginSuccess();
}

void CLoginWnd::OnLoginSuccess() {
    GlobalData& data = GlobalData::GetInstance();
    ConfigManager& config = ConfigManager::GetInstance();
    // ApplyLogin comes first; the folder, database and settings paths are read from ConfigManager
    // only after it.
    data.loginUser.ApplyLogin();
    LogSslSupport();
    // Each failing step re-enables the form and returns, so the window stays up for another try
    // and loggedIn stays false.
    if (!PrepareAccountFiles()) {
        EnableForm(true);
        return;
    }
    SaveLoginSettings();

    DatabaseManager& database = DatabaseManager::GetInstance();
    if (!database.Open()) {
        SetLoginNotice(kNoticeDatabaseOpen);
        EnableForm(true);
        return;
    }
    // When the database reports added group columns, the flag and the stored update dates are
    // cleared together.
    if (database.GroupColumnsAdded()) {
        database.ClearGroupColumnsAdded();
        config.ClearUpdateDates();
    }
    // -1 means a read-only file, and that notice names the user database path. -2 means no
    // permission. Any other count, zero included, goes on.
    const int purged = database.PurgeForeignRows();
    if (purged == -1 || purged == -2) {
        SetLoginNotice(purged == -1 ? std::u16string(kNoticeReadOnly) + config.GetUserDbPath()
                                    : std::u16string(kNoticeNoPermission));
        EnableForm(true);
        return;
    }
    if (::IsWindowVisible(m_hWnd)) {
        ::ShowWindow(m_hWnd, SW_HIDE);
    }
    // Sign-up web windows still open are closed once the login has succeeded.
    CloseAllWindowsOfClass(kClassRegisterWebWnd);
    data.ReloadFaqCache();
    data.ReloadEmoticonCache();
    data.ReloadDocumentCache();
    // awaitingSync and loggedIn are set only here, after every preparation step has passed.
    data.awaitingSync = true;
    data.loggedIn = true;
    data.InitSyncTime();
    // Before the first sync, which would otherwise bring back the counts as they were.
    ReportKeptSendCounts();
    Close(IDOK);
}

bool CLoginWnd::PrepareAccountFiles() {
    GlobalData& data = GlobalData::GetInstance();
    ConfigManager& config = ConfigManager::GetInstance();
    const std::u16string folder = config.GetUserPath();
    // A folder that cannot be created stops the login with a system-modal box naming the path.
    if (!CreateDirectories(folder)) {
        ShowMessageBox(m_hWnd, std::u16string(kBoxFolderFailed) + folder, kProductCaption,
                       MB_SYSTEMMODAL | MB_ICONERROR);
        return false;
    }
    const std::u16string database = config.GetUserDbPath();
    // The template is copied only when neither the current nor the old database file exists, so an
    // existing database under either name is never overwritten.
    if (!FileExists(database) && !FileExists(config.GetUserOldDbPath())) {
        const std::u16string source = data.systemConf.GetDbPath();
        if (!FileExists(source)) {
            ShowMessageBox(m_hWnd, kBoxTemplateMissing, kProductCaption, MB_SYSTEMMODAL | MB_ICONERROR);
            return false;
        }
        if (!CopyTemplateDatabase(source, database)) {
            ShowMessageBox(m_hWnd, kBoxCopyFailed, kProductCaption, MB_SYSTEMMODAL | MB_ICONERROR);
            return false;
        }
    }
    return true;
}

void CLoginWnd::SaveLoginSettings() {
    GlobalData& data = GlobalData::GetInstance();
    ConfigManager& config = ConfigManager::GetInstance();
    // The account's own settings are loaded only when its file exists; otherwise the values
    // already in ConfigManager are kept.
    if (FileExists(config.GetUserConfPath())) {
        config.LoadLoginConfig();
        if (config.IsGroupChanged()) {
            // Other departments: the group knowledge is fetched anew by the next sync.
            config.GetSystemSetting().groupupdatedate.clear();
        }
    }
    LastLoginConfig& last = config.GetLastLogin();
    // A missing control counts as unchecked.
    last.saveinfo = m_saveInfo && m_saveInfo->GetCheck();
    last.autologin = m_autoLogin && m_autoLogin->GetCheck();
    // The password is kept only when the agent asked for it.
    last.password = (last.saveinfo || last.autologin) && m_passwordEdit ? EncryptPassword(m_passwordEdit->GetText())
                                                                        : std::u16string();
    data.SplitAccount();
    config.SaveAll();
}

void CLoginWnd::EnableForm(bool enable) {
    // The one place m_loginRunning changes: disabling the form marks a request as running.
    m_loginRunning = !enable;
    if (m_registerButton) {
        m_registerButton->SetEnabled(enable);
    }
    EnableBody(enable);
}

void CLoginWnd::SetLoginNotice(std::u16string_view text) {
    // A notice of our own carries nothing of an earlier reply: its kind is never the warning that
    // a reply naming the user would give.
    LoginInfo& info = GlobalData::GetInstance().loginUser.loginInfo;
    // Resetting the whole record also empties user.id, which is what makes ShowLoginMsgWnd pick
    // the error mark.
    info = LoginInfo();
    info.message = std::u16string(text);
    ::PostMessage(m_hWnd, WM_SHOW_LOGIN_MSG, 0, 0);
}

void CLoginWnd::OnCloseClick() {
    if (m_accountEdit && m_accountEdit->IsEnabled()) {
        // Closing with IDOK here leaves loggedIn unset, so the program start does not go on.
        Close(IDOK);
    }
}

bool CLoginWnd::OnAccountEvent(TNotifyUI& msg) {
    // Enter moves focus only when the account field is not empty.
    if (msg.sType == DUI_MSGTYPE_RETURN && m_accountEdit && !m_accountEdit->GetText().empty()) {
        m_pm.SetFocus(m_passwordEdit);
    }
    return true;
}

void CLoginWnd::OnRegister() {
    try {
        // Closed only after the sign-up window: a close handled by its modal loop would free this
        // window while its click handler is still running.
        const HWND self = m_hWnd;
        ::ShowWindow(self, SW_HIDE);
        const bool guideLogin = RunSignUpWindow();
        if (!::IsWindow(self)) {
            // The program ended meanwhile and closed this window with it.
            return;
        }
        // All four controls are checked because TakeRememberedLogin dereferences them without
        // checks.
        if (guideLogin && m_accountEdit && m_passwordEdit && m_saveInfo && m_autoLogin) {
            // The new account, remembered by the guide page with automatic login on, logs in
            // here: the start goes on when it succeeds, and a failure is told in this window.
            ::ShowWindow(self, SW_SHOW);
            TakeRememberedLogin();
            return;
        }
        // Any other end of the sign-up closes the login window without a login.
        Close(IDOK);
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), 0, 0, 0, "CLoginWnd::OnRegister");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, 0, 0, 0, "CLoginWnd::OnRegister");
    }
}

void CLoginWnd::OnForgetPassword() {
    // A fresh tick value makes each opening a different address; the shell's default handler opens
    // it.
    const std::u16string url = ServiceUrl(kPageForgot) + u"?random=" + GetTickText();
    ShellOpenTarget(Utf16ToUtf8(url));
}

void CLoginWnd::OnSaveInfoChanged() {
    // Unticking save-info also unticks automatic login. OnAutoLoginChanged enforces the same rule
    // from the other side, so automatic login is never on without save-info.
    if (m_saveInfo && m_autoLogin && !m_saveInfo->GetCheck() && m_autoLogin->GetCheck()) {
        m_autoLogin->SetCheck(false, false);
    }
}

void CLoginWnd::OnAutoLoginChanged() {
    if (m_saveInfo && m_autoLogin && m_autoLogin->GetCheck() && !m_saveInfo->GetCheck()) {
        m_saveInfo->SetCheck(true, false);
    }
}

void CLoginWnd::ShowLoginMsgWnd(HWND owner) {
    try {
        // An open notice, found by its window class, is raised instead of opening a second one.
        if (const HWND open = FindWindow(WindowClassNameOf(u"CLoginMsgWnd"))) {
            SetForegroundWindow(open);
            return;
        }
        const LoginInfo& info = GlobalData::GetInstance().loginUser.loginInfo;
        // A reply that names a user gives the warning mark; anything else, including every
        // SetLoginNotice text, gives the error mark. The information mark is never chosen here.
        const int kind = info.user.id.empty() ? CLoginMsgWnd::kError : CLoginMsgWnd::kWarning;
        auto* notice = WindowImplBase::New<CLoginMsgWnd>(info.message, kind, owner);
        // A failed Create returns without showing anything.
        if (!notice->Create(owner, kTitleLoginNotice, UI_WNDSTYLE_DIALOG, 0)) {
            return;
        }
        notice->CenterWindow();
        notice->ShowModal();
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), 0, 0, 0, "CLoginWnd::ShowLoginMsgWnd");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, 0, 0, 0, "CLoginWnd::ShowLoginMsgWnd");
    }
}
