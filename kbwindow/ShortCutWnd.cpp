/*
 * Shows every reply of the private, public and group scopes as check-box nodes under their
 * category nodes, with the current quick replies checked, and lets the agent change which replies
 * are quick. BuildTree fills the tree from the global FAQ cache and records two id sets:
 * m_quickIds holds the replies shown checked, and m_hiddenQuickIds holds the quick replies that
 * have no node. OnOk posts the checked ids plus the hidden ids as one HTTP task and queues a
 * PendingSave for it. HandleCustomMessage takes the task's OK or NG answer, oldest pending save
 * first: OK writes that save to the database and NG shows an error.
 */
#include "kbwindow/ShortCutWnd.h"

#include "data/DatabaseManager.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/CheckBoxUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

#include <algorithm>

namespace {

// Fallback text for the status label when a failed save's reply carries no message of its own.
constexpr std::u16string_view kFailSave = u"快捷回复更新失败，请稍候再试";
constexpr std::u16string_view kFolderAttr =
    u"padding=\"0,5,0,0\" width=\"16\" height=\"16\" normalimage=\"image/treeview_normal.png\" "
    u"hotimage=\"image/treeview_hot.png\" focusedimage=\"image/treeview_hot.png\" "
    u"selectedimage=\"image/treeview_selected.png\" selectedhotimage=\"image/treeview_selected_hot.png\"";
constexpr std::u16string_view kItemAttr = u"endellipsis=\"true\" noprefix=\"true\"";
constexpr std::u16string_view kCategoryItemAttr = u"font=\"1\" textpadding=\"10,0,0,0\"";
constexpr std::u16string_view kCheckBoxAttr =
    u"padding=\"10,5,0,0\" width=\"26\" height=\"16\" normalimage=\"file='image/check_normal.png' dest='0,0,16,16' \" "
    u"selectedimage=\"file='image/check_selected.png' dest='0,0,16,16' \" endellipsis=\"true\"";
// User data that marks a tree node as a reply; category nodes carry kCategoryData instead.
constexpr std::u16string_view kReplyData = u"faq";
constexpr std::u16string_view kCategoryData = u"cate";

// Case-insensitive test on user data, so only nodes made by AddReplyNode pass; null is not a
// reply.
bool IsReplyNode(const CTreeNodeUI* node) {
    return node && ToLowerW(node->GetUserData()) == kReplyData;
}

void ApplyNodeAttributes(CTreeNodeUI& node) {
    node.SetAttribute(u"height", u"25");
    node.SetAttribute(u"folderattr", kFolderAttr);
    node.SetAttribute(u"itemattr", kItemAttr);
}

// Two-digit, one-based place number for a reply within its category: index 0 gives "01.", index 9
// gives "10." and index 99 gives "100.".
std::u16string PlaceText(int index) {
    const int place = index + 1;
    return (place < 10 ? u"0" : u"") + AsciiToUtf16(std::to_string(place)) + u".";
}

// Comma list in ascending order, because std::set iterates sorted: {12, 3, 7} gives "3,7,12". An
// empty set gives an empty string.
std::string JoinIds(const std::set<int32_t>& ids) {
    std::string text;
    for (const int32_t id : ids) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(id);
    }
    return text;
}

} // namespace

CShortCutWnd::CShortCutWnd(ManagerServices services) : m_services(std::move(services)) {}

CShortCutWnd::~CShortCutWnd() = default;

// Each control is looked up by name and its handler is wired only if it exists. BuildTree runs
// after m_tree is found, because it returns early when there is no tree. The window is then made
// topmost and shown without taking activation, moving or resizing.
void CShortCutWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
        title->SetText(kTitleShortCut);
    }
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    m_showChecked = m_pm.FindControl<CCheckBoxUI>(u"showShortCut");
    if (m_showChecked) {
        m_showChecked->OnNotify += [this](TNotifyUI& msg) {
            OnShowCheckedOnly(msg);
            return true;
        };
    }
    m_tree = m_pm.FindControl<CTreeViewUI>(u"faqtreeview");
    if (CControlUI* ok = m_pm.FindControl(u"okbtn")) {
        ok->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                OnOk();
            }
            return true;
        };
    }
    if (CControlUI* cancel = m_pm.FindControl(u"cancelbtn")) {
        cancel->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                // Code 2 means cancel, both here and for the caption's close button. OnOk closes
                // with 1 when nothing changed.
                Close(2);
            }
            return true;
        };
    }
    BuildTree();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void CShortCutWnd::Notify(TNotifyUI& msg) {
    // The caption's close button cancels, as "cancelbtn" does.
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

// The tree and m_quickIds are rebuilt together, because AddReplyNode refills m_quickIds.
// CollectHiddenQuickIds must run last, since it treats every id missing from m_quickIds as hidden.
void CShortCutWnd::BuildTree() {
    if (!m_tree) {
        return;
    }
    m_tree->RemoveAll();
    m_quickIds.clear();
    const CFaqConf& cache = GlobalData::GetInstance().faqConf;
    AddScopeTree(cache.privateRoot.get());
    AddScopeTree(cache.publicRoot.get());
    AddScopeTree(cache.groupRoot.get());
    CollectHiddenQuickIds();
}

// The toolkit appends a child after its parent's last descendant, so walking each level forwards
// gives the order of the cache: a category's own replies first, its sub-categories after them.
void CShortCutWnd::AddScopeTree(const KnowledgeNode* root) {
    // The scope root becomes a top-level node. Below it only two levels are shown, categories and
    // their sub-categories; replies of deeper categories get no node.
    if (!root || !m_tree) {
        return;
    }
    CTreeNodeUI* scope = AddCategoryNode(root, nullptr);
    const int currentGroup = GlobalData::GetInstance().GetLoginUser().groupId;
    for (const auto& category : root->SubCates) {
        // In a scope of Type 3, only the login user's own group's categories are shown.
        if (root->Type == 3 && category->GroupId != currentGroup) {
            continue;
        }
        // Categories with nothing to show are left out, and so are sub-categories whose HasReplies
        // is false.
        if (!HasReplies(category.get())) {
            continue;
        }
        CTreeNodeUI* node = AddCategoryNode(category.get(), scope);
        for (size_t i = 0; i < category->Replies.size(); ++i) {
            AddReplyNode(category->Replies[i].get(), node, static_cast<int>(i));
        }
        for (const auto& sub : category->SubCates) {
            if (!HasReplies(sub.get())) {
                continue;
            }
            CTreeNodeUI* subNode = AddCategoryNode(sub.get(), node);
            for (size_t i = 0; i < sub->Replies.size(); ++i) {
                AddReplyNode(sub->Replies[i].get(), subNode, static_cast<int>(i));
            }
        }
    }
}

// The id is stored in the tag through intptr_t, so a negative id comes back unchanged when the tag
// is read. The category itemattr is set after ApplyNodeAttributes so that it replaces the generic
// item attributes. The new node starts collapsed.
CTreeNodeUI* CShortCutWnd::AddCategoryNode(const KnowledgeNode* node, CTreeNodeUI* parent) {
    auto item = std::make_unique<CTreeNodeUI>();
    item->SetItemText(node->AnswerOrName);
    item->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(node->Id)));
    item->SetUserData(kCategoryData);
    ApplyNodeAttributes(*item);
    item->SetAttribute(u"itemattr", kCategoryItemAttr);
    item->SetVisibleCheckBtn(false);
    CTreeNodeUI* raw = item.get();
    // The handler captures the node itself, so it toggles its own node only.
    raw->OnNotify += [raw](TNotifyUI& msg) {
        // A double click opens or closes a category, as the arrow does.
        if (msg.sType == DUI_MSGTYPE_ITEMDBCLICK) {
            raw->Expand(!raw->IsExpanded());
        }
        return true;
    };
    CTreeNodeUI* added = parent ? parent->AddChildNode(std::move(item)) : m_tree->AddNode(std::move(item));
    if (added) {
        added->Expand(false);
    }
    return added;
}

// The shown text is one line (line breaks become spaces) behind a place number, while the tooltip
// keeps the full answer. A reply with QuickAnswer 1 starts checked and its id joins m_quickIds,
// which is the baseline that OnOk compares against.
void CShortCutWnd::AddReplyNode(const KnowledgeNode* reply, CTreeNodeUI* parent, int index) {
    if (!reply || !parent) {
        return;
    }
    auto item = std::make_unique<CTreeNodeUI>();
    item->SetItemText(PlaceText(index) + LineBreaksToSpaces(reply->AnswerOrName));
    item->SetToolTip(reply->AnswerOrName);
    item->SetFixedHeight(25);
    CTreeNodeUI* raw = item.get();
    raw->OnNotify += [this](TNotifyUI& msg) {
        OnReplyNodeClick(msg);
        return true;
    };
    item->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(reply->Id)));
    item->SetUserData(kReplyData);
    ApplyNodeAttributes(*item);
    item->SetVisibleFolderBtn(false);
    item->SetAttribute(u"checkboxattr", kCheckBoxAttr);
    item->SetVisibleCheckBtn(true);
    if (reply->QuickAnswer == 1) {
        item->SetCheck(true, false);
        m_quickIds.insert(reply->Id);
    }
    parent->AddChildNode(std::move(item));
}

// A reply node, or any node with direct replies, counts. A category also counts when one of its
// direct sub-categories has replies; the check goes no deeper. Any other kind, and null, does not
// count.
bool CShortCutWnd::HasReplies(const KnowledgeNode* node) {
    if (!node) {
        return false;
    }
    if (node->NodeKind == KnowledgeNode::kReply || !node->Replies.empty()) {
        return true;
    }
    if (node->NodeKind != KnowledgeNode::kCategory) {
        return false;
    }
    return std::any_of(node->SubCates.begin(), node->SubCates.end(),
                       [](const std::unique_ptr<KnowledgeNode>& sub) { return !sub->Replies.empty(); });
}

// Both the cache's quickReplies list and every replyMap entry with QuickAnswer 1 are checked. The
// set removes duplicates, so an id found in both is stored once. Example: quick ids {4, 9, 15},
// with only 4 and 9 shown, leave {15} here.
void CShortCutWnd::CollectHiddenQuickIds() {
    m_hiddenQuickIds.clear();
    const CFaqConf& cache = GlobalData::GetInstance().faqConf;
    for (const KnowledgeNode* reply : cache.quickReplies) {
        if (reply && !m_quickIds.count(reply->Id)) {
            m_hiddenQuickIds.insert(reply->Id);
        }
    }
    for (const auto& [id, reply] : cache.replyMap) {
        if (reply && reply->QuickAnswer == 1 && !m_quickIds.count(id)) {
            m_hiddenQuickIds.insert(id);
        }
    }
}

// Linear scan over the tree's nodes by index. Only reply nodes are matched, so a category with the
// same id is never returned.
CTreeNodeUI* CShortCutWnd::FindReplyNode(int32_t id) const {
    for (int i = 0; m_tree && i < m_tree->GetNodeCount(); ++i) {
        CTreeNodeUI* node = m_tree->GetNodeAt(i);
        if (IsReplyNode(node) && static_cast<int32_t>(static_cast<intptr_t>(node->GetTag())) == id) {
            return node;
        }
    }
    return nullptr;
}

std::u16string CShortCutWnd::GetStatusText() const {
    return m_status ? m_status->GetText() : std::u16string();
}

// A click or a double click on a reply node flips its check. Category nodes are ignored here.
void CShortCutWnd::OnReplyNodeClick(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_ITEMCLICK && msg.sType != DUI_MSGTYPE_ITEMDBCLICK) {
        return;
    }
    if (auto* node = dynamic_cast<CTreeNodeUI*>(msg.pSender); node && IsReplyNode(node)) {
        node->SetCheck(!node->IsChecked());
    }
}

// Only reply nodes are hidden or shown. Category nodes stay visible whatever the check box says.
void CShortCutWnd::OnShowCheckedOnly(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_SELECTCHANGED || !m_showChecked || !m_tree || m_tree->GetNodeCount() == 0) {
        return;
    }
    const bool checkedOnly = m_showChecked->GetCheck();
    for (int i = 0; i < m_tree->GetNodeCount(); ++i) {
        CTreeNodeUI* node = m_tree->GetNodeAt(i);
        if (IsReplyNode(node)) {
            node->SetVisible(!checkedOnly || node->IsChecked());
        }
    }
}

// If the checked set equals the set shown checked at build time (or after the last stored save),
// the dialog closes with 1 and nothing is sent. Otherwise the hidden quick ids are added to the
// request, so that saving does not drop them. Example: checked {4, 9} and hidden {15} send
// "4,9,15".
void CShortCutWnd::OnOk() {
    m_chosenIds.clear();
    m_idsText.clear();
    for (int i = 0; m_tree && i < m_tree->GetNodeCount(); ++i) {
        const CTreeNodeUI* node = m_tree->GetNodeAt(i);
        if (IsReplyNode(node) && node->IsChecked()) {
            m_chosenIds.insert(static_cast<int32_t>(static_cast<intptr_t>(node->GetTag())));
        }
    }
    if (m_chosenIds == m_quickIds) {
        Close(1);
        return;
    }
    std::set<int32_t> sent = m_chosenIds;
    sent.insert(m_hiddenQuickIds.begin(), m_hiddenQuickIds.end());
    m_idsText = JoinIds(sent);
    auto task = std::make_unique<HttpTask>(9, 1, 0, Utf16ToUtf8(ServiceUrl(kApiQuickAnswerUpdate)),
                                           std::map<std::string, std::string>{{"answerIds", m_idsText}});
    // The answer comes back to this window as WM_QUICKANSWER_OK or WM_QUICKANSWER_NG.
    task->replyWindow = m_hWnd;
    // Without a task queue the dialog stays open and nothing is saved, although m_chosenIds and
    // m_idsText already hold the new choice.
    if (!m_services.queueTask) {
        Logger::GetInstance().Warn("(Quick Faq Wnd) no task queue: the quick replies stay as they are");
        return;
    }
    // The pending save is pushed before the task is queued, so its answer always finds a matching
    // entry at the front.
    m_pendingSaves.push_back(PendingSave{m_idsText, m_chosenIds});
    m_services.queueTask(std::move(task));
}

LRESULT CShortCutWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        switch (uMsg) {
        case WM_QUICKANSWER_OK: {
            bHandled = TRUE;
            log.Info("(Quick Faq Wnd) RECV MSG : WM_QUICKANSWER_OK");
            // If no save is pending, the current m_idsText and m_chosenIds are stored.
            PendingSave saved{m_idsText, m_chosenIds};
            if (!m_pendingSaves.empty()) {
                saved = std::move(m_pendingSaves.front());
                m_pendingSaves.pop_front();
            }
            DatabaseManager::GetInstance().SetQuickAnswers(saved.idsText);
            GlobalData::GetInstance().ReloadQuickAnswers();
            // A later OK still on its way decides what stays; its answer closes the dialog.
            if (m_pendingSaves.empty()) {
                PostMessage(WM_CLOSE);
            } else {
                // The stored choice becomes the new baseline, so a later OK whose ids match it
                // closes without sending.
                m_quickIds = std::move(saved.chosen);
            }
            return 0;
        }
        // A failed save leaves the dialog open. The server's message, or kFailSave when the reply
        // has none, is shown in the status label.
        case WM_QUICKANSWER_NG: {
            bHandled = TRUE;
            log.Info("(Quick Faq Wnd) RECV MSG : WM_QUICKANSWER_NG");
            if (!m_pendingSaves.empty()) {
                m_pendingSaves.pop_front();
            }
            const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
            if (m_status) {
                m_status->SetText(FormatOperationError(reply ? reply->message : std::u16string(), kFailSave));
            }
            return 0;
        }
        default:
            break;
        }
    } catch (const std::exception& e) {
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CShortCutWnd::HandleCustomMessage");
        return 0;
    } catch (...) {
        log.LogMsgException(nullptr, uMsg, wParam, lParam, "CShortCutWnd::HandleCustomMessage");
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

int OpenShortCutWnd(HWND owner) {
    // Single instance is found by window class name. Both this case and a failed Create answer -1.
    if (const HWND open = FindWindow(WindowClassNameOf(u"CShortCutWnd"))) {
        SetForegroundWindow(open);
        return -1;
    }
    auto* window = WindowImplBase::New<CShortCutWnd>();
    if (!window->Create(owner, kTitleShortCut, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
