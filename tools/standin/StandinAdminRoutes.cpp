#include "tools/standin/StandinAdminRoutes.h"

#include <httplib.h>

namespace standin {

void InstallAdminJumpRoute(StandinServer& server, std::function<bool(const std::string& token)> isSession) {
    server.Route(
        "GET", "/client/jump",
        [isSession = std::move(isSession)](const RecordedRequest& request, httplib::Response& response) {
            const std::string next = request.QueryParam("nextUrl");
            // Only a path of this site: the jump page must not become an open redirect.
            if (!isSession(request.QueryParam("token")) || next.empty() || next[0] != '/' ||
                (next.size() > 1 && (next[1] == '/' || next[1] == '\\'))) {
                response.status = 401;
                response.set_content("<html><body>请重新登录</body></html>", "text/html; charset=utf-8");
                return;
            }
            response.status = 302;
            response.set_header("Location", next);
        },
        RouteOptions::Open());
    // The pages the jump leads to: a browser that follows it lands on a page of the back office.
    for (const char* page :
         {"/answer/public", "/trash", "/statistics/answer", "/setting/group", "/setting/user", "/profile"}) {
        server.Route(
            "GET", page,
            [page](const RecordedRequest&, httplib::Response& response) {
                response.set_content(std::string("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                                                 "<title>管理后台</title></head><body><h1>管理后台</h1><p>") +
                                         page + "</p></body></html>",
                                     "text/html; charset=utf-8");
            },
            RouteOptions::Open());
    }
}

void InstallImportSampleSheet(StandinServer& server) {
    // A sheet as Excel opens one from the web: a table of the columns the service reads.
    server.Route(
        "GET", "/images/kalvendo-template.xls",
        [](const RecordedRequest&, httplib::Response& response) {
            response.set_content("<html><head><meta charset=\"utf-8\"></head><body><table>"
                                 "<tr><th>分类</th><th>问题</th><th>答案</th></tr>"
                                 "<tr><td>售前</td><td>发货时间</td><td>您好，下单后48小时内发货。</td></tr>"
                                 "</table></body></html>",
                                 "application/vnd.ms-excel");
        },
        RouteOptions::Open());
}

} // namespace standin
