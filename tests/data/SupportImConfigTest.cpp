/*
 * Tests how ConfigManager reads the table of supported chat apps: the built-in copy, JSON text,
 * and the enciphered copy sent by the service. It also tests the per-app pause tables that hang
 * off those profiles and the emoji table in global data. Each test resets the manager's singleton
 * state and points the logger at a folder of its own, so parse failures can be checked by their
 * messages in log.log. Profiles must be parsed before the pause tables are loaded, since a loaded
 * table is attached to the profiles it matches.
 */
#include "data/ConfigManager.h"
#include "foundation/Ciphers.h"
#include "foundation/Digest.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// What the service does to the table: PKCS#7, AES-256-CBC under the configuration key, Base64.
std::string EncipherForService(const std::string& text) {
    // Padding always adds 1 to 16 bytes of the pad length: 5 bytes of text get 11 bytes of value
    // 11, and 16 bytes get a full block of 16s. The cipher key must be set up successfully before
    // encryption.
    AES aes;
    EXPECT_TRUE(MakeConfigurationCipher(aes));
    std::string padded = text;
    padded.append(16 - text.size() % 16, static_cast<char>(16 - text.size() % 16));
    std::string out(padded.size(), '\0');
    aes.EncryptCBC(reinterpret_cast<const uint8_t*>(padded.data()), reinterpret_cast<uint8_t*>(out.data()),
                   padded.size());
    return Base64Encode(out);
}

class SupportImTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigManager::GetInstance().ResetForTest();
        m_logs = fs::temp_directory_path() / ("supportim-logs-" + std::to_string(::getpid()));
        fs::create_directories(m_logs);
        Logger::GetInstance().SetLogsFolder(m_logs);
        Logger::GetInstance().SetLevel(1);
    }
    void TearDown() override {
        Logger::GetInstance().SetLevel(0);
        fs::remove_all(m_logs);
    }
    std::string Log() const {
        std::ifstream in(m_logs / "log.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static ConfigManager& Config() { return ConfigManager::GetInstance(); }
    fs::path m_logs;
};

// The built-in table yields 111 profiles in table order. The checks cover list splitting, offsets,
// entries with an empty exe list, and the number of profiles using hook 98.
TEST_F(SupportImTest, BuiltinTable) {
    Config().ParseSupportImJson(ConfigManager::BuiltinSupportImJson());
    const auto& profiles = Config().GetProfiles();
    ASSERT_EQ(profiles.size(), 111u);
    EXPECT_EQ(profiles.front()->id, u"QQ");
    EXPECT_EQ(profiles[26]->id, u"KSTChat");
    EXPECT_EQ(profiles[72]->id, u"MiYun");
    EXPECT_EQ(profiles.back()->id, u"Chrome_WidgetWin_01");
    EXPECT_EQ(profiles.back()->cstyle, 1);
    EXPECT_EQ(profiles.back()->tstyle, 1);

    const SupportIM* wechat = Config().FindProfileById(u"WeChat");
    ASSERT_NE(wechat, nullptr);
    EXPECT_EQ(wechat->name, u"微信");
    EXPECT_EQ(wechat->hook, 23);
    EXPECT_EQ(wechat->exeList, (std::vector<std::u16string>{u"wechat.exe", u"hd_wechat.exe"}));
    EXPECT_EQ(wechat->faqOffset, (std::array<int, 3>{0, -1, 0}));
    EXPECT_TRUE(Config().FindProfileById(u"WeWork")->isWeWork);
    const SupportIM* en = Config().FindProfileById(u"AliWorkbenchEn");
    EXPECT_EQ(en->descList, std::vector<std::u16string>{u"AlibabaSupplier"});
    EXPECT_EQ(en->click, 2);
    EXPECT_EQ(en->clickOffset, (std::array<int, 2>{0, -60}));
    EXPECT_EQ(Config().FindProfileById(u"iweisalekf")->name, u"");
    EXPECT_TRUE(Config().FindProfileById(u"iweisalekf")->exeList.empty());
    EXPECT_EQ(Config().FindProfileById(u"LiveReception")->exeList,
              (std::vector<std::u16string>{u"忠仕智能云客.exe", u"livereception.exe"}));
    // "sorb" in the table is not read: following is the settings' business.
    EXPECT_TRUE(Config().FindProfileById(u"Notepad")->sorb);
    // Each comparison adds 1 when true and 0 when false, so the sum counts the profiles whose hook
    // is 98.
    int hook98 = 0;
    for (const auto& profile : profiles) {
        hook98 += profile->hook == 98;
    }
    EXPECT_EQ(hook98, 70);
}

// Only " A " and "Notepad" are kept. The id is trimmed, and exe pieces are trimmed, lower-cased
// and given ".exe", with empty pieces dropped. "offsetf" fills the leading offsets and leaves the
// rest 0. "match" keeps empty pieces, but "fuzzy" drops them.
TEST_F(SupportImTest, EntryReadingRules) {
    Config().GetSystemSetting().excludedApps = {"Notepad"};
    Config().ParseSupportImJson(R"({"profile":{"supportim":[
        {"id":5,"exe":"x"},
        {"id":"OnlyHook","hook":98},
        {"id":" A ","exe":"QQ, TIM.EXE,","cstyle":1.0,"tstyle":2,"hook":"10","offsetf":"-7,0",
         "ignoreTitle":{"match":"a,,b","fuzzy":"c,,d"}},
        {"id":"Notepad","exe":"Notepad","sorb":1},
        "not an object"
    ]}})");
    const auto& profiles = Config().GetProfiles();
    ASSERT_EQ(profiles.size(), 2u);
    const SupportIM& a = *profiles[0];
    EXPECT_EQ(a.id, u"A");
    EXPECT_EQ(a.exeList, (std::vector<std::u16string>{u"qq.exe", u"tim.exe"}));
    EXPECT_EQ(a.cstyle, 0); // a fractional number counts as missing
    EXPECT_EQ(a.tstyle, 2);
    EXPECT_EQ(a.hook, 0); // a string counts as missing
    EXPECT_EQ(a.faqOffset, (std::array<int, 3>{-7, 0, 0}));
    EXPECT_EQ(a.ignoreMatch, (std::vector<std::u16string>{u"a", u"", u"b"}));
    EXPECT_EQ(a.ignoreFuzzy, (std::vector<std::u16string>{u"c", u"d"}));
    EXPECT_FALSE(profiles[1]->sorb);
    // Following is decided here from the excluded app list: Notepad is excluded and stays off, and
    // A is switched on.
    Config().ApplyFollowConfig();
    EXPECT_FALSE(profiles[1]->sorb);
    EXPECT_TRUE(profiles[0]->sorb);
}

// Each malformed text leaves the profile list empty and logs its own reason; "[]" parses as JSON
// but has no profile field.
TEST_F(SupportImTest, MalformedTablesAppendNothing) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{", "fail to parse support im json cfg"},
        {"[]", "profile field not exist"},
        {R"({"profile":{}})", "supportim field not exist"},
        {R"({"profile":{"supportim":{}}})", "supportim is not array"},
    };
    for (const auto& [text, message] : cases) {
        Config().ParseSupportImJson(text);
        EXPECT_TRUE(Config().GetProfiles().empty());
        EXPECT_NE(Log().find(message), std::string::npos) << message;
    }
}

// The reply body is a JSON string holding Base64 ciphertext, and it is deciphered and then parsed
// as the table.
TEST_F(SupportImTest, EncipheredCopyFromTheService) {
    const std::string table = R"({"profile":{"supportim":[{"id":"Svc","exe":"svc","hook":98}]}})";
    const std::string body = "\"" + EncipherForService(table) + "\"";
    Config().ApplyServiceSupportIm(ResultData(body, u"请求成功", 200));
    ASSERT_EQ(Config().GetProfiles().size(), 1u);
    EXPECT_EQ(Config().GetProfiles()[0]->id, u"Svc");

    // Failures leave the list empty, so the built-in table is used.
    Config().ResetForTest();
    const std::vector<std::pair<ResultData, std::string>> failures = {
        {ResultData(28, u"请求失败（错误码：28-0）", 0), "fail to server follow config (enc), code 28-0"},
        {ResultData("\"\"", u"请求成功", 200), "server follow config (enc) is empty"},
        {ResultData("\"" + EncipherForService("[1,2]") + "\"", u"", 200), "server follow config (dec) is not json"},
    };
    for (const auto& [reply, message] : failures) {
        Config().ApplyServiceSupportIm(reply);
        EXPECT_TRUE(Config().GetProfiles().empty());
        EXPECT_NE(Log().find(message), std::string::npos) << message;
    }
    // With the list empty after the failures, loading falls back to the built-in table of 111
    // profiles.
    Config().LoadSupportImConfig();
    EXPECT_EQ(Config().GetProfiles().size(), 111u);
}

// A send mode of 2 in the settings overrides the AliWorkbench click mode and logs the change. With
// the settings reset, the setting takes the profile's value of 1 instead.
TEST_F(SupportImTest, AliWorkbenchSendMode) {
    Config().GetSystemSetting().sendModeQn = 2;
    Config().LoadSupportImConfig();
    EXPECT_EQ(Config().FindProfileById(u"AliWorkbench")->click, 2);
    EXPECT_NE(Log().find("update follow setting, im id = AliWorkbench, click mode 1 -> 2"), std::string::npos);

    Config().ResetForTest();
    Config().LoadSupportImConfig();
    EXPECT_EQ(Config().GetSystemSetting().sendModeQn, 1); // taken from the profile
}

// An id may list several profiles separated by commas, and they share one table. A hook given as a
// string with an empty id selects by hook. A row must hold four integers. Get looks in the app's
// row, then the file default, then the built-in table. Only four tables are made, and a profile
// without a matching element points at the file default.
TEST_F(SupportImTest, SendIntervalTables) {
    Config().ParseSupportImJson(ConfigManager::BuiltinSupportImJson());
    Config().LoadSendIntervalConfig(R"({"profile":{
        "default":{"focus":[1,2,3,4],"click":[5,6,7,8],"paste":[9,10,11,12],"msg":[13,14]},
        "supportim":[
            {"id":"WeChat,Weixin","hook":"","paste":[100,101,102,103]},
            {"id":"","hook":"98","focus":[20,21,22,23]},
            {"id":"QQ","hook":96,"msg":[30,31,32,33]},
            {"id":"Nobody","focus":[0,0,0,0]},
            {"id":"TIM","click":[1,"x",3,4]}
        ]}})");
    const PauseTable& builtin = Config().GetBuiltinPauseTable();
    const SupportIM* wechat = Config().FindProfileById(u"WeChat");
    ASSERT_NE(wechat->pauseTable, nullptr);
    EXPECT_EQ(wechat->pauseTable, Config().FindProfileById(u"Weixin")->pauseTable);
    EXPECT_EQ(wechat->pauseTable->Get(PauseTable::kPaste, 1, builtin), 101);
    EXPECT_EQ(wechat->pauseTable->Get(PauseTable::kFocus, 1, builtin), 2); // from the file default
    // A row of fewer than four values is missing: the built-in row stands in.
    EXPECT_EQ(wechat->pauseTable->Get(PauseTable::kMsg, 3, builtin), 800);
    const SupportIM* meiqia = Config().FindProfileById(u"meiqia"); // hook 98
    EXPECT_EQ(meiqia->pauseTable->Get(PauseTable::kFocus, 0, builtin), 20);
    // "hook" as a JSON number counts as missing: the element selects by id alone.
    EXPECT_EQ(Config().FindProfileById(u"QQ")->pauseTable->Get(PauseTable::kMsg, 2, builtin), 32);
    // A row holding a non-integer is missing and falls back to the file default.
    EXPECT_EQ(Config().FindProfileById(u"TIM")->pauseTable->Get(PauseTable::kClick, 0, builtin), 5);
    EXPECT_EQ(Config().GetAppPauseTables().size(), 4u); // "Nobody" matched nothing
    EXPECT_EQ(Config().FindProfileById(u"YY")->pauseTable, &Config().GetFileDefaultPauseTable());
}

// Empty text fails to parse with code 101, so no profile gets a table, and an empty PauseTable
// reads the built-in value.
TEST_F(SupportImTest, MissingSendIntervalFileLeavesBuiltinPauses) {
    Config().ParseSupportImJson(ConfigManager::BuiltinSupportImJson());
    Config().LoadSendIntervalConfig("");
    EXPECT_NE(Log().find("fail to parse send interval json cfg, error code=101"), std::string::npos);
    const SupportIM* meiqia = Config().FindProfileById(u"meiqia");
    EXPECT_EQ(meiqia->pauseTable, nullptr);
    EXPECT_EQ(PauseTable().Get(PauseTable::kPaste, 1, Config().GetBuiltinPauseTable()), 200);
}

// Only entries with a string code and an integer id are kept: ids 1, 2 and 6. The repeated code
// "[微笑]" stays in the list, but the map keeps the first entry. The file path is joined to the
// application path with backslashes. Text that fails to parse leaves the list as it was.
TEST_F(SupportImTest, EmojiTable) {
    GlobalData& data = GlobalData::GetInstance();
    data.emojis.clear();
    data.emojiByCode.clear();
    Config().LoadSupportEmojiConfig(R"({"profile":{"emoticons":[
        {"emoji":"[微笑]","id":1,"name":"微笑","file":"emoji/smile.png"},
        {"emoji":"[撇嘴]","id":"3"},
        {"emoji":"[微笑]","id":2},
        {"emoji":5,"id":4},
        {"emoji":"[色]","id":6}
    ]}})");
    ASSERT_EQ(data.emojis.size(), 3u);
    EXPECT_EQ(data.emojis[0].filePath, data.systemConf.GetAppPath() + u"emoji\\smile.png");
    EXPECT_EQ(data.emojis[2].name, u"");
    EXPECT_EQ(data.emojiByCode.at(u"[微笑]").id, 1); // the earlier one stays in the map
    EXPECT_EQ(data.FindEmoji(6)->code, u"[色]");
    Config().LoadSupportEmojiConfig("{broken");
    EXPECT_NE(Log().find("fail to parse support emoji json cfg, error message="), std::string::npos);
    EXPECT_EQ(data.emojis.size(), 3u);
    // The emoji lists live in the global data, so they are cleared here to keep them out of other
    // tests.
    data.emojis.clear();
    data.emojiByCode.clear();
}

} // namespace
