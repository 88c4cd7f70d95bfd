// The reply lists of the knowledge-base window: filling a list with a category, selecting,
// folding, numbering and reordering rows by drag and drop or keys, the order and move requests and
// their results, the keyboard, and the send button of a row.
#include "kbwindow/FaqSortWnd.h"

#include "chatapp/FaqSender.h"
#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"

#include <algorithm>
#include <cstdlib>
#include <exception>

namespace {

// Shortcut to the shared system settings. It is read again on every call, so the fold default and
// the send options always come from the current settings.
SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

// Yields null for a null list and for any item that is not a reply row, so callers skip other
// controls by testing the result.
CFaqListItemUI* RowAt(const CListUI* list, int index) {
    return list ? dynamic_cast<CFaqListItemUI*>(list->GetItemAt(index)) : nullptr;
}

// Decimal text of the value as UTF-16. It is used for the reply count shown in a category row's
// label.
std::u16string Number(long long value) {
    return AsciiToUtf16(std::to_string(value));
}

} // namespace

// Gives 0 when nothing is remembered for the category. Callers treat 0 as "none" (SelectTagByStep
// tests > 0, WM_CLICKTAG tests >= 1).
int CFaqSortWnd::GetRememberedReply(int categoryId) const {
    const auto it = m_rememberedReplies.find(categoryId);
    return it == m_rememberedReplies.end() ? 0 : it->second;
}

// Row width in unscaled units. It falls back to a computed width while the list has no width of
// its own (null or not yet laid out).
int CFaqSortWnd::RowWidth(const CListUI* list) const {
    const GlobalData& data = GlobalData::GetInstance();
    // The list's own width once it has one: beside a category tree it is narrower than the panel.
    const int width = list ? data.ScaleFromDpi(list->GetWidth()) : 0;
    if (width > 0) {
        return width;
    }
    // Panel width minus side bar, minus the tree's fixed width plus 1 when a visible tree sits
    // beside the list in tree mode. Example: panel 400, side bar 40, tree 120 gives 400 - 40 - 121
    // = 239.
    int tree = 0;
    // The views can be null for a list outside the scopes, so they are tested before the tree
    // layout is read.
    const ScopeViews* views = ViewsOf(ScopeOfList(list));
    if (m_mode == kModeTree && views && views->treeLayout && views->treeLayout->IsOwnVisible()) {
        tree = data.ScaleFromDpi(views->treeLayout->GetFixedWidth()) + 1;
    }
    return data.panelWidth - data.sideBarWidth - tree;
}

// The list that moves, selection and Enter act on. On the search page it is the search list,
// looked up by name; otherwise it is the current list, which may be null.
CListUI* CFaqSortWnd::GetActiveList() const {
    if (m_faqTabs && m_faqTabs->GetCurSel() == kPageSearch) {
        return m_pm.FindControl<CListUI>(u"search_list");
    }
    return m_currentList;
}

// Null when there is no active list or the current selection is not a row.
CFaqListItemUI* CFaqSortWnd::GetSelectedRow() const {
    CListUI* list = GetActiveList();
    return list ? RowAt(list, list->GetCurSel()) : nullptr;
}

// --- Filling ---

FaqRowData CFaqSortWnd::MakeRowData(const CListUI* list, const KnowledgeNode& node, int position, bool draggable,
                                    bool categoryRow, bool texts) const {
    FaqRowData data;
    // A category row builds its own label: the name followed by its count of direct replies in
    // full-width parentheses. Example: a category with 3 replies shows its name followed by "（3）".
    // Replies of its sub-categories are not counted.
    if (categoryRow) {
        data.id = node.Id;
        data.parentId = node.ParentId;
        data.order = node.ShowOrder;
        data.scope = node.Type;
        data.groupId = node.GroupId;
        data.folded = node.Folded;
        data.answer = node.AnswerOrName + u"（" + Number(static_cast<long long>(node.Replies.size())) + u"）";
    } else {
        // A reply row takes its fields from ReplyRowData; texts decides whether the answer texts
        // are copied into the row.
        data = ReplyRowData(node, texts);
    }
    // These fields are set after both branches, so they override whatever ReplyRowData filled in.
    // Every row made here is of the category-list kind.
    data.position = position;
    data.listKind = kFaqListCategory;
    data.width = RowWidth(list);
    data.draggable = draggable;
    data.categoryRow = categoryRow;
    return data;
}

CFaqListItemUI* CFaqSortWnd::AddReplyRow(CListUI* list, const KnowledgeNode& node, int position, bool draggable,
                                         bool categoryRow) {
    // The list takes ownership of the row; the pointer it hands back is the one returned.
    auto row = std::make_unique<CFaqListItemUI>();
    // A category's rows keep no copy of the answers: a row not yet in view needs none.
    FaqRowData data = MakeRowData(list, node, position, draggable, categoryRow, false);
    // The thumbnails are joined before the data is moved into the row, since the moved-from data
    // can no longer be relied on.
    const std::u16string images = JoinW(data.thumbnails, u",");
    row->CreateItem(std::move(data));
    row->SetOwnerWindow(m_hWnd);
    CFaqListItemUI* placed = list->Add(std::move(row));
    placed->UpdateLayout();
    placed->SetCustomToolTip(this, images);
    return placed;
}

// The list's tag is set to the category id; RememberReply reads it back as the key.
void CFaqSortWnd::FillReplyList(CListUI* list, const KnowledgeNode& category, int mode, bool draggable) {
    list->RemoveAll();
    list->SetTag(static_cast<UINT_PTR>(category.Id));
    // Positions count reply rows only, from 0 upward. Category rows get -1 and are never
    // draggable.
    int position = 0;
    // Outside top-level mode the list holds only the category's direct replies.
    if (mode != kModeTopLevel) {
        for (const auto& reply : category.Replies) {
            AddReplyRow(list, *reply, position++, draggable, false);
        }
        return;
    }
    // The category's own header row is added only when there are sub-categories to separate its
    // replies from. Example: 2 own replies and sub-category A with 1 reply give header(-1), r0,
    // r1, A(-1), r2. Only one level of sub-categories is listed.
    if (!category.Replies.empty() && !category.SubCates.empty()) {
        AddReplyRow(list, category, -1, false, true);
    }
    for (const auto& reply : category.Replies) {
        AddReplyRow(list, *reply, position++, draggable, false);
    }
    for (const auto& sub : category.SubCates) {
        AddReplyRow(list, *sub, -1, false, true);
        for (const auto& reply : sub->Replies) {
            AddReplyRow(list, *reply, position++, draggable, false);
        }
    }
}

void CFaqSortWnd::ShowCategory(CListUI* list, const KnowledgeNode& category) {
    if (!list) {
        return;
    }
    // The list scrolls back to the top, so a newly shown category never opens part-way down.
    list->SetScrollPos(SIZE{0, 0});
    // Rows are draggable only for an agent who holds the edit right for the category's scope and
    // group.
    const bool draggable = !GlobalData::GetInstance().LacksEditRight(category.Type, category.GroupId);
    FillReplyList(list, category, m_mode, draggable);
    const bool empty = list->GetCount() == 0;
    // An empty category hides the list and shows the empty state of its scope instead.
    list->SetVisible(!empty);
    UpdateReplyEmptyState(ScopeOfList(list), empty);
    if (m_mode == kModeTopLevel) {
        // Rows are created unfolded. Categories marked folded in the data hide their replies here;
        // record rewrites the same state into the shared fold set.
        for (int i = 0; i < list->GetCount(); ++i) {
            CFaqListItemUI* row = RowAt(list, i);
            if (row && row->IsCategoryRow() && row->IsFolded()) {
                SetFolded(list, row, true, true);
            }
        }
    } else if (m_mode == kModeTree) {
        SetBreadcrumb(ScopeOfList(list), category);
    }
}

// --- Selecting and folding ---

void CFaqSortWnd::ShowOnlySendButton(CListUI* list, CFaqListItemUI* selected) {
    if (!list) {
        return;
    }
    // Only a reply row with a positive id can keep its button. A category row or a null selection
    // hides the button on every row.
    const int id = selected && !selected->IsCategoryRow() ? selected->GetId() : 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        if (CFaqListItemUI* row = RowAt(list, i)) {
            row->ShowSendButton(!row->IsCategoryRow() && id > 0 && row->GetId() == id);
        }
    }
}

void CFaqSortWnd::RememberReply(CListUI* list, int replyId) {
    // Memory is keyed by the list's tag, which holds the category id set in FillReplyList. Lists
    // whose scope is not positive remember nothing. Passing 0 makes GetRememberedReply return
    // "none".
    if (ScopeOfList(list) > 0) {
        m_rememberedReplies[static_cast<int>(list->GetTag())] = replyId;
    }
}

// Returns the parent id of the row now selected, or 0 when the index holds no row. A category row
// is selected too, but it is not remembered.
int CFaqSortWnd::SelectRow(CListUI* list, int index, bool takeFocus) {
    CFaqListItemUI* row = RowAt(list, index);
    if (!row) {
        return 0;
    }
    list->SelectItem(index, takeFocus);
    ShowOnlySendButton(list, row);
    if (!row->IsCategoryRow()) {
        RememberReply(list, row->GetId());
    }
    return row->GetParentId();
}

void CFaqSortWnd::SetFoldState(int categoryId, bool folded) {
    GlobalData& data = GlobalData::GetInstance();
    // The shared fold set holds only categories whose state differs from the default catefoldmode.
    // Example: with the default folded, unfolding 7 inserts 7, and folding 7 again erases it.
    if (folded == Setting().catefoldmode) {
        data.foldExceptions.erase(categoryId);
    } else {
        data.foldExceptions.insert(categoryId);
    }
    // The cached node's flag is updated too, so the next fill of a list starts in the same state.
    if (KnowledgeNode* category = data.faqConf.FindCategory(categoryId)) {
        category->Folded = folded;
    }
}

void CFaqSortWnd::SetFolded(CListUI* list, CFaqListItemUI* categoryRow, bool folded, bool record) {
    categoryRow->SetFolded(folded);
    const int id = categoryRow->GetId();
    // Only reply rows of this category are shown or hidden; category rows stay visible. With
    // record false the shared fold state is left as it is.
    for (int i = 0; i < list->GetCount(); ++i) {
        CFaqListItemUI* row = RowAt(list, i);
        if (row && !row->IsCategoryRow() && row->GetParentId() == id) {
            row->SetVisible(!folded);
        }
    }
    if (record) {
        SetFoldState(id, folded);
    }
}

void CFaqSortWnd::FoldCategoryRow(CListUI* list, CFaqListItemUI* categoryRow, bool folded) {
    if (list == m_categorySearchList) {
        // Only the result's copy folds; the cache keeps the agent's folding of the lists.
        SetFolded(list, categoryRow, folded, false);
        SetSearchResultFoldState(categoryRow->GetId(), folded);
    } else {
        SetFolded(list, categoryRow, folded, true);
    }
}

// Unfolding goes through FoldCategoryRow, so rows of the category search list change only the
// result's own fold state.
void CFaqSortWnd::ExpandAllCategories(CListUI* list) {
    for (int i = 0; list && i < list->GetCount(); ++i) {
        CFaqListItemUI* row = RowAt(list, i);
        if (row && row->IsCategoryRow()) {
            FoldCategoryRow(list, row, false);
        }
    }
}

// Folding likewise goes through FoldCategoryRow and keeps the same split between the search list
// and the other lists.
void CFaqSortWnd::CollapseAllCategories(CListUI* list) {
    for (int i = 0; list && i < list->GetCount(); ++i) {
        CFaqListItemUI* row = RowAt(list, i);
        if (row && row->IsCategoryRow()) {
            FoldCategoryRow(list, row, true);
        }
    }
}

// A click is handled in one of three ways. On the category search list it moves the send button
// and toggles an unrecorded fold. On lists with a negative scope it only moves the send button. On
// scope lists, a reply is remembered, while a category row toggles a recorded fold and clears the
// remembered reply.
void CFaqSortWnd::OnReplyRowClick(CFaqListItemUI* row) {
    auto* list = dynamic_cast<CListUI*>(row->GetOwner());
    if (list && list == m_categorySearchList) {
        ShowOnlySendButton(list, row);
        if (row->IsCategoryRow()) {
            FoldCategoryRow(list, row, !row->IsFolded());
        }
        return;
    }
    if (ScopeOfList(list) < 0) {
        ShowOnlySendButton(list, row);
        return;
    }
    ShowOnlySendButton(list, row);
    if (!row->IsCategoryRow()) {
        RememberReply(list, row->GetId());
        return;
    }
    SetFolded(list, row, !row->IsFolded(), true);
    RememberReply(list, 0);
}

void CFaqSortWnd::OnSendDirect(int replyId) {
    Logger::GetInstance().Info("CFaqSortWnd::OnSendDirect call SendFaq2IM");
    // It sends using the senddirecticon setting, whereas a double click uses senddirect and a
    // hotkey uses senddirecthotkey.
    SendFaq2IM(GlobalData::GetInstance().faqConf.FindFaq(replyId), Setting().senddirecticon);
}

// --- Reordering ---

void CFaqSortWnd::OnReplyDragEnd(CFaqListItemUI* row) {
    // Any pending image preview is cancelled before the drop is handled.
    CancelImagePreviewTimer();
    auto* list = dynamic_cast<CListUI*>(row->GetOwner());
    // Only drops on the active list count; a row dragged in any other list stays where it was.
    if (!list || list != GetActiveList()) {
        return;
    }
    const int count = list->GetCount();
    const int from = list->GetItemIndex(row);
    // The distance is in pixels and positive for a downward drag. A distance of 0 takes the upward
    // branch and ends on the dragged row itself.
    const int distance = row->GetDropPoint().y - row->GetPressPoint().y;
    const int step = distance > 0 ? 1 : -1;
    // The row under the drop: row heights are summed from the dragged row on, in the direction of
    // the drag, until they cover the distance; up and down alike.
    int target = distance > 0 ? count - 1 : 0;
    int sum = 0;
    for (int i = from; i >= 0 && i < count; i += step) {
        CControlUI* item = list->GetItemAt(i);
        if (!item->IsVisible()) {
            continue;
        }
        sum += item->GetHeight();
        if (sum >= std::abs(distance)) {
            target = i;
            break;
        }
    }
    target = std::clamp(target, 0, count - 1);
    if (target != from) {
        MoveRow(from, target);
    } else {
        // A drop that lands on its own row only repaints, putting the dragged row back in place.
        list->Invalidate();
    }
}

// Reply rows are numbered 0, 1, 2 … in list order, skipping category rows, which is the same
// numbering FillReplyList gives.
void CFaqSortWnd::RenumberRows(CListUI* list) {
    int position = 0;
    for (int i = 0; list && i < list->GetCount(); ++i) {
        CFaqListItemUI* row = RowAt(list, i);
        if (row && !row->IsCategoryRow()) {
            row->SetPosition(position++);
        }
    }
}

void CFaqSortWnd::MoveRow(int from, int to) {
    CListUI* list = GetActiveList();
    if (!list || from < 0 || from >= list->GetCount()) {
        return;
    }
    // In top-level mode the list mixes categories, so the move is passed on. There, `to` is read
    // as a number of steps.
    if (m_mode == kModeTopLevel) {
        MoveRowAcrossCategories(from, to);
        return;
    }
    // Example: moving from 0 to 5 in a list of 3 rows clamps the target to 2. The new order of the
    // row's category is then sent.
    to = std::clamp(to, 0, list->GetCount() - 1);
    CFaqListItemUI* row = RowAt(list, from);
    if (!row) {
        return;
    }
    list->SetItemIndex(row, to);
    RenumberRows(list);
    SelectRow(list, to);
    SubmitReplyOrder(row->GetParentId());
}

// The walk makes |to - from| counted steps. Category rows and visible replies count; hidden
// replies of folded categories are passed over. It stops at either end of the list.
void CFaqSortWnd::MoveRowAcrossCategories(int from, int to) {
    CListUI* list = GetActiveList();
    CFaqListItemUI* row = RowAt(list, from);
    if (!row || row->IsCategoryRow()) {
        return;
    }
    const int count = list->GetCount();
    const int step = to > from ? 1 : -1;
    const int distance = std::abs(to - from);
    int reached = from;
    int counted = 0;
    while (counted < distance) {
        const int next = reached + step;
        if (next < 0 || next >= count) {
            break;
        }
        reached = next;
        CFaqListItemUI* at = RowAt(list, reached);
        if (at && (at->IsCategoryRow() || at->IsVisible())) {
            ++counted;
        }
    }
    // No step was possible, so nothing moves and only a repaint happens.
    if (reached == from) {
        list->Invalidate();
        return;
    }
    CFaqListItemUI* target = RowAt(list, reached);
    const int oldCategory = row->GetParentId();
    int newCategory = 0;
    int index = reached;
    // Dropped onto a category row, the reply goes to the end of that category's block, which ends
    // at the next category row. Removing the row first shifts the later indices. Example: in
    // [H1,a,b,H2,c], a onto H2 gives index 4, so [H1,b,H2,c,a]. Moving c up onto H1 gives end 3
    // and index 3, so [H1,a,b,c,H2].
    if (target->IsCategoryRow()) {
        newCategory = target->GetId();
        if (newCategory == oldCategory) {
            // Onto its own category's row: nothing moves.
            list->Invalidate();
            return;
        }
        int end = count;
        for (int i = reached + 1; i < count; ++i) {
            CFaqListItemUI* at = RowAt(list, i);
            if (at && at->IsCategoryRow()) {
                end = i;
                break;
            }
        }
        index = from < end ? end - 1 : end;
    } else {
        // Dropped onto a reply, the row takes that reply's category and that reply's index.
        newCategory = target->GetParentId();
    }
    // The parent id is changed before the order is read, so CategoryOrderOf already counts the row
    // in its new category.
    row->SetParentId(newCategory);
    list->SetItemIndex(row, index);
    RenumberRows(list);
    SelectRow(list, list->GetItemIndex(row));
    // Within one category only the order is sent. Across categories a move is sent instead, and
    // its success queues the order (see OnMoveResult).
    if (newCategory == oldCategory) {
        SubmitReplyOrder(newCategory);
    } else {
        MoveReplyToCategory(row->GetId(), newCategory);
    }
}

void CFaqSortWnd::MoveSelectedReplyToTop() {
    CFaqListItemUI* row = GetSelectedRow();
    CListUI* list = GetActiveList();
    // Only a reply row the agent may edit is moved.
    if (!row || row->IsCategoryRow() ||
        GlobalData::GetInstance().LacksEditRight(row->Data().scope, row->Data().groupId)) {
        return;
    }
    const int from = list->GetItemIndex(row);
    int to = 0;
    // In top-level mode the top is the first reply of the row's own category, not the first row of
    // the list.
    if (m_mode == kModeTopLevel) {
        for (int i = 0; i < list->GetCount(); ++i) {
            CFaqListItemUI* at = RowAt(list, i);
            if (at && !at->IsCategoryRow() && at->GetParentId() == row->GetParentId()) {
                to = i;
                break;
            }
        }
    }
    if (to != from) {
        MoveRow(from, to);
    }
}

void CFaqSortWnd::MoveSelectedReplyToEnd() {
    CFaqListItemUI* row = GetSelectedRow();
    CListUI* list = GetActiveList();
    // At least two rows are needed; a reply without edit right does not move.
    if (!row || row->IsCategoryRow() || list->GetCount() < 2 ||
        GlobalData::GetInstance().LacksEditRight(row->Data().scope, row->Data().groupId)) {
        return;
    }
    const int from = list->GetItemIndex(row);
    int to = list->GetCount() - 1;
    // In top-level mode the end is the last reply of the row's own category. If none is found
    // (-1), or the result is 0, nothing moves.
    if (m_mode == kModeTopLevel) {
        to = -1;
        for (int i = 0; i < list->GetCount(); ++i) {
            CFaqListItemUI* at = RowAt(list, i);
            if (at && !at->IsCategoryRow() && at->GetParentId() == row->GetParentId()) {
                to = i;
            }
        }
        if (to <= 0) {
            return;
        }
    }
    if (to != from) {
        MoveRow(from, to);
    }
}

// Reply ids of the category in list order, including hidden rows. The result is empty for a null
// list.
std::vector<int> CFaqSortWnd::CategoryOrderOf(CListUI* list, int categoryId) const {
    std::vector<int> ids;
    for (int i = 0; list && i < list->GetCount(); ++i) {
        CFaqListItemUI* row = RowAt(list, i);
        if (row && !row->IsCategoryRow() && row->GetParentId() == categoryId) {
            ids.push_back(row->GetId());
        }
    }
    return ids;
}

void CFaqSortWnd::SubmitReplyOrder(int categoryId) {
    // The order is taken from the active list at the moment of the call. afterMove is false, so
    // its answer only updates the cache.
    QueueOrder(ReplyOrderRequest{categoryId, CategoryOrderOf(GetActiveList(), categoryId), false});
}

void CFaqSortWnd::QueueOrder(ReplyOrderRequest request) {
    GlobalData& data = GlobalData::GetInstance();
    const int scope = GetShownScope();
    std::map<std::string, std::string> fields;
    // The form sends the shown scope as "type". "ownerId" is added only for scope 3, and only when
    // the agent does not lack the "edit:group" permission for that department.
    fields["type"] = std::to_string(scope);
    const int department = DepartmentOf(3);
    if (scope == 3 && !data.LacksPermission(department, "edit:group")) {
        fields["ownerId"] = std::to_string(department);
    }
    // Ids are comma-joined: [5,9,2] becomes "5,9,2", and an empty order becomes an empty string.
    std::string ids;
    for (const int id : request.ids) {
        ids += (ids.empty() ? "" : ",") + std::to_string(id);
    }
    fields["answerIds"] = ids;
    auto task = std::make_unique<HttpTask>(15, 0, 0, Utf16ToUtf8(ServiceUrl(kApiAnswerUpdateSort)), std::move(fields));
    task->replyWindow = m_hWnd;
    // Without a queue the request is not recorded either, so the pending list holds only requests
    // that will get an answer.
    if (!m_services.queueTask) {
        Logger::GetInstance().Warn("(Faq Wnd) no task queue for the reply order");
        return;
    }
    // Kept until its answer: the answer applies exactly this order to exactly this category.
    m_pendingOrders.push_back(std::move(request));
    m_services.queueTask(std::move(task));
}

void CFaqSortWnd::MoveReplyToCategory(int replyId, int categoryId) {
    std::map<std::string, std::string> fields{
        {"answerId", std::to_string(replyId)}, {"categoryId", std::to_string(categoryId)}, {"getFlag", "1"}};
    auto task = std::make_unique<HttpTask>(23, 0, 0, Utf16ToUtf8(ServiceUrl(kApiAnswerMove)), std::move(fields));
    task->replyWindow = m_hWnd;
    if (!m_services.queueTask) {
        Logger::GetInstance().Warn("(Faq Wnd) no task queue for the reply move");
        return;
    }
    // The stored order is taken after the row was placed in the target category. The move's answer
    // queues it unchanged.
    m_pendingMoves.push_back(ReplyMoveRequest{replyId, categoryId, CategoryOrderOf(GetActiveList(), categoryId)});
    m_services.queueTask(std::move(task));
}

void CFaqSortWnd::ApplyReplyOrder(int categoryId, const std::vector<int>& ids) {
    GlobalData& data = GlobalData::GetInstance();
    // A category gone from the cache changes nothing.
    KnowledgeNode* category = data.faqConf.FindCategory(categoryId);
    if (!category) {
        return;
    }
    std::map<int32_t, int32_t> changed;
    int order = 0;
    // Show orders are 1-based positions in ids: [5,9,2] gives 1, 2, 3. The counter also advances
    // for ids that are skipped, so a reply no longer in this category leaves a gap.
    for (const int id : ids) {
        ++order;
        KnowledgeNode* reply = data.faqConf.FindFaq(id);
        if (reply && reply->ParentId == categoryId && reply->ShowOrder != order) {
            reply->ShowOrder = order;
            changed[id] = order;
        }
    }
    // The database is written once, and only for orders that changed.
    if (!changed.empty()) {
        DatabaseManager::GetInstance().UpdateFaqShowOrder(changed);
    }
    // The category's children are re-sorted in the cache even when no order changed.
    category->SortChildren();
}

// --- Hotkeys and images ---

std::vector<CListUI*> CFaqSortWnd::AllReplyLists() {
    // All lists that can show reply rows. Null entries, such as lists not found by name, are
    // removed, so callers use each one without checks.
    std::vector<CListUI*> lists;
    for (const ScopeViews& views : m_scopes) {
        lists.push_back(views.list);
    }
    for (CListUI* list :
         {m_searchList, m_aiList, m_categorySearchList, m_pm.FindControl<CListUI>(u"last_click_answer_list")}) {
        lists.push_back(list);
    }
    std::erase(lists, nullptr);
    return lists;
}

void CFaqSortWnd::UpdateHotkeyText(int replyId) {
    if (!GlobalData::GetInstance().faqConf.FindFaq(replyId)) {
        return;
    }
    // A reply without a hotkey gets empty texts, which clears its label. Every list is searched,
    // since one reply can appear in several lists at once.
    const HotkeyItem* item = HotkeyManager::GetInstance().FindByReplyId(replyId);
    for (CListUI* list : AllReplyLists()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            CFaqListItemUI* row = RowAt(list, i);
            if (row && !row->IsCategoryRow() && row->GetId() == replyId) {
                row->SetHotkeyText(item ? item->displayText : std::u16string(),
                                   item ? item->storedValue : std::u16string());
            }
        }
    }
}

void CFaqSortWnd::ShowImagesInLists(bool show) {
    for (CListUI* list : AllReplyLists()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            if (CFaqListItemUI* row = RowAt(list, i)) {
                row->ShowImages(show);
            }
        }
    }
}

// --- Keys ---

LRESULT CFaqSortWnd::OnListKey(UINT key) {
    // Returns 1 when the key is used and 0 to let it pass on. Only the current list is handled,
    // not the search list.
    CListUI* list = m_currentList;
    if (!list) {
        return 0;
    }
    const int count = list->GetCount();
    const int selected = list->GetCurSel();
    // An index counts as visible only inside the list and for a visible item, so the loops below
    // skip folded rows.
    auto visible = [&](int i) { return i >= 0 && i < count && list->GetItemAt(i)->IsVisible(); };
    int index = -1;
    switch (key) {
    case VK_RETURN: {
        CFaqListItemUI* row = RowAt(list, selected);
        if (!row) {
            return 0;
        }
        // Enter on a category row toggles its fold and records it.
        if (row->IsCategoryRow()) {
            SetFolded(list, row, !row->IsFolded(), true);
            return 1;
        }
        // The command carries the reply itself: it goes in, not the one a menu was last opened for.
        m_replyToSend = row->GetId();
        PostToSelf(WM_COMMAND, TREE_ITEM_ENTER_TO_EDIT, m_replyToSend);
        return 1;
    }
    case VK_UP:
    case VK_DOWN: {
        const int step = key == VK_UP ? -1 : 1;
        // From no selection (-1), Down starts at row 0 and Up finds nothing.
        for (int i = selected + step; i >= 0 && i < count; i += step) {
            if (visible(i)) {
                index = i;
                break;
            }
        }
        break;
    }
    case VK_HOME:
        for (int i = 0; i < count; ++i) {
            if (visible(i)) {
                index = i;
                break;
            }
        }
        break;
    case VK_END:
        for (int i = count - 1; i >= 0; --i) {
            if (visible(i)) {
                index = i;
                break;
            }
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        // Left and Right switch categories only in top-level mode.
        if (m_mode != kModeTopLevel) {
            return 0;
        }
        SelectTagByStep(key == VK_LEFT ? -1 : 1);
        return 1;
    default:
        return 0;
    }
    // The selection changes only when another visible row is found, and the list does not take
    // focus.
    if (index >= 0 && index != selected) {
        SelectRow(list, index, false);
    }
    return 1;
}

void CFaqSortWnd::SelectTagByStep(int step) {
    CTagUIContainer* bar = m_currentTagBar;
    if (!bar) {
        return;
    }
    // The selected tag is searched among tags that are not "add" tags.
    const auto& tags = bar->Tags();
    int current = -1;
    for (size_t i = 0; i < tags.size(); ++i) {
        if (!tags[i]->add && tags[i]->id == bar->GetSelectedId()) {
            current = static_cast<int>(i);
        }
    }
    // The step skips "add" tags and stops at either end without wrapping. With no tag selected
    // (-1), a step of +1 goes to 0 and a step of -1 returns.
    int next = current + step;
    while (next >= 0 && next < static_cast<int>(tags.size()) && tags[static_cast<size_t>(next)]->add) {
        next += step;
    }
    if (next < 0 || next >= static_cast<int>(tags.size())) {
        return;
    }
    const TagItem& tag = *tags[static_cast<size_t>(next)];
    const int oldLine = current >= 0 ? tags[static_cast<size_t>(current)]->line : 0;
    SelectReplyCategory(tag.id, tag.back ? 1 : -1, false);
    bar->SelectTag(tag.id);
    CScrollBarUI* scroll = bar->GetVerticalScrollBar();
    if (tag.line != oldLine && scroll && scroll->IsNeeded() && bar->GetLineCount() > 0) {
        bar->SetScrollPos(SIZE{0, bar->GetScrollRange().cy * tag.line / bar->GetLineCount()});
    }
    const int remembered = GetRememberedReply(tag.id);
    // A remembered reply of the category is located after 300 ms by the locate timer, the same way
    // WM_CLICKTAG does it.
    if (remembered > 0) {
        m_scrollTarget = remembered;
        SetTimer(m_hWnd, kTimerLocate, 300);
    }
}

// --- Rebuilding every view ---

void CFaqSortWnd::RebuildReplyViews() {
    // Rows of the current list are removed from post-paint first, so the paint manager keeps no
    // entries for rows the rebuild replaces.
    if (m_currentList) {
        for (int i = 0; i < m_currentList->GetCount(); ++i) {
            m_pm.RemovePostPaint(m_currentList->GetItemAt(i));
        }
    }
    EnableBody(false);
    for (int scope = 1; scope <= 3; ++scope) {
        ScopeViews* views = ViewsOf(scope);
        const int department = scope == 3 ? DepartmentOf(3) : -1;
        // Tag bars are rebuilt keeping their selected id; in drill-down mode they also keep the
        // bar's parent. Scopes without a bar, or without a tree, are skipped.
        if (m_mode != kModeTree) {
            if (!views->bar) {
                continue;
            }
            BuildReplyTagBar(views->bar, m_mode == kModeDrillDown ? views->bar->GetParentId() : 0, department,
                             views->bar->GetSelectedId());
            ShowCategoryReplies(views->list, views->bar->GetSelectedId());
        } else {
            if (!views->tree) {
                continue;
            }
            // The tree is rebuilt around the tag of its selected node. The replies shown follow
            // the selection after the rebuild, which may differ when the old node is gone.
            const int selected = views->tree->GetCurSel() >= 0
                                     ? static_cast<int>(views->tree->GetItemAt(views->tree->GetCurSel())->GetTag())
                                     : -1;
            BuildCategoryTree(views->tree, department, selected);
            const int shown = views->tree->GetCurSel() >= 0
                                  ? static_cast<int>(views->tree->GetItemAt(views->tree->GetCurSel())->GetTag())
                                  : -1;
            ShowCategoryReplies(views->list, shown);
        }
    }
    EnableBody(true);
}

void CFaqSortWnd::SyncFaqInfoReceiveProc() {
    // Every view is rebuilt from the cache. Errors are logged and never leave this method; an
    // empty what() is logged as an unknown exception.
    try {
        RebuildReplyViews();
        RefreshCategorySearch();
        RebuildDocumentTree();
        RebuildDocumentList();
        // Pictures of replies the new data brought are fetched now, not at the next image timer.
        if (m_services.startImageDownload) {
            m_services.startImageDownload();
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().Error(std::string("CFaqSortWnd::SyncFaqInfoReceiveProc exception : ") +
                                    (e.what()[0] ? e.what() : "Unknown exception"));
    } catch (...) {
        Logger::GetInstance().Error("CFaqSortWnd::SyncFaqInfoReceiveProc exception : Unknown exception");
    }
}
