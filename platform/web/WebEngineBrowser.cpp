#include "platform/web/WebEngineBrowser.h"

#include "platform/dui/WebBrowserUI.h"
#include "platform/web/WebEngineModule.h"
#include "platform/win/Modules.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/Shell.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLContext>

#include <memory>
#include <string>

#include <unistd.h>

QT_BEGIN_NAMESPACE
Q_GUI_EXPORT void qt_gl_set_global_share_context(QOpenGLContext* context);
Q_GUI_EXPORT QOpenGLContext* qt_gl_global_share_context();
QT_END_NAMESPACE

namespace {

// What Qt WebEngine does when it is loaded before the application object: one OpenGL context that
// the browser's contexts share, through which its frames reach the window. Made only now, since
// making it loads the OpenGL driver (Mesa with LLVM under Xvfb), which the start does without.
void EnsureShareContext() {
    if (qt_gl_global_share_context() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        return;
    }
    auto* context = new QOpenGLContext(QCoreApplication::instance());
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

const WebEngineModule* Module() {
    static const WebEngineModuleHost host{&PlatformLog, &ShellOpenTarget, &PlatformLoggedUrl};
    static const WebEngineModule* const module = [] {
        EnsureShareContext();
        std::string why;
        auto entry =
            reinterpret_cast<WebEngineModuleEntry>(GetModuleEntry(kWebEngineModuleName, kWebEngineModuleEntry, &why));
        const WebEngineModule* loaded = entry ? entry(host) : nullptr;
        if (!loaded) {
            PlatformLog(PlatformLogLevel::Error, "no embedded browser: " + why);
        }
        return loaded;
    }();
    return module;
}

} // namespace

void PrepareWebEngine() {
    // Chromium refuses to start its sandbox as root; tests and CI run as root.
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX")) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

void InstallWebEngineBrowser() {
    SetWebBrowserEngineFactory([](CWebBrowserUI& control, QWidget* host) -> std::unique_ptr<WebBrowserEngine> {
        const WebEngineModule* module = Module();
        return std::unique_ptr<WebBrowserEngine>(module ? module->createEngine(control, host) : nullptr);
    });
}
