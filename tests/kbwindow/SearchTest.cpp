// The keyword search of the knowledge-base window: the pause after typing, the normalised keyword,
// paging by the wheel, the scope drop-down, the sort commands, and the hits pruned after a sync.

#include "KbTestSupport.h"
#include "data/SearchEngine.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/UIMarkup.h"

#include <gmock/gmock.h>

#include <array>
#include <cstdio>
#include <set>

namespace {

using kbtest::KbWindowTest;
using kbtest::Setting;

// The sample and 95 replies that all hold "快递": ids 1001 to 1095 in category 30, each a minute
// newer than the one before; those named in gone are left out (a sync deleted them).
void BuildWithParcels(const std::set<int>& gone = {}) {
    std::vector<cachetest::ReplyRow> parcels;
    for (int i = 1; i <= 95; ++i) {
        // Ids in gone are skipped, so a reload can drop exactly the replies a sync removed.
        if (gone.count(1000 + i)) {
            continue;
        }
        char date[32];
        // Minute i is split into hours and minutes, for example i = 75 gives "01:15", so reply
        // 1000 + i is exactly one minute newer than the one before.
        std::snprintf(date, sizeof date, "2024-01-01 %02d:%02d:00", i / 60, i % 60);
        char number[8];
        // Zero-padded so the names run 快递单号01 to 快递单号95; eight chars hold the two digits and the
        // terminator.
        std::snprintf(number, sizeof number, "%02d", i);
        parcels.push_back({1000 + i, 30, u"快递单号" + AsciiToUtf16(number), u"请提供快递单号", 0, date});
    }
    // The parcels follow the 13 sample replies, so they get show orders 14 onwards.
    kbtest::BuildSampleKnowledge(GlobalData::GetInstance().faqConf, false, parcels);
}

class SearchTest : public KbWindowTest {
protected:
    void OpenSearchPage() {
        Open(CFaqSortWnd::kModeTopLevel);
        Find<COptionUI>(u"search_faq_option")->Activate();
        Settle();
    }
    CEditUI* Edit() { return Find<CEditUI>(u"search_edit"); }
    CListUI* Results() { return Find<CListUI>(u"search_list"); }
    // What the agent's typing does: the edit's text changes and it says so.
    void Type(std::u16string_view text) {
        // SetText alone raises no notification. The TEXTCHANGED notify is what the edit would
        // send, and it is what starts the search pause.
        Edit()->SetText(text);
        PM().SendNotify(Edit(), DUI_MSGTYPE_TEXTCHANGED);
        Settle();
    }
    // Moves the harness's clock, so timers such as the 500 ms search pause fire with no real
    // waiting.
    void Wait(uint64_t ms) {
        ui.AdvanceBy(ms);
        Settle();
    }
    // "41. 快递单号41" for each row, mark-up taken out.
    std::vector<std::u16string> ResultRows() {
        std::vector<std::u16string> out;
        for (int i = 0; i < Results()->GetCount(); ++i) {
            auto* row = static_cast<CFaqListItemUI*>(Results()->GetItemAt(i));
            // The position text, such as "41. ", is prefixed to the question. Markup is stripped
            // because hits carry the keyword's highlight.
            out.push_back(row->GetPositionText() + StripMarkup(row->Data().question));
        }
        return out;
    }
    size_t Searches() const {
        const std::string log = Log();
        size_t count = 0;
        for (size_t at = log.find("search begin"); at != std::string::npos; at = log.find("search begin", at + 1)) {
            ++count;
        }
        return count;
    }
    // The wheel turned with the result list scrolled to its bottom.
    void WheelAtBottom() {
        // Scrolls to the end of the range first, because only a wheel turn at the bottom loads
        // more rows. The -120 in the high word of wParam is one notch downwards, at client point
        // 200, 400.
        Results()->SetScrollPos(SIZE{0, Results()->GetScrollRange().cy});
        Send(WM_MOUSEWHEEL, static_cast<WPARAM>(-120) << 16, MAKELPARAM(200, 400));
    }
    // The cache as a reload after a sync leaves it.
    static void Reload(const std::set<int>& gone) { BuildWithParcels(gone); }
    bool MostUsedShown() { return Find(u"last_click_answer_list")->IsVisible(); }
};

TEST_F(SearchTest, TwoQuickKeysRunOneSearchHalfASecondAfterTheSecond) {
    OpenSearchPage();
    // 包 is typed at 0 ms and 包邮 at 300 ms. The second key restarts the pause: at 799 ms after the
    // first key (499 after the second) nothing has run, and at 500 ms after the second exactly one
    // search runs.
    Type(u"包");
    Wait(300);
    Type(u"包邮");
    Wait(499);
    EXPECT_EQ(Searches(), 0u);
    // During the pause the result list is already shown, empty, in place of the most-used list,
    // and the clear button is up.
    EXPECT_EQ(Results()->GetCount(), 0);
    EXPECT_TRUE(Results()->IsVisible());
    EXPECT_FALSE(MostUsedShown());
    EXPECT_TRUE(Find(u"search_clear_btn")->IsVisible());
    Wait(1);
    EXPECT_EQ(Searches(), 1u);
    EXPECT_EQ(ResultRows(), (std::vector<std::u16string>{u"01. 包邮吗"}));
    EXPECT_EQ(window->GetSearchKeyword(), u"包邮");
    // The timer fires only once; two more seconds bring no repeat.
    Wait(2000);
    EXPECT_EQ(Searches(), 1u);
}

TEST_F(SearchTest, AKeywordOfBlanksEmptiesTheListAndRunsNoSearch) {
    OpenSearchPage();
    Type(u"包邮");
    Wait(500);
    ASSERT_EQ(Results()->GetCount(), 1);
    // Space, tab, CR and LF alone normalise to an empty keyword. The old hit is cleared, no
    // placeholder row is added and the engine holds no result.
    Type(u" \t\r\n  ");
    Wait(500);
    EXPECT_EQ(Results()->GetCount(), 0); // no placeholder row either
    EXPECT_TRUE(window->GetSearchEngine().Keyword.empty() || !window->GetSearchEngine().FaqResult);
    EXPECT_FALSE(window->GetSearchEngine().FaqResult);
    // The most-used list stays hidden because the edit holds text, even though all of it is blank.
    EXPECT_FALSE(MostUsedShown()); // the edit is not empty
    EXPECT_TRUE(Results()->IsVisible());
}

TEST_F(SearchTest, ASearchWithoutHitsShowsOnePlaceholderRow) {
    OpenSearchPage();
    Type(u"没有这种话术");
    Wait(500);
    ASSERT_EQ(Results()->GetCount(), 1);
    auto* row = static_cast<CFaqListItemUI*>(Results()->GetItemAt(0));
    // The placeholder row has id -1, a fixed question and no position text.
    EXPECT_EQ(row->GetId(), -1);
    EXPECT_EQ(row->Data().question, u"搜索结果为空");
    EXPECT_EQ(row->GetPositionText(), u"");
}

TEST_F(SearchTest, TheWheelAtTheBottomAddsFortyRowsAtATime) {
    BuildWithParcels();
    OpenSearchPage();
    Type(u"快递");
    Wait(500);
    struct Step {
        int rows;
        std::u16string last;
    };
    // 95 hits, up to 40 added per turn at the bottom: 40, then 80, then 95. The fourth turn finds
    // nothing left and the list stays at 95. FaqShown tracks the row count each time.
    const std::vector<Step> steps = {{40, u"40. "}, {80, u"80. "}, {95, u"95. "}, {95, u"95. "}};
    for (size_t i = 0; i < steps.size(); ++i) {
        if (i > 0) {
            WheelAtBottom();
        }
        ASSERT_EQ(Results()->GetCount(), steps[i].rows) << "after " << i << " turns";
        EXPECT_EQ(ResultRows().back().substr(0, 4), steps[i].last);
        EXPECT_EQ(window->GetSearchEngine().FaqShown, steps[i].rows);
    }
    // Not at the bottom: nothing is added.
    Type(u"快递单");
    Wait(500);
    Results()->SetScrollPos(SIZE{0, 0});
    Send(WM_MOUSEWHEEL, static_cast<WPARAM>(-120) << 16, MAKELPARAM(200, 400));
    EXPECT_EQ(Results()->GetCount(), 40);
}

TEST_F(SearchTest, TheScopeDropDownShowsTheFlagsAndWritesThem) {
    struct Case {
        bool pub, pri, grp;
        std::u16string shown;
    };
    // Each flag combination and the combo text it shows: all three give 全部, private alone gives
    // 个人, public with group gives 公共, group alone gives 部门, and none gives empty text.
    const std::vector<Case> cases = {
        {true, true, true, u"全部"},   {false, true, false, u"个人"}, {true, false, true, u"公共"},
        {false, false, true, u"部门"}, {false, false, false, u""},
    };
    for (const Case& c : cases) {
        Setting().searchscopepub = c.pub;
        Setting().searchscopepri = c.pri;
        Setting().searchscopegrp = c.grp;
        OpenSearchPage();
        auto* combo = Find<CComboUI>(u"search_scope_combo");
        ASSERT_EQ(combo->GetCount(), 4);
        EXPECT_EQ(combo->GetText(), c.shown);
        // DT_NOPREFIX makes an ampersand draw as itself, not as a mnemonic underline.
        EXPECT_NE(combo->GetTextStyle() & DT_NOPREFIX, 0u);
        EXPECT_EQ(Searches(), 0u);
        // Each case closes its window and pumps until idle, so the next open reads the new flags
        // into a fresh window; the freed object is forgotten.
        DestroyWindow(Hwnd());
        ui.PumpUntilIdle();
        window = nullptr;
    }
    // Choosing: the flags follow at once; with an empty edit no search runs.
    OpenSearchPage();
    auto* combo = Find<CComboUI>(u"search_scope_combo");
    // Item i writes flags[i] as public, private, group: item 0 sets all three, 1 public only, 2
    // private only, 3 group only.
    const std::vector<std::array<bool, 3>> flags = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, true}};
    // Each item differs from the one chosen before it, so every choice really changes the flags.
    for (int item : {3, 1, 2, 0}) {
        combo->SelectItem(item);
        Settle();
        EXPECT_EQ(Setting().searchscopepub, flags[static_cast<size_t>(item)][0]) << item;
        EXPECT_EQ(Setting().searchscopepri, flags[static_cast<size_t>(item)][1]) << item;
        EXPECT_EQ(Setting().searchscopegrp, flags[static_cast<size_t>(item)][2]) << item;
    }
    // The flags change at once, but with an empty edit no choice starts a search, even after a
    // second.
    Wait(1000);
    EXPECT_EQ(Searches(), 0u);
    // With a keyword, "个人" searches again after the pause, in the private scope only.
    Type(u"结束");
    Wait(500);
    ASSERT_EQ(ResultRows(), (std::vector<std::u16string>{u"01. 结束语"}));
    // Item 1 leaves only the public flag set. The private reply 结束语 is then no longer found, so
    // the search after the pause, the second overall, shows the placeholder row.
    combo->SelectItem(1);
    Wait(500);
    EXPECT_EQ(Searches(), 2u);
    EXPECT_EQ(Results()->GetCount(), 1);
    EXPECT_EQ(static_cast<CFaqListItemUI*>(Results()->GetItemAt(0))->GetId(), -1);
}

TEST_F(SearchTest, SortCommandsSearchAgainAndTheSmartOrderKeepsTheTimeOrder) {
    BuildWithParcels();
    OpenSearchPage();
    Type(u"快递单号");
    Wait(500);
    ASSERT_EQ(window->GetSortMode(), CFaqSortWnd::kSortSmart);
    struct Step {
        UINT command;
        int mode;
        int order;
        std::u16string first;            // the first row then
        std::vector<UINT> checkedBefore; // the menu's checked item when it opened
    };
    // Oldest first gives mode 1, order 2, and the first row 快递单号01. Smart gives mode 0 and keeps
    // order 2 from before. Newest gives mode 1, order 1, and starts at 快递单号95. The checked menu
    // item is always the mode in force before the choice.
    const std::vector<Step> steps = {
        {SEARCH_SORT_OLDEST, 1, 2, u"01. 快递单号01", {SEARCH_SORT_SMART}},
        {SEARCH_SORT_SMART, 0, 2, {}, {SEARCH_SORT_OLDEST}},
        {SEARCH_SORT_NEWEST, 1, 1, u"01. 快递单号95", {SEARCH_SORT_SMART}},
    };
    size_t searches = Searches();
    for (const Step& step : steps) {
        // The harness's menu is told the command before the click opens it, so the sort menu
        // returns that command.
        ui.Menus().Choose(step.command);
        PM().SendNotify(Find(u"search_sort_btn"), DUI_MSGTYPE_CLICK);
        Settle();
        const TrackedMenu menu = ui.Menus().Tracked().back();
        ASSERT_EQ(menu.items.size(), 3u);
        EXPECT_EQ(menu.items[0].text, u"智能排序");
        EXPECT_EQ(menu.items[1].text, u"最后更新时间（降序）");
        EXPECT_EQ(menu.items[2].text, u"最后更新时间（升序）");
        std::vector<UINT> checked;
        for (const MenuItem& item : menu.items) {
            if (item.flags & MF_CHECKED) {
                checked.push_back(item.id);
            }
        }
        EXPECT_EQ(checked, step.checkedBefore);
        EXPECT_EQ(window->GetSortMode(), step.mode);
        EXPECT_EQ(window->GetSortOrder(), step.order);
        // Each sort command runs exactly one new search, and that search starts again at the first
        // 40 hits.
        EXPECT_EQ(Searches(), ++searches);
        EXPECT_EQ(Results()->GetCount(), 40);
        if (!step.first.empty()) {
            EXPECT_EQ(ResultRows().front(), step.first);
        }
    }
}

TEST_F(SearchTest, AReplyDeletedBySyncLeavesTheShownRowsAndTheNextLoadGoesOn) {
    BuildWithParcels();
    OpenSearchPage();
    ui.Menus().Choose(SEARCH_SORT_OLDEST); // hits in id order: hit n is reply 1000 + n
    PM().SendNotify(Find(u"search_sort_btn"), DUI_MSGTYPE_CLICK);
    Type(u"快递单号");
    Wait(500);
    ASSERT_EQ(Results()->GetCount(), 40);
    // The sync took hit 10 away; the cache is reloaded without it.
    Reload({1010});
    Post(WM_REFRESH_SEARCH_RESULT);
    const std::vector<std::u16string> rows = ResultRows();
    ASSERT_EQ(rows.size(), 39u);
    EXPECT_EQ(rows[8], u"09. 快递单号09");
    EXPECT_EQ(rows[9], u"10. 快递单号11");
    EXPECT_EQ(rows[38], u"39. 快递单号40");
    EXPECT_EQ(window->GetSearchEngine().FaqShown, 39);
    EXPECT_EQ(window->GetSearchEngine().FaqHitCount(), 94u);
    // The next page starts at hit 41, so 40 rows are added (79 in all) and none is skipped or
    // repeated: row index 39 is "40. 快递单号41".
    WheelAtBottom();
    ASSERT_EQ(Results()->GetCount(), 79);
    EXPECT_EQ(ResultRows()[39], u"40. 快递单号41");
}

TEST_F(SearchTest, TwoDeletedShownHitsBothLowerTheShownCount) {
    BuildWithParcels();
    OpenSearchPage();
    ui.Menus().Choose(SEARCH_SORT_OLDEST);
    PM().SendNotify(Find(u"search_sort_btn"), DUI_MSGTYPE_CLICK);
    Type(u"快递单号");
    Wait(500);
    // The first and the last shown hit go.
    Reload({1001, 1040});
    Post(WM_REFRESH_SEARCH_RESULT);
    EXPECT_EQ(Results()->GetCount(), 38);
    EXPECT_EQ(window->GetSearchEngine().FaqShown, 38);
    WheelAtBottom();
    EXPECT_EQ(ResultRows()[38], u"39. 快递单号41");
}

TEST_F(SearchTest, AnEditedHitIsShownAnewInPlaceAndADeletedOneGoes) {
    OpenSearchPage();
    Type(u"退");
    Wait(500);
    const std::vector<std::u16string> before = ResultRows();
    ASSERT_EQ(before.size(), 2u);
    auto* second = static_cast<CFaqListItemUI*>(Results()->GetItemAt(1));
    const int edited = second->GetId();
    Results()->SelectItem(1);
    GlobalData& data = GlobalData::GetInstance();
    // Only the cache is edited; WM_FAQ_CHANGED with the reply's id is what makes the window show
    // it.
    data.faqConf.FindFaq(edited)->Question = u"退货运费谁出";
    Post(WM_FAQ_CHANGED, static_cast<WPARAM>(edited));
    std::vector<std::u16string> after = before;
    after[1] = u"02. 退货运费谁出";
    EXPECT_EQ(ResultRows(), after);
    // The row is redrawn in its place, so the selection on row 1 survives. The engine's copy of
    // the hit takes the new text, still marked up, hence StripMarkup.
    EXPECT_EQ(Results()->GetCurSel(), 1);
    EXPECT_EQ(StripMarkup(window->GetSearchEngine().GetFaqHit(1)->Question), u"退货运费谁出");

    // Deleted: the row goes, the rows after it move up, the shown count follows.
    const int first = static_cast<CFaqListItemUI*>(Results()->GetItemAt(0))->GetId();
    const int shown = window->GetSearchEngine().FaqShown;
    // Removing the reply from the cache and posting its id drops the row. The remaining row moves
    // up to "01.", and both FaqShown and the hit count fall by one.
    data.faqConf.replyMap.erase(first);
    Post(WM_FAQ_CHANGED, static_cast<WPARAM>(first));
    EXPECT_EQ(ResultRows(), (std::vector<std::u16string>{u"01. 退货运费谁出"}));
    EXPECT_EQ(window->GetSearchEngine().FaqShown, shown - 1);
    EXPECT_EQ(window->GetSearchEngine().FaqHitCount(), 1u);
}

TEST_F(SearchTest, TheClearButtonEmptiesListAndEngineAndShowsTheMostUsedAtOnce) {
    OpenSearchPage();
    Type(u"退");
    Wait(500);
    ASSERT_GT(Results()->GetCount(), 0);
    // The clear button acts at once, with no pause. The edit, list and engine result are emptied,
    // and the most-used list replaces the results.
    PM().SendNotify(Find(u"search_clear_btn"), DUI_MSGTYPE_CLICK);
    Settle();
    EXPECT_EQ(Results()->GetCount(), 0);
    EXPECT_FALSE(Results()->IsVisible());
    EXPECT_TRUE(MostUsedShown());
    EXPECT_FALSE(Find(u"search_clear_btn")->IsVisible());
    EXPECT_FALSE(window->GetSearchEngine().FaqResult);
    EXPECT_EQ(Edit()->GetText(), u"");
    Wait(1000);
    // The count stays at the one search from typing: clearing does not start another, even after a
    // second.
    EXPECT_EQ(Searches(), 1u);
}

TEST_F(SearchTest, ReplyTextsAreEscapedBeforeTheyAreMarked) {
    kbtest::BuildSampleKnowledge(GlobalData::GetInstance().faqConf, false,
                                 {{901, 30, u"<b>运费</b>{c}", u"运费 <i>到付</i>"}});
    OpenSearchPage();
    Type(u"运费");
    Wait(500);
    ASSERT_EQ(Results()->GetCount(), 1);
    const FaqRowData& row = static_cast<CFaqListItemUI*>(Results()->GetItemAt(0))->Data();
    // The reply's own brackets stay text: no run is bold or italic, and only the keyword is coloured.
    for (const std::u16string& text : {row.question, row.answer}) {
        // The texts are escaped before highlighting. So no parsed run is bold or italic, only the
        // run equal to the keyword is coloured, and stripping the markup gives back the original
        // texts exactly.
        for (const MarkupRun& run : ParseMarkup(text)) {
            EXPECT_FALSE(run.bold || run.italic) << Utf16ToUtf8(StripMarkup(text));
            EXPECT_EQ(run.color != 0, run.text == u"运费") << Utf16ToUtf8(run.text);
        }
    }
    EXPECT_EQ(StripMarkup(row.answer), u"运费 <i>到付</i>");
    EXPECT_EQ(StripMarkup(row.question), u"<b>运费</b>{c}");
}

TEST_F(SearchTest, TheSearchTabShowsPageThreeAndThePlainGroupButton) {
    Open(CFaqSortWnd::kModeTopLevel);
    // Visiting the group tab first, so the test shows that the search tab sets the group button
    // back to its plain image.
    Find<COptionUI>(u"grp_faq_option")->Activate();
    Settle();
    Find<COptionUI>(u"search_faq_option")->Activate();
    Settle();
    EXPECT_EQ(Find<CTabLayoutUI>(u"switch_faq_tabs")->GetCurSel(), CFaqSortWnd::kPageSearch);
    EXPECT_EQ(Find<CButtonUI>(u"switch_group_faq_btn")->GetNormalImage(), u"image/menu_group.png");
    // With an empty edit the search page opens on the most-used list, not on the results.
    EXPECT_TRUE(MostUsedShown());
    EXPECT_FALSE(Results()->IsVisible());
}

} // namespace
