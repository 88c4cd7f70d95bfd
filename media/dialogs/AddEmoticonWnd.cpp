/*
 * Lets the user pick local pictures, give each a keyword and add them all to one emoticon group.
 * Chosen files become m_items, shown as list rows that write their titles back by index and post
 * WM_REMOVE_FILE_ROW tagged with m_listGeneration. OnAdd checks the group and any refused files,
 * then drives ImageUploadSteps one item at a time. Each WM_FAQ_UPLOAD_IMG_OK stores a path and
 * starts the next item until every item has one; then SubmitEmoticons queues one request, and its
 * OK reply is passed to the owner and closes the window. A failure re-enables the dialog with
 * stored paths kept, so a retry resumes where it stopped.
 */
#include "media/dialogs/AddEmoticonWnd.h"

#include "data/ConfigManager.h"
#include "data/EmoticonConf.h"
#include "editors/EditorSupport.h"
#include "foundation/Endpoints.h"
#include "foundation/FileDialogs.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "media/ImageUtils.h"
#include "media/WorkFiles.h"
#include "media/dialogs/DocumentDialogSupport.h"
#include "media/dialogs/LocalDocumentWnds.h"
#include "media/dialogs/LocalFileListItemEditUI.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/ImageUploadSteps.h"
#include "service/ObjectStorage.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"

namespace {

constexpr int kTaskAddEmoticon = 66;
// Status text colour used for upload progress and for clearing the status line.
constexpr uint32_t kGrey = 0xFF999999;
// Group names longer than this many UTF-16 units are shown cut in the combo, with the full name
// passed as the item's extra text.
constexpr size_t kComboTextLimit = 44;
// Joins both the keywords and the stored paths of the add request, so entry i of each list belongs
// to the same picture.
constexpr std::u16string_view kSeparator = u"|||";
constexpr std::u16string_view kFilter =
    u"图片文件\0*.png;*.jpg;*.jpeg;*.jfif;*.bmp;*.gif\0PNG (*.png)\0*.png\0JPEG (*.jpg;*.jpeg;*.jfif)\0"
    u"*.jpg;*.jpeg;*.jfif\0位图 (*.bmp)\0*.bmp\0动图 (*.gif)\0*.gif\0\0";

// Renders a count as UTF-16 decimal digits for the confirmation text; for example, 3 becomes u"3".
std::u16string Decimal(size_t value) {
    return AsciiToUtf16(std::to_string(value));
}

} // namespace

// Example: the titles "cat", empty and "dog" give "cat||| |||dog"; no items give an empty string.
std::u16string CAddEmoticonWnd::JoinTitles(const std::vector<Emoticon>& items) {
    std::u16string titles;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            titles += kSeparator;
        }
        titles += items[i].Title.empty() ? std::u16string(u" ") : items[i].Title;
    }
    return titles;
}

// Without an injected queue, tasks go to the TaskManager singleton; injecting one lets the caller
// capture the upload and add requests instead.
CAddEmoticonWnd::CAddEmoticonWnd(AddEmoticonFields fields, QueueTask queueTask)
    : m_fields(fields), m_queueTask(std::move(queueTask)) {
    if (!m_queueTask) {
        m_queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
    }
}

CAddEmoticonWnd::~CAddEmoticonWnd() = default;

void CAddEmoticonWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    // The steps answer to this window, which exists only now.
    ImageUploadSteps::Options options;
    options.window = m_hWnd;
    options.queueTask = m_queueTask;
    options.checkFailedText = u"表情图检查失败";
    m_steps = std::make_unique<ImageUploadSteps>(std::move(options));
    m_steps->SetContentFailedText(u"表情图内容安全检查失败");
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"title")) {
        caption->SetText(kTitleAddEmoticon);
    }
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    m_combo = m_pm.FindControl<CComboUI>(u"emoticon_group_combo");
    m_autoKeyword = m_pm.FindControl<CCheckBoxUI>(u"emoticon_auto_keyword_checkbox");
    m_list = m_pm.FindControl<CListUI>(u"emoticon_list");
    m_addBtn = m_pm.FindControl<CButtonUI>(u"addbtn");
    BindDialogClick(m_pm, u"addbtn", [this] { OnAdd(); });
    BindDialogClick(m_pm, u"cancelbtn", [this] { OnCancel(); });
    BindDialogClick(m_pm, u"add_emoticon_btn", [this] { OnChooseImages(); });
    if (m_autoKeyword) {
        // The checkbox starts from the saved setting. AddFiles reads the setting, not the
        // checkbox, so each toggle writes the config and saves it at once to keep the two in step.
        m_autoKeyword->Selected(ConfigManager::GetInstance().GetSystemSetting().emoticonautokeyword, false);
        m_autoKeyword->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_SELECTCHANGED) {
                ConfigManager& config = ConfigManager::GetInstance();
                config.GetSystemSetting().emoticonautokeyword = m_autoKeyword->IsSelected();
                config.SaveLoginConfig();
            }
            return true;
        };
    }
    if (m_combo) {
        // DT_NOPREFIX shows an ampersand in a group name literally instead of as an accelerator
        // underline.
        m_combo->SetTextStyle(m_combo->GetTextStyle() | DT_NOPREFIX);
    }
    FillCombo();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CAddEmoticonWnd::Notify(TNotifyUI& msg) {
    // The close button goes through OnCancel, so a non-empty list asks for confirmation before
    // closing with code 2.
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        OnCancel();
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

void CAddEmoticonWnd::FillCombo() {
    if (!m_combo) {
        return;
    }
    EmoticonConf& conf = GlobalData::GetInstance().GetEmoticonConf();
    // Scopes 0, 1 and 3 are kept; any other value falls back to 2, so for example 7 lists the
    // private groups.
    const int scope = m_fields.scope == 0 || m_fields.scope == 1 || m_fields.scope == 3 ? m_fields.scope : 2;
    const EmoticonConf::GroupList* list = conf.ListOfType(scope);
    // The combo is cleared before the null check, so a scope without a list shows an empty combo
    // and OnAdd then asks for a group.
    m_combo->RemoveAll();
    if (!list) {
        return;
    }
    for (const auto& group : *list) {
        // Only top-level groups are offered; in the department scope, only the group whose GroupId
        // is the opener's department qualifies.
        if (group->ParentId > 0 || (scope == 3 && group->GroupId != m_fields.departmentId)) {
            continue;
        }
        // A 50-unit name is shown cut and passed in full as the third argument; names of 44 units
        // or fewer pass an empty view.
        const bool cut = group->Name.size() > kComboTextLimit;
        const int index = m_combo->AddItem(cut ? CutPathCategoryText(group->Name) : group->Name,
                                           static_cast<UINT_PTR>(group->Id),
                                           cut ? std::u16string_view(group->Name) : std::u16string_view(), 25);
        // The opener's group is preselected; if none matches, nothing is selected and OnAdd asks
        // for a group.
        if (group->Id == m_fields.groupId) {
            m_combo->SelectItem(index, false, false);
        }
    }
}

void CAddEmoticonWnd::OnChooseImages() {
    AddFiles(ShowOpenFilesDialog(m_hWnd, kFilter, u"请选择表情（按住Ctrl多选）"));
}

void CAddEmoticonWnd::AddFiles(const std::vector<std::u16string>& paths) {
    if (paths.empty()) {
        return;
    }
    // Keywords default to the file's base name only when the auto-keyword setting is on; otherwise
    // rows start empty.
    const bool autoKeyword = ConfigManager::GetInstance().GetSystemSetting().emoticonautokeyword;
    bool oversize = false;
    for (const std::u16string& path : paths) {
        if (!IsImageFile(path)) {
            continue;
        }
        const int64_t size = GetFileSize64(path);
        // A file outside 5 to 5,242,880 bytes is skipped. Only the last such size is kept, and one
        // error is posted after the loop however many files failed.
        if (size < kMinFileSize || size > kMaxFileSize) {
            m_lastOversize = size;
            oversize = true;
            continue;
        }
        // The same path chosen twice stays a single row.
        const bool listed = std::any_of(m_items.begin(), m_items.end(),
                                        [&path](const Emoticon& item) { return item.LocalFile == path; });
        if (listed) {
            continue;
        }
        Emoticon item;
        item.LocalFile = path;
        item.Title = autoKeyword ? GetFileBaseName(path) : std::u16string();
        m_items.push_back(std::move(item));
    }
    // The list is rebuilt before the size error is posted, so accepted files appear even when
    // others were refused.
    RebuildList();
    if (oversize) {
        ::PostMessage(m_hWnd, WM_FILE_SIZE_EXCEEDED, 0, 0);
    }
}

CLocalFileListItemEditUI* CAddEmoticonWnd::GetRow(int index) const {
    return m_list ? dynamic_cast<CLocalFileListItemEditUI*>(m_list->GetItemAt(index)) : nullptr;
}

std::u16string CAddEmoticonWnd::GetStatusText() const {
    return m_status ? m_status->GetText() : std::u16string();
}

void CAddEmoticonWnd::RebuildList() {
    if (!m_list) {
        return;
    }
    m_list->RemoveAll();
    // Each rebuild bumps the generation, so a remove message from a row of an earlier build
    // carries the old value and HandleCustomMessage ignores it.
    ++m_listGeneration;
    for (size_t i = 0; i < m_items.size(); ++i) {
        const int index = static_cast<int>(i);
        auto row = std::make_unique<CLocalFileListItemEditUI>();
        row->CreateItem(m_items[i].LocalFile, m_items[i].Title, u"请输入关键词", m_items[i].LocalFile, index);
        // The title callback writes back by captured index, with a bounds check, because a row's
        // index can lie past the end of m_items.
        row->Bind(m_hWnd, WM_REMOVE_FILE_ROW, m_listGeneration, [this, index](const std::u16string& title) {
            if (index < static_cast<int>(m_items.size())) {
                m_items[static_cast<size_t>(index)].Title = title;
            }
        });
        m_list->Add(std::move(row));
    }
}

void CAddEmoticonWnd::SetStatus(std::u16string_view text, uint32_t color) {
    if (m_status) {
        m_status->SetText(text);
        m_status->SetTextColor(color);
    }
}

void CAddEmoticonWnd::SetBusy(bool busy) {
    if (m_addBtn) {
        m_addBtn->SetText(busy ? u"提交中" : u"保存");
    }
    EnableBody(!busy);
}

int CAddEmoticonWnd::NextItemToUpload() const {
    for (size_t i = 0; i < m_items.size(); ++i) {
        // An item needs uploading while it has a local file but no stored path; the result is -1
        // once every item has one.
        if (m_items[i].Path.empty() && !m_items[i].LocalFile.empty()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void CAddEmoticonWnd::OnAdd() {
    // An empty list closes as success without any request.
    if (m_items.empty()) {
        Close(1);
        return;
    }
    const int group = SelectedTag(m_combo);
    // A tag below 1 means no usable group, so such a selection is rejected just like no selection.
    if (!m_combo || m_combo->GetCurSel() < 0 || group < 1) {
        ShowEditorError(u"请选择表情图所属的分类");
        return;
    }
    const std::u16string groupName = m_combo->GetListItem(m_combo->GetCurSel())->GetText();
    // The loop picks the first item without a stored path and stamps the chosen group on every
    // item. Any previously refused file stops the add with its 1-based position; for example, the
    // third row gives 3.
    m_current = -1;
    for (size_t i = 0; i < m_items.size(); ++i) {
        Emoticon& item = m_items[i];
        item.ParentId = group;
        if (m_current < 0 && item.Path.empty()) {
            m_current = static_cast<int>(i);
        }
        if (m_steps->IsRefused(item.LocalFile)) {
            ShowEditorError(ImageUploadSteps::RefusedImageText(static_cast<int>(i) + 1));
            return;
        }
    }
    // Several pictures need a confirmation that shows the count and the group name; a single
    // picture goes straight on.
    if (m_items.size() > 1 &&
        ShowMessageBox(nullptr,
                       u"确实要添加表情图吗？\n\n添加表情图数量：" + Decimal(m_items.size()) +
                           u"\n\n添加到表情图分类：" + groupName,
                       kProductCaption, MB_YESNO | MB_ICONINFORMATION | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    SetBusy(true);
    // The chosen group replaces the preselected one, so SubmitEmoticons sends it as parentId.
    m_fields.groupId = group;
    // Every item is already stored, as after a failed add request, so only the request is sent
    // again.
    if (m_current < 0) {
        SubmitEmoticons();
        return;
    }
    // A non-empty policy text means uploads are not allowed now; the error is shown and the dialog
    // is re-enabled.
    const std::u16string policyError = GetUploadPolicy(kUploadPolicyImage);
    if (!policyError.empty()) {
        ShowEditorError(policyError);
        SetBusy(false);
        return;
    }
    UploadNextImage();
}

void CAddEmoticonWnd::UploadNextImage() {
    // The progress counts stored items plus the one starting; for example, 1 of 3 stored shows 2
    // of 3.
    const size_t stored = static_cast<size_t>(std::count_if(
        m_items.begin(), m_items.end(), [](const Emoticon& item) { return !item.Path.empty(); }));
    SetStatus(ImageUploadSteps::ProgressText(static_cast<int>(stored) + 1, static_cast<int>(m_items.size())), kGrey);
    m_steps->Start(m_items[static_cast<size_t>(m_current)].LocalFile);
}

void CAddEmoticonWnd::OnImagePassed(const std::u16string& storedPath) {
    // A late result with no current item in range is dropped.
    if (m_current < 0 || m_current >= static_cast<int>(m_items.size())) {
        return;
    }
    Emoticon& item = m_items[static_cast<size_t>(m_current)];
    item.Path = storedPath;
    // The cached copy under the stored path's name: the tiles and sends find it there at once.
    const std::u16string copy = GetLocalImagePath(storedPath);
    CreateDirectories(GetParentFolder(copy));
    // When the copy fails, the item keeps its original local file; the upload still counts as done
    // and the loop goes on.
    if (CopyIntoPlace(item.LocalFile, copy)) {
        item.LocalFile = copy;
        // A thumbnail is made only from a non-empty copy.
        if (GetFileSize64(copy) > 0) {
            CreateImageThumbnail(copy);
        }
    } else {
        Logger::GetInstance().Warn("(Add Emoticon Wnd) the cached copy of an uploaded picture was not made");
    }
    // The next item is searched from the start, so an item left unstored by an earlier failure is
    // also picked up.
    m_current = NextItemToUpload();
    if (m_current >= 0) {
        UploadNextImage();
        return;
    }
    SubmitEmoticons();
}

void CAddEmoticonWnd::OnImageFailed(const std::u16string& error) {
    // The position is 1-based for the failure text, or -1 when no item was current.
    const int position = m_current >= 0 ? m_current + 1 : -1;
    // A content refusal marks the file, so the next OnAdd stops before uploading it again; any
    // other failure allows a plain retry.
    if (m_current >= 0 && m_current < static_cast<int>(m_items.size()) && ImageUploadSteps::IsContentRefusal(error)) {
        m_steps->AddRefused(m_items[static_cast<size_t>(m_current)].LocalFile);
    }
    SetStatus(u"", kGrey);
    ShowEditorError(ImageUploadSteps::FailureText(error, position));
    SetBusy(false);
}

// Sends the scope, the group, and every item's keyword and stored path in one request addressed to
// this window.
void CAddEmoticonWnd::SubmitEmoticons() {
    const GlobalData& data = GlobalData::GetInstance();
    std::u16string paths;
    for (size_t i = 0; i < m_items.size(); ++i) {
        if (i > 0) {
            paths += kSeparator;
        }
        paths += m_items[i].Path;
    }
    std::map<std::string, std::string> fields{
        {"type", std::to_string(m_fields.scope)},
        {"parentId", std::to_string(m_fields.groupId)},
        {"getFlag", "1"},
        {"title", Utf16ToUtf8(JoinTitles(m_items))},
        {"path", Utf16ToUtf8(paths)},
    };
    // ownerId is added only for a department group, and only when the user does not lack
    // edit:group permission on that department.
    if (m_fields.scope == 3 && !data.LacksPermission(m_fields.departmentId, "edit:group")) {
        fields["ownerId"] = std::to_string(m_fields.departmentId);
    }
    m_queueTask(MakeEditTask(kTaskAddEmoticon, 5, kApiEmoticonAdd, std::move(fields), m_hWnd));
}

void CAddEmoticonWnd::OnCancel() {
    // Confirmation is asked only when rows exist; an empty dialog closes at once with code 2.
    if (!m_items.empty() && ShowMessageBox(nullptr, u"确实要取消添加表情吗？", kProductCaption,
                                           MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    Close(2);
}

LRESULT CAddEmoticonWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        // The upload steps see each message first; any message they consume never reaches the
        // switch.
        if (m_steps && m_steps->HandleMessage(uMsg, wParam)) {
            bHandled = TRUE;
            return 0;
        }
        switch (uMsg) {
        case WM_FAQ_UPLOAD_IMG_OK:
            bHandled = TRUE;
            log.Info("(Add Emoticon Wnd) RECV MESSAGE : WM_FAQ_UPLOAD_IMG_OK");
            // TakeResult gives the stored path on OK and the error text on NG.
            OnImagePassed(ImageUploadSteps::TakeResult());
            return 0;
        case WM_FAQ_UPLOAD_IMG_NG:
            bHandled = TRUE;
            log.Info("(Add Emoticon Wnd) RECV MESSAGE : WM_FAQ_UPLOAD_IMG_NG");
            OnImageFailed(ImageUploadSteps::TakeResult());
            return 0;
        case WM_ADD_EMOTICON_OK:
            bHandled = TRUE;
            // The reply is taken only to release it; its content is not used.
            TakeMessageData<TaskReply>();
            log.Info("(Add Emoticon Wnd) POST MSG : WM_ADD_EMOTICON_OK (TO Faq Wnd)");
            // The owner hears WM_ADD_EMOTICON_OK and the dialog closes.
            PassOnAndClose(m_hWnd, m_fields.owner, WM_ADD_EMOTICON_OK, 0);
            return 0;
        case WM_ADD_EMOTICON_NG: {
            bHandled = TRUE;
            const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
            // The dialog stays with its rows: each keeps its stored path, so "add" again only
            // sends the request again.
            SetStatus(u"", kGrey);
            SetBusy(false);
            ShowEditorError(FormatOperationError(reply ? reply->message : std::u16string(), u"表情添加失败，请稍候再试"));
            return 0;
        }
        case WM_FILE_SIZE_EXCEEDED:
            bHandled = TRUE;
            // Shows the size of the last oversize file, as recorded by AddFiles.
            ShowEditorError(FormatFileTooLarge(
                u"表情图添加失败，您选择的文件超过大小限制\n\n- 文件大小应在 5 B ~ 5 MB 之间", m_lastOversize));
            return 0;
        case WM_REMOVE_FILE_ROW: {
            bHandled = TRUE;
            const size_t index = static_cast<size_t>(wParam);
            // wParam is the row index and lParam the list generation; a stale generation or an
            // out-of-range index is ignored.
            if (index < m_items.size() && static_cast<int>(lParam) == m_listGeneration) {
                m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(index));
                RebuildList();
            }
            return 0;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        // An exception is logged, and the message returns 0 without going to the base class.
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CAddEmoticonWnd::HandleCustomMessage");
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

int OpenAddEmoticonWnd(const AddEmoticonFields& fields) {
    // Only one dialog of this class is open at a time. The result is -1 both when one is already
    // open and when creation fails.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CAddEmoticonWnd"))) {
        SetForegroundWindow(open);
        return -1;
    }
    auto* window = WindowImplBase::New<CAddEmoticonWnd>(fields);
    if (!window->Create(nullptr, kTitleAddEmoticon, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    // The modal code is whatever the dialog closed with; for example, OnCancel gives 2.
    return static_cast<int>(window->ShowModal());
}
