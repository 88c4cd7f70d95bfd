// The search history bar and the most-used replies of the search page.

#include "KbTestSupport.h"
#include "data/DatabaseManager.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/HorizontalLayoutUI.h"
#include "platform/dui/VerticalLayoutUI.h"

#include <gmock/gmock.h>

namespace {

using kbtest::KbWindowTest;
using kbtest::Setting;
using ::testing::ElementsAre;

const std::u16string kLongWord = u"退货运费谁来承担呢"; // two of them fill one row, three do not

class SearchHistoryTest : public KbWindowTest {
protected:
    // Replaces the global search history with one entry per word, in the given order, with ids
    // counting up from 1. The third field is always 1 and the last is empty. The words are moved
    // out of the by-value copy, so the caller's vector stays intact.
    static void History(std::vector<std::u16string> words) {
        std::vector<SearchHistoryItem>& history = GlobalData::GetInstance().searchHistory;
        history.clear();
        int id = 0;
        for (std::u16string& word : words) {
            history.push_back(SearchHistoryItem{++id, std::move(word), 1, u""});
        }
    }
    // The word area: a vertical layout holding one horizontal row of word buttons per line.
    CVerticalLayoutUI* Words() { return Find<CVerticalLayoutUI>(u"search_history_word_layout"); }
    // The words of the bar, row by row.
    std::vector<std::vector<std::u16string>> Shown() {
        std::vector<std::vector<std::u16string>> rows;
        // Words() is looked up again on each pass. EXPECT rather than ASSERT is used for the row
        // height, so every row is still collected when one has the wrong height.
        for (int r = 0; r < Words()->GetCount(); ++r) {
            auto* row = static_cast<CHorizontalLayoutUI*>(Words()->GetItemAt(r));
            EXPECT_EQ(row->GetFixedHeight(), 28);
            rows.emplace_back();
            for (int i = 0; i < row->GetCount(); ++i) {
                rows.back().push_back(row->GetItemAt(i)->GetText());
            }
        }
        return rows;
    }
    // All three parts must be visible here and all three hidden in BarHidden, so a half-shown bar
    // fails both checks; neither function is simply the other negated.
    bool BarShown() {
        return Find(u"search_history_bar_layout")->IsOwnVisible() && Words()->IsOwnVisible() &&
               Find(u"search_history_gap_control")->IsOwnVisible();
    }
    bool BarHidden() {
        return !Find(u"search_history_bar_layout")->IsOwnVisible() && !Words()->IsOwnVisible() &&
               !Find(u"search_history_gap_control")->IsOwnVisible();
    }
};

TEST_F(SearchHistoryTest, RowsAndHeightsFollowTheWords) {
    struct Case {
        std::vector<std::u16string> words;
        int rows;
        int height; // of the word area
    };
    // Each row is 28 high, and an empty history gives height 1 rather than 0. Three long words
    // wrap two per row: 2 rows, 56. Eight long words make 4 rows, yet the height stops at 84,
    // three rows' worth, so the fourth row has to scroll.
    const std::vector<Case> cases = {
        {{}, 0, 1},
        {{u"包邮"}, 1, 28},
        {{kLongWord, kLongWord, kLongWord}, 2, 56},
        {std::vector<std::u16string>(8, kLongWord), 4, 84},
    };
    // A one-word history before opening, so the first checks see the bar as built at open time.
    History({u"快递"});
    Open(CFaqSortWnd::kModeTopLevel);
    // At the start: built from the history, shown.
    EXPECT_EQ(window->GetSearchHistoryRows(), 1);
    EXPECT_EQ(Words()->GetFixedHeight(), 28);
    EXPECT_TRUE(BarShown());
    // The scroll step equals one row's height, so the wheel moves the words by whole rows.
    EXPECT_EQ(Words()->GetScrollStepSize(), 28);
    for (const Case& c : cases) {
        History(c.words);
        // The 0, 1 parameters are the rebuild form of the message, the same one that keeps folded
        // words folded further down.
        Post(WM_SEARCH_HISTORY_CHANGED, 0, 1);
        EXPECT_EQ(window->GetSearchHistoryRows(), c.rows) << c.words.size();
        EXPECT_EQ(Words()->GetFixedHeight(), c.height) << c.words.size();
        EXPECT_EQ(static_cast<int>(Shown().size()), c.rows);
        // Docking beside a chat app applies the height again.
        Words()->SetFixedHeight(5);
        window->ShowFollow(Chat(), nullptr);
        Settle();
        EXPECT_EQ(Words()->GetFixedHeight(), c.height) << "docked, " << c.words.size();
    }
    // Four rows: three are seen, the rest scroll.
    Find<COptionUI>(u"search_faq_option")->Activate();
    Settle();
    EXPECT_GT(Words()->GetScrollRange().cy, 0);
    EXPECT_THAT(Shown()[0], ElementsAre(kLongWord, kLongWord));
}

TEST_F(SearchHistoryTest, ElevenEntriesShowTenButtonsThatSearchTheirWord) {
    std::vector<std::u16string> words;
    for (int i = 0; i < 11; ++i) {
        // Eleven words, 词0 to 词10. History gives them ids 1 to 11.
        words.push_back(u"词" + AsciiToUtf16(std::to_string(i)));
    }
    History(words);
    Open(CFaqSortWnd::kModeTopLevel);
    Find<COptionUI>(u"search_faq_option")->Activate();
    Settle();
    std::vector<CButtonUI*> buttons;
    for (int r = 0; r < Words()->GetCount(); ++r) {
        auto* row = static_cast<CHorizontalLayoutUI*>(Words()->GetItemAt(r));
        for (int i = 0; i < row->GetCount(); ++i) {
            buttons.push_back(static_cast<CButtonUI*>(row->GetItemAt(i)));
        }
    }
    // Only ten of the eleven entries get a button.
    ASSERT_EQ(buttons.size(), 10u);
    EXPECT_EQ(buttons[9]->GetText(), u"词9");
    // The tag is the entry's history id: 词9 is the tenth word, so its id is 10.
    EXPECT_EQ(buttons[9]->GetTag(), 10u);
    EXPECT_EQ(buttons[0]->GetFixedHeight(), 28);

    // A word goes into the edit and is searched after the pause; the same word again runs nothing.
    auto* edit = Find<CEditUI>(u"search_edit");
    // The click fills the edit at once. The search waits for the 500 ms pause, the same pause
    // typing has.
    PM().SendNotify(buttons[0], DUI_MSGTYPE_CLICK);
    Settle();
    EXPECT_EQ(edit->GetText(), u"词0");
    ui.AdvanceBy(500);
    Settle();
    EXPECT_EQ(window->GetSearchKeyword(), u"词0");
    auto searches = [this] {
        const std::string log = Log();
        size_t count = 0;
        // Each search writes one "search begin" to the log, so its count is the number of searches
        // run. Restarting at at + 1 finds every occurrence once.
        for (size_t at = log.find("search begin"); at != std::string::npos; at = log.find("search begin", at + 1)) {
            ++count;
        }
        return count;
    };
    // The keyword is already 词0, so clicking the same word and waiting past the pause must not add
    // a search.
    const size_t before = searches();
    PM().SendNotify(buttons[0], DUI_MSGTYPE_CLICK);
    Settle();
    ui.AdvanceBy(1000);
    Settle();
    EXPECT_EQ(searches(), before);
}

TEST_F(SearchHistoryTest, TheChangeMessageShowsOrHidesTheBarAndExpandTogglesTheWords) {
    History({u"包邮"});
    Open(CFaqSortWnd::kModeTopLevel);
    // A first parameter of 2 hides the bar and 1 shows it again; all three parts change together.
    Post(WM_SEARCH_HISTORY_CHANGED, 2, 0);
    EXPECT_TRUE(BarHidden());
    Post(WM_SEARCH_HISTORY_CHANGED, 1, 0);
    EXPECT_TRUE(BarShown());

    auto* expand = Find<CButtonUI>(u"search_history_expand_btn");
    // The expand button only folds the word area; the bar stays. The tooltip and arrow image swap
    // to offer the opposite action.
    PM().SendNotify(expand, DUI_MSGTYPE_CLICK);
    Settle();
    EXPECT_FALSE(Words()->IsOwnVisible());
    EXPECT_EQ(expand->GetToolTip(), u"展开搜索历史");
    EXPECT_EQ(expand->GetNormalImage(), u"file='image/arrow_down.png' dest='50,6,62,18'");
    // A rebuild keeps the words folded away.
    Post(WM_SEARCH_HISTORY_CHANGED, 0, 1);
    EXPECT_FALSE(Words()->IsOwnVisible());
    PM().SendNotify(expand, DUI_MSGTYPE_CLICK);
    Settle();
    EXPECT_TRUE(Words()->IsOwnVisible());
    EXPECT_EQ(expand->GetToolTip(), u"收起搜索历史");
    EXPECT_EQ(expand->GetNormalImage(), u"file='image/arrow_up.png' dest='50,6,62,18'");
}

TEST_F(SearchHistoryTest, TheMostUsedListShowsTheSendersListWithGapsForMissingReplies) {
    Open(CFaqSortWnd::kModeTopLevel);
    Find<COptionUI>(u"search_faq_option")->Activate();
    Settle();
    auto* list = Find<CListUI>(u"last_click_answer_list");
    EXPECT_EQ(list->GetCount(), 0);
    RecentUseStats& use = FaqSender::GetInstance().RecentUse();
    // Reply 999 is not in the sample. Rows are numbered by their place in the sender's list, so
    // 301 is "03." and no "02." row appears, while topUsedList still keeps 999.
    use.sendCounts = {{102, 5}, {999, 4}, {301, 3}};
    Post(WM_TOPUSED_CHANGED);
    EXPECT_THAT(Rows(list), ElementsAre(u"01. 包邮吗", u"03. 查物流"));
    EXPECT_THAT(FaqSender::GetInstance().topUsedList, ElementsAre(102, 999, 301));
}

} // namespace
