// The commands of the knowledge-base window and the popup menus that choose them: the "more"
// menu, the category menu of the tag bars and trees, and the reply menu of the rows.
#include "kbwindow/FaqSortWnd.h"

#include "chatapp/FaqSender.h"
#include "chatapp/ReplyClipboard.h"
#include "data/ConfigManager.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SystemUtils.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "kbwindow/EmoticonPanel.h"
#include "kbwindow/FaqListItemUI.h"
#include "kbwindow/FaqSortMessages.h"
#include "kbwindow/MenuHelpers.h"
#include "kbwindow/TagUIContainer.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/win/PopupMenu.h"
#include "platform/win/SystemInfo.h"
#include "platform/win/Window.h"

using namespace kbmenu;

namespace {

// When a reply is copied to the clipboard, each occurrence of this marker in its text becomes
// CRLF.
constexpr std::u16string_view kMarkSegment = u"#分段#";

} // namespace

// Only scopes 1 to 3 can ever be edited. Any other value is false before LacksEditRight is asked,
// and the department comes from DepartmentOf.
bool CFaqSortWnd::MayEditScope(int scope) const {
    return scope >= 1 && scope <= 3 && !GlobalData::GetInstance().LacksEditRight(scope, DepartmentOf(scope));
}

LRESULT CFaqSortWnd::OnCommand(UINT command, LPARAM lParam) {
    GlobalData& data = GlobalData::GetInstance();
    // Before login only these four commands get through. Every other command is swallowed and
    // reported as handled.
    if (!data.loggedIn && command != MENU_GUIDE && command != MENU_HOME_PAGE && command != MENU_CONTACT &&
        command != MENU_EXIT) {
        return 1;
    }
    // Commands that name their target in lParam (the Enter key, the add tags and the empty-state
    // buttons) use it; menu items leave lParam 0 and use the target of the menu they came from.
    auto categoryTarget = [&]() -> WPARAM {
        if (lParam > 0) {
            return static_cast<WPARAM>(lParam);
        }
        // A negative lParam asks for no category and gives 0. An lParam of 0 falls back to the
        // category of the last menu.
        return lParam < 0 ? 0 : static_cast<WPARAM>(m_menuCategoryId);
    };
    // The emoticon panel gets the first chance. A command it handles never reaches the switch,
    // even if the switch has a case for it.
    if (m_emoticons && m_emoticons->OnCommand(command)) {
        return 1;
    }
    // These ids are read before the switch and are the ones left by the most recently shown menu.
    const auto menuReply = static_cast<WPARAM>(m_menuReplyId);
    const auto menuCategory = static_cast<WPARAM>(m_menuCategoryId);
    switch (command) {
    case TREE_ITEM_ENTER_TO_EDIT:
    case TREE_ITEM_SEND: {
        // A positive lParam names the reply (for example, from the Enter key); otherwise the
        // menu's reply is used.
        const int replyId = lParam > 0 ? static_cast<int>(lParam) : m_menuReplyId;
        const KnowledgeNode* reply = data.faqConf.FindFaq(replyId);
        if (!reply) {
            return 1;
        }
        const bool send = command == TREE_ITEM_SEND;
        Logger::GetInstance().Info(send ? "CFaqSortWnd::OnCommand case TREE_ITEM_SEND: call SendFaq2IM"
                                        : "CFaqSortWnd::OnCommand case TREE_ITEM_ENTER_TO_EDIT call SendFaq2IM");
        SendFaq2IM(reply, send);
        // Search history is recorded only when the send comes from the search page of the reply
        // side tab.
        if (m_currentSideTab == m_replySideOption && IsSearchPageShown()) {
            RecordSearchHistory();
        }
        return 1;
    }
    case TREE_ITEM_FAQ_ADD:
        // Edit commands only post a message carrying the target id, and the window does the work
        // when it handles that message.
        PostToSelf(WM_SHOW_ADDFAQ, categoryTarget());
        return 1;
    case TREE_ITEM_FAQ_MODIFY:
        PostToSelf(WM_SHOW_MODFAQ, menuReply);
        return 1;
    case TREE_ITEM_FAQ_DELETE:
        PostToSelf(WM_SHOW_DELFAQ, menuReply);
        return 1;
    case TREE_ITEM_FAQ_COPY_CLIPBOARD: {
        const KnowledgeNode* reply = data.faqConf.FindFaq(m_menuReplyId);
        if (!reply) {
            return 1;
        }
        std::u16string text = reply->AnswerOrName;
        ReplaceAllW(text, kMarkSegment, u"\r\n");
        std::vector<std::u16string> images = GetImagesForSend(*reply);
        // When GetImagesForSend returns the single entry "-1", nothing is copied.
        if (images.size() == 1 && images[0] == u"-1") {
            return 1;
        }
        std::vector<std::u16string> files;
        CopyFaqToClipboard(-1, files, images, text);
        return 1;
    }
    case TREE_ITEM_FAQ_CLONE:
        PostToSelf(WM_SHOW_CLONEFAQ, menuReply);
        return 1;
    case TREE_ITEM_FAQ_MOVE:
        PostToSelf(WM_SHOW_MOVEFAQ, menuReply);
        return 1;
    case TREE_ITEM_CATE_EXPAND:
    case TREE_ITEM_CATE_COLLAPSE: {
        CListUI* list = nullptr;
        // The list depends on the side tab: the reply list, or the category search list. On any
        // other tab, or when the menu's category has left the cache, nothing happens.
        if (m_currentSideTab == m_replySideOption) {
            list = m_currentList;
        } else if (m_currentSideTab && m_currentSideTab->GetName() == u"side_search_option") {
            list = m_categorySearchList;
        }
        if (list && data.faqConf.FindCategory(m_menuCategoryId)) {
            if (command == TREE_ITEM_CATE_EXPAND) {
                ExpandAllCategories(list);
            } else {
                CollapseAllCategories(list);
            }
        }
        return 1;
    }
    case TREE_ITEM_FAQ_LOCATE:
        PostToSelf(WM_FAQ_LOCATE, menuReply);
        return 1;
    case TREE_ITEM_FAQ_TOP:
        MoveSelectedReplyToTop();
        return 1;
    case TREE_ITEM_FAQ_BOTTOM:
        MoveSelectedReplyToEnd();
        return 1;
    case TREE_ITEM_FAQ_HOTKEY:
        PostToSelf(WM_SHOW_FAQ_HOTKEY, menuReply);
        return 1;
    case TREE_ITEM_CATE_ADD:
        PostToSelf(WM_SHOW_ADDCATE, categoryTarget());
        return 1;
    case TREE_ITEM_CATE_MODIFY:
        PostToSelf(WM_SHOW_MODCATE, menuCategory);
        return 1;
    case TREE_ITEM_CATE_DELETE:
        PostToSelf(WM_SHOW_DELCATE, menuCategory);
        return 1;
    case TREE_ITEM_CATE_SORT:
        PostToSelf(WM_SHOW_SORTCATE, menuCategory);
        return 1;
    case TREE_ITEM_CATE_CLONE:
        PostToSelf(WM_SHOW_CLONECATE, menuCategory);
        return 1;
    case TREE_ITEM_CATE_MOVE:
        PostToSelf(WM_SHOW_MOVECATE, menuCategory);
        return 1;
    case SEARCH_SORT_SMART:
        // Smart sorting keeps the current direction, while newest and oldest set time sorting with
        // an explicit direction.
        SetSearchSort(kSortSmart, m_sortOrder);
        return 1;
    case SEARCH_SORT_NEWEST:
        SetSearchSort(kSortByTime, kTimeDescending);
        return 1;
    case SEARCH_SORT_OLDEST:
        SetSearchSort(kSortByTime, kTimeAscending);
        return 1;
    case TREE_ITEM_FAQ_IMPORT:
        PostToSelf(WM_SHOW_IMPORT_MODE);
        return 1;
    case 2147:
        PostToSelf(WM_IMPORT_MODE_EXCEL);
        return 1;
    case 2354:
        PostToSelf(WM_SHOW_SETTING);
        return 1;
    case MENU_MANUAL_SYNC:
        // OnManualSync's return value is passed back unchanged.
        return OnManualSync();
    case MENU_FOLLOW:
        PostToSelf(WM_SHOW_FOLLOW);
        return 1;
    case MENU_HOTKEY_LIST:
        PostToSelf(WM_SHOW_HOTKEY_LIST);
        return 1;
    case MENU_GUIDE:
        PostToSelf(WM_SHOW_GUIDE);
        return 1;
    case MENU_HOME_PAGE:
        ShellOpen(HomePageUrl());
        return 1;
    case MENU_CONTACT:
        if (m_services.showContactPage) {
            m_services.showContactPage();
        }
        return 1;
    case MENU_EXIT:
        // All settings are saved before the main window is asked to exit. Without a main window
        // the app only saves.
        ConfigManager::GetInstance().SaveAll();
        if (const HWND main = data.systemConf.mainWnd) {
            ::PostMessage(main, WM_EXIT_APP, 0, 0);
        }
        return 1;
    default:
        break;
    }
    if (command >= MENU_DEPARTMENT_FIRST && command <= MENU_DEPARTMENT_LAST) {
        // The offset from the first department command is the zero-based index. For example,
        // MENU_DEPARTMENT_FIRST + 2 switches to department 2.
        SwitchDepartment(static_cast<int>(command - MENU_DEPARTMENT_FIRST));
        return 1;
    }
    // Anything still unhandled goes to the document commands, and 0 is returned only if they
    // decline it as well.
    if (OnDocumentCommand(command)) {
        return 1;
    }
    return 0;
}

void CFaqSortWnd::OnNotifyMore(TNotifyUI& msg) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
        return;
    }
    PopupMenu menu;
    if (m_currentSideTab == m_replySideOption) {
        const int scope = GetShownScope();
        // On the reply tab, the category and reply editing items are grayed when the shown scope
        // cannot be edited or when the search page is open.
        const bool grayed = !MayEditScope(scope) || (m_faqTabs && m_faqTabs->GetCurSel() == kPageSearch);
        AppendMenu(menu, Grayed(grayed), TREE_ITEM_CATE_ADD, kTitleNewCate);
        AppendMenu(menu, Grayed(grayed), TREE_ITEM_CATE_SORT, kTitleSortCate);
        Separator(menu);
        AppendMenu(menu, Grayed(grayed), TREE_ITEM_FAQ_ADD, kTitleNewFaq);
        AppendMenu(menu, Grayed(grayed), TREE_ITEM_FAQ_IMPORT, kMenuImportFaq);
        Separator(menu);
    } else if (m_emoticons && m_emoticons->IsShown()) {
        m_emoticons->AppendMoreItems(menu);
    } else if (m_currentSideTab && m_currentSideTab->GetName() == u"side_file_option") {
        AppendDocumentMoreItems(menu);
        Separator(menu);
    }
    // This tail of sync, follow, hotkey, help and exit items is added to the menu on every tab.
    AppendMenu(menu, MF_STRING, MENU_MANUAL_SYNC, kMenuManualSync);
    Separator(menu);
    AppendMenu(menu, MF_STRING, MENU_FOLLOW, kTitleFollow);
    Separator(menu);
    AppendMenu(menu, MF_STRING, MENU_HOTKEY_LIST, kTitleFaqHotkeyList);
    Separator(menu);
    AppendMenu(menu, MF_STRING, MENU_GUIDE, kMenuGuide);
    AppendMenu(menu, MF_STRING, MENU_CONTACT, kMenuContact);
    AppendMenu(menu, MF_STRING, MENU_HOME_PAGE, kMenuHomePage);
    Separator(menu);
    AppendMenu(menu, MF_STRING, MENU_EXIT, kMenuExit);

    RECT window{};
    GetWindowRect(m_hWnd, &window);
    // GetPos is relative to the window, so it is offset by the window's screen origin. The menu
    // opens 2 pixels below the button, and rcExclude keeps it clear of the button.
    const RECT button = RectOffset(msg.pSender->GetPos(), window.left, window.top);
    TPMPARAMS params;
    params.rcExclude = button;
    // A "new category" chosen from this menu then reaches categoryTarget with m_menuCategoryId set
    // to 0.
    m_menuCategoryId = 0;
    TrackPopupMenuEx(menu, 0, button.left, button.bottom + 2, m_hWnd, &params);
}

void CFaqSortWnd::ShowTagMenu(int categoryId) {
    const KnowledgeNode* category =
        categoryId > 0 ? GlobalData::GetInstance().faqConf.FindCategory(categoryId) : nullptr;
    // A known category gets the full category menu. For an id of 0 or less, or an unknown id, only
    // "new category" is offered, and only when the shown scope is editable.
    if (category) {
        ShowCateMenu(*category);
        return;
    }
    if (MayEditScope(GetShownScope())) {
        m_menuCategoryId = 0;
        PopupMenu menu;
        AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_ADD, kTitleNewCate);
        TrackAtCursor(menu, m_hWnd);
    }
}

void CFaqSortWnd::ShowCateMenu(const KnowledgeNode& category) {
    GlobalData& data = GlobalData::GetInstance();
    PopupMenu menu;
    // An editor gets the full menu, plus expand and collapse in top-level mode or "new category"
    // in tree mode.
    if (!data.LacksEditRight(category.Type, category.GroupId)) {
        AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_MODIFY, kTitleModCate);
        AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_DELETE, kMenuDelCate);
        Separator(menu);
        AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_CLONE, kTitleCopyCate);
        AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_MOVE, kTitleMoveCate);
        Separator(menu);
        AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_SORT, kTitleSortCate);
        if (m_mode == kModeTopLevel) {
            Separator(menu);
            AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_EXPAND, kMenuExpandCate);
            AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_COLLAPSE, kMenuFoldCate);
        } else if (m_mode == kModeTree) {
            Separator(menu);
            AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_ADD, kTitleNewCate);
        }
        Separator(menu);
        AppendMenu(menu, MF_STRING, TREE_ITEM_FAQ_ADD, kTitleNewFaq);
    } else {
        // Without edit rights, copying is allowed only for Type 1 with canCopyPublic or Type 3
        // with canCopyGroup. For example, a Type 2 category in tree mode shows no menu at all.
        const bool copy = (category.Type == 1 && data.canCopyPublic) || (category.Type == 3 && data.canCopyGroup);
        if (!copy && m_mode != kModeTopLevel) {
            return;
        }
        if (copy) {
            AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_CLONE, kTitleCopyCate);
        }
        if (m_mode == kModeTopLevel) {
            if (copy) {
                Separator(menu);
            }
            AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_EXPAND, kMenuExpandCate);
            AppendMenu(menu, MF_STRING, TREE_ITEM_CATE_COLLAPSE, kMenuFoldCate);
        }
    }
    TrackAtCursor(menu, m_hWnd);
}

void CFaqSortWnd::ShowFaqMenu(int id, int kind) {
    GlobalData& data = GlobalData::GetInstance();
    if (kind == 1) {
        // For a category, m_menuCategoryId is set only when the category is found; otherwise no
        // menu opens.
        if (const KnowledgeNode* category = id > 0 ? data.faqConf.FindCategory(id) : nullptr) {
            m_menuCategoryId = category->Id;
            ShowCateMenu(*category);
        }
        return;
    }
    const KnowledgeNode* reply = data.faqConf.FindFaq(id);
    if (!reply) {
        // For a missing reply, m_menuReplyId is reset to 0, so commands taken from an earlier menu
        // do not act on a stale reply.
        m_menuReplyId = 0;
        return;
    }
    m_menuReplyId = reply->Id;
    const bool mayEdit = !data.LacksEditRight(reply->Type, reply->GroupId);
    const std::u16string sideName = m_currentSideTab ? m_currentSideTab->GetName() : std::u16string();
    // The search views are the reply tab's search page and the ai and search side tabs. In them
    // "new reply" is grayed, and "locate" replaces the top and bottom items.
    const bool searchView =
        (m_currentSideTab == m_replySideOption && m_faqTabs && m_faqTabs->GetCurSel() == kPageSearch) ||
        sideName == u"side_ai_option" || sideName == u"side_search_option";
    PopupMenu menu;
    AppendMenu(menu, MF_STRING, TREE_ITEM_ENTER_TO_EDIT, kMenuInputFaq);
    AppendMenu(menu, MF_STRING, TREE_ITEM_SEND, kMenuSendFaq);
    Separator(menu);
    AppendMenu(menu, Grayed(!mayEdit || searchView), TREE_ITEM_FAQ_ADD, kTitleNewFaq);
    AppendMenu(menu, Grayed(!mayEdit), TREE_ITEM_FAQ_MODIFY, kTitleModFaq);
    AppendMenu(menu, Grayed(!mayEdit), TREE_ITEM_FAQ_DELETE, kMenuDelFaq);
    Separator(menu);
    AppendMenu(menu, MF_STRING, TREE_ITEM_FAQ_HOTKEY, kTitleHotKey);
    Separator(menu);
    // Cloning depends only on whether the user can edit any of the three kinds, not on this
    // reply's own right.
    AppendMenu(menu, Grayed(!data.canEditPublic && !data.canEditPrivate && !data.canEditGroup), TREE_ITEM_FAQ_CLONE,
               kTitleCopyFaq);
    AppendMenu(menu, Grayed(!mayEdit), TREE_ITEM_FAQ_MOVE, kTitleMoveFaq);
    Separator(menu);
    if (searchView) {
        AppendMenu(menu, MF_STRING, TREE_ITEM_FAQ_LOCATE, kMenuLocateFaq);
    } else {
        AppendMenu(menu, Grayed(!mayEdit), TREE_ITEM_FAQ_TOP, kMenuTopFaq);
        AppendMenu(menu, Grayed(!mayEdit), TREE_ITEM_FAQ_BOTTOM, kMenuBottomFaq);
    }
    Separator(menu);
    AppendMenu(menu, MF_STRING, TREE_ITEM_FAQ_COPY_CLIPBOARD, kMenuCopyToClipboard);
    // The reply's parent becomes the menu category, so "new reply" picks it through categoryTarget
    // when lParam is 0.
    m_menuCategoryId = reply->ParentId;
    // The menu's loop delivers posted messages: a sync or an edit result handled there reloads the
    // cache and frees the reply. From here on only its id is used.
    const int replyId = reply->Id;
    reply = nullptr;
    TrackAtCursor(menu, m_hWnd);

    // The right click may have moved the selection; the reply's row is selected again.
    if (CListUI* list = GetActiveList()) {
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* row = dynamic_cast<CFaqListItemUI*>(list->GetItemAt(i));
            // Only reply rows are matched, and the first row with the id is selected.
            if (row && !row->IsCategoryRow() && row->GetId() == replyId) {
                SelectRow(list, i, false);
                break;
            }
        }
    }
}
