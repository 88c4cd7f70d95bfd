#pragma once

#include "kbwindow/FaqSortServices.h"
#include "platform/win/WinTypes.h"

#include <functional>
#include <string>

// The export window's opener message, handed to the program's dialog dispatcher with the export
// kind (1 Excel, 2 own format) and the scope of the knowledge-base window's scope tab.
enum : UINT {
    WM_SHOW_EXPORT = 4350,
};

// What the settings window needs of the program around it: the windows of other subsystems and the
// upgrade check. The program start fills these; tests record them. Each may stay empty: the button
// then does nothing (and the window logs it).
struct SettingServices {
    // The program's dialog dispatcher (the knowledge-base window's opener messages): import
    // (WM_IMPORT_MODE_EXCEL, WM_IMPORT_MODE_PACKAGE), export (WM_SHOW_EXPORT), the AI reply
    // generator (WM_IMPORT_MODE_AI) and the reply-hotkey list (WM_SHOW_HOTKEY_LIST).
    std::function<void(const FaqDialogRequest&)> openDialog;
    // The quick-reply manager, single instance.
    std::function<void(HWND owner)> openShortCut;
    // The phrase manager, given the search box.
    std::function<void(HWND searchBox, HWND owner)> openPhrase;
    // The global-search hotkey dialog, owned by the settings window; it reports its change with
    // WM_SEARCH_HOTKEY_CHANGED to its owner and to the global search window.
    std::function<void(HWND owner, HWND globalSearch)> openAiHotKey;
    // The colour picker popup of the category colours: made when existing is null or gone, given
    // the scope whose colour is chosen; its handle (null when it cannot be made). The settings window
    // places and shows it and closes it when it goes.
    std::function<HWND(HWND existing, HWND owner, int scope)> colorPicker;
    // The manual upgrade check of the about page, with the settings window as owner of its boxes.
    std::function<void(HWND owner)> checkUpgrade;
};

// The process's settings services. UI thread.
SettingServices& GetSettingServices();

// service host + "/client/jump?nextUrl=" + the encoded page path + "&" + the session's request
// parameters + "&random=" + the tick text: the address through which the browser reaches an
// administration page of the service already logged in. It carries the session token.
std::u16string BuildAdminPageAddress(std::u16string_view pagePath);
// Opens an administration page in the browser. The address is never logged: it carries the token.
void OpenAdminPage(std::u16string_view pagePath);
