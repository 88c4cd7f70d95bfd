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

#include <QApplication>
#include <QClipboard>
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

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString reportPath, instance = "fakechat", className = "FakeChat", title = "Fake chat", dialogTitle, accessibleName,
                        searchField;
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
