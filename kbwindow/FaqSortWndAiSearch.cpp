// The AI search of the knowledge-base window: the agent's question goes to the service, which
// answers with the replies it chose (shown as rows) and then streams an answer of its language
// model, which the agent can send, put into the input box or copy.
//
// Each search is its own: a fresh stream state and a serial that every result and piece of the
// stream carries back, so that what an earlier search still delivers is dropped, not shown in the
// new one. The answer's pieces arrive as owned text in posted messages; only the UI thread holds
// the answer.
#include "kbwindow/FaqSortWnd.h"

#include "chatapp/FaqSender.h"
#include "chatapp/ReplyClipboard.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "kbwindow/FaqListItemUI.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/ComboUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/OptionUI.h"
#include "platform/dui/TabLayoutUI.h"
#include "platform/win/MessageBox.h"
#include "platform/win/VirtualKeys.h"
#include "platform/win/Window.h"
#include "service/AiChatClient.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

namespace {

// A keyword longer than this many UTF-16 code units is refused with a message box before any
// request goes out. Because size() counts code units, a character outside the basic plane counts
// twice.
constexpr size_t kAiKeywordLimit = 100;
// A prompt name longer than this many code units is cut in the combo, and the whole name goes to
// AddItem as its third argument. For example, an 8-unit name "abcdefgh" becomes "abcde...".
constexpr size_t kPromptNameLimit = 5;
constexpr int kComboItemHeight = 25;
// If this text appears anywhere in the collected answer, the label shows a not-found text instead.
// The answer itself stays in the stream's texts, so send, input and copy still read it.
constexpr std::u16string_view kServiceFault = u"message:操作过程中出现异常，请稍后再试";

// Every method here reaches the same stream state through the AiChatClient singleton. The state of
// the current search therefore lives in the client, not in the window.
StreamRequest& KbStream() {
    return *AiChatClient::GetInstance().kbStream;
}

} // namespace

// Each control is looked up by name and may be missing, so every later use checks for null. This
// must run before any other AI method reads these members.
void CFaqSortWnd::BindAiSearchControls() {
    m_aiEdit = m_pm.FindControl<CEditUI>(u"search_ai_edit");
    m_aiSearchButton = m_pm.FindControl<CButtonUI>(u"search_ai_search_btn");
    m_aiClearButton = m_pm.FindControl<CButtonUI>(u"search_ai_search_clear_btn");
    m_aiStopButton = m_pm.FindControl<CButtonUI>(u"search_ai_search_stop_btn");
    m_aiPromptCombo = m_pm.FindControl<CComboUI>(u"search_ai_prompt_combo");
    m_aiList = m_pm.FindControl<CListUI>(u"search_ai_list");
    m_aiOnlineLayout = m_pm.FindControl(u"search_ai_online_layout");
    m_aiOnlineLabel = m_pm.FindControl<CLabelUI>(u"search_ai_online_label");
    if (m_aiPromptCombo) {
        // DT_NOPREFIX makes an "&" in a prompt name display as itself instead of marking an
        // accelerator.
        m_aiPromptCombo->SetTextStyle(m_aiPromptCombo->GetTextStyle() | DT_NOPREFIX);
    }
    // One table pairs each button with its handler, so a single lambda shape wires all six.
    const struct {
        CControlUI* control;
        void (CFaqSortWnd::*handler)();
    } clicks[] = {
        {m_aiSearchButton, &CFaqSortWnd::OnAiSearch},
        {m_aiStopButton, &CFaqSortWnd::OnAiSearchStop},
        {m_aiClearButton, &CFaqSortWnd::OnAiSearchClear},
        {m_pm.FindControl(u"search_ai_online_send_btn"), &CFaqSortWnd::OnAiAnswerSend},
        {m_pm.FindControl(u"search_ai_online_input_btn"), &CFaqSortWnd::OnAiAnswerInput},
        {m_pm.FindControl(u"search_ai_online_copy_btn"), &CFaqSortWnd::OnAiAnswerCopy},
    };
    for (const auto& click : clicks) {
        if (!click.control) {
            continue;
        }
        // The control and handler are copied out of the loop element because the lambda outlives
        // the local array.
        CControlUI* control = click.control;
        auto handler = click.handler;
        control->OnNotify += [this, control, handler](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                // The pressed button is known only while its handler runs, which lets
                // AiAnswerOfButton read its tag. Afterwards it is reset, so a handler reached
                // another way (such as OnAiEditReturn) sees null and uses index 0.
                m_aiPressed = control;
                (this->*handler)();
                m_aiPressed = nullptr;
            }
            // Every notification is reported as handled, not only clicks.
            return true;
        };
    }
}

// Clicking the tab that is already shown does nothing.
void CFaqSortWnd::OnSelectAiTab(COptionUI* option) {
    if (m_sideTabs && m_sideTabs->GetCurSel() == kSidePageAi) {
        return;
    }
    ShowSidePage(option, kSidePageAi);
    // The flag is cleared before the request is queued, so each time the flag is set the status is
    // asked once. The reply comes back to OnAiStatus through replyWindow.
    if (m_aiStatusAsked) {
        m_aiStatusAsked = false;
        auto task = std::make_unique<HttpTask>(91, 0, 2, Utf16ToUtf8(ServiceUrl(kApiAiStatus)),
                                               std::map<std::string, std::string>{});
        task->replyWindow = m_hWnd;
        QueueTask(std::move(task));
    }
}

void CFaqSortWnd::OnSelectSearchSideTab(COptionUI* option) {
    if (m_sideTabs && m_sideTabs->GetCurSel() == kSidePageCategorySearch) {
        return;
    }
    ShowSidePage(option, kSidePageCategorySearch);
}

void CFaqSortWnd::QueueTask(std::unique_ptr<HttpTask> task) {
    // Without a queue, the task is only logged and is destroyed when the unique_ptr leaves scope.
    if (m_services.queueTask) {
        m_services.queueTask(std::move(task));
    } else {
        Logger::GetInstance().Info("(Faq Wnd) no task queue for task " + std::to_string(task->kind));
    }
}

// While searching, only stop is visible. When idle, search shows for an empty edit and clear shows
// for one with text. A missing edit counts as empty.
void CFaqSortWnd::ShowAiButtons(bool searching) {
    const bool empty = !m_aiEdit || m_aiEdit->GetText().empty();
    if (m_aiSearchButton) {
        m_aiSearchButton->SetVisible(!searching && empty);
    }
    if (m_aiClearButton) {
        m_aiClearButton->SetVisible(!searching && !empty);
    }
    if (m_aiStopButton) {
        m_aiStopButton->SetVisible(searching);
    }
}

void CFaqSortWnd::OnAiSearch() {
    if (!m_aiEdit) {
        return;
    }
    AiChatClient& client = AiChatClient::GetInstance();
    // A new serial is taken first, even for a keyword that is then refused. Anything an earlier
    // search still delivers carries the old serial and is dropped.
    m_aiSerial = client.StartSearch(client.kbStream);
    // A stop from the previous search must not hide this search's pieces.
    m_aiStopped = false;
    if (m_aiSearchButton) {
        m_aiSearchButton->SetVisible(false);
    }
    if (m_aiClearButton) {
        m_aiClearButton->SetVisible(false);
    }
    if (m_aiStopButton) {
        m_aiStopButton->SetVisible(true);
    }
    if (m_aiList) {
        m_aiList->RemoveAll();
    }
    if (m_aiOnlineLayout) {
        m_aiOnlineLayout->SetVisible(false);
    }
    if (m_aiOnlineLabel) {
        m_aiOnlineLabel->SetVisible(false);
    }
    // The keyword is kept because OnAiSearchResult sends it again together with the chosen ids and
    // splits it into row tokens.
    m_aiKeyword = m_aiEdit->GetText();
    // On an early exit no request is out, so only the search button returns. The clear button
    // stays hidden.
    auto restore = [this] {
        if (m_aiSearchButton) {
            m_aiSearchButton->SetVisible(true);
        }
        if (m_aiClearButton) {
            m_aiClearButton->SetVisible(false);
        }
        if (m_aiStopButton) {
            m_aiStopButton->SetVisible(false);
        }
    };
    if (m_aiKeyword.empty()) {
        restore();
        return;
    }
    // For example, 101 code units fail here, while exactly 100 pass.
    if (m_aiKeyword.size() > kAiKeywordLimit) {
        restore();
        ShowMessageBox(nullptr, u"搜索词超长（最大100）", kProductCaption, MB_ICONERROR | MB_SYSTEMMODAL);
        return;
    }
    // The task carries the serial, and its reply is posted to this window for OnAiSearchReply.
    auto task = std::make_unique<HttpTask>(93, 0, -1, Utf16ToUtf8(ServiceUrl(kApiAiSearch)),
                                           std::map<std::string, std::string>{{"keyword", Utf16ToUtf8(m_aiKeyword)}});
    task->replyWindow = m_hWnd;
    task->searchSerial = m_aiSerial;
    QueueTask(std::move(task));
}

void CFaqSortWnd::OnAiSearchReply(WPARAM wParam, LPARAM serial) {
    // The reply data is taken before the serial check, so it is removed from the message even when
    // it is dropped.
    std::unique_ptr<AiSearchReply> reply = TakeMessageData<AiSearchReply>();
    // Serial 0 is rejected outright, as is any serial other than the current search's.
    if (serial == 0 || serial != m_aiSerial) {
        Logger::GetInstance().Info("(Faq Wnd) AI search result of an earlier search dropped");
        return;
    }
    // On failure (-1), the search is stopped and the service's message is shown if there is one,
    // else the fallback text. Values other than -1 and 1 are ignored.
    if (static_cast<int>(wParam) == -1) {
        OnAiSearchStop();
        ShowMessageBox(nullptr,
                       FormatOperationError(reply ? reply->message : std::u16string(), u"AI大模型搜索失败，请稍候再试"),
                       kProductCaption, MB_ICONWARNING | MB_SYSTEMMODAL);
        return;
    }
    if (wParam != 1) {
        return;
    }
    if (reply) {
        // The chosen reply ids are added to the shared stream state, and OnAiSearchResult reads
        // them back from there.
        AppendChosenIds(KbStream(), reply->ids);
    }
    OnAiSearchResult();
}

void CFaqSortWnd::OnAiSearchResult() {
    AiChatClient& client = AiChatClient::GetInstance();
    StreamRequest& stream = *client.kbStream;
    const CFaqConf& cache = GlobalData::GetInstance().faqConf;
    std::vector<KnowledgeNode> kept;
    std::string ids;
    // Only ids found in the local reply cache are kept, in the stream's order. For example, values
    // {12, 99, 7} with 99 unknown give rows for 12 and 7 and ids "12,7".
    for (const int32_t id : stream.values) {
        if (const KnowledgeNode* reply = cache.FindFaq(id)) {
            kept.push_back(*reply);
            ids += (ids.empty() ? "" : ",") + std::to_string(id);
        }
    }
    if (m_aiOnlineLayout) {
        m_aiOnlineLayout->SetVisible(true);
    }
    if (m_aiOnlineLabel) {
        m_aiOnlineLabel->SetVisible(true);
        if (CControlUI* layout = m_pm.FindControl(u"search_ai_layout")) {
            // The label is fixed to the layout's current width, converted back through ScaledBack.
            m_aiOnlineLabel->SetFixedWidth(ScaledBack(layout->GetWidth()));
        }
        m_aiOnlineLabel->SetText(kept.empty() ? u"暂未找到相关话术，DeepSeek 回答中..." : u"DeepSeek 回答中...");
    }
    std::set<std::u16string> tokens;
    SplitKeywordTokens(m_aiKeyword, tokens);
    for (const KnowledgeNode& node : kept) {
        if (m_aiList) {
            // Passing the current count as the index appends the rows in the kept order.
            AddSearchRow(m_aiList, node, m_aiList->GetCount(), tokens, kFaqListAiSearch);
        }
    }
    std::map<std::string, std::string> fields{{"keyword", Utf16ToUtf8(m_aiKeyword)}, {"ids", ids}};
    if (m_aiPromptCombo) {
        const int selected = m_aiPromptCombo->GetCurSel();
        // The default item has tag 0, so no prompt field is sent for it. Any other item sends its
        // prompt id.
        if (selected >= 0 && selected < m_aiPromptCombo->GetCount()) {
            const UINT_PTR tag = m_aiPromptCombo->GetItemAt(selected)->GetTag();
            if (tag != 0) {
                fields["prompt"] = std::to_string(tag);
            }
        }
    }
    // This second request streams the answer. Besides the raw stream pointer it holds a copy of
    // the client's owning pointer, and it carries the serial as well.
    auto task = std::make_unique<HttpTask>(94, 0, -1, Utf16ToUtf8(ServiceUrl(kApiAiSearchStream)), std::move(fields));
    task->replyWindow = m_hWnd;
    task->stream = true;
    // The stream's pieces are posted to this window, where OnAiStream handles them.
    stream.targetWindow = m_hWnd;
    task->streamRequest = client.kbStream.get();
    task->streamOwner = client.kbStream;
    task->searchSerial = m_aiSerial;
    QueueTask(std::move(task));
}

void CFaqSortWnd::OnAiStream(WPARAM wParam, LPARAM serial) {
    // The piece is taken before the serial check, so a dropped piece does not stay behind.
    std::optional<std::u16string> piece = TakeMessageValue<std::u16string>();
    if (serial != m_aiSerial || m_aiSerial == 0) {
        return;
    }
    StreamRequest& stream = KbStream();
    // wParam 1 carries a piece of the answer and wParam 2 marks its end. The whole answer grows in
    // the first entry of texts, so answer button tag 0 reads it.
    if (wParam == 1) {
        // After a stop the label keeps what had arrived; pieces already on their way are dropped.
        if (m_aiStopped) {
            return;
        }
        if (piece && !piece->empty()) {
            // Only a non-empty piece creates the entry. If no piece had text, texts stays empty
            // and the label shows the not-found text.
            if (stream.texts.empty()) {
                stream.texts.emplace_back();
            }
            stream.texts.front() += *piece;
        }
        if (!m_aiOnlineLabel) {
            return;
        }
        if (stream.texts.empty()) {
            m_aiOnlineLabel->SetText(u"未能找到相关的信息");
        } else if (stream.texts.front().find(kServiceFault) != std::u16string::npos) {
            m_aiOnlineLabel->SetText(u"未能找到相关信息");
        } else {
            m_aiOnlineLabel->SetText(stream.texts.front());
        }
        return;
    }
    if (wParam == 2) {
        // The end restores the idle buttons even after a stop, because the serial still matches.
        ShowAiButtons(false);
        if (stream.texts.empty() && m_aiOnlineLabel) {
            m_aiOnlineLabel->SetText(u"未找到相关信息");
        }
    }
}

void CFaqSortWnd::OnAiSearchStop() {
    if (!m_aiEdit) {
        return;
    }
    // Both the shared stream and the window are marked stopped. The serial is kept, so the end
    // message still arrives and is handled. This also runs when the search request fails.
    KbStream().cancelled = true;
    m_aiStopped = true;
    ShowAiButtons(false);
}

// Clearing empties the edit and the keyword but leaves the rows and the answer label as they were.
void CFaqSortWnd::OnAiSearchClear() {
    if (!m_aiEdit) {
        return;
    }
    if (m_aiSearchButton) {
        m_aiSearchButton->SetVisible(true);
    }
    if (m_aiClearButton) {
        m_aiClearButton->SetVisible(false);
    }
    m_aiEdit->SetText(u"");
    m_aiKeyword.clear();
    m_aiEdit->SetFocus();
}

// The answer text of the pressed button (its tag indexes the answer texts), without its "[外部]"
// marks; nothing for a stale or missing answer.
std::optional<std::u16string> CFaqSortWnd::AiAnswerOfButton() const {
    const StreamRequest& stream = KbStream();
    // The tag is read as a signed value, so a negative tag fails the range check. Without a
    // pressed button, index 0 is used.
    const auto index = static_cast<intptr_t>(m_aiPressed ? m_aiPressed->GetTag() : 0);
    if (index < 0 || static_cast<size_t>(index) >= stream.texts.size()) {
        return std::nullopt;
    }
    return StripExternalTag(stream.texts[static_cast<size_t>(index)]);
}

void CFaqSortWnd::SendAiAnswer(bool send) {
    const std::optional<std::u16string> text = AiAnswerOfButton();
    if (!text) {
        return;
    }
    // The answer is wrapped as a temporary reply node with id 0, so it goes out through the same
    // SendFaq2IM path as a stored reply. send picks between sending and filling the input box.
    KnowledgeNode reply(KnowledgeNode::kReply);
    reply.Id = 0;
    reply.AnswerOrName = *text;
    SendFaq2IM(&reply, send);
}

void CFaqSortWnd::OnAiAnswerSend() {
    SendAiAnswer(true);
}

void CFaqSortWnd::OnAiAnswerInput() {
    SendAiAnswer(false);
}

void CFaqSortWnd::OnAiAnswerCopy() {
    const std::optional<std::u16string> text = AiAnswerOfButton();
    if (!text) {
        return;
    }
    std::vector<std::u16string> files;
    // Only the text is copied: no files and an empty third argument.
    CopyFaqToClipboard(-1, files, {}, *text);
}

void CFaqSortWnd::InitAiPromptCombo() {
    CComboUI* combo = m_aiPromptCombo;
    if (!combo) {
        return;
    }
    // The combo is rebuilt from the client's prompts each time the status arrives, and the
    // selection returns to the default item.
    combo->RemoveAll();
    const std::vector<AiPrompt>& prompts = AiChatClient::GetInstance().prompts;
    // The default item carries tag 0, which OnAiSearchResult treats as "no prompt". Its third
    // argument holds a hint only when there are no custom prompts.
    combo->AddItem(u"默认提示词", 0, prompts.empty() ? u"您可以通过网页去添加自定义提示词" : u"", kComboItemHeight);
    for (const AiPrompt& prompt : prompts) {
        const bool longName = prompt.prompt.size() > kPromptNameLimit;
        combo->AddItem(longName ? prompt.prompt.substr(0, kPromptNameLimit) + u"..." : prompt.prompt,
                       static_cast<UINT_PTR>(prompt.id), longName ? prompt.prompt : u"", kComboItemHeight);
    }
    combo->SelectItem(0, false, false);
}

void CFaqSortWnd::OnAiStatus(WPARAM wParam) {
    // The data is taken first. The client's tip and prompts change only for a successful reply
    // that has data.
    std::unique_ptr<AiStatusReply> reply = TakeMessageData<AiStatusReply>();
    if (wParam != 1 || !reply) {
        return;
    }
    AiChatClient& client = AiChatClient::GetInstance();
    ApplyAiStatus(client.tip, client.prompts, *reply);
    InitAiPromptCombo();
}

bool CFaqSortWnd::OnAiEditReturn() {
    // Returning false leaves the Return key to others. This happens when the edit is missing or
    // unfocused, or while a search runs, which is shown by the stop button's own visibility flag.
    if (!m_aiEdit || m_pm.GetFocus() != m_aiEdit || (m_aiStopButton && m_aiStopButton->IsOwnVisible())) {
        return false;
    }
    OnAiSearch();
    return true;
}
