/*
 * Lets a page of the web site drive this window from its script: it can hand over an account and
 * password, close the window with a result code, or ask for a new size. Methods() builds the
 * single table that m_external answers the page from, and InitWindow passes it to the browser only
 * for WebSiteOrigin(). The browser stays hidden behind the loading control until DocumentComplete
 * reports a page that loaded. The destructor takes the handler and the table back from the
 * browser.
 */
#include "shell/RegisterWebWnd.h"

#include "foundation/AppSettings.h"
#include "foundation/Endpoints.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "platform/dui/LabelUI.h"
#include "platform/win/SystemInfo.h"
#include "service/HttpTransport.h"

#include <algorithm>
#include <cstdint>

namespace {

// "https://host[:port]" of the web site: the only origin whose pages get window.external.
std::u16string WebSiteOrigin() {
    const std::u16string base = WebSiteUrl(u"");
    const size_t scheme = base.find(u"://");
    // The scheme is compared case-sensitively, so any scheme other than exactly "https" gives an
    // empty origin.
    if (scheme == std::u16string::npos || base.compare(0, scheme, u"https") != 0) {
        return {};
    }
    const size_t end = base.find_first_of(u"/?#", scheme + 3);
    std::u16string origin = ToLowerW(base.substr(0, end));
    // The default https port is dropped, so the same site with or without ":443" gives the same
    // origin.
    if (origin.size() > 4 && origin.ends_with(u":443")) {
        origin.resize(origin.size() - 4);
    }
    return origin;
}

} // namespace

CRegisterWebWnd::CRegisterWebWnd(std::u16string title, std::u16string address, int width, int height)
    : m_title(std::move(title)), m_address(std::move(address)), m_width(width), m_height(height) {}

CRegisterWebWnd::~CRegisterWebWnd() {
    // The controls outlive this part of the window: the page reaches neither it nor its methods.
    if (m_browser) {
        m_browser->SetWebBrowserEventHandler(nullptr);
        m_browser->SetExternal(nullptr, u"");
    }
}

const std::vector<WebExternalMethod<CRegisterWebWnd>>& CRegisterWebWnd::Methods() {
    // Built once on first use; the argument types listed here must match what each handler reads
    // with std::get, which throws on any other alternative.
    static const std::vector<WebExternalMethod<CRegisterWebWnd>> methods = {
        {u"StartLogin", {WebArgType::String, WebArgType::String}, &CRegisterWebWnd::StartLogin},
        {u"OnClose", {WebArgType::Int32}, &CRegisterWebWnd::OnClose},
        {u"ResizeDialog", {WebArgType::Int32, WebArgType::Int32}, &CRegisterWebWnd::ResizeDialog},
    };
    return methods;
}

void CRegisterWebWnd::StartLogin(CRegisterWebWnd& self, const std::vector<WebArg>& args) {
    // Kept as the page wrote them: a trip through the old code page would lose characters.
    self.m_account = std::get<std::u16string>(args[0]);
    self.m_password = std::get<std::u16string>(args[1]);
    // The account and password stay readable through GetAccount and GetPassword after the window
    // closes with IDOK.
    self.Close(IDOK);
}

void CRegisterWebWnd::OnClose(CRegisterWebWnd& self, const std::vector<WebArg>& args) {
    // A negative code wraps in the UINT cast, so -1 becomes 0xFFFFFFFF.
    self.Close(static_cast<UINT>(std::get<int32_t>(args[0])));
}

void CRegisterWebWnd::ResizeDialog(CRegisterWebWnd& self, const std::vector<WebArg>& args) {
    const int width = std::get<int32_t>(args[0]);
    const int height = std::get<int32_t>(args[1]);
    // A zero or negative dimension leaves the window as it is.
    if (width <= 0 || height <= 0) {
        return;
    }
    const CDPI& dpi = *self.m_pm.GetDPIObj();
    // A page asks for any size; the window stays within the screen's work area.
    const RECT work = GetPrimaryWorkArea();
    // The page's size is scaled by the DPI and applied to the whole window, frame included; at 150
    // % a request of 800 by 600 becomes 1200 by 900, then each side is cut to the work area.
    const int outerWidth = std::min<int64_t>(dpi.Scale(width), RectWidth(work));
    const int outerHeight = std::min<int64_t>(dpi.Scale(height), RectHeight(work));
    ::SetWindowPos(self.m_hWnd, nullptr, 0, 0, outerWidth, outerHeight,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    // Centred only after the resize, so the new size is what gets centred.
    self.CenterWindow();
}

void CRegisterWebWnd::ResizeToClient(int width, int height) {
    const CDPI& dpi = *m_pm.GetDPIObj();
    // -1 is passed through unscaled; at 125 % a width of 400 becomes 500.
    ResizeClient(width < 0 ? -1 : dpi.Scale(width), height < 0 ? -1 : dpi.Scale(height));
}

void CRegisterWebWnd::InitWindow() {
    // The base class loads the skin first; FindControl finds nothing before that.
    CustomWindowImplBase::InitWindow();
    m_loading = m_pm.FindControl(u"loading");
    m_browser = m_pm.FindControl<CWebBrowserUI>(u"webbrowser");
    if (m_browser) {
        m_browser->SetWebBrowserEventHandler(this);
        m_browser->SetScrollBars(m_scroll);
        m_browser->SetExternal(&m_external, WebSiteOrigin());
        m_browser->SetTrustedCaBundle(AppSettings::Get(settings::kCaBundle));
        if (!m_address.empty()) {
            // With no address nothing is loaded, and the browser keeps the visibility the skin
            // gives it.
            m_browser->SetVisible(false);
            if (m_loading) {
                m_loading->SetVisible(true);
            }
            m_browser->Navigate(m_address);
        }
    }
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        caption->SetText(m_title);
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // The size from the constructor applies only when at least one side was given.
    if (m_width > 0 || m_height > 0) {
        ResizeToClient(m_width, m_height);
    }
}

void CRegisterWebWnd::DocumentComplete(std::u16string_view url, bool ok) {
    Logger::GetInstance().Info("(Web Wnd) page " + std::string(ok ? "loaded: " : "failed: ") +
                               RedactUrlForLog(Utf16ToUtf8(url)));
    // A failed page leaves the loading control shown, the browser hidden and IsLoaded false.
    if (!ok) {
        return;
    }
    m_loaded = true;
    if (m_loading) {
        m_loading->SetVisible(false);
    }
    if (m_browser) {
        m_browser->SetVisible(true);
    }
}

void CRegisterWebWnd::TitleChange(std::u16string_view title) {
    m_pageTitle = title;
}
