// The input primitives and the drag-and-drop send on the simulated desktop.

#include "SenderTestSupport.h"
#include "chatapp/InputSimulation.h"

#include <gmock/gmock.h>

namespace {

using chatapptest::SenderFixture;
using ::testing::ElementsAre;

// Fixture for the input-primitive tests; its helpers add windows to the simulated desktop and
// return their handles, setting only the second part of the class hint.
class InputTest : public SenderFixture {
protected:
    // Adds a child of parent with the given class; visible defaults to true, so a test can add a
    // hidden sibling that the input-window search has to pass over.
    HWND Child(HWND parent, const char16_t* className, bool visible = true) {
        SimulatedDesktop::Window window;
        window.classHint = {u"", className};
        window.parent = parent;
        window.visible = visible;
        return desktop->AddWindow(window);
    }
    // Adds a top-level window of 400 by 300 at the origin, the size the click-point cases are
    // worked out from.
    HWND Top(const char16_t* className) {
        SimulatedDesktop::Window window;
        window.classHint = {u"", className};
        window.rect = {0, 0, 400, 300};
        return desktop->AddWindow(window);
    }
};

// With the 400x300 window the middle is x 200. At 100% y is 300 - 90 = 210; at 150% the 90 grows
// to 135, so y is 165; the offset (10, -20) is scaled too, giving 200 + 15 = 215 and 165 - 30 =
// 135. With adaptDpi off neither the 90 nor the offset is scaled: 210 and 300 - 90 - 20 = 190.
TEST_F(InputTest, TheClickPointIsTheMiddle90PixelsAboveTheBottomScaledWithTheDpi) {
    struct Case {
        bool adapt;
        int scale;
        std::array<int, 2> offset;
        POINT point;
    };
    const std::vector<Case> cases = {
        {true, 100, {0, 0}, {200, 210}},
        {true, 150, {0, 0}, {200, 165}},
        {true, 150, {10, -20}, {215, 135}},
        {false, 150, {10, -20}, {210, 190}},
    };
    const HWND window = Top(u"Chat");
    for (const Case& c : cases) {
        // Both DPI settings live in the GlobalData singleton, so each case sets both before the
        // point is read.
        GlobalData::GetInstance().adaptDpi = c.adapt;
        GlobalData::GetInstance().dpiScale = c.scale;
        SendContext context;
        context.clickOffset = c.offset;
        // GetClickPoint takes the click offset from the scoped context, so a fresh one is built
        // for each case and lives only for that iteration.
        ScopedSendContext scoped(context);
        const POINT p = GetClickPoint(window);
        // Streaming the scale and the offset labels which case failed.
        EXPECT_EQ(p.x, c.point.x) << c.scale << " " << c.offset[0];
        EXPECT_EQ(p.y, c.point.y) << c.scale << " " << c.offset[1];
    }
}

// Mode 0 only detaches; mode 1 detaches and then posts a click; mode 2 clicks through SendInput,
// then detaches and sleeps once.
TEST_F(InputTest, ClickModesDetachAndClickInTheirOrder) {
    const HWND chat = Chat(R"("id":"QQ","hook":10,"click":0)");
    SendContext context;
    context.window = chat;
    ScopedSendContext scoped(context);
    ClickIM(chat, 0, 50);
    // Mode 0 produces no input event at all, only the detach log line.
    EXPECT_TRUE(Summary().empty());
    EXPECT_EQ(LogCount("detach im"), 1u);

    ClickIM(chat, 1, 50);
    EXPECT_THAT(Summary(), ElementsAre("0 posted click 400,510"));
    const std::string log = Log();
    // rfind takes the last occurrence of each line, so the order check looks at this call's detach
    // and not at mode 0's earlier one.
    EXPECT_LT(log.rfind("detach im"), log.rfind("click im (by post)... start")); // detached first

    // Restarts the clock so the next summary times begin at 0 again.
    ResetClock();
    ClickIM(chat, 2, 50);
    EXPECT_THAT(Summary(), ElementsAre("0 click 500,610"));
    const std::string after = Log();
    EXPECT_GT(after.rfind("detach im"), after.rfind("click im (by sendinput)... end")); // clicked first
    EXPECT_EQ(LogCount("sleep after click & detach, end"), 1u);
    // After the SendInput click the cursor is not left at the click x of 500.
    EXPECT_EQ(desktop->CursorPos()->x, 0);
}

// Each case checks which window FindIMInputWindow returns for a frame and a hook value; where no
// suitable child is found the frame itself comes back.
TEST_F(InputTest, TheInputWindowInsideAChatAppsFrame) {
    // A frame whose first visible child is an embedded frame without a browser keeps the frame,
    // even when a visible session window comes later.
    const HWND frame = Top(u"MainFrameClass");
    const HWND session = Child(frame, u"MsgSessionClassName");
    Child(frame, u"EmbedFrameClass");
    EXPECT_EQ(FindIMInputWindow(frame, 10), frame);

    // Here the visible session window is chosen and the hidden one after it is not.
    const HWND frame2 = Top(u"EC_MainFrame");
    const HWND session2 = Child(frame2, u"MsgSessionClassName");
    Child(frame2, u"MsgSessionClassName", false);
    EXPECT_EQ(FindIMInputWindow(frame2, 10), session2);

    // A hidden session window is passed over, and the search follows the embedded frame through
    // the browser window down to its widget.
    const HWND frame3 = Top(u"MainFrameClass");
    Child(frame3, u"MsgSessionClassName", false);
    const HWND embed = Child(frame3, u"EmbedFrameClass");
    const HWND cef = Child(embed, u"CefBrowserWindow");
    const HWND widget = Child(cef, u"Chrome_WidgetWin_0");
    EXPECT_EQ(FindIMInputWindow(frame3, 10), widget);

    const HWND sogou = Top(u"SE_SogouExplorerFrame");
    const HWND mdi = Child(sogou, u"SE_TuotuoMDIClient");
    const HWND ax = Child(mdi, u"SE_AxControl");
    // With hook -1 the Sogou frame is searched through its MDI client and control down to the
    // browser widget; before that widget exists the frame is returned.
    EXPECT_EQ(FindIMInputWindow(sogou, -1), sogou); // the browser's window is not there yet
    const HWND chrome = Child(ax, u"Chrome_WidgetWin_1");
    EXPECT_EQ(FindIMInputWindow(sogou, -1), chrome);
    // The same tree with hook 10 returns the frame, so the browser descent depends on the hook
    // value.
    EXPECT_EQ(FindIMInputWindow(sogou, 10), sogou);
    // A frame of another class gets no such descent under hook -1.
    EXPECT_EQ(FindIMInputWindow(frame, -1), frame);
    (void)session;
}

// Fixture whose Send queues texts and files with no images; the bool says whether Enter follows.
class DropTest : public SenderFixture {
protected:
    void Send(const std::vector<std::u16string>& texts, bool send, const std::vector<std::u16string>& files) {
        FaqSender::GetInstance().SendToIMQueued(texts, {}, files, send);
    }
};

// The first drop of a run waits longer for the target, as the log line's wait shows, and the drop
// lands on the input box.
TEST_F(DropTest, TheFirstDropWaitsLongerAndDropsAfter600Milliseconds) {
    Chat(R"("id":"DropApp","hook":93,"click":0)");
    const std::u16string picture = Image("a.png");
    const std::u16string doc = Doc("doc.txt");
    FaqSender::GetInstance().SendToIMQueued({u"附件"}, {picture}, {doc}, true);
    // Text first, then six equal probes 50 ms apart, 200 ms more, and the 600 ms drop delay.
    EXPECT_THAT(Summary(),
                ElementsAre("0 activate", "50 paste text 附件", "250 enter", "1400 drop a.png,doc.txt", "1600 enter"));
    EXPECT_EQ(LogCount("drop target ready=1, wait_ms=1200"), 1u);
    const auto drops = desktop->Events(SimulatedDesktop::Event::Drop);
    ASSERT_EQ(drops.size(), 1u);
    // The drop point is the same input-box point the click modes use.
    EXPECT_EQ(drops[0].point.x, 500); // on the input box
    EXPECT_EQ(drops[0].point.y, 610);

    // The next drop of the run: three probes and 200 ms.
    ResetClock();
    Send({}, false, {doc});
    // 3 x 50 + 200 = 350 ms after the activation, and no Enter because send is false.
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "350 drop doc.txt"));
}

// SetFirstDropPending(false) skips the longer first wait, so the first refusal comes at 350. The
// retry follows 200 ms later with a button press on the input-box point, and its refusal comes 400
// ms after that. The button goes down and up once, and the failed send ends with E_FAIL and no
// Enter.
TEST_F(DropTest, ARefusedDropIsTriedOnceMoreWithTheButtonHeld) {
    const HWND chat = Chat(R"("id":"DropApp","hook":93,"click":0)");
    SetFirstDropPending(false);
    desktop->SetAcceptsDrop(chat, false);
    Send({}, true, {Doc("doc.txt")});
    // The retry presses the button on the input box before it drags.
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "350 drop refused", "550 click 500,610", "950 drop refused"));
    EXPECT_EQ(LogCount("DoDragDrop rejected, retry once"), 1u);
    EXPECT_EQ(LogCount("failed to send faq, ret=-2147467259"), 1u); // E_FAIL, no Enter
    EXPECT_EQ(desktop->Events(SimulatedDesktop::Event::ButtonDown).size(), 1u);
    EXPECT_EQ(desktop->Events(SimulatedDesktop::Event::ButtonUp).size(), 1u);
}

// For the xiaohongshuqianfan entry a send with Enter requested still presses no Enter, and the
// cursor is put back where it stood before the drop.
TEST_F(DropTest, XiaohongshuGetsNoEnterAndTheCursorBack) {
    Chat(R"("id":"xiaohongshuqianfan","hook":93,"click":0)");
    SetFirstDropPending(false);
    desktop->SetCursorPos({7, 9});
    ResetClock();
    Send({}, true, {Doc("doc.txt")});
    EXPECT_TRUE(desktop->Events(SimulatedDesktop::Event::Enter).empty());
    ASSERT_EQ(desktop->Events(SimulatedDesktop::Event::Drop).size(), 1u);
    EXPECT_EQ(desktop->CursorPos()->x, 7);
    EXPECT_EQ(desktop->CursorPos()->y, 9);
}

// The observer hands the front to another window the moment the chat window is activated; the send
// stops before any drag starts and shows the not-in-front box once.
TEST_F(DropTest, ADropWhoseChatWindowIsNotInFrontStopsBeforeTheDrag) {
    const HWND chat = Chat(R"("id":"DropApp","hook":93,"click":0)");
    const HWND other = Other();
    desktop->SetEventObserver([&](const SimulatedDesktop::Event& e) {
        if (e.kind == SimulatedDesktop::Event::Activate && e.window == chat) {
            desktop->SetForeground(other); // something else grabs the front at once
        }
    });
    Send({}, true, {Doc("doc.txt")});
    // The observer captures local handles by reference, so it is removed before they go out of
    // scope.
    desktop->SetEventObserver(nullptr);
    EXPECT_TRUE(desktop->Events(SimulatedDesktop::Event::DragStart).empty());
    EXPECT_EQ(LogCount("abort drag drop, foreground mismatch"), 1u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, kTextTargetNotInFront);
}

// A drop source for an 800x600 window with a 200 ms delay and hold point (400, 500); the test pins
// the hold box derived from these.
TEST(DropSource, HoldsThePointerNearTheInputBoxAndDropsAfterTheDelay) {
    UiTestHarness ui;
    auto desktop = std::make_shared<SimulatedDesktop>();
    SetDesktop(desktop);
    SimulatedDesktop::Window window;
    window.rect = {0, 0, 800, 600};
    const HWND chat = desktop->AddWindow(window);
    desktop->SetForeground(chat);
    CDragPathDropSource source(chat, 200, {400, 500});
    EXPECT_EQ(source.HoldBox().left, 200);
    EXPECT_EQ(source.HoldBox().top, 100);
    EXPECT_EQ(source.HoldBox().bottom, 580);

    // QueryContinueDrag moves the cursor only once it has left the hold box.
    desktop->SetCursorPos({590, 110}); // inside the box: left alone
    EXPECT_EQ(source.QueryContinueDrag(FALSE, 0), S_OK);
    EXPECT_EQ(desktop->CursorPos()->x, 590);
    desktop->SetCursorPos({700, 500}); // outside: back to the hold point
    EXPECT_EQ(source.QueryContinueDrag(FALSE, 0), S_OK);
    EXPECT_EQ(desktop->CursorPos()->x, 400);
    // Once the delay has passed it asks OLE to drop; with the escape flag set it cancels instead.
    ui.Clock().AdvanceBy(200);
    EXPECT_EQ(source.QueryContinueDrag(FALSE, 0), DRAGDROP_S_DROP);
    EXPECT_EQ(source.QueryContinueDrag(TRUE, 0), DRAGDROP_S_CANCEL);

    // 9000 is capped at 5000, and at that point the drag is cancelled rather than dropped, because
    // the time-out is also 5000.
    CDragPathDropSource slow(chat, 9000, {400, 500}); // the delay stops at 5000, the time-out too
    EXPECT_EQ(slow.QueryContinueDrag(FALSE, 0), S_OK);
    ui.Clock().AdvanceBy(5000);
    EXPECT_EQ(slow.QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);

    // A source whose window is no longer in front cancels on its first query.
    CDragPathDropSource lost(chat, 200, {400, 500});
    desktop->SetForeground(nullptr);
    EXPECT_EQ(lost.QueryContinueDrag(FALSE, 0), DRAGDROP_S_CANCEL);
    // The desktop is installed process-wide, so it is removed before the test ends.
    SetDesktop(nullptr);
}

TEST(DropSource, ADropPointOutsideTheWindowIsMovedOnePixelInside) {
    UiTestHarness ui;
    auto desktop = std::make_shared<SimulatedDesktop>();
    SetDesktop(desktop);
    SimulatedDesktop::Window window;
    window.rect = {100, 100, 500, 400};
    const HWND chat = desktop->AddWindow(window);
    desktop->SetForeground(chat);
    // The requested point (900, 50) lies right of and above the rect (100,100)-(500,400); it is
    // clamped one pixel inside each crossed edge: 500 - 1 = 499 and 100 + 1 = 101.
    const HRESULT hr = DoDragDropFiles(chat, {u"/tmp/a.txt"}, {0, 0}, {900, 50}, window.rect, 0, false, false);
    EXPECT_EQ(hr, S_OK);
    const auto starts = desktop->Events(SimulatedDesktop::Event::DragStart);
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].point.x, 499);
    EXPECT_EQ(starts[0].point.y, 101);
    EXPECT_EQ(starts[0].files, std::vector<std::u16string>{u"/tmp/a.txt"});
    // With an empty file list Drop2IMAction returns 0 without starting a drag.
    EXPECT_EQ(Drop2IMAction(chat, {}, true, 0, true, u"", 0, 0, 0), 0); // nothing to drop
    SetDesktop(nullptr);
}

} // namespace
