#include "platform/desktop/ProcessInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// A /proc of our own: one folder per process with exe, cmdline, environ and cwd.
class FakeProc : public ::testing::Test {
protected:
    FakeProc() {
        std::string pattern = (fs::temp_directory_path() / "parlavox-proc-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data());
    }
    ~FakeProc() override { fs::remove_all(m_root); }

    void Process(uint32_t pid, const fs::path& exe, const std::string& cmdline, const std::string& environ = {},
                 const fs::path& cwd = "/") {
        const fs::path dir = m_root / "proc" / std::to_string(pid);
        fs::create_directories(dir);
        fs::create_symlink(exe, dir / "exe");
        fs::create_symlink(cwd, dir / "cwd");
        std::ofstream(dir / "cmdline", std::ios::binary) << cmdline;
        std::ofstream(dir / "environ", std::ios::binary) << environ;
    }
    fs::path File(const fs::path& relative) {
        const fs::path path = m_root / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "MZ";
        return path;
    }
    ProcessProgram Read(uint32_t pid) { return ReadProcessProgram(pid, m_root / "proc"); }

    fs::path m_root;
};

TEST_F(FakeProc, NativeProgramIsItsExecutable) {
    Process(100, "/usr/bin/wechat", "/usr/bin/wechat\0--x\0"s);
    const ProcessProgram p = Read(100);
    EXPECT_EQ(p.path, u"/usr/bin/wechat");
    EXPECT_EQ(p.file, fs::path("/usr/bin/wechat"));
    EXPECT_FALSE(p.wine);

    Process(101, "/opt/app/qq (deleted)", "qq\0"s); // replaced by an update while running
    EXPECT_EQ(Read(101).path, u"/opt/app/qq");
    EXPECT_EQ(Read(999).path, u"");
    EXPECT_EQ(Read(0).path, u"");
}

TEST_F(FakeProc, WindowsProgramUnderWine) {
    // The program file inside the prefix, reached through the drive link as Wine does.
    const fs::path program = File("prefix/drive_c/Program Files/AliWorkbench/AliWorkbench.exe");
    fs::create_directories(m_root / "prefix" / "dosdevices");
    fs::create_symlink("../drive_c", m_root / "prefix" / "dosdevices" / "c:");
    const std::string environ = "HOME=/root\0WINEPREFIX="s + (m_root / "prefix").string() + "\0LANG=C\0"s;
    Process(200, "/usr/lib/wine/wine64-preloader", "C:\\Program Files\\AliWorkbench\\AliWorkbench.exe\0--flag\0"s,
            environ);
    ProcessProgram p = Read(200);
    EXPECT_TRUE(p.wine);
    EXPECT_EQ(p.path, u"C:\\Program Files\\AliWorkbench\\AliWorkbench.exe");
    EXPECT_TRUE(fs::equivalent(p.file, program));

    // No WINEPREFIX: ~/.wine of the process's HOME.
    const fs::path home = m_root / "home";
    const fs::path other = File("home/.wine/drive_c/x/QQ.exe");
    fs::create_directories(home / ".wine" / "dosdevices");
    fs::create_symlink("../drive_c", home / ".wine" / "dosdevices" / "c:");
    Process(201, "/usr/bin/wine", "c:/x/QQ.exe\0"s, "HOME="s + home.string() + "\0"s);
    p = Read(201);
    EXPECT_EQ(p.path, u"c:/x/QQ.exe");
    EXPECT_TRUE(fs::equivalent(p.file, other));

    // A loader started with the Unix path of the program, relative to its folder.
    Process(202, "/usr/bin/wine", "wine\0Tool.EXE\0"s, "", other.parent_path());
    fs::rename(other, other.parent_path() / "Tool.EXE");
    p = Read(202);
    EXPECT_EQ(p.path, u"Tool.EXE");
    EXPECT_EQ(p.file, other.parent_path() / "Tool.EXE");

    // The program is not in the prefix: named, but no file to read.
    Process(203, "/usr/bin/wine64", "D:\\gone\\Gone.exe\0"s, environ);
    p = Read(203);
    EXPECT_EQ(p.path, u"D:\\gone\\Gone.exe");
    EXPECT_TRUE(p.file.empty());
}

} // namespace
