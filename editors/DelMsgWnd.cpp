/*
 * Confirms and carries out the delete of an answer, category, emoticon group or emoticon. The mode
 * in DelMsgFields picks a row of kModes, which gives the caption, endpoint, task kind, id field
 * and the pair of reply messages. Confirm queues a delete task whose replies come back to this
 * window. On success the message is passed on to the owner with the deleted id and the window
 * closes. On failure the error is shown and the dialog is enabled again, so the user can retry or
 * cancel.
 */
#include "editors/DelMsgWnd.h"

#include "foundation/Endpoints.h"
#include "foundation/Logger.h"
#include "foundation/UiHelpers.h"
#include "foundation/WindowMessages.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskReplies.h"

namespace {

// One delete mode. ok and ng are the messages the task posts back, okName and ngName only feed the
// log, and fallback is shown when a failure carries no message.
struct DeleteMode {
    int mode;
    std::u16string_view caption;
    std::u16string_view path;
    int taskKind;
    const char* idField;
    UINT ok;
    UINT ng;
    const char* okName;
    const char* ngName;
    std::u16string_view fallback;
};

constexpr DeleteMode kModes[] = {
    {1, u"删除话术", kApiAnswerDelete, 6, "answerId", WM_DELFAQ_OK, WM_DELFAQ_NG, "WM_DELFAQ_OK", "WM_DELFAQ_NG",
     u"话术删除失败，请稍候再试"},
    {2, u"删除分类", kApiCategoryDelete, 3, "categoryId", WM_DELCATE_OK, WM_DELCATE_NG, "WM_DELCATE_OK",
     "WM_DELCATE_NG", u"分类删除失败，请稍候再试"},
    {4, u"删除表情分类", kApiEmoticonGroupDelete, 62, "categoryId", WM_DEL_EMOTICON_CATEGORY_OK,
     WM_DEL_EMOTICON_CATEGORY_NG, "WM_DEL_EMOTICON_CATEGORY_OK", "WM_DEL_EMOTICON_CATEGORY_NG",
     u"分类删除失败，请稍候再试"},
    {5, u"删除表情", kApiEmoticonDelete, 68, "emoticonId", WM_DEL_EMOTICON_OK, WM_DEL_EMOTICON_NG, "WM_DEL_EMOTICON_OK",
     "WM_DEL_EMOTICON_NG", u"表情图删除失败，请稍候再试"},
};

// Linear search over the four entries; any other mode, such as 3, yields null.
const DeleteMode* ModeOf(int mode) {
    for (const DeleteMode& entry : kModes) {
        if (entry.mode == mode) {
            return &entry;
        }
    }
    return nullptr;
}

constexpr ARGB kRed = 0xFFFF0000;

} // namespace

CDelMsgWnd::CDelMsgWnd(DelMsgFields fields, EditorServices services)
    : m_fields(std::move(fields)), m_services(std::move(services)) {}

CDelMsgWnd::~CDelMsgWnd() = default;

void CDelMsgWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    const DeleteMode* mode = ModeOf(m_fields.mode);
    if (auto* caption = m_pm.FindControl<CLabelUI>(u"windowcaption")) {
        // An unknown mode gets a generic caption, and its question is still shown.
        caption->SetText(mode ? mode->caption : u"删除确认");
    }
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    if (m_status) {
        m_status->SetText(u"");
    }
    if (auto* question = m_pm.FindControl<CLabelUI>(u"delMsg")) {
        question->SetText(m_fields.question);
    }
    m_delBtn = m_pm.FindControl<CButtonUI>(u"delBtn");
    BindClick(m_pm, u"delBtn", [this] { Confirm(); });
    // Cancel and the close box both end the modal loop with 2.
    BindClick(m_pm, u"cancelBtn", [this] { Close(2); });
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE);
}

void CDelMsgWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(2);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

std::u16string CDelMsgWnd::GetStatusText() const {
    return m_status ? m_status->GetText() : std::u16string();
}

void CDelMsgWnd::SetBusy(bool busy) {
    if (m_delBtn) {
        // While busy, the delete button's text changes and the body is disabled, which keeps a
        // second click from queueing another task.
        m_delBtn->SetText(busy ? u"提交中" : u"删除");
    }
    EnableBody(!busy);
}

void CDelMsgWnd::Confirm() {
    if (m_status) {
        m_status->SetText(u"");
        // Cleared and set to red before each attempt, so an earlier error disappears and the next
        // one shows in red.
        m_status->SetTextColor(kRed);
    }
    const DeleteMode* mode = ModeOf(m_fields.mode);
    // With no mode there is no endpoint to call, so the window just closes.
    if (!mode) {
        ::PostMessage(m_hWnd, WM_CLOSE, 0, 0);
        return;
    }
    // Without a task queue nothing is sent, and the dialog stays enabled.
    if (!m_services.queueTask) {
        Logger::GetInstance().Warn("(Del Msg Wnd) no task queue: nothing deleted");
        return;
    }
    SetBusy(true);
    // getFlag is always 1, and the id goes under the mode's own field name; mode 2 with id 7 sends
    // categoryId=7.
    m_services.queueTask(MakeEditTask(mode->taskKind, m_fields.mode, mode->path,
                                      {{"getFlag", "1"}, {mode->idField, std::to_string(m_fields.id)}}, m_hWnd));
}

LRESULT CDelMsgWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    Logger& log = Logger::GetInstance();
    try {
        // Every mode's ok and ng messages are matched, not only those of the current mode.
        for (const DeleteMode& mode : kModes) {
            if (uMsg == mode.ok) {
                bHandled = TRUE;
                log.Info(std::string("(Del Msg Wnd) RECV MSG : ") + mode.okName);
                // The reply data is taken even though a success does not read it.
                TakeMessageData<TaskReply>();
                // The owner receives the same message with the deleted id as wParam.
                PassOnAndClose(m_hWnd, m_fields.owner, uMsg, static_cast<WPARAM>(m_fields.id));
                return 0;
            }
            if (uMsg == mode.ng) {
                bHandled = TRUE;
                log.Info(std::string("(Del Msg Wnd) RECV MSG : ") + mode.ngName);
                const std::unique_ptr<TaskReply> reply = TakeMessageData<TaskReply>();
                if (m_status) {
                    m_status->SetText(FormatOperationError(reply ? reply->message : std::u16string(), mode.fallback));
                }
                SetBusy(false);
                return 0;
            }
        }
    } catch (const std::exception& e) {
        // An exception while handling is logged, and the message then falls through to the base
        // class.
        log.LogMsgException(e.what(), uMsg, wParam, lParam, "CDelMsgWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Returns -1 if the window can't be created; otherwise the modal result (2 after a cancel).
int OpenDelMsgWnd(const DelMsgFields& fields, std::u16string_view title) {
    auto* window = WindowImplBase::New<CDelMsgWnd>(fields);
    if (!window->Create(fields.owner, title, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
