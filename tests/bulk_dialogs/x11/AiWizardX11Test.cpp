// The AI wizard as a real window on an X server (Xvfb with openbox, started by run-under-x; Qt on
// xcb), clicked by xdotool: a small text file becomes replies through the stand-in service and the
// stand-in model, and the imported replies show in the knowledge-base window after its sync.
#include "AiModelSupport.h"
#include "E2eSupport.h"
#include "EditorTestSupport.h"
#include "BulkX11Test.h"

#include "bulk/dialogs/AiChatDialogs.h"
#include "bulk/dialogs/AiChatWnd.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckListUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/RichEditUI.h"
#include "service/AiChatClient.h"
#include "shell/SyncFaqInfoWnd.h"

#include <fstream>

namespace {

using namespace editortest;
using namespace aimodel;

class AiWizardX11Test : public x11clicks::BulkX11Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(StartModelOrigin()); }

    void SetUp() override {
        BulkX11Test::SetUp();
        Client().ResetForTest();
        Model().model->SetScript(standin::StandinAiModel::SampleScript());
        Service().SetAiModelUrl(Model().model->Url());
    }

    void TearDown() override {
        for (const HWND hwnd : {m_wizardHwnd, m_kbHwnd}) {
            if (hwnd && IsWindow(hwnd)) {
                DestroyWindow(hwnd);
            }
        }
        Pump();
        Client().JoinWorkers();
        Service().SetAiModelUrl("");
        BulkX11Test::TearDown();
    }

    static AiChatClient& Client() { return AiChatClient::GetInstance(); }

    HWND m_wizardHwnd = nullptr;
    HWND m_kbHwnd = nullptr;
};

TEST_F(AiWizardX11Test, TextFileBecomesRepliesThatShowInTheKnowledgeBaseWindowAfterTheSync) {
    // The knowledge-base window, showing the private category the replies go into.
    FaqSortServices kbServices;
    kbServices.queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
    kbServices.runSyncWindow = &RunSyncWindow;
    CFaqSortWnd* kb = CreateFaqSortWnd(std::move(kbServices));
    ASSERT_NE(kb, nullptr);
    m_kbHwnd = kb->GetHWND();
    Pump();

    const fs::path source = m_home / "售后说明.txt";
    std::ofstream(source, std::ios::binary) << "本店付款后48小时内发货；收到商品7天内可无理由退换；满99元包邮。";

    // The wizard as the program makes it, but for the two popups it opens: they are made without
    // their modal runs, so that the test goes on while they are open.
    CAiChatImportWnd* import = nullptr;
    AiChatServices services = DefaultAiChatServices();
    services.runProgress = [](HWND wizard, HWND& progressHwnd) {
        auto* popup = WindowImplBase::New<CAiChatProcessWnd>(wizard);
        progressHwnd = popup->Create(wizard, u"AI话术进度", UI_WNDSTYLE_DIALOG, 0);
    };
    services.runImport = [&import](HWND wizard, int count, const std::u16string& scopeName, const std::string& form) {
        import = WindowImplBase::New<CAiChatImportWnd>(wizard, count, scopeName, form);
        import->Create(wizard, u"AI话术导入", UI_WNDSTYLE_DIALOG, 0);
        import->CenterWindow();
    };
    auto* wizard = WindowImplBase::New<CAiChatWnd>(std::move(services));
    m_wizardHwnd = wizard->Create(nullptr, u"AI话术助手", UI_WNDSTYLE_DIALOG, 0);
    ASSERT_TRUE(m_wizardHwnd);
    wizard->CenterWindow();
    CPaintManagerUI& pm = wizard->GetPaintManager();
    const std::string xwizard = XWindowNamed("AI话术助手");
    ASSERT_FALSE(xwizard.empty()) << "the wizard did not appear on the X server";

    // Step 1: the file, the category 售后, the confirmation.
    Ui().FileDialogs().Answer({FromFsPath(source)});
    ClickOn(xwizard, pm, u"select_file_btn");
    ASSERT_EQ(wizard->GetFilePath(), FromFsPath(source));
    auto* categories = pm.FindControl<CComboUI>(u"category_combo");
    int categoryId = 0;
    for (int i = 0; i < categories->GetCount(); ++i) {
        if (categories->GetListItem(i)->GetText() == u"售后") {
            categories->SelectItem(i, false, false);
            categoryId = static_cast<int>(categories->GetListItem(i)->GetTag());
        }
    }
    ASSERT_GT(categoryId, 0);
    Ui().MessageBoxes().Answer(IDYES);
    ClickOn(xwizard, pm, u"upload_btn");

    // Step 2: the file's text, fetched from the service.
    ASSERT_TRUE(Until([&] { return !pm.FindControl<CRichEditUI>(u"content_text")->GetText().empty(); }));
    EXPECT_EQ(pm.FindControl<CRichEditUI>(u"content_text")->GetText(),
              u"本店付款后48小时内发货；收到商品7天内可无理由退换；满99元包邮。");
    ClickOn(xwizard, pm, u"confirm_btn");

    // Step 3: the model's two turns of replies.
    ASSERT_TRUE(Until([&] { return wizard->GetChatTip() == u"AI生成话术，已完成（合计生成 5 条话术）"; }));
    ASSERT_EQ(wizard->GetRowCount(), 5);
    if (const HWND popup = wizard->GetProgressHwnd()) {
        DestroyWindow(popup);
    }
    ClickOn(xwizard, pm, u"chat_btn");
    ASSERT_NE(import, nullptr);
    const std::string ximport = XWindowNamed("AI话术导入");
    ASSERT_FALSE(ximport.empty());
    ClickOn(ximport, import->GetPaintManager(), u"import_btn");
    ASSERT_TRUE(Until([&] { return import->IsDone(); }));

    // The import asked the knowledge-base window for a sync; the replies come with it.
    const std::vector<std::u16string> questions{u"发货时间", u"退换货", u"包邮吗", u"发票", u"尺码"};
    ASSERT_TRUE(Until([&] {
        const std::vector<std::u16string> rows = ShownQuestions(kb, categoryId);
        return std::all_of(questions.begin(), questions.end(), [&](const std::u16string& question) {
            return std::find(rows.begin(), rows.end(), question) != rows.end();
        });
    })) << "the imported replies did not reach the knowledge-base window";

    // Closing the import dialog after the success closes the wizard.
    ClickOn(ximport, import->GetPaintManager(), u"import_cancel_btn");
    ASSERT_TRUE(Until([&] { return !IsWindow(m_wizardHwnd); }));
}

} // namespace
