// The AI search of the knowledge-base window: the question's length, Enter in its edit, the chosen
// replies and the answer's stream, stopping, failures, the prompts, and what an earlier search
// still delivers after a new one began.

#include "KbTestSupport.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/UIMarkup.h"
#include "platform/win/MessageBox.h"
#include "platform/win/VirtualKeys.h"
#include "service/AiChatClient.h"
#include "service/TaskReplies.h"

#include <gmock/gmock.h>

namespace {

using kbtest::KbWindowTest;
using ::testing::ElementsAre;

// Fixture for the AI tab of the knowledge-base window. Its helpers post the window's own messages
// (chosen replies, stream pieces, stream end) and then call Settle.
class AiSearchTest : public KbWindowTest {
protected:
    // The AiChatClient singleton is reset on both sides, so no stream, cancel flag or prompt list
    // carries over between tests.
    void SetUp() override {
        KbWindowTest::SetUp();
        AiChatClient::GetInstance().ResetForTest();
    }
    void TearDown() override {
        AiChatClient::GetInstance().ResetForTest();
        KbWindowTest::TearDown();
    }
    // Opened in top-level mode. tasks is cleared after the tab opens so that each test counts only
    // its own requests.
    void OpenAiTab() {
        Open(CFaqSortWnd::kModeTopLevel);
        Find<COptionUI>(u"side_ai_option")->Activate();
        Settle();
        tasks.clear(); // the AI status request of the tab
    }
    CEditUI* Edit() { return Find<CEditUI>(u"search_ai_edit"); }
    CLabelUI* Answer() { return Find<CLabelUI>(u"search_ai_online_label"); }
    // Fills the edit and clicks the search button.
    void Ask(std::u16string_view question) {
        Edit()->SetText(question);
        PM().SendNotify(Find(u"search_ai_search_btn"), DUI_MSGTYPE_CLICK);
        Settle();
    }
    // The chosen replies of the search asked last, or of the one named.
    void Chosen(std::vector<int32_t> ids, WPARAM result = 1, std::u16string message = {}, LPARAM search = 0) {
        auto reply = std::make_unique<AiSearchReply>();
        reply->kind = 93;
        reply->code = result == 1 ? 1 : 0;
        reply->message = std::move(message);
        reply->ids = std::move(ids);
        PostMessage(Hwnd(), WM_AI_SEARCH_RESULT, result, search ? search : window->GetAiSerial(), std::move(reply));
        Settle();
    }
    // Kind 1 carries a piece of the answer. End sends kind 2 with no text.
    void Piece(LPARAM serial, std::u16string text, WPARAM kind = 1) {
        PostMessage(Hwnd(), WM_AI_SEARCH_STREAM, kind, serial, MakeMessageData(std::move(text)));
        Settle();
    }
    void End(LPARAM serial) {
        PostMessage(Hwnd(), WM_AI_SEARCH_STREAM, 2, serial);
        Settle();
    }
    // "search", "clear", "stop": the buttons shown.
    std::vector<std::string> Buttons() {
        std::vector<std::string> out;
        if (Find(u"search_ai_search_btn")->IsOwnVisible()) {
            out.push_back("search");
        }
        if (Find(u"search_ai_search_clear_btn")->IsOwnVisible()) {
            out.push_back("clear");
        }
        if (Find(u"search_ai_search_stop_btn")->IsOwnVisible()) {
            out.push_back("stop");
        }
        return out;
    }
    // Each row reads as its position text plus the question without markup, for example 01. 怎么退货.
    std::vector<std::u16string> HitRows() {
        std::vector<std::u16string> out;
        auto* list = Find<CListUI>(u"search_ai_list");
        for (int i = 0; i < list->GetCount(); ++i) {
            auto* row = static_cast<CFaqListItemUI*>(list->GetItemAt(i));
            out.push_back(row->GetPositionText() + StripMarkup(row->Data().question));
        }
        return out;
    }
};

// Before the tab opens, the drop-down holds only the default prompt. Opening the tab twice must
// send just one status request.
TEST_F(AiSearchTest, TheTabAsksForTheAiStatusOnceAndItsPromptsFillTheDropDown) {
    Open(CFaqSortWnd::kModeTopLevel);
    auto* combo = Find<CComboUI>(u"search_ai_prompt_combo");
    ASSERT_EQ(combo->GetCount(), 1);
    EXPECT_EQ(combo->GetText(), u"默认提示词");
    EXPECT_EQ(combo->GetListItem(0)->GetToolTip(), u"您可以通过网页去添加自定义提示词");
    for (int i = 0; i < 2; ++i) {
        Find<COptionUI>(u"side_ai_option")->Activate();
        Settle();
        Find<COptionUI>(u"side_faq_option")->Activate();
        Settle();
    }
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->kind, 91);
    EXPECT_NE(tasks[0]->url.find("/client/ai/status"), std::string::npos);
    EXPECT_TRUE(tasks[0]->fields.empty());

    // Three prompts arrive. The six-character one is shown as its first five characters plus ...,
    // with its full name as tooltip. Each item's tag is the prompt id, and 0 for the default.
    auto reply = std::make_unique<AiStatusReply>();
    reply->prompts = {IdName{7, "亲切礼貌"}, IdName{8, "简洁地回答"}, IdName{9, "专业严谨详细"}};
    PostMessage(Hwnd(), WM_AI_STATUS, 1, 0, std::move(reply));
    Settle();
    struct Item {
        std::u16string text;
        UINT_PTR tag;
        std::u16string tooltip;
    };
    const std::vector<Item> items = {{u"默认提示词", 0, u""},
                                     {u"亲切礼貌", 7, u""},
                                     {u"简洁地回答", 8, u""},
                                     {u"专业严谨详...", 9, u"专业严谨详细"}};
    ASSERT_EQ(combo->GetCount(), static_cast<int>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        CListLabelElementUI* item = combo->GetListItem(static_cast<int>(i));
        EXPECT_EQ(item->GetText(), items[i].text) << i;
        EXPECT_EQ(item->GetTag(), items[i].tag) << i;
        EXPECT_EQ(item->GetToolTip(), items[i].tooltip) << i;
    }
    EXPECT_EQ(combo->GetCurSel(), 0);
    // A failed status leaves the drop-down as it was.
    PostMessage(Hwnd(), WM_AI_STATUS, static_cast<WPARAM>(-1), 0, std::make_unique<AiStatusReply>());
    Settle();
    EXPECT_EQ(combo->GetCount(), 4);
}

// 100 characters is the limit. A 101-character question sends nothing and raises one message box.
// An empty question sends nothing and warns nothing.
TEST_F(AiSearchTest, TheQuestionGoesAsTypedUpToOneHundredCharacters) {
    struct Case {
        std::u16string question;
        bool asked;
        bool tooLong;
    };
    const std::vector<Case> cases = {
        {std::u16string(100, u'问'), true, false},
        {std::u16string(101, u'问'), false, true},
        {u"   ", true, false}, // blanks go as they are
        {u"", false, false},
    };
    OpenAiTab();
    for (const Case& c : cases) {
        tasks.clear();
        // Boxes are counted before each case, so only the ones this case raised are compared.
        const size_t boxes = ui.MessageBoxes().Requests().size();
        Ask(c.question);
        EXPECT_EQ(tasks.size(), c.asked ? 1u : 0u) << c.question.size();
        if (c.asked) {
            EXPECT_EQ(tasks[0]->kind, 93);
            EXPECT_EQ(tasks[0]->fields.at("keyword"), Utf16ToUtf8(c.question));
            EXPECT_EQ(tasks[0]->replyWindow, Hwnd());
            EXPECT_THAT(Buttons(), ElementsAre("stop"));
            // Stopping each asked search brings the search button back before the next case.
            PM().SendNotify(Find(u"search_ai_search_stop_btn"), DUI_MSGTYPE_CLICK);
            Settle();
        } else {
            EXPECT_THAT(Buttons(), ElementsAre("search"));
        }
        ASSERT_EQ(ui.MessageBoxes().Requests().size(), boxes + (c.tooLong ? 1 : 0));
        if (c.tooLong) {
            EXPECT_EQ(ui.MessageBoxes().Requests().back().text, u"搜索词超长（最大100）");
            EXPECT_EQ(ui.MessageBoxes().Requests().back().caption, u"Verbika客服聊天助手");
        }
    }
}

// The visible stop button stands for a running search. PreMessageHandler's return value tells
// whether Enter was taken.
TEST_F(AiSearchTest, EnterInTheAiEditSearchesOnlyWhileNoSearchRuns) {
    OpenAiTab();
    Edit()->SetText(u"怎么退货");
    Edit()->SetFocus();
    struct Case {
        bool stopShown;
        bool searches;
    };
    for (const Case& c : std::vector<Case>{{false, true}, {true, false}}) {
        tasks.clear();
        Find(u"search_ai_search_stop_btn")->SetVisible(c.stopShown);
        LRESULT result = 0;
        const bool taken = PM().PreMessageHandler(WM_KEYDOWN, VK_RETURN, 0, result);
        Settle();
        EXPECT_EQ(taken, c.searches);
        EXPECT_EQ(tasks.size(), c.searches ? 1u : 0u);
    }
    // Elsewhere Enter is not the AI search's.
    tasks.clear();
    Find(u"search_ai_search_stop_btn")->SetVisible(false);
    PM().SetFocus(nullptr);
    LRESULT result = 0;
    EXPECT_FALSE(PM().PreMessageHandler(WM_KEYDOWN, VK_RETURN, 0, result));
    EXPECT_TRUE(tasks.empty());
}

TEST_F(AiSearchTest, ChosenRepliesShowAsRowsAndTheAnswerStreamsIn) {
    OpenAiTab();
    Ask(u"退货");
    const LPARAM serial = window->GetAiSerial();
    // 999 is unknown and the second 211 repeats, so both are dropped. Two rows remain in the order
    // given, and the stream task carries ids 211,101.
    Chosen({211, 999, 101, 211});
    EXPECT_THAT(HitRows(), ElementsAre(u"01. 怎么退货", u"02. 发货时间"));
    EXPECT_EQ(static_cast<CFaqListItemUI*>(Find<CListUI>(u"search_ai_list")->GetItemAt(0))->Data().question,
              u"怎么<c #FF0000>退货</c>");
    EXPECT_TRUE(Answer()->IsOwnVisible());
    EXPECT_EQ(Answer()->GetText(), u"DeepSeek 回答中...");
    // One search task (93) and one stream task (94). The stream task's request is the client's
    // kbStream, aimed at this window.
    ASSERT_EQ(tasks.size(), 2u);
    const HttpTask& stream = *tasks[1];
    EXPECT_EQ(stream.kind, 94);
    EXPECT_TRUE(stream.stream);
    EXPECT_EQ(stream.searchSerial, serial);
    EXPECT_EQ(stream.streamRequest, AiChatClient::GetInstance().kbStream.get());
    EXPECT_EQ(stream.streamRequest->targetWindow, Hwnd());
    EXPECT_EQ(stream.fields, (std::map<std::string, std::string>{{"keyword", "退货"}, {"ids", "211,101"}}));

    // Pieces append to the answer. The stop button stays until the end message replaces it with
    // clear.
    Piece(serial, u"您好，");
    EXPECT_EQ(Answer()->GetText(), u"您好，");
    Piece(serial, u"七天内可退。");
    EXPECT_EQ(Answer()->GetText(), u"您好，七天内可退。");
    EXPECT_THAT(Buttons(), ElementsAre("stop"));
    End(serial);
    EXPECT_THAT(Buttons(), ElementsAre("clear"));
    EXPECT_EQ(Answer()->GetText(), u"您好，七天内可退。");

    // The answer goes into the chat app without its "[外部]" marks.
    Chat();
    // texts[0] is replaced directly to give the paste leading and trailing blanks and the marks,
    // which must all be trimmed.
    AiChatClient::GetInstance().kbStream->texts[0] = u"  [外部]请在订单页申请[外部]  ";
    PM().SendNotify(Find(u"search_ai_online_input_btn"), DUI_MSGTYPE_CLICK);
    EXPECT_THAT(ChatSaw(), ElementsAre("paste 请在订单页申请"));
}

TEST_F(AiSearchTest, UnknownIdsAnEmptyStreamAndAServiceFault) {
    OpenAiTab();
    auto* combo = Find<CComboUI>(u"search_ai_prompt_combo");
    // The prompts are set on the client and the combo is rebuilt, which gives item 1 the prompt id
    // 7. Item 0, the default, sends no prompt field.
    AiChatClient::GetInstance().prompts = {AiPrompt{}, AiPrompt{}};
    AiChatClient::GetInstance().prompts[0].id = 7;
    AiChatClient::GetInstance().prompts[0].prompt = u"亲切";
    window->InitAiPromptCombo();
    struct Case {
        int promptItem;
        std::vector<std::u16string> pieces;
        std::u16string shown;
    };
    // An empty stream and a stream holding one failure text each end in their own fixed line.
    const std::vector<Case> cases = {
        {0, {}, u"未找到相关信息"},
        {1, {u"操作失败 message:操作过程中出现异常，请稍后再试"}, u"未能找到相关信息"},
    };
    for (const Case& c : cases) {
        tasks.clear();
        combo->SelectItem(c.promptItem, false, false);
        Ask(u"保修");
        const LPARAM serial = window->GetAiSerial();
        // Ids unknown to the knowledge base leave no rows and an empty ids field.
        Chosen({998, 999});
        EXPECT_TRUE(HitRows().empty());
        EXPECT_EQ(Answer()->GetText(), u"暂未找到相关话术，DeepSeek 回答中...");
        ASSERT_EQ(tasks.size(), 2u);
        EXPECT_EQ(tasks[1]->fields.at("ids"), "");
        if (c.promptItem == 0) {
            EXPECT_EQ(tasks[1]->fields.count("prompt"), 0u);
        } else {
            EXPECT_EQ(tasks[1]->fields.at("prompt"), "7");
        }
        for (const std::u16string& piece : c.pieces) {
            Piece(serial, piece);
        }
        End(serial);
        EXPECT_EQ(Answer()->GetText(), c.shown);
    }
}

TEST_F(AiSearchTest, StoppingKeepsTheTextSoFarAndDropsWhatFollows) {
    OpenAiTab();
    Ask(u"退货");
    const LPARAM serial = window->GetAiSerial();
    Chosen({211});
    Piece(serial, u"第一段");
    PM().SendNotify(Find(u"search_ai_search_stop_btn"), DUI_MSGTYPE_CLICK);
    Settle();
    // Stop cancels the client's stream. Pieces and ends that still arrive under the same serial
    // change neither the text nor the buttons.
    EXPECT_TRUE(AiChatClient::GetInstance().kbStream->cancelled);
    EXPECT_THAT(Buttons(), ElementsAre("clear"));
    Piece(serial, u"第二段");    // already on its way when the agent stopped
    Piece(serial, u"第三段", 2); // the transport's end after the stop
    End(serial);
    EXPECT_EQ(Answer()->GetText(), u"第一段");
    EXPECT_THAT(Buttons(), ElementsAre("clear"));
}

TEST_F(AiSearchTest, WhatAnEarlierSearchStillDeliversIsDropped) {
    OpenAiTab();
    Ask(u"退货");
    const LPARAM first = window->GetAiSerial();
    // The first stream is kept through the task's owner, so its cancel flag can still be read
    // after the client replaces kbStream.
    const StreamRequest* firstStream = AiChatClient::GetInstance().kbStream.get();
    Chosen({211}); // the first search's stream is queued...
    ASSERT_EQ(tasks.size(), 2u);
    std::shared_ptr<StreamRequest> kept = tasks[1]->streamOwner;
    Piece(first, u"旧的回答");
    Ask(u"物流"); // ...and the agent asks again before it ended
    const LPARAM second = window->GetAiSerial();
    EXPECT_NE(second, first);
    EXPECT_TRUE(kept->cancelled) << "the earlier stream ends at its next piece";
    EXPECT_NE(AiChatClient::GetInstance().kbStream.get(), firstStream);
    EXPECT_FALSE(AiChatClient::GetInstance().kbStream->cancelled);
    EXPECT_TRUE(Answer()->GetText().empty() || !Answer()->IsOwnVisible());

    // Pieces and the end under the old serial are ignored: the new search keeps its stop button,
    // and its stream collects no text.
    Piece(first, u"旧的回答的后半");
    End(first);
    EXPECT_THAT(Buttons(), ElementsAre("stop")) << "the end of the earlier stream is not the new one's";
    EXPECT_TRUE(AiChatClient::GetInstance().kbStream->texts.empty());

    Chosen({301});
    EXPECT_THAT(HitRows(), ElementsAre(u"01. 查物流"));
    Piece(second, u"新的回答");
    EXPECT_EQ(Answer()->GetText(), u"新的回答");

    // Two questions asked quickly: the first one's chosen replies come back first and are dropped.
    Ask(u"退货");
    const LPARAM third = window->GetAiSerial();
    EXPECT_EQ(tasks.back()->searchSerial, third);
    Ask(u"包邮");
    Chosen({211}, 1, {}, third);
    EXPECT_TRUE(HitRows().empty());
    Chosen({102});
    EXPECT_THAT(HitRows(), ElementsAre(u"01. 包邮吗"));
}

TEST_F(AiSearchTest, AFailedSearchStopsAndWarnsWithTheServicesMessage) {
    OpenAiTab();
    Ask(u"退货");
    // A result of -1 carrying the service's message. No stream task follows the search task.
    Chosen({}, static_cast<WPARAM>(-1), u"额度已用完");
    EXPECT_THAT(Buttons(), ElementsAre("clear"));
    EXPECT_TRUE(AiChatClient::GetInstance().kbStream->cancelled);
    ASSERT_FALSE(ui.MessageBoxes().Requests().empty());
    const MessageBoxRequest box = ui.MessageBoxes().Requests().back();
    EXPECT_NE(box.text.find(u"额度已用完"), std::u16string::npos);
    // The warning bit must be set in the box's style.
    EXPECT_NE(box.style & MB_ICONWARNING, 0u);
    EXPECT_EQ(tasks.size(), 1u);
}

} // namespace
