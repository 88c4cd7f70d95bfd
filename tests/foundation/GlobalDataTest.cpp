/*
 * Checks the GlobalData singleton: rights derived at login, rights checks by scope and department,
 * request parameters, department lists, DPI arithmetic, sync-time updates, colours and template
 * records. Because every test shares one instance, fixtures reset the rights flags and login
 * state. Tests also restore the DPI scale, logger level and callbacks they change. A second
 * fixture points the program home at a temporary folder to check start-up log handling and screen
 * measurement.
 */
#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "platform/win/testing/UiTestHarness.h"
#include "platform/win/testing/ScriptedServices.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Builds a department membership named "dept" plus its id, with the given permissions and data
// level.
UserGroup Membership(int id, std::vector<std::string> permissions, int dataLevel = 0) {
    UserGroup group;
    group.id = id;
    group.name = "dept" + std::to_string(id);
    group.dataLevel = dataLevel;
    group.permissions = std::move(permissions);
    return group;
}

// Every test starts from a clean login state: rights flags only ever get set.
class GlobalDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        GlobalData& data = GlobalData::GetInstance();
        for (auto* flag : {&data.canCopyPublic, &data.canCopyGroup, &data.canEditPublic, &data.canEditPrivate,
                           &data.canEditGroup, &data.canExportPublic, &data.canExportPrivate, &data.canExportGroup,
                           &data.canManageGroupUsers, &data.canManageCloud}) {
            *flag = false;
        }
        data.loginUser.loginInfo = LoginInfo();
        // Marked as logged in because every rights check reports a lack while logged out.
        data.loggedIn = true;
    }
    void TearDown() override { GlobalData::GetInstance().loggedIn = false; }
};

TEST_F(GlobalDataTest, CreatorPassesEveryRightsCheck) {
    GlobalData& data = GlobalData::GetInstance();
    data.loginUser.loginInfo.user.creator = true;
    data.loginUser.ApplyLogin();
    EXPECT_TRUE(data.canCopyPublic && data.canEditGroup && data.canManageCloud && data.canExportPrivate);
    for (int scope : {1, 2, 3}) {
        // Scopes 1 to 3 pass for any department when the user is the creator.
        EXPECT_FALSE(data.LacksEditRight(scope, 42));
    }
    EXPECT_FALSE(data.LacksPermission(99, "export:group"));
}

TEST_F(GlobalDataTest, RightsFromDepartmentRoles) {
    GlobalData& data = GlobalData::GetInstance();
    LoginUser& user = data.loginUser.loginInfo.user;
    user.groups = {Membership(5, {"edit:group", "edit:public"}), Membership(8, {"export:group"}),
                   Membership(9, {"Edit:Private"})};
    // ApplyLogin sets each flag when any membership holds the exact permission text, so
    // "Edit:Private" does not grant the private edit right.
    data.loginUser.ApplyLogin();
    EXPECT_TRUE(data.canEditPublic);
    EXPECT_TRUE(data.canEditGroup);
    EXPECT_FALSE(data.canEditPrivate); // permissions are compared exactly

    struct Case {
        int scope;
        int group;
        bool lacks;
    };
    // Scope 1 checks public rights, scope 2 private and scope 3 the given department's
    // permissions. Department 8 lacks "edit:group", 77 is not a membership, and scope 4 is not
    // recognised.
    const std::vector<Case> cases = {
        {1, 0, false}, {2, 0, true},  {3, 5, false},
        {3, 8, true},  {3, 77, true}, {3, -1, false}, // -1 tests only the flag
        {4, 5, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(data.LacksEditRight(c.scope, c.group), c.lacks) << c.scope << "/" << c.group;
    }
    EXPECT_FALSE(data.LacksPermission(8, "export:group"));
    EXPECT_TRUE(data.LacksPermission(5, "export:group"));
    EXPECT_FALSE(data.LacksPermission(-1, "export:group")); // -1 considers every membership
    data.loggedIn = false;
    // Once logged out, even the public scope reports a lack.
    EXPECT_TRUE(data.LacksEditRight(1, 0));
}

// A membership with data level 1 lends its permissions to any department id, but only the
// permissions it holds.
TEST_F(GlobalDataTest, DataLevelOneAppliesToEveryDepartment) {
    GlobalData& data = GlobalData::GetInstance();
    data.loginUser.loginInfo.user.groups = {Membership(5, {"edit:group"}, 1)};
    EXPECT_FALSE(data.LacksPermission(1234, "edit:group"));
    EXPECT_FALSE(data.LacksEditRight(3, 1234));
    EXPECT_TRUE(data.LacksPermission(1234, "export:group"));
}

// The query string is sorted by key, writes spaces as '+' and percent-encodes dots and brackets. A
// repeated key keeps its first value.
TEST_F(GlobalDataTest, RequestParametersKeepTheirFirstValue) {
    LoginUserConf conf;
    EXPECT_EQ(conf.BuildQueryString(), u"");
    conf.SetRequestParam("version", "1.0.0.1");
    conf.SetRequestParam("os", "Debian 12 [6.1]");
    conf.SetRequestParam("token", "first");
    conf.SetRequestParam("token", "second");
    EXPECT_EQ(conf.GetRequestParams().at("token"), "first");
    EXPECT_EQ(conf.BuildQueryString(), u"os=Debian+12+%5B6%2E1%5D&token=first&version=1%2E0%2E0%2E1");
}

TEST_F(GlobalDataTest, ApplyLoginStoresSessionAndParameters) {
    GlobalData& data = GlobalData::GetInstance();
    LoginInfo& info = data.loginUser.loginInfo;
    info.token = "tok";
    info.user.id = "u1";
    info.user.companyId = "c9";
    info.user.fullName = "desk7@示例公司";
    info.user.logLevel = 3;
    // ApplyLogin copies the log level to the logger, the full name to the account and the system
    // setting, and the token to the session. It also adds the user and company ids to the request
    // parameters.
    data.loginUser.ApplyLogin();
    EXPECT_EQ(Logger::GetInstance().GetLevel(), 3);
    EXPECT_EQ(data.account, u"desk7@示例公司");
    EXPECT_EQ(ConfigManager::GetInstance().GetSystemSetting().account, u"desk7@示例公司");
    EXPECT_EQ(data.sessionToken, "tok");
    const auto params = data.loginUser.GetRequestParams();
    EXPECT_EQ(params.at("userId"), "u1");
    EXPECT_EQ(params.at("companyId"), "c9");
    EXPECT_EQ(data.accountUser, u"u1");
    // SplitAccount splits at '@'. Without one, the whole account is the user and the company is
    // empty.
    data.SplitAccount();
    EXPECT_EQ(data.accountUser, u"desk7");
    EXPECT_EQ(data.accountCompany, u"示例公司");
    data.account = u"solo";
    data.SplitAccount();
    EXPECT_EQ(data.accountUser, u"solo");
    EXPECT_EQ(data.accountCompany, u"");
    // The logger is a shared singleton, so its level is put back for later tests.
    Logger::GetInstance().SetLevel(0);
}

TEST_F(GlobalDataTest, AdministratorSeesEveryDepartment) {
    GlobalData& data = GlobalData::GetInstance();
    LoginInfo& info = data.loginUser.loginInfo;
    info.user.admin = true;
    info.user.groupId = 5;
    info.user.groupName = "售后";
    info.user.groups = {Membership(5, {"edit:group"})};
    info.groups = {{0, "默认"}, {5, "dept5"}, {6, "dept6"}};
    info.defaultGroupName = "默认部门";
    // For an administrator, the user's own memberships come first with their permissions. The
    // company's other departments follow in list order with no permissions.
    data.loginUser.BuildGroupList();
    const auto& list = data.loginUser.groupList;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, 5);
    EXPECT_EQ(list[0].permissions, std::vector<std::string>{"edit:group"});
    EXPECT_EQ(list[1].id, 0);
    EXPECT_TRUE(list[1].permissions.empty());
    EXPECT_EQ(list[2].id, 6);
    EXPECT_EQ(ConfigManager::GetInstance().GetSystemSetting().currentDepartments, u"5");
    EXPECT_EQ(data.loginUser.faqGroup.id, 5);
    EXPECT_EQ(data.loginUser.emoticonGroup.name, u"售后");
    EXPECT_EQ(data.GetUserGroupName(6), u"dept6");
    // An unknown id yields a group whose id is 0.
    EXPECT_EQ(data.loginUser.FindGroup(42).id, 0);

    // Without a department 0 in the company's list, the default department goes in front.
    info.groups = {{5, "dept5"}, {6, "dept6"}};
    // When the company list has no department 0, one named after the default department name is
    // placed first.
    data.loginUser.BuildGroupList();
    ASSERT_EQ(data.loginUser.groupList.size(), 3u);
    EXPECT_EQ(data.loginUser.groupList[0].id, 0);
    EXPECT_EQ(data.loginUser.groupList[0].name, "默认部门");
}

TEST_F(GlobalDataTest, DpiArithmetic) {
    GlobalData& data = GlobalData::GetInstance();
    data.dpiScale = 150;
    data.adaptDpi = true;
    // ScaleToDpi multiplies by scale / 100 and rounds halves up: 25 * 150 / 100 = 37.5 gives 38.
    // ScaleFromDpi divides back: 540 * 100 / 150 = 360.
    EXPECT_EQ(data.ScaleToDpi(360), 540);
    EXPECT_EQ(data.ScaleToDpi(25), 38); // 37.5 rounds up
    EXPECT_EQ(data.ScaleFromDpi(540), 360);
    data.adaptDpi = false;
    EXPECT_EQ(data.ScaleToDpi(25), 25);
    data.adaptDpi = true;
    data.dpiScale = 100;
}

TEST_F(GlobalDataTest, UpdateSyncTimeRules) {
    GlobalData& data = GlobalData::GetInstance();
    SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
    // Answers the latest update time for each table and scope. Tables other than the two named
    // ones stand for emoticons, which only have a time for scope 3.
    data.maxUpdateDate = [](const char* table, int scope) -> std::u16string {
        const std::string t = table;
        if (t == "T_Cate_Info") {
            return scope == 1 ? u"2024-05-01 10:00:00" : u"";
        }
        if (t == "T_Faq_Info") {
            return scope == 1 ? u"2024-05-01 09:00:00" : scope == 2 ? u"2024-06-01 00:00:00" : u"";
        }
        return scope == 3 ? u"2023-01-01 00:00:00" : u"";
    };
    data.syncStartTime.clear();
    data.loginUser.loginInfo.cloudFlag = true;
    setting.cloudupdatedate = u"2020-01-01 00:00:00";
    // With no sync start time, each date takes the later of the category and FAQ maxima. Public
    // gets 10:00 over 09:00, and group stays empty. With the cloud flag on, the cloud date is
    // cleared.
    data.UpdateSyncTime();
    EXPECT_EQ(setting.publicupdatedate, u"2024-05-01 10:00:00");
    EXPECT_EQ(setting.privateupdatedate, u"2024-06-01 00:00:00");
    EXPECT_EQ(setting.groupupdatedate, u"");
    EXPECT_EQ(setting.emoticongroupupdatedate, u"2023-01-01 00:00:00");
    EXPECT_EQ(setting.cloudupdatedate, u""); // cloud documents are fetched again next time

    data.syncStartTime = u"2024-07-01 08:00:00";
    data.loginUser.loginInfo.cloudFlag = false;
    setting.cloudupdatedate = u"keep";
    // With a sync start time set, the group and emoticon dates move to it. With the cloud flag
    // off, the cloud date is left alone.
    data.UpdateSyncTime();
    EXPECT_EQ(setting.groupupdatedate, u"2024-07-01 08:00:00");
    EXPECT_EQ(setting.emoticonpublicupdatedate, u"2024-07-01 08:00:00");
    EXPECT_EQ(setting.cloudupdatedate, u"keep");

    // The emoticon check came later than the knowledge one: its time moves the emoticons alone.
    data.emoticonSyncStartTime = u"2024-07-01 08:05:00";
    data.loginUser.loginInfo.cloudFlag = true;
    // With the cloud flag on and a start time set, the cloud date takes that time instead of being
    // cleared.
    data.UpdateSyncTime();
    EXPECT_EQ(setting.publicupdatedate, u"2024-07-01 08:00:00");
    EXPECT_EQ(setting.cloudupdatedate, u"2024-07-01 08:00:00");
    EXPECT_EQ(setting.emoticonprivateupdatedate, u"2024-07-01 08:05:00");
    // InitSyncTime clears the emoticon start time.
    data.InitSyncTime();
    EXPECT_TRUE(data.emoticonSyncStartTime.empty());
    data.loginUser.loginInfo.cloudFlag = false;
    data.maxUpdateDate = nullptr;

    // An empty date loses to any other, and equal dates give that same date.
    EXPECT_EQ(GlobalData::LaterDate(u"", u"b"), u"b");
    EXPECT_EQ(GlobalData::LaterDate(u"a", u""), u"a");
    EXPECT_EQ(GlobalData::LaterDate(u"2024-01-01 00:00:00", u"2024-01-01 00:00:00"), u"2024-01-01 00:00:00");
}

TEST_F(GlobalDataTest, ColoursAndRecords) {
    GlobalData& data = GlobalData::GetInstance();
    ASSERT_EQ(data.colors.size(), 15u);
    // Category colours are found by id, and id 16 is past the fifteen entries.
    EXPECT_EQ(data.FindCategoryColor(4)->lightValue, u"#96f5222d");
    EXPECT_EQ(data.FindCategoryColor(1)->value, u"#ff104d20");
    EXPECT_EQ(data.FindCategoryColor(16), nullptr);
    EXPECT_EQ(data.FindEmoji(1), nullptr);

    TemplateConf templates;
    // A new TemplateConf already holds the group named 全部模板, which means "all templates".
    ASSERT_EQ(templates.groups.size(), 1u);
    EXPECT_EQ(templates.groups[0]->name, u"全部模板");
    for (int id : {3, 7}) {
        auto group = std::make_unique<TemplateGroup>();
        group->id = id;
        auto file = std::make_unique<TemplateFile>();
        file->id = id * 10;
        group->files.push_back(std::move(file));
        templates.groups.push_back(std::move(group));
    }
    auto zero = std::make_unique<TemplateFile>();
    templates.groups[0]->files.push_back(std::move(zero));
    templates.usedIds = {30};
    EXPECT_TRUE(templates.IsSelected(30));
    EXPECT_EQ(templates.FindTemplateFile(70)->id, 70);
    // Id 0 finds nothing, even with a default-made file added to the first group.
    EXPECT_EQ(templates.FindTemplateFile(0), nullptr);
    EXPECT_EQ(templates.FindGroup(-1), nullptr);
    // Clear(false) keeps only the first group, empties its files and the used ids. Clear(true)
    // drops every group.
    templates.Clear(false);
    ASSERT_EQ(templates.groups.size(), 1u);
    EXPECT_TRUE(templates.groups[0]->files.empty());
    EXPECT_TRUE(templates.usedIds.empty());
    templates.Clear(true);
    EXPECT_TRUE(templates.groups.empty());

    // Local image and thumbnail paths keep the source's extension, or ".dat" when it has none.
    EXPECT_TRUE(GetLocalImagePath(u"noext").ends_with(u".dat"));
    EXPECT_TRUE(GetLocalThumbnailPath(u"a.png").ends_with(u".png"));
}

} // namespace

namespace {

class GlobalDataStartTest : public ::testing::Test {
protected:
    // PARLAVOX_HOME points at a temporary home with a logs folder, so InitConf works only on files
    // made here.
    void SetUp() override {
        m_home = std::filesystem::temp_directory_path() / ("start-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_home / "logs");
        ::setenv("PARLAVOX_HOME", m_home.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("PARLAVOX_HOME");
        std::filesystem::remove_all(m_home);
    }
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(m_home / "logs" / name, std::ios::binary) << text;
    }
    std::filesystem::path m_home;
};

TEST_F(GlobalDataStartTest, InitConfKeepsAWaitingLogAndStoresTheRequestParameters) {
    Write("log.log", "this run");
    Write("log.dat", "older run");
    GlobalData& data = GlobalData::GetInstance();
    bool started = false;
    data.startHttpThread = [&] { started = true; };
    // When log.dat is still present, log.log is left in place and an upload is marked as due. The
    // HTTP start callback runs during InitConf.
    EXPECT_TRUE(data.InitConf());
    data.startHttpThread = nullptr;
    EXPECT_TRUE(std::filesystem::exists(m_home / "logs" / "log.log")); // not moved over log.dat
    EXPECT_TRUE(data.logUploadDue);
    EXPECT_TRUE(started);
    const auto params = data.loginUser.GetRequestParams();
    EXPECT_EQ(params.at("version"), PARLAVOX_VERSION);
    EXPECT_FALSE(params.at("os").empty());
    EXPECT_EQ(params.count("diskid"), 1u);
    // The device request parameters include version, os and diskid but not agentId.
    EXPECT_EQ(params.count("agentId"), 0u);
}

TEST_F(GlobalDataStartTest, InitConfMovesTheLastLogAside) {
    Write("log.log", "last run");
    GlobalData& data = GlobalData::GetInstance();
    // With no log.dat waiting, the last log.log is renamed to log.dat and an upload is marked as
    // due.
    data.InitConf();
    EXPECT_FALSE(std::filesystem::exists(m_home / "logs" / "log.log"));
    EXPECT_TRUE(std::filesystem::exists(m_home / "logs" / "log.dat"));
    EXPECT_TRUE(data.logUploadDue);
}

TEST_F(GlobalDataStartTest, MonitorDpiScalesThePanels) {
    UiTestHarness harness;
    ScreenInfo screen;
    screen.geometry = {0, 0, 2880, 1620};
    screen.dpi = 144;
    harness.System().SetScreen(screen);
    GlobalData& data = GlobalData::GetInstance();
    data.adaptDpi = true;
    // 144 DPI is 1.5 times 96, which gives a scale of 150. The dock is 360 scaled to 540 and an
    // item is 25 scaled to 38.
    EXPECT_TRUE(data.LogMonitorDpi());
    EXPECT_EQ(data.monitorDpi, 144);
    EXPECT_EQ(data.dpiScale, 150);
    EXPECT_EQ(data.dockWidth, 540);
    EXPECT_EQ(data.itemHeight, 38);
    EXPECT_TRUE(data.dpiMeasured);
    data.dpiScale = 100;
}

} // namespace
