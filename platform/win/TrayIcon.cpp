/*
 * Shows notification-area icons through one replaceable TrayService kept in g_service under
 * g_lock. The Qt default keeps one QSystemTrayIcon per owner and id pair. Shell_NotifyIcon cuts
 * the tip and routes NIM_ADD, NIM_MODIFY and NIM_DELETE to Add, Modify and Remove. Each icon's
 * activations are posted to the owner as its callback message. g_qtTray lets a routine that runs
 * as the application ends drop the icons of the latest Qt service.
 */
#include "platform/win/TrayIcon.h"

#include "platform/win/MessageBox.h"
#include "platform/win/QtText.h"
#include "platform/win/Window.h"

#include <QApplication>
#include <QIcon>
#include <QSystemTrayIcon>

#include <map>
#include <mutex>

namespace {

class QtTrayService;
QtTrayService* g_qtTray = nullptr;

class QtTrayService final : public TrayService {
public:
    // The newest Qt service takes over g_qtTray. The destructor clears it only if no later service
    // has replaced it.
    QtTrayService() { g_qtTray = this; }
    ~QtTrayService() override {
        if (g_qtTray == this) {
            g_qtTray = nullptr;
        }
    }
    // Icons must go before the application does; the program may end with one still shown.
    static void DropIconsAtAppEnd() {
        if (g_qtTray) {
            g_qtTray->m_icons.clear();
        }
    }

    bool IsAvailable() override {
        return IsUiThread() && qobject_cast<QApplication*>(QCoreApplication::instance()) &&
               QSystemTrayIcon::isSystemTrayAvailable();
    }

    bool Add(const NOTIFYICONDATA& data) override {
        // Fails when no tray can be used, or when the owner and id pair already has an icon.
        if (!IsAvailable() || m_icons.count({data.hWnd, data.uID})) {
            return false;
        }
        // The static initialiser registers the end-of-application cleanup once, on the first icon
        // that passes the checks above.
        static const bool cleanupRegistered = [] {
            qAddPostRoutine(&QtTrayService::DropIconsAtAppEnd);
            return true;
        }();
        (void)cleanupRegistered;
        auto icon = std::make_unique<QSystemTrayIcon>();
        const HWND owner = data.hWnd;
        const UINT id = data.uID;
        const UINT callback = data.uCallbackMessage;
        QObject::connect(icon.get(), &QSystemTrayIcon::activated,
                         [owner, id, callback](QSystemTrayIcon::ActivationReason reason) {
                             LPARAM mouse = 0;
                             switch (reason) {
                             case QSystemTrayIcon::Context:
                                 mouse = WM_RBUTTONUP;
                                 break;
                             case QSystemTrayIcon::Trigger:
                                 mouse = WM_LBUTTONUP;
                                 break;
                             case QSystemTrayIcon::DoubleClick:
                                 mouse = WM_LBUTTONDBLCLK;
                                 break;
                             // Other reasons post nothing, and a zero callback message posts
                             // nothing either.
                             default:
                                 return;
                             }
                             if (callback != 0) {
                                 PostMessage(owner, callback, id, mouse);
                             }
                         });
        Apply(*icon, data);
        icon->show();
        m_icons[{data.hWnd, data.uID}] = std::move(icon);
        return true;
    }

    bool Modify(const NOTIFYICONDATA& data) override {
        auto it = m_icons.find({data.hWnd, data.uID});
        if (it == m_icons.end()) {
            return false;
        }
        Apply(*it->second, data);
        return true;
    }

    // Erasing destroys the QSystemTrayIcon, which takes it off the tray. Returns false when no
    // such icon exists.
    bool Remove(HWND owner, UINT id) override { return m_icons.erase({owner, id}) > 0; }

private:
    static void Apply(QSystemTrayIcon& icon, const NOTIFYICONDATA& data) {
        // Only the parts flagged in uFlags change. An empty icon file falls back to the program
        // icon file, and if that is empty too, to the application's window icon.
        if (data.uFlags & NIF_ICON) {
            const std::filesystem::path file = data.iconFile.empty() ? GetProgramIconFile() : data.iconFile;
            icon.setIcon(file.empty() ? QApplication::windowIcon() : QIcon(QString::fromStdString(file.string())));
        }
        if (data.uFlags & NIF_TIP) {
            icon.setToolTip(ToQString(data.tip));
        }
    }

    std::map<std::pair<HWND, UINT>, std::unique_ptr<QSystemTrayIcon>> m_icons;
};

std::mutex g_lock;
std::unique_ptr<TrayService> g_service = std::make_unique<QtTrayService>();

} // namespace

std::unique_ptr<TrayService> SetTrayService(std::unique_ptr<TrayService> service) {
    std::lock_guard lock(g_lock);
    if (!service) {
        service = std::make_unique<QtTrayService>();
    }
    std::swap(service, g_service);
    return service;
}

TrayService& GetTrayService() {
    std::lock_guard lock(g_lock);
    return *g_service;
}

BOOL Shell_NotifyIcon(DWORD message, const NOTIFYICONDATA& data) {
    NOTIFYICONDATA cut = data;
    // Works on a copy so the caller's tip stays whole. A 200-unit tip reaches the service as its
    // first 127 UTF-16 units.
    if (cut.tip.size() > kTrayTipMax) {
        cut.tip.resize(kTrayTipMax);
    }
    TrayService& tray = GetTrayService();
    bool ok = false;
    switch (message) {
    case NIM_ADD:
        ok = tray.Add(cut);
        break;
    case NIM_MODIFY:
        ok = tray.Modify(cut);
        break;
    case NIM_DELETE:
        ok = tray.Remove(cut.hWnd, cut.uID);
        break;
    // Unknown messages return FALSE.
    default:
        break;
    }
    return ok ? TRUE : FALSE;
}
