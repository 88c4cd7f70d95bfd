/*
 * Checks the Logger singleton writing to log.log in a temporary folder: which levels let which
 * calls through, how line ends are written, the exception line's format, and behaviour when the
 * folder is missing. A fixed local time source makes every line's time prefix predictable.
 * TearDown puts back the level, folder and time source, because the logger is shared with other
 * tests.
 */
#include "foundation/Logger.h"

#include "foundation/FileUtils.h"
#include "platform/win/WinTime.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = fs::temp_directory_path() / ("logger-test-" + std::to_string(::getpid()));
        fs::create_directories(m_folder);
        // The current folder is saved so TearDown can restore it for later tests.
        m_oldFolder = Logger::GetInstance().LogsFolder();
        Logger::GetInstance().SetLogsFolder(m_folder);
        // Every line gets the same fixed time prefix, which lets whole file contents be compared.
        SetLocalTimeSource([] {
            SYSTEMTIME st;
            st.wYear = 2025;
            st.wMonth = 3;
            st.wDay = 5;
            st.wHour = 9;
            st.wMinute = 7;
            st.wSecond = 3;
            return st;
        });
    }
    void TearDown() override {
        Logger::GetInstance().SetLevel(0);
        Logger::GetInstance().SetLogsFolder(m_oldFolder);
        SetLocalTimeSource(nullptr);
        fs::remove_all(m_folder);
    }
    std::string Contents() const {
        std::ifstream in(m_folder / "log.log", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    // Info, Warn, Error, wide forms and the exception line at the current level.
    void WriteOneOfEach() {
        Logger& log = Logger::GetInstance();
        log.Info("i");
        log.Warn("w");
        log.Error("e");
        log.InfoW(u"iw");
        log.WarnW(u"ww");
        log.ErrorW(u"ew");
        // A null exception text is written as "...".
        log.LogMsgException(nullptr, 1, 2, -3, "CWnd::HandleMessage");
    }

    fs::path m_folder;
    fs::path m_oldFolder;
};

TEST_F(LoggerTest, LevelsDecideWhatIsWritten) {
    const std::string p = "2025/03/05 09:07:03 ";
    const std::string ex = p + "CWnd::HandleMessage exception : ... input-param : uMsg 1 wParam 2 lParam -3\r\n";
    struct Case {
        int level;
        std::string expected;
    };
    // Level 1 writes everything. Levels 2 and 3 drop info, and level 4 keeps only errors and the
    // exception line. Levels 0 and 5 write nothing and do not create the file.
    const std::vector<Case> cases = {
        {0, ""},
        {1, p + "i\r\n" + p + "w\r\n" + p + "e\r\n" + p + "iw\r\n" + p + "ww\r\n" + p + "ew\r\n" + ex},
        {2, p + "w\r\n" + p + "e\r\n" + p + "ww\r\n" + p + "ew\r\n" + ex},
        {3, p + "w\r\n" + p + "e\r\n" + p + "ww\r\n" + p + "ew\r\n" + ex},
        {4, p + "e\r\n" + p + "ew\r\n" + ex},
        {5, ""},
    };
    for (const Case& c : cases) {
        // The file is removed before each case, so the contents belong to that level alone.
        fs::remove(m_folder / "log.log");
        Logger::GetInstance().SetLevel(c.level);
        WriteOneOfEach();
        EXPECT_EQ(Contents(), c.expected) << "level " << c.level;
        if (c.expected.empty()) {
            EXPECT_FALSE(fs::exists(m_folder / "log.log")) << "level " << c.level;
        }
    }
}

TEST_F(LoggerTest, LineEndsAreAddedOnceAndStoredAsCrLf) {
    Logger& log = Logger::GetInstance();
    // A line end is added only when missing, and an empty message still writes its prefix and
    // CRLF. An inner newline becomes CRLF without a second prefix.
    log.Write("x");
    log.Write("y\n");
    log.Write("");
    log.Write("a\nb");
    EXPECT_EQ(Contents(), "2025/03/05 09:07:03 x\r\n2025/03/05 09:07:03 y\r\n2025/03/05 09:07:03 \r\n"
                          "2025/03/05 09:07:03 a\r\nb\r\n");
}

TEST_F(LoggerTest, ExceptionLineCarriesItsText) {
    Logger& log = Logger::GetInstance();
    log.SetLevel(4);
    // The given text appears between "exception :" and "input-param".
    log.LogMsgException("bad_alloc", 4116, 7, 0, "CAddCloudFileWnd::HandleCustomMessage");
    EXPECT_EQ(Contents(), "2025/03/05 09:07:03 CAddCloudFileWnd::HandleCustomMessage exception : bad_alloc "
                          "input-param : uMsg 4116 wParam 7 lParam 0\r\n");
}

TEST_F(LoggerTest, MissingFolderLosesTheLineSilently) {
    Logger& log = Logger::GetInstance();
    // Writing to a missing folder neither creates it nor reports an error. The old-log and archive
    // paths are still derived from the folder.
    log.SetLogsFolder(m_folder / "missing");
    log.SetLevel(1);
    log.Error("lost");
    EXPECT_FALSE(fs::exists(m_folder / "missing"));
    EXPECT_EQ(log.OldLogPath(), m_folder / "missing" / "log.dat");
    EXPECT_EQ(log.LogArchivePath(), m_folder / "missing" / "log.zip");
}

} // namespace
