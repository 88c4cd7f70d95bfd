// The program's entry: the UI thread's application object, then the start.

#include "app/ProgramStart.h"
#include "foundation/AppSettings.h"
#include "platform/win/UiApplication.h"

#include <string>

int main(int argc, char** argv) {
    UiApplication application(argc, argv);
    // The demo keeps a picture of every window the program opened.
    if (const std::string folder = AppSettings::Get(settings::kWindowShots); !folder.empty()) {
        RecordWindowShots(folder);
    }
    StartOptions options;
    for (int i = 1; i < argc; ++i) {
        options.arguments.emplace_back(argv[i]);
    }
    return RunProgram(options);
}
