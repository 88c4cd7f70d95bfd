#pragma once

#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "foundation/GlobalData.h"
#include "foundation/TextUtils.h"
#include "platform/win/testing/UiTestHarness.h"
#include "shell/LoginMsgWnd.h"
#include "tools/standin/StandinCertificates.h"
#include "tools/standin/StandinServer.h"
#include "tools/standin/StandinService.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace logintest {

// The accounts of the stand-in besides its sample account (agent@standin, parlavox-demo).
inline constexpr const char* kRefusedAccount = "refused@standin";
inline constexpr const char* kRefusedPassword = "pw-refused";
inline constexpr const char* kRefusedText = "账号已停用，请联系管理员";
inline constexpr const char* kNoticeAccount = "notice@standin";
inline constexpr const char* kNoticePassword = "pw-notice";
inline constexpr const char* kNoticeText = "您的试用期还剩3天";

// One stand-in service for the test program, on loopback, trusted through the CA setting.
class LoginServiceEnvironment : public ::testing::Environment {
public:
    static LoginServiceEnvironment& Get() { return *s_instance; }
    void SetUp() override;
    void TearDown() override;

    standin::StandinServer& Server() { return *m_server; }
    standin::StandinService& Service() { return *m_service; }

    static inline LoginServiceEnvironment* s_instance = nullptr;

private:
    std::filesystem::path m_folder;
    standin::CertificateFiles m_certificates;
    std::unique_ptr<standin::StandinServer> m_server;
    std::unique_ptr<standin::StandinService> m_service;
};

// What a login notice window showed before it was closed.
struct SeenNotice {
    std::u16string text;
    std::u16string mark;
    HWND owner = nullptr;
};

// Closes every login notice as soon as a modal loop runs it, and keeps what it showed. Its timer
// fires only in modal loops (the notice's own), never while a test pumps.
class NoticeCloser {
public:
    NoticeCloser();
    const std::vector<SeenNotice>& Seen() const { return *m_seen; }
    // Runs while a notice is open, before it is closed.
    std::function<void(CLoginMsgWnd&)> onOpen;

private:
    std::shared_ptr<std::vector<SeenNotice>> m_seen = std::make_shared<std::vector<SeenNotice>>();
    std::unique_ptr<RecordingWindow> m_window;
};

// Closes the first window of the class as soon as a modal loop runs it, and keeps its title.
class WindowCloser {
public:
    explicit WindowCloser(std::u16string className);
    const std::vector<std::u16string>& Titles() const { return *m_titles; }

private:
    std::shared_ptr<std::vector<std::u16string>> m_titles = std::make_shared<std::vector<std::u16string>>();
    std::unique_ptr<RecordingWindow> m_window;
};

// A data folder of its own per test, the build's program folder, the skin archive, fresh settings
// and a closed database.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static standin::StandinServer& Server() { return LoginServiceEnvironment::Get().Server(); }
    std::filesystem::path Home() const { return m_home; }
    std::filesystem::path UserFolder(const std::string& account) const { return m_home / "users" / account; }
    // The file's bytes, empty when missing.
    static std::string Read(const std::filesystem::path& path);
    // Everything the program wrote below the data folder (settings, logs), for secrets.
    std::string EverythingWritten() const;
    // Stores a remembered login in the machine settings file, as an earlier run would have.
    static void RememberLogin(const std::u16string& account, const std::u16string& password, bool autologin);
    // Pumps until the condition holds (another thread's reply may still be on its way); false after
    // a few seconds without it.
    bool PumpUntil(const std::function<bool()>& done);

    UiTestHarness m_ui;

private:
    std::filesystem::path m_home;
};

// The answer of a captcha question ("3 + 4 - 1 = ?") as a person reads it.
inline int SolveCaptcha(const std::u16string& question) {
    static const std::regex pattern(R"(^(\d) ([+-]) (\d) ([+-]) (\d) = \?$)");
    std::smatch match;
    const std::string text = Utf16ToUtf8(question);
    if (!std::regex_match(text, match, pattern)) {
        ADD_FAILURE() << "not a captcha question: " << text;
        return -100;
    }
    int value = std::stoi(match[1]);
    value += (match[2] == "+" ? 1 : -1) * std::stoi(match[3]);
    value += (match[4] == "+" ? 1 : -1) * std::stoi(match[5]);
    return value;
}

} // namespace logintest
