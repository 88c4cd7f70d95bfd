/*
 * Opens real windows through a UI test harness to check how CustomWindowImplBase names window
 * classes, finds layouts, scales for DPI, sets icons and enables the body, and how skin archives
 * are packed and opened. CTableWnd derives its class and layout names from a C++ class name, or
 * takes inline XML as its skin, and counts the clicks it sees in Notify. WindowBaseTest opens the
 * skin archive before each test and clears it afterwards, restoring the DPI fields of GlobalData.
 * Open creates a popup, shows it and pumps messages until idle, so window setup has run before a
 * test looks.
 */
#include "foundation/CustomWindowImplBase.h"

#include "data/ConfigManager.h"
#include "foundation/AppSettings.h"
#include "foundation/Ciphers.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/UiTexts.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/DialogBuilder.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace {

// A window of the table, named by its class as the system's windows name themselves.
class CTableWnd : public CustomWindowImplBase {
public:
    // An empty skin means the layout follows the naming rule; a non-empty one is returned as the
    // skin file, which the EnableBody test uses to pass inline XML.
    explicit CTableWnd(std::u16string cppName, std::u16string skin = {})
        : m_cppName(std::move(cppName)), m_skin(std::move(skin)) {}
    std::u16string GetWindowClassName() const override { return WindowClassNameOf(m_cppName); }
    std::u16string GetSkinFile() override { return m_skin.empty() ? SkinFileOf(m_cppName) : m_skin; }
    // Counts the click before handing the message to the base, so a click on a disabled control
    // can be shown not to arrive here.
    void Notify(TNotifyUI& msg) override {
        if (msg.sType == DUI_MSGTYPE_CLICK) {
            ++clicks;
        }
        CustomWindowImplBase::Notify(msg);
    }
    CPaintManagerUI& PM() { return m_pm; }
    HICON BigIcon() const { return m_hIconBig; }
    HICON SmallIcon() const { return m_hIconSmall; }
    int clicks = 0;

private:
    std::u16string m_cppName;
    std::u16string m_skin;
};

// Restores the DPI fields of GlobalData that a test changes.
class WindowBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalData& data = GlobalData::GetInstance();
        m_adapt = data.adaptDpi;
        m_scale = data.dpiScale;
        m_dpi = data.monitorDpi;
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
    }
    void TearDown() override {
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = m_adapt;
        data.dpiScale = m_scale;
        data.monitorDpi = m_dpi;
        CPaintManagerUI::ClearResourceZip();
    }
    // Returns nullptr if creation fails; pumping until idle lets the messages from creating and
    // showing the window be handled before the caller checks it.
    CTableWnd* Open(std::u16string cppName, std::u16string skin = {}) {
        auto* wnd = WindowImplBase::New<CTableWnd>(std::move(cppName), std::move(skin));
        if (!wnd->Create(nullptr, u"", WS_POPUP, 0)) {
            return nullptr;
        }
        wnd->ShowWindow(true, false);
        m_ui.PumpUntilIdle();
        return wnd;
    }

    UiTestHarness m_ui;

private:
    // Defaults only; SetUp replaces all three with the values in GlobalData.
    bool m_adapt = true;
    int m_scale = 100;
    int m_dpi = 0;
};

TEST_F(WindowBaseTest, EveryWindowOfTheTableFindsItsLayoutAndRegistersItsClass) {
    struct Exception {
        const char16_t* cppName;
        const char16_t* layout;
        const char16_t* className;
    };
    // The four windows whose layout or class name breaks the rule; each name in kRuleWindows is
    // added with null fields and checked against the rule instead.
    std::vector<Exception> table = {
        {u"CMiniChatDialog", u"MiniChatWnd.xml", u"parlavox_MiniChatWnd"},
        {u"CRegisterWebWnd", u"WebBrowserWnd.xml", u"parlavox_WebBrowserWnd"},
        {u"CMainWnd", u"MainWnd.xml", u"parlavoxWnd"},
        {u"CFaqSortWnd", u"FaqSortList.xml", u"parlavox_FaqListWnd"},
    };
    for (std::u16string_view name : kRuleWindows) {
        // The rule drops the first character: a name CColorWnd gives ColorWnd.xml and the class
        // parlavox_ColorWnd.
        const std::u16string bare(name.substr(1));
        table.push_back({name.data(), nullptr, nullptr});
        EXPECT_EQ(SkinFileOf(name), bare + u".xml");
        EXPECT_EQ(WindowClassNameOf(name), u"parlavox_" + bare);
    }
    for (const Exception& e : table) {
        if (e.layout) {
            EXPECT_EQ(SkinFileOf(e.cppName), e.layout);
            EXPECT_EQ(WindowClassNameOf(e.cppName), e.className);
        }
        const std::u16string layout = SkinFileOf(e.cppName);
        EXPECT_TRUE(CPaintManagerUI::HasResource(layout));
        CTableWnd* wnd = Open(e.cppName);
        ASSERT_NE(wnd, nullptr);
        // Finding this window by class name shows that the class was registered and used; after
        // Close and pumping, no window of that class remains.
        EXPECT_EQ(FindWindow(WindowClassNameOf(e.cppName)), wnd->GetHWND());
        wnd->Close();
        m_ui.PumpUntilIdle();
        EXPECT_EQ(FindWindow(WindowClassNameOf(e.cppName)), nullptr);
    }
    // The knowledge-base window's layout follows the category layout read at start.
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    const int kept = setting.cateMode;
    // Changed for this check only and put back, so later tests see the value read at start-up.
    setting.cateMode = 2;
    EXPECT_EQ(SkinFileOf(u"CFaqSortWnd"), u"FaqSortList2.xml");
    EXPECT_TRUE(CPaintManagerUI::HasResource(u"FaqSortList2.xml"));
    setting.cateMode = kept;
    // The user tooltip layout of reply rows builds.
    CDialogBuilder builder;
    CPaintManagerUI manager;
    // Getting a control tree back shows that the layout parses.
    EXPECT_NE(builder.Create(u"CustomToolTip.xml", nullptr, &manager), nullptr);
}

TEST_F(WindowBaseTest, InitWindowScalesOnlyWhenAdaptingAtAnotherScaleAndSetsBothIcons) {
    struct Case {
        bool adapt;
        int scale;
        int monitorDpi;
        int expectedDpi;
    };
    // Only adapting at a scale other than 100 moves the DPI to the monitor's: 150 with 144 gives
    // 144, while 100 with 120, or not adapting, stays at 96.
    for (const Case& c : {Case{true, 150, 144, 144}, Case{true, 100, 120, 96}, Case{false, 150, 144, 96}}) {
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = c.adapt;
        data.dpiScale = c.scale;
        data.monitorDpi = c.monitorDpi;
        CTableWnd* wnd = Open(u"CColorWnd");
        ASSERT_NE(wnd, nullptr);
        EXPECT_EQ(wnd->PM().GetDPI(), c.expectedDpi) << c.adapt << " " << c.scale;
        wnd->Close();
        m_ui.PumpUntilIdle();
    }
    // Icons: the large size rounded up to 16 (40 at 120 DPI gives 48), for both handles.
    ScreenInfo screen = m_ui.System().PrimaryScreen();
    screen.dpi = 120;
    m_ui.System().SetScreen(screen);
    CTableWnd* wnd = Open(u"CColorWnd");
    ASSERT_NE(wnd, nullptr);
    const HICON big = wnd->BigIcon();
    const HICON small = wnd->SmallIcon();
    ASSERT_TRUE(IsIconHandle(big));
    ASSERT_TRUE(IsIconHandle(small));
    EXPECT_NE(big, small);
    // Both icons are 48 wide, although their handles differ.
    EXPECT_EQ(GetIconSize(big).cx, 48);
    EXPECT_EQ(GetIconSize(small).cx, 48);
    wnd->Close();
    m_ui.PumpUntilIdle();
    // The window object is gone with its window, and its icons with it.
    EXPECT_FALSE(IsIconHandle(big));
    EXPECT_FALSE(IsIconHandle(small));
}

TEST_F(WindowBaseTest, EnableBodyDisablesTheBodyAndIgnoresLayoutsWithoutOne) {
    const std::u16string withBody =
        u"<Window size=\"200,100\"><VerticalLayout><VerticalLayout name=\"v_layout\">"
        u"<Button name=\"ok\" height=\"40\" text=\"OK\"/></VerticalLayout></VerticalLayout></Window>";
    CTableWnd* wnd = Open(u"CDelMsgWnd", withBody);
    ASSERT_NE(wnd, nullptr);
    // Layout must run first so the button has a position for the hit tests below.
    wnd->PM().UpdateLayout();
    CControlUI* ok = wnd->PM().FindControl(u"ok");
    // (100, 20) lies inside the 40-high OK button at the top of the 200x100 window.
    const LPARAM at = MAKELPARAM(100, 20);
    wnd->EnableBody(false);
    EXPECT_FALSE(ok->IsEnabled());
    // A down and up pair at the same point makes a click; while the body is disabled it must not
    // reach Notify.
    SendMessage(wnd->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(wnd->GetHWND(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(wnd->clicks, 0);
    wnd->EnableBody(true);
    SendMessage(wnd->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessage(wnd->GetHWND(), WM_LBUTTONUP, 0, at);
    EXPECT_EQ(wnd->clicks, 1);

    const std::u16string withoutBody =
        u"<Window size=\"200,100\"><VerticalLayout name=\"content\"><Button name=\"ok\" text=\"OK\"/>"
        u"</VerticalLayout></Window>";
    CTableWnd* bare = Open(u"CDelMsgWnd", withoutBody);
    ASSERT_NE(bare, nullptr);
    // Without a control named v_layout, EnableBody leaves every control enabled.
    bare->EnableBody(false);
    EXPECT_TRUE(bare->PM().FindControl(u"content")->IsEnabled());
    EXPECT_TRUE(bare->PM().FindControl(u"ok")->IsEnabled());
}

TEST(SkinArchive, PacksAFolderThatOnlyTheSkinKeyOpens) {
    namespace fs = std::filesystem;
    UiTestHarness ui;
    // A random folder name keeps separate runs from sharing files.
    const fs::path root = fs::temp_directory_path() / ("skin_" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "image");
    std::ofstream(root / "A.xml") << "<Window size=\"10,10\"><Label text=\"a\"/></Window>";
    std::ofstream(root / "image" / "x.bin") << std::string("\x00\x01\x02zip", 6);
    // A .cfg file in the folder is left out of the archive, as checked below; the archive itself
    // is written into the same folder.
    std::ofstream(root / "old.cfg") << "an earlier archive";
    const fs::path archive = root / "default.cfg";
    ASSERT_TRUE(PackSkinArchive(FromFsPath(root), FromFsPath(archive)));
    ASSERT_TRUE(OpenSkinArchive(FromFsPath(archive)));
    // Lookups ignore case (a.XML finds A.xml) and use backslashes for sub-folders.
    EXPECT_EQ(CPaintManagerUI::LoadResource(u"a.XML").value_or(""),
              "<Window size=\"10,10\"><Label text=\"a\"/></Window>");
    EXPECT_EQ(CPaintManagerUI::LoadResource(u"image\\x.bin").value_or(""), std::string("\x00\x01\x02zip", 6));
    EXPECT_FALSE(CPaintManagerUI::HasResource(u"old.cfg"));
    // The archive is no plain zip, and another key cannot open it.
    std::ifstream in(archive, std::ios::binary);
    std::string head(2, '\0');
    in.read(head.data(), 2);
    // The first two bytes differ from the zip signature, so the archive is not a plain zip.
    EXPECT_NE(head, "PK");
    AppSettings::Set(settings::kSkinPassword, "another password");
    EXPECT_FALSE(OpenSkinArchive(FromFsPath(archive)));
    AppSettings::Reset(settings::kSkinPassword);
    // Packing a folder that does not exist fails.
    EXPECT_FALSE(PackSkinArchive(FromFsPath(root / "missing"), FromFsPath(root / "x.cfg")));
    CPaintManagerUI::ClearResourceZip();
    fs::remove_all(root);
}

} // namespace
