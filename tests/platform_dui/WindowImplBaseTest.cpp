/*
 * Tests the life cycle and message handling of windows built on WindowImplBase. Each test creates
 * a window with WindowImplBase::New and Create, drives it with SendMessage, DestroyWindow or Qt
 * events, and pumps the UI so deferred deletes and queued calls run. g_liveWindows rises in
 * CCountedWnd's constructor and falls in its destructor. It shows that the window object goes only
 * after pumping, once its HWND is already invalid. The other helper windows each override one
 * hook, to record key messages or to supply tooltips or a skin folder.
 */
#include "DuiTestSupport.h"

#include "platform/dui/ListUI.h"
#include "platform/win/VirtualKeys.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTextEdit>

namespace {

// Number of live CCountedWnd objects. Each test that makes them expects 0 at its end, so an object
// left alive shows up as a wrong count.
int g_liveWindows = 0;

// Counts its objects and answers a custom message, as the system's windows do.
class CCountedWnd : public CTestWnd {
public:
    // A custom message id above WM_USER, answered only by HandleCustomMessage below.
    static constexpr UINT WM_PING = WM_USER + 77;
    explicit CCountedWnd(std::u16string skin = u"TestWindow.xml") : CTestWnd(std::move(skin)) { ++g_liveWindows; }
    ~CCountedWnd() override { --g_liveWindows; }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM, BOOL& bHandled) override {
        if (uMsg == WM_PING) {
            pings.push_back(wParam);
            bHandled = TRUE;
            // SendMessage hands this 7 back to the caller, where the first test checks it.
            return 7;
        }
        return CTestWnd::HandleCustomMessage(uMsg, wParam, 0, bHandled);
    }
    std::vector<WPARAM> pings;
};

TEST_F(DuiWindowTest, ModalRunAnswersTheCloseCodeAndTheObjectGoesAfterItsWindow) {
    auto* wnd = WindowImplBase::New<CCountedWnd>();
    ASSERT_NE(wnd->Create(nullptr, u"modal", WS_POPUP, 0), nullptr);
    EXPECT_EQ(g_liveWindows, 1);
    EXPECT_EQ(wnd->SendMessage(CCountedWnd::WM_PING, 3), 7);
    EXPECT_EQ(wnd->pings, std::vector<WPARAM>{3});
    // Close is called before ShowModal, and the modal run still returns the close code IDYES.
    wnd->Close(IDYES);
    EXPECT_EQ(wnd->ShowModal(), static_cast<UINT>(IDYES));
    // The object goes only during this pump, not when ShowModal returns.
    m_ui.PumpUntilIdle();
    EXPECT_EQ(g_liveWindows, 0);

    // The close button of a layout closes its window.
    auto* second = WindowImplBase::New<CCountedWnd>();
    const HWND hwnd = second->Create(nullptr, u"second", WS_POPUP, 0);
    ASSERT_NE(hwnd, nullptr);
    second->ShowWindow(true, false);
    m_ui.PumpUntilIdle();
    second->PM().UpdateLayout();
    QTest::mouseClick(second->PM().GetHostWidget(), Qt::LeftButton, {}, Center(second->PM().FindControl(u"closebtn")));
    m_ui.PumpUntilIdle();
    // The HWND is invalid after the pump, and by then the object is gone too.
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(g_liveWindows, 0);
}

// The window's widget goes on a deferred delete and the window object on a queued call, in either
// order: edits whose widgets (and the widgets' key bridges) went first must not reach them.
TEST_F(DuiWindowTest, EditsOutliveTheirWidgetsWhenTheWindowsWidgetGoesFirst) {
    const std::u16string skin = u"<Window size=\"300,200\"><VerticalLayout><Edit name=\"line\"/>"
                                u"<RichEdit name=\"rich\"/></VerticalLayout></Window>";
    auto* wnd = WindowImplBase::New<CCountedWnd>(skin);
    const HWND hwnd = wnd->Create(nullptr, u"edits", WS_POPUP, 0);
    ASSERT_NE(hwnd, nullptr);
    QPointer<QWidget> host = wnd->PM().GetHostWidget();
    ASSERT_FALSE(host.isNull());
    ASSERT_NE(host->findChild<QLineEdit*>(), nullptr);
    ASSERT_NE(host->findChild<QTextEdit*>(), nullptr);
    DestroyWindow(hwnd);
    // Only deferred deletes run here. The host widget goes while the window object stays (count
    // still 1), and the full pump then deletes the object after its edits' widgets are already
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(host.isNull());
    EXPECT_EQ(g_liveWindows, 1);
    m_ui.PumpUntilIdle();
    EXPECT_EQ(g_liveWindows, 0);
}

// The size of every showing and hiding of the windows' widgets, in order.
class ShowRecorder : public QObject {
public:
    // Returns false so every event carries on. Only top-level widgets are recorded.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->isWindow() && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
            seen.push_back({event->type() == QEvent::Show, widget->size()});
        }
        return false;
    }
    std::vector<std::pair<bool, QSize>> seen;
};

TEST_F(DuiWindowTest, AVisibleWindowShowsFirstAtItsLayoutsSizeAndHidesBeforeItGoes) {
    ShowRecorder recorder;
    // The filter is installed on the whole application so it sees the widget shown during Create.
    qApp->installEventFilter(&recorder);
    auto* wnd = WindowImplBase::New<CCountedWnd>();
    const HWND hwnd = wnd->Create(nullptr, u"visible", WS_POPUP | WS_VISIBLE, 0);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    DestroyWindow(hwnd);
    m_ui.PumpUntilIdle();
    qApp->removeEventFilter(&recorder);
    // Never on the screen at the platform's default size while its layout was being built.
    const std::vector<std::pair<bool, QSize>> expected = {{true, QSize(400, 300)}, {false, QSize(400, 300)}};
    // Exactly one show and one hide, both at 400 by 300: the widget was neither shown at another
    // size first nor resized before hiding.
    EXPECT_EQ(recorder.seen, expected);
}

TEST_F(DuiWindowTest, CaptionDragsAndBordersResizeButButtonsStayButtons) {
    CTestWnd* wnd = Open();
    ASSERT_NE(wnd, nullptr);
    QWidget* host = Host(wnd);
    // Sends WM_NCHITTEST with the point in screen coordinates packed into lParam.
    auto hit = [&](QPoint local) {
        const QPoint global = host->mapToGlobal(local);
        return SendMessage(wnd->GetHWND(), WM_NCHITTEST, 0,
                           MAKELPARAM(static_cast<unsigned>(global.x()), static_cast<unsigned>(global.y())));
    };
    EXPECT_EQ(hit(Center(wnd->PM().FindControl(u"title"))), HTCAPTION);
    EXPECT_EQ(hit(QPoint(200, 15)), HTCAPTION); // the empty part of the bar
    EXPECT_EQ(hit(Center(wnd->PM().FindControl(u"closebtn"))), HTCLIENT);
    EXPECT_EQ(hit(QPoint(200, 150)), HTCLIENT); // below the caption
    // Points 1 or 2 pixels from an edge resolve to that border or corner, even on the top edge,
    // which lies inside the caption bar.
    EXPECT_EQ(hit(QPoint(1, 150)), HTLEFT);
    EXPECT_EQ(hit(QPoint(398, 298)), HTBOTTOMRIGHT);
    EXPECT_EQ(hit(QPoint(200, 1)), HTTOP);
}

// The search box names its skin folder in its own spelling.
class CMiniSkinWnd : public CTestWnd {
public:
    CMiniSkinWnd() : CTestWnd(u"ColorWnd.xml") {}
    std::u16string GetSkinFolder() override { return u"Skins\\Default\\"; }
};

TEST_F(DuiWindowTest, WithoutAnArchiveWindowsReadTheirSkinFolderOfTheProgramFolder) {
    // An empty resource path means no archive, so the skin is read from the instance path plus the
    // window's skin folder. The instance path is reset right after Create so later tests are
    // unaffected.
    CPaintManagerUI::SetResourcePath(u"");
    CPaintManagerUI::SetInstancePath(u"" PARLAVOX_SOURCE_DIR);
    auto* wnd = WindowImplBase::New<CMiniSkinWnd>();
    const HWND hwnd = wnd->Create(nullptr, u"mini", WS_POPUP, 0);
    CPaintManagerUI::SetInstancePath(u"");
    ASSERT_NE(hwnd, nullptr);
    EXPECT_NE(wnd->PM().FindControl(u"v_layout"), nullptr);
    m_ui.PumpUntilIdle();
    // The window hears that it is ready once its layout is built.
    ASSERT_EQ(wnd->Of(DUI_MSGTYPE_WINDOWINIT).size(), 1u);
    EXPECT_EQ(wnd->Of(DUI_MSGTYPE_WINDOWINIT)[0].sender, wnd->PM().GetRoot());
}

TEST_F(DuiWindowTest, SystemCloseBecomesClose) {
    auto* wnd = WindowImplBase::New<CCountedWnd>();
    const HWND hwnd = wnd->Create(nullptr, u"sys", WS_POPUP, 0);
    ASSERT_NE(hwnd, nullptr);
    // The low bits of wParam are set as well, and SC_CLOSE is still recognised. The HWND is gone
    // as soon as SendMessage returns, and the object goes after the pump.
    SendMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE | 0x3, 0);
    EXPECT_FALSE(IsWindow(hwnd));
    m_ui.PumpUntilIdle();
    EXPECT_EQ(g_liveWindows, 0);
}

// Keeps the key messages its window gets.
class CKeyWnd : public CTestWnd {
public:
    using CTestWnd::CTestWnd;
    // Records the key messages in order, then passes each one on unchanged.
    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
        if (uMsg == WM_KEYDOWN || uMsg == WM_SYSKEYDOWN || uMsg == WM_CHAR || uMsg == WM_KEYUP ||
            uMsg == WM_SYSKEYUP) {
            keys.emplace_back(uMsg, wParam);
        }
        return CTestWnd::HandleMessage(uMsg, wParam, lParam);
    }
    std::vector<std::pair<UINT, WPARAM>> keys;
};

TEST_F(DuiWindowTest, KeysWithAltAndF10ArriveAsSystemKeysWithoutCharacters) {
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::vector<std::pair<UINT, WPARAM>> down;
        std::pair<UINT, WPARAM> up;
    };
    // Each case lists the messages expected for a press and the single message expected for its
    // release. Ctrl+A gives no WM_CHAR, while Alt alone, Alt with a key, and F10 arrive as system
    // keys without characters.
    const std::vector<Case> cases = {
        {Qt::Key_A, Qt::NoModifier, "a", {{WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'}}, {WM_KEYUP, 'A'}},
        {Qt::Key_A, Qt::ControlModifier, "\x01", {{WM_KEYDOWN, 'A'}}, {WM_KEYUP, 'A'}},
        {Qt::Key_Alt, Qt::AltModifier, "", {{WM_SYSKEYDOWN, VK_MENU}}, {WM_SYSKEYUP, VK_MENU}},
        {Qt::Key_Q, Qt::AltModifier, "q", {{WM_SYSKEYDOWN, 'Q'}}, {WM_SYSKEYUP, 'Q'}},
        {Qt::Key_1, Qt::AltModifier, "1", {{WM_SYSKEYDOWN, '1'}}, {WM_SYSKEYUP, '1'}},
        {Qt::Key_F10, Qt::NoModifier, "", {{WM_SYSKEYDOWN, VK_F10}}, {WM_SYSKEYUP, VK_F10}},
        // Ctrl with Alt is AltGr: it types.
        {Qt::Key_E, Qt::ControlModifier | Qt::AltModifier, "\u20ac", {{WM_KEYDOWN, 'E'}, {WM_CHAR, 0x20AC}}, {WM_KEYUP, 'E'}},
    };
    auto* wnd = WindowImplBase::New<CKeyWnd>();
    ASSERT_NE(wnd->Create(nullptr, u"keys", WS_POPUP, 0), nullptr);
    for (const Case& c : cases) {
        wnd->keys.clear();
        QKeyEvent press(QEvent::KeyPress, c.key, c.modifiers, c.text);
        // Sent straight to the host widget without needing focus. keys is cleared before both the
        // press and the release, so each is checked on its own.
        QApplication::sendEvent(wnd->PM().GetHostWidget(), &press);
        EXPECT_EQ(wnd->keys, c.down) << c.key;
        wnd->keys.clear();
        QKeyEvent release(QEvent::KeyRelease, c.key, c.modifiers, c.text);
        QApplication::sendEvent(wnd->PM().GetHostWidget(), &release);
        EXPECT_EQ(wnd->keys, (std::vector<std::pair<UINT, WPARAM>>{c.up})) << c.key;
    }
    DestroyWindow(wnd->GetHWND());
    m_ui.PumpUntilIdle();
}

// Answers user tooltips with a text and two pictures of the skin.
class CToolTipWnd : public CTestWnd {
public:
    using CTestWnd::CTestWnd;
    std::u16string GetCustomToolTip(CControlUI*) override { return u"预览：退款政策"; }
    // A comma-separated list, which the shown tooltip splits into two image paths.
    std::u16string GetCustomToolTipImage(CControlUI*) override { return u"image/logo.png,image/send_normal.png"; }
};

TEST_F(DuiWindowTest, TooltipsShowAfterTheHoverTimeAndUserTooltipsCarryPictures) {
    // Points resources at the skin folder so CustomToolTip.xml and the two pictures can be found.
    CPaintManagerUI::SetResourcePath(u"" PARLAVOX_SOURCE_DIR "/skins/default");
    // Three 100-pixel labels in a row: one with a plain tooltip whose mark-up holds a line break,
    // one with a user tooltip, and one with none.
    auto* wnd = WindowImplBase::New<CToolTipWnd>(
        u"<Window size=\"300,100\"><HorizontalLayout>"
        u"<Label name=\"plain\" width=\"100\" text=\"a\" tooltip=\"第一行&lt;n&gt;第二行\"/>"
        u"<Label name=\"rich\" width=\"100\" text=\"b\" usertooltip=\"CustomToolTip.xml\"/>"
        u"<Label name=\"none\" width=\"100\" text=\"c\"/></HorizontalLayout></Window>");
    ASSERT_NE(wnd->Create(nullptr, u"tips", WS_POPUP, 0), nullptr);
    wnd->ShowWindow(true, false);
    m_ui.PumpUntilIdle();
    wnd->PM().UpdateLayout();
    CControlUI* rich = wnd->PM().FindControl(u"rich");
    // Only rich gets the window as its tooltip callback, so the custom text and pictures answer
    // only there.
    rich->SetToolTipCallback(wnd);
    QWidget* host = wnd->PM().GetHostWidget();

    // Right after entering, no tooltip shows. AdvanceBy moves the test clock by the hover time,
    // after which the tip shows with <n> turned into a newline.
    QTest::mouseMove(host, QPoint(50, 50));
    m_ui.PumpUntilIdle();
    EXPECT_FALSE(wnd->PM().GetShownToolTip().visible);
    m_ui.AdvanceBy(wnd->PM().GetHoverTime());
    TToolTipInfo shown = wnd->PM().GetShownToolTip();
    ASSERT_TRUE(shown.visible);
    EXPECT_EQ(shown.text, u"第一行\n第二行");

    QTest::mouseMove(host, QPoint(150, 50));
    m_ui.PumpUntilIdle();
    EXPECT_FALSE(wnd->PM().GetShownToolTip().visible); // another control: the old tip goes
    m_ui.AdvanceBy(wnd->PM().GetHoverTime());
    shown = wnd->PM().GetShownToolTip();
    ASSERT_TRUE(shown.visible);
    EXPECT_EQ(shown.control, rich);
    EXPECT_EQ(shown.text, u"预览：退款政策");
    EXPECT_EQ(shown.images, (std::vector<std::u16string>{u"image/logo.png", u"image/send_normal.png"}));

    // x 250 lies on the third label, which has no tooltip, so nothing shows even after the hover
    // time.
    QTest::mouseMove(host, QPoint(250, 50));
    m_ui.AdvanceBy(wnd->PM().GetHoverTime());
    EXPECT_FALSE(wnd->PM().GetShownToolTip().visible); // no tooltip there
}

} // namespace
