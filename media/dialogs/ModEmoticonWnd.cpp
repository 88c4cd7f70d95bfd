/*
 * Changes the keyword of one emoticon on the service. InitWindow fills the edit from the fields.
 * Save checks the keyword and hands an HTTP task to the queue function, with this window as the
 * task's reply window. The reply comes back as WM_MOD_EMOTICON_OK or WM_MOD_EMOTICON_NG in
 * HandleCustomMessage. On OK the owner is told and the window closes; on NG the error is shown and
 * the form is enabled again.
 */
#include "media/dialogs/ModEmoticonWnd.h"

#include "foundation/Endpoints.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/EditUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"

namespace {
constexpr ARGB kRed = 0xFFFF0000;
constexpr int kTaskModEmoticon = 67;
} // namespace

CModEmoticonWnd::CModEmoticonWnd(ModEmoticonFields fields, std::function<void(std::unique_ptr<HttpTask>)> queueTask)
    : m_fields(std::move(fields)), m_queueTask(std::move(queueTask)) {
    // With no queue function given, tasks go to the TaskManager singleton; a caller can pass its
    // own to catch the task instead.
    if (!m_queueTask) {
        m_queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
    }
}

CModEmoticonWnd::~CModEmoticonWnd() = default;

void CModEmoticonWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"title")) {
        caption->SetText(kTitleModEmoticon);
    }
    // An empty imageFile leaves whatever picture the skin already shows.
    if (CControlUI* image = m_pm.FindControl(u"image_btn"); image && !m_fields.imageFile.empty()) {
        image->SetBkImage(m_fields.imageFile);
    }
    // Any of these controls may be missing from the skin, and each later use checks for null.
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    m_save = m_pm.FindControl<CButtonUI>(u"save_image_btn");
    m_edit = m_pm.FindControl<CEditUI>(u"image_title_edit");
    if (m_edit) {
        m_edit->SetText(m_fields.title);
        m_edit->SetSelAllOnFocus(true);
        m_edit->SetFocus();
        m_edit->SetSelAll();
    }
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE);
}

void CModEmoticonWnd::Notify(TNotifyUI& msg) {
    if (msg.pSender) {
        const std::u16string& name = msg.pSender->GetName();
        if (msg.sType == DUI_MSGTYPE_CLICK && name == u"save_image_btn") {
            Save();
            return;
        }
        if (msg.sType == DUI_MSGTYPE_CLICK && (name == u"cancelFilebtn" || name == u"closebtn")) {
            // Cancel and close end the modal loop with 2, which OpenModEmoticonWnd returns to the
            // caller.
            Close(2);
            return;
        }
    }
    CustomWindowImplBase::Notify(msg);
}

std::u16string CModEmoticonWnd::GetStatusText() const {
    return m_status ? m_status->GetText() : std::u16string();
}

void CModEmoticonWnd::Save() {
    // The status is cleared and set to red up front, so any message written later in this call
    // shows in red.
    if (m_status) {
        m_status->SetText(u"");
        m_status->SetTextColor(kRed);
    }
    // Without an edit the original title is used; it then equals m_fields.title and the dialog
    // closes with 2.
    const std::u16string title = m_edit ? m_edit->GetText() : m_fields.title;
    // The size counts UTF-16 code units: a keyword of 51 units is refused, while one of exactly 50
    // passes.
    if (title.size() > kTitleLimit) {
        if (m_status) {
            m_status->SetText(u"关键词超长（最大50）");
        }
        return;
    }
    // An unchanged keyword closes the dialog with 2 and sends no request.
    if (title == m_fields.title) {
        Close(2);
        return;
    }
    if (m_save) {
        m_save->SetText(u"提交中");
    }
    // The form stays disabled until a reply arrives; only the NG branch enables it again, because
    // OK closes the window.
    if (CControlUI* body = m_pm.FindControl(u"v_layout")) {
        body->SetEnabled(false);
    }
    // The keyword and the stored path are sent as UTF-8 form fields along with the emoticon id.
    auto task = std::make_unique<HttpTask>(kTaskModEmoticon, 5, -1, Utf16ToUtf8(ServiceUrl(kApiEmoticonUpdate)),
                                           std::map<std::string, std::string>{
                                               {"emoticonId", std::to_string(m_fields.id)},
                                               {"getFlag", "1"},
                                               {"title", Utf16ToUtf8(title)},
                                               {"path", Utf16ToUtf8(m_fields.storedPath)},
                                           });
    // Replies for this task are posted to this window and handled in HandleCustomMessage.
    task->replyWindow = m_hWnd;
    m_queueTask(std::move(task));
}

LRESULT CModEmoticonWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        if (uMsg == WM_MOD_EMOTICON_OK) {
            bHandled = TRUE;
            // The owner is told by a posted message, so it reacts only after this handler returns.
            if (m_fields.owner) {
                ::PostMessage(m_fields.owner, WM_MOD_EMOTICON_OK, 0, 0);
            }
            ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
            return 0;
        }
        if (uMsg == WM_MOD_EMOTICON_NG) {
            bHandled = TRUE;
            // A missing reply gives an empty message, so FormatOperationError receives the
            // fallback text alone.
            const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
            if (m_status) {
                m_status->SetText(FormatOperationError(reply ? reply->message : std::u16string(),
                                                       u"表情图修改失败，请稍候再试"));
                m_status->SetTextColor(kRed);
            }
            if (m_save) {
                m_save->SetText(u"保存");
            }
            if (CControlUI* body = m_pm.FindControl(u"v_layout")) {
                body->SetEnabled(true);
            }
            return 0;
        }
    } catch (const std::exception& e) {
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CModEmoticonWnd::HandleCustomMessage");
        return 0;
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Returns -1 if the window cannot be created; otherwise it returns the code passed to Close.
int OpenModEmoticonWnd(const ModEmoticonFields& fields) {
    auto* window = WindowImplBase::New<CModEmoticonWnd>(fields);
    if (!window->Create(nullptr, kTitleModEmoticon, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
