/*
 * Drives the UI thread of a test. It makes or reuses the process's Qt application, installs the
 * virtual clock and the scripted services, and records every message posted through the layer. The
 * program moves on only through PumpUntilIdle, AdvanceBy and RunNestedLoop, so events, posted
 * messages and timers run at points the test picks. RecordingWindow is a plain window that logs
 * what it receives.
 */
#include "platform/win/testing/UiTestHarness.h"

#include "platform/win/UiApplication.h"

#include <QApplication>
#include <QEvent>

UiTestHarness::UiTestHarness() {
    // The application comes first, so windows and services are made with Qt present. Windows left
    // over from an earlier test are destroyed before anything is installed.
    Application();
    DestroyAllWindows();
    m_clock.Install();
    auto messageBoxes = std::make_unique<ScriptedMessageBoxes>();
    auto menus = std::make_unique<ScriptedMenus>();
    auto fileDialogs = std::make_unique<ScriptedFileDialogs>();
    auto system = std::make_unique<ScriptedSystemInfo>();
    auto tray = std::make_unique<ScriptedTray>();
    // The raw pointers are taken before ownership moves into the layer.
    m_messageBoxes = messageBoxes.get();
    m_menus = menus.get();
    m_fileDialogs = fileDialogs.get();
    m_system = system.get();
    m_tray = tray.get();
    SetMessageBoxService(std::move(messageBoxes));
    SetMenuService(std::move(menus));
    SetFileDialogService(std::move(fileDialogs));
    SetSystemInfoService(std::move(system));
    SetTrayService(std::move(tray));
    SetPostObserver([this](const PostedMessageRecord& record) {
        std::lock_guard lock(m_postedLock);
        m_posted.push_back(record);
    });
}

UiTestHarness::~UiTestHarness() {
    // Windows are destroyed and the pump delivers what that posts while the observer and services
    // are still in place. The observer is removed before the harness goes, since its lambda holds
    // this. The clock goes last, so teardown still runs on virtual time.
    DestroyAllWindows();
    PumpUntilIdle();
    SetPostObserver(nullptr);
    SetMessageBoxService(nullptr);
    SetMenuService(nullptr);
    SetFileDialogService(nullptr);
    SetSystemInfoService(nullptr);
    SetTrayService(nullptr);
    m_clock.Uninstall();
}

QApplication& UiTestHarness::Application() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        return *app;
    }
    // The platform plugin is chosen when QApplication is constructed, so the variable must be set
    // first; a value the environment already has is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static int argc = 1;
    static char name[] = "parlavox_test";
    static char* argv[] = {name, nullptr};
    // Lives until the process ends: Qt allows one application per process.
    static QApplication* app = new QApplication(argc, argv);
    // This line is reached once per process, since later calls return at the instance check above.
    InstallChineseQtTexts();
    return *app;
}

void UiTestHarness::PumpUntilIdle() {
    // Bounded, so a window that keeps posting to itself fails the test instead of hanging it.
    for (int round = 0; round < 100'000; ++round) {
        // Each round sends Qt's posted events, processes the rest and sends DeferredDelete events
        // explicitly, so deleteLater objects are destroyed here. Only then are the layer's posted
        // messages delivered.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const size_t delivered = DeliverPostedMessages();
        // Idle means a round delivered nothing and left nothing queued; a message posted during
        // delivery costs one more round.
        if (delivered == 0 && QueuedMessageCount() == 0) {
            return;
        }
    }
}

void UiTestHarness::AdvanceBy(uint64_t milliseconds) {
    // The target is fixed before the first pump. Example: at 10,000,000 with timers due at
    // 10,000,100 and 10,000,300, AdvanceBy(250) moves to 10,000,100, fires that timer and pumps,
    // stops because 10,000,300 is past the target, and ends at 10,000,250.
    const uint64_t target = m_clock.NowMs() + milliseconds;
    PumpUntilIdle();
    for (;;) {
        const uint64_t due = NextTimerDue();
        // A due time of 0 is taken as no timer. A timer that re-arms itself within the target
        // fires again on a later pass.
        if (due == 0 || due > target) {
            break;
        }
        m_clock.AdvanceTo(due);
        FireDueTimers();
        PumpUntilIdle();
    }
    m_clock.AdvanceTo(target);
    PumpUntilIdle();
}

void UiTestHarness::RunNestedLoop() {
    // Registered once per process; the window procedure reads it through the static.
    static const UINT kEnd = RegisterWindowMessage(u"parlavox_TestNestedLoopEnd");
    WindowCreateInfo info;
    info.className = u"parlavox_TestNestedLoop";
    // Not activated: the windows under test keep the focus they had, as under a real menu.
    info.exStyle = WS_EX_NOACTIVATE;
    const HWND loop = CreateWindowHandle(info, [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kEnd) {
            // EndModal makes RunModal below return; the caller then destroys the window.
            EndModal(hwnd, 1);
            return LRESULT{0};
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    });
    // Posted messages are delivered in order: the end comes after everything posted before it.
    PostMessage(loop, kEnd);
    RunModal(loop);
    DestroyWindow(loop);
}

std::vector<PostedMessageRecord> UiTestHarness::Posted() const {
    std::lock_guard lock(m_postedLock);
    return m_posted;
}

std::vector<PostedMessageRecord> UiTestHarness::Posted(UINT message) const {
    std::vector<PostedMessageRecord> out;
    // The filter runs under the lock, so a post recorded meanwhile cannot change the list
    // mid-scan.
    std::lock_guard lock(m_postedLock);
    for (const PostedMessageRecord& record : m_posted) {
        if (record.message == message) {
            out.push_back(record);
        }
    }
    return out;
}

void UiTestHarness::ClearPosted() {
    std::lock_guard lock(m_postedLock);
    m_posted.clear();
}

RecordingWindow::RecordingWindow(std::u16string className, std::u16string title, Handler handler, HWND owner) {
    WindowCreateInfo info;
    info.className = std::move(className);
    info.title = std::move(title);
    info.owner = owner;
    info.rect = {0, 0, 200, 100};
    // The procedure holds its own share of the list, so its records always have a valid target for
    // as long as the procedure lives.
    auto received = m_received;
    m_hwnd = CreateWindowHandle(info, [received, handler](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
        received->push_back({message, wParam, lParam});
        if (handler) {
            if (const std::optional<LRESULT> answer = handler(hwnd, message, wParam, lParam)) {
                return *answer;
            }
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    });
}

RecordingWindow::~RecordingWindow() {
    // The window may already be gone, because DefWindowProc destroys it on WM_CLOSE.
    if (IsWindow(m_hwnd)) {
        DestroyWindow(m_hwnd);
    }
}

std::vector<RecordingWindow::Received> RecordingWindow::Messages(UINT message) const {
    std::vector<Received> out;
    for (const Received& r : *m_received) {
        if (r.message == message) {
            out.push_back(r);
        }
    }
    return out;
}

size_t RecordingWindow::Count(UINT message) const {
    // Counts by building the filtered copy.
    return Messages(message).size();
}
