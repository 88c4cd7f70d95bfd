// A reply from the knowledge cache to the chat app: its texts, images and documents, the counters
// and the most-used list, with the account database of the build's template.

#include "SenderTestSupport.h"
#include "chatapp/ChatAppMessages.h"
#include "data/DocumentConf.h"
#include "data/KnowledgeNode.h"
#include "foundation/TextUtils.h"
#include "service/ServiceMessages.h"
#include "tests/data/DatabaseTestSupport.h"

#include <gmock/gmock.h>

namespace {

using chatapptest::DescribePaste;
using ::testing::ElementsAre;

// Opens the account database from the build's template and installs a simulated desktop with one
// 800x600 Chat window in front. That window becomes the current follow entry, matched to a
// one-entry QQ table with hook 10 and click 0. The singletons it touches are cleared in SetUp and
// again in TearDown.
class SendFaqTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override {
        dbtest::DatabaseTest::SetUp();
        ASSERT_TRUE(OpenFromTemplate());
        desktop = std::make_shared<SimulatedDesktop>();
        SetDesktop(desktop);
        FollowManager::GetInstance().ResetForTest();
        FaqSender::GetInstance().ResetForTest();
        GlobalData& data = GlobalData::GetInstance();
        data.faqConf.Clear();
        data.missingFiles.Clear();
        data.imagesToDownload.Clear();
        data.faqSortWindow = kbWindow.Handle();
        Setting().winMode = 1;
        Setting().sendInterval = 0;
        // ImageFile saves cached pictures here, so the directory has to exist first.
        std::filesystem::create_directories(ToFsPath(data.systemConf.GetImagesPath()));

        ConfigManager::GetInstance().ParseSupportImJson(
            R"({"profile":{"supportim":[{"id":"QQ","name":"QQ","class":"Chat","hook":10,"click":0}]}})");
        SimulatedDesktop::Window window;
        window.classHint = {u"chat", u"Chat"};
        window.rect = {0, 0, 800, 600};
        chat = desktop->AddWindow(window);
        desktop->SetForeground(chat);
        auto entry = std::make_unique<FollowEntry>();
        // The entry just parsed is the last profile.
        entry->app = ConfigManager::GetInstance().GetProfiles().back().get();
        entry->hwnd = entry->topHwnd = chat;
        // Insert takes ownership of the entry; what it returns becomes the entry that sends go to.
        FollowManager::GetInstance().currentEntry = FollowManager::GetInstance().Insert(std::move(entry));
    }
    void TearDown() override {
        FaqSender::GetInstance().ResetForTest();
        FollowManager::GetInstance().ResetForTest();
        GlobalData& data = GlobalData::GetInstance();
        data.faqConf.Clear();
        data.faqSortWindow = nullptr;
        data.missingFiles.Clear();
        data.imagesToDownload.Clear();
        SetDesktop(nullptr);
        // Delivers what the sends posted to the UI thread, after the desktop is gone and before
        // the database fixture tears down.
        ui.PumpUntilIdle();
        dbtest::DatabaseTest::TearDown();
    }

    // A reply of the knowledge cache (and of the database, with its send statistics).
    KnowledgeNode* Reply(int id, const std::u16string& answer, int sendCount = 0, const std::string& lastClick = "") {
        Exec("INSERT INTO T_Faq_Info (Id, Answer, SendCount, LastClickDate) VALUES (" + std::to_string(id) + ", '" +
             Utf16ToUtf8(answer) + "', " + std::to_string(sendCount) + ", '" + lastClick + "')");
        auto node = std::make_unique<KnowledgeNode>(KnowledgeNode::kReply);
        node->Id = id;
        node->AnswerOrName = answer;
        node->SendCount = sendCount;
        node->LastClickDate = lastClick;
        KnowledgeNode* raw = node.get();
        // The node is found through replyMap under its id and is owned by m_nodes for the test's
        // life; its row carries the same answer and statistics, so database and cache counts can
        // both be checked.
        GlobalData::GetInstance().faqConf.replyMap[id] = raw;
        m_nodes.push_back(std::move(node));
        return raw;
    }
    std::vector<std::string> Pastes() {
        // Sends run on the queue's thread, so it waits for the queue to go idle before reading.
        // Events are not cleared here, so each call returns every paste since the last
        // ClearEvents.
        FaqSender::GetInstance().Queue().WaitIdle();
        std::vector<std::string> pastes;
        for (const auto& e : desktop->Events(SimulatedDesktop::Event::Paste)) {
            pastes.push_back(DescribePaste(e.content));
        }
        return pastes;
    }
    std::u16string ImageFile(const std::u16string& name) {
        // The picture is saved under the cache name made from its name, as an 8x8 PNG, where the
        // sender looks it up.
        const std::u16string path = GlobalData::GetInstance().systemConf.GetImagesPath() + MakeCacheFileName(name);
        fixtures::SaveQuadrants(ToFsPath(path), 8, 8, ImageFormat::Png);
        return path;
    }
    void AddCloudDocument(const std::u16string& serverPath, const std::u16string& localPath, int serverId) {
        // One cloud root with one document; the md5 of its server path is the name a reply's Media
        // item refers to, and its local path is the file that has to exist for it to be sent.
        auto root = std::make_unique<DocumentCate>();
        root->Cloud = true;
        root->Type = 1;
        auto doc = std::make_unique<DocumentInfo>();
        doc->IsCloud = true;
        doc->ServerPath = serverPath;
        doc->ServerPathMd5 = Md5Name(serverPath);
        doc->AbsolutePath = localPath;
        doc->ServerId = serverId;
        root->Documents.push_back(std::move(doc));
        GlobalData::GetInstance().documentConf.Roots.push_back(std::move(root));
    }
    // The message boxes the harness recorded, in the order they were shown.
    std::vector<MessageBoxRequest> Boxes() { return ui.MessageBoxes().Requests(); }

    UiTestHarness ui;
    // Registered as faqSortWindow, it records the missing-file and most-used messages the sender
    // posts.
    RecordingWindow kbWindow{u"parlavox_FaqListWnd"};
    std::shared_ptr<SimulatedDesktop> desktop;
    HWND chat = nullptr;

private:
    std::vector<std::unique_ptr<KnowledgeNode>> m_nodes;
};

// In send mode the answer is split at each #分段#, the blank segment is skipped, and each piece is
// pasted and followed by Enter. In input mode the pieces are joined by CRLF, the blank one kept,
// and no Enter is pressed. The date and time come from the harness clock.
TEST_F(SendFaqTest, SendModeSplitsAtSegmentMarksAndInputModeJoinsWithLineBreaks) {
    KnowledgeNode* reply = Reply(5, u"a#分段#  #分段#b#日期# #时间#");
    SendFaq2IM(reply, true);
    EXPECT_THAT(Pastes(), ElementsAre("text a", "text b2024年3月2日 8:05"));
    EXPECT_EQ(desktop->Events(SimulatedDesktop::Event::Enter).size(), 2u);

    desktop->ClearEvents();
    SendFaq2IM(reply, false);
    EXPECT_THAT(Pastes(), ElementsAre("text a\r\n  \r\nb2024年3月2日 8:05"));
    EXPECT_TRUE(desktop->Events(SimulatedDesktop::Event::Enter).empty());
}

// The image named in reply->Image fills #图1# and travels inside the first paste's rich formats;
// the Media item of type 1000 is found by the md5 of the cloud document's server path, and the
// type-5 item is left out. Each Take call returns id_count pairs and empties them, as the second
// TakeImSendStats shows.
TEST_F(SendFaqTest, ARepliesImagesAndDocumentsTravelWithItAndAreCounted) {
    const std::u16string image = ImageFile(u"pic.png");
    KnowledgeNode* reply = Reply(6, u"看#图1#");
    reply->Image = u"pic.png";
    const std::u16string local = FromFsPath(m_home / "cloud.pdf");
    std::ofstream(m_home / "cloud.pdf") << "pdf";
    AddCloudDocument(u"docs/cloud.pdf", local, 77);
    const std::u16string md5 = Md5Name(u"docs/cloud.pdf");
    reply->Media =
        R"([{"type":1000,"id":"faqdata\\cloudfile\\)" + Utf16ToUtf8(md5) + R"(.pdf"},{"type":5,"id":"ignored"}])";
    SendFaq2IM(reply, true);
    // The direct route puts the picture into the text's rich formats and the document last.
    EXPECT_THAT(Pastes(), ElementsAre("text 看", "files cloud.pdf"));
    const auto pastes = desktop->Events(SimulatedDesktop::Event::Paste);
    bool rich = false;
    for (const ClipboardTarget& target : pastes[0].content) {
        rich = rich || target.name == "QQ_Unicode_RichEdit_Format";
    }
    EXPECT_TRUE(rich);
    FaqSender& sender = FaqSender::GetInstance();
    EXPECT_EQ(sender.TakeDocumentSendStats(), u"77_1");
    EXPECT_EQ(sender.TakeReplySendStats(), u"6_1");
    EXPECT_EQ(sender.TakeImSendStats(), u"QQ_1");
    EXPECT_EQ(sender.TakeImSendStats(), u"");
    (void)image;
}

// The document's local file does not exist: nothing is pasted, the knowledge-base window gets
// WM_FAQ_MISSING_FILE with the reply's id 7 in wParam, and nothing is counted.
TEST_F(SendFaqTest, AMissingCloudDocumentStopsTheSendAndAsksTheKnowledgeBaseWindow) {
    KnowledgeNode* reply = Reply(7, u"资料");
    AddCloudDocument(u"docs/gone.pdf", FromFsPath(m_home / "gone.pdf"), 78);
    reply->Media = R"([{"type":1000,"id":"faqdata\\cloudfile\\)" + Utf16ToUtf8(Md5Name(u"docs/gone.pdf")) + R"("}])";
    SendFaq2IM(reply, true);
    ui.PumpUntilIdle();
    EXPECT_TRUE(Pastes().empty());
    ASSERT_EQ(kbWindow.Count(WM_FAQ_MISSING_FILE), 1u);
    EXPECT_EQ(kbWindow.Messages(WM_FAQ_MISSING_FILE)[0].wParam, 7u);
    EXPECT_EQ(FaqSender::GetInstance().TakeReplySendStats(), u"");

    // One the service reported missing is left out without a word.
    GlobalData::GetInstance().missingFiles.Insert(u"docs/gone.pdf");
    SendFaq2IM(reply, true);
    EXPECT_THAT(Pastes(), ElementsAre("text 资料"));
}

// A null reply shows kTextReplyMissing; an empty answer, a document whose file is absent and an
// emoticon with no path each show kTextNothingToSend.
TEST_F(SendFaqTest, WhatCannotBeSentIsToldInABox) {
    SendFaq2IM(nullptr, true);
    KnowledgeNode* empty = Reply(8, u"");
    SendFaq2IM(empty, true);
    FaqSender::GetInstance().SendDocument(0, true, u"/nowhere/a.doc");
    FaqSender::GetInstance().SendEmoticon(3, u"");
    ASSERT_EQ(Boxes().size(), 4u);
    EXPECT_EQ(Boxes()[0].text, kTextReplyMissing);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(Boxes()[i].text, kTextNothingToSend);
    }
    EXPECT_TRUE(Pastes().empty());

    // A lost session only asks the main window to end it.
    RecordingWindow main{u"parlavoxWnd"};
    // With loggedIn false the send posts WM_KICK_OFF to the main window instead of pasting.
    GlobalData::GetInstance().systemConf.mainWnd = main.Handle();
    GlobalData::GetInstance().loggedIn = false;
    SendFaq2IM(Reply(9, u"你好"), true);
    ui.PumpUntilIdle();
    EXPECT_EQ(main.Count(WM_KICK_OFF), 1u);
    EXPECT_TRUE(Pastes().empty());
    GlobalData::GetInstance().systemConf.mainWnd = nullptr;
}

// here.png is cached and gone.png is not. With IDYES the missing one is dropped and queued in
// imagesToDownload, and the cached one is returned; the box quotes the answer.
TEST_F(SendFaqTest, MissingImagesAskWhetherToSendWithoutThem) {
    ImageFile(u"here.png");
    KnowledgeNode* reply = Reply(10, u"0123456789");
    reply->Image = u"here.png|||gone.png";
    std::vector<std::u16string> downloads;
    FaqSender::GetInstance().imageDownloader = [&](const std::u16string& name) { downloads.push_back(name); };

    ui.MessageBoxes().Answer(IDYES);
    const std::vector<std::u16string> yes = GetImagesForSend(*reply);
    ASSERT_EQ(yes.size(), 1u);
    EXPECT_EQ(GetFileName(yes[0]), MakeCacheFileName(u"here.png"));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, u"话术【0123456789】发送失败\n图片正在下载，请稍候再试\n\n继续发送话术，请点击 "
                               u"是\n取消发送话术，请点击 否");
    EXPECT_EQ(Boxes()[0].style, static_cast<UINT>(MB_YESNO | MB_ICONINFORMATION | MB_SYSTEMMODAL));
    EXPECT_TRUE(GlobalData::GetInstance().imagesToDownload.Contains(u"gone.png"));

    // With IDNO the result is the single "-1". An answer longer than ten characters is cut to ten
    // plus "...", so the text up to the closing bracket is 3 + 13 + 1 = 17 characters.
    ui.MessageBoxes().Answer(IDNO);
    reply->AnswerOrName = u"0123456789X";
    EXPECT_EQ(GetImagesForSend(*reply), std::vector<std::u16string>{u"-1"});
    EXPECT_EQ(Boxes()[1].text.substr(0, 17), u"话术【0123456789...】");
    // By now the downloader has been handed both names, in the order the Image field lists them.
    EXPECT_EQ(downloads, (std::vector<std::u16string>{u"here.png", u"gone.png"}));

    // Cancelled: nothing is sent; one the service reported missing asks nothing.
    ui.MessageBoxes().Answer(IDNO);
    // Answering no cancels the whole send. Once gone.png is in missingFiles no box opens and the
    // cached picture alone is returned, so the box count stays at 3.
    SendFaq2IM(reply, true);
    EXPECT_TRUE(Pastes().empty());
    GlobalData::GetInstance().missingFiles.Insert(u"gone.png");
    EXPECT_EQ(GetImagesForSend(*reply).size(), 1u);
    EXPECT_EQ(Boxes().size(), 3u);
}

// Reloads the knowledge and document caches when a message reaches it, as the knowledge-base
// window does for a sync or an edit result.
class CacheReloader {
public:
    // The window procedure acts only on kReload, reloading both caches and returning 0; every
    // other message returns nullopt.
    CacheReloader()
        : m_window(u"parlavox_TestReloadWnd", {},
                   [](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                       if (message != kReload) {
                           return std::nullopt;
                       }
                       GlobalData::GetInstance().ReloadFaqCache();
                       GlobalData::GetInstance().ReloadDocumentCache();
                       return 0;
                   }) {}
    // Posts the reload and runs the loop that an open box runs, which delivers it.
    void ReloadInNestedLoop(UiTestHarness& ui) {
        // Posting alone reloads nothing until a loop runs; RunNestedLoop stands for the loop of an
        // open box.
        PostMessage(m_window.Handle(), kReload);
        ui.RunNestedLoop();
    }

private:
    // A message number private to this window.
    static constexpr UINT kReload = WM_USER + 1;
    RecordingWindow m_window;
};

// Row 20 starts with a missing picture, so a box opens; while it is open the row is changed and
// the caches reloaded in the box's nested loop. The send then goes on with the reply as stored
// now: edited text is sent, a deleted reply shows kTextReplyMissing, a present picture's cache
// name travels in the paste, and a new missing picture asks once more.
TEST_F(SendFaqTest, AReplyChangedWhileItsMissingPicturesAreAskedAboutIsSentAsItIsNow) {
    struct Case {
        const char* name;
        std::string stored; // what the sync stored while the question was open
        std::vector<std::string> pastes;
        std::u16string secondBox;
        std::u16string counted;
        std::u16string picture; // the picture file the text carries, if any
        int questions = 1;      // missing-picture questions, each answered "send without"
    };
    const std::u16string missing = u"\n图片正在下载，请稍候再试\n\n继续发送话术，请点击 是\n取消发送话术，请点击 否";
    ImageFile(u"here.png");
    const std::vector<Case> cases = {
        {"edited", "UPDATE T_Faq_Info SET Answer = '在北京' WHERE Id = 20", {"text 在北京"}, u"", u"20_1", u""},
        {"deleted", "DELETE FROM T_Faq_Info WHERE Id = 20", {}, std::u16string(kTextReplyMissing), u"", u""},
        {"given a picture that is here",
         "UPDATE T_Faq_Info SET Answer = '看#图1#', Image = 'here.png' WHERE Id = 20",
         {"text 看"},
         u"",
         u"20_1",
         MakeCacheFileName(u"here.png")},
        // Its new picture is missing too: asked about again, and sent without it.
        {"given a picture that is missing",
         "UPDATE T_Faq_Info SET Answer = '看图', Image = 'new.png' WHERE Id = 20",
         {"text 看图"},
         u"话术【看图】发送失败" + missing,
         u"20_1",
         u"",
         2},
    };
    GlobalData& data = GlobalData::GetInstance();
    CacheReloader reloader;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the same row with the missing gone.png, so its first box always
        // quotes 在上海.
        Exec("DELETE FROM T_Faq_Info");
        Exec("INSERT OR REPLACE INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder) VALUES (1, '售后', 1, 0, 1)");
        Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer, Image, ShowOrder) VALUES "
             "(20, 1, 1, '地址', '在上海', 'gone.png', 1)");
        data.ReloadFaqCache();
        const size_t boxes = Boxes().size();
        bool stored = false; // only while the first box is open
        ui.MessageBoxes().onShow = [&](const MessageBoxRequest&) {
            // std::exchange sets the flag and returns its old value, so the change is made at the
            // first box only and not at a second question.
            if (!std::exchange(stored, true)) {
                Exec(c.stored);
                reloader.ReloadInNestedLoop(ui);
            }
        };
        // One IDYES per expected question; the check of PendingAnswers afterwards shows every
        // answer was used.
        for (int i = 0; i < c.questions; ++i) {
            ui.MessageBoxes().Answer(IDYES); // send without the picture
        }
        SendFaq2IM(data.faqConf.FindFaq(20), true);
        ui.MessageBoxes().onShow = nullptr;
        EXPECT_EQ(ui.MessageBoxes().PendingAnswers(), 0u);

        EXPECT_EQ(Pastes(), c.pastes);
        const auto pastes = desktop->Events(SimulatedDesktop::Event::Paste);
        std::string pasted;
        // All targets of the first paste are joined, so the picture's cache name is found in
        // whichever format carries it.
        for (const ClipboardTarget& target : pastes.empty() ? std::vector<ClipboardTarget>{} : pastes[0].content) {
            pasted += target.bytes;
        }
        if (!c.picture.empty()) {
            EXPECT_NE(pasted.find(Utf16ToUtf8(c.picture)), std::string::npos);
        }
        // The first box always opens; the second only when the case expects one.
        ASSERT_EQ(Boxes().size(), boxes + (c.secondBox.empty() ? 1 : 2));
        EXPECT_TRUE(Boxes()[boxes].text.starts_with(u"话术【在上海】发送失败"));
        if (!c.secondBox.empty()) {
            EXPECT_EQ(Boxes()[boxes + 1].text, c.secondBox);
        }
        // Take empties the stats, so each case reads only its own count.
        EXPECT_EQ(FaqSender::GetInstance().TakeReplySendStats(), c.counted);
        desktop->ClearEvents();
    }
}

// The drop app with hook 93 is sent to on the UI thread. The observer gives the front to the
// editor after the first Enter, and again whenever the chat window is activated after that. Each
// of the two boxes reloads both caches while it is open. The reply's first segment went in before
// the stop, so the reply counts once in stats and database, the document counts nothing, and
// DropApp counts once.
TEST_F(SendFaqTest, ASendWhoseErrorBoxSeesTheCachesReloadedCountsWhatReachedTheApp) {
    // A drag-and-drop app is sent to on the UI thread, so the box of a failed send opens before
    // the send returns; here another window took the front once the reply's first message had
    // gone in, and again as the chat window was activated for the document.
    ConfigManager::GetInstance().ParseSupportImJson(
        R"({"profile":{"supportim":[{"id":"DropApp","name":"DropApp","class":"Chat","hook":93,"click":0}]}})");
    // Points the current entry at the DropApp profile just parsed, so the chat window is sent to
    // as a drop app.
    FollowManager::GetInstance().currentEntry->app = ConfigManager::GetInstance().GetProfiles().back().get();
    SimulatedDesktop::Window editor;
    editor.classHint = {u"editor", u"Editor"};
    editor.rect = {0, 0, 400, 300};
    const HWND other = desktop->AddWindow(editor);
    bool oneWentIn = false;
    desktop->SetEventObserver([&](const SimulatedDesktop::Event& e) {
        if (e.kind == SimulatedDesktop::Event::Enter) {
            oneWentIn = true;
            desktop->SetForeground(other);
        } else if (oneWentIn && e.kind == SimulatedDesktop::Event::Activate && e.window == chat) {
            desktop->SetForeground(other);
        }
    });
    const std::string local = (m_home / "local.txt").string();
    std::ofstream(m_home / "local.txt") << "text";
    Exec("INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder) VALUES (1, '售后', 1, 0, 1)");
    Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer, ShowOrder) VALUES "
         "(21, 1, 1, '电话', '400#分段#转1', 1)");
    // ServerType 1000 with the local path makes the row a document that the reloaded cache finds
    // by that path.
    Exec("INSERT INTO T_File_Info (FilePath, FileName, ServerType) VALUES ('" + local + "', 'x', 1000)");
    GlobalData& data = GlobalData::GetInstance();
    data.ReloadFaqCache();
    data.ReloadDocumentCache();
    CacheReloader reloader;
    ui.MessageBoxes().onShow = [&](const MessageBoxRequest&) { reloader.ReloadInNestedLoop(ui); };

    SendFaq2IM(data.faqConf.FindFaq(21), true);
    const DocumentInfo* document = data.documentConf.FindDocumentByLocalPath(Utf8ToUtf16(local));
    ASSERT_NE(document, nullptr);
    FaqSender::GetInstance().SendDocument(document->ServerId, true, document->AbsolutePath);
    ui.MessageBoxes().onShow = nullptr;
    desktop->SetEventObserver(nullptr);

    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(Boxes()[0].text, kTextTargetNotInFront);
    EXPECT_EQ(Boxes()[1].text, kTextTargetNotInFront);
    EXPECT_THAT(Pastes(), ElementsAre("text 400"));
    // The reply reached the app before it was stopped; nothing of the document did.
    EXPECT_EQ(FaqSender::GetInstance().TakeReplySendStats(), u"21_1");
    EXPECT_EQ(One("SELECT SendCount FROM T_Faq_Info WHERE Id = 21"), "1");
    EXPECT_EQ(One("SELECT SendCount FROM T_File_Info WHERE FileName = 'x'"), "0");
    EXPECT_EQ(FaqSender::GetInstance().TakeImSendStats(), u"DropApp_1");
    // The reloaded cache put this document into the global tree, which the fixture does not clear.
    DocumentConf::ClearTree(data.documentConf.Roots);
}

// The send thread updates the database right away: SendCount goes from 4 to 5 and LastClickDate
// changes. The cache node and the most-used maps change only once the UI thread pumps its
// messages. WM_TOPUSED_CHANGED is posted once because no list had been shown.
TEST_F(SendFaqTest, ASendCountsInTheDatabaseTheCacheAndTheMostUsedList) {
    KnowledgeNode* reply = Reply(11, u"你好", 4, "2024-03-01 10:00:00");
    FaqSender& sender = FaqSender::GetInstance();
    sender.RecentUse().sendCounts[11] = 4;
    sender.RecentUse().lastClickDates[11] = "2024-03-01 10:00:00";
    SendFaq2IM(reply, false);
    Pastes();
    EXPECT_EQ(One("SELECT SendCount FROM T_Faq_Info WHERE Id = 11"), "5");
    EXPECT_NE(One("SELECT LastClickDate FROM T_Faq_Info WHERE Id = 11"), "2024-03-01 10:00:00");
    // The send thread leaves the cache and the most-used list to the UI thread.
    ui.PumpUntilIdle();
    EXPECT_EQ(reply->SendCount, 5);
    EXPECT_EQ(sender.RecentUse().sendCounts[11], 5);
    EXPECT_EQ(sender.RecentUse().lastClickDates[11], reply->LastClickDate);
    EXPECT_EQ(kbWindow.Count(WM_TOPUSED_CHANGED), 1u); // the windows had no list yet

    // Documents and emoticons count in their own tables.
    Exec("INSERT INTO T_File_Info (FilePath, FileName) VALUES ('" + (m_home / "local.txt").string() + "', 'x')");
    std::ofstream(m_home / "local.txt") << "text";
    // Two sends of the same local file: the file table counts 1, and only the nonzero server id 31
    // shows in the document stats.
    sender.SendDocument(0, false, FromFsPath(m_home / "local.txt"));
    sender.SendDocument(31, false, FromFsPath(m_home / "local.txt"));
    Exec("INSERT INTO T_Emoticon_Info (Id) VALUES (12)");
    // The emoticon goes in as a rich paste and counts in its own table and stats.
    sender.SendEmoticon(12, ImageFile(u"smile.png"));
    EXPECT_THAT(Pastes(),
                ElementsAre("text 你好", "files local.txt", "files local.txt", "rich QQ_Unicode_RichEdit_Format"));
    EXPECT_EQ(One("SELECT SendCount FROM T_File_Info WHERE FileName = 'x'"), "1");
    EXPECT_EQ(One("SELECT SendCount FROM T_Emoticon_Info WHERE Id = 12"), "1");
    EXPECT_EQ(sender.TakeDocumentSendStats(), u"31_1");
    EXPECT_EQ(sender.TakeEmoticonSendStats(), u"12_1");
}

// Each of the four kinds of send is stopped by the observer: no paste, one not-in-front box each,
// and no count anywhere, neither in stats, database, cache node nor most-used list.
TEST_F(SendFaqTest, ASendStoppedBeforeAnythingWentInCountsNothing) {
    // Another window takes the front as the chat window is activated: the send is stopped before
    // its first key and the agent is told that nothing was typed anywhere.
    SimulatedDesktop::Window editor;
    editor.classHint = {u"editor", u"Editor"};
    editor.rect = {0, 0, 400, 300};
    const HWND other = desktop->AddWindow(editor);
    bool stealFront = true;
    desktop->SetEventObserver([&](const SimulatedDesktop::Event& e) {
        if (stealFront && e.kind == SimulatedDesktop::Event::Activate && e.window == chat) {
            desktop->SetForeground(other);
        }
    });
    KnowledgeNode* reply = Reply(12, u"您好");
    const std::u16string cloud = FromFsPath(m_home / "cloud.pdf");
    std::ofstream(m_home / "cloud.pdf") << "pdf";
    AddCloudDocument(u"docs/cloud.pdf", cloud, 77);
    reply->Media =
        R"([{"type":1000,"id":"faqdata\\cloudfile\\)" + Utf16ToUtf8(Md5Name(u"docs/cloud.pdf")) + R"(.pdf"}])";
    const std::u16string local = FromFsPath(m_home / "local.txt");
    std::ofstream(m_home / "local.txt") << "text";
    Exec("INSERT INTO T_File_Info (FilePath, FileName) VALUES ('" + Utf16ToUtf8(local) + "', 'x')");
    Exec("INSERT INTO T_Emoticon_Info (Id) VALUES (13)");
    const std::u16string smile = ImageFile(u"smile.png");
    FaqSender& sender = FaqSender::GetInstance();
    struct Case {
        const char* name;
        std::function<void()> send;
    };
    const std::vector<Case> cases = {
        {"a reply with its cloud document", [&] { SendFaq2IM(reply, true); }},
        {"a cloud document", [&] { sender.SendDocument(77, true, cloud); }},
        {"a local document", [&] { sender.SendDocument(0, true, local); }},
        {"an emoticon", [&] { sender.SendEmoticon(13, smile); }},
    };
    // Joins the four stats strings and the three database counts, so one comparison checks every
    // counter; the Take calls also empty the stats each time.
    auto counted = [&] {
        return Utf16ToUtf8(sender.TakeReplySendStats() + u"|" + sender.TakeDocumentSendStats() + u"|" +
                           sender.TakeEmoticonSendStats() + u"|" + sender.TakeImSendStats()) +
               " db " + One("SELECT SendCount FROM T_Faq_Info WHERE Id = 12") +
               One("SELECT SendCount FROM T_File_Info WHERE FileName = 'x'") +
               One("SELECT SendCount FROM T_Emoticon_Info WHERE Id = 13");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t boxes = Boxes().size();
        c.send();
        EXPECT_TRUE(Pastes().empty());
        ui.PumpUntilIdle();
        ASSERT_EQ(Boxes().size(), boxes + 1);
        EXPECT_EQ(Boxes().back().text, kTextTargetNotInFront);
        EXPECT_EQ(counted(), "||| db 000");
        EXPECT_EQ(reply->SendCount, 0);
        EXPECT_EQ(kbWindow.Count(WM_TOPUSED_CHANGED), 0u);
    }

    // With the chat window left in front, the same sends count.
    stealFront = false;
    for (const Case& c : cases) {
        c.send();
    }
    // Five pastes: the reply's text and its cloud document, the cloud document, the local document
    // and the emoticon.
    EXPECT_EQ(Pastes().size(), 5u);
    ui.PumpUntilIdle();
    // Cloud document 77 counts twice, once with the reply and once alone, and the IM counts once
    // per send, 4, not once per paste.
    EXPECT_EQ(counted(), "12_1|77_2|13_1|QQ_4 db 111");
    EXPECT_EQ(reply->SendCount, 1);
    desktop->SetEventObserver(nullptr);
    // Clears the document tree this test added to the global config.
    DocumentConf::ClearTree(GlobalData::GetInstance().documentConf.Roots);
}

// Ids 1 to 41 have counts 99 down to 59, all with the same click time; id 50 also has 99 but a
// later click, so it comes first. Only 40 fit, so with 50 in the list ids 40 and 41 drop out and
// 39 is last.
TEST(TopUsed, FortyMostSentRepliesLaterClicksFirstOnEqualCounts) {
    UiTestHarness ui;
    RecordingWindow kb{u"parlavox_FaqListWnd"};
    RecordingWindow global{u"parlavox_GlobalSearchWnd"};
    GlobalData::GetInstance().faqSortWindow = kb.Handle();
    FaqSender& sender = FaqSender::GetInstance();
    sender.ResetForTest();
    sender.globalSearchWindow = global.Handle();
    for (int id = 1; id <= 41; ++id) {
        sender.RecentUse().sendCounts[id] = 100 - id;
        sender.RecentUse().lastClickDates[id] = "2024-03-01 10:00:00";
    }
    sender.RecentUse().sendCounts[50] = 99;
    sender.RecentUse().lastClickDates[50] = "2024-03-02 10:00:00";
    const std::vector<int32_t> list = sender.BuildTopUsedList();
    ASSERT_EQ(list.size(), 40u);
    EXPECT_EQ(list[0], 50); // the same count as 1, clicked later
    EXPECT_EQ(list[1], 1);
    EXPECT_EQ(list.back(), 39);

    // With no list shown RefreshTopUsed returns true. Once the list is set only one of the four
    // calls returns true, and the two true returns match the two messages each window receives.
    EXPECT_TRUE(sender.RefreshTopUsed(1, 1)); // no list shown yet
    sender.topUsedList = list;
    EXPECT_FALSE(sender.RefreshTopUsed(1, 1));
    EXPECT_TRUE(sender.RefreshTopUsed(2, 50));
    EXPECT_FALSE(sender.RefreshTopUsed(2, 41));
    EXPECT_FALSE(sender.RefreshTopUsed(3, 1));
    ui.PumpUntilIdle();
    EXPECT_EQ(kb.Count(WM_TOPUSED_CHANGED), 2u);
    EXPECT_EQ(global.Count(WM_TOPUSED_CHANGED), 2u);

    // Sends are counted per IM id and an empty id is not counted; the stats list each id with its
    // count. A reply id of 0 is not counted either.
    sender.CountImSend(u"QQ");
    sender.CountImSend(u"QQ");
    sender.CountImSend(u"WeChat");
    sender.CountImSend(u"");
    sender.CountIdSend(0, sender.replySendCounts);
    EXPECT_EQ(sender.TakeImSendStats(), u"QQ_2,WeChat_1");
    EXPECT_EQ(sender.TakeReplySendStats(), u"");
    // The sort window and the sender singleton are reset so later tests start without this list.
    GlobalData::GetInstance().faqSortWindow = nullptr;
    sender.ResetForTest();
}

TEST(TopUsed, TheCutOffIsThirtyDaysBeforeTheSenderWasMade) {
    UiTestHarness ui; // its clock starts on 2 March 2024
    FaqSender::GetInstance().ResetForTest();
    // The cutoff is thirty days back from the harness clock's start, at midnight, in the
    // database's text date format.
    EXPECT_EQ(FaqSender::GetInstance().TopUsedCutoff(), "2024-02-01 00:00:00");
}

} // namespace
