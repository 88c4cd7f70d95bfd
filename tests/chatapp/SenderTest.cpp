// The reply sender on the simulated desktop with the virtual clock: what a chat app sees of each
// route and strategy, with the pauses between the steps.

#include "SenderTestSupport.h"
#include "chatapp/InputSimulation.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

namespace {

using chatapptest::SenderFixture;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Lines = std::vector<std::string>;

// Wraps FaqSender::SendToIM. SendByHotkey passes a fifth argument, true, which the hotkey tests
// use to mark a send started by the reply's global hotkey.
class SenderTest : public SenderFixture {
protected:
    void Send(const std::vector<std::u16string>& texts, bool send, const std::vector<std::u16string>& images = {},
              const std::vector<std::u16string>& files = {}) {
        // SendToIM takes images and files before the send flag, the reverse of this helper's
        // parameter order.
        FaqSender::GetInstance().SendToIM(texts, images, files, send);
    }
    // A send a reply's global hotkey started.
    void SendByHotkey(const std::vector<std::u16string>& texts, bool send) {
        FaqSender::GetInstance().SendToIM(texts, {}, {}, send, true);
    }
};

// What a scripted element answers; the defaults are an element on screen and enabled that takes
// the focus when asked.
struct ElementAnswers {
    // get_CurrentIsOffscreen returns this code together with the offscreen flag, so a failing code
    // can be scripted on its own.
    HRESULT offscreenResult = S_OK;
    bool offscreen = false;
    bool enabled = true;
    bool focusedAtStart = false;
    HRESULT setFocusResult = S_OK;
    bool takesFocus = true;
};

// An automation object of a scripted accessibility tree: one window whose descendants include the
// input element, or nothing at all.
class ScriptedElement final : public IUIAutomationElement {
public:
    // m_focused is shared with the test and may be null. The window element from ElementFromHandle
    // gets null, so it never reads or sets that flag.
    explicit ScriptedElement(bool* focused, ElementAnswers answers = {}) : m_focused(focused), m_answers(answers) {}
    HRESULT get_CurrentIsOffscreen(BOOL* offscreen) override {
        *offscreen = m_answers.offscreen ? TRUE : FALSE;
        return m_answers.offscreenResult;
    }
    HRESULT get_CurrentIsEnabled(BOOL* enabled) override {
        *enabled = m_answers.enabled ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT get_CurrentHasKeyboardFocus(BOOL* focused) override {
        *focused = m_answers.focusedAtStart || (m_focused && *m_focused) ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT SetFocus() override {
        // The flag is set only when the call succeeds and takesFocus holds, so "focus not taken"
        // returns S_OK with the flag still false. The sender's re-check then sees no focus.
        if (m_focused && SUCCEEDED(m_answers.setFocusResult) && m_answers.takesFocus) {
            *m_focused = true;
        }
        return m_answers.setFocusResult;
    }

private:
    bool* m_focused;
    ElementAnswers m_answers;
};

// FindFirst hands back an element only when the searched value equals m_value. Otherwise it leaves
// found empty and still returns S_OK, which is how "not found" is scripted. whileAsked runs on
// every ElementFromHandle and FindFirst call.
class ScriptedAutomation final : public IUIAutomation {
public:
    ScriptedAutomation(std::u16string value, bool* focused, int* searches, std::function<void()> whileAsked = {},
                       ElementAnswers answers = {})
        : m_value(std::move(value)), m_focused(focused), m_searches(searches), m_whileAsked(std::move(whileAsked)),
          m_answers(answers) {}
    // Each call yields a fresh window element with default answers and no shared focus flag.
    HRESULT ElementFromHandle(HWND, std::unique_ptr<IUIAutomationElement>* element) override {
        if (m_whileAsked) {
            m_whileAsked();
        }
        *element = std::make_unique<ScriptedElement>(nullptr);
        return S_OK;
    }
    HRESULT FindFirst(IUIAutomationElement*, int, std::u16string_view value,
                      std::unique_ptr<IUIAutomationElement>* found) override {
        if (m_whileAsked) {
            m_whileAsked();
        }
        // Counts before matching, so searches that miss are counted too.
        ++*m_searches;
        if (value == m_value) {
            *found = std::make_unique<ScriptedElement>(m_focused, m_answers);
        }
        return S_OK;
    }

private:
    std::u16string m_value;
    bool* m_focused;
    int* m_searches;
    std::function<void()> m_whileAsked;
    ElementAnswers m_answers;
};

TEST_F(SenderTest, GeneralSequenceFocusesClicksPastesAndPressesEnterAfterThePausesOfTheLevel) {
    Chat(R"("id":"QQ","hook":10,"click":2)");
    Send({u"你好"}, true);
    // Level 1: focus 50, click 50, paste 200 (hook 10 waits the paste pause before Enter).
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "50 click 500,610", "100 paste text 你好", "300 enter"));
    // Only the paste and Enter go as keys: Ctrl down, V down and up, Ctrl up, then Enter down and
    // up. The click is not a key.
    EXPECT_THAT(Keys(), ElementsAre("+ctrl", "+V", "-V", "-ctrl", "+enter", "-enter"));
    EXPECT_EQ(desktop->CursorPos()->x, 0); // put back where it was
    // The log line of the click's SendInput call.
    EXPECT_EQ(LogCount("SendInput(3), Pos=(17075, 37049), Ret=3, LastError=0"), 1u);
    EXPECT_EQ(LogCount("SendInput(4) for ctrl + v, Ret=4, LastError=0"), 1u);
}

TEST_F(SenderTest, EachAppFamilyHasItsOwnSequence) {
    struct Case {
        const char* name;
        std::string profile;
        bool send;
        bool sendCtrl;
        Lines summary;
    };
    const std::vector<Case> cases = {
        {"posted click, input only",
         R"("id":"Other","hook":0,"click":1)",
         false,
         false,
         {"0 activate", "50 posted click 400,510", "50 paste text 你好"}},
        {"WeChat pastes by a key message",
         R"("id":"WeChat","hook":23,"click":2)",
         true,
         false,
         {"0 activate", "50 paste text 你好 (message)", "50 enter"}},
        {"Weixin waits a quarter of the paste pause",
         R"("id":"Weixin","hook":46,"click":2)",
         true,
         false,
         {"0 activate", "50 paste text 你好", "100 enter"}},
        {"AliWorkbench in two parts",
         R"("id":"AliWorkbench","hook":21,"click":2)",
         true,
         false,
         {"0 activate", "50 click 500,610", "150 paste text 你好", "200 enter"}},
        {"hook 21 of another app is general",
         R"("id":"Other21","hook":21,"click":2)",
         true,
         false,
         {"0 activate", "50 click 500,610", "100 paste text 你好", "100 enter"}},
        {"53KF keys by messages",
         R"("id":"53KF","hook":0,"click":0)",
         true,
         true,
         {"0 activate", "100 paste text 你好 (message)", "150 ctrl+enter (message)"}},
        {"Ctrl+Enter by SendInput",
         R"("id":"Other","hook":0,"click":0)",
         true,
         true,
         {"0 activate", "50 paste text 你好", "50 ctrl+enter"}},
    };
    // Each case clears the follow state and sets sendctrl before registering its chat, so nothing
    // carries over from the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowManager::GetInstance().ResetForTest();
        Setting().sendctrl = c.sendCtrl;
        Chat(c.profile);
        Send({u"你好"}, c.send);
        EXPECT_THAT(Summary(), ElementsAreArray(c.summary));
        // Every case ends without a message box.
        EXPECT_TRUE(Boxes().empty());
    }
}

TEST_F(SenderTest, UiAutomationFocusesTheInputElementOrFallsBackToTheClick) {
    bool focused = false;
    int searches = 0;
    SetUiAutomationFactory([&](std::unique_ptr<IUIAutomation>* automation) {
        *automation = std::make_unique<ScriptedAutomation>(u"im_chat::InputRichTextEdit", &focused, &searches);
        return S_OK;
    });
    // UiaTable::Add puts the window up for the element lookup.
    const HWND chat = Chat(R"("id":"DingTalk","hook":24,"click":2)");
    UiaTable::GetInstance().Add(chat);
    Send({u"你好", u"再见"}, true);
    // Focused through the element: no click; the second message neither focuses nor clicks.
    EXPECT_THAT(Summary(),
                ElementsAre("0 activate", "100 paste text 你好", "100 enter", "200 paste text 再见", "200 enter"));
    EXPECT_TRUE(focused);
    EXPECT_EQ(LogCount("success to set ui automation element focus and verified"), 1u);

    // An app whose element is never found is searched ten times at most, and clicked every time.
    UiaTable::GetInstance().Reset();
    searches = 0;
    FollowManager::GetInstance().ResetForTest();
    const HWND other = Chat(R"("id":"xiaohongshuqianfan","hook":24,"click":2)");
    UiaTable::GetInstance().Add(other);
    SetUiAutomationFactory([&](std::unique_ptr<IUIAutomation>* automation) {
        *automation = std::make_unique<ScriptedAutomation>(u"nothing-like-it", &focused, &searches);
        return S_OK;
    });
    // Twelve sends with the clock reset before each, so each summary starts at 0. The search count
    // stops at 10 while every send still clicks.
    for (int i = 0; i < 12; ++i) {
        ResetClock();
        Send({u"你好"}, false);
        EXPECT_THAT(Summary(), ElementsAre("0 activate", "50 click 500,610", "100 paste text 你好"));
    }
    EXPECT_EQ(searches, 10);
    EXPECT_EQ(UiaTable::GetInstance().AttemptsLeft(other), 0);
}

// The element found is asked whether it can take the focus, and is asked again after the focus was
// set; every answer short of "it has the focus" ends in the click.
TEST_F(SenderTest, OnlyAnElementThatHasTheFocusSparesTheClick) {
    // The profile's id, not only its hook, picks the strategy: the same hook 21 gives
    // AliWorkbench's two-part sequence but the general one for another id.
    struct Case {
        const char* name;
        ElementAnswers answers;
        const char* line;
        bool clicked;
        int pasteAt; // the focus pause after the focus was set, the click pause after the click
    };
    const std::vector<Case> cases = {
        {"off screen", {.offscreen = true}, "ui automation element, offscreen", true, 100},
        {"disabled", {.enabled = false}, "ui automation element, not enabled", true, 100},
        {"states unreadable",
         {.offscreenResult = UIA_E_ELEMENTNOTAVAILABLE},
         "ui automation element, fail to check offscreen (0x80040201), ",
         true,
         100},
        {"focused already", {.focusedAtStart = true}, "ui automation element already has keyboard focus", false, 50},
        {"focus refused",
         {.setFocusResult = E_FAIL},
         "fail to set ui automation element focus, return code is 0x80004005",
         true,
         100},
        {"focus not taken",
         {.takesFocus = false},
         "set ui automation element focus succeeded but not verified",
         true,
         150},
        {"focus taken", {}, "success to set ui automation element focus and verified", false, 100},
    };
    // Each case builds a fresh factory, focus flag and table, so no answer of an earlier case is
    // seen.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool focused = false;
        int searches = 0;
        SetUiAutomationFactory([&](std::unique_ptr<IUIAutomation>* automation) {
            *automation = std::make_unique<ScriptedAutomation>(u"im_chat::InputRichTextEdit", &focused, &searches,
                                                               nullptr, c.answers);
            return S_OK;
        });
        UiaTable::GetInstance().Reset();
        FollowManager::GetInstance().ResetForTest();
        UiaTable::GetInstance().Add(Chat(R"("id":"DingTalk","hook":24,"click":2)"));
        // Log lines add up across cases, so each case expects exactly one more of its own line.
        const size_t before = LogCount(c.line);
        Send({u"你好"}, false);
        const Lines summary = Summary();
        // A step counts as a click if its text contains "click".
        const bool clicked = std::any_of(summary.begin(), summary.end(), [](const std::string& step) {
            return step.find("click") != std::string::npos;
        });
        EXPECT_EQ(clicked, c.clicked);
        // "focus not taken" pastes at 150: the focus attempt costs its pause, then the click and
        // its pause follow. "focused already" skips both and pastes at 50.
        EXPECT_EQ(summary.back(), std::to_string(c.pasteAt) + " paste text 你好");
        EXPECT_EQ(LogCount(c.line), before + 1);
    }
}

// A lookup may wait long for a slow accessibility bus; meanwhile the follow check (UI thread) must
// still be able to note windows in the table.
TEST_F(SenderTest, TheFollowCheckIsNotHeldUpWhileALookupWaitsForTheApp) {
    bool focused = false;
    int searches = 0;
    const HWND chat = Chat(R"("id":"DingTalk","hook":24,"click":2)");
    const HWND other = Other();
    UiaTable::GetInstance().Add(chat);
    std::vector<bool> answered;
    std::vector<std::thread> followChecks;
    // On each call into the app, another thread adds a window to UiaTable while the lookup is
    // still inside that call. If the Add could not get through until the lookup finished, the 5 s
    // wait would time out and record false.
    SetUiAutomationFactory([&](std::unique_ptr<IUIAutomation>* automation) {
        *automation = std::make_unique<ScriptedAutomation>(u"im_chat::InputRichTextEdit", &focused, &searches, [&] {
            std::promise<void> noted;
            std::future<void> done = noted.get_future();
            // The promise moves into the thread; its future stays here for the bounded wait.
            followChecks.emplace_back([&, noted = std::move(noted)]() mutable {
                UiaTable::GetInstance().Add(other);
                noted.set_value();
            });
            answered.push_back(done.wait_for(std::chrono::seconds(5)) == std::future_status::ready);
        });
        return S_OK;
    });
    Send({u"你好"}, false);
    // The threads are joined only after the send, which is when the lookup has returned.
    for (std::thread& thread : followChecks) {
        thread.join();
    }
    EXPECT_THAT(answered, ElementsAre(true, true)); // while the window and while its box were asked for
    EXPECT_TRUE(UiaTable::GetInstance().Contains(other));
    EXPECT_TRUE(focused);
}

// Pauses by level with hook 10 and no click: level 0 pastes at 50 and presses Enter at 150 (paste
// pause 100). Level 2 pastes at 100 and presses Enter at 500 (paste pause 400). Level 3 pastes at
// 400 and presses Enter at 1200 (paste pause 800).
TEST_F(SenderTest, PauseLevelsAndAnAppsOwnTable) {
    struct Case {
        int interval;
        Lines summary;
    };
    const std::vector<Case> cases = {
        {0, {"0 activate", "50 paste text 你好", "150 enter"}},
        {1, {"0 activate", "50 paste text 你好", "250 enter"}},
        {2, {"0 activate", "100 paste text 你好", "500 enter"}},
        {3, {"0 activate", "400 paste text 你好", "1200 enter"}},
        {7, {"0 activate", "50 paste text 你好", "250 enter"}}, // out of range: the normal level
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.interval);
        FollowManager::GetInstance().ResetForTest();
        Setting().sendInterval = c.interval;
        Chat(R"("id":"QQ","hook":10,"click":0)");
        Send({u"你好"}, true);
        EXPECT_THAT(Summary(), ElementsAreArray(c.summary));
    }
    PauseTable own;
    // Every row is the same, so both the focus pause and the paste pause come out as 9 here: paste
    // at 9, Enter at 18.
    own.rows = {std::vector<int>{5, 7, 9, 11}, {5, 7, 9, 11}, {5, 7, 9, 11}, {5, 7, 9, 11}};
    FollowManager::GetInstance().ResetForTest();
    Setting().sendInterval = 2;
    Chat(R"("id":"QQ","hook":10,"click":0)");
    // The table is set on the last profile in the list, and the send takes its pauses from it
    // instead of the level's.
    ConfigManager::GetInstance().GetProfiles().back()->pauseTable = &own;
    Send({u"你好"}, true);
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "9 paste text 你好", "18 enter"));
}

TEST_F(SenderTest, SegmentsGoAsMessagesWithTheMessagePauseBetween) {
    Chat(R"("id":"QQ","hook":10,"click":2)");
    // Only the first segment is clicked. The second is pasted 100 after the first Enter (the
    // message pause) and entered 200 later at 600.
    Send({u"第一段", u"第二段"}, true);
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "50 click 500,610", "100 paste text 第一段", "300 enter",
                                       "400 paste text 第二段", "600 enter"));
}

TEST_F(SenderTest, PastedImagesWaitLongerWhenLargeAndTheLastOneSendsUnderHook97) {
    Chat(R"("id":"Web","hook":97,"click":0)");
    const std::u16string small = Image("small.png");
    const std::u16string medium = Image("medium.png", 200000);
    const std::u16string large = Image("large.png", 600000);
    // The text is pasted first, then the three images 100 apart. Enter follows 400 after the last,
    // largest image.
    Send({u"看图#图1#"}, true, {small, medium, large});
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "50 paste text 看图", "150 paste image", "250 paste image",
                                       "350 paste image", "750 enter"));
}

TEST_F(SenderTest, WhatsAppImagesAreQueuedAndConfirmedWithEnterEvenWhenOnlyPutIntoTheBox) {
    Chat(R"("id":"WhatsApp","hook":98,"click":0)");
    // With two images the send goes to the send thread. Each image gets its own Enter even though
    // send is false.
    Send({}, false, {Image("a.png"), Image("b.png")});
    FaqSender::GetInstance().Queue().WaitIdle();
    Lines steps;
    for (const std::string& line : Summary()) {
        // Keeps only the step after the time, since times on the send thread are not fixed.
        steps.push_back(line.substr(line.find(' ') + 1)); // the send thread's steps take real time
    }
    EXPECT_THAT(steps, ElementsAre("activate", "paste image", "enter", "paste image", "enter"));

    // One image goes at once, on the calling thread.
    ResetClock();
    Send({}, false, {Image("c.png")});
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "50 paste image", "250 enter"));
}

TEST_F(SenderTest, FilesOfHooks95And96GoAsOnePasteAfterTheText) {
    const std::u16string picture = Image("a.png");
    const std::u16string doc = Doc("doc.txt");
    Chat(R"("id":"Files96","hook":96,"click":0)");
    // Under hook 96 the picture and the file go as one paste after the text, and a single Enter at
    // 350 sends everything.
    Send({u"说明"}, true, {picture}, {doc});
    EXPECT_THAT(Summary(),
                ElementsAre("0 activate", "50 paste text 说明", "150 paste files a.png,doc.txt", "350 enter"));
    FollowManager::GetInstance().ResetForTest();
    // Under hook 95 the text is entered on its own at 250, then the files are pasted at 350 and
    // entered at 550.
    Chat(R"("id":"Files95","hook":95,"click":0)");
    Send({u"说明"}, true, {picture}, {doc});
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "50 paste text 说明", "250 enter", "350 paste files a.png,doc.txt",
                                       "550 enter"));
}

TEST_F(SenderTest, TheDirectRouteSendsFilesLastAndNoImageOfItsOwn) {
    Chat(R"("id":"QQ","hook":10,"click":0)");
    // The image is not pasted at all; only the file goes, and it is entered.
    Send({}, true, {Image("a.png")}, {Doc("doc.txt")});
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "50 paste files doc.txt", "250 enter"));
}

TEST_F(SenderTest, TheAgentsClipboardIsBackAfterTheChatAppFetchedThePaste) {
    Setting().restoreclipboard = true;
    const std::vector<uint8_t> pictureBytes = fixtures::ReadBytes(ToFsPath(Image("agent.png")));
    const std::string picture(pictureBytes.begin(), pictureBytes.end());
    // The agent's clipboard holds both a text and a PNG target, and both must come back byte for
    // byte.
    desktop->SetForeignClipboard({{"UTF8_STRING", "客服的剪贴板"}, {"image/png", picture}});
    Chat(R"("id":"QQ","hook":10,"click":0)");
    Send({u"第一段", u"第二段"}, true);
    // Only the second paste is checked against the text: the clipboard held it just before being
    // restored.
    const auto pastes = desktop->Events(SimulatedDesktop::Event::Paste);
    ASSERT_EQ(pastes.size(), 2u);
    EXPECT_EQ(chatapptest::DescribePaste(pastes[1].content), "text 第二段");
    std::map<std::string, std::string> now;
    for (const ClipboardTarget& target : desktop->ClipboardContent()) {
        now[target.name] = target.bytes;
    }
    EXPECT_EQ(now["UTF8_STRING"], "客服的剪贴板");
    EXPECT_EQ(now["image/png"], picture);
    EXPECT_GE(LogCount("backup clipboard, begin"), 1u);
    EXPECT_EQ(LogCount("fail to restore clipboard"), 0u);

    // A chat app that never fetches holds the restore for the bound only, and gets no Enter.
    desktop->SetPasteFetches(false);
    ResetClock();
    Send({u"你好"}, true);
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "50 paste text 你好"));
    // The bound is 2000 ms; the summary shows no Enter after the paste.
    EXPECT_EQ(LogCount("paste not fetched within 2000 ms"), 1u);
    EXPECT_EQ(chatapptest::DescribePaste(desktop->ClipboardContent()), "text 客服的剪贴板");
}

TEST_F(SenderTest, ASendWhoseChatWindowLostTheFocusStopsWithAnErrorAndTypesNothingElsewhere) {
    const HWND chat = Chat(R"("id":"QQ","hook":10,"click":0)");
    const HWND other = Other();
    // The foreground moves away on every paste, so the check before Enter finds another window in
    // front.
    desktop->SetEventObserver([&](const SimulatedDesktop::Event& e) {
        if (e.kind == SimulatedDesktop::Event::Paste) {
            desktop->SetForeground(other); // the agent clicked elsewhere after the first message
        }
    });
    Send({u"第一段", u"第二段"}, true);
    desktop->SetEventObserver(nullptr);
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "50 paste text 第一段"));
    // Every key of the send, including Ctrl+V, went to the chat window.
    for (const SimulatedDesktop::Event& e : desktop->Events()) {
        if (e.kind == SimulatedDesktop::Event::KeyDown) {
            EXPECT_EQ(e.window, chat) << "a key went to another window";
        }
    }
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, kTextTargetNotInFront);
    EXPECT_EQ(LogCount("abort input, foreground mismatch"), 1u); // at Enter: the send stops there
    EXPECT_THAT(Keys(), ElementsAre("+ctrl", "+V", "-V", "-ctrl"));
}

TEST_F(SenderTest, ModifiersHeldFromTheHotkeyAreWaitedOutInShortStepsAtMostHalfASecond) {
    Chat(R"("id":"QQ","hook":10,"click":0)");
    // Let go at the third look, two steps of 5 ms after the first: the keys follow at once.
    desktop->SetHeldModifiers(MOD_SHIFT, 2);
    Send({u"你好"}, false);
    // Two 5 ms steps past the first look add 10 to the paste pause: 50 + 10 = 60.
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "60 paste text 你好"));
    EXPECT_EQ(LogCount("held modifiers released after 10 ms"), 1u);

    desktop->SetHeldModifiers(MOD_ALT);
    ResetClock();
    Send({u"你好"}, false);
    // Held throughout: the wait ends at its 500 ms bound and the paste still goes, at 50 + 500 =
    // 550.
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "550 paste text 你好"));
    EXPECT_EQ(LogCount("modifiers still held after 500 ms"), 1u);
    desktop->SetHeldModifiers(0);
}

TEST_F(SenderTest, TheHotkeysKeyStillDownIsWaitedOutAtMostFiveSecondsThenTheSendStops) {
    Chat(R"("id":"QQ","hook":10,"click":0)");
    // Until the key is let go the hotkey's grab takes every key, however long the agent holds it
    // (its repeats start after half a second or so): past the wait nothing is typed, no Enter
    // pressed and nothing counted.
    struct Case {
        UINT modifiers;
        // -1 keeps the key or modifiers down for the whole send; otherwise the count of looks
        // before they are let go.
        int modifierLooks; // -1: held throughout
        int keyLooks;      // -1: held throughout
        Lines summary;
        const char* log;
        std::u16string_view box; // empty: none
        std::u16string counted;
    };
    // 200 looks of the key at 5 ms each wait 1000 ms, so the paste comes at 1050. With Alt held
    // for 300 looks the wait is 1500 ms, so the paste comes at 1550. The third case never lets go
    // and stops at 5000 ms.
    const std::vector<Case> cases = {
        {0,
         -1,
         200,
         {"0 activate", "1050 paste text 你好", "1250 enter"},
         "held modifiers released after 1000 ms",
         {},
         u"QQ_1"},
        {MOD_ALT,
         300,
         200,
         {"0 activate", "1550 paste text 你好", "1750 enter"},
         "held modifiers released after 1500 ms",
         {},
         u"QQ_1"},
        {0,
         -1,
         -1,
         {"0 activate"},
         "the hotkey's key still held after 5000 ms; the send stops",
         kTextHotkeyKeyHeld,
         u""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        desktop->SetHeldModifiers(c.modifiers, c.modifierLooks);
        desktop->SetHotkeyKeyHeld(true, c.keyLooks);
        const size_t boxes = Boxes().size();
        ResetClock();
        SendByHotkey({u"你好"}, true);
        EXPECT_THAT(Summary(), ElementsAreArray(c.summary));
        EXPECT_EQ(LogCount(c.log), 1u);
        // A case with no box expects the count of boxes to stay the same.
        if (c.box.empty()) {
            EXPECT_EQ(Boxes().size(), boxes);
        } else {
            ASSERT_EQ(Boxes().size(), boxes + 1);
            EXPECT_EQ(Boxes().back().text, c.box);
            EXPECT_EQ(Boxes().back().style, static_cast<UINT>(MB_ICONWARNING | MB_SYSTEMMODAL));
            EXPECT_THAT(Keys(), IsEmpty());
        }
        // Only a send that was finished counts as "QQ_1"; the stopped one counts nothing.
        EXPECT_EQ(FaqSender::GetInstance().TakeImSendStats(), c.counted);
    }
    desktop->SetHeldModifiers(0);
    desktop->SetHotkeyKeyHeld(false);
}

// A key of the hotkey's code down in a send by click, or after a hotkey send's first keys, is the
// agent typing: only the first keys of a send its hotkey started wait for it.
TEST_F(SenderTest, OnlyTheFirstKeysOfASendItsHotkeyStartedWaitForTheHotkeysKey) {
    Chat(R"("id":"QQ","hook":10,"click":0)");
    // The key held throughout does not hold up a send started by click.
    desktop->SetHotkeyKeyHeld(true);
    Send({u"你好"}, true);
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "50 paste text 你好", "250 enter"));
    EXPECT_EQ(LogCount("wait for held modifiers"), 0u);

    // Let go after a second, and down again once the first message went in.
    desktop->SetHotkeyKeyHeld(true, 200);
    desktop->SetEventObserver([&](const SimulatedDesktop::Event& e) {
        if (e.kind == SimulatedDesktop::Event::Paste) {
            desktop->SetHotkeyKeyHeld(true);
        }
    });
    ResetClock();
    SendByHotkey({u"第一段", u"第二段"}, true);
    desktop->SetEventObserver(nullptr);
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "1050 paste text 第一段", "1250 enter", "1350 paste text 第二段",
                                       "1550 enter"));
    EXPECT_EQ(LogCount("wait for held modifiers 0 and the hotkey's key"), 1u);
    desktop->SetHotkeyKeyHeld(false);
}

// After a paste the chat app did not take, Enter would send whatever the agent had typed into the
// box: every strategy stops there, tells the agent and counts nothing.
TEST_F(SenderTest, NoStrategyPressesEnterAfterAPasteTheChatAppDidNotTake) {
    struct Case {
        const char* name;
        std::string profile;
        bool sendCtrl;
        Lines summary;
    };
    const std::vector<Case> cases = {
        {"general", R"("id":"QQ","hook":10,"click":0)", false, {"0 activate", "50 paste text 你好"}},
        {"WeChat", R"("id":"WeChat","hook":23,"click":2)", false, {"0 activate", "50 paste text 你好 (message)"}},
        {"Weixin", R"("id":"Weixin","hook":46,"click":2)", false, {"0 activate", "50 paste text 你好"}},
        {"AliWorkbench",
         R"("id":"AliWorkbench","hook":21,"click":2)",
         false,
         {"0 activate", "50 click 500,610", "150 paste text 你好"}},
        {"53KF", R"("id":"53KF","hook":0,"click":0)", true, {"0 activate", "100 paste text 你好 (message)"}},
        {"UI Automation", R"("id":"DingTalk","hook":24,"click":0)", false, {"0 activate", "50 paste text 你好"}},
        {"hook 97", R"("id":"Web","hook":97,"click":0)", false, {"0 activate", "50 paste text 你好"}},
        {"hook 96", R"("id":"Files96","hook":96,"click":0)", false, {"0 activate", "50 paste text 你好"}},
    };
    // No paste is fetched in any of these cases.
    desktop->SetPasteFetches(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FollowManager::GetInstance().ResetForTest();
        Setting().sendctrl = c.sendCtrl;
        Chat(c.profile);
        const size_t boxes = Boxes().size();
        Send({u"你好"}, true);
        EXPECT_THAT(Summary(), ElementsAreArray(c.summary));
        ASSERT_EQ(Boxes().size(), boxes + 1);
        EXPECT_EQ(Boxes().back().text, kTextPasteNotTaken);
        // Nothing is counted for a send that stopped.
        EXPECT_EQ(FaqSender::GetInstance().TakeImSendStats(), u"");
    }

    // A clipboard manager that takes the clipboard over serves the paste itself: whether the chat
    // app took it cannot be told, and the send goes on.
    desktop->SetPasteFetches(true);
    Setting().sendctrl = false;
    FollowManager::GetInstance().ResetForTest();
    Chat(R"("id":"QQ","hook":10,"click":0)");
    // At activation the chat app's clipboard is copied into a foreign clipboard, so the sender
    // finds the clipboard no longer its own when it checks the paste.
    desktop->SetEventObserver([&](const SimulatedDesktop::Event& e) {
        if (e.kind == SimulatedDesktop::Event::Activate) {
            desktop->SetForeignClipboard(desktop->ClipboardContent());
        }
    });
    const size_t boxes = Boxes().size();
    Send({u"你好"}, true);
    desktop->SetEventObserver(nullptr);
    EXPECT_THAT(Summary(), ElementsAre("0 activate", "50 paste text 你好", "250 enter"));
    EXPECT_EQ(LogCount("paste: the clipboard is no longer ours"), 1u);
    EXPECT_EQ(Boxes().size(), boxes);
    EXPECT_EQ(FaqSender::GetInstance().TakeImSendStats(), u"QQ_1");
}

TEST_F(SenderTest, InjectedKeysAreReleasedWhenAStepFails) {
    Chat(R"("id":"QQ","hook":10,"click":0)");
    // Ctrl down is the only injected key that arrives; the test expects the sender to release it
    // anyway.
    desktop->LimitNextInput(1); // only Ctrl down reaches the server
    Send({u"你好"}, true);
    EXPECT_THAT(Keys(), ElementsAre("+ctrl", "-ctrl"));
    EXPECT_EQ(LogCount("failed to send faq, ret=87"), 1u);
    // The failed step ends the send before Enter.
    EXPECT_THAT(desktop->Events(SimulatedDesktop::Event::Enter), IsEmpty());
}

TEST_F(SenderTest, BoxesOfTheSendThreadAreShownOnTheUiThread) {
    Chat(R"("id":"QQ","hook":10,"click":0)");
    // A queued send with nothing in it raises its box on the send thread.
    FaqSender::GetInstance().SendToIMQueued({}, {}, {}, true);
    FaqSender::GetInstance().Queue().WaitIdle();
    // The box does not appear until the UI thread's messages are pumped.
    EXPECT_TRUE(Boxes().empty());
    ui.PumpUntilIdle();
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, kTextNothingToSend);
    EXPECT_EQ(Boxes()[0].style, static_cast<UINT>(MB_ICONERROR | MB_SYSTEMMODAL));
}

TEST_F(SenderTest, TheSendThreadWorksOnTheTargetOfTheMomentTheSendWasHandedOver) {
    const HWND first = Chat(R"("id":"QQ","hook":10,"click":0)");
    // The queued send carries the first chat's window as its target.
    FaqSender::GetInstance().SendToIMQueued({u"你好"}, {}, {}, false);
    // The UI thread frees the follow data meanwhile; the queued send holds its own copy.
    FollowManager::GetInstance().ResetForTest();
    FaqSender::GetInstance().Queue().WaitIdle();
    const auto pastes = desktop->Events(SimulatedDesktop::Event::Paste);
    ASSERT_EQ(pastes.size(), 1u);
    EXPECT_EQ(pastes[0].window, first);
}

TEST_F(SenderTest, AccessDeniedAsksForAdministratorRightsAndOtherErrorsAreLogged) {
    // With runAsAdmin 0, error 5 asks for administrator rights and 0 shows nothing. The other code
    // is only logged.
    GlobalData::GetInstance().systemConf.runAsAdmin = 0;
    FaqSender::GetInstance().ReportSendError(5);
    FaqSender::GetInstance().ReportSendError(0);
    FaqSender::GetInstance().ReportSendError(-2147467259);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, kTextNeedAdmin);
    EXPECT_EQ(LogCount("failed to send faq, ret=-2147467259"), 1u);
    GlobalData::GetInstance().systemConf.runAsAdmin = 1;
    // Once the program runs as administrator, the same error 5 shows no box.
    FaqSender::GetInstance().ReportSendError(5);
    EXPECT_EQ(Boxes().size(), 1u);
}

} // namespace
