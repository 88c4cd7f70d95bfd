/*
 * Builds the AI reply-wizard dialogs in set states for the window picture gallery. Each builder
 * returns the window handle and its paint manager, or an empty Made when the dialog cannot be
 * made. The shared AiChatClient singleton supplies the sample text and replies. It is filled only
 * around the step that needs it and cleared after, so no picture leaves data behind for the next.
 */
#include "tests/gallery/AiChatPictures.h"

#include "bulk/dialogs/AiChatDialogs.h"
#include "bulk/dialogs/AiChatWnd.h"
#include "data/KnowledgeNode.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/PaintManagerUI.h"
#include "platform/dui/RichEditUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/Window.h"
#include "service/AiChatClient.h"
#include "tests/gallery/WindowPictures.h"

namespace aipictures {

namespace {

// The same text fills the content box at step 1 and the input dialog, and its UTF-16 length is the
// count the tip shows.
constexpr const char16_t* kSource =
    u"本店发货与售后说明\n\n1. 付款后48小时内发货，节假日顺延。\n2. 收到商品7天内可无理由退换，"
    u"请保持商品完好。\n3. 全场满99元包邮，偏远地区除外。\n4. 下单时填写抬头即可开具电子发票。";

// Clears the client first so repeated calls do not double the list, then adds five reply nodes
// with ids from 900001 upward; the step-2 tip states the same five.
void FillSampleReplies() {
    const char16_t* const pairs[][2] = {
        {u"发货时间", u"亲，付款后48小时内发货，节假日顺延哦。"},
        {u"退换货", u"收到商品7天内可无理由退换，请保持商品完好、配件齐全。"},
        {u"包邮吗", u"全场满99元包邮，新疆、西藏等偏远地区除外。"},
        {u"发票", u"下单时在备注里填写抬头和税号，即可开具电子发票。"},
        {u"尺码怎么选", u"请参考详情页的尺码表，拿不准的话告诉我身高体重，帮您推荐。"},
    };
    AiChatClient& client = AiChatClient::GetInstance();
    client.ClearItems();
    int id = 900001;
    for (const auto& pair : pairs) {
        auto node = std::make_unique<KnowledgeNode>(KnowledgeNode::kReply);
        node->Id = id++;
        node->Question = pair[0];
        node->AnswerOrName = pair[1];
        client.items.push_back(std::move(node));
    }
}

} // namespace

Made MakeAiChatWnd(int step) {
    AiChatServices services;
    auto* wizard = pictures::MakeDialog<CAiChatWnd>(u"AI话术助手", services);
    if (!wizard) {
        return {};
    }
    CPaintManagerUI& pm = wizard->GetPaintManager();
    // Index 1 is selected only when it exists, so a list of zero or one item is left alone.
    if (auto* combo = pm.FindControl<CComboUI>(u"category_combo"); combo && combo->GetCount() > 1) {
        combo->SelectItem(1, false, false);
    }
    if (step == 0) {
        pm.FindControl<CLabelUI>(u"select_file_label")->SetText(u"/home/agent/文档/售后服务说明（2026版）.docx");
    } else if (step == 1) {
        wizard->ShowStep(1);
        pm.FindControl<CRichEditUI>(u"content_text")->SetText(kSource);
        CLabelUI* tip = pm.FindControl<CLabelUI>(u"confirm_tip_label");
        // The count is the number of UTF-16 code units in kSource, appended to the tip's own text.
        tip->SetText(tip->GetText() + u"（字数" + Utf8ToUtf16(std::to_string(std::u16string(kSource).size())) + u"）");
    } else {
        wizard->ShowStep(2);
        FillSampleReplies();
        // Rows are shown after the sample replies are filled, and the client is cleared afterwards
        // so the singleton is empty again.
        wizard->ShowNewRows();
        pm.FindControl<CLabelUI>(u"chat_tip_label")->SetText(u"AI生成话术，已完成（合计生成 5 条话术）");
        AiChatClient::GetInstance().ClearItems();
    }
    return {wizard->GetHWND(), &pm};
}

Made MakeAiChatInputWnd() {
    // The content is set just for the dialog's creation and cleared right after.
    AiChatClient::GetInstance().content = kSource;
    auto* window = pictures::MakeDialog<CAiChatInputWnd>(u"AI话术助手 - 直接输入");
    AiChatClient::GetInstance().content.clear();
    return window ? Made{window->GetHWND(), &window->GetPaintManager()} : Made{};
}

Made MakeAiChatProcessWnd(bool done) {
    auto* window = pictures::MakeDialog<CAiChatProcessWnd>(u"AI话术进度", nullptr);
    if (!window) {
        return {};
    }
    // Posted rather than sent, so the progress or done state takes effect once the window's
    // message loop runs; wParam is 3 either way.
    PostMessage(window->GetHWND(), done ? WM_AI_CHAT_DONE : WM_AI_CHAT_PROGRESS, 3, 0);
    return {window->GetHWND(), &window->GetPaintManager()};
}

Made MakeAiChatImportWnd(bool done) {
    auto* window = pictures::MakeDialog<CAiChatImportWnd>(u"AI话术导入", nullptr, 4, u"个人知识库",
                                                          "chatId=1&ids=1,2,3,4", EditorServices{});
    if (!window) {
        return {};
    }
    if (done) {
        // Only the finished picture gets the result message; otherwise nothing is posted.
        PostMessage(window->GetHWND(), WM_AI_IMPORT_RESULT, 1, 0);
    }
    return {window->GetHWND(), &window->GetPaintManager()};
}

} // namespace aipictures
