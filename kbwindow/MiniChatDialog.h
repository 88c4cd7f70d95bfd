#pragma once

#include "chatapp/FollowPanels.h"
#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortServices.h"

#include <functional>
#include <string>

class CFaqSortWnd;
class CEditUI;
class CButtonUI;
class CSearchListWnd;
class CVerticalLayoutUI;

// The docked search box under the chat window: the search edit with its two panel buttons (quick
// replies, documents), the phrase bar and, while the agent is in the box, the search-history bar.
// Typing searches after a pause and shows the result popup beside the box; the keyboard stays in
// the edit and steers the popup.
class CMiniChatDialog : public CustomWindowImplBase, public ISearchBoxPanel {
public:
    static constexpr UINT_PTR kTimerSearch = 70;
    static constexpr int kBarRowHeight = 28;
    static constexpr int kSearchRowHeight = 36;
    static constexpr int kPopupHeight = 150;

    CMiniChatDialog();
    ~CMiniChatDialog() override;

    std::u16string GetWindowClassName() const override { return std::u16string(kClassMiniChatDialog); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CMiniChatDialog"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void SetFaqSortWnd(CFaqSortWnd* faqSort);
    CFaqSortWnd* GetFaqSortWnd() const { return m_faqSort; }
    // The editors' opener for the popup's modify and delete; without one the knowledge-base
    // window's seam is used.
    void SetDialogOpener(std::function<void(const FaqDialogRequest&)> open);

    // ISearchBoxPanel
    HWND GetHWND() const override { return m_hWnd; }
    HWND GetPopupHWND() const override;
    void ShowMiniSearch(HWND hwnd, HWND topHwnd, bool isWeWork) override;
    void HideMiniSearch() override;
    void SwapBars(HWND foreground) override;
    void UpdatePanelButtons();

    // Places the result popup above or below the box, without activating it.
    void ShowResultPopup();
    void RebuildPhraseBar();
    void RebuildHistoryBar();
    void SetPhraseBarHeight(int height);

    // The popup while its window lives (the program's end closes it by its class, maybe first).
    CSearchListWnd* GetPopup() const { return Popup(); }
    int GetPhraseBarHeight() const { return m_phraseHeight; }
    int GetPhraseRows() const { return m_phraseRows; }
    const std::u16string& GetLastSearchText() const { return m_lastSearch; }

private:
    bool OnNavigationKey(WPARAM key);
    void OnSearchTimer();
    void FocusSearchEdit();
    void ShowQuickReplyMenu(CControlUI* button);
    void ShowDocumentMenu(CControlUI* button);
    void OnCommand(UINT id);
    void OnPhraseClick(int phraseId);
    void OnHistoryWord(CControlUI* word);
    void OnHistoryClear();
    void SetShowPhrase(bool show);
    void OpenPhraseManager();
    void Redock();
    int ScaledBack(int pixels) const;
    CSearchListWnd* Popup() const { return m_popupHwnd && ::IsWindow(m_popupHwnd) ? m_popup : nullptr; }

    CFaqSortWnd* m_faqSort = nullptr;
    CSearchListWnd* m_popup = nullptr;
    HWND m_popupHwnd = nullptr;
    CEditUI* m_edit = nullptr;
    CButtonUI* m_quickButton = nullptr;
    CButtonUI* m_documentButton = nullptr;
    CVerticalLayoutUI* m_phraseBar = nullptr;
    CControlUI* m_searchRow = nullptr;
    CVerticalLayoutUI* m_historyBar = nullptr;
    CControlUI* m_shadow = nullptr;
    CControlUI* m_showPhraseButton = nullptr;
    std::u16string m_lastSearch;
    HWND m_lastChat = nullptr;
    int m_boxWidth = 0;
    int m_phraseHeight = kBarRowHeight;
    int m_phraseRows = 0;
    std::function<void(const FaqDialogRequest&)> m_openDialog;
    // What the last quick-reply and document menus listed, by item: the reply ids and the
    // documents' paths. The menu's loop may see the caches reloaded, so a chosen item is looked
    // up again by these, not by its place in the lists as they are now.
    std::vector<int32_t> m_menuReplyIds;
    std::vector<std::u16string> m_menuDocumentPaths;
};
