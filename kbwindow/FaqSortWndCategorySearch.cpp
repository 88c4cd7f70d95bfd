// Jumps through the category structure of the knowledge-base window: locating a reply in its
// scope, category and row, and the category search of its side tab (categories that match, with
// their replies, folded and unfolded in the result's own copies).
#include "kbwindow/FaqSortWnd.h"

#include "data/ConfigManager.h"
#include "data/SearchEngine.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/win/Window.h"

namespace {

// The search waits this long after the last keystroke. Each text change calls SetTimer again with
// the same id, which restarts the timer, so typing three letters quickly gives one search 500 ms
// after the third.
constexpr UINT kCategorySearchPauseMs = 500;
// LocateReply stores the reply id in m_scrollTarget and then arms kTimerLocate with this delay.
constexpr UINT kLocateDelayMs = 300;

// Yields null both for a null list and for an item that is not a CFaqListItemUI, so callers need
// to test only the returned pointer.
CFaqListItemUI* RowAt(const CListUI* list, int index) {
    return list ? dynamic_cast<CFaqListItemUI*>(list->GetItemAt(index)) : nullptr;
}

} // namespace

// --- Locating a reply ---

void CFaqSortWnd::LocateReply(int replyId) {
    // A pending locate is cancelled first. A second call made before the timer fires then replaces
    // the first target instead of racing it. m_scrollTarget stays 0 if the method returns early
    // below.
    m_scrollTarget = 0;
    KillTimer(m_hWnd, kTimerLocate);
    GlobalData& data = GlobalData::GetInstance();
    const KnowledgeNode* reply = data.faqConf.FindFaq(replyId);
    // A reply that is not in the cache, or whose ParentId is 0 or negative, cannot be located, and
    // the view is left as it is.
    if (!reply || reply->ParentId <= 0) {
        return;
    }
    const KnowledgeNode* category = data.faqConf.FindCategory(reply->ParentId);
    if (!category) {
        return;
    }
    const int categoryId = category->Id;

    if (m_replySideOption) {
        m_replySideOption->Selected(true, false);
        ShowSidePage(m_replySideOption, 0);
    }
    // The scope comes from the category's Type: 1 and 3 are kept, and any other value becomes 2.
    // For example, Type 0 opens scope 2.
    int scope = category->Type;
    if (scope == 3) {
        DepartmentChoice& choice = data.loginUser.faqGroup;
        // For scope 3 the user's department choice switches to the category's GroupId, and
        // previousId keeps the old id. If GroupId is not in groupList, the id still changes but
        // the name keeps its old value.
        if (choice.id != category->GroupId) {
            choice.previousId = choice.id;
            choice.id = category->GroupId;
            for (const UserGroup& department : data.loginUser.groupList) {
                if (department.id == category->GroupId) {
                    choice.name = Utf8ToUtf16(department.name);
                }
            }
        }
    } else if (scope != 1) {
        scope = 2;
    }
    ScopeViews* views = ViewsOf(scope);
    if (views && views->option) {
        views->option->Selected(true, false);
    }
    // OnScopeTab is called directly after the option is selected, so the scope's views are loaded
    // before the category is looked up in them.
    OnScopeTab(scope, nullptr);

    // The category is unfolded and its remembered reply dropped. The entry is written again with
    // replyId at the end of the method.
    SetFoldState(categoryId, false);
    m_rememberedReplies.erase(categoryId);

    if (m_mode == kModeTree) {
        CTreeViewUI* tree = m_currentTree;
        // The tree node whose tag equals categoryId is searched for. All of its ancestors are
        // expanded so that it can be seen, and then it is selected. If no node matches, the
        // category is still shown below.
        for (int i = 0; tree && i < tree->GetCount(); ++i) {
            auto* node = dynamic_cast<CTreeNodeUI*>(tree->GetItemAt(i));
            if (node && static_cast<int>(node->GetTag()) == categoryId) {
                for (CTreeNodeUI* up = node->GetParentNode(); up; up = up->GetParentNode()) {
                    up->Expand(true);
                }
                tree->SelectItem(i, false, false);
                break;
            }
        }
        m_currentCategoryId = categoryId;
        ShowCategory(m_currentList, *category);
    } else if (m_currentTagBar) {
        // In top-level mode a sub-category is reached through its parent. For example, category 42
        // with ParentId 7 selects tag 7.
        int selectId = categoryId;
        if (m_mode == kModeTopLevel && category->ParentId > 0) {
            selectId = category->ParentId;
        }
        if (m_mode == kModeDrillDown) {
            // The bar shows the category among its siblings.
            m_currentTagBar->SetParentId(category->ParentId > 0 ? category->ParentId : 0);
        }
        const KnowledgeNode* selected = data.faqConf.FindCategory(selectId);
        // A top-level category with sub-categories keeps the bar at the top level instead of
        // opening the category.
        const int kind = selected && selected->ParentId <= 0 && !selected->SubCates.empty() ? 1 : 0;
        SelectReplyCategory(selectId, kind, true);
        m_currentTagBar->SelectTag(selectId);
    }
    if (m_currentList) {
        // The reply is remembered under the current list's tag, which in top-level mode can be the
        // parent category, and also under categoryId itself.
        m_rememberedReplies[static_cast<int>(m_currentList->GetTag())] = replyId;
    }
    m_rememberedReplies[categoryId] = replyId;
    m_scrollTarget = replyId;
    SetTimer(m_hWnd, kTimerLocate, kLocateDelayMs);
}

// --- Category search ---

void CFaqSortWnd::BindCategorySearchControls() {
    // Any of these controls may be absent from the layout, so the methods below test each pointer
    // before use.
    m_categorySearchEdit = m_pm.FindControl<CEditUI>(u"search_category_edit");
    m_categorySearchClear = m_pm.FindControl<CButtonUI>(u"search_category_clear_btn");
    m_categorySearchList = m_pm.FindControl<CListUI>(u"search_category_list");
    m_categorySearchEmpty = m_pm.FindControl(u"search_category_empty_layout");
    if (m_categorySearchEdit) {
        m_categorySearchEdit->SetSelAllOnFocus(true);
        // A text change only restarts the pause timer and does not search right away. Both
        // handlers return true.
        m_categorySearchEdit->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
                OnCategorySearchTextChanged();
            }
            return true;
        };
    }
    if (m_categorySearchClear) {
        m_categorySearchClear->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                OnCategorySearchClear();
            }
            return true;
        };
    }
    if (m_categorySearchList) {
        // The search starts in its empty state, with the list hidden and the empty layout shown.
        m_categorySearchList->SetVisible(false);
    }
    if (m_categorySearchEmpty) {
        m_categorySearchEmpty->SetVisible(true);
    }
}

void CFaqSortWnd::OnCategorySearchTextChanged() {
    if (!m_categorySearchEdit) {
        return;
    }
    if (m_categorySearchClear) {
        // The clear button is shown only while the edit holds text.
        m_categorySearchClear->SetVisible(!m_categorySearchEdit->GetText().empty());
    }
    SetTimer(m_hWnd, kTimerCategorySearch, kCategorySearchPauseMs);
}

// When both controls exist, exactly one of them is visible.
void CFaqSortWnd::ShowCategorySearchEmpty(bool empty) {
    if (m_categorySearchEmpty) {
        m_categorySearchEmpty->SetVisible(empty);
    }
    if (m_categorySearchList) {
        m_categorySearchList->SetVisible(!empty);
    }
}

void CFaqSortWnd::RunCategorySearch() {
    // Line breaks become spaces, so text pasted over several lines is searched as a single line.
    m_categoryKeyword = LineBreaksToSpaces(m_categorySearchEdit ? m_categorySearchEdit->GetText() : std::u16string());
    Logger::GetInstance().InfoW(u"faq, textchanged, search category begin, keywords=" + m_categoryKeyword);
    // Old rows, the old result and the old tokens are cleared before the empty check, so an empty
    // keyword leaves nothing behind.
    if (m_categorySearchList) {
        m_categorySearchList->RemoveAll();
    }
    m_categorySearch->ClearFaqResult();
    m_categoryTokens.clear();
    if (m_categoryKeyword.empty()) {
        ShowCategorySearchEmpty(true);
        return;
    }
    ShowCategorySearchEmpty(false);
    // SearchCategories fills FaqResult. The tokens must be split before ShowCategorySearchResult,
    // because AddCategorySearchRow highlights rows with m_categoryTokens.
    m_categorySearch->SearchCategories(m_categoryKeyword);
    SplitKeywordTokens(m_categoryKeyword, m_categoryTokens);
    ShowCategorySearchResult();
    if (m_categorySearchList) {
        // Each new search starts scrolled to the top.
        m_categorySearchList->SetScrollPos(SIZE{0, 0});
    }
    Logger::GetInstance().Info("...faq, textchanged, search category end");
}

void CFaqSortWnd::OnCategorySearchClear() {
    // The pause timer armed by OnCategorySearchTextChanged is cancelled along with the rows, the
    // result, the keyword and the tokens.
    KillTimer(m_hWnd, kTimerCategorySearch);
    if (m_categorySearchClear) {
        m_categorySearchClear->SetVisible(false);
    }
    if (m_categorySearchList) {
        m_categorySearchList->RemoveAll();
    }
    m_categorySearch->ClearFaqResult();
    m_categoryKeyword.clear();
    m_categoryTokens.clear();
    if (m_categorySearchEdit) {
        m_categorySearchEdit->SetText(u"");
    }
    ShowCategorySearchEmpty(true);
    if (m_categorySearchEdit) {
        m_categorySearchEdit->SetFocus();
    }
}

// The whole list is rebuilt from FaqResult. With no result, or a result with no categories, it
// gets a single placeholder row with id -1 and position -1, of the keyword-search kind, whose
// width is the panel width minus the side bar width.
void CFaqSortWnd::ShowCategorySearchResult() {
    CListUI* list = m_categorySearchList;
    if (!list) {
        return;
    }
    list->RemoveAll();
    const KnowledgeNode* result = m_categorySearch->FaqResult.get();
    if (!result || result->SubCates.empty()) {
        const GlobalData& data = GlobalData::GetInstance();
        FaqRowData row;
        row.position = -1;
        row.id = -1;
        row.listKind = kFaqListKeywordSearch;
        row.width = data.panelWidth - data.sideBarWidth;
        row.question = u"搜索结果为空";
        auto placeholder = std::make_unique<CFaqListItemUI>();
        placeholder->CreateItem(std::move(row));
        placeholder->SetOwnerWindow(m_hWnd);
        list->Add(std::move(placeholder))->UpdateLayout();
        return;
    }
    // position counts replies only, across all categories, while category rows get -1. For
    // example, categories holding 2 and 3 replies give the rows cat(-1), 0, 1, cat(-1), 2, 3, 4.
    int position = 0;
    for (const auto& category : result->SubCates) {
        AddCategorySearchRow(*category, -1, true);
        for (const auto& reply : category->Replies) {
            AddCategorySearchRow(*reply, position++, false);
        }
    }
    // Folding runs once every row has been added, over the category rows that are marked folded.
    for (int i = 0; i < list->GetCount(); ++i) {
        CFaqListItemUI* row = RowAt(list, i);
        if (row && row->IsCategoryRow() && row->IsFolded()) {
            SetFolded(list, row, true, false);
        }
    }
}

CFaqListItemUI* CFaqSortWnd::AddCategorySearchRow(const KnowledgeNode& node, int position, bool categoryRow) {
    FaqRowData data = MakeRowData(m_categorySearchList, node, position, false, categoryRow);
    data.listKind = kFaqListCategorySearch;
    // The answer label shows mark-up: the text is escaped, then the keyword marked.
    data.answer = HighlightKeyword(categoryRow ? node.AnswerOrName : node.GetTitleText(), m_categoryTokens);
    if (categoryRow) {
        // A category row appends its reply count in full-width parentheses, for example "（3）", and
        // gets no tooltip.
        data.answer += u"（" + AsciiToUtf16(std::to_string(node.Replies.size())) + u"）";
        data.tooltip.clear();
    }
    // The thumbnails are joined before data is moved into the row on the next lines, because after
    // the move data can no longer be read.
    const std::u16string images = JoinW(data.thumbnails, u",");
    auto row = std::make_unique<CFaqListItemUI>();
    row->CreateItem(std::move(data));
    row->SetOwnerWindow(m_hWnd);
    CFaqListItemUI* placed = m_categorySearchList->Add(std::move(row));
    placed->UpdateLayout();
    placed->SetCustomToolTip(this, images);
    return placed;
}

// Only the result's own copy changes; the cache and the list rows are untouched. Every hit with
// that id is marked, and nothing happens when there is no result.
void CFaqSortWnd::SetSearchResultFoldState(int categoryId, bool folded) {
    if (!m_categorySearch->FaqResult) {
        return;
    }
    for (const auto& category : m_categorySearch->FaqResult->SubCates) {
        if (category->Id == categoryId) {
            category->Folded = folded;
        }
    }
}

// After a cache change, hits whose category has left the cache are dropped and renamed categories
// take the new name. The replies held in the result are not touched here.
void CFaqSortWnd::RefreshCategorySearch() {
    KnowledgeNode* result = m_categorySearch->FaqResult.get();
    if (!result) {
        return;
    }
    const CFaqConf& cache = GlobalData::GetInstance().faqConf;
    bool changed = false;
    auto& hits = result->SubCates;
    for (auto it = hits.begin(); it != hits.end();) {
        const KnowledgeNode* cached = cache.FindCategory((*it)->Id);
        if (!cached) {
            // erase returns the next element, so the loop continues without advancing the
            // iterator.
            it = hits.erase(it);
            changed = true;
            continue;
        }
        if (cached->AnswerOrName != (*it)->AnswerOrName) {
            (*it)->AnswerOrName = cached->AnswerOrName;
            changed = true;
        }
        ++it;
    }
    if (changed) {
        // The list is rebuilt only when a hit was dropped or renamed.
        ShowCategorySearchResult();
    }
}

// The reply's category is taken from the cache. If the reply is no longer there, it is looked for
// in the result's own reply copies: first the result's direct replies, then each hit's, stopping
// at the first non-zero ParentId.
void CFaqSortWnd::RefreshCategorySearchForReply(int replyId) {
    const KnowledgeNode* result = m_categorySearch->FaqResult.get();
    if (replyId <= 0 || !result) {
        return;
    }
    int categoryId = 0;
    if (const KnowledgeNode* reply = GlobalData::GetInstance().faqConf.FindFaq(replyId)) {
        categoryId = reply->ParentId;
    } else {
        auto find = [replyId](const KnowledgeNode& holder) {
            for (const auto& reply : holder.Replies) {
                if (reply->Id == replyId) {
                    return reply->ParentId;
                }
            }
            return 0;
        };
        categoryId = find(*result);
        for (size_t i = 0; categoryId == 0 && i < result->SubCates.size(); ++i) {
            categoryId = find(*result->SubCates[i]);
        }
    }
    // The list is rebuilt only when RefreshFaqResult reports a change for that category.
    if (categoryId > 0 && m_categorySearch->RefreshFaqResult(categoryId)) {
        ShowCategorySearchResult();
    }
}
