/*
 * Implements the helpers that windows share for message boxes, scope names and error texts. Scope
 * types 1 to 3 index one table holding each scope's short name, long name and key. The last-result
 * source is a process-wide std::function guarded by a mutex: the service layer installs it, and
 * the one-argument FormatOperationError reads it through GetLastServiceResult. Failure texts
 * prefer the service's message; otherwise they add a network hint or the transport and HTTP codes.
 */
#include "foundation/UiHelpers.h"

#include "foundation/FileUtils.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "platform/win/PlatformLog.h"

#include <mutex>

namespace {

constexpr std::u16string_view kOperationFailed = u"操作失败，请稍候再试";
constexpr std::u16string_view kCheckNetwork = u"（请确认网络是否正常）";
constexpr std::u16string_view kErrorCodeOpen = u"（错误码：";
constexpr std::u16string_view kErrorCodeClose = u"）";
constexpr std::u16string_view kFileTooLarge = u"文件超过大小限制\n";
constexpr std::u16string_view kYourFileSize = u"\n- 您的文件大小为 ";

// The values of libcurl's CURLE_OK and CURLE_COULDNT_CONNECT, compared against
// LastServiceResult::transportCode.
constexpr int kCurlOk = 0;
constexpr int kCurlCouldntConnect = 7;

struct ScopeNames {
    std::u16string_view shortName;
    std::u16string_view longName;
    std::string_view key;
};
// Indexed by scope type minus one, so the order must stay public, private, group to match
// IsValidScopeType's 1..3 range and ScopeKeyToType's i + 1.
constexpr ScopeNames kScopes[] = {
    {u"公共", u"公共知识库", "public"},
    {u"个人", u"个人知识库", "private"},
    {u"部门", u"部门知识库", "group"},
};

std::mutex g_sourceLock;
LastServiceResultSource g_source;

} // namespace

int ShowMessageBox(HWND owner, std::u16string_view text, std::u16string_view caption, UINT style) {
    return MessageBoxWithProgramIcon(owner, text, caption, style);
}

int ShowNoEditPermissionBox(HWND owner) {
    return ShowMessageBox(owner, kMsgNoEditRight, kProductCaption, MB_SYSTEMMODAL | MB_ICONERROR);
}

// max counts UTF-16 code units, not characters. Example: "abcdef" with max 4 gives "abcd...",
// seven units long.
std::u16string CutName(std::u16string_view name, size_t max) {
    if (name.size() <= max) {
        return std::u16string(name);
    }
    return std::u16string(name.substr(0, max)) + u"...";
}

std::u16string GetScopeName(int scopeType, bool longName) {
    if (!IsValidScopeType(scopeType)) {
        return {};
    }
    const ScopeNames& names = kScopes[scopeType - 1];
    return std::u16string(longName ? names.longName : names.shortName);
}

bool IsValidScopeType(int scopeType) {
    return scopeType >= 1 && scopeType <= 3;
}

// An exact, case-sensitive match; an unknown or empty key gives 0, which IsValidScopeType rejects.
int ScopeKeyToType(std::string_view key) {
    for (int i = 0; i < 3; ++i) {
        if (kScopes[i].key == key) {
            return i + 1;
        }
    }
    return 0;
}

std::string ScopeTypeToKey(int scopeType) {
    return IsValidScopeType(scopeType) ? std::string(kScopes[scopeType - 1].key) : std::string();
}

void SetLastServiceResultSource(LastServiceResultSource source) {
    std::lock_guard lock(g_sourceLock);
    g_source = std::move(source);
}

// Copies the function under the lock and calls it outside, so a slow source never holds the lock.
// A concurrent replacement cannot destroy the function while it runs. With no source installed the
// result is {0, 0}.
LastServiceResult GetLastServiceResult() {
    LastServiceResultSource source;
    {
        std::lock_guard lock(g_sourceLock);
        source = g_source;
    }
    return source ? source() : LastServiceResult{};
}

std::u16string FormatOperationError(std::u16string_view serviceMessage, std::u16string_view failureText) {
    return FormatOperationError(serviceMessage, failureText, GetLastServiceResult());
}

// Examples with empty message and failure text: {0, 200} gives the bare fallback; {7, 0} adds the
// network hint; {28, 0} adds "（错误码：28-0）". The default {0, 0} seen before a source is installed
// also takes the last branch and shows "0-0".
std::u16string FormatOperationError(std::u16string_view serviceMessage, std::u16string_view failureText,
                                    const LastServiceResult& last) {
    if (!serviceMessage.empty()) {
        return std::u16string(serviceMessage);
    }
    std::u16string text(failureText.empty() ? kOperationFailed : failureText);
    if (last.transportCode == kCurlOk && last.httpStatus == 200) {
        return text;
    }
    if (last.transportCode == kCurlCouldntConnect && last.httpStatus == 0) {
        return text + std::u16string(kCheckNetwork);
    }
    return text + std::u16string(kErrorCodeOpen) + AsciiToUtf16(std::to_string(last.transportCode)) + u"-" +
           AsciiToUtf16(std::to_string(last.httpStatus)) + std::u16string(kErrorCodeClose);
}

std::u16string FormatFileTooLarge(std::u16string_view text, int64_t size) {
    std::u16string out(text.empty() ? kFileTooLarge : text);
    return out + std::u16string(kYourFileSize) + FormatFileSize(size);
}

// Levels other than the three handled are dropped.
void ConnectPlatformLogToLogger() {
    SetPlatformLogSink([](PlatformLogLevel level, std::string_view message) {
        Logger& logger = Logger::GetInstance();
        switch (level) {
        case PlatformLogLevel::Info:
            logger.Info(message);
            break;
        case PlatformLogLevel::Warn:
            logger.Warn(message);
            break;
        case PlatformLogLevel::Error:
            logger.Error(message);
            break;
        }
    });
}
