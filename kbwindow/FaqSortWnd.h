#pragma once

#include "chatapp/FollowDock.h"
#include "chatapp/FollowPanels.h"
#include "foundation/CustomWindowImplBase.h"
#include "kbwindow/FaqSortServices.h"
#include "kbwindow/ObserverBus.h"
#include "kbwindow/PeriodSync.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CButtonUI;
class CComboUI;
class CEditUI;
class CFaqListItemUI;
class CLabelUI;
class CListUI;
class CLocalFileListItemUI;
class COptionUI;
class CTabLayoutUI;
class CVerticalLayoutUI;
class EmoticonPanel;
class CTagUIContainer;
class CTreeNodeUI;
class CTreeViewUI;
class DocumentCate;
class DocumentInfo;
class KnowledgeNode;
class PopupMenu;
class SearchEngine;
struct FaqRowData;

// The knowledge-base window: the side tabs, the three scopes (public, private, group) with their
// category tag bars or trees above the reply lists, and the top row with the minimise, pin, follow
// and "more" buttons. Every way of sending a reply from it (click, double click, the Enter key, a
// menu, the global hotkey) ends in SendFaq2IM; every edit is a dialog it opens after the menu that
// asked for it has closed. It docks beside the chat app in front (IFollowPanel).
//
// There is one in the process, made hidden by CreateFaqSortWnd; the toolkit deletes the object
// after its window is destroyed. UI thread only.
class CFaqSortWnd : public CustomWindowImplBase, public IFollowPanel, public FaqReceiver {
public:
    // Layout values of the setting cateMode, fixed for the window's life.
    static constexpr int kModeDrillDown = 0; // tag bar of one level, back tag to go up
    static constexpr int kModeTopLevel = 1;  // tag bar of the top level, sub-categories as foldable rows
    static constexpr int kModeTree = 2;      // category trees beside the lists
    // Pages of "switch_faq_tabs".
    static constexpr int kPageSearch = 3;
    // Pages of "switch_side_tabs" of the category search and the AI search.
    static constexpr int kSidePageCategorySearch = 4;
    static constexpr int kSidePageAi = 5;
    // Timers.
    static constexpr UINT_PTR kTimerSearch = 80;
    static constexpr UINT_PTR kTimerLocate = 120;
    static constexpr UINT_PTR kTimerImagePreview = 160;
    static constexpr UINT_PTR kTimerCategorySearch = 170;

    CFaqSortWnd();
    ~CFaqSortWnd() override;

    // --- The window ---
    std::u16string GetWindowClassName() const override;
    std::u16string GetSkinFile() override;
    std::u16string GetSkinFolder() override { return u"skins\\default"; }
    std::unique_ptr<CControlUI> CreateControl(std::u16string_view className) override;
    void InitWindow() override;
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    void Notify(TNotifyUI& msg) override;
    LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;

    void SetServices(FaqSortServices services) { m_services = std::move(services); }
    FaqSortServices& Services() { return m_services; }
    void SetSearchBox(ISearchBoxPanel* searchBox);

    // --- Docking (IFollowPanel) ---
    HWND GetHWND() const override { return m_hWnd; }
    void ShowFollow(HWND hwnd, HWND topHwnd) override;
    void HideFollow() override;
    void SwitchToStandby() override;
    void SwitchToFollow() override;
    void ClickFollowButton() override;
    // The follow and pin buttons' look after the window mode changed behind them.
    void UpdateFollowButtons();

    // --- Frame ---
    void OnNotifySetting(TNotifyUI& msg);
    void OnNotifyMin(TNotifyUI& msg);
    void OnCateTagBarSize(CTagUIContainer* bar);
    // Copies the pane sizes into the settings record (the settings' save calls it first).
    void SaveLayoutConfig();
    LRESULT OnTimer(UINT_PTR id);
    int GetSizeCount() const { return m_sizeCount; }
    bool IsTopMenuFit();

    // --- Message switch ---
    void SendReplyByHotkey(int replyId);
    void StartImagePreviewTimer(std::vector<std::u16string> images, int index);
    void CancelImagePreviewTimer();
    const std::vector<std::u16string>& PreviewImages() const { return m_imageList; }
    int PreviewIndex() const { return m_imageIndex; }
    // Opens a dialog of another subsystem (the messages 4224 to 4316).
    LRESULT OpenDialog(UINT message, WPARAM wParam, LPARAM lParam);
    // An open dialog of the class (and title) comes to the front; otherwise the request goes to the
    // dialog seam.
    LRESULT ShowRequestedDialog(const FaqDialogRequest& request, std::u16string_view dialogClass,
                                std::u16string_view title);
    void OpenReplyEditorForAdd(int categoryId);
    void SyncFaqInfoReceiveProc();
    // The periodic sync (kbwindow/PeriodSync.h) and the manual sync through the sync window.
    LRESULT OnPeriodSync();
    LRESULT OnPeriodSyncOK();
    LRESULT OnPeriodSyncNG();
    LRESULT OnManualSync();
    // The observer bus: TREE_SYNC_PERIOD rebuilds the views and lets a wished sync start.
    int Receive(FaqCateParam param) override;
    void OnTreeSyncPeriod(const FaqCateParam& param);
    PeriodSyncDriver& PeriodSync();

    // --- Commands and menus ---
    LRESULT OnCommand(UINT command, LPARAM lParam);
    void OnNotifyMore(TNotifyUI& msg);
    void ShowTagMenu(int categoryId);
    void ShowCateMenu(const KnowledgeNode& category);
    void ShowFaqMenu(int id, int kind);
    int GetMenuCategoryId() const { return m_menuCategoryId; }
    int GetMenuReplyId() const { return m_menuReplyId; }

    // --- Category views ---
    void InitCategoryViews();
    void BuildReplyTagBar(CTagUIContainer* bar, int parentId, int department, int selectId);
    void BuildCategoryTree(CTreeViewUI* tree, int department, int selectId);
    void ShowCategoryReplies(CListUI* list, int categoryId);
    void SelectReplyCategory(int id, int kind, bool force);
    void OnClickTag(int id, int kind);
    void OnScopeTab(int scope, TNotifyUI* msg);
    void ShowDepartmentMenu();
    void SwitchDepartment(int index);
    void SetTabCaption(COptionUI* option, const std::u16string& text, bool keep);
    void ApplyTabOrder();
    void ReDrawCate();
    int GetCurrentCategoryId() const;
    int GetParentForNewCategory(int categoryId) const;
    void SetBreadcrumb(int scope, const KnowledgeNode& category);

    // --- Reply lists ---
    void ShowCategory(CListUI* list, const KnowledgeNode& category);
    void FillReplyList(CListUI* list, const KnowledgeNode& category, int mode, bool draggable);
    CFaqListItemUI* AddReplyRow(CListUI* list, const KnowledgeNode& node, int position, bool draggable,
                                bool categoryRow);
    int SelectRow(CListUI* list, int index, bool takeFocus = true);
    CFaqListItemUI* GetSelectedRow() const;
    CListUI* GetActiveList() const;
    void MoveRow(int from, int to);
    void MoveSelectedReplyToEnd();
    void MoveSelectedReplyToTop();
    void SubmitReplyOrder(int categoryId);
    void MoveReplyToCategory(int replyId, int categoryId);
    void ApplyReplyOrder(int categoryId, const std::vector<int>& ids);
    void ExpandAllCategories(CListUI* list);
    void CollapseAllCategories(CListUI* list);
    void UpdateHotkeyText(int replyId);
    void ShowImagesInLists(bool show);
    LRESULT OnListKey(UINT key);
    void OnSendDirect(int replyId);
    void OnReplyRowClick(CFaqListItemUI* row);
    void OnReplyDragEnd(CFaqListItemUI* row);

    // --- Keyword search (the search page of the replies tab) ---
    // Sort modes and orders of the search menu.
    static constexpr int kSortSmart = 0;
    static constexpr int kSortByTime = 1;
    static constexpr int kTimeDescending = 1;
    static constexpr int kTimeAscending = 2;
    // Rows a search shows at once and each load adds.
    static constexpr int kSearchPage = 40;
    void InitSearchScopeCombo();
    void OnNotifySearchScope(TNotifyUI& msg);
    void OnSearchTextChanged(TNotifyUI& msg);
    void OnSearchClear(TNotifyUI& msg);
    void ClearSearch();
    void SearchFaq();
    void ShowSearchList();
    void OnSearchSortMenu(TNotifyUI& msg);
    void OnSelectSearchTab(TNotifyUI& msg);
    void OnRefreshSearchResult();
    // WM_MOUSEWHEEL before the toolkit scrolls: the next rows when the result list is at its bottom.
    void OnSearchWheel();
    void SetSearchSort(int mode, int order);
    // At the list's end, or at index when it is 0 or above.
    CFaqListItemUI* AddSearchRow(CListUI* list, const KnowledgeNode& node, int position,
                                 const std::set<std::u16string>& keywords, int listKind, int index = -1);
    // After an edit of the reply: its hit takes the cache's new texts and its row is made again in
    // place, or both go when the reply is gone.
    void RefreshSearchRow(int replyId);
    void OnSearchListSendDirect(int replyId);
    SearchEngine& GetSearchEngine() { return *m_search; }
    const std::u16string& GetSearchKeyword() const { return m_searchKeyword; }
    int GetSortMode() const { return m_sortMode; }
    int GetSortOrder() const { return m_sortOrder; }

    // --- Search history and most-used replies ---
    void InitSearchHistory();
    void BuildSearchHistoryBar();
    void UpdateSearchHistoryHeight();
    void SetSearchHistoryHeight();
    void ShowSearchHistoryBar(bool show);
    void OnSearchHistoryBarSize();
    void OnSearchHistoryExpand(TNotifyUI& msg);
    void OnSearchHistoryClear(TNotifyUI& msg);
    void OnSearchHistoryWord(TNotifyUI& msg);
    void RecordSearchHistory();
    void ShowTopUsedList();
    int GetSearchHistoryRows() const { return m_historyRows; }
    int GetSearchHistoryHeight() const { return m_historyHeight; }

    // --- AI search ---
    void OnSelectAiTab(COptionUI* option);
    void OnSelectSearchSideTab(COptionUI* option);
    void OnAiSearch();
    // WM_AI_SEARCH_RESULT: the chosen replies of a search, or its failure (wParam -1); lParam the
    // search.
    void OnAiSearchReply(WPARAM wParam, LPARAM serial);
    void OnAiSearchResult();
    // WM_AI_SEARCH_STREAM: a piece of the answer (wParam 1) or its end (2); lParam the search.
    void OnAiStream(WPARAM wParam, LPARAM serial);
    void OnAiSearchStop();
    void OnAiSearchClear();
    void OnAiAnswerSend();
    void OnAiAnswerInput();
    void OnAiAnswerCopy();
    void InitAiPromptCombo();
    // WM_AI_STATUS: the prompts of the company.
    void OnAiStatus(WPARAM wParam);
    // Enter in the AI edit starts a search while none runs; true when it did.
    bool OnAiEditReturn();
    const std::u16string& GetAiKeyword() const { return m_aiKeyword; }
    int32_t GetAiSerial() const { return m_aiSerial; }

    // --- Locating a reply and the category search ---
    void LocateReply(int replyId);
    void OnCategorySearchTextChanged();
    void OnCategorySearchClear();
    void RunCategorySearch();
    void ShowCategorySearchResult();
    CFaqListItemUI* AddCategorySearchRow(const KnowledgeNode& node, int position, bool categoryRow);
    void RefreshCategorySearch();
    void RefreshCategorySearchForReply(int replyId);
    void SetSearchResultFoldState(int categoryId, bool folded);
    SearchEngine& GetCategorySearchEngine() { return *m_categorySearch; }

    // --- Document panel (FaqSortWndDocuments.cpp) ---
    // The view's scope keys.
    static constexpr std::u16string_view kDocumentsAll = u"all";
    static constexpr std::u16string_view kDocumentsCloud = u"cloud";
    static constexpr std::u16string_view kDocumentsLocal = u"local";
    void OnSideFileTab(COptionUI* option);
    void BuildDocumentTree();
    void RebuildDocumentTree();
    void OnDocumentTreeNodeEvent(TNotifyUI& msg);
    void OnDocumentTreeEvent(TNotifyUI& msg);
    void ShowDocumentCategoryMenu(int id, int kind);
    void RebuildDocumentList();
    void OnRemoveDocument(TNotifyUI& msg);
    // Registers local files picked by the agent, each with its target category (CategoryId).
    void AddLocalFiles(const std::vector<DocumentInfo>& documents);
    void ShowAddDocumentMenu(TNotifyUI& msg);
    void ShowDocumentFilterMenu(TNotifyUI& msg);
    void OnDocumentSearchChanged(TNotifyUI& msg);
    void OnDocumentSearchClear(TNotifyUI& msg);
    void ClearDocumentSearch();
    void OnEmptyDocumentAdd(TNotifyUI& msg);
    void OnDocumentListNotify(TNotifyUI& msg);
    void OnDocumentEditClick(TNotifyUI& msg);
    // The commands 2324 to 2349; false for any other id.
    bool OnDocumentCommand(UINT command);
    // The document items of the "more" menu.
    void AppendDocumentMoreItems(PopupMenu& menu);
    // The messages 4104, 4107, 4136 and 4137; false for any other.
    bool HandleDocumentMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The openers 4254 to 4273; -1 for any other message.
    LRESULT OpenDocumentDialog(UINT message, WPARAM wParam, LPARAM lParam);
    void DeleteLocalDocumentCategory();
    void DeleteCloudDocumentCategory();
    const std::u16string& GetDocumentScope() const { return m_documentScope; }
    int GetDocumentCategoryId() const { return m_documentCategoryId; }
    int GetDocumentFilter() const { return m_documentFilter; }
    CListUI* GetDocumentList() const { return m_fileList; }
    CTreeViewUI* GetDocumentTree() const { return m_folderTree; }

    // --- Template panel (FaqSortWndTemplates.cpp) ---
    static constexpr int kSidePageTemplates = 3;
    void OnSideTemplateTab(COptionUI* option);
    void RebuildTemplateTree();
    void AddTemplateGroupNode(int id, const std::u16string& name);
    void OnTemplateGroupEvent(TNotifyUI& msg);
    void ShowTemplateFiles(int groupId);
    void OnTemplateView(TNotifyUI& msg);
    // The messages 4194 and 4195; false for any other.
    bool HandleTemplateMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    // The tag of the template tree's selected group; -1 when none.
    int SelectedTemplateGroup() const;
    CTreeViewUI* GetTemplateTree() const { return m_templateTree; }
    CListUI* GetTemplateList() const { return m_templateList; }

    // --- For tests and the program ---
    EmoticonPanel* Emoticons() const { return m_emoticons.get(); }
    int GetLayoutMode() const { return m_mode; }
    CListUI* GetList(int scope) const;
    CTagUIContainer* GetTagBar(int scope) const;
    CTreeViewUI* GetTree(int scope) const;
    CListUI* GetCurrentList() const { return m_currentList; }
    CTagUIContainer* GetCurrentTagBar() const { return m_currentTagBar; }
    int GetShownScope() const;
    int GetRememberedReply(int categoryId) const;
    int GetReplyToSend() const { return m_replyToSend; }
    // Order requests sent and not yet answered, oldest first.
    struct ReplyOrderRequest {
        int categoryId = 0;
        std::vector<int> ids;
        bool afterMove = false;
    };
    const std::deque<ReplyOrderRequest>& PendingOrders() const { return m_pendingOrders; }

private:
    struct ReplyMoveRequest {
        int replyId = 0;
        int categoryId = 0;
        std::vector<int> order; // the target category's order as the drop left it
    };
    struct ScopeViews {
        CTagUIContainer* bar = nullptr;
        CListUI* list = nullptr;
        CTreeViewUI* tree = nullptr;
        CControlUI* treeLayout = nullptr;
        CLabelUI* pathLabel = nullptr;
        CControlUI* faqEmptyLayout = nullptr;
        CButtonUI* faqEmptyAdd = nullptr;
        CControlUI* faqEmptyTip = nullptr;
        CControlUI* cateEmptyLayout = nullptr;
        CButtonUI* cateEmptyAdd = nullptr;
        COptionUI* option = nullptr;
    };

    void BindControls();
    LRESULT HandleFrameMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& handled);
    LRESULT SwitchCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    void PostToSelf(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    void LogReceived(const char* name) const;
    void ReloadAndRebuild();
    void DeferOrReload();
    void OnEditResult(const char* name, UINT message, WPARAM wParam, LPARAM lParam);
    void OnSortResult(bool ok);
    void OnMoveResult(bool ok);
    void ShowSidePage(COptionUI* option, int page);
    void UpdateTopMenu();
    int ScaledBack(int pixels) const;
    bool MayEditScope(int scope) const;
    int DepartmentOf(int scope) const;
    int ScopeOfBar(const CTagUIContainer* bar) const;
    int ScopeOfList(const CListUI* list) const;
    ScopeViews* ViewsOf(int scope);
    const ScopeViews* ViewsOf(int scope) const;
    void ShowEmptyState(CControlUI* layout, CControlUI* addButton, CControlUI* tipLabel, bool empty, bool mayEdit);
    void UpdateReplyEmptyState(int scope, bool empty);
    int RowWidth(const CListUI* list) const;
    // texts: a reply's answer and tooltip copied into the row, rather than taken when the row needs them.
    FaqRowData MakeRowData(const CListUI* list, const KnowledgeNode& node, int position, bool draggable,
                           bool categoryRow, bool texts = true) const;
    void SetFolded(CListUI* list, CFaqListItemUI* categoryRow, bool folded, bool record);
    // Folds or unfolds a category row and records it where its list keeps its folding: the
    // category search in its result's copies, the other lists in the cache and the fold exceptions.
    void FoldCategoryRow(CListUI* list, CFaqListItemUI* categoryRow, bool folded);
    // Every list of reply rows: the three scopes', the keyword, AI and category search results and
    // the most-used replies.
    std::vector<CListUI*> AllReplyLists();
    void SetFoldState(int categoryId, bool folded);
    void ShowOnlySendButton(CListUI* list, CFaqListItemUI* row);
    void RememberReply(CListUI* list, int replyId);
    void MoveRowAcrossCategories(int from, int to);
    void RenumberRows(CListUI* list);
    std::vector<int> CategoryOrderOf(CListUI* list, int categoryId) const;
    void QueueOrder(ReplyOrderRequest request);
    void SelectTagByStep(int step);
    void OnTreeNotify(TNotifyUI& msg, int scope);
    void AddTreeNode(CTreeViewUI* tree, const KnowledgeNode& category, CTreeNodeUI* parent, bool folder);
    void RebuildReplyViews();
    void LocateTimer();
    void BindSearchControls();
    bool IsSearchPageShown() const;
    void ShowSearchResultList(bool show);
    void BindCategorySearchControls();
    void RebuildSearchHistory();
    void BindAiSearchControls();
    void ShowAiButtons(bool searching);
    void QueueTask(std::unique_ptr<HttpTask> task);
    std::optional<std::u16string> AiAnswerOfButton() const;
    void SendAiAnswer(bool send);
    void ShowCategorySearchEmpty(bool empty);
    void BindDocumentControls();
    void AddDocumentTreeNode(int id, CTreeNodeUI* parent, bool menu, bool folder, const std::u16string& text,
                             std::u16string_view key);
    void AddDocumentRows(const DocumentCate& category, const std::vector<std::u16string>& keywords);
    void AddDocumentRowsOfList(const std::vector<std::unique_ptr<DocumentInfo>>& documents,
                               const std::vector<std::u16string>& keywords);
    void ShowDocumentMenuBelow(const PopupMenu& menu, CControlUI* button);
    void BindTemplateControls();

    FaqSortServices m_services;
    std::unique_ptr<FollowDock> m_dock;
    ISearchBoxPanel* m_searchBox = nullptr;
    int m_mode = kModeTopLevel;

    // Controls.
    std::array<ScopeViews, 3> m_scopes{};
    COptionUI* m_currentSideTab = nullptr;
    COptionUI* m_replySideOption = nullptr;
    CTabLayoutUI* m_sideTabs = nullptr;
    CTabLayoutUI* m_faqTabs = nullptr;
    CControlUI* m_topFaqTabs = nullptr;
    CControlUI* m_sideBar = nullptr;
    CControlUI* m_sideBarActions = nullptr;
    CControlUI* m_topMenu = nullptr;
    CButtonUI* m_hoverButton = nullptr;
    CButtonUI* m_groupSwitchButton = nullptr;
    COptionUI* m_searchOption = nullptr;
    CListUI* m_currentList = nullptr;
    CTagUIContainer* m_currentTagBar = nullptr;
    CTreeViewUI* m_currentTree = nullptr;
    CControlUI* m_currentTreeLayout = nullptr;

    // Menu targets.
    int m_menuCategoryId = 0;
    int m_menuReplyId = 0;
    int m_menuEmoticonId = 0;

    int m_clickedTagId = 0;
    int m_scrollTarget = 0;
    int m_currentCategoryId = 0;
    std::vector<std::u16string> m_imageList;
    int m_imageIndex = 0;
    int m_sizeCount = 0;
    int m_topMenuWidth = 0;
    int m_topMostButtonWidth = 0;

    std::map<int, int> m_rememberedReplies;
    int m_replyToSend = 0;
    std::deque<ReplyOrderRequest> m_pendingOrders;
    std::deque<ReplyMoveRequest> m_pendingMoves;
    // Keyword search.
    std::unique_ptr<SearchEngine> m_search;
    std::u16string m_searchKeyword;
    std::set<std::u16string> m_searchTokens;
    int m_sortMode = kSortSmart;
    int m_sortOrder = kTimeDescending;
    bool m_loadingMore = false;
    CEditUI* m_searchEdit = nullptr;
    CButtonUI* m_searchClearButton = nullptr;
    CComboUI* m_searchScopeCombo = nullptr;
    CListUI* m_searchList = nullptr;

    // Search history: the wanted height of the word area (unscaled) and its rows.
    int m_historyHeight = 28;
    int m_historyRows = 0;
    int m_historyBarWidth = 0;
    CControlUI* m_historyBar = nullptr;
    CVerticalLayoutUI* m_historyWords = nullptr;
    CControlUI* m_historyGap = nullptr;

    // AI search: the current search's serial (0: none yet).
    std::u16string m_aiKeyword;
    int32_t m_aiSerial = 0;
    bool m_aiStopped = false;
    bool m_aiStatusAsked = true;
    CEditUI* m_aiEdit = nullptr;
    CButtonUI* m_aiSearchButton = nullptr;
    CButtonUI* m_aiClearButton = nullptr;
    CButtonUI* m_aiStopButton = nullptr;
    CComboUI* m_aiPromptCombo = nullptr;
    CListUI* m_aiList = nullptr;
    CControlUI* m_aiOnlineLayout = nullptr;
    CLabelUI* m_aiOnlineLabel = nullptr;
    CControlUI* m_aiPressed = nullptr; // the answer button being handled

    // Category search.
    std::unique_ptr<SearchEngine> m_categorySearch;
    std::u16string m_categoryKeyword;
    std::set<std::u16string> m_categoryTokens;
    CEditUI* m_categorySearchEdit = nullptr;
    CButtonUI* m_categorySearchClear = nullptr;
    CListUI* m_categorySearchList = nullptr;
    CControlUI* m_categorySearchEmpty = nullptr;

    // Document panel.
    std::u16string m_documentScope{kDocumentsAll};
    int m_documentCategoryId = 0;
    int m_documentFilter = 0;
    std::u16string m_documentSearch;
    bool m_documentsUnbuilt = true;
    CTreeViewUI* m_folderTree = nullptr;
    CListUI* m_fileList = nullptr;
    CEditUI* m_fileSearchEdit = nullptr;
    CButtonUI* m_fileSearchClear = nullptr;
    CControlUI* m_fileEmptyLayout = nullptr;
    CButtonUI* m_fileEmptyAdd = nullptr;
    CControlUI* m_fileEmptyTip = nullptr;

    // The emoticon page.
    std::unique_ptr<EmoticonPanel> m_emoticons;
    // Template panel.
    CTreeViewUI* m_templateTree = nullptr;
    CListUI* m_templateList = nullptr;

    // Made with the first sync message; ends (its runs stopped and waited for) with the window.
    std::unique_ptr<PeriodSyncDriver> m_periodSync;
};

// Makes the knowledge-base window of the program, hidden, as a tool window without an owner; the
// toolkit deletes it after DestroyWindow. Null when its layout cannot be built.
CFaqSortWnd* CreateFaqSortWnd(FaqSortServices services = {});

// What the settings' save calls first: the knowledge-base window's pane sizes into the settings
// record; nothing while the window does not exist.
void SaveFaqWndLayoutConfig();
