/*
 * Checks the text and dialog helpers through a test harness that stands in for message boxes and
 * file dialogs, replaying queued answers and recording each request in order. Formatting helpers
 * are checked on fixed inputs, and box and dialog helpers on what they asked of the harness. The
 * file-dialog tests and the platform-log test point the process-wide Logger at a per-process temp
 * folder and read its log.log. They then put back the saved folder, and level where changed, so
 * later tests keep their settings.
 */
#include "foundation/FileDialogs.h"
#include "foundation/Logger.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "platform/win/PlatformLog.h"
#include "platform/win/testing/UiTestHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A non-empty message wins whatever the result. Otherwise the text, or the default failure text
// when it is empty, gets a suffix chosen by the result. In these cases the suffix is the code as
// first-second for {28,0} and {0,500}, a network hint for a first value of 7, and nothing for
// {0,200}.
TEST(UiHelpers, OperationErrorTextsFollowTheLastServiceResult) {
    struct Case {
        std::u16string message;
        std::u16string text;
        LastServiceResult last;
        std::u16string expected;
    };
    const std::vector<Case> cases = {
        {u"", u"", {28, 0}, u"操作失败，请稍候再试（错误码：28-0）"},
        {u"", u"", {0, 500}, u"操作失败，请稍候再试（错误码：0-500）"},
        {u"", u"话术移动失败，请稍候再试", {7, 0}, u"话术移动失败，请稍候再试（请确认网络是否正常）"},
        {u"", u"话术排序失败，请稍候再试", {0, 200}, u"话术排序失败，请稍候再试"},
        {u"分类名称已存在", u"x", {28, 0}, u"分类名称已存在"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatOperationError(c.message, c.text, c.last), c.expected);
    }

    // Without the overload the installed source answers.
    SetLastServiceResultSource([] { return LastServiceResult{0, 500}; });
    EXPECT_EQ(FormatOperationError(u"", u""), u"操作失败，请稍候再试（错误码：0-500）");
    // Clearing the source keeps it from reaching later tests. With no source the result counts as
    // {0,0}, which still adds the code suffix.
    SetLastServiceResultSource(nullptr);
    EXPECT_EQ(FormatOperationError(u"", u"失败"), u"失败（错误码：0-0）");
}

// 62,914,560 bytes is exactly 60 × 1,048,576, shown as 60.0 MB, while 1023 stays in bytes. An
// empty message gets the default text and a blank line; a given message gets a single line break.
TEST(UiHelpers, FileTooLargeNamesTheSize) {
    EXPECT_EQ(FormatFileTooLarge(u"", 62'914'560), u"文件超过大小限制\n\n- 您的文件大小为 60.0 MB");
    EXPECT_EQ(FormatFileTooLarge(u"图片太大", 1023), u"图片太大\n- 您的文件大小为 1023 B");
}

// Types 1 and 3 have names and 0 and 4 come back empty, with the bool choosing the wording. The
// capitalised "Public" gives 0, and an unknown type such as 9 gives an empty key.
TEST(UiHelpers, ScopeNamesAndKeys) {
    EXPECT_EQ(GetScopeName(1, false), u"公共");
    EXPECT_EQ(GetScopeName(3, true), u"部门知识库");
    EXPECT_EQ(GetScopeName(4, false), u"");
    EXPECT_EQ(GetScopeName(0, true), u"");
    EXPECT_EQ(ScopeKeyToType("private"), 2);
    EXPECT_EQ(ScopeKeyToType("Public"), 0);
    EXPECT_EQ(ScopeTypeToKey(3), "group");
    EXPECT_EQ(ScopeTypeToKey(9), "");
    EXPECT_TRUE(IsValidScopeType(2));
    EXPECT_FALSE(IsValidScopeType(-1));
}

// Each queued answer is returned to the next box. Both requests must carry the program icon, and
// the permission box adds MB_ICONERROR to MB_SYSTEMMODAL.
TEST(UiHelpers, BoxesAreSystemModalWithTheProgramIcon) {
    UiTestHarness ui;
    ui.MessageBoxes().Answer(IDOK);
    EXPECT_EQ(ShowNoEditPermissionBox(nullptr), IDOK);
    ui.MessageBoxes().Answer(IDYES);
    EXPECT_EQ(ShowMessageBox(nullptr, kMsgImagesDownloading, kProductCaption, MB_YESNO | MB_SYSTEMMODAL), IDYES);

    const std::vector<MessageBoxRequest> asked = ui.MessageBoxes().Requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].text, u"您没有编辑知识库的权限");
    EXPECT_EQ(asked[0].caption, u"Verbika客服聊天助手");
    EXPECT_EQ(asked[0].style, static_cast<UINT>(MB_SYSTEMMODAL | MB_ICONERROR));
    EXPECT_TRUE(asked[0].programIcon);
    EXPECT_TRUE(asked[1].programIcon);
}

// Gives each test process its own log folder, named after the process id, and LogText reads its
// log.log. TearDown restores the saved folder before deleting this one.
class FileDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_logs = std::filesystem::temp_directory_path() / ("parlavox-dialog-logs-" + std::to_string(::getpid()));
        std::filesystem::create_directories(m_logs);
        m_savedLogs = Logger::GetInstance().LogsFolder();
        Logger::GetInstance().SetLogsFolder(m_logs);
    }
    void TearDown() override {
        Logger::GetInstance().SetLogsFolder(m_savedLogs);
        std::filesystem::remove_all(m_logs);
    }
    std::string LogText() const {
        std::ifstream in(m_logs / "log.log", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    UiTestHarness m_ui;
    std::filesystem::path m_logs;
    std::filesystem::path m_savedLogs;
    // The length 20 is given because the pointer constructor would stop at the first NUL. It is
    // "Excel" (5) and a NUL, "*.xls;*.xlsx" (12) and a NUL, plus the closing NUL: one name/pattern
    // pair.
    const std::u16string m_filter = std::u16string(u"Excel\0*.xls;*.xlsx\0\0", 20);
};

TEST_F(FileDialogsTest, OpenDialogsReturnTheChosenFiles) {
    RecordingWindow owner(u"parlavox_UploadFileWnd");
    m_ui.FileDialogs().Answer({u"/home/agent/话术.xls"});
    EXPECT_EQ(ShowOpenFileDialog(owner.Handle(), m_filter, u"选择文件"), u"/home/agent/话术.xls");

    // Two hundred names of about fifty characters each make a selection of some ten thousand
    // characters, all of which must come back in order.
    std::vector<std::u16string> many;
    for (int i = 0; i < 200; ++i) {
        many.push_back(u"/home/agent/images/a-rather-long-picture-name-" + std::u16string(1, u'a' + i % 26) + u".png");
    }
    m_ui.FileDialogs().Answer(many);
    EXPECT_EQ(ShowOpenFilesDialog(owner.Handle(), m_filter, u"选择图片"), many);

    const std::vector<FileDialogRequest> asked = m_ui.FileDialogs().Requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Open);
    EXPECT_EQ(asked[0].owner, owner.Handle());
    EXPECT_EQ(asked[0].title, u"选择文件");
    // The recorded request splits the filter into pairs, so the patterns arrive without their
    // display name.
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_EQ(asked[0].filters[0].patterns, u"*.xls;*.xlsx");
    EXPECT_EQ(asked[1].kind, FileDialogKind::OpenMultiple);

    // Cancelled: empty, and nothing said to the agent.
    EXPECT_EQ(ShowOpenFileDialog(owner.Handle(), m_filter, u"选择文件"), u"");
    // Both queued answers are used up, so these calls see a cancel, and the multi-select helper
    // gives an empty list.
    EXPECT_TRUE(ShowOpenFilesDialog(owner.Handle(), m_filter, u"选择文件").empty());
    EXPECT_TRUE(m_ui.MessageBoxes().Requests().empty());
}

// The default extension is taken from after the dot of the proposed name; a name without one gives
// none.
TEST_F(FileDialogsTest, SaveDialogProposesTheNameAndItsExtension) {
    m_ui.FileDialogs().Answer({u"/home/agent/export.kalvendo"});
    EXPECT_EQ(ShowSaveFileDialog(nullptr, m_filter, u"导出", u"export.kalvendo"), u"/home/agent/export.kalvendo");
    ShowSaveFileDialog(nullptr, m_filter, u"导出", u"noextension");
    const std::vector<FileDialogRequest> asked = m_ui.FileDialogs().Requests();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].kind, FileDialogKind::Save);
    EXPECT_EQ(asked[0].proposedName, u"export.kalvendo");
    EXPECT_EQ(asked[0].defaultExt, u"kalvendo");
    EXPECT_EQ(asked[1].defaultExt, u"");
}

// Fail makes the next dialog fail with that code. Each helper then returns an empty path, shows an
// error box with the code in lower-case hex, and logs the same text, with open and save using
// different wording.
TEST_F(FileDialogsTest, ADialogThatCannotOpenIsLoggedAndShown) {
    m_ui.FileDialogs().Fail(0x8001010E);
    EXPECT_EQ(ShowOpenFileDialog(nullptr, m_filter, u"选择文件"), u"");
    m_ui.FileDialogs().Fail(0xC0000005);
    EXPECT_EQ(ShowSaveFileDialog(nullptr, m_filter, u"导出", u"a.csv"), u"");

    const std::vector<MessageBoxRequest> shown = m_ui.MessageBoxes().Requests();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, u"系统文件选择窗口打开失败（0x8001010e）");
    EXPECT_EQ(shown[1].text, u"系统保存文件窗口打开失败（0xc0000005）");
    EXPECT_EQ(shown[0].caption, u"Verbika客服聊天助手");
    EXPECT_EQ(shown[0].style, static_cast<UINT>(MB_SYSTEMMODAL | MB_ICONERROR));
    const std::string log = LogText();
    EXPECT_NE(log.find("系统文件选择窗口打开失败（0x8001010e）"), std::string::npos);
    EXPECT_NE(log.find("系统保存文件窗口打开失败（0xc0000005）"), std::string::npos);
}

// Once connected, PlatformLog lines reach the Logger, which at level 3 drops the Info line and
// keeps the Warn one. Sink, level and folder are restored before the file is read.
TEST(UiHelpers, PlatformLinesReachTheLogger) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("parlavox-platform-log-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    Logger& logger = Logger::GetInstance();
    const auto savedFolder = logger.LogsFolder();
    const int savedLevel = logger.GetLevel();
    logger.SetLogsFolder(folder);
    logger.SetLevel(3);
    ConnectPlatformLogToLogger();
    PlatformLog(PlatformLogLevel::Info, "not at level 3");
    PlatformLog(PlatformLogLevel::Warn, "window did not close");
    SetPlatformLogSink(nullptr);
    logger.SetLevel(savedLevel);
    logger.SetLogsFolder(savedFolder);

    std::ifstream in(folder / "log.log", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str().find("not at level 3"), std::string::npos);
    EXPECT_NE(text.str().find("window did not close"), std::string::npos);
    std::filesystem::remove_all(folder);
}

} // namespace
