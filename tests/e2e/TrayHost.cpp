// A notification area for the virtual X server of the demo and the x11 tests: it owns the tray
// selection of screen 0 (the freedesktop system tray protocol), takes the icons programs dock into
// it (XEmbed) and lines them up in a small bar at the top right of the screen. On SIGUSR1 it saves
// a picture of the whole screen (tray, menus and windows) as <folder>/screen-<n>.png.
//
//   tray_host [--pictures <folder>]
//
// It prints "tray ready" once it owns the selection, and "docked <window>" for each icon.

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <QWidget>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Each icon takes a square of kIconSize pixels with kPadding before it, and one more kPadding
// closes the row, so a bar holding n icons is 6 + n * 30 pixels wide and 24 + 2 * 6 = 36 pixels
// high.
constexpr int kIconSize = 24;
constexpr int kPadding = 6;
// kRequestDock is the dock opcode expected in word 1 of a _NET_SYSTEM_TRAY_OPCODE message, and
// kEmbeddedNotify is the XEmbed message code put in word 1 of the notice sent to a freshly
// embedded icon.
constexpr uint32_t kRequestDock = 0;
constexpr uint32_t kEmbeddedNotify = 0;

// Self-pipe: the signal handler writes into end 1 and the Qt loop watches end 0. Both stay -1 when
// pipe2 fails, and in that case no handler is ever installed.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, so it does nothing but a one-byte write(2). The pipe is non-blocking, so
// a full pipe drops the byte rather than hanging the handler, and the reader drains every pending
// byte, so signals arriving close together can yield a single picture.
extern "C" void OnPictureSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
}

// Needs a round trip to the server and returns XCB_ATOM_NONE when no reply comes. The reply is
// released with free, as xcb replies are.
xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

class TrayHost final : public QAbstractNativeEventFilter {
public:
    TrayHost(xcb_connection_t* connection, xcb_window_t root, QWidget& bar)
        : m_connection(connection), m_root(root), m_bar(bar) {}

    // The orientation property is set before the selection is taken, so a client that reacts to
    // the MANAGER broadcast already finds it. Returns false when another client keeps the
    // selection, and then nothing is broadcast.
    bool Own() {
        m_bar.winId();
        // winId() creates the native X window on its first call, so the id is a real window even
        // if the bar had not been shown.
        m_window = static_cast<xcb_window_t>(m_bar.winId());
        m_opcode = Atom(m_connection, "_NET_SYSTEM_TRAY_OPCODE");
        m_xembed = Atom(m_connection, "_XEMBED");
        const xcb_atom_t selection = Atom(m_connection, "_NET_SYSTEM_TRAY_S0");
        const xcb_atom_t manager = Atom(m_connection, "MANAGER");
        const xcb_atom_t orientation = Atom(m_connection, "_NET_SYSTEM_TRAY_ORIENTATION");
        const uint32_t horizontal = 0;
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, orientation, XCB_ATOM_CARDINAL, 32, 1,
                            &horizontal);
        xcb_set_selection_owner(m_connection, m_window, selection, XCB_CURRENT_TIME);
        // Setting a selection owner has no reply and can lose to a later owner, so ownership is
        // confirmed by reading the owner back.
        xcb_get_selection_owner_reply_t* owner =
            xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, selection), nullptr);
        const bool owned = owner && owner->owner == m_window;
        std::free(owner);
        if (!owned) {
            return false;
        }
        // Programs waiting for a tray learn that there is one now.
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = m_root;
        event.type = manager;
        event.data.data32[0] = XCB_CURRENT_TIME;
        event.data.data32[1] = selection;
        event.data.data32[2] = m_window;
        // Sent to the root with StructureNotify and propagate 0, so it reaches every client
        // listening on the root for new tray managers.
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
        return true;
    }

    // Qt passes each raw xcb event through installed filters before handling it. Only dock
    // requests addressed to the bar's window are swallowed, and everything else goes on to Qt.
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The 0x80 bit marks events delivered through SendEvent, which is how tray clients send
        // dock requests, so it is masked off before the type check.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) {
            return false;
        }
        auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
        // Word 1 carries the opcode and word 2 the icon's window id.
        if (client->window != m_window || client->type != m_opcode || client->data.data32[1] != kRequestDock) {
            return false;
        }
        Dock(client->data.data32[2]);
        return true;
    }

private:
    // x is taken from the count before the append. With two icons docked, the third sits at x = 6
    // + 2 * 30 = 66, and the bar grows to 6 + 3 * 30 = 96 and moves left so its right edge stays
    // on the screen's right edge.
    void Dock(xcb_window_t icon) {
        const int x = kPadding + static_cast<int>(m_icons.size()) * (kIconSize + kPadding);
        m_icons.push_back(icon);
        m_bar.setFixedWidth(kPadding + static_cast<int>(m_icons.size()) * (kIconSize + kPadding));
        m_bar.move(m_bar.screen()->geometry().width() - m_bar.width(), 0);
        // Reparenting into the bar's X window places the icon at (x, 6) inside the bar, then it is
        // sized to 24x24 and mapped.
        xcb_reparent_window(m_connection, icon, m_window, static_cast<int16_t>(x), kPadding);
        const uint32_t size[] = {kIconSize, kIconSize};
        xcb_configure_window(m_connection, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        xcb_map_window(m_connection, icon);
        xcb_client_message_event_t notify{};
        notify.response_type = XCB_CLIENT_MESSAGE;
        notify.format = 32;
        notify.window = icon;
        notify.type = m_xembed;
        notify.data.data32[0] = XCB_CURRENT_TIME;
        notify.data.data32[1] = kEmbeddedNotify;
        // The embedder's window goes in word 3, and word 2 stays zero from the
        // value-initialisation.
        notify.data.data32[3] = m_window;
        // An empty event mask delivers the message to the client that created the icon window.
        xcb_send_event(m_connection, 0, icon, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(m_connection);
        // Flushed at once because stdout into a pipe is block-buffered, and a reader waiting for
        // this line would otherwise stall.
        std::printf("docked 0x%x\n", icon);
        std::fflush(stdout);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    QWidget& m_bar;
    xcb_window_t m_window = 0;
    xcb_atom_t m_opcode = XCB_ATOM_NONE;
    xcb_atom_t m_xembed = XCB_ATOM_NONE;
    std::vector<xcb_window_t> m_icons;
};

} // namespace

int main(int argc, char** argv) {
    std::string pictures;
    // i + 1 < argc guarantees a value follows, so a trailing --pictures with no value is ignored,
    // and when the flag is repeated the last one wins.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--pictures") == 0) {
            pictures = argv[i + 1];
        }
    }
    QApplication app(argc, argv);
    // Null when Qt runs on a platform other than xcb.
    auto* native = app.nativeInterface<QNativeInterface::QX11Application>();
    if (!native || !native->connection()) {
        std::fprintf(stderr, "tray_host: not on X11\n");
        return 1;
    }
    xcb_connection_t* connection = native->connection();
    // Root of the first screen, which matches the _S0 selection that Own takes.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    QWidget bar;
    bar.setWindowTitle(QStringLiteral("系统托盘"));
    // The bypass hint makes the window override-redirect, so the window manager neither frames nor
    // moves it, and it stays at the top right.
    bar.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::X11BypassWindowManagerHint);
    bar.setStyleSheet(QStringLiteral("background-color: #2b3140;"));
    // Starts as wide as the padding alone (6 x 36) and widens with each docked icon.
    bar.setFixedSize(kPadding, kIconSize + 2 * kPadding);
    bar.move(bar.screen()->geometry().width() - bar.width(), 0);
    bar.show();

    TrayHost host(connection, root, bar);
    // Installed before Own broadcasts MANAGER, so the filter is in place for the first dock
    // request.
    app.installNativeEventFilter(&host);
    if (!host.Own()) {
        std::fprintf(stderr, "tray_host: another program owns the tray\n");
        return 1;
    }

    int count = 0;
    // O_CLOEXEC keeps the pipe out of child processes. O_NONBLOCK stops the handler's write from
    // blocking and lets the drain loop end on an empty pipe. If pipe2 fails, SIGUSR1 keeps its
    // default action, which ends the process.
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, [&] {
            char buffer[16];
            // Drains every byte so the notifier does not fire again for signals already served.
            while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
            }
            // Without --pictures the signal is consumed and nothing is saved.
            if (pictures.empty()) {
                return;
            }
            // count lives in main's frame, which outlives exec, so capturing it by reference
            // holds. The first picture is named screen-1.png.
            const QString path = QString::fromStdString(pictures) + QStringLiteral("/screen-%1.png").arg(++count);
            // Window id 0 grabs the root, so the picture covers the whole screen.
            if (!QGuiApplication::primaryScreen()->grabWindow(0).save(path, "PNG")) {
                std::fprintf(stderr, "tray_host: cannot save %s\n", path.toStdString().c_str());
            }
            std::printf("picture %s\n", path.toStdString().c_str());
            std::fflush(stdout);
        });
        // Installed only after the notifier is connected, so a signal never writes into an
        // unwatched pipe.
        std::signal(SIGUSR1, &OnPictureSignal);
    }
    // Printed only once the selection is owned.
    std::printf("tray ready\n");
    std::fflush(stdout);
    return app.exec();
}
