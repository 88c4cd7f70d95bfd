/*
 * Hosts an embedded page through an engine made by a process-wide factory; without a factory, the
 * control keeps the address it was sent to and paints it. EnsureEngine creates the engine lazily
 * once a factory, a paint manager and a host widget all exist, so DoInit, SetPos and Navigate each
 * retry it. SyncEngine then copies the control's rectangle and visibility to the engine. Page
 * events come back through the WebBrowserSite calls and are passed on to the event handler when
 * one is set.
 */
#include "platform/dui/WebBrowserUI.h"

#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RenderEngine.h"

namespace {

WebBrowserEngineFactory& Factory() {
    // A function-local static, so the factory exists before any control asks for it.
    static WebBrowserEngineFactory factory;
    return factory;
}

} // namespace

void SetWebBrowserEngineFactory(WebBrowserEngineFactory factory) {
    Factory() = std::move(factory);
}

bool HasWebBrowserEngine() {
    // True when the installed factory is a non-empty function.
    return static_cast<bool>(Factory());
}

CWebBrowserUI::CWebBrowserUI() = default;

CWebBrowserUI::~CWebBrowserUI() {
    // The engine calls nothing of a control that is going away.
    m_handler = nullptr;
    m_external = nullptr;
    m_engine.reset();
}

void CWebBrowserUI::EnsureEngine() {
    if (m_engine || !Factory() || !m_manager || !m_manager->GetHostWidget()) {
        return;
    }
    // The factory may return null; every later use checks m_engine.
    m_engine = Factory()(*this, m_manager->GetHostWidget());
    SyncEngine();
    // An address given by the layout came before the control had its window.
    if (m_engine && !m_url.empty()) {
        m_engine->Navigate(m_url);
    }
}

void CWebBrowserUI::SyncEngine() {
    if (!m_engine) {
        return;
    }
    m_engine->SetGeometry(m_rcItem);
    // An empty rectangle hides the engine even while the control is visible.
    m_engine->SetVisible(IsVisible() && !RectIsEmpty(m_rcItem));
}

void CWebBrowserUI::Navigate(std::u16string_view url) {
    if (m_handler) {
        m_handler->BeforeNavigate(url);
    }
    m_url = url;
    EnsureEngine();
    if (m_engine) {
        // With an engine, completion is reported later through OnNavigateComplete.
        m_engine->Navigate(url);
        return;
    }
    // Without an engine, the address is repainted as text and completion is reported at once.
    Invalidate();
    if (m_handler) {
        m_handler->NavigateComplete(url);
    }
}

std::u16string CWebBrowserUI::GetURL() const {
    return m_engine ? m_engine->GetURL() : m_url;
}

std::u16string CWebBrowserUI::GetTitle() const {
    return m_engine ? m_engine->GetTitle() : std::u16string();
}

void CWebBrowserUI::SetExternal(IWebExternal* external, std::u16string_view origin) {
    m_external = external;
    m_externalOrigin = origin;
}

std::string CWebBrowserUI::CallExternal(std::u16string_view name, const std::vector<WebValue>& args) {
    if (!m_external) {
        // Without an offered object, every page call is refused with this name before any name
        // lookup.
        return "E_ACCESSDENIED";
    }
    return DispatchErrorName(m_external->Call(name, args));
}

void CWebBrowserUI::OnNavigateComplete(std::u16string_view url) {
    if (m_handler) {
        m_handler->NavigateComplete(url);
    }
}

void CWebBrowserUI::OnDocumentComplete(std::u16string_view url, bool ok) {
    if (m_handler) {
        m_handler->DocumentComplete(url, ok);
    }
}

void CWebBrowserUI::OnTitleChange(std::u16string_view title) {
    if (m_handler) {
        m_handler->TitleChange(title);
    }
}

void CWebBrowserUI::DoInit() {
    EnsureEngine();
    // The home page is used only when no address was set, for instance by a url attribute.
    if (m_url.empty() && !m_homePage.empty()) {
        Navigate(m_homePage);
    }
}

void CWebBrowserUI::SetPos(RECT rc, bool needInvalidate) {
    CControlUI::SetPos(rc, needInvalidate);
    // Each placement retries engine creation, so an engine appears on the first SetPos after the
    // host widget exists.
    EnsureEngine();
    SyncEngine();
}

void CWebBrowserUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    SyncEngine();
}

void CWebBrowserUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    SyncEngine();
}

void CWebBrowserUI::PaintText(HDC hDC) {
    // The address is drawn only while no engine draws the page, inset by 8 scaled pixels on each
    // side.
    if (m_engine || m_url.empty()) {
        return;
    }
    RECT rc = RectInflate(m_rcItem, -Scale(8), -Scale(8));
    CRenderEngine::DrawText(hDC, m_manager, rc, m_url, 0xFF7E84A3, -1,
                            DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void CWebBrowserUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"url") {
        // Navigates at once. If the engine does not exist yet, the address is kept and sent when
        // EnsureEngine creates it.
        Navigate(value);
    } else if (name == u"homepage") {
        SetHomePage(value);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}
