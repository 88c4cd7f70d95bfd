/*
 * Builds fixed HTML pages and registers each one as an open GET route on a StandinServer. Page
 * wraps a title, a body and an optional script in one document that carries the shared styles and
 * the report helpers. Html captures the finished text and serves it unchanged. InstallWebSitePages
 * registers the site's pages and the /test/ bridge pages, whose scripts put their outcome into
 * document.title.
 */
#include "tools/standin/StandinWebSite.h"

#include <httplib.h>

#include <string>

namespace standin {

namespace {

const char* const kStyle = R"(<style>
body { font-family: "Noto Sans CJK SC", sans-serif; color: #384256; margin: 0; padding: 24px 28px; }
h1 { font-size: 20px; margin: 0 0 12px; }
p, li { font-size: 14px; line-height: 1.7; color: #5B6478; }
.card { background: #F2F6FC; border-radius: 8px; padding: 12px 16px; margin: 12px 0; }
.phone { font-size: 22px; font-weight: bold; color: #3A84FF; }
button { background: #3A84FF; color: #fff; border: 0; border-radius: 4px; padding: 8px 20px; font-size: 14px; }
</style>)";

// Reports what a test page saw through its title, which the window's browser control hears.
const char* const kReport = R"(<script>
function report(text) { document.title = text; }
function bridge() { return window.external && typeof window.external.ResizeDialog === 'function'; }
function call(promise, done) {
  Promise.resolve(promise).then(function () { report(done); },
                                function (e) { report('error:' + (e && e.message)); });
}
</script>)";

// The title and body are joined without escaping, so callers pass ready markup. kReport sits in
// the head so that report and call exist before the script at the end of the body runs.
std::string Page(const std::string& title, const std::string& body, const std::string& script = {}) {
    return "<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" + title + "</title>" + kStyle +
           kReport + "</head><body>" + body + script + "</body></html>";
}

// The page is built once at install time and moved into the handler, which serves the same text on
// every request. RouteOptions::Open lets it be fetched without a session.
void Html(StandinServer& server, const std::string& path, std::string html) {
    server.Route(
        "GET", path,
        [html = std::move(html)](const RecordedRequest&, httplib::Response& response) {
            response.set_content(html, "text/html; charset=utf-8");
        },
        RouteOptions::Open());
}

} // namespace

void InstallWebSitePages(StandinServer& server) {
    server.ForbidSessionHeaders();
    // The button calls window.external.OnClose(1) directly, not through call(), so nothing reaches
    // the title.
    Html(server, "/contact.html",
         Page("联系客服",
              "<h1>联系客服</h1><p>使用中遇到任何问题，欢迎联系我们，工作日 9:00–18:00 在线。</p>"
              "<div class=\"card\"><p>客服热线</p><p class=\"phone\">400-000-0000</p></div>"
              "<div class=\"card\"><p>客服邮箱：support@verbika.example</p><p>企业微信：搜索“Verbika客服”</p></div>"
              "<button onclick=\"window.external.OnClose(1)\">我知道了</button>"));
    Html(server, "/term.html",
         Page("服务条款", "<h1>服务条款</h1><p>欢迎使用Verbika客服聊天助手。注册和使用本服务即表示您同意以下条款。</p>"
                          "<ol><li>您应妥善保管账号和密码，账号下的操作由您负责。</li>"
                          "<li>您上传的话术、图片和文档归您所有，我们仅为提供服务而保存和处理它们。</li>"
                          "<li>请勿利用本服务发送违法或骚扰信息。</li>"
                          "<li>服务内容可能更新，重大变更会提前通知。</li></ol>"));
    Html(server, "/privacy.html",
         Page("隐私协议", "<h1>隐私协议</h1><p>我们重视您的隐私。本协议说明我们收集哪些信息以及如何使用。</p>"
                          "<ol><li>注册时我们收集手机号码、公司名称和联系人姓名，用于开通和管理账号。</li>"
                          "<li>知识库内容加密保存在您的电脑上，并同步到服务器。</li>"
                          "<li>未经您同意，我们不会向第三方提供您的信息。</li></ol>"));
    Html(server, "/article/parlavox-manual.html",
         Page("使用教程", "<h1>使用教程</h1><p>从登录、同步知识库到一键发送话术，几分钟即可上手。</p>"));

    // A missing or empty w or h falls back through || to 800 or 500, and unary + turns the text
    // into a number. For example, ?w=1024 gives ResizeDialog(1024, 500).
    Html(server, "/test/resize.html",
         Page("resize", "<h1>resize</h1>",
              "<script>var q = new URLSearchParams(location.search);"
              " call(window.external.ResizeDialog(+(q.get('w') || 800), +(q.get('h') || 500)), 'resized');</script>"));
    // On success call() sets the title to 'started'; on rejection it sets 'error:' plus the
    // message.
    Html(server, "/test/startlogin.html",
         Page("startlogin", "<h1>startlogin</h1>",
              "<script>call(window.external.StartLogin('only-one'), 'started');</script>"));
    // Uses lower-case onclose, unlike the contact page's OnClose.
    Html(server, "/test/onclose.html",
         Page("onclose", "<h1>onclose</h1>", "<script>call(window.external.onclose(2), 'closed');</script>"));
    // bridge() checks that ResizeDialog is a function first, so a page opened outside the window
    // reports 'no-bridge' instead of throwing.
    Html(server, "/test/probe.html",
         Page("probe", "<h1>probe</h1>",
              "<script>if (bridge()) { call(window.external.ResizeDialog(640, 420), 'bridge'); }"
              " else { report('no-bridge'); }</script>"));
    // 'leaving' is set before navigating; without a to parameter the page stays.
    Html(server, "/test/away.html",
         Page("away", "<h1>away</h1>",
              "<script>var to = new URLSearchParams(location.search).get('to');"
              " report('leaving'); if (to) { location.href = to; }</script>"));
}

} // namespace standin
