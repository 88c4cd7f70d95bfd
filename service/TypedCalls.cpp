/*
 * The JSON POSTs, read as ApiResult<Dummy>; a UTF-16 address is converted to UTF-8 and takes the
 * same path.
 */
#include "service/TypedCalls.h"

ApiResult<Dummy> HttpPostJsonResult(const std::string& url, const std::string& body) {
    return typed_call_detail::ReadReply<Dummy>(HttpPostJson(url, {}, body), "HTTP POST JSON ", url, false);
}

ApiResult<Dummy> HttpPostJsonResult(const std::u16string& url, const std::string& body) {
    return HttpPostJsonResult(Utf16ToUtf8(url), body);
}
