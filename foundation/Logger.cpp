/*
 * Implements the process-wide logger: a static instance whose level filters each call, and whose
 * Write appends one time-stamped line to log.log in the logs folder. Info, Warn and Error, and
 * their UTF-16 forms, check the level and pass the text to Write; the UTF-16 forms convert it to
 * UTF-8 first. One mutex guards the logs folder, and Write also holds it while opening and
 * appending, so this process's lines do not interleave.
 */
#include "foundation/Logger.h"

#include "foundation/AppFolders.h"
#include "foundation/TextUtils.h"
#include "platform/win/WinTime.h"

#include <cstdio>

namespace fs = std::filesystem;

Logger& Logger::GetInstance() {
    static Logger logger;
    return logger;
}

// The folder defaults to logs under the data folder until SetLogsFolder moves it.
Logger::Logger() : m_logsFolder(GetDataFolder() / "logs") {}

bool Logger::IsEnabled() const {
    const int level = GetLevel();
    return level >= 1 && level <= 4;
}

fs::path Logger::LogsFolder() const {
    std::lock_guard lock(m_lock);
    return m_logsFolder;
}

fs::path Logger::LogPath() const {
    // Built from a locked copy of the folder, so a concurrent SetLogsFolder cannot tear the value
    // read.
    return LogsFolder() / "log.log";
}
fs::path Logger::OldLogPath() const {
    return LogsFolder() / "log.dat";
}
fs::path Logger::LogArchivePath() const {
    return LogsFolder() / "log.zip";
}

void Logger::SetLogsFolder(const fs::path& folder) {
    std::lock_guard lock(m_lock);
    m_logsFolder = folder;
}

void Logger::Write(std::string_view message) {
    // Local time; the formatting and line-end conversion happen before the lock, so only the file
    // write is serialised.
    const SYSTEMTIME now = GetLocalTime();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%d/%02d/%02d %02d:%02d:%02d ", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    std::string line = stamp;
    line += message;
    // A message that already ends in a line feed gets no second one; the stamp is always present,
    // so line is never empty here.
    if (line.back() != '\n') {
        line += '\n';
    }
    // The log has always been written in text mode: every line feed is stored as CR LF.
    std::string bytes;
    bytes.reserve(line.size() + 8);
    // For example, "a\nb" becomes "a\r\nb\r\n"; a CR already placed before an LF is kept, which
    // gives CR CR LF.
    for (const char c : line) {
        if (c == '\n') {
            bytes += '\r';
        }
        bytes += c;
    }
    std::lock_guard lock(m_lock);
    const fs::path path = m_logsFolder / "log.log";
    // The file is opened for each line in binary append mode; if opening fails, the line is
    // dropped without notice.
    if (FILE* file = std::fopen(path.c_str(), "ab")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}

void Logger::Info(std::string_view message) {
    if (GetLevel() == 1) {
        Write(message);
    }
}

void Logger::Warn(std::string_view message) {
    const int level = GetLevel();
    if (level >= 1 && level <= 3) {
        Write(message);
    }
}

void Logger::Error(std::string_view message) {
    if (IsEnabled()) {
        Write(message);
    }
}

void Logger::InfoW(std::u16string_view message) {
    if (GetLevel() == 1) {
        Write(Utf16ToUtf8(message));
    }
}

void Logger::WarnW(std::u16string_view message) {
    const int level = GetLevel();
    if (level >= 1 && level <= 3) {
        Write(Utf16ToUtf8(message));
    }
}

void Logger::ErrorW(std::u16string_view message) {
    if (IsEnabled()) {
        Write(Utf16ToUtf8(message));
    }
}

void Logger::LogMsgException(const char* what, unsigned message, uintptr_t wParam, intptr_t lParam,
                             std::string_view method) {
    // Filtered like Error; a null what prints "...", giving lines such as "Proc exception : ...
    // input-param : uMsg 275 wParam 1 lParam 0".
    if (!IsEnabled()) {
        return;
    }
    std::string text(method);
    text += " exception : ";
    text += what ? what : "...";
    text += " input-param : uMsg " + std::to_string(message) + " wParam " + std::to_string(wParam) + " lParam " +
            std::to_string(lParam);
    Write(text);
}
