#include "shell/LoginWnd.h"

#include "LoginTestSupport.h"
#include "foundation/AppSettings.h"
#include "foundation/Ciphers.h"
#include "foundation/Digest.h"
#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Shell.h"
#include "foundation/Endpoints.h"
#include "platform/win/VirtualKeys.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace {

using namespace logintest;
namespace fs = std::filesystem;

constexpr const char16_t* kAgent = u"agent@standin";
constexpr const char16_t* kAgentPassword = u"parlavox-demo";
constexpr const char16_t* kLoginClass = u"parlavox_LoginWnd";

// Binds port 0 on loopback so the system picks a free port, reads that port back, then closes the
// socket, leaving a port nothing listens on.
int ClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class LoginWndTest : public LoginTest {
protected:
    // The handle is stored here so that Closed() can ask the system about the window without going
    // through wnd.
    CLoginWnd* Open() {
        auto* wnd = WindowImplBase::New<CLoginWnd>();
        if (!wnd->Create(nullptr, kTitleLogin, UI_WNDSTYLE_DIALOG, 0)) {
            return nullptr;
        }
        m_hwnd = wnd->GetHWND();
        m_ui.PumpUntilIdle();
        return wnd;
    }
    template <class T = CControlUI> static T* Find(CLoginWnd* wnd, std::u16string_view name) {
        return wnd->GetPaintManager().FindControl<T>(name);
    }
    static void Type(CLoginWnd* wnd, std::u16string_view account, std::u16string_view password) {
        Find<CEditUI>(wnd, u"username")->SetText(account);
        Find<CEditUI>(wnd, u"password")->SetText(password);
    }
    static void Click(CLoginWnd* wnd, std::u16string_view name) {
        // Sends the click notification straight to the control, with no mouse input involved.
        wnd->GetPaintManager().SendNotify(Find(wnd, name), DUI_MSGTYPE_CLICK);
    }
    static void PressEnter(CLoginWnd* wnd) { wnd->GetPaintManager().DispatchInput(WM_KEYDOWN, VK_RETURN, 0); }
    bool Closed() const { return !::IsWindow(m_hwnd); }
    // Until the request came back and its reply was handled (the window closed on success).
    bool WaitForLogin(CLoginWnd* wnd) {
        // Returns false only if PumpUntil runs out of time; a failed login and a successful one
        // both end the wait.
        return PumpUntil([&] { return Closed() || !wnd->IsLoginRunning(); });
    }
    // Types, clicks and waits; true when the window closed after a successful login.
    bool LogIn(std::u16string_view account, std::u16string_view password, bool saveinfo = false,
               bool autologin = false) {
        CLoginWnd* wnd = Open();
        if (!wnd) {
            return false;
        }
        Type(wnd, account, password);
        Find<CCheckBoxUI>(wnd, u"saveinfo")->SetCheck(saveinfo);
        Find<CCheckBoxUI>(wnd, u"autologin")->SetCheck(autologin);
        Click(wnd, u"loginbtn");
        // True needs both the wait to end and the window to be gone; a refused login leaves it
        // open and gives false.
        return WaitForLogin(wnd) && Closed();
    }
    // The remembered login as the next start reads it.
    static LastLoginConfig StoredLastLogin() {
        ConfigManager& config = ConfigManager::GetInstance();
        config.ResetForTest();
        config.LoadLastLoginConfig();
        return config.GetLastLogin();
    }
    std::string MachineSettings() const { return Read(Home() / "users" / "conf.dat"); }

    HWND m_hwnd = nullptr;
};

TEST(LoginInput, AccountAndPasswordAreNormalisedAsTyped) {
    struct Case {
        std::u16string typed;
        std::u16string account;
    };
    // The cases show the rules: whitespace is trimmed and removed, ASCII letters are lowered ("
    // Agent@Shop " gives "agent@shop"), a name without '@' gets "admin@" in front ("Boss" gives
    // "admin@boss"), all-whitespace input gives empty with no prefix, and the non-ASCII letters in
    // "ÄÖ@X" keep their case.
    const std::vector<Case> accounts = {
        {u"  Agent@Shop ", u"agent@shop"},
        {u"Boss", u"admin@boss"},
        {u"a\tb\nc", u"admin@abc"},
        {u"   ", u""},
        {u"\n\t", u""},
        {u"ÄÖ@X", u"ÄÖ@x"},
    };
    for (const Case& c : accounts) {
        EXPECT_EQ(CLoginWnd::GetAccountInput(c.typed), c.account) << Utf16ToUtf8(c.typed);
    }
    // Passwords keep inner spaces but lose tabs and newlines anywhere and spaces at the ends: "  p
    // w  " gives "p w", and "a\tb\nc" gives "abc".
    const std::vector<Case> passwords = {{u"  p w  ", u"p w"}, {u"a\tb\nc", u"abc"}, {u" \tx\t ", u"x"}, {u"   ", u""}};
    for (const Case& c : passwords) {
        EXPECT_EQ(CLoginWnd::GetPasswordInput(c.typed), c.account) << Utf16ToUtf8(c.typed);
    }
}

TEST_F(LoginWndTest, AutomaticLoginImpliesARememberedPassword) {
    CLoginWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    auto* saveinfo = Find<CCheckBoxUI>(wnd, u"saveinfo");
    auto* autologin = Find<CCheckBoxUI>(wnd, u"autologin");
    // A machine that remembers nobody asks for nothing.
    EXPECT_FALSE(saveinfo->GetCheck());
    EXPECT_FALSE(autologin->GetCheck());
    // Checking automatic login also checks saveinfo, and clearing saveinfo clears automatic login;
    // checking saveinfo again leaves automatic login off.
    autologin->SetCheck(true);
    EXPECT_TRUE(saveinfo->GetCheck());
    saveinfo->SetCheck(false);
    EXPECT_FALSE(autologin->GetCheck());
    saveinfo->SetCheck(true);
    EXPECT_FALSE(autologin->GetCheck());
}

TEST_F(LoginWndTest, TheRequestCarriesTheNormalisedAccountTheSignedTimeAndThePasswordDigest) {
    CLoginWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    Type(wnd, u"  Agent@Standin ", u" parlavox-demo\t");
    Click(wnd, u"loginbtn");
    // The agent sees what is sent.
    EXPECT_EQ(Find<CEditUI>(wnd, u"username")->GetText(), kAgent);
    EXPECT_EQ(Find<CEditUI>(wnd, u"password")->GetText(), kAgentPassword);
    EXPECT_TRUE(wnd->IsLoginRunning());
    // While the request is out, sign-up and the form layout are disabled, so no second login or
    // other action can start.
    EXPECT_FALSE(Find(wnd, u"registerbtn")->IsEnabled());
    EXPECT_FALSE(Find(wnd, u"v_layout")->IsEnabled());
    ASSERT_TRUE(WaitForLogin(wnd));
    EXPECT_TRUE(Closed());

    const std::vector<standin::RecordedRequest> requests = Server().Requests("/client/login");
    ASSERT_EQ(requests.size(), 1u);
    const standin::RecordedRequest& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    std::vector<std::string> names = request.FieldNames();
    std::sort(names.begin(), names.end());
    // Exactly these four fields and no others: the account, the time, its signature and the
    // password digest.
    EXPECT_EQ(names, (std::vector<std::string>{"pwd", "time", "token", "userId"}));
    EXPECT_EQ(request.Field("userId"), "agent@standin");
    const std::string time = request.Field("time");
    ASSERT_FALSE(time.empty());
    EXPECT_EQ(time.find_first_not_of("0123456789"), std::string::npos);
    // The time is Unix seconds and must lie within 60 s of the test's own clock.
    EXPECT_NEAR(std::stoll(time), static_cast<long long>(std::time(nullptr)), 60);
    EXPECT_EQ(request.Field("token"), SignWithAppToken(time));
    // The digest is taken over the trimmed password, not over what was typed.
    EXPECT_EQ(request.Field("pwd"), Md5Hex("parlavox-demo"));
}

TEST_F(LoginWndTest, ASuccessfulLoginPreparesTheAccountFolderDatabaseAndSettings) {
    ASSERT_TRUE(LogIn(kAgent, kAgentPassword));
    GlobalData& data = GlobalData::GetInstance();
    EXPECT_TRUE(data.loggedIn);
    EXPECT_TRUE(data.awaitingSync);
    EXPECT_EQ(data.account, kAgent);
    // The normalised account is split at '@' into its user and company parts.
    EXPECT_EQ(data.accountUser, u"agent");
    EXPECT_EQ(data.accountCompany, u"standin");
    const std::map<std::string, std::string> params = data.loginUser.GetRequestParams();
    // Later requests carry the session token and the ids the reply gave, not the typed account.
    EXPECT_EQ(params.at("token"), standin::kSampleToken);
    EXPECT_EQ(params.at("userId"), "1001");
    EXPECT_EQ(params.at("companyId"), "88");
    EXPECT_TRUE(DatabaseManager::GetInstance().IsOpen());

    const fs::path folder = UserFolder("agent@standin");
    EXPECT_TRUE(fs::is_directory(folder));
    // The account database began as the program's template.
    EXPECT_TRUE(fs::is_regular_file(folder / "faq.edb"));
    // No leftover .part file, so copying the template into place finished.
    EXPECT_FALSE(fs::exists(folder / "faq.edb.part"));
    ASSERT_TRUE(fs::is_regular_file(folder / "conf.dat"));
    ConfigManager& config = ConfigManager::GetInstance();
    config.ResetForTest();
    config.LoadLoginConfig();
    EXPECT_EQ(config.GetSystemSetting().storedDepartments, u"5");

    // Without saveinfo the account is still remembered for the next start, but without a password.
    const LastLoginConfig last = StoredLastLogin();
    EXPECT_EQ(last.account, kAgent);
    EXPECT_FALSE(last.saveinfo);
    EXPECT_FALSE(last.autologin);
    EXPECT_TRUE(last.password.empty());
    // Settings files may hold a password: only the agent reads them.
    EXPECT_EQ(fs::status(Home() / "users" / "conf.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(LoginWndTest, ThePasswordIsRememberedOnlyWhenTheAgentAsks) {
    struct Case {
        bool saveinfo;
        bool autologin;
        std::string entry; // without the password
        bool remembered;
    };
    const std::vector<Case> cases = {
        {false, false, "0::agent@standin", false},
        {true, false, "0::agent@standin::", true},
        {true, true, "1::agent@standin::", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // LogIn runs once per case in one test, so the database, settings, logged-in flag and log
        // level are reset between cases.
        DatabaseManager::GetInstance().Close();
        ConfigManager::GetInstance().ResetForTest();
        GlobalData::GetInstance().loggedIn = false;
        Logger::GetInstance().SetLevel(0);
        ASSERT_TRUE(LogIn(kAgent, kAgentPassword, c.saveinfo, c.autologin));
        const std::string settings = MachineSettings();
        const LastLoginConfig last = StoredLastLogin();
        EXPECT_EQ(last.saveinfo, c.remembered);
        EXPECT_EQ(last.autologin, c.autologin);
        if (c.remembered) {
            EXPECT_NE(settings.find("userlist = " + c.entry + Utf16ToUtf8(last.password)), std::string::npos)
                << settings;
            EXPECT_EQ(DecryptPassword(last.password), kAgentPassword);
        } else {
            EXPECT_NE(settings.find("userlist = " + c.entry + "\n"), std::string::npos) << settings;
        }
        // Neither the password, nor its digest, nor the session token reach a file in clear.
        const std::string written = EverythingWritten();
        EXPECT_FALSE(written.empty());
        EXPECT_EQ(written.find("parlavox-demo"), std::string::npos);
        EXPECT_EQ(written.find(Md5Hex("parlavox-demo")), std::string::npos);
        EXPECT_EQ(written.find(standin::kSampleToken), std::string::npos);
    }
}

TEST_F(LoginWndTest, ARefusedLoginShowsItsNoticeKeepsTheFormAndWritesNothing) {
    // Taken once, before the table, so the no-service case's lambda captures one fixed port.
    const int closedPort = ClosedPort();
    struct Case {
        std::string name;
        std::u16string account;
        std::u16string password;
        std::function<void()> arrange;
        std::u16string text; // empty: any text
        std::u16string mark;
    };
    const std::vector<Case> cases = {
        {"wrong password", kAgent, u"wrong", nullptr, u"用户名或密码错误", u"msg_error_label"},
        {"known user refused", Utf8ToUtf16(kRefusedAccount), Utf8ToUtf16(kRefusedPassword), nullptr,
         Utf8ToUtf16(kRefusedText), u"msg_warn_label"},
        {"empty password after a refusal of a known user", kAgent, u" \t ", nullptr, u"请输入密码。",
         u"msg_error_label"},
        {"unreadable reply", kAgent, kAgentPassword,
         [] { Server().SetFault("/client/login", standin::Fault::Malformed()); }, u"HTTP请求失败", u"msg_error_label"},
        {"no service", kAgent, kAgentPassword,
         [closedPort] { AppSettings::Set(settings::kServiceBase, "https://127.0.0.1:" + std::to_string(closedPort)); },
         u"", u"msg_error_label"},
        {"empty account", u"  ", kAgentPassword, nullptr, u"请输入用户名。", u"msg_error_label"},
    };
    // Saved so the no-service case's changed service base is set back after each case.
    const std::string serviceBase = AppSettings::Get(settings::kServiceBase);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server().ClearFaults();
        Server().ClearRequests();
        if (c.arrange) {
            c.arrange();
        }
        // Made before the window opens, so its timer is already there when the notice's modal loop
        // runs.
        NoticeCloser notices;
        CLoginWnd* wnd = Open();
        ASSERT_NE(wnd, nullptr);
        Type(wnd, c.account, c.password);
        Click(wnd, u"loginbtn");
        ASSERT_TRUE(WaitForLogin(wnd));
        AppSettings::Set(settings::kServiceBase, serviceBase);

        ASSERT_FALSE(Closed());
        ASSERT_EQ(notices.Seen().size(), 1u);
        const SeenNotice& notice = notices.Seen()[0];
        if (!c.text.empty()) {
            EXPECT_EQ(notice.text, c.text);
        } else {
            EXPECT_FALSE(notice.text.empty());
        }
        EXPECT_EQ(notice.mark, c.mark);
        // The notice is owned by the login window, not left without an owner.
        EXPECT_EQ(notice.owner, m_hwnd);
        EXPECT_TRUE(Find(wnd, u"registerbtn")->IsEnabled());
        EXPECT_TRUE(Find(wnd, u"v_layout")->IsEnabled());
        EXPECT_FALSE(GlobalData::GetInstance().loggedIn);
        // A refused login writes no settings file and no account folder.
        EXPECT_FALSE(fs::exists(Home() / "users" / "conf.dat"));
        EXPECT_FALSE(fs::exists(Home() / "users" / "agent@standin"));
        // Each case opens a fresh window, so this one is destroyed and its messages pumped before
        // the next case.
        DestroyWindow(m_hwnd);
        m_ui.PumpUntilIdle();
    }
}

TEST_F(LoginWndTest, EnterStartsOneLoginAndDoesNothingWhileItRuns) {
    // The reply is held back, so the presses below come while the request is out.
    Server().SetFault("/client/login", standin::Fault::Delay(300).Times(1));
    CLoginWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    Type(wnd, kAgent, kAgentPassword);
    PressEnter(wnd);
    // The first Enter starts the login; the presses and the click that follow arrive while the
    // delayed reply is still out.
    ASSERT_TRUE(wnd->IsLoginRunning());
    PressEnter(wnd);
    PressEnter(wnd);
    Click(wnd, u"loginbtn");
    ASSERT_TRUE(WaitForLogin(wnd));
    EXPECT_TRUE(Closed());
    // Only one request reached the service, despite three extra presses and a click.
    EXPECT_EQ(Server().CountRequests("/client/login"), 1u);
    EXPECT_TRUE(GlobalData::GetInstance().loggedIn);
}

TEST_F(LoginWndTest, ARememberedAccountFillsTheFormAndLogsInAutomatically) {
    RememberLogin(kAgent, kAgentPassword, true);
    // Created without Open, which pumps, so the checks below see the state right after Create.
    CLoginWnd* wnd = WindowImplBase::New<CLoginWnd>();
    ASSERT_TRUE(wnd->Create(nullptr, kTitleLogin, UI_WNDSTYLE_DIALOG, 0));
    m_hwnd = wnd->GetHWND();
    // The login started from InitWindow, before anyone could click.
    EXPECT_TRUE(wnd->IsLoginRunning());
    EXPECT_EQ(Find<CEditUI>(wnd, u"username")->GetText(), kAgent);
    EXPECT_EQ(Find<CEditUI>(wnd, u"password")->GetText(), kAgentPassword);
    EXPECT_TRUE(Find<CCheckBoxUI>(wnd, u"saveinfo")->GetCheck());
    EXPECT_TRUE(Find<CCheckBoxUI>(wnd, u"autologin")->GetCheck());
    ASSERT_TRUE(WaitForLogin(wnd));
    EXPECT_TRUE(Closed());
    EXPECT_TRUE(GlobalData::GetInstance().loggedIn);
    // Still remembered for the next start.
    const LastLoginConfig last = StoredLastLogin();
    EXPECT_TRUE(last.autologin);
    EXPECT_EQ(DecryptPassword(last.password), kAgentPassword);
}

TEST_F(LoginWndTest, AutomaticLoginWithoutAStoredPasswordAsksForIt) {
    RememberLogin(kAgent, u"", true);
    NoticeCloser notices;
    CLoginWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    // The notice is seen during Open itself, so automatic login asks for the password at once and
    // sends no request.
    ASSERT_EQ(notices.Seen().size(), 1u);
    EXPECT_EQ(notices.Seen()[0].text, u"请输入密码。");
    EXPECT_FALSE(wnd->IsLoginRunning());
    EXPECT_EQ(Server().CountRequests("/client/login"), 0u);
}

TEST_F(LoginWndTest, FailuresAfterTheReplyLeaveTheWindowOpenForAnotherTry) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
        std::u16string box;    // an error box
        std::u16string notice; // or a login notice
    };
    // Ends in "/", matching how the error texts print the account folder.
    const std::u16string folder = Utf8ToUtf16((Home() / "users" / "agent@standin").string()) + u"/";
    const std::vector<Case> cases = {
        {"account folder blocked by a file",
         [this] {
             fs::create_directories(Home() / "users");
             std::ofstream(Home() / "users" / "agent@standin") << "x";
         },
         u"目录创建失败。请您手动创建以下目录：\n\n" + folder, u""},
        {"template missing",
         [this] {
             fs::create_directories(Home() / "empty-program");
             ::setenv("PARLAVOX_PROGRAM_DIR", (Home() / "empty-program").c_str(), 1);
             GlobalData::GetInstance().systemConf = SystemConf();
         },
         u"无法创建话术文件（缺少模板），建议重新安装。", u""},
        {"template cannot be copied",
         [this] { fs::create_directories(Home() / "users" / "agent@standin" / "faq.edb.part" / "in-the-way"); },
         u"无法创建话术文件，请将Windows系统区域设置修改为中文(简体，中国)。", u""},
        {"database cannot be opened", [] { DatabaseManager::GetInstance().SetReadOnlyForTest(true); }, u"",
         u"无法加载登录用户话术，请稍候再试"},
        {"database read-only",
         [this] {
             // An account database that exists and is current, then found read-only.
             ASSERT_TRUE(LogIn(kAgent, kAgentPassword));
             DatabaseManager::GetInstance().Close();
             GlobalData::GetInstance().loggedIn = false;
             DatabaseManager::GetInstance().SetReadOnlyForTest(true);
         },
         u"", u"无法读写知识库文件。请取消以下文件的只读属性：\n" + folder + u"faq.edb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_ui.PumpUntilIdle();
        std::error_code ec;
        // Each case starts from no account folders, the build's program folder, fresh system
        // settings and a closed, writable database, and only then arranges its own failure.
        fs::remove_all(Home() / "users", ec);
        ::setenv("PARLAVOX_PROGRAM_DIR", PARLAVOX_TEST_PROGRAM_DIR, 1);
        GlobalData::GetInstance().systemConf = SystemConf();
        DatabaseManager::GetInstance().Close();
        DatabaseManager::GetInstance().SetReadOnlyForTest(false);
        c.arrange();
        // Message box requests pile up across cases, so only the requests this case adds are
        // compared.
        const size_t boxesBefore = m_ui.MessageBoxes().Requests().size();
        NoticeCloser notices;
        CLoginWnd* wnd = Open();
        ASSERT_NE(wnd, nullptr);
        Type(wnd, kAgent, kAgentPassword);
        Click(wnd, u"loginbtn");
        ASSERT_TRUE(WaitForLogin(wnd));
        ASSERT_FALSE(Closed());
        EXPECT_FALSE(GlobalData::GetInstance().loggedIn);
        EXPECT_TRUE(Find(wnd, u"v_layout")->IsEnabled());
        const std::vector<MessageBoxRequest> boxes = m_ui.MessageBoxes().Requests();
        if (!c.box.empty()) {
            ASSERT_EQ(boxes.size(), boxesBefore + 1);
            EXPECT_EQ(boxes.back().text, c.box);
            EXPECT_EQ(boxes.back().caption, kProductCaption);
            EXPECT_TRUE(boxes.back().style & MB_ICONERROR);
            // A case ends in either an error box or a login notice, never both.
            EXPECT_TRUE(notices.Seen().empty());
        } else {
            EXPECT_EQ(boxes.size(), boxesBefore);
            ASSERT_EQ(notices.Seen().size(), 1u);
            EXPECT_EQ(notices.Seen()[0].text, c.notice);
        }
        DestroyWindow(m_hwnd);
    }
    // Put back for the teardown, since the last case leaves the database read-only.
    DatabaseManager::GetInstance().SetReadOnlyForTest(false);
}

TEST_F(LoginWndTest, AnotherAccountAfterAFailedOneActsAsItself) {
    // The first account gets its reply but no account files (the program folder lacks the template).
    fs::create_directories(Home() / "empty-program");
    ::setenv("PARLAVOX_PROGRAM_DIR", (Home() / "empty-program").c_str(), 1);
    GlobalData::GetInstance().systemConf = SystemConf();
    CLoginWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    Type(wnd, kAgent, kAgentPassword);
    Click(wnd, u"loginbtn");
    ASSERT_TRUE(WaitForLogin(wnd));
    ASSERT_FALSE(Closed());
    // The first account's rights stay in the global data even though its login failed after the
    // reply.
    EXPECT_TRUE(GlobalData::GetInstance().canEditPublic);

    ::setenv("PARLAVOX_PROGRAM_DIR", PARLAVOX_TEST_PROGRAM_DIR, 1);
    GlobalData::GetInstance().systemConf = SystemConf();
    Type(wnd, Utf8ToUtf16(kNoticeAccount), Utf8ToUtf16(kNoticePassword));
    Click(wnd, u"loginbtn");
    ASSERT_TRUE(WaitForLogin(wnd));
    ASSERT_TRUE(Closed());
    GlobalData& data = GlobalData::GetInstance();
    // The second login leaves the notice account's own account, session token and user id in the
    // global data, none of the first account's.
    EXPECT_EQ(data.account, Utf8ToUtf16(kNoticeAccount));
    const std::map<std::string, std::string> params = data.loginUser.GetRequestParams();
    EXPECT_EQ(params.at("token"), "standin-session-1003");
    EXPECT_EQ(params.at("userId"), "1003");
    // The notice account's permissions were emptied in the environment, so its own rights, not the
    // first account's, decide this flag.
    EXPECT_FALSE(data.canEditPublic);
    // The reply's message waits for the program start to show it.
    EXPECT_EQ(data.loginUser.loginInfo.message, Utf8ToUtf16(kNoticeText));
    EXPECT_TRUE(fs::is_regular_file(UserFolder(kNoticeAccount) / "faq.edb"));
}

TEST_F(LoginWndTest, OtherDepartmentsThanLastTimeRefetchTheGroupKnowledge) {
    ASSERT_TRUE(LogIn(kAgent, kAgentPassword));
    DatabaseManager::GetInstance().Close();
    GlobalData::GetInstance().loggedIn = false;
    ConfigManager::GetInstance().ResetForTest();
    // The account's settings as an earlier login left them, when the agent belonged to department 7.
    const fs::path folder = UserFolder("agent@standin");
    // Claims department 7 while the reply gives the agent department 5.
    std::ofstream(folder / "conf.dat") << "[USER]\nusergroupid = 7\ngroupupdatedate = 2024-01-01 00:00:00\n"
                                          "publicupdatedate = 2024-01-02 00:00:00\n";
    ASSERT_TRUE(LogIn(kAgent, kAgentPassword));
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    // Changing the department clears the group update date so group knowledge is fetched again,
    // while the public date stays as it was; the saved settings then name the new department.
    EXPECT_TRUE(setting.groupupdatedate.empty());
    EXPECT_EQ(setting.publicupdatedate, u"2024-01-02 00:00:00");
    const std::string saved = Read(folder / "conf.dat");
    EXPECT_NE(saved.find("usergroupid = 5"), std::string::npos) << saved;
}

TEST_F(LoginWndTest, TheLinksLeadToTheForgottenPasswordPageTheContactPageAndSignUp) {
    auto shell = std::make_shared<RecordingShellBackend>();
    // Shell opens are recorded rather than carried out while this object is alive.
    ScopedShellBackend scopedShell(shell);
    CLoginWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    Click(wnd, u"forgetbtn");
    const std::vector<RecordingShellBackend::Call> calls = shell->Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, RecordingShellBackend::Call::Kind::Open);
    const std::string prefix = Utf16ToUtf8(ServiceUrl(kPageForgot)) + "?random=";
    // The forgotten password page is opened with a "?random=" query of digits only.
    ASSERT_EQ(calls[0].args.at(0).rfind(prefix, 0), 0u) << calls[0].args.at(0);
    const std::string random = calls[0].args.at(0).substr(prefix.size());
    EXPECT_FALSE(random.empty());
    EXPECT_EQ(random.find_first_not_of("0123456789"), std::string::npos);
    {
        // Each closer sits in its own block, so its timer window is gone before the next click.
        WindowCloser contact(u"parlavox_WebBrowserWnd");
        Click(wnd, u"contactbtn");
        EXPECT_EQ(contact.Titles(), std::vector<std::u16string>{u"联系客服"});
    }
    EXPECT_FALSE(Closed());
    {
        // Sign-up takes the place of the login window.
        WindowCloser signUp(u"parlavox_RegWnd");
        Click(wnd, u"registerbtn");
        EXPECT_EQ(signUp.Titles(), std::vector<std::u16string>{u"注册"});
    }
    m_ui.PumpUntilIdle();
    // Sign-up closes the login window without logging in.
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(GlobalData::GetInstance().loggedIn);
}

TEST_F(LoginWndTest, TheCloseButtonClosesOnlyAnIdleForm) {
    Server().SetFault("/client/login", standin::Fault::Delay(200).Times(1));
    CLoginWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    Type(wnd, kAgent, u"wrong");
    Click(wnd, u"loginbtn");
    // The close click comes while the delayed login runs and is ignored.
    Click(wnd, u"closebtn");
    m_ui.PumpUntilIdle();
    EXPECT_FALSE(Closed());
    // Made only now: the wrong password will bring up a notice, and this closer handles it while
    // the test waits.
    NoticeCloser notices;
    ASSERT_TRUE(WaitForLogin(wnd));
    Click(wnd, u"closebtn");
    m_ui.PumpUntilIdle();
    EXPECT_TRUE(Closed());
    EXPECT_FALSE(GlobalData::GetInstance().loggedIn);
}

} // namespace
