/*
 * Shows one cached service template in a modal window and lets the agent import it. InitWindow
 * reads the template cache for the name and reply count, puts the template id and name on the
 * import button, and queues a request for the previewed answers. HandleCustomMessage takes that
 * reply on WM_TEMPLATE_ANSWER, merges it into the cache with ApplyTemplateAnswers, and
 * FillAnswerList then copies the cache into list rows. An import click goes through the OpenImport
 * callback. A later WM_FAQ_UPLOAD_RESULT with wParam 1 marks the template used and asks the owner
 * to sync. Both the task queue and the opener can be injected; each falls back to a default when
 * empty.
 */
#include "bulk/dialogs/TemplateFileWnd.h"

#include "bulk/dialogs/UploadFileWnd.h"
#include "editors/EditorSupport.h"
#include "foundation/Endpoints.h"
#include "foundation/GlobalData.h"
#include "foundation/Logger.h"
#include "foundation/TextUtils.h"
#include "foundation/WindowMessages.h"
#include "kbwindow/ListRowParts.h"
#include "platform/dui/ButtonUI.h"
#include "platform/dui/LabelUI.h"
#include "platform/dui/ListUI.h"
#include "platform/dui/VerticalLayoutUI.h"
#include "platform/dui/WindowStyles.h"
#include "platform/win/MessageData.h"
#include "platform/win/Window.h"
#include "service/HttpTask.h"
#include "service/TaskManager.h"
#include "service/TaskReplies.h"

namespace {

// Status texts: the hint while the template is not yet imported, the already-imported note when
// the opener passes imported, and the success note that OnImported sets.
constexpr std::u16string_view kHint = u"展示前20条话术，导入模板后可在知识库查看全部";
constexpr std::u16string_view kAlreadyImported = u"您已经导入过该模板";
constexpr std::u16string_view kImported = u"模板话术导入成功，请前往知识库查看";

std::u16string Number(int value) {
    return AsciiToUtf16(std::to_string(value));
}

// Every lookup in this file goes through the process-wide template cache. A template missing from
// it shows an empty name and a count of 0.
TemplateConf& Templates() {
    return GlobalData::GetInstance().GetTemplateConf();
}

} // namespace

// Each row is 91 high: a 30-high title reading "N. question", a 60-high wrapped answer, then a
// separator. The labels take no mouse input, so clicks reach the list element. Ownership moves
// into the column, and m_question and m_answer keep the raw pointers that Add returns.
void CTemplateFaqListItemUI::Build(int number, const std::u16string& question, const std::u16string& answer) {
    SetAttribute(u"height", u"91");
    auto column = std::make_unique<CVerticalLayoutUI>();
    column->SetMouseEnabled(false);
    auto title = std::make_unique<CLabelUI>();
    title->ApplyAttributeList(u"font=\"141\" height=\"30\" endellipsis=\"true\" noprefix=\"true\" textpadding=\"10,0,0,0\"");
    title->SetText(Number(number) + u". " + question);
    title->SetMouseEnabled(false);
    m_question = column->Add(std::move(title));
    auto text = std::make_unique<CLabelUI>();
    text->ApplyAttributeList(u"wordbreak=\"true\" height=\"60\" endellipsis=\"true\" noprefix=\"true\" textpadding=\"10,0,0,0\"");
    text->SetText(answer);
    // Size counts UTF-16 units: an answer of 91 units gets a tooltip, one of exactly 90 does not.
    if (answer.size() > kTooltipAbove) {
        text->SetToolTip(answer);
    }
    m_answer = column->Add(std::move(text));
    column->Add(MakeRowSeparator());
    Add(std::move(column));
}

CTemplateFileWnd::CTemplateFileWnd(TemplateFileFields fields, QueueTask queueTask, OpenImport openImport)
    : m_fields(fields), m_queueTask(std::move(queueTask)), m_openImport(std::move(openImport)) {
    // An empty callback falls back to the default, so tests can pass their own and the opener can
    // pass none.
    if (!m_queueTask) {
        m_queueTask = [](std::unique_ptr<HttpTask> task) { TaskManager::GetInstance().AddTask(std::move(task)); };
    }
    if (!m_openImport) {
        m_openImport = [](HWND owner, const std::u16string& name, int id) {
            // The default opens the upload window with this window as owner. In template mode that
            // window posts its upload result back here.
            OpenUploadFileWnd(UploadFileFields{3, -1, owner, name, id});
        };
    }
}

void CTemplateFileWnd::InitWindow() {
    CustomWindowImplBase::InitWindow();
    m_status = m_pm.FindControl<CLabelUI>(u"statusInfo");
    m_importButton = m_pm.FindControl<CButtonUI>(u"template_file_import_btn");
    m_list = m_pm.FindControl<CListUI>(u"template_file_faq_list");
    // The template can be absent even after OpenTemplateFileWnd checked it; the label then reads "
    // (0)".
    const TemplateFile* file = Templates().FindTemplateFile(m_fields.templateId);
    const std::u16string name = file ? file->name : std::u16string();
    if (auto* label = m_pm.FindControl<CLabelUI>(u"template_file_name_label")) {
        label->SetText(name + u" (" + Number(file ? file->replyCount : 0) + u")");
    }
    if (m_importButton) {
        // The tag and user data carry the id and name to OnImport. Casting through intptr_t keeps
        // a negative id intact on the way back.
        m_importButton->SetTag(static_cast<UINT_PTR>(static_cast<intptr_t>(m_fields.templateId)));
        m_importButton->SetUserData(name);
        m_importButton->OnNotify += [this](TNotifyUI& msg) {
            if (msg.sType == DUI_MSGTYPE_CLICK) {
                OnImport();
            }
            return true;
        };
    }
    if (m_status) {
        m_status->SetText(m_fields.imported ? kAlreadyImported : kHint);
    }
    // The answers are requested once per open. The list stays empty until the reply arrives.
    LoadTemplateAnswers();
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CTemplateFileWnd::Notify(TNotifyUI& msg) {
    if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == u"closebtn") {
        Close(IDCANCEL);
        return;
    }
    CustomWindowImplBase::Notify(msg);
}

// Sends the template id with type 0 to the template-answer endpoint. replyWindow makes the reply
// come to this window.
void CTemplateFileWnd::LoadTemplateAnswers() {
    auto task = std::make_unique<HttpTask>(
        82, 1, 2, Utf16ToUtf8(ServiceUrl(kApiTemplateAnswer)),
        std::map<std::string, std::string>{{"id", std::to_string(m_fields.templateId)}, {"type", "0"}});
    task->replyWindow = m_hWnd;
    m_queueTask(std::move(task));
}

// Rebuilds the whole list from the cache, so a second reply replaces the rows instead of adding to
// them. Without a list control or a cached template it does nothing.
void CTemplateFileWnd::FillAnswerList() {
    if (!m_list) {
        return;
    }
    const TemplateFile* file = Templates().FindTemplateFile(m_fields.templateId);
    if (!file) {
        return;
    }
    // A copy: the cache is the task replies' to change, the rows are this window's.
    std::vector<TemplateFaq> replies;
    for (const auto& reply : file->replies) {
        replies.push_back(*reply);
    }
    m_list->RemoveAll();
    // Numbering starts at 1: the first reply shows as "1. question".
    int number = 0;
    for (const TemplateFaq& reply : replies) {
        auto row = std::make_unique<CTemplateFaqListItemUI>();
        row->Build(++number, reply.question, reply.answer);
        m_list->Add(std::move(row));
    }
}

// Only one upload window may exist. Any window of that class, in whatever mode, is raised instead
// of opening another.
void CTemplateFileWnd::OnImport() {
    if (HWND open = ::FindWindow(WindowClassNameOf(u"CUploadFileWnd"))) {
        ::SetForegroundWindow(open);
        return;
    }
    // Without the button, the id falls back to the opener's and the name is empty.
    const int id = m_importButton ? static_cast<int>(static_cast<intptr_t>(m_importButton->GetTag())) : m_fields.templateId;
    const std::u16string name = m_importButton ? m_importButton->GetUserData() : std::u16string();
    m_openImport(m_hWnd, name, id);
}

// The status turns to the success text in blue, the id joins the used ids in the cache, and the
// owner, if any, is asked to sync.
void CTemplateFileWnd::OnImported() {
    if (m_status) {
        m_status->SetText(kImported);
        m_status->SetAttribute(u"textcolor", u"#FF3A84FF");
    }
    Templates().usedIds.push_back(m_fields.templateId);
    if (m_fields.owner) {
        ::PostMessage(m_fields.owner, WM_PERIOD_SYNC, 0, 0);
    }
}

std::u16string CTemplateFileWnd::StatusText() const {
    return m_status ? m_status->GetText() : std::u16string();
}

LRESULT CTemplateFileWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
    try {
        if (uMsg == WM_TEMPLATE_ANSWER) {
            bHandled = TRUE;
            // The payload is taken first. Only a positive wParam together with a reply updates the
            // cache and the list.
            const std::unique_ptr<TemplateAnswersReply> reply = TakeMessageData<TemplateAnswersReply>();
            if (static_cast<intptr_t>(wParam) > 0 && reply) {
                ApplyTemplateAnswers(Templates(), *reply);
                FillAnswerList();
            }
            return 0;
        }
        if (uMsg == WM_FAQ_UPLOAD_RESULT) {
            bHandled = TRUE;
            // Only wParam 1 counts as imported; any other value leaves the status as it was.
            if (wParam == 1) {
                OnImported();
            }
            return 0;
        }
    } catch (const std::exception& e) {
        // A thrown exception is logged and the message still falls through to the base handler.
        Logger::GetInstance().LogMsgException(e.what(), uMsg, wParam, lParam, "CTemplateFileWnd::HandleCustomMessage");
    }
    return CustomWindowImplBase::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
}

// Returns -1 when a template window is already open, when the template is not cached, or when
// creation fails; otherwise it returns ShowModal's code. The imported flag comes from whether the
// cache has the template selected.
int OpenTemplateFileWnd(int templateId, HWND owner) {
    if (HWND existing = ::FindWindow(WindowClassNameOf(u"CTemplateFileWnd"))) {
        ::SetForegroundWindow(existing);
        return -1;
    }
    if (!Templates().FindTemplateFile(templateId)) {
        Logger::GetInstance().Info("template " + std::to_string(templateId) + " is not in the template cache");
        return -1;
    }
    auto* window = WindowImplBase::New<CTemplateFileWnd>(
        TemplateFileFields{templateId, Templates().IsSelected(templateId), owner});
    if (!window->Create(nullptr, kTitleTemplateFile, UI_WNDSTYLE_DIALOG, 0)) {
        return -1;
    }
    window->CenterWindow();
    return static_cast<int>(window->ShowModal());
}
