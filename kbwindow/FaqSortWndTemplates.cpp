// The template panel of the knowledge-base window: the service's template groups in a tree and
// the templates of the chosen group in a list, asked for each time the tab is shown (templates are
// not kept in the account database), and the opener of the template window.
#include "kbwindow/FaqSortWnd.h"

#include "data/ConfigManager.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/TemplateFileListItemUI.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

namespace {

// User-data mark set on every template group node.
constexpr std::u16string_view kTemplateGroupKey = u"template_group";

// Builds a request to the service path with the given form fields, and sets the window that its
// reply is delivered to. The path is converted to UTF-8 for the task.
std::unique_ptr<HttpTask> TemplateTask(int kind, std::u16string_view path, std::map<std::string, std::string> fields,
                                       HWND window) {
    auto task = std::make_unique<HttpTask>(kind, 0, 0, Utf16ToUtf8(ServiceUrl(path)), std::move(fields));
    task->replyWindow = window;
    return task;
}

// The tag holds a group or file id stored as a pointer-sized integer. It is narrowed back to int,
// so a stored -1 reads back as -1.
int TagOf(const CControlUI* control) {
    return static_cast<int>(static_cast<intptr_t>(control->GetTag()));
}

} // namespace

// The tree's own handler acts only on a MENU notify whose sender is the tree itself. Each node's
// events go through the handler attached in AddTemplateGroupNode.
void CFaqSortWnd::BindTemplateControls() {
    m_templateTree = m_pm.FindControl<CTreeViewUI>(u"template_tree");
    m_templateList = m_pm.FindControl<CListUI>(u"template_list");
    if (m_templateTree) {
        // A right click on the tree's free area; the nodes report their own.
        m_templateTree->OnNotify += [this](TNotifyUI& msg) {
            if (msg.pSender == m_templateTree && msg.sType == DUI_MSGTYPE_MENU) {
                OnTemplateGroupEvent(msg);
            }
            return true;
        };
    }
}

void CFaqSortWnd::OnSideTemplateTab(COptionUI* option) {
    // When the template page is already current and the same option is chosen again, no request is
    // sent.
    if (m_sideTabs && m_sideTabs->GetCurSel() == kSidePageTemplates && m_currentSideTab == option) {
        return;
    }
    ShowSidePage(option, kSidePageTemplates);
    // The group reply comes back as WM_TEMPLATE_CATEGORY in HandleTemplateMessage. That handler
    // rebuilds the tree and asks for the files of the selected group.
    QueueTask(TemplateTask(80, kApiTemplateSyncCategory, {{"type", "0"}}, m_hWnd));
}

void CFaqSortWnd::AddTemplateGroupNode(int id, const std::u16string& name) {
    if (!m_templateTree) {
        return;
    }
    auto node = std::make_unique<CTreeNodeUI>();
    node->SetItemText(name);
    // The group id is kept in the tag. Clicks read it back to ask for that group's files, and
    // SelectedTemplateGroup reads it to match file replies.
    node->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(id)));
    node->SetUserData(kTemplateGroupKey);
    node->SetAttribute(u"menu", u"false");
    node->SetAttribute(u"font", AsciiToUtf16(std::to_string(ConfigManager::GetInstance().GetSystemSetting().fontNumber)));
    node->SetFixedWidth(0);
    node->SetFixedHeight(30);
    node->SetAttribute(u"itemattr", u"endellipsis=\"true\" noprefix=\"true\"");
    node->SetAttribute(u"folderattr", u"padding=\"0,5,0,0\" width=\"10\" height=\"16\" normalimage=\"\" hotimage=\"\" "
                                      u"focusedimage=\"\" selectedimage=\"\" selectedhotimage=\"\"");
    node->SetVisibleCheckBtn(false);
    // Every event of the node goes to OnTemplateGroupEvent, which acts only on clicks, double
    // clicks and MENU notifies.
    node->OnNotify += [this](TNotifyUI& msg) {
        OnTemplateGroupEvent(msg);
        return true;
    };
    m_templateTree->AddNode(std::move(node));
}

void CFaqSortWnd::RebuildTemplateTree() {
    if (!m_templateTree) {
        return;
    }
    // The tree is emptied and scrolled to the top, then filled in the cache's group order.
    m_templateTree->RemoveAll();
    m_templateTree->SetScrollPos({0, 0});
    for (const auto& group : GlobalData::GetInstance().GetTemplateConf().groups) {
        AddTemplateGroupNode(group->id, group->name);
    }
    if (m_templateTree->GetCount() > 0) {
        // Selecting the first row asks for nothing by itself. The click that fetches that group's
        // files is sent by HandleTemplateMessage.
        m_templateTree->SelectItem(0, false, false);
    }
}

void CFaqSortWnd::OnTemplateGroupEvent(TNotifyUI& msg) {
    // The cast yields null when the tree's free area is the sender.
    auto* node = dynamic_cast<CTreeNodeUI*>(msg.pSender);
    if (msg.sType == DUI_MSGTYPE_ITEMCLICK || msg.sType == DUI_MSGTYPE_ITEMDBCLICK) {
        // A click or double click on a node with a non-negative id requests that group's files.
        if (node && TagOf(node) >= 0) {
            QueueTask(TemplateTask(81, kApiTemplateSync, {{"id", std::to_string(TagOf(node))}, {"type", "0"}}, m_hWnd));
        }
    } else if (msg.sType == DUI_MSGTYPE_MENU) {
        // The tree's free area yields a wParam of -1, while a node yields its group id. The lParam
        // is always -1.
        PostToSelf(WM_CLICKPOPUPTAG, node ? static_cast<WPARAM>(TagOf(node)) : static_cast<WPARAM>(-1), -1);
    }
}

void CFaqSortWnd::ShowTemplateFiles(int groupId) {
    if (!m_templateList) {
        return;
    }
    // The list is cleared before the lookup, so an unknown group or a group with no files leaves
    // the list empty.
    m_templateList->RemoveAll();
    m_templateList->SetScrollPos({0, 0});
    const TemplateGroup* group = GlobalData::GetInstance().GetTemplateConf().FindGroup(groupId);
    if (!group || group->files.empty()) {
        return;
    }
    // A lone file gets number 0, meaning unnumbered. Three files get the numbers 1, 2 and 3.
    const bool numbered = group->files.size() != 1;
    int number = 0;
    for (const auto& file : group->files) {
        auto row = std::make_unique<CTemplateFileListItemUI>();
        row->Init({file->id, file->name, numbered ? ++number : 0, file->replyCount, file->remark});
        if (CButtonUI* view = row->GetViewButton()) {
            view->OnNotify += [this](TNotifyUI& msg) {
                OnTemplateView(msg);
                return true;
            };
        }
        m_templateList->Add(std::move(row));
    }
}

void CFaqSortWnd::OnTemplateView(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        // The view button's tag is carried as wParam of WM_SHOW_TEMPLATE.
        PostToSelf(WM_SHOW_TEMPLATE, static_cast<WPARAM>(TagOf(msg.pSender)), 0);
    }
}

// Returns the id of the selected group. It returns -1 when there is no tree, no selection, or an
// index out of range.
int CFaqSortWnd::SelectedTemplateGroup() const {
    if (!m_templateTree) {
        return -1;
    }
    const int index = m_templateTree->GetCurSel();
    if (index < 0 || index >= m_templateTree->GetCount()) {
        return -1;
    }
    return TagOf(m_templateTree->GetItemAt(index));
}

// Returns true for both template messages, even when their reply is ignored, and false for every
// other message.
bool CFaqSortWnd::HandleTemplateMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    TemplateConf& templates = GlobalData::GetInstance().GetTemplateConf();
    if (uMsg == WM_TEMPLATE_CATEGORY) {
        LogReceived("WM_TEMPLATE_CATEGORY");
        // The reply is taken into a unique_ptr before wParam is checked, so a failed reply's data
        // is still released.
        const std::unique_ptr<TemplateGroupsReply> reply = TakeMessageData<TemplateGroupsReply>();
        if (wParam == 0 || !reply) {
            return true;
        }
        ApplyTemplateGroups(templates, *reply);
        RebuildTemplateTree();
        // After the rebuild, the selection is row 0 whenever any group exists. The made-up click
        // then requests that group's files, so a group reply leads straight to a file request.
        if (m_templateTree) {
            const int index = m_templateTree->GetCurSel();
            if (index >= 0 && index < m_templateTree->GetCount()) {
                TNotifyUI click;
                click.sType = DUI_MSGTYPE_ITEMCLICK;
                click.pSender = m_templateTree->GetItemAt(index);
                OnTemplateGroupEvent(click);
            }
        }
        return true;
    }
    if (uMsg == WM_TEMPLATE_FILE) {
        LogReceived("WM_TEMPLATE_FILE");
        const std::unique_ptr<TemplateFilesReply> reply = TakeMessageData<TemplateFilesReply>();
        if (wParam == 0 || !reply) {
            return true;
        }
        ApplyTemplateFiles(templates, *reply);
        // The templates of a group the agent has left since asking stay in the cache, unshown: the
        // list belongs to the group selected now.
        const int groupId = static_cast<int>(lParam);
        // Example: files were asked for group 7, and the agent then picked group 9. The selection
        // is 9, which is not 7, so the list is left alone. Group 7's files stay only in the cache.
        // With no selection (-1), the reply is shown.
        const int selected = SelectedTemplateGroup();
        if (selected < 0 || selected == groupId) {
            ShowTemplateFiles(groupId);
        }
        return true;
    }
    return false;
}
