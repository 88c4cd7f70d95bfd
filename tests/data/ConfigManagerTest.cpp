/*
 * Tests ConfigManager reading and writing the per-account file and the machine file. Each test
 * points PARLAVOX_HOME at its own temporary folder and resets the ConfigManager singleton. It also
 * gives GlobalData a fixed account, panel width and DPI scale. Most tests write a user file headed
 * by a BOM and [USER], call LoadLoginConfig and check SystemSetting, or set fields, call
 * SaveLoginConfig and compare the raw bytes. Tests that change HotkeyManager or GlobalData put
 * them back at the end, since those singletons outlive the test.
 */
#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// A data folder of its own (with a Chinese name) and a fresh ConfigManager per test.
class ConfigTest : public ::testing::Test {
protected:
    // The folder name joins a Chinese prefix, the process id and the test name, so runs and tests
    // never share files and paths with non-ASCII characters get exercised.
    void SetUp() override {
        m_home = fs::temp_directory_path() / ("配置-" + std::to_string(::getpid()) + "-" +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(m_home);
        ::setenv("PARLAVOX_HOME", m_home.c_str(), 1);
        // The singleton survives from earlier tests, so it is reset on every SetUp.
        ConfigManager::GetInstance().ResetForTest();
        GlobalData& data = GlobalData::GetInstance();
        data.account = u"desk7@示例";
        data.panelWidth = 360;
        data.adaptDpi = true;
        data.dpiScale = 100;
        // The setting's account must be filled, since SaveLoginConfig writes nothing without one.
        Setting().account = data.account;
    }
    void TearDown() override {
        ::unsetenv("PARLAVOX_HOME");
        fs::remove_all(m_home);
    }
    static SystemSetting& Setting() { return ConfigManager::GetInstance().GetSystemSetting(); }
    // The user file path depends on the current account, so it is asked for on every call rather
    // than stored.
    fs::path UserConf() const { return ToFsPath(ConfigManager::GetInstance().GetUserConfPath()); }
    // The body is prefixed with a UTF-8 BOM and a [USER] header, the same form the saver writes.
    // Binary mode keeps "\n" unchanged.
    void WriteUserConf(const std::string& body) {
        fs::create_directories(UserConf().parent_path());
        std::ofstream(UserConf(), std::ios::binary) << "\xEF\xBB\xBF[USER]\n" << body;
    }
    // Reads the whole file in binary, so comparisons are byte for byte, BOM included.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    fs::path m_home;
};

// The account's slashes become underscores, so "../../evil" gives the folder ".._.._evil", two
// levels below the users path's parent like any other account.
TEST_F(ConfigTest, AccountFileLivesInASanitisedFolder) {
    GlobalData::GetInstance().account = u"../../evil";
    const std::u16string path = ConfigManager::GetInstance().GetUserPath();
    EXPECT_EQ(ToFsPath(path).parent_path().parent_path(),
              ToFsPath(GlobalData::GetInstance().systemConf.GetUsersPath()).parent_path());
    EXPECT_EQ(GetFileName(ToFsPath(path).parent_path().u16string()), u".._.._evil");
}

// Each case is one file line and a predicate on the loaded setting.
TEST_F(ConfigTest, WordValuesAndForms) {
    struct Case {
        std::string line;
        std::function<bool(const SystemSetting&)> check;
    };
    // Words map to values and malformed input falls back. "Big" gives fontCode "1" and size 30,
    // and "Short" gives 1 like "normal". "x" gives sendModeQn 1, and "maybe" keeps layoutleft's
    // default. "0x0A" reads as 10, while "7px" gives 15. winMode 3 gives 2, and cateMode 5 gives
    // 1. The repeated tag order "group, group, public" yields 1, 2, 3, whereas the distinct
    // "group, public, private" yields 3, 1, 2. showphraseline 9 gives 0.
    const std::vector<Case> cases = {
        {"fontSize = Big", [](const SystemSetting& s) { return s.fontCode == u"1" && s.fontSize == 30; }},
        {"fontSize = max", [](const SystemSetting& s) { return s.fontCode == u"8" && s.fontSize == 40; }},
        {"fontSize = min", [](const SystemSetting& s) { return s.fontCode2 == u"71" && s.fontNumber == 7; }},
        {"sendinterval = normal", [](const SystemSetting& s) { return s.sendInterval == 1; }},
        {"sendinterval = longer", [](const SystemSetting& s) { return s.sendInterval == 3; }},
        {"sendinterval = Short", [](const SystemSetting& s) { return s.sendInterval == 1; }},
        {"sendmodeqn = normal", [](const SystemSetting& s) { return s.sendModeQn == 2; }},
        {"sendmodeqn = x", [](const SystemSetting& s) { return s.sendModeQn == 1; }},
        {"globalsearchscope = ai", [](const SystemSetting& s) { return s.globalSearchScope == 1; }},
        {"showFloat = On", [](const SystemSetting& s) { return s.showFloat; }},
        {"showFloat = yes", [](const SystemSetting& s) { return s.showFloat; }},
        {"layoutleft = off", [](const SystemSetting& s) { return !s.layoutleft; }},
        {"layoutleft = maybe", [](const SystemSetting& s) { return s.layoutleft; }}, // default
        {"showphraselen = 0x0A", [](const SystemSetting& s) { return s.showphraselen == 10; }},
        {"showphraselen = 7px", [](const SystemSetting& s) { return s.showphraselen == 15; }},
        {"publicupdatedate = ", [](const SystemSetting& s) { return s.publicupdatedate.empty(); }},
        {"privateupdatedate = 2024-05-01 08:30:00",
         [](const SystemSetting& s) { return s.privateupdatedate == u"2024-05-01 08:30:00"; }},
        {"unsupportim = Notepad, QQ,,",
         [](const SystemSetting& s) {
             // Blanks around entries are trimmed and empty entries from the trailing commas are
             // dropped.
             return s.excludedApps == std::vector<std::string>{"Notepad", "QQ"};
         }},
        {"winMode = 3", [](const SystemSetting& s) { return s.winMode == 2; }},
        {"cateMode = 5", [](const SystemSetting& s) { return s.cateMode == 1 && s.cateModeToStore == 1; }},
        {"cateMode = 2", [](const SystemSetting& s) { return s.cateMode == 2 && s.cateModeToStore == 2; }},
        {"cateColorGrp = 16", [](const SystemSetting& s) { return s.cateColorGrp == 3; }},
        {"tagorderfirst = group\ntagordersecond = group\ntagorderthird = public",
         [](const SystemSetting& s) { return s.tagOrderFirst == 1 && s.tagOrderSecond == 2 && s.tagOrderThird == 3; }},
        {"tagorderfirst = group\ntagordersecond = public\ntagorderthird = private",
         [](const SystemSetting& s) { return s.tagOrderFirst == 3 && s.tagOrderSecond == 1 && s.tagOrderThird == 2; }},
        {"usergroupid = 3,1", [](const SystemSetting& s) { return s.storedDepartments == u"3,1"; }},
        {"firstRun = 0", [](const SystemSetting& s) { return !s.firstRun && !s.firstRunAtStart; }},
        {"showphraseline = 9", [](const SystemSetting& s) { return s.showphraseline == 0; }},
    };
    // Each case gets a reset manager and a fresh file, so no value carries over from the case
    // before.
    for (const Case& c : cases) {
        ConfigManager::GetInstance().ResetForTest();
        Setting().account = GlobalData::GetInstance().account;
        WriteUserConf(c.line + "\n");
        ConfigManager::GetInstance().LoadLoginConfig();
        EXPECT_TRUE(c.check(Setting())) << c.line;
    }
}

TEST_F(ConfigTest, GlobalSearchHotkeySetting) {
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    const std::vector<std::pair<std::string, std::u16string>> cases = {
        // Alt+Space is the desktops' window menu here: an account without a choice gets another key.
        {"globalsearchhotkey = \n", u"Ctrl_Alt_32"},
        {"globalsearchhotkey = none\n", u""},
        {"globalsearchhotkey = Ctrl_Shift_70\n", u"Ctrl_Shift_70"},
        // An agent's own choice stays, Alt+Space too.
        {"globalsearchhotkey = Alt_32\n", u"Alt_32"},
        {"", u"Ctrl_Alt_32"},
    };
    // The manager is not reset between these cases, so each load has to set the stored value
    // itself, including the case with no line at all.
    for (const auto& [line, stored] : cases) {
        WriteUserConf(line);
        ConfigManager::GetInstance().LoadLoginConfig();
        EXPECT_EQ(hotkeys.GetGlobalSearchItem()->storedValue, stored) << line;
    }
    // The last case left Ctrl_Alt_32, which is saved as it stands and shown with the Chinese word
    // for the space key.
    ConfigManager::GetInstance().SaveLoginConfig();
    EXPECT_NE(Read(UserConf()).find("globalsearchhotkey = Ctrl_Alt_32\n"), std::string::npos);
    EXPECT_EQ(hotkeys.GetGlobalSearchItem()->displayText, u"Ctrl+Alt+空格");
    // An empty parse clears the key, and the saver writes it as "none".
    hotkeys.GetGlobalSearchItem()->Parse(u"");
    ConfigManager::GetInstance().SaveLoginConfig();
    EXPECT_NE(Read(UserConf()).find("globalsearchhotkey = none\n"), std::string::npos);
    // Leaves the shared HotkeyManager item on Alt_32 after this test.
    hotkeys.GetGlobalSearchItem()->Parse(u"Alt_32");
}

TEST_F(ConfigTest, ValidateAgainstTheScreen) {
    SystemSetting& s = Setting();
    GlobalData& data = GlobalData::GetInstance();
    data.dpiScale = 150;
    s.tagHeightPub = 600; // limit: 1080 * 100 / 150 / 2 = 360
    s.tagHeightPri = 360;
    s.tagHeightGrp = 0;
    s.tagHeightEmoticonNet = -5;
    data.panelWidth = 100;
    s.departmentId = -3;
    s.ValidateForScreen(1920, 1080);
    // Heights above the limit (600), at zero or below zero all become 120, while 360 sits at the
    // limit and is kept. The panel width of 100 is raised to 180, and the negative department id
    // becomes 0.
    EXPECT_EQ(s.tagHeightPub, 120);
    EXPECT_EQ(s.tagHeightPri, 360);
    EXPECT_EQ(s.tagHeightGrp, 120);
    EXPECT_EQ(s.tagHeightEmoticonNet, 120);
    EXPECT_EQ(data.panelWidth, 180);
    EXPECT_EQ(s.departmentId, 0);
    // A panel wider than the (unscaled) screen allows is pulled in.
    data.panelWidth = 1250;
    s.ValidateForScreen(1920, 1080); // 1280 unscaled
    // 1920 * 100 / 150 = 1280, and the width is pulled in to 1180.
    EXPECT_EQ(data.panelWidth, 1180);
    // Without DPI adaptation the width is not scaled, so 1250 stays.
    data.adaptDpi = false;
    data.panelWidth = 1250;
    s.ValidateForScreen(1920, 1080);
    EXPECT_EQ(data.panelWidth, 1250);
}

TEST_F(ConfigTest, SaveWritesTheFileFormatAndKeepsForeignKeys) {
    WriteUserConf("foreign = keep me\nlayoutleft = 1\n");
    SystemSetting& s = Setting();
    s.sendInterval = 0;
    s.showfaqimage = true;
    s.simulateclick = false;
    s.cateModeToStore = 2;
    s.currentDepartments = u"1,3";
    s.privateupdatedate = u"2024-05-01 08:30:00";
    ConfigManager::GetInstance().SaveLoginConfig();
    const std::string text = Read(UserConf());
    // The file starts with the BOM, the header and the lines that were already there, in their
    // order, including the unknown "foreign" key; the saved keys follow from showFloat on.
    EXPECT_EQ(text.rfind("\xEF\xBB\xBF[USER]\nforeign = keep me\nlayoutleft = 1\nshowFloat = 0\n", 0), 0u) << text;
    // Values are written as words: sendInterval 0 becomes "short" and true becomes "on".
    // cateModeToStore, not cateMode, gives "cateMode = 2", and currentDepartments gives
    // usergroupid.
    for (const char* line :
         {"sendinterval = short\n", "showfaqimage = on\n", "simulateclick = off\n", "videocover = on\n",
          "cateMode = 2\n", "usergroupid = 1,3\n", "fontSize = big\n", "privateupdatedate = 2024-05-01 08:30:00\n",
          "tagorderfirst = public\n", "winWidth = 360\n", "enablehotkeyfocusmini = 1\n", "sendmodeqn = fast\n"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    struct stat st {};
    ASSERT_EQ(::stat(UserConf().c_str(), &st), 0);
    // The file is left readable and writable only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // What was written reads back the same.
    ConfigManager::GetInstance().ResetForTest();
    Setting().account = GlobalData::GetInstance().account;
    ConfigManager::GetInstance().LoadLoginConfig();
    EXPECT_EQ(Setting().sendInterval, 0);
    EXPECT_TRUE(Setting().showfaqimage);
    EXPECT_FALSE(Setting().simulateclick);
    EXPECT_EQ(Setting().cateMode, 2);
    // usergroupid is read into storedDepartments, even though it was written from
    // currentDepartments.
    EXPECT_EQ(Setting().storedDepartments, u"1,3");
    EXPECT_EQ(Setting().privateupdatedate, u"2024-05-01 08:30:00");
}

// Every key of the account file, each with a value other than its default and other than its
// neighbours', in the order they are written: read into the record and written from it alone,
// the file comes back byte for byte.
TEST_F(ConfigTest, EveryAccountKeyRoundTrips) {
    // No default is listed here; each value differs from its default and its neighbour's, so a key
    // read into the wrong field or written twice changes the bytes.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"layoutleft", "0"},
        {"showFloat", "1"},
        {"publicupdatedate", "2024-01-01 00:00:01"},
        {"privateupdatedate", "2024-01-01 00:00:02"},
        {"groupupdatedate", "2024-01-01 00:00:03"},
        {"cloudupdatedate", "2024-01-01 00:00:04"},
        {"emoticonpublicupdatedate", "2024-01-01 00:00:05"},
        {"emoticonprivateupdatedate", "2024-01-01 00:00:06"},
        {"emoticongroupupdatedate", "2024-01-01 00:00:07"},
        {"sendctrl", "1"},
        {"senddirect", "0"},
        {"senddirecticon", "0"},
        {"senddirecthotkey", "0"},
        {"restoreclipboard", "1"},
        {"enablehotkeyfocusmini", "0"},
        {"enablehotkeyfocusside", "0"},
        {"enablehotkeyshowhideside", "0"},
        {"showphrase", "0"},
        {"showphraselen", "9"},
        {"showphraseline", "2"},
        {"emoticonautokeyword", "0"},
        {"SorbBottom", "0"},
        {"SorbRight", "0"},
        {"FaqAttachLeft", "1"},
        {"tagHeightPub", "101"},
        {"tagHeightPri", "102"},
        {"tagHeightGrp", "103"},
        {"tagHeightEmoticonPub", "104"},
        {"tagHeightEmoticonPri", "105"},
        {"tagHeightEmoticonGrp", "106"},
        {"tagHeightEmoticonNet", "107"},
        {"winWidth", "300"},
        {"winMode", "1"},
        {"cateMode", "2"},
        {"cateIcon", "0"},
        {"cateColorPub", "4"},
        {"cateColorPri", "5"},
        {"cateColorGrp", "6"},
        {"cateColorAdapt", "1"},
        {"topmost", "0"},
        {"userlist", "1::desk7::ff00"}, // written from the remembered login, never read here
        {"groupId", "7"},
        {"firstRun", "0"},
        {"fontSize", "huge"},
        {"unsupportim", "QQ,WeChat"},
        {"usedemoji", "😀,👍"},
        {"sendinterval", "long"},
        {"sendmodeqn", "normal"},
        {"simulateclick", "off"},
        {"addaslocalfile", "1"},
        {"searchscopepub", "0"},
        {"searchscopepri", "0"},
        {"searchscopegrp", "0"},
        {"catefoldmode", "0"},
        {"usergroupid", "3,1"},
        {"globalsearchhotkey", "Ctrl_Shift_70"},
        {"globalsearchscope", "ai"},
        {"tagorderfirst", "group"},
        {"tagordersecond", "public"},
        {"tagorderthird", "private"},
        {"showfaqimage", "on"},
        {"videocover", "off"},
        {"keywordviewlimit", "off"},
    };
    // Builds the file in exactly the form SaveLoginConfig writes, so equality at the end checks
    // every key's name, value and order.
    std::string file = "\xEF\xBB\xBF[USER]\n";
    for (const auto& [key, value] : keys) {
        file += key + " = " + value + "\n";
    }
    fs::create_directories(UserConf().parent_path());
    std::ofstream(UserConf(), std::ios::binary) << file;

    ConfigManager& config = ConfigManager::GetInstance();
    config.LoadLoginConfig();
    // What the rest of the program does between load and save: the supported apps are read (the
    // excluded ones from the record), the login reports the departments, the login is remembered.
    config.ParseSupportImJson(ConfigManager::BuiltinSupportImJson());
    Setting().currentDepartments = Setting().storedDepartments;
    config.GetLastLogin().account = u"desk7";
    config.GetLastLogin().password = u"ff00";
    config.GetLastLogin().autologin = true;
    // With the old file gone, the save must rebuild every line from the in-memory record.
    fs::remove(UserConf()); // nothing of the old file may carry a key over
    config.SaveLoginConfig();
    EXPECT_EQ(Read(UserConf()), file);

    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    // The file switched these hotkey flags off and set another search key; they go back to true
    // and Alt_32 for later tests.
    hotkeys.enableFocusMini = hotkeys.enableFocusSide = hotkeys.enableShowHideSide = true;
    hotkeys.GetGlobalSearchItem()->Parse(u"Alt_32");
}

// A damaged file is read as well as it can be and saved so that it reads back the same: the first
// save is a fixed point, and the values it held under [USER] survive.
TEST_F(ConfigTest, DamagedFilesReachAFixedPointAtTheFirstSave) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string values = "sendctrl = 1\nusedemoji = x\n";
    struct Case {
        const char* name;
        std::string body;
        bool holdsValues; // sendctrl = 1 and usedemoji = x under [USER]
    };
    // holdsValues is false where no usable [USER] header comes before the values, as with "[USER"
    // missing its bracket.
    const std::vector<Case> cases = {
        {"a section line without ]", bom + "[g\nl=", false},
        {"the same after the values", bom + "[USER]\n" + values + "[g\nl=", true},
        {"a lone [ between the values", "[USER]\nsendctrl = 1\n[\nusedemoji = x\n", true},
        {"a broken header", "[USER\nsendctrl=1\n", false},
        {"two byte-order marks", bom + bom + "[USER]\n" + values, true},
        {"a file appended to another", bom + "[USER]\nsendctrl = 1\n" + bom + "[USER]\nusedemoji = x\n", true},
        {"a 0 byte", "[USER]\nsendctrl = 1"s + '\0' + "usedemoji = x\n", true},
        {"zeros over the top", std::string(32, '\0') + "[USER]\n" + values, true},
        {"a nameless section", "[USER]\n" + values + "[]\nusedemoji = y\nfoo = 1\n", true},
        {"an indented comment at the top", "\n\n  ; note\n[USER]\n" + values, true},
        {"lines the reader skips", "<<<\n=x\n[USER]\njunk\n" + values + "  ]\n", true},
        {"carriage returns", "[USER]\r\rsendctrl = 1\r\r\nusedemoji = x\r", true},
    };
    ConfigManager& config = ConfigManager::GetInstance();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(UserConf().parent_path());
        // trunc makes each case replace the previous one's file completely.
        std::ofstream(UserConf(), std::ios::binary | std::ios::trunc) << c.body;
        std::string firstSave;
        // Three load-and-save cycles: the values must survive every one, and the second and third
        // saves must match the first byte for byte.
        for (int cycle = 0; cycle < 3; ++cycle) {
            config.ResetForTest();
            Setting().account = GlobalData::GetInstance().account;
            config.LoadLoginConfig();
            if (c.holdsValues) {
                EXPECT_TRUE(Setting().sendctrl) << "cycle " << cycle;
                EXPECT_EQ(Setting().usedemoji, u"x") << "cycle " << cycle;
            }
            config.SaveLoginConfig();
            const std::string saved = Read(UserConf());
            if (cycle == 0) {
                firstSave = saved;
            } else {
                EXPECT_EQ(saved, firstSave) << "cycle " << cycle;
            }
        }
    }
}

// With the account cleared, saving must not even create the file.
TEST_F(ConfigTest, NothingIsWrittenWithoutAnAccount) {
    Setting().account.clear();
    ConfigManager::GetInstance().SaveLoginConfig();
    EXPECT_FALSE(fs::exists(UserConf()));
}

// Departments compare as sets: "3,1" matches "1,3", while a changed or added id counts as a change
// and two empty lists do not.
TEST_F(ConfigTest, DepartmentChanges) {
    struct Case {
        std::u16string stored;
        std::u16string current;
        bool changed;
    };
    const std::vector<Case> cases = {
        {u"3,1", u"1,3", false}, {u"1,3", u"1,4", true}, {u"", u"", false}, {u"1", u"1,2", true}, {u"5", u"5", false},
    };
    for (const Case& c : cases) {
        Setting().storedDepartments = c.stored;
        Setting().currentDepartments = c.current;
        EXPECT_EQ(ConfigManager::GetInstance().IsGroupChanged(), c.changed);
    }
}

// An entry reads as autologin::account::password. The account is lowered ("Desk7" gives "desk7"),
// saveinfo is set only when a password is present, and a fourth field is ignored.
TEST_F(ConfigTest, RememberedLoginForms) {
    ConfigManager& config = ConfigManager::GetInstance();
    LastLoginConfig& login = config.GetLastLogin();
    struct Case {
        std::string entry;
        bool autologin;
        std::u16string account;
        std::u16string password;
        bool saveinfo;
    };
    const std::vector<Case> cases = {
        {"1::Desk7::", true, u"desk7", u"", false},
        {"0::desk8", false, u"desk8", u"", false},
        {"1::desk9::abc123", true, u"desk9", u"abc123", true},
        {"0::desk9::abc::extra", false, u"desk9", u"abc", true},
    };
    for (const Case& c : cases) {
        config.ParseUserList(c.entry);
        EXPECT_EQ(login.autologin, c.autologin) << c.entry;
        EXPECT_EQ(login.account, c.account) << c.entry;
        EXPECT_EQ(login.password, c.password) << c.entry;
        EXPECT_EQ(login.saveinfo, c.saveinfo) << c.entry;
    }
    // Two CSV fields: only the entry text is taken.
    config.ParseUserList("1::a,b");
    // The account is still "desk9" from the last case, since an entry with a comma only sets
    // entryText.
    EXPECT_EQ(login.entryText, u"1::a,b");
    EXPECT_EQ(login.account, u"desk9");

    login = LastLoginConfig();
    login.account = u"desk7";
    login.password = u"ff00";
    login.saveinfo = false;
    // With autologin off and saveinfo off, the password is left out.
    EXPECT_EQ(config.BuildUserList(), u"0::desk7");
    login.autologin = true;
    // With autologin on, the password is written even though saveinfo is still false.
    EXPECT_EQ(config.BuildUserList(), u"1::desk7::ff00");
    config.ParseUserList(Utf16ToUtf8(config.BuildUserList()));
    // Parsing the built entry sets saveinfo, because it now carries a password.
    EXPECT_TRUE(login.saveinfo);
    login.account.clear();
    // Without an account the entry is empty.
    EXPECT_EQ(config.BuildUserList(), u"");
}

TEST_F(ConfigTest, MachineFileRoundTrip) {
    const fs::path conf = ToFsPath(GlobalData::GetInstance().systemConf.GetConfPath());
    fs::create_directories(conf.parent_path());
    std::ofstream(conf, std::ios::binary) << "[USER]\nuserlist = 1::Desk7::abcd\nother = 1\n[SYSTEM]\nadaptdpi = off\n";
    ConfigManager& config = ConfigManager::GetInstance();
    config.LoadLastLoginConfig();
    // "off" clears both adaptDpi and its saved copy.
    EXPECT_FALSE(GlobalData::GetInstance().adaptDpi);
    EXPECT_FALSE(GlobalData::GetInstance().adaptDpiSaved);
    EXPECT_EQ(config.GetLastLogin().account, u"desk7");
    config.SaveLastLoginConfig();
    // The save adds the BOM, lowers the account in userlist, keeps the unknown "other" key and
    // writes "off" as 0, with two empty lines before [SYSTEM].
    EXPECT_EQ(Read(conf), "\xEF\xBB\xBF[USER]\nuserlist = 1::desk7::abcd\nother = 1\n\n\n[SYSTEM]\nadaptdpi = 0\n");
    struct stat st {};
    ASSERT_EQ(::stat(conf.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // SetUp restores adaptDpi but not adaptDpiSaved, so both are put back here.
    GlobalData::GetInstance().adaptDpi = GlobalData::GetInstance().adaptDpiSaved = true;
}

TEST_F(ConfigTest, MissingMachineFileKeepsDefaults) {
    ConfigManager& config = ConfigManager::GetInstance();
    config.LoadLastLoginConfig();
    // With no machine file, the login keeps saveinfo on and autologin off, and adaptDpi stays as
    // SetUp left it.
    EXPECT_TRUE(config.GetLastLogin().saveinfo);
    EXPECT_FALSE(config.GetLastLogin().autologin);
    EXPECT_TRUE(GlobalData::GetInstance().adaptDpi);
}

} // namespace
