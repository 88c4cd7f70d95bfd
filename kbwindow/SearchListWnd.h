#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqSortServices.h"

#include <functional>
#include <memory>
#include <set>
#include <string>

class CGifAnimUI;
class CListUI;
class COptionUI;
class CTabLayoutUI;
class CTileLayoutUI;
class CLabelUI;
class CSearchListItemUI;
class KnowledgeNode;
class SearchEngine;

// The popup of the docked search box: what the box's search found, in three tabs (replies,
// documents, emoticons), ten rows at a time. It never takes the keyboard: the box keeps the focus
// and forwards the navigation keys; a key the popup does get goes back to the box.
class CSearchListWnd : public CustomWindowImplBase {
public:
    static constexpr int kTabReplies = 0;
    static constexpr int kTabDocuments = 1;
    static constexpr int kTabEmoticons = 2;
    static constexpr int kPage = 10;
    // The box's delayed search; the popup posts it to the box when a tab's result is stale.
    static constexpr UINT_PTR kTimerSearch = 70;

    CSearchListWnd();
    ~CSearchListWnd() override;

    std::u16string GetWindowClassName() const override { return WindowClassNameOf(u"CSearchListWnd"); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CSearchListWnd"); }
    void InitWindow() override;
    void Notify(TNotifyUI& msg) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    // The box that owns the popup and the knowledge-base window its commands go to.
    void SetSearchBox(HWND box) { m_searchBox = box; }
    void SetFaqSortWindow(HWND faqSort) { m_faqSort = faqSort; }
    // Places the popup beside the box (the box's ShowResultPopup).
    void SetPlacer(std::function<void()> place) { m_place = std::move(place); }
    // The editors' opener (the knowledge-base window's dialog seam).
    void SetDialogOpener(std::function<void(const FaqDialogRequest&)> open) { m_openDialog = std::move(open); }
    // The box's width when a search runs, at 100 %.
    void SetBoxWidth(int width) { m_boxWidth = width; }

    // Runs the search of the current tab for text and shows its first page; false when the tab
    // already shows the result of this text (nothing is done then, not even placing).
    bool Search(const std::u16string& text);
    void Hide();
    void SelectPrev(int step);
    void SelectNext(int step);
    void SelectFirst();
    void SelectLast();
    void SelectLeft();
    void SelectRight();
    void NextTab();
    void SelectTab(int tab);
    // Enter or a double click: sends the selected entry of the current tab and hides the popup.
    void SendSelected();
    void SetFramePadding(RECT padding);
    void ClearResultCount();

    int GetCurrentTab() const { return m_currentTab; }
    int GetSelectedTile() const { return m_selectedTile; }
    SearchEngine& Engine() { return *m_search; }
    CListUI* GetFaqList() const { return m_faqList; }
    CListUI* GetFileList() const { return m_fileList; }
    CTileLayoutUI* GetEmoticonList() const { return m_emoticonList; }
    // The reply of the selected row of the replies tab; 0 for none.
    int GetSelectedReplyId() const;

private:
    CListUI* CurrentList() const;
    int LoadMore();
    int LoadMoreFiles();
    CSearchListItemUI* AddFaqRow(const KnowledgeNode& reply, int index);
    void BuildTiles();
    // A tile's picture or animated picture: select, send, animate while hovered.
    bool OnTileEvent(TEventUI& event);
    // Animates the hovered tile's GIF and stops every other (null: stops them all).
    void AnimateTile(CControlUI* hovered);
    void SelectRow(int index);
    void SelectTileAt(int index);
    bool ShowsEmptyView() const;
    void UpdateResultCount();
    void SendReplyById(int replyId, bool mode);
    void SendDocumentAt(int index, bool mode);
    bool SendTile(CControlUI* control);
    void OnRowMenu(CSearchListItemUI* row);
    void OnMenuCommand(UINT id);
    void RefreshReply(int replyId);
    void DropStaleReplies();
    int RowIndexOfReply(int replyId) const;
    void ReselectReply(int replyId, int fallbackIndex);
    void OnWheel();

    CTabLayoutUI* m_tabs = nullptr;
    COptionUI* m_options[3] = {};
    CListUI* m_faqList = nullptr;
    CListUI* m_fileList = nullptr;
    CTileLayoutUI* m_emoticonList = nullptr;
    CLabelUI* m_resultNum = nullptr;
    CControlUI* m_empty[3] = {};
    int m_boxWidth = 0;
    std::u16string m_keyword;
    // The text each tab's result was made for; empty once hidden.
    std::u16string m_searched[3];
    std::unique_ptr<SearchEngine> m_search;
    std::set<std::u16string> m_tokens;
    int m_currentTab = kTabReplies;
    int m_selectedTile = -1;
    CGifAnimUI* m_playingGif = nullptr; // the one tile animating, owned by its tile
    bool m_loading = false;
    HWND m_faqSort = nullptr;
    HWND m_searchBox = nullptr;
    std::function<void()> m_place;
    std::function<void(const FaqDialogRequest&)> m_openDialog;
};
