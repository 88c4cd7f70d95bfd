#include "platform/win/UiApplication.h"

#include "platform/win/PlatformLog.h"
#include "platform/win/Window.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <set>
#include <string>

namespace {

// How long a shown window is given to lay out and paint before its picture is taken.
constexpr int kShotDelayMs = 600;

class WindowShotRecorder final : public QObject {
public:
    explicit WindowShotRecorder(std::filesystem::path folder) : m_folder(std::move(folder)) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && widget->isWindow()) {
                const HWND hwnd = WindowFromWidget(widget);
                if (hwnd && m_seen.insert(hwnd).second) {
                    Schedule(widget, hwnd);
                }
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void Schedule(QWidget* widget, HWND hwnd) {
        QPointer<QWidget> guard(widget);
        QTimer::singleShot(kShotDelayMs, this, [this, guard, hwnd] {
            if (!guard || !guard->isVisible()) {
                return;
            }
            ++m_count;
            const std::u16string className = GetClassName(hwnd);
            const QString name = QStringLiteral("%1-%2.png")
                                     .arg(m_count, 2, 10, QLatin1Char('0'))
                                     .arg(QString::fromStdU16String(className));
            const QString path = QString::fromStdString(m_folder.string()) + QLatin1Char('/') + name;
            if (!guard->grab().save(path, "PNG")) {
                PlatformLog(PlatformLogLevel::Warn, "cannot save the window picture " + path.toStdString());
            }
        });
    }

    std::filesystem::path m_folder;
    std::set<HWND> m_seen;
    int m_count = 0;
};

WindowShotRecorder* g_recorder = nullptr;

} // namespace

UiApplication::UiApplication(int& argc, char** argv) : m_app(std::make_unique<QApplication>(argc, argv)) {
    QApplication::setApplicationName(QStringLiteral("parlavox"));
    QApplication::setDesktopFileName(QStringLiteral("parlavox"));
    // The program ends when its main window goes, not with its last visible window: most of its
    // life no window of it is visible at all.
    QApplication::setQuitOnLastWindowClosed(false);
}

UiApplication::~UiApplication() {
    RecordWindowShots({});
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
