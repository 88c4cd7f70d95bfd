// The keyword search of the knowledge-base window: the search page of the replies tab with its
// edit, scope drop-down and sort menu; the hits shown forty at a time and pruned when the cache
// changes under them.
#include "kbwindow/FaqSortWnd.h"

#include "chatapp/FaqSender.h"
#include "data/ConfigManager.h"
#include "data/SearchEngine.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <optional>

namespace {

// Pause after the last change to the search edit before the search runs; each new change restarts
// it.
constexpr UINT kSearchPauseMs = 500;
// Height of each row in the scope drop-down.
constexpr int kComboItemHeight = 25;
// Pixels between the bottom of the sort button and the top of the sort menu.
constexpr int kSortMenuGap = 4;

// Returns a reference to the shared settings, so the scope flags written in OnNotifySearchScope
// change the stored values rather than a copy.
SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

// Builds a text-changed notice with only the type and sender set, which is all OnSearchTextChanged
// checks, so a search can be started without a real edit event.
TNotifyUI MadeUpTextChanged(CControlUI* sender) {
    TNotifyUI msg;
    msg.sType = DUI_MSGTYPE_TEXTCHANGED;
    msg.pSender = sender;
    return msg;
}

} // namespace

// Each control is optional; a missing one is simply left unbound. m_searchOption is not looked up
// here, so its handler is attached only if it was set before this call.
void CFaqSortWnd::BindSearchControls() {
    m_searchEdit = m_pm.FindControl<CEditUI>(u"search_edit");
    m_searchClearButton = m_pm.FindControl<CButtonUI>(u"search_clear_btn");
    m_searchScopeCombo = m_pm.FindControl<CComboUI>(u"search_scope_combo");
    m_searchList = m_pm.FindControl<CListUI>(u"search_list");
    if (m_searchEdit) {
        m_searchEdit->SetSelAllOnFocus(true);
        m_searchEdit->OnNotify += [this](TNotifyUI& msg) {
            OnSearchTextChanged(msg);
            return true;
        };
    }
    if (m_searchClearButton) {
        m_searchClearButton->OnNotify += [this](TNotifyUI& msg) {
            OnSearchClear(msg);
            return true;
        };
    }
    if (CControlUI* sort = m_pm.FindControl(u"search_sort_btn")) {
        sort->OnNotify += [this](TNotifyUI& msg) {
            OnSearchSortMenu(msg);
            return true;
        };
    }
    if (m_searchOption) {
        m_searchOption->OnNotify += [this](TNotifyUI& msg) {
            OnSelectSearchTab(msg);
            return true;
        };
    }
}

// Fails when the tab layout is missing, so callers treat that case as the search page not being
// shown.
bool CFaqSortWnd::IsSearchPageShown() const {
    return m_faqTabs && m_faqTabs->GetCurSel() == kPageSearch;
}

// The search list and the last-clicked-answer pair are shown in turn: when results show, the two
// last-click controls are hidden, and the reverse.
void CFaqSortWnd::ShowSearchResultList(bool show) {
    if (m_searchList) {
        m_searchList->SetVisible(show);
    }
    for (const char16_t* name : {u"last_click_answer_label", u"last_click_answer_list"}) {
        if (CControlUI* control = m_pm.FindControl(name)) {
            control->SetVisible(!show);
        }
    }
}

// --- Scope drop-down ---

void CFaqSortWnd::InitSearchScopeCombo() {
    CComboUI* combo = m_searchScopeCombo;
    if (!combo) {
        return;
    }
    // DT_NOPREFIX keeps an ampersand in item text from being drawn as a mnemonic underline.
    combo->SetTextStyle(combo->GetTextStyle() | DT_NOPREFIX);
    combo->RemoveAll();
    // The tag given to each item (0 to 3) is what OnNotifySearchScope reads back to set the three
    // scope flags.
    combo->AddItem(u"全部", 0, {}, kComboItemHeight);
    combo->AddItem(u"公共", 1, {}, kComboItemHeight);
    combo->AddItem(u"个人", 2, {}, kComboItemHeight);
    combo->AddItem(u"部门", 3, {}, kComboItemHeight);
    const SystemSetting& setting = Setting();
    int selected = -1;
    // All three flags set selects tag 0; otherwise the first set flag wins, in the order public,
    // personal, department. With pub off and both pri and grp on, item 2 is selected. With no flag
    // set, nothing is selected.
    if (setting.searchscopepub && setting.searchscopepri && setting.searchscopegrp) {
        selected = 0;
    } else if (setting.searchscopepub) {
        selected = 1;
    } else if (setting.searchscopepri) {
        selected = 2;
    } else if (setting.searchscopegrp) {
        selected = 3;
    }
    if (selected >= 0) {
        combo->SelectItem(selected, false, false);
    }
    // Bound only now, so that the initial selection runs no search.
    combo->OnNotify += [this](TNotifyUI& msg) {
        OnNotifySearchScope(msg);
        return true;
    };
}

void CFaqSortWnd::OnNotifySearchScope(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_ITEMSELECT || !m_searchScopeCombo) {
        return;
    }
    Logger::GetInstance().Info("CFaqSortWnd::OnNotifySearchScope   itemselect");
    const int index = m_searchScopeCombo->GetCurSel();
    // Tag 0 turns all three flags on; tags 1, 2 and 3 turn on only their own flag and clear the
    // other two.
    if (index >= 0 && index < m_searchScopeCombo->GetCount()) {
        const UINT_PTR tag = m_searchScopeCombo->GetItemAt(index)->GetTag();
        SystemSetting& setting = Setting();
        setting.searchscopepub = tag == 0 || tag == 1;
        setting.searchscopepri = tag == 0 || tag == 2;
        setting.searchscopegrp = tag == 0 || tag == 3;
    }
    // A new scope only matters when there is a keyword. The made-up notice goes through the normal
    // pause, so the search runs after kSearchPauseMs rather than at once.
    if (m_searchEdit && !m_searchEdit->GetText().empty()) {
        TNotifyUI changed = MadeUpTextChanged(m_searchEdit);
        OnSearchTextChanged(changed);
    }
}

// --- Typing, clearing, searching ---

void CFaqSortWnd::OnSearchTextChanged(TNotifyUI& msg) {
    // Rejects other notices too, such as focus changes, since the edit forwards all of them here.
    if (msg.sType != DUI_MSGTYPE_TEXTCHANGED || !m_searchEdit) {
        return;
    }
    const bool empty = m_searchEdit->GetText().empty();
    if (m_searchClearButton) {
        m_searchClearButton->SetVisible(!empty);
    }
    // Showing the list as soon as the text is non-empty swaps out the last-click answers before
    // the delayed search fills it.
    ShowSearchResultList(!empty);
    // Every change restarts the pause: the search runs once, after the last key.
    SetTimer(m_hWnd, kTimerSearch, kSearchPauseMs);
}

// Clears both the visible rows and the engine's cached result, so a later page load or refresh
// cannot act on stale hits.
void CFaqSortWnd::ClearSearch() {
    if (m_searchClearButton) {
        m_searchClearButton->SetVisible(false);
    }
    if (m_searchList) {
        m_searchList->RemoveAll();
    }
    m_search->ClearFaqResult();
    m_searchKeyword.clear();
    m_searchTokens.clear();
    if (m_searchEdit) {
        m_searchEdit->SetText(u"");
    }
}

void CFaqSortWnd::OnSearchClear(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !m_searchEdit) {
        return;
    }
    ClearSearch();
    // The cleared edit's own change notice would only start a pause for an empty keyword.
    KillTimer(m_hWnd, kTimerSearch);
    m_searchEdit->SetFocus();
    ShowSearchResultList(false);
}

// Each run first throws away the old rows, result and tokens, so hits from two keywords never mix
// in the list.
void CFaqSortWnd::SearchFaq() {
    m_searchKeyword = LineBreaksToSpaces(m_searchEdit ? m_searchEdit->GetText() : std::u16string());
    Logger::GetInstance().InfoW(u"faq, textchanged, search begin, keywords=" + m_searchKeyword);
    if (m_searchList) {
        m_searchList->RemoveAll();
    }
    m_search->ClearFaqResult();
    m_searchTokens.clear();
    // An empty keyword ends after the reset: no search, just the list scrolled back to the top.
    if (m_searchKeyword.empty()) {
        if (m_searchList) {
            m_searchList->SetScrollPos(SIZE{0, 0});
        }
        return;
    }
    const SystemSetting& setting = Setting();
    m_search->SearchFaq(m_searchKeyword, setting.searchscopepub, setting.searchscopepri, setting.searchscopegrp,
                        m_sortMode, m_sortOrder);
    // Tokens are split after the search and kept for the life of this result; AddSearchRow uses
    // them to mark matches in every later page and every refreshed row.
    SplitKeywordTokens(m_searchKeyword, m_searchTokens);
    // Paging restarts at hit 0 for the new result.
    m_search->FaqShown = 0;
    ShowSearchList();
    if (m_searchList) {
        m_searchList->SetScrollPos(SIZE{0, 0});
    }
    Logger::GetInstance().Info("...faq, textchanged, search end");
}

void CFaqSortWnd::ShowSearchList() {
    if (!m_search->FaqResult || !m_searchList) {
        Logger::GetInstance().Info("ShowSearchList: _pSearchResult or _pSearchResult->_pHitFaqs is NULL");
        return;
    }
    const int hits = static_cast<int>(m_search->FaqHitCount());
    const int shown = m_search->FaqShown;
    Logger::GetInstance().Info("main, search result=" + std::to_string(hits) + ", offset=" + std::to_string(shown));
    // The placeholder appears only on the first page of an empty result. Its id of -1 makes
    // RefreshSearchRow, which ignores ids at or below zero, skip it.
    if (shown == 0 && hits == 0) {
        const GlobalData& data = GlobalData::GetInstance();
        FaqRowData row;
        row.position = -1;
        row.id = -1;
        row.listKind = kFaqListKeywordSearch;
        row.folded = true;
        row.width = data.panelWidth - data.sideBarWidth;
        row.question = u"搜索结果为空";
        auto placeholder = std::make_unique<CFaqListItemUI>();
        placeholder->CreateItem(std::move(row));
        placeholder->SetOwnerWindow(m_hWnd);
        m_searchList->Add(std::move(placeholder))->UpdateLayout();
        return;
    }
    // Adds one page after the rows already shown. With 95 hits: first call shows 0–39, the next
    // 40–79, the last 80–94, and then FaqShown equals the hit count and OnSearchWheel stops
    // loading.
    const int end = std::min(shown + kSearchPage, hits);
    for (int i = shown; i < end; ++i) {
        // A hit whose reply left the cache before its first row has no copy; it shows no row.
        if (const KnowledgeNode* hit = m_search->GetFaqHit(static_cast<size_t>(i))) {
            // The position is the list's current count, so a skipped hit leaves no gap in row
            // positions.
            AddSearchRow(m_searchList, *hit, m_searchList->GetCount(), m_searchTokens, kFaqListKeywordSearch);
        }
    }
    // Advances past skipped hits too, so they are not retried on the next page.
    m_search->FaqShown = end;
}

CFaqListItemUI* CFaqSortWnd::AddSearchRow(CListUI* list, const KnowledgeNode& node, int position,
                                          const std::set<std::u16string>& keywords, int listKind, int index) {
    // A negative index appends; a non-negative one inserts there, which RefreshSearchRow uses to
    // put a rebuilt row back in its old place.
    FaqRowData data = MakeRowData(list, node, position, false, false);
    data.listKind = listKind;
    // The row shows mark-up: both texts are escaped here, then marked.
    data.question = HighlightKeyword(node.Question, keywords);
    data.answer = HighlightKeyword(node.GetTitleText(), keywords);
    // The thumbnail names joined by commas become the row's custom tooltip.
    const std::u16string images = JoinW(data.thumbnails, u",");
    auto row = std::make_unique<CFaqListItemUI>();
    row->CreateItem(std::move(data));
    row->SetOwnerWindow(m_hWnd);
    CFaqListItemUI* placed =
        index >= 0 ? static_cast<CFaqListItemUI*>(list->AddAt(std::move(row), index)) : list->Add(std::move(row));
    placed->UpdateLayout();
    placed->SetCustomToolTip(this, images);
    return placed;
}

void CFaqSortWnd::RefreshSearchRow(int replyId) {
    if (replyId <= 0 || !m_search->FaqResult) {
        return;
    }
    const std::optional<size_t> found = m_search->FindFaqHit(replyId);
    if (!found) {
        return;
    }
    const size_t hit = *found;
    int rowIndex = -1;
    CFaqListItemUI* row = nullptr;
    // The row is searched by id across the list; it can be absent when the hit lies beyond the
    // pages loaded so far, and then only the hit is updated.
    for (int i = 0; m_searchList && i < m_searchList->GetCount(); ++i) {
        auto* candidate = dynamic_cast<CFaqListItemUI*>(m_searchList->GetItemAt(i));
        if (candidate && candidate->GetId() == replyId) {
            rowIndex = i;
            row = candidate;
            break;
        }
    }
    const KnowledgeNode* fresh = m_search->RenewFaqHit(hit);
    if (!fresh) {
        m_search->RemoveFaqHit(hit);
        // Keeps paging aligned after the hit list shifts down. With FaqShown at 40 and hit 10
        // removed, old hit 40 becomes 39, so FaqShown drops to 39 and the next page starts there.
        if (static_cast<int>(hit) < m_search->FaqShown) {
            --m_search->FaqShown;
        }
        if (row) {
            m_searchList->RemoveAt(rowIndex);
            RenumberRows(m_searchList);
        }
        return;
    }
    if (row) {
        // The old row's position and selection are captured before removal, because the rebuilt
        // row reuses both.
        const int position = row->GetPosition();
        const bool selected = m_searchList->GetCurSel() == rowIndex;
        m_searchList->RemoveAt(rowIndex);
        AddSearchRow(m_searchList, *fresh, position, m_searchTokens, kFaqListKeywordSearch, rowIndex);
        if (selected) {
            SelectRow(m_searchList, rowIndex, false);
        }
    }
}

void CFaqSortWnd::OnSearchListSendDirect(int replyId) {
    Logger::GetInstance().Info("CFaqSortWnd::OnSearchListSendDirect call SendFaq2IM");
    // The reply is looked up by id in the global FAQ data, not taken from the search hit.
    SendFaq2IM(GlobalData::GetInstance().faqConf.FindFaq(replyId), Setting().senddirecticon);
    RecordSearchHistory();
}

// --- Sorting, tab, refresh, wheel ---

void CFaqSortWnd::OnSearchSortMenu(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
        return;
    }
    // The check mark follows the current mode; the time items also require the matching order, so
    // only one of the three is checked.
    PopupMenu menu;
    AppendMenu(menu, m_sortMode == kSortSmart ? MF_CHECKED : MF_STRING, SEARCH_SORT_SMART, u"智能排序");
    AppendMenu(menu, m_sortMode == kSortByTime && m_sortOrder == kTimeDescending ? MF_CHECKED : MF_STRING,
               SEARCH_SORT_NEWEST, u"最后更新时间（降序）");
    AppendMenu(menu, m_sortMode == kSortByTime && m_sortOrder == kTimeAscending ? MF_CHECKED : MF_STRING,
               SEARCH_SORT_OLDEST, u"最后更新时间（升序）");
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    // Shifts the button's rectangle by the window's top-left corner to get screen coordinates,
    // which TrackPopupMenuEx expects.
    const RECT button = RectOffset(msg.pSender->GetPos(), window.left, window.top);
    TPMPARAMS params;
    // rcExclude keeps the menu from opening over the button itself.
    params.rcExclude = button;
    TrackPopupMenuEx(menu, TPM_LEFTBUTTON, button.left, button.bottom + kSortMenuGap, m_hWnd, &params);
}

void CFaqSortWnd::SetSearchSort(int mode, int order) {
    m_sortMode = mode;
    // The order is kept only for time sorting; smart sorting leaves the last time order in place.
    if (mode == kSortByTime) {
        m_sortOrder = order;
    }
    // Unlike typing, a sort change searches at once, without the pause.
    SearchFaq();
}

void CFaqSortWnd::OnSelectSearchTab(TNotifyUI& msg) {
    // Only the change to selected acts; the deselect notice from the same switch returns here.
    if (msg.sType != DUI_MSGTYPE_SELECTCHANGED || !m_searchOption || !m_searchOption->IsSelected()) {
        return;
    }
    if (m_groupSwitchButton) {
        m_groupSwitchButton->SetNormalImage(u"image/menu_group.png");
    }
    if (m_faqTabs) {
        m_faqTabs->SelectItem(kPageSearch);
    }
}

void CFaqSortWnd::OnRefreshSearchResult() {
    if (!m_search->FaqResult) {
        return;
    }
    // For each id the engine drops, only the first row with that id is removed. Numbering is
    // redone once, after all removals.
    for (const int32_t id : m_search->DropGoneFaqHits()) {
        for (int i = 0; m_searchList && i < m_searchList->GetCount(); ++i) {
            auto* row = dynamic_cast<CFaqListItemUI*>(m_searchList->GetItemAt(i));
            if (row && row->GetId() == id) {
                m_searchList->RemoveAt(i);
                break;
            }
        }
    }
    RenumberRows(m_searchList);
}

void CFaqSortWnd::OnSearchWheel() {
    // Loads more only while the reply side tab and the search page are both shown. m_loadingMore
    // blocks a nested call while rows are being added.
    if (m_currentSideTab != m_replySideOption || !IsSearchPageShown() || !m_searchList || m_loadingMore) {
        return;
    }
    const SIZE range = m_searchList->GetScrollRange();
    const SIZE pos = m_searchList->GetScrollPos();
    // Requires the list to sit at the very bottom of a real scroll range. A first page that fits
    // without scrolling has a range of zero, so the wheel loads no more pages.
    if (range.cy <= 0 || pos.cy != range.cy || m_searchKeyword.empty() || !m_search->FaqResult) {
        return;
    }
    const int hits = static_cast<int>(m_search->FaqHitCount());
    if (hits == 0 || m_search->FaqShown >= hits) {
        return;
    }
    m_loadingMore = true;
    ShowSearchList();
    m_loadingMore = false;
}
