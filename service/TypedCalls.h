#pragma once

#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "service/ApiResult.h"
#include "service/HttpTransfers.h"
#include "service/HttpTransport.h"

#include <string>
#include <string_view>

// The typed service calls: the transport performs the request, the reply is read into
// ApiResult<T>. They never throw and never look at the service's code: a transport failure is code
// 0 with the transport's message (the GET: the HTTP status), an unreadable reply code 0 with
// "HTTP请求失败" (the GET: -1 with the reader's text) and an error line in the log.

inline constexpr std::string_view kReplyUnreadableText = "HTTP请求失败";
inline constexpr int kTypedCallTimeoutSeconds = 60;

namespace typed_call_detail {

template <class T>
ApiResult<T> ReadReply(const ResultData& result, std::string_view logPrefix, const std::string& url, bool isGet) {
    if (!result.success) {
        ApiResult<T> failed(Utf16ToUtf8(result.message));
        if (isGet) {
            failed.code = result.httpStatus;
        }
        return failed;
    }
    try {
        return ReadApiResult<T>(result.body);
    } catch (const std::exception& e) {
        Logger::GetInstance().Error(std::string(logPrefix) + RedactUrlForLog(url) +
                                    " fail to parse response: " + e.what());
        if (isGet) {
            ApiResult<T> failed{std::string(e.what())};
            failed.code = -1;
            return failed;
        }
        return ApiResult<T>(std::string(kReplyUnreadableText));
    }
}

} // namespace typed_call_detail

// Form POST of the fields.
template <class T> ApiResult<T> HttpPostResult(const std::string& url, const FieldMap& fields) {
    return typed_call_detail::ReadReply<T>(HttpPost(url, fields), "HTTP POST ", url, false);
}
template <class T> ApiResult<T> HttpPostResult(const std::u16string& url, const FieldMap& fields) {
    return HttpPostResult<T>(Utf16ToUtf8(url), fields);
}

// Multipart POST; the fields must name the file in "uploadFiles".
template <class T> ApiResult<T> HttpPostFileResult(const std::string& url, const FieldMap& fields) {
    return typed_call_detail::ReadReply<T>(HttpPostFiles(url, fields), "HTTP POST FILE ", url, false);
}

// JSON POST with the request parameters as headers.
ApiResult<Dummy> HttpPostJsonResult(const std::string& url, const std::string& body);
ApiResult<Dummy> HttpPostJsonResult(const std::u16string& url, const std::string& body);

// GET; the URL carries its query.
template <class T> ApiResult<T> HttpGetResult(const std::string& url) {
    return typed_call_detail::ReadReply<T>(HttpGet(url, kTypedCallTimeoutSeconds), "HTTP GET ", url, true);
}
