/*
 * Creates or renames an emoticon group. Add mode shows a scope choice (public 1, private 2, group
 * 3) limited by the user's rights, while rename mode hides that row and shrinks the window. Save
 * checks the trimmed name locally, builds the form fields and hands an HTTP task to a queue
 * callback, by default the TaskManager. The task's reply arrives as an OK or NG message: OK
 * forwards it to the owner and closes, NG re-enables the dialog and shows the error.
 */
#include "media/dialogs/AddEmoticonGroupWnd.h"

#include "data/EmoticonConf.h"
#include "editors/EditorSupport.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"

namespace {

// Task ids passed to MakeEditTask to tell an add task from a rename task.
constexpr int kTaskAddGroup = 60;
constexpr int kTaskModGroup = 61;
// The scope row, hidden when renaming.
constexpr int kScopeRowHeight = 30;

} // namespace

// Exact, whole-name comparison within the scope's list; for scope 3 only groups whose GroupId
// equals the department are compared, and a missing list counts as unused.
bool IsEmoticonGroupNameUsed(std::u16string_view name, int scope, int departmentId) {
    EmoticonConf& conf = GlobalData::GetInstance().GetEmoticonConf();
    const EmoticonConf::GroupList* list = conf.ListOfType(scope);
    if (!list) {
        return false;
    }
    for (const auto& group : *list) {
        if (scope == 3 && group->GroupId != departmentId) {
            continue;
        }
        if (group->Name == name) {
            return true;
        }
    }
    return false;
}

CAddEmoticonGroupWnd::CAddEmoticonGroupWnd(AddEmoticonGroupFields fields, QueueTask queueTask)
    : m_fields(std::move(fields)), m_queueTask(std::move(queueTask)) {
    // A caller may pass its own queue callback to receive the task; an empty one falls back to the
    // TaskManager.
    if (!m_queueTask) {
        m_queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
    }
}

CAddEmoticonGroupWnd::~CAddEmoticonGroupWnd() = default;

void CAddEmoticonGroupWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    const GlobalData& data = GlobalData::GetInstance();
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        caption->SetText(m_fields.addMode ? kTitleNewCate : kTitleModCate);
    }
    m_pubOption = m_pm.FindControl<COptionUI>(u"pubFaqOption");
    m_priOption = m_pm.FindControl<COptionUI>(u"priFaqOption");
    m_grpOption = m_pm.FindControl<COptionUI>(u"grpFaqOption");
    m_nameEdit = m_pm.FindControl<CEditUI>(u"faqcateedit");
    m_saveBtn = m_pm.FindControl<CButtonUI>(u"saveFaqCatebtn");

    // Options the user has no right to are hidden.
    const bool canPublic = data.canEditPublic.load();
    const bool canGroup = data.canEditGroup.load();
    if (m_pubOption) {
        m_pubOption->SetVisible(canPublic);
    }
    if (m_grpOption) {
        m_grpOption->SetVisible(canGroup);
    }
    // A scope outside 1..3 or one the rights forbid becomes private: scope 3 without group rights
    // turns into 2 and selects the private option.
    if ((m_fields.scope == 1 && !canPublic) || (m_fields.scope == 3 && !canGroup) || m_fields.scope < 1 ||
        m_fields.scope > 3) {
        m_fields.scope = 2;
    }
    COptionUI* chosen = m_fields.scope == 1 ? m_pubOption : m_fields.scope == 3 ? m_grpOption : m_priOption;
    if (chosen) {
        chosen->Selected(true, false);
    }
    if (m_nameEdit && !m_fields.nameAtOpen.empty()) {
        m_nameEdit->SetText(m_fields.nameAtOpen);
    }
    if (CControlUI* scopes = m_pm.FindControl(u"category_layout")) {
        scopes->SetVisible(m_fields.addMode);
    }
    // A rename hides the scope row and shrinks the client by its height, DPI-scaled when adaptDpi
    // is set, and shows the window without activating it.
    if (!m_fields.addMode) {
        const SIZE size = m_pm.GetClientSize();
        const int less = data.adaptDpi ? data.ScaleToDpi(kScopeRowHeight) : kScopeRowHeight;
        ResizeClient(size.cx, size.cy - less);
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    }
    BindClick(m_pm, u"saveFaqCatebtn", [this] { Save(); });
    BindClick(m_pm, u"cancelFaqCatebtn", [this] { Close(2); });
    if (m_nameEdit) {
        m_nameEdit->SetFocus();
    }
}

void CAddEmoticonGroupWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

int CAddEmoticonGroupWnd::ChosenScope() const {
    // A rename hides the whole scope row, so the selection alone counts; an option the rights hide
    // is never selected.
    if (m_pubOption && m_pubOption->IsSelected()) {
        return 1;
    }
    if (m_grpOption && m_grpOption->IsSelected()) {
        return 3;
    }
    return 2;
}

void CAddEmoticonGroupWnd::SetBusy(bool busy) {
    if (m_saveBtn) {
        m_saveBtn->SetText(busy ? u"提交中" : u"保存");
    }
    EnableBody(!busy);
}

void CAddEmoticonGroupWnd::Save() {
    const GlobalData& data = GlobalData::GetInstance();
    const int scope = ChosenScope();
    // Only spaces are trimmed.
    const std::u16string name = TrimW(m_nameEdit ? m_nameEdit->GetText() : std::u16string(), u" ");
    if (name.empty()) {
        ShowEditorError(u"请输入分类名");
        return;
    }
    // An unchanged name closes with 1 only when the scope is also unchanged and parentId is 0;
    // otherwise it is submitted again without the duplicate check.
    if (name == m_fields.nameAtOpen) {
        if (scope == m_fields.scope && m_fields.parentId == 0) {
            Close(1);
            return;
        }
    } else if (IsEmoticonGroupNameUsed(name, scope, m_fields.departmentId)) {
        ShowEditorError(u"该分类名已存在，请重新输入");
        return;
    }
    // Always sent as a top-level group; a rename adds categoryId, and a group-scope save adds
    // ownerId unless LacksPermission reports the department lacks the edit right.
    std::map<std::string, std::string> fields{
        {"type", std::to_string(scope)},
        {"parentId", "0"},
        {"getFlag", "1"},
        {"name", Utf16ToUtf8(name)},
    };
    if (!m_fields.addMode) {
        fields["categoryId"] = std::to_string(m_fields.groupId);
    }
    if (scope == 3 && !data.LacksPermission(m_fields.departmentId, "edit:group")) {
        fields["ownerId"] = std::to_string(m_fields.departmentId);
    }
    // The form stays disabled until an NG reply re-enables it; an OK reply closes the window.
    SetBusy(true);
    auto task = MakeEditTask(m_fields.addMode ? kTaskAddGroup : kTaskModGroup, scope,
                             m_fields.addMode ? kApiEmoticonGroupAdd : kApiEmoticonGroupUpdate, std::move(fields),
                             m_hWnd);
    m_queueTask(std::move(task));
}

LRESULT CAddEmoticonGroupWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        switch (uMsg) {
        case WM_ADD_EMOTICON_GROUP_OK:
        case WM_MOD_EMOTICON_CATEGORY_OK:
            bHandled = TRUE;
            // The reply data is taken so it is released, then the same message goes to the owner
            // before the dialog closes.
            TakeMessageData<TaskReply>();
            PassOnAndClose(m_hWnd, m_fields.owner, uMsg, 0);
            return 0;
        case WM_ADD_EMOTICON_GROUP_NG:
        case WM_MOD_EMOTICON_CATEGORY_NG: {
            bHandled = TRUE;
            const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
            // The server's message is used when present, otherwise the add or rename fallback
            // text.
            const std::u16string text = FormatOperationError(
                reply ? reply->message : std::u16string(),
                uMsg == WM_ADD_EMOTICON_GROUP_NG ? u"分类添加失败，请稍候再试" : u"分类修改失败，请稍候再试");
            SetBusy(false);
            ShowEditorError(text);
            return 0;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        // An exception is logged and the message counts as handled without reaching the base
        // class.
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CAddEmoticonGroupWnd::HandleCustomMessage");
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

int OpenAddEmoticonGroupWnd(const AddEmoticonGroupFields& fields) {
    // Only add mode is limited to one window; renames may open side by side. Returns -1 if one is
    // already open or creation fails, otherwise the modal result.
    if (fields.addMode) {
        if (const HWND open = FindWindow(WindowClassNameOf(u"CAddEmoticonGroupWnd"))) {
            SetForegroundWindow(open);
            return -1;
        }
    }
    auto* window = WindowImplBase::New<CAddEmoticonGroupWnd>(fields);
    if (!window->Create(nullptr, fields.addMode ? kTitleNewCate : kTitleModCate, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
