// The program's entry: the UI thread's application object, the desktop of the display, then the
// start.

#include "app/ProgramStart.h"
#include "foundation/AppSettings.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/UiAutomation.h"
#include "platform/web/WebEngineBrowser.h"
#include "platform/win/UiApplication.h"

#include <string>

int main(int argc, char** argv) {
    // Before the application object: as root (CI, containers) the browser runs without its own
    // sandbox, which cannot start there.
    PrepareWebEngine();
    UiApplication application(argc, argv);
    // The web site's pages (contact, terms, privacy) show in the embedded browser, which loads
    // with the first of them.
    InstallWebEngineBrowser();
    // The demo keeps a picture of every window the program opened.
    if (const std::string folder = AppSettings::Get(settings::kWindowShots); !folder.empty()) {
        RecordWindowShots(folder);
    }
    // The other programs' windows, the global hotkeys, the clipboard and simulated input.
    SetDesktop(OpenSystemDesktop());
    // The input boxes of the chat apps that are focused through UI Automation: the desktop's
    // accessibility bus.
    SetUiAutomationFactory(&CreateAccessibilityBusAutomation);
    // A termination request ends the program as the tray's exit does: windows closed, timers
    // stopped, threads joined.
    SetTerminationHandler(&RequestProgramExit);
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        options.arguments.emplace_back(argv[i]);
    }
    const int result = RunProgram(options);
    SetTerminationHandler({});
    SetUiAutomationFactory(nullptr);
    SetDesktop(nullptr);
    return result;
}
