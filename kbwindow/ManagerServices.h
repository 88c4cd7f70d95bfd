#pragma once

#include <functional>
#include <memory>

class HttpTask;

// What the quick-reply manager and the phrase manager need of the program around them. Their
// openers (the docked search box, the settings) hand them the process's services; tests make the
// dialogs with their own.
struct ManagerServices {
    // Hands a request to the HTTP task thread; its result comes back as a message to the dialog.
    std::function<void(std::unique_ptr<HttpTask>)> queueTask;
    // Opens the settings window on a page (2: the phrase bar), modally. The settings live above this
    // folder, so the program start fills it; empty, nothing opens.
    std::function<void(int page)> openSettings;
};

// The process's services: the task manager's queue from the start, the settings opener once the
// program start has set it. UI thread.
ManagerServices& GetManagerServices();
