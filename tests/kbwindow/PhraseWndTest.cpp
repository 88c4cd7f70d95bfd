// The phrase manager on the headless UI thread: adding (trimmed, duplicates refused, the next show
// order), deleting, dragging rows into order, the replies of the service with their failures, the
// close button's message to the opener, the way to the settings and the single-instance opener.

#include "chatapp/ChatAppMessages.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/SkinArchive.h"
#include "foundation/TextUtils.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/PanelMessages.h"
#include "kbwindow/PhraseListItemUI.h"
#include "kbwindow/PhraseWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"
#include "platform/win/testing/UiTestHarness.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Builds a Phrase record from an id, a text and a show order; any other member keeps the value a
// default-made Phrase holds.
Phrase MakePhrase(int id, std::u16string text, int order) {
    Phrase phrase;
    phrase.Id = id;
    phrase.Text = std::move(text);
    phrase.ShowOrder = order;
    return phrase;
}

// Each test starts with four phrases, ids 1 to 4 with show orders 1 to 4 in the same order, and
// DPI scaling fixed at 100 before any window is made. The row height of 32 and the drag distances
// below are checked against that setup.
class PhraseWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The u"" prefix joins the macro's narrow string literal into one UTF-16 literal. The
        // ASSERT ends the test at once if the skin archive cannot be opened.
        ASSERT_TRUE(OpenSkinArchive(u"" PARLAVOX_SKIN_ARCHIVE));
        GlobalData& data = GlobalData::GetInstance();
        data.adaptDpi = true;
        data.dpiScale = 100;
        data.phrases = {MakePhrase(1, u"您好", 1), MakePhrase(2, u"稍等", 2), MakePhrase(3, u"好的", 3),
                        MakePhrase(4, u"再见", 4)};
    }
    void TearDown() override {
        // Many tests close or destroy the dialog themselves, so it is destroyed here only if it
        // still exists.
        if (IsWindow(hwnd)) {
            DestroyWindow(hwnd);
        }
        // Pumping after the destroy lets the queued window messages run while the skin and the
        // phrase list are still in place. The global list is emptied next so the following test
        // starts from its own SetUp.
        ui.PumpUntilIdle();
        GlobalData::GetInstance().phrases.clear();
        CPaintManagerUI::ClearResourceZip();
    }

    // The services capture the fixture, so queued tasks and requested settings pages are only
    // recorded and never run. Tests that loop call Open again after destroying the last dialog,
    // which replaces window and hwnd. On failure it returns nullptr after a non-fatal failure, so
    // the caller's ASSERT_TRUE stops the test.
    CPhraseWnd* Open() {
        ManagerServices services;
        services.queueTask = [this](std::unique_ptr<HttpTask> task) { tasks.push_back(std::move(task)); };
        services.openSettings = [this](int page) { settingsPages.push_back(page); };
        window = WindowImplBase::New<CPhraseWnd>(opener.Handle(), std::move(services));
        // The window is made without a parent handle; the opener reaches the dialog only through
        // the constructor.
        hwnd = window->Create(nullptr, kTitlePhrase, UI_WNDSTYLE_DIALOG, 0);
        if (!hwnd) {
            ADD_FAILURE() << "the dialog was not made";
            return nullptr;
        }
        Settle();
        return window;
    }
    // Pumps, forces a layout so every control has its position before a test reads it (Drag needs
    // the row rectangles), then pumps again for anything the layout queued.
    void Settle() {
        ui.PumpUntilIdle();
        window->GetPaintManager().UpdateLayout();
        ui.PumpUntilIdle();
    }
    // Kept apart from the object, which the toolkit frees once the window is gone.
    HWND Hwnd() const { return hwnd; }
    template <class T = CControlUI> T* Find(std::u16string_view name) {
        return window->GetPaintManager().FindControl<T>(name);
    }
    // Sets the edit's text directly, without key events.
    void Type(std::u16string_view text) { Find<CEditUI>(u"addphraseedit")->SetText(text); }
    void ClickAdd() {
        // Activate acts as a click; Settle then lets any work the click posted run.
        Find<CButtonUI>(u"addphrasebtn")->Activate();
        Settle();
    }
    // A reply of the task thread to the dialog, with its record.
    void Reply(UINT message, std::unique_ptr<TaskReply> reply = std::make_unique<TaskReply>()) {
        // The record travels with the posted message. Settle then runs the dialog's handler for
        // it.
        PostMessage(Hwnd(), message, 0, 0, std::move(reply));
        Settle();
    }
    // Only the message is set; every other field of the reply keeps its default. An empty text
    // here is a real case, tested for deletes.
    static std::unique_ptr<TaskReply> Failure(std::u16string message) {
        auto reply = std::make_unique<TaskReply>();
        reply->message = std::move(message);
        return reply;
    }
    // "01. 您好" per row.
    std::vector<std::u16string> Rows() const {
        std::vector<std::u16string> out;
        // Each entry joins the index label, which already ends in ". " (see FormatPhraseIndex),
        // with the phrase text.
        for (int i = 0; i < window->GetRowCount(); ++i) {
            const CPhraseListItemUI* row = window->GetRow(i);
            out.push_back(row->GetIndexLabel()->GetText() + row->GetPhraseLabel()->GetText());
        }
        return out;
    }
    // Reads the global phrase list, not the dialog's rows, so a test can tell the shown order
    // apart from the stored one.
    static std::vector<int> ListIds() {
        std::vector<int> ids;
        for (const Phrase& phrase : GlobalData::GetInstance().phrases) {
            ids.push_back(phrase.Id);
        }
        return ids;
    }
    void Mouse(UINT message, POINT pt, WPARAM keys = 0) {
        // Sent, not posted, so the dialog handles each mouse event before the next one is made.
        SendMessage(Hwnd(), message, keys, MAKELPARAM(static_cast<unsigned>(pt.x), static_cast<unsigned>(pt.y)));
    }
    // A drag of a row by dy pixels, in steps as a hand moves a mouse.
    void Drag(int rowIndex, int dy) {
        // The drag starts at the centre of the row's phrase label.
        const RECT& rc = window->GetRow(rowIndex)->GetPhraseLabel()->GetPos();
        const POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        Mouse(WM_MOUSEMOVE, pt);
        Mouse(WM_LBUTTONDOWN, pt, MK_LBUTTON);
        // Integer division spreads the distance over five moves. For dy = 31 they fall at 6, 12,
        // 18, 24 and 31 pixels; for dy = 70 at 14, 28, 42, 56 and 70.
        const int steps = 5;
        for (int i = 1; i <= steps; ++i) {
            Mouse(WM_MOUSEMOVE, POINT{pt.x, pt.y + dy * i / steps}, MK_LBUTTON);
        }
        // The button is released at the end point, with no button flag in the keys.
        Mouse(WM_LBUTTONUP, POINT{pt.x, pt.y + dy});
        Settle();
    }
    // The v_layout container is disabled while a request runs, so its state shows whether the
    // dialog is waiting for a reply.
    bool BodyEnabled() { return Find(u"v_layout")->IsEnabled(); }
    // The harness records each message box instead of showing it; Answer sets what the next boxes
    // return.
    std::vector<MessageBoxRequest> Boxes() { return ui.MessageBoxes().Requests(); }

    // Members are built in declaration order, so the harness exists before the opener window is
    // made and is destroyed after it.
    UiTestHarness ui;
    RecordingWindow opener{u"parlavox_MiniChatWnd"};
    CPhraseWnd* window = nullptr;
    HWND hwnd = nullptr;
    // Tasks are never run, so the dialog only ever hears back through Reply.
    std::vector<std::unique_ptr<HttpTask>> tasks;
    std::vector<int> settingsPages;
};

TEST_F(PhraseWndTest, OpensWithTheRowsOfThePhraseListAndTheEditFocused) {
    ASSERT_TRUE(Open());
    EXPECT_THAT(Rows(), ElementsAre(u"01. 您好", u"02. 稍等", u"03. 好的", u"04. 再见"));
    EXPECT_EQ(window->GetPaintManager().GetFocus(), Find(u"addphraseedit"));
    EXPECT_TRUE(Find<CEditUI>(u"addphraseedit")->IsSelAllOnFocus());
    const CPhraseListItemUI* row = window->GetRow(1);
    // Row 1 holds the second phrase, so its id and its delete button's tag are both 2.
    EXPECT_EQ(row->GetHeight(), 32);
    EXPECT_EQ(row->GetPhraseId(), 2);
    EXPECT_EQ(row->GetDeleteButton()->GetTag(), 2u);
    EXPECT_EQ(row->GetDeleteButton()->GetToolTip(), u"删除短语");
}

TEST_F(PhraseWndTest, TheTenthAndLaterRowsCountWithoutTheLeadingZero) {
    // Below ten the number gets a leading zero, so both forms are two digits followed by ". ".
    EXPECT_EQ(FormatPhraseIndex(5), u"05. ");
    EXPECT_EQ(FormatPhraseIndex(12), u"12. ");
}

// The new show order is one past the largest order already there, not one past the count. With
// orders {1, 2, 7} that is 8, while the count would give 4; an empty list gives 1.
TEST_F(PhraseWndTest, AnAddSendsTheTrimmedTextAndTheAcceptedPhraseGetsTheNextShowOrder) {
    struct Case {
        std::vector<int> orders; // of the phrases already there
        int expected;
    };
    // Each case opens its own dialog and destroys it at the end of the loop body.
    for (const Case& c : {Case{{}, 1}, Case{{1, 2, 7}, 8}}) {
        SCOPED_TRACE(c.expected);
        GlobalData& data = GlobalData::GetInstance();
        data.phrases.clear();
        for (size_t i = 0; i < c.orders.size(); ++i) {
            const int id = static_cast<int>(i) + 1;
            data.phrases.push_back(MakePhrase(id, u"短语" + AsciiToUtf16(std::to_string(id)), c.orders[i]));
        }
        tasks.clear();
        ASSERT_TRUE(Open());
        // Leading spaces and the trailing space and tab must be trimmed from what is sent.
        Type(u"  马上为您处理 \t");
        ClickAdd();
        ASSERT_EQ(tasks.size(), 1u);
        EXPECT_EQ(tasks[0]->kind, 31);
        EXPECT_EQ(tasks[0]->extra1, 0);
        EXPECT_EQ(tasks[0]->extra2, -1);
        EXPECT_THAT(tasks[0]->url, ::testing::EndsWith("/client/phrase/add"));
        EXPECT_EQ(tasks[0]->fields, (std::map<std::string, std::string>{{"phrase", "马上为您处理"}}));
        EXPECT_EQ(tasks[0]->replyWindow, Hwnd());
        // While the request runs, the button shows the waiting text and the body is disabled.
        EXPECT_EQ(Find(u"addphrasebtn")->GetText(), u"提交中");
        EXPECT_FALSE(BodyEnabled());

        auto reply = std::make_unique<PhraseAddReply>();
        reply->code = 1;
        // The accepted phrase takes the id the service returns, here 40.
        reply->phraseId = 40;
        Reply(WM_ADD_PHRASE_OK, std::move(reply));
        ASSERT_FALSE(data.phrases.empty());
        EXPECT_EQ(data.phrases.back().Id, 40);
        EXPECT_EQ(data.phrases.back().Text, u"马上为您处理");
        EXPECT_EQ(data.phrases.back().ShowOrder, c.expected);
        EXPECT_EQ(Find(u"addphraseedit")->GetText(), u"");
        EXPECT_EQ(Find(u"addphrasebtn")->GetText(), u"添加短语");
        EXPECT_TRUE(BodyEnabled());
        // The row number follows the position, not the show order: with orders {1, 2, 7} the new
        // row reads "04. " while its show order is 8.
        EXPECT_EQ(Rows().back(), FormatPhraseIndex(static_cast<int>(c.orders.size()) + 1) + u"马上为您处理");
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
    }
}

TEST_F(PhraseWndTest, OnlyAnExactlyEqualPhraseIsADuplicateAndABlankOneIsIgnored) {
    GlobalData::GetInstance().phrases = {MakePhrase(1, u"您好", 1), MakePhrase(2, u"Hello", 2),
                                         MakePhrase(3, u"AB", 3)};
    ASSERT_TRUE(Open());
    struct Case {
        std::u16string typed;
        bool refused;
        bool sent;
    };
    const Case cases[] = {
        {u" 您好 ", true, false}, {u"hello", false, true}, {u"ＡＢ", false, true}, {u"   ", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Utf16ToUtf8(c.typed));
        tasks.clear();
        // Counted each time round, because the failure reply for a sent case adds a box of its
        // own.
        const size_t boxesBefore = Boxes().size();
        Type(c.typed);
        ClickAdd();
        EXPECT_EQ(tasks.size(), c.sent ? 1u : 0u);
        ASSERT_EQ(Boxes().size(), boxesBefore + (c.refused ? 1 : 0));
        if (c.refused) {
            const MessageBoxRequest box = Boxes().back();
            EXPECT_EQ(box.text, u"该短语已存在，请重新输入");
            EXPECT_EQ(box.caption, kProductCaption);
            EXPECT_EQ(box.style, static_cast<UINT>(MB_ICONERROR | MB_SYSTEMMODAL));
        }
        if (c.sent) {
            // The failure reply ends the running request and enables the body again, so the next
            // case can add.
            Reply(WM_ADD_PHRASE_NG, Failure(u"请稍后"));
        }
    }
}

TEST_F(PhraseWndTest, EnterAddsWhereverTheFocusIsButNotWhileARequestRuns) {
    ASSERT_TRUE(Open());
    Type(u"收到");
    // Focus sits on a row, not on the edit, yet Enter must still add.
    window->GetPaintManager().SetFocus(window->GetRow(0));
    window->GetPaintManager().DispatchInput(WM_KEYDOWN, VK_RETURN, 0);
    Settle();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->fields.at("phrase"), "收到");
    // The body is disabled now: Enter must not send the same phrase a second time.
    window->GetPaintManager().DispatchInput(WM_KEYDOWN, VK_RETURN, 0);
    Settle();
    EXPECT_EQ(tasks.size(), 1u);
}

TEST_F(PhraseWndTest, AFailedAddShowsTheServicesTextAndLeavesTheListAsItWas) {
    ASSERT_TRUE(Open());
    Type(u"收到");
    ClickAdd();
    Reply(WM_ADD_PHRASE_NG, Failure(u"短语数量已达上限"));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, u"短语数量已达上限");
    EXPECT_EQ(Boxes()[0].style, static_cast<UINT>(MB_ICONERROR | MB_SYSTEMMODAL));
    EXPECT_THAT(ListIds(), ElementsAre(1, 2, 3, 4));
    // The typed text stays in the edit after the failure.
    EXPECT_EQ(Find(u"addphraseedit")->GetText(), u"收到");
    EXPECT_EQ(Find(u"addphrasebtn")->GetText(), u"添加短语");
    EXPECT_TRUE(BodyEnabled());
}

TEST_F(PhraseWndTest, ADeleteAsksFirstAndOnlyTheAcceptedOneLeavesTheList) {
    ASSERT_TRUE(Open());
    // The first box is answered No: the box is shown but nothing is sent.
    ui.MessageBoxes().Answer(IDNO);
    window->GetRow(1)->GetDeleteButton()->Activate();
    Settle();
    ASSERT_EQ(Boxes().size(), 1u);
    // The box names the phrase of the row the button belongs to.
    EXPECT_EQ(Boxes()[0].text, u"确实要删除短语吗？\n\n短语：稍等");
    EXPECT_EQ(Boxes()[0].style, static_cast<UINT>(MB_YESNO | MB_ICONWARNING | MB_SYSTEMMODAL));
    EXPECT_TRUE(tasks.empty());

    ui.MessageBoxes().Answer(IDYES);
    window->GetRow(1)->GetDeleteButton()->Activate();
    Settle();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->kind, 33);
    EXPECT_THAT(tasks[0]->url, ::testing::EndsWith("/client/phrase/delete"));
    EXPECT_EQ(tasks[0]->fields, (std::map<std::string, std::string>{{"phraseId", "2"}}));
    // The id stays pending until the reply; only then does phrase 2 leave the list and the rows
    // renumber.
    EXPECT_EQ(window->GetPendingId(), 2);
    EXPECT_FALSE(BodyEnabled());
    Reply(WM_DEL_PHRASE_OK);
    EXPECT_THAT(ListIds(), ElementsAre(1, 3, 4));
    EXPECT_THAT(Rows(), ElementsAre(u"01. 您好", u"02. 好的", u"03. 再见"));
    EXPECT_TRUE(BodyEnabled());
}

TEST_F(PhraseWndTest, ADeleteTheServiceRefusesKeepsThePhrase) {
    struct Case {
        std::u16string serviceText;
        std::u16string shown;
    };
    // Without a text of the service the box names the failure and what went wrong on the way.
    for (const Case& c : {Case{u"短语不存在", u"短语不存在"}, Case{u"", u"短语删除失败，请稍候再试"}}) {
        tasks.clear();
        ASSERT_TRUE(Open());
        ui.MessageBoxes().Answer(IDYES);
        window->GetRow(2)->GetDeleteButton()->Activate();
        Settle();
        ASSERT_EQ(tasks.size(), 1u);
        // Row 2 holds phrase id 3, which is the id the request sends.
        EXPECT_EQ(tasks[0]->fields.at("phraseId"), "3");
        Reply(WM_DEL_PHRASE_NG, Failure(c.serviceText));
        // Only the start is compared, because the box can add more text after the service's text
        // or the general failure line.
        EXPECT_EQ(Boxes().back().text.substr(0, c.shown.size()), c.shown);
        EXPECT_THAT(ListIds(), ElementsAre(1, 2, 3, 4));
        EXPECT_EQ(window->GetRowCount(), 4);
        EXPECT_TRUE(BodyEnabled());
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
    }
}

TEST_F(PhraseWndTest, ADragMovesTheRowByWholeRowHeightsAndSendsTheNewOrder) {
    struct Case {
        int row;
        int dy;
        int to;           // the place the row ends in
        std::string sent; // "" when nothing is sent
    };
    // A row is 32 pixels high: 31 pixels moves nothing, while 70 moves two places. The last row
    // cannot go further down, and 300 pixels stops at the end. The sent value lists the ids in the
    // new order, and a row that lands where it began sends nothing.
    const Case cases[] = {
        {0, 31, 0, ""},         // less than a row: no drag
        {0, 70, 2, "2,3,1,4"},  // two places down
        {3, -70, 1, "1,4,2,3"}, // two places up
        {3, 100, 3, ""},        // the last row stays last
        {1, 300, 3, "1,3,4,2"}, // past the end: last
    };
    const std::vector<std::u16string> names = {u"您好", u"稍等", u"好的", u"再见"};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + " by " + std::to_string(c.dy));
        tasks.clear();
        ASSERT_TRUE(Open());
        Drag(c.row, c.dy);
        // Builds the expected rows by taking the row out and putting it back at its new place. For
        // row 0 moved to 2 this gives 稍等, 好的, 您好, 再见, which is ids 2,3,1,4, as sent.
        std::vector<std::u16string> expected = names;
        const std::u16string moved = expected[static_cast<size_t>(c.row)];
        expected.erase(expected.begin() + c.row);
        expected.insert(expected.begin() + c.to, moved);
        for (size_t i = 0; i < expected.size(); ++i) {
            expected[i] = FormatPhraseIndex(static_cast<int>(i) + 1) + expected[i];
        }
        EXPECT_THAT(Rows(), ElementsAreArray(expected));
        if (c.sent.empty()) {
            EXPECT_TRUE(tasks.empty());
            EXPECT_TRUE(BodyEnabled());
        } else {
            ASSERT_EQ(tasks.size(), 1u);
            EXPECT_EQ(tasks[0]->kind, 30);
            EXPECT_THAT(tasks[0]->url, ::testing::EndsWith("/client/phrase/sort"));
            EXPECT_EQ(tasks[0]->fields, (std::map<std::string, std::string>{{"phraseIds", c.sent}}));
            EXPECT_FALSE(BodyEnabled());
            // After a sent move, the moved row stays selected at its new place.
            EXPECT_EQ(window->GetPhraseList()->GetCurSel(), c.to);
        }
        // The phrase list keeps its order until the service accepts.
        EXPECT_THAT(ListIds(), ElementsAre(1, 2, 3, 4));
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
    }
}

TEST_F(PhraseWndTest, AnAcceptedOrderReordersThePhraseList) {
    ASSERT_TRUE(Open());
    Drag(0, 70);
    Reply(WM_SORT_PHRASE_OK);
    // The accepted order replaces the stored one, and show orders are renumbered 1 to 4 by
    // position.
    EXPECT_THAT(ListIds(), ElementsAre(2, 3, 1, 4));
    std::vector<int> orders;
    for (const Phrase& phrase : GlobalData::GetInstance().phrases) {
        orders.push_back(phrase.ShowOrder);
    }
    EXPECT_THAT(orders, ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(Rows(), ElementsAre(u"01. 稍等", u"02. 好的", u"03. 您好", u"04. 再见"));
    EXPECT_TRUE(BodyEnabled());
}

TEST_F(PhraseWndTest, ARefusedOrderPutsTheRowsBackInTheOrderTheServiceKeepsAndSaysSo) {
    ASSERT_TRUE(Open());
    Drag(0, 70);
    Reply(WM_SORT_PHRASE_NG, Failure(u"短语已变化，请重新打开"));
    // The stored list never changed, so a refusal puts the rows back to it.
    EXPECT_THAT(ListIds(), ElementsAre(1, 2, 3, 4));
    EXPECT_THAT(Rows(), ElementsAre(u"01. 您好", u"02. 稍等", u"03. 好的", u"04. 再见"));
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].text, u"短语已变化，请重新打开");
    EXPECT_TRUE(BodyEnabled());
    // The next drag starts from the restored order.
    tasks.clear();
    // A 40-pixel move up takes the last row one place up, giving 1,2,4,3. That only holds if the
    // rows were really restored to 1,2,3,4.
    Drag(3, -40);
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->fields.at("phraseIds"), "1,2,4,3");
}

TEST_F(PhraseWndTest, TheCloseButtonTellsTheOpenerToRebuildItsPhraseBarOtherClosesDoNot) {
    ASSERT_TRUE(Open());
    // A plain WM_CLOSE closes the dialog without telling the opener.
    PostMessage(Hwnd(), WM_CLOSE);
    ui.PumpUntilIdle();
    EXPECT_FALSE(IsWindow(Hwnd()));
    EXPECT_EQ(opener.Count(WM_REBUILD_PHRASE_BAR), 0u);

    ASSERT_TRUE(Open());
    Find<CButtonUI>(u"closebtn")->Activate();
    ui.PumpUntilIdle();
    // The close button sends the opener exactly one rebuild message and closes the dialog.
    EXPECT_EQ(opener.Count(WM_REBUILD_PHRASE_BAR), 1u);
    EXPECT_FALSE(IsWindow(Hwnd()));
}

TEST_F(PhraseWndTest, ThePhraseBarSettingsTurnAnOpenSettingsWindowToItsPageOrOpenItThere) {
    ASSERT_TRUE(Open());
    Find<CButtonUI>(u"set_phrase_btn")->Activate();
    Settle();
    // With no settings window open, the dialog asks its service to open settings at page 2.
    EXPECT_THAT(settingsPages, ElementsAre(2));
    {
        // This window exists only inside this block. While it lives, the dialog finds it, sends it
        // page 2 and brings it to the front instead of calling the service again.
        RecordingWindow settings{u"parlavox_SettingWnd", u"设置"};
        Find<CButtonUI>(u"set_phrase_btn")->Activate();
        Settle();
        const auto pages = settings.Messages(WM_SETTING_SELECT_PAGE);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].wParam, 2u);
        EXPECT_EQ(GetActiveOwnWindow(), settings.Handle());
    }
    // Still one entry: the service was not asked a second time.
    EXPECT_THAT(settingsPages, ElementsAre(2));
}

TEST_F(PhraseWndTest, TheOpenerRunsOneDialogModallyAndBringsAnOpenOneToTheFront) {
    // While the dialog runs modally, the test's helper closes it through its close button.
    HWND seen = nullptr;
    std::u16string title;
    RecordingWindow closer{u"parlavox_TestCloser", u"",
                           [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                               if (message == WM_USER + 1) {
                                   seen = FindWindow(u"parlavox_PhraseWnd");
                                   title = GetWindowText(seen);
                                   // A second opener call while the dialog runs returns -1 and
                                   // brings the running dialog to the front.
                                   EXPECT_EQ(OpenPhraseWnd(opener.Handle(), nullptr), -1);
                                   EXPECT_EQ(GetActiveOwnWindow(), seen);
                                   PostMessage(seen, WM_CLOSE);
                                   return 0;
                               }
                               return std::nullopt;
                           }};
    // Posted before OpenPhraseWnd, because that call does not return until the dialog closes; the
    // dialog's modal loop delivers this message.
    PostMessage(closer.Handle(), WM_USER + 1);
    OpenPhraseWnd(opener.Handle(), nullptr);
    EXPECT_NE(seen, nullptr);
    EXPECT_EQ(title, u"短语管理");
    // Once the call returns, no window of the dialog's class is left.
    EXPECT_FALSE(FindWindow(u"parlavox_PhraseWnd"));
}

} // namespace
