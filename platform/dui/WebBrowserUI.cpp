#include "platform/dui/WebBrowserUI.h"

#include "platform/dui/RenderEngine.h"

void CWebBrowserUI::Navigate(std::u16string_view url) {
    if (m_handler) {
        m_handler->BeforeNavigate(url);
    }
    m_url = url;
    Invalidate();
    if (m_handler) {
        m_handler->NavigateComplete(url);
    }
}

void CWebBrowserUI::DoInit() {
    if (m_url.empty() && !m_homePage.empty()) {
        Navigate(m_homePage);
    }
}

void CWebBrowserUI::PaintText(HDC hDC) {
    if (m_url.empty()) {
        return;
    }
    RECT rc = RectInflate(m_rcItem, -Scale(8), -Scale(8));
    CRenderEngine::DrawText(hDC, m_manager, rc, m_url, 0xFF7E84A3, -1,
                            DT_CENTER | DT_VCENTER | DT_WORDBREAK | DT_NOPREFIX | DT_END_ELLIPSIS);
}

void CWebBrowserUI::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (name == u"url") {
        Navigate(value);
    } else if (name == u"homepage") {
        SetHomePage(value);
    } else {
        CControlUI::SetAttribute(name, value);
    }
}
