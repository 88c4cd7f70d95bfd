#pragma once

#include "platform/win/WinTypes.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <stop_token>
#include <thread>
#include <vector>

class CButtonUI;
class CControlUI;
class CFaqSortWnd;
class COptionUI;
class CPaintManagerUI;
class CTabLayoutUI;
class CTagUIContainer;
class CTileLayoutUI;
class EmoticonGroup;
class PopupMenu;
struct TEventUI;
struct TNotifyUI;

// The emoticon page's own messages and its dialog openers, posted by the window to itself.
enum : UINT {
    WM_EMOTICON_MENU = 4113, // wParam the emoticon id
    WM_DOWNLOAD_EMOTICON = 4115,
    WM_DOWNLOAD_EMOTICON_NG = 4117,
    WM_DOWNLOAD_EMOTICON_END = 4118,
    WM_SHOW_SORT_EMOTICON_GROUP = 4274,
    WM_SHOW_MOVE_EMOTICON_GROUP = 4275,
    WM_SHOW_CLONE_EMOTICON_GROUP = 4276,
    WM_SHOW_DEL_EMOTICON_GROUP = 4277,
    WM_SHOW_MOD_EMOTICON_GROUP = 4278,
    WM_SHOW_ADD_EMOTICON_GROUP = 4279,
    WM_SHOW_CLONE_EMOTICON = 4284,
    WM_SHOW_DEL_EMOTICON = 4290,
    WM_SHOW_MOVE_EMOTICON = 4291,
    WM_SHOW_ADD_EMOTICON = 4292,
    WM_SHOW_MOD_EMOTICON = 4293,
};

// The emoticon menu commands.
enum : UINT {
    EMOTICON_GROUP_ADD = 2224,
    EMOTICON_GROUP_MODIFY = 2225,
    EMOTICON_GROUP_DELETE = 2226,
    EMOTICON_GROUP_MOVE = 2227,
    EMOTICON_GROUP_CLONE = 2228,
    EMOTICON_GROUP_SORT = 2229,
    EMOTICON_ADD = 2234,
    EMOTICON_MODIFY = 2235,
    EMOTICON_DELETE = 2236,
    EMOTICON_MOVE = 2237,
    EMOTICON_CLONE = 2238,
    EMOTICON_COPY_CLIPBOARD = 2240,
};

// One image the download thread may fetch, copied on the UI thread so the thread never reads the
// emoticon cache, which the UI thread reloads while it runs.
struct EmoticonDownloadItem {
    int id = 0;
    std::u16string fileName;  // the service's name
    std::u16string localPath; // where the image goes
};

// The emoticon page of the knowledge-base window: four scopes (0 network, 1 public, 2 private,
// 3 department), each with its group tag bar, its tile list and (but the network) its empty view;
// hover animation, preview, sending, the menus, the department switch, the dialog openers and
// the download of missing network images. UI thread only, but for the download thread, which
// works on a copy and reports by posted messages.
class EmoticonPanel {
public:
    // Downloads one image (service name, local path); the empty text on success.
    using Downloader = std::function<std::u16string(std::u16string_view, std::u16string_view)>;

    explicit EmoticonPanel(CFaqSortWnd& window);
    ~EmoticonPanel();
    EmoticonPanel(const EmoticonPanel&) = delete;
    EmoticonPanel& operator=(const EmoticonPanel&) = delete;

    void Bind();
    // "selectchanged" of the side tab "side_image_option".
    void OnSideImageTab();
    // The scope tabs; msg null when the window switches on its own.
    void OnScopeTab(int type, TNotifyUI* msg);
    void OnSwitchGroupImage();
    void BuildEmoticonTagBar(CTagUIContainer* bar, int type);
    // Every bar built so far again, keeping its selection (new colours or icons).
    void RedrawTagBars();
    void ShowSelectedEmoticonGroup();
    void ShowEmoticonTiles(const EmoticonGroup& group, CTileLayoutUI* list);
    void UpdateGif(int id);
    void ShowEmoticonMenu(int id);
    void ShowEmoticonGroupMenu(int groupId);
    // "menu" of a tile list: the add menu on its free area. False when the sender is no tile list.
    bool OnTileListMenu(const TNotifyUI& msg);
    void StartEmoticonDownload();
    void OnEmoticonDownloaded(int id);
    void CloseEmoticonDownloadThread();
    void MarkViewsForRebuild();
    // After a sync: the current bar and tiles again; the scopes not shown on their next showing.
    void OnSyncRefresh();
    // The four tag bars' limit (half the window's height at 100 %); nothing unless all four exist.
    void SetBarsMaxHeight(int height);
    // The heights the agent gave the four tag bars (settings), for each bar that exists.
    void ApplyStoredBarHeights();
    // The height (at 100 %) the settings gave a bar: the most its fitting to its tags lets it take,
    // and what the settings keep for it. 0 until the bars had their heights.
    int BarHeight(int type) const { return m_barHeights[static_cast<size_t>(type)]; }
    // The department command n (1-based) of the emoticon page's menu.
    void SwitchDepartment(int index);

    // The messages of the panel; true when handled (result set).
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    // The commands 2224 to 2240; true when handled.
    bool OnCommand(UINT command);
    // The emoticon items of the "more" menu.
    void AppendMoreItems(PopupMenu& menu) const;
    bool IsShown() const;

    // For tests and the program.
    int CurrentType() const { return m_type; }
    int SelectedGroup(int type) const { return m_selected[static_cast<size_t>(type)]; }
    CTagUIContainer* TagBar(int type) const { return m_views[static_cast<size_t>(type)].bar; }
    CTileLayoutUI* TileList(int type) const { return m_views[static_cast<size_t>(type)].list; }
    CControlUI* EmptyView(int type) const { return m_views[static_cast<size_t>(type)].empty; }
    int MenuEmoticon() const { return m_menuEmoticonId; }
    bool DownloadRunning() const { return m_download != nullptr; }
    void SetDownloader(Downloader downloader) { m_downloader = std::move(downloader); }
    // What a download thread started now would fetch.
    std::vector<EmoticonDownloadItem> DownloadPlan() const;
    // The thread's work: posts 4116 per image tried, then 4118; 4117 when there is no group.
    static void RunDownload(HWND owner, int groupId, std::vector<EmoticonDownloadItem> items,
                            const Downloader& downloader, std::stop_token stop);
    // Keyword text with its tooltip rule: a title of 11 or more characters gets a tooltip.
    static bool TitleHasToolTip(std::u16string_view title) { return title.size() >= 11; }

private:
    struct Views {
        CTagUIContainer* bar = nullptr;
        CTileLayoutUI* list = nullptr;
        CControlUI* empty = nullptr;
        CControlUI* emptyTip = nullptr;
        CControlUI* emptyAdd = nullptr;
        COptionUI* option = nullptr;
    };

    int CurrentDepartment() const;
    bool MayEdit(int type) const;
    void Rebuild();
    void SetEmptyView(int type, bool empty);
    void FitBarHeight(int type);
    bool OnTileEvent(TEventUI& event);
    bool OnTitleEvent(TEventUI& event);
    bool OnListEvent(TEventUI& event);
    void SendTile(int id, std::u16string background);
    void ConfirmDelete(UINT message, int id);
    void OpenDialog(UINT message, int id);
    CPaintManagerUI& PM() const;
    HWND Hwnd() const;

    CFaqSortWnd& m_window;
    std::array<Views, 4> m_views{};
    std::array<int, 4> m_selected{-1, -1, -1, -1};
    std::array<int, 4> m_barHeights{};
    std::array<bool, 4> m_rebuild{true, true, true, true};
    CTabLayoutUI* m_tabs = nullptr;
    CButtonUI* m_switchButton = nullptr;
    COptionUI* m_sideOption = nullptr;
    int m_type = -1;
    bool m_opened = false;
    int m_builtDepartment = -1;
    int m_menuEmoticonId = 0;
    int m_menuGroupId = 0;
    int m_tileWidth = 76;
    int m_tileHeight = 120;
    std::unique_ptr<std::jthread> m_download;
    Downloader m_downloader;
};
