/*
 * Drives the AI reply wizard through three tab steps. Step 0 chooses the knowledge base, group,
 * category, colour and a source (a file or typed text). Step 1 confirms or edits the source text.
 * Step 2 lists the generated replies and imports the checked ones. A file source is uploaded by a
 * queued task, and WM_AI_FILE_UPLOADED starts a jthread that fetches its text and posts
 * WM_AI_TEXT_LOADED back. Confirming starts the AiChatClient thread, whose serial filters later
 * progress and done messages; accepted turns add list rows and are forwarded to the progress
 * popup. Shared state lives in the client singleton, and every outside action goes through the
 * injectable AiChatServices slots, each checked before use.
 */
#include "bulk/dialogs/AiChatWnd.h"

#include "bulk/dialogs/AiChatDialogs.h"
#include "data/FaqConf.h"
#include "editors/EditorSupport.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/CheckListUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/RichEditUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/FileDialog.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/AiChatClient.h"
#include "service/HttpTask.h"
#include "service/HttpTransport.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"

namespace {

// Accepted source file size in bytes: from 5 B up to 52428800 = 50 × 1024 × 1024, which is the 50
// MB in kSizeText.
constexpr int64_t kSmallestSource = 5;
constexpr int64_t kLargestSource = 52428800;
constexpr std::u16string_view kSizeText = u"文件添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 50 MB 之间";
constexpr std::u16string_view kUploadFileText = u"我已选择文件，开始上传文件";
constexpr std::u16string_view kConfirmTextText = u"我已输入文本，开始确认内容";
constexpr int kNameLength = 20;

// Uses the same wording the progress popup shows on completion, so both windows report the same
// total.
std::u16string DoneText(size_t count) {
    return u"AI生成话术，已完成（合计生成 " + Utf8ToUtf16(std::to_string(count)) + u" 条话术）";
}

// A combo row's full name: its tooltip when the text was cut, else its text.
std::u16string RowName(const CComboUI* combo) {
    const CListLabelElementUI* row = combo ? combo->GetListItem(combo->GetCurSel()) : nullptr;
    if (!row) {
        return {};
    }
    const std::u16string tip = row->GetToolTip();
    return tip.empty() ? row->GetText() : tip;
}

} // namespace

// Wires each slot to the task manager, the client's fetch functions and the modal dialogs. The Run
// functions' return codes are dropped, so the wizard reacts to their effects on shared state
// instead.
AiChatServices DefaultAiChatServices() {
    AiChatServices services;
    services.queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
    services.fetchMaxLength = &AiChatClient::FetchMaxLength;
    services.fetchSourceText = &AiChatClient::FetchSourceText;
    services.runInput = [](HWND wizard) { RunAiChatInputWnd(wizard); };
    services.runProgress = [](HWND wizard, HWND& progressHwnd) { RunAiChatProcessWnd(wizard, progressHwnd); };
    services.runImport = [](HWND wizard, int count, const std::u16string& scopeName, const std::string& form) {
        RunAiChatImportWnd(wizard, count, scopeName, form);
    };
    return services;
}

CAiChatWnd::CAiChatWnd(AiChatServices services) : m_services(std::move(services)) {
    // The cached file that the text fetch worker receives, under the configured temp path. The
    // scope name starts as that of scope 2, the private knowledge base that InitWindow preselects.
    m_workFile = GlobalData::GetInstance().systemConf.GetTempPath() + u"/" + MakeCacheFileName(u"ai.txt");
    m_scopeName = GetScopeName(2, true);
    AiChatClient::GetInstance().ResetSign();
    Logger::GetInstance().Info("CAiChatWnd::CAiChatWnd()");
}

CAiChatWnd::~CAiChatWnd() {
    // The fetch worker is only asked to stop here. The jthread member joins it when it is
    // destroyed after this body, and the stop check keeps it from posting to the closed window.
    m_textFetch.request_stop();
    AiChatClient& client = AiChatClient::GetInstance();
    // Nobody can see or import what a worker of a closed wizard would still make: it ends too.
    if (m_serial != 0 && client.CurrentSerial() == m_serial) {
        client.StopThread();
    }
    // m_self is the handle recorded at the end of InitWindow. The client's window is cleared only
    // if it still names this wizard, so a newer wizard's registration is left alone.
    if (client.GetWindow() == m_self) {
        client.SetWindow(nullptr);
    }
    // Typed content must not carry over into the next wizard's input dialog.
    client.content.clear();
    Logger::GetInstance().Info("CAiChatWnd::~CAiChatWnd()");
}

std::unique_ptr<CControlUI> CAiChatWnd::CreateControl(std::u16string_view type) {
    // Lets the skin's "CheckList" elements become the checkable reply list that m_list points to.
    if (type == u"CheckList") {
        return std::make_unique<CCheckListUI>();
    }
    return CustomWindowImplBase::CreateControl(type);
}

void CAiChatWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    GlobalData& data = GlobalData::GetInstance();
    m_tabs = m_pm.FindControl<CTabLayoutUI>(u"switchtabs");
    m_steps[0] = m_pm.FindControl<COptionUI>(u"step1_option");
    m_steps[1] = m_pm.FindControl<COptionUI>(u"step2_option");
    m_steps[2] = m_pm.FindControl<COptionUI>(u"step3_option");
    m_priOption = m_pm.FindControl<COptionUI>(u"pri_faq_option");
    m_pubOption = m_pm.FindControl<COptionUI>(u"pub_faq_option");
    m_grpOption = m_pm.FindControl<COptionUI>(u"grp_faq_option");
    m_groupLayout = m_pm.FindControl(u"group_layout");
    m_groupCombo = m_pm.FindControl<CComboUI>(u"group_combo");
    m_categoryCombo = m_pm.FindControl<CComboUI>(u"category_combo");
    m_fileLabel = m_pm.FindControl<CLabelUI>(u"select_file_label");
    m_uploadBtn = m_pm.FindControl<CButtonUI>(u"upload_btn");
    m_content = m_pm.FindControl<CRichEditUI>(u"content_text");
    m_confirmTip = m_pm.FindControl<CLabelUI>(u"confirm_tip_label");
    m_chatTip = m_pm.FindControl<CLabelUI>(u"chat_tip_label");
    m_list = m_pm.FindControl<CCheckListUI>(u"faq_list");

    // Option tags hold the scope numbers (2 private, 1 public, 3 group) that OnNotifyUpload reads
    // back from the selected option. Public and group options are hidden and left unbound without
    // the matching permission.
    if (m_priOption) {
        m_priOption->SetTag(2);
        BindClick(m_pm, u"pri_faq_option", [this] { OnScope(2); });
    }
    if (m_pubOption) {
        m_pubOption->SetTag(1);
        m_pubOption->SetVisible(data.canEditPublic.load());
        if (data.canEditPublic.load()) {
            BindClick(m_pm, u"pub_faq_option", [this] { OnScope(1); });
        }
    }
    if (m_grpOption) {
        m_grpOption->SetTag(3);
        m_grpOption->SetVisible(data.canEditGroup.load());
        if (data.canEditGroup.load()) {
            BindClick(m_pm, u"grp_faq_option", [this] { OnScope(3); });
        }
    }
    for (const char16_t* name : {u"select_file_btn", u"select_file_icon_btn"}) {
        BindClick(m_pm, name, [this] { OnSelectFile(); });
    }
    for (const char16_t* name : {u"direct_input_btn", u"direct_input_icon_btn"}) {
        BindClick(m_pm, name, [this] { OnDirectInput(); });
    }
    BindClick(m_pm, u"upload_btn", [this] { OnNotifyUpload(); });
    BindClick(m_pm, u"confirm_btn", [this] { OnNotifyNextConfirm(); });
    BindClick(m_pm, u"chat_btn", [this] { OnNotifyNextChat(); });
    for (const char16_t* name : {u"close_ai_btn", u"upload_cancel_btn", u"confirm_cancel_btn", u"chat_cancel_btn"}) {
        BindClick(m_pm, name, [this] { OnClose(); });
    }
    // Tiles are looked up as color1 to color9. Missing names are skipped, so m_colourTiles may
    // hold fewer than nine.
    for (int i = 1; i <= 9; ++i) {
        if (CControlUI* tile = m_pm.FindControl(u"color" + Utf8ToUtf16(std::to_string(i)))) {
            m_colourTiles.push_back(tile);
            BindClick(m_pm, tile->GetName(), [this, tile] { OnColourTile(tile); });
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (m_steps[i]) {
            // A step option reacts only to a selection change to a different step, so the ShowStep
            // call inside cannot recurse for the same step.
            m_steps[i]->OnNotify += [this, i](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && i != m_currentStep) {
                    ShowStep(i);
                }
                return true;
            };
        }
    }
    if (m_content) {
        m_content->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
                Logger::GetInstance().Info("CAiChatWnd::OnNotifyContent");
                ShowCharCount();
            }
            return true;
        };
    }

    // The initial state is the first colour tile, the private scope with the group row hidden, and
    // that scope's categories.
    FillGroupCombo();
    if (!m_colourTiles.empty()) {
        OnColourTile(m_colourTiles.front());
    }
    if (m_groupLayout) {
        m_groupLayout->SetVisible(false);
    }
    if (m_priOption) {
        m_priOption->Selected(true, false);
    }
    FillCategoryCombo(2, 0);
    // The skin's default label texts are captured before anything changes them. ShowSourceLabel
    // falls back to the first, and ShowCharCount prefixes the second.
    m_fileLabelText = m_fileLabel ? m_fileLabel->GetText() : std::u16string();
    m_confirmTipText = m_confirmTip ? m_confirmTip->GetText() : std::u16string();
    if (m_list) {
        m_list->SetHeaderChecked(true);
    }
    ShowStep(0);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
    // Registering with the client comes last, once every control the message handlers use has been
    // looked up.
    m_self = m_hWnd;
    AiChatClient::GetInstance().SetWindow(m_hWnd);
}

void CAiChatWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        OnClose();
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

// --- Steps ---

void CAiChatWnd::ShowStep(int step) {
    // Only the current step's option stays enabled, so the agent moves forward only through the
    // step buttons. Each tab index equals the step number.
    m_currentStep = step;
    Logger::GetInstance().Info("CAiChatWnd::OnNotifyShowTabOptionStep" + std::to_string(step + 1));
    for (int i = 0; i < 3; ++i) {
        if (m_steps[i]) {
            m_steps[i]->SetEnabled(i == step);
            if (i == step) {
                m_steps[i]->Selected(true, false);
            }
        }
    }
    if (m_tabs) {
        m_tabs->SelectItem(step, false);
    }
}

int CAiChatWnd::GetStep() const {
    return m_currentStep;
}

void CAiChatWnd::FillGroupCombo() {
    GlobalData& data = GlobalData::GetInstance();
    // Without group edit permission the group combo is never filled or bound.
    if (!m_groupCombo || !data.canEditGroup.load()) {
        return;
    }
    m_groupCombo->RemoveAll();
    const int shown = data.loginUser.faqGroup.id;
    // Only groups with "edit:group" permission are listed. The login's current FAQ group is
    // preselected when listed, otherwise the first row.
    int selected = -1;
    for (const UserGroup& group : data.loginUser.loginInfo.user.groups) {
        if (data.LacksPermission(group.id, "edit:group")) {
            continue;
        }
        const int index = AddNameRow(*m_groupCombo, Utf8ToUtf16(group.name), group.id);
        if (group.id == shown) {
            selected = index;
        }
    }
    if (m_groupCombo->GetCount() > 0) {
        m_groupCombo->SelectItem(selected >= 0 ? selected : 0, false, false);
    }
    // The flag keeps repeated fills from stacking handlers. Picking a group also switches the
    // scope to the group knowledge base.
    if (!m_groupComboBound) {
        m_groupComboBound = true;
        m_groupCombo->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_ITEMSELECT && m_groupCombo->GetCurSel() >= 0) {
                if (m_grpOption) {
                    m_grpOption->Selected(true, false);
                }
                OnScope(3);
            }
            return true;
        };
    }
}

void CAiChatWnd::FillCategoryCombo(int scope, int groupId) {
    if (!m_categoryCombo) {
        return;
    }
    m_categoryCombo->RemoveAll();
    const KnowledgeNode* root = GlobalData::GetInstance().faqConf.RootOf(scope);
    if (!root) {
        return;
    }
    // A blank first row with tag 0 means no category. OnNotifyUpload refuses it because it
    // requires a category id above 0.
    m_categoryCombo->AddItem(u"", 0, {}, 25);
    for (const std::unique_ptr<KnowledgeNode>& category : root->SubCates) {
        // The group knowledge base shows only the categories of the given group.
        if (scope == 3 && category->GroupId != groupId) {
            continue;
        }
        AddNameRow(*m_categoryCombo, category->AnswerOrName, category->Id);
    }
    m_categoryCombo->SelectItem(0, false, false);
}

void CAiChatWnd::OnScope(int scope) {
    GlobalData& data = GlobalData::GetInstance();
    if (scope == 3) {
        if (!data.canEditGroup.load()) {
            return;
        }
        if (m_groupLayout) {
            m_groupLayout->SetVisible(true);
        }
        // When no group is selected, the login user's own group id is used instead.
        int groupId = SelectedTag(m_groupCombo);
        if (!m_groupCombo || m_groupCombo->GetCurSel() < 0) {
            groupId = data.loginUser.loginInfo.user.groupId;
        }
        FillCategoryCombo(3, groupId);
        return;
    }
    if (m_groupLayout) {
        m_groupLayout->SetVisible(false);
    }
    FillCategoryCombo(scope, 0);
}

void CAiChatWnd::OnColourTile(CControlUI* clicked) {
    m_colourValue.clear();
    m_colourName.clear();
    // The first tile gets the blue check image and the others get the plain one. Unclicked tiles
    // have their mark removed.
    for (size_t i = 0; i < m_colourTiles.size(); ++i) {
        CControlUI* tile = m_colourTiles[i];
        if (tile == clicked) {
            tile->SetAttribute(u"foreimage", i == 0 ? u"file='image/selected_16_blue.png' dest='4,4,20,20'"
                                                    : u"file='image/selected_16.png' dest='4,4,20,20'");
            m_colourValue = tile->GetUserData();
            m_colourName = tile->GetToolTip();
        } else {
            tile->SetAttribute(u"foreimage", u"");
        }
    }
    // If the clicked control gave neither a value nor a name, the first tile's colour is used, so
    // the import always has one.
    if (m_colourValue.empty() && m_colourName.empty() && !m_colourTiles.empty()) {
        m_colourValue = m_colourTiles.front()->GetUserData();
        m_colourName = m_colourTiles.front()->GetToolTip();
    }
}

// --- Source ---

bool CAiChatWnd::Ask(std::u16string_view text, UINT style) {
    return ShowMessageBox(m_hWnd, text, kProductCaption, style) == IDYES;
}

void CAiChatWnd::Refuse(std::u16string_view text) {
    ShowMessageBox(m_hWnd, text, kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
}

void CAiChatWnd::OnSelectFile() {
    AiChatClient& client = AiChatClient::GetInstance();
    // A typed text source wins over a file in OnNotifyUpload, so switching to a file needs
    // confirmation.
    if (!client.content.empty() && !Ask(u"提示：您已经输入过文本内容\n\n确实要改用电脑文件吗？")) {
        return;
    }
    FileDialogRequest request;
    request.owner = m_hWnd;
    request.title = u"选择文件";
    request.filters = {{u"电脑文件 (txt、pdf、doc、xls)", u"*.txt;*.pdf;*.doc;*.docx;*.xls;*.xlsx;"},
                       {u"文本文件 (*.txt)", u"*.txt"},
                       {u"PDF文件 (*.pdf)", u"*.pdf"},
                       {u"Word文件 (*.doc;*.docx)", u"*.doc;*.docx;"},
                       {u"Excel文件 (*.xls;*.xlsx)", u"*.xls;*.xlsx;"}};
    const FileDialogResult result = RunFileDialog(request);
    if (result.paths.empty()) {
        return;
    }
    // The old path is dropped before the size check, so a rejected file leaves no source selected.
    m_filePath.clear();
    const std::u16string& path = result.paths.front();
    const int64_t size = GetFileSize64(path);
    if (size < kSmallestSource || size > kLargestSource) {
        // A size check failure (negative size) is reported as 0 B. For example, 60 MB or 3 B is
        // refused.
        Refuse(FormatFileTooLarge(kSizeText, size < 0 ? 0 : size));
        return;
    }
    m_filePath = path;
    if (m_fileLabel) {
        m_fileLabel->SetText(m_filePath);
    }
    if (m_uploadBtn) {
        m_uploadBtn->SetText(kUploadFileText);
    }
    // Clearing the typed content puts OnNotifyUpload into file mode.
    client.content.clear();
}

void CAiChatWnd::OnDirectInput() {
    // Switching from a chosen file to typed text needs confirmation.
    if (!m_filePath.empty() && !Ask(u"提示：您已经选择了电脑文件\n\n确实要直接输入内容吗？")) {
        return;
    }
    if (m_services.runInput) {
        // The wizard may be closed (with the program) while the dialog runs; then nothing of it is
        // touched any more.
        const HWND self = m_hWnd;
        m_services.runInput(self);
        if (!IsWindow(self)) {
            return;
        }
    }
    AiChatClient& client = AiChatClient::GetInstance();
    // Only input that actually left text drops the file. An input cancelled with no text keeps the
    // chosen file.
    if (!client.content.empty()) {
        m_filePath.clear();
    }
    ShowSourceLabel();
}

void CAiChatWnd::ShowSourceLabel() {
    const std::u16string& content = AiChatClient::GetInstance().content;
    if (m_fileLabel) {
        // The label prefers typed text, then the file path, then the skin's default text.
        m_fileLabel->SetText(!content.empty() ? content : !m_filePath.empty() ? m_filePath : m_fileLabelText);
    }
    if (m_uploadBtn) {
        m_uploadBtn->SetText(content.empty() ? kUploadFileText : kConfirmTextText);
    }
}

void CAiChatWnd::OnNotifyUpload() {
    GlobalData& data = GlobalData::GetInstance();
    AiChatClient& client = AiChatClient::GetInstance();
    // The scope comes from the first selected option's tag, or 0 if none is selected.
    const COptionUI* chosen = m_priOption && m_priOption->IsSelected()   ? m_priOption
                              : m_pubOption && m_pubOption->IsSelected() ? m_pubOption
                              : m_grpOption && m_grpOption->IsSelected() ? m_grpOption
                                                                         : nullptr;
    m_scopeType = chosen ? static_cast<int>(chosen->GetTag()) : 0;
    m_scopeName = GetScopeName(m_scopeType, true);
    m_groupId = -1;
    m_groupName.clear();
    // The group is read only with group permission. Otherwise m_groupId stays -1 and goes into the
    // import form as -1.
    if (data.canEditGroup.load() && m_groupCombo && m_groupCombo->GetCurSel() >= 0) {
        m_groupId = SelectedTag(m_groupCombo);
        m_groupName = RowName(m_groupCombo);
    }
    m_categoryId = 0;
    m_categoryName.clear();
    if (m_categoryCombo && m_categoryCombo->GetCurSel() >= 0) {
        m_categoryId = SelectedTag(m_categoryCombo);
        m_categoryName = RowName(m_categoryCombo);
    }
    if (m_categoryId <= 0) {
        Refuse(u"请选择分类");
        return;
    }
    // An empty client content means the source is the chosen file.
    const bool fileMode = client.content.empty();
    if (fileMode) {
        if (m_filePath.empty()) {
            Refuse(u"请选择电脑文件");
            return;
        }
        // The size is checked again because the file may have changed or vanished since it was
        // picked.
        const int64_t size = GetFileSize64(m_filePath);
        if (size < 0) {
            Refuse(u"文件不存在");
            return;
        }
        if (size < kSmallestSource || size > kLargestSource) {
            Refuse(FormatFileTooLarge(kSizeText, size));
            return;
        }
    }
    std::u16string question = u"导入确认：\n\n知识库：" + m_scopeName;
    if (data.canEditGroup.load() && m_scopeType == 3) {
        question += u"\n部　门：" + m_groupName;
    }
    question += u"\n分　类：" + m_categoryName + u"\n背景色：" + m_colourName;
    if (fileMode) {
        question += u"\n\n文　件：" + m_filePath;
    }
    if (!Ask(question)) {
        return;
    }
    // Typed text needs no upload, so it goes straight to step 1 for confirmation.
    if (!fileMode) {
        m_filePath.clear();
        if (m_fileLabel) {
            m_fileLabel->SetText(u"");
        }
        ShowStep(1);
        SetContentText(client.content);
        return;
    }
    if (m_services.queueTask) {
        // The upload reply comes back to this window as WM_AI_FILE_UPLOADED, with an AiFileReply
        // attached.
        auto task = std::make_unique<HttpTask>(101, 0, -1, Utf16ToUtf8(ServiceUrl(kApiAiFile)),
                                               FieldMap{{"uploadFiles", Utf16ToUtf8(m_filePath)}});
        task->replyWindow = m_hWnd;
        m_services.queueTask(std::move(task));
    }
}

void CAiChatWnd::OnTextLoaded(bool ok) {
    // The value is taken before checking ok, so the message's data is released on every path.
    std::optional<std::u16string> text = TakeMessageValue<std::u16string>();
    if (!ok || !text) {
        // The agent sees the failure and can upload again rather than generate from nothing.
        Refuse(u"文件内容获取失败，请稍候再试");
        ShowStep(0);
        return;
    }
    SetContentText(*text);
}

void CAiChatWnd::SetContentText(std::u16string_view text) {
    if (!m_content) {
        return;
    }
    m_content->SetText(text);
    // The count shows at once, not only after the agent's first change.
    ShowCharCount();
    m_content->SetFocus();
}

void CAiChatWnd::ShowCharCount() {
    // The count is in UTF-16 units of the editor text. For example, 12 characters give the default
    // tip plus "（字数12）".
    const std::u16string text =
        m_confirmTipText + u"（字数" + Utf8ToUtf16(std::to_string(ContentText().size())) + u"）";
    // SetText is skipped when the tip already reads the same.
    if (m_confirmTip && m_confirmTip->GetText() != text) {
        m_confirmTip->SetText(text);
    }
}

std::u16string CAiChatWnd::ContentText() const {
    return m_content ? m_content->GetText() : std::u16string();
}

// --- Generation ---

void CAiChatWnd::OnNotifyNextConfirm() {
    Logger::GetInstance().Info("CAiChatWnd::OnNotifyNextConfirm");
    AiChatClient& client = AiChatClient::GetInstance();
    // The editor text, including any edits the agent made in step 1, becomes the source sent to
    // the generator.
    client.content = ContentText();
    if (client.content.empty()) {
        Refuse(u"请输入内容");
        return;
    }
    // The limit is fetched only while unknown and is then cached in the client. A result below 1
    // counts as a network failure.
    if (client.maxLength < 1) {
        client.maxLength = m_services.fetchMaxLength ? m_services.fetchMaxLength() : 0;
        if (client.maxLength < 1) {
            Refuse(u"网络繁忙，请稍候再试");
            return;
        }
    }
    // The prompt and the content are counted together in UTF-16 units. For example, with maxLength
    // 1000, a prompt of 200 and content of 900 give 1100, which triggers the question.
    const size_t total = Utf8ToUtf16(client.GetSign().prompt).size() + client.content.size();
    if (total > static_cast<size_t>(client.maxLength)) {
        const std::u16string question = u"内容超长（最大" + Utf8ToUtf16(std::to_string(client.maxLength)) + u"，现在" +
                                        Utf8ToUtf16(std::to_string(total)) +
                                        u"）。\n\n继续生成话术的话，会自动截取前面的字符来使用。\n\n是否继续生成话术？";
        if (!Ask(question, 0x1034)) {
            return;
        }
        // On consent the content is cut to its first maxLength units, 1000 in that example.
        client.content = CutUtf16(client.content, static_cast<size_t>(client.maxLength));
    }
    ShowStep(2);
    // The serial returned here is how SwitchMessage and the destructor recognise this wizard's
    // generation.
    m_serial = client.StartThread();
    if (m_services.runProgress) {
        // RunAiChatProcessWnd fills m_progressHwnd while its modal loop runs, and SwitchMessage
        // forwards counts to it through that handle.
        m_services.runProgress(m_hWnd, m_progressHwnd);
    }
}

void CAiChatWnd::ShowNewRows() {
    if (!m_list) {
        return;
    }
    const auto& items = AiChatClient::GetInstance().items;
    for (size_t i = 0; i < items.size(); ++i) {
        const KnowledgeNode& node = *items[i];
        // Items whose id is not above the last shown id are skipped, so each turn adds only new
        // rows. For example, ids 3,4,5 with 4 already shown add only 5, numbered 3 from its
        // position.
        if (node.Id <= m_lastShownId) {
            continue;
        }
        const std::u16string number = Utf8ToUtf16(std::to_string(i + 1));
        // The row tag is the item id, which OnNotifyNextChat reads back from the checked rows.
        m_list->AddRow(static_cast<UINT_PTR>(node.Id), {number, node.Question, node.AnswerOrName, u""},
                       u"编号" + number + u"\n\n" + node.Question + u"\n\n" + node.AnswerOrName, true, 30);
        m_lastShownId = node.Id;
    }
}

void CAiChatWnd::SetChatTip(size_t count) {
    if (m_chatTip) {
        m_chatTip->SetText(DoneText(count));
    }
}

std::u16string CAiChatWnd::GetChatTip() const {
    return m_chatTip ? m_chatTip->GetText() : std::u16string();
}

int CAiChatWnd::GetRowCount() const {
    return m_list ? m_list->GetRowCount() : 0;
}

void CAiChatWnd::OnNotifyNextChat() {
    Logger::GetInstance().Info("CAiChatWnd::OnNotifyNextChat");
    m_pickedIds.clear();
    if (m_list) {
        for (const UINT_PTR tag : m_list->GetCheckedTags()) {
            m_pickedIds.push_back(static_cast<int>(tag));
        }
    }
    if (m_pickedIds.empty()) {
        Refuse(u"请选择需要导入的话术");
        return;
    }
    std::vector<std::string> ids;
    for (const int id : m_pickedIds) {
        ids.push_back(std::to_string(id));
    }
    const LoginUser user = GlobalData::GetInstance().GetLoginUser();
    const std::map<std::string, std::string> params = GlobalData::GetInstance().loginUser.GetRequestParams();
    const auto userId = params.find("userId");
    // The import form is "key=value" pairs joined by '&', with the ids joined by commas, for
    // example "chatId=7&ids=3,5&type=2&userId=…&groupId=-1&categoryId=12&questionColor=…".
    const std::string form = "chatId=" + std::to_string(AiChatClient::GetInstance().GetSign().id) +
                             "&ids=" + JoinStrings(ids, ",") + "&type=" + std::to_string(m_scopeType) +
                             "&userId=" + (userId == params.end() ? std::string() : userId->second) +
                             "&groupId=" + std::to_string(m_groupId) + "&categoryId=" + std::to_string(m_categoryId) +
                             "&questionColor=" + Utf16ToUtf8(m_colourValue);
    if (m_services.runImport) {
        m_services.runImport(m_hWnd, static_cast<int>(m_pickedIds.size()), m_scopeName, form);
    }
}

void CAiChatWnd::OnClose() {
    if (!Ask(u"确实要关闭窗口吗？")) {
        return;
    }
    // Closing always stops the client's thread, whether or not a generation is running.
    AiChatClient::GetInstance().StopThread();
    Close(2);
}

// --- Messages ---

LRESULT CAiChatWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        // An exception is logged and the message is reported as handled with 0, without passing it
        // to the base handler.
        return SwitchMessage(uMsg, wParam, lParam, bHandled);
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CAiChatWnd::HandleCustomMessage");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CAiChatWnd::HandleCustomMessage");
    }
    return 0;
}

LRESULT CAiChatWnd::SwitchMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    AiChatClient& client = AiChatClient::GetInstance();
    Logger& log = Logger::GetInstance();
    switch (uMsg) {
    case WM_AI_CHAT_PROGRESS: {
        bHandled = TRUE;
        log.Info("(Ai Chat Wnd) RECV MSG : WM_AI_CHAT_PROGRESS");
        // lParam carries the serial of the thread that sent the turn. AcceptTurn decides whether
        // the turn's items enter the client's list.
        std::unique_ptr<AiChatTurn> turn = TakeMessageData<AiChatTurn>();
        // A turn of a generation this wizard did not start, or stopped and replaced, is dropped.
        if (!turn || static_cast<uint32_t>(lParam) != m_serial || !client.AcceptTurn(m_serial, *turn)) {
            return 0;
        }
        ShowNewRows();
        if (m_progressHwnd) {
            ::PostMessage(m_progressHwnd, WM_AI_CHAT_PROGRESS, client.items.size(), 0);
        }
        return 0;
    }
    case WM_AI_CHAT_DONE:
        bHandled = TRUE;
        log.Info("(Ai Chat Wnd) RECV MSG : WM_AI_CHAT_DONE");
        // A done message from another serial leaves the tip unchanged.
        if (static_cast<uint32_t>(lParam) != m_serial) {
            return 0;
        }
        if (m_progressHwnd) {
            ::PostMessage(m_progressHwnd, WM_AI_CHAT_DONE, client.items.size(), 0);
        }
        SetChatTip(client.items.size());
        return 0;
    // Posted by the progress popup when the agent stops early. The tip shows whatever was
    // generated so far.
    case WM_AI_CHAT_CANCEL:
        bHandled = TRUE;
        log.Info("(Ai Chat Wnd) RECV MSG : WM_AI_CHAT_CANCEL");
        SetChatTip(client.items.size());
        return 0;
    case WM_AI_FILE_UPLOADED: {
        bHandled = TRUE;
        log.Info("(Ai Chat Wnd) RECV MSG : WM_AI_FILE_UPLOADED");
        const std::unique_ptr<AiFileReply> reply = TakeMessageData<AiFileReply>();
        if (wParam != 1 || !reply) {
            Refuse(FormatOperationError(reply ? reply->message : std::u16string(), u"文件上传失败，请稍候再试"));
            return 0;
        }
        // The object key is kept in the client, and the editor is cleared until the fetched text
        // arrives.
        client.fileUrl = reply->objectKey;
        ShowStep(1);
        SetContentText(u"");
        // Any earlier fetch is stopped and joined first, so only one worker runs and stale text is
        // never posted.
        m_textFetch.request_stop();
        if (m_textFetch.joinable()) {
            m_textFetch.join();
        }
        auto fetch = m_services.fetchSourceText;
        m_textFetch =
            std::jthread([fetch, key = client.fileUrl, file = m_workFile, hwnd = m_hWnd](std::stop_token stop) {
                TransferStopScope scope(stop);
                std::optional<std::u16string> text = fetch ? fetch(key, file) : std::nullopt;
                if (stop.stop_requested()) {
                    return;
                }
                if (text) {
                    ::PostMessage(hwnd, WM_AI_TEXT_LOADED, 1, 0, MakeMessageData(std::move(*text)));
                } else {
                    ::PostMessage(hwnd, WM_AI_TEXT_LOADED, 0, 0);
                }
            });
        return 0;
    }
    case WM_AI_TEXT_LOADED:
        bHandled = TRUE;
        log.Info("(Ai Chat Wnd) RECV MSG : WM_AI_TEXT_LOADED");
        // wParam 1 means the worker attached the text. wParam 0 means the fetch failed.
        OnTextLoaded(wParam == 1);
        return 0;
    default:
        return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
}

void OpenAiChatWnd(HWND owner) {
    // Only one wizard is allowed at a time, found by its window class. A second open brings the
    // existing wizard forward.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CAiChatWnd"))) {
        SetForegroundWindow(open);
        return;
    }
    auto* wizard = WindowImplBase::New<CAiChatWnd>();
    if (!wizard->Create(owner, kTitleAiChat, UI_WNDSTYLE_DIALOG, 0)) {
        return;
    }
    wizard->CenterWindow();
    wizard->ShowModal();
}
