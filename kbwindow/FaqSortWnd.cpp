// The frame of the knowledge-base window: building it, its plain window messages, its size and
// hit-test rules, its timers, the settings and minimise buttons, the docking, and the capture of its
// pane sizes into the settings.
#include "kbwindow/FaqSortWnd.h"

#include "data/ConfigManager.h"
#include "data/SearchEngine.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/UiTexts.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/ListScrollBar.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListContainerElementUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/dui/TreeViewUI.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"

#include <algorithm>
#include <exception>

namespace {

// The smallest panel width, at 100 %, that OnSize or SaveLayoutConfig stores into data.panelWidth;
// a narrower window is still stored as 180.
constexpr int kMinPanelWidth = 180;
// The strip at the side bar's right edge that does not drag the window.
constexpr int kSideBarGrip = 4;

// The window SaveFaqWndLayoutConfig reaches. InitWindow sets it, and the destructor clears it only
// while it still points at that window, so destroying an older window leaves a newer one's pointer
// in place.
CFaqSortWnd* g_window = nullptr;

// Control-name prefixes of the scopes, indexed by scope minus one: 0 public, 1 private, 2 group.
const char16_t* const kScopeKeys[3] = {u"pub", u"pri", u"grp"};

// Builds a control name from a scope index and a suffix; index 1 with u"_faq_list" gives
// "pri_faq_list". The index must lie in 0 to 2.
std::u16string ScopeName(int index, std::u16string_view suffix) {
    return std::u16string(kScopeKeys[index]) + std::u16string(suffix);
}

// The shared system settings: read in InitWindow and written back by SaveLayoutConfig.
SystemSetting& Setting() {
    return ConfigManager::GetInstance().GetSystemSetting();
}

} // namespace

// Keyword search and category search each get their own engine.
CFaqSortWnd::CFaqSortWnd()
    : m_search(std::make_unique<SearchEngine>()), m_categorySearch(std::make_unique<SearchEngine>()) {}

CFaqSortWnd::~CFaqSortWnd() {
    if (g_window == this) {
        g_window = nullptr;
    }
}

std::u16string CFaqSortWnd::GetWindowClassName() const {
    return std::u16string(kClassFaqSortWnd);
}

std::u16string CFaqSortWnd::GetSkinFile() {
    return SkinFileOf(u"CFaqSortWnd");
}

// The skin loader's hook for class names: only "tagUIContainer" is made here, and any other name
// yields nullptr.
std::unique_ptr<CControlUI> CFaqSortWnd::CreateControl(std::u16string_view className) {
    if (className == u"tagUIContainer") {
        return std::make_unique<CTagUIContainer>();
    }
    return nullptr;
}

// Device pixels taken back to 100 % through the global DPI scale; every width and height stored in
// settings or GlobalData passes through here.
int CFaqSortWnd::ScaledBack(int pixels) const {
    return GlobalData::GetInstance().ScaleFromDpi(pixels);
}

// Maps scope 1, 2, 3 to m_scopes[0], [1], [2]. Any other value, such as -1 from GetShownScope,
// gives nullptr, so GetList, GetTagBar and GetTree also return nullptr for it.
CFaqSortWnd::ScopeViews* CFaqSortWnd::ViewsOf(int scope) {
    return scope >= 1 && scope <= 3 ? &m_scopes[static_cast<size_t>(scope - 1)] : nullptr;
}

const CFaqSortWnd::ScopeViews* CFaqSortWnd::ViewsOf(int scope) const {
    return scope >= 1 && scope <= 3 ? &m_scopes[static_cast<size_t>(scope - 1)] : nullptr;
}

CListUI* CFaqSortWnd::GetList(int scope) const {
    const ScopeViews* views = ViewsOf(scope);
    return views ? views->list : nullptr;
}

CTagUIContainer* CFaqSortWnd::GetTagBar(int scope) const {
    const ScopeViews* views = ViewsOf(scope);
    return views ? views->bar : nullptr;
}

CTreeViewUI* CFaqSortWnd::GetTree(int scope) const {
    const ScopeViews* views = ViewsOf(scope);
    return views ? views->tree : nullptr;
}

// Reply tab pages 0, 1, 2 are scopes 1, 2, 3, so page 2 means the group scope. The result is -1
// when the tab layout is not bound or another page is selected.
int CFaqSortWnd::GetShownScope() const {
    if (!m_faqTabs) {
        return -1;
    }
    const int page = m_faqTabs->GetCurSel();
    return page >= 0 && page <= 2 ? page + 1 : -1;
}

// Everything from BindControls on looks controls up by name in m_pm, after the base
// initialisation. The dock is made after BindControls, and the views, history and combos after the
// dock.
void CFaqSortWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    const SystemSetting& setting = Setting();
    GlobalData& data = GlobalData::GetInstance();
    // A stored mode outside kModeDrillDown..kModeTree is pulled to the nearer end.
    m_mode = std::clamp(setting.cateMode, kModeDrillDown, kModeTree);
    g_window = this;
    // Publishes the handle in GlobalData; OnDestroy clears it only while it still holds this
    // handle.
    data.faqSortWindow = m_hWnd;

    // No taskbar button; the window is shown and hidden by the follow logic only.
    const LONG exStyle = GetWindowLong(m_hWnd, GWL_EXSTYLE);
    // Swaps the app-window style for the tool-window style, and writes it back only when that
    // changes it.
    const LONG toolStyle = (exStyle & ~static_cast<LONG>(WS_EX_APPWINDOW)) | static_cast<LONG>(WS_EX_TOOLWINDOW);
    if (toolStyle != exStyle) {
        SetWindowLong(m_hWnd, GWL_EXSTYLE, toolStyle);
    }
    // Drops the visible, minimise and maximise styles that creation may have set.
    SetWindowLong(m_hWnd, GWL_STYLE,
                  GetWindowLong(m_hWnd, GWL_STYLE) & ~static_cast<LONG>(WS_VISIBLE | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));

    BindControls();
    // The dock takes whatever search box is already set; SetSearchBox hands a later one to it.
    m_dock = std::make_unique<FollowDock>(m_hWnd, &m_pm);
    m_dock->SetSearchBox(m_searchBox);
    if (CControlUI* tip = m_pm.FindControl(u"tip_hover")) {
        tip->SetVisible(setting.firstRunAtStart);
    }

    InitCategoryViews();
    InitSearchHistory();
    InitSearchScopeCombo();
    InitAiPromptCombo();

    // The department switch button shows only when the agent belongs to more than one group.
    const bool manyDepartments = data.loginUser.groupList.size() > 1;
    if (m_groupSwitchButton) {
        m_groupSwitchButton->SetVisible(manyDepartments);
    }
    if (ScopeViews* group = ViewsOf(3); group && group->option) {
        SetTabCaption(group->option, data.loginUser.faqGroup.name, false);
    }

    // The pin button shows in standby mode only; the top row narrows without it.
    m_dock->UpdateFollowButtons();

    // In dock mode with topmost on, the window is made topmost and shown without being activated.
    if (setting.IsDockMode() && setting.topmost) {
        SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    }

    // Replies are the starting side tab. A stored first scope of 2 or 3 is opened by handing a
    // hand-built selection change straight to OnScopeTab, and only then is its option marked
    // selected.
    m_currentSideTab = m_replySideOption;
    if (setting.tagOrderFirst == 2 || setting.tagOrderFirst == 3) {
        ScopeViews* views = ViewsOf(setting.tagOrderFirst);
        if (views && views->option) {
            TNotifyUI msg;
            msg.sType = DUI_MSGTYPE_SELECTCHANGED;
            msg.pSender = views->option;
            OnScopeTab(setting.tagOrderFirst, &msg);
            views->option->Selected(true, false);
        }
    }
    ApplyTabOrder();
}

// Any control may be missing from the skin: each lookup is checked, and a missing control leaves
// its pointer null and its handler unbound.
void CFaqSortWnd::BindControls() {
    GlobalData& data = GlobalData::GetInstance();
    m_sideBarActions = m_pm.FindControl(u"side_bar_action_layout");
    if (m_sideBarActions) {
        // The side bar's fixed width, taken back to 100 %, becomes data.sideBarWidth.
        data.sideBarWidth = ScaledBack(m_sideBarActions->GetFixedWidth());
    }
    m_sideBar = m_pm.FindControl(u"side_bar_layout");
    m_sideTabs = m_pm.FindControl<CTabLayoutUI>(u"switch_side_tabs");
    m_faqTabs = m_pm.FindControl<CTabLayoutUI>(u"switch_faq_tabs");
    m_topFaqTabs = m_pm.FindControl(u"top_faq_tabs");

    // The side tabs: pages 0 replies, 1 documents, 2 emoticons, 3 templates, 5 AI search, 4 the
    // category search. The panels behind the other tabs bind their own controls.
    const struct {
        const char16_t* name;
        int page;
    } sideTabs[] = {{u"side_faq_option", 0},      {u"side_file_option", 1}, {u"side_image_option", 2},
                    {u"side_template_option", 3}, {u"side_ai_option", 5},   {u"side_search_option", 4}};
    for (const auto& tab : sideTabs) {
        auto* option = m_pm.FindControl<COptionUI>(tab.name);
        if (!option) {
            continue;
        }
        if (tab.page == 0) {
            m_replySideOption = option;
        }
        const int page = tab.page;
        // Reacts only to a selection change that leaves this option selected; a change that
        // unselects it does nothing. The handler returns true in every case.
        option->OnNotify += [this, option, page](TNotifyUI& msg) {
            if (msg.sType != DUI_MSGTYPE_SELECTCHANGED || !option->IsSelected()) {
                return true;
            }
            if (page == kSidePageAi) {
                OnSelectAiTab(option);
            } else if (page == 1) {
                OnSideFileTab(option);
            } else if (page == kSidePageTemplates) {
                OnSideTemplateTab(option);
            } else if (page == kSidePageCategorySearch) {
                OnSelectSearchSideTab(option);
            } else {
                ShowSidePage(option, page);
                if (page == 2 && m_emoticons) {
                    m_emoticons->OnSideImageTab();
                }
            }
            return true;
        };
    }
    // The side bar's and the top row's settings buttons both post WM_SHOW_SETTING on click.
    for (const char16_t* name : {u"side_set_btn", u"set_btn"}) {
        if (CControlUI* button = m_pm.FindControl(name)) {
            button->OnNotify += [this](TNotifyUI& msg) {
                OnNotifySetting(msg);
                return true;
            };
        }
    }
    m_topMenu = m_pm.FindControl(u"top_menu_layout");
    if (m_topMenu) {
        m_topMenuWidth = m_topMenu->GetFixedWidth();
    }
    if (CControlUI* minimise = m_pm.FindControl(u"min_btn")) {
        minimise->OnNotify += [this](TNotifyUI& msg) {
            OnNotifyMin(msg);
            return true;
        };
    }
    // The pin button's fixed width is kept in m_topMostButtonWidth.
    m_hoverButton = m_pm.FindControl<CButtonUI>(u"hover_btn");
    if (m_hoverButton) {
        m_topMostButtonWidth = m_hoverButton->GetFixedWidth();
    }
    if (CControlUI* more = m_pm.FindControl(u"more_btn")) {
        more->OnNotify += [this](TNotifyUI& msg) {
            OnNotifyMore(msg);
            return true;
        };
    }
    // The emoticon panel is built here and binds its own controls, before the scope tabs and lists
    // are looked up.
    m_emoticons = std::make_unique<EmoticonPanel>(*this);
    m_emoticons->Bind();
    m_groupSwitchButton = m_pm.FindControl<CButtonUI>(u"switch_group_faq_btn");
    if (m_groupSwitchButton) {
        m_groupSwitchButton->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                ShowDepartmentMenu();
            }
            return true;
        };
    }
    // For scope i + 1 the option and list are found by prefix. Selecting a tab opens its scope.
    // Clicking the group tab while it is already shown opens the department menu instead.
    for (int i = 0; i < 3; ++i) {
        ScopeViews& views = m_scopes[static_cast<size_t>(i)];
        const int scope = i + 1;
        views.option = m_pm.FindControl<COptionUI>(ScopeName(i, u"_faq_option"));
        views.list = m_pm.FindControl<CListUI>(ScopeName(i, u"_faq_list"));
        if (views.option) {
            COptionUI* option = views.option;
            option->OnNotify += [this, option, scope](TNotifyUI& msg) {
                if (msg.sType == DUI_MSGTYPE_SELECTCHANGED && option->IsSelected()) {
                    OnScopeTab(scope, &msg);
                } else if (msg.sType == DUI_MSGTYPE_CLICK && scope == 3 && GetShownScope() == 3) {
                    ShowDepartmentMenu();
                }
                return true;
            };
        }
    }
    // The last tab of each tab bar is laid out after the others and after the row's parent: from
    // there the top row is shown only where it fits whole, at every layout, whatever changed it (the
    // window's size, a tab's caption, the pin button of the mode).
    for (const char16_t* name : {u"search_faq_option", u"net_image_option"}) {
        if (CControlUI* lastTab = m_pm.FindControl(name)) {
            lastTab->OnSize += [this](CControlUI&) {
                UpdateTopMenu();
                return true;
            };
        }
    }
    // The keyword-search tab. It is also the edge IsTopMenuFit measures against while the reply
    // side tab is shown.
    m_searchOption = m_pm.FindControl<COptionUI>(u"search_faq_option");
    // The search, category search, AI, document and template parts bind last, after the tabs and
    // lists they use are found.
    BindSearchControls();
    BindCategorySearchControls();
    BindAiSearchControls();
    BindDocumentControls();
    BindTemplateControls();
}

// Selects the page only when it differs. The top row is judged again because the edge tab
// IsTopMenuFit measures depends on m_currentSideTab.
void CFaqSortWnd::ShowSidePage(COptionUI* option, int page) {
    if (m_sideTabs && m_sideTabs->GetCurSel() != page) {
        m_sideTabs->SelectItem(page);
    }
    m_currentSideTab = option;
    UpdateTopMenu();
}

// May come before InitWindow; m_dock does not exist then, and InitWindow passes the stored box to
// the dock when it makes it.
void CFaqSortWnd::SetSearchBox(ISearchBoxPanel* searchBox) {
    m_searchBox = searchBox;
    if (m_dock) {
        m_dock->SetSearchBox(searchBox);
    }
}

// --- Plain window messages ---

LRESULT CFaqSortWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
    // An exception from the frame handlers is logged with the message and its parameters, and the
    // message answers 0 without reaching the base. A message the frame does not handle goes on to
    // the base.
    try {
        bool handled = false;
        const LRESULT result = HandleFrameMessage(uMsg, wParam, lParam, handled);
        if (handled) {
            return result;
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CFaqSortWnd::HandleMessage");
        return 0;
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CFaqSortWnd::HandleMessage");
        return 0;
    }
    return CustomWindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

LRESULT CFaqSortWnd::HandleFrameMessage(UINT uMsg, WPARAM wParam, LPARAM /*lParam*/, bool& handled) {
    // Both WM_CLOSE and the system menu's close count as closing. The low four bits of wParam are
    // masked off, as the system uses them itself.
    const bool closing =
        uMsg == WM_CLOSE || (uMsg == WM_SYSCOMMAND && (static_cast<UINT>(wParam) & 0xFFF0) == SC_CLOSE);
    if (closing) {
        // Closing the knowledge-base window asks the program to end; the main window decides.
        handled = true;
        // The close is always swallowed. The main window, when there is one, gets WM_EXIT_APP;
        // without one nothing is posted and the window stays.
        if (const HWND main = GlobalData::GetInstance().systemConf.mainWnd) {
            ::PostMessage(main, WM_EXIT_APP, 0, 0);
        }
        return 0;
    }
    // Keys reach OnListKey only on the reply side tab, in top-level mode, with a reply scope
    // shown. A zero result lets the key go on to the base.
    if (uMsg == WM_KEYDOWN && m_currentSideTab && m_currentSideTab == m_replySideOption && m_mode == kModeTopLevel &&
        GetShownScope() > 0) {
        const LRESULT result = OnListKey(static_cast<UINT>(wParam));
        if (result != 0) {
            handled = true;
            return result;
        }
    }
    return 0;
}

LRESULT CFaqSortWnd::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM /*lParam*/, BOOL& bHandled) {
    // Only Enter in the AI search edit is taken here; other keys go on to the controls and the
    // list handler.
    if (uMsg == WM_KEYDOWN && wParam == VK_RETURN && OnAiEditReturn()) {
        // Enter is consumed once OnAiEditReturn has taken it; otherwise bHandled stays FALSE.
        bHandled = TRUE;
        return 1;
    }
    bHandled = FALSE;
    return 0;
}

// Keeps the pane limits at half the window and, after the first sizes, the stored panel width.
LRESULT CFaqSortWnd::OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    if (uMsg == WM_SIZE) {
        GlobalData& data = GlobalData::GetInstance();
        RECT rc{};
        GetWindowRect(m_hWnd, &rc);
        const int width = ScaledBack(RectWidth(rc));
        // The count stops growing at 4. From the fourth WM_SIZE on, every size is stored.
        if (m_sizeCount <= 3) {
            ++m_sizeCount;
        }
        if (m_mode == kModeTree) {
            // Tree mode: each of the three trees may be at most half the window's width. Otherwise
            // the tag bars and emoticon bars may be at most half its height. A limit applies only
            // when all three trees or bars exist.
            if (m_scopes[0].tree && m_scopes[1].tree && m_scopes[2].tree) {
                for (ScopeViews& views : m_scopes) {
                    views.tree->SetMaxWidth(ScaledBack(RectWidth(rc) / 2));
                }
            }
        } else {
            if (m_scopes[0].bar && m_scopes[1].bar && m_scopes[2].bar) {
                for (ScopeViews& views : m_scopes) {
                    views.bar->SetMaxHeight(ScaledBack(RectHeight(rc) / 2));
                }
            }
            if (m_emoticons) {
                m_emoticons->SetBarsMaxHeight(ScaledBack(RectHeight(rc) / 2));
            }
        }
        Logger::GetInstance().Info("call OnSize (" + std::to_string(m_sizeCount) + "), scale100 width=" +
                                   std::to_string(width) + ", conf widht=" + std::to_string(data.panelWidth));
        // The first sizes come from creation and the first layout passes, not from the agent. The
        // top row is judged where the tabs are laid out, after this size (BindControls).
        if (m_sizeCount >= 4) {
            // Where the scale halves pixels, a window 350 pixels wide gives 175 and 180 is stored.
            data.panelWidth = std::max(kMinPanelWidth, width);
        }
    }
    return CustomWindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
}

// Whether the top row fits, judged where it would be placed rather than where it is; true when it
// has no container parent.
bool CFaqSortWnd::IsTopMenuFit() {
    auto* parent = m_topMenu ? dynamic_cast<CContainerUI*>(m_topMenu->GetParent()) : nullptr;
    if (!parent) {
        return true;
    }
    // Where the row goes at the width its shown buttons take (texts and DPI included), measured in
    // the layout as it stands: it fits when all of it lies inside the window, right of the tabs.
    const RECT row = parent->CalcFloatPos(m_topMenu);
    const RECT& inside = parent->GetPos();
    if (row.left < inside.left || row.right > inside.right) {
        return false;
    }
    // The edge is the keyword-search tab on the reply side and the net-image tab on the emoticon
    // side. Other sides have no edge, so only the parent's bounds apply.
    CControlUI* edge = nullptr;
    if (m_currentSideTab && m_currentSideTab == m_replySideOption) {
        edge = m_searchOption;
    } else if (m_currentSideTab && m_currentSideTab->GetName() == u"side_image_option") {
        edge = m_pm.FindControl(u"net_image_option");
    }
    // A tab not laid out yet (right edge 0) is judged again when it is.
    const int right = edge ? edge->GetPos().right : 0;
    // With the search tab's right edge at 280, a row starting at 300 fits and one starting at 260
    // is hidden.
    return right <= 0 || row.left >= right;
}

void CFaqSortWnd::UpdateTopMenu() {
    if (m_topMenu) {
        m_topMenu->SetVisible(IsTopMenuFit());
    }
}

// Makes the side bar's static area drag the window. The base result stands when it is already a
// caption or there is no side bar.
LRESULT CFaqSortWnd::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    const LRESULT hit = CustomWindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled);
    if (hit == HTCAPTION || !m_sideBar) {
        return hit;
    }
    RECT window{};
    GetWindowRect(m_hWnd, &window);
    // lParam holds screen coordinates; subtracting the window's origin gives window-relative ones,
    // as control rectangles use.
    const POINT pt{GET_X_LPARAM(lParam) - window.left, GET_Y_LPARAM(lParam) - window.top};
    // The layout is brought up to date first so the side bar's rectangle is current.
    m_pm.UpdateLayout();
    const RECT& bar = m_sideBar->GetPos();
    // The grip strip stays at the bar's right edge: 4 pixels at 100 %, more at higher DPI. A press
    // there is left to the base result.
    const int grip = GlobalData::GetInstance().ScaleToDpi(kSideBarGrip);
    if (pt.x >= bar.left && pt.x < bar.right - grip && pt.y >= bar.top && pt.y < bar.bottom &&
        IsInStaticControl(m_pm.FindControl(pt))) {
        return HTCAPTION;
    }
    return hit;
}

LRESULT CFaqSortWnd::OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    // The search, locate and category-search timers are stopped before the window goes.
    KillTimer(m_hWnd, kTimerSearch);
    KillTimer(m_hWnd, kTimerLocate);
    KillTimer(m_hWnd, kTimerCategorySearch);
    GlobalData& data = GlobalData::GetInstance();
    // Only a handle that is still this window's is cleared.
    if (data.faqSortWindow.load() == m_hWnd) {
        data.faqSortWindow = nullptr;
    }
    CustomWindowImplBase::OnDestroy(uMsg, wParam, lParam, bHandled);
    return 0;
}

// The settings dialog opens later, from the posted WM_SHOW_SETTING, outside this notification.
void CFaqSortWnd::OnNotifySetting(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK) {
        PostToSelf(WM_SHOW_SETTING);
    }
}

// Only with a main window: hides the docked window and the mini search, and shows the floating
// button when the service is provided.
void CFaqSortWnd::OnNotifyMin(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !GlobalData::GetInstance().systemConf.mainWnd) {
        return;
    }
    HideFollow();
    if (m_searchBox) {
        m_searchBox->HideMiniSearch();
    }
    if (m_services.showFloatWnd) {
        m_services.showFloatWnd();
    }
}

// Only the current tag bar is handled. Its width, at 100 %, is compared with its layout width, and
// the bar is laid out again only when they differ; a width of 0 (not laid out) is skipped.
void CFaqSortWnd::OnCateTagBarSize(CTagUIContainer* bar) {
    if (!bar || bar != m_currentTagBar) {
        return;
    }
    const int width = ScaledBack(bar->GetWidth());
    if (width > 0 && width != bar->GetLayoutWidth()) {
        bar->SetLayoutWidth(width);
        bar->Relayout();
    }
}

// Writes the bar heights and panel width, at 100 %, into the settings and GlobalData.
void CFaqSortWnd::SaveLayoutConfig() {
    SystemSetting& setting = Setting();
    GlobalData& data = GlobalData::GetInstance();
    // Stores only a positive height that differs from the setting, with a floor of 10: 6 is stored
    // as 10, and 0 leaves the setting unchanged.
    auto store = [](int height, int& value) {
        if (height > 0 && height != value) {
            value = std::max(10, height);
        }
    };
    // A hidden bar keeps its last rectangle, and a bar held below its own height by the half-window
    // limit shows the window's height, not the agent's choice: neither has a height to store.
    auto laidOut = [this](const CControlUI* bar) {
        if (!bar || !bar->IsVisible() || bar->GetHeight() < bar->GetFixedHeight()) {
            return 0;
        }
        return ScaledBack(bar->GetHeight());
    };
    // Tree mode leaves the stored tag-bar heights untouched.
    if (m_mode != kModeTree) {
        store(laidOut(m_scopes[0].bar), setting.tagHeightPub);
        store(laidOut(m_scopes[1].bar), setting.tagHeightPri);
        store(laidOut(m_scopes[2].bar), setting.tagHeightGrp);
    }
    // An emoticon bar is fitted to its tags up to the height its setting gave it; that height is
    // stored, as the fitted one would lower the bound at every save.
    if (m_emoticons) {
        // BarHeight(1) to (3) are the scopes' emoticon bars, and BarHeight(0) is the net emoticon
        // bar.
        store(m_emoticons->BarHeight(1), setting.tagHeightEmoticonPub);
        store(m_emoticons->BarHeight(2), setting.tagHeightEmoticonPri);
        store(m_emoticons->BarHeight(3), setting.tagHeightEmoticonGrp);
        store(m_emoticons->BarHeight(0), setting.tagHeightEmoticonNet);
    }
    // The panel width, taken as in OnSize but without waiting for the fourth size.
    RECT rc{};
    GetWindowRect(m_hWnd, &rc);
    const int width = ScaledBack(RectWidth(rc));
    if (width > 0 && width != data.panelWidth) {
        data.panelWidth = std::max(kMinPanelWidth, width);
    }
}

// Registered as the config manager's layout saver by CreateFaqSortWnd. It does nothing once
// g_window is cleared or its handle is no longer a window.
void SaveFaqWndLayoutConfig() {
    if (g_window && IsWindow(g_window->GetHWND())) {
        g_window->SaveLayoutConfig();
    }
}

// --- Timers ---

LRESULT CFaqSortWnd::OnTimer(UINT_PTR id) {
    // Each timer is one-shot: it is killed before its work runs, so the work may set it again.
    // Unknown ids answer 0.
    try {
        switch (id) {
        case kTimerSearch:
            KillTimer(m_hWnd, id);
            SearchFaq();
            return 1;
        case kTimerLocate:
            KillTimer(m_hWnd, id);
            LocateTimer();
            return 1;
        case kTimerCategorySearch:
            KillTimer(m_hWnd, id);
            RunCategorySearch();
            return 1;
        // Fires once the double-click time has passed; it only posts WM_SHOW_VIEW_IMAGE, so the
        // viewer opens outside the timer.
        case kTimerImagePreview:
            KillTimer(m_hWnd, id);
            PostToSelf(WM_SHOW_VIEW_IMAGE);
            return 1;
        default:
            return 0;
        }
    } catch (const std::exception& e) {
        // An empty what() is logged as "Unknown exception".
        Logger::GetInstance().LogMsgException(e.what()[0] ? e.what() : "Unknown exception", 0, 0, 0,
                                              "CFaqSortWnd::OnTimer");
    } catch (...) {
        Logger::GetInstance().LogMsgException("", 0, 0, 0, "CFaqSortWnd::OnTimer");
    }
    return 0;
}

// Selects the first reply row (category rows skipped) whose id is m_scrollTarget, searching the
// current list row by row. Nothing happens when the target is 0 or less, there is no list, or no
// row matches.
void CFaqSortWnd::LocateTimer() {
    if (m_scrollTarget <= 0 || !m_currentList) {
        return;
    }
    for (int i = 0; i < m_currentList->GetCount(); ++i) {
        auto* row = dynamic_cast<CFaqListItemUI*>(m_currentList->GetItemAt(i));
        if (row && !row->IsCategoryRow() && row->GetId() == m_scrollTarget) {
            SelectRow(m_currentList, i);
            return;
        }
    }
}

// Keeps the images and index for WM_SHOW_VIEW_IMAGE. The delay is the double-click time plus 50
// ms, leaving room for CancelImagePreviewTimer when the click becomes a double click. A restart
// replaces a pending timer of the same id.
void CFaqSortWnd::StartImagePreviewTimer(std::vector<std::u16string> images, int index) {
    m_imageList = std::move(images);
    m_imageIndex = index;
    SetTimer(m_hWnd, kTimerImagePreview, GetDoubleClickTime() + 50);
}

void CFaqSortWnd::CancelImagePreviewTimer() {
    KillTimer(m_hWnd, kTimerImagePreview);
}

// --- Docking ---

void CFaqSortWnd::ShowFollow(HWND hwnd, HWND topHwnd) {
    // After docking, the search history height is recomputed and then applied.
    if (m_dock) {
        m_dock->ShowFollow(hwnd, topHwnd);
    }
    UpdateSearchHistoryHeight();
    SetSearchHistoryHeight();
}

void CFaqSortWnd::HideFollow() {
    if (m_dock) {
        m_dock->HideFollow();
    }
}

void CFaqSortWnd::UpdateFollowButtons() {
    // m_dock is not checked here, so this must come after InitWindow.
    m_dock->UpdateFollowButtons();
}

void CFaqSortWnd::SwitchToStandby() {
    if (m_dock) {
        m_dock->SwitchToStandby();
    }
}

void CFaqSortWnd::SwitchToFollow() {
    if (m_dock) {
        m_dock->SwitchToFollow();
    }
}

void CFaqSortWnd::ClickFollowButton() {
    // A synthetic click, handled as if the agent had clicked the follow button.
    if (CControlUI* button = m_pm.FindControl(u"follow_btn")) {
        m_pm.SendNotify(button, DUI_MSGTYPE_CLICK);
    }
}

// --- Notifications ---

void CFaqSortWnd::Notify(TNotifyUI& msg) {
    // The order of the checks decides who handles a notification: scroll state, dock buttons, row
    // buttons, rows, trees, list menus, then the base.
    CControlUI* sender = msg.pSender;
    if (!sender) {
        CustomWindowImplBase::Notify(msg);
        return;
    }
    if (msg.sType == DUI_MSGTYPE_SCROLLSTATE) {
        // A row reports for the list that holds it.
        CControlUI* area = sender;
        // Scroll state from a row is reported for the nearest CListUI above it, or for the row
        // itself when none is found.
        if (dynamic_cast<CListContainerElementUI*>(sender)) {
            for (CControlUI* c = sender->GetParent(); c; c = c->GetParent()) {
                if (dynamic_cast<CListUI*>(c)) {
                    area = c;
                    break;
                }
            }
        }
        ToggleListScrollBar(area, msg.ptMouse.x, msg.ptMouse.y);
        return;
    }
    const std::u16string& name = sender->GetName();
    if (msg.sType == DUI_MSGTYPE_CLICK && m_dock) {
        if (name == u"follow_btn") {
            m_dock->OnFollowButtonClick();
            return;
        }
        if (name == u"hover_btn") {
            m_dock->OnPinButtonClick();
            return;
        }
        if (name == u"tip_hover") {
            m_dock->OnTipClick();
            return;
        }
    }
    // Rows and the controls of rows report to the list that holds them.
    if (name == u"faq_send_btn" || name == u"faq_arrow_btn") {
        // The row is found by walking up from the button. A keyword-search row's send button goes
        // to OnSearchListSendDirect, every other row's to OnSendDirect, and the arrow acts as a
        // click on the row. Any other notification from these buttons stops here.
        if (msg.sType == DUI_MSGTYPE_CLICK) {
            for (CControlUI* c = sender->GetParent(); c; c = c->GetParent()) {
                if (auto* row = dynamic_cast<CFaqListItemUI*>(c)) {
                    if (name == u"faq_send_btn" && row->Data().listKind == kFaqListKeywordSearch) {
                        OnSearchListSendDirect(row->GetId());
                    } else if (name == u"faq_send_btn") {
                        OnSendDirect(row->GetId());
                    } else {
                        OnReplyRowClick(row);
                    }
                    break;
                }
            }
        }
        return;
    }
    // Notifications from a row other than item click and drag end also stop here.
    if (auto* row = dynamic_cast<CFaqListItemUI*>(sender)) {
        if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
            OnReplyRowClick(row);
        } else if (msg.sType == DUI_MSGTYPE_DRAGEND) {
            OnReplyDragEnd(row);
        }
        return;
    }
    // A node reaches OnTreeNotify for the scope whose tree holds it; nodes of other trees fall
    // through to the checks below.
    if (auto* node = dynamic_cast<CTreeNodeUI*>(sender)) {
        for (int scope = 1; scope <= 3; ++scope) {
            if (node->GetTreeView() && node->GetTreeView() == GetTree(scope)) {
                OnTreeNotify(msg, scope);
                return;
            }
        }
    }
    for (int scope = 1; scope <= 3; ++scope) {
        if (sender == GetTree(scope)) {
            OnTreeNotify(msg, scope);
            return;
        }
    }
    if (msg.sType == DUI_MSGTYPE_MENU) {
        // The emoticon panel's tile lists take their menus first.
        if (m_emoticons && m_emoticons->OnTileListMenu(msg)) {
            return;
        }
        const int scope = ScopeOfList(dynamic_cast<CListUI*>(sender));
        if (scope > 0) {
            // A right click on a row opens the row's own menu; this one is for the list's empty area.
            bool onRow = false;
            // Walks from the control under the pointer up to the list; meeting a row means the
            // row's own menu applies.
            for (CControlUI* c = m_pm.FindControl(msg.ptMouse); c && c != sender; c = c->GetParent()) {
                onRow = onRow || dynamic_cast<CFaqListItemUI*>(c) != nullptr;
            }
            const int shown = GetShownScope();
            if (!onRow && shown > 0 && MayEditScope(shown)) {
                PopupMenu menu;
                AppendMenu(menu, MF_STRING, TREE_ITEM_FAQ_ADD, kTitleNewFaq);
                POINT pt{};
                GetCursorPos(&pt);
                // The chosen item comes back to this window as WM_COMMAND with TREE_ITEM_FAQ_ADD.
                TrackPopupMenu(menu, TPM_LEFTBUTTON, pt.x, pt.y, m_hWnd);
            }
            return;
        }
    }
    CustomWindowImplBase::Notify(msg);
}

// Posted rather than sent, so the handler runs after the current message returns.
void CFaqSortWnd::PostToSelf(UINT message, WPARAM wParam, LPARAM lParam) {
    ::PostMessage(m_hWnd, message, wParam, lParam);
}

// The services are set before Create, so anything Create runs already finds them. The layout saver
// is registered only when creation succeeds; on failure nullptr is returned.
CFaqSortWnd* CreateFaqSortWnd(FaqSortServices services) {
    auto* window = WindowImplBase::New<CFaqSortWnd>();
    window->SetServices(std::move(services));
    if (!window->Create(nullptr, kTitleFaqSort, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW)) {
        return nullptr;
    }
    ConfigManager::GetInstance().SetLayoutSaver(SaveFaqWndLayoutConfig);
    return window;
}
