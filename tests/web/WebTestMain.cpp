// The browser engine's process-wide choices come before the test's application object: as root
// (CI) the browser runs without its sandbox.

#include "platform/web/WebEngineBrowser.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    PrepareWebEngine();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
