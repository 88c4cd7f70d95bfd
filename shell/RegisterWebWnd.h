#pragma once

#include "foundation/CustomWindowImplBase.h"
#include "foundation/UiTexts.h"
#include "platform/dui/WebBrowserUI.h"
#include "platform/dui/WebExternal.h"

#include <string>

// The web-page window: a page of the public web site in the embedded browser, with the three
// methods the pages call on window.external (StartLogin, OnClose, ResizeDialog). Only pages of the
// web site's own origin get them.
class CRegisterWebWnd : public CustomWindowImplBase, public CWebBrowserEventHandler {
public:
    CRegisterWebWnd(std::u16string title, std::u16string address, int width, int height);
    ~CRegisterWebWnd() override;

    std::u16string GetWindowClassName() const override { return std::u16string(kClassRegisterWebWnd); }
    std::u16string GetSkinFile() override { return SkinFileOf(u"CRegisterWebWnd"); }
    void InitWindow() override;

    void DocumentComplete(std::u16string_view url, bool ok) override;
    void TitleChange(std::u16string_view title) override;

    const std::u16string& GetAddress() const { return m_address; }
    const std::u16string& GetTitle() const { return m_title; }
    // What the page handed over through StartLogin.
    const std::u16string& GetAccount() const { return m_account; }
    const std::u16string& GetPassword() const { return m_password; }
    // The page's own title (tests read what a page reported).
    const std::u16string& GetPageTitle() const { return m_pageTitle; }
    bool IsLoaded() const { return m_loaded; }
    IWebExternal& External() { return m_external; }

    static const std::vector<WebExternalMethod<CRegisterWebWnd>>& Methods();

private:
    static void StartLogin(CRegisterWebWnd& self, const std::vector<WebArg>& args);
    static void OnClose(CRegisterWebWnd& self, const std::vector<WebArg>& args);
    static void ResizeDialog(CRegisterWebWnd& self, const std::vector<WebArg>& args);
    // The client area in 100 % units; -1 keeps that dimension.
    void ResizeToClient(int width, int height);

    std::u16string m_title;
    std::u16string m_address;
    std::u16string m_account;
    std::u16string m_password;
    std::u16string m_pageTitle;
    bool m_scroll = true;
    bool m_loaded = false;
    int m_width = -1;
    int m_height = -1;
    CWebBrowserUI* m_browser = nullptr;
    CControlUI* m_loading = nullptr;
    CWebExternalTable<CRegisterWebWnd> m_external{*this, Methods()};
};
