/*
 * Checks how a desktop window is matched to an entry of the chat-app table parsed from supportim
 * JSON. The fixture loads the built-in table and builds windows on the simulated desktop from a
 * program path, a two-part WM_CLASS hint, a title and, for Wine programs, a program file carrying
 * a version description. IdOf runs FindSupportIMForWindow and reads the id of the entry it
 * returns; a window that matches nothing gets the shared no-IM entry, whose id is empty and hook
 * -1. Tests that parse their own table reset the ConfigManager singleton before and after, so no
 * table leaks into another test.
 */
#include "ChatAppTestSupport.h"
#include "chatapp/SupportIM.h"
#include "data/ConfigManager.h"
#include "foundation/FileUtils.h"
#include "tests/fixtures/PeFixtures.h"

namespace {

class MatchingTest : public chatapptest::DesktopFixture {
protected:
    // Resetting first means the built-in table is the only one parsed, whatever an earlier test
    // left behind.
    MatchingTest() {
        ConfigManager::GetInstance().ResetForTest();
        ConfigManager::GetInstance().ParseSupportImJson(ConfigManager::BuiltinSupportImJson());
    }
    // Resetting on teardown too keeps this fixture's table out of the tests that follow.
    ~MatchingTest() override { ConfigManager::GetInstance().ResetForTest(); }

    // A window of a Windows program run under Wine, its program file made with the description.
    HWND WineWindow(const std::u16string& windowsPath, WindowClassHint hint, std::u16string title,
                    std::u16string description = {}) {
        // Each window gets a pid of its own, 4001, 4002 and so on, from the per-test counter.
        SimulatedDesktop::Window w;
        w.classHint = std::move(hint);
        w.title = std::move(title);
        w.pid = 4000 + static_cast<uint32_t>(++m_count);
        w.program.path = windowsPath;
        w.program.wine = true;
        // The program file is made only when a description is given; without one there is no file
        // whose description could be read.
        if (!description.empty()) {
            // The counter also names the file, so two described programs never share one.
            w.program.file =
                File("programs/" + std::to_string(m_count) + ".exe", fixtures::ProgramDescribedAs(description));
        }
        return desktop->AddWindow(w);
    }
    HWND NativeWindow(const std::u16string& path, WindowClassHint hint, std::u16string title) {
        SimulatedDesktop::Window w;
        w.classHint = std::move(hint);
        w.title = std::move(title);
        w.pid = 4000 + static_cast<uint32_t>(++m_count);
        w.program.path = path;
        // A native program's file is its own path, with no description made for it.
        w.program.file = ToFsPath(path);
        return desktop->AddWindow(w);
    }
    // Dereferences the result, relying on an unmatched window getting the no-IM entry rather than
    // null.
    static std::u16string IdOf(HWND hwnd) { return FindSupportIMForWindow(hwnd)->app->id; }

    int m_count = 0;
};

TEST_F(MatchingTest, TableOfWindows) {
    const std::u16string qq = u"C:\\Program Files\\Tencent\\QQ\\Bin\\QQ.exe";
    const std::u16string ali = u"C:\\Program Files\\AliWorkbench\\AliWorkbench.exe";
    struct Case {
        const char* what;
        HWND hwnd;
        std::u16string id;
    };
    // Class tests accept either part of WM_CLASS, and a path differing only in case still matches.
    // The same QQ program with a browser class matches QQNT instead. Class patterns are regular
    // expressions matched against the whole class, so Chrome_WidgetWin_10 fails where
    // Chrome_WidgetWin_1 passes. For AliWorkbench the program's description picks one of two
    // entries or none.
    const std::vector<Case> cases = {
        {"QQ by its class", WineWindow(qq, {u"qq.exe", u"TXGuiFoundation"}, u"QQ"), u"QQ"},
        {"either part of WM_CLASS", WineWindow(qq, {u"TXGuiFoundation", u"Wine"}, u"QQ"), u"QQ"},
        {"file name without regard to case", WineWindow(u"D:\\QQ.EXE", {u"", u"TXGuiFoundation"}, u""), u"QQ"},
        {"the same program, another class", WineWindow(qq, {u"qq.exe", u"Chrome_WidgetWin_1"}, u"QQ"), u"QQNT"},
        {"native program named like the table", NativeWindow(u"/opt/qq/qq", {u"qq", u"TXGuiFoundation"}, u""), u"QQ"},
        {"AliWorkbench describing itself as AlibabaSupplier",
         WineWindow(ali, {u"aliworkbench.exe", u"Qt5152QWindowIcon"}, u"x", u"AlibabaSupplier"), u"AliWorkbenchEn"},
        {"AliWorkbench describing itself as 千牛工作台",
         WineWindow(ali, {u"aliworkbench.exe", u"Qt5152QWindowIcon"}, u"x", u"千牛工作台"), u"AliWorkbench"},
        {"AliWorkbench with another description",
         WineWindow(ali, {u"aliworkbench.exe", u"Qt5152QWindowIcon"}, u"x", u"Something"), u""},
        {"a native AliWorkbench has no description to read",
         NativeWindow(u"/opt/AliWorkbench", {u"", u"Qt5152QWindowIcon"}, u"x"), u"AliWorkbench"},
        {"embedded browser of an unlisted program",
         WineWindow(u"C:\\a\\Tool.exe", {u"", u"Chrome_WidgetWin_1"}, u"客服"), u"Chrome_WidgetWin_01"},
        {"its DevTools window", WineWindow(u"C:\\a\\Tool.exe", {u"", u"Chrome_WidgetWin_1"}, u"DevTools"), u""},
        {"a regular expression matches the whole class",
         WineWindow(u"C:\\a\\Tool.exe", {u"", u"Chrome_WidgetWin_10"}, u"客服"), u""},
        {"an empty title passes every title pattern", WineWindow(u"C:\\a\\Tool.exe", {u"", u"Chrome_WidgetWin_0"}, u""),
         u"Chrome_WidgetWin_01"},
        {"an entry without class and title takes any", WineWindow(u"C:\\AliIM.exe", {u"x", u"y"}, u"z"), u"AliIM"},
        {"the chat app's save dialog by class", WineWindow(u"C:\\AliIM.exe", {u"", u"#32770"}, u"另存为..."), u""},
        {"another #32770 window", WineWindow(u"C:\\AliIM.exe", {u"", u"#32770"}, u"聊天记录"), u"AliIM"},
        {"an unknown window", HandleFromForeignId(0x99), u""},
    };
    // c.what names the failing case.
    for (const Case& c : cases) {
        EXPECT_EQ(IdOf(c.hwnd), c.id) << c.what;
    }
}

// The same window twice: with the dialog flag the AliIM window titled 打开 matches nothing; without
// it, it matches AliIM.
TEST_F(MatchingTest, DialogTypeStandsForTheDialogClass) {
    SimulatedDesktop::Window open;
    open.classHint = {u"aliim.exe", u"Wine"};
    open.title = u"打开";
    open.program.path = u"C:\\AliIM.exe";
    open.pid = 7;
    open.dialog = true;
    EXPECT_EQ(IdOf(desktop->AddWindow(open)), u"");
    open.dialog = false;
    EXPECT_EQ(IdOf(desktop->AddWindow(open)), u"AliIM");
    // An unknown handle gets the ConfigManager's no-IM entry itself, whose hook is -1.
    const auto none = FindSupportIMForWindow(HandleFromForeignId(0x99));
    EXPECT_EQ(none->app, &ConfigManager::GetInstance().GetNoIm());
    EXPECT_EQ(none->app->hook, -1);
}

// The ChatWnd window, transient for WeChat's main window, is matched as WeChat with topHwnd set to
// that main window and the Wine path style, while the entry's hwnd stays the chat window.
TEST_F(MatchingTest, WeChatFollowsTheTopWindowOfItsChild) {
    const std::u16string wechat = u"C:\\Program Files\\Tencent\\WeChat\\WeChat.exe";
    const HWND main = WineWindow(wechat, {u"wechat.exe", u"WeChatMainWndForPC"}, u"微信");
    SimulatedDesktop::Window child;
    child.classHint = {u"wechat.exe", u"ChatWnd"};
    child.title = u"客户";
    child.pid = 9;
    child.program.path = wechat;
    child.program.wine = true;
    child.transientFor = main;
    const HWND chat = desktop->AddWindow(child);
    const auto entry = FindSupportIMForWindow(chat);
    EXPECT_EQ(entry->app->id, u"WeChat");
    EXPECT_EQ(entry->hwnd, chat);
    EXPECT_EQ(entry->topHwnd, main);
    EXPECT_EQ(entry->pathStyle, FormatPathStyle::Wine);

    // Other apps follow the window itself.
    const HWND qqChild = NativeWindow(u"/opt/qq/qq", {u"", u"TXGuiFoundation"}, u"");
    const auto qq = FindSupportIMForWindow(qqChild);
    EXPECT_EQ(qq->topHwnd, qqChild);
    EXPECT_EQ(qq->pathStyle, FormatPathStyle::Native);
}

// In a custom table entries are tried in order. A title listed under ignoreTitle makes the window
// match nothing rather than fall through to Second, while a title that First's pattern rejects
// goes on to Second.
TEST_F(MatchingTest, OwnTableOrderIgnoredTitlesAndDescriptions) {
    ConfigManager& config = ConfigManager::GetInstance();
    config.ResetForTest();
    config.ParseSupportImJson(R"({"profile":{"supportim":[
        {"id":"Guarded","exe":"Other","desc":"Nope","hook":10},
        {"id":"First","exe":"chat","class":"Chat","title":"客服","tstyle":2,"hook":10,
         "ignoreTitle":{"match":"客服设置","fuzzy":"[群]"}},
        {"id":"Second","exe":"chat","hook":20}]}})");
    // The description of a program not named AliWorkbench is never read.
    EXPECT_EQ(IdOf(WineWindow(u"C:\\Other.exe", {u"", u"x"}, u"", u"Magic")), u"Guarded");
    EXPECT_EQ(IdOf(NativeWindow(u"/usr/bin/chat", {u"chat", u"Chat"}, u"在线客服")), u"First");
    EXPECT_EQ(IdOf(NativeWindow(u"/usr/bin/chat", {u"chat", u"Chat"}, u"客服设置")), u"");
    EXPECT_EQ(IdOf(NativeWindow(u"/usr/bin/chat", {u"chat", u"Chat"}, u"客服[群]")), u"");
    EXPECT_EQ(IdOf(NativeWindow(u"/usr/bin/chat", {u"chat", u"Chat"}, u"订单")), u"Second");
}

// One entry with all four tests: a comma-separated description list, the exe name, a class regex
// with cstyle 1 and a title with tstyle 3. An info with every field empty passes because each test
// is skipped for an unknown value; otherwise a failure in any one test drops the entry. The last
// field is the other part of WM_CLASS and is tried when the first part fails.
TEST(MatchSupportIM, FourTestsOnTheInfo) {
    ConfigManager& config = ConfigManager::GetInstance();
    config.ResetForTest();
    config.ParseSupportImJson(R"({"profile":{"supportim":[
        {"id":"A","exe":"a","desc":"Alpha,Beta","class":"K[0-9]","cstyle":1,"title":"T","tstyle":3}]}})");
    struct Case {
        ImWindowInfo info;
        bool matches;
    };
    const std::vector<Case> cases = {
        {{u"Beta", u"a.exe", u"K1", u"Title", u""}, true},
        {{u"", u"", u"", u"", u""}, true}, // nothing known: every test is skipped
        {{u"Gamma", u"a.exe", u"K1", u"Title", u""}, false},
        {{u"Beta", u"b.exe", u"K1", u"Title", u""}, false},
        {{u"Beta", u"A.exe", u"K1", u"Title", u""}, false}, // both sides are lower case by then
        {{u"Beta", u"a.exe", u"K12", u"Title", u""}, false},
        {{u"Beta", u"a.exe", u"X", u"Title", u"K2"}, true}, // the other part of WM_CLASS
        {{u"Beta", u"a.exe", u"K1", u"xT", u""}, false},
    };
    // The index labels the failing case.
    for (size_t i = 0; i < cases.size(); ++i) {
        const SupportIM& found = MatchSupportIM(cases[i].info);
        EXPECT_EQ(found.id == u"A", cases[i].matches) << "case " << i;
    }
    // Resets so the one-entry table does not remain for later tests.
    config.ResetForTest();
}

// Fields left unset print empty, and sorb shows its default of 1.
TEST(SupportIM, ToStringForTheLog) {
    SupportIM im;
    im.id = u"WeChat";
    im.hook = 23;
    im.name = u"微信";
    im.exe = u"WeChat,HD_WeChat";
    im.classPattern = u"(WeChatMainWndForPC|ChatWnd)";
    EXPECT_EQ(im.ToString(), u"{ id: WeChat, hook: 23, sorb: 1, name: 微信, exe: WeChat,HD_WeChat, desc: , class: "
                             u"(WeChatMainWndForPC|ChatWnd), title:  }");
}

} // namespace
