// The docked search box and its result popup: the pause before a search, paging and keys, the tabs,
// the docked heights, the phrase bar, the two panel menus and their commands, the reply menu
// through the dialog seam, and a sync that prunes the result while the agent looks at it.

#include "KbTestSupport.h"
#include <gmock/gmock.h>
#include "data/SearchEngine.h"
#include "foundation/FileUtils.h"
#include "kbwindow/MiniChatDialog.h"
#include "kbwindow/PanelMessages.h"
#include "kbwindow/SearchListItemUI.h"
#include "kbwindow/SearchListWnd.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/GifAnimUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/TileLayoutUI.h"
#include "platform/dui/UIMarkup.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/win/MessageData.h"
#include "platform/win/VirtualKeys.h"
#include "tests/fixtures/ImageFixtures.h"

#include <cstdio>
#include <set>

namespace {

using kbtest::KbWindowTest;
using kbtest::Setting;

// The sample and n replies that all hold "快递": ids 1001 to 1000 + n in category 30; those named
// in gone are left out (a sync deleted them).
void BuildWithParcels(int n, const std::set<int>& gone = {}) {
    std::vector<cachetest::ReplyRow> parcels;
    for (int i = 1; i <= n; ++i) {
        // Ids named in gone are skipped, so the rebuilt cache looks like one from which a sync
        // deleted those replies.
        if (gone.count(1000 + i)) {
            continue;
        }
        char number[8];
        // Two digits give names that sort by number. For i = 7 the row is id 1007 in category 30,
        // question 快递单号07 and answer 请提供快递单号07.
        std::snprintf(number, sizeof number, "%02d", i);
        parcels.push_back({1000 + i, 30, u"快递单号" + AsciiToUtf16(number), u"请提供快递单号" + AsciiToUtf16(number)});
    }
    kbtest::BuildSampleKnowledge(GlobalData::GetInstance().faqConf, false, parcels);
}

class MiniChatTest : public KbWindowTest {
protected:
    // The screen is 1280 by 1024 at 96 dpi. The search row and the phrase bar are both on, with no
    // fixed phrase lines. The dialog opener is replaced so dialog requests are recorded in dialogs
    // instead of being shown. The popup reports to the faqSort recording window, and the box is
    // docked to the fixture's chat window.
    void SetUp() override {
        KbWindowTest::SetUp();
        ui.System().SetScreen({{0, 0, 1280, 1024}, {0, 0, 1280, 1024}, 96});
        Setting().SorbBottom = true;
        Setting().showphrase = true;
        Setting().showphraseline = 0;
        box = WindowImplBase::New<CMiniChatDialog>();
        box->SetDialogOpener([this](const FaqDialogRequest& request) { dialogs.push_back(request); });
        ASSERT_TRUE(
            box->Create(nullptr, kTitleMiniChat, WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW));
        popup = box->GetPopup();
        ASSERT_TRUE(popup);
        popup->SetFaqSortWindow(faqSort.Handle());
        chat = Chat();
        Dock();
    }
    // Pumps after destroying the box so its pending messages run before the shared phrases and
    // document roots are cleared.
    void TearDown() override {
        if (box && IsWindow(box->GetHWND())) {
            DestroyWindow(box->GetHWND());
        }
        ui.PumpUntilIdle();
        GlobalData::GetInstance().phrases.clear();
        GlobalData::GetInstance().documentConf.Roots.clear();
        KbWindowTest::TearDown();
    }
    void Dock(bool weWork = false) {
        box->ShowMiniSearch(chat, chat, weWork);
        Pump();
    }
    // Pumps, lays out both windows, then pumps again, so messages the layout posts are handled
    // before the test checks anything.
    void Pump() {
        ui.PumpUntilIdle();
        box->GetPaintManager().UpdateLayout();
        popup->GetPaintManager().UpdateLayout();
        ui.PumpUntilIdle();
    }
    CEditUI* Edit() { return box->GetPaintManager().FindControl<CEditUI>(u"search_edit"); }
    void Type(std::u16string_view text) {
        // SetText alone raises no notification, so the TEXTCHANGED notify below stands in for the
        // agent's typing.
        Edit()->SetText(text);
        box->GetPaintManager().SendNotify(Edit(), DUI_MSGTYPE_TEXTCHANGED);
        Pump();
    }
    // Advances the fake clock, then pumps so timers that fall due run.
    void Wait(uint64_t ms) {
        ui.AdvanceBy(ms);
        Pump();
    }
    void Search(std::u16string_view text) {
        Type(text);
        // 500 ms is the pause checked in the first test. Three edits 200 ms apart run no search,
        // and 300 ms after the last one a single search runs.
        Wait(500);
    }
    // A key as the agent presses it in the box: through the window's filter first.
    void Key(UINT vk) {
        // Goes through the paint manager's input dispatch, so the box's key filter sees the key
        // before the edit does.
        box->GetPaintManager().DispatchInput(WM_KEYDOWN, vk, 0);
        Pump();
    }
    bool PopupShown() const { return IsWindowVisible(popup->GetHWND()); }
    CListUI* Replies() const { return popup->GetFaqList(); }
    int Selected() const { return Replies()->GetCurSel(); }
    CSearchListItemUI* Row(CListUI* list, int i) const { return static_cast<CSearchListItemUI*>(list->GetItemAt(i)); }
    // Counts "mini, search result" entries in the log. Restarting the search at at + 1 counts
    // every entry, including neighbouring ones.
    size_t Searches() const {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find("mini, search result"); at != std::string::npos;
             at = log.find("mini, search result", at + 1)) {
            ++count;
        }
        return count;
    }
    int BoxHeight() const {
        RECT rc{};
        GetWindowRect(box->GetHWND(), &rc);
        return rc.bottom - rc.top;
    }
    void WheelAtBottom() {
        // The list is scrolled to the end of its range first. The wheel delta of -120 in the high
        // word is one notch down, so the popup sees a wheel at the bottom.
        Replies()->SetScrollPos(SIZE{0, Replies()->GetScrollRange().cy});
        SendMessage(popup->GetHWND(), WM_MOUSEWHEEL, static_cast<WPARAM>(-120) << 16, 0);
        Pump();
    }

    CMiniChatDialog* box = nullptr;
    CSearchListWnd* popup = nullptr;
    // The documents the knowledge-base window was asked to download.
    std::vector<DocumentInfo> asked;
    // Stands in for the knowledge-base window. A download request arrives with its document list
    // attached, which TakeMessageValue retrieves and stores in asked.
    RecordingWindow faqSort{
        u"parlavox_FaqListWnd", {}, [this](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
            if (message == WM_SHOW_DOWNLOAD_CLOUD_FILE) {
                if (auto list = TakeMessageValue<std::vector<DocumentInfo>>()) {
                    asked = *list;
                }
            }
            return std::nullopt;
        }};
    HWND chat = nullptr;
};

TEST_F(MiniChatTest, TypingSearchesOnceAfterThePauseAndAnEmptyEditHidesThePopup) {
    // Each edit comes 200 ms after the previous one, which is shorter than the pause, so no search
    // runs yet. The 300 ms wait after the last edit completes the 500 ms.
    for (std::u16string_view text : {u"a", u"ab", u"abc"}) {
        Type(text);
        Wait(200);
    }
    EXPECT_EQ(Searches(), 0u);
    Wait(300);
    EXPECT_EQ(Searches(), 1u);
    EXPECT_EQ(box->GetLastSearchText(), u"abc");
    EXPECT_TRUE(PopupShown());
    // The same text again: no search, no placing.
    Type(u"abc");
    Wait(500);
    EXPECT_EQ(Searches(), 1u);
    Type(u"");
    Wait(500);
    EXPECT_FALSE(PopupShown());
}

TEST_F(MiniChatTest, TheSearchTextIsOneLineAndCoversAllThreeScopes) {
    // The CRLF is replaced by one space. The second search finds reply 401, a private reply,
    // showing that the private scope is searched too.
    Search(u"售后\r\n电话");
    EXPECT_EQ(box->GetLastSearchText(), u"售后 电话");
    Search(u"问候");
    ASSERT_EQ(Replies()->GetCount(), 1);
    EXPECT_EQ(Row(Replies(), 0)->GetId(), 401); // a private reply
}

TEST_F(MiniChatTest, ResultsComeTenRowsAtATimeByTheWheel) {
    BuildWithParcels(25);
    Search(u"快递");
    EXPECT_EQ(Replies()->GetCount(), 10);
    EXPECT_EQ(Selected(), 0);
    // The first row is selected and shows its send button. The result label counts all 25 matches,
    // not only the 10 rows loaded so far.
    EXPECT_TRUE(Row(Replies(), 0)->GetSendButton()->IsOwnVisible());
    EXPECT_EQ(popup->GetPaintManager().FindControl<CLabelUI>(u"result_num")->GetText(), u"25个搜索结果");
    WheelAtBottom();
    EXPECT_EQ(Replies()->GetCount(), 20);
    WheelAtBottom();
    EXPECT_EQ(Replies()->GetCount(), 25);
    WheelAtBottom();
    // With all 25 rows loaded, another wheel at the bottom adds nothing.
    EXPECT_EQ(Replies()->GetCount(), 25);
}

TEST_F(MiniChatTest, DownAndPageDownLoadTheNextPageOnlyJustPastTheLastRow) {
    BuildWithParcels(25);
    struct Case {
        int from;
        UINT key;
        int selected;
        int rows;
    };
    // Each case lists the start row, the key, the expected selection and the expected row count.
    // Page Down from 5 reaches 5 + 5 = 10, the row count exactly, and loads a page. From 6 or 9 it
    // stops at row 9 without loading. Page Up from 7 goes to 2, and from 3 to 0. End and Home stay
    // within the loaded rows.
    const std::vector<Case> cases = {
        {9, VK_DOWN, 9, 20},                       // the last row: the next page comes, the selection stays
        {8, VK_DOWN, 9, 10},  {5, VK_NEXT, 9, 20}, // 5 + 5 is the row count exactly
        {6, VK_NEXT, 9, 10},  {9, VK_NEXT, 9, 10}, {4, VK_NEXT, 9, 10}, {3, VK_PRIOR, 0, 10},
        {7, VK_PRIOR, 2, 10}, {0, VK_UP, 0, 10},   {4, VK_END, 9, 10},  {4, VK_HOME, 0, 10},
    };
    for (const Case& c : cases) {
        // Searching the empty text first makes the next search of 快递 a fresh one with 10 rows,
        // because repeating the same text would not search again.
        Search(u"");
        Search(u"快递");
        for (int i = 0; i < c.from; ++i) {
            // SelectNext moves the selection without the key handling, so reaching the start row
            // never loads a page.
            popup->SelectNext(1);
        }
        ASSERT_EQ(Selected(), c.from);
        Key(c.key);
        EXPECT_EQ(Selected(), c.selected) << c.from << " key " << c.key;
        EXPECT_EQ(Replies()->GetCount(), c.rows) << c.from << " key " << c.key;
    }
    // After the page came, the next Down moves onto its first row.
    Search(u"");
    Search(u"快递");
    // Nine Downs reach row 9. The tenth loads the next page and keeps row 9 selected, and the
    // eleventh moves onto row 10.
    for (int i = 0; i < 9; ++i) {
        Key(VK_DOWN);
    }
    Key(VK_DOWN);
    Key(VK_DOWN);
    EXPECT_EQ(Selected(), 10);
}

TEST_F(MiniChatTest, EscHidesThePopupAndEmptiesTheEditTabCyclesAndKeepsTheFocus) {
    Search(u"退");
    ASSERT_TRUE(PopupShown());
    Edit()->SetFocus();
    // From the replies tab, Tab goes to documents, then emoticons, then back to replies. Each time
    // the edit keeps the focus and the popup stays shown.
    const std::vector<int> tabs = {CSearchListWnd::kTabDocuments, CSearchListWnd::kTabEmoticons,
                                   CSearchListWnd::kTabReplies};
    for (int tab : tabs) {
        Key(VK_TAB);
        // A zero wait only pumps, so work posted by the tab switch runs before the tab is checked.
        Wait(0);
        EXPECT_EQ(popup->GetCurrentTab(), tab);
        EXPECT_EQ(box->GetPaintManager().GetFocus(), Edit());
        EXPECT_TRUE(PopupShown());
    }
    Key(VK_ESCAPE);
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(Edit()->GetText(), u"");
    // Without the popup the keys are the edit's.
    ui.ClearPosted();
    Key(VK_DOWN);
    // Once the popup is hidden, Down posts no WM_FOCUS_SEARCH_BOX.
    EXPECT_TRUE(ui.Posted(WM_FOCUS_SEARCH_BOX).empty());
}

TEST_F(MiniChatTest, TheFocusSearchBoxMessageFocusesTheEditOnlyWithTheSearchRowShown) {
    PostMessage(box->GetHWND(), WM_FOCUS_SEARCH_BOX, 0, 0);
    Pump();
    EXPECT_EQ(box->GetPaintManager().GetFocus(), Edit());
}

TEST_F(MiniChatTest, CloudDocumentsAreMarkedAndTheirTooltipHidesThePath) {
    GlobalData& data = GlobalData::GetInstance();
    const std::u16string cloudFolder = data.systemConf.GetCloudFilePath();
    auto root = std::make_unique<DocumentCate>();
    root->Cloud = true;
    root->Type = 1;
    auto cloud = std::make_unique<DocumentInfo>();
    cloud->FileName = u"退货说明";
    cloud->FileNameLower = u"退货说明";
    cloud->ServerId = 77;
    cloud->IsCloud = true;
    // The path lies inside the cloud folder. The local document's path is outside it, and its
    // tooltip shows that path.
    cloud->AbsolutePath = cloudFolder + u"/a.pdf";
    root->Documents.push_back(std::move(cloud));
    auto local = std::make_unique<DocumentInfo>();
    local->FileName = u"退货表";
    local->FileNameLower = u"退货表";
    local->ServerId = 78;
    local->AbsolutePath = u"/home/agent/退货表.xlsx";
    root->Documents.push_back(std::move(local));
    data.documentConf.Roots.push_back(std::move(root));
    Search(u"退货");
    popup->SelectTab(CSearchListWnd::kTabDocuments);
    Wait(0);
    CListUI* files = popup->GetFileList();
    ASSERT_EQ(files->GetCount(), 2);
    // Rows are looked up by server id, because the order of the two documents is not asserted.
    std::map<int, CSearchListItemUI*> rows;
    for (int i = 0; i < 2; ++i) {
        rows[Row(files, i)->GetId()] = Row(files, i);
    }
    EXPECT_EQ(StripMarkup(rows[77]->Data().content), u"【云】退货说明");
    EXPECT_EQ(rows[77]->Data().tooltip, u"退货说明\n\n云文档");
    EXPECT_EQ(StripMarkup(rows[78]->Data().content), u"退货表");
    EXPECT_EQ(rows[78]->Data().tooltip, u"退货表\n\n/home/agent/退货表.xlsx");
}

TEST_F(MiniChatTest, TheDockedHeightFollowsTheBarsAndTheWeWorkStrip) {
    GlobalData& data = GlobalData::GetInstance();
    struct Case {
        bool search;
        bool phrase;
        int lines;
        int phrases;
        bool weWork;
        int height;
    };
    // Heights from the cases: the search row is 36 plus a 2 border, giving 38. One phrase row is
    // 28 plus 2, giving 30. Both together are 2 + 28 + 36 = 66. Two fixed lines add 28, giving 94.
    // Sixty phrases stop at 84 plus 2, giving 86. The WeWork strip adds 6 to 38, giving 44.
    const std::vector<Case> cases = {
        {true, false, 0, 0, false, 38},  // 2 + the search row
        {false, true, 0, 1, false, 30},  // bar + 2, one phrase row
        {true, true, 0, 1, false, 66},   // 2 + 28 + 36
        {true, true, 2, 1, false, 94},   // two fixed rows
        {false, true, 0, 60, false, 86}, // more than three rows: 84
        {true, false, 0, 0, true, 44},   // the shadow strip of 企业微信
    };
    for (const Case& c : cases) {
        Setting().SorbBottom = c.search;
        Setting().showphrase = c.phrase;
        Setting().showphraseline = c.lines;
        data.phrases.clear();
        for (int i = 0; i < c.phrases; ++i) {
            Phrase phrase;
            phrase.Id = i + 1;
            phrase.Text = u"常用短语" + AsciiToUtf16(std::to_string(i));
            data.phrases.push_back(phrase);
        }
        // The phrase list changed, so the bar is rebuilt before docking measures it.
        box->RebuildPhraseBar();
        Dock(c.weWork);
        EXPECT_EQ(BoxHeight(), c.height) << c.search << c.phrase << c.lines << " " << c.phrases << c.weWork;
    }
    // With both bars off, the box is not shown at all.
    Setting().SorbBottom = false;
    Setting().showphrase = false;
    Dock();
    EXPECT_FALSE(IsWindowVisible(box->GetHWND()));
}

TEST_F(MiniChatTest, TheHistoryBarTakesThePhraseBarsPlaceWhileTheAgentIsInTheBox) {
    CControlUI* phrases = box->GetPaintManager().FindControl(u"phrase_layout");
    CControlUI* history = box->GetPaintManager().FindControl(u"search_history_layout");
    ASSERT_TRUE(phrases->IsOwnVisible());
    ASSERT_FALSE(history->IsOwnVisible());
    Edit()->SetFocus();
    // The argument is the window now in front. With the box or its popup in front and the focus in
    // the edit, the history bar replaces the phrase bar. With the chat window in front, the phrase
    // bar comes back.
    box->SwapBars(box->GetHWND());
    EXPECT_FALSE(phrases->IsOwnVisible());
    EXPECT_TRUE(history->IsOwnVisible());
    box->SwapBars(popup->GetHWND()); // the popup counts as the box
    EXPECT_TRUE(history->IsOwnVisible());
    box->SwapBars(chat);
    EXPECT_TRUE(phrases->IsOwnVisible());
    EXPECT_FALSE(history->IsOwnVisible());
}

TEST_F(MiniChatTest, ALongPhraseIsCutWithTheWholeTextAsTooltipAndAClickSendsIt) {
    // A phrase longer than 10 characters shows its first 10 plus "...". The tooltip keeps the
    // whole text, and a click pastes the whole text into the chat.
    Setting().showphraselen = 10;
    GlobalData& data = GlobalData::GetInstance();
    Phrase phrase;
    phrase.Id = 5;
    phrase.Text = u"这是一句有三十个字的很长很长的短语，用来检查截断是否正确的啦啦";
    data.phrases = {phrase};
    box->RebuildPhraseBar();
    Pump();
    auto* button = box->GetPaintManager().FindControl<CButtonUI>(u"phrase_item_btn");
    ASSERT_TRUE(button);
    EXPECT_EQ(button->GetText(), phrase.Text.substr(0, 10) + u"...");
    EXPECT_EQ(button->GetToolTip(), phrase.Text);
    button->Activate();
    EXPECT_THAT(ChatSaw(), ::testing::Contains("paste " + Utf16ToUtf8(phrase.Text)));
    // Gone meanwhile: the agent is told, nothing is sent.
    data.phrases.clear();
    button->Activate();
    ASSERT_FALSE(ui.MessageBoxes().Requests().empty());
    EXPECT_EQ(ui.MessageBoxes().Requests().back().text, u"短语不存在 或 已删除，请关闭短语管理窗口后再尝试");
}

TEST_F(MiniChatTest, TheQuickReplyMenuCutsLongAnswersAndOffersTheManagerWhenEmpty) {
    GlobalData& data = GlobalData::GetInstance();
    CButtonUI* quick = box->GetPaintManager().FindControl<CButtonUI>(u"hot_question_btn");
    ASSERT_EQ(quick->GetText(), u"快捷回复");
    quick->Activate();
    std::vector<TrackedMenu> menus = ui.Menus().Tracked();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 1u);
    // With no quick replies, the menu holds one entry, id 2025, that leads to the manager.
    EXPECT_EQ(menus[0].items[0].id, 2025u);
    EXPECT_EQ(menus[0].items[0].text, u"您目前还没有设置过快捷回复，点击进入快捷回复管理");

    KnowledgeNode* longReply = data.faqConf.FindFaq(211);
    // 51 characters is one over the cut, so the menu shows 50 plus "...".
    longReply->AnswerOrName = std::u16string(51, u'长');
    data.faqConf.quickReplies = {data.faqConf.FindFaq(101), longReply};
    quick->Activate();
    menus = ui.Menus().Tracked();
    // The second tracked menu. Its reply entries start at id 2026, followed by a separator and the
    // manager entry.
    ASSERT_EQ(menus.size(), 2u);
    const std::vector<MenuItem>& items = menus[1].items;
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].id, 2026u);
    EXPECT_EQ(items[0].text, u"亲，付款后 48 小时内发货");
    EXPECT_EQ(items[1].text, std::u16string(50, u'长') + u"...");
    EXPECT_TRUE(items[2].IsSeparator());
    EXPECT_EQ(items[3].text, u"点击进入快捷回复管理");
    // Choosing the first sends it.
    PostMessage(box->GetHWND(), WM_COMMAND, 2026, 0);
    Pump();
    EXPECT_THAT(ChatSaw(), ::testing::Contains("paste 亲，付款后 48 小时内发货"));
    data.faqConf.quickReplies.clear();
}

TEST_F(MiniChatTest, DocumentCommandsSendOrAskTheKnowledgeBaseWindowToAddOrDownload) {
    GlobalData& data = GlobalData::GetInstance();
    data.faqSortWindow = faqSort.Handle();
    CButtonUI* documents = box->GetPaintManager().FindControl<CButtonUI>(u"document_btn");
    documents->Activate();
    std::vector<TrackedMenu> menus = ui.Menus().Tracked();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 1u);
    // With no documents, the single entry, id 3025, asks the knowledge-base window to add a local
    // document.
    EXPECT_EQ(menus[0].items[0].id, 3025u);
    EXPECT_EQ(menus[0].items[0].text, u"您目前还没有添加过文档，点击添加本地文档");
    PostMessage(box->GetHWND(), WM_COMMAND, 3025, 0);
    Pump();
    EXPECT_EQ(faqSort.Count(WM_SHOW_ADD_LOCAL_FILE), 1u);

    auto root = std::make_unique<DocumentCate>();
    root->Cloud = true;
    auto missing = std::make_unique<DocumentInfo>();
    missing->FileName = u"价目表";
    missing->ServerId = 91;
    missing->IsCloud = true;
    // The file is not created, so choosing this cloud document asks the knowledge-base window to
    // download it rather than sending it.
    missing->AbsolutePath = data.systemConf.GetCloudFilePath() + u"/missing.pdf";
    root->Documents.push_back(std::move(missing));
    data.documentConf.Roots.push_back(std::move(root));
    documents->Activate();
    menus = ui.Menus().Tracked();
    ASSERT_EQ(menus.back().items.size(), 1u);
    EXPECT_EQ(menus.back().items[0].text, u"【云】价目表");
    EXPECT_EQ(menus.back().items[0].id, 3026u);
    PostMessage(box->GetHWND(), WM_COMMAND, 3026, 0);
    // Document ids start at 3026, and the menu lists one document, so 3027 matches nothing.
    PostMessage(box->GetHWND(), WM_COMMAND, 3027, 0); // no such document: nothing
    Pump();
    EXPECT_EQ(faqSort.Count(WM_SHOW_DOWNLOAD_CLOUD_FILE), 1u);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].ServerId, 91);
    data.faqSortWindow = nullptr;
}

// The panel menus run a nested loop in which a sync reloads the caches: the chosen item is the one
// the menu showed, wherever the reload put it; one the reload took away is told to the agent.
TEST_F(MiniChatTest, APanelMenuItemChosenWhileASyncReloadsTheCachesSendsWhatTheMenuShowed) {
    GlobalData& data = GlobalData::GetInstance();
    data.faqSortWindow = faqSort.Handle();
    struct Case {
        const char* name;
        UINT chosen;
        std::vector<int> quickAfter; // the quick replies after the reload (102 deleted by the sync)
        std::vector<std::string> pasted;
        std::vector<int> documentsAfter; // the cloud documents after the reload (92 deleted)
        int downloaded;                  // the document the knowledge-base window was asked for, or 0
    };
    // Both menus are built from 101, 102, 103 and 91, 92, 93, with ids counted from 2026 and 3026.
    // In "moved", 2028 and 3028 are the third entries, 103 and 93. After the reload they are
    // first, yet 103's answer is pasted and 93 is downloaded. In "deleted", 2027 and 3027 are 102
    // and 92, which the reload removes, so each choice shows a message box instead.
    const std::vector<Case> cases = {
        {"moved", 2028, {103, 101}, {"paste 关注店铺领 5 元券"}, {93, 91}, 93},
        {"deleted", 2027, {101, 103}, {}, {91, 93}, 0},
    };
    // Rebuilds the sample cache, drops reply 102 unless quick lists it, then refills the quick
    // replies and a single cloud root with the given documents in the given order.
    auto reload = [&](const std::vector<int>& quick, const std::vector<int>& cloud) {
        kbtest::BuildSampleKnowledge(data.faqConf);
        if (std::find(quick.begin(), quick.end(), 102) == quick.end()) {
            data.faqConf.replyMap.erase(102);
        }
        data.faqConf.quickReplies.clear();
        for (const int id : quick) {
            data.faqConf.quickReplies.push_back(data.faqConf.FindFaq(id));
        }
        DocumentConf::ClearTree(data.documentConf.Roots);
        auto root = std::make_unique<DocumentCate>();
        root->Cloud = true;
        for (const int id : cloud) {
            auto document = std::make_unique<DocumentInfo>();
            document->FileName = u"价目表" + AsciiToUtf16(std::to_string(id));
            document->ServerId = id;
            document->IsCloud = true;
            document->AbsolutePath =
                data.systemConf.GetCloudFilePath() + u"/" + AsciiToUtf16(std::to_string(id)) + u".pdf";
            root->Documents.push_back(std::move(document));
        }
        data.documentConf.Roots.push_back(std::move(root));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Message boxes already shown are counted here, so only this case's boxes are compared.
        const size_t boxes = ui.MessageBoxes().Requests().size();
        desktop->ClearEvents();
        asked.clear();
        // The sync's reload is posted while the menu is open and reaches the UI thread in its loop.
        RecordingWindow sync{
            u"parlavox_TestSyncWnd", {}, [&](HWND, UINT message, WPARAM, LPARAM) -> std::optional<LRESULT> {
                if (message != WM_USER + 1) {
                    return std::nullopt;
                }
                reload(c.quickAfter, c.documentsAfter);
                return 0;
            }};
        // The reload is posted, and the nested loop runs it while the menu is still tracked, so
        // the cache changes between the menu being built and the choice being returned.
        ui.Menus().onTrack = [&](const TrackedMenu&) {
            PostMessage(sync.Handle(), WM_USER + 1, 0, 0);
            ui.RunNestedLoop();
        };
        // The quick reply and the document at the same place of their menus.
        for (const auto& [button, chosen] :
             {std::pair{u"hot_question_btn", c.chosen}, {u"document_btn", c.chosen + 1000}}) {
            // Reloaded before each button, so each menu is built from the original three replies
            // and three documents.
            reload({101, 102, 103}, {91, 92, 93});
            ui.Menus().Choose(chosen);
            box->GetPaintManager().FindControl<CButtonUI>(button)->Activate();
            Pump();
        }
        ui.Menus().onTrack = nullptr;

        std::vector<std::string> pasted = ChatSaw();
        // Only paste events are kept, because the chat also records other actions.
        std::erase_if(pasted, [](const std::string& event) { return !event.starts_with("paste "); });
        EXPECT_EQ(pasted, c.pasted);
        const std::vector<MessageBoxRequest> shown = ui.MessageBoxes().Requests();
        if (c.downloaded) {
            EXPECT_EQ(shown.size(), boxes);
            ASSERT_EQ(asked.size(), 1u);
            EXPECT_EQ(asked[0].ServerId, c.downloaded);
        } else {
            EXPECT_TRUE(asked.empty());
            ASSERT_EQ(shown.size(), boxes + 2);
            EXPECT_EQ(shown[boxes].text, u"话术不存在 或 已删除");
            EXPECT_EQ(shown[boxes + 1].text, u"文档不存在 或 已删除");
        }
    }
    data.faqConf.quickReplies.clear();
    data.faqSortWindow = nullptr;
}

TEST_F(MiniChatTest, TheReplyMenuGoesThroughTheDialogSeamAndIsGreyedWithoutTheRight) {
    Search(u"发货时间");
    ASSERT_GE(Replies()->GetCount(), 1);
    CSearchListItemUI* row = Row(Replies(), 0);
    ASSERT_EQ(row->GetId(), 101);
    popup->GetPaintManager().SendNotify(row, DUI_MSGTYPE_ITEMRCLICK);
    Pump();
    std::vector<TrackedMenu> menus = ui.Menus().Tracked();
    ASSERT_EQ(menus.size(), 1u);
    ASSERT_EQ(menus[0].items.size(), 4u);
    EXPECT_EQ(menus[0].items[0].text, u"修改话术");
    EXPECT_FALSE(menus[0].items[0].IsGrayed());
    EXPECT_EQ(menus[0].items[3].text, u"定位话术");

    // 2028 asks for delete, 2027 for modify and 2029 for locate. Locate is sent to the
    // knowledge-base window as WM_FAQ_LOCATE rather than through the dialog opener, which is why
    // only two dialog requests are expected.
    PostMessage(popup->GetHWND(), WM_COMMAND, 2028, 0);
    PostMessage(popup->GetHWND(), WM_COMMAND, 2027, 0);
    PostMessage(popup->GetHWND(), WM_COMMAND, 2029, 0);
    Pump();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].message, static_cast<UINT>(WM_SHOW_DELFAQ));
    EXPECT_EQ(dialogs[0].id, 101);
    // The popup owns the delete dialog, so the dialog's result comes back to the popup.
    EXPECT_EQ(dialogs[0].owner, popup->GetHWND());
    EXPECT_EQ(dialogs[0].caption, u"删除话术");
    EXPECT_EQ(
        dialogs[0].text,
        u"确实要删除话术吗？\n\n话术：发货时间  亲，付款后 48 小时内发货\n\n提示：话术误删除后，请通过后台回收站找回");
    EXPECT_EQ(dialogs[1].message, static_cast<UINT>(WM_SHOW_MODFAQ));
    EXPECT_EQ(dialogs[1].caption, u"修改话术");
    // Reply 101 is in category 10, which the modify dialog receives as its parent.
    EXPECT_EQ(dialogs[1].parentId, 10);
    EXPECT_EQ(faqSort.Count(WM_FAQ_LOCATE), 1u);

    // An agent who may not edit the public scope: greyed, and the commands do nothing.
    AllRights(false);
    dialogs.clear();
    popup->GetPaintManager().SendNotify(row, DUI_MSGTYPE_ITEMRCLICK);
    Pump();
    menus = ui.Menus().Tracked();
    EXPECT_TRUE(menus.back().items[0].IsGrayed());
    EXPECT_TRUE(menus.back().items[1].IsGrayed());
    // Without the right, modify and delete are greyed but locate is not, and posting their
    // commands requests nothing.
    EXPECT_FALSE(menus.back().items[3].IsGrayed());
    PostMessage(popup->GetHWND(), WM_COMMAND, 2027, 0);
    PostMessage(popup->GetHWND(), WM_COMMAND, 2028, 0);
    Pump();
    EXPECT_TRUE(dialogs.empty());
}

// The reply menu runs a nested loop in which a sync renews or removes the right-clicked row: the
// command goes to that reply, or, gone, does nothing.
TEST_F(MiniChatTest, TheReplyMenusCommandActsOnTheClickedReplyWhateverASyncDidToItsRow) {
    struct Case {
        const char* name;
        bool deleted;
        UINT message; // what the sync tells the popup
    };
    const std::vector<Case> cases = {
        {"renewed", false, WM_FAQ_CHANGED},
        {"deleted", true, WM_REFRESH_SEARCH_RESULT},
    };
    BuildWithParcels(10);
    Search(u"快递");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(Replies()->GetCount(), 10);
        // The fourth row is the one right-clicked. The menu is tracked with 2028, delete, already
        // chosen.
        const int clicked = Row(Replies(), 3)->GetId();
        dialogs.clear();
        ui.Menus().onTrack = [&](const TrackedMenu&) {
            // The cache is rebuilt and the popup is told while the menu is open. The rebuild
            // leaves the clicked reply out only in the deleted case.
            BuildWithParcels(10, c.deleted ? std::set<int>{clicked} : std::set<int>{});
            PostMessage(popup->GetHWND(), c.message, static_cast<WPARAM>(clicked), 0);
            ui.RunNestedLoop();
        };
        ui.Menus().Choose(2028);
        popup->GetPaintManager().SendNotify(Row(Replies(), 3), DUI_MSGTYPE_ITEMRCLICK);
        Pump();
        ui.Menus().onTrack = nullptr;

        if (c.deleted) {
            // Removing the deleted reply leaves 9 rows, and the delete command finds nothing to
            // act on.
            EXPECT_EQ(Replies()->GetCount(), 9);
            EXPECT_TRUE(dialogs.empty());
        } else {
            // A renewed row stays selected, and the delete dialog names the same reply id.
            EXPECT_EQ(popup->GetSelectedReplyId(), clicked);
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_EQ(dialogs[0].message, static_cast<UINT>(WM_SHOW_DELFAQ));
            EXPECT_EQ(dialogs[0].id, clicked);
        }
    }
}

TEST_F(MiniChatTest, TheDeleteConfirmationsResultRemovesTheRowAndTellsTheKnowledgeBaseWindow) {
    BuildWithParcels(10);
    Search(u"快递");
    ASSERT_EQ(Replies()->GetCount(), 10);
    // Two SelectNext calls select the third row, whose reply the delete command then names.
    popup->SelectNext(1);
    popup->SelectNext(1);
    PostMessage(popup->GetHWND(), WM_COMMAND, 2028, 0);
    Pump();
    ASSERT_EQ(dialogs.size(), 1u);
    const int deleted = dialogs[0].id;
    EXPECT_EQ(deleted, Row(Replies(), 2)->GetId());
    // The dialog deleted it on the service and the database; its result reaches the popup.
    PostMessage(dialogs[0].owner, WM_DELFAQ_OK, static_cast<WPARAM>(deleted), 0);
    Pump();
    for (int i = 0; i < Replies()->GetCount(); ++i) {
        EXPECT_NE(Row(Replies(), i)->GetId(), deleted);
    }
    EXPECT_EQ(Replies()->GetCount(), 9);
    ASSERT_EQ(faqSort.Count(WM_FAQ_CHANGED), 1u);
    EXPECT_EQ(faqSort.Messages(WM_FAQ_CHANGED)[0].wParam, static_cast<WPARAM>(deleted));
}

TEST_F(MiniChatTest, ASyncThatDeletesARowKeepsSendingTheReplyTheAgentSees) {
    BuildWithParcels(10);
    Search(u"快递");
    ASSERT_EQ(Replies()->GetCount(), 10);
    for (int i = 0; i < 4; ++i) {
        Key(VK_DOWN);
    }
    const int seen = popup->GetSelectedReplyId();
    const int third = Row(Replies(), 2)->GetId();
    // The send button's tag holds the reply id of its row, so tag and selected id are equal.
    const int sendTag = static_cast<int>(Row(Replies(), 4)->GetSendButton()->GetTag());
    EXPECT_EQ(sendTag, seen);
    // Another agent deleted the third row's reply; the sync reloads the cache and tells the popup.
    std::set<int> gone = {third};
    // The third row's reply is removed, which moves the selected reply from index 4 to 3. The
    // selection must follow the reply id, not the index.
    BuildWithParcels(10, gone);
    PostMessage(popup->GetHWND(), WM_REFRESH_SEARCH_RESULT, 0, 0);
    Pump();
    EXPECT_EQ(Replies()->GetCount(), 9);
    EXPECT_EQ(popup->GetSelectedReplyId(), seen);
    EXPECT_TRUE(Row(Replies(), Selected())->GetSendButton()->IsOwnVisible());
    const KnowledgeNode* reply = GlobalData::GetInstance().faqConf.FindFaq(seen);
    ASSERT_TRUE(reply);
    const std::string expected = "paste " + Utf16ToUtf8(reply->AnswerOrName);
    // The send button of the row the agent sees, then Enter.
    Row(Replies(), Selected())->GetSendButton()->Activate();
    Pump();
    // The send pastes that reply's answer, presses Enter, and hides the popup.
    EXPECT_EQ(ChatSaw(), (std::vector<std::string>{expected, "enter"}));
    EXPECT_FALSE(PopupShown());

    // Enter after a sync that took the first row away.
    desktop->ClearEvents();
    Search(u"快递");
    for (int i = 0; i < 4; ++i) {
        Key(VK_DOWN);
    }
    const int seenNow = popup->GetSelectedReplyId();
    // gone keeps the earlier id, so this rebuild removes both the first row and the earlier third
    // row.
    gone.insert(Row(Replies(), 0)->GetId());
    BuildWithParcels(10, gone);
    PostMessage(popup->GetHWND(), WM_REFRESH_SEARCH_RESULT, 0, 0);
    Pump();
    EXPECT_EQ(popup->GetSelectedReplyId(), seenNow);
    ui.ClearPosted();
    Key(VK_RETURN);
    // The send brings the chat app to the front: the box does not take the focus back.
    EXPECT_TRUE(ui.Posted(WM_FOCUS_SEARCH_BOX).empty());
    const KnowledgeNode* replyNow = GlobalData::GetInstance().faqConf.FindFaq(seenNow);
    ASSERT_TRUE(replyNow);
    EXPECT_EQ(ChatSaw(), (std::vector<std::string>{"paste " + Utf16ToUtf8(replyNow->AnswerOrName), "enter"}));
    EXPECT_FALSE(PopupShown());
}

TEST_F(MiniChatTest, AnEditWhileThePopupIsOpenRenewsTheRowAndKeepsTheSelection) {
    BuildWithParcels(10);
    Search(u"快递");
    Key(VK_DOWN);
    Key(VK_DOWN);
    const int seen = popup->GetSelectedReplyId();
    const int edited = Row(Replies(), 1)->GetId();
    GlobalData::GetInstance().faqConf.FindFaq(edited)->AnswerOrName = u"快递已改";
    // The second row was edited while the third is selected. The row shows the new answer in
    // place, the selection stays on index 2, and the edited row has no send button.
    PostMessage(popup->GetHWND(), WM_FAQ_CHANGED, static_cast<WPARAM>(edited), 0);
    Pump();
    ASSERT_EQ(Replies()->GetCount(), 10);
    EXPECT_EQ(Row(Replies(), 1)->GetId(), edited);
    EXPECT_EQ(StripMarkup(Row(Replies(), 1)->Data().content), u"快递已改");
    EXPECT_EQ(popup->GetSelectedReplyId(), seen);
    EXPECT_EQ(Selected(), 2);
    EXPECT_FALSE(Row(Replies(), 1)->GetSendButton()->IsOwnVisible());
    // The selected one itself renewed: still selected, with its send button.
    PostMessage(popup->GetHWND(), WM_FAQ_CHANGED, static_cast<WPARAM>(seen), 0);
    Pump();
    EXPECT_EQ(popup->GetSelectedReplyId(), seen);
    EXPECT_TRUE(Row(Replies(), Selected())->GetSendButton()->IsOwnVisible());
}

TEST_F(MiniChatTest, ReDockingToAnotherChatWindowHidesThePopup) {
    Search(u"退");
    ASSERT_TRUE(PopupShown());
    // Docking again to the same chat window keeps the popup. Docking to a different window hides
    // it and empties the edit.
    Dock();
    EXPECT_TRUE(PopupShown());
    SimulatedDesktop::Window other;
    other.classHint = {u"chat", u"Chat"};
    other.title = u"另一位客户";
    other.pid = 4243;
    other.rect = {200, 100, 1000, 700};
    const HWND second = desktop->AddWindow(other);
    box->ShowMiniSearch(second, second, false);
    Pump();
    EXPECT_FALSE(PopupShown());
    EXPECT_EQ(Edit()->GetText(), u"");
}

TEST_F(MiniChatTest, ThePopupStandsBelowTheBoxOrAboveItWhenTheScreenEndsAndNeverTakesTheFocus) {
    Search(u"退");
    RECT boxRect{};
    RECT popupRect{};
    GetWindowRect(box->GetHWND(), &boxRect);
    GetWindowRect(popup->GetHWND(), &popupRect);
    EXPECT_EQ(popupRect.top, boxRect.bottom);
    EXPECT_EQ(popupRect.left, boxRect.left);
    EXPECT_EQ(popupRect.right - popupRect.left, boxRect.right - boxRect.left);
    // Below the box, the popup matches its left edge and width and is 150 high. WS_EX_NOACTIVATE
    // keeps it from taking the focus.
    EXPECT_EQ(popupRect.bottom - popupRect.top, 150);
    EXPECT_TRUE(GetWindowLong(popup->GetHWND(), GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    // The screen now ends 100 below the box, which is less than the popup's 150, so the popup is
    // placed above with its bottom at the box's top.
    ui.System().SetScreen({{0, 0, 1280, boxRect.bottom + 100}, {0, 0, 1280, boxRect.bottom + 100}, 96});
    box->ShowResultPopup();
    GetWindowRect(popup->GetHWND(), &popupRect);
    EXPECT_EQ(popupRect.bottom, boxRect.top);
}

} // namespace

namespace {

TEST_F(MiniChatTest, OnlyTheHoveredGifTileAnimatesAndItsAnimationIsMadeOnce) {
    namespace fs = std::filesystem;
    GlobalData& data = GlobalData::GetInstance();
    auto group = std::make_unique<EmoticonGroup>();
    group->Id = 1;
    EmoticonGroup& kept = *group;
    data.emoticonConf.AddGroup(group);
    // The folder name carries the process id, so concurrent test processes write different files.
    const fs::path folder = fs::temp_directory_path() / ("parlavox-tiles-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const struct {
        int id;
        const char* file;
        ImageFormat format;
    } pictures[] = {{201, "a.gif", ImageFormat::Gif}, {202, "b.gif", ImageFormat::Gif}, {203, "c.png", ImageFormat::Png}};
    for (const auto& picture : pictures) {
        auto emoticon = std::make_unique<Emoticon>();
        emoticon->Id = picture.id;
        emoticon->Title = u"笑脸";
        emoticon->TitleLower = u"笑脸";
        emoticon->LocalFile = FromFsPath(fixtures::SaveQuadrants(folder / picture.file, 32, 32, picture.format));
        Emoticon* raw = data.emoticonConf.AttachEmoticon(kept, std::move(emoticon));
        // Each emoticon is attached to the group and also entered in emoticonMap by id.
        data.emoticonConf.emoticonMap[raw->Id] = raw;
    }
    Dock();
    Search(u"笑脸");
    Key(VK_TAB);
    // Two Tabs move from replies through documents to emoticons.
    Key(VK_TAB);
    ASSERT_EQ(popup->GetCurrentTab(), CSearchListWnd::kTabEmoticons);
    CPaintManagerUI& pm = popup->GetPaintManager();
    // Sends a mouse event straight to the control's Event, as the pointer would.
    auto hover = [&](CControlUI* control, int type) {
        TEventUI event;
        event.Type = type;
        event.pSender = control;
        control->Event(event);
    };
    auto gifOf = [&](int id) {
        return pm.FindControl<CGifAnimUI>(u"emoticon_gif_" + AsciiToUtf16(std::to_string(id)));
    };
    CControlUI* first = pm.FindControl(u"emoticon_label_201");
    CControlUI* second = pm.FindControl(u"emoticon_label_202");
    CControlUI* still = pm.FindControl(u"emoticon_label_203");
    ASSERT_TRUE(first && second && still);

    hover(first, UIEVENT_MOUSEENTER);
    CGifAnimUI* firstGif = gifOf(201);
    ASSERT_TRUE(firstGif);
    EXPECT_TRUE(firstGif->IsOwnVisible() && firstGif->IsPlaying());
    // Entering a GIF tile creates its animation control, shows and plays it, and hides the tile's
    // label.
    EXPECT_FALSE(first->IsOwnVisible());

    // Entering another tile without a leave stops and hides the first animation and shows its
    // label again, so only one animation plays.
    hover(second, UIEVENT_MOUSEENTER); // the pointer moved on without a leave: one plays
    EXPECT_FALSE(firstGif->IsPlaying() || firstGif->IsOwnVisible());
    EXPECT_TRUE(first->IsOwnVisible());
    ASSERT_TRUE(gifOf(202));
    EXPECT_TRUE(gifOf(202)->IsPlaying());

    hover(gifOf(202), UIEVENT_MOUSELEAVE);
    EXPECT_FALSE(gifOf(202)->IsPlaying());
    EXPECT_TRUE(second->IsOwnVisible());

    hover(first, UIEVENT_MOUSEENTER); // made once
    // Re-entering the first tile reuses the animation control made the first time.
    EXPECT_EQ(gifOf(201), firstGif);
    EXPECT_TRUE(firstGif->IsPlaying());

    hover(still, UIEVENT_MOUSEENTER); // a PNG does not animate and stops the others
    // The PNG tile gets no animation control, and entering it stops the one that was playing.
    EXPECT_EQ(gifOf(203), nullptr);
    EXPECT_FALSE(firstGif->IsPlaying());
    // Every emoticon group list is emptied and the temporary folder removed, so later tests start
    // without these emoticons.
    for (auto* list : {&data.emoticonConf.networkGroups, &data.emoticonConf.publicGroups,
                       &data.emoticonConf.privateGroups, &data.emoticonConf.departmentGroups}) {
        data.emoticonConf.ClearGroups(*list);
    }
    fs::remove_all(folder);
}

} // namespace
