#pragma once

#include "platform/dui/ControlUI.h"
#include "platform/dui/WebExternal.h"

#include <functional>
#include <memory>
#include <string>

class QWidget;
class CWebBrowserUI;

// What a window may hear from an embedded page; every handler does nothing by default.
class CWebBrowserEventHandler {
public:
    virtual ~CWebBrowserEventHandler() = default;
    virtual void BeforeNavigate(std::u16string_view /*url*/) {}
    virtual void NavigateComplete(std::u16string_view /*url*/) {}
    // The top-level document finished loading (ok false: it failed or was refused).
    virtual void DocumentComplete(std::u16string_view /*url*/, bool /*ok*/) {}
    virtual void TitleChange(std::u16string_view /*title*/) {}
};

// What an engine asks of the control it draws for. The engine lives in a module that loads with
// the first page (platform/web) and reaches the program through calls of this kind only.
class WebBrowserSite {
public:
    virtual bool HasScrollBars() const = 0;
    virtual bool HasExternal() const = 0;
    virtual const std::u16string& GetExternalOrigin() const = 0;
    virtual const std::string& GetTrustedCaBundle() const = 0;
    // The page called window.external: "" when the method ran, else the name of the dispatch
    // error ("E_ACCESSDENIED" when the control offers no object).
    virtual std::string CallExternal(std::u16string_view name, const std::vector<WebValue>& args) = 0;
    virtual void OnNavigateComplete(std::u16string_view url) = 0;
    virtual void OnDocumentComplete(std::u16string_view url, bool ok) = 0;
    virtual void OnTitleChange(std::u16string_view title) = 0;

protected:
    ~WebBrowserSite() = default;
};

// The page itself, drawn by a browser engine into a child widget of the window's host widget.
// The control places and shows it; the engine reports back through the control's On* calls.
class WebBrowserEngine {
public:
    virtual ~WebBrowserEngine() = default;
    virtual void Navigate(std::u16string_view url) = 0;
    virtual void SetGeometry(const RECT& rc) = 0; // host-widget pixels
    virtual void SetVisible(bool visible) = 0;
    virtual std::u16string GetURL() const = 0;
    virtual std::u16string GetTitle() const = 0;
};

// Makes the engine of a control; installed by programs that embed a browser. Without one the
// control keeps the address it is sent to and shows it.
using WebBrowserEngineFactory = std::function<std::unique_ptr<WebBrowserEngine>(CWebBrowserUI& control, QWidget* host)>;
void SetWebBrowserEngineFactory(WebBrowserEngineFactory factory);
bool HasWebBrowserEngine();

// The place of an embedded web page.
class CWebBrowserUI : public CControlUI, public WebBrowserSite {
public:
    CWebBrowserUI();
    ~CWebBrowserUI() override;
    std::u16string_view GetClass() const override { return u"WebBrowserUI"; }

    void Navigate(std::u16string_view url);
    std::u16string GetURL() const;
    std::u16string GetTitle() const;
    const std::u16string& GetHomePage() const { return m_homePage; }
    void SetHomePage(std::u16string_view url) { m_homePage = url; }
    void Refresh() {}
    void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler) { m_handler = handler; }

    // window.external for pages of this origin ("https://host[:port]") only; null offers none.
    void SetExternal(IWebExternal* external, std::u16string_view origin);
    IWebExternal* GetExternal() const { return m_external; }
    const std::u16string& GetExternalOrigin() const override { return m_externalOrigin; }
    // PEM file of CAs that may vouch for a certificate the engine itself does not trust.
    void SetTrustedCaBundle(std::string path) { m_caBundle = std::move(path); }
    const std::string& GetTrustedCaBundle() const override { return m_caBundle; }
    void SetScrollBars(bool on) { m_scrollBars = on; }
    bool HasScrollBars() const override { return m_scrollBars; }
    bool HasEngine() const { return m_engine != nullptr; }

    // --- From the engine ---
    bool HasExternal() const override { return m_external != nullptr; }
    std::string CallExternal(std::u16string_view name, const std::vector<WebValue>& args) override;
    void OnNavigateComplete(std::u16string_view url) override;
    void OnDocumentComplete(std::u16string_view url, bool ok) override;
    void OnTitleChange(std::u16string_view title) override;

    void DoInit() override;
    void SetPos(RECT rc, bool needInvalidate = true) override;
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void PaintText(HDC hDC) override;
    void SetAttribute(std::u16string_view name, std::u16string_view value) override;

private:
    void EnsureEngine();
    void SyncEngine();

    std::u16string m_url;
    std::u16string m_homePage;
    std::u16string m_externalOrigin;
    std::string m_caBundle;
    bool m_scrollBars = true;
    CWebBrowserEventHandler* m_handler = nullptr;
    IWebExternal* m_external = nullptr;
    std::unique_ptr<WebBrowserEngine> m_engine;
};
