// The sign-up steps: an SMS code for a mobile number, its check, then the company. The account
// made by the last step logs in like any other.

#include "foundation/Digest.h"
#include "tools/standin/StandinDetail.h"
#include "tools/standin/StandinService.h"

#include <string>

namespace standin {

using namespace detail;
using json = nlohmann::json;

namespace {

bool Signed(const RecordedRequest& request) {
    return request.Field("token") == SignWithAppToken(request.Field("time"));
}

bool MobileTaken(const json& data, const std::string& mobile) {
    if (mobile == kTakenMobile) {
        return true;
    }
    for (const json& account : data["accounts"]) {
        if (account["user"].value("fullName", "") == "admin@" + mobile) {
            return true;
        }
    }
    return false;
}

} // namespace

void StandinService::InstallSignUpRoutes() {
    const RouteOptions open = RouteOptions::Open();
    m_server.Route(
        "POST", "/client/register/step1",
        [this](const RecordedRequest& request, httplib::Response& response) {
            const std::string mobile = request.Field("mobile");
            if (!Signed(request)) {
                Reply(response, 0, "签名错误");
                return;
            }
            std::lock_guard lock(m_lock);
            if (MobileTaken(m_data, mobile)) {
                Reply(response, 0, std::string(kMobileTaken) + "，请直接登录");
                return;
            }
            const std::string smsId = "sms-" + mobile;
            m_data["signUp"]["sms"][smsId] = mobile;
            Reply(response, 1, "", {{"smsId", smsId}});
        },
        open);
    m_server.Route(
        "POST", "/client/register/step2",
        [this](const RecordedRequest& request, httplib::Response& response) {
            if (!Signed(request)) {
                Reply(response, 0, "签名错误");
                return;
            }
            std::lock_guard lock(m_lock);
            const json& sms = m_data["signUp"]["sms"];
            const std::string smsId = request.Field("smsId");
            if (!sms.contains(smsId) || sms[smsId] != request.Field("mobile") ||
                request.Field("code") != kSignUpSmsCode) {
                Reply(response, 0, "");
                return;
            }
            const std::string session = "session-" + smsId;
            m_data["signUp"]["sessions"][session] = request.Field("mobile");
            Reply(response, 1, "", {{"sessionId", session}});
        },
        open);
    m_server.Route(
        "POST", "/client/register/finish",
        [this](const RecordedRequest& request, httplib::Response& response) {
            if (!Signed(request)) {
                Reply(response, 0, "签名错误");
                return;
            }
            std::lock_guard lock(m_lock);
            json& sessions = m_data["signUp"]["sessions"];
            const std::string session = request.QueryParam("JSESSIONID");
            if (!sessions.contains(session)) {
                Reply(response, 0, "注册已过期，请重新获取验证码");
                return;
            }
            const std::string mobile = sessions[session];
            if (MobileTaken(m_data, mobile)) {
                Reply(response, 0, kMobileTaken);
                return;
            }
            sessions.erase(session);
            json user = SampleData()["accounts"][0]["user"];
            user["id"] = std::to_string(9100 + m_data["accounts"].size());
            user["fullName"] = "admin@" + mobile;
            user["name"] = request.Field("linkMan");
            m_data["accounts"].push_back({{"password", request.Field("pwd")},
                                          {"token", "standin-session-" + mobile},
                                          {"user", user},
                                          {"login", {{"companyName", request.Field("companyName")}}}});
            Reply(response, 1, "注册成功");
        },
        open);
}

} // namespace standin
