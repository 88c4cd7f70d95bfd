/*
 * A top-most tool window for finding a reply and sending it. In the local scope, typing starts a
 * search 500 ms after the last change. In the AI scope, Enter starts a two-step request: first the
 * ids of matching replies, then a streamed answer that fills a row at the top of the result list.
 * While the edit is empty, the most-used replies and the history bar are shown instead. Arrow
 * keys, Alt plus a digit, double clicks and the row buttons all end in SendReplyById, which sends
 * the reply, records the keyword for local hits and hides the window. AI replies carry m_aiSerial,
 * so answers to an older search are dropped.
 */
#include "kbwindow/GlobalSearchWnd.h"

#include "chatapp/ChatAppMessages.h"
#include "chatapp/FaqSender.h"
#include "chatapp/HotkeyManager.h"
#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "data/SearchEngine.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/AIDeepSeekUI.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/PanelMessages.h"
#include "kbwindow/SearchHistoryWords.h"
#include "platform/desktop/Desktop.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/UIMarkup.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageData.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"
#include "service/AiChatClient.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"

#include <algorithm>
#include <exception>
#include <optional>

namespace {

// Each text change calls SetTimer again with the same id, which restarts the wait. The search
// therefore runs only after the typing pauses.
constexpr UINT kSearchPauseMs = 500;
// The border and the scroll bar beside the result list's rows.
constexpr int kListMargin = 12;
// Counted in UTF-16 units, so a keyword of 101 units is refused with a message box.
constexpr size_t kAiKeywordLimit = 100;
// Height of one history row. It serves as the scroll step and as the unit of the word layout's
// height.
constexpr int kHistoryRowHeight = 28;
// The word layout shows at most three rows, and any more rows scroll.
constexpr int kHistoryVisibleRows = 3;
// When the streamed answer contains this text, a fixed not-found message is shown in its place.
constexpr std::u16string_view kServiceFault = u"message:操作过程中出现异常，请稍后再试";

SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

StreamRequest& SearchStream() {
    // Dereferences the client's search stream, so the stream must already exist.
    return *AiChatClient::GetInstance().searchStream;
}

bool AltDown() {
    // GetAsyncKeyState sets the high bit, making the value negative, while the key is down at the
    // moment of the call.
    return GetAsyncKeyState(VK_MENU) < 0;
}

} // namespace

CGlobalSearchWnd::CGlobalSearchWnd() : m_search(std::make_unique<SearchEngine>()) {
    // By default, tasks are queued to the TaskManager. All requests in this window go through
    // m_queueTask.
    m_queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
}

CGlobalSearchWnd::~CGlobalSearchWnd() {
    FaqSender& sender = FaqSender::GetInstance();
    // The shared handle is cleared only while it still names this window, so another window's
    // later registration is kept.
    if (m_hWnd && sender.globalSearchWindow.load() == m_hWnd) {
        sender.globalSearchWindow = nullptr;
    }
}

// The window's width at 100 %; read when a row is made, since the DPI resize of a new window may
// come after InitWindow.
int CGlobalSearchWnd::RowWidth() const {
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    // When the window rect is empty, the width saved in InitWindow is used instead.
    return rc.right > rc.left ? GlobalData::GetInstance().ScaleFromDpi(rc.right - rc.left) : m_rowWidth;
}

void CGlobalSearchWnd::InitWindow() {
    try {
        CustomWindowImplBase::InitWindow();
        // Swapping WS_EX_APPWINDOW for WS_EX_TOOLWINDOW keeps the window off the taskbar. The next
        // call makes it top-most and leaves it hidden until ShowGlobalSearch.
        SetWindowLong(m_hWnd, GWL_EXSTYLE, (GetWindowLong(m_hWnd, GWL_EXSTYLE) & ~WS_EX_APPWINDOW) | WS_EX_TOOLWINDOW);
        ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_HIDEWINDOW);
        // Publishes this window in FaqSender; the destructor clears it again.
        FaqSender::GetInstance().globalSearchWindow = m_hWnd;
        RECT rc{};
        ::GetWindowRect(m_hWnd, &rc);
        m_rowWidth = GlobalData::GetInstance().ScaleFromDpi(rc.right - rc.left);
        if (auto* title = m_pm.FindControl<CLabelUI>(u"title")) {
            title->SetText(kTitleGlobalSearch);
        }

        m_resultList = m_pm.FindControl<CListUI>(u"search_result_list");
        m_edit = m_pm.FindControl<CEditUI>(u"search_edit");
        UpdateEditTip();
        if (m_edit) {
            m_edit->SetSelAllOnFocus(true);
            m_edit->OnNotify += [this](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_TEXTCHANGED) {
                    OnSearchTextChanged();
                }
                return true;
            };
        }
        m_emptyLabel = m_pm.FindControl<CLabelUI>(u"search_result_empty_label");
        m_hotkeyLabel = m_pm.FindControl<CLabelUI>(u"search_hotkey_label");
        UpdateHotkeyLabel();

        m_historyBar = m_pm.FindControl(u"search_history_bar_layout");
        m_historyWords = m_pm.FindControl<CVerticalLayoutUI>(u"search_history_word_layout");
        m_historyGap = m_pm.FindControl(u"search_history_gap_control");
        if (m_historyWords) {
            m_historyWords->SetScrollStepSize(kHistoryRowHeight);
        }
        BuildSearchHistoryBar();
        // The height is set here from m_rowWidth as read at this point. This window has no size
        // handler to rebuild the words later.
        UpdateSearchHistoryHeight();
        ShowSearchHistoryBar(true);
        if (CControlUI* expand = m_pm.FindControl(u"search_history_expand_btn")) {
            expand->OnNotify += [this, expand](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_CLICK) {
                    OnSearchHistoryExpand(expand);
                }
                return true;
            };
        }
        if (CControlUI* clear = m_pm.FindControl(u"search_history_clear_btn")) {
            clear->OnNotify += [this](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_CLICK) {
                    OnSearchHistoryClear();
                }
                return true;
            };
        }
        m_topUsedLabel = m_pm.FindControl(u"last_click_answer_label");
        m_topUsedList = m_pm.FindControl<CListUI>(u"last_click_answer_list");
        ShowTopUsedList();
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), 0, 0, 0, "CGlobalSearchWnd::InitWindow");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, 0, 0, 0, "CGlobalSearchWnd::InitWindow");
    }
}

// --- Showing ---

void CGlobalSearchWnd::ShowGlobalSearch() {
    RECT rc{};
    ::GetWindowRect(m_hWnd, &rc);
    const RECT screen = GetPrimaryWorkArea();
    // The window is centred in the primary work area. For example, with a work area from 0 to 1920
    // and a window 600 wide, x = (1920 − 600) / 2 + 0 = 660.
    const int x = (screen.right - screen.left - (rc.right - rc.left)) / 2 + screen.left;
    const int y = (screen.bottom - screen.top - (rc.bottom - rc.top)) / 2 + screen.top;
    if (!::SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW)) {
        Logger::GetInstance().Info("SetWindowPos failed, error code: 0");
    }
    Logger::GetInstance().Info("show search result window at " + std::to_string(x) + "," + std::to_string(y));
}

void CGlobalSearchWnd::HideGlobalSearch() {
    // The window is first moved to the top of the z-order without being activated, and then
    // hidden.
    if (!::SetWindowPos(m_hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
        Logger::GetInstance().Info("SetWindowPos failed, error code: 0");
    }
    ::ShowWindow(m_hWnd, SW_HIDE);
    Logger::GetInstance().Info("hide search result window");
}

void CGlobalSearchWnd::FocusEdit() {
    // The window is made foreground before the edit takes the focus, so that keystrokes reach it.
    if (GetForegroundWindow() != m_hWnd) {
        ::SetForegroundWindow(m_hWnd);
    }
    if (m_edit && m_pm.GetFocus() != m_edit) {
        m_edit->SetFocus();
    }
}

void CGlobalSearchWnd::UpdateHotkeyLabel() {
    if (!m_hotkeyLabel) {
        return;
    }
    const HotkeyItem* item = HotkeyManager::GetInstance().GetGlobalSearchItem();
    const std::u16string text = item ? item->displayText : std::u16string();
    // A missing hotkey item, or one with empty display text, shows the fixed not-set text.
    m_hotkeyLabel->SetText(text.empty() ? u"未设置快捷键" : text);
}

void CGlobalSearchWnd::UpdateEditTip() {
    if (m_edit) {
        m_edit->SetTipValue(Setting().globalSearchScope == 0 ? u"输入汉字/拼音/拼音首字母"
                                                             : u"输入内容，按Enter开始AI搜索");
    }
}

// The search results win over the most-used list. Null is returned when neither list is shown, for
// example while the empty label is visible.
CListUI* CGlobalSearchWnd::GetVisibleList() const {
    if (m_resultList && m_resultList->IsVisible()) {
        return m_resultList;
    }
    if (m_topUsedList && m_topUsedList->IsVisible()) {
        return m_topUsedList;
    }
    return nullptr;
}

// --- Local search ---

void CGlobalSearchWnd::OnSearchTextChanged() {
    if (!m_edit) {
        return;
    }
    if (m_emptyLabel) {
        m_emptyLabel->SetVisible(false);
    }
    // A non-empty edit shows the result list, and an empty one shows the most-used list. The empty
    // label stays hidden until a search decides on it.
    const bool typed = !m_edit->GetText().empty();
    if (m_resultList) {
        m_resultList->SetVisible(typed);
    }
    for (CControlUI* control : {m_topUsedLabel, static_cast<CControlUI*>(m_topUsedList)}) {
        if (control) {
            control->SetVisible(!typed);
        }
    }
    // Only the local scope searches while typing; the AI scope waits for Enter in OnSearchEnter.
    if (Setting().globalSearchScope == 0) {
        ::SetTimer(m_hWnd, kTimerSearch, kSearchPauseMs);
    }
}

void CGlobalSearchWnd::SearchFaq() {
    // Line breaks become spaces. The keyword is kept in m_keyword for highlighting rows. An empty
    // keyword leaves both the list and the engine's result cleared.
    m_keyword = LineBreaksToSpaces(m_edit ? m_edit->GetText() : std::u16string());
    if (m_resultList) {
        m_resultList->RemoveAll();
    }
    m_search->ClearFaqResult();
    if (m_keyword.empty()) {
        return;
    }
    // Every scope, whatever the knowledge-base window's scope choice.
    m_search->SearchFaq(m_keyword, true, true, true, 0, 0);
    // The flag is reset so that a later send of one of these hits records the keyword again.
    m_search->HistoryRecorded = false;
    m_search->KeepFaqHits(kLocalHits);
    ShowSearchResult();
}

void CGlobalSearchWnd::ShowSearchResult() {
    // The tokens are rebuilt before the result check. If the engine has no result, the list and
    // labels stay as they are.
    m_tokens.clear();
    SplitKeywordTokens(m_keyword, m_tokens);
    if (!m_search->FaqResult) {
        return;
    }
    const size_t hits = m_search->FaqHitCount();
    if (m_emptyLabel) {
        m_emptyLabel->SetVisible(hits == 0);
    }
    if (m_resultList) {
        m_resultList->SetVisible(hits > 0);
    }
    for (size_t i = 0; i < hits && m_resultList; ++i) {
        if (const KnowledgeNode* hit = m_search->GetFaqHit(i)) {
            // The position is the list's current count, so a null hit leaves no gap between rows.
            AddSearchRow(m_resultList, *hit, m_resultList->GetCount(), true);
        }
    }
}

void CGlobalSearchWnd::AddSearchRow(CListUI* list, const KnowledgeNode& node, int position, bool marked) {
    FaqRowData data = ReplyRowData(node);
    data.position = position;
    data.listKind = kFaqListGlobalSearch;
    // The row is as wide as the window less the border and scroll bar, read at the moment the row
    // is made.
    data.width = RowWidth() - kListMargin;
    data.draggable = false;
    // Marked rows highlight the keyword tokens. Unmarked rows, such as the most-used ones, have
    // their markup characters escaped so the text shows as written.
    if (marked) {
        data.question = HighlightKeyword(node.Question, m_tokens);
        data.answer = HighlightKeyword(node.GetTitleText(), m_tokens);
    } else {
        data.question = EscapeMarkup(node.Question);
        data.answer = EscapeMarkup(node.GetTitleText());
    }
    // The thumbnail names are joined before data is moved into the row, since the moved-from data
    // can no longer be used for the tooltip.
    const std::u16string images = JoinW(data.thumbnails, u",");
    auto row = std::make_unique<CFaqListItemUI>();
    row->CreateItem(std::move(data));
    row->SetOwnerWindow(m_hWnd);
    // AddAt hands back the control it placed. The row was created as a CFaqListItemUI, so the cast
    // holds.
    auto* placed = static_cast<CFaqListItemUI*>(list->AddAt(std::move(row), position));
    placed->SetCustomToolTip(this, images);
    placed->UpdateLayout();
}

// --- Keys ---

int CGlobalSearchWnd::SelectInList(CListUI* list, int index) {
    // Selections never take the focus: the keys keep coming to this window's handlers.
    list->SelectItem(index, false, false);
    list->EnsureVisible(index);
    return index;
}

LRESULT CGlobalSearchWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // Alt plus a key is always answered with 0 here. bHandled is set only when OnAltDigit matched
    // a row.
    if (uMsg == WM_SYSKEYDOWN) {
        if (OnAltDigit(wParam)) {
            bHandled = TRUE;
        }
        return 0;
    }
    // Alt's release is watched in both its system-key and plain-key forms, so a pending send can
    // go out.
    if ((uMsg == WM_SYSKEYUP || uMsg == WM_KEYUP) && wParam == VK_MENU) {
        OnAltReleased();
    }
    // These keys are handled only while the edit has the focus. On Down, no selection goes to row
    // 0, and a selected row s goes to s + 1 capped at the last row: with 5 rows and s = 4, row 4
    // stays selected.
    if (uMsg == WM_KEYDOWN && m_edit && m_pm.GetFocus() == m_edit) {
        switch (wParam) {
        case VK_RETURN:
            bHandled = TRUE;
            OnSearchEnter();
            return 0;
        case VK_ESCAPE:
            bHandled = TRUE;
            HideGlobalSearch();
            return 0;
        case VK_DOWN: {
            CListUI* list = GetVisibleList();
            if (!list || list->GetCount() == 0) {
                break;
            }
            bHandled = TRUE;
            list->SetFocus();
            const int selected = list->GetCurSel();
            SelectInList(list, selected < 0 ? 0 : std::min(selected + 1, list->GetCount() - 1));
            return 0;
        }
        default:
            break;
        }
    }
    return CustomWindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
}

// List navigation while the focus is outside the edit. Non-navigation keys, and all keys while no
// list is visible, go to the base class. An empty visible list sends the focus back to the edit.
LRESULT CGlobalSearchWnd::OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    switch (wParam) {
    case VK_RETURN:
    case VK_PRIOR:
    case VK_NEXT:
    case VK_END:
    case VK_HOME:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        break;
    case VK_ESCAPE:
        bHandled = TRUE;
        HideGlobalSearch();
        return 0;
    default:
        return CustomWindowImplBase::OnKeyDown(uMsg, wParam, lParam, bHandled);
    }
    CListUI* list = GetVisibleList();
    if (!list) {
        return CustomWindowImplBase::OnKeyDown(uMsg, wParam, lParam, bHandled);
    }
    bHandled = TRUE;
    const int rows = list->GetCount();
    if (rows == 0) {
        if (m_edit) {
            m_edit->SetFocus();
        }
        return 0;
    }
    const int s = list->GetCurSel();
    switch (wParam) {
    case VK_RETURN:
        if (s >= 0 && s < rows) {
            // A row's tag is its reply id. Enter sends it in the senddirect mode.
            SendReplyById(static_cast<int>(list->GetItemAt(s)->GetTag()), Setting().senddirect);
        }
        break;
    case VK_UP:
    case VK_PRIOR:
        if (s != 0) {
            // Up moves one row and Page Up moves five, clamped to row 0. From s = 3, Up gives 2
            // and Page Up gives −2, clamped to 0. With no selection (−1), both give row 0. At row
            // 0, Up returns to the edit and Page Up does nothing.
            const int wanted = s - (wParam == VK_UP ? 1 : 5);
            SelectInList(list, wanted >= 0 && wanted < rows ? wanted : 0);
        } else if (wParam == VK_UP && m_edit) {
            m_edit->SetFocus();
        }
        break;
    case VK_LEFT:
    case VK_RIGHT:
        if (m_edit) {
            m_edit->SetFocus();
        }
        break;
    case VK_HOME:
        SelectInList(list, 0);
        break;
    case VK_END:
        SelectInList(list, rows - 1);
        break;
    default: {
        // Down and Page Down move by one and five, clamped to the last row. With 10 rows and s =
        // 8, Page Down gives 13, which is clamped to 9. With no selection, Down gives row 0.
        const int wanted = s + (wParam == VK_DOWN ? 1 : 5);
        SelectInList(list, wanted >= 0 && wanted < rows ? wanted : rows - 1);
        break;
    }
    }
    return 0;
}

bool CGlobalSearchWnd::OnAltDigit(WPARAM key) {
    int row = -1;
    // Top-row digits '1' to '9' map to rows 0 to 8, and so do the keypad keys 1 to 9. Both zeros
    // map to row 9: for example, VK_NUMPAD3 gives row 2 and '0' gives row 9.
    if (key >= '1' && key <= '9') {
        row = static_cast<int>(key - '1');
    } else if (key > VK_NUMPAD0 && key <= VK_NUMPAD9) {
        row = static_cast<int>(key - VK_NUMPAD0 - 1);
    } else if (key == '0' || key == VK_NUMPAD0) {
        row = 9;
    } else {
        return false;
    }
    CListUI* list = GetVisibleList();
    if (!list || row >= list->GetCount()) {
        return false;
    }
    const auto id = static_cast<WPARAM>(list->GetItemAt(row)->GetTag());
    ::PostMessage(m_hWnd, WM_SEND_FAQ_HOTKEY, id, 0);
    return true;
}

// The agent still holds Alt: a paste now would go out as Alt+V. The send goes when Alt's release
// reaches this window, or a check of the keyboard (in case the release went elsewhere) finds it up;
// the wait is a timer, never a sleep of the UI thread, and ends after at most 500 ms.
void CGlobalSearchWnd::WaitForAltThenSend(int replyId) {
    // A new hotkey replaces any reply still waiting, and the check count starts again from zero.
    m_pendingReply = replyId;
    m_altChecks = 0;
    if (!AltDown()) {
        SendPendingReply();
        return;
    }
    m_altWaiting = true;
    ::SetTimer(m_hWnd, kTimerAltRelease, kAltCheckMs);
}

void CGlobalSearchWnd::OnAltTimer() {
    ++m_altChecks;
    // The timer keeps running while Alt is down and fewer than kAltChecks ticks have passed. Once
    // either stops holding, the reply is sent even if Alt is still down.
    if (AltDown() && m_altChecks < kAltChecks) {
        return;
    }
    SendPendingReply();
}

void CGlobalSearchWnd::OnAltReleased() {
    // The other Alt may still be down.
    if (m_altWaiting && !AltDown()) {
        SendPendingReply();
    }
}

void CGlobalSearchWnd::SendPendingReply() {
    // The flag is cleared and the timer killed before sending. A late release or tick then finds
    // nothing waiting and cannot send a second time.
    m_altWaiting = false;
    ::KillTimer(m_hWnd, kTimerAltRelease);
    SendReplyById(m_pendingReply, Setting().senddirecthotkey);
}

// --- Sending ---

void CGlobalSearchWnd::SendReplyById(int replyId, bool mode) {
    std::optional<KnowledgeNode> answer;
    const KnowledgeNode* reply = nullptr;
    // A non-zero id is looked up in the FAQ cache. Id 0 stands for the AI answer, built from the
    // first streamed text with its external tag stripped. The optional keeps that node alive until
    // SendFaq2IM returns. With no AI text, the window only hides.
    if (replyId != 0) {
        reply = GlobalData::GetInstance().faqConf.FindFaq(replyId);
    } else {
        const StreamRequest& stream = SearchStream();
        if (stream.texts.empty() || stream.texts.front().empty()) {
            HideGlobalSearch();
            return;
        }
        answer.emplace(KnowledgeNode::kReply);
        answer->Id = 0;
        answer->AnswerOrName = StripExternalTag(stream.texts.front());
        reply = &*answer;
    }
    SendFaq2IM(reply, mode);
    // Only cached replies record the keyword; the AI answer does not.
    if (replyId > 0) {
        RecordSearchKeyword(*m_search);
    }
    HideGlobalSearch();
}

void CGlobalSearchWnd::OnSearchEnter() {
    if (!m_edit) {
        return;
    }
    // In the local scope, Enter only restarts the pause timer, so the search still runs after the
    // pause.
    if (Setting().globalSearchScope == 0) {
        ::SetTimer(m_hWnd, kTimerSearch, kSearchPauseMs);
        return;
    }
    if (m_aiBusy) {
        return;
    }
    const std::u16string text = m_edit->GetText();
    if (text.empty()) {
        return;
    }
    m_aiBusy = true;
    m_keyword = text;
    if (m_resultList) {
        m_resultList->RemoveAll();
        m_resultList->SetVisible(true);
    }
    AiChatClient& client = AiChatClient::GetInstance();
    // The serial is replaced before the length check. Any answer to the previous search is
    // therefore dropped even when this keyword is refused.
    m_aiSerial = client.StartSearch(client.searchStream);
    if (text.size() > kAiKeywordLimit) {
        ShowMessageBox(nullptr, u"搜索词超长（最大100）", kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
        m_aiBusy = false;
        return;
    }
    auto task = std::make_unique<HttpTask>(96, 0, -1, Utf16ToUtf8(ServiceUrl(kApiAiSearch)),
                                           std::map<std::string, std::string>{{"keyword", Utf16ToUtf8(text)}});
    task->replyWindow = m_hWnd;
    // The serial travels with the task, so the reply comes back as the lParam that
    // OnAiSearchResult compares.
    task->searchSerial = m_aiSerial;
    m_queueTask(std::move(task));
}

void CGlobalSearchWnd::OnAiSearchResult(WPARAM wParam, LPARAM serial) {
    // The reply data is taken before the serial check, so the data of a dropped reply is released
    // too.
    std::unique_ptr<AiSearchReply> reply = TakeMessageData<AiSearchReply>();
    if (serial != m_aiSerial || m_aiSerial == 0) {
        return;
    }
    // A wParam of −1 means the search failed. The busy flag is cleared so Enter works again, and
    // the message text from the service, if any, is shown.
    if (static_cast<int>(wParam) == -1) {
        m_aiBusy = false;
        ShowMessageBox(nullptr,
                       FormatOperationError(reply ? reply->message : std::u16string(), u"搜索失败，请稍候再试"),
                       kProductCaption, MB_ICONWARNING | MB_SYSTEMMODAL);
        return;
    }
    if (wParam != 1 || !m_resultList) {
        return;
    }
    AiChatClient& client = AiChatClient::GetInstance();
    StreamRequest& stream = *client.searchStream;
    if (reply) {
        AppendChosenIds(stream, reply->ids);
    }
    const CFaqConf& cache = GlobalData::GetInstance().faqConf;
    std::vector<KnowledgeNode> kept;
    std::string ids;
    // Ids missing from the cache give no row and are left out of the id string. For example,
    // values 5, 8 and 12 with 8 missing give rows 5 and 12 and the ids "5,12".
    for (const int32_t id : stream.values) {
        if (const KnowledgeNode* found = cache.FindFaq(id)) {
            kept.push_back(*found);
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
        }
    }
    m_tokens.clear();
    SplitKeywordTokens(m_keyword, m_tokens);
    for (size_t i = 0; i < kept.size(); ++i) {
        AddSearchRow(m_resultList, kept[i], static_cast<int>(i), true);
    }
    auto row = std::make_unique<CAIDeepSeekUI>();
    // The answer row is inserted at position 0, above the hits. Its text tells whether any hits
    // were found. Its width comes from the list's real width, or from the window width when the
    // list is not yet laid out.
    row->CreateItem(kept.empty() ? u"暂未找到相关话术，DeepSeek 回答中..." : u"DeepSeek 回答中...", 0,
                    m_resultList->GetWidth() > 0 ? GlobalData::GetInstance().ScaleFromDpi(m_resultList->GetWidth())
                                                 : RowWidth() - kListMargin);
    row->SetOwnerWindow(m_hWnd);
    m_resultList->AddAt(std::move(row), 0);

    // The second request streams the answer for the same keyword and the kept ids. The stream
    // object is handed to the task, and the task carries the same serial so OnAiStream can match
    // the pieces.
    auto task = std::make_unique<HttpTask>(
        94, 0, -1, Utf16ToUtf8(ServiceUrl(kApiAiSearchStream)),
        std::map<std::string, std::string>{{"keyword", Utf16ToUtf8(m_keyword)}, {"ids", ids}});
    task->replyWindow = m_hWnd;
    task->stream = true;
    stream.targetWindow = m_hWnd;
    task->streamRequest = client.searchStream.get();
    task->streamOwner = client.searchStream;
    task->searchSerial = m_aiSerial;
    m_queueTask(std::move(task));
}

void CGlobalSearchWnd::OnAiStream(WPARAM wParam, LPARAM serial) {
    std::optional<std::u16string> piece = TakeMessageValue<std::u16string>();
    if (serial != m_aiSerial || m_aiSerial == 0) {
        return;
    }
    StreamRequest& stream = SearchStream();
    // A wParam of 2 ends the stream and clears the busy flag. If no text ever arrived, the
    // not-found text is shown.
    if (wParam == 2) {
        m_aiBusy = false;
        if (stream.texts.empty()) {
            SetAiAnswerText(u"未找到相关信息");
        }
        return;
    }
    if (wParam != 1) {
        return;
    }
    if (piece && !piece->empty()) {
        if (stream.texts.empty()) {
            stream.texts.emplace_back();
        }
        // Each piece is appended to the first text, so the answer row always shows the whole
        // answer received so far.
        stream.texts.front() += *piece;
    }
    if (stream.texts.empty()) {
        SetAiAnswerText(u"未能找到相关的信息");
    } else if (stream.texts.front().find(kServiceFault) != std::u16string::npos) {
        SetAiAnswerText(u"未能找到相关信息");
    } else {
        SetAiAnswerText(stream.texts.front());
    }
}

void CGlobalSearchWnd::SetAiAnswerText(const std::u16string& text) {
    // Only an AI answer row at position 0 is updated. Any other first row leaves this call without
    // effect.
    auto* row = m_resultList ? dynamic_cast<CAIDeepSeekUI*>(m_resultList->GetItemAt(0)) : nullptr;
    if (!row || !row->GetTextLabel()) {
        return;
    }
    CLabelUI* label = row->GetTextLabel();
    label->SetText(u"     " + text);
    const GlobalData& data = GlobalData::GetInstance();
    const int width = row->GetWidth() > 0 ? data.ScaleFromDpi(row->GetWidth()) : RowWidth() - kListMargin;
    // The label is 40 less than the row's width, and never less than 1. Its height is then
    // estimated for that width.
    label->SetFixedWidth(std::max(1, width - 40));
    label->Invalidate();
    const SIZE needed = label->EstimateSize(SIZE{label->GetFixedWidth(), 0});
    const int height = data.ScaleFromDpi(needed.cy);
    // The row grows with the answer and never shrinks.
    if (height > data.ScaleFromDpi(row->GetFixedHeight())) {
        row->SetFixedHeight(height);
    }
}

// --- History and most-used ---

void CGlobalSearchWnd::BuildSearchHistoryBar() {
    if (m_historyWords) {
        // The words take the width saved in InitWindow less 10.
        m_historyRows = BuildSearchHistoryWords(*m_historyWords, m_pm, m_rowWidth - 10,
                                                [this](TNotifyUI& msg) { OnSearchHistoryWord(msg); });
    }
}

void CGlobalSearchWnd::UpdateSearchHistoryHeight() {
    // For example, 5 rows give 84 and 2 rows give 56. Zero rows give 0, which becomes a fixed
    // height of 1.
    m_historyHeight = std::min(m_historyRows, kHistoryVisibleRows) * kHistoryRowHeight;
    if (m_historyWords) {
        // A layout of height 0 would take what is left; one pixel keeps it out of the way.
        m_historyWords->SetFixedHeight(std::max(1, m_historyHeight));
    }
}

void CGlobalSearchWnd::ShowSearchHistoryBar(bool show) {
    for (CControlUI* control : {m_historyBar, static_cast<CControlUI*>(m_historyWords), m_historyGap}) {
        if (control) {
            control->SetVisible(show);
        }
    }
}

void CGlobalSearchWnd::OnSearchHistoryExpand(CControlUI* button) {
    if (m_historyWords) {
        ToggleSearchHistoryWords(*m_historyWords, dynamic_cast<CButtonUI*>(button));
    }
}

void CGlobalSearchWnd::OnSearchHistoryClear() {
    // Only this window's bar is rebuilt; the others keep theirs until their next rebuild.
    if (AskAndClearSearchHistory()) {
        BuildSearchHistoryBar();
        UpdateSearchHistoryHeight();
        ShowSearchHistoryBar(true);
    }
}

void CGlobalSearchWnd::OnSearchHistoryWord(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender || !m_edit) {
        return;
    }
    // A word that was applied runs the typing path. In the local scope, this restarts the pause
    // timer.
    if (ApplySearchHistoryWord(*m_edit, *msg.pSender)) {
        OnSearchTextChanged();
    }
}

void CGlobalSearchWnd::ShowTopUsedList() {
    if (!m_topUsedList) {
        return;
    }
    m_topUsedList->RemoveAll();
    FaqSender& sender = FaqSender::GetInstance();
    sender.topUsedList = sender.BuildTopUsedList();
    const CFaqConf& cache = GlobalData::GetInstance().faqConf;
    for (const int32_t id : sender.topUsedList) {
        if (const KnowledgeNode* reply = cache.FindFaq(id)) {
            // The position is the list's current count, so ids missing from the cache leave no
            // gaps.
            AddSearchRow(m_topUsedList, *reply, m_topUsedList->GetCount(), false);
        }
    }
}

// --- Messages ---

void CGlobalSearchWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender) {
        const std::u16string& name = msg.pSender->GetName();
        // The close button only hides the window; OnClose handles the real close.
        if (name == u"closebtn") {
            HideGlobalSearch();
            return;
        }
        if (name == u"faq_send_btn" || name == u"ai_send_btn") {
            // The button's tag is the reply id, with 0 meaning the AI answer. It is sent in the
            // senddirecticon mode.
            SendReplyById(static_cast<int>(msg.pSender->GetTag()), Setting().senddirecticon);
            return;
        }
    }
    CustomWindowImplBase::Notify(msg);
}

LRESULT CGlobalSearchWnd::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
    // Closing this window ends the program.
    bHandled = TRUE;
    // Without a main window handle, nothing is posted, but the close is still swallowed.
    if (const HWND main = GlobalData::GetInstance().systemConf.mainWnd) {
        ::PostMessage(main, WM_EXIT_APP, 0, 0);
    }
    return 0;
}

LRESULT CGlobalSearchWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        switch (uMsg) {
        case WM_SHOW_GLOBAL_SEARCH:
            bHandled = TRUE;
            if (wParam == 1) {
                ShowGlobalSearch();
                ::PostMessage(m_hWnd, WM_FOCUS_GLOBAL_SEARCH, 0, 0);
            } else {
                HideGlobalSearch();
            }
            return 0;
        case WM_FOCUS_GLOBAL_SEARCH:
            bHandled = TRUE;
            FocusEdit();
            return 0;
        case WM_SEND_FAQ_HOTKEY:
            bHandled = TRUE;
            WaitForAltThenSend(static_cast<int>(wParam));
            return 0;
        case WM_FAQ_DOUBLE_CLICK:
            bHandled = TRUE;
            SendReplyById(static_cast<int>(wParam), Setting().senddirect);
            return 0;
        case WM_SEARCH_HOTKEY_CHANGED:
            bHandled = TRUE;
            UpdateHotkeyLabel();
            return 0;
        case WM_GLOBAL_SEARCH_SCOPE_CHANGED:
            bHandled = TRUE;
            UpdateEditTip();
            return 0;
        case WM_FAQ_IMAGE_OPTION:
            bHandled = TRUE;
            // The image option is applied to every row of both lists, shown or not.
            for (CListUI* list : {m_resultList, m_topUsedList}) {
                for (int i = 0; list && i < list->GetCount(); ++i) {
                    if (auto* row = dynamic_cast<CFaqListItemUI*>(list->GetItemAt(i))) {
                        row->ShowImages(wParam == 1);
                    }
                }
            }
            return 0;
        case WM_SEARCH_HISTORY_CHANGED:
            bHandled = TRUE;
            // A wParam of 1 shows the bar. An lParam of 1 rebuilds the words and their height; the
            // two can come together.
            if (wParam == 1) {
                ShowSearchHistoryBar(true);
            }
            if (lParam == 1) {
                BuildSearchHistoryBar();
                UpdateSearchHistoryHeight();
            }
            return 0;
        case WM_TOPUSED_CHANGED:
            bHandled = TRUE;
            ShowTopUsedList();
            return 0;
        case WM_AI_SEARCH_RESULT:
            bHandled = TRUE;
            OnAiSearchResult(wParam, lParam);
            return 0;
        case WM_AI_SEARCH_STREAM:
            bHandled = TRUE;
            OnAiStream(wParam, lParam);
            return 0;
        case WM_TIMER:
            if (wParam == kTimerSearch || wParam == kTimerAltRelease) {
                bHandled = TRUE;
                // The inner try logs timer failures under the OnTimer name and still returns 0.
                try {
                    if (wParam == kTimerSearch) {
                        ::KillTimer(m_hWnd, kTimerSearch);
                        SearchFaq();
                    } else {
                        OnAltTimer();
                    }
                } catch (const std::exception& e) {
                    log.LogMsgException(e.what(), uMsg, wParam, lParam, "CGlobalSearchWnd::OnTimer");
                } catch (...) {
                    log.LogMsgException(nullptr, uMsg, wParam, lParam, "CGlobalSearchWnd::OnTimer");
                }
                return 0;
            }
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CGlobalSearchWnd::HandleCustomMessage");
    } catch (...) {
        log.LogMsgException(nullptr, uMsg, wParam, lParam, "CGlobalSearchWnd::HandleCustomMessage");
    }
    // Unmatched messages reach the base class, and so do messages whose handler threw.
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}
