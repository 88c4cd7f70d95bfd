#pragma once

#include <filesystem>
#include <functional>
#include <memory>

class QApplication;

// The UI thread of the program: Qt's application object, made once by the program's entry before
// any window and kept until it returns. The message loop itself is RunMessageLoop (Window.h).
class UiApplication {
public:
    UiApplication(int& argc, char** argv);
    ~UiApplication();
    UiApplication(const UiApplication&) = delete;
    UiApplication& operator=(const UiApplication&) = delete;

private:
    std::unique_ptr<QApplication> m_app;
};

// Loads Qt's Chinese texts (message-box buttons, file dialogs) once per process; false when they
// are not installed.
bool InstallChineseQtTexts();

// Saves a picture of each of our windows the first time it has been shown for a moment, as
// "<nn>-<window class>.png" in the folder (the demo's record of what the program opened). An empty
// folder stops the recording.
void RecordWindowShots(const std::filesystem::path& folder);

// SIGTERM, SIGINT and SIGHUP no longer end the process at once: the handler runs on the UI thread
// (from its event loop) and ends the program its own way. An empty handler puts the default
// actions back.
void SetTerminationHandler(std::function<void()> handler);
