/*
 * Keeps popup menus as ordered item lists and shows them through one replaceable MenuService held
 * in g_service under g_lock. TrackPopupMenu and TrackPopupMenuEx pack their arguments into a
 * MenuTrackRequest and hand it to the installed service, which returns an id. Track then drops any
 * id that CanChoose rejects, before returning it or posting it as WM_COMMAND.
 */
#include "platform/win/PopupMenu.h"

#include "platform/win/PlatformLog.h"
#include "platform/win/QtText.h"
#include "platform/win/Window.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include <mutex>

namespace {

class QtMenuService final : public MenuService {
public:
    UINT Track(const MenuTrackRequest& request) override {
        // Returns 0, as for a dismissed menu, when called off the UI thread, when the application
        // is not a widget QApplication, or when the request holds no menu.
        if (!IsUiThread() || !qobject_cast<QApplication*>(QCoreApplication::instance()) || !request.menu) {
            PlatformLog(PlatformLogLevel::Error, "popup menu asked for off the UI thread");
            return 0;
        }
        QMenu menu(GetWindowWidget(request.owner));
        for (const MenuItem& item : request.menu->Items()) {
            if (item.IsSeparator()) {
                menu.addSeparator();
                continue;
            }
            QAction* action = menu.addAction(ToQString(item.text));
            action->setData(item.id);
            action->setEnabled(!item.IsGrayed());
            // Only checked items are made checkable, so an unchecked item shows as a plain action.
            if (item.IsChecked()) {
                action->setCheckable(true);
                action->setChecked(true);
            }
        }
        const QSize size = menu.sizeHint();
        QPoint at(request.at.x, request.at.y);
        // The point is the anchor the flags align the menu to, and right alignment wins over
        // centre. For x = 500 and a menu 200 wide, TPM_RIGHTALIGN opens it at 300 and
        // TPM_CENTERALIGN at 400.
        if (request.flags & TPM_RIGHTALIGN) {
            at.rx() -= size.width();
        } else if (request.flags & TPM_CENTERALIGN) {
            at.rx() -= size.width() / 2;
        }
        if (request.flags & TPM_BOTTOMALIGN) {
            at.ry() -= size.height();
        } else if (request.flags & TPM_VCENTERALIGN) {
            at.ry() -= size.height() / 2;
        }
        // exec blocks in its own event loop until a choice or a dismissal; null means dismissed.
        QAction* chosen = menu.exec(at);
        return chosen ? chosen->data().toUInt() : 0;
    }
};

std::mutex g_lock;
std::unique_ptr<MenuService> g_service = std::make_unique<QtMenuService>();

BOOL Track(const PopupMenu& menu, UINT flags, int x, int y, HWND owner, std::optional<RECT> exclude) {
    MenuTrackRequest request;
    request.menu = &menu;
    request.flags = flags;
    request.at = {x, y};
    request.exclude = exclude;
    request.owner = owner;
    // When modal runs are refused, no menu is shown and the result is no choice.
    UINT chosen = ModalRunsRefused() ? 0 : GetMenuService().Track(request);
    // An id the service returns that is not an enabled item of this menu counts as none.
    if (chosen != 0 && !menu.CanChoose(chosen)) {
        chosen = 0;
    }
    if (flags & TPM_RETURNCMD) {
        return static_cast<BOOL>(chosen);
    }
    if (chosen != 0) {
        PostMessage(owner, WM_COMMAND, chosen, 0);
    }
    return TRUE;
}

} // namespace

void PopupMenu::Append(UINT flags, UINT id, std::u16string_view text) {
    m_items.push_back({flags, id, std::u16string(text)});
}

bool PopupMenu::CanChoose(UINT id) const {
    for (const MenuItem& item : m_items) {
        // Any enabled item with the id is enough, so if the id appears twice and only one copy is
        // greyed, it can still be chosen.
        if (item.id == id && !item.IsSeparator() && !item.IsGrayed()) {
            return true;
        }
    }
    return false;
}

BOOL AppendMenu(PopupMenu& menu, UINT flags, UINT_PTR id, std::u16string_view text) {
    // The id is narrowed to UINT, and appending always reports success.
    menu.Append(flags, static_cast<UINT>(id), text);
    return TRUE;
}

std::unique_ptr<MenuService> SetMenuService(std::unique_ptr<MenuService> service) {
    std::lock_guard lock(g_lock);
    if (!service) {
        service = std::make_unique<QtMenuService>();
    }
    std::swap(service, g_service);
    return service;
}

MenuService& GetMenuService() {
    std::lock_guard lock(g_lock);
    return *g_service;
}

BOOL TrackPopupMenu(const PopupMenu& menu, UINT flags, int x, int y, HWND owner) {
    return Track(menu, flags, x, y, owner, std::nullopt);
}

BOOL TrackPopupMenuEx(const PopupMenu& menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS* params) {
    return Track(menu, flags, x, y, owner, params ? std::optional<RECT>(params->rcExclude) : std::nullopt);
}
