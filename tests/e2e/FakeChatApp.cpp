// A stand-in chat app for the tests under X: one window with an input box, a WM_CLASS and title
// of the test's choosing, and optionally a dialog that belongs to it. It reports on a local socket,
// one JSON object a line: that it is ready (with its window ids), every key that reaches the input
// box, what was pasted or dropped into it (every clipboard target it read, with the bytes), and the
// clipboard when asked, and when the input box got the keyboard focus (and how) and lost it. The test sends commands
// the same way.
//
//   fake_chat_app --report <socket path> [--class <instance>,<class>] [--title <text>]
//                 [--dialog-title <text>] [--accessible-name <text>] [--search-field <placeholder>]
//
// --accessible-name names the input box on the accessibility bus (started with
// QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1, Qt joins the bus). --search-field puts a line edit above the
// box that has the focus at the start, as a chat app's search field would.
//
// Commands: {"cmd":"read-clipboard"}, {"cmd":"activate"}, {"cmd":"quit"}, {"cmd":"text"} (reports the
// input box's text), {"cmd":"clear"}, {"cmd":"set-clipboard","text":...,"png":<base64>} (copies as an
// agent would: the text and a picture at once), {"cmd":"focus-search"} (the focus to the search
// field), {"cmd":"hide-box"} and {"cmd":"show-box"} (the input box leaves the window and comes back;
// each reports "box-hidden" or "box-shown").
//
// --bus-box <automation id> puts an accessible application of its own on the accessibility bus
// (found through the session bus), besides what Qt offers there: a window named as the title that
// holds one box of that automation id. Qt reports SHOWING and VISIBLE together; other toolkits do
// not, and {"cmd":"box-states","showing":<bool>,"visible":<bool>} sets each state of this box apart
// (reports "box-states").

#include <QApplication>
#include <QClipboard>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDialog>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdint>
#include <memory>

namespace {

QLocalSocket* g_report = nullptr;

void Report(const QJsonObject& object) {
    if (g_report) {
        g_report->write(QJsonDocument(object).toJson(QJsonDocument::Compact) + "\n");
        g_report->flush();
    }
}

QJsonArray Targets(const QMimeData* mime) {
    QJsonArray targets;
    if (!mime) {
        return targets;
    }
    for (const QString& format : mime->formats()) {
        targets.append(QJsonObject{{"name", format}, {"base64", QString::fromLatin1(mime->data(format).toBase64())}});
    }
    return targets;
}

// The window manager reads WM_CLASS when the window is mapped, so it is set before the first show.
void SetWmClass(QWidget& window, const QString& instance, const QString& className) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11) {
        return;
    }
    QByteArray value = instance.toUtf8() + '\0' + className.toUtf8() + '\0';
    xcb_connection_t* c = x11->connection();
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, static_cast<uint32_t>(value.size()), value.constData());
    xcb_flush(c);
}

QString ReasonName(Qt::FocusReason reason) {
    switch (reason) {
    case Qt::MouseFocusReason:
        return "mouse";
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
        return "tab";
    case Qt::ActiveWindowFocusReason:
        return "active-window";
    case Qt::OtherFocusReason:
        return "other"; // setFocus(), which the accessibility bus's GrabFocus comes down to
    default:
        return QString::number(static_cast<int>(reason));
    }
}

class InputBox final : public QTextEdit {
protected:
    void focusInEvent(QFocusEvent* event) override {
        Report({{"event", "focus"}, {"reason", ReasonName(event->reason())}});
        QTextEdit::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override {
        Report({{"event", "blur"}});
        QTextEdit::focusOutEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        Report({{"event", "key"},
                {"key", event->key()},
                {"text", event->text()},
                {"modifiers", static_cast<int>(event->modifiers())}});
        QTextEdit::keyPressEvent(event);
    }
    void insertFromMimeData(const QMimeData* source) override {
        Report({{"event", "paste"}, {"targets", Targets(source)}});
        QTextEdit::insertFromMimeData(source);
    }
    void dropEvent(QDropEvent* event) override {
        Report({{"event", "drop"}, {"targets", Targets(event->mimeData())}});
        QTextEdit::dropEvent(event);
    }
    // Files dropped on the box are taken, as chat apps take them.
    bool canInsertFromMimeData(const QMimeData* source) const override {
        return source->hasUrls() || QTextEdit::canInsertFromMimeData(source);
    }
    void mousePressEvent(QMouseEvent* event) override {
        Report({{"event", "click"},
                {"x", event->position().toPoint().x()},
                {"y", event->position().toPoint().y()},
                {"synthetic", event->source() != Qt::MouseEventNotSynthesized}});
        QTextEdit::mousePressEvent(event);
    }
};

// An object on the bus: its connection's name and its path, D-Bus "(so)".
struct ObjectRef {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument& operator<<(QDBusArgument& argument, const ObjectRef& ref) {
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ObjectRef& ref) {
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(ObjectRef)

namespace {

// The accessible application of --bus-box: what libatspi asks of it (names, ids, children, states)
// over a connection of its own to the accessibility bus.
class BusBox final : public QDBusVirtualObject {
public:
    BusBox(const QString& title, const QString& automationId) : m_bus(Connect()), m_title(title), m_id(automationId) {
        qDBusRegisterMetaType<ObjectRef>();
        qDBusRegisterMetaType<QList<uint>>();
        qDBusRegisterMetaType<QMap<QString, QString>>();
        if (!m_bus.isConnected()) {
            return;
        }
        m_bus.registerVirtualObject(kBase, this, QDBusConnection::SubPath);
        QDBusMessage embed =
            QDBusMessage::createMethodCall("org.a11y.atspi.Registry", kRoot, "org.a11y.atspi.Socket", "Embed");
        embed << QVariant::fromValue(Ref(kRoot));
        m_bus.asyncCall(embed);
    }

    void SetStates(bool showing, bool visible) {
        m_showing = showing;
        m_visible = visible;
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QString path = message.path();
        const QString member = message.member();
        const QList<QVariant> args = message.arguments();
        QVariant answer;
        if (message.interface() == "org.freedesktop.DBus.Properties" && member == "Get" && args.size() == 2) {
            answer = QVariant::fromValue(QDBusVariant(Property(path, args[1].toString())));
        } else if (message.interface() == "org.freedesktop.DBus.Properties" && member == "Set") {
            connection.send(message.createReply());
            return true;
        } else if (member == "GetChildAtIndex" && ChildOf(path)) {
            answer = QVariant::fromValue(Ref(ChildOf(path)));
        } else if (member == "GetState") {
            answer = QVariant::fromValue(States(path));
        } else if (member == "GetAttributes") {
            answer = QVariant::fromValue(QMap<QString, QString>());
        } else if (member == "GetRole") {
            answer = QVariant::fromValue(path == kRoot ? 75u : path == kWindow ? 23u : 61u); // application, frame, text
        } else if (member == "GetIndexInParent") {
            answer = 0;
        } else if (member == "GetApplication") {
            answer = QVariant::fromValue(Ref(kRoot));
        } else if (member == "GetInterfaces") {
            answer = QStringList{"org.a11y.atspi.Accessible"};
        }
        if (!answer.isValid()) {
            // Among others GetApplicationBusAddress: libatspi stays on the bus, no connection of its own.
            connection.send(message.createErrorReply(QDBusError::UnknownMethod, member));
            return true;
        }
        connection.send(message.createReply(answer));
        return true;
    }

private:
    static constexpr const char* kBase = "/org/a11y/atspi/accessible";
    static constexpr const char* kRoot = "/org/a11y/atspi/accessible/root";
    static constexpr const char* kWindow = "/org/a11y/atspi/accessible/window";
    static constexpr const char* kBox = "/org/a11y/atspi/accessible/box";

    static QDBusConnection Connect() {
        const QDBusReply<QString> address = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress"));
        return QDBusConnection::connectToBus(address.isValid() ? address.value() : QString(), "bus-box");
    }
    ObjectRef Ref(const char* path) const { return {m_bus.baseService(), QDBusObjectPath(path)}; }
    static const char* ChildOf(const QString& path) {
        return path == kRoot ? kWindow : path == kWindow ? kBox : nullptr;
    }
    QVariant Property(const QString& path, const QString& name) const {
        if (name == "Name") {
            return path == kRoot ? QString("fake_chat_app") : path == kWindow ? m_title : QString();
        }
        if (name == "ChildCount") {
            return ChildOf(path) ? 1 : 0;
        }
        if (name == "AccessibleId") {
            return path == kBox ? m_id : QString();
        }
        return QString();
    }
    // AT-SPI's state set: two words of bits, numbered as atspi-constants.h has them.
    QList<uint> States(const QString& path) const {
        uint64_t bits = (uint64_t{1} << 8) | (uint64_t{1} << 24); // ENABLED, SENSITIVE
        if (path != kBox || m_showing) {
            bits |= uint64_t{1} << 25; // SHOWING
        }
        if (path != kBox || m_visible) {
            bits |= uint64_t{1} << 30; // VISIBLE
        }
        return {static_cast<uint>(bits), static_cast<uint>(bits >> 32)};
    }

    QDBusConnection m_bus;
    QString m_title;
    QString m_id;
    bool m_showing = true;
    bool m_visible = true;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString reportPath, instance = "fakechat", className = "FakeChat", title = "Fake chat", dialogTitle, accessibleName,
                        searchField, busBox;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--report") {
            reportPath = args[i + 1];
        } else if (args[i] == "--class") {
            instance = args[i + 1].section(',', 0, 0);
            className = args[i + 1].section(',', 1);
        } else if (args[i] == "--title") {
            title = args[i + 1];
        } else if (args[i] == "--dialog-title") {
            dialogTitle = args[i + 1];
        } else if (args[i] == "--accessible-name") {
            accessibleName = args[i + 1];
        } else if (args[i] == "--search-field") {
            searchField = args[i + 1];
        } else if (args[i] == "--bus-box") {
            busBox = args[i + 1];
        }
    }

    QLocalSocket report;
    report.connectToServer(reportPath);
    if (!report.waitForConnected(10000)) {
        return 2;
    }
    g_report = &report;

    QWidget window;
    window.setWindowTitle(title);
    auto* layout = new QVBoxLayout(&window);
    QLineEdit* search = nullptr;
    if (!searchField.isEmpty()) {
        search = new QLineEdit;
        search->setPlaceholderText(searchField);
        layout->addWidget(search);
    }
    auto* input = new InputBox;
    if (!accessibleName.isEmpty()) {
        input->setAccessibleName(accessibleName);
    }
    layout->addWidget(input);
    window.resize(480, 320);
    SetWmClass(window, instance, className);
    window.show();
    if (search) {
        search->setFocus();
    } else {
        input->setFocus();
    }

    std::unique_ptr<BusBox> onTheBus = busBox.isEmpty() ? nullptr : std::make_unique<BusBox>(title, busBox);

    QDialog dialog(&window);
    if (!dialogTitle.isEmpty()) {
        dialog.setWindowTitle(dialogTitle);
        dialog.resize(200, 100);
        SetWmClass(dialog, instance, className);
        dialog.show();
    }

    QObject::connect(&report, &QLocalSocket::readyRead, [&] {
        while (report.canReadLine()) {
            const QJsonObject command = QJsonDocument::fromJson(report.readLine()).object();
            const QString name = command.value("cmd").toString();
            if (name == "read-clipboard") {
                Report({{"event", "clipboard"}, {"targets", Targets(QGuiApplication::clipboard()->mimeData())}});
            } else if (name == "activate") {
                window.raise();
                window.activateWindow();
            } else if (name == "quit") {
                app.quit();
            } else if (name == "text") {
                Report({{"event", "text"}, {"text", input->toPlainText()}});
            } else if (name == "clear") {
                input->clear();
            } else if (name == "focus-search" && search) {
                search->setFocus();
            } else if (name == "hide-box" || name == "show-box") {
                input->setVisible(name == "show-box");
                Report({{"event", input->isVisible() ? "box-shown" : "box-hidden"}});
            } else if (name == "box-states" && onTheBus) {
                onTheBus->SetStates(command.value("showing").toBool(), command.value("visible").toBool());
                Report({{"event", "box-states"}});
            } else if (name == "set-clipboard") {
                auto* mime = new QMimeData;
                mime->setText(command.value("text").toString());
                const QByteArray png = QByteArray::fromBase64(command.value("png").toString().toLatin1());
                mime->setImageData(QImage::fromData(png, "PNG"));
                QGuiApplication::clipboard()->setMimeData(mime);
                Report({{"event", "clipboard-set"}});
            }
        }
    });
    QObject::connect(&report, &QLocalSocket::disconnected, &app, &QApplication::quit);

    Report({{"event", "ready"},
            {"window", static_cast<qint64>(window.winId())},
            {"dialog", dialogTitle.isEmpty() ? qint64{0} : static_cast<qint64>(dialog.winId())},
            {"pid", static_cast<qint64>(::getpid())}});
    return app.exec();
}
