/*
 * Tests the login notice window: which mark its kind makes visible, that Return closes it the same
 * way its button does, which kind the login window picks, and that a second notice is not opened
 * while one is showing. OpenNotice gives the notice currently open; each test checks that it is
 * set while the window shows and back to nullptr once the window has closed. Notices opened
 * through CLoginWnd::ShowLoginMsgWnd are followed with NoticeCloser, whose Seen list records the
 * text and mark of each one.
 */
#include "shell/LoginMsgWnd.h"

#include "LoginTestSupport.h"
#include "platform/dui/WindowStyles.h"
#include "shell/LoginWnd.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

#include <functional>

namespace {

using namespace logintest;

class LoginMsgWndTest : public LoginTest {};

TEST_F(LoginMsgWndTest, TheKindChoosesTheOneVisibleMark) {
    struct Case {
        int kind;
        std::u16string text;
        std::u16string shown;
        std::u16string mark;
    };
    // An unknown kind such as 7 shows the error mark, the same as kError.
    const std::vector<Case> cases = {
        {CLoginMsgWnd::kInformation, u"同步完成", u"同步完成", u"msg_info_label"},
        {CLoginMsgWnd::kWarning, u"账号已停用", u"账号已停用", u"msg_warn_label"},
        {CLoginMsgWnd::kError, u"请输入密码。", u"请输入密码。", u"msg_error_label"},
        {7, u"x", u"x", u"msg_error_label"},
        // An empty text leaves the label as the layout has it.
        {CLoginMsgWnd::kError, u"", u"登录失败，请稍候再试。", u"msg_error_label"},
    };
    for (const Case& c : cases) {
        auto* wnd = WindowImplBase::New<CLoginMsgWnd>(c.text, c.kind, nullptr);
        ASSERT_TRUE(wnd->Create(nullptr, u"提示", UI_WNDSTYLE_DIALOG, 0));
        m_ui.PumpUntilIdle();
        EXPECT_EQ(CLoginMsgWnd::OpenNotice(), wnd);
        EXPECT_EQ(wnd->ShownText(), c.shown);
        EXPECT_EQ(wnd->VisibleMark(), c.mark);
        // Shown top-most without taking the focus from the window behind it.
        EXPECT_TRUE(::GetWindowLong(wnd->GetHWND(), GWL_EXSTYLE) & WS_EX_TOPMOST);
        EXPECT_TRUE(::IsWindowVisible(wnd->GetHWND()));
        const HWND hwnd = wnd->GetHWND();
        // Clicking cancel_btn closes the window and clears OpenNotice, checked once the UI is
        // idle.
        wnd->GetPaintManager().SendNotify(wnd->GetPaintManager().FindControl(u"cancel_btn"), DUI_MSGTYPE_CLICK);
        m_ui.PumpUntilIdle();
        EXPECT_FALSE(::IsWindow(hwnd));
        EXPECT_EQ(CLoginMsgWnd::OpenNotice(), nullptr);
    }
}

// Return, typed into the notice, answers it as a click on its one button does: the modal run ends
// with the same code and the window goes.
TEST_F(LoginMsgWndTest, ReturnClosesTheNoticeAsItsButtonDoes) {
    struct Case {
        const char* way;
        std::function<void(CLoginMsgWnd&)> answer;
    };
    const std::vector<Case> cases = {
        {"click",
         [](CLoginMsgWnd& wnd) {
             wnd.GetPaintManager().SendNotify(wnd.GetPaintManager().FindControl(u"cancel_btn"), DUI_MSGTYPE_CLICK);
         }},
        {"Return",
         [](CLoginMsgWnd& wnd) {
             // Both the press and the release go to the host widget, as a real keystroke would.
             QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
             QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
             QCoreApplication::sendEvent(wnd.GetPaintManager().GetHostWidget(), &press);
             QCoreApplication::sendEvent(wnd.GetPaintManager().GetHostWidget(), &release);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        auto* wnd = WindowImplBase::New<CLoginMsgWnd>(u"账号已停用", CLoginMsgWnd::kWarning, nullptr);
        ASSERT_TRUE(wnd->Create(nullptr, u"提示", UI_WNDSTYLE_DIALOG, 0));
        const HWND hwnd = wnd->GetHWND();
        // The answer comes on the first tick of the modal run; a window still open on a later tick
        // is closed with another code, so that the run ends either way.
        int ticks = 0;
        RecordingWindow driver(u"parlavox_TestNoticeDriver", {}, [&](HWND, UINT message, WPARAM, LPARAM) {
            // Acts only while this notice is still the open one, so a tick after it has closed
            // does nothing.
            if (message == WM_TIMER && ::IsWindow(hwnd) && CLoginMsgWnd::OpenNotice() == wnd) {
                if (ticks++ == 0) {
                    c.answer(*wnd);
                } else {
                    wnd->Close(IDOK);
                }
            }
            return std::optional<LRESULT>();
        });
        SetTimer(driver.Handle(), 1, 10);
        // Both ways must end the modal run with IDCANCEL; if the first answer had not closed it,
        // the fallback IDOK would fail here, and ticks equal to 1 confirms it.
        EXPECT_EQ(wnd->ShowModal(), static_cast<UINT>(IDCANCEL));
        KillTimer(driver.Handle(), 1);
        m_ui.PumpUntilIdle();
        EXPECT_EQ(ticks, 1);
        EXPECT_FALSE(::IsWindow(hwnd));
        EXPECT_EQ(CLoginMsgWnd::OpenNotice(), nullptr);
    }
}

TEST_F(LoginMsgWndTest, TheKindFollowsWhetherTheServiceKnewTheUser) {
    LoginInfo& info = GlobalData::GetInstance().loginUser.loginInfo;
    NoticeCloser notices;
    info.message = u"已停用";
    // With a user id the service knew the user, so the notice is a warning; once the id is cleared
    // the second notice is an error.
    info.user.id = "1002";
    CLoginWnd::ShowLoginMsgWnd(nullptr);
    info.user.id.clear();
    info.message = u"无法连接";
    CLoginWnd::ShowLoginMsgWnd(nullptr);
    ASSERT_EQ(notices.Seen().size(), 2u);
    EXPECT_EQ(notices.Seen()[0].text, u"已停用");
    EXPECT_EQ(notices.Seen()[0].mark, u"msg_warn_label");
    EXPECT_EQ(notices.Seen()[1].text, u"无法连接");
    EXPECT_EQ(notices.Seen()[1].mark, u"msg_error_label");
}

TEST_F(LoginMsgWndTest, ANoticeWhileOneIsOpenOnlyBringsThatOneToTheFront) {
    LoginInfo& info = GlobalData::GetInstance().loginUser.loginInfo;
    info.message = u"第一条";
    NoticeCloser notices;
    std::vector<size_t> openCounts;
    // onOpen runs while the first notice is open, so the second ShowLoginMsgWnd call meets it: a
    // single window of the class remains, it still shows the first text, and it is the active
    // window.
    notices.onOpen = [&](CLoginMsgWnd& open) {
        info.message = u"第二条";
        CLoginWnd::ShowLoginMsgWnd(nullptr);
        openCounts.push_back(FindAllWindows(u"parlavox_LoginMsgWnd").size());
        EXPECT_EQ(open.ShownText(), u"第一条");
        EXPECT_EQ(GetActiveOwnWindow(), open.GetHWND());
    };
    CLoginWnd::ShowLoginMsgWnd(nullptr);
    // Exactly one window was counted, and Seen holds only the first notice.
    EXPECT_EQ(openCounts, std::vector<size_t>{1});
    ASSERT_EQ(notices.Seen().size(), 1u);
    EXPECT_EQ(notices.Seen()[0].text, u"第一条");
}

} // namespace
