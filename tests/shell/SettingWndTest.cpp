/*
 * Tests the settings window against real config files under the test home, a recording shell
 * backend and two recording windows. These windows are registered as the knowledge-base sort
 * window and the main window, so the tests can count the messages the settings window sends them.
 * SetUp seeds GlobalData and ConfigManager with an account, a remembered login, no knowledge-base
 * rights and three chat-app profiles, and it routes dialog requests into m_dialogs. Each test
 * opens the window on a page and drives its controls. It then checks the INI text, shell calls,
 * forwarded messages, message boxes or global state. Reopen reloads the config from disk the way a
 * new start would, and TearDown restores every global the setup changed.
 */
#include "shell/SettingWnd.h"

#include "LoginTestSupport.h"
#include "tests/service_transport/StandinSession.h"
#include "chatapp/HotkeyManager.h"
#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/PanelMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/ContainerUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Shell.h"
#include "service/HttpTransport.h"
#include "shell/SettingServices.h"
#include "shell/ShellMessages.h"
#include "shell/TagOrderWnd.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace logintest;
namespace fs = std::filesystem;

// Matches the folder name that AccountFile reads, so the per-account settings land where the tests
// look.
constexpr const char16_t* kAccount = u"agent@standin";

// The value of a key in an INI text ("key = value" lines of any section); nullopt when missing.
std::optional<std::string> IniValue(const std::string& text, const std::string& key) {
    // A line matches only if it starts with the key followed by exactly " = ". For "sendctrl =
    // 1\r" the carriage return is stripped and "1" is returned, while "sendctrlx = 1" does not
    // match "sendctrl". The first match in any section wins.
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (line.rfind(key + " = ", 0) == 0) {
            return line.substr(key.size() + 3);
        }
    }
    return std::nullopt;
}

class SettingWndTest : public LoginTest {
protected:
    // Also points XDG_CONFIG_HOME at the test home, so the autostart entry is written under
    // Home()/config.
    void SetUp() override {
        LoginTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", (Home() / "config").c_str(), 1);
        GlobalData& data = GlobalData::GetInstance();
        data.account = kAccount;
        data.adaptDpi = true;
        data.adaptDpiSaved = true;
        data.InitDefaultColors();
        // All knowledge-base rights start off, so import and export show refusals until a test
        // grants them.
        data.canEditPublic = data.canEditPrivate = data.canEditGroup = false;
        data.canExportPublic = data.canExportPrivate = data.canExportGroup = false;
        data.canManageGroupUsers = false;
        // A remembered login with a password. The machine-settings test reads this back as its
        // starting state.
        RememberLogin(kAccount, u"pw-agent", true);
        ConfigManager& config = ConfigManager::GetInstance();
        config.GetSystemSetting().account = kAccount;
        // Two profiles share the display name 微信 and QQ has its own, which makes a single row with
        // two boxes.
        config.ParseSupportImJson(R"({"profile":{"supportim":[
            {"id":"WeChat","exe":"wechat","name":"微信"},
            {"id":"WeChatWork","exe":"wxwork","name":"微信"},
            {"id":"QQ","exe":"qq","name":"QQ"}]}})");
        HotkeyManager::GetInstance().ResetForTest();
        m_shell = std::make_shared<RecordingShellBackend>();
        // Shell calls go to the recorder only while this scope object lives. TearDown resets it
        // before the hotkeys and environment.
        m_shellScope = std::make_unique<ScopedShellBackend>(m_shell);
        m_faqSort = std::make_unique<RecordingWindow>(u"parlavox_TestFaqSort");
        data.faqSortWindow = m_faqSort->Handle();
        m_main = std::make_unique<RecordingWindow>(u"parlavox_TestMain");
        data.systemConf.mainWnd = m_main->Handle();
        // The services are reset, then only the dialog hook is set. Import, export and hotkey-list
        // requests are therefore recorded, not shown.
        GetSettingServices() = SettingServices{};
        GetSettingServices().openDialog = [this](const FaqDialogRequest& request) { m_dialogs.push_back(request); };
    }
    void TearDown() override {
        GlobalData& data = GlobalData::GetInstance();
        data.faqSortWindow = nullptr;
        data.systemConf.mainWnd = nullptr;
        GetSettingServices() = SettingServices{};
        m_shellScope.reset();
        HotkeyManager::GetInstance().ResetForTest();
        ::unsetenv("XDG_CONFIG_HOME");
        LoginTest::TearDown();
    }

    void Open(int page = 0) {
        // The constructor argument is the page the window opens on.
        m_wnd = WindowImplBase::New<CSettingWnd>(page);
        ASSERT_NE(m_wnd->Create(nullptr, kTitleSetting, UI_WNDSTYLE_DIALOG, 0), nullptr);
        m_ui.PumpUntilIdle();
    }
    void Close() {
        // Destroys the window directly. The pump then lets its popups and teardown run before
        // m_wnd is dropped.
        DestroyWindow(m_wnd->GetHWND());
        m_ui.PumpUntilIdle();
        m_wnd = nullptr;
    }
    // The settings as the next start reads them, then the window opened on them.
    void Reopen() {
        // The in-memory config is cleared and reloaded from the files written so far. The account
        // is set before loading so the right user folder is read, and set again afterwards.
        Close();
        ConfigManager& config = ConfigManager::GetInstance();
        config.ResetForTest();
        GlobalData::GetInstance().account = kAccount;
        config.LoadLastLoginConfig();
        config.LoadLoginConfig();
        config.GetSystemSetting().account = kAccount;
        Open();
    }
    template <class T = CControlUI> T* Find(std::u16string_view name) {
        return m_wnd->GetPaintManager().FindControl<T>(name);
    }
    void Click(std::u16string_view name) {
        // Unlike a bare notification, Click pumps afterwards, so saves and forwarded messages are
        // done when it returns. Choose and Toggle do the same.
        m_wnd->GetPaintManager().SendNotify(Find(name), DUI_MSGTYPE_CLICK);
        m_ui.PumpUntilIdle();
    }
    void Choose(std::u16string_view option) {
        Find<COptionUI>(option)->Selected(true);
        m_ui.PumpUntilIdle();
    }
    void Toggle(std::u16string_view box) {
        auto* check = Find<CCheckBoxUI>(box);
        // Flips the current state, so calling it twice returns a box to where it began.
        check->SetCheck(!check->GetCheck());
        m_ui.PumpUntilIdle();
    }
    std::string AccountFile() const { return Read(UserFolder("agent@standin") / "conf.dat"); }
    std::string MachineFile() const { return Read(Home() / "users" / "conf.dat"); }
    // Counts the program-start calls made through the shell backend, which is how a restart shows
    // up.
    size_t ProgramStarts() const {
        size_t starts = 0;
        for (const auto& call : m_shell->Calls()) {
            starts += call.kind == RecordingShellBackend::Call::Kind::Start ? 1 : 0;
        }
        return starts;
    }
    // Collects the first argument of each shell open call, that is, the address or file handed to
    // the browser.
    std::vector<std::string> Opened() const {
        std::vector<std::string> targets;
        for (const auto& call : m_shell->Calls()) {
            if (call.kind == RecordingShellBackend::Call::Kind::Open) {
                targets.push_back(call.args.at(0));
            }
        }
        return targets;
    }

    CSettingWnd* m_wnd = nullptr;
    std::shared_ptr<RecordingShellBackend> m_shell;
    std::unique_ptr<ScopedShellBackend> m_shellScope;
    std::unique_ptr<RecordingWindow> m_faqSort;
    std::unique_ptr<RecordingWindow> m_main;
    std::vector<FaqDialogRequest> m_dialogs;
};

// Each option group and check box: the value in the account's file, and the control as the next
// start shows it.
TEST_F(SettingWndTest, EachOptionIsWrittenToTheAccountFileAndReadBack) {
    struct Case {
        std::u16string control;
        bool checkBox;
        std::string key;
        std::string written;
    };
    // Each case names the INI key and the text expected in the account file right after its
    // control changes.
    const std::vector<Case> cases = {
        {u"send_ctrl_enter_option", false, "sendctrl", "1"},
        {u"send_edit_option", false, "senddirect", "0"},
        {u"send_icon_edit_option", false, "senddirecticon", "0"},
        {u"send_hotkey_edit_option", false, "senddirecthotkey", "0"},
        {u"global_search_scope_ai_option", false, "globalsearchscope", "ai"},
        {u"sendIntervalLongerOption", false, "sendinterval", "longer"},
        {u"qnSendModeNormalOption", false, "sendmodeqn", "normal"},
        {u"simulate_click_off_option", false, "simulateclick", "off"},
        {u"video_cover_off_option", false, "videocover", "off"},
        {u"phrase_line_2", false, "showphraseline", "2"},
        {u"cate_color_adapt", false, "cateColorAdapt", "1"},
        {u"fontHugeOption", false, "fontSize", "huge"},
        {u"ShowCateIcon", true, "cateIcon", "0"},
        {u"show_faq_image", true, "showfaqimage", "on"},
        {u"keyword_view_limit", true, "keywordviewlimit", "off"},
        {u"bottomshow", true, "SorbBottom", "0"},
        {u"rightshow", true, "SorbRight", "0"},
        {u"attachleft", true, "FaqAttachLeft", "1"},
        {u"layoutleft", true, "layoutleft", "0"},
        {u"ShowPhrase", true, "showphrase", "0"},
        {u"restoreclipboard", true, "restoreclipboard", "1"},
        {u"EnableHotKeyFocusMini", true, "enablehotkeyfocusmini", "0"},
    };
    Open();
    std::map<std::u16string, bool> expected;
    for (const Case& c : cases) {
        // Check boxes record whatever state the toggle left. Options are always expected to be
        // selected after being chosen.
        if (c.checkBox) {
            Toggle(c.control);
            expected[c.control] = Find<CCheckBoxUI>(c.control)->GetCheck();
        } else {
            Choose(c.control);
            expected[c.control] = true;
        }
        // Checked straight after each change, which shows the window saves on every change and not
        // on close.
        EXPECT_EQ(IniValue(AccountFile(), c.key), c.written) << Utf16ToUtf8(c.control);
    }
    Reopen();
    for (const Case& c : cases) {
        // After Reopen every control must show its stored value; check boxes are read through
        // IsSelected here too.
        EXPECT_EQ(Find<COptionUI>(c.control)->IsSelected(), expected[c.control]) << Utf16ToUtf8(c.control);
    }
}

TEST_F(SettingWndTest, MachineSettingsGoToTheMachineFileAndAutorunToTheAutostartEntry) {
    // The remembered password; it must be gone from the machine file once saving is switched off.
    const std::u16string password = ConfigManager::GetInstance().GetLastLogin().password;
    ASSERT_FALSE(password.empty());
    Open(1);
    EXPECT_TRUE(Find<CCheckBoxUI>(u"autologin")->GetCheck());
    // Turning off password saving also clears automatic login, and turning automatic login on
    // checks password saving again.
    Toggle(u"savepassword");
    // Without a remembered password there is no automatic login, and with one there is a password.
    EXPECT_FALSE(Find<CCheckBoxUI>(u"autologin")->GetCheck());
    Toggle(u"autologin");
    EXPECT_TRUE(Find<CCheckBoxUI>(u"savepassword")->GetCheck());
    Toggle(u"windowautorun");
    // The autostart entry lives under the XDG config folder set in SetUp. Toggling creates it, and
    // toggling again below removes it.
    EXPECT_EQ(GetAutoRunEntryPath(), Home() / "config" / "autostart" / "parlavox.desktop");
    EXPECT_TRUE(fs::exists(GetAutoRunEntryPath()));
    Reopen();
    EXPECT_TRUE(ConfigManager::GetInstance().GetLastLogin().saveinfo);
    EXPECT_TRUE(ConfigManager::GetInstance().GetLastLogin().autologin);
    EXPECT_TRUE(Find<CCheckBoxUI>(u"windowautorun")->GetCheck());

    Toggle(u"savepassword");
    Toggle(u"windowautorun");
    EXPECT_FALSE(fs::exists(GetAutoRunEntryPath()));
    EXPECT_THAT(MachineFile(), ::testing::Not(::testing::HasSubstr(Utf16ToUtf8(password))));
    Reopen();
    EXPECT_FALSE(ConfigManager::GetInstance().GetLastLogin().saveinfo);
    EXPECT_FALSE(ConfigManager::GetInstance().GetLastLogin().autologin);
    EXPECT_FALSE(Find<CCheckBoxUI>(u"savepassword")->GetCheck());
    EXPECT_FALSE(Find<CCheckBoxUI>(u"autologin")->GetCheck());
    EXPECT_FALSE(Find<CCheckBoxUI>(u"windowautorun")->GetCheck());
    // None of these machine settings asks for a restart.
    EXPECT_EQ(ProgramStarts(), 0u);
}

TEST_F(SettingWndTest, ADeclinedRestartQuestionStoresNothingAndKeepsTheActiveValue) {
    Open(2);
    const std::string before = AccountFile();
    const std::string machineBefore = MachineFile();
    struct Case {
        std::u16string option;
        std::u16string active;
    };
    // Both cases are options whose change needs a restart; each names the option that must stay
    // active after a No.
    for (const Case& c :
         {Case{u"catemodeleftOption", u"catemodetopbottomOption"}, Case{u"cate_mode_unfold", u"cate_mode_fold"}}) {
        // Queues the answer for the next message box the window shows.
        m_ui.MessageBoxes().Answer(IDNO);
        Choose(c.option);
        EXPECT_TRUE(Find<COptionUI>(c.active)->IsSelected()) << Utf16ToUtf8(c.option);
        EXPECT_FALSE(Find<COptionUI>(c.option)->IsSelected()) << Utf16ToUtf8(c.option);
    }
    m_ui.MessageBoxes().Answer(IDNO);
    Toggle(u"adaptdpi");
    EXPECT_TRUE(Find<CCheckBoxUI>(u"adaptdpi")->GetCheck());
    const auto boxes = m_ui.MessageBoxes().Requests();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, u"改变主窗口布局，需要重新启动程序才能生效。\n\n是否确定更改？");
    EXPECT_EQ(boxes[1].text, u"改变分类展开折叠状态，需要重新启动程序才能生效。\n\n是否确定更改？");
    EXPECT_EQ(boxes[2].text, u"取消适配系统缩放比例，需要重新启动程序才能生效。\n\n是否确定更改？");
    // The restart questions are system-modal yes/no boxes with an information icon.
    EXPECT_EQ(boxes[2].style, MB_SYSTEMMODAL | MB_ICONINFORMATION | MB_YESNO);
    EXPECT_EQ(AccountFile(), before);
    EXPECT_EQ(MachineFile(), machineBefore);
    EXPECT_EQ(ProgramStarts(), 0u);
    // A declined DPI change keeps the saved flag as it was.
    EXPECT_TRUE(GlobalData::GetInstance().adaptDpiSaved);
}

TEST_F(SettingWndTest, AcceptedRestartStoresThePendingValueAndRestartsWithTheActiveOneShown) {
    struct Case {
        std::u16string control;
        bool checkBox;
        std::string file; // "account" or "machine"
        std::string key;
        std::string pending;
    };
    // Each case gets a fresh window on page 2. The counters are read first because messages and
    // starts add up across cases.
    for (const Case& c : {Case{u"adaptdpi", true, "machine", "adaptdpi", "0"},
                          Case{u"catemodeleftOption", false, "account", "cateMode", "2"},
                          Case{u"cate_mode_unfold", false, "account", "catefoldmode", "0"}}) {
        SCOPED_TRACE(Utf16ToUtf8(c.control));
        Open(2);
        m_main->Messages();
        const size_t exitsBefore = m_main->Count(WM_EXIT_APP);
        const size_t startsBefore = ProgramStarts();
        m_ui.MessageBoxes().Answer(IDYES);
        if (c.checkBox) {
            Toggle(c.control);
        } else {
            Choose(c.control);
        }
        // The pending value goes to the file named by the case: the machine file for DPI, the
        // account file for the others.
        const std::string text = c.file == "machine" ? MachineFile() : AccountFile();
        EXPECT_EQ(IniValue(text, c.key), c.pending);
        // Accepting starts the program once and tells the main window to exit once.
        EXPECT_EQ(ProgramStarts(), startsBefore + 1);
        EXPECT_EQ(m_main->Count(WM_EXIT_APP), exitsBefore + 1);
        Close();
    }
    // This run keeps what it started with.
    const GlobalData& data = GlobalData::GetInstance();
    // The running values stay as they began (DPI adapted, cateMode 1, folding on), while the
    // stored ones take the pending values: DPI off, 2 and off.
    EXPECT_TRUE(data.adaptDpi);
    EXPECT_FALSE(data.adaptDpiSaved);
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    EXPECT_EQ(setting.cateMode, 1);
    EXPECT_EQ(setting.cateModeToStore, 2);
    EXPECT_TRUE(setting.catefoldmode);
    EXPECT_FALSE(setting.catefoldmodeToStore);
}

TEST_F(SettingWndTest, TheTagOrderPopupSwapsTwoPositionsWithoutWritingTheFile) {
    Open(2);
    Click(u"TopTagFirst");
    const HWND popupHandle = m_wnd->GetTagOrderWnd();
    // The first tag button opens the order popup for position 0, owned by the settings window and
    // styled as a tool window.
    ASSERT_TRUE(popupHandle && ::IsWindowVisible(popupHandle));
    auto* popup = dynamic_cast<CTagOrderWnd*>(WindowImplBase::FromHandle(popupHandle));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->GetPosition(), 0);
    EXPECT_EQ(::GetWindowOwner(popupHandle), m_wnd->GetHWND());
    EXPECT_TRUE(::GetWindowLong(popupHandle, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    // Placed under the button.
    RECT window{};
    RECT placed{};
    ::GetWindowRect(m_wnd->GetHWND(), &window);
    ::GetWindowRect(popupHandle, &placed);
    const RECT button = Find(u"TopTagFirst")->GetPos();
    // Screen placement: the window's left edge plus the button's left, and 6 px below the button's
    // bottom edge.
    EXPECT_EQ(placed.left, window.left + button.left);
    EXPECT_EQ(placed.top, window.top + button.bottom + 6);

    // Choosing the group scope for position 0 swaps it with the scope that held position 0. The
    // order becomes 3, 2, 1 and the labels follow.
    popup->GetPaintManager().SendNotify(popup->GetPaintManager().FindControl(u"TopTagGroup"), DUI_MSGTYPE_CLICK);
    m_ui.PumpUntilIdle();
    EXPECT_FALSE(::IsWindowVisible(popupHandle));
    EXPECT_EQ(Find(u"TopTagFirst")->GetText(), u"部门");
    EXPECT_EQ(Find(u"TopTagSecond")->GetText(), u"个人");
    EXPECT_EQ(Find(u"TopTagThird")->GetText(), u"公共");
    const SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    EXPECT_EQ(std::make_tuple(setting.tagOrderFirst, setting.tagOrderSecond, setting.tagOrderThird),
              std::make_tuple(3, 2, 1));
    const auto told = m_faqSort->Messages(WM_SET_TAG_ORDER);
    ASSERT_EQ(told.size(), 1u);
    // Sent once to the knowledge-base window, as wParam position 0 and lParam scope 3.
    EXPECT_EQ(told[0].wParam, 0u);
    EXPECT_EQ(told[0].lParam, 3);
    // The swap changes the settings in memory only. The file keeps no order until the next save.
    EXPECT_EQ(IniValue(AccountFile(), "tagorderfirst"), std::nullopt);

    // The same popup again, for the third position; its own scope changes nothing.
    Click(u"TopTagThird");
    // The same popup handle is reused for the third position.
    EXPECT_EQ(m_wnd->GetTagOrderWnd(), popupHandle);
    EXPECT_TRUE(::IsWindowVisible(popupHandle));
    EXPECT_EQ(popup->GetPosition(), 2);
    // Scope 1 already sits at position 2, so choosing it sends nothing.
    popup->OnTagClick(1);
    m_ui.PumpUntilIdle();
    EXPECT_EQ(m_faqSort->Count(WM_SET_TAG_ORDER), 1u);
    // Positions and scopes out of range are ignored.
    ::SendMessage(m_wnd->GetHWND(), WM_SET_TAG_ORDER, 3, 1);
    ::SendMessage(m_wnd->GetHWND(), WM_SET_TAG_ORDER, 0, 0);
    // Still the single message from the first swap; the no-op choice and the two refused messages
    // added nothing.
    EXPECT_EQ(m_faqSort->Count(WM_SET_TAG_ORDER), 1u);
    // The next save writes the order.
    Toggle(u"ShowCateIcon");
    // A save triggered by an unrelated check box writes the whole tag order by name.
    EXPECT_EQ(IniValue(AccountFile(), "tagorderfirst"), "group");
    EXPECT_EQ(IniValue(AccountFile(), "tagorderthird"), "public");

    // The popups go with the window.
    Close();
    // The popup is destroyed together with its owner.
    EXPECT_FALSE(::IsWindow(popupHandle));
}

// What the knowledge-base window hears of a change, and the colour the picker chose.
TEST_F(SettingWndTest, TheKnowledgeBaseWindowIsToldOfChangesThatRedrawIt) {
    struct Case {
        std::u16string control;
        bool checkBox;
        UINT message;
        WPARAM wParam;
    };
    Open(2);
    // The two check boxes and the colour option each send one message to the knowledge-base
    // window, and the image option carries wParam 1.
    for (const Case& c :
         {Case{u"ShowCateIcon", true, WM_CATE_REDRAW, 0}, Case{u"show_faq_image", true, WM_FAQ_IMAGE_OPTION, 1},
          Case{u"cate_color_adapt", false, WM_CATE_REDRAW, 0}}) {
        SCOPED_TRACE(Utf16ToUtf8(c.control));
        const size_t before = m_faqSort->Count(c.message);
        if (c.checkBox) {
            Toggle(c.control);
        } else {
            Choose(c.control);
        }
        const auto got = m_faqSort->Messages(c.message);
        ASSERT_EQ(got.size(), before + 1);
        EXPECT_EQ(got.back().wParam, c.wParam);
    }
    Open(3);
    // The follow button forwards a WM_COMMAND with the follow menu id.
    Click(u"intelligent_follow_btn");
    const auto commands = m_faqSort->Messages(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, WPARAM{MENU_FOLLOW});

    // A colour id out of the table changes nothing; a good one paints the button and goes on.
    const GlobalData& data = GlobalData::GetInstance();
    // Ids 0 and one past the table size are both refused, and neither the button colour nor the
    // forwarded messages change.
    const ARGB before = Find(u"CateColorPri")->GetBkColor();
    for (const WPARAM bad : {WPARAM{0}, static_cast<WPARAM>(data.colors.size() + 1)}) {
        ::SendMessage(m_wnd->GetHWND(), WM_SET_CATE_COLOR, bad, 2);
    }
    EXPECT_EQ(m_faqSort->Count(WM_SET_CATE_COLOR), 0u);
    EXPECT_EQ(Find(u"CateColorPri")->GetBkColor(), before);
    ::SendMessage(m_wnd->GetHWND(), WM_SET_CATE_COLOR, 5, 2);
    // Colour id 5 for slot 2 is applied once the pump has run.
    m_ui.PumpUntilIdle();
    // A scratch control parses the same colour string, so the comparison uses the same ARGB
    // conversion as the button.
    CControlUI painted;
    painted.SetAttribute(u"bkcolor", data.FindCategoryColor(5)->value);
    ASSERT_NE(painted.GetBkColor(), before);
    EXPECT_EQ(Find(u"CateColorPri")->GetBkColor(), painted.GetBkColor());
    const auto colours = m_faqSort->Messages(WM_SET_CATE_COLOR);
    ASSERT_EQ(colours.size(), 1u);
    EXPECT_EQ(colours[0].wParam, 5u);
    EXPECT_EQ(colours[0].lParam, 2);
}

TEST_F(SettingWndTest, TheTemplateButtonOpensTheServicesSampleSheet) {
    Open(4);
    Click(u"download_template_btn");
    const std::vector<std::string> opened = Opened();
    ASSERT_EQ(opened.size(), 1u);
    // The address has a random query appended, so only the prefix is fixed.
    const std::string prefix = Server().BaseUrl() + "/images/kalvendo-template.xls?random=";
    ASSERT_EQ(opened[0].rfind(prefix, 0), 0u) << opened[0];
    // Fetching the address proves the server really serves a table there.
    const ResultData sheet = HttpGet(opened[0], 10);
    EXPECT_EQ(sheet.httpStatus, 200);
    EXPECT_THAT(sheet.body, ::testing::HasSubstr("<table>"));
}

TEST_F(SettingWndTest, PhraseLengthTakesOneToFifteenOnly) {
    struct Case {
        std::u16string text;
        bool error;
        int stored;
    };
    Open(2);
    // One to fifteen are stored, while zero, sixteen and any non-digit show the error and keep the
    // old value. Empty text hides the error but stores nothing.
    for (const Case& c : {Case{u"1", false, 1}, Case{u"15", false, 15}, Case{u"0", true, 15}, Case{u"16", true, 15},
                          Case{u"1a", true, 15}, Case{u"abc", true, 15}, Case{u"", false, 15}}) {
        SCOPED_TRACE(Utf16ToUtf8(c.text));
        // Reset to 15 before each case, so a refused value shows up as 15 and not as the previous
        // case's value.
        ConfigManager::GetInstance().GetSystemSetting().showphraselen = 15;
        auto* edit = Find<CEditUI>(u"ShowPhraseLen");
        edit->SetText(c.text);
        // The text is set without notification, so the change is sent by hand.
        m_wnd->GetPaintManager().SendNotify(edit, DUI_MSGTYPE_TEXTCHANGED);
        m_ui.PumpUntilIdle();
        EXPECT_EQ(Find(u"ShowPhraseLen_err")->IsVisible(), c.error);
        EXPECT_EQ(ConfigManager::GetInstance().GetSystemSetting().showphraselen, c.stored);
    }
}

TEST_F(SettingWndTest, ChatAppsOfOneNameShareOneBoxAndChangeTogether) {
    Open(3);
    auto* list = Find<CContainerUI>(u"supportImList");
    ASSERT_EQ(list->GetCount(), 1);
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(0));
    // The row is filled up to four slots though only two apps remain after merging by name.
    ASSERT_EQ(row->GetCount(), 4); // two apps, filled up to four
    auto* wechat = dynamic_cast<CCheckBoxUI*>(row->GetItemAt(0));
    ASSERT_NE(wechat, nullptr);
    EXPECT_EQ(wechat->GetText(), u"微信");
    // The merged box keeps every id it stands for, joined by commas in profile order.
    EXPECT_EQ(wechat->GetUserData(), u"WeChat,WeChatWork");
    wechat->SetCheck(false);
    m_ui.PumpUntilIdle();
    ConfigManager& config = ConfigManager::GetInstance();
    EXPECT_FALSE(config.FindProfileById(u"WeChat")->sorb);
    EXPECT_FALSE(config.FindProfileById(u"WeChatWork")->sorb);
    EXPECT_TRUE(config.FindProfileById(u"QQ")->sorb);
    // Unchecking the merged box unsupports both ids at once and writes them to the account file.
    EXPECT_EQ(IniValue(AccountFile(), "unsupportim"), "WeChat,WeChatWork");
    // The all box was checked, so toggling unchecks it and QQ joins the unsupported list.
    Toggle(u"support_all_checkbox");
    EXPECT_FALSE(config.FindProfileById(u"QQ")->sorb);
    EXPECT_EQ(IniValue(AccountFile(), "unsupportim"), "WeChat,WeChatWork,QQ");
}

TEST_F(SettingWndTest, TheAccountPageShowsRightsAndAtMostFiveGroups) {
    LoginInfo& info = GlobalData::GetInstance().loginUser.loginInfo;
    info.user.name = "李雷";
    // Seven groups, of which only five are shown, in GroupName to GroupName4; GroupName5 does not
    // exist.
    for (int i = 1; i <= 7; ++i) {
        info.user.groups.push_back(UserGroup{i, "组" + std::to_string(i), false, 0, {}});
    }
    Open(0);
    EXPECT_EQ(Find(u"UserName")->GetText(), u"李雷");
    EXPECT_EQ(Find(u"GroupName")->GetText(), u"组1");
    EXPECT_TRUE(Find(u"group_layout")->IsVisible());
    EXPECT_EQ(Find(u"GroupName4")->GetText(), u"组5");
    EXPECT_EQ(Find(u"GroupName5"), nullptr);
    EXPECT_FALSE(Find(u"userbtn")->IsVisible());
    EXPECT_FALSE(Find(u"groupbtn")->IsVisible());
    Close();
    // Both the admin flag and the group-management right are set before the window opens again.
    GlobalData::GetInstance().canManageGroupUsers = true;
    info.user.admin = true;
    Open(0);
    EXPECT_TRUE(Find(u"userbtn")->IsVisible());
    EXPECT_TRUE(Find(u"groupbtn")->IsVisible());
    Click(u"LogoutBtn");
    EXPECT_EQ(m_main->Count(WM_SETTING_LOGOUT), 1u);
}

TEST_F(SettingWndTest, ImportAndExportFollowTheRightsAndGoToTheDispatcher) {
    Open(4);
    Click(u"importExcel");
    Click(u"exportZip");
    Click(u"import_ai_faq_btn");
    // Without rights each button gives a message box and no dialog request; the two import buttons
    // share one refusal text.
    auto boxes = m_ui.MessageBoxes().Requests();
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].text, u"您没有编辑知识库的权限");
    EXPECT_EQ(boxes[1].text, u"您没有导出知识库的权限");
    EXPECT_EQ(boxes[2].text, u"您没有编辑知识库的权限");
    EXPECT_TRUE(m_dialogs.empty());

    GlobalData& data = GlobalData::GetInstance();
    // Private editing and group export are granted. The requests below carry kind 1 for the
    // private actions and kind 2 for the group ones.
    data.canEditPrivate = true;
    data.canExportGroup = true;
    Click(u"importExcel");
    Click(u"importZip");
    Click(u"exportExcel");
    Click(u"exportZip");
    Click(u"import_ai_faq_btn");
    Open(5);
    Click(u"hotkey_manage_btn");
    std::vector<std::pair<UINT, int>> asked;
    for (const FaqDialogRequest& request : m_dialogs) {
        asked.emplace_back(request.message, request.kind);
        // Every dialog request is addressed to the knowledge-base window.
        EXPECT_EQ(request.owner, m_faqSort->Handle());
    }
    EXPECT_THAT(asked,
                ::testing::ElementsAre(
                    std::make_pair(UINT{WM_IMPORT_MODE_EXCEL}, 1), std::make_pair(UINT{WM_IMPORT_MODE_PACKAGE}, 2),
                    std::make_pair(UINT{WM_SHOW_EXPORT}, 1), std::make_pair(UINT{WM_SHOW_EXPORT}, 2),
                    std::make_pair(UINT{WM_IMPORT_MODE_AI}, 0), std::make_pair(UINT{WM_SHOW_HOTKEY_LIST}, 0)));
    // Still the three refusals from before, so the granted clicks raised no message box.
    EXPECT_EQ(m_ui.MessageBoxes().Requests().size(), 3u);
}

TEST_F(SettingWndTest, TheGlobalSearchHotkeyButtonNamesTheKeyOrAsksForOne) {
    // With no global-search hotkey set, the button asks for one.
    HotkeyManager::GetInstance().EnsureGlobalSearchItem().Parse(u"");
    Open(6);
    EXPECT_EQ(Find(u"global_search_hotkey_btn")->GetText(), u"点击设置快捷键");
    HotkeyManager::GetInstance().EnsureGlobalSearchItem().Parse(u"Alt_32");
    ::SendMessage(m_wnd->GetHWND(), WM_SEARCH_HOTKEY_CHANGED);
    // The hotkey-changed message makes the button show the key's display text.
    EXPECT_EQ(Find(u"global_search_hotkey_btn")->GetText(),
              HotkeyManager::GetInstance().GetGlobalSearchItem()->displayText);
    EXPECT_FALSE(Find(u"global_search_hotkey_btn")->GetText().empty());
}

TEST_F(SettingWndTest, PagesSixAndSevenOpenOnlyByTheirOptions) {
    const std::u16string_view options[] = {u"AccountOption", u"CommonOption",   u"UIOption",
                                           u"FollowOption",  u"ImExportOption", u"FaqOption",
                                           u"AIOption",      u"AdvancedOption", u"AboutOption"};
    Open(0);
    // Pages 1 to 5 and 8 and back to 0 are selected by message, and each page's option in the list
    // is selected with it.
    for (const int page : {1, 2, 3, 4, 5, 8, 0}) {
        ::SendMessage(m_wnd->GetHWND(), WM_SETTING_SELECT_PAGE, static_cast<WPARAM>(page));
        EXPECT_EQ(m_wnd->GetPage(), page);
        EXPECT_TRUE(Find<COptionUI>(options[page])->IsSelected()) << page;
    }
    ::SendMessage(m_wnd->GetHWND(), WM_SETTING_SELECT_PAGE, 6);
    ::SendMessage(m_wnd->GetHWND(), WM_SETTING_SELECT_PAGE, 7);
    // Page 6 and page 7 sent by message were ignored, so the page is still 0.
    EXPECT_EQ(m_wnd->GetPage(), 0);
    // Choosing the option itself does open page 7.
    Choose(options[7]);
    EXPECT_EQ(m_wnd->GetPage(), 7);
}

// The administration pages: the address goes through the service's jump page with the session,
// which the stand-in records and forwards; the log never holds it, at any level.
TEST_F(SettingWndTest, AdminPagesJumpThroughTheServiceAndTheTokenNeverReachesTheLog) {
    GlobalData& data = GlobalData::GetInstance();
    const std::string token = standin::kSampleToken;
    // Starts a session whose token the six page addresses must carry.
    standintest::StartSampleSession();
    data.loginUser.loginInfo.user.admin = true;
    data.canManageGroupUsers = true;
    // Logging level 1 with the logs folder in place, so every log line written during the clicks
    // is captured.
    Logger::GetInstance().SetLevel(1);
    fs::create_directories(Logger::GetInstance().LogsFolder());
    Open(5);
    Click(u"faq_manage_btn");
    Click(u"faq_trash_btn");
    Click(u"faq_stat_btn");
    Open(0);
    Click(u"userbtn");
    Click(u"groupbtn");
    Click(u"modpwdbtn");
    // What the program wrote while it opened the six pages.
    const std::string written = EverythingWritten();
    // The trash page was logged by path, but neither the raw token nor its URL-encoded form may
    // appear anywhere written.
    EXPECT_THAT(written, ::testing::HasSubstr("OpenAdminPage /trash"));
    // Neither as it is nor as the address carries it.
    EXPECT_THAT(written, ::testing::Not(::testing::HasSubstr(token)));
    EXPECT_THAT(written, ::testing::Not(::testing::HasSubstr(Utf16ToUtf8(UrlEncodeW(Utf8ToUtf16(token))))));

    const std::vector<std::string> opened = Opened();
    ASSERT_EQ(opened.size(), 6u);
    // The browser follows each address (its requests are not the program's log).
    Logger::GetInstance().SetLevel(0);
    // Logging is lowered before fetching. Each address must go through the jump page, and fetching
    // it lets the server record the jump.
    for (const std::string& address : opened) {
        EXPECT_EQ(address.rfind(Server().BaseUrl() + "/client/jump?nextUrl=", 0), 0u) << address;
        HttpGet(address, 10);
    }
    const auto jumps = Server().Requests("/client/jump");
    ASSERT_EQ(jumps.size(), 6u);
    std::vector<std::string> pages;
    for (const auto& jump : jumps) {
        pages.push_back(jump.QueryParam("nextUrl"));
        EXPECT_EQ(jump.QueryParam("token"), token);
        EXPECT_EQ(jump.QueryParam("userId"), "1001");
        // The cache breaker is decimal digits only.
        EXPECT_EQ(jump.QueryParam("random").find_first_not_of("0123456789"), std::string::npos);
    }
    // The pages follow the click order: three from page 5, then user, group and password from page
    // 0.
    EXPECT_THAT(pages, ::testing::ElementsAre("/answer/public", "/trash", "/statistics/answer", "/setting/user",
                                              "/setting/group", "/profile"));
}

TEST_F(SettingWndTest, TheJumpPageRefusesAnUnknownSessionAndForeignAddresses) {
    const std::string base = Server().BaseUrl() + "/client/jump?nextUrl=";
    struct Case {
        std::string query;
        int status;
    };
    // The rest of the query the program puts behind the page: the session and a cache breaker.
    const std::string rest = "&userId=1001&companyId=88&random=7";
    // A valid session token joined with the same user, company and random values the program
    // sends.
    const std::string session = std::string("&token=") + standin::kSampleToken + rest;
    // Only a relative path with the real token is accepted. A forged token, a protocol-relative
    // host and an absolute address are each refused with 401, so only one request lands on /trash.
    for (const Case& c :
         {Case{"%2Ftrash" + session, 200}, Case{"%2Ftrash&token=forged" + rest, 401},
          Case{"%2F%2Fevil.example" + session, 401}, Case{"https%3A%2F%2Fevil.example" + session, 401}}) {
        const ResultData reply = HttpGet(base + c.query, 10);
        EXPECT_EQ(reply.httpStatus, c.status) << c.query;
    }
    // The browser landed on the page after the jump.
    EXPECT_EQ(Server().CountRequests("/trash"), 1u);
}

} // namespace
