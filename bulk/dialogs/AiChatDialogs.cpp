/*
 * Runs the three small modal popups of the AI reply wizard: a direct-input editor, a progress
 * popup and an import confirmation. They share state through the AiChatClient singleton and
 * through window messages. The input dialog reads and writes the client's content. The progress
 * popup only shows the counts the wizard forwards to it, and on an early close it stops the
 * client's thread and tells the wizard. The import dialog parses the wizard's form string, queues
 * an edit task, and shows the result that comes back as WM_AI_IMPORT_RESULT. Each Run function
 * creates its window as a child of the wizard, centres it and returns the modal result, or -1 when
 * creation fails.
 */
#include "bulk/dialogs/AiChatDialogs.h"

#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/UiTexts.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/RichEditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageBox.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/AiChatClient.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

namespace {

// Style values passed to ShowMessageBox. kQuestion is used by Ask, and kRefusal is used for the
// empty-input notice.
constexpr UINT kQuestion = 0x1044;
constexpr UINT kRefusal = 0x1010;
// ARGB values with the alpha in the top byte, used to show import success (black) and failure
// (red) text.
constexpr ARGB kBlack = 0xFF000000;
constexpr ARGB kRed = 0xFFFF0000;

// Any answer other than IDYES counts as a refusal, including dismissing the box.
bool Ask(HWND owner, std::u16string_view text) {
    return ShowMessageBox(owner, text, kProductCaption, kQuestion) == IDYES;
}

// Raises the popup above other windows without activating, moving or resizing it.
void MakeTopmost(HWND hwnd) {
    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

// Matches only click notifications that have a sender, and compares the sender's name exactly
// against each listed name.
bool IsClick(const TNotifyUI& msg, std::initializer_list<std::u16string_view> names) {
    if (msg.sType != DUI_MSGTYPE_CLICK || !msg.pSender) {
        return false;
    }
    for (const std::u16string_view name : names) {
        if (msg.pSender->GetName() == name) {
            return true;
        }
    }
    return false;
}

// Formats a count for UI text by going through std::string and UTF-8. For example, 12 becomes
// u"12".
std::u16string Number(size_t value) {
    return Utf8ToUtf16(std::to_string(value));
}

} // namespace

// --- Input ---

void CAiChatInputWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_edit = m_pm.FindControl<CRichEditUI>(u"input_edit");
    // Text already held by the client (from an earlier input or a reopened dialog) is preloaded.
    // It is also kept as m_startText, so OnOk and OnClose can tell whether the agent changed or
    // emptied it.
    const std::u16string& content = AiChatClient::GetInstance().content;
    if (!content.empty()) {
        m_startText = content;
        if (m_edit) {
            m_edit->SetText(content);
        }
    }
    if (m_edit) {
        m_edit->SetFocus();
    }
    MakeTopmost(m_hWnd);
}

void CAiChatInputWnd::Notify(TNotifyUI& msg) {
    if (IsClick(msg, {u"input_ok_btn"})) {
        OnOk();
        return;
    }
    if (IsClick(msg, {u"input_close_btn", u"input_cancel_btn", u"closebtn"})) {
        OnClose();
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

std::u16string CAiChatInputWnd::EditText() const {
    return m_edit ? m_edit->GetText() : std::u16string();
}

void CAiChatInputWnd::SetText(std::u16string_view text) {
    if (m_edit) {
        m_edit->SetText(text);
    }
}

// A non-empty edit replaces the client's content and closes with 1. The wizard then reads the
// content after the modal run returns.
void CAiChatInputWnd::OnOk() {
    AiChatClient& client = AiChatClient::GetInstance();
    const std::u16string text = EditText();
    if (!text.empty()) {
        client.content = text;
        Close(1);
        return;
    }
    // An empty edit with nothing preloaded has nothing to clear, so the agent is told to enter
    // text and the dialog stays open.
    if (m_startText.empty()) {
        ShowMessageBox(m_hWnd, u"请输入内容", kProductCaption, kRefusal);
        return;
    }
    // Emptying preloaded text counts as clearing it, but only after confirmation. For example,
    // start text "abc" deleted to "" asks first, then clears the client's content.
    if (Ask(m_hWnd, u"确实要清空输入内容吗？")) {
        client.content.clear();
        Close(1);
    }
}

// Closing never writes the client's content. An unchanged edit closes silently, and a changed one
// needs confirmation that the change will be discarded.
void CAiChatInputWnd::OnClose() {
    if (EditText() == m_startText ||
        Ask(m_hWnd, u"确实要关闭输入窗口吗？\n\n提示：您已经变更了输入内容，关闭输入窗口后，将会取消此变更")) {
        Close(1);
    }
}

// The modal result is the code passed to Close, which is 1 for every path in this dialog.
int RunAiChatInputWnd(HWND wizard) {
    auto* window = WindowImplBase::New<CAiChatInputWnd>();
    if (!window->Create(wizard, u"AI话术助手 - 直接输入", UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}

// --- Progress ---

void CAiChatProcessWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_ring = m_pm.FindControl(u"process_loading_ring");
    m_doneLabel = m_pm.FindControl(u"process_done_label");
    m_tip = m_pm.FindControl<CLabelUI>(u"process_tip_label");
    m_cancel = m_pm.FindControl<CButtonUI>(u"process_cancel_btn");
    // The ring shows while generation runs. The done label replaces it only when WM_AI_CHAT_DONE
    // arrives.
    if (m_ring) {
        m_ring->SetVisible(true);
    }
    if (m_doneLabel) {
        m_doneLabel->SetVisible(false);
    }
    MakeTopmost(m_hWnd);
}

void CAiChatProcessWnd::Notify(TNotifyUI& msg) {
    if (IsClick(msg, {u"process_close_btn", u"process_cancel_btn", u"closebtn"})) {
        OnClose();
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

std::u16string CAiChatProcessWnd::GetTipText() const {
    return m_tip ? m_tip->GetText() : std::u16string();
}

// After completion, close just closes. Before it, the agent must confirm ending the generation.
void CAiChatProcessWnd::OnClose() {
    if (m_done) {
        Close(1);
        return;
    }
    if (!Ask(m_hWnd, u"AI对话还在继续进行中。\n\n是否立即结束对话？")) {
        return;
    }
    // The thread is stopped before the owner is told with WM_AI_CHAT_CANCEL. The wizard handles
    // that by showing the count of items produced so far.
    AiChatClient::GetInstance().StopThread();
    ::PostMessage(m_owner, WM_AI_CHAT_CANCEL, 0, 0);
    Close(1);
}

LRESULT CAiChatProcessWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        switch (uMsg) {
        // wParam carries the running item count, which the wizard forwards after each accepted
        // turn.
        case WM_AI_CHAT_PROGRESS:
            bHandled = TRUE;
            Logger::GetInstance().Info("(Ai Chat Process Wnd) RECV MSG : WM_AI_CHAT_PROGRESS");
            if (m_tip) {
                m_tip->SetText(u"AI正在生成话术，请稍候......（已生成 " + Number(wParam) + u" 条话术）");
            }
            return 0;
        // m_done switches OnClose to a plain close, and the cancel button is relabelled to a
        // close.
        case WM_AI_CHAT_DONE:
            bHandled = TRUE;
            Logger::GetInstance().Info("(Ai Chat Process Wnd) RECV MSG : WM_AI_CHAT_DONE");
            m_done = true;
            if (m_tip) {
                m_tip->SetText(u"AI生成话术，已完成（合计生成 " + Number(wParam) + u" 条话术）");
            }
            if (m_cancel) {
                m_cancel->SetText(u"关闭");
            }
            if (m_ring) {
                m_ring->SetVisible(false);
            }
            if (m_doneLabel) {
                m_doneLabel->SetVisible(true);
            }
            return 0;
        default:
            break;
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CAiChatProcessWnd::HandleCustomMessage");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CAiChatProcessWnd::HandleCustomMessage");
    }
    // Unhandled messages, and messages whose handling threw after the exception was logged, fall
    // through to the base handler.
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

int RunAiChatProcessWnd(HWND wizard, HWND& progressHwnd) {
    auto* window = WindowImplBase::New<CAiChatProcessWnd>(wizard);
    if (!window->Create(wizard, u"AI话术进度", UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    // The handle is published before ShowModal, so the wizard can post progress to the popup while
    // the modal loop runs.
    progressHwnd = window->GetHWND();
    window->CenterWindow();
    const int code = static_cast<int>(window->ShowModal());
    // The wizard holding the handle may have gone with the program's end meanwhile.
    if (IsWindow(wizard)) {
        progressHwnd = nullptr;
    }
    return code;
}

// --- Import ---

CAiChatImportWnd::CAiChatImportWnd(HWND owner, int count, std::u16string scopeName, std::string form,
                                   EditorServices services)
    : m_owner(owner), m_count(count), m_scopeName(std::move(scopeName)), m_form(std::move(form)),
      m_services(std::move(services)) {}

void CAiChatImportWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_text = m_pm.FindControl<CLabelUI>(u"import_text");
    m_importBtn = m_pm.FindControl<CButtonUI>(u"import_btn");
    m_cancelBtn = m_pm.FindControl<CButtonUI>(u"import_cancel_btn");
    if (m_text) {
        // The prompt names how many replies will be imported and the target knowledge base, for
        // example 3 replies into the scope's display name.
        m_text->SetText(u"确实要导入选定的 " + Number(static_cast<size_t>(m_count)) + u" 条话术到【" + m_scopeName +
                        u"】吗？\n\n" + u"提示：导入成功后，请耐心等待主窗口刷新");
    }
    MakeTopmost(m_hWnd);
}

void CAiChatImportWnd::Notify(TNotifyUI& msg) {
    if (IsClick(msg, {u"import_btn"})) {
        OnImport();
        return;
    }
    if (IsClick(msg, {u"import_close_btn", u"import_cancel_btn", u"closebtn"})) {
        OnClose();
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

std::u16string CAiChatImportWnd::GetText() const {
    return m_text ? m_text->GetText() : std::u16string();
}

// The button shows an in-progress label and the body is disabled until the result message arrives.
void CAiChatImportWnd::OnImport() {
    if (m_importBtn) {
        m_importBtn->SetText(u"导入中");
    }
    EnableBody(false);
    std::map<std::string, std::string> fields;
    // The wizard's form, for example "chatId=7&ids=3,5&type=2", is split on '&' and '=' into
    // request fields.
    ParseKeyValueList(m_form, "&", "=", fields);
    if (!m_services.queueTask) {
        Logger::GetInstance().Warn("(Ai Chat Import Wnd) no task queue: nothing imported");
        return;
    }
    // The task replies to this window. HandleCustomMessage expects the outcome as
    // WM_AI_IMPORT_RESULT, with a TaskReply attached.
    m_services.queueTask(MakeEditTask(102, 0, kApiAiImport, std::move(fields), m_hWnd));
}

// After a successful import the owner wizard is also asked to close. Either way this dialog closes
// with 2.
void CAiChatImportWnd::OnClose() {
    if (m_done) {
        ::PostMessage(m_owner, WM_CLOSE, 0, 0);
    }
    Close(2);
}

LRESULT CAiChatImportWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        if (uMsg == WM_AI_IMPORT_RESULT) {
            bHandled = TRUE;
            Logger::GetInstance().Info("(Ai Chat Import Wnd) RECV MSG : WM_AI_IMPORT_RESULT");
            // The attached reply is taken even on success, so the message's data is released on
            // every path.
            const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
            if (m_importBtn) {
                m_importBtn->SetText(u"导入");
                // The import button is hidden after any result, so the same selection cannot be
                // sent again from this dialog.
                m_importBtn->SetVisible(false);
            }
            EnableBody(true);
            if (m_cancelBtn) {
                m_cancelBtn->SetText(u"关闭");
            }
            // wParam 1 marks success. The FAQ sort window, if it is open, is asked to resync so it
            // picks up the new replies.
            if (wParam == 1) {
                m_done = true;
                const HWND faqSort = GlobalData::GetInstance().faqSortWindow.load();
                if (faqSort && IsWindow(faqSort)) {
                    ::PostMessage(faqSort, WM_PERIOD_SYNC, 0, 0);
                }
                if (m_text) {
                    m_text->SetText(u"话术导入成功");
                    m_text->SetTextColor(kBlack);
                }
            } else if (m_text) {
                m_text->SetText(
                    FormatOperationError(reply ? reply->message : std::u16string(), u"话术导入失败，请稍候再试"));
                m_text->SetTextColor(kRed);
            }
            return 0;
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CAiChatImportWnd::HandleCustomMessage");
    } catch (...) {
        Logger::GetInstance().LogMsgException(nullptr, uMsg, wParam, lParam, "CAiChatImportWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Returns -1 when creation fails, otherwise the Close code: 2 for every path in this dialog.
int RunAiChatImportWnd(HWND wizard, int count, const std::u16string& scopeName, const std::string& form) {
    auto* window = WindowImplBase::New<CAiChatImportWnd>(wizard, count, scopeName, form);
    if (!window->Create(wizard, u"AI话术导入", UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
