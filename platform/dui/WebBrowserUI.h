#pragma once

#include "platform/dui/ControlUI.h"

// What a window may hear from an embedded page; every handler does nothing by default.
class CWebBrowserEventHandler {
public:
    virtual ~CWebBrowserEventHandler() = default;
    virtual void BeforeNavigate(std::u16string_view /*url*/) {}
    virtual void NavigateComplete(std::u16string_view /*url*/) {}
    virtual void TitleChange(std::u16string_view /*title*/) {}
};

// The place of an embedded web page. This build embeds no browser: the control keeps the address
// it is sent to and shows it; windows that need the page open it in the default browser.
class CWebBrowserUI : public CControlUI {
public:
    std::u16string_view GetClass() const override { return u"WebBrowserUI"; }

    void Navigate(std::u16string_view url);
    const std::u16string& GetURL() const { return m_url; }
    const std::u16string& GetHomePage() const { return m_homePage; }
    void SetHomePage(std::u16string_view url) { m_homePage = url; }
    void Refresh() {}
    void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler) { m_handler = handler; }

    void DoInit() override;
    void PaintText(HDC hDC) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

private:
    std::u16string m_url;
    std::u16string m_homePage;
    CWebBrowserEventHandler* m_handler = nullptr;
};
