// The program itself (build/app/parlavox) under X: its login window shows with what that window
// needs and no more; the embedded browser and the video decoder load with their first use.

#include "E2eSupport.h"
#include "ProcessMaps.h"
#include "WindowWatch.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

TEST(ProgramStartX11, TheLoginWindowShowsWithoutTheBrowserOrTheVideoDecoder) {
    std::string pattern = (fs::temp_directory_path() / "parlavox-start-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path home = pattern;
    {
        e2e::WindowWatch watch;
        ASSERT_TRUE(watch.IsReady());
        e2e::Spawned program(
            {PARLAVOX_PROGRAM},
            {{"PARLAVOX_HOME", home.string()}, {"XDG_RUNTIME_DIR", home.string()}, {"QT_QPA_PLATFORM", "xcb"}});
        ASSERT_TRUE(watch.WaitShown("登录", 60000)) << "the login window did not show";
        const std::set<std::string> libraries = e2e::MappedLibraries(program.Pid());
        EXPECT_FALSE(libraries.empty());
        for (const std::string& library : libraries) {
            EXPECT_FALSE(e2e::IsBrowserLibrary(library)) << library;
            EXPECT_FALSE(e2e::IsVideoLibrary(library)) << library;
        }
        ::kill(program.Pid(), SIGTERM);
        EXPECT_TRUE(program.WaitExit(30000));
    }
    std::error_code ec;
    fs::remove_all(home, ec);
}

} // namespace
