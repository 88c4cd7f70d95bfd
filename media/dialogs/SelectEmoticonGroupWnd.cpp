/*
 * Lets the user pick where an emoticon (modes 5 and 6) or an emoticon group (modes 7 and 8) is
 * copied or moved, then sends one edit request. kModes maps each mode to its caption, task id and
 * endpoint. InitWindow shows the scope options the login user may edit, fills the department combo
 * and sets the window's base size; clicking a scope or choosing a department refills the category
 * combo. OnOk checks the choice, builds the request fields and queues the task through
 * m_queueTask. HandleCustomMessage matches the result messages, either showing the failure and
 * re-enabling the dialog, or telling the owner window and closing.
 */
#include "media/dialogs/SelectEmoticonGroupWnd.h"

#include "data/EmoticonConf.h"
#include "editors/EditorSupport.h"
#include "foundation/Endpoints.h"
#include "foundation/FileUtils.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "media/WorkFiles.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"

namespace {

constexpr ARGB kRed = 0xFFFF0000;
// The department row; the group modes hide the group row of the same height.
constexpr int kRowHeight = 35;

// task and path are handed to MakeEditTask. mode is matched against
// SelectEmoticonGroupFields::mode.
struct ModeInfo {
    int mode;
    const char16_t* caption;
    int task;
    std::u16string_view path;
};

constexpr ModeInfo kModes[] = {
    {5, u"复制表情", 70, kApiEmoticonClone},
    {6, u"移动表情", 71, kApiEmoticonMove},
    {7, u"复制表情分类", 64, kApiEmoticonGroupClone},
    {8, u"移动表情分类", 65, kApiEmoticonGroupMove},
};

// Returns null for any mode outside the table. OnOk then does nothing, and CaptionOf falls back to
// its default caption.
const ModeInfo* ModeOf(int mode) {
    for (const ModeInfo& info : kModes) {
        if (info.mode == mode) {
            return &info;
        }
    }
    return nullptr;
}

// The id of the login user's emoticon group, used to preselect the matching department in the
// group combo.
int PanelDepartment() {
    return GlobalData::GetInstance().loginUser.emoticonGroup.id;
}

} // namespace

std::u16string_view CSelectEmoticonGroupWnd::CaptionOf(int mode) {
    const ModeInfo* info = ModeOf(mode);
    return info ? std::u16string_view(info->caption) : std::u16string_view(u"选择分类");
}

CSelectEmoticonGroupWnd::CSelectEmoticonGroupWnd(SelectEmoticonGroupFields fields, QueueTask queueTask)
    : m_fields(fields), m_queueTask(std::move(queueTask)) {
    // A caller may pass its own queue. Without one, tasks go to the TaskManager singleton.
    if (!m_queueTask) {
        m_queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
    }
}

CSelectEmoticonGroupWnd::~CSelectEmoticonGroupWnd() = default;

void CSelectEmoticonGroupWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    const GlobalData& data = GlobalData::GetInstance();
    m_caption = std::u16string(CaptionOf(m_fields.mode));
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        caption->SetText(m_caption);
    }
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    m_publicOption = m_pm.FindControl<COptionUI>(u"public_option");
    m_privateOption = m_pm.FindControl<COptionUI>(u"private_option");
    m_groupOption = m_pm.FindControl<COptionUI>(u"group_option");
    m_groupLayout = m_pm.FindControl(u"group_layout");
    m_groupCombo = m_pm.FindControl<CComboUI>(u"group_combo");
    m_categoryCombo = m_pm.FindControl<CComboUI>(u"category_combo");
    m_okBtn = m_pm.FindControl<CButtonUI>(u"select_category_btn");
    // DT_NOPREFIX keeps an ampersand in a group name as plain text instead of treating it as a
    // mnemonic prefix.
    for (CComboUI* combo : {m_groupCombo, m_categoryCombo}) {
        if (combo) {
            combo->SetTextStyle(combo->GetTextStyle() | DT_NOPREFIX);
        }
    }
    const bool canPublic = data.canEditPublic.load();
    const bool canPrivate = data.canEditPrivate.load();
    const bool canGroup = data.canEditGroup.load();

    if (CControlUI* categoryLayout = m_pm.FindControl(u"category_layout")) {
        categoryLayout->SetVisible(IsEmoticonMode());
    }
    // In emoticon modes the category combo starts filled with the private scope's groups.
    if (IsEmoticonMode()) {
        ListScopeGroups(2);
    }
    if (m_groupCombo && canGroup) {
        int selected = -1;
        // Only departments the user may edit with "edit:group" are listed. The login user's own
        // emoticon group is preselected when it is among them, and otherwise the first row is.
        for (const UserGroup& group : data.loginUser.loginInfo.user.groups) {
            if (data.LacksPermission(group.id, "edit:group")) {
                continue;
            }
            const int index = AddNameRow(*m_groupCombo, Utf8ToUtf16(group.name), group.id);
            if (group.id == PanelDepartment()) {
                selected = index;
            }
        }
        if (m_groupCombo->GetCount() > 0) {
            m_groupCombo->SelectItem(selected >= 0 ? selected : 0, false, false);
        }
    }

    bool departmentAtStart = false;
    if (IsEmoticonMode()) {
        if (m_publicOption) {
            m_publicOption->SetVisible(canPublic);
        }
        if (m_groupOption) {
            m_groupOption->SetVisible(canGroup);
        }
    } else {
        if (m_publicOption) {
            // For groups, the scope the group already sits in is hidden (public is 1, private is
            // 2). The department option stays visible, because another department is still a real
            // destination.
            m_publicOption->SetVisible(canPublic && m_fields.sourceScope != 1);
        }
        if (m_privateOption) {
            m_privateOption->SetVisible(canPrivate && m_fields.sourceScope != 2);
        }
        if (m_groupOption) {
            m_groupOption->SetVisible(canGroup);
        }
        // When private cannot be offered, public is preselected, and failing that the department
        // scope. The department row is opened later, once the base size is known.
        if (!(m_privateOption && m_privateOption->IsVisible())) {
            if (m_publicOption && m_publicOption->IsVisible()) {
                m_publicOption->Selected(true, false);
            } else if (m_groupOption && m_groupOption->IsVisible()) {
                m_groupOption->Selected(true, false);
                departmentAtStart = true;
            }
        }
    }

    if (m_publicOption && canPublic) {
        // Each handler returns true so the notification keeps its normal processing after the
        // refill.
        m_publicOption->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                ListScopeGroups(1);
            }
            return true;
        };
    }
    if (m_privateOption) {
        m_privateOption->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                ListScopeGroups(2);
            }
            return true;
        };
    }
    if (m_groupOption && m_groupOption->IsVisible()) {
        m_groupOption->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                ShowDepartmentRow();
                ListDepartmentGroups();
            }
            return true;
        };
    }
    if (m_groupCombo && canGroup) {
        m_groupCombo->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_ITEMSELECT) {
                ListDepartmentGroups();
            }
            return true;
        };
    }
    BindClick(m_pm, u"select_category_btn", [this] { OnOk(); });
    BindClick(m_pm, u"cancelbtn", [this] { Close(2); });

    // The base size is the skin's size in emoticon modes. In group modes it drops one row, because
    // the category row is hidden there. ShowDepartmentRow and ListScopeGroups size the window from
    // this base.
    const SIZE size = m_pm.GetClientSize();
    m_baseWidth = size.cx;
    m_baseHeight = size.cy;
    if (!IsEmoticonMode()) {
        m_baseHeight -= kRowHeight;
        ResizeClient(m_baseWidth, m_baseHeight);
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
    }
    // Must come after the base size is set, since ShowDepartmentRow grows the window from
    // m_baseHeight.
    if (departmentAtStart) {
        ShowDepartmentRow();
        ListDepartmentGroups();
    }
}

void CSelectEmoticonGroupWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

std::u16string CSelectEmoticonGroupWnd::GetStatusText() const {
    return m_status ? m_status->GetText() : std::u16string();
}

// Switching to public or private closes the department row, shrinking the window back to its base
// size, and then lists that scope's groups.
void CSelectEmoticonGroupWnd::ListScopeGroups(int scope) {
    GlobalData& data = GlobalData::GetInstance();
    if (data.canEditGroup.load() && m_groupLayout) {
        m_groupLayout->SetVisible(false);
        ResizeClient(m_baseWidth, m_baseHeight);
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    if (!m_categoryCombo) {
        return;
    }
    m_categoryCombo->RemoveAll();
    // Row 0 is a blank placeholder, so OnOk treats selection 0 as "nothing chosen".
    m_categoryCombo->AddItem(u"", 0, {}, data.ScaleToDpi(25));
    if (const EmoticonConf::GroupList* list = data.GetEmoticonConf().ListOfType(scope)) {
        for (const auto& group : *list) {
            // Only top-level groups (ParentId of 0 or less) are offered. For an emoticon, the
            // group it already belongs to is left out.
            if (group->ParentId > 0 || (IsEmoticonMode() && group->Id == m_fields.sourceParent)) {
                continue;
            }
            AddNameRow(*m_categoryCombo, group->Name, group->Id);
        }
    }
    m_categoryCombo->SelectItem(0, false, false);
}

void CSelectEmoticonGroupWnd::ListDepartmentGroups() {
    GlobalData& data = GlobalData::GetInstance();
    if (!data.canEditGroup.load() || !m_categoryCombo || !m_groupCombo || m_groupCombo->GetCurSel() < 0) {
        return;
    }
    // The department is read from the selected row's tag. A negative tag leaves the category combo
    // as it was.
    const int department = SelectedTag(m_groupCombo);
    if (department < 0) {
        return;
    }
    m_categoryCombo->RemoveAll();
    m_categoryCombo->AddItem(u"", 0, {}, data.ScaleToDpi(25));
    if (const EmoticonConf::GroupList* list = data.GetEmoticonConf().ListOfType(3)) {
        for (const auto& group : *list) {
            // Only groups of the chosen department are listed. The source's parent is excluded in
            // every mode, not only for emoticons.
            if (group->GroupId != department || group->Id == m_fields.sourceParent) {
                continue;
            }
            AddNameRow(*m_categoryCombo, group->Name, group->Id);
        }
    }
    m_categoryCombo->SelectItem(0, false, false);
}

void CSelectEmoticonGroupWnd::ShowDepartmentRow() {
    const GlobalData& data = GlobalData::GetInstance();
    if (!data.canEditGroup.load() || !m_groupLayout) {
        return;
    }
    m_groupLayout->SetVisible(true);
    // The window grows by one row, scaled for DPI when adaptDpi is set, on top of the base height.
    ResizeClient(m_baseWidth, m_baseHeight + (data.adaptDpi ? data.ScaleToDpi(kRowHeight) : kRowHeight));
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

int CSelectEmoticonGroupWnd::ChosenScope() const {
    return ChosenScopeOf(m_publicOption, m_groupOption);
}

// Used while the request is in flight. A failed reply calls it with false so the user can try
// again.
void CSelectEmoticonGroupWnd::SetBusy(bool busy) {
    if (m_okBtn) {
        m_okBtn->SetText(busy ? u"提交中" : u"保存");
    }
    EnableBody(!busy);
}

void CSelectEmoticonGroupWnd::ShowError(std::u16string_view text) {
    if (m_status) {
        m_status->SetText(text);
    }
}

void CSelectEmoticonGroupWnd::OnOk() {
    const ModeInfo* mode = ModeOf(m_fields.mode);
    // Clears any earlier message and sets red, so the next error shown appears red.
    ShowError(u"");
    if (m_status) {
        m_status->SetTextColor(kRed);
    }
    if (!mode) {
        return;
    }
    std::map<std::string, std::string> fields;
    if (IsEmoticonMode()) {
        const int target = SelectedTag(m_categoryCombo);
        // Needs a real group: selection index 1 or higher and a tag of 1 or more.
        if (!m_categoryCombo || m_categoryCombo->GetCurSel() < 1 || target < 1) {
            ShowError(u"请选择分类");
            return;
        }
        // Choosing the group the emoticon already sits in needs no request, so the dialog closes
        // with 1.
        if (target == m_fields.sourceParent) {
            Close(1);
            return;
        }
        // Kept so a success can report the destination scope to the owner window.
        m_chosenScope = ChosenScope();
        // type is the emoticon's current scope. categoryId is the destination group.
        fields = {{"type", std::to_string(m_fields.sourceScope)},
                  {"emoticonId", std::to_string(m_fields.sourceId)},
                  {"categoryId", std::to_string(target)},
                  {"getFlag", "1"}};
    } else {
        if (ShowMessageBox(nullptr, u"确实要" + m_caption + u"吗？", kProductCaption,
                           MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL) != IDYES) {
            return;
        }
        const int scope = ChosenScope();
        // The source's department is kept unless the department scope is chosen while its row is
        // shown. An invalid department selection then just closes with 1.
        int department = m_fields.sourceDepartment;
        if (scope == 3 && m_groupLayout && m_groupLayout->IsVisible()) {
            if (!m_groupCombo || m_groupCombo->GetCurSel() < 0 || SelectedTag(m_groupCombo) < 0) {
                Close(1);
                return;
            }
            department = SelectedTag(m_groupCombo);
        }
        // Nothing changes when both scope and department match the source, so no request is sent.
        // For example, a group in department scope with department 12 that the user sends to
        // department 12 closes with 1.
        if (scope == m_fields.sourceScope && department == m_fields.sourceDepartment) {
            Close(1);
            return;
        }
        m_chosenScope = scope;
        fields = {{"emoticonGroupId", std::to_string(m_fields.sourceId)},
                  {"type", std::to_string(scope)},
                  {"groupId", std::to_string(department)},
                  {"userId", GlobalData::GetInstance().loginUser.loginInfo.user.id}};
    }
    SetBusy(true);
    // The request goes out with this window's handle; the second argument is 5 for emoticon modes
    // and 4 for group modes.
    m_queueTask(MakeEditTask(mode->task, IsEmoticonMode() ? 5 : 4, mode->path, std::move(fields), m_hWnd));
}

void CSelectEmoticonGroupWnd::CopyNetworkImages() const {
    const Emoticon* emoticon = GlobalData::GetInstance().GetEmoticonConf().FindEmoticon(m_fields.sourceId);
    // Only emoticons of Type 0 have their files copied. An unknown id does nothing.
    if (!emoticon || emoticon->Type != 0) {
        return;
    }
    // The copy in the agent's group then finds its picture without a download.
    const std::pair<const std::u16string*, std::u16string> copies[] = {
        {&emoticon->LocalFile, GetLocalImagePath(emoticon->Path)},
        {&emoticon->LocalThumbnail, GetLocalThumbnailPath(emoticon->Path)},
    };
    for (const auto& [source, destination] : copies) {
        // Skips a copy when the source or destination path is empty or both are the same. A failed
        // copy is only logged.
        if (source->empty() || destination.empty() || *source == destination) {
            continue;
        }
        CreateDirectories(GetParentFolder(destination));
        if (!CopyIntoPlace(*source, destination)) {
            Logger::GetInstance().Warn("(Select Emoticon Group Wnd) a network emoticon's file was not copied");
        }
    }
}

LRESULT CSelectEmoticonGroupWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    struct Result {
        UINT message;
        const char* name;
        const char16_t* failure; // null for a success
    };
    static constexpr Result kResults[] = {
        {WM_CLONE_EMOTICON_CATEGORY_OK, "WM_CLONE_EMOTICON_CATEGORY_OK", nullptr},
        {WM_CLONE_EMOTICON_CATEGORY_NG, "WM_CLONE_EMOTICON_CATEGORY_NG", u"分类复制失败，请稍候再试"},
        {WM_MOVE_EMOTICON_CATEGORY_OK, "WM_MOVE_EMOTICON_CATEGORY_OK", nullptr},
        {WM_MOVE_EMOTICON_CATEGORY_NG, "WM_MOVE_EMOTICON_CATEGORY_NG", u"分类移动失败，请稍候再试"},
        {WM_CLONE_EMOTICON_OK, "WM_CLONE_EMOTICON_OK", nullptr},
        {WM_CLONE_EMOTICON_NG, "WM_CLONE_EMOTICON_NG", u"表情图复制失败，请稍候再试"},
        {WM_MOVE_EMOTICON_OK, "WM_MOVE_EMOTICON_OK", nullptr},
        {WM_MOVE_EMOTICON_NG, "WM_MOVE_EMOTICON_NG", u"表情图移动失败，请稍候再试"},
    };
    try {
        // Each listed message takes the reply attached to it. A failure entry shows the reply's
        // text, or its own fallback text, and leaves the dialog open.
        for (const Result& result : kResults) {
            if (result.message != uMsg) {
                continue;
            }
            bHandled = TRUE;
            Logger::GetInstance().Info(std::string("(Select Emoticon Group Wnd) RECV MSG : ") + result.name);
            const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
            if (result.failure) {
                ShowError(FormatOperationError(reply ? reply->message : std::u16string(), result.failure));
                SetBusy(false);
                return 0;
            }
            if (uMsg == WM_CLONE_EMOTICON_OK) {
                CopyNetworkImages();
            }
            // The owner gets the source id in wParam and, in lParam, the chosen scope, except
            // after moving an emoticon, which sends 0.
            if (m_fields.owner) {
                ::PostMessage(m_fields.owner, uMsg, static_cast<WPARAM>(m_fields.sourceId),
                              uMsg == WM_MOVE_EMOTICON_OK ? 0 : static_cast<LPARAM>(m_chosenScope));
            }
            ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
            return 0;
        }
    } catch (const std::exception& e) {
        // A thrown exception is logged and the message counts as handled with 0. Unmatched
        // messages fall through to the base class.
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam,
                                              "CSelectEmoticonGroupWnd::HandleCustomMessage");
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

int OpenSelectEmoticonGroupWnd(const SelectEmoticonGroupFields& fields) {
    const std::u16string_view caption = CSelectEmoticonGroupWnd::CaptionOf(fields.mode);
    // The search is by class and caption, so an open dialog of the same mode comes to the front
    // and returns -1. Dialogs of different modes can be open together, while unknown modes share
    // the fallback caption.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CSelectEmoticonGroupWnd"), caption)) {
        SetForegroundWindow(open);
        return -1;
    }
    auto* window = WindowImplBase::New<CSelectEmoticonGroupWnd>(fields);
    if (!window->Create(nullptr, caption, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
