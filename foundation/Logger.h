#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

// The one log writer of the process. Writes nothing until the login sets a level:
//   Info at level 1; Warn at 1 to 3; Error at 1 to 4; 0 and 5+ write nothing.
// Lines are "YYYY/MM/DD hh:mm:ss message" with CR LF ends, appended to logs/log.log.
class Logger {
public:
    static Logger& GetInstance();

    int GetLevel() const { return m_level.load(std::memory_order_relaxed); }
    void SetLevel(int level) { m_level.store(level, std::memory_order_relaxed); }
    // True at the levels that write errors (1 to 4).
    bool IsEnabled() const;

    // Appends one line whatever the level; the callers above filter.
    void Write(std::string_view message);
    void Info(std::string_view message);
    void Warn(std::string_view message);
    void Error(std::string_view message);
    void InfoW(std::u16string_view message);
    void WarnW(std::u16string_view message);
    void ErrorW(std::u16string_view message);
    // The error line of a window's message handler that caught an exception; what may be null.
    void LogMsgException(const char* what, unsigned message, uintptr_t wParam, intptr_t lParam,
                         std::string_view method);

    std::filesystem::path LogsFolder() const;
    std::filesystem::path LogPath() const;
    // The previous run's log and its upload archive.
    std::filesystem::path OldLogPath() const;
    std::filesystem::path LogArchivePath() const;
    // The logs folder is the data folder's "logs"; the program start and tests may move it.
    void SetLogsFolder(const std::filesystem::path& folder);

private:
    Logger();

    std::atomic<int> m_level{0};
    mutable std::mutex m_lock;
    std::filesystem::path m_logsFolder;
};
