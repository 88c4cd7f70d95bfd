// The AI search of the knowledge-base window against the stand-in, through the task thread: the
// fields of its two requests, an answer streamed in small pieces, a stream cut midway, a failed
// search, and a search whose stream is still held when the agent asks again.

#include "SyncTestSupport.h"

#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "kbwindow/FaqSortWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/win/MessageBox.h"
#include "service/AiChatClient.h"
#include "service/TaskManager.h"
#include "tests/kbwindow/SampleKnowledge.h"

namespace {

using namespace synctest;

// The two paths the tests read back from the service: the search request first, then the stream
// request that carries the answer.
constexpr const char* kSearchPath = "/client/ai/search";
constexpr const char* kStreamPath = "/client/ai/search/stream";

class AiSearchStandinTest : public ServiceDbTest {
protected:
    // The service returns ids 211 and 999. The expectations show that only 211 reaches the stream
    // request and the hit list.
    void SetUp() override {
        ServiceDbTest::SetUp();
        fs::create_directories(m_home / "logs");
        Logger::GetInstance().SetLogsFolder(m_home / "logs");
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        SystemSetting& setting = ConfigManager::GetInstance().GetSystemSetting();
        setting.cateMode = 1;
        setting.firstRunAtStart = false;
        kbtest::BuildSampleKnowledge(GlobalData::GetInstance().faqConf);
        AiChatClient::GetInstance().ResetForTest();
        Service().SetAiSearchIds({211, 999});
        Service().SetAiAnswer("您好！七天内可以退货。\n请在订单页申请。");
        Service().SetStreamStyle(16, 0);
        // The HTTP thread starts before the window so that the tasks queued through
        // services.queueTask run on it and reach the service.
        TaskManager::GetInstance().StartHttpThread();
        FaqSortServices services;
        services.queueTask = [](std::unique_ptr<HttpTask> task) {
            TaskManager::GetInstance().AddTask(std::move(task));
        };
        m_window = CreateFaqSortWnd(std::move(services));
        ASSERT_NE(m_window, nullptr);
        SetWindowPos(m_window->GetHWND(), nullptr, 0, 0, 360, 640, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Ui().PumpUntilIdle();
        // Opening the AI side makes the window fetch its status. The combo then holds two items:
        // item 0 sends no prompt field and item 1 sends prompt "1", as the first test shows.
        PM().FindControl<COptionUI>(u"side_ai_option")->Activate();
        ASSERT_TRUE(RunUntil([this] { return PM().FindControl<CComboUI>(u"search_ai_prompt_combo")->GetCount() == 2; }))
            << "the AI status brings the stand-in's one prompt";
    }

    void TearDown() override {
        // Held streams are released before the window is destroyed and the task thread is shut
        // down, so nothing stays held. The cut and the ids are then reset for the next test.
        Release();
        if (m_window && IsWindow(m_window->GetHWND())) {
            DestroyWindow(m_window->GetHWND());
        }
        Ui().PumpUntilIdle();
        TaskManager::GetInstance().Shutdown();
        GlobalData::GetInstance().faqConf.Clear();
        AiChatClient::GetInstance().ResetForTest();
        Service().CutNextStreamAfter(0);
        Service().SetAiSearchIds({7, 3, 7});
        ConfigManager::GetInstance().ResetForTest();
        CPaintManagerUI::ClearResourceZip();
        ServiceDbTest::TearDown();
    }

    CPaintManagerUI& PM() { return m_window->GetPaintManager(); }
    std::u16string Answer() { return PM().FindControl<CLabelUI>(u"search_ai_online_label")->GetText(); }
    bool StopShown() { return PM().FindControl(u"search_ai_search_stop_btn")->IsOwnVisible(); }
    int Hits() { return PM().FindControl<CListUI>(u"search_ai_list")->GetCount(); }
    void Ask(std::u16string_view question, int promptItem = 0) {
        // The prompt is selected without notifications; the click notify on the search button then
        // starts the search. The pump afterwards runs only UI work, while the requests go on on
        // the task thread.
        PM().FindControl<CComboUI>(u"search_ai_prompt_combo")->SelectItem(promptItem, false, false);
        PM().FindControl<CEditUI>(u"search_ai_edit")->SetText(question);
        PM().SendNotify(PM().FindControl(u"search_ai_search_btn"), DUI_MSGTYPE_CLICK);
        Ui().PumpUntilIdle();
    }
    // The search has ended when the stop button is hidden and the answer is non-empty and no
    // longer shows the in-progress marker text.
    bool Ended() { return !StopShown() && !Answer().empty() && Answer().find(u"回答中") == std::u16string::npos; }

    void HoldStreams(int count) {
        // Only requests to the stream path are held, up to count of them. The search request still
        // goes through.
        HoldRequests([](const standin::RecordedRequest& request) { return request.path == kStreamPath; }, count);
    }

    CFaqSortWnd* m_window = nullptr;
};

TEST_F(AiSearchStandinTest, TheRequestsCarryTheQuestionTheKnownIdsAndTheChosenPrompt) {
    struct Case {
        int promptItem;
        std::map<std::string, std::string> streamFields;
    };
    const std::vector<Case> cases = {
        {1, {{"keyword", "怎么 退货"}, {"ids", "211"}, {"prompt", "1"}}},
        {0, {{"keyword", "怎么 退货"}, {"ids", "211"}}},
    };
    // The cases run one after another in the same window, so the i-th request recorded for each
    // path belongs to case i, and each count grows by one per case.
    for (size_t i = 0; i < cases.size(); ++i) {
        Ask(u"怎么 退货", cases[i].promptItem);
        ASSERT_TRUE(RunUntil([this] { return Ended(); })) << i;
        EXPECT_EQ(Answer(), u"您好！七天内可以退货。\n请在订单页申请。");
        EXPECT_EQ(Hits(), 1);
        const auto searches = FieldsOf(kSearchPath);
        ASSERT_EQ(searches.size(), i + 1);
        EXPECT_EQ(searches[i], (std::map<std::string, std::string>{{"keyword", "怎么 退货"}}));
        const auto streams = FieldsOf(kStreamPath);
        ASSERT_EQ(streams.size(), i + 1);
        EXPECT_EQ(streams[i], cases[i].streamFields);
        EXPECT_EQ(Server().Requests(kStreamPath)[i].Header("Accept"), "text/event-stream");
    }
}

TEST_F(AiSearchStandinTest, AnAnswerInTinyPiecesArrivesWholeAndACutOneKeepsItsStart) {
    Service().SetStreamStyle(1, 0);
    Ask(u"退货");
    ASSERT_TRUE(RunUntil([this] { return Ended(); }));
    EXPECT_EQ(Answer(), u"您好！七天内可以退货。\n请在订单页申请。");

    // The connection is lost after the first event: what came stays, the search ends.
    Service().SetStreamStyle(16, 0);
    const std::string raw = standin::StandinService::EncodeEventStream("您好！七天内可以退货。\n请在订单页申请。");
    // The cut falls right after the first six-character "\n\n" token in the encoded stream, plus
    // its six characters. The answer then keeps only the first line and its newline.
    Service().CutNextStreamAfter(raw.find("\"\\n\\n\"") + 6);
    Ask(u"退货");
    // Ended cannot be used here: this waits only for the stop button to go and the marker to
    // clear.
    ASSERT_TRUE(RunUntil([this] { return !StopShown() && Answer().find(u"回答中") == std::u16string::npos; }));
    EXPECT_EQ(Answer(), u"您好！七天内可以退货。\n");
    EXPECT_TRUE(PM().FindControl(u"search_ai_search_clear_btn")->IsOwnVisible());
}

TEST_F(AiSearchStandinTest, AFailedSearchWarnsAndTheNextOneWorks) {
    // The fault applies once, so the second search in this test gets a normal answer.
    Server().SetFault(kSearchPath, standin::Fault::Status(500).Times(1));
    Ask(u"退货");
    ASSERT_TRUE(RunUntil([this] { return !Ui().MessageBoxes().Requests().empty(); }));
    // The transport's message of the failed request comes first.
    const MessageBoxRequest box = Ui().MessageBoxes().Requests().back();
    EXPECT_NE(box.text.find(u"500"), std::u16string::npos);
    EXPECT_NE(box.style & MB_ICONWARNING, 0u);
    EXPECT_FALSE(StopShown());
    // The failed search sends no stream request.
    EXPECT_EQ(Server().CountRequests(kStreamPath), 0u);
    Ask(u"退货");
    ASSERT_TRUE(RunUntil([this] { return Ended(); }));
    EXPECT_EQ(Hits(), 1);
}

TEST_F(AiSearchStandinTest, AStreamHeldWhileTheAgentAsksAgainNeverReachesTheNewSearch) {
    HoldStreams(1);
    Ask(u"退货");
    // The first search's stream is held on the task thread.
    ASSERT_TRUE(RunUntil([this] { return Held() == 1; }));
    // The agent asks again while the first answer has not begun: its question waits behind the
    // held stream on the task thread.
    Service().SetAiSearchIds({301});
    Ask(u"查物流");
    // While the first stream is held, neither search has shown hits or received any text.
    EXPECT_EQ(Hits(), 0);
    EXPECT_TRUE(AiChatClient::GetInstance().kbStream->texts.empty());
    Service().SetAiAnswer("订单页可以查看物流。");
    Release();
    ASSERT_TRUE(RunUntil([this] { return Ended(); }));
    // Only the second answer appears. None of the first stream's text reaches the new search.
    EXPECT_EQ(Answer(), u"订单页可以查看物流。");
    EXPECT_EQ(Hits(), 1);
    EXPECT_EQ(PM().FindControl<CListUI>(u"search_ai_list")->GetCount(), 1);
    // The first search's stream went out (it was on its way) and ended at its first piece.
    EXPECT_EQ(Server().CountRequests(kStreamPath), 2u);
}

} // namespace
