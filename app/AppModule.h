#pragma once

#include "platform/win/InstanceLock.h"

#include <string>
#include <vector>

// The module record of the process: the single-instance lock and what the start found of the
// toolkit's rich-text and picture support. Released when the process ends.
class AppModule {
public:
    static AppModule& GetInstance();

    // The toolkit checks, each failure with its own message: without rich text the start ends
    // (false); without a picture format it goes on.
    bool Init();

    InstanceLock instanceLock;
    bool richTextReady = false;
    bool imagesReady = false;

    AppModule(const AppModule&) = delete;
    AppModule& operator=(const AppModule&) = delete;

private:
    AppModule() = default;
};

// The single-instance lock of the start: a restarted program waits for the process named by its
// restart argument first. False (after the message "...已经在运行了") when another instance keeps it;
// a lock that cannot be made at all is logged and the start goes on without it.
bool AcquireSingleInstance(const std::vector<std::string>& arguments, InstanceLockOptions options = {});

// The message texts of the start.
std::u16string RichTextFailureText(int code);
std::u16string ImageFailureText(int code);
std::u16string AlreadyRunningText();
