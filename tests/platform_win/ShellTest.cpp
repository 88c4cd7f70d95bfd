/*
 * Tests the POSIX shell backend, which starts programs from an argument vector and opens targets
 * through a configurable opener command. It also tests the process-wide backend swap used to
 * install a recording double. TempDir makes a unique folder with mkdtemp and removes it
 * recursively on destruction, ignoring errors. WaitForChildren is called before checking what a
 * started child did.
 */
#include "platform/win/Shell.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "parlavox-shell-XXXXXX").string();
        // mkdtemp fills the X's in place; on failure m_path stays empty.
        if (char* made = ::mkdtemp(pattern.data())) {
            m_path = made;
        }
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(m_path, ec);
    }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

} // namespace

// Shell characters in an argument reach the program unchanged: no shell ever reads them.
TEST(PosixShell, StartsProgramsFromAnArgumentVector) {
    TempDir dir;
    // The file name mixes spaces, ';', $(...), backticks and '*'. A shell reading it would split
    // it or run commands.
    const std::string name = (dir.Path() / "a b; touch injected $(id) `id` *").string();
    PosixShellBackend shell;
    pid_t pid = -1;
    ASSERT_TRUE(shell.StartProcess({"touch", name}, &pid));
    EXPECT_GT(pid, 0);
    shell.WaitForChildren();
    EXPECT_TRUE(fs::exists(name));
    // "injected" is checked both in the working directory and in the temp folder, wherever a shell
    // would have created it.
    EXPECT_FALSE(fs::exists("injected"));
    EXPECT_FALSE(fs::exists(dir.Path() / "injected"));
}

TEST(PosixShell, ReportsProgramsThatCannotStart) {
    PosixShellBackend shell;
    EXPECT_FALSE(shell.StartProcess({"/nonexistent/program"}, nullptr));
    EXPECT_FALSE(shell.StartProcess({"parlavox-no-such-program-anywhere"}, nullptr));
    // An empty vector and an empty program name are both refused.
    EXPECT_FALSE(shell.StartProcess({}, nullptr));
    EXPECT_FALSE(shell.StartProcess({""}, nullptr));
}

TEST(PosixShell, OpensTargetsThroughTheOpener) {
    TempDir dir;
    // touch stands in for xdg-open: the target must arrive as one argument.
    PosixShellBackend shell({"touch"});
    const std::string target = (dir.Path() / "文档 (1).txt").string();
    ASSERT_TRUE(shell.OpenTarget(target));
    shell.WaitForChildren();
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(shell.OpenTarget(""));
    PosixShellBackend missingOpener({"/nonexistent/xdg-open"});
    EXPECT_FALSE(missingOpener.OpenTarget(target));
}

TEST(ShellService, TestsInstallARecordingDouble) {
    auto recording = std::make_shared<RecordingShellBackend>();
    {
        // The scoped backend is active only inside this block and is swapped back out at its end.
        ScopedShellBackend scoped(recording);
        EXPECT_EQ(recording, GetShellBackend());
        EXPECT_TRUE(ShellOpenTarget("https://example.invalid/"));
        recording->SetStartResult(false);
        pid_t pid = 0;
        EXPECT_FALSE(StartProcess({"prog", "arg"}, &pid));
        // A failed start sets the pid to -1, even through the recording double.
        EXPECT_EQ(-1, pid);
    }
    EXPECT_NE(recording, GetShellBackend());
    const auto calls = recording->Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(RecordingShellBackend::Call::Kind::Open, calls[0].kind);
    EXPECT_EQ(std::vector<std::string>{"https://example.invalid/"}, calls[0].args);
    EXPECT_EQ((std::vector<std::string>{"prog", "arg"}), calls[1].args);
}
