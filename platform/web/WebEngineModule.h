#pragma once

#include "platform/win/PlatformLog.h"

#include <string>
#include <string_view>

class QWidget;
class WebBrowserEngine;
class WebBrowserSite;

// Between the program and the browser module (libparlavox_web.so), which alone links Qt WebEngine,
// Qt Quick and Qml and loads when the first page is shown. The module calls nothing of ours by
// name: what it needs of the program comes through this table and WebBrowserSite.

inline constexpr char kWebEngineModuleName[] = "parlavox_web";
// Renamed whenever this interface changes, so that a module of another build is refused.
inline constexpr char kWebEngineModuleEntry[] = "ParlavoxWebEngineModule2";

// The program's services the module may use, for the process's life.
struct WebEngineModuleHost {
    void (*log)(PlatformLogLevel level, std::string_view message);
    // A navigation the window does not keep goes to the default browser.
    bool (*openInBrowser)(std::string_view url);
    // An address as a log line may show it.
    std::string (*loggedUrl)(std::string_view url);
};

struct WebEngineModule {
    // The engine of one control, drawn into a child of the host widget; the caller owns it.
    WebBrowserEngine* (*createEngine)(WebBrowserSite& site, QWidget* host);
};

using WebEngineModuleEntry = const WebEngineModule* (*)(const WebEngineModuleHost& host);
