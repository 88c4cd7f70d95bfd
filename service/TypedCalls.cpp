#include "service/TypedCalls.h"

#include "foundation/GlobalData.h"

ApiResult<Dummy> HttpPostJsonResult(const std::string& url, const std::string& body) {
    return typed_call_detail::ReadReply<Dummy>(
        HttpPostJson(url, GlobalData::GetInstance().loginUser.GetRequestParams(), body), "HTTP POST JSON ", url, false);
}

ApiResult<Dummy> HttpPostJsonResult(const std::u16string& url, const std::string& body) {
    return HttpPostJsonResult(Utf16ToUtf8(url), body);
}
