// Removing a cloud document from the document panel against the stand-in, through the task thread:
// what the agent sees when the service refuses the removal.

#include "SyncTestSupport.h"

#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/SkinArchive.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/FaqSortWnd.h"
#include "kbwindow/LocalFileListItemUI.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/win/MessageBox.h"
#include "service/SyncSteps.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"

namespace {

using namespace synctest;

// The fixture syncs the service's one cloud document into GlobalData and opens the knowledge
// window on the task thread, with task failure messages read the way program start sets it up.
class CloudDocumentStandinTest : public ServiceDbTest {
protected:
    void SetUp() override {
        ServiceDbTest::SetUp();
        fs::create_directories(m_home / "logs");
        Logger::GetInstance().SetLogsFolder(m_home / "logs");
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        ConfigManager::GetInstance().GetSystemSetting().firstRunAtStart = false;
        GlobalData& data = GlobalData::GetInstance();
        // The cloud flags are set before the sync, and ReloadDocumentCache runs before the window
        // is created, so the document panel lists the synced document.
        data.loginUser.loginInfo.cloudFlag = true;
        data.canManageCloud = true;
        // The stand-in's one cloud document, 说明书.pdf.
        DirectSyncStore store;
        ASSERT_GT(SyncCloudList(u"", true, store), 0);
        data.ReloadDocumentCache();
        TaskManager::GetInstance().StartHttpThread();
        FaqSortServices services;
        services.queueTask = [](std::unique_ptr<HttpTask> task) {
            TaskManager::GetInstance().AddTask(std::move(task));
        };
        // As the program start has it: the message of the failed task the window handles.
        services.taskMessage = [] {
            const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
            return reply ? reply->message : std::u16string();
        };
        m_window = CreateFaqSortWnd(std::move(services));
        ASSERT_NE(m_window, nullptr);
        SetWindowPos(m_window->GetHWND(), nullptr, 0, 0, 360, 640, SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        Ui().PumpUntilIdle();
    }

    // The cloud flags are cleared and the document tree is emptied, so later tests start without
    // the synced document.
    void TearDown() override {
        if (m_window && IsWindow(m_window->GetHWND())) {
            DestroyWindow(m_window->GetHWND());
        }
        Ui().PumpUntilIdle();
        TaskManager::GetInstance().Shutdown();
        GlobalData& data = GlobalData::GetInstance();
        data.loginUser.loginInfo.cloudFlag = false;
        data.canManageCloud = false;
        DocumentConf::ClearTree(data.documentConf.Roots);
        ConfigManager::GetInstance().ResetForTest();
        CPaintManagerUI::ClearResourceZip();
        ServiceDbTest::TearDown();
    }

    CPaintManagerUI& PM() { return m_window->GetPaintManager(); }
    // Returns the key of each row in list order, so comparing before and after also checks the
    // order.
    std::vector<std::u16string> Keys() {
        std::vector<std::u16string> keys;
        CListUI* list = m_window->GetDocumentList();
        for (int i = 0; i < list->GetCount(); ++i) {
            keys.push_back(static_cast<CLocalFileListItemUI*>(list->GetItemAt(i))->GetKey());
        }
        return keys;
    }

    CFaqSortWnd* m_window = nullptr;
};

TEST_F(CloudDocumentStandinTest, ARemovalTheServiceRefusesShowsItsMessageAndKeepsTheDocument) {
    // Only the delete path is answered: code 0 with a message. Every other path returns false and
    // gets the service's normal reply.
    Server().SetInterceptor([](const standin::RecordedRequest& request, httplib::Response& response) {
        if (request.path != "/client/cloud/delete") {
            return false;
        }
        response.set_content(R"({"code":0,"message":"该云文档正被话术使用，不能移除"})", "application/json");
        return true;
    });
    PM().FindControl<COptionUI>(u"side_file_option")->Activate();
    Ui().PumpUntilIdle();
    const std::vector<std::u16string> before = Keys();
    ASSERT_EQ(before.size(), 1u);

    // The confirmation box is answered Yes in advance, so the removal goes on to the service.
    Ui().MessageBoxes().Answer(IDYES);
    auto* row = static_cast<CLocalFileListItemUI*>(m_window->GetDocumentList()->GetItemAt(0));
    PM().SendNotify(row->GetRemoveButton(), DUI_MSGTYPE_CLICK);
    // Two boxes are expected: the confirmation, then the service's refusal.
    ASSERT_TRUE(RunUntil([&] { return Ui().MessageBoxes().Requests().size() == 2; }));

    const auto requests = Server().Requests("/client/cloud/delete");
    ASSERT_EQ(requests.size(), 1u);
    // 501 is the id of the synced document, so the request names the row that was clicked.
    EXPECT_EQ(requests[0].Field("id"), "501");
    const auto& boxes = Ui().MessageBoxes().Requests();
    EXPECT_EQ(boxes[0].text, u"确实要移除云文档吗？\n\n云文档：说明书.pdf\n\n提示：移除后将无法恢复");
    EXPECT_EQ(boxes[1].text, u"该云文档正被话术使用，不能移除");
    EXPECT_EQ(boxes[1].caption, u"Verbika客服聊天助手");
    EXPECT_EQ(boxes[1].style, static_cast<UINT>(MB_ICONERROR | MB_SYSTEMMODAL));
    // Nothing changed: no sync was asked for and the document stays listed.
    EXPECT_EQ(Server().CountRequests("/client/sync/check"), 0u);
    EXPECT_EQ(Keys(), before);
}

} // namespace
