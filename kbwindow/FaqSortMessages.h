#pragma once

#include "chatapp/ChatAppMessages.h"
#include "foundation/WindowMessages.h"
#include "platform/win/WinTypes.h"

// The messages of the knowledge-base window that no other header declares: those its own
// controls, the main window and the panels post to it, and the messages it posts to itself to open
// a dialog after the menu that asked for it has closed.
enum : UINT {
    // From the sync thread.
    WM_PERIOD_SYNC_OK = 2030,
    WM_PERIOD_SYNC_NG = 2031,
    // From the main window's global hotkey: wParam the reply id.
    WM_SEND_FAQ_HOTKEY = 2044,
    // A WM_COMMAND re-posted to itself, so that a menu's command runs after the menu has closed.
    WM_FAQ_COMMAND = 2046,
    // From a tag bar: wParam the tag id, lParam the tag kind (1 back, 2 add, 3 emoticon group,
    // 4 add emoticon group, -1 other).
    WM_CLICKTAG = 4027,
    // From a tag bar or tree: wParam the category id (-1 for an empty area), lParam -1.
    WM_CLICKPOPUPTAG = 4028,
    // wParam the colour id, lParam the scope.
    WM_SET_CATE_COLOR = 4029,
    WM_CATE_REDRAW = 4030,
    WM_REFRESH_SEARCH_RESULT = 4059,
    // wParam the reply id.
    WM_FAQ_CHANGED = 4064,
    WM_FAQ_LOCATE = 4067,
    // wParam 1 shows the rows' image tiles, anything else hides them.
    WM_FAQ_IMAGE_OPTION = 4119,
    // A click on a reply row's image tile: lParam the tile index, the full-size image paths as a
    // std::vector<std::u16string> message value. lParam -1 (no data): a double click.
    WM_FAQ_IMAGE_CLICK = 4120,
    WM_SET_TAG_ORDER = 4121,
    // From the download window when it closes after a download, and from the document edit: the
    // document list is rebuilt.
    WM_CLOUD_FILE_DOWNLOADED = 4104,
    WM_LOCAL_FILE_CHANGED = 4107,
    // From the local category editor: the document categories changed.
    WM_FILE_CATE = 4136,
    // From the document tree: wParam the category id (-1 the free area), lParam 1 cloud, 2 local,
    // 0 the root, -1 the free area.
    WM_FILE_CATE_MENU = 4137,
    // From a reply row: wParam the id, lParam 1 for a category row, else 0.
    WM_FAQ_MENU = 4155,
    // From a reply row: wParam the reply id, lParam the list kind (1: from the search results).
    WM_FAQ_DOUBLE_CLICK = 4156,
    // From a reply row: wParam the id, the pointer position as a POINT message value.
    WM_FAQ_HOVER = 4157,

    // Dialog openers, posted by the window to itself.
    WM_SHOW_ADDCATE = 4224,
    WM_SHOW_MODCATE = 4225,
    WM_SHOW_DELCATE = 4226,
    WM_SHOW_SORTCATE = 4227,
    WM_SHOW_MOVECATE = 4228,
    WM_SHOW_CLONECATE = 4229,
    WM_SHOW_ADDFAQ = 4234,
    WM_SHOW_MODFAQ = 4235,
    WM_SHOW_DELFAQ = 4236,
    WM_SHOW_MOVEFAQ = 4238,
    WM_SHOW_CLONEFAQ = 4239,
    WM_SHOW_HOTKEY_LIST = 4247,
    WM_SHOW_FAQ_HOTKEY = 4248,
    // The document panel's dialogs. 4254: wParam the document category id; 4255: wParam the local
    // category to change.
    WM_SHOW_ADD_LOCAL_FILE_CATE = 4254,
    WM_SHOW_MOD_LOCAL_FILE_CATE = 4255,
    WM_SHOW_ADD_LOCAL_FILE = 4259,
    WM_SHOW_ADD_CLOUD_FILE_CATE = 4264,
    WM_SHOW_MOD_CLOUD_FILE_CATE = 4265,
    WM_SHOW_SORT_CLOUD_FILE_CATE = 4267,
    WM_SHOW_ADD_CLOUD_FILE = 4269,
    // wParam unused; the cached documents to download as a std::vector<DocumentInfo> message value
    // (or their server ids as a std::vector<int32_t>); lParam 1 when a reply needs them.
    WM_SHOW_DOWNLOAD_CLOUD_FILE = 4271,
    // The document's absolute path as a std::u16string message value.
    WM_SHOW_MOD_FILE = 4273,
    // wParam the template id.
    WM_SHOW_TEMPLATE = 4304,
    WM_SHOW_IMPORT_MODE = 4309,
    WM_IMPORT_MODE_EXCEL = 4310,
    WM_IMPORT_MODE_PACKAGE = 4311,
    WM_IMPORT_MODE_AI = 4312,
    WM_SHOW_VIEW_IMAGE = 4313,
    WM_SHOW_SETTING = 4314,
    WM_SHOW_GUIDE = 4315,
    // WM_SHOW_FOLLOW (4316) is the chat-app integration's.
    WM_SHOW_DIALOG_FIRST = 4224,
    WM_SHOW_DIALOG_LAST = 4316,
};

// Command ids of the window's menus and of the controls that stand for a menu item; a command
// arrives as WM_COMMAND with the id in wParam.
enum : UINT {
    // lParam: the reply the Enter key chose (0: the reply the menu was opened for).
    TREE_ITEM_ENTER_TO_EDIT = 2024,
    TREE_ITEM_SEND = 2025,
    TREE_ITEM_FAQ_ADD = 2026,
    TREE_ITEM_FAQ_MODIFY = 2027,
    TREE_ITEM_FAQ_DELETE = 2028,
    TREE_ITEM_FAQ_COPY_CLIPBOARD = 2029,
    TREE_ITEM_FAQ_CLONE = 2030,
    TREE_ITEM_FAQ_MOVE = 2031,
    TREE_ITEM_CATE_EXPAND = 2032,
    TREE_ITEM_CATE_COLLAPSE = 2033,
    TREE_ITEM_FAQ_LOCATE = 2034,
    TREE_ITEM_FAQ_TOP = 2035,
    TREE_ITEM_FAQ_BOTTOM = 2036,
    TREE_ITEM_FAQ_HOTKEY = 2037,
    // The sort menu of the keyword search.
    SEARCH_SORT_SMART = 2044,
    SEARCH_SORT_NEWEST = 2045,
    SEARCH_SORT_OLDEST = 2046,
    TREE_ITEM_CATE_ADD = 2124,
    TREE_ITEM_CATE_MODIFY = 2125,
    TREE_ITEM_CATE_DELETE = 2126,
    TREE_ITEM_CATE_SORT = 2127,
    TREE_ITEM_CATE_CLONE = 2128,
    TREE_ITEM_CATE_MOVE = 2129,
    TREE_ITEM_FAQ_IMPORT = 2146,
    TREE_ITEM_EMOTICON_CATEGORY_ADD = 2224,
    TREE_ITEM_EMOTICON_CATEGORY_SORT = 2229,
    TREE_ITEM_EMOTICON_ADD = 2234,
    TREE_ITEM_LOCAL_FILE_ADD = 2324,
    TREE_ITEM_LOCAL_FILE_CATE_ADD = 2325,
    TREE_ITEM_LOCAL_FILE_CATE_MODIFY = 2326,
    TREE_ITEM_LOCAL_FILE_CATE_DELETE = 2327,
    TREE_ITEM_CLOUD_FILE_ADD = 2330,
    TREE_ITEM_CLOUD_FILE_CATE_ADD = 2331,
    TREE_ITEM_CLOUD_FILE_CATE_MODIFY = 2332,
    TREE_ITEM_CLOUD_FILE_CATE_DELETE = 2333,
    TREE_ITEM_CLOUD_FILE_CATE_SORT = 2334,
    // The document type filter 0 (all) to 5 (other).
    TREE_ITEM_FILE_FILTER_FIRST = 2344,
    TREE_ITEM_FILE_FILTER_LAST = 2349,
    MENU_MANUAL_SYNC = 2524,
    MENU_FOLLOW = 2624,
    MENU_HOTKEY_LIST = 2625,
    MENU_GUIDE = 2724,
    MENU_HOME_PAGE = 2725,
    MENU_CONTACT = 2726,
    MENU_EXIT = 3023,
    // Department menus: 3024 + n, n = 0 the entry "部门" (all departments), n = k the k-th department.
    MENU_DEPARTMENT_FIRST = 3024,
    MENU_DEPARTMENT_LAST = 3124,
    // Commands from this id to 5024 run after their menu has closed (re-posted as WM_FAQ_COMMAND).
    FAQ_COMMAND_FIRST = 2024,
    FAQ_COMMAND_LAST = 5024,
};
