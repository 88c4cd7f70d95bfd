#pragma once

#include "platform/dui/ControlUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/UIDefs.h"
#include "platform/win/Window.h"

#include <memory>
#include <string>
#include <string_view>

// The base of every window built from a layout. A window names its class and layout, builds on
// InitWindow, reacts to notifications in Notify (and to handlers bound to controls), and to
// messages in HandleMessage / HandleCustomMessage; the toolkit routes the rest to the controls.
//
//   class CAboutWnd : public WindowImplBase {
//   public:
//       std::u16string GetWindowClassName() const override { return u"parlavox_AboutWnd"; }
//       std::u16string GetSkinFile() override { return u"AboutWnd.xml"; }
//       void InitWindow() override { m_title = m_pm.FindControl<CLabelUI>(u"title"); }
//       void Notify(TNotifyUI& msg) override {
//           if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender->GetName() == u"ok_btn") Close(IDOK);
//           WindowImplBase::Notify(msg);
//       }
//   };
//   auto* wnd = WindowImplBase::New<CAboutWnd>();   // the toolkit deletes it when its window is gone
//   wnd->Create(owner, u"About", WS_POPUP | WS_CAPTION, 0);
//   wnd->CenterWindow();
//   UINT answer = wnd->ShowModal();
//
// Message order: HandleMessage (the OnXxx handlers of plain messages), then HandleCustomMessage,
// then the paint manager (control events), then DefWindowProc. HandleCustomMessage is called with
// bHandled FALSE: a window sets it TRUE for the messages it takes. Input first passes the window's
// MessageHandler (a pre-filter registered on creation), also for keys typed into edits.
class WindowImplBase : public INotifyUI,
                       public IMessageFilterUI,
                       public IDialogBuilderCallback,
                       public IQueryControlText,
                       public IToolTipCallBack {
public:
    WindowImplBase();
    ~WindowImplBase() override;
    WindowImplBase(const WindowImplBase&) = delete;
    WindowImplBase& operator=(const WindowImplBase&) = delete;

    // A window object that the toolkit owns and deletes after its window is destroyed
    // (OnFinalMessage). The pointer is the caller's until then, never after.
    template <class T, class... Args> static T* New(Args&&... args) {
        auto window = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = window.get();
        Adopt(std::move(window));
        return raw;
    }
    // Objects of New whose windows are never created are freed here (tests, failed starts).
    static void DeleteOwnedWindows();
    // The toolkit-owned window object of a live window (null for others), as DuiLib keeps it in the
    // window's user data. UI thread.
    static WindowImplBase* FromHandle(HWND hwnd);

    // --- The window ---
    // Creates the window and builds its layout; null when the layout cannot be built.
    HWND Create(HWND parent, std::u16string_view title, DWORD style, DWORD exStyle, int x = 0, int y = 0, int cx = 0,
                int cy = 0);
    HWND GetHWND() const { return m_hWnd; }
    operator HWND() const { return m_hWnd; }
    void ShowWindow(bool show = true, bool takeFocus = true);
    // Shows the window and runs until Close (answers its code) or the window is destroyed.
    UINT ShowModal();
    // Ends the window: a modal run answers code; WM_CLOSE follows (posted).
    void Close(UINT code = IDOK);
    void CenterWindow();
    void ResizeClient(int cx = -1, int cy = -1);
    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    LRESULT PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0);
    CPaintManagerUI& GetPaintManager() { return m_pm; }

    // --- What every window supplies ---
    virtual std::u16string GetWindowClassName() const = 0;
    virtual std::u16string GetSkinFile() = 0;
    virtual std::u16string GetSkinFolder() { return u"skins\\default"; }
    virtual std::u16string GetSuperClassName() const { return {}; }
    virtual UINT GetClassStyle() const { return 0; }

    // --- Overridables ---
    virtual void InitWindow() {}
    virtual void OnFinalMessage(HWND hWnd);
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT ResponseDefaultKeyEvent(WPARAM wParam);
    // The default Notify: "click" on "closebtn", "minbtn", "maxbtn" and "restorebtn".
    virtual void OnClick(TNotifyUI& msg);
    // True for controls on which a press in the caption area moves the window.
    virtual bool IsInStaticControl(CControlUI* control);

    virtual LRESULT OnClose(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnDestroy(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSize(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnChar(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnCreate(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKeyDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnKillFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnSetFocus(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonDown(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnLButtonUp(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseMove(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseWheel(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
    virtual LRESULT OnMouseHover(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);

    // INotifyUI
    void Notify(TNotifyUI& msg) override;
    // IMessageFilterUI: keys Return and Escape go to ResponseDefaultKeyEvent.
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override;
    // IDialogBuilderCallback: no custom controls unless a window makes them.
    std::unique_ptr<CControlUI> CreateControl(std::u16string_view className) override;
    // IQueryControlText
    std::u16string QueryControlText(std::u16string_view key, std::u16string_view className) override;

protected:
    CPaintManagerUI m_pm;
    HWND m_hWnd = nullptr;

private:
    static void Adopt(std::unique_ptr<WindowImplBase> window);
    LRESULT WindowProcedure(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    void ReleaseSelf();

    UINT m_closeCode = 0;
    bool m_destroying = false;
    bool m_inDestructor = false;
};
