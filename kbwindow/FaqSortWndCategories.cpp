// The category structure above the reply lists: the tag bars (drill-down or top level) or the
// trees of the three scopes, the scope tabs with the department switch, the empty states, the tag
// clicks and the redraw after the colours or icons changed.
#include "kbwindow/FaqSortWnd.h"

#include "data/ConfigManager.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/TagUIContainer.h"
#include "kbwindow/TreeNodeStyle.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <exception>

namespace {

// Array index i stands for scope i+1 (1 public, 2 private, 3 group). Each scope's controls are
// named with its prefix, and kGroupNames supplies the group passed to its tags.
const char16_t* const kScopeKeys[3] = {u"pub", u"pri", u"grp"};
const char16_t* const kGroupNames[3] = {u"tagfaqpublic", u"tagfaqprivate", u"tagfaqgroup"};
// Department names longer than 10 code units are cut with "..." in the department menu.
constexpr size_t kDepartmentNameLimit = 10;
// The room a department tab leaves around its text, both sides together, at 100 %.
constexpr int kTabCaptionPadding = 8;
// In the tree breadcrumb, a parent name longer than 15 code units is cut with "...".
constexpr size_t kBreadcrumbLimit = 15;

// For example, Name(2, u"_cate_tag") gives "grp_cate_tag".
std::u16string Name(int index, std::u16string_view suffix) {
    return std::u16string(kScopeKeys[index]) + std::u16string(suffix);
}

SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

// Top-level categories of a scope shown for a department: every one for 0 or below (all
// departments), else those of the department.
bool InDepartment(const KnowledgeNode& category, int department) {
    // Callers pass -1 for scopes without departments, which lets every top-level category through.
    return department <= 0 || category.GroupId == department;
}

} // namespace

int CFaqSortWnd::DepartmentOf(int scope) const {
    // Only the group scope has a department: the login user's current choice. Every other scope
    // gets -1.
    return scope == 3 ? GlobalData::GetInstance().loginUser.faqGroup.id : -1;
}

// Maps a bar back to its scope 1 to 3. A null bar or one not in m_scopes gives -1, and
// BuildReplyTagBar then does nothing.
int CFaqSortWnd::ScopeOfBar(const CTagUIContainer* bar) const {
    for (int i = 0; i < 3; ++i) {
        if (bar && m_scopes[static_cast<size_t>(i)].bar == bar) {
            return i + 1;
        }
    }
    return -1;
}

// Maps a list back to its scope the same way, or -1.
int CFaqSortWnd::ScopeOfList(const CListUI* list) const {
    for (int i = 0; i < 3; ++i) {
        if (list && m_scopes[static_cast<size_t>(i)].list == list) {
            return i + 1;
        }
    }
    return -1;
}

// For each scope, the empty-state controls are bound, then either a tag bar (bar modes) or a tree
// with its pane, breadcrumb and show/hide buttons (tree mode). The window then starts on the
// public scope.
void CFaqSortWnd::InitCategoryViews() {
    const SystemSetting& setting = Setting();
    const int heights[3] = {setting.tagHeightPub, setting.tagHeightPri, setting.tagHeightGrp};
    for (int i = 0; i < 3; ++i) {
        ScopeViews& views = m_scopes[static_cast<size_t>(i)];
        const int scope = i + 1;
        views.faqEmptyLayout = m_pm.FindControl(Name(i, u"_faq_empty_layout"));
        views.faqEmptyAdd = m_pm.FindControl<CButtonUI>(Name(i, u"_faq_empty_add_btn"));
        views.faqEmptyTip = m_pm.FindControl(Name(i, u"_faq_empty_tip_label"));
        views.cateEmptyLayout = m_pm.FindControl(Name(i, u"_cate_empty_layout"));
        views.cateEmptyAdd = m_pm.FindControl<CButtonUI>(Name(i, u"_cate_empty_add_btn"));
        if (views.faqEmptyAdd) {
            views.faqEmptyAdd->OnNotify += [this, scope](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_CLICK) {
                    // The new reply goes to the category this list shows, at its start; the button
                    // names that category itself rather than the last menu's.
                    m_currentCategoryId = 0;
                    CListUI* list = GetList(scope);
                    // The list's tag holds the category it shows, and ShowCategoryReplies sets it
                    // to 0 when it shows none. Anything not positive is sent as -1.
                    const auto shown = list ? static_cast<LPARAM>(list->GetTag()) : 0;
                    PostToSelf(WM_COMMAND, TREE_ITEM_FAQ_ADD, shown > 0 ? shown : -1);
                }
                return true;
            };
        }
        if (views.cateEmptyAdd) {
            views.cateEmptyAdd->OnNotify += [this](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_CLICK) {
                    PostToSelf(WM_COMMAND, TREE_ITEM_CATE_ADD, -1);
                }
                return true;
            };
        }
        if (m_mode != kModeTree) {
            views.bar = m_pm.FindControl<CTagUIContainer>(Name(i, u"_cate_tag"));
            if (views.bar) {
                CTagUIContainer* bar = views.bar;
                // Each scope's bar height comes from its own setting.
                bar->SetFixedHeight(heights[i]);
                bar->SetOwnerWindow(m_hWnd);
                // The bar's size handler is bound per bar, so OnCateTagBarSize knows which bar
                // changed.
                bar->OnSize += [this, bar](CControlUI&) {
                    OnCateTagBarSize(bar);
                    return true;
                };
            }
        } else {
            views.tree = m_pm.FindControl<CTreeViewUI>(Name(i, u"_cate_tree"));
            views.treeLayout = m_pm.FindControl(Name(i, u"_cate_layout"));
            views.pathLabel = m_pm.FindControl<CLabelUI>(Name(i, u"_cate_bar_label"));
            if (views.tree && views.treeLayout) {
                CTreeViewUI* tree = views.tree;
                views.treeLayout->OnSize += [tree](CControlUI& layout) {
                    // The tree stays 6 pixels narrower than its pane.
                    const int width = GlobalData::GetInstance().ScaleFromDpi(layout.GetWidth()) - 6;
                    if (width > 0 && tree->GetFixedWidth() != layout.Scale(width)) {
                        tree->SetFixedWidth(width);
                    }
                    return true;
                };
            }
            CControlUI* showButton = m_pm.FindControl(Name(i, u"_cate_tree_show_btn"));
            CControlUI* hideButton = m_pm.FindControl(Name(i, u"_cate_tree_hide_btn"));
            CControlUI* pane = views.treeLayout;
            // One handler serves both buttons. It flips the pane and shows whichever button does
            // the opposite.
            auto toggle = [showButton, hideButton, pane](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_CLICK && pane) {
                    const bool shown = !pane->IsOwnVisible();
                    pane->SetVisible(shown);
                    if (showButton) {
                        showButton->SetVisible(!shown);
                    }
                    if (hideButton) {
                        hideButton->SetVisible(shown);
                    }
                }
                return true;
            };
            if (showButton) {
                showButton->OnNotify += toggle;
            }
            if (hideButton) {
                hideButton->OnNotify += toggle;
            }
        }
    }
    ScopeViews& pub = m_scopes[0];
    // The public scope's list, bar or tree become the current ones, so later clicks and adds act
    // on it.
    m_currentList = pub.list;
    if (m_mode != kModeTree) {
        m_currentTagBar = pub.bar;
        if (pub.bar) {
            BuildReplyTagBar(pub.bar, 0, -1, -1);
        }
    } else {
        m_currentTree = pub.tree;
        m_currentTreeLayout = pub.treeLayout;
        if (pub.tree) {
            BuildCategoryTree(pub.tree, -1, -1);
        }
    }
    ShowCategoryReplies(pub.list, GetCurrentCategoryId());
}

// Only one level below the root can be drilled into: the drilled category is looked up among the
// root's direct children. In the group scope, the bar shows only categories of the given
// department.
void CFaqSortWnd::BuildReplyTagBar(CTagUIContainer* bar, int parentId, int department, int selectId) {
    const int scope = ScopeOfBar(bar);
    if (scope < 0) {
        return;
    }
    GlobalData& data = GlobalData::GetInstance();
    const KnowledgeNode* root = data.faqConf.RootOf(scope);
    if (!root) {
        return;
    }
    const KnowledgeNode* shown = root;
    if (parentId > 0) {
        // The category drilled into may have left this bar since (a sync or another agent deleted it,
        // moved it to another scope or department, or under another category): the bar then falls
        // back to the top level rather than keep tags of categories that are no longer there.
        const auto drilled = std::find_if(root->SubCates.begin(), root->SubCates.end(), [&](const auto& child) {
            // In the group scope, the drilled category must also belong to the department being
            // built for.
            return child->Id == parentId && (scope != 3 || InDepartment(*child, department));
        });
        if (drilled != root->SubCates.end()) {
            shown = drilled->get();
        } else {
            parentId = 0;
        }
    }
    const std::u16string group = kGroupNames[scope - 1];
    const int font = Setting().fontNumber;
    bar->Clear();
    bar->SetOwnerWindow(m_hWnd);
    // The bar remembers its parent and department so that OnScopeTab and ReDrawCate can rebuild it
    // the same way.
    bar->SetParentId(parentId);
    bar->SetBuiltGroup(department);
    // A drilled bar starts with a tag for the drilled category itself, whose id and parent are
    // both that category's id. At the top level the root has no positive id, so no such tag is
    // added.
    if (shown->Id > 0) {
        auto back = std::make_unique<TagItem>();
        back->Build(TagItem::kKindCategory, scope, shown->Id, shown->Id, false, true, false, &m_pm, font,
                    shown->AnswerOrName, group);
        bar->AddTag(std::move(back));
    }
    // The requested id is selected only if it is among the shown children. Otherwise the first tag
    // is selected, which in a drilled bar is the drilled category's own tag. For example, drilled
    // into 5 with children 8 and 9 and no request, the tags are [5, 8, 9] and 5 is selected.
    int selected = -1;
    for (const auto& child : shown->SubCates) {
        if (scope == 3 && !InDepartment(*child, department)) {
            continue;
        }
        if (selectId > 0 && selectId == child->Id) {
            selected = child->Id;
        }
        auto tag = std::make_unique<TagItem>();
        tag->Build(TagItem::kKindCategory, scope, child->Id, child->ParentId, !child->SubCates.empty(), false, false,
                   &m_pm, font, child->AnswerOrName, group);
        bar->AddTag(std::move(tag));
    }
    // The add tag is never selected by default. When the bar holds only that tag, the selection
    // stays -1.
    if (selected == -1 && !bar->Tags().empty() && !bar->Tags().front()->add) {
        selected = bar->Tags().front()->id;
    }
    // The add tag comes last, with id 0 and the shown category as parent, and only for users who
    // may edit this scope and department.
    if (!data.LacksEditRight(scope, scope == 3 ? department : -1)) {
        auto add = std::make_unique<TagItem>();
        add->Build(TagItem::kKindCategory, scope, 0, shown->Id, false, false, true, &m_pm, font, u"", group);
        bar->AddTag(std::move(add));
    }
    bar->SetSelectedId(selected);
    bar->Relayout();
}

// kind 1 returns to the top level, a category with children becomes the drilled parent, and a leaf
// keeps the current parent. For example, clicking 5 (with children) at the top level moves the
// parent from 0 to 5, rebuilds the bar in drill-down mode with 5 selected, and shows 5's replies.
void CFaqSortWnd::SelectReplyCategory(int id, int kind, bool force) {
    CTagUIContainer* bar = m_currentTagBar;
    if (!bar) {
        return;
    }
    const int scope = ScopeOfBar(bar);
    const int department = scope == 3 ? DepartmentOf(3) : -1;
    m_currentCategoryId = id;
    const KnowledgeNode* category = GlobalData::GetInstance().faqConf.FindCategory(id);
    // For an id that is no longer a category, the bar is rebuilt at the top level and the list
    // follows whatever the rebuild selected.
    if (!category) {
        bar->SetParentId(0);
        BuildReplyTagBar(bar, 0, department, bar->GetSelectedId());
        ShowCategoryReplies(m_currentList, bar->GetSelectedId());
        return;
    }
    const int oldParent = bar->GetParentId();
    const int oldSelected = bar->GetSelectedId();
    int parent = oldParent;
    bar->SetSelectedId(id);
    if (kind == 1) {
        parent = 0;
    } else if (!category->SubCates.empty()) {
        parent = id;
    }
    bar->SetParentId(parent);
    // Only drill-down mode rebuilds the bar here. A forced call always shows the category again,
    // even if it was already selected.
    if (force || parent != oldParent) {
        if (m_mode == kModeDrillDown) {
            BuildReplyTagBar(bar, parent, department, id);
        }
        if (force) {
            ShowCategory(m_currentList, *category);
            return;
        }
    }
    // Without a parent change, the list is redrawn only when the selection moved.
    if (oldSelected != id) {
        ShowCategory(m_currentList, *category);
    }
}

void CFaqSortWnd::OnClickTag(int id, int kind) {
    // kind 2 is the add tag, kinds 3 and 4 are emoticon groups, and every other kind selects a
    // category.
    if (kind == 2) {
        // The add tag never stays checked: the selected tag is checked again and the command names
        // no category, so the new one goes where the bar shows (not where a menu was last opened).
        if (m_currentTagBar) {
            m_currentTagBar->SelectTag(m_currentTagBar->GetSelectedId());
        }
        Logger::GetInstance().Info(
            "(Faq Wnd) POST MSG : WM_COMMAND - TREE_ITEM_CATE_ADD (simulate add cate)(TO Faq Wnd)");
        PostToSelf(WM_COMMAND, TREE_ITEM_CATE_ADD, -1);
        return;
    }
    if (kind == 3 || kind == 4) {
        // Emoticon group tags belong to the emoticon panel.
        return;
    }
    SelectReplyCategory(id, kind, false);
}

// A known category is shown as usual. Otherwise the list is emptied with tag 0, and it is hidden
// only when the scope has no category structure to pick from.
void CFaqSortWnd::ShowCategoryReplies(CListUI* list, int categoryId) {
    if (!list) {
        return;
    }
    const KnowledgeNode* category =
        categoryId > 0 ? GlobalData::GetInstance().faqConf.FindCategory(categoryId) : nullptr;
    if (category) {
        ShowCategory(list, *category);
        return;
    }
    list->RemoveAll();
    list->SetTag(0);
    const int scope = ScopeOfList(list);
    const ScopeViews* views = ViewsOf(scope);
    bool hidden = false;
    if (m_mode != kModeTree) {
        const CTagUIContainer* bar = views ? views->bar : nullptr;
        // A bar counts as empty when it has no categories and no add tag, that is, the user cannot
        // even add one.
        hidden = !bar || (!bar->HasCategories() && bar->HasNoAddTag());
    } else {
        const CTreeViewUI* tree = views ? views->tree : nullptr;
        const bool treeEmpty = !tree || tree->GetCount() == 0;
        const bool cateEmptyShown = views && views->cateEmptyLayout && views->cateEmptyLayout->IsOwnVisible();
        // In tree mode the list is hidden when the tree is empty and the category empty layout is
        // not shown.
        hidden = treeEmpty && !cateEmptyShown;
    }
    list->SetVisible(!hidden);
    UpdateReplyEmptyState(scope, hidden);
}

void CFaqSortWnd::ShowEmptyState(CControlUI* layout, CControlUI* addButton, CControlUI* tipLabel, bool empty,
                                 bool mayEdit) {
    if (layout) {
        layout->SetVisible(empty);
    }
    if (addButton) {
        // The empty layout appears whenever the list is empty. Editors see the add button and
        // everyone else sees the tip.
        addButton->SetVisible(empty && mayEdit);
    }
    if (tipLabel) {
        tipLabel->SetVisible(empty && !mayEdit);
    }
}

void CFaqSortWnd::UpdateReplyEmptyState(int scope, bool empty) {
    ScopeViews* views = ViewsOf(scope);
    if (!views) {
        return;
    }
    GlobalData& data = GlobalData::GetInstance();
    bool mayEdit = false;
    // The group scope checks the "edit:group" permission of the current department. The others
    // check the scope's edit right.
    if (scope == 3) {
        mayEdit = !data.LacksPermission(DepartmentOf(3), "edit:group");
    } else {
        mayEdit = !data.LacksEditRight(scope, -1);
    }
    ShowEmptyState(views->faqEmptyLayout, views->faqEmptyAdd, views->faqEmptyTip, empty, mayEdit);
}

// --- Trees ---

void CFaqSortWnd::AddTreeNode(CTreeViewUI* tree, const KnowledgeNode& category, CTreeNodeUI* parent, bool folder) {
    auto node = std::make_unique<CTreeNodeUI>();
    node->SetItemText(category.AnswerOrName);
    // The node's tag holds the category id, which clicks, menus and selection read back.
    node->SetTag(static_cast<UINT_PTR>(category.Id));
    node->SetUserData(u"cate");
    StyleCategoryTreeNode(*node, true, folder, parent != nullptr, Setting().fontNumber);
    if (parent) {
        parent->AddChildNode(std::move(node));
    } else {
        tree->AddNode(std::move(node));
    }
}

void CFaqSortWnd::BuildCategoryTree(CTreeViewUI* tree, int department, int selectId) {
    if (!tree) {
        return;
    }
    int scope = -1;
    // The scope is found by comparing the tree with each scope's tree. A tree not among them
    // leaves -1.
    for (int i = 0; i < 3; ++i) {
        if (m_scopes[static_cast<size_t>(i)].tree == tree) {
            scope = i + 1;
        }
    }
    GlobalData& data = GlobalData::GetInstance();
    const KnowledgeNode* root = data.faqConf.RootOf(scope);
    tree->RemoveAll();
    if (!root) {
        return;
    }
    const bool folded = Setting().catefoldmode;
    for (const auto& top : root->SubCates) {
        // Here the department filter applies in every scope. Callers pass -1 outside the group
        // scope, which keeps every category.
        if (!InDepartment(*top, department)) {
            continue;
        }
        if (top->SubCates.empty()) {
            AddTreeNode(tree, *top, nullptr, false);
            continue;
        }
        AddTreeNode(tree, *top, nullptr, true);
        // The folder is the node just added at the end of the tree.
        auto* folder = static_cast<CTreeNodeUI*>(tree->GetItemAt(tree->GetCount() - 1));
        // Two levels only: a sub-category's own sub-categories are not shown.
        for (const auto& child : top->SubCates) {
            AddTreeNode(tree, *child, folder, false);
        }
        // With catefoldmode set, every folder starts collapsed.
        if (folded) {
            folder->Expand(false);
        }
    }
    int select = -1;
    // The item whose tag equals selectId is selected, otherwise the first item. An empty tree
    // selects nothing.
    for (int i = 0; i < tree->GetCount(); ++i) {
        if (selectId > 0 && static_cast<int>(tree->GetItemAt(i)->GetTag()) == selectId) {
            select = i;
            break;
        }
    }
    if (select < 0 && tree->GetCount() > 0) {
        select = 0;
    }
    if (select >= 0) {
        if (auto* node = dynamic_cast<CTreeNodeUI*>(tree->GetItemAt(select))) {
            // Every ancestor of the selected node is expanded so the node can be seen.
            for (CTreeNodeUI* up = node->GetParentNode(); up; up = up->GetParentNode()) {
                up->Expand(true);
            }
        }
        tree->SelectItem(select, false, false);
    }
    tree->SetVisible(tree->GetCount() > 0);
    ScopeViews* views = ViewsOf(scope);
    if (views) {
        // Here the group scope checks the edit right for its department, not the "edit:group"
        // permission used for the reply empty state.
        const bool mayEdit = scope == 3 ? !data.LacksEditRight(3, DepartmentOf(3)) : !data.LacksEditRight(scope, -1);
        const bool empty = tree->GetCount() == 0;
        if (views->cateEmptyLayout) {
            views->cateEmptyLayout->SetVisible(empty && mayEdit);
        }
        if (views->cateEmptyAdd) {
            views->cateEmptyAdd->SetVisible(empty && mayEdit);
        }
    }
}

void CFaqSortWnd::OnTreeNotify(TNotifyUI& msg, int scope) {
    ScopeViews* views = ViewsOf(scope);
    if (!views || !msg.pSender) {
        return;
    }
    // A menu on the tree itself (not on a node) opens the popup with -1, so no category is named.
    if (msg.pSender == views->tree) {
        if (msg.sType == DUI_MSGTYPE_MENU) {
            PostToSelf(WM_CLICKPOPUPTAG, static_cast<WPARAM>(-1), -1);
        }
        return;
    }
    const int id = static_cast<int>(msg.pSender->GetTag());
    if (msg.sType == DUI_MSGTYPE_MENU) {
        PostToSelf(WM_CLICKPOPUPTAG, static_cast<WPARAM>(id), -1);
        return;
    }
    // Only clicks and double clicks on a node with a positive id select a category.
    if ((msg.sType != DUI_MSGTYPE_ITEMCLICK && msg.sType != DUI_MSGTYPE_ITEMDBCLICK) || id <= 0) {
        return;
    }
    const KnowledgeNode* category = GlobalData::GetInstance().faqConf.FindCategory(id);
    if (!category) {
        return;
    }
    m_currentCategoryId = id;
    ShowCategory(views->list, *category);
    const int remembered = GetRememberedReply(id);
    // When a reply was remembered for this category, a 300 ms timer scrolls to it through
    // m_scrollTarget.
    if (remembered > 0) {
        m_scrollTarget = remembered;
        SetTimer(m_hWnd, kTimerLocate, 300);
    }
}

// The label shows "Parent > Category". A category whose parent is not found as a category shows
// only its own name.
void CFaqSortWnd::SetBreadcrumb(int scope, const KnowledgeNode& category) {
    ScopeViews* views = ViewsOf(scope);
    if (!views || !views->pathLabel) {
        return;
    }
    std::u16string text = category.AnswerOrName;
    if (const KnowledgeNode* parent = GlobalData::GetInstance().faqConf.FindCategory(category.ParentId)) {
        std::u16string name = parent->AnswerOrName;
        if (name.size() > kBreadcrumbLimit) {
            name = name.substr(0, kBreadcrumbLimit) + u"...";
        }
        text = name + u" > " + text;
    }
    views->pathLabel->SetText(text);
}

// --- Scope tabs and departments ---

void CFaqSortWnd::OnScopeTab(int scope, TNotifyUI* msg) {
    ScopeViews* views = ViewsOf(scope);
    if (!views || !m_faqTabs) {
        return;
    }
    // A user click on the tab already shown does nothing. A call with no message, as from
    // SwitchDepartment, goes through.
    const bool shown = m_faqTabs->GetCurSel() == scope - 1 && m_currentList == views->list;
    if (msg && shown) {
        return;
    }
    m_currentCategoryId = 0;
    if (m_groupSwitchButton) {
        m_groupSwitchButton->SetNormalImage(scope == 3 ? u"image/menu_group_hot.png" : u"image/menu_group.png");
    }
    m_faqTabs->SelectItem(scope - 1);
    m_currentList = views->list;
    const int department = scope == 3 ? DepartmentOf(3) : -1;
    if (m_mode != kModeTree) {
        m_currentTagBar = views->bar;
        CTagUIContainer* bar = views->bar;
        if (!bar) {
            return;
        }
        // A bar with tags is kept as it is, unless it is the group bar and was built for another
        // department.
        if (!bar->Tags().empty() && (scope != 3 || bar->GetBuiltGroup() == department)) {
            return;
        }
        if (views->faqEmptyLayout) {
            views->faqEmptyLayout->SetVisible(false);
        }
        if (views->list) {
            views->list->SetVisible(true);
        }
        // After a department change, the bar starts at the top level with no requested selection.
        // Otherwise the old parent and selection are rebuilt.
        const bool departmentChanged = scope == 3 && bar->GetBuiltGroup() != department;
        BuildReplyTagBar(bar, departmentChanged ? 0 : bar->GetParentId(), department,
                         departmentChanged ? -1 : bar->GetSelectedId());
        if (scope == 3 && views->option) {
            SetTabCaption(views->option, GlobalData::GetInstance().loginUser.faqGroup.name, false);
        }
        ShowCategoryReplies(views->list, bar->GetSelectedId());
        return;
    }
    m_currentTree = views->tree;
    m_currentTreeLayout = views->treeLayout;
    CTreeViewUI* tree = views->tree;
    if (!tree) {
        return;
    }
    // The tree's user data holds the department it was built for, as text (for example "12"). A
    // change means it must be rebuilt without keeping the old selection.
    const bool departmentChanged = scope == 3 && tree->GetUserData() != AsciiToUtf16(std::to_string(department));
    if (tree->GetCount() > 0 && !departmentChanged) {
        return;
    }
    CTreeNodeUI* selected =
        tree->GetCurSel() >= 0 ? dynamic_cast<CTreeNodeUI*>(tree->GetItemAt(tree->GetCurSel())) : nullptr;
    BuildCategoryTree(tree, department, selected && !departmentChanged ? static_cast<int>(selected->GetTag()) : -1);
    tree->SetUserData(AsciiToUtf16(std::to_string(department)));
    if (scope == 3 && views->option) {
        SetTabCaption(views->option, GlobalData::GetInstance().loginUser.faqGroup.name, false);
    }
    ShowCategoryReplies(views->list, GetCurrentCategoryId());
}

void CFaqSortWnd::ShowDepartmentMenu() {
    ScopeViews* group = ViewsOf(3);
    // The group tab is selected first, even when the menu then does not open.
    if (group && group->option && GetShownScope() != 3) {
        group->option->Selected(true);
    }
    GlobalData& data = GlobalData::GetInstance();
    const std::vector<UserGroup>& departments = data.loginUser.groupList;
    // With fewer than two departments there is nothing to switch to.
    if (departments.size() < 2) {
        return;
    }
    PopupMenu menu;
    for (size_t i = 0; i < departments.size(); ++i) {
        std::u16string name = Utf8ToUtf16(departments[i].name);
        if (name.size() > kDepartmentNameLimit) {
            name = name.substr(0, kDepartmentNameLimit) + u"...";
        }
        const UINT flags = departments[i].id == data.loginUser.faqGroup.id ? MF_CHECKED : MF_STRING;
        // Command ids start one above MENU_DEPARTMENT_FIRST, so SwitchDepartment's index i+1
        // stands for departments[i]. The current department is shown checked.
        AppendMenu(menu, flags, MENU_DEPARTMENT_FIRST + 1 + i, name);
    }
    CControlUI* anchor = m_groupSwitchButton && m_groupSwitchButton->IsVisible()
                             ? static_cast<CControlUI*>(m_groupSwitchButton)
                             : static_cast<CControlUI*>(group ? group->option : nullptr);
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    const RECT at = anchor ? anchor->GetPos() : RECT{};
    // The menu opens under the switch button, or under the group tab when that button is hidden.
    // It is placed 6 pixels right and 4 pixels down from the control's position within the window.
    TrackPopupMenu(menu, TPM_LEFTBUTTON, window.left + at.left + 6, window.top + at.bottom + 4, m_hWnd);
}

void CFaqSortWnd::SwitchDepartment(int index) {
    GlobalData& data = GlobalData::GetInstance();
    const std::vector<UserGroup>& departments = data.loginUser.groupList;
    int id = 0;
    std::u16string name = u"部门";
    // Index 0 picks id 0 with the generic name. An index past the list is ignored.
    if (index > 0) {
        if (static_cast<size_t>(index) > departments.size()) {
            return;
        }
        id = departments[static_cast<size_t>(index - 1)].id;
        name = Utf8ToUtf16(departments[static_cast<size_t>(index - 1)].name);
    }
    // The switch is applied only while the reply side tab is current and the department really
    // changes.
    if (m_currentSideTab != m_replySideOption || id == data.loginUser.faqGroup.id) {
        return;
    }
    DepartmentChoice& choice = data.loginUser.faqGroup;
    // The old id is kept as previousId before the new choice replaces it.
    choice.previousId = choice.id;
    choice.id = id;
    choice.name = name;
    if (ScopeViews* group = ViewsOf(3); group && group->option) {
        group->option->Selected(true, false);
    }
    // The tab is re-entered without a message so the group bar or tree is rebuilt for the new
    // department.
    OnScopeTab(3, nullptr);
}

void CFaqSortWnd::SetTabCaption(COptionUI* option, const std::u16string& text, bool keep) {
    if (!option) {
        return;
    }
    // With fewer than two departments the caption is left alone, unless keep asks otherwise.
    if (GlobalData::GetInstance().loginUser.groupList.size() < 2 && !keep) {
        return;
    }
    // The tab may grow only as far as the layout's "maxwidth", which leaves the top row its room at
    // the default width; a longer name is cut with "…" and told whole by the tooltip.
    auto measure = [&](const std::u16string& caption) {
        return CRenderEngine::GetTextSize(&m_pm, caption, option->GetFont(), DT_SINGLELINE | DT_NOPREFIX).cx;
    };
    const GlobalData& data = GlobalData::GetInstance();
    const int room = option->GetMaxWidth() - data.ScaleToDpi(kTabCaptionPadding);
    std::u16string caption = text;
    int width = measure(caption);
    // One code unit is dropped at a time and "…" is appended, until the caption fits the room or
    // nothing is left.
    for (size_t kept = text.size(); width > room && kept > 0;) {
        --kept;
        // Stepping back over a high surrogate drops both halves of a pair together.
        if (kept > 0 && text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF) {
            --kept; // never half of a character
        }
        caption = text.substr(0, kept) + u"…";
        width = measure(caption);
    }
    option->SetText(caption);
    // The full name becomes the tooltip only when it had to be cut.
    option->SetToolTip(caption == text ? std::u16string_view() : std::u16string_view(text));
    int width100 = ScaledBack(width);
    // For example, at 150 %, if ScaledBack turns a 100-pixel caption into 66, that scales to 99,
    // so 67 is used and the tab gets a fixed width of 75.
    if (data.ScaleToDpi(width100) < width) {
        ++width100; // rounded back down, the text would not fit
    }
    option->SetFixedWidth(width100 + kTabCaptionPadding);
}

void CFaqSortWnd::ApplyTabOrder() {
    auto* tabs = dynamic_cast<CContainerUI*>(m_topFaqTabs);
    if (!tabs) {
        return;
    }
    auto* imageTabs = dynamic_cast<CContainerUI*>(m_pm.FindControl(u"top_image_tabs"));
    const char16_t* const imageOptions[3] = {u"pub_image_option", u"pri_image_option", u"grp_image_option"};
    const SystemSetting& setting = Setting();
    int position = 0;
    int imagePosition = 0;
    // The tabs are placed in the order the three settings give, and the group switch sits right
    // after the group tab. An order value without views is skipped without taking a position. For
    // example, 3, 1, 2 gives group, switch, public, private.
    for (const int scope : {setting.tagOrderFirst, setting.tagOrderSecond, setting.tagOrderThird}) {
        ScopeViews* views = ViewsOf(scope);
        if (!views) {
            continue;
        }
        if (views->option) {
            tabs->SetItemIndex(views->option, position);
        }
        ++position;
        if (scope == 3 && m_groupSwitchButton) {
            tabs->SetItemIndex(m_groupSwitchButton, position++);
        }
        if (imageTabs) {
            // The image tabs follow the same order, with their own switch button after the group
            // image.
            if (CControlUI* image = m_pm.FindControl(imageOptions[scope - 1])) {
                imageTabs->SetItemIndex(image, imagePosition);
            }
            ++imagePosition;
            if (scope == 3) {
                if (CControlUI* button = m_pm.FindControl(u"switch_group_image_btn")) {
                    imageTabs->SetItemIndex(button, imagePosition++);
                }
            }
        }
    }
}

void CFaqSortWnd::ReDrawCate() {
    try {
        EnableBody(false);
        // Only bars that already have tags are rebuilt. They keep their parent in drill-down mode,
        // return to the top level in the other bar mode, and keep their selection. Tree mode
        // rebuilds no bars.
        for (int scope = 1; scope <= 3 && m_mode != kModeTree; ++scope) {
            CTagUIContainer* bar = GetTagBar(scope);
            if (!bar || bar->Tags().empty()) {
                continue;
            }
            const int department = scope == 3 ? DepartmentOf(3) : -1;
            BuildReplyTagBar(bar, m_mode == kModeDrillDown ? bar->GetParentId() : 0, department, bar->GetSelectedId());
        }
        // The emoticon group bars wear the scopes' colours in the tree layout as well.
        if (m_emoticons) {
            m_emoticons->RedrawTagBars();
        }
        EnableBody(true);
    } catch (const std::exception& e) {
        Logger::GetInstance().Error(std::string("CFaqSortWnd::ReDrawCate exception : ") +
                                    (e.what()[0] ? e.what() : "Unknown exception"));
    } catch (...) {
        Logger::GetInstance().Error("CFaqSortWnd::ReDrawCate exception : Unknown exception");
    }
}

int CFaqSortWnd::GetCurrentCategoryId() const {
    // In bar modes, the current bar's selected id is used, which is -1 when nothing is selected.
    // In tree mode, the selected node's tag is used. Either gives -1 when there is no bar, tree or
    // selection.
    if (m_mode != kModeTree) {
        return m_currentTagBar ? m_currentTagBar->GetSelectedId() : -1;
    }
    if (m_currentTree && m_currentTree->GetCurSel() >= 0) {
        return static_cast<int>(m_currentTree->GetItemAt(m_currentTree->GetCurSel())->GetTag());
    }
    return -1;
}

int CFaqSortWnd::GetParentForNewCategory(int categoryId) const {
    // In drill-down mode, a new category goes under the drilled parent, which is 0 at the top
    // level. In top-level mode it always goes to the top. In tree mode it takes the parent of the
    // given category, or -1 when that category is unknown.
    switch (m_mode) {
    case kModeDrillDown:
        return m_currentTagBar ? m_currentTagBar->GetParentId() : -1;
    case kModeTopLevel:
        return 0;
    case kModeTree: {
        const KnowledgeNode* category = GlobalData::GetInstance().faqConf.FindCategory(categoryId);
        return category ? category->ParentId : -1;
    }
    default:
        return -1;
    }
}
