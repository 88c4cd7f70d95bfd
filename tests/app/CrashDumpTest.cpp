/*
 * Tests the crash handler from outside the process. A child program built to crash is spawned with
 * a fresh data folder. After it dies, the test reads the single .dmp file left in that folder. It
 * looks there for the version, the child's pid, the signal, the fault address and a non-empty
 * frame list that names the crashing function. A second test checks that the dump-written callback
 * returns the success flag it is given.
 */
#include "app/CrashDump.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Only .dmp files directly in the folder are collected; an unreadable folder yields an empty list
// through ec instead of throwing.
std::vector<fs::path> Dumps(const fs::path& folder) {
    std::vector<fs::path> dumps;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        if (entry.path().extension() == ".dmp") {
            dumps.push_back(entry.path());
        }
    }
    return dumps;
}

TEST(CrashDump, ACrashingProgramLeavesADumpWithTheSignalAndItsFrames) {
    std::string pattern = (fs::temp_directory_path() / "parlavox-crash-XXXXXX").string();
    // mkdtemp replaces the trailing X characters in place, so after the call pattern holds the new
    // folder's name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path home = pattern;

    // The child gets the test's environment with its own data folder.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        // The rfind at position 0 is a prefix test: an inherited home setting is dropped, so the
        // child sees exactly one, pointing to the fresh folder.
        if (std::string(*entry).rfind("PARLAVOX_HOME=", 0) != 0) {
            environment.emplace_back(*entry);
        }
    }
    environment.push_back("PARLAVOX_HOME=" + home.string());
    std::vector<char*> envp;
    // envp points into the strings of environment, which therefore must not grow or change before
    // posix_spawn copies them.
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    char* argv[] = {const_cast<char*>(CRASH_CHILD), nullptr};
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, CRASH_CHILD, nullptr, nullptr, argv, envp.data()), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);

    // Handled, the crash still ends the process by its signal (no core dump is asked of anyone).
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::vector<fs::path> dumps = Dumps(home);
    // The fresh folder must hold exactly one dump from this single crash.
    ASSERT_EQ(dumps.size(), 1u);
    std::ifstream in(dumps[0]);
    std::stringstream text;
    text << in.rdbuf();
    const std::string dump = text.str();
    EXPECT_NE(dump.find("version: " PARLAVOX_VERSION "\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("pid: " + std::to_string(pid) + "\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("signal: 11 SIGSEGV\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("address: 0x"), std::string::npos) << dump;
    // The frames name the function that crashed and end with their count.
    EXPECT_NE(dump.find("frames:\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("CrashHere"), std::string::npos) << dump;
    EXPECT_NE(dump.find("end of frames ("), std::string::npos) << dump;
    // A count of (0) would mean no frame was captured, so the marker alone is not enough.
    EXPECT_EQ(dump.find("end of frames (0)"), std::string::npos) << dump;
    // The dump's file name must carry the child's pid.
    EXPECT_EQ(dumps[0].filename().string().find(std::to_string(pid)) != std::string::npos, true);
    fs::remove_all(home);
}

TEST(CrashDump, TheCallbackCountsTheCrashHandledExactlyWhenTheDumpWasWritten) {
    // The callback's result follows its last argument: true only when the dump was written.
    EXPECT_TRUE(OnMinidumpWritten(".", "id", nullptr, true));
    EXPECT_FALSE(OnMinidumpWritten(".", "id", nullptr, false));
}

} // namespace
