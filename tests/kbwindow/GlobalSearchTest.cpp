// The global search window: the local search over every scope, the keys of its lists, Alt with a
// digit and its wait for Alt without sleeping, sending and hiding, and the AI mode with its answer
// row.

#include "KbTestSupport.h"
#include "data/SearchEngine.h"
#include "kbwindow/AIDeepSeekUI.h"
#include "kbwindow/GlobalSearchWnd.h"
#include "kbwindow/PanelMessages.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/win/MessageData.h"
#include "platform/win/VirtualKeys.h"
#include "service/AiChatClient.h"
#include "service/TaskReplies.h"

#include <gmock/gmock.h>

#include <cstdio>

namespace {

using kbtest::KbWindowTest;
using kbtest::Setting;

// The sample and n replies that all hold "快递": ids 1001 to 1000 + n in category 30.
void BuildWithParcels(int n) {
    // Each reply is named with a two-digit number, so "快递单号02" names reply 1002 alone among the
    // replies added here.
    std::vector<cachetest::ReplyRow> parcels;
    for (int i = 1; i <= n; ++i) {
        char number[8];
        // "%02d" yields "01" up to "45", which fits the 8-byte buffer with its terminator.
        std::snprintf(number, sizeof number, "%02d", i);
        parcels.push_back({1000 + i, 30, u"快递单号" + AsciiToUtf16(number), u"请提供快递单号" + AsciiToUtf16(number)});
    }
    kbtest::BuildSampleKnowledge(GlobalData::GetInstance().faqConf, false, parcels);
}

class GlobalSearchTest : public KbWindowTest {
protected:
    void SetUp() override {
        KbWindowTest::SetUp();
        // A single 1280 × 1024 screen at 96 DPI fixes where the window is placed.
        ui.System().SetScreen({{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 96});
        Setting().globalSearchScope = 0;
        Setting().senddirect = true;
        Setting().senddirecthotkey = true;
        AiChatClient::GetInstance().ResetForTest();
        search = WindowImplBase::New<CGlobalSearchWnd>();
        // The queue stores each HTTP task in `tasks` rather than sending it, so the tests can read
        // the task's kind and fields and answer it themselves.
        search->SetTaskQueue([this](std::unique_ptr<HttpTask> task) { tasks.push_back(std::move(task)); });
        ASSERT_TRUE(search->Create(nullptr, kTitleGlobalSearch, 0, WS_EX_WINDOWEDGE));
        chat = Chat();
        // Show posts WM_SHOW_GLOBAL_SEARCH and pumps, so every test starts with the window
        // visible.
        Show();
    }
    void TearDown() override {
        if (search && IsWindow(search->GetHWND())) {
            DestroyWindow(search->GetHWND());
        }
        ui.PumpUntilIdle();
        AiChatClient::GetInstance().ResetForTest();
        KbWindowTest::TearDown();
    }
    HWND W() const { return search->GetHWND(); }
    CPaintManagerUI& Pm() { return search->GetPaintManager(); }
    // Pumping twice around the layout lets messages posted during layout run before the test
    // checks anything.
    void Pump() {
        ui.PumpUntilIdle();
        Pm().UpdateLayout();
        ui.PumpUntilIdle();
    }
    void Show() {
        PostMessage(W(), WM_SHOW_GLOBAL_SEARCH, 1, 0);
        Pump();
    }
    void Type(std::u16string_view text) {
        search->GetEdit()->SetText(text);
        // The text-changed notify is sent the way typing would send it, so the paused search is
        // scheduled.
        Pm().SendNotify(search->GetEdit(), DUI_MSGTYPE_TEXTCHANGED);
        Pump();
    }
    void Wait(uint64_t ms) {
        // The fake clock moves forward, and the pump then fires every timer that has come due.
        ui.AdvanceBy(ms);
        Pump();
    }
    // Keys as the agent presses them: the window's filter first.
    void Key(UINT vk) {
        Pm().DispatchInput(WM_KEYDOWN, vk, 0);
        Pump();
    }
    void AltKey(UINT vk) {
        // Alt combinations arrive as WM_SYSKEYDOWN, so Alt with a digit is dispatched that way.
        Pm().DispatchInput(WM_SYSKEYDOWN, vk, 0);
        Pump();
    }
    CListUI* Results() const { return search->GetResultList(); }
    int Selected() const { return Results()->GetCurSel(); }
    std::string Answer(int id) const {
        // This is the chat event expected when a reply is sent: "paste " followed by its answer
        // text.
        return "paste " + Utf16ToUtf8(GlobalData::GetInstance().faqConf.FindFaq(id)->AnswerOrName);
    }
    // The tag of each result row holds the reply's id.
    int RowId(int i) const { return static_cast<int>(Results()->GetItemAt(i)->GetTag()); }

    CGlobalSearchWnd* search = nullptr;
    HWND chat = nullptr;
};

TEST_F(GlobalSearchTest, TheLocalSearchRunsAfterThePauseOverEveryScopeAndKeepsFortyHits) {
    Setting().searchscopepub = true;
    Setting().searchscopepri = false;
    Setting().searchscopegrp = false;
    Type(u"问候");
    // Nothing is searched while the agent is still typing. The results appear only after the 500
    // ms pause.
    EXPECT_EQ(Results()->GetCount(), 0);
    Wait(500);
    ASSERT_EQ(Results()->GetCount(), 1);
    EXPECT_EQ(RowId(0), 401); // private, though the knowledge-base window searches public only
    BuildWithParcels(45);
    Type(u"快递");
    Wait(500);
    // All 45 parcel replies match, but only 40 rows are kept.
    EXPECT_EQ(Results()->GetCount(), 40);
    Type(u"没有这样的话术");
    Wait(500);
    EXPECT_EQ(Results()->GetCount(), 0);
    EXPECT_TRUE(Pm().FindControl(u"search_result_empty_label")->IsVisible());
}

TEST_F(GlobalSearchTest, AltWithADigitSendsThatRowIntoTheChatAppAndHides) {
    BuildWithParcels(12);
    struct Case {
        UINT key;
        int row; // -1: nothing
    };
    // The cases map as follows: '1' picks row 0, '0' picks the tenth row (9), numpad 3 picks row
    // 2, and '5' picks row 4.
    const std::vector<Case> cases = {{'1', 0}, {'0', 9}, {VK_NUMPAD0 + 3, 2}, {'5', 4}};
    for (const Case& c : cases) {
        Show();
        Type(u"快递");
        Wait(500);
        desktop->ClearEvents();
        const int id = RowId(c.row);
        AltKey(c.key);
        // Sending pastes the answer and presses Enter in the chat app, then hides the search
        // window.
        EXPECT_EQ(ChatSaw(), (std::vector<std::string>{Answer(id), "enter"})) << c.key;
        EXPECT_FALSE(IsWindowVisible(W()));
    }
    // Three rows: Alt+5 picks nothing.
    BuildWithParcels(3);
    Show();
    Type(u"快递");
    Wait(500);
    ASSERT_EQ(Results()->GetCount(), 3);
    desktop->ClearEvents();
    AltKey('5');
    EXPECT_TRUE(ChatSaw().empty());
    EXPECT_TRUE(IsWindowVisible(W()));
}

TEST_F(GlobalSearchTest, TheSendWaitsForAltOnATimerAtMostHalfASecond) {
    BuildWithParcels(3);
    Type(u"快递");
    Wait(500);
    const int id = RowId(0);
    ui.System().SetKeyDown(VK_MENU, true);
    desktop->ClearEvents();
    const uint64_t before = ui.Clock().NowMs();
    // Alt is still down in the system's key state, so the send waits on a timer rather than a
    // sleep.
    AltKey('1');
    // Nothing slept: the clock stands where it stood, and nothing went out yet.
    EXPECT_EQ(ui.Clock().NowMs(), before);
    EXPECT_TRUE(ChatSaw().empty());
    Wait(200);
    EXPECT_TRUE(ChatSaw().empty());
    // Let go where the window does not see it: the next check, 10 ms on, finds it.
    ui.System().SetKeyDown(VK_MENU, false);
    // The release happened at 200 ms and the check at 210 ms finds it.
    Wait(10);
    EXPECT_EQ(ChatSaw(), (std::vector<std::string>{Answer(id), "enter"}));

    // Held on: it goes out after 500 ms anyway.
    Show();
    Type(u"快递单号02");
    Wait(500);
    desktop->ClearEvents();
    ui.System().SetKeyDown(VK_MENU, true);
    AltKey('1');
    // Alt is held the whole time: nothing goes out at 400 ms, and the send comes when 500 ms have
    // passed.
    Wait(400);
    EXPECT_TRUE(ChatSaw().empty());
    Wait(100);
    EXPECT_EQ(ChatSaw(), (std::vector<std::string>{Answer(1002), "enter"}));
    ui.System().SetKeyDown(VK_MENU, false);
}

TEST_F(GlobalSearchTest, AltsReleaseInTheWindowSendsAtOnceUnlessTheOtherAltIsStillDown) {
    BuildWithParcels(3);
    Type(u"快递");
    Wait(500);
    const int id = RowId(0);
    ui.System().SetKeyDown(VK_MENU, true);
    desktop->ClearEvents();
    AltKey('1');
    const uint64_t before = ui.Clock().NowMs();
    // One Alt let go while the other is held: still waiting.
    Pm().DispatchInput(WM_SYSKEYUP, VK_MENU, 0);
    Pump();
    EXPECT_TRUE(ChatSaw().empty());
    ui.System().SetKeyDown(VK_MENU, false);
    // With the system state released, the release seen in the window sends at once, and the clock
    // has not moved.
    Pm().DispatchInput(WM_SYSKEYUP, VK_MENU, 0);
    Pump();
    EXPECT_EQ(ui.Clock().NowMs(), before);
    EXPECT_EQ(ChatSaw(), (std::vector<std::string>{Answer(id), "enter"}));
    // Sent once: the checks ended with it, and a later release sends nothing.
    desktop->ClearEvents();
    // After the one send, a later key-up and 600 ms of timers produce nothing.
    Pm().DispatchInput(WM_KEYUP, VK_MENU, 0);
    Wait(600);
    EXPECT_TRUE(ChatSaw().empty());
}

TEST_F(GlobalSearchTest, TheListKeysMoveTheSelectionAndEnterWithoutOneIsSwallowed) {
    BuildWithParcels(12);
    Type(u"快递");
    Wait(500);
    search->GetEdit()->SetFocus();
    // The first Down from the edit selects row 0.
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), 0);
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), 1);
    struct Case {
        int from;
        UINT key;
        int selected;
    };
    // Page Down moves five rows and stops at the last one: 2 goes to 7, and 9 is clamped to 11.
    // Page Up from 3 stops at 0, and Down on the last row stays at 11.
    const std::vector<Case> cases = {
        {3, VK_PRIOR, 0}, {0, VK_PRIOR, 0}, {11, VK_DOWN, 11}, {9, VK_NEXT, 11},
        {2, VK_NEXT, 7},  {5, VK_HOME, 0},  {5, VK_END, 11},   {4, VK_UP, 3},
    };
    for (const Case& c : cases) {
        Results()->SelectItem(c.from, false, false);
        // These keys go to the window itself rather than through DispatchInput.
        SendMessage(W(), WM_KEYDOWN, c.key, 0);
        Pump();
        EXPECT_EQ(Selected(), c.selected) << c.from << " key " << c.key;
    }
    // Up on row 0 goes back to the edit.
    Results()->SelectItem(0, false, false);
    Results()->SetFocus();
    SendMessage(W(), WM_KEYDOWN, VK_UP, 0);
    Pump();
    EXPECT_EQ(Pm().GetFocus(), search->GetEdit());
    // Enter with nothing selected sends nothing.
    Results()->UnSelectAll();
    desktop->ClearEvents();
    SendMessage(W(), WM_KEYDOWN, VK_RETURN, 0);
    Pump();
    EXPECT_TRUE(ChatSaw().empty());
    EXPECT_TRUE(IsWindowVisible(W()));
    // Esc hides; showing again keeps the text and the list.
    Key(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(W()));
    Show();
    EXPECT_EQ(search->GetEdit()->GetText(), u"快递");
    // Showing the window again keeps all 12 rows from before Esc.
    EXPECT_EQ(Results()->GetCount(), 12);
    EXPECT_EQ(Pm().GetFocus(), search->GetEdit());
}

TEST_F(GlobalSearchTest, TheAiModeAsksOnEnterOnlyAndSendsTheAnswerWithoutExternalMarks) {
    Setting().globalSearchScope = 1;
    PostMessage(W(), WM_GLOBAL_SEARCH_SCOPE_CHANGED, 0, 0);
    Pump();
    EXPECT_EQ(search->GetEdit()->GetTipValue(), u"输入内容，按Enter开始AI搜索");
    Type(u"退货怎么办");
    // Even a 1000 ms pause starts no task and lists nothing. The AI mode asks only on Enter.
    Wait(1000);
    EXPECT_TRUE(tasks.empty());
    EXPECT_EQ(Results()->GetCount(), 0);
    search->GetEdit()->SetFocus();
    Key(VK_RETURN);
    ASSERT_EQ(tasks.size(), 1u);
    // Enter queues one task of kind 96 with the typed keyword, and the window turns busy.
    EXPECT_EQ(tasks[0]->kind, 96);
    EXPECT_EQ(TaskFields(0).at("keyword"), "退货怎么办");
    EXPECT_TRUE(search->IsAiBusy());
    // A second Enter while busy adds no task.
    Key(VK_RETURN);
    EXPECT_EQ(tasks.size(), 1u);

    const LPARAM serial = tasks[0]->searchSerial;
    auto reply = std::make_unique<AiSearchReply>();
    reply->code = 1;
    // Id 999 yields no row, so the list holds the AI row and then 211 and 221. The follow-up task
    // of kind 94 names only those two ids and has no prompt.
    reply->ids = {211, 999, 221};
    PostMessage(W(), WM_AI_SEARCH_RESULT, 1, serial, std::move(reply));
    Pump();
    ASSERT_EQ(Results()->GetCount(), 3);
    auto* aiRow = dynamic_cast<CAIDeepSeekUI*>(Results()->GetItemAt(0));
    ASSERT_TRUE(aiRow);
    EXPECT_EQ(aiRow->GetTextLabel()->GetText(), u"DeepSeek 回答中...");
    EXPECT_EQ(RowId(1), 211);
    EXPECT_EQ(RowId(2), 221);
    ASSERT_EQ(tasks.size(), 2u);
    EXPECT_EQ(tasks[1]->kind, 94);
    EXPECT_EQ(TaskFields(1).at("ids"), "211,221");
    EXPECT_EQ(TaskFields(1).count("prompt"), 0u);

    // Stream messages with wParam 1 carry chunks, and wParam 2 ends the answer and clears the busy
    // state.
    PostMessage(W(), WM_AI_SEARCH_STREAM, 1, serial, MakeMessageData(std::u16string(u"七天内[外部]可以")));
    PostMessage(W(), WM_AI_SEARCH_STREAM, 1, serial, MakeMessageData(std::u16string(u"退货[外部]")));
    PostMessage(W(), WM_AI_SEARCH_STREAM, 2, serial);
    Pump();
    // The label shows the chunks joined with their marks, after five leading spaces.
    EXPECT_EQ(aiRow->GetTextLabel()->GetText(), u"     七天内[外部]可以退货[外部]");
    EXPECT_FALSE(search->IsAiBusy());
    desktop->ClearEvents();
    PostMessage(W(), WM_FAQ_DOUBLE_CLICK, 0, 0);
    Pump();
    // The sent text drops the "[外部]" marks and the leading spaces.
    EXPECT_EQ(ChatSaw(), (std::vector<std::string>{"paste 七天内可以退货", "enter"}));
    EXPECT_FALSE(IsWindowVisible(W()));
    Show();
    EXPECT_EQ(search->GetEdit()->GetText(), u"退货怎么办");
    EXPECT_EQ(Results()->GetCount(), 3);
}

TEST_F(GlobalSearchTest, AnAiAnswerRowWithoutTextSendsNothingAndALongQuestionIsRefused) {
    Setting().globalSearchScope = 1;
    // A question of 101 characters is refused with a message box because the maximum is 100. No
    // task is queued and the window does not turn busy.
    Type(std::u16string(101, u'问'));
    search->GetEdit()->SetFocus();
    Key(VK_RETURN);
    EXPECT_TRUE(tasks.empty());
    EXPECT_FALSE(search->IsAiBusy());
    ASSERT_FALSE(ui.MessageBoxes().Requests().empty());
    EXPECT_EQ(ui.MessageBoxes().Requests().back().text, u"搜索词超长（最大100）");

    Type(u"退货");
    Key(VK_RETURN);
    ASSERT_EQ(tasks.size(), 1u);
    auto reply = std::make_unique<AiSearchReply>();
    reply->code = 1;
    // The reply carries no ids, so the AI row says that no matching reply was found.
    PostMessage(W(), WM_AI_SEARCH_RESULT, 1, tasks[0]->searchSerial, std::move(reply));
    Pump();
    auto* aiRow = dynamic_cast<CAIDeepSeekUI*>(Results()->GetItemAt(0));
    ASSERT_TRUE(aiRow);
    EXPECT_EQ(aiRow->GetTextLabel()->GetText(), u"暂未找到相关话术，DeepSeek 回答中...");
    desktop->ClearEvents();
    PostMessage(W(), WM_FAQ_DOUBLE_CLICK, 0, 0);
    Pump();
    // An AI row without answer text sends nothing on a double click, but the window still hides.
    EXPECT_TRUE(ChatSaw().empty());
    EXPECT_FALSE(IsWindowVisible(W()));
}

TEST_F(GlobalSearchTest, TheHotkeyLabelShowsTheGlobalSearchHotkeyOrSaysThereIsNone) {
    CLabelUI* label = Pm().FindControl<CLabelUI>(u"search_hotkey_label");
    EXPECT_EQ(label->GetText(), u"Ctrl+Alt+空格");
    // Clearing the hotkey's display text and posting the change makes the label say that no hotkey
    // is set.
    HotkeyManager::GetInstance().EnsureGlobalSearchItem().displayText.clear();
    PostMessage(W(), WM_SEARCH_HOTKEY_CHANGED, 0, 0);
    Pump();
    EXPECT_EQ(label->GetText(), u"未设置快捷键");
}

} // namespace
