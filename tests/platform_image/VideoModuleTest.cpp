#include "platform/image/VideoModule.h"
#include "platform/win/Modules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The decoder comes from the build's module folder for programs that run elsewhere in the build;
// what cannot be had is said, not crashed on.
TEST(VideoModule, LoadsFromTheModuleFolderAndNamesWhatIsMissing) {
    std::string error;
    auto entry = reinterpret_cast<VideoModuleEntry>(GetModuleEntry(kVideoModuleName, kVideoModuleEntry, &error));
    ASSERT_NE(entry, nullptr) << error;
    const VideoModule* module = entry();
    ASSERT_NE(module, nullptr);
    EXPECT_NE(module->newDecoder, nullptr);
    EXPECT_NE(module->writeVideo, nullptr);

    EXPECT_EQ(GetModuleEntry(kVideoModuleName, "NoSuchEntry", &error), nullptr);
    EXPECT_NE(error.find("NoSuchEntry"), std::string::npos) << error;
    EXPECT_EQ(GetModuleEntry("parlavox_no_such_module", kVideoModuleEntry, &error), nullptr);
    EXPECT_NE(error.find("libparlavox_no_such_module.so"), std::string::npos) << error;
}

} // namespace
