// The quick-reply manager against the stand-in, with an account database: the exact save request,
// what an accepted save stores (the quick replies the tree does not show kept), and the failures.

#include "SyncTestSupport.h"

#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "foundation/UiTexts.h"
#include "kbwindow/ShortCutWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/dui/WindowStyles.h"

#include <gmock/gmock.h>
#include <httplib.h>

namespace {

using namespace synctest;
using ::testing::ElementsAre;

class ShortCutWndServiceTest : public ServiceDbTest {
protected:
    void SetUp() override {
        ServiceDbTest::SetUp();
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        // The agent's department is 7; department 8's quick reply 30 is not the agent's to see.
        View().Exec("INSERT INTO T_Cate_Info (Id, Name, Type, ParentId, ShowOrder, GroupId) VALUES "
                    "(1, '售前', 1, 0, 1, 0), (2, '一组', 3, 0, 1, 7), (3, '二组', 3, 0, 2, 8)");
        View().Exec("INSERT INTO T_Faq_Info (Id, Type, ParentId, Question, Answer, ShowOrder, QuickAnswer, GroupId) "
                    "VALUES (10, 1, 1, '发货', '48 小时内发货', 1, 1, 0), (11, 1, 1, '包邮', '满 99 包邮', 2, 0, 0), "
                    "(20, 3, 2, '问候', '一组您好', 1, 0, 7), (30, 3, 3, '问候', '二组您好', 1, 1, 8)");
        GlobalData& data = GlobalData::GetInstance();
        data.loginUser.loginInfo.user.groupId = 7;
        data.ReloadFaqCache();
        data.ReloadQuickAnswers();
        TaskManager::GetInstance().StartHttpThread();
        m_window = WindowImplBase::New<CShortCutWnd>();
        m_hwnd = m_window->Create(nullptr, kTitleShortCut, UI_WNDSTYLE_DIALOG, 0);
        ASSERT_TRUE(m_hwnd);
        Ui().PumpUntilIdle();
    }
    void TearDown() override {
        if (IsWindow(m_hwnd)) {
            DestroyWindow(m_hwnd);
        }
        Ui().PumpUntilIdle();
        GlobalData& data = GlobalData::GetInstance();
        data.faqConf.Clear();
        data.loginUser.loginInfo.user = LoginUser{};
        CPaintManagerUI::ClearResourceZip();
        ServiceDbTest::TearDown();
    }

    void Check(int id, bool check) {
        CTreeNodeUI* node = m_window->FindReplyNode(id);
        ASSERT_NE(node, nullptr) << id;
        node->SetCheck(check);
    }
    void Ok() { m_window->GetPaintManager().FindControl<CButtonUI>(u"okbtn")->Activate(); }
    bool Closed() const { return !IsWindow(m_hwnd); }
    std::vector<std::string> StoredQuickIds() {
        return View().Column("SELECT Id FROM T_Faq_Info WHERE QuickAnswer = 1 ORDER BY Id");
    }
    static std::vector<int> CachedQuickIds() {
        std::vector<int> ids;
        for (const KnowledgeNode* reply : GlobalData::GetInstance().faqConf.quickReplies) {
            ids.push_back(reply->Id);
        }
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    std::vector<std::string> SentIds() const {
        std::vector<std::string> out;
        for (const auto& fields : FieldsOf("/client/quickAnswer/update")) {
            out.push_back(fields.at("answerIds"));
        }
        return out;
    }

    CShortCutWnd* m_window = nullptr;
    // Kept apart from the object, which the toolkit frees once the window is gone.
    HWND m_hwnd = nullptr;
};

TEST_F(ShortCutWndServiceTest, AnAcceptedSaveStoresTheChoiceWithTheQuickRepliesTheTreeDoesNotShow) {
    EXPECT_EQ(m_window->FindReplyNode(30), nullptr);
    Check(10, false);
    Check(11, true);
    Ok();
    ASSERT_TRUE(RunUntil([&] { return Closed(); }));
    ASSERT_EQ(FieldsOf("/client/quickAnswer/update").size(), 1u);
    EXPECT_EQ(FieldsOf("/client/quickAnswer/update")[0], (std::map<std::string, std::string>{{"answerIds", "11,30"}}));
    EXPECT_EQ(Service().Snapshot().value("quickAnswerIds", ""), "11,30");
    EXPECT_THAT(StoredQuickIds(), ElementsAre("11", "30"));
    EXPECT_THAT(CachedQuickIds(), ElementsAre(11, 30));
}

TEST_F(ShortCutWndServiceTest, UncheckingEveryShownQuickReplySendsOnlyTheHiddenOne) {
    Check(10, false);
    Ok();
    ASSERT_TRUE(RunUntil([&] { return Closed(); }));
    EXPECT_THAT(SentIds(), ElementsAre("30"));
    EXPECT_THAT(StoredQuickIds(), ElementsAre("30"));
}

TEST_F(ShortCutWndServiceTest, ARefusedOrFailedSaveChangesNothingAndSaysWhy) {
    struct Case {
        standin::Fault fault;
        std::string shown;     // in the status line
        std::string keptThere; // the service's list afterwards
    };
    // A reply that cannot be read may come from a service that took the list: the next sync tells.
    const Case cases[] = {
        {standin::Fault::Status(500), "（错误码：0-500）", "1,3"},
        {standin::Fault::Malformed(), "HTTP请求失败", "10,11,30"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        Server().SetFault("/client/quickAnswer/update", c.fault);
        Check(11, true);
        Ok();
        ASSERT_TRUE(RunUntil([&] { return Closed() || !m_window->GetStatusText().empty(); }));
        ASSERT_FALSE(Closed());
        EXPECT_THAT(Utf16ToUtf8(m_window->GetStatusText()), ::testing::HasSubstr(c.shown));
        EXPECT_FALSE(Closed());
        EXPECT_THAT(StoredQuickIds(), ElementsAre("10", "30"));
        EXPECT_THAT(CachedQuickIds(), ElementsAre(10, 30));
        EXPECT_EQ(Service().Snapshot().value("quickAnswerIds", ""), c.keptThere);
        Server().ClearFaults();
        m_window->GetPaintManager().FindControl<CLabelUI>(u"statusInfo")->SetText(u"");
    }
}

TEST_F(ShortCutWndServiceTest, EachAnswerStoresWhatItsOwnSaveSent) {
    // Two saves in a row: the service takes the first and refuses the second.
    int seen = 0;
    Server().SetInterceptor([&seen](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path == "/client/quickAnswer/update" && ++seen == 2) {
            response.set_content(R"({"code":0,"message":"服务繁忙"})", "application/json");
            return true;
        }
        return false;
    });
    Check(11, true);
    Ok();
    Check(20, true);
    Ok();
    ASSERT_TRUE(RunUntil([&] { return Closed() || !m_window->GetStatusText().empty(); }));
    ASSERT_FALSE(Closed());
    EXPECT_THAT(SentIds(), ElementsAre("10,11,30", "10,11,20,30"));
    // What the service keeps, and only that.
    EXPECT_EQ(Service().Snapshot().value("quickAnswerIds", ""), "10,11,30");
    EXPECT_THAT(StoredQuickIds(), ElementsAre("10", "11", "30"));
    EXPECT_EQ(m_window->GetStatusText(), u"服务繁忙");
    EXPECT_FALSE(Closed());

    // Once taken, the first choice is what an unchanged OK compares with.
    Check(20, false);
    Ok();
    Ui().PumpUntilIdle();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(SentIds().size(), 2u);
}

} // namespace
