/*
 * Lets the agent choose a target location for copying or moving a reply (modes 1 and 2) or a
 * category (modes 3 and 4), then sends the request and waits for the answer. kModes ties each mode
 * to its caption, endpoint, task kind, OK and NG messages and fallback error text. InitWindow
 * shows only the scope options the login may edit, hides the rows that do not apply, shrinks the
 * window by them and picks a starting scope. ChooseScope and the combo handlers refill the
 * category combos as choices change. OkReply or OkCategory checks the choice and calls Send, which
 * marks the window busy and queues the task; HandleCustomMessage closes on OK and shows the error
 * on NG.
 */
#include "editors/SelectCateWnd.h"

#include "data/KnowledgeNode.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

namespace {

// One row of the mode table: mode number, caption, endpoint path, task kind, success and failure
// messages with their log names, and the error shown when a failure reply has no message.
struct SelectMode {
    int mode;
    std::u16string_view caption;
    std::u16string_view path;
    int taskKind;
    UINT ok;
    UINT ng;
    const char* okName;
    const char* ngName;
    std::u16string_view fallback;
};

constexpr SelectMode kModes[] = {
    {1, u"复制话术", kApiAnswerClone, 18, WM_CLONEFAQ_OK, WM_CLONEFAQ_NG, "WM_CLONEFAQ_OK", "WM_CLONEFAQ_NG",
     u"话术复制失败，请稍候再试"},
    {2, u"移动话术", kApiAnswerMove, 23, WM_MOVEFAQ_OK, WM_MOVEFAQ_NG, "WM_MOVEFAQ_OK", "WM_MOVEFAQ_NG",
     u"话术移动失败，请稍候再试"},
    {3, u"复制分类", kApiCategoryClone, 25, WM_CLONECATE_OK, WM_CLONECATE_NG, "WM_CLONECATE_OK", "WM_CLONECATE_NG",
     u"分类复制失败，请稍候再试"},
    {4, u"移动分类", kApiCategoryMove, 24, WM_MOVECATE_OK, WM_MOVECATE_NG, "WM_MOVECATE_OK", "WM_MOVECATE_NG",
     u"分类移动失败，请稍候再试"},
};

// Linear search of the table; any mode other than 1 to 4 gives null.
const SelectMode* ModeOf(int mode) {
    for (const SelectMode& entry : kModes) {
        if (entry.mode == mode) {
            return &entry;
        }
    }
    return nullptr;
}

constexpr ARGB kRed = 0xFFFF0000;
constexpr int kRowHeight = 36;

// Scopes 1 and 3 have their own names. Scope 2 and any unknown value share the default name.
std::u16string_view ScopeLongName(int scope) {
    switch (scope) {
    case 1:
        return u"公共知识库";
    case 3:
        return u"部门知识库";
    default:
        return u"个人知识库";
    }
}

// The name of one of the agent's departments, from the rights entries of the login.
std::u16string GroupName(int groupId) {
    // Returns an empty name when the id is not among the login's groups.
    for (const UserGroup& group : GlobalData::GetInstance().loginUser.loginInfo.user.groups) {
        if (group.id == groupId) {
            return Utf8ToUtf16(group.name);
        }
    }
    return {};
}

// Group and parent names in the owner line: five characters, then "...".
std::u16string ShortName(const std::u16string& name) {
    // Names of six or more UTF-16 units are cut to five units plus "...". A 7-unit name shows 5
    // units and "...", while a 5-unit name stays whole.
    return name.size() >= 6 ? name.substr(0, 5) + u"..." : name;
}

// Pixel height of a number of form rows, DPI-scaled when adaptation is on. For example, 2 rows are
// 72 unscaled.
int ScaledRows(int rows) {
    const GlobalData& data = GlobalData::GetInstance();
    const int height = rows * kRowHeight;
    return data.adaptDpi ? data.ScaleToDpi(height) : height;
}

} // namespace

CSelectCateWnd::CSelectCateWnd(SelectCateFields fields, EditorServices services)
    : m_fields(std::move(fields)), m_services(std::move(services)) {}

CSelectCateWnd::~CSelectCateWnd() = default;

void CSelectCateWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    const GlobalData& data = GlobalData::GetInstance();
    const SelectMode* mode = ModeOf(m_fields.mode);
    // An unknown mode still gets a caption, but OnOk will refuse to act.
    m_caption = std::u16string(mode ? mode->caption : u"选择分类");
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        caption->SetText(m_caption);
    }
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    m_publicOption = m_pm.FindControl<COptionUI>(u"public_option");
    m_privateOption = m_pm.FindControl<COptionUI>(u"private_option");
    m_groupOption = m_pm.FindControl<COptionUI>(u"group_option");
    m_groupLayout = m_pm.FindControl(u"group_layout");
    m_groupCombo = m_pm.FindControl<CComboUI>(u"group_combo");
    m_categoryLayout = m_pm.FindControl(u"category_layout");
    m_categoryCombo = m_pm.FindControl<CComboUI>(u"category_combo");
    m_subCategoryLayout = m_pm.FindControl(u"sub_category_layout");
    m_subCategoryCombo = m_pm.FindControl<CComboUI>(u"sub_category_combo");
    m_okBtn = m_pm.FindControl<CButtonUI>(u"select_category_btn");
    // Each scope option is shown only if the login may edit that scope.
    const bool canPublic = data.canEditPublic.load();
    const bool canPrivate = data.canEditPrivate.load();
    const bool canGroup = data.canEditGroup.load();
    if (m_publicOption) {
        m_publicOption->SetVisible(canPublic);
    }
    if (m_privateOption) {
        m_privateOption->SetVisible(canPrivate);
    }
    if (m_groupOption) {
        m_groupOption->SetVisible(canGroup);
    }
    for (CComboUI* combo : {m_groupCombo, m_categoryCombo, m_subCategoryCombo}) {
        if (combo) {
            combo->SetTextStyle(combo->GetTextStyle() | DT_NOPREFIX);
        }
    }

    // Counts the rows taken out of the layout; the window is later shrunk by exactly that many
    // rows.
    int hiddenRows = 0;
    CControlUI* ownerLayout = m_pm.FindControl(u"owner_layout");
    if (!IsReplyMode()) {
        if (m_subCategoryLayout) {
            m_subCategoryLayout->SetVisible(false);
            ++hiddenRows;
        }
        // The owner line belongs to the reply modes; our layout counts it as a row.
        if (ownerLayout) {
            ownerLayout->SetVisible(false);
            ++hiddenRows;
        }
        // A top-level category that has children cannot become a child. Its parent row is hidden,
        // so OkCategory reads the parent as 0.
        const bool topWithChildren = m_fields.currentParent == 0 && m_fields.hasChildren;
        if (topWithChildren) {
            ShowStatus(u"提示：当前分类已有子分类，不能再修改为其它分类的子分类");
            if (m_categoryLayout) {
                m_categoryLayout->SetVisible(false);
                ++hiddenRows;
            }
        } else {
            // The same hint goes to the status line and the combo tooltip.
            const std::u16string hint = u"提示：" + m_caption + u"为一级分类时，请设置【一级分类】为空";
            ShowStatus(hint);
            if (m_categoryCombo) {
                m_categoryCombo->SetToolTip(hint);
            }
        }
    } else {
        if (ownerLayout) {
            ownerLayout->SetVisible(true);
        }
        // The owner line shows where the reply now sits: the scope name (or the shortened
        // department name for scope 3), then the shortened name of the category's parent if there
        // is one, then the category's own name.
        const KnowledgeNode* category = data.faqConf.FindCategory(m_fields.currentParent);
        auto* ownerLabel = m_pm.FindControl<CLabelUI>(u"owner_label");
        if (category && ownerLabel) {
            std::u16string text = category->Type == 3 ? ShortName(GroupName(category->GroupId))
                                                      : std::u16string(ScopeLongName(category->Type));
            text += u"  ▶  ";
            if (const KnowledgeNode* parent = data.faqConf.FindCategory(category->ParentId)) {
                text += ShortName(parent->AnswerOrName) + u"  ▶  ";
            }
            text += category->AnswerOrName;
            ownerLabel->SetText(text);
        }
    }

    if (m_groupCombo && canGroup) {
        // An explicit shownGroupId above 0 takes precedence over the login's own group.
        const int shownGroup =
            m_fields.shownGroupId > 0 ? m_fields.shownGroupId : data.loginUser.loginInfo.user.groupId;
        int selected = -1;
        for (const UserGroup& group : data.loginUser.loginInfo.user.groups) {
            // Departments without the edit:group right are left out of the combo.
            if (data.LacksPermission(group.id, "edit:group")) {
                continue;
            }
            const int index = AddNameRow(*m_groupCombo, Utf8ToUtf16(group.name), group.id);
            if (group.id == shownGroup) {
                selected = index;
            }
        }
        if (m_groupCombo->GetCount() > 0) {
            // Falls back to the first row when the wanted department was not listed.
            m_groupCombo->SelectItem(selected >= 0 ? selected : 0, false, false);
        }
    }

    const SIZE size = m_pm.GetClientSize();
    m_windowWidth = size.cx;
    // m_windowHeight is the base height without the group row. ChooseScope adds one row on top of
    // it for scope 3.
    m_windowHeight = size.cy - ScaledRows(hiddenRows);
    ResizeClient(m_windowWidth, m_windowHeight);
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);

    // The starting scope prefers personal, then public, then department. The option is selected
    // before the handlers below are attached, and the combos are filled by a direct call.
    if (canPrivate) {
        if (m_privateOption) {
            m_privateOption->Selected(true, false);
        }
        FillCategoryCombo(2);
    } else if (canPublic) {
        if (m_publicOption) {
            m_publicOption->Selected(true, false);
        }
        ChooseScope(1);
    } else if (canGroup) {
        if (m_groupOption) {
            m_groupOption->Selected(true, false);
        }
        ChooseScope(3);
    }

    for (auto [option, scope] :
         {std::pair{m_publicOption, 1}, std::pair{m_privateOption, 2}, std::pair{m_groupOption, 3}}) {
        // The personal option gets its handler even when it is hidden; public and department only
        // get one when the login may edit them.
        if (!option || (scope == 1 && !canPublic) || (scope == 3 && !canGroup)) {
            continue;
        }
        option->OnNotify += [this, scope](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && static_cast<COptionUI*>(msg.pSender)->IsSelected()) {
                ChooseScope(scope);
            }
            return true;
        };
    }
    if (m_groupCombo && canGroup) {
        m_groupCombo->OnNotify += [this](TNotifyUI& msg) {
            // Picking a department refills the scope-3 categories, which also clears the
            // sub-categories.
            if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
                FillCategoryCombo(3);
            }
            return true;
        };
    }
    if (m_categoryCombo) {
        m_categoryCombo->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
                FillSubCategoryCombo();
            }
            return true;
        };
    }
    BindClick(m_pm, u"select_category_btn", [this] { OnOk(); });
    BindClick(m_pm, u"cancelbtn", [this] { Close(2); });
}

void CSelectCateWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

std::u16string CSelectCateWnd::GetStatusText() const {
    return m_status ? m_status->GetText() : std::u16string();
}

void CSelectCateWnd::ShowStatus(std::u16string_view text) {
    if (m_status) {
        m_status->SetText(text);
    }
}

// Scope 3 shows the group row and grows the window by one row, only if the row is not already
// showing. Other scopes hide the row and return to the base height, but only when the login may
// edit departments.
void CSelectCateWnd::ChooseScope(int scope) {
    const bool canGroup = GlobalData::GetInstance().canEditGroup.load();
    if (scope == 3) {
        if (m_groupLayout && !m_groupLayout->IsOwnVisible()) {
            m_groupLayout->SetVisible(true);
            ResizeClient(m_windowWidth, m_windowHeight + ScaledRows(1));
        }
    } else if (canGroup && m_groupLayout) {
        m_groupLayout->SetVisible(false);
        ResizeClient(m_windowWidth, m_windowHeight);
    }
    FillCategoryCombo(scope);
}

void CSelectCateWnd::FillCategoryCombo(int scope) {
    m_shownScope = scope;
    // The sub-category list depends on the category list, so it is cleared whenever the categories
    // are refilled.
    ResetSubCategoryCombo();
    if (!m_categoryCombo) {
        return;
    }
    m_categoryCombo->RemoveAll();
    // Row 0 is an empty entry with tag 0, meaning no parent category.
    m_categoryCombo->AddItem(u"", 0, {}, 25);
    const KnowledgeNode* root = GlobalData::GetInstance().faqConf.RootOf(scope);
    const int group = scope == 3 ? SelectedTag(m_groupCombo) : 0;
    // For scope 3 with no department selected, only the empty row is offered.
    if (root && !(scope == 3 && (!m_groupCombo || m_groupCombo->GetCurSel() < 0))) {
        for (const auto& category : root->SubCates) {
            if (scope == 3 && category->GroupId != group) {
                continue;
            }
            // In the category modes, the category being copied or moved is left out so it cannot
            // be chosen as its own parent.
            if (!IsReplyMode() && category->Id == m_fields.id) {
                continue;
            }
            AddNameRow(*m_categoryCombo, category->AnswerOrName, category->Id);
        }
    }
    m_categoryCombo->SelectItem(0, false, false);
}

void CSelectCateWnd::ResetSubCategoryCombo() {
    if (!m_subCategoryCombo) {
        return;
    }
    m_subCategoryCombo->RemoveAll();
    m_subCategoryCombo->AddItem(u"", 0, {}, 25);
    m_subCategoryCombo->SelectItem(0, false, false);
}

void CSelectCateWnd::FillSubCategoryCombo() {
    ResetSubCategoryCombo();
    if (!m_subCategoryCombo) {
        return;
    }
    const KnowledgeNode* category = GlobalData::GetInstance().faqConf.FindCategory(SelectedTag(m_categoryCombo));
    // Sub-categories are listed only when the chosen category belongs to the scope the visible
    // options currently show.
    if (!category || category->Type != VisibleSelectedScope()) {
        return;
    }
    for (const auto& sub : category->SubCates) {
        AddNameRow(*m_subCategoryCombo, sub->AnswerOrName, sub->Id);
    }
    m_subCategoryCombo->SelectItem(0, false, false);
}

int CSelectCateWnd::VisibleSelectedScope() const {
    return ChosenScopeOf(m_publicOption, m_groupOption);
}

void CSelectCateWnd::SetBusy(bool busy) {
    if (m_okBtn) {
        m_okBtn->SetText(busy ? u"提交中" : u"保存");
    }
    // While busy, the whole body is disabled, so no second request can start.
    EnableBody(!busy);
}

void CSelectCateWnd::OnOk() {
    if (!ModeOf(m_fields.mode)) {
        return;
    }
    if (IsReplyMode()) {
        OkReply();
    } else {
        OkCategory();
    }
}

void CSelectCateWnd::OkReply() {
    ShowStatus(u"");
    if (m_status) {
        m_status->SetTextColor(kRed);
    }
    const int top = SelectedTag(m_categoryCombo);
    // Index 0 (the empty row) or a tag below 1 means no top category was chosen.
    if (!m_categoryCombo || m_categoryCombo->GetCurSel() < 1 || top < 1) {
        ShowStatus(u"请选择一级分类");
        return;
    }
    const int sub = SelectedTag(m_subCategoryCombo);
    // A chosen sub-category wins over its top category. Top 12 with sub tag 0 targets 12, and top
    // 12 with sub 34 targets 34.
    const int target = sub >= 1 ? sub : top;
    // If the target is the current parent, a move is refused, while a copy asks to clone in place
    // and continues only on Yes.
    if (target == m_fields.currentParent) {
        if (m_fields.mode == 2) {
            ShowMessageBox(nullptr, u"请选择不同的保存位置", kProductCaption, MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
            return;
        }
        const int answer =
            ShowMessageBox(nullptr,
                           u"确实要克隆话术吗？\n\n原地克隆提示：\n- 您并没有为克隆话术选择新的所属分类\n- "
                           u"克隆话术将直接添加到当前分类下",
                           kProductCaption, MB_ICONWARNING | MB_YESNO | MB_SYSTEMMODAL);
        if (answer != IDYES) {
            return;
        }
    }
    Send({{"answerId", std::to_string(m_fields.id)}, {"categoryId", std::to_string(target)}, {"getFlag", "1"}});
}

void CSelectCateWnd::OkCategory() {
    const GlobalData& data = GlobalData::GetInstance();
    // Personal scope (2) is the default unless the public or department option is both visible and
    // selected.
    int scope = 2;
    if (m_publicOption && m_publicOption->IsVisible() && m_publicOption->IsSelected()) {
        scope = 1;
    } else if (m_groupOption && m_groupOption->IsVisible() && m_groupOption->IsSelected()) {
        scope = 3;
    }
    int parent = 0;
    std::u16string parentName;
    // The parent is read only while its row is showing; otherwise it stays 0, meaning top level.
    if (m_categoryCombo && m_categoryLayout && m_categoryLayout->IsVisible()) {
        parent = SelectedTag(m_categoryCombo);
        if (const KnowledgeNode* chosen = data.faqConf.FindCategory(parent)) {
            parentName = chosen->AnswerOrName;
        }
    }
    // The department defaults to the login's own group and is replaced by the combo's choice when
    // the group row is showing.
    int group = data.loginUser.loginInfo.user.groupId;
    std::u16string groupName = GroupName(group);
    const bool groupRowShown =
        scope == 3 && m_groupLayout && m_groupLayout->IsVisible() && m_groupCombo && m_groupCombo->GetCurSel() >= 0;
    if (groupRowShown) {
        group = SelectedTag(m_groupCombo);
        groupName = GroupName(group);
    }
    // When scope, parent and (for scope 3) department all match the current ones, nothing would
    // change, so the user is asked to pick another place.
    if (scope == m_fields.scope && parent == m_fields.currentParent && (scope != 3 || group == m_fields.groupId)) {
        ShowMessageBox(nullptr, u"请选择不同的保存位置", kProductCaption, MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
        return;
    }
    parentName = CutName(parentName, 25);
    // The confirmation states the current scope and level, then the target scope, department when
    // shown, and the parent category when one was chosen.
    std::u16string question = u"确实要" + m_caption + u"【" + m_fields.name + u"】吗？" + u"\n\n该分类属于【" +
                              std::u16string(ScopeLongName(m_fields.scope)) + u"】" +
                              (m_fields.currentParent > 0 ? u"的【二级分类】" : u"的【一级分类】") + u"\n\n" +
                              m_caption + u"为【" + std::u16string(ScopeLongName(scope)) + u"】";
    if (groupRowShown) {
        question += u"【" + groupName + u"】";
    }
    question += parent > 0 ? u"的【二级分类】\n- 指定一级分类为【" + parentName + u"】" : u"的【一级分类】";
    // Nothing is sent unless the user answers Yes.
    if (ShowMessageBox(m_hWnd, question, kProductCaption, MB_ICONWARNING | MB_YESNO | MB_SYSTEMMODAL) != IDYES) {
        return;
    }
    ShowStatus(u"");
    if (m_status) {
        m_status->SetTextColor(kRed);
    }
    std::map<std::string, std::string> fields{
        {"categoryId", std::to_string(m_fields.id)},
        {"type", std::to_string(scope)},
        {"parentId", std::to_string(parent)},
    };
    // Only scope 3 requests carry the owning department.
    if (scope == 3) {
        fields["ownerId"] = std::to_string(group);
    }
    Send(std::move(fields));
}

void CSelectCateWnd::Send(std::map<std::string, std::string> fields) {
    const SelectMode* mode = ModeOf(m_fields.mode);
    // Without a task queue nothing is sent, and the window stays usable.
    if (!mode || !m_services.queueTask) {
        Logger::GetInstance().Warn("(Select Cate Wnd) no task queue: nothing sent");
        return;
    }
    // The button shows the busy text before queuing. The task's answers are addressed to this
    // window's handle.
    SetBusy(true);
    m_services.queueTask(MakeEditTask(mode->taskKind, 1, mode->path, std::move(fields), m_hWnd));
}

LRESULT CSelectCateWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        // Every mode's OK and NG messages are accepted, whatever m_fields.mode is.
        for (const SelectMode& mode : kModes) {
            if (uMsg == mode.ok) {
                bHandled = TRUE;
                log.Info(std::string("(Select Cate Wnd) RECV MSG : ") + mode.okName);
                // The attached reply is taken and dropped; its content is not used on success.
                TakeMessageData<TaskReply>();
                // The same message, with the item id in wParam, is handed to the owner by
                // PassOnAndClose.
                PassOnAndClose(m_hWnd, m_fields.owner, uMsg, static_cast<WPARAM>(m_fields.id));
                return 0;
            }
            if (uMsg == mode.ng) {
                bHandled = TRUE;
                log.Info(std::string("(Select Cate Wnd) RECV MSG : ") + mode.ngName);
                const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
                const SelectMode* own = ModeOf(m_fields.mode);
                // The server's message is formatted with this window's own fallback text, or the
                // matched mode's fallback when the window's mode is unknown.
                ShowStatus(FormatOperationError(reply ? reply->message : std::u16string(),
                                                own ? own->fallback : mode.fallback));
                // The body is enabled again so the user can retry or cancel.
                SetBusy(false);
                return 0;
            }
        }
    } catch (const std::exception& e) {
        // The exception is logged, and the message then falls through to the base handler.
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CSelectCateWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Unlike the hotkey windows, this one does not check for an open instance. Returns -1 when
// creation fails, otherwise the ShowModal result.
int OpenSelectCateWnd(const SelectCateFields& fields, std::u16string_view title) {
    auto* window = WindowImplBase::New<CSelectCateWnd>(fields);
    if (!window->Create(fields.owner, title, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
