// The AI generator's wizard and its three dialogs, driven through their controls against the
// stand-in service and the stand-in model endpoint.
#include "AiModelSupport.h"
#include "EditorTestSupport.h"

#include "bulk/dialogs/AiChatDialogs.h"
#include "bulk/dialogs/AiChatWnd.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/CheckListUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/RichEditUI.h"
#include "service/AiChatClient.h"

#include <fstream>

namespace {

using namespace editortest;
using namespace aimodel;
using json = nlohmann::json;

// Fixture for the wizard tests. Each test starts with a reset client, the sample script on the
// model endpoint, no recorded model requests and a maximum length of 3000. Every window a test
// creates is pushed onto m_windows so that TearDown can destroy it.
class AiChatWndTest : public EditorTest {
protected:
    // The model endpoint is started once for the whole suite. A failure here is fatal for the
    // suite's setup.
    static void SetUpTestSuite() { ASSERT_TRUE(StartModelOrigin()); }

    void SetUp() override {
        EditorTest::SetUp();
        // The client is a process-wide singleton from GetInstance, so its content and run state
        // carry over between tests unless they are reset here.
        Client().ResetForTest();
        Model().model->SetScript(standin::StandinAiModel::SampleScript());
        Model().server->ClearRequests();
        // Generation requests go to this URL, so every test talks to the scripted model endpoint.
        Service().SetAiModelUrl(Model().model->Url());
        Service().SetAiMaxLength(3000);
    }

    void TearDown() override {
        // The gate is opened before anything is joined, so that a worker held in a model request
        // can return before JoinWorkers waits for it.
        if (m_gate) {
            m_gate->Open();
        }
        // Windows that a test already closed are skipped by the IsWindow check.
        for (const HWND hwnd : m_windows) {
            if (IsWindow(hwnd)) {
                DestroyWindow(hwnd);
            }
        }
        m_windows.clear();
        // Messages posted while the windows are destroyed are handled before the workers are
        // joined and the interceptor and URL are cleared.
        Ui().PumpUntilIdle();
        Client().JoinWorkers();
        Model().server->SetInterceptor(nullptr);
        Service().SetAiModelUrl("");
        EditorTest::TearDown();
    }

    static AiChatClient& Client() { return AiChatClient::GetInstance(); }
    // at() throws when the login parameters have no userId, instead of yielding an empty id in the
    // expected forms.
    static std::string UserId() { return GlobalData::GetInstance().loginUser.GetRequestParams().at("userId"); }

    // The services of the program, but the dialogs: the input dialog types the test's text, the
    // progress popup is only noted, and the import dialog is made without its modal run.
    AiChatServices Services() {
        AiChatServices services = DefaultAiChatServices();
        // Stands in for the input dialog by writing m_typed into the client's content. An empty
        // m_typed leaves the content as it was.
        services.runInput = [this](HWND) {
            if (!m_typed.empty()) {
                Client().content = m_typed;
            }
        };
        // Only counts the runs; the HWND& out-parameter is left untouched.
        services.runProgress = [this](HWND, HWND&) { ++m_progressRuns; };
        // The form is recorded and the import dialog is created without a modal loop, so tests can
        // press its buttons through m_import.
        services.runImport = [this](HWND wizard, int count, const std::u16string& scopeName, const std::string& form) {
            m_form = form;
            m_import = WindowImplBase::New<CAiChatImportWnd>(wizard, count, scopeName, form);
            m_windows.push_back(m_import->Create(wizard, u"AI话术导入", UI_WNDSTYLE_DIALOG, 0));
        };
        return services;
    }

    // Each call replaces m_wizard. The earlier wizard's handle stays in m_windows for TearDown.
    CAiChatWnd* OpenWizard() {
        m_wizard = WindowImplBase::New<CAiChatWnd>(Services());
        const HWND hwnd = m_wizard->Create(nullptr, u"AI话术助手", UI_WNDSTYLE_DIALOG, 0);
        EXPECT_TRUE(hwnd);
        m_windows.push_back(hwnd);
        Ui().PumpUntilIdle();
        return m_wizard;
    }

    CPaintManagerUI& Pm() { return m_wizard->GetPaintManager(); }
    void Click(std::u16string_view name) {
        auto* button = Pm().FindControl<CButtonUI>(name);
        // A failed ASSERT in this void helper returns only from Click, not from the calling test.
        ASSERT_NE(button, nullptr) << Utf16ToUtf8(name);
        button->Activate();
        Ui().PumpUntilIdle();
    }
    // Chooses the category of that name in the category combo.
    void ChooseCategory(std::u16string_view name) {
        // The items are scanned by text, and the first item whose text matches is selected.
        auto* combo = Pm().FindControl<CComboUI>(u"category_combo");
        for (int i = 0; i < combo->GetCount(); ++i) {
            if (combo->GetListItem(i)->GetText() == name) {
                combo->SelectItem(i, false, false);
                return;
            }
        }
        // Reached only when no item has that text. The test is marked failed but keeps running.
        ADD_FAILURE() << "no category " << Utf16ToUtf8(name);
    }
    std::u16string ContentText() { return Pm().FindControl<CRichEditUI>(u"content_text")->GetText(); }
    std::u16string LastBox() {
        const auto texts = BoxTexts();
        // The text of the most recent message box, or an empty string when none was shown.
        return texts.empty() ? std::u16string() : texts.back();
    }

    // From step 1 with a typed text to the end of the generation.
    void GenerateFromText(const std::u16string& text) {
        // The text is set before the direct-input click so that runInput copies it into the
        // content. IDYES is queued because the upload asks for confirmation. The step moves from 0
        // to 1 on upload and to 2 on confirm. The wait ends once the tip no longer starts with
        // "AI正在", which means the generation has finished.
        m_typed = text;
        Click(u"direct_input_btn");
        ChooseCategory(u"售后");
        Ui().MessageBoxes().Answer(IDYES);
        Click(u"upload_btn");
        ASSERT_EQ(m_wizard->GetStep(), 1);
        Click(u"confirm_btn");
        ASSERT_EQ(m_wizard->GetStep(), 2);
        ASSERT_TRUE(RunUntil([&] { return !m_wizard->GetChatTip().starts_with(u"AI正在"); }));
    }

    CAiChatWnd* m_wizard = nullptr;
    CAiChatImportWnd* m_import = nullptr;
    std::u16string m_typed;
    std::string m_form;
    int m_progressRuns = 0;
    std::unique_ptr<ModelGate> m_gate;
};

TEST_F(AiChatWndTest, TypedTextBecomesRepliesThatAreImportedWithoutADepartment) {
    // With group editing off, the department option is hidden and the personal scope is the only
    // one.
    GlobalData::GetInstance().canEditGroup = false;
    OpenWizard();
    EXPECT_FALSE(Pm().FindControl(u"grp_faq_option")->IsVisible());

    GenerateFromText(u"本店的发货、退换货与包邮说明。");
    EXPECT_EQ(ContentText(), u"本店的发货、退换货与包邮说明。");
    EXPECT_EQ(m_progressRuns, 1);
    EXPECT_EQ(m_wizard->GetChatTip(), u"AI生成话术，已完成（合计生成 5 条话术）");
    CCheckListUI* list = m_wizard->GetList();
    // The sample script yields five replies.
    ASSERT_EQ(list->GetRowCount(), 5);
    EXPECT_TRUE(list->IsHeaderChecked());
    EXPECT_EQ(list->GetCellText(0, 0), u"1");
    EXPECT_EQ(list->GetCellText(0, 1), u"发货时间");
    EXPECT_EQ(list->GetCellText(4, 2), u"请参考详情页的尺码表。");

    // One row unticked: the header follows, and the import takes the other four.
    list->SetRowChecked(1, false);
    EXPECT_FALSE(list->IsHeaderChecked());
    Click(u"chat_btn");
    ASSERT_NE(m_import, nullptr);
    // The checked tags are reply ids, and the form lists them comma-joined in this order. The
    // personal scope sends type 2 with groupId -1, and the category 售后 sends categoryId 4.
    const std::vector<UINT_PTR> picked = list->GetCheckedTags();
    ASSERT_EQ(picked.size(), 4u);
    std::vector<std::string> ids;
    for (const UINT_PTR id : picked) {
        ids.push_back(std::to_string(id));
    }
    EXPECT_EQ(m_form, "chatId=1&ids=" + JoinStrings(ids, ",") + "&type=2&userId=" + UserId() +
                          "&groupId=-1&categoryId=4&questionColor=FFFFFF");
    EXPECT_EQ(m_import->GetText(),
              u"确实要导入选定的 4 条话术到【个人知识库】吗？\n\n提示：导入成功后，请耐心等待主窗口刷新");

    // The service holds 发票 in 售后 already.
    auto held = [&] {
        // Counts personal replies in category 4. The count is taken before and after the import
        // and compared, because one such reply already exists.
        int count = 0;
        const json data = Service().Snapshot();
        for (const json& row : data["answers"]) {
            count += row.value("categoryId", 0) == 4 && row.value("type", 0) == 2 ? 1 : 0;
        }
        return count;
    };
    const int before = held();
    // The button is activated on the import dialog's own paint manager, because Click searches the
    // wizard's.
    m_import->GetPaintManager().FindControl<CButtonUI>(u"import_btn")->Activate();
    ASSERT_TRUE(RunUntil([&] { return m_import->IsDone(); }));
    EXPECT_EQ(m_import->GetText(), u"话术导入成功");
    // FieldsOf yields the posted form fields of each request to that path.
    const auto imports = FieldsOf("/client/ai/import");
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].at("groupId"), "-1");
    EXPECT_EQ(imports[0].at("type"), "2");
    EXPECT_EQ(imports[0].at("categoryId"), "4");
    // The service holds them now; the sync brings them.
    EXPECT_EQ(held(), before + 4);

    // Closing the import dialog after a success closes the wizard too.
    const HWND wizard = m_wizard->GetHWND();
    m_import->GetPaintManager().FindControl<CButtonUI>(u"import_cancel_btn")->Activate();
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(wizard));
}

// The group scope: the categories of the department chosen only, and that department in the
// confirmation, the import form and the replies the service stores.
TEST_F(AiChatWndTest, RepliesGoToACategoryOfTheChosenDepartment) {
    OpenWizard();
    // The department option is shown only when group editing is allowed, so this test relies on
    // that setting.
    ASSERT_TRUE(Pm().FindControl(u"grp_faq_option")->IsVisible());
    auto categories = [&] {
        std::vector<std::u16string> names;
        auto* combo = Pm().FindControl<CComboUI>(u"category_combo");
        for (int i = 0; i < combo->GetCount(); ++i) {
            names.push_back(combo->GetListItem(i)->GetText());
        }
        return names;
    };
    Click(u"grp_faq_option");
    EXPECT_TRUE(Pm().FindControl(u"group_layout")->IsVisible());
    // The category combo holds an empty first item followed by the categories of the department
    // currently chosen.
    EXPECT_EQ(categories(), (std::vector<std::u16string>{u"", u"一组"}));
    auto* departments = Pm().FindControl<CComboUI>(u"group_combo");
    ASSERT_EQ(departments->GetCount(), 2);
    ASSERT_EQ(departments->GetListItem(1)->GetText(), u"二组");
    // Choosing the second department replaces the category list with that department's categories.
    departments->SelectItem(1);
    Ui().PumpUntilIdle();
    EXPECT_EQ(categories(), (std::vector<std::u16string>{u"", u"二组"}));

    m_typed = u"部门的资料";
    Click(u"direct_input_btn");
    ChooseCategory(u"二组");
    Ui().MessageBoxes().Answer(IDYES);
    Click(u"upload_btn");
    // The upload confirmation names the scope, the department and the category.
    EXPECT_NE(LastBox().find(u"\n\n知识库：部门知识库\n部　门：二组\n分　类：二组\n"), std::u16string::npos);
    ASSERT_EQ(m_wizard->GetStep(), 1);
    Click(u"confirm_btn");
    ASSERT_TRUE(RunUntil([&] { return !m_wizard->GetChatTip().starts_with(u"AI正在"); }));
    ASSERT_EQ(m_wizard->GetRowCount(), 5);

    Click(u"chat_btn");
    ASSERT_NE(m_import, nullptr);
    // The department scope sends type 3, together with the chosen department's groupId 8 and
    // categoryId 7.
    EXPECT_NE(m_form.find("&type=3&userId=" + UserId() + "&groupId=8&categoryId=7&questionColor="), std::string::npos)
        << m_form;
    EXPECT_EQ(m_import->GetText(),
              u"确实要导入选定的 5 条话术到【部门知识库】吗？\n\n提示：导入成功后，请耐心等待主窗口刷新");
    m_import->GetPaintManager().FindControl<CButtonUI>(u"import_btn")->Activate();
    ASSERT_TRUE(RunUntil([&] { return m_import->IsDone(); }));
    EXPECT_EQ(m_import->GetText(), u"话术导入成功");
    const auto imports = FieldsOf("/client/ai/import");
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].at("type"), "3");
    EXPECT_EQ(imports[0].at("groupId"), "8");
    EXPECT_EQ(imports[0].at("categoryId"), "7");
    // Every stored answer in category 7 must carry type 3 and group 8, and there must be exactly
    // five of them.
    int stored = 0;
    const json data = Service().Snapshot();
    for (const json& row : data["answers"]) {
        if (row.value("categoryId", 0) == 7) {
            EXPECT_EQ(row.value("type", 0), 3);
            EXPECT_EQ(row.value("groupId", 0), 8);
            ++stored;
        }
    }
    EXPECT_EQ(stored, 5);
}

TEST_F(AiChatWndTest, OverlongTextIsCutToTheMaximumOnlyWhenTheAgentAgrees) {
    Service().SetAiMaxLength(1000);
    OpenWizard();
    // The emoji is a surrogate pair in UTF-16, so the content holds 1199 + 2 = 1201 code units.
    // That is the 1201 the box reports.
    m_typed = std::u16string(1199, u'字') + u"\U0001F600";
    Click(u"direct_input_btn");
    ChooseCategory(u"售后");
    Ui().MessageBoxes().Answer(IDYES);
    Click(u"upload_btn");

    // Refusing leaves the wizard at step 1 with nothing running and the content uncut.
    Ui().MessageBoxes().Answer(IDNO);
    Click(u"confirm_btn");
    EXPECT_EQ(
        LastBox(),
        u"内容超长（最大1000，现在1201）。\n\n继续生成话术的话，会自动截取前面的字符来使用。\n\n是否继续生成话术？");
    // The style flags of the box are checked as one exact value.
    EXPECT_EQ(Ui().MessageBoxes().Requests().back().style, 0x1034u);
    EXPECT_EQ(m_wizard->GetStep(), 1);
    EXPECT_FALSE(Client().IsRunning());
    EXPECT_EQ(Client().content.size(), 1201u);

    Ui().MessageBoxes().Answer(IDYES);
    Click(u"confirm_btn");
    // Once the agent agrees, the content is cut to 1000 code units. All of these are 字, so the cut
    // never reaches the emoji.
    EXPECT_EQ(Client().content.size(), 1000u);
    ASSERT_TRUE(RunUntil([&] { return !m_wizard->GetChatTip().starts_with(u"AI正在"); }));
    const auto requests = Model().server->Requests(standin::StandinAiModel::kPath);
    ASSERT_FALSE(requests.empty());
    // The cut text has to appear at the end of the first message sent to the model.
    const std::string first = json::parse(requests[0].body)["messages"][0]["content"];
    EXPECT_TRUE(first.ends_with(Utf16ToUtf8(std::u16string(1000, u'字'))));
}

TEST_F(AiChatWndTest, UploadedFileTextIsShownAndAFailedTextStepIsReported) {
    const fs::path source = m_home / "资料.txt";
    std::ofstream(source, std::ios::binary) << "退货须知：七天无理由。";
    // The test runs twice. The second pass makes the text endpoint answer with status 500, and
    // SCOPED_TRACE labels failures with the pass.
    for (const bool textFails : {false, true}) {
        SCOPED_TRACE(textFails);
        if (textFails) {
            Server().SetFault("/client/ai/text", standin::Fault::Status(500));
        }
        OpenWizard();
        Ui().FileDialogs().Answer({FromFsPath(source)});
        Click(u"select_file_btn");
        EXPECT_EQ(m_wizard->GetFilePath(), FromFsPath(source));
        ChooseCategory(u"售后");
        Ui().MessageBoxes().Answer(IDYES);
        Click(u"upload_btn");
        EXPECT_TRUE(LastBox().ends_with(u"\n\n文　件：" + FromFsPath(source)));
        if (!textFails) {
            // On success the file's text shows up in the content box and the wizard stays at step
            // 1. The upload carries the exact bytes that were written.
            ASSERT_TRUE(RunUntil([&] { return !ContentText().empty(); }));
            EXPECT_EQ(ContentText(), u"退货须知：七天无理由。");
            EXPECT_EQ(m_wizard->GetStep(), 1);
            const auto uploads = Server().Requests("/client/ai/file");
            ASSERT_EQ(uploads.size(), 1u);
            EXPECT_EQ(uploads[0].files.at(0).content, "退货须知：七天无理由。");
        } else {
            // On failure the box reports the error and the wizard falls back to step 0 with empty
            // content.
            ASSERT_TRUE(RunUntil([&] { return LastBox() == u"文件内容获取失败，请稍候再试"; }));
            EXPECT_EQ(m_wizard->GetStep(), 0);
            EXPECT_TRUE(ContentText().empty());
        }
        // The wizard is destroyed between passes so the next OpenWizard starts fresh.
        DestroyWindow(m_wizard->GetHWND());
        Ui().PumpUntilIdle();
    }
}

TEST_F(AiChatWndTest, ClosingMidGenerationStopsItAndAReopenedWizardStartsClean) {
    // The gate holds model requests, so the generation is still running when the wizard closes.
    m_gate = std::make_unique<ModelGate>();
    m_gate->Install(*Model().server);
    OpenWizard();
    m_typed = u"第一份资料";
    Click(u"direct_input_btn");
    ChooseCategory(u"售后");
    Ui().MessageBoxes().Answer(IDYES);
    Click(u"upload_btn");
    Click(u"confirm_btn");
    // The wait ends once the first model request is held at the gate.
    ASSERT_TRUE(RunUntil([&] { return m_gate->Entered() == 1; }));

    const HWND first = m_wizard->GetHWND();
    Ui().MessageBoxes().Answer(IDYES);
    Click(u"close_ai_btn");
    EXPECT_EQ(LastBox(), u"确实要关闭窗口吗？");
    Ui().PumpUntilIdle();
    EXPECT_FALSE(IsWindow(first));
    // Closing the wizard stops the client and clears its content.
    EXPECT_FALSE(Client().IsRunning());
    EXPECT_TRUE(Client().content.empty());

    OpenWizard();
    EXPECT_EQ(m_wizard->GetRowCount(), 0);
    // Opening the gate releases the held request of the first generation as well as letting the
    // second one run.
    m_gate->Open();
    GenerateFromText(u"第二份资料");
    EXPECT_EQ(m_wizard->GetRowCount(), 5);
    EXPECT_EQ(m_wizard->GetChatTip(), u"AI生成话术，已完成（合计生成 5 条话术）");
    // The first generation sent nothing after its model request.
    const auto requests = Model().server->Requests(standin::StandinAiModel::kPath);
    // Each model request but one led to a /client/ai/json call. The exception is the released
    // request of the closed wizard. requests[0] is that first request.
    EXPECT_EQ(Server().CountRequests("/client/ai/json"), requests.size() - 1);
    EXPECT_NE(requests[0].body.find("第一份资料"), std::string::npos);
}

TEST_F(AiChatWndTest, RefusalsKeepTheWizardWhereItIs) {
    const fs::path four = m_home / "four.txt";
    const fs::path five = m_home / "five.txt";
    std::ofstream(four, std::ios::binary) << "1234";
    std::ofstream(five, std::ios::binary) << "12345";
    OpenWizard();

    // The refusals come in order: first a missing category, then a missing file.
    Click(u"upload_btn");
    EXPECT_EQ(LastBox(), u"请选择分类");
    ChooseCategory(u"售后");
    Click(u"upload_btn");
    EXPECT_EQ(LastBox(), u"请选择电脑文件");

    Ui().FileDialogs().Answer({FromFsPath(four)});
    Click(u"select_file_btn");
    // A four-byte file is below the five-byte lower limit, so the file path stays empty.
    EXPECT_TRUE(LastBox().starts_with(u"文件添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 50 MB 之间"));
    EXPECT_TRUE(m_wizard->GetFilePath().empty());
    Ui().FileDialogs().Answer({FromFsPath(five)});
    Click(u"select_file_btn");
    EXPECT_EQ(m_wizard->GetFilePath(), FromFsPath(five));

    // Typing after a file asks first; a typed text makes the file forgotten.
    m_typed = u"一段文字";
    // IDYES answers the question about replacing the chosen file. The file is then dropped and the
    // upload button reflects typed input.
    Ui().MessageBoxes().Answer(IDYES);
    Click(u"direct_input_btn");
    EXPECT_EQ(LastBox(), u"提示：您已经选择了电脑文件\n\n确实要直接输入内容吗？");
    EXPECT_TRUE(m_wizard->GetFilePath().empty());
    EXPECT_EQ(Pm().FindControl<CButtonUI>(u"upload_btn")->GetText(), u"我已输入文本，开始确认内容");
    EXPECT_EQ(m_wizard->GetStep(), 0);
}

TEST_F(AiChatWndTest, NoTickedRowRefusesTheImport) {
    OpenWizard();
    GenerateFromText(u"资料");
    // Unticking the header unticks every row.
    m_wizard->GetList()->GetHeaderCheck()->SetCheck(false);
    Ui().PumpUntilIdle();
    EXPECT_TRUE(m_wizard->GetList()->GetCheckedTags().empty());
    Click(u"chat_btn");
    EXPECT_EQ(LastBox(), u"请选择需要导入的话术");
    // m_import stays null because runImport is never called.
    EXPECT_EQ(m_import, nullptr);
}

// --- The dialogs ---

TEST_F(AiChatWndTest, InputDialogAsksOnlyWhenTheTextChanged) {
    auto* input = WindowImplBase::New<CAiChatInputWnd>();
    Client().content = u"原来的内容";
    m_windows.push_back(input->Create(nullptr, u"AI话术助手 - 直接输入", UI_WNDSTYLE_DIALOG, 0));
    Ui().PumpUntilIdle();
    // When the text is unchanged, the dialog closes without asking anything.
    input->OnClose();
    Ui().PumpUntilIdle();
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_FALSE(IsWindow(m_windows.back()));

    input = WindowImplBase::New<CAiChatInputWnd>();
    m_windows.push_back(input->Create(nullptr, u"AI话术助手 - 直接输入", UI_WNDSTYLE_DIALOG, 0));
    Ui().PumpUntilIdle();
    // Confirming an empty text asks whether to clear the content, and answering yes empties the
    // client's content.
    input->SetText(u"");
    Ui().MessageBoxes().Answer(IDYES);
    input->OnOk();
    EXPECT_EQ(LastBox(), u"确实要清空输入内容吗？");
    EXPECT_TRUE(Client().content.empty());
}

TEST_F(AiChatWndTest, ProgressPopupAsksBeforeItStopsAndNotAfterTheEnd) {
    // The owner records the messages it receives, so the test can check whether a cancel was sent.
    RecordingWindow owner;
    auto* popup = WindowImplBase::New<CAiChatProcessWnd>(owner.Handle());
    m_windows.push_back(popup->Create(nullptr, u"AI话术进度", UI_WNDSTYLE_DIALOG, 0));
    Ui().PumpUntilIdle();
    // wParam carries the number of replies generated so far.
    PostMessage(popup->GetHWND(), WM_AI_CHAT_PROGRESS, 3, 0);
    Ui().PumpUntilIdle();
    EXPECT_EQ(popup->GetTipText(), u"AI正在生成话术，请稍候......（已生成 3 条话术）");

    // Refusing to stop keeps the popup open and sends no cancel to the owner.
    Ui().MessageBoxes().Answer(IDNO);
    popup->OnClose();
    EXPECT_EQ(LastBox(), u"AI对话还在继续进行中。\n\n是否立即结束对话？");
    EXPECT_TRUE(IsWindow(popup->GetHWND()));
    EXPECT_EQ(owner.Count(WM_AI_CHAT_CANCEL), 0u);

    // After the done message, closing asks nothing, sends no cancel and destroys the popup.
    PostMessage(popup->GetHWND(), WM_AI_CHAT_DONE, 5, 0);
    Ui().PumpUntilIdle();
    EXPECT_EQ(popup->GetTipText(), u"AI生成话术，已完成（合计生成 5 条话术）");
    const size_t boxes = BoxTexts().size();
    const HWND hwnd = popup->GetHWND();
    popup->OnClose();
    Ui().PumpUntilIdle();
    EXPECT_EQ(BoxTexts().size(), boxes);
    EXPECT_EQ(owner.Count(WM_AI_CHAT_CANCEL), 0u);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(AiChatWndTest, FailedImportShowsTheServiceMessageAndClosesOnlyTheDialog) {
    RecordingWindow owner;
    // The form of the wizard, for a conversation the service does not know.
    const std::string form =
        "chatId=42&ids=1,2,3&type=2&userId=" + UserId() + "&groupId=-1&categoryId=4&questionColor=FFFFFF";
    auto* dialog = WindowImplBase::New<CAiChatImportWnd>(owner.Handle(), 3, u"个人知识库", form);
    m_windows.push_back(dialog->Create(nullptr, u"AI话术导入", UI_WNDSTYLE_DIALOG, 0));
    Ui().PumpUntilIdle();
    EXPECT_EQ(dialog->GetText(),
              u"确实要导入选定的 3 条话术到【个人知识库】吗？\n\n提示：导入成功后，请耐心等待主窗口刷新");
    dialog->OnImport();
    // The import button is hidden once the result is shown, and that marks the end of the import.
    ASSERT_TRUE(
        RunUntil([&] { return !dialog->GetPaintManager().FindControl<CButtonUI>(u"import_btn")->IsVisible(); }));
    EXPECT_TRUE(dialog->GetText().starts_with(u"对话不存在"));
    // The failure message is shown in red.
    EXPECT_EQ(dialog->GetPaintManager().FindControl<CLabelUI>(u"import_text")->GetTextColor(), 0xFFFF0000u);
    dialog->OnClose();
    Ui().PumpUntilIdle();
    // After a failed import, closing the dialog sends no WM_CLOSE to the owner. After a successful
    // one, the wizard is closed as well.
    EXPECT_EQ(owner.Count(WM_CLOSE), 0u);
}

} // namespace
