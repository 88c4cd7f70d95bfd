/*
 * Checks where SystemConf puts its paths, with the data and program folders taken from two
 * environment variables set by the fixture, whether it keeps the program folder once read, how
 * CreateDataFolders builds the data tree and reports the first failure, and that LogOsInfo writes
 * only at log level 1. Folder names hold Chinese characters and a space to exercise non-ASCII
 * paths.
 */
#include "foundation/SystemConf.h"

#include "TestSupport.h"
#include "foundation/FileUtils.h"
#include "foundation/Logger.h"

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

enum class Root { Program, Data };

struct GetterCase {
    const char* name;
    // A std::function accepts the pointers to member functions listed below and calls them with
    // the SystemConf passed as its first argument.
    std::function<std::u16string(SystemConf&)> getter;
    Root root;
    std::u16string relative;
};

class SystemConfTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so the temporary folder exists before both variables
    // name paths inside it, and destroyed in reverse, restoring the variables before the folder is
    // removed; neither named folder is created here.
    TempDir m_dir{"parlavox-数据"};
    ScopedEnv m_home{"PARLAVOX_HOME", (m_dir / "数据 folder").string()};
    ScopedEnv m_program{"PARLAVOX_PROGRAM_DIR", (m_dir / "程序").string()};

    // Both roots end in a slash, matching the folders the getters return, so a case with an empty
    // relative part checks the root itself.
    std::u16string DataRoot() const { return FromFsPath(m_dir / "数据 folder") + u"/"; }
    std::u16string ProgramRoot() const { return FromFsPath(m_dir / "程序") + u"/"; }
};

} // namespace

// Read-only assets come from the program folder; everything the system writes lies in the data
// folder.
TEST_F(SystemConfTest, EveryPathLiesInItsFolder) {
    // The database file is the one entry besides GetAppPath that lies under the program folder.
    const std::vector<GetterCase> cases = {
        {"GetAppPath", &SystemConf::GetAppPath, Root::Program, u""},
        {"GetDbPath", &SystemConf::GetDbPath, Root::Program, u"users/faq.edb"},
        {"GetDataPath", &SystemConf::GetDataPath, Root::Data, u""},
        {"GetUsersPath", &SystemConf::GetUsersPath, Root::Data, u"users/"},
        {"GetConfPath", &SystemConf::GetConfPath, Root::Data, u"users/conf.dat"},
        {"GetSetupExePath", &SystemConf::GetSetupExePath, Root::Data, u"data/setup.exe"},
        {"GetCloudFilePath", &SystemConf::GetCloudFilePath, Root::Data, u"faqdata/cloudfile/"},
        {"GetEmoticonPath", &SystemConf::GetEmoticonPath, Root::Data, u"faqdata/emoticon/"},
        {"GetImagesPath", &SystemConf::GetImagesPath, Root::Data, u"faqdata/images/"},
        {"GetCoversPath", &SystemConf::GetCoversPath, Root::Data, u"faqdata/covers/"},
        {"GetTempPath", &SystemConf::GetTempPath, Root::Data, u"faqdata/temp/"},
        {"GetTempImagesPath", &SystemConf::GetTempImagesPath, Root::Data, u"faqdata/temp/images/"},
        {"GetExportCsvPath", &SystemConf::GetExportCsvPath, Root::Data, u"faqdata/temp/export.csv"},
        {"GetExportZipPath", &SystemConf::GetExportZipPath, Root::Data, u"faqdata/temp/export.zip"},
        {"GetExportPackagePath", &SystemConf::GetExportPackagePath, Root::Data, u"faqdata/temp/export.kalvendo"},
        {"GetLogsPath", &SystemConf::GetLogsPath, Root::Data, u"logs/"},
        {"GetLogDatPath", &SystemConf::GetLogDatPath, Root::Data, u"logs/log.dat"},
        {"GetLogZipPath", &SystemConf::GetLogZipPath, Root::Data, u"logs/log.zip"},
    };
    SystemConf conf;
    for (const GetterCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string root = c.root == Root::Program ? ProgramRoot() : DataRoot();
        EXPECT_EQ(root + c.relative, c.getter(conf));
    }
}

TEST_F(SystemConfTest, ProgramFolderIsKeptOnceKnown) {
    SystemConf conf;
    const std::u16string first = conf.GetAppPath();
    // Changing the variable after the first read leaves this object unchanged, and the database
    // path follows the kept folder too.
    ScopedEnv moved("PARLAVOX_PROGRAM_DIR", (m_dir / "elsewhere").string());
    EXPECT_EQ(first, conf.GetAppPath());
    EXPECT_EQ(first + u"users/faq.edb", conf.GetDbPath());
}

TEST_F(SystemConfTest, CreatesTheFolderTreeUnderAChineseDataFolder) {
    SystemConf conf;
    std::u16string reported;
    conf.folderErrorReporter = [&](std::u16string_view text) { reported = text; };
    ASSERT_TRUE(conf.CreateDataFolders());
    EXPECT_TRUE(reported.empty());
    for (const char* folder : {"faqdata/images", "faqdata/covers", "faqdata/temp", "faqdata/cloudfile",
                               "faqdata/emoticon", "users", "logs"}) {
        EXPECT_TRUE(fs::is_directory(m_dir / "数据 folder" / folder)) << folder;
    }
    EXPECT_TRUE(conf.CreateDataFolders()); // existing folders are fine
}

// A file standing where a folder belongs: the way to make creation fail when running as root.
TEST_F(SystemConfTest, StopsAtTheFirstFolderThatCannotBeMade) {
    SystemConf conf;
    fs::create_directories(m_dir / "数据 folder" / "faqdata");
    // The file named images stands where a folder belongs; the checks below show it is tried
    // first, since none of the other folders is made after it fails.
    testsupport::WriteFile(m_dir / "数据 folder" / "faqdata" / "images", "not a folder");
    std::u16string reported;
    conf.folderErrorReporter = [&](std::u16string_view text) { reported = text; };
    EXPECT_FALSE(conf.CreateDataFolders());
    // The report is a fixed message followed by the full path of the folder that failed.
    EXPECT_EQ(u"目录创建失败。请您手动创建以下目录：\n\n" + conf.GetImagesPath(), reported);
    for (const char* folder :
         {"faqdata/covers", "faqdata/temp", "faqdata/cloudfile", "faqdata/emoticon", "users", "logs"}) {
        EXPECT_FALSE(fs::exists(m_dir / "数据 folder" / folder)) << folder;
    }
}

TEST_F(SystemConfTest, LogsFolderFailureIsNotReported) {
    SystemConf conf;
    fs::create_directories(m_dir / "数据 folder");
    // A file in place of logs blocks only that folder, yet CreateDataFolders still answers true
    // and reports nothing.
    testsupport::WriteFile(m_dir / "数据 folder" / "logs", "not a folder");
    bool reported = false;
    conf.folderErrorReporter = [&](std::u16string_view) { reported = true; };
    EXPECT_TRUE(conf.CreateDataFolders());
    EXPECT_FALSE(reported);
}

TEST_F(SystemConfTest, LogsTheSystemAtLevelOneOnly) {
    Logger& log = Logger::GetInstance();
    const fs::path oldFolder = log.LogsFolder();
    const int oldLevel = log.GetLevel();
    log.SetLogsFolder(m_dir.Path());
    SystemConf conf;
    // At level 2 the call must not even create the log file.
    log.SetLevel(2);
    conf.LogOsInfo();
    EXPECT_FALSE(fs::exists(m_dir / "log.log"));
    log.SetLevel(1);
    conf.LogOsInfo();
    log.SetLevel(oldLevel);
    log.SetLogsFolder(oldFolder);
    const std::string text = testsupport::ReadFile(m_dir / "log.log");
    EXPECT_NE(std::string::npos, text.find("os info : "));
    // The written flag must match conf.runAsAdmin, which itself is 1 exactly when the effective
    // user id is 0.
    EXPECT_NE(std::string::npos, text.find(", win10lesser=0, run as admin=" + std::to_string(conf.runAsAdmin)));
    EXPECT_EQ(::geteuid() == 0 ? 1 : 0, conf.runAsAdmin);
}
