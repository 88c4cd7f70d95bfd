/*
 * Dialog that adds a reply category or renames one. InitWindow finds the controls and settles the
 * scope on one whose option is visible. It fills the parent combo with that scope's top-level
 * categories and, in modify mode, hides the level row and shrinks the window by its height. Save
 * checks the input and closes with code 1 when nothing changed; otherwise it queues an edit task
 * addressed to this window. The result returns as WM_ADDCATE_OK/NG or WM_MODCATE_OK/NG to
 * HandleCustomMessage. That handler informs the owner and closes, or after save-and-new clears the
 * name for the next category. m_shownScope records which scope the combo lists, so the combo is
 * refilled only when the scope changes.
 */
#include "editors/AddFaqCateWnd.h"

#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

namespace {

// Counts the fixed height plus the top and bottom padding, and 0 for a missing control. A 30-pixel
// row with 5-pixel padding on each side gives 40.
int FullHeight(const CControlUI* control) {
    if (!control) {
        return 0;
    }
    const RECT padding = control->GetPadding();
    return control->GetFixedHeight() + padding.top + padding.bottom;
}

// Trims only ASCII spaces, and a text of nothing but spaces becomes empty. For "  ab ", first is 2
// and last is 3, giving substr(2, 2) = "ab".
std::u16string TrimBlanks(std::u16string_view text) {
    const size_t first = text.find_first_not_of(u' ');
    if (first == std::u16string_view::npos) {
        return {};
    }
    const size_t last = text.find_last_not_of(u' ');
    return std::u16string(text.substr(first, last - first + 1));
}

} // namespace

CAddFaqCateWnd::CAddFaqCateWnd(AddFaqCateFields fields, EditorServices services)
    : m_fields(std::move(fields)), m_services(std::move(services)) {}

CAddFaqCateWnd::~CAddFaqCateWnd() = default;

void CAddFaqCateWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        caption->SetText(m_fields.addMode ? kTitleNewCate : kTitleModCate);
    }
    const GlobalData& data = GlobalData::GetInstance();
    m_pubOption = m_pm.FindControl<COptionUI>(u"pub_option");
    m_priOption = m_pm.FindControl<COptionUI>(u"pri_option");
    m_grpOption = m_pm.FindControl<COptionUI>(u"grp_option");
    m_topOption = m_pm.FindControl<COptionUI>(u"top_cate_option");
    m_subOption = m_pm.FindControl<COptionUI>(u"sub_cate_option");
    m_parentCombo = m_pm.FindControl<CComboUI>(u"top_cate_combo");
    m_nameEdit = m_pm.FindControl<CEditUI>(u"cate_edit");
    m_saveBtn = m_pm.FindControl<CButtonUI>(u"save_cate_btn");
    m_categoryLayout = m_pm.FindControl(u"category_layout");
    m_topCateLayout = m_pm.FindControl(u"top_cate_layout");

    // Each option is shown only when the matching edit right in GlobalData is set.
    if (m_pubOption) {
        m_pubOption->SetVisible(data.canEditPublic.load());
    }
    if (m_grpOption) {
        m_grpOption->SetVisible(data.canEditGroup.load());
    }
    // A scope whose option is hidden or missing falls back to private (2). The range check after
    // it makes scope - 1 a valid index into scopeOptions.
    if (m_fields.scope == 1 && !(m_pubOption && m_pubOption->IsVisible())) {
        m_fields.scope = 2;
    }
    if (m_fields.scope == 3 && !(m_grpOption && m_grpOption->IsVisible())) {
        m_fields.scope = 2;
    }
    if (m_fields.scope < 1 || m_fields.scope > 3) {
        m_fields.scope = 2;
    }
    COptionUI* const scopeOptions[] = {m_pubOption, m_priOption, m_grpOption};
    // The control may be absent from the skin, and then no option is selected.
    if (COptionUI* chosen = scopeOptions[m_fields.scope - 1]) {
        chosen->Selected(true, false);
    }
    if (m_parentCombo) {
        // DT_NOPREFIX makes an '&' in a category name show as written instead of underlining the
        // next letter.
        m_parentCombo->SetTextStyle(m_parentCombo->GetTextStyle() | DT_NOPREFIX);
    }
    FillParentCombo(m_fields.scope);
    // In modify mode, a category that has sub-categories keeps its parent fixed.
    if (!m_fields.addMode && m_fields.hasChildren && m_parentCombo) {
        m_parentCombo->SetEnabled(false);
    }
    if (m_nameEdit && !m_fields.nameAtOpen.empty()) {
        m_nameEdit->SetText(m_fields.nameAtOpen);
    }

    // The heights are measured before the rows are hidden, because OnLevelChosen needs them later.
    m_levelRowHeight = FullHeight(m_categoryLayout);
    m_parentRowHeight = FullHeight(m_topCateLayout);
    if (m_categoryLayout) {
        m_categoryLayout->SetVisible(m_fields.addMode);
    }
    const SIZE size = m_pm.GetClientSize();
    m_windowWidth = size.cx;
    m_windowHeight = size.cy;
    // In modify mode the level row is hidden, so the window loses its height. m_windowHeight is
    // then the base size that OnLevelChosen grows from.
    if (!m_fields.addMode) {
        m_windowHeight -= m_levelRowHeight;
        ResizeClient(m_windowWidth, m_windowHeight);
    }
    if (CControlUI* saveNew = m_pm.FindControl(u"save_cate_btn_new")) {
        saveNew->SetVisible(m_fields.addMode);
    }

    // Reacts only when an option becomes selected. The deselect notice of the previous option is
    // ignored, and returning true lets the notification go on.
    for (auto [option, scope] : {std::pair{m_pubOption, 1}, std::pair{m_priOption, 2}, std::pair{m_grpOption, 3}}) {
        if (option) {
            option->OnNotify += [this, scope](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && static_cast<COptionUI*>(msg.pSender)->IsSelected()) {
                    OnScopeChosen(scope);
                }
                return true;
            };
        }
    }
    for (auto [option, sub] : {std::pair{m_topOption, false}, std::pair{m_subOption, true}}) {
        if (option) {
            option->OnNotify += [this, sub](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && static_cast<COptionUI*>(msg.pSender)->IsSelected()) {
                    OnLevelChosen(sub);
                }
                return true;
            };
        }
    }
    BindClick(m_pm, u"save_cate_btn", [this] { Save(false); });
    BindClick(m_pm, u"save_cate_btn_new", [this] { Save(true); });
    // Cancel closes with code 2, as the close button does.
    BindClick(m_pm, u"cancel_cate_btn", [this] { Close(2); });
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    if (m_nameEdit) {
        m_nameEdit->SetFocus();
    }
}

void CAddFaqCateWnd::Notify(TNotifyUI& msg) {
    // The close button ends the dialog with code 2, the same as cancel.
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

int CAddFaqCateWnd::ChosenScope() const {
    // The scope is decided from the public and group options alone.
    return ChosenScopeOf(m_pubOption, m_grpOption);
}

void CAddFaqCateWnd::FillParentCombo(int scope) {
    m_shownScope = scope;
    if (!m_parentCombo) {
        return;
    }
    m_parentCombo->RemoveAll();
    m_parentCombo->AddItem(u"", 0, {}, 25);
    const KnowledgeNode* root = GlobalData::GetInstance().faqConf.RootOf(scope);
    int selected = 0;
    if (root) {
        for (const auto& category : root->SubCates) {
            if (scope == 3 && category->GroupId != m_fields.groupId) {
                continue;
            }
            if (!m_fields.addMode && category->Id == m_fields.categoryId) {
                continue;
            }
            // Remembers the row of the preset parent so it can be preselected.
            const int index = AddNameRow(*m_parentCombo, category->AnswerOrName, category->Id);
            if (category->Id == m_fields.parentId) {
                selected = index;
            }
        }
    }
    m_parentCombo->SelectItem(selected, false, false);
}

// Selecting the scope already shown would otherwise refill the combo and lose the chosen parent.
void CAddFaqCateWnd::OnScopeChosen(int scope) {
    if (scope == m_shownScope) {
        return;
    }
    FillParentCombo(scope);
}

void CAddFaqCateWnd::OnLevelChosen(bool sub) {
    // Both layouts must exist, because each branch resizes both.
    if (!m_categoryLayout || !m_topCateLayout) {
        return;
    }
    const GlobalData& data = GlobalData::GetInstance();
    // Choosing sub-category shows the parent row: the category layout grows to hold both rows, and
    // the window grows by the parent row's height. Choosing top-level returns both to the base
    // size.
    if (sub) {
        m_topCateLayout->SetVisible(true);
        const int height = m_levelRowHeight + m_parentRowHeight;
        // With adaptDpi the measured height goes through ScaleFromDpi before SetFixedHeight.
        m_categoryLayout->SetFixedHeight(data.adaptDpi ? data.ScaleFromDpi(height) : height);
        ResizeClient(m_windowWidth, m_windowHeight + m_parentRowHeight);
    } else {
        m_topCateLayout->SetVisible(false);
        m_categoryLayout->SetFixedHeight(data.adaptDpi ? data.ScaleFromDpi(m_levelRowHeight) : m_levelRowHeight);
        ResizeClient(m_windowWidth, m_windowHeight);
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The button label shows progress while a request is out, and the body is disabled until the
// reply.
void CAddFaqCateWnd::SetBusy(bool busy) {
    if (m_saveBtn) {
        m_saveBtn->SetText(busy ? u"提交中" : u"保存");
    }
    EnableBody(!busy);
}

// The edit right is checked against the scope and group given at opening.
void CAddFaqCateWnd::Save(bool keepOpen) {
    m_keepOpen = keepOpen;
    GlobalData& data = GlobalData::GetInstance();
    if (data.LacksEditRight(m_fields.scope, m_fields.groupId)) {
        ShowEditorError(u"您没有编辑知识库的权限");
        return;
    }
    int scope = m_fields.scope;
    int parent = m_fields.parentId;
    // Only add mode reads the scope and level from the controls. A sub-category needs a parent tag
    // of at least 1, since the empty first row has tag 0. Modify mode keeps the scope and parent
    // from opening.
    if (m_fields.addMode) {
        scope = ChosenScope();
        if (m_subOption && m_subOption->IsSelected()) {
            parent = SelectedTag(m_parentCombo);
            if (parent < 1) {
                ShowEditorError(u"请选择上级分类");
                return;
            }
        } else {
            parent = 0;
        }
    }
    // A missing edit box counts as an empty name and is refused.
    const std::u16string name = TrimBlanks(m_nameEdit ? m_nameEdit->GetText() : std::u16string());
    if (name.empty()) {
        ShowEditorError(u"请输入分类名");
        return;
    }
    // A modification that changes nothing closes with code 1 and sends no request.
    if (name == m_fields.nameAtOpen && scope == m_fields.scope && parent == m_fields.parentId) {
        Close(1);
        return;
    }
    // Names must be unique among siblings of the same scope, parent and group.
    if (data.faqConf.IsCategoryNameUsed(name, scope, parent, m_fields.groupId)) {
        ShowEditorError(u"该分类名已存在，请重新输入");
        return;
    }
    std::map<std::string, std::string> fields{
        {"type", std::to_string(scope)},
        {"parentId", std::to_string(parent)},
        {"getFlag", "1"},
        {"name", Utf16ToUtf8(name)},
    };
    // Only a modification names the category it changes.
    if (!m_fields.addMode) {
        fields["categoryId"] = std::to_string(m_fields.categoryId);
    }
    // The group is sent as owner only for group scope when the user holds edit:group.
    if (scope == 3 && !data.LacksPermission(m_fields.groupId, "edit:group")) {
        fields["ownerId"] = std::to_string(m_fields.groupId);
    }
    // With no task queue nothing is sent, and the window stays editable.
    if (!m_services.queueTask) {
        Logger::GetInstance().Warn("(Add Cate Wnd) no task queue: nothing sent");
        return;
    }
    SetBusy(true);
    // Kept for the OK reply, which adds a new top-level category to the combo while the dialog
    // stays open.
    m_pendingTopLevel = parent == 0;
    m_pendingName = name;
    // The reply is posted to m_hWnd and arrives in HandleCustomMessage.
    m_services.queueTask(MakeEditTask(m_fields.addMode ? 1 : 2, 2,
                                      m_fields.addMode ? kApiCategoryAdd : kApiCategoryUpdate, std::move(fields),
                                      m_hWnd));
}

LRESULT CAddFaqCateWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        switch (uMsg) {
        case WM_ADDCATE_OK:
            bHandled = TRUE;
            // The returned pointer is dropped, so the attached reply is destroyed here even though
            // it is unused.
            TakeMessageData<TaskReply>();
            if (m_fields.owner) {
                ::PostMessage(m_fields.owner, WM_ADDCATE_OK, 0, 0);
            }
            // A plain save closes. Save-and-new stays open for the next category.
            if (!m_keepOpen) {
                ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
                return 0;
            }
            // The new top-level category is a parent for the next one at once.
            if (m_pendingTopLevel && m_parentCombo && ChosenScope() == m_shownScope) {
                // The new category's id arrives in wParam. The row is added only while the combo
                // still lists the chosen scope, since otherwise it would join another scope's
                // list.
                AddNameRow(*m_parentCombo, m_pendingName, static_cast<int>(static_cast<intptr_t>(wParam)));
            }
            SetBusy(false);
            if (m_nameEdit) {
                m_nameEdit->SetText(u"");
            }
            return 0;
        case WM_MODCATE_OK:
            bHandled = TRUE;
            TakeMessageData<TaskReply>();
            // A modification always closes after informing the owner.
            PassOnAndClose(m_hWnd, m_fields.owner, WM_MODCATE_OK, 0);
            return 0;
        case WM_ADDCATE_NG:
        case WM_MODCATE_NG: {
            bHandled = TRUE;
            const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
            // Uses the service's message when there is one, and otherwise the default text for
            // adding or modifying.
            const std::u16string text =
                FormatOperationError(reply ? reply->message : std::u16string(),
                                     uMsg == WM_ADDCATE_NG ? u"分类添加失败，请稍候再试" : u"分类修改失败，请稍候再试");
            // Re-enabling the body lets the user correct the input and save again.
            SetBusy(false);
            ShowEditorError(text);
            return 0;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        // A thrown exception is logged, and the message then goes to the base class.
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CAddFaqCateWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Returns -1 when the window cannot be created, and otherwise the modal result: 1 for an unchanged
// save and 2 for cancel.
int OpenAddFaqCateWnd(const AddFaqCateFields& fields, std::u16string_view title) {
    auto* window = WindowImplBase::New<CAddFaqCateWnd>(fields);
    if (!window->Create(fields.owner, title, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
