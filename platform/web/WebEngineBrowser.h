#pragma once

#include "platform/web/WebSecurity.h"

// The embedded browser of the web-page window: Qt WebEngine behind the web control of
// platform/dui. The engine is a module (WebEngineModule.h) that loads when the first page is
// shown, so that the start of the program does without Qt WebEngine, Quick, Qml and OpenGL.

// Before the application object exists: the engine's process-wide choices. As root (tests, CI)
// the browser's own sandbox cannot start, so it runs without it there.
void PrepareWebEngine();
// The web control of every window from now on draws its page with Qt WebEngine; the module is
// loaded by the first control that needs it. Without the module a control shows its address.
void InstallWebEngineBrowser();
