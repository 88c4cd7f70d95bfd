#pragma once

#include "StandinFixture.h"

#include "data/ConfigManager.h"
#include "data/DatabaseManager.h"
#include "platform/win/MessageData.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/TaskManager.h"
#include "tests/data/DatabaseTestSupport.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace synctest {

namespace fs = std::filesystem;

// One message a window got, with the data it carried.
struct Delivered {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    std::shared_ptr<MessageData> data;

    template <class T> const T* As() const { return dynamic_cast<const T*>(data.get()); }
    template <class T> const T* Value() const {
        const auto* value = dynamic_cast<const MessageValue<T>*>(data.get());
        return value ? &value->value : nullptr;
    }
};

// A window that keeps every message of the system's own it gets, with the data the message carried.
class ResultWindow {
public:
    explicit ResultWindow(std::u16string className = u"parlavox_TestWnd")
        : m_window(std::move(className), {}, [got = m_got](HWND, UINT message, WPARAM wParam, LPARAM lParam) {
              if (message < WM_USER) {
                  return std::optional<LRESULT>();
              }
              std::unique_ptr<MessageData> data = TakeMessageData<MessageData>();
              got->push_back({message, wParam, lParam, std::shared_ptr<MessageData>(std::move(data))});
              return std::optional<LRESULT>(0);
          }) {}

    HWND Handle() const { return m_window.Handle(); }
    const std::vector<Delivered>& All() const { return *m_got; }
    std::vector<Delivered> Of(UINT message) const {
        std::vector<Delivered> found;
        for (const Delivered& item : *m_got) {
            if (item.message == message) {
                found.push_back(item);
            }
        }
        return found;
    }
    size_t Count() const { return m_got->size(); }
    void Clear() { m_got->clear(); }

private:
    std::shared_ptr<std::vector<Delivered>> m_got = std::make_shared<std::vector<Delivered>>();
    RecordingWindow m_window;
};

// The stand-in, a UI thread with a virtual clock, and a logged-in account whose database is made
// from the build's template. The transport runs on real seconds here: what is slow is held by the
// test, not by time-outs.
class ServiceDbTest : public StandinTest {
protected:
    void SetUp() override {
        StandinTest::SetUp();
        SetTransportSecondLength(std::chrono::milliseconds(1000));
        Service().ResetData();
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_home = fs::temp_directory_path() / ("parlavox-sync-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(m_home);
        fs::create_directories(m_home);
        ::setenv("PARLAVOX_HOME", m_home.c_str(), 1);
        ::setenv("PARLAVOX_PROGRAM_DIR", PARLAVOX_TEST_PROGRAM_DIR, 1);
        GlobalData& data = GlobalData::GetInstance();
        data.systemConf = SystemConf();
        ConfigManager::GetInstance().ResetForTest();
        data.account = u"agent@acme";
        data.accountUser = u"agent";
        data.accountCompany = u"acme";
        OpenAccountDatabase();
        data.loggedIn = true;
        m_ui = std::make_unique<UiTestHarness>();
    }

    void TearDown() override {
        Release();
        Server().SetInterceptor(nullptr);
        TaskManager::GetInstance().Shutdown();
        TaskManager::GetInstance().SetSendRunner(nullptr);
        m_ui.reset();
        m_view.reset();
        Db().Close();
        GlobalData& data = GlobalData::GetInstance();
        data.loggedIn = false;
        data.faqSortWindow = nullptr;
        ::unsetenv("PARLAVOX_HOME");
        std::error_code ec;
        fs::remove_all(m_home, ec);
        StandinTest::TearDown();
    }

    static DatabaseManager& Db() { return DatabaseManager::GetInstance(); }

    // The database of GlobalData's account, made afresh from the build's template, opened.
    void OpenAccountDatabase() {
        GlobalData& data = GlobalData::GetInstance();
        ConfigManager::GetInstance().GetSystemSetting().account = data.account;
        const fs::path live = ToFsPath(ConfigManager::GetInstance().GetUserDbPath());
        fs::create_directories(live.parent_path());
        fs::copy_file(ToFsPath(data.systemConf.GetDbPath()), live, fs::copy_options::overwrite_existing);
        ASSERT_TRUE(Db().Open());
    }
    UiTestHarness& Ui() { return *m_ui; }

    // The test's own connection to the account database.
    dbtest::Connection& View() {
        if (!m_view) {
            m_view = std::make_unique<dbtest::Connection>(ToFsPath(ConfigManager::GetInstance().GetUserDbPath()),
                                                          AppSettings::Get(settings::kDatabaseKey));
        }
        return *m_view;
    }
    int Count(const std::string& sqlFrom) { return std::stoi(View().One("SELECT COUNT(*) FROM " + sqlFrom)); }

    // Delivers posted messages and moves the virtual clock on in small steps until done(): the
    // workers run on threads of their own and wait on that clock. False after 60 s of real time.
    bool RunUntil(const std::function<bool()>& done, uint64_t stepMs = 10) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            Ui().PumpUntilIdle();
            if (done()) {
                return true;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            Ui().AdvanceBy(stepMs);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The next count requests that pick chooses (count < 0: every one) wait at the stand-in until
    // Release; Held counts those that waited. Installs the stand-in's interceptor.
    void HoldRequests(std::function<bool(const standin::RecordedRequest&)> pick, int count = -1) {
        {
            std::lock_guard lock(m_holdLock);
            m_holdRemaining = count;
            m_released = false;
        }
        Server().SetInterceptor([this, pick](const standin::RecordedRequest& request, httplib::Response&) {
            std::unique_lock lock(m_holdLock);
            if (m_holdRemaining != 0 && !m_released && pick(request)) {
                if (m_holdRemaining > 0) {
                    --m_holdRemaining;
                }
                ++m_held;
                m_holdChanged.notify_all();
                m_holdChanged.wait(lock, [this] { return m_released; });
            }
            return false;
        });
    }
    void Release() {
        std::lock_guard lock(m_holdLock);
        m_released = true;
        m_holdChanged.notify_all();
    }
    int Held() {
        std::lock_guard lock(m_holdLock);
        return m_held;
    }

    // The paths of the recorded requests, in order.
    std::vector<std::string> RequestPaths() const {
        std::vector<std::string> paths;
        for (const standin::RecordedRequest& request : Server().Requests()) {
            paths.push_back(request.path);
        }
        return paths;
    }

    // The recorded requests of a path, as field maps.
    std::vector<std::map<std::string, std::string>> FieldsOf(const std::string& path) const {
        std::vector<std::map<std::string, std::string>> all;
        for (const standin::RecordedRequest& request : Server().Requests(path)) {
            std::map<std::string, std::string> fields(request.fields.begin(), request.fields.end());
            all.push_back(std::move(fields));
        }
        return all;
    }

    fs::path m_home;

private:
    std::unique_ptr<UiTestHarness> m_ui;
    std::unique_ptr<dbtest::Connection> m_view;
    std::mutex m_holdLock;
    std::condition_variable m_holdChanged;
    int m_holdRemaining = 0;
    int m_held = 0;
    bool m_released = true;
};

// Service rows of one scope, as the stand-in holds them.
inline nlohmann::json Answers(int type, int firstId, int count, const std::string& date = "2024-03-01 10:00:00",
                              int categoryId = 1) {
    nlohmann::json rows = nlohmann::json::array();
    for (int id = firstId; id < firstId + count; ++id) {
        rows.push_back({{"id", id},
                        {"type", type},
                        {"categoryId", categoryId},
                        {"question", "问题" + std::to_string(id)},
                        {"answer", "回复" + std::to_string(id)},
                        {"questionColor", ""},
                        {"images", nlohmann::json::array()},
                        {"medias", nlohmann::json::array()},
                        {"showOrder", id},
                        {"delFlag", 0},
                        {"userId", ""},
                        {"groupId", type == 3 ? 5 : 0},
                        {"updateDate", date}});
    }
    return rows;
}

// Replaces the replies of the stand-in.
inline void SetAnswers(standin::StandinService& service, nlohmann::json rows) {
    service.EditData([&](nlohmann::json& data) { data["answers"] = std::move(rows); });
}

} // namespace synctest
