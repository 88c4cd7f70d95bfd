// Beside the keyword search: the history bar of the words the agent searched and then sent a hit
// of, and the list of the agent's most-used replies that stands in the search page while its edit
// is empty.
#include "kbwindow/FaqSortWnd.h"

#include "chatapp/FaqSender.h"
#include "data/DatabaseManager.h"
#include "data/SearchEngine.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/SearchHistoryWords.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/RenderEngine.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/MessageBox.h"
#include "platform/win/Window.h"

#include <algorithm>

namespace {

// Height of one row of history words. It serves as the scroll step of the word layout and as the
// unit of its shown height: for example, 2 rows give 56.
constexpr int kHistoryRowHeight = 28;
// The word layout shows at most this many rows. Any further rows are reached by scrolling in steps
// of one row.
constexpr int kHistoryVisibleRows = 3;
// The word layout's insets.
constexpr int kWordLayoutInsets = 12;

} // namespace

// Order matters here. The words must be built first, because building sets m_historyRows, which
// the height is computed from. The expand and clear buttons and the bar's size event are wired
// next, and the most-used list is filled last. Each handler returns true after forwarding.
void CFaqSortWnd::InitSearchHistory() {
    m_historyBar = m_pm.FindControl(u"search_history_bar_layout");
    m_historyWords = m_pm.FindControl<CVerticalLayoutUI>(u"search_history_word_layout");
    m_historyGap = m_pm.FindControl(u"search_history_gap_control");
    if (m_historyWords) {
        m_historyWords->SetScrollStepSize(kHistoryRowHeight);
    }
    BuildSearchHistoryBar();
    // The height is capped at three rows. For example, 5 rows give 3 × 28 = 84, 2 rows give 56,
    // and 0 rows give 0, which SetSearchHistoryHeight then raises to 1.
    m_historyHeight = m_historyRows > kHistoryVisibleRows ? kHistoryVisibleRows * kHistoryRowHeight
                                                          : m_historyRows * kHistoryRowHeight;
    SetSearchHistoryHeight();
    ShowSearchHistoryBar(true);
    if (CControlUI* expand = m_pm.FindControl(u"search_history_expand_btn")) {
        expand->OnNotify += [this](TNotifyUI& msg) {
            OnSearchHistoryExpand(msg);
            return true;
        };
    }
    if (CControlUI* clear = m_pm.FindControl(u"search_history_clear_btn")) {
        clear->OnNotify += [this](TNotifyUI& msg) {
            OnSearchHistoryClear(msg);
            return true;
        };
    }
    if (m_historyBar) {
        // The size event fires on every layout pass. OnSearchHistoryBarSize filters these calls by
        // width.
        m_historyBar->OnSize += [this](CControlUI&) {
            OnSearchHistoryBarSize();
            return true;
        };
    }
    ShowTopUsedList();
}

// The words get the panel width less the side bar and the insets. For example, a width of 400 with
// a side bar of 60 leaves 328. The builder returns the number of rows it made, and each word's
// notify comes back to OnSearchHistoryWord. With no word layout, m_historyRows keeps its old
// value.
void CFaqSortWnd::BuildSearchHistoryBar() {
    if (!m_historyWords) {
        return;
    }
    const GlobalData& data = GlobalData::GetInstance();
    m_historyRows =
        BuildSearchHistoryWords(*m_historyWords, m_pm, data.panelWidth - data.sideBarWidth - kWordLayoutInsets,
                                [this](TNotifyUI& msg) { OnSearchHistoryWord(msg); });
}

// The same cap as in InitSearchHistory, used after a rebuild. For example, 4 rows give 84 and 1
// row gives 28.
void CFaqSortWnd::UpdateSearchHistoryHeight() {
    m_historyHeight = m_historyRows <= kHistoryVisibleRows ? m_historyRows * kHistoryRowHeight
                                                           : kHistoryVisibleRows * kHistoryRowHeight;
}

void CFaqSortWnd::SetSearchHistoryHeight() {
    if (!m_historyWords) {
        return;
    }
    // A layout of height 0 would take what is left; one pixel keeps it out of the way.
    const int wanted = m_historyHeight > 0 ? m_historyHeight : 1;
    // The stored fixed height passes through ScaledBack before it is compared with wanted. A new
    // height is set and logged only when it differs, so repeated calls with an unchanged row count
    // do nothing.
    const int current = ScaledBack(m_historyWords->GetFixedHeight());
    if (wanted != current) {
        m_historyWords->SetFixedHeight(wanted);
        Logger::GetInstance().Info("set main search history height " + std::to_string(current) + " -> " +
                                   std::to_string(wanted));
    }
}

void CFaqSortWnd::ShowSearchHistoryBar(bool show) {
    // The word layout is cast so that the initializer list has the single element type
    // CControlUI*.
    for (CControlUI* control : {m_historyBar, static_cast<CControlUI*>(m_historyWords), m_historyGap}) {
        if (control) {
            control->SetVisible(show);
        }
    }
}

// The rows must be counted before the height is computed from them and applied.
void CFaqSortWnd::RebuildSearchHistory() {
    BuildSearchHistoryBar();
    UpdateSearchHistoryHeight();
    SetSearchHistoryHeight();
}

void CFaqSortWnd::OnSearchHistoryBarSize() {
    if (!m_historyBar) {
        return;
    }
    // The words are laid out again only when the bar's width changed: every layout pass reports a
    // size, and a rebuild under a click would take the clicked button away.
    const int width = ScaledBack(m_historyBar->GetWidth());
    // A width of 0 is ignored, so a hidden or not-yet-laid-out bar never triggers a rebuild.
    if (width > 0 && width != m_historyBarWidth) {
        m_historyBarWidth = width;
        RebuildSearchHistory();
    }
}

void CFaqSortWnd::OnSearchHistoryExpand(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !m_historyWords) {
        return;
    }
    // The sender is passed through dynamic_cast. A sender that is not a CButtonUI reaches the
    // toggle as null.
    ToggleSearchHistoryWords(*m_historyWords, dynamic_cast<CButtonUI*>(msg.pSender));
}

void CFaqSortWnd::OnSearchHistoryClear(TNotifyUI& msg) {
    // The change is announced only when AskAndClearSearchHistory returns true. A declined or
    // failed clear leaves every view as it is.
    if (msg.sType == DUI_MSGTYPE_CLICK && AskAndClearSearchHistory()) {
        NotifySearchHistoryChanged();
    }
}

void CFaqSortWnd::OnSearchHistoryWord(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender || !m_searchEdit) {
        return;
    }
    // A word that was applied to the edit is followed by a made-up TEXTCHANGED notify whose sender
    // is the edit. This runs the same search path as typing.
    if (ApplySearchHistoryWord(*m_searchEdit, *msg.pSender)) {
        TNotifyUI changed;
        changed.sType = DUI_MSGTYPE_TEXTCHANGED;
        changed.pSender = m_searchEdit;
        OnSearchTextChanged(changed);
    }
}

void CFaqSortWnd::RecordSearchHistory() {
    // Dereferences m_search, so the search engine must already exist.
    RecordSearchKeyword(*m_search);
}

void CFaqSortWnd::ShowTopUsedList() {
    auto* list = m_pm.FindControl<CListUI>(u"last_click_answer_list");
    if (!list) {
        return;
    }
    // The list is emptied and rebuilt from a fresh BuildTopUsedList. The result is stored back
    // into the shared FaqSender, and ids missing from the FAQ cache add no row.
    list->RemoveAll();
    FaqSender& sender = FaqSender::GetInstance();
    sender.topUsedList = sender.BuildTopUsedList();
    const CFaqConf& cache = GlobalData::GetInstance().faqConf;
    for (size_t i = 0; i < sender.topUsedList.size(); ++i) {
        if (const KnowledgeNode* reply = cache.FindFaq(sender.topUsedList[i])) {
            // The position passed is i, the id's place in the whole most-used list.
            AddReplyRow(list, *reply, static_cast<int>(i), false, false);
        }
    }
}
