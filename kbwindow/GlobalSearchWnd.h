#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "service/HttpTask.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

class CEditUI;
class CLabelUI;
class CListUI;
class CVerticalLayoutUI;
class KnowledgeNode;
class SearchEngine;

// The global search window, called up anywhere by its hotkey: a top-most tool window centred on
// the screen with one edit, the result list (local hits as the agent types, or on Enter the AI
// answer row above the hits the service chose), the search history and the most-used replies.
// The agent picks with the arrows and Enter, Alt with a digit, a double click or a send button;
// the reply goes into the chat app in front and the window hides.
class CGlobalSearchWnd : public CustomWindowImplBase {
public:
    static constexpr UINT_PTR kTimerSearch = 80;
    // The Alt+digit send waits for Alt to be released: on its key-up, or a check every 10 ms, at
    // most 500 ms in all.
    static constexpr UINT_PTR kTimerAltRelease = 81;
    static constexpr int kAltChecks = 50;
    static constexpr UINT kAltCheckMs = 10;
    static constexpr size_t kLocalHits = 40;

    CGlobalSearchWnd();
    ~CGlobalSearchWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CGlobalSearchWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CGlobalSearchWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // The knowledge-base window and the search box it works with.
    void SetPanels(HWND faqSort, HWND miniChat) {
        m_faqSort = faqSort;
        m_miniChat = miniChat;
    }
    // Where the AI requests go (the task manager's queue); tests record them.
    void SetTaskQueue(std::function<void(std::unique_ptr<HttpTask>)> queue) { m_queueTask = std::move(queue); }
    void ShowGlobalSearch();
    void HideGlobalSearch();
    void UpdateHotkeyLabel();
    void UpdateEditTip();
    void ShowTopUsedList();

    CListUI* GetResultList() const { return m_resultList; }
    CListUI* GetTopUsedList() const { return m_topUsedList; }
    CEditUI* GetEdit() const { return m_edit; }
    bool IsAiBusy() const { return m_aiBusy; }
    // The list the keys act on: the results when shown, else the most-used replies, else none.
    CListUI* GetVisibleList() const;

private:
    void OnSearchTextChanged();
    void SearchFaq();
    void ShowSearchResult();
    void AddSearchRow(CListUI* list, const KnowledgeNode& node, int position, bool marked);
    void OnSearchEnter();
    bool OnAltDigit(WPARAM key);
    void SendReplyById(int replyId, bool mode);
    void WaitForAltThenSend(int replyId);
    void OnAltTimer();
    void OnAltReleased();
    void SendPendingReply();
    void FocusEdit();
    int SelectInList(CListUI* list, int index);
    void OnAiSearchResult(WPARAM wParam, LPARAM serial);
    void OnAiStream(WPARAM wParam, LPARAM serial);
    void SetAiAnswerText(const std::u16string& text);
    void BuildSearchHistoryBar();
    void UpdateSearchHistoryHeight();
    void ShowSearchHistoryBar(bool show);
    void OnSearchHistoryExpand(CControlUI* button);
    void OnSearchHistoryClear();
    void OnSearchHistoryWord(TNotifyUI& msg);
    int RowWidth() const;

    HWND m_faqSort = nullptr;
    HWND m_miniChat = nullptr;
    std::function<void(std::unique_ptr<HttpTask>)> m_queueTask;
    int m_rowWidth = 0;
    std::u16string m_keyword;
    std::unique_ptr<SearchEngine> m_search;
    std::set<std::u16string> m_tokens;
    bool m_aiBusy = false;
    int32_t m_aiSerial = 0;
    int m_historyHeight = 0;
    int m_historyRows = 0;
    int m_pendingReply = 0;
    int m_altChecks = 0;
    bool m_altWaiting = false;
    CEditUI* m_edit = nullptr;
    CListUI* m_resultList = nullptr;
    CLabelUI* m_emptyLabel = nullptr;
    CLabelUI* m_hotkeyLabel = nullptr;
    CControlUI* m_historyBar = nullptr;
    CVerticalLayoutUI* m_historyWords = nullptr;
    CControlUI* m_historyGap = nullptr;
    CControlUI* m_topUsedLabel = nullptr;
    CListUI* m_topUsedList = nullptr;
};
