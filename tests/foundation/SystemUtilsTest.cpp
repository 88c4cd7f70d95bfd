/*
 * Checks system helpers that reach the machine through replaceable parts: a fake desktop backend
 * for other windows, a recording shell backend for starting programs and opening files, an
 * injected clock, a temporary copy of the network interface folder and an autostart folder chosen
 * through XDG_CONFIG_HOME. Each injected part is undone at the end of its test, by a scoped object
 * or by setting the source back to nullptr.
 */
#include "foundation/SystemUtils.h"

#include "TestSupport.h"
#include "foundation/FileUtils.h"
#include "platform/desktop/DesktopWindows.h"
#include "platform/win/Shell.h"
#include "platform/win/WinTime.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <map>

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::ScopedEnv;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

struct FakeWindow {
    std::u16string className;
    std::u16string title;
    uint32_t pid = 0;
    std::u16string program;
};

// operator[] on the map adds a default FakeWindow for any handle not set up, so unknown handles
// answer empty strings and process id 0.
class FakeDesktopWindows : public DesktopWindowsBackend {
public:
    std::map<HWND, FakeWindow> windows;
    std::u16string ClassName(HWND hwnd) override { return windows[hwnd].className; }
    std::u16string Title(HWND hwnd) override { return windows[hwnd].title; }
    uint32_t ProcessId(HWND hwnd) override { return windows[hwnd].pid; }
    std::u16string ProgramPath(HWND hwnd) override { return windows[hwnd].program; }
};

// Installs the backend for its lifetime; the destructor sets nullptr rather than whatever backend
// was installed before.
class ScopedDesktop {
public:
    explicit ScopedDesktop(std::shared_ptr<DesktopWindowsBackend> backend) { SetDesktopWindows(std::move(backend)); }
    ~ScopedDesktop() { SetDesktopWindows(nullptr); }
};

// Lays out one interface folder with one value per file, each ending in a newline; the default
// flags 0x1003 carry no loopback bit, while 0x9 includes the loopback bit 0x8.
void MakeInterface(const fs::path& root, const std::string& name, int index, const std::string& address, int type = 1,
                   const std::string& flags = "0x1003") {
    fs::create_directories(root / name);
    WriteFile(root / name / "ifindex", std::to_string(index) + "\n");
    WriteFile(root / name / "address", address + "\n");
    WriteFile(root / name / "type", std::to_string(type) + "\n");
    WriteFile(root / name / "flags", flags + "\n");
}

} // namespace

TEST(WindowsBuildText, NamesKnownReleases) {
    // Known builds get a release label in brackets; builds without one, such as 9600 or 19046, get
    // only the number.
    const std::vector<std::pair<uint32_t, std::u16string>> cases = {
        {19045, u"Win BuildNumer 19045 [Win10 22H2]"},
        {22000, u"Win BuildNumer 22000 [Win11]"},
        {9600, u"Win BuildNumer 9600"},
        {22621, u"Win BuildNumer 22621 [Win11 22H2]"},
        {22631, u"Win BuildNumer 22631 [Win11 23H2]"},
        {26100, u"Win BuildNumer 26100 [Win11 24H2]"},
        {19041, u"Win BuildNumer 19041 [Win10 20H1]"},
        {10240, u"Win BuildNumer 10240 [Win10]"},
        {19046, u"Win BuildNumer 19046"},
        {7601, u"Win BuildNumer 7601 [Win7 SP1]"},
        {7600, u"Win BuildNumer 7600 [Win7]"},
    };
    for (const auto& [build, text] : cases) {
        EXPECT_EQ(text, GetWindowsBuildText(build)) << build;
    }
}

TEST(OsVersionText, ComesFromOsReleaseAndTheKernel) {
    struct Case {
        std::string osRelease;
        std::string kernel;
        std::u16string expected;
    };
    // PRETTY_NAME wins over NAME with VERSION_ID, single or double quotes and comment lines are
    // dropped, the kernel's trailing newline is trimmed, an empty kernel leaves out the brackets,
    // and empty os-release text falls back to Linux.
    const std::vector<Case> cases = {
        {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "6.1.0-18-amd64\n", u"Debian GNU/Linux 12 (bookworm) [6.1.0-18-amd64]"},
        {"NAME=Fedora\nVERSION_ID=40\n", "6.8.5", u"Fedora 40 [6.8.5]"},
        {"# comment\nPRETTY_NAME='Deepin 23'\n", "", u"Deepin 23"},
        {"", "5.10.0", u"Linux [5.10.0]"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, BuildOsVersionText(c.osRelease, c.kernel));
    }
    TempDir dir;
    WriteFile(dir / "os-release", "PRETTY_NAME=\"Test OS 1\"\n");
    // Only the prefix up to the opening bracket is compared, since the rest is not set by the
    // file.
    EXPECT_TRUE(GetOsVersionText(dir / "os-release").starts_with(u"Test OS 1 ["));
}

TEST(MacAddress, TakesTheLowestIndexedInterfaceThatIsNoLoopback) {
    TempDir dir;
    const fs::path net = dir / "net";
    MakeInterface(net, "lo", 1, "00:00:00:00:00:00", 772, "0x9");
    MakeInterface(net, "tun0", 2, "", 65534, "0x1091");
    MakeInterface(net, "dummy0", 3, "00:00:00:00:00:00");
    MakeInterface(net, "eth1", 12, "52:54:00:aa:bb:01");
    MakeInterface(net, "eth0", 7, "52:54:00:aa:bb:0c");
    MakeInterface(net, "lo2", 4, "02:00:00:00:00:01", 1, "0x9"); // loopback by its flags
    // lo and lo2 are skipped as loopbacks, tun0 has no address and dummy0 an all-zero one, so eth0
    // wins with index 7 over eth1 with 12 though made later; the address comes back in upper case
    // without colons.
    EXPECT_EQ(u"525400AABB0C", GetMacAddress(net));

    fs::remove_all(net / "eth0");
    EXPECT_EQ(u"525400AABB01", GetMacAddress(net));
    fs::remove_all(net / "eth1");
    EXPECT_EQ(u"", GetMacAddress(net));
    EXPECT_EQ(u"", GetMacAddress(dir / "missing"));
}

TEST(AutoRun, OnOffAndMovedProgram) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    const fs::path entry = dir / "config" / "autostart" / "parlavox.desktop";
    // The entry path is derived from XDG_CONFIG_HOME, so the test never touches the real autostart
    // folder.
    ASSERT_EQ(entry, GetAutoRunEntryPath());

    EXPECT_FALSE(IsAutoRunEnabled());
    EXPECT_EQ(1, SetAutoRun(true));
    EXPECT_TRUE(IsAutoRunEnabled());
    const std::string content = ReadFile(entry);
    EXPECT_NE(std::string::npos, content.find("[Desktop Entry]"));
    // The Exec line quotes the program's own path, and IsAutoRunEnabled compares against it, as
    // the moved-program case below shows.
    EXPECT_NE(std::string::npos, content.find("Exec=\"" + GetProgramFilePath().string() + "\""));

    EXPECT_EQ(1, SetAutoRun(false));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(IsAutoRunEnabled());
    EXPECT_EQ(1, SetAutoRun(false)); // nothing to remove is no failure

    // The entry of a program that was moved since: it no longer starts this program.
    WriteFile(entry, "[Desktop Entry]\nType=Application\nExec=\"/opt/old/parlavox\"\n");
    EXPECT_FALSE(IsAutoRunEnabled());
    // One switched off in the desktop's settings.
    ASSERT_EQ(1, SetAutoRun(true));
    // Appending Hidden=true to an entry this program wrote is enough to make it count as off.
    WriteFile(entry, ReadFile(entry) + "Hidden=true\n");
    EXPECT_FALSE(IsAutoRunEnabled());
}

TEST(AutoRun, FailuresAnswerMinusOne) {
    TempDir dir;
    ScopedEnv config("XDG_CONFIG_HOME", (dir / "config").string());
    fs::create_directories(dir / "config");
    // A file where the autostart folder belongs makes writing fail; later a folder with content at
    // the entry path makes both removing and writing fail.
    WriteFile(dir / "config" / "autostart", "a file where the folder belongs");
    EXPECT_EQ(-1, SetAutoRun(true));
    fs::remove(dir / "config" / "autostart");
    fs::create_directories(GetAutoRunEntryPath() / "inside");
    EXPECT_EQ(-1, SetAutoRun(false));
    EXPECT_EQ(-1, SetAutoRun(true));
}

TEST(ProgramStart, GoesToTheShellServiceAsAnArgumentVector) {
    auto shell = std::make_shared<RecordingShellBackend>();
    ScopedShellBackend scoped(shell);
    // Shell metacharacters in this string must arrive as one unchanged element of the recorded
    // argument vector.
    const std::u16string hostile = u"x; rm -rf ~ $(reboot) `id`";
    EXPECT_TRUE(RunProgram({u"/opt/app/setup.exe", hostile, u"/S"}));
    EXPECT_TRUE(ShellOpen(u"https://help.verbika.com/a\\b"));
    EXPECT_TRUE(ShellOpen(u"faqdata\\cloudfile\\说明.docx"));

    shell->SetStartResult(false);
    shell->SetOpenResult(false);
    // A document rather than a program: handed to the shell, and the start reports false.
    EXPECT_FALSE(RunProgram({u"/tmp/readme.txt"}));
    EXPECT_FALSE(ShellOpen(u"/tmp/readme.txt"));
    EXPECT_FALSE(RunProgram({}));
    EXPECT_FALSE(ShellOpen(u""));

    using Kind = RecordingShellBackend::Call::Kind;
    const auto calls = shell->Calls();
    // calls[2] shows ShellOpen turning backslashes into slashes in a relative path, while the URL
    // in calls[1] keeps them.
    ASSERT_EQ(6u, calls.size());
    EXPECT_EQ(Kind::Start, calls[0].kind);
    EXPECT_EQ((std::vector<std::string>{"/opt/app/setup.exe", "x; rm -rf ~ $(reboot) `id`", "/S"}), calls[0].args);
    EXPECT_EQ((std::vector<std::string>{"https://help.verbika.com/a\\b"}), calls[1].args);
    EXPECT_EQ((std::vector<std::string>{"faqdata/cloudfile/说明.docx"}), calls[2].args);
    EXPECT_EQ(Kind::Start, calls[3].kind);
    EXPECT_EQ(Kind::Open, calls[4].kind);
    EXPECT_EQ((std::vector<std::string>{"/tmp/readme.txt"}), calls[4].args);
}

TEST(OtherWindows, AnswerThroughTheDesktopLayer) {
    auto desktop = std::make_shared<FakeDesktopWindows>();
    // HandleFromForeignId turns a numeric window id into the HWND the fake is keyed by.
    const HWND chat = HandleFromForeignId(0x3a00007);
    const HWND mine = HandleFromForeignId(0x1200001);
    desktop->windows[chat] = {std::u16string(200, u'c'), u"客户 - 千牛接待台", 4242,
                              u"C:\\Program Files\\AliWorkbench.exe"};
    desktop->windows[mine] = {u"parlavoxWnd", u"", static_cast<uint32_t>(::getpid()), u""};
    ScopedDesktop scoped(desktop);

    EXPECT_EQ(127u, GetClassNameOfWindow(chat).size());
    EXPECT_EQ(u"客户 - 千牛接待台", GetWindowTextString(chat));
    EXPECT_EQ(u"C:\\Program Files\\AliWorkbench.exe", GetProcessNameOfWindow(chat));
    EXPECT_FALSE(IsOwnProcessWindow(chat));
    // Ownership is decided by comparing the window's process id with getpid.
    EXPECT_TRUE(IsOwnProcessWindow(mine));
    EXPECT_EQ(u"", GetProcessNameOfWindow(mine)); // its program is unknown to the desktop

    const HWND unknown = HandleFromForeignId(0x99);
    EXPECT_EQ(u"", GetProcessNameOfWindow(unknown));
    EXPECT_FALSE(IsOwnProcessWindow(unknown));
    EXPECT_EQ(u"", GetClassNameOfWindow(nullptr));
    EXPECT_EQ(u"", GetWindowTextString(nullptr));
    EXPECT_FALSE(IsOwnProcessWindow(nullptr));
    // A handle carrying kOwnWindowTag counts as own although the fake answers process id 0 for it,
    // so the tag alone decides.
    EXPECT_TRUE(IsOwnProcessWindow(reinterpret_cast<HWND>(kOwnWindowTag | 5)));
}

TEST(SystemTexts, LocalTimeTickAndProgramFolder) {
    // The injected clock fixes every field used in the text, so the zero padding of single-digit
    // fields can be checked.
    SetLocalTimeSource([] {
        SYSTEMTIME t;
        t.wYear = 2024;
        t.wMonth = 3;
        t.wDay = 2;
        t.wHour = 8;
        t.wMinute = 5;
        t.wSecond = 9;
        return t;
    });
    EXPECT_EQ("2024-03-02 08:05:09", GetLocalTimeText());
    SetLocalTimeSource(nullptr);

    const std::u16string tick = GetTickText();
    EXPECT_FALSE(tick.empty());
    EXPECT_EQ(std::u16string::npos, tick.find_first_not_of(u"0123456789"));

    const std::u16string folder = GetModuleFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(u'/', folder.back());
    // The module folder is the running program's parent folder plus a trailing slash.
    EXPECT_EQ(FromFsPath(GetProgramFilePath().parent_path()) + u"/", folder);
}
