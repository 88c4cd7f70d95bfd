/*
 * Tests for the GlobalData cache loaders against an account database opened from a template: FAQ
 * and quick-answer reloads, emoticon group sync and merge, the image index, search history, local
 * reset and the thumbnail workers. SetUp points the logger at a log folder in the test home at
 * level 1, so tests can read the "Init Cache" lines from log.log. Because GlobalData and
 * HotkeyManager are singletons that outlive a test, TearDown empties every cache the tests fill,
 * then restores the logger.
 */
#include "CacheTestSupport.h"
#include "DatabaseTestSupport.h"

#include "tests/fixtures/ImageFixtures.h"
#include "chatapp/HotkeyManager.h"
#include "foundation/Logger.h"
#include "media/MediaThumbnail.h"
#include "service/EntityRecords.h"

#include <regex>

using namespace dbtest;

namespace {

// The cache loaders of the application data object against a real account database.
class CacheLoadersTest : public DatabaseTest {
protected:
    void SetUp() override {
        DatabaseTest::SetUp();
        // A failed open stops the test here, before any query runs.
        ASSERT_TRUE(OpenFromTemplate());
        fs::create_directories(m_home / "logs");
        m_previousLogs = Logger::GetInstance().LogsFolder();
        Logger::GetInstance().SetLogsFolder(m_home / "logs");
        // Level 1 makes the loaders write the lines the tests search for; TearDown sets it back to
        // 0.
        Logger::GetInstance().SetLevel(1);
    }
    void TearDown() override {
        Logger::GetInstance().SetLevel(0);
        Logger::GetInstance().SetLogsFolder(m_previousLogs);
        GlobalData& data = Data();
        data.faqConf.Clear();
        data.emoticonConf.ClearGroups(data.emoticonConf.networkGroups);
        data.emoticonConf.ClearGroups(data.emoticonConf.publicGroups);
        data.emoticonConf.ClearGroups(data.emoticonConf.privateGroups);
        data.emoticonConf.ClearGroups(data.emoticonConf.departmentGroups);
        data.emoticonConf.groupMap.clear();
        data.emoticonConf.emoticonMap.clear();
        data.emoticonConf.networkEmoticonMap.clear();
        data.emoticonConf.pathMap.clear();
        data.imageIndex.clear();
        data.FreeSearchHistory();
        // The first test points this callable at a local that dies with that test, so it is
        // cleared here.
        data.recentUseStats = nullptr;
        HotkeyManager::GetInstance().ResetForTest();
        DatabaseTest::TearDown();
    }
    static GlobalData& Data() { return GlobalData::GetInstance(); }
    static EmoticonConf& Emoticons() { return Data().emoticonConf; }
    std::string Log() const { return ReadBytes(m_home / "logs" / "log.log"); }
    // Builds a row with only the fields these tests read.
    static CateRow Group(int32_t id, const std::string& name) {
        CateRow row;
        row.id = id;
        row.name = name;
        return row;
    }
    static EmoticonRow Row(int32_t id, const std::string& title, const std::string& path, int32_t order = 0) {
        EmoticonRow row;
        row.id = id;
        row.title = title;
        row.path = path;
        row.showOrder = order;
        return row;
    }
    // Ids come in list order, so tests can check the order the sync left.
    static std::vector<int32_t> NetworkGroupIds() {
        std::vector<int32_t> ids;
        for (const auto& group : Emoticons().networkGroups) {
            ids.push_back(group->Id);
        }
        return ids;
    }
    // Keys come in ascending order, since both maps used here are ordered.
    template <typename Map> static std::vector<int32_t> KeysOf(const Map& map) {
        std::vector<int32_t> keys;
        for (const auto& entry : map) {
            keys.push_back(entry.first);
        }
        return keys;
    }

    fs::path m_previousLogs;
};

TEST_F(CacheLoadersTest, KnowledgeReloadFillsTheCacheItsIndexAndTheReplyLookup) {
    Exec("INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder) VALUES (1, '售后', 1, 0, 1)");
    // Reply 10 was sent twice, with a last click after the threshold; 11 was never sent. So only
    // {10: 2} reaches sendCounts.
    Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer, ShowOrder, QuickAnswer, SendCount, "
         "LastClickDate) VALUES (10, 1, 1, '退货', 'a', 1, 1, 2, '2099-01-01 00:00:00'), "
         "(11, 1, 1, '换货', 'b', 2, 1, 0, NULL)");
    RecentUseStats recent;
    recent.thresholdDate = "2024-01-01 00:00:00";
    Data().recentUseStats = [&recent] { return &recent; };
    HotkeyManager& hotkeys = HotkeyManager::GetInstance();
    hotkeys.ResetForTest();
    // Reply 99 does not exist in the database, so its hotkey has no reply to attach to.
    hotkeys.LoadReplyHotkeys({{1, 10, u"Ctrl_1"}, {2, 99, u"Ctrl_2"}});

    Data().ReloadFaqCache();

    EXPECT_EQ(KeysOf(Data().faqConf.replyMap), (std::vector<int32_t>{10, 11}));
    EXPECT_EQ(Data().faqConf.SearchIndex().Entries().size(), 2u);
    EXPECT_EQ(recent.sendCounts, (std::map<int32_t, int32_t>{{10, 2}}));
    const std::string log = Log();
    EXPECT_NE(log.find("clean cache and reload local database for knowledge"), std::string::npos);
    EXPECT_NE(log.find("Init Cache, Faq Size=2, Cate Size=1"), std::string::npos);
    // The hotkey of a reply that is gone is dropped at its registration.
    hotkeys.RegisterReplyHotkeys();
    EXPECT_NE(hotkeys.FindByReplyId(10), nullptr);
    EXPECT_EQ(hotkeys.FindByReplyId(99), nullptr);

    // A reply taken off the quick list keeps its node but loses the flag.
    Exec("UPDATE T_Faq_Info SET QuickAnswer = 0 WHERE Id = 10");
    // Only the quick list is rebuilt. Node 10 stays in the cache, now with QuickAnswer 0.
    Data().ReloadQuickAnswers();
    ASSERT_EQ(Data().faqConf.quickReplies.size(), 1u);
    EXPECT_EQ(Data().faqConf.quickReplies[0]->Id, 11);
    EXPECT_EQ(Data().faqConf.FindFaq(10)->QuickAnswer, 0);
}

TEST_F(CacheLoadersTest, NetworkGroupsSurviveAReloadAndFollowTheSync) {
    // ShowOrder follows list position from 1, so 101, listed second, gets 2. Network groups get
    // Type 0.
    Data().MergeSyncedEmoticonGroups({Group(100, "网络A"), Group(101, "网络B")});
    EXPECT_EQ(NetworkGroupIds(), (std::vector<int32_t>{100, 101}));
    EmoticonGroup* kept = Emoticons().FindGroup(101);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->ShowOrder, 2);
    EXPECT_EQ(kept->Type, 0);
    // "Hi" is stored lowercased in TitleLower. The local file is the emoticon folder plus the
    // cache name of the path, and the thumbnail adds a "thumbnail_" prefix.
    Data().MergeSyncedEmoticons(100, {Row(1, "Hi", "p/1.gif", 3), Row(2, "", "p/2.png")});
    const Emoticon* merged = Emoticons().FindEmoticon(1);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->TitleLower, u"hi");
    EXPECT_EQ(merged->ShowOrder, 3);
    EXPECT_EQ(merged->ParentId, 100);
    EXPECT_EQ(merged->LocalFile, Data().systemConf.GetEmoticonPath() + MakeCacheFileName(u"p/1.gif"));
    EXPECT_EQ(merged->LocalThumbnail,
              Data().systemConf.GetEmoticonPath() + u"thumbnail_" + MakeCacheFileName(u"p/1.gif"));

    Exec("INSERT INTO T_Emoticon_Group (Id, Name, Type, ParentId, ShowOrder) VALUES (21, 'g', 2, 0, 1)");
    Exec("INSERT INTO T_Emoticon_Info (Id, Type, ParentId, Title, Path, ShowOrder) VALUES (31, 2, 21, 'b', 'p/31', 1)");
    // The reload rebuilds groupMap from the database ({21}), but network groups 100 and 101 keep
    // their merged emoticons. The log counts database rows only: 1 emoticon, 1 group.
    Data().ReloadEmoticonCache();
    EXPECT_EQ(NetworkGroupIds(), (std::vector<int32_t>{100, 101}));
    EXPECT_EQ(KeysOf(Emoticons().groupMap), std::vector<int32_t>{21});
    EXPECT_EQ(Emoticons().FindGroup(100)->Emoticons.size(), 2u);
    EXPECT_NE(Emoticons().FindEmoticon(31), nullptr);
    EXPECT_NE(Log().find("Init Cache, Emoticon Size=1, Group Size=1"), std::string::npos);

    // A group no longer listed is destroyed with its emoticons; one listed again keeps its object.
    Data().MergeSyncedEmoticonGroups({Group(101, "网络B2")});
    EXPECT_EQ(NetworkGroupIds(), std::vector<int32_t>{101});
    EXPECT_EQ(Emoticons().FindGroup(101), kept);
    EXPECT_EQ(kept->Name, u"网络B2");
    EXPECT_EQ(kept->ShowOrder, 1);
    EXPECT_TRUE(Emoticons().networkEmoticonMap.empty());

    // A merge replaces the group's list, so 5 is gone and 6 takes its new title. A merge into the
    // unknown group 999 changes nothing.
    Data().MergeSyncedEmoticons(101, {Row(5, "x", "p/5"), Row(6, "y", "p/6")});
    Data().MergeSyncedEmoticons(101, {Row(6, "y2", "p/6")});
    EXPECT_EQ(KeysOf(Emoticons().networkEmoticonMap), std::vector<int32_t>{6});
    ASSERT_EQ(kept->Emoticons.size(), 1u);
    EXPECT_EQ(kept->Emoticons[0]->Title, u"y2");
    Data().MergeSyncedEmoticons(999, {Row(7, "z", "p/7")});
    EXPECT_EQ(KeysOf(Emoticons().networkEmoticonMap), std::vector<int32_t>{6});
}

TEST_F(CacheLoadersTest, NoMapKeepsAnEmoticonThatAReloadDestroyed) {
    Exec("INSERT INTO T_Emoticon_Group (Id, Name, Type, ParentId, ShowOrder) VALUES (21, 'g', 2, 0, 1)");
    Exec("INSERT INTO T_Emoticon_Info (Id, Type, ParentId, Title, Path, ShowOrder) VALUES (31, 2, 21, 'b', 'p/31', 1)");
    Data().ReloadEmoticonCache();
    // A sync names a stored group: its emoticons are merged into it and into the network map.
    Data().MergeSyncedEmoticons(21, {Row(40, "n", "p/40")});
    EXPECT_EQ(KeysOf(Emoticons().networkEmoticonMap), std::vector<int32_t>{40});
    // The merge replaced group 21's contents, so stored emoticon 31 has left emoticonMap.
    EXPECT_EQ(Emoticons().emoticonMap.count(31), 0u);

    // The reload destroys merged emoticon 40 and restores 31 from the database.
    Data().ReloadEmoticonCache();
    EXPECT_TRUE(Emoticons().networkEmoticonMap.empty());
    EXPECT_EQ(Emoticons().FindEmoticon(40), nullptr);
    EXPECT_NE(Emoticons().FindEmoticon(31), nullptr);

    std::unique_ptr<EmoticonGroup> wrongType = std::make_unique<EmoticonGroup>();
    wrongType->Type = 4;
    // A group of Type 4 and a null pointer are both refused.
    EXPECT_FALSE(Emoticons().AddGroup(wrongType));
    std::unique_ptr<EmoticonGroup> none;
    EXPECT_FALSE(Emoticons().AddGroup(none));
}

TEST_F(CacheLoadersTest, ImageIndexAndSearchHistoryAreLoadedAfresh) {
    // Image cells split on "|||", and an empty cell adds nothing. Only emoticon rows of Type 2
    // enter pathMap, so 32 (Type 0) is left out.
    Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Image) VALUES (10, 1, 1, 'a.png|||b.png'), (11, 1, 1, ''), "
         "(12, 1, 1, 'c.png')");
    Exec("INSERT INTO T_Emoticon_Info (Id, Type, ParentId, Title, Path) VALUES (31, 2, 21, 'b', 'p/31'), "
         "(32, 0, 21, 'b', 'p/32')");
    Data().imageIndex[u"stale.png"] = 1;
    Data().downloadedImages.Insert(u"a.png");
    // The stale entry is gone and "a.png" is no longer marked as downloaded, so the index is
    // rebuilt from scratch.
    Data().LoadImageIndex();
    EXPECT_EQ(Data().imageIndex, (std::map<std::u16string, int32_t>{{u"a.png", 10}, {u"b.png", 10}, {u"c.png", 12}}));
    EXPECT_EQ(Emoticons().pathMap, (std::map<std::u16string, int32_t>{{u"p/31", 31}}));
    EXPECT_FALSE(Data().downloadedImages.Contains(u"a.png"));

    Db().AddSearchHistory(u"退货");
    // The repeated word yields one history entry, giving 2 in all.
    Db().AddSearchHistory(u"退货");
    Db().AddSearchHistory(u"运费");
    Data().ReloadSearchHistory();
    ASSERT_EQ(Data().searchHistory.size(), 2u);
    EXPECT_EQ(Data().searchHistory[0].Word, u"退货");
    EXPECT_NE(Log().find("Init Search History, Size=2"), std::string::npos);
    Data().FreeSearchHistory();
    EXPECT_TRUE(Data().searchHistory.empty());
}

TEST_F(CacheLoadersTest, ResetLocalDataEmptiesTheSyncedRowsAndEveryCache) {
    Exec("INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder) VALUES (1, 'c', 1, 0, 1)");
    Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question) VALUES (10, 1, 1, 'q')");
    Exec("INSERT INTO T_Emoticon_Group (Id, Name, Type, ParentId, ShowOrder) VALUES (21, 'g', 2, 0, 1)");
    ASSERT_TRUE(Db().AddLocalFiles({DocumentInfo::FromPath(u"/home/agent/notes.txt", u"")}));
    Data().ReloadFaqCache();
    Data().ReloadEmoticonCache();
    Data().ReloadDocumentCache();
    ASSERT_EQ(Data().faqConf.replyMap.size(), 1u);

    // FAQ rows and caches are emptied but publicRoot is recreated. Local documents survive in
    // Roots[1], with the name shown without its extension.
    Data().ResetLocalData();

    EXPECT_EQ(One("SELECT COUNT(*) FROM T_Faq_Info"), "0");
    EXPECT_TRUE(Data().faqConf.replyMap.empty());
    EXPECT_TRUE(Data().faqConf.categoryMap.empty());
    EXPECT_NE(Data().faqConf.publicRoot, nullptr);
    EXPECT_TRUE(Emoticons().groupMap.empty());
    ASSERT_EQ(Data().documentConf.Roots.size(), 2u);
    ASSERT_EQ(Data().documentConf.Roots[1]->Documents.size(), 1u);
    EXPECT_EQ(Data().documentConf.Roots[1]->Documents[0]->FileName, u"notes");
}

TEST_F(CacheLoadersTest, ThumbnailRepairWorksOnWhatTheUiThreadCollected) {
    DocumentConf& documents = Data().documentConf;
    cachetest::MakeDocumentRoots(documents);
    const fs::path picture = m_home / "picture.png";
    fixtures::SaveQuadrants(picture, 300, 200, ImageFormat::Png);
    DocumentInfo& cloud = cachetest::AddDocument(*documents.Roots[0], u"faqdata\\cloudfile\\a.png", u"a");
    cloud.IsCloud = true;
    cloud.ServerPath = u"oss/a.png";
    DocumentCate& category = cachetest::AddDocumentCategory(*documents.Roots[1], 3, u"c");
    cachetest::AddDocument(cachetest::AddDocumentCategory(category, 4, u"s"), u"/home/agent/sub.txt", u"");
    cachetest::AddDocument(category, FromFsPath(picture), u"");
    // A cloud document gives its absolute and server paths; local ones give their path twice. A
    // category's own documents come before those of its subcategory, so picture precedes sub.txt.
    const std::vector<MediaThumbnailSource> expected = {
        {cloud.AbsolutePath, u"oss/a.png"},
        {FromFsPath(picture), FromFsPath(picture)},
        {u"/home/agent/sub.txt", u"/home/agent/sub.txt"},
    };
    const std::vector<MediaThumbnailSource> sources = Data().CollectVideoCoverSources();
    EXPECT_EQ(sources, expected);
    // The worker never looks at the cache again.
    DocumentConf::ClearTree(documents.Roots);

    std::stop_source stopped;
    // An already-stopped token makes the first call do no work, so no cached copy exists yet.
    stopped.request_stop();
    GlobalData::CreateVideoCovers(sources, stopped.get_token());
    const std::u16string copy = GetCachedPicturePath(FromFsPath(picture));
    EXPECT_FALSE(FileNotEmpty(copy));
    GlobalData::CreateVideoCovers(sources);
    EXPECT_TRUE(FileNotEmpty(copy));
    EXPECT_TRUE(FileNotEmpty(GetThumbnailPath(copy)));

    Data().MergeSyncedEmoticonGroups({Group(100, "网络")});
    // Only emoticon 1's file is written to disk. Both paths are collected, but a thumbnail is made
    // only for the file that exists.
    Data().MergeSyncedEmoticons(100, {Row(1, "a", "p/1.png"), Row(2, "b", "p/2.png")});
    const std::u16string emoticonFile = Emoticons().FindEmoticon(1)->LocalFile;
    CreateDirectories(GetParentFolder(emoticonFile));
    fixtures::SaveQuadrants(ToFsPath(emoticonFile), 300, 200, ImageFormat::Png);
    const std::vector<std::u16string> files = Data().CollectEmoticonThumbnailSources();
    ASSERT_EQ(files.size(), 2u);
    GlobalData::BuildEmoticonThumbnails(files);
    EXPECT_TRUE(FileNotEmpty(GetThumbnailPath(emoticonFile)));
    EXPECT_FALSE(PathExists(GetThumbnailPath(Emoticons().FindEmoticon(2)->LocalFile)));
}

} // namespace
