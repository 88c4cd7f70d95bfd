#include "platform/win/UiApplication.h"

#include "platform/win/PlatformLog.h"
#include "platform/win/Window.h"

#include <QApplication>
#include <QEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QTranslator>
#include <QWidget>

#include <cerrno>
#include <csignal>
#include <set>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

// How long a shown window is given to lay out and paint before its picture is taken.
constexpr int kShotDelayMs = 600;

class WindowShotRecorder final : public QObject {
public:
    explicit WindowShotRecorder(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show || type == QEvent::Hide) {
            auto* widget = qobject_cast<QWidget*>(watched);
            const HWND hwnd = widget && widget->isWindow() ? WindowFromWidget(widget) : nullptr;
            if (hwnd && !m_taken.count(hwnd)) {
                if (type == QEvent::Show) {
                    ScheduleShot(widget, hwnd);
                } else {
                    KeepHidden(widget, hwnd);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void ScheduleShot(QWidget* widget, HWND hwnd) {
        QPointer<QWidget> guard(widget);
        QTimer::singleShot(kShotDelayMs, this, [this, guard, hwnd] {
            if (guard && guard->isVisible() && !m_taken.count(hwnd)) {
                Save(guard->grab(), hwnd);
            }
        });
    }

    // Hidden (or closed) before its picture, as the main window after its moment on the screen or
    // a sync window that finished quickly: the picture is kept as the window looks now, unless the
    // hide was a change of the window's flags, after which it shows again at once.
    void KeepHidden(QWidget* widget, HWND hwnd) {
        QPointer<QWidget> guard(widget);
        const std::u16string className = GetClassName(hwnd);
        QTimer::singleShot(0, this, [this, guard, hwnd, className, picture = widget->grab()] {
            if (!m_taken.count(hwnd) && !(guard && guard->isVisible())) {
                Save(picture, hwnd, className);
            }
        });
    }

    void Save(const QPixmap& picture, HWND hwnd, std::u16string className = {}) {
        m_taken.insert(hwnd);
        ++m_count;
        if (className.empty()) {
            className = GetClassName(hwnd);
        }
        const QString name =
            QStringLiteral("%1-%2.png").arg(m_count, 2, 10, QLatin1Char('0')).arg(QString::fromStdU16String(className));
        const QString path = QString::fromStdString(m_folder.string()) + QLatin1Char('/') + name;
        if (!picture.save(path, "PNG")) {
            PlatformLog(PlatformLogLevel::Warn, "cannot save the window picture " + path.toStdString());
        }
    }

    std::filesystem::path m_folder;
    std::set<HWND> m_taken;
    int m_count = 0;
};

WindowShotRecorder* g_recorder = nullptr;

// The signal handler only writes a byte into a pipe (all a handler may safely do); the read end
// wakes the UI thread, which calls the program's handler.
constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};
int g_signalPipe[2] = {-1, -1};
QSocketNotifier* g_signalNotifier = nullptr;
std::function<void()> g_terminationHandler;

extern "C" void OnTerminationSignal(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

void DrainSignalPipe() {
    char buffer[64];
    while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) {
    }
}

} // namespace

UiApplication::UiApplication(int& argc, char** argv) : m_app(std::make_unique<QApplication>(argc, argv)) {
    InstallChineseQtTexts();
    QApplication::setApplicationName(QStringLiteral("parlavox"));
    QApplication::setDesktopFileName(QStringLiteral("parlavox"));
    // The program ends when its main window goes, not with its last visible window: most of its
    // life no window of it is visible at all.
    QApplication::setQuitOnLastWindowClosed(false);
}

UiApplication::~UiApplication() {
    SetTerminationHandler({});
    RecordWindowShots({});
}

bool InstallChineseQtTexts() {
    static QTranslator* installed = nullptr;
    if (installed || !qApp) {
        return installed != nullptr;
    }
    // The program speaks Chinese whatever the desktop's language: Qt's own buttons and dialogs too.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(qApp);
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        PlatformLog(PlatformLogLevel::Warn, "Qt's Chinese texts are not installed (qtbase_zh_CN.qm)");
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}

void RecordWindowShots(const std::filesystem::path& folder) {
    if (g_recorder) {
        qApp->removeEventFilter(g_recorder);
        delete g_recorder;
        g_recorder = nullptr;
    }
    if (folder.empty() || !qApp) {
        return;
    }
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    g_recorder = new WindowShotRecorder(folder);
    qApp->installEventFilter(g_recorder);
}

void SetTerminationHandler(std::function<void()> handler) {
    if (!handler) {
        for (int signal : kTerminationSignals) {
            std::signal(signal, SIG_DFL);
        }
        delete g_signalNotifier;
        g_signalNotifier = nullptr;
        g_terminationHandler = nullptr;
        return;
    }
    if (!qApp) {
        return;
    }
    g_terminationHandler = std::move(handler);
    if (g_signalPipe[0] < 0 && ::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        PlatformLog(PlatformLogLevel::Warn, "no pipe for the termination signals; they end the process at once");
        return;
    }
    if (!g_signalNotifier) {
        g_signalNotifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read);
        QObject::connect(g_signalNotifier, &QSocketNotifier::activated, [] {
            DrainSignalPipe();
            if (g_terminationHandler) {
                g_terminationHandler();
            }
        });
    }
    struct sigaction action {};
    action.sa_handler = &OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kTerminationSignals) {
        ::sigaction(signal, &action, nullptr);
    }
}
